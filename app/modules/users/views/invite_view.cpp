/*
 * Builds the invitation page: a form for the person and their access, and a panel that takes its
 * place while the controller holds an issued invitation. Choices go straight into the controller's
 * observables; their signals queue one render, which brings the banner, cards and buttons in line
 * with the controller again. The text fields are bound to the controller's text objects and take
 * no part in that render. The refresh methods compare before they write, so they can run on any
 * change. The form is made once and kept behind the panel, while a new panel is made for each
 * different invitation.
 */
#include "app/modules/users/views/invite_view.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app/components/common/cached_height_label.h"
#include "app/components/common/keyboard_return.h"
#include "app/components/common/layout_builders.h"
#include "app/components/common/motion_x.h"
#include "app/components/common/section_card.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/form_row.h"
#include "app/components/forms/month_calendar.h"
#include "app/components/forms/searchable_dropdown.h"
#include "app/modules/users/views/people_parts.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace invite_page {

// A missing and an invalid date both give kNoDate. Month and day are padded to two digits, so 5
// March 1990 reads 1990-03-05.
QString dateText(const std::optional<QDate>& date) {
    if (!date || !date->isValid()) return kNoDate;
    return QStringLiteral("%1-%2-%3")
        .arg(date->year())
        .arg(date->month(), 2, 10, QLatin1Char('0'))
        .arg(date->day(), 2, 10, QLatin1Char('0'));
}

// With today at 2024-06-10 and nothing picked, the range runs from 1894-01-01 to 2009-06-10 and
// the calendar opens at 1994-01-01. A valid picked date becomes the opening date unchanged.
DateBounds dateBounds(const std::optional<QDate>& picked, const QDate& today) {
    DateBounds b;
    b.earliest = QDate(today.year() - 130, 1, 1);
    // 29 February fifteen years back may not be: the day before it then.
    b.latest = today.addYears(-15);
    b.initial = picked && picked->isValid() ? *picked : QDate(today.year() - 30, 1, 1);
    return b;
}

QString crewLabel(const QString& crew) { return QStringLiteral("Crew ") + crew; }

QString issuedLine(const IssuedInvite& invite) {
    return invite.name + QStringLiteral(" will get an email at ") + invite.email + QLatin1Char('.');
}

QString outcomeText(const IssuedInvite& invite) {
    if (invite.emailed)
        return QStringLiteral("An invitation is on its way to ") + invite.email +
               QStringLiteral(". They set their own password from it, and the role and site are waiting when they "
                              "first sign in.");
    // trimmed() takes off the space after the sentence when the message is empty.
    return (QStringLiteral("The invitation is on record but the email did not go out. ") + invite.message).trimmed();
}

namespace {

// setLayout makes the widgets in the layout children of the new widget, so they live and die with
// it. Without a parent the result still has to be put into a card or layout that will own it.
QWidget* holder(QLayout* layout, QWidget* parent = nullptr) {
    auto* w = new QWidget(parent);
    w->setLayout(layout);
    return w;
}

// The role's description under the role box. Its width is the card's, so
// the sizes it offers the layout skip the label's trial layouts at several
// widths (five each time the text changes): it asks for no width of its
// own and one line at least, and its height comes from heightForWidth.
class RoleDescription final : public CachedHeightLabel {
public:
    QSize minimumSizeHint() const override {
        const QMargins m = contentsMargins();
        return {m.left() + m.right(), fontMetrics().lineSpacing() + m.top() + m.bottom()};
    }
    QSize sizeHint() const override {
        // Measures at the label's present width, but with at least one pixel inside the margins:
        // with no margins and a width of 0 it measures at 1. Only the height comes from this; the
        // width offered stays at the margins.
        const int w = std::max(width(), minimumSizeHint().width() + 1);
        return {minimumSizeHint().width(), heightForWidth(w)};
    }
};

// A button's painted icon, in the colour of the theme it sits in now.
void iconOn(QPushButton* button, PeopleGlyph glyph, const QColor& color) {
    // The picture is painted in one fixed colour and for one pixel ratio, so it does not follow a
    // theme change by itself: the caller has to set it again, as _IssuedPanel::restyle does.
    button->setIcon(peopleIcon(glyph, 18, color, button->devicePixelRatioF()));
    button->setIconSize(QSize(18, 18));
}

}  // namespace

// ---- error banner ---------------------------------------------------------------------

_ErrorBanner::_ErrorBanner(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("invite.error"));
    auto* icon = new PeopleGlyphIcon(PeopleGlyph::error, 20, [](const AppThemeData& t) { return t.scheme.onErrorContainer; });
    text_ = new QLabel;
    text_->setObjectName(QStringLiteral("invite.error.text"));
    // The message is shown letter for letter. Left to itself, QLabel would take a text that looks
    // like HTML for markup.
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setLayout(Row{Aligned{icon, Qt::AlignTop}, Spacing{10}, Flex{text_, 1}}.margins(14, 12).build());
    restyle();
}

// An empty message hides the banner, and a hidden widget takes no room in the form's column, so
// the cards move up.
void _ErrorBanner::setMessage(const QString& message) {
    if (text_->text() != message) text_->setText(message);
    setVisible(!message.isEmpty());
}

void _ErrorBanner::restyle() {
    const AppThemeData& t = AppThemeContext::of(this);
    AppTheme::styleText(text_, t.textTheme.bodyMedium, t.scheme.onErrorContainer);
}

void _ErrorBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppThemeContext::scheme(this).errorContainer);
    p.drawRoundedRect(QRectF(rect()), 10, 10);
}

void _ErrorBanner::changeEvent(QEvent* event) {
    // The label's colour is written into it by restyle, so a theme change has to write it again.
    // The background needs nothing here, since paintEvent reads the theme at each paint.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) restyle();
    QWidget::changeEvent(event);
}

// ---- date of birth --------------------------------------------------------------------

_DateOfBirthField::_DateOfBirthField(InviteController& controller, std::function<QDate()> today, QWidget* parent)
    : QWidget(parent), controller_(controller), today_(std::move(today)), box_(new PickerBox(FieldIcon::cake)) {
    setObjectName(QStringLiteral("invite.dob"));
    box_->setObjectName(QStringLiteral("invite.dob.box"));
    box_->setAccessibleName(kDateHint);
    setLayout(Column{new FormRow(kDateHint, box_)}.build());
    // Focus given to the field lands on the box inside it, so callers may focus either.
    setFocusProxy(box_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    connect(box_, &PickerBox::activated, this, [this] { open(); });
    refresh();
}

// Picking a day does not touch the box: the callback in open() writes to the controller, and the
// page's next render calls this to show the result. Without a valid date the box shows kNoDate,
// muted as a placeholder.
void _DateOfBirthField::refresh() {
    const std::optional<QDate> date = controller_.dateOfBirth();
    const QString text = dateText(date);
    if (box_->text() != text) box_->setText(text);
    box_->setMuted(!date || !date->isValid());
}

void _DateOfBirthField::open() {
    // One picker at a time; one closing (hidden, not yet deleted) is done.
    if (picker_ && picker_->isVisible()) return;
    // The bounds are worked out at each opening, so a page left open past midnight uses the new
    // day.
    const DateBounds b = dateBounds(controller_.dateOfBirth(), today_ ? today_() : QDate::currentDate());
    // The dialog may still report a day after this field is gone; the guarded pointer is null then
    // and the day is dropped.
    QPointer<_DateOfBirthField> self(this);
    picker_ = DatePickerDialog::open(
        box_, b.initial, b.earliest, b.latest,
        [self](const QDate& day) {
            if (self) self->controller_.pickDateOfBirth(day);
        },
        kDateHint);
}

// ---- person card ----------------------------------------------------------------------

_PersonCard::_PersonCard(InviteController& c, std::function<QDate()> today, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("invite.person"));
    // Makes a field bound to one of the controller's texts and enters it in fields_ under its key,
    // which is how field() finds it later. The controller must outlive the card, since the fields
    // keep pointers into it.
    auto field = [this](const char* key, const QString& label, FieldIcon icon, TextController* text,
                        InputAction action) {
        auto* f = new AppTextField({.label = label, .controller = text, .icon = icon, .textInputAction = action});
        f->setObjectName(QString::fromLatin1(key));
        fields_.append(f);
        return f;
    };
    auto* first = field("invite.first_name", QStringLiteral("First name"), FieldIcon::badge, &c.firstName,
                        InputAction::next);
    auto* middle = field("invite.middle_name", QStringLiteral("Middle name (optional)"), FieldIcon::badge,
                         &c.middleName, InputAction::next);
    auto* last = field("invite.last_name", QStringLiteral("Last name"), FieldIcon::badge, &c.lastName,
                       InputAction::next);
    dob_ = new _DateOfBirthField(c, std::move(today));
    auto* email = field("invite.email", QStringLiteral("Work email"), FieldIcon::alternateEmail, &c.email,
                        InputAction::next);
    // Input hints shape an on-screen keyboard. They do not check what is typed on a real one.
    email->editor()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    auto* number = field("invite.employee_no", QStringLiteral("Employee number (optional)"), FieldIcon::tag,
                         &c.employeeNo, InputAction::next);
    // The last field sends the form on Enter.
    auto* phone = new AppTextField({.label = QStringLiteral("Phone (optional)"),
                                    .controller = &c.phone,
                                    .icon = FieldIcon::phone,
                                    .textInputAction = InputAction::done,
                                    .onSubmitted = [&c](const QString&) { c.send(); }});
    phone->setObjectName(QStringLiteral("invite.phone"));
    phone->editor()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    // This field is made outside the helper because of its Enter handler, so it has to be entered
    // by hand; otherwise field() would not find it and tabWalk would have no phone field to use.
    fields_.append(phone);
    auto* card = new SectionCard(kPersonTitle,
                                 {holder(Row{Flex{first, 1}, Spacing{12}, Flex{middle, 1}}.build()), last, dob_, email,
                                  holder(Row{Flex{number, 1}, Spacing{12}, Flex{phone, 1}}.build())},
                                 kPersonLine, nullptr);
    card->setObjectName(QStringLiteral("invite.person.card"));
    setLayout(Column{card}.build());
}

// Gives null for an unknown key. tabWalk and render use the result directly, so a key renamed in
// the constructor has to be renamed there too.
AppTextField* _PersonCard::field(const QString& key) const {
    for (AppTextField* f : fields_)
        if (f->objectName() == key) return f;
    return nullptr;
}

// ---- access card ----------------------------------------------------------------------

_AccessCard::_AccessCard(InviteController& controller, QWidget* parent) : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("invite.access"));
    SearchableDropdown<QString>::Params role;
    role.label = QStringLiteral("Role");
    // The description stands under the box, so the box shows the name alone.
    role.showDetail = false;
    role.onChanged = [this](const QString& code) { pickRole(code); };
    role_ = new SearchableDropdown<QString>(std::move(role));
    role_->setObjectName(QStringLiteral("invite.role"));
    description_ = new RoleDescription;
    description_->setObjectName(QStringLiteral("invite.role.description"));
    description_->setTextFormat(Qt::PlainText);
    description_->setWordWrap(true);

    SearchableDropdown<QString>::Params site;
    site.label = QStringLiteral("Site");
    site.searchHint = kSiteSearch;
    site.onChanged = [this](const QString& id) { controller_.siteId = id; };
    site_ = new SearchableDropdown<QString>(std::move(site));
    site_->setObjectName(QStringLiteral("invite.site"));
    SearchableDropdown<QString>::Params crew;
    crew.label = QStringLiteral("Crew (optional)");
    // The crews are a fixed list, set once here. Roles and sites come from the controller and are
    // filled in by refresh() whenever they change.
    for (const char* c : {"A", "B", "C"}) {
        const QString code = QString::fromLatin1(c);
        crew.options.append({code, std::nullopt, crewLabel(code), std::nullopt, std::nullopt});
    }
    crew.onChanged = [this](const QString& code) { controller_.crew = code; };
    crew_ = new SearchableDropdown<QString>(std::move(crew));
    crew_->setObjectName(QStringLiteral("invite.crew"));
    siteBox_ = holder(Row{Flex{site_, 1}, Spacing{12}, Flex{crew_, 1}}.margins(0, 6, 0, 0).build());
    siteBox_->setObjectName(QStringLiteral("invite.site_pickers"));

    auto* card = new SectionCard(kAccessTitle, {role_, description_, siteBox_}, kAccessLine, nullptr);
    card->setObjectName(QStringLiteral("invite.access.card"));
    setLayout(Column{card}.build());
    // The card grows and shrinks at its foot as the pickers come and go:
    // what stays above them is not painted again.
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(card), siteBox_->parentWidget()})
        w->setAttribute(Qt::WA_StaticContents);
    const AppThemeData& t = AppThemeContext::of(this);
    AppTheme::styleText(description_, t.textTheme.bodySmall, t.scheme.onSurfaceVariant);
    refresh();
}

// The code is stored before needsSite() is asked, so the answer is about the role just picked.
// Clearing the site and crew keeps a choice made for an earlier role from going along with one
// that needs neither.
void _AccessCard::pickRole(const QString& code) {
    controller_.roleCode = code;
    // A role that needs no site takes no site and no crew.
    if (!controller_.needsSite()) {
        controller_.siteId = QString();
        controller_.crew = QString();
    }
    // Runs now instead of waiting for the queued render, so the description and the pickers change
    // together with the pick. A render that follows finds these parts already in line.
    refresh();
}

// Runs at every render, so each part is compared first and left alone when equal. Each box gets
// its options before its value, so the value is set against the current list.
void _AccessCard::refresh() {
    const QList<AssignableRole> roles = controller_.assignableRoles();
    QStringList key;
    for (const AssignableRole& r : roles)
        key << r.code + QLatin1Char('|') + r.name + QLatin1Char('|') + r.description.value_or(QString());
    // One line per role, such as "tally_clerk|Tally Clerk|" for a role with no description, stands
    // for the whole list. The options are rebuilt only when a code, name, description or the order
    // differs from last time, not at each keystroke or pick elsewhere on the page.
    if (key.join(QLatin1Char('\n')) != rolesKey_) {
        rolesKey_ = key.join(QLatin1Char('\n'));
        QList<DropdownOption<QString>> options;
        options.reserve(roles.size());
        for (const AssignableRole& r : roles) {
            // An empty description counts as none, so the option carries no detail instead of a
            // blank one.
            const std::optional<QString> detail =
                r.description && !r.description->isEmpty() ? r.description : std::nullopt;
            options.append({r.code, std::nullopt, r.name, detail, std::nullopt});
        }
        role_->setOptions(std::move(options));
    }
    // The controller marks "nothing picked" with an empty code, the box with nullopt. Without this
    // step the box would be asked to show an option whose value is an empty text. Site and crew
    // are turned the same way below.
    const std::optional<QString> picked =
        controller_.roleCode().isEmpty() ? std::nullopt : std::optional(controller_.roleCode());
    if (role_->selected() != picked) role_->setValue(picked);

    const std::optional<AssignableRole> selected = controller_.selectedRole();
    const QString description = selected ? selected->description.value_or(QString()) : QString();
    // What changes the card's height is laid out here, before the next paint.
    bool reshaped = false;
    if (description_->text() != description) {
        description_->setText(description);
        reshaped = true;
    }
    // True when the label's state is the wrong one: shown with no text, or hidden with some.
    // isVisibleTo(this) asks about the label within the card, so the answer holds while the page
    // itself is not on screen; isVisible() would say false then.
    if (description_->isVisibleTo(this) == description.isEmpty()) {
        description_->setVisible(!description.isEmpty());
        reshaped = true;
    }

    const bool atSite = controller_.needsSite();
    // At most one of the two layout steps runs. Showing or hiding the pickers lays the card out
    // and takes a changed description with it; only when the pickers stay as they are does the
    // description need a pass of its own, and then only on a visible page.
    if (siteBox_->isVisibleTo(this) != atSite) setShownInPlace(siteBox_, atSite);  // the new description with it
    else if (reshaped && isVisible()) relayoutFromTop(siteBox_->parentWidget());
    const QList<Site>& sites = controller_.sites();
    QStringList siteKey;
    for (const Site& s : sites) siteKey << s.id + QLatin1Char('|') + s.code + QLatin1Char('|') + s.name;
    if (siteKey.join(QLatin1Char('\n')) != sitesKey_) {
        sitesKey_ = siteKey.join(QLatin1Char('\n'));
        QList<DropdownOption<QString>> options;
        options.reserve(sites.size());
        // The code is the label and the name the detail. A site whose name is also its code, such
        // as NPIT for both, gets no detail, so the box does not say the same thing twice.
        for (const Site& s : sites)
            options.append({s.id, std::nullopt, s.code, s.name == s.code ? std::nullopt : std::optional(s.name),
                            std::nullopt});
        site_->setOptions(std::move(options));
    }
    // The boxes are brought in line even while hidden, so after a role without a site has cleared
    // both values they come back empty when a later role shows them again.
    const std::optional<QString> site =
        controller_.siteId().isEmpty() ? std::nullopt : std::optional(controller_.siteId());
    if (site_->selected() != site) site_->setValue(site);
    const std::optional<QString> crew = controller_.crew().isEmpty() ? std::nullopt : std::optional(controller_.crew());
    if (crew_->selected() != crew) crew_->setValue(crew);
}

// ---- actions --------------------------------------------------------------------------

_Actions::_Actions(InviteController& controller, QWidget* parent) : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("invite.actions"));
    clear_ = new QPushButton(kClear);
    clear_->setObjectName(QStringLiteral("invite.clear"));
    clear_->setProperty("variant", QStringLiteral("text"));
    // Lets Enter press the button while it has the focus. Qt turns this on by itself only for
    // buttons inside a dialog.
    clear_->setAutoDefault(true);
    connect(clear_, &QPushButton::clicked, this, [this] { controller_.reset(); });
    send_ = new QPushButton(kSend);
    send_->setObjectName(QStringLiteral("invite.send"));
    send_->setAutoDefault(true);
    connect(send_, &QPushButton::clicked, this, [this] { controller_.send(); });
    setLayout(Row{Stretch{}, clear_, Spacing{8}, send_}.build());
    refresh();
}

void _Actions::refresh() {
    const bool sending = controller_.sending();
    const QString label = sending ? kSending : kSend;
    if (send_->text() != label) send_->setText(label);
    // A disabled button passes the keyboard on down the window's chain, out
    // of the page: this row holds it while the invitation goes, and gives it
    // back to the button when the page is still the form.
    if (sending && send_->hasFocus()) setFocus(Qt::OtherFocusReason);
    send_->setEnabled(!sending);
    // hasFocus() holds only if the row itself still has the keyboard, so a user who has moved
    // elsewhere in the meantime is left there. This comes after setEnabled because a disabled
    // button cannot take the focus.
    if (!sending && hasFocus()) send_->setFocus(Qt::OtherFocusReason);
}

// ---- issued panel ---------------------------------------------------------------------

_IssuedPanel::_IssuedPanel(InviteController& controller, const IssuedInvite& invite, QWidget* parent)
    : QWidget(parent), invite_(invite) {
    setObjectName(QStringLiteral("invite.issued"));
    outcomeText_ = new QLabel(invite_page::outcomeText(invite));
    outcomeText_->setObjectName(QStringLiteral("invite.outcome.text"));
    outcomeText_->setTextFormat(Qt::PlainText);
    outcomeText_->setWordWrap(true);
    outcomeText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    outcome_ = holder(Column{outcomeText_}.margins(14, 12).build());
    outcome_->setObjectName(QStringLiteral("invite.outcome"));
    copy_ = new QPushButton(kCopy);
    copy_->setObjectName(QStringLiteral("invite.copy"));
    copy_->setProperty("variant", QStringLiteral("outlined"));
    copy_->setAutoDefault(true);
    // A copy for the click handler: the invite parameter is a reference, and what it refers to may
    // be gone or changed by the time the button is pressed.
    const QString address = invite.email;
    connect(copy_, &QPushButton::clicked, this, [address] { QGuiApplication::clipboard()->setText(address); });
    again_ = new QPushButton(kAgain);
    again_->setObjectName(QStringLiteral("invite.again"));
    again_->setAutoDefault(true);
    // The panel does not take itself down. The page's render does that once the controller no
    // longer holds an issued invitation.
    connect(again_, &QPushButton::clicked, this, [&controller] { controller.reset(); });
    auto* card = new SectionCard(kIssuedTitle, {outcome_, holder(Row{copy_, Stretch{}, again_}.margins(0, 8, 0, 0).build())},
                                 issuedLine(invite), nullptr);
    card->setObjectName(QStringLiteral("invite.issued.card"));
    setLayout(Column{card}.build());
    restyle();
}

// An invitation whose email went out gets neutral colours, one whose email did not gets the
// warning ones, in step with the two texts of outcomeText. Colours, surface and icon are all fixed
// when set, so changeEvent runs this again on a theme change.
void _IssuedPanel::restyle() {
    const AppThemeData& t = AppThemeContext::of(this);
    if (invite_.emailed) {
        AppTheme::styleText(outcomeText_, t.textTheme.bodyMedium, t.scheme.onSurfaceVariant);
        AppTheme::setSurface(outcome_, {t.scheme.surfaceContainerHighest, t.scheme.outlineVariant, 10});
    } else {
        AppTheme::styleText(outcomeText_, t.textTheme.bodyMedium, t.colors.onWarnContainer);
        AppTheme::setSurface(outcome_, {t.colors.warnContainer, t.colors.warn, 10});
    }
    iconOn(copy_, PeopleGlyph::copy, t.scheme.primary);
}

void _IssuedPanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) restyle();
    QWidget::changeEvent(event);
}

}  // namespace invite_page

using namespace invite_page;

// ---- page -----------------------------------------------------------------------------

InviteView::InviteView(InviteController& controller, std::function<QDate()> today, QWidget* parent)
    : QWidget(parent), controller_(controller), today_(std::move(today)), workers_(Scheduler::system(), QStringLiteral("invite page")) {
    setObjectName(QStringLiteral("invite"));
    pages_ = new QStackedLayout(this);

    // The form: made once, in the page so it takes the page's theme.
    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("invite.form"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    auto* outer = new QWidget;
    form_ = new QWidget(outer);
    form_->setMaximumWidth(kMaxWidth);
    auto* column = new QVBoxLayout(form_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    banner_ = new _ErrorBanner(form_);
    // The card asks through the page each time, and gets the computer's date when the page was
    // given no clock.
    person_ = new _PersonCard(controller_, [this] { return today_ ? today_() : QDate::currentDate(); }, form_);
    access_ = new _AccessCard(controller_, form_);
    actions_ = new _Actions(controller_, form_);
    column->addWidget(banner_);
    column->addWidget(MotionX::enter(person_, 0));
    column->addWidget(MotionX::enter(access_, 1));
    column->addWidget(MotionX::enter(actions_, 2));
    column->addStretch(1);
    // The weight of 100 gives the form nearly all the width until it reaches kMaxWidth. Beyond
    // that the stretches on both sides take up the rest and keep it centred.
    outer->setLayout(Row{Stretch{}, Flex{form_, 100}, Stretch{}}.margins(20, 16, 20, 32).build());
    scroll_->setWidget(outer);
    outer->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    pages_->addWidget(scroll_);

    // The issued panel's place, filled while an invitation is shown.
    issuedScroll_ = new QScrollArea;
    issuedScroll_->setObjectName(QStringLiteral("invite.issued_page"));
    issuedScroll_->setWidgetResizable(true);
    issuedScroll_->setFrameShape(QFrame::NoFrame);
    auto* issuedOuter = new QWidget;
    issuedSlot_ = new QWidget(issuedOuter);
    issuedSlot_->setMaximumWidth(kMaxWidth);
    issuedColumn_ = new QVBoxLayout(issuedSlot_);
    issuedColumn_->setContentsMargins(0, 0, 0, 0);
    // Has to stay last: render inserts the panel at index 0, above this stretch, which holds the
    // panel at the top of the page.
    issuedColumn_->addStretch(1);
    issuedOuter->setLayout(Row{Stretch{}, Flex{issuedSlot_, 100}, Stretch{}}.margins(20, 16, 20, 32).build());
    issuedScroll_->setWidget(issuedOuter);
    // Set after setWidget, which turns the fill on: the page's own
    // background shows through, in either theme.
    issuedOuter->setAutoFillBackground(false);
    issuedScroll_->viewport()->setAutoFillBackground(false);
    pages_->addWidget(issuedScroll_);

    // Lists what render reads from the controller. An observable newly shown on the page has to be
    // added here, or its changes will not appear until something else causes a render.
    workers_.everAll({controller_.dateOfBirth.signal(), controller_.roleCode.signal(), controller_.siteId.signal(),
                      controller_.crew.signal(), controller_.roles.signal(), controller_.sites.signal(),
                      controller_.sending.signal(), controller_.error.signal(), controller_.issued.signal()},
                     [this] { scheduleRender(); });
    // Called directly, so the page already shows the controller's state, an issued invitation
    // included, when it first appears.
    render();
}

void InviteView::scheduleRender() {
    // One queued render covers all changes made before it runs: a handler that sets sending, error
    // and issued in a row causes one pass, not three.
    if (pending_) return;
    pending_ = true;
    // Queued on the page itself, so it runs after the code that changed the controller has
    // returned, and is dropped if the page is destroyed first.
    QMetaObject::invokeMethod(this, [this] { render(); }, Qt::QueuedConnection);
}

// Does not cancel a render already queued; that one still runs and finds little or nothing to
// change.
void InviteView::renderNow() { render(); }

bool InviteView::showsIssued() const { return pages_->currentWidget() == issuedScroll_; }

// The form's keyboard stops in reading order, written out by hand: a field added to a card has to
// be added here as well.
QList<QWidget*> InviteView::tabWalk() const {
    QList<QWidget*> out;
    for (const char* key : {"invite.first_name", "invite.middle_name", "invite.last_name"})
        out << person_->field(QString::fromLatin1(key))->editor();
    out << person_->dateOfBirth()->box();
    for (const char* key : {"invite.email", "invite.employee_no", "invite.phone"})
        out << person_->field(QString::fromLatin1(key))->editor();
    out << access_->role()->button();
    // Asked relative to the form, so the pickers count by their own state even while the issued
    // panel is in front.
    if (access_->sitePickers()->isVisibleTo(form_)) out << access_->site()->button() << access_->crew()->button();
    out << actions_->clear() << actions_->send();
    return out;
}

void InviteView::render() {
    // Cleared before anything is read, so a change made during this pass queues another one
    // instead of being lost.
    pending_ = false;
    banner_->setMessage(controller_.error());
    person_->dateOfBirth()->refresh();
    access_->refresh();
    // The form parts are refreshed even while the issued panel is in front, so the form is up to
    // date when it comes back. This also returns the keyboard to the Send button if the row was
    // holding it, before the focus is looked at below.
    actions_->refresh();

    const std::optional<IssuedInvite>& issued = controller_.issued();
    if (issued) {
        // A panel that already shows this invitation is kept, so a render caused by something else
        // neither rebuilds it nor moves the focus.
        if (!panel_ || !(panel_->invite() == *issued)) {
            // The keyboard follows only from the form, the old panel or nowhere.
            const KeyboardAt at = keyboardAt(this, this);
            const bool take = at == KeyboardAt::nowhere || at == KeyboardAt::inScope;
            if (panel_) {
                panel_->hide();
                panel_->deleteLater();
            }
            panel_ = new _IssuedPanel(controller_, *issued, issuedSlot_);
            issuedColumn_->insertWidget(0, MotionX::enter(panel_, 0));
            pages_->setCurrentWidget(issuedScroll_);
            // Comes after the page switch, because a widget on a hidden page does not get the
            // keyboard until it is shown.
            if (take) panel_->copy()->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    if (panel_) {
        // The keyboard goes to the first name unless it is in a dialog or elsewhere in the window.
        // It is asked before the hiding, which would move the focus away from a button on the
        // panel.
        const bool take = keyboardAt(issuedScroll_, this) != KeyboardAt::elsewhere &&
                          keyboardAt(issuedScroll_, this) != KeyboardAt::dialog;
        panel_->hide();
        panel_->deleteLater();
        // deleteLater() leaves the object alive until the event loop runs again, so the pointer is
        // cleared now; otherwise the next render could take the old panel for one still on show.
        panel_ = nullptr;
        pages_->setCurrentWidget(scroll_);
        // The form was kept, not rebuilt, so it would come back scrolled to where it was left,
        // perhaps with the first name out of sight.
        scroll_->ensureVisible(0, 0);
        if (take) person_->field(QStringLiteral("invite.first_name"))->editor()->setFocus(Qt::OtherFocusReason);
    } else if (pages_->currentWidget() != scroll_) {
        pages_->setCurrentWidget(scroll_);
    }
}

void InviteView::changeEvent(QEvent* event) {
    // Queued, so a palette and a style change arriving together cost one render.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) scheduleRender();
    QWidget::changeEvent(event);
}

}  // namespace qrd
