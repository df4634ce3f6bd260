/*
 * Lays the profile page out as one column of seven parts and keeps a key string for each, made
 * from what the part shows. A render compares the keys and builds a new widget only where a key
 * moved, so the rest of the page stays put. The details section is keyed by the form factor alone
 * and brings itself up to date in place, which leaves the editors alone while someone types.
 * Editor texts flow into the controller and back. Renders start from the constructor, from
 * watchers on the controller and the auth service, and from a resize across the desktop
 * breakpoint.
 */
#include "app/modules/profile/views/profile_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "app/components/auth/auth_fields.h"
#include "app/components/common/form_factor.h"
#include "app/components/common/keyboard_return.h"
#include "app/components/common/skeleton.h"
#include "app/components/common/status_pill.h"
#include "app/components/data/app_data_grid.h"
#include "app/data/services/auth_service.h"
#include "app/modules/profile/controllers/profile_controller.h"
#include "app/theme/app_theme.h"
#include "app/theme/app_tokens.h"

namespace qrd {

namespace profile_page {

namespace {

// The separator keeps the borders between parts visible in the key: {"ab", "c"} and {"a", "bc"}
// would otherwise both read "abc", and a real change would go unnoticed.
QString keyOf(const QStringList& parts) { return parts.join(QChar(0x1f)); }

// Any margins set on the layout before the call are overwritten with zero. The box comes back
// without a parent and owns the layout, so the caller has to put it into another widget.
QWidget* boxOf(QLayout* layout) {
    auto* box = new QWidget;
    layout->setContentsMargins(0, 0, 0, 0);
    box->setLayout(layout);
    return box;
}

QLabel* mutedText(const QString& text, const QString& name) {
    auto* l = new QLabel(text);
    l->setObjectName(name);
    // Without this Qt guesses the format, and a stored name holding markup would be rendered as
    // rich text.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    const TextStyle& style = AppThemeContext::of(l).textTheme.bodySmall;
    AppTheme::styleText(l, style, AppThemeContext::scheme(l).onSurfaceVariant);
    return l;
}

// The third argument is true for the last row alone, as in the real sections: with 3 rows that is
// i = 2. A count of zero gives an empty list.
QList<QWidget*> placeholderFacts(int rows) {
    QList<QWidget*> out;
    for (int i = 0; i < rows; ++i) out.append(new LedgerFact({}, {}, i + 1 == rows, false, true));
    return out;
}

// An editor bound both ways to one of the controller's texts.
AuthField* boundField(const QString& label, const QString& key, TextController& text) {
    auto* field = new AuthField({.label = label, .key = key});
    field->setText(text.text());
    // The controller's text is held by reference, so it has to outlive the field.
    QObject::connect(field, &AuthField::edited, field, [&text](const QString& t) { text.setText(t); });
    // The field is the connection's context, so the link ends when the field is destroyed. That
    // matters because the editors are remade for the other form factor while the controller's
    // texts live on.
    QObject::connect(&text, &TextController::textChanged, field, [field](const QString& t) {
        // An edit made here can come back as the controller's textChanged. The comparison stops
        // that echo from setting the same text again under the user's cursor.
        if (field->text() != t) field->setText(t);
    });
    return field;
}

}  // namespace

_Skeleton::_Skeleton(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("profile.skeleton"));
    auto* col = new QVBoxLayout;
    col->setSpacing(0);
    const AppThemeData& t = AppThemeContext::of(this);
    auto* identity = new QVBoxLayout;
    identity->setSpacing(12);
    identity->addWidget(new SkeletonBox({72, std::nullopt, 72, 36, false}), 0, Qt::AlignHCenter);
    identity->addWidget(new SkeletonLine(t.textTheme.titleLarge, std::nullopt, 160), 0, Qt::AlignHCenter);
    identity->addWidget(new SkeletonChip(88, 20), 0, Qt::AlignHCenter);
    col->addWidget(new PanelCard(boxOf(identity)));
    const QList<std::pair<QString, int>> sections{{kDetails, 3}, {kOrganisation, 3}, {kDevices, 2}, {kSecurity, 2}};
    // Both lists grow in the same pass, so one index describes one section in each: index 2 is the
    // devices title and its 2 rows.
    for (const auto& [title, rows] : sections) {
        col->addWidget(new LedgerSection(title, placeholderFacts(rows)));
        titles_ << title;
        rows_ << rows;
    }
    col->setContentsMargins(0, 0, 0, 0);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new SkeletonCard(boxOf(col)));
}

_Identity::_Identity(const QString& name, const QString& role) : LedgerIdentity(_initials(name), name, role) {
    setObjectName(QStringLiteral("profile.identity"));
}

// Makes the section's content before the section itself exists, since the LedgerSection base wants
// the body in its constructor. The pointers returned beside the body let _Details reach the
// widgets it updates later; they belong to the body's widget tree.
DetailsParts DetailsParts::build(ProfileController& c, bool desktop) {
    DetailsParts d;
    d.fullName = boundField(QStringLiteral("Full name"), QStringLiteral("profile.fullName"), c.fullName);
    d.employeeNo = boundField(QStringLiteral("Employee number"), QStringLiteral("profile.employeeNo"), c.employeeNo);
    d.phone = boundField(QStringLiteral("Phone"), QStringLiteral("profile.phone"), c.phone);
    // A hint to input methods such as on-screen keyboards; it installs no validator on the editor.
    d.phone->edit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    d.save = new AuthButton(QStringLiteral("Save changes"), [&c] { c.saveProfile(); });
    d.save->setObjectName(QStringLiteral("profile.save"));
    pressOnEnter(d.save);

    auto* col = new QVBoxLayout;
    col->setSpacing(0);
    // Wide, the first two editors share a row in equal halves with the phone at a fixed width
    // below; narrow, all three are stacked.
    if (desktop) {
        auto* pair = new QHBoxLayout;
        pair->setSpacing(28);
        pair->addWidget(d.fullName, 1);
        pair->addWidget(d.employeeNo, 1);
        col->addLayout(pair);
        col->addSpacing(22);
        d.phone->setFixedWidth(320);
        col->addWidget(d.phone, 0, Qt::AlignLeft);
    } else {
        col->addWidget(d.fullName);
        col->addSpacing(22);
        col->addWidget(d.employeeNo);
        col->addSpacing(22);
        col->addWidget(d.phone);
    }
    col->addSpacing(AuthButton::spaceAbove);
    // While the form is as stored, a space of the button's height holds its place.
    auto* saveSlot = new QWidget;
    saveSlot->setObjectName(QStringLiteral("profile.saveSlot"));
    auto* slotBox = new QVBoxLayout(saveSlot);
    slotBox->setContentsMargins(0, 0, 0, 0);
    slotBox->addWidget(d.save);
    // The height is fixed on the slot and not on the button, because a layout gives a hidden
    // widget no room and everything below would jump when the button comes and goes.
    saveSlot->setFixedHeight(d.save->sizeHint().height());
    col->addWidget(saveSlot);
    col->addWidget(new LedgerRule);
    col->addWidget(mutedText(kAdminNote, QStringLiteral("profile.adminNote")));
    col->addSpacing(14);
    // Left empty here; _Details::render fills it, and finds its layout through this widget.
    d.facts = new QWidget;
    d.facts->setObjectName(QStringLiteral("profile.accountFacts"));
    auto* factsBox = new QVBoxLayout(d.facts);
    factsBox->setContentsMargins(0, 0, 0, 0);
    factsBox->setSpacing(0);
    col->addWidget(d.facts);
    d.body = boxOf(col);
    return d;
}

// Delegates so that the parts are built once, before the base class is initialised, and both the
// base and the members draw on the same set.
_Details::_Details(ProfileController& controller, bool desktop)
    : _Details(controller, DetailsParts::build(controller, desktop)) {}

_Details::_Details(ProfileController& controller, DetailsParts d)
    : LedgerSection(kDetails, {d.body}), c_(controller), fullName_(d.fullName), employeeNo_(d.employeeNo),
      phone_(d.phone), save_(d.save), facts_(d.facts) {
    setObjectName(QStringLiteral("profile.details"));
    // The facts are filled here for the first time. factsKey_ starts empty while a key of two
    // parts holds at least the separator, so this first call cannot be skipped as unchanged.
    render();
}

// Sets the button's state on each call but remakes the two facts only when the e-mail or status
// changed. The editors are not touched, as their bindings keep them current.
void _Details::render() {
    save_->setVisible(c_.dirty());
    save_->setBusy(c_.saving());
    const std::optional<AppUser>& user = c_.user()();
    const QString email = user ? user->email : profile_rules::kMissing;
    const QString status = profile_rules::statusText(user);
    const QString key = keyOf({email, status});
    if (key == factsKey_) return;
    factsKey_ = key;
    QLayout* box = facts_->layout();
    // takeAt hands over the layout item but leaves the widget alone, so both are released: the
    // item at once, the widget when control returns to the event loop.
    while (QLayoutItem* item = box->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    box->addWidget(new LedgerFact(QStringLiteral("Work email"), email));
    box->addWidget(new LedgerFact(QStringLiteral("Account status"), status, true));
}

// Takes a plain snapshot of the texts, so that the page can build its key from the same values the
// section then shows.
OrganisationFacts OrganisationFacts::of(const ProfileController& c) {
    const AuthService& auth = c.auth();
    const QList<RoleGrant>& grants = auth.grants();
    OrganisationFacts f;
    f.orgWide = profile_rules::orgWide(grants);
    // A name of blanks alone counts as missing, yet any other name is shown untrimmed: "  " gives
    // "--", while " North " keeps its blanks.
    f.organisation = c.org() && !c.org()->name.trimmed().isEmpty() ? c.org()->name : profile_rules::kMissing;
    f.roles = profile_rules::rolesText(grants);
    f.crew = c.crewLabel();
    f.sites = profile_rules::sitesText(grants, c.sites());
    f.permissions = QString::number(auth.permissions().size()) + QStringLiteral(" granted");
    return f;
}

_Organisation::_Organisation(const OrganisationFacts& f)
    : LedgerSection(kOrganisation,
                    {new LedgerFact(QStringLiteral("Organisation"), f.organisation),
                     new LedgerFact(QStringLiteral("Roles"), f.roles), new LedgerFact(QStringLiteral("Crew"), f.crew),
                     new LedgerFact(QStringLiteral("Sites"), f.sites),
                     new LedgerFact(QStringLiteral("Permissions"), f.permissions, true)},
                    f.orgWide ? kOrgWideSubtitle : kPostedSubtitle) {
    setObjectName(QStringLiteral("profile.organisation"));
}

_DeviceRow::_DeviceRow(const DeviceLine& line, bool last, std::function<void()> onRevoke) {
    setObjectName(QStringLiteral("profile.device.") + line.id);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 10, 0, 10);
    row->setSpacing(12);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    const AppThemeData& t = AppThemeContext::of(this);
    auto* title = new QLabel(line.title);
    title->setObjectName(QStringLiteral("profile.device.title"));
    title->setTextFormat(Qt::PlainText);
    TextStyle strong = t.textTheme.bodyMedium;
    strong.weight = QFont::DemiBold;
    AppTheme::styleText(title, strong, t.scheme.onSurface);
    text->addWidget(title);
    auto* detail = mutedText(line.detail, QStringLiteral("profile.device.detail"));
    text->addWidget(detail);
    row->addLayout(text, 1);
    // The device in use gets a tag in place of the button, and onRevoke is then dropped; signing
    // out here is done from the security section.
    if (line.thisDevice) {
        auto* tag = new TagChip(QStringLiteral("This device"));
        tag->setObjectName(QStringLiteral("profile.device.this"));
        row->addWidget(tag, 0, Qt::AlignVCenter);
    } else {
        auto* out = new LedgerDangerButton(QStringLiteral("Sign out"), std::move(onRevoke), line.revoking, true);
        out->setObjectName(QStringLiteral("profile.device.signOut"));
        // The visible text is the same on each row, so the title is added to let a screen reader
        // tell the buttons apart.
        out->setAccessibleName(QStringLiteral("Sign out ") + line.title);
        pressOnEnter(out);
        row->addWidget(out, 0, Qt::AlignVCenter);
    }
    outer->addLayout(row);
    if (!last) outer->addWidget(makeDivider());
}

// The rows are made by a lambda run in the initialiser, because the base takes its content when
// constructed. An empty list still yields one muted line.
_Devices::_Devices(const QList<DeviceLine>& lines, std::function<void(const QString& id)> onRevoke)
    : LedgerSection(kDevices,
                    [&] {
                        QList<QWidget*> rows;
                        if (lines.isEmpty()) rows.append(mutedText(kNoDevices, QStringLiteral("profile.noDevices")));
                        for (qsizetype i = 0; i < lines.size(); ++i) {
                            // Copied because the click comes long after this constructor, when the
                            // list behind the reference may be gone.
                            const QString id = lines[i].id;
                            rows.append(new _DeviceRow(lines[i], i + 1 == lines.size(), [onRevoke, id] {
                                if (onRevoke) onRevoke(id);
                            }));
                        }
                        return rows;
                    }(),
                    kDevicesSubtitle) {
    setObjectName(QStringLiteral("profile.devices"));
}

_Security::_Security(ProfileController& c, bool desktop)
    : LedgerSection(kSecurity,
                    [&] {
                        auto* change = new AuthQuietButton(QStringLiteral("Change password"), [&c] { c.changePassword(); });
                        change->setObjectName(QStringLiteral("profile.changePassword"));
                        auto* out = new LedgerDangerButton(QStringLiteral("Sign out"), [&c] { c.signOut(); });
                        out->setObjectName(QStringLiteral("profile.signOut"));
                        pressOnEnter(change);
                        pressOnEnter(out);
                        // The casts give both branches one type; the two layout classes do not
                        // convert to each other.
                        QBoxLayout* box = desktop ? static_cast<QBoxLayout*>(new QHBoxLayout)
                                                  : static_cast<QBoxLayout*>(new QVBoxLayout);
                        box->setSpacing(16);
                        box->addWidget(change, desktop ? 0 : 1);
                        box->addWidget(out, desktop ? 0 : 1);
                        // The trailing stretch takes the spare width and keeps the two buttons at
                        // the left.
                        if (desktop) box->addStretch(1);
                        return QList<QWidget*>{boxOf(box)};
                    }(),
                    kSecuritySubtitle) {
    setObjectName(QStringLiteral("profile.security"));
}

}  // namespace profile_page

using namespace profile_page;

ProfileView::ProfileView(ProfileController& controller, QWidget* parent)
    : QScrollArea(parent), c_(controller), workers_(Scheduler::system(), QStringLiteral("profile")) {
    setObjectName(QStringLiteral("profile"));
    column_ = ledgerPage(this, QStringLiteral("profile"), 640);
    content_ = widget();
    // The order is both the order on the page and the index render uses: 0 is the skeleton, 3 the
    // details, 6 the security section. Change the two together.
    for (const char* name : {"skeleton", "identity", "notice", "details", "organisation", "devices", "security"}) {
        Part p;
        p.name = QString::fromLatin1(name);
        p.widget = new QWidget;  // an empty stand-in until the part is shown
        p.widget->hide();
        column_->addWidget(p.widget);
        parts_.append(p);
    }
    column_->addStretch(1);
    // Has to be known before the first render, which puts it into the keys of two parts and passes
    // it to their constructors.
    desktop_ = isDesktop(Breakpoints::of(this));
    render();
    AuthService& auth = c_.auth();
    workers_.everAll(c_.devices, c_.sites, c_.org, c_.postings, c_.busy, c_.error, c_.revoking, c_.saving, c_.dirty,
                     [this] { render(); });
    // The name, roles and permissions come from the auth service, so its changes need their own
    // watcher.
    workers_.everAll(auth.user, auth.grants, auth.permissions, [this] { render(); });
}

QWidget* ProfileView::part(const QString& key) const {
    for (const Part& p : parts_)
        if (p.name == key) return p.key.isEmpty() ? nullptr : p.widget;
    return nullptr;
}

// An empty key never calls build, so callers may pass a null one with it; any other key needs a
// real build.
void ProfileView::place(Part& p, const QString& key, const std::function<QWidget*()>& build) {
    if (key == p.key) return;
    // Read before the swap, while the old widget still holds the focus, so that the widget of the
    // same name in the new part can take it over.
    const QString had = focusedNameIn(p.widget);
    QWidget* fresh = key.isEmpty() ? new QWidget : build();
    if (key.isEmpty()) fresh->hide();
    column_->replaceWidget(p.widget, fresh);
    QWidget* old = p.widget;
    p.widget = fresh;
    p.key = key;
    if (!had.isEmpty()) restoreFocusByName(fresh, had, old);
    old->hide();
    // Deletion waits for the event loop because the old part may still be on the call stack, for
    // instance when its own button set off this render. It is hidden first so that it does not
    // linger on the page.
    old->deleteLater();
}

QList<DeviceLine> ProfileView::deviceLines() const {
    QList<DeviceLine> lines;
    // Read once, so that all the rows measure their age from the same moment.
    const QDateTime now = c_.now();
    for (const Device& d : c_.devices()) {
        const bool mine = c_.isThisDevice(d);
        lines.append({d.id, profile_rules::deviceTitle(d), profile_rules::deviceDetail(d, mine, now), mine,
                      c_.revoking() && *c_.revoking() == d.id});
    }
    return lines;
}

void ProfileView::render() {
    const int m = ledgerMargin(this);
    if (content_->layout()->contentsMargins() != QMargins(m, m, m, m))
        content_->layout()->setContentsMargins(m, m, m, m);
    // A reload with devices already known keeps the page up; the placeholder is for a load with
    // nothing to show.
    const bool loading = c_.busy() && c_.devices().isEmpty();
    const QString form = desktop_ ? QStringLiteral("desktop") : QStringLiteral("narrow");
    place(parts_[0], loading ? QStringLiteral("loading") : QString(), [] { return new _Skeleton; });
    if (loading) {
        // This discards the editors too, but not their texts: the controller holds those, and
        // boundField reads them back when the details are built again.
        for (int i = 1; i < parts_.size(); ++i) place(parts_[i], {}, {});
        return;
    }
    const std::optional<AppUser>& user = c_.user()();
    const QString name = profile_rules::displayName(user);
    const QString role = c_.auth().primaryRoleName();
    place(parts_[1], keyOf({QStringLiteral("identity"), name, role}), [&] { return new _Identity(name, role); });
    const QString error = c_.error().value_or(QString());
    // The message is its own key: a different message makes a new notice, and a cleared one
    // empties the key and hides the part.
    place(parts_[2], error.isEmpty() ? QString() : error, [&] {
        auto* box = new QWidget;
        auto* col = new QVBoxLayout(box);
        col->setContentsMargins(0, 14, 0, 0);
        auto* notice = new GridNotice(error);
        notice->setObjectName(QStringLiteral("profile.error"));
        col->addWidget(notice);
        return box;
    });
    place(parts_[3], form, [&] { return new _Details(c_, desktop_); });
    // Needed even when place kept the widget, since its key says nothing of the save state, the
    // e-mail or the status.
    if (auto* details = dynamic_cast<_Details*>(parts_[3].widget)) details->render();
    const OrganisationFacts facts = OrganisationFacts::of(c_);
    place(parts_[4],
          keyOf({facts.orgWide ? QStringLiteral("org") : QStringLiteral("posted"), facts.organisation, facts.roles,
                 facts.crew, facts.sites, facts.permissions}),
          [&] { return new _Organisation(facts); });
    const QList<DeviceLine> lines = deviceLines();
    // The leading word keeps the key from being empty when there are no devices; an empty key
    // would hide the section along with its line for that case.
    QStringList deviceKey{QStringLiteral("devices")};
    // Each device adds five values, so two devices make a key of 11 parts. The detail holds the
    // last-seen words, so a render after "5 minutes ago" has become "6 minutes ago" remakes the
    // list.
    for (const DeviceLine& l : lines)
        deviceKey << l.id << l.title << l.detail << (l.thisDevice ? QStringLiteral("1") : QStringLiteral("0"))
                  << (l.revoking ? QStringLiteral("1") : QStringLiteral("0"));
    place(parts_[5], keyOf(deviceKey), [&] {
        return new _Devices(lines, [this](const QString& id) {
            // The device is looked up by id at the click, as the list may have changed since the
            // row was made; an id no longer in it does nothing. Returning straight after revoke
            // avoids walking on through a list that call may alter.
            for (const Device& d : c_.devices()) {
                if (d.id == id) {
                    c_.revoke(d);
                    return;
                }
            }
        });
    });
    place(parts_[6], form, [&] { return new _Security(c_, desktop_); });
}

void ProfileView::resizeEvent(QResizeEvent* e) {
    QScrollArea::resizeEvent(e);
    const bool desktop = isDesktop(Breakpoints::of(this));
    // Sizes within one form factor need no rebuild. Crossing over changes the form key, which
    // remakes the details and security parts.
    if (desktop == desktop_) return;
    desktop_ = desktop;
    render();
}

}  // namespace qrd
