/*
 * Draws the title bar's site chip, alerts button, account avatar and overflow button, and opens
 * the drop-down menus of the site, account and overflow controls. A menu is a list of entries with
 * string values; the chosen value comes back to a handler, which maps it to a callback. Site
 * entries carry "site:" before the site's code, so a code cannot be mistaken for an action such as
 * "share". Picking a site reports it through the callback and leaves the control's own current
 * site as it was. Menu handlers guard against outliving their widget, either with a QPointer or by
 * holding copies of the callbacks.
 */
#include "app/components/shell/title_bar_controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "app/components/common/keyboard_return.h"
#include "app/components/common/small_controls.h"
#include "app/components/common/status_pill.h"
#include "app/components/common/snackbar_host.h"
#include "app/components/icons/app_icons.h"
#include "app/components/shell/account_source.h"
#include "app/components/shell/shell_icons.h"
#include "app/components/shell/shell_menu.h"
#include "app/core/reactive/guard.h"
#include "app/core/shell/shell_texts.h"
#include "app/theme/app_theme.h"
#include "app/theme/painting.h"

namespace qrd {

namespace {

// value is the string the menu hands back when the entry is picked, so it has to match what the
// handler of that menu tests for.
ShellMenuEntry item(const QString& value, const QString& icon, const QString& text,
                    std::optional<QColor> colour = std::nullopt, int height = 38) {
    ShellMenuEntry e;
    e.value = value;
    e.icon = icon;
    e.text = text;
    e.colour = colour;
    e.height = height;
    return e;
}

ShellMenuEntry divider() {
    ShellMenuEntry e;
    e.kind = ShellMenuEntry::Kind::divider;
    return e;
}

ShellMenuEntry header(const QString& text, int height = 30) {
    ShellMenuEntry e;
    e.kind = ShellMenuEntry::Kind::header;
    e.text = text;
    e.height = height;
    return e;
}

// Calling an empty std::function throws, so callbacks that were not supplied are skipped here.
// area is the name passed on to guard.
void run(const std::function<void()>& fn, const char* area) {
    if (fn) guard(QString::fromLatin1(area), fn);
}

// Shared by the entry and by the handlers of the avatar and overflow menus, so the value offered
// and the value tested cannot drift apart.
const QString kQuitValue = QStringLiteral("quit");

ShellMenuEntry quitItem() { return item(kQuitValue, QStringLiteral("close"), QStringLiteral("Quit QRD")); }

}  // namespace

// ---- site switcher -------------------------------------------------------

SiteSwitcher::SiteSwitcher(QList<MineSite> sites, MineSite site, std::function<void(const MineSite&)> onChanged,
                           QWidget* parent)
    : QWidget(parent), sites_(std::move(sites)), site_(std::move(site)), onChanged_(std::move(onChanged)) {
    setObjectName(QStringLiteral("titlebar.site"));
    setFixedHeight(36);
    setCursor(Qt::PointingHandCursor);
    const auto& t = AppThemeContext::of(this);
    TextStyle style = t.textTheme.labelLarge;
    style.weight = 600;
    // The name gets at most 170 px, and the rest of the chip takes 66: a name 120 px wide makes a
    // chip of 186, and the widest chip is 236. The style must match the one in paintEvent, or a
    // name that should fit would be elided.
    const int textWidth = std::min(170, int(std::ceil(Paint::textBox(style, site_.name).width())));
    setFixedWidth(12 + 16 + 6 + textWidth + 6 + 16 + 10);
    setToolTip(site_.name);
}

QString SiteSwitcher::notAvailable(const QString& label) { return label + QStringLiteral(" is not available yet."); }

void SiteSwitcher::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& t = AppThemeContext::of(this);
    // Moving the outline in by half a pixel keeps the 1 px stroke inside the widget instead of
    // cutting it at the edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(t.scheme.outlineVariant, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    const QImage place = renderTintedIcon(shellIconAsset(QStringLiteral("place")), 16, t.scheme.onSurfaceVariant,
                                          devicePixelRatioF());
    p.drawImage(QPointF(12, (height() - 16) / 2.0), place);
    TextStyle style = t.textTheme.labelLarge;
    style.weight = 600;
    // The left 34 is padding, icon and gap (12 + 16 + 6) and the right 32 is gap, chevron and
    // padding (6 + 16 + 10), the same parts the constructor adds up. What remains is the measured
    // text width.
    const QRectF textRect(34, (height() - style.lineHeight) / 2.0, width() - 34 - 32, style.lineHeight);
    QFontMetricsF fm(style.font());
    // Takes effect for names cut off at the 170 px limit; the tooltip still shows them in full.
    const QString shown = fm.elidedText(site_.name, Qt::ElideRight, textRect.width());
    Paint::text(p, textRect, shown, style, t.scheme.onSurface);
    const QImage chevron = renderTintedIcon(shellIconAsset(QStringLiteral("unfold")), 16, t.scheme.onSurfaceVariant,
                                            devicePixelRatioF());
    p.drawImage(QPointF(width() - 26, (height() - 16) / 2.0), chevron);
}

void SiteSwitcher::mouseReleaseEvent(QMouseEvent* e) {
    // A release outside the chip opens nothing, so a press can be dropped by sliding away.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) openMenu();
}

ShellMenu* SiteSwitcher::openMenu() {
    const auto& t = AppThemeContext::of(this);
    QList<ShellMenuEntry> entries;
    entries << header(kHeader);
    for (const auto& s : sites_) {
        ShellMenuEntry e = item(QStringLiteral("site:") + s.code, QStringLiteral("place"), s.name, std::nullopt, 40);
        // The current site is recognised by its code, not its name, so two sites with the same
        // name are still told apart.
        e.bold = s.code == site_.code;
        e.trailingCheck = e.bold;
        e.checkColour = t.colors.good;
        entries << e;
    }
    entries << divider() << item(QStringLiteral("share"), QStringLiteral("share"), QStringLiteral("Share"))
            << item(QStringLiteral("report"), QStringLiteral("document"), QStringLiteral("Report"))
            << item(QStringLiteral("print"), QStringLiteral("print"), QStringLiteral("Print"));
    // The menu can report a pick after this widget has been deleted; the QPointer is null by then
    // and the pick is dropped.
    QPointer<SiteSwitcher> self(this);
    return ShellMenu::open(this, entries, 250, QPoint(0, height() + 4), [self](const QString& value) {
        if (self) self->picked(value);
    });
}

// Share, report and print are answered with a two-second notice and nothing else. Other values
// must be a site: the code after the prefix is looked up in sites_, the first match is reported,
// and an unknown code is ignored. Picking the current site again is reported as well.
void SiteSwitcher::picked(const QString& value) {
    static const QMap<QString, QString> actions{{QStringLiteral("share"), QStringLiteral("Share")},
                                                {QStringLiteral("report"), QStringLiteral("Report")},
                                                {QStringLiteral("print"), QStringLiteral("Print")}};
    if (actions.contains(value)) {
        const QString label = actions.value(value);
        Snackbar::show(label, notAvailable(label), std::chrono::milliseconds(2000));
        return;
    }
    if (!value.startsWith(QStringLiteral("site:"))) return;
    // Drops the five characters of "site:", so "site:AB" becomes "AB". A different prefix needs a
    // different count here and in MoreMenu::picked.
    const QString code = value.mid(5);
    for (const auto& s : sites_) {
        if (s.code == code) {
            if (onChanged_) onChanged_(s);
            return;
        }
    }
}

// ---- alerts --------------------------------------------------------------

namespace {
class AlertsBadge : public QWidget {
public:
    AlertsBadge(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
        setObjectName(QStringLiteral("titlebar.alerts.badge"));
        // The badge lies over the button's corner, so the mouse has to pass through it for clicks
        // there to reach what is beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont f = font(11);
        // At least as wide as it is high, so a text 6 px wide gives a circle of 18, while one of
        // 14 px gives a pill 24 wide.
        const int w = std::max(18, int(std::ceil(QFontMetricsF(f).horizontalAdvance(text_))) + 10);
        setFixedSize(w, 18);
    }
    const QString& text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto& s = AppThemeContext::scheme(this);
        p.setPen(Qt::NoPen);
        p.setBrush(s.error);
        p.drawRoundedRect(QRectF(rect()), 9, 9);
        p.setPen(s.onError);
        p.setFont(font(11));
        p.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    // Hides QWidget::font() with a version that takes a size; the constructor and paintEvent both
    // ask for 11, so the measured width fits the drawn text.
    static QFont font(double size) { return TextStyle{700, size, size, 0, false, {}}.font(); }
    QString text_;
};
}  // namespace

// The icon, tooltip and badge are settled here from unread. A count of zero or less gives the
// outlined bell and no badge.
AlertsButton::AlertsButton(int unread, std::function<void()> onAlerts, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("titlebar.alerts"));
    const auto& s = AppThemeContext::scheme(parent ? parent : this);
    button_ = new RoundIconButton(
        shellIcon(unread < 1 ? QStringLiteral("bell") : QStringLiteral("bell_filled"), 17, s.onSurfaceVariant),
        [onAlerts] { run(onAlerts, "alerts"); }, shelltext::alertsTooltip(unread), this);
    button_->setFixedSize(button_->sizeHint());
    button_->move(0, 3);
    pressOnEnter(button_);  // Enter opens the panel, as Space does
    // The extra 8 px of width and 6 px of height let the badge stick out past the button's top
    // right corner. With a 32 px button the widget is 40 wide, and a badge of 18 sits from 22 to
    // 40.
    setFixedSize(button_->width() + 8, button_->height() + 6);
    if (unread > 0) {
        badge_ = new AlertsBadge(shelltext::alertsBadge(unread), this);
        badge_->move(width() - badge_->width(), 0);
        // Keeps the badge in front of the button, since they overlap.
        badge_->raise();
    }
}

// ---- avatar ----------------------------------------------------------------

QString AvatarMenu::initialsOf(const QString& text) { return shelltext::initialsOf(text); }

// The remainder picks one of five theme colours, so a hash of 13 takes index 3, colours.bad. The
// same key keeps its place in the palette, while the colour there follows the theme. Reordering
// the palette would recolour existing users.
QColor AvatarMenu::colourFor(const QString& key, const AppColors& colours, const ColorScheme& scheme) {
    const QColor palette[5] = {colours.onGoodContainer, colours.info, colours.onWarnContainer, colours.bad,
                               scheme.onSurfaceVariant};
    return palette[shelltext::stableHash(key) % 5];
}

// Works in two ways. Without an account source it holds a plain button that calls the profile
// callback, and plain_ being set tells the other methods to stand aside. With a source it paints
// the avatar itself and opens a menu. The source is kept as a raw pointer and read again at later
// paints, so it has to live as long as the widget.
AvatarMenu::AvatarMenu(std::function<void()> onProfile, std::function<void()> onSettings,
                       std::function<void()> onSignOut, AccountSource* account, QWidget* parent)
    : QWidget(parent), onProfile_(std::move(onProfile)), onSettings_(std::move(onSettings)),
      onSignOut_(std::move(onSignOut)), account_(account) {
    setObjectName(QStringLiteral("titlebar.avatar"));
    if (!account_) {
        const auto& s = AppThemeContext::scheme(parent ? parent : this);
        auto fn = onProfile_;
        plain_ = new RoundIconButton(shellIcon(QStringLiteral("person"), 17, s.onSurfaceVariant),
                                     [fn] { run(fn, "account"); }, QStringLiteral("Account"), this);
        plain_->setFixedSize(plain_->sizeHint());
        setFixedSize(plain_->sizeHint());
        return;
    }
    setFixedSize(32, 32);
    setCursor(Qt::PointingHandCursor);
    // Changes of the user lead to follow(); the direct call after it sets the first tooltip
    // without waiting for one.
    account_->user().watch(this, [this](const auto&) { follow(); }, QStringLiteral("avatar"));
    follow();
}

// Empty when there is no source or no signed-in user. Besides being shown, it is the key for the
// avatar's colour, so a changed name keeps the colour.
QString AvatarMenu::email() const {
    if (!account_ || !account_->user()()) return {};
    return account_->user()()->email;
}

// The full name with outer spaces removed, else the email, so a name made of blanks does not leave
// the avatar without initials. With nobody signed in the result is empty.
QString AvatarMenu::displayName() const {
    if (!account_ || !account_->user()()) return {};
    const AccountUser& u = *account_->user()();
    const QString name = u.fullName.value_or(QString()).trimmed();
    return name.isEmpty() ? u.email : name;
}

// Reads account_ without a check, so it may be called only when there is a source; the constructor
// returns before reaching it otherwise. With no name to show the tooltip falls back to "Account".
void AvatarMenu::follow() {
    const QString name = displayName();
    const QString role = account_->user()() ? account_->user()()->primaryRoleName : QString();
    setToolTip(name.isEmpty() ? QStringLiteral("Account") : name + QStringLiteral(" \u2014 ") + role);
    update();
}

void AvatarMenu::paintEvent(QPaintEvent*) {
    // In plain mode the child button does the drawing.
    if (plain_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& t = AppThemeContext::of(this);
    p.setPen(Qt::NoPen);
    p.setBrush(colourFor(email(), t.colors, t.scheme));
    p.drawEllipse(QRectF(0, 0, 32, 32));
    TextStyle style = t.textTheme.labelLarge;
    style.weight = 700;
    p.setPen(Qt::white);
    p.setFont(style.font());
    p.drawText(rect(), Qt::AlignCenter, initialsOf(displayName()));
}

void AvatarMenu::mouseReleaseEvent(QMouseEvent* e) {
    if (!plain_ && e->button() == Qt::LeftButton) openMenu();
}

// Returns null in plain mode, so a caller has to check the result. The header widget is built
// afresh at each opening and therefore shows the user of that moment.
ShellMenu* AvatarMenu::openMenu() {
    if (plain_) return nullptr;
    const auto& t = AppThemeContext::of(this);
    // The same key as in paintEvent, so the face in the header matches the avatar; the role text
    // takes this colour too.
    const QColor colour = colourFor(email(), t.colors, t.scheme);
    // The disabled header: a smaller face beside the name and the role.
    auto* head = new QWidget;
    head->setObjectName(QStringLiteral("menu.header"));
    auto* face = new QLabel(initialsOf(displayName()), head);
    face->setFixedSize(28, 28);
    face->setAlignment(Qt::AlignCenter);
    AppTheme::setSurface(face, {colour, QColor(), 14});
    AppTheme::setInk(face, QColor(Qt::white));
    QFont bold = face->font();
    bold.setWeight(QFont::Bold);
    face->setFont(bold);
    auto* name = new ElidedLabel(displayName(), head);
    AppTheme::styleText(name, t.textTheme.titleSmall, t.scheme.onSurface);
    auto* role = new ElidedLabel(account_->user()() ? account_->user()()->primaryRoleName : QString(), head);
    AppTheme::styleText(role, t.text.detail, colour);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(name);
    texts->addWidget(role);
    auto* row = new QHBoxLayout(head);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(10);
    row->addWidget(face);
    row->addLayout(texts, 1);
    ShellMenuEntry headEntry;
    headEntry.kind = ShellMenuEntry::Kind::widget;
    // The header reaches the menu through its entry; it is created without a parent.
    headEntry.widget = head;
    headEntry.height = 54;

    QList<ShellMenuEntry> entries{headEntry,
                                  divider(),
                                  item(QStringLiteral("profile"), QStringLiteral("person"), QStringLiteral("Profile")),
                                  item(QStringLiteral("settings"), QStringLiteral("tune"), QStringLiteral("Settings")),
                                  divider(),
                                  item(QStringLiteral("signout"), QStringLiteral("logout"), QStringLiteral("Sign out"),
                                       t.colors.danger)};
    if (quit_.available()) entries << quitItem();
    // The handler works on copies of the callbacks and does not touch this, so a pick still goes
    // through if the avatar was deleted while the menu was open.
    auto profile = onProfile_, settings = onSettings_, signOut = onSignOut_, quit = quit_.quit;
    // For the 32 px avatar the x offset is 32 - 240 = -208, which lines up the right edges of menu
    // and avatar.
    return ShellMenu::open(this, entries, 240, QPoint(width() - 240, 44), [=](const QString& value) {
        if (value == QStringLiteral("profile")) run(profile, "account");
        if (value == QStringLiteral("settings")) run(settings, "account");
        if (value == QStringLiteral("signout")) run(signOut, "account");
        if (value == kQuitValue) run(quit, "account");
    });
}

// ---- more ------------------------------------------------------------------

MoreMenu::MoreMenu(std::function<void()> onSearch, QList<MineSite> sites, std::optional<MineSite> site,
                   std::function<void(const MineSite&)> onSite, QWidget* parent)
    : QWidget(parent), onSearch_(std::move(onSearch)), sites_(std::move(sites)), site_(std::move(site)),
      onSite_(std::move(onSite)) {
    setObjectName(QStringLiteral("titlebar.more"));
    const auto& s = AppThemeContext::scheme(parent ? parent : this);
    // Capturing this is sound because the button is a child and goes away with the menu widget.
    button_ = new RoundIconButton(shellIcon(QStringLiteral("more"), 17, s.onSurfaceVariant),
                                  [this] { openMenu(); }, QStringLiteral("More"), this);
    button_->setFixedSize(button_->sizeHint());
    setFixedSize(button_->sizeHint());
}

ShellMenu* MoreMenu::openMenu() {
    const auto& t = AppThemeContext::of(this);
    QList<ShellMenuEntry> entries;
    if (site_) {
        entries << header(QStringLiteral("SITE"));
        for (const auto& s : sites_) {
            // Matched by code, as in the site switcher, but shown with a filled radio icon and the
            // ink colour instead of a tick.
            const bool current = s.code == site_->code;
            entries << item(QStringLiteral("site:") + s.code,
                            current ? QStringLiteral("radio_on") : QStringLiteral("radio_off"), s.name,
                            current ? std::optional<QColor>(t.colors.ink) : std::nullopt);
        }
        entries << divider();
    }
    entries << item(QStringLiteral("search"), QStringLiteral("search"), QStringLiteral("Search"));
    // The divider comes with the quit entry, so the menu does not end in a stray line when
    // quitting is not offered.
    if (quit_.available()) entries << divider() << quitItem();
    // As in the site switcher, a pick that arrives after this widget is gone is dropped.
    QPointer<MoreMenu> self(this);
    return ShellMenu::open(this, entries, 220, QPoint(width() - 220, 44), [self](const QString& value) {
        if (self) self->picked(value);
    });
}

// Fixed actions are tested first and end the call; what remains has to carry the site prefix. A
// code that is not in sites_ leads to no callback.
void MoreMenu::picked(const QString& value) {
    if (value == QStringLiteral("search")) {
        run(onSearch_, "more");
        return;
    }
    if (value == kQuitValue) {
        run(quit_.quit, "more");
        return;
    }
    if (!value.startsWith(QStringLiteral("site:"))) return;
    const QString code = value.mid(5);
    for (const auto& s : sites_) {
        if (s.code == code) {
            if (onSite_) onSite_(s);
            return;
        }
    }
}

}  // namespace qrd
