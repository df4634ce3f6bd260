/*
 * Builds the page of one pit from a SiteOverview: its code, state and actions, the cards of what
 * it owns, its running figures, and the checklist of set-up gaps. A change in one of the watched
 * detail signals schedules a single render, which shows the skeleton, the empty state or the body.
 * The body gives each changing part a key made of what that part prints, and makes the part again
 * only when its key differs. A part fixes its texts, colours and buttons when it is made, so
 * whatever it depends on has to be in its key. Doors, the buttons that lead to other screens, are
 * worked out from the user's rights at the pit and from which controllers exist.
 */
#include "app/modules/sites/views/site_detail_view.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/components/cards/board_cell_scope.h"
#include "app/components/cards/stat_strip.h"
#include "app/components/cards/stat_tile.h"
#include "app/components/common/app_dialog.h"
#include "app/components/common/keyboard_return.h"
#include "app/components/common/section_card.h"
#include "app/components/common/skeleton.h"
#include "app/components/common/status_pill.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/forms/field_parts.h"
#include "app/components/icons/app_icons.h"
#include "app/core/fmt.h"
#include "app/core/shell/mine_sites.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "app/modules/sites/controllers/site_detail_controller.h"
#include "app/modules/sites/controllers/sites_controller.h"
#include "app/modules/sites/views/site_view_parts.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace site_detail_page {

namespace {

// Space between the cards and between the parts of the page. ownedColumns relies on it: its 292 is
// a card of 280 plus this gap, so the two change together.
constexpr int kGap = 12;
// Widest the page's column gets. The body, the skeleton and columnWidth share it, so the loading
// page stands as wide as the loaded one.
constexpr int kColumn = 1100;
constexpr int kPull = 80;  // px dragged past the top that refresh the page

const QString kNoEdits = QStringLiteral("No screen edits this yet");
const QString kNoScreen = QStringLiteral(" — no screen does this yet");

const AppThemeData& themeOf(const QWidget* w) { return AppThemeContext::of(w); }

// Passes on to site_parts::label with the arguments in this page's order. `parent` may be null
// when a card takes the label in afterwards.
QLabel* plain(QWidget* parent, const QString& s, const TextStyle& style, const QColor& color, const QString& key = {}) {
    return site_parts::label(parent, s, style, color, key);
}

// Renders the asset at the screen's pixel ratio, so a caller on a dense display has to pass that
// ratio rather than leave it at 1.
QIcon tintedIcon(const QString& asset, int size, const QColor& color, qreal ratio) {
    return QIcon(QPixmap::fromImage(renderTintedIcon(asset, size, color, ratio)));
}

// A text button: the door's label, or an action with an icon before it.
// The icon is tinted in `ink` (the page's theme: `parent` may not stand in
// the window yet).
QPushButton* textButton(QWidget* parent, const QString& label, const QString& key, std::function<void()> run,
                        const QString& icon = {}, const QColor& ink = {}) {
    auto* b = new QPushButton(label, parent);
    b->setObjectName(key);
    styleActionButton(b, DialogActionStyle::text);
    // Inside a dialog Qt makes push buttons auto-default, and Enter in another field could then
    // press this one. Enter on the button itself is handled by pressOnEnter below.
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::StrongFocus);
    if (!icon.isEmpty()) {
        // Without a parent there is no screen to ask, so the icon is drawn at ratio 1.
        b->setIcon(tintedIcon(icon, 18, ink, parent ? parent->devicePixelRatioF() : 1.0));
        b->setIconSize(QSize(18, 18));
    }
    site_parts::pressOnEnter(b);
    // The button owns `run`: it is moved into the connection and goes when the button is deleted.
    // Whatever `run` captures must therefore be held by value or outlive the button. An empty
    // `run` makes the press do nothing.
    QObject::connect(b, &QPushButton::clicked, b, [run = std::move(run)] {
        if (run) run();
    });
    return b;
}

// The door as a left-aligned text button, or the muted line saying none is.
void addDoor(QVBoxLayout* column, QWidget* parent, const std::optional<Door>& door, const QString& key,
             QPushButton*& button, QLabel*& none) {
    // Sets exactly one of `button` and `none` and leaves the other as the caller had it, so the
    // caller's members should start out null. The muted line's name is the key with ".none" added.
    const AppThemeData& t = themeOf(parent);
    if (door) {
        button = textButton(parent, door->label, key, door->open);
        column->addWidget(button, 0, Qt::AlignLeft);
    } else {
        none = plain(parent, kNoEdits, t.textTheme.bodySmall, t.scheme.onSurfaceVariant, key + QStringLiteral(".none"));
        column->addWidget(none);
    }
}

TagChip* tag(QWidget* parent, const QString& label, const QColor& fill, const QColor& ink, const QString& key) {
    TagChipOptions o;
    o.fill = fill;
    o.textColor = ink;
    // State words such as "Active" or "3 to check" are shown as written, not in the chip's
    // capitals.
    o.upperCase = false;
    auto* chip = new TagChip(label, o, parent);
    chip->setObjectName(key);
    return chip;
}

// A line 1 thick in a space 17 high, in the hairline colour at paint time.
class Divider final : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(17); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // 8 above, 1 for the line and 8 below add up to the fixed height of 17, which centres the
        // line.
        p.fillRect(QRect(0, 8, width(), 1), AppThemeContext::appColors(this).hairline);
    }
};

QWidget* divider(QWidget* parent) { return new Divider(parent); }

// Object names are built from the enum value, so a part made again carries the same names as the
// one it replaces. _Body::place relies on that to put the keyboard focus back.
QString gapKey(SiteGap gap) { return QStringLiteral("site.check.") + enumName(gap); }
QString sectionKey(SiteSection s) { return QStringLiteral("site.owned.") + enumName(s); }

// A titled card whose subtitle wraps at a narrow width rather than holding
// the page wider than its window.
SectionCard* sectionCard(const QString& title, const QList<QWidget*>& children, const QString& subtitle,
                         QWidget* trailing = nullptr) {
    auto* card = new SectionCard(title, children, subtitle, trailing);
    // The header's subtitle label is reached by its object name. When a card has no such label,
    // nothing is changed.
    if (auto* sub = card->findChild<QLabel*>(QStringLiteral("panelHeader.subtitle"))) sub->setWordWrap(true);
    return card;
}

// Retires or reinstates the pit; once the server took it (or the queue kept
// it), the page's own copy of the pit changes too, so it shows at once.
void retireOrReinstate(SitesController& sites, SiteDetailController& detail, const Site& site) {
    // The flipped copy is made up front. setActive still gets the pit as it was, together with the
    // new flag, and the copy is only put to use once the answer is in.
    const Site next = SitesController::_copyWith(site, !site.isActive);
    // With `detail` as the context, the continuation runs on its thread and is dropped if the
    // controller is destroyed first, so `d` is still valid whenever the lambda runs.
    sites.setActive(site, next.isActive).then(&detail, [d = &detail, next](bool done) {
        // A refused change leaves the page's list alone, and the pit keeps showing the state it
        // had.
        if (!done) return;
        // The view watches this list and siteKey includes isActive, so the parts that print the
        // state or depend on the pit are made again after the swap.
        d->sites.mutate([&next](QList<Site>& list) {
            for (Site& s : list)
                if (s.id == next.id) s = next;
        });
    });
}

// Tells whether the shell can find this pit by its code, letter case aside. _doorForGap offers the
// logsheet only then, and rightsKey includes the answer so that the parts follow it.
bool logsheetKnows(const Site& site) { return siteWithCodeIgnoringCase(site.code).has_value(); }

// The width a part made into the column `holder` will stand at: the
// column's own once it is laid out, else what its window leaves it (the
// page's margins off, at most the column). A part that arranges itself by
// its width starts at this one rather than at a new widget's first size,
// which would lay its texts out at a width it is never shown at.
int columnWidth(const QWidget* holder) {
    // With no holder to measure, the widest column is assumed.
    if (!holder) return kColumn;
    if (holder->isVisible()) return holder->width();
    // The 32 is the page's left and right margin of 16 each. A window 800 wide gives 768, one 1400
    // wide gives 1100, and a window narrower than its margins still gives 1 rather than a negative
    // width.
    return std::clamp(holder->window()->width() - 32, 1, kColumn);
}

// The page's column. Its size hint is its height at the width it stands at
// (or will): Qt's would be its height at its natural width, and the scroll
// area and the page ask it, which would lay every text of the page out at a
// width it is never shown at.
class Column final : public QWidget {
public:
    using QWidget::QWidget;
    QSize sizeHint() const override {
        const int w = columnWidth(this);
        return {w, heightForWidth(w)};
    }
};

}  // namespace

// ---- rules ----

std::optional<Door> _doorFor(SiteSection section, const Site& site, const Doors& doors) {
    // The sites controller is asked for the rights and opens most of the screens, so without it no
    // section has a door, not even the two that only need the shell.
    SitesController* sites = doors.sites;
    ShellController* shell = doors.shell;
    if (!sites) return std::nullopt;
    // Makes the action of an editor door, with an optional field to start on. The site is captured
    // by value because the overview it came from is gone by the time the button is pressed; the
    // controller is held as a pointer and must outlive the button.
    const auto editor = [sites, site](std::optional<QString> focus) {
        return [sites, site, focus] { sites->openEditor(site, std::nullopt, focus, true); };
    };
    switch (section) {
        // Asked at this pit: a right held at another would open an editor
        // that then refuses.
        case SiteSection::shifts:
            if (!sites->canManageAt(site.id)) return std::nullopt;
            return Door{QStringLiteral("Edit shift hours"), editor(std::nullopt)};
        // No right is asked here: whoever sees the page gets the way to the monthly factors.
        case SiteSection::factors:
            return Door{QStringLiteral("Open monthly factors"), [sites, site] { sites->openFactors(site, true); }};
        case SiteSection::fleet:
        case SiteSection::truckFactors:
            // Fleet and People are screens of the shell, so a page made without a shell has no
            // door to them.
            if (!shell) return std::nullopt;
            return Door{QStringLiteral("Open Fleet"), [shell] { shell->showFleet(); }};
        case SiteSection::breaks:
            // Breaks have a right of their own, asked separately from the right to manage the pit,
            // so a user may get this door without the one for shift hours.
            if (!sites->canManageBreaks(site.id)) return std::nullopt;
            return Door{QStringLiteral("Edit fatigue breaks"), editor(std::nullopt)};
        case SiteSection::tanks:
            if (!sites->canManageTanksAt(site.id)) return std::nullopt;
            // Unlike the shifts and breaks doors, this one names a place in the editor to start
            // on.
            return Door{QStringLiteral("Edit diesel tanks"), editor(QStringLiteral("tanks"))};
        case SiteSection::people:
            if (!shell) return std::nullopt;
            return Door{QStringLiteral("Open People"), [shell] { shell->showUsers(); }};
        // No door for these two; their cards show the muted line from addDoor instead.
        case SiteSection::materials:
        case SiteSection::duties: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<Door> _doorForGap(SiteGap gap, const Site& site, const Doors& doors) {
    // These two gaps are answered on the logsheet rather than on the screen of a section, so they
    // are handled before the general mapping below.
    if (gap == SiteGap::noShifts || gap == SiteGap::noPlan) {
        // The shell opens the logsheet of a pit it knows by code; for any
        // other it would keep its own pit and open that one's logsheet.
        ShellController* shell = doors.shell;
        if (!shell || !logsheetKnows(site)) return std::nullopt;
        const QString code = site.code;
        // The time is read when the button is pressed, not when the door is made, so a page left
        // open into the next day still opens the logsheet of the current moment.
        return Door{site_gaps::doorLabel(gap), [shell, code] { shell->showLogsheetFor(shell->localNow(), code); }};
    }
    // Every other gap belongs to a section, and the same rights decide whether its door is
    // offered.
    return _doorFor(site_gaps::section(gap), site, doors);
}

// Leaves out the two checks that need the ledger while it is unread, so that they count neither as
// met nor as unmet. The header's tag and the checklist both go through here and so agree. The
// checklist states the number left out as a fixed "2", which has to change along with this
// condition.
QList<SiteCheck> _answerable(const SiteOverview& overview, bool ledgerUnread) {
    QList<SiteCheck> out;
    for (const SiteCheck& c : overview.checks) {
        if (ledgerUnread && (c.gap == SiteGap::noShifts || c.gap == SiteGap::neverMetered)) continue;
        out.append(c);
    }
    return out;
}

// The C locale keeps the month in English whatever the device is set to, in line with the page's
// other texts. Five past six on the third of March reads "06:05 on 3 Mar".
QString _at(const QDateTime& time) { return QLocale::c().toString(time, QStringLiteral("HH:mm 'on' d MMM")); }
QString _at(const Instant& time) { return _at(time.toQDateTime()); }

// Sums the checks up in one tag. Five unmet checks of which two are serious give a red tag that
// counts 2, since the lighter ones are left out once something serious is open. Three unmet and
// none serious give an amber "3 to check".
StateTag stateTag(const SiteOverview& overview, bool ledgerUnread) {
    int unmet = 0, serious = 0;
    for (const SiteCheck& c : _answerable(overview, ledgerUnread)) {
        if (c.met) continue;
        ++unmet;
        if (site_gaps::serious(c.gap)) ++serious;
    }
    // "Set up" is only claimed once the ledger has been read. With it unread and nothing else
    // open, the tag stays amber as "0 to check".
    if (unmet == 0 && !ledgerUnread) return {QStringLiteral("Set up"), StateTag::Tone::good};
    if (serious == 0) return {QString::number(unmet) + QStringLiteral(" to check"), StateTag::Tone::warn};
    return {QString::number(serious) + QStringLiteral(" to fix"), StateTag::Tone::bad};
}

// The number of cards at least 280 wide that fit side by side, from 1 to 3. n cards with their
// gaps take n * 292 - 12, hence (width + 12) / 292: a width of 571 gives 1, 572 gives 2 and 864
// gives 3.
int ownedColumns(int width) {
    if (width <= 280) return 1;
    return std::clamp((width + kGap) / 292, 1, 3);
}

// Width of one card once the gaps are taken off. At 1100 there are three columns and two gaps,
// (1100 - 24) / 3 = 358, with the remainder dropped by the integer division.
int ownedCardWidth(int width) {
    const int n = ownedColumns(width);
    return (width - (n - 1) * kGap) / n;
}

// ---- small parts ----

_Warning::_Warning(const QString& s, Tone tone, QWidget* parent) : QWidget(parent), tone_(tone) {
    const AppThemeData& t = themeOf(parent);
    const QColor colour = tone == Tone::bad ? t.scheme.error : t.colors.warn;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Held at the top so that the icon stays beside the first line when the text wraps.
    row->addWidget(new ConIcon(QStringLiteral("assets/icons/ui/warning.svg"), 18, colour, this), 0, Qt::AlignTop);
    text_ = plain(this, s, t.textTheme.bodyMedium, colour);
    row->addWidget(text_, 1);
}

QString _Warning::text() const { return text_->text(); }

_Heading::_Heading(const QString& title, const QString& subtitle, QWidget* parent) : QWidget(parent) {
    const AppThemeData& t = themeOf(parent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(2);
    column->addWidget(plain(this, title.toUpper(), t.text.sectionLabel, t.scheme.onSurfaceVariant));
    column->addWidget(plain(this, subtitle, t.textTheme.bodyMedium, t.scheme.onSurfaceVariant));
}

// ---- header ----

_Header::_Header(const SiteOverview& overview, bool ledgerUnread, bool refreshing, const std::optional<QString>& error,
                 SiteDetailController& detail, const Doors& doors, QWidget* parent)
    : QWidget(parent) {
    const AppThemeData& t = themeOf(parent);
    // A reference into the overview, which lives only as long as the current render. The click
    // handlers below capture `site` by value, which copies the pit itself and so outlasts that.
    const Site& site = overview.site;
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* tags = new QHBoxLayout;
    tags->setSpacing(8);
    // A retired pit's code is muted, to go with the grey tag beside it.
    tags->addWidget(plain(inner, site.code, t.text.code, site.isActive ? t.scheme.onSurface : t.scheme.onSurfaceVariant,
                         QStringLiteral("site.code")));
    active_ = site.isActive ? tag(inner, QStringLiteral("Active"), t.colors.goodContainer, t.colors.onGoodContainer,
                                  QStringLiteral("site.active"))
                            : tag(inner, QStringLiteral("Retired"), t.scheme.surfaceContainerHigh,
                                  t.scheme.onSurfaceVariant, QStringLiteral("site.active"));
    tags->addWidget(active_);
    // Worked out from the same checks as the checklist further down, which is why the header's key
    // holds the checks and the unread flag.
    const StateTag state = site_detail_page::stateTag(overview, ledgerUnread);
    switch (state.tone) {
        case StateTag::Tone::good:
            state_ = tag(inner, state.text, t.colors.goodContainer, t.colors.onGoodContainer, QStringLiteral("site.state"));
            break;
        case StateTag::Tone::warn:
            state_ = tag(inner, state.text, t.colors.warnContainer, t.colors.onWarnContainer, QStringLiteral("site.state"));
            break;
        case StateTag::Tone::bad:
            state_ = tag(inner, state.text, t.scheme.errorContainer, t.scheme.onErrorContainer,
                         QStringLiteral("site.state"));
            break;
    }
    tags->addWidget(state_);
    tags->addStretch(1);
    column->addLayout(tags);

    column->addWidget(plain(inner, site.name, t.textTheme.titleLarge, t.scheme.onSurface, QStringLiteral("site.name")));
    // A missing time zone and an empty one are treated alike: no line at all rather than a blank
    // one.
    if (site.timezone && !site.timezone->isEmpty())
        column->addWidget(plain(inner, *site.timezone, t.textTheme.bodySmall, t.scheme.onSurfaceVariant,
                               QStringLiteral("site.timezone")));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    SiteDetailController* d = &detail;
    // The label and the enabled state are fixed here. They follow a running refresh because
    // `refreshing` is in the header's key, so the header is made again when it starts and when it
    // ends.
    refresh_ = textButton(inner, refreshing ? QStringLiteral("Refreshing") : QStringLiteral("Refresh"),
                          QStringLiteral("site.refresh"), [d] { d->hydrate(true); },
                          QStringLiteral("assets/icons/ui/refresh.svg"), t.scheme.onSurface);
    refresh_->setEnabled(!refreshing);
    buttons->addWidget(refresh_);
    // Editing and retiring hang on the same right, asked at this pit. Without it neither button
    // exists, rather than standing there disabled.
    if (doors.sites && doors.sites->canManageAt(site.id)) {
        SitesController* sites = doors.sites;
        edit_ = textButton(inner, QStringLiteral("Edit site"), QStringLiteral("site.edit"),
                           [sites, site] { sites->openEditor(site, std::nullopt, std::nullopt, true); },
                           QStringLiteral("assets/icons/ui/edit.svg"), t.scheme.onSurface);
        buttons->addWidget(edit_);
        // The label and icon name what a press will do, not the present state: an active pit
        // offers "Retire", a retired one "Reinstate".
        retire_ = textButton(inner, site.isActive ? QStringLiteral("Retire") : QStringLiteral("Reinstate"),
                             QStringLiteral("site.retire"), [sites, d, site] { retireOrReinstate(*sites, *d, site); },
                             site.isActive ? QStringLiteral("assets/icons/ui/pause_circle.svg")
                                           : QStringLiteral("assets/icons/ui/play_circle.svg"),
                             t.scheme.onSurface);
        buttons->addWidget(retire_);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    // The last error stands inside the header beneath the buttons, so Refresh is right above it.
    if (error) {
        auto* notice = new GridNotice(*error, {}, inner);
        notice->setObjectName(QStringLiteral("site.error"));
        column->addWidget(notice);
    }
    auto* card = new PanelCard(inner, {}, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
}

// ---- shifts ----

_ShiftsCard::_ShiftsCard(const SiteOverview& overview, const Doors& doors, QWidget* parent) : QWidget(parent) {
    const AppThemeData& t = themeOf(parent);
    const SiteShifts& shifts = overview.owned.shifts;
    const SiteShiftLabels labels = shifts.labels();
    QList<QWidget*> rows;
    for (const auto& [name, value] :
         {std::pair{QStringLiteral("DAY"), labels.dayLabel}, std::pair{QStringLiteral("NIGHT"), labels.nightLabel}}) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        QLabel* label = plain(row, name, t.text.sectionLabel, t.scheme.onSurfaceVariant);
        // A fixed width makes the hours of both rows start at the same place, whatever the lengths
        // of "DAY" and "NIGHT".
        label->setFixedWidth(72);
        line->addWidget(label);
        auto* shown = new ElidedLabel(value, row);
        shown->setObjectName(QStringLiteral("site.shifts.") + name.toLower());
        AppTheme::styleText(shown, t.text.bodyFigure, t.scheme.onSurface);
        line->addWidget(shown, 1);
        rows.append(row);
    }
    rows.append(plain(nullptr, labels.derivation, t.textTheme.bodyMedium, t.scheme.onSurfaceVariant,
                     QStringLiteral("site.shifts.derivation")));
    const qint64 h = shifts.shiftHours();
    // Two shifts of 12 hours fill the day exactly, so only another length needs the warning. With
    // 10-hour shifts, 24 - 2 * 10 = 4 hours belong to neither.
    if (h != 12) {
        warning_ = new _Warning(QStringLiteral("Two %1-hour shifts leave %2 hours of the day in neither. A load captured "
                                               "in one of them has no shift to belong to.")
                                    .arg(h)
                                    .arg(24 - 2 * h),
                                _Warning::Tone::warn, parent);
        rows.append(warning_);
    }
    const std::optional<Door> door = _doorFor(SiteSection::shifts, overview.site, doors);
    // Passed to the card as its trailing widget. It stays unset for a user without the right, and
    // the card then gets none.
    if (door) door_ = textButton(parent, door->label, sectionKey(SiteSection::shifts), door->open);
    auto* card = sectionCard(site_gaps::title(SiteSection::shifts), rows,
                             QStringLiteral("Day and night, and the hours each runs"), door_);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
}

// ---- owned ----

namespace {

struct Line {
    QString text;
    enum class Tone { muted, danger, warn } tone = Tone::muted;
};

// The lines under a card's large count. The first says what the count is of, as in "months on
// record", so it must stay first to be read together with the figure; the rest add detail, in red
// or amber where something needs attention.
QList<Line> detailLines(const SiteOwns& owns, const SiteOverview& overview) {
    const SiteOwned& o = overview.owned;
    QList<Line> out;
    switch (owns.section) {
        case SiteSection::factors:
            out.append({QStringLiteral("months on record")});
            // The order of the cases matters: the later ones read through o.factors and rely on
            // the first having ruled out that it is missing. After that come a month carried over,
            // a month with a row but no rate, and the ordinary case with its rate.
            if (!o.factors) {
                out.append({QStringLiteral("No factors in any month"), Line::Tone::danger});
            } else if (o.factors->carried) {
                out.append({QStringLiteral("This month is running on ") + factors_lookup::monthLabel(o.factors->month()) +
                                QStringLiteral(", carried"),
                            Line::Tone::warn});
            } else if (!o.factors->factors.bcmPerHour) {
                out.append({QStringLiteral("This month has a row but no rate")});
            } else {
                out.append({QStringLiteral("This month: ") + Fmt::bcm(*o.factors->factors.bcmPerHour) +
                            QStringLiteral(" BCM /h")});
            }
            break;
        case SiteSection::fleet: {
            out.append({QStringLiteral("machines still selectable")});
            // Buckets are listed in this fixed order, and those with no machines are skipped. When
            // all of them are empty the whole line is left out.
            QStringList buckets;
            for (MachineBucket b : {MachineBucket::loaders, MachineBucket::adt, MachineBucket::rdt, MachineBucket::rd,
                                    MachineBucket::dozers, MachineBucket::support})
                if (o.byBucket.value(b) > 0) buckets << bucketLabel(b) + u' ' + QString::number(o.byBucket.value(b));
            if (!buckets.isEmpty()) out.append({buckets.join(QStringLiteral("  \u00b7  "))});
            if (o.withoutBcm > 0)
                out.append({QString::number(o.withoutBcm) + QStringLiteral(" cannot price a load"), Line::Tone::danger});
            break;
        }
        case SiteSection::materials:
            out.append({QStringLiteral("active streams")});
            out.append({o.ownMaterials > 0 ? QString::number(o.ownMaterials) + QStringLiteral(" of this pit's own")
                                           : QStringLiteral("All from the organisation list")});
            break;
        case SiteSection::breaks:
            // Each break gets its own line. The days are a set of bits, and 127 is all seven of
            // them (1 + 2 + 4 + 8 + 16 + 32 + 64), so a break that runs daily shows its window
            // alone and any other adds its days.
            out.append({QStringLiteral("breaks a day")});
            for (const SiteBreak& b : o.breaks)
                out.append({b.days == 127 ? b.window() : b.window() + QStringLiteral(" \u00b7 ") + b.daysLabel()});
            out.append({o.breakMinutes > 0 ? QString::number(o.breakMinutes) + QStringLiteral(" minutes off the clock")
                                           : QStringLiteral("No minutes come off the clock")});
            break;
        case SiteSection::tanks:
            // Only a count of exactly one takes the singular, so an empty list reads "0 tanks" and
            // is followed by the hint about bowsers.
            out.append({o.tanks.size() == 1 ? QStringLiteral("tank") : QStringLiteral("tanks")});
            for (const DieselTank& tank : o.tanks) {
                QString line = tank.code + QStringLiteral(" \u00b7 ") + tank.name;
                // The capacity is optional; when given it is rounded to whole litres.
                if (tank.capacityL) line += QStringLiteral(" \u00b7 ") + QString::number(*tank.capacityL, 'f', 0) + " L";
                out.append({line});
            }
            if (o.tanks.isEmpty()) out.append({QStringLiteral("Bowsers are added in Fleet")});
            break;
        case SiteSection::duties: out.append({QStringLiteral("on the list")}); break;
        case SiteSection::truckFactors:
            out.append({QStringLiteral("figures filed")});
            // A count of zero is no gap when the pit has no haulers, and the line says so instead
            // of leaving the zero unexplained.
            out.append({o.haulers > 0 ? QString::number(o.haulers) + QStringLiteral(" haulers priced by these")
                                      : QStringLiteral("No haulers posted, so none are needed")});
            break;
        case SiteSection::people: out.append({QStringLiteral("with access to this pit")}); break;
        // Shifts have a card of their own and _OwnedWrap passes over them, so there is nothing to
        // list here.
        case SiteSection::shifts: break;
    }
    return out;
}

}  // namespace

_OwnedCard::_OwnedCard(const SiteOwns& owns, const SiteOverview& overview, const Doors& doors, QWidget* parent)
    : QWidget(parent), section_(owns.section) {
    const AppThemeData& t = themeOf(parent);
    // Prefix for the names of the card's children: the count, the "of" figure and the door each
    // add their own ending to it.
    const QString key = sectionKey(owns.section);
    setObjectName(key);
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(plain(inner, site_gaps::title(owns.section), t.textTheme.titleMedium, t.scheme.onSurface));
    column->addWidget(plain(inner, site_gaps::subtitle(owns.section), t.textTheme.bodySmall, t.scheme.onSurfaceVariant));
    auto* figure = new QHBoxLayout;
    figure->setSpacing(6);
    // A zero is muted. Whether it is a problem is said by the colour of the lines below, not by
    // the figure.
    figure->addWidget(plain(inner, QString::number(owns.count), t.text.kpiFigure,
                           owns.count == 0 ? t.scheme.onSurfaceVariant : t.scheme.onSurface, key + ".count"),
                      0, Qt::AlignBottom);
    if (owns.outOf)
        figure->addWidget(plain(inner, QStringLiteral("of ") + QString::number(*owns.outOf), t.textTheme.bodyMedium,
                               t.scheme.onSurfaceVariant, key + ".of"),
                          0, Qt::AlignBottom);
    figure->addStretch(1);
    column->addLayout(figure);
    for (const Line& l : detailLines(owns, overview)) {
        const QColor colour = l.tone == Line::Tone::danger ? t.colors.danger
                              : l.tone == Line::Tone::warn ? t.colors.warn
                                                           : t.scheme.onSurfaceVariant;
        QLabel* label = plain(inner, l.text, t.textTheme.bodyMedium, colour);
        lines_.append(label);
        column->addWidget(label);
    }
    // Takes up the spare height, so the doors of cards in the same row line up at the bottom
    // however many lines each card has.
    column->addStretch(1);
    addDoor(column, inner, _doorFor(owns.section, overview.site, doors), key + ".door", door_, noDoor_);
    auto* card = new PanelCard(inner, {}, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
}

QStringList _OwnedCard::lines() const {
    QStringList out;
    for (const QLabel* l : lines_) out << l->text();
    return out;
}

// Makes the cards once and afterwards only moves them between columns as the width changes.
_OwnedWrap::_OwnedWrap(const SiteOverview& overview, const Doors& doors, QWidget* parent) : QWidget(parent) {
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(kGap);
    for (const SiteOwns& owns : overview.owned.owns) {
        // The shifts are shown by _ShiftsCard in a place of their own above this grid.
        if (owns.section == SiteSection::shifts) continue;
        cards_.append(new _OwnedCard(owns, overview, doors, this));
        // The columns follow the width the wrap is given; a card's own width
        // must not hold the page wider than its window.
        cards_.last()->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    // Arranged at once for the width the wrap is about to get, so the first layout already has the
    // right number of columns.
    arrange(columnWidth(parent));
}

// Deals the cards out over the columns that fit. Nothing is touched while the number of columns
// stays the same, which keeps most resizes cheap and stops a resize from setting off another
// layout.
void _OwnedWrap::arrange(int width) {
    const int n = ownedColumns(width);
    if (n == columns_) return;
    columns_ = n;
    // All cards come out first, so that none keeps its old cell when the grid is dealt anew.
    for (_OwnedCard* card : cards_) grid_->removeWidget(card);
    // Columns no longer used have to give up their stretch, or they would go on taking a share of
    // the width while empty. Going from three columns to two sets column 2 back to 0.
    for (int c = 0; c < 3; ++c) grid_->setColumnStretch(c, c < n ? 1 : 0);
    // Fills row by row: with three columns, the card at index 4 lands in row 1, column 1.
    for (int i = 0; i < cards_.size(); ++i) grid_->addWidget(cards_[i], i / n, i % n);
}

QSize _OwnedWrap::sizeHint() const {
    // At the width it stands at: the grid's own hint would lay the cards out
    // at no width at all (they take whatever width their column has).
    const int w = isVisible() ? width() : columnWidth(parentWidget());
    return {w, heightForWidth(w)};
}

void _OwnedWrap::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The base class has run and the width is the new one by now; arrange compares column counts,
    // not pixels.
    arrange(width());
}

// ---- running ----

_Strip::_Strip(QList<QWidget*> tiles, QWidget* parent) : QWidget(parent) {
    strip_ = new StatStrip(std::move(tiles), 140);
    // Inside its card's inset, in the page's column.
    scope_ = new BoardCellScope(strip_, std::max(1, columnWidth(parent) - 32), this);
}

// Before the strip has an arrangement whose height depends on its width, its plain size hint is
// the height to use.
int _Strip::heightForWidth(int width) const {
    return strip_->hasHeightForWidth() ? strip_->heightForWidth(width) : strip_->sizeHint().height();
}

// Asks for the full column's width, with the height of the strip as it is arranged now.
// resizeEvent reports it when that height changes.
QSize _Strip::sizeHint() const { return {kColumn, strip_->sizeHint().height()}; }

void _Strip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // There is no layout in this widget, so the scope has to be stretched over it by hand on every
    // resize.
    scope_->setGeometry(rect());
    // Measured before the new cell width is applied, because that may arrange the tiles into
    // another number of rows.
    const int before = strip_->sizeHint().height();
    scope_->setCellWidth(width());
    // Parents are asked for a new layout only when the height really changed. Asking on every
    // resize could send the layout round in circles.
    if (strip_->sizeHint().height() != before) updateGeometry();
}

namespace {

QLabel* stripLabel(QWidget* parent, const QString& s) {
    const AppThemeData& t = themeOf(parent);
    return plain(parent, s, t.text.sectionLabel, t.scheme.onSurfaceVariant);
}

}  // namespace

_RunningCard::_RunningCard(const SiteOverview& overview, bool ledgerPending, bool serverFailed, QWidget* parent)
    : QWidget(parent) {
    const AppThemeData& t = themeOf(parent);
    const SiteRunning& r = overview.running;
    QWidget* child = nullptr;
    // While the ledger is first being read only the bars are made: there are no tiles, warnings or
    // note, and tile() finds nothing. _Body has the pending flag in this part's key, so the real
    // card replaces the bars once it clears.
    if (ledgerPending) {
        child = new _RunningSkeleton(parent);
    } else {
        // Keeps each tile in tiles_, where tile() finds it by label, and returns it as a plain
        // QWidget so that it can go into a strip's list.
        const auto tile = [this](StatTileOptions o) {
            auto* tile = new StatTile(std::move(o));
            tiles_.append(tile);
            return static_cast<QWidget*>(tile);
        };
        // Does the same for the warnings, which are kept in the order they stand on the card.
        const auto warn = [this, parent](const QString& s, _Warning::Tone tone) {
            warnings_.append(new _Warning(s, tone, parent));
            return static_cast<QWidget*>(warnings_.last());
        };
        const QString dash = QStringLiteral("\u2014");
        QList<QWidget*> parts;
        // Comes before any figure, since it qualifies all of those below it.
        if (serverFailed)
            parts.append(warn(QStringLiteral("The last read of the server failed, so every figure here is only "
                                                     "what this device holds -- it may be short, and an empty one proves "
                                                     "nothing. Refresh when there is a signal."),
                                      _Warning::Tone::bad));
        StatTileOptions captured{.label = QStringLiteral("Shifts captured"), .value = QString::number(r.shiftsCaptured)};
        // With no shifts owed there is nothing to divide by and the tile gets no fraction. The
        // cast keeps the division from dropping the part after the point: 3 captured of 4 owed is
        // 0.75, not 0.
        if (r.shiftsOwed != 0) captured.planFraction = double(r.shiftsCaptured) / r.shiftsOwed;
        captured.sub = QStringLiteral("of %1 owed by now").arg(r.shiftsOwed);
        captured.key = QStringLiteral("site.running.captured");
        StatTileOptions awaiting{.label = QStringLiteral("Awaiting sign-off"), .value = QString::number(r.awaitingSignOff)};
        awaiting.sub = QStringLiteral("captured, not approved or closed");
        awaiting.key = QStringLiteral("site.running.awaiting");
        StatTileOptions planned{.label = QStringLiteral("Days planned"), .value = QString::number(r.daysPlanned)};
        planned.sub = QStringLiteral("of %1 in the month").arg(r.daysInMonth);
        planned.key = QStringLiteral("site.running.days_planned");
        // A month plan of zero is shown as a dash without a unit, because a printed 0 would read
        // as a figure somebody had planned.
        StatTileOptions month{.label = QStringLiteral("Planned BCM"),
                              .value = r.monthPlanBcm > 0 ? Fmt::compact(r.monthPlanBcm) : dash};
        if (r.monthPlanBcm > 0) month.unit = QStringLiteral("BCM");
        month.sub = QStringLiteral("the whole month, every row");
        month.key = QStringLiteral("site.running.plan");
        parts.append(new _Strip({tile(captured), tile(awaiting), tile(planned), tile(month)}, parent));
        // Stands right under the tiles whose figures it puts in doubt.
        if (!r.plansComplete)
            parts.append(warn(QStringLiteral("The plan read was capped, so the month's plan and the days planned "
                                                     "may be short of the oldest days."),
                                      _Warning::Tone::warn));

        parts.append(divider(parent));
        parts.append(stripLabel(parent, QStringLiteral("MOVED")));
        // No plan for these days and a plan of zero are treated the same: `p` is false, and the
        // dashes below also avoid dividing by zero.
        const double plan = r.planSameDays.value_or(0);
        const bool p = plan > 0;
        StatTileOptions moved{.label = QStringLiteral("BCM moved"), .value = Fmt::compact(r.movedBcm),
                              .unit = QStringLiteral("BCM")};
        // The fraction and the "Against plan" tile come from the same two figures: 8000 moved
        // against 10000 planned gives 0.8 here and 80 percent there.
        if (p) moved.planFraction = r.movedBcm / plan;
        moved.sub = QStringLiteral("%1 production days").arg(r.productionDays);
        moved.key = QStringLiteral("site.running.moved");
        StatTileOptions same{.label = QStringLiteral("Plan, same days"), .value = p ? Fmt::compact(plan) : dash};
        if (p) same.unit = QStringLiteral("BCM");
        same.sub = p ? QStringLiteral("the plan for exactly these days") : QStringLiteral("no plan filed for these days");
        same.key = QStringLiteral("site.running.same_days");
        StatTileOptions against{.label = QStringLiteral("Against plan"),
                                .value = p ? Fmt::percent(r.movedBcm / plan * 100) : dash};
        against.sub = p ? QStringLiteral("over the same days") : QStringLiteral("no plan to stand against");
        against.key = QStringLiteral("site.running.against");
        parts.append(new _Strip({tile(moved), tile(same), tile(against)}, parent));
        // Spells out the window behind "BCM moved". A single day drops the plural, as in "1
        // production day ending 06:00 on 3 Mar", and a week that was cut adds that counting
        // stopped there.
        note_ = plain(parent,
                     QStringLiteral("BCM moved covers %1 production day%2 ending %3%4. A shift still running is not in "
                                    "it. The month's own plan above is a different window and the two must not be "
                                    "compared.")
                         .arg(r.productionDays)
                         .arg(r.productionDays == 1 ? QString() : QStringLiteral("s"))
                         .arg(_at(r.week.end))
                         .arg(r.week.isCut() ? QStringLiteral(", where counting stopped") : QString()),
                     t.textTheme.bodyMedium, t.scheme.onSurfaceVariant, QStringLiteral("site.running.note"));
        parts.append(note_);
        // Marked as bad where the capped plan above is only a warning: here the moved total itself
        // is too low.
        if (!r.loadsComplete)
            parts.append(warn(QStringLiteral("The ledger read stopped on a page cap, so BCM moved is SHORT. "
                                                     "Refresh, or read it on a board that pages the whole window."),
                                      _Warning::Tone::bad));

        parts.append(divider(parent));
        parts.append(stripLabel(parent, QStringLiteral("STILL OPEN")));
        StatTileOptions never{.label = QStringLiteral("Never metered"), .value = QString::number(r.neverMetered)};
        never.sub = QStringLiteral("machines with no reading of any kind");
        never.key = QStringLiteral("site.running.never_metered");
        StatTileOptions stops{.label = QStringLiteral("Stops open"), .value = QString::number(r.stopsOpen)};
        // The date needs both an open stop and a known start, since the oldest stop is optional
        // and must not be read when it is missing.
        stops.sub = r.stopsOpen > 0 && r.oldestStop ? QStringLiteral("oldest since ") + _at(*r.oldestStop)
                                                    : QStringLiteral("nothing down");
        stops.key = QStringLiteral("site.running.stops");
        parts.append(new _Strip({tile(never), tile(stops)}, parent));
        // The month's start has to be a time that Instant can hold, because the result of the
        // conversion is used without a check.
        child = sectionCard(factors_lookup::monthLabel(*Instant::fromQDateTime(r.month.start)), parts,
                            QStringLiteral("Counted to ") + _at(r.countedTo) +
                                QStringLiteral(". A shift is counted once it has ended."));
    }
    slot_ = new SkeletonSlot(QStringLiteral("site.running"), child, ledgerPending, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(slot_);
}

// Finds a tile by its exact label, so rewording a label also changes what it is looked up by.
// Gives null for an unknown label and while the card is still a skeleton.
StatTile* _RunningCard::tile(const QString& label) const {
    for (StatTile* t : tiles_)
        if (t->options().label == label) return t;
    return nullptr;
}

// ---- checklist ----

_CheckRow::_CheckRow(const SiteCheck& check, const Site& site, const Doors& doors, QWidget* parent)
    : QWidget(parent), gap_(check.gap) {
    const AppThemeData& t = themeOf(parent);
    const QString key = gapKey(check.gap);
    setObjectName(key);
    const bool serious = site_gaps::serious(check.gap);
    // Being met comes before being serious: a serious check that is met is green like any other,
    // and only unmet ones are split into red and amber. The icon below is chosen in the same
    // order.
    const QColor colour = check.met ? t.colors.good : serious ? t.scheme.error : t.colors.warn;
    const QString icon = check.met ? QStringLiteral("assets/icons/ui/check_circle.svg")
                         : serious ? QStringLiteral("assets/icons/ui/info.svg")
                                   : QStringLiteral("assets/icons/ui/warning.svg");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(10);
    row->addWidget(new ConIcon(icon, 20, colour, this), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    // The title takes the row (a long one wraps), the count right after it.
    QLabel* title = plain(this, site_gaps::title(check.gap), t.text.bodyStrong,
                          check.met ? t.scheme.onSurfaceVariant : t.scheme.onSurface, key + ".title");
    // With this policy the title never grows past the width of its text, so the count stands right
    // after it instead of at the far edge of the row.
    title->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    head->addWidget(title, 1);
    // A count of zero on an unmet check means there is nothing to number, so only the title is
    // shown.
    if (!check.met && check.count > 0) {
        count_ = plain(this, QString::number(check.count), t.text.bodyStrong, colour, key + ".count");
        head->addWidget(count_, 0, Qt::AlignTop);
    }
    head->addStretch(0);
    column->addLayout(head);
    // A met check ends at its title; the reason and the door are only of use while the gap is
    // open.
    if (!check.met) {
        why_ = plain(this, site_gaps::why(check.gap), t.textTheme.bodyMedium, t.scheme.onSurfaceVariant, key + ".why");
        column->addWidget(why_);
        // An unmet row always ends in one of two things: a button that leads to where the gap is
        // closed, or an italic line with the same label followed by kNoScreen.
        if (const std::optional<Door> door = _doorForGap(check.gap, site, doors)) {
            door_ = textButton(this, door->label, key + ".door", door->open);
            column->addWidget(door_, 0, Qt::AlignLeft);
        } else {
            TextStyle italic = t.textTheme.bodySmall;
            italic.italic = true;
            noDoor_ = plain(this, site_gaps::doorLabel(check.gap) + kNoScreen, italic, t.scheme.onSurfaceVariant,
                           key + ".none");
            column->addWidget(noDoor_);
        }
    }
    row->addLayout(column, 1);
}

_ChecklistCard::_ChecklistCard(const SiteOverview& overview, bool ledgerUnread, bool serverFailed, const Doors& doors,
                               QWidget* parent)
    : QWidget(parent) {
    const AppThemeData& t = themeOf(parent);
    QList<SiteCheck> unmet, met;
    // One pass sorts the checks into the two lists, and within each they keep the order the
    // overview gave them.
    for (const SiteCheck& c : _answerable(overview, ledgerUnread)) (c.met ? met : unmet).append(c);
    // Counts only the checks that can be answered now. While the ledger is unread the line below
    // accounts for the others, so "Nothing outstanding" never stands there without it.
    title_ = unmet.isEmpty() ? QStringLiteral("Nothing outstanding")
                             : QString::number(unmet.size()) + QStringLiteral(" to look at");
    subtitle_ = unmet.isEmpty() ? QStringLiteral("Every line below is clear.")
                                : QStringLiteral("A pit books wrong figures until the red ones are cleared; the amber "
                                                 "ones only make them rougher.");
    QList<QWidget*> parts;
    if (ledgerUnread) {
        // The "2" is the number of checks _answerable leaves out while the ledger is unread. The
        // wording tells a read that failed from one that is still going on, which is why the
        // failed flag is in the checklist's key.
        ledger_ = plain(parent,
                       QStringLiteral("2") +
                           (serverFailed ? QStringLiteral(" more cannot be answered: the last read of the server failed, "
                                                          "and an empty answer would be a fact about the read rather "
                                                          "than about the pit.")
                                         : QStringLiteral(" more wait on the ledger, which is still being read.")),
                       t.textTheme.bodyMedium, t.scheme.onSurfaceVariant, QStringLiteral("site.checks.ledger"));
        parts.append(ledger_);
    }
    for (const SiteCheck& c : unmet) {
        unmet_.append(new _CheckRow(c, overview.site, doors, parent));
        parts.append(unmet_.last());
    }
    // The divider and its caption are left out along with the rows when no check is met.
    if (!met.isEmpty()) {
        parts.append(divider(parent));
        parts.append(plain(parent, QStringLiteral("CHECKED \u2014 NONE OF THESE APPLY"), t.text.sectionLabel,
                          t.colors.good, QStringLiteral("site.checks.met")));
        for (const SiteCheck& c : met) {
            met_.append(new _CheckRow(c, overview.site, doors, parent));
            parts.append(met_.last());
        }
    }
    auto* card = sectionCard(title_, parts, subtitle_);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
}

// ---- skeletons ----

_TileBars::_TileBars(int tiles, QWidget* parent) : QWidget(parent) {
    QList<QWidget*> list;
    // Uses real tiles in their loading state inside a real _Strip, so the bars arrange themselves
    // by width just as the finished tiles will.
    for (int i = 0; i < tiles; ++i) list.append(new StatTile({.loading = true}));
    auto* strip = new _Strip(list, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(strip);
}

_RunningSkeleton::_RunningSkeleton(QWidget* parent) : QWidget(parent) {
    const AppThemeData& t = themeOf(parent);
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(new SkeletonLine(t.textTheme.titleMedium, 0.3));
    column->addWidget(new SkeletonLine(t.textTheme.bodyMedium, 0.6));
    // The same three strips as the finished card: four tiles for the month, three for what was
    // moved and two for what is still open. A tile added there needs its bar here, or the page
    // jumps when the figures arrive.
    for (int n : {4, 3, 2}) column->addWidget(new _TileBars(n, inner));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new PanelCard(inner, {}, this));
}

_CardBarsRow::_CardBarsRow(QWidget* parent) : QWidget(parent) {
    const AppThemeData& t = themeOf(parent);
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // The bars use the text styles of an owned card in its order of title, subtitle, count and
    // first line, so they take about the height of what replaces them.
    column->addWidget(new SkeletonLine(t.textTheme.titleMedium, 0.35));
    column->addWidget(new SkeletonLine(t.textTheme.bodySmall, 0.55));
    column->addWidget(new SkeletonLine(t.text.kpiFigure, 0.15));
    column->addWidget(new SkeletonLine(t.textTheme.bodyMedium, 0.5));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new PanelCard(inner, {}, this));
}

_PageSkeleton::_PageSkeleton(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("site.skeleton"));
    const AppThemeData& t = themeOf(parent);
    // Stands in for the header: the code with a tag beside it, the name, and a row of buttons.
    auto* header = new QWidget;
    auto* h = new QVBoxLayout(header);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    auto* codeRow = new QHBoxLayout;
    codeRow->addWidget(new SkeletonLine(t.text.code, std::nullopt, 60));
    codeRow->addWidget(new SkeletonChip(64, 22));
    codeRow->addStretch(1);
    h->addLayout(codeRow);
    h->addWidget(new SkeletonLine(t.textTheme.titleLarge, 0.3));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new SkeletonChip(96, 32));
    buttons->addWidget(new SkeletonChip(96, 32));
    buttons->addStretch(1);
    h->addLayout(buttons);
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kGap);
    column->addWidget(new PanelCard(header));
    column->addWidget(new SkeletonLine(t.text.sectionLabel, 0.25));
    column->addWidget(new _CardBarsRow(inner));
    column->addWidget(new _CardBarsRow(inner));
    column->addWidget(new SkeletonLine(t.text.sectionLabel, 0.25));
    column->addWidget(new _RunningSkeleton(inner));
    column->addStretch(1);
    // The same widest column and outer margin of 16 as the body, so the content does not shift
    // sideways when it replaces the skeleton.
    inner->setMaximumWidth(kColumn);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->addWidget(new ShimmerScope(inner), 1);
}

// ---- body ----

_Body::_Body(SiteDetailController& detail, const Doors& doors, QWidget* parent)
    : QWidget(parent), detail_(detail), doors_(doors) {
    // The constructor only lays out the fixed frame: the scroll area, the column with its places
    // and the three headings. The parts that depend on the pit come with the first call of show().
    scroll_ = site_parts::pageScroll(this);
    auto* content = new QWidget;
    AppTheme::setRole(content, "clear");
    auto* centre = new QHBoxLayout(content);
    centre->setContentsMargins(16, 16, 16, 24);
    auto* holder = new Column(content);
    holder->setMaximumWidth(kColumn);
    column_ = new QVBoxLayout(holder);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(kGap);
    // Eight places: the parts made per state stand in 0, 2, 3, 5 and 7.
    for (int i = 0; i < 8; ++i) column_->addWidget(new QWidget(holder));
    // Swaps the placeholder at `at` for a heading. The position in the column stays the same, so
    // the indexes that show() passes to place() remain right.
    const auto heading = [&](int at, const QString& title, const QString& subtitle) {
        QWidget* old = column_->itemAt(at)->widget();
        column_->replaceWidget(old, new _Heading(title, subtitle, holder));
        delete old;
    };
    heading(1, QStringLiteral("What this pit owns"), QStringLiteral("Each card opens the screen that changes it."));
    heading(4, QStringLiteral("How it is running"),
            QStringLiteral("The month, and as far back as this device reads the ledger."));
    heading(6, QStringLiteral("What is missing"),
            QStringLiteral("The set-up gaps that make a pit behave oddly weeks later."));
    // Added after the eight places so that it shifts none of their indexes; it takes the height
    // left over when the page is shorter than the window.
    column_->addStretch(1);
    centre->addStretch(0);
    centre->addWidget(holder, 1);
    centre->addStretch(0);
    scroll_->setWidget(content);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll_);
    // A mouse press reaches the viewport only when no widget under the pointer has accepted it, so
    // pressing a button does not start a pull.
    scroll_->viewport()->installEventFilter(this);
}

// Puts a newly made part in place `at` of the column, unless the one standing there was made for
// the same key. `at` must be a place kept for parts, not one that holds a heading, because
// whatever stands there is deleted.
template <class Part, class Make>
void _Body::place(Part*& part, QString& key, const QString& next, int at, Make make) {
    // The part is checked as well as the key: before the first call the place holds only a
    // placeholder, which must be replaced whatever the key says.
    if (part && key == next) return;
    key = next;
    QWidget* old = column_->itemAt(at)->widget();
    // Noted before the swap, while the old part still holds the keyboard focus. Refresh, for
    // example, remakes the header it stands in and should keep the focus.
    const QString had = focusedNameIn(old);
    QWidget* holder = column_->parentWidget();
    Part* fresh = make(holder);
    column_->replaceWidget(old, fresh);
    // Under a column not shown yet the part shows with it, laid out once at
    // its width. Under one shown, it starts at its place's geometry: shown
    // at a child's first size it would lay out its texts at that width first.
    if (fresh->isHidden()) {
        fresh->setGeometry(old->geometry());
        fresh->show();
    }
    // Done before the old part is deleted, since that part is needed here too. The focus goes to
    // the widget of the same name in the new part.
    restoreFocusByName(fresh, had, old);
    // Deleted at once and not later, so place() must not run from within a signal of one of the
    // old part's own buttons. Signal-driven renders are queued, which keeps to this.
    delete old;
    part = fresh;
    // render() reads this to tell whether the Tab order has to be set again.
    ++made_;
}

namespace {

// Turns the checks into a piece of a key: gap, "+" or "-" for met or not, and count, as in
// "noPlan-1,neverMetered-3". With the count in it, going from 3 to 2 changes the key even though
// the check stays unmet.
QString textOf(const QList<SiteCheck>& checks) {
    QStringList out;
    for (const SiteCheck& c : checks) out << enumName(c.gap) + (c.met ? "+" : "-") + QString::number(c.count);
    return out.join(u',');
}

// Holds the fields of the pit that the parts are built from. A part that starts to show another
// field needs it added here, or it keeps its old text after that field changes.
QString siteKey(const Site& s) {
    return QStringList{s.id, s.code, s.name, s.timezone.value_or(QString()), QString::number(s.isActive),
                       QString::number(s.dayStartHour), QString::number(s.shiftHours)}
        .join(u'|');
}

// The rights the doors ask at the pit, and whether the shell's doors exist.
QString rightsKey(const Site& site, const Doors& doors) {
    // Without a sites controller there are no rights to ask, so one fixed word stands for them.
    if (!doors.sites) return QStringLiteral("none");
    // Five digits, 1 for yes and 0 for no. "01010" means the user may change only the breaks, the
    // shell is there, and the logsheet does not know the pit's code. A right newly asked by
    // _doorFor belongs here as well.
    return QStringLiteral("%1%2%3%4%5")
        .arg(doors.sites->canManageAt(site.id))
        .arg(doors.sites->canManageBreaks(site.id))
        .arg(doors.sites->canManageTanksAt(site.id))
        .arg(doors.shell != nullptr)
        .arg(logsheetKnows(site));
}

}  // namespace

void _Body::show(const SiteOverview& o) {
    // Counts only the parts made in this pass.
    made_ = 0;
    // The controller's state is read once at the start, so the keys and the parts made from them
    // agree throughout the pass.
    const bool unread = detail_.ledgerUnread();
    const bool pending = detail_.ledgerPending();
    const bool failed = detail_.serverFailed();
    const bool refreshing = detail_.refreshing();
    const std::optional<QString> error = detail_.error();
    // The parts take their colours when they are made, so the brightness goes into every key and a
    // switch between light and dark makes them all again.
    const QString theme = QString::number(int(themeOf(this).scheme.brightness));
    const QString rights = rightsKey(o.site, doors_);
    const QString site = siteKey(o.site);
    const QString checks = textOf(o.checks);

    // Besides the pit, the key needs the checks and the unread flag for the state tag, the
    // refreshing flag for the button, and the error for the notice.
    place(header_, headerKey_,
          QStringList{theme, site, rights, checks, QString::number(unread), QString::number(refreshing),
                      error.value_or(QStringLiteral("-"))}
              .join(u'#'),
          0, [&](QWidget* holder) { return new _Header(o, unread, refreshing, error, detail_, doors_, holder); });
    // The key holds the finished labels rather than the shift record, so a change that leaves the
    // printed text the same does not remake the card for that.
    const SiteShiftLabels labels = o.owned.shifts.labels();
    place(shifts_, shiftsKey_,
          QStringList{theme, site, rights, labels.dayLabel, labels.nightLabel, labels.derivation}.join(u'#'), 2,
          [&](QWidget* holder) { return new _ShiftsCard(o, doors_, holder); });
    // The owned and running figures compare as values: a change anywhere in
    // them makes their card again.
    if (!owned_ || !(lastOwned_ == o.owned)) ownedKey_.clear();
    // Stored only after the comparison above. Clearing the key is enough to force a new card,
    // because the next key is never empty.
    lastOwned_ = o.owned;
    place(owned_, ownedKey_, QStringList{theme, site, rights, QStringLiteral("owned")}.join(u'#'), 3,
          [&](QWidget* holder) { return new _OwnedWrap(o, doors_, holder); });
    // Same scheme as for the owned cards. The pit and the rights are not in this key: the card has
    // no doors and prints nothing but the running figures.
    if (!running_ || !(lastRunning_ == o.running)) runningKey_.clear();
    lastRunning_ = o.running;
    place(running_, runningKey_,
          QStringList{theme, QString::number(pending), QString::number(failed), QStringLiteral("running")}.join(u'#'),
          5, [&](QWidget* holder) { return new _RunningCard(o, pending, failed, holder); });
    // The same basis as the header without the error and the refreshing flag, plus `failed`, which
    // decides the wording of the ledger line.
    place(checklist_, checklistKey_,
          QStringList{theme, site, rights, checks, QString::number(unread), QString::number(failed)}.join(u'#'), 7,
          [&](QWidget* holder) { return new _ChecklistCard(o, unread, failed, doors_, holder); });
}

void _Body::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The scroll area sized its column while the parts were still being
    // shown, at the viewport's height; sized again now, at the column's
    // height for its width, the first frame shows the page as it stays
    // rather than its cards squeezed into one screen until the next turn.
    scroll_->setWidgetResizable(true);
}

bool _Body::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_->viewport()) {
        // A drag that starts at the top and pulls the page down past kPull
        // refreshes it, once per drag.
        switch (event->type()) {
            case QEvent::MouseButtonPress: {
                auto* e = static_cast<QMouseEvent*>(event);
                // A press only arms the pull when the page stands at its very top; further down
                // the same drag has nothing to do with a refresh.
                if (scroll_->verticalScrollBar()->value() == 0) pullFrom_ = int(e->position().y());
                break;
            }
            case QEvent::MouseMove: {
                auto* e = static_cast<QMouseEvent*>(event);
                // The distance has to exceed kPull: a press at y 100 refreshes at 181, not at 180.
                if (pullFrom_ && int(e->position().y()) - *pullFrom_ > kPull) {
                    // Disarmed before the refresh starts, so the remaining moves of the same drag
                    // do not ask for another one.
                    pullFrom_.reset();
                    detail_.hydrate(true);
                }
                break;
            }
            // Letting go before the distance is reached gives up the pull.
            case QEvent::MouseButtonRelease: pullFrom_.reset(); break;
            default: break;
        }
    }
    // The events are only watched, not taken, and go on to the scroll area as usual.
    return QWidget::eventFilter(watched, event);
}

}  // namespace site_detail_page

using namespace site_detail_page;

// Both controllers are kept by reference or pointer and have to outlive the view. The shell may be
// null, which only takes away the doors that lead through it.
SiteDetailView::SiteDetailView(SiteDetailController& detail, SitesController& sites, ShellController* shell,
                               QWidget* parent)
    : QWidget(parent), detail_(detail), doors_{&sites, shell}, workers_(Scheduler::system(), QStringLiteral("site detail")) {
    setObjectName(QStringLiteral("site.detail"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    body_ = new _Body(detail_, doors_, this);
    column_->addWidget(body_, 1);
    // The list has to cover what the overview and the parts read from the controller. A value
    // missing from it would leave the page as it was until some other signal fires.
    workers_.everAll({detail_.siteId.signal(), detail_.busy.signal(), detail_.refreshing.signal(),
                      detail_.error.signal(), detail_.sites.signal(), detail_.machines.signal(),
                      detail_.factors.signal(), detail_.breaks.signal(), detail_.tanks.signal(),
                      detail_.duties.signal(), detail_.materials.signal(), detail_.truckFactors.signal(),
                      detail_.postings.signal(), detail_.shifts.signal(), detail_.plans.signal(),
                      detail_.loads.signal(), detail_.stops.signal(), detail_.lastReadings.signal(),
                      detail_.loadsComplete.signal(), detail_.plansComplete.signal(), detail_.serverFailed.signal(),
                      detail_.hydrations.signal()},
                     [this] { scheduleRender(); });
    // Drawn right away instead of queued, so the page already has its content or its skeleton when
    // it is first shown.
    render();
}

QWidget* SiteDetailView::shown() const {
    // isVisibleTo asks whether the widget would be visible once the page is, so the answer is also
    // right before the page itself has been shown.
    if (body_->isVisibleTo(this)) return body_;
    if (skeleton_ && skeleton_->isVisibleTo(this)) return skeleton_;
    return empty_;
}

QWidget* SiteDetailView::makeEmpty() {
    const AppThemeData& t = AppThemeContext::of(this);
    auto* empty = new QWidget(this);
    empty->setObjectName(QStringLiteral("site.empty"));
    auto* e = new QVBoxLayout(empty);
    e->addStretch(1);
    e->addWidget(new ConIcon(QStringLiteral("assets/icons/ui/place.svg"), 48, t.scheme.onSurfaceVariant, empty), 0,
                 Qt::AlignHCenter);
    QLabel* title = site_parts::label(empty, QStringLiteral("No site chosen"), t.textTheme.titleMedium,
                                      t.scheme.onSurface, QStringLiteral("site.empty.title"), false);
    title->setAlignment(Qt::AlignCenter);
    e->addWidget(title);
    e->addStretch(1);
    column_->addWidget(empty, 1);
    return empty;
}

void SiteDetailView::scheduleRender() {
    // A read can change many signals in a row. The first one queues a render and the others find
    // it pending, so the page is drawn once for all of them.
    if (pending_) return;
    pending_ = true;
    // Queued for the next turn of the event loop, and dropped if the view is destroyed before
    // then. It also lets a button finish handling its click before the render deletes the part it
    // belongs to.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // renderNow() may have drawn in the meantime and cleared the flag, in which case there
            // is nothing left to do.
            if (pending_) render();
        },
        Qt::QueuedConnection);
}

// Draws at once, for callers that cannot wait for the event loop; a render already queued then
// does nothing.
void SiteDetailView::renderNow() { render(); }

void SiteDetailView::render() {
    // Cleared first, so that a signal fired while drawing queues another pass instead of being
    // lost.
    pending_ = false;
    std::optional<SiteOverview> overview = detail_.hasContent() ? detail_.overview() : std::nullopt;
    // True only while there is nothing to show yet. During a refresh with content held, the body
    // stays up and the header alone tells of it.
    const bool loading = !detail_.hasContent() && detail_.busy();
    // Only what changes: showing a child of a page not shown yet would lay
    // it out at a child's first size before the page is given its own. The
    // skeleton and the empty state are made the first time they show: a pit
    // whose overview is held opens on its body alone.
    const auto shown = [](QWidget* w, bool visible) {
        // Takes null for the two states that may not have been made yet, and calls setVisible only
        // when the widget's state differs from the one wanted.
        if (w && w->isHidden() == visible) w->setVisible(visible);
    };
    if (loading && !skeleton_) {
        skeleton_ = new _PageSkeleton(this);
        column_->addWidget(skeleton_, 1);
    }
    if (!loading && !overview && !empty_) empty_ = makeEmpty();
    // Exactly one of the three ends up visible: loading means there is no content and so no
    // overview, an overview shows the body, and having neither shows the empty state.
    shown(skeleton_, loading);
    shown(empty_, !loading && !overview);
    shown(body_, overview.has_value());
    // The hidden body keeps its last parts and keys, and they are compared again when an overview
    // comes back.
    if (!overview) return;
    body_->show(*overview);
    // New widgets join the end of the window's Tab order, so it needs setting again after parts
    // were made. A pass that made none leaves it as it is.
    if (body_->partsMade() > 0) site_parts::orderTabs(this);
}

void SiteDetailView::changeEvent(QEvent* event) {
    // Goes through the queued render, so a palette change and a style change that arrive together
    // cost one pass.
    QWidget::changeEvent(event);
    // A new theme: every part is made again in its colours.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) scheduleRender();
}

void SiteDetailView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The first render ran in the constructor, before the page had its place in the window, so the
    // Tab order is set once more when it is shown.
    site_parts::orderTabs(this);
}

}  // namespace qrd
