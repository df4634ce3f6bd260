/*
 * Shows the person the controller has in view as a column of sections, or an empty page when there
 * is none. Signals from the controller, the auth service and the theme queue a single render,
 * which lists the wanted sections with a key and a signature, reuses the placed ones that match
 * and makes the rest. The header, refusal and postings are snapshots, replaced when their
 * signature changes; the roles and access sections are refreshed in place. Presses call the
 * controller, and their outcome returns through its signals and the next render.
 */
#include "app/modules/users/views/user_detail_view.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/components/common/layout_builders.h"
#include "app/components/common/section_card.h"
#include "app/components/common/status_pill.h"
#include "app/components/common/wrap_layout.h"
#include "app/components/forms/searchable_dropdown.h"
#include "app/data/services/auth_service.h"
#include "app/modules/users/controllers/users_controller.h"
#include "app/modules/users/views/people_parts.h"
#include "app/modules/users/views/users_view.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace user_detail_view {

// The order here is the order of the rows in each access card. The code is what gets granted,
// revoked and looked up, and it also keys the rows, so each code may stand here only once.
const QList<PermissionLine>& permissions() {
    static const QList<PermissionLine> lines{
        {QStringLiteral("logsheet.approve"), QStringLiteral("Approve shifts")},
        {QStringLiteral("shift.open"), QStringLiteral("Start shifts")},
        {QStringLiteral("logsheet.capture"), QStringLiteral("Capture loads and hours")},
        {QStringLiteral("logsheet.correct"), QStringLiteral("Correct signed figures")},
        {QStringLiteral("plan.manage"), QStringLiteral("Set the plan")},
        {QStringLiteral("production.confirm"), QStringLiteral("Confirm the day")},
        {QStringLiteral("audit.read"), QStringLiteral("See Audit")},
        {QStringLiteral("dashboard.read"), QStringLiteral("See dashboards")},
        {QStringLiteral("report.read"), QStringLiteral("See reports")},
        {QStringLiteral("masterdata.manage"), QStringLiteral("Manage fleet and materials")},
        {QStringLiteral("site.read"), QStringLiteral("See the site")},
        {QStringLiteral("user.read"), QStringLiteral("See people")},
    };
    return lines;
}

// Crew "A" at the primary site gives "Crew A · primary"; no crew at another site gives "No crew".
QString postingText(const std::optional<QString>& crew, bool primary) {
    QString text = crew ? QStringLiteral("Crew ") + *crew : QStringLiteral("No crew");
    if (primary) text += QStringLiteral(" · primary");
    return text;
}

// A grant without a site holds everywhere: "Clerk" at "S1" reads "Clerk · S1", and without a site
// "Clerk · all sites".
QString grantLine(const QString& roleName, const std::optional<QString>& siteCode) {
    return roleName + (siteCode ? QStringLiteral(" · ") + *siteCode : QStringLiteral(" · all sites"));
}

// Roles come first: with two roles and a personal grant the line names both roles and leaves the
// grant out.
QString sourceLine(const QStringList& fromRoles, bool granted) {
    if (!fromRoles.isEmpty()) return QStringLiteral("From ") + fromRoles.join(QStringLiteral(", "));
    return granted ? kGrantedToThem : kOff;
}

}  // namespace user_detail_view

using namespace user_detail_view;

namespace {

// The label has no parent yet; the layout it is placed in gives it one. The colour is fixed at
// this call, so a theme change needs a new label or another styling.
QLabel* textLabel(const QString& text, const TextStyle& style, const QColor& color, bool wrap = false) {
    auto* l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(wrap);
    AppTheme::styleText(l, style, color);
    return l;
}

// The status chip's colours, as in the people list.
TagChipOptions statusTone(const AppThemeData& t, UserStatus status) {
    TagChipOptions o;
    switch (status) {
        case UserStatus::active: o.fill = t.colors.good, o.textColor = t.colors.onGood; break;
        case UserStatus::invited: o.fill = t.colors.warn, o.textColor = t.colors.onWarn; break;
        case UserStatus::suspended: o.fill = t.scheme.error, o.textColor = t.scheme.onError; break;
        case UserStatus::disabled: o.fill = t.scheme.outline, o.textColor = t.scheme.surface; break;
    }
    return o;
}

// The widget owns the layout, and is itself without a parent until it is laid out somewhere.
QWidget* holder(QLayout* layout) {
    auto* w = new QWidget;
    w->setLayout(layout);
    return w;
}

}  // namespace

// ---- header, refusal, person ----

_Header::_Header(const UsersController& controller, const AppUser& person, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("user_detail.header"));
    // The label and chip colours are read once, here, which is why a theme change has the header
    // made again; only the icon looks its colour up at paint time.
    const AppThemeData& t = AppThemeContext::of(this);
    auto* icon = new PeopleGlyphIcon(PeopleGlyph::person, 36, [](const AppThemeData& d) { return d.scheme.onSurfaceVariant; });
    auto* name = textLabel(UsersController::displayName(person), t.textTheme.titleLarge, t.scheme.onSurface, true);
    name->setObjectName(QStringLiteral("user_detail.name"));
    auto* email = textLabel(person.email, t.text.bodyFigure, t.scheme.onSurfaceVariant);
    email->setObjectName(QStringLiteral("user_detail.email"));
    auto* chips = new QWidget;
    chips->setObjectName(QStringLiteral("user_detail.chips"));
    auto* wrap = new WrapLayout(6, chips);
    auto* status = new TagChip(users_view::statusLabel(person.status), statusTone(t, person.status));
    status->setObjectName(QStringLiteral("user_detail.status"));
    wrap->addWidget(status);
    TagChipOptions role;
    role.fill = t.scheme.secondaryContainer;
    role.textColor = t.scheme.onSecondaryContainer;
    // These names are also part of the header's signature in render(), so a changed role brings a
    // new header.
    for (const QString& r : controller.roleNamesFor(person.id)) {
        auto* chip = new TagChip(r, role);
        chip->setObjectName(QStringLiteral("user_detail.role_chip"));
        wrap->addWidget(chip);
    }
    auto* body = holder(Column{Row{Aligned{icon, Qt::AlignTop}, Spacing{14},
                                   Flex{Column{name, Spacing{2}, email, Spacing{10}, chips}.build(), 1}}
                                   .build()}
                            .build());
    auto* card = new PanelCard(body, {}, this);
    setLayout(Column{card}.build());
    // Comes after setLayout, because the labels are found only once they are children of this
    // widget.
    keepTextsPlain(this);
}

_Refusal::_Refusal(const QString& message, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("user_detail.error"));
    const AppThemeData& t = AppThemeContext::of(this);
    text_ = textLabel(message, t.textTheme.bodyMedium, t.colors.onWarnContainer, true);
    setLayout(Column{text_}.margins(14, 12).build());
}

void _Refusal::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppThemeContext::appColors(this).warnContainer);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
}

// Writes the time as given, so the caller converts to local time first. Month, day, hour and
// minute are padded to two digits: 5 March 2024 at 7:09 gives "2024-03-05 07:09".
QString _Postings::_when(const QDateTime& time) {
    const QDate d = time.date();
    const QTime h = time.time();
    return QStringLiteral("%1-%2-%3 %4:%5")
        .arg(d.year())
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(h.hour(), 2, 10, QLatin1Char('0'))
        .arg(h.minute(), 2, 10, QLatin1Char('0'));
}

_Postings::_Postings(const UsersController& controller, const AppUser& person, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("user_detail.person"));
    QList<QWidget*> rows;
    rows.append(new KeyValueRow(QStringLiteral("Employee no."), person.employeeNo, true, nullptr, this));
    rows.append(new KeyValueRow(QStringLiteral("Phone"), person.phone, true, nullptr, this));
    rows.append(new KeyValueRow(QStringLiteral("Last seen"),
                                person.lastSeenAt ? std::optional(_when(person.lastSeenAt->toQDateTime().toLocalTime()))
                                                  : std::nullopt,
                                true, nullptr, this));
    const QList<UserSite> postings = controller.postingsOf(person.id);
    for (const UserSite& p : postings) {
        const std::optional<QString> crew = p.crew ? std::optional(enumName(*p.crew)) : std::nullopt;
        auto* row = new KeyValueRow(QStringLiteral("Posted at ") + controller.siteCode(p.siteId),
                                    postingText(crew, p.isPrimary), false, nullptr, this);
        row->setObjectName(QStringLiteral("user_detail.posting"));
        rows.append(row);
    }
    // With no posting, one row without a value stands in, under the same object name as a real
    // posting row.
    if (postings.isEmpty()) {
        auto* row = new KeyValueRow(QStringLiteral("Posted at"), std::nullopt, false, nullptr, this);
        row->setObjectName(QStringLiteral("user_detail.posting"));
        rows.append(row);
    }
    setLayout(Column{new SectionCard(QStringLiteral("Person"), rows, kPersonCaption, nullptr, this)}.build());
    keepTextsPlain(this);
}

// ---- permission rows ----

_PermissionRow::_PermissionRow(const QString& label, std::function<void()> grant, std::function<void()> revoke,
                               QWidget* parent)
    : QWidget(parent), grant_(std::move(grant)), revoke_(std::move(revoke)) {
    label_ = new QLabel(label);
    second_ = new QLabel;
    second_->setObjectName(QStringLiteral("user_detail.perm.source"));
    // These labels are built directly rather than with textLabel, so they are made plain here and
    // get their colours from restyle() below.
    for (QLabel* l : {label_, second_}) l->setTextFormat(Qt::PlainText);
    switch_ = new PermissionSwitch;
    switch_->setAccessibleName(label);
    connect(switch_, &QAbstractButton::clicked, this, [this] {
        // The press is checked against the last state shown, since a busy switch can stay enabled
        // to hold the keyboard, and a permission that comes from a role cannot be changed here. A
        // personal grant is then revoked and a missing one granted; the switch itself moves only
        // when show() brings the new state.
        if (!state_.editable || state_.busy || !state_.fromRoles.isEmpty()) return;
        if (state_.grantId) revoke_();
        else grant_();
    });
    setLayout(Row{Flex{Column{label_, Spacing{2}, second_}.build(), 1}, Spacing{12},
                  Aligned{switch_, Qt::AlignVCenter}}
                  .margins(0, 6)
                  .build());
    restyle();
}

void _PermissionRow::restyle() {
    const AppThemeData& t = AppThemeContext::of(this);
    AppTheme::styleText(label_, t.textTheme.bodyMedium, t.scheme.onSurface);
    AppTheme::styleText(second_, t.textTheme.bodySmall, t.scheme.onSurfaceVariant);
}

void _PermissionRow::show(const State& state) {
    // shown_ lets the very first state through even if it equals a default State; otherwise the
    // second line would stay blank.
    if (shown_ && state == state_) return;
    shown_ = true;
    state_ = state;
    second_->setText(sourceLine(state.fromRoles, state.grantId.has_value()));
    // A role or a personal grant is each enough to switch it on.
    switch_->setOn(!state.fromRoles.isEmpty() || state.grantId.has_value());
    // A permission from a role is switched off by changing the role.
    const bool enabled = state.editable && state.fromRoles.isEmpty();
    // Disabling a widget takes the keyboard from it. The focus is therefore read first, and a
    // focused switch stays enabled while its own change is running, even if the new state no
    // longer allows edits.
    const bool hadFocus = switch_->hasFocus();
    switch_->setEnabled(enabled || (hadFocus && state.busy));
    switch_->setBusy(state.busy);
}

void _PermissionRow::changeEvent(QEvent* event) {
    // The labels carry colours set earlier, so they are styled again for the new theme; the texts
    // and the switch are left alone.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) restyle();
    QWidget::changeEvent(event);
}

// ---- access at a site ----

_AccessAt::_AccessAt(UsersController& controller, AuthService* auth, const QString& personId, const Site& site,
                     bool isNew, QWidget* parent)
    : QWidget(parent), controller_(controller), auth_(auth), personId_(personId), siteId_(site.id) {
    setObjectName(QStringLiteral("user_detail.access.") + site.id);
    QList<QWidget*> rows;
    for (const PermissionLine& line : permissions()) {
        // The lambdas below run long after this loop, so they hold the code by value.
        const QString code = line.code;
        auto* row = new _PermissionRow(
            line.label,
            [this, code] { controller_.grantPermission(personId_, siteId_, code); },
            [this, code] {
                // The grant is looked up at the time of the press, because it may have been made
                // after this row. If it has gone meanwhile, nothing is sent.
                if (auto g = controller_.grantOf(personId_, siteId_, code)) controller_.revokePermission(*g);
            },
            this);
        row->setObjectName(QStringLiteral("user_detail.perm.") + site.id + QLatin1Char('.') + code);
        row->toggle()->setObjectName(row->objectName() + QStringLiteral(".switch"));
        rows_.insert(code, row);
        rows.append(row);
    }
    setLayout(Column{new SectionCard(QStringLiteral("Access at ") + site.code, rows, isNew ? kNewSite : kKnownSite,
                                     nullptr, this)}
                  .build());
    // The plain format stays with a label, so the source lines that refresh() fills in next are
    // plain too.
    keepTextsPlain(this);
    refresh();
}

// Works out every row's state from the controller and hands it to show(), which skips the rows
// where nothing changed. It can therefore run after any signal.
void _AccessAt::refresh() {
    const QMap<QString, QStringList> sources = controller_.sourcesAt(personId_, siteId_);
    // Changes need a controller that lets this person be managed and the manage right at this
    // site. Without an auth service manage is false, which also keeps the call through auth_ in
    // the loop from being reached.
    const bool manage = controller_.mayManage(personId_) && auth_ && auth_->canAt(UsersController::kManage, siteId_);
    const QString busy = controller_.busyKey();
    for (const PermissionLine& line : permissions()) {
        // Example: a permission held through role "Clerk" and also granted personally gives
        // fromRoles {"Clerk"} and a grantId. The row then reads "From Clerk", is on, and cannot be
        // switched here.
        _PermissionRow::State s;
        // The sources list roles and a marker for a personal grant. The marker is dropped, as the
        // grant is carried by grantId and would otherwise read as a role's name.
        for (const QString& from : sources.value(line.code))
            if (from != UsersController::kGranted) s.fromRoles.append(from);
        if (auto g = controller_.grantOf(personId_, siteId_, line.code)) s.grantId = g->id;
        // Besides managing people here, one must hold the permission itself at this site to give
        // or take it.
        s.editable = manage && auth_->canAt(line.code, siteId_);
        // The controller's busy key names the change that is running, so the ring shows only on
        // the row whose key equals it.
        s.busy = busy == UsersController::permissionKey(personId_, siteId_, line.code);
        rows_.value(line.code)->show(s);
    }
}

// ---- roles ----

_RolesState::_RolesState(UsersController& controller, AuthService* auth, const QString& personId, QWidget* parent)
    : QWidget(parent), controller_(controller), auth_(auth), personId_(personId) {
    setObjectName(QStringLiteral("user_detail.roles"));
    const AppThemeData& t = AppThemeContext::of(this);
    // The grant lines get a box of their own, so refresh() can empty and refill it without
    // touching the rest of the card.
    auto* linesBox = new QWidget(this);
    lines_ = new QVBoxLayout(linesBox);
    lines_->setContentsMargins(0, 0, 0, 0);
    lines_->setSpacing(4);
    noRole_ = textLabel(kNoRoleYet, t.textTheme.bodyMedium, t.scheme.onSurfaceVariant);
    noRole_->setObjectName(QStringLiteral("user_detail.role.none"));
    rolePick_ = new SearchableDropdown<QString>({.onChanged = [this](const QString& code) { pickRole(code); },
                                                 .label = QStringLiteral("Role")},
                                                this);
    rolePick_->setObjectName(QStringLiteral("user_detail.role.pick"));
    rolePick_->setFixedWidth(260);
    sitePick_ = new SearchableDropdown<QString>({.onChanged = [this](const QString& id) { pickSite(id); },
                                                 .label = QStringLiteral("At site")},
                                                this);
    sitePick_->setObjectName(QStringLiteral("user_detail.role.site"));
    sitePick_->setFixedWidth(200);
    // The site pick sits in its own box, which is hidden while the picked role covers all sites.
    siteBox_ = holder(Row{sitePick_}.build());
    add_ = new QPushButton(QStringLiteral("Add role"), this);
    add_->setObjectName(QStringLiteral("user_detail.role.add"));
    add_->setIcon(peopleIcon(PeopleGlyph::plus, 16, t.scheme.onPrimary, devicePixelRatioF()));
    add_->setIconSize(QSize(16, 16));
    connect(add_, &QPushButton::clicked, this, [this] { addRole(); });
    pickers_ = holder(Row{rolePick_, Spacing{12}, siteBox_, Spacing{12}, Aligned{add_, Qt::AlignBottom}, Stretch{}}
                          .build());
    pickers_->setObjectName(QStringLiteral("user_detail.role.pickers"));
    auto* card = new SectionCard(QStringLiteral("Roles"), {noRole_, linesBox, pickers_}, kRolesCaption, nullptr, this);
    setLayout(Column{card}.build());
    refresh();
}

// The pick is kept in the member and refresh() writes it to the dropdown, so a pick made by
// calling this and one made by hand end up the same.
void _RolesState::pickRole(const QString& code) {
    pickedRole_ = code;
    refresh();
}

void _RolesState::pickSite(const QString& siteId) {
    pickedSite_ = siteId;
    refresh();
}

void _RolesState::addRole() {
    // The button's enabled state already sums up the checks made in refresh(): a role, a fitting
    // site or right, and no change running.
    if (!add_->isEnabled()) return;
    // The pick is looked up again among the roles that can be granted now; one that has left the
    // list is not sent.
    std::optional<RoleDef> picked;
    for (const RoleDef& r : controller_.grantableRoles())
        if (r.code == pickedRole_) picked = r;
    if (!picked) return;
    const bool org = picked->scope == RoleScope::org;
    QPointer<_RolesState> self(this);
    // A role for the whole organisation goes out with an empty site, even when a site was picked
    // earlier, since that pick is kept while its box is hidden.
    controller_.grantRole(personId_, picked->code, org ? QString() : pickedSite_).then(this, [self, this] {
        // Done while the page is still shown and nothing went wrong: the
        // role pick clears, the site stays; a failure keeps both to retry.
        if (!self || !controller_.error().isEmpty()) return;
        // refresh() sets the dropdown from pickedRole_, so that must be cleared first. The
        // dropdown is also cleared directly, because refresh() returns before the pickers when the
        // person may no longer be managed.
        pickedRole_.clear();
        rolePick_->setValue(std::nullopt);
        refresh();
    });
}

// Walks the layout rather than the children, so the order is that of the screen, and lines already
// taken out but not yet deleted are left out.
QList<QLabel*> _RolesState::lines() const {
    QList<QLabel*> out;
    for (int i = 0; i < lines_->count(); ++i)
        if (QWidget* w = lines_->itemAt(i)->widget())
            if (auto* l = w->findChild<QLabel*>(QStringLiteral("user_detail.role.line"))) out.append(l);
    return out;
}

// Lines whose grant may not be revoked have no button and are skipped, so an index here need not
// match the one in lines().
QList<QToolButton*> _RolesState::removeButtons() const {
    QList<QToolButton*> out;
    for (int i = 0; i < lines_->count(); ++i)
        if (QWidget* w = lines_->itemAt(i)->widget())
            if (auto* b = w->findChild<QToolButton*>()) out.append(b);
    return out;
}

// Brings the card in line with the controller. Lines and options are rebuilt only when their key
// text differs, while visibility, picks and enabled states are set on each run, as a change in the
// busy key alone affects them.
void _RolesState::refresh() {
    const AppThemeData& t = AppThemeContext::of(this);
    const QList<UserRoleGrant> grants = controller_.rolesOf(personId_);
    const bool manage = controller_.mayManage(personId_);
    const QList<RoleDef> roles = controller_.grantableRoles();
    const QList<Site> sites = controller_.manageableSites();
    const bool idle = controller_.busyKey().isEmpty();
    // A picked code that is no longer grantable leaves this empty: the dropdown then shows no role
    // and "Add role" is off.
    std::optional<RoleDef> picked;
    for (const RoleDef& r : roles)
        if (r.code == pickedRole_) {
            picked = r;
            break;
        }
    const bool orgWide = picked && picked->scope == RoleScope::org;

    // The grant lines, made again only when the grants changed.
    QStringList key;
    // The key holds what a line is built from, such as "g1|Clerk|S1|1": grant id, role name, site
    // code and whether it can be removed. Anything new that a line shows must be added here, or it
    // will not update.
    for (const UserRoleGrant& g : grants)
        key << g.id + QLatin1Char('|') + controller_.roleName(g.roleCode) + QLatin1Char('|') +
                   (g.siteId ? controller_.siteCode(*g.siteId) : QString()) + QLatin1Char('|') +
                   QString::number(controller_.mayRevokeRole(g));
    if (key.join(QLatin1Char('\n')) != linesKey_) {
        // Must be asked before the lines go, while the focused button can still be found by its
        // name.
        const bool hadFocus = isAncestorOf(QApplication::focusWidget()) &&
                              QApplication::focusWidget()->objectName().startsWith(QStringLiteral("user_detail.role.remove."));
        linesKey_ = key.join(QLatin1Char('\n'));
        while (QLayoutItem* item = lines_->takeAt(0)) {
            // deleteLater spares a button whose click may still be under way, and hiding takes the
            // line off the screen at once. The layout item taken out is ours to delete; deleting
            // it does not delete the widget.
            if (QWidget* w = item->widget()) w->deleteLater(), w->hide();
            delete item;
        }
        for (const UserRoleGrant& g : grants) {
            const std::optional<QString> code = g.siteId ? std::optional(controller_.siteCode(*g.siteId)) : std::nullopt;
            auto* text = textLabel(grantLine(controller_.roleName(g.roleCode), code), t.textTheme.bodyMedium,
                                   t.scheme.onSurface);
            text->setObjectName(QStringLiteral("user_detail.role.line"));
            QWidget* remove = nullptr;
            if (controller_.mayRevokeRole(g)) {
                auto* b = new QToolButton;
                b->setObjectName(QStringLiteral("user_detail.role.remove.") + g.id);
                b->setToolTip(kRemoveRole);
                b->setAccessibleName(kRemoveRole);
                b->setAutoRaise(true);
                b->setFocusPolicy(Qt::StrongFocus);
                b->setIcon(peopleIcon(PeopleGlyph::close, 14, t.scheme.onSurfaceVariant, devicePixelRatioF()));
                b->setIconSize(QSize(14, 14));
                b->setFixedSize(28, 28);
                // A copy, because g refers to a list that ends with this call.
                const UserRoleGrant grant = g;
                connect(b, &QToolButton::clicked, this, [this, grant] { controller_.revokeRole(grant); });
                remove = b;
            }
            auto* line = holder(Row{text, Spacing{6}, If(remove != nullptr, LayoutEntry(remove)), Stretch{}}.build());
            line->setObjectName(QStringLiteral("user_detail.role.") + g.id);
            lines_->addWidget(line);
        }
        // The keyboard, on a remove that went, goes to the role pick.
        if (hadFocus && manage) rolePick_->button()->setFocus(Qt::OtherFocusReason);
    }
    noRole_->setVisible(grants.isEmpty());
    // Every remove button is off while any change is running, not only the one that started it. It
    // stands outside the rebuild because the busy key can change while the grants do not.
    for (QToolButton* b : removeButtons()) b->setEnabled(idle);

    pickers_->setVisible(manage);
    // Nothing below is seen when the pickers are hidden, so the options and picks wait for a
    // refresh in which the person can be managed.
    if (!manage) return;
    // The same approach as for the lines: the text lists ids, names and scopes, and new options
    // are set only when it differs.
    QStringList options;
    for (const RoleDef& r : roles) options << r.code + QLatin1Char('|') + r.name + QLatin1Char('|') + enumName(r.scope);
    for (const Site& s : sites) options << s.id + QLatin1Char('|') + s.code;
    if (options.join(QLatin1Char('\n')) != optionsKey_) {
        optionsKey_ = options.join(QLatin1Char('\n'));
        QList<DropdownOption<QString>> roleOptions;
        for (const RoleDef& r : roles) {
            roleOptions.append({r.code, std::nullopt, r.name,
                                r.scope == RoleScope::org ? std::optional(QStringLiteral("All sites")) : std::nullopt,
                                std::nullopt});
        }
        rolePick_->setOptions(roleOptions);
        QList<DropdownOption<QString>> siteOptions;
        for (const Site& s : sites) siteOptions.append({s.id, std::nullopt, s.code, std::nullopt, std::nullopt});
        sitePick_->setOptions(siteOptions);
    }
    // Shows the role found among the present options rather than the stored code, so the dropdown
    // is never asked for a role it does not offer.
    rolePick_->setValue(picked ? std::optional(picked->code) : std::nullopt);
    sitePick_->setValue(pickedSite_.isEmpty() ? std::nullopt : std::optional(pickedSite_));
    siteBox_->setVisible(!orgWide);
    // An organisation-wide role needs the manage right without a site, and a site picked earlier
    // does not make up for it. Any other role needs a site to be picked.
    const bool rightsFit = orgWide ? (auth_ && auth_->can(UsersController::kManage)) : !pickedSite_.isEmpty();
    add_->setEnabled(picked.has_value() && rightsFit && idle);
}

// ---- page ----

UserDetailView::UserDetailView(UsersController& controller, AuthService* auth, QWidget* parent)
    : QWidget(parent), controller_(controller), auth_(auth), workers_(Scheduler::system(), QStringLiteral("person page")) {
    setObjectName(QStringLiteral("user_detail"));
    // One of two pages shows at a time: the empty one or the scrolling list of sections.
    pages_ = new QStackedLayout(this);
    empty_ = new QWidget;
    empty_->setObjectName(QStringLiteral("user_detail.empty"));
    const AppThemeData& t = AppThemeContext::of(this);
    auto* icon = new PeopleGlyphIcon(PeopleGlyph::person, 38, [](const AppThemeData& d) { return d.scheme.onSurfaceVariant; });
    auto* title = textLabel(kNoPerson, t.textTheme.titleMedium, t.scheme.onSurface);
    title->setAlignment(Qt::AlignCenter);
    empty_->setLayout(Column{Stretch{}, Aligned{icon, Qt::AlignHCenter}, Spacing{12}, title, Stretch{}}.build());
    pages_->addWidget(empty_);
    list_ = new QScrollArea;
    list_->setObjectName(QStringLiteral("user_detail.list"));
    list_->setWidgetResizable(true);
    list_->setFrameShape(QFrame::NoFrame);
    auto* outer = new QWidget;
    outer->setObjectName(QStringLiteral("user_detail.content"));
    auto* content = new QWidget;
    content->setMaximumWidth(1100);
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(14);
    // The content's stretch of 100 outweighs the two sides, so it takes nearly the full width up
    // to its cap of 1100; beyond that the sides share the rest and keep it centred.
    outer->setLayout(Row{Stretch{}, Flex{content, 100}, Stretch{}}.margins(20, 16, 20, 32).build());
    list_->setWidget(outer);
    // The page's own ground shows through: the window's, in the theme in force.
    outer->setAutoFillBackground(false);
    list_->viewport()->setAutoFillBackground(false);
    pages_->addWidget(list_);

    // Everything render() reads from the controller is watched here, the error and busy key
    // included. A new source used in a section needs its signal in this list, or the page will not
    // follow it.
    workers_.everAll({controller_.users.signal(), controller_.sites.signal(), controller_.roleDefs.signal(),
                      controller_.rolePermissions.signal(), controller_.roleGrants.signal(),
                      controller_.postings.signal(), controller_.personalGrants.signal(), controller_.error.signal(),
                      controller_.busyKey.signal(), controller_.viewedId.signal(), AppThemeContext::active().signal()},
                     [this] { scheduleRender(); });
    // Without an auth service there are no rights to follow, and the access sections show their
    // switches without letting them be changed.
    if (auth_) {
        workers_.everAll({auth_->permissions.signal(), auth_->permissionsBySite.signal(), auth_->grants.signal(),
                          auth_->user.signal()},
                         [this] { scheduleRender(); });
    }
    // Fills the page straight away, without waiting for a first signal.
    render();
}

// Several signals in one turn give one render: the first queues it and the others find pending_
// set. Queueing also lets the code that raised the signal finish first. The call is tied to this
// view and is dropped if the view is destroyed before it runs.
void UserDetailView::scheduleRender() {
    if (pending_) return;
    pending_ = true;
    QMetaObject::invokeMethod(this, [this] { render(); }, Qt::QueuedConnection);
}

// Draws at once. A render already queued still runs later and, with nothing changed, finds all
// signatures equal and only refreshes.
void UserDetailView::renderNow() { render(); }

QWidget* UserDetailView::sectionParent() const { return column_->parentWidget(); }

bool UserDetailView::showsNoPerson() const { return pages_->currentWidget() == empty_; }

QStringList UserDetailView::sectionKeys() const {
    QStringList out;
    for (const Placed& p : placed_) out << p.key;
    return out;
}

QWidget* UserDetailView::section(const QString& key) const {
    for (const Placed& p : placed_)
        if (p.key == key) return p.widget;
    return nullptr;
}

// Null when no roles section is placed, as before the first person is shown.
_RolesState* UserDetailView::roles() const { return dynamic_cast<_RolesState*>(section(QStringLiteral("roles"))); }

_AccessAt* UserDetailView::accessAt(const QString& siteId) const {
    // A site is placed under one of the two keys, never both, since render() leaves the sites
    // already reached out of the new ones.
    if (auto* a = dynamic_cast<_AccessAt*>(section(QStringLiteral("access.") + siteId))) return a;
    return dynamic_cast<_AccessAt*>(section(QStringLiteral("access.new.") + siteId));
}

void UserDetailView::render() {
    pending_ = false;
    const std::optional<AppUser> person = controller_.viewed();
    // The sections made earlier stay placed behind the empty page, and can be reused if they match
    // when a person is shown again.
    if (!person) {
        pages_->setCurrentWidget(empty_);
        return;
    }
    pages_->setCurrentWidget(list_);
    const QString id = person->id;

    // What each section shows, as a signature: a section whose signature
    // is unchanged stays as it is (the roles and access sections update
    // their parts in place and sign only what makes them anew).
    struct Wanted {
        QString key;
        QString signature;
        std::function<QWidget*()> make;
    };
    // The order of this list is the order on the page. The make functions run before this call
    // returns, so those that capture by reference still find the person and the id alive.
    QList<Wanted> wanted;
    const QString roleNames = controller_.roleNamesFor(id).join(QLatin1Char('\n'));
    // The signature has to cover each text the header shows: a field added to _Header but not here
    // would go on showing its old value.
    wanted.append({QStringLiteral("header"),
                   UsersController::displayName(*person) + '\n' + person->email + '\n' + enumName(person->status) +
                       '\n' + roleNames,
                   [&] { return new _Header(controller_, *person, sectionParent()); }});
    if (!controller_.error().isEmpty()) {
        const QString message = controller_.error();
        wanted.append({QStringLiteral("refusal"), message, [this, message] { return new _Refusal(message, sectionParent()); }});
    }
    // Covers the person card in the same way: the contact details, the last time seen, and below
    // for each posting the site code, crew and primary mark.
    QStringList postings{person->employeeNo.value_or(QString()), person->phone.value_or(QString()),
                         person->lastSeenAt ? person->lastSeenAt->toQDateTime().toString(Qt::ISODate) : QString()};
    for (const UserSite& p : controller_.postingsOf(id))
        postings << controller_.siteCode(p.siteId) + (p.crew ? enumName(*p.crew) : QString()) +
                        QString::number(p.isPrimary);
    wanted.append({QStringLiteral("postings"), postings.join('\n'), [&] { return new _Postings(controller_, *person, sectionParent()); }});
    // Signed with the person alone, so changed grants refresh the section and a half-made pick
    // survives. Another person gets a new section with empty picks.
    wanted.append({QStringLiteral("roles"), id, [&] { return new _RolesState(controller_, auth_, id, sectionParent()); }});
    // Collects the sites already listed, so the second loop offers only the manageable sites that
    // are not among them.
    QSet<QString> reached;
    for (const Site& s : controller_.sitesFor(id)) {
        reached.insert(s.id);
        // The site's code is signed because it stands in the card's title; the switches follow
        // through refresh(). When a site moves from the new ones to the reached ones its key
        // changes, so the card is made again with the other caption.
        wanted.append({QStringLiteral("access.") + s.id, id + s.code,
                       [this, id, s] { return new _AccessAt(controller_, auth_, id, s, false, sectionParent()); }});
    }
    if (controller_.mayManage(id)) {
        for (const Site& s : controller_.manageableSites()) {
            if (reached.contains(s.id)) continue;
            wanted.append({QStringLiteral("access.new.") + s.id, id + s.code,
                           [this, id, s] { return new _AccessAt(controller_, auth_, id, s, true, sectionParent()); }});
        }
    }

    // Example: header, refusal and postings are placed and the error clears. The header and
    // postings match and are carried over, while the refusal is wanted by nobody, keeps its widget
    // pointer and is removed below.
    QList<Placed> next;
    for (const Wanted& w : wanted) {
        QWidget* widget = nullptr;
        for (Placed& p : placed_) {
            if (p.key == w.key && p.signature == w.signature && p.widget) {
                widget = p.widget;
                p.widget = nullptr;  // taken
                break;
            }
        }
        // A new section has filled itself in its constructor, so only a reused one of the two live
        // kinds is refreshed. The snapshot kinds need nothing, as an equal signature means equal
        // contents.
        if (!widget) widget = w.make();
        else if (auto* roles = dynamic_cast<_RolesState*>(widget)) roles->refresh();
        else if (auto* access = dynamic_cast<_AccessAt*>(widget)) access->refresh();
        next.append({w.key, w.signature, widget});
    }
    // What went: the keyboard, if it was there, moves to the section in its place.
    for (Placed& p : placed_) {
        // A null pointer marks a section that was taken over above; what is left has no place on
        // the page any more.
        if (!p.widget) continue;
        // deleteLater waits for the event loop, so the section is hidden now to keep it from
        // showing alongside the new ones.
        p.widget->hide();
        p.widget->deleteLater();
    }
    while (QLayoutItem* item = column_->takeAt(0)) delete item;
    // The layout was emptied of its items, not its widgets, so adding them again in order also
    // puts a new section between two kept ones.
    for (const Placed& p : next) column_->addWidget(p.widget);
    // The old stretch went with the other items; this one keeps a short page at the top.
    column_->addStretch(1);
    // Until this line placed_ holds null pointers for the sections taken over, so nothing called
    // during the render may look a section up through it.
    placed_ = next;
}

void UserDetailView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        // Colours taken when a section was made: make them again, all but
        // the roles section, which keeps its pick and restyles in place.
        for (Placed& p : placed_)
            if (p.key != QLatin1String("roles")) p.signature.clear();
        // Queued, so a palette and a style change arriving together remake the sections once. No
        // wanted signature is an empty text, so the cleared ones cannot match.
        scheduleRender();
    }
    QWidget::changeEvent(event);
}

}  // namespace qrd
