// The dashboard's filter strip offscreen: its layouts by width, the pill,
// the board menu's deferred change, new states and statuses taken in place;
// the filters panel by roster, grain and mode with every control applying a
// whole filter; the refresh control with its caption and interval menu; the
// range dialog's picks; the pinned header's rebuild rule. A fake apply takes
// each filter as a controller would and republishes the state.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSet>
#include <QTest>

#include "app/components/cards/filter_button.h"
#include "app/components/cards/step_button.h"
#include "app/components/common/small_controls.h"
#include "app/components/forms/field_parts.h"
#include "app/components/forms/filter_controls.h"
#include "app/components/forms/month_calendar.h"
#include "app/components/shell/shell_icons.h"
#include "app/components/shell/shell_menu.h"
#include "app/theme/button_colours.h"
#include "app/modules/dashboard/views/dashboard_filter_bar.h"
#include "app/modules/dashboard/views/dashboard_filters_panel.h"
#include "app/modules/dashboard/views/dashboard_range_dialog.h"
#include "app/modules/dashboard/views/dashboard_strip_header.h"
#include "strip_fixtures.h"
#include "support/fixed_tz.h"
#include "support/themed_window.h"
#include "support/typed_child.h"

namespace qrd {
namespace {

using V = DashboardVariant;
using S = DashboardScope;
using test::ThemedWindow;
using test::typed;
namespace bar = dashboard_filter_bar;
using namespace strip_fixtures;

// The three policies differ in what a board lets its user do: the day-grain one allows ranges of
// up to seven days and sections, the shift board allows sections but no range, and the clerk's
// allows neither. A lookBack of 7 counts today, so with the clock on 10 June the earliest day is
// 10 − 7 + 1 = 4 June.
const BoardPolicy kManager{.open = true, .grain = DateGrain::day, .lookBack = 7, .range = 7, .section = true};
const BoardPolicy kShiftBoard{.open = true, .grain = DateGrain::shift, .lookBack = 7, .section = true};
const BoardPolicy kClerk{.open = true, .grain = DateGrain::shift, .lookBack = 7};

// Gathers the addresses of all descendants at any depth. Comparing the set before and after an
// update shows widgets added as well as widgets lost, where a plain count would miss one widget
// replaced by another.
QSet<QWidget*> widgetsUnder(QWidget* root) {
    const auto all = root->findChildren<QWidget*>();
    return QSet<QWidget*>(all.begin(), all.end());
}

// A strip over a fake controller: apply takes the filter and republishes.
class StripBed {
public:
    // Both observables are declared before the window and are therefore destroyed after it. The
    // bar is a child of that window and works on them, so this order of members has to stay.
    Observable<DashboardFilterState> state;
    Observable<RefreshStatus> status;
    // The filters in the order they arrived, whether from the bar's callback or from a test that
    // calls take() itself. A test that does both must count its own calls too.
    QList<DashboardFilter> applied;
    QList<int> intervals;
    int refreshes = 0;
    ThemedWindow w;
    DashboardFilterBar* bar = nullptr;

    // The parameter s is moved into the state member at once, so the body must read state and not
    // s. With intervalAction false the bar gets an empty std::function for onInterval, which is
    // how a board without an interval menu is set up.
    StripBed(DashboardFilterState s, int width = 1024, bool intervalAction = true, int interval = 60,
             Brightness brightness = Brightness::light)
        : state(std::move(s)), w({width, 700}, brightness) {
        bar = new DashboardFilterBar({.state = state,
                                      .apply = [this](const DashboardFilter& f) { take(f); },
                                      .status = status,
                                      .refresh = [this] { ++refreshes; },
                                      .interval = interval,
                                      .onInterval = intervalAction ? std::function<void(int)>([this](int s) { intervals << s; })
                                                                   : std::function<void(int)>()},
                                     &w.window);
        // No layout sizes the bar here, so its geometry is set by hand, with the height its own
        // form factor asks for. The events are then run so that a test can read positions and
        // visibility right after construction.
        bar->setGeometry(0, 0, width, DashboardFilterBar::extentOf(&w.window));
        bar->show();
        QCoreApplication::processEvents();
    }
    // Plays the controller: logs the filter, copies the current state, swaps in the filter alone
    // and publishes the result. The roster, sections, hour and policy stay as they were, so
    // whatever the strip shows differently afterwards comes from the filter.
    void take(const DashboardFilter& f) {
        applied << f;
        DashboardFilterState next = state.get();
        next.filter = f;
        state.set(next);
    }
    FilterStrip* strip() const { return bar->strip(); }
    void resize(int width) {
        w.window.resize(width, 700);
        bar->setGeometry(0, 0, width, DashboardFilterBar::extentOf(&w.window));
        QCoreApplication::processEvents();
    }
};

// The common starting point: Wednesday 10 June at 10:00, two ready sites with the first chosen,
// two sections on offer and the default window, so nothing is narrowed. Passing a single variant
// takes the board menu away.
DashboardFilterState manager(QList<V> variants = {V::mineManager, V::shiftSupervisor}) {
    return {.filter = DashboardFilter({.variant = V::mineManager, .sites = {"NPIT"}}),
            .hour = L(june(10), 10),
            .spec = kSpec,
            .roster = {site("NPIT", "North Pit"), site("SPIT", "South Pit")},
            .rosterState = RosterState::ready,
            .sections = {QStringLiteral("Bench 1"), QStringLiteral("Bench 2")},
            .variants = variants,
            .policy = kManager};
}

// Reuses the manager's clock, roster and sections, and changes just the board, its filter and the
// policy. The grain is then a shift, and at 10:00 the live one is the day shift of 10 June.
DashboardFilterState supervisor() {
    DashboardFilterState s = manager({V::shiftSupervisor, V::mineManager});
    s.filter = DashboardFilter({.variant = V::shiftSupervisor, .sites = {"NPIT"}});
    s.policy = kShiftBoard;
    return s;
}

// The fixed time zone is set before a test's body runs and lasts until after it, so local times
// built with L() and the clock times in captions do not depend on the machine that runs the tests.
class FilterStripView : public ::testing::Test {
protected:
    test::FixedTz tz_{"Africa/Johannesburg"};
};

// Narrows the window case by case and checks the order in which parts give way: the caption first,
// then the menu's label, then the pill's words. The filter is set to yesterday with a section so
// that the pill and the count take up room as well.
TEST_F(FilterStripView, LayoutsAtSeveralWidths) {
    DashboardFilterState off = manager();
    off.filter = off.filter.copyWith({.section = QStringLiteral("Bench 1"), .scope = S::yesterday});
    struct Case {
        const char* name;
        DashboardFilterState state;
        int width;
        bool menu, menuLabel, pill, pillCompact, caption;
    };
    // The first four rows share one state, so only the width can explain their differences. The
    // last row is on the default window with one board: without menu and pill there is room for
    // the caption at 700, while the full strip has lost it at 640.
    const QList<Case> cases{
        {"wide", off, 1440, true, true, true, false, true},
        {"tablet", off, 640, true, true, true, false, false},
        {"narrow: the menu's label goes", off, 520, true, false, true, false, false},
        {"narrower: the pill's words go", off, 400, true, false, true, true, false},
        {"one board: no menu", manager({V::mineManager}), 700, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StripBed bed(c.state, c.width);
        FilterStrip* s = bed.strip();
        EXPECT_EQ(s->boardButton()->isVisible(), c.menu);
        if (c.menu) {
            EXPECT_EQ(s->boardButton()->showsLabel(), c.menuLabel);
        }
        // With the label folded away the button no longer names the open board, so the tooltip has
        // to carry the name.
        if (c.menu && !c.menuLabel) {
            EXPECT_EQ(s->boardButton()->toolTip(), "Mine Manager");
        }
        EXPECT_EQ(s->pill()->isVisible(), c.pill);
        if (c.pill) {
            EXPECT_EQ(s->pill()->compact(), c.pillCompact);
        }
        EXPECT_EQ(s->refreshControl()->caption()->isVisible(), c.caption);
        // No gap before the filters button without a menu.
        EXPECT_EQ(s->filtersBox()->x(), c.menu ? s->boardButton()->width() + bar::gapOf(Breakpoints::of(c.width)) : 0);
        // Nothing overlaps the refresh area, which ends at the strip's end.
        const QRect refresh = s->refreshControl()->geometry();
        // QRect::right() is the last column inside the rectangle, x + width − 1, so an area flush
        // with the strip's end gives width() − 1 and not width().
        EXPECT_EQ(refresh.right(), s->width() - 1);
        EXPECT_LE(s->filtersBox()->geometry().right(), refresh.left());
        if (c.pill) {
            EXPECT_LE(s->pill()->geometry().right(), refresh.left());
        }
        bed.w.grab(QStringLiteral("dash_strip_%1.png").arg(c.width));
    }
}

// Two filters are expected in the log: the test's own take() puts yesterday there, and the key
// press on the pill adds the second through the bar's apply callback. The second must equal the
// first one's live() form.
TEST_F(FilterStripView, ThePillComesAndGoesAndTapsLive) {
    StripBed bed(manager());
    LivePill* pill = bed.strip()->pill();
    EXPECT_FALSE(pill->isVisible()) << "on the live window";
    bed.take(bed.state->filter.copyWith({.scope = S::yesterday}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(pill->isVisible());
    // The pill is the same object when hidden and when shown, which is why the pointer taken at
    // the start can be used through the whole test.
    EXPECT_EQ(bed.strip()->pill(), pill);
    // The pill is worked from the keyboard here: it must accept focus and treat Return as a tap.
    pill->setFocus(Qt::TabFocusReason);
    QTest::keyClick(pill, Qt::Key_Return);
    ASSERT_EQ(bed.applied.size(), 2);
    EXPECT_EQ(bed.applied.last(), bed.applied.first().live());
    EXPECT_TRUE(bed.applied.last().isDefaultWindow());
    EXPECT_FALSE(pill->isVisible()) << "back on the default window";
}

// Covers both ways through the menu: picking the board that is already open, which must apply
// nothing, and picking another, which must apply one filter a moment later and not inside the key
// event itself.
TEST_F(FilterStripView, TheBoardMenuDefersItsChangeAndTheOpenBoardChangesNothing) {
    StripBed bed(manager());
    ShellMenu* menu = bed.strip()->openBoardMenu();
    ASSERT_TRUE(menu);
    QWidget* open = menu->findChild<QWidget*>(QStringLiteral("dash.filter.board.mineManager"));
    QWidget* other = menu->findChild<QWidget*>(QStringLiteral("dash.filter.board.shiftSupervisor"));
    ASSERT_TRUE(open && other);
    // isVisibleTo(open) asks whether the check would show if its row did, so the answer depends on
    // the check's own hidden flag and not on whether the menu is on screen yet.
    EXPECT_TRUE(open->findChild<QWidget*>(QStringLiteral("menu.check"))->isVisibleTo(open)) << "the open board checked";
    EXPECT_FALSE(other->findChild<QWidget*>(QStringLiteral("menu.check"))->isVisibleTo(other));
    EXPECT_EQ(open->height(), 40);
    EXPECT_EQ(menu->width(), 230);
    menu->pick(QStringLiteral("mineManager"));
    // The wait gives a deferred change time to arrive. Without it the log would be empty in either
    // case and the next expectation would prove nothing.
    QTest::qWait(20);
    EXPECT_TRUE(bed.applied.isEmpty()) << "choosing the open board changes nothing";

    // The menu is opened afresh after the pick, so the row has to be looked up in the new menu;
    // the row pointers from the first one must not be used again.
    menu = bed.strip()->openBoardMenu();
    ASSERT_TRUE(menu);
    other = menu->findChild<QWidget*>(QStringLiteral("dash.filter.board.shiftSupervisor"));
    other->setFocus();
    QTest::keyClick(other, Qt::Key_Space);
    // This has to be read before any event loop runs. The wait that follows lets the deferred call
    // through, after which exactly one filter is in the log.
    EXPECT_TRUE(bed.applied.isEmpty()) << "deferred to after the frame";
    QTest::qWait(20);
    ASSERT_EQ(bed.applied.size(), 1);
    EXPECT_EQ(bed.applied.first().variant(), V::shiftSupervisor);
    EXPECT_EQ(bed.applied.first().sites(), QStringList{"NPIT"}) << "only the board changed";
    EXPECT_FALSE(ShellMenu::openIn(&bed.w.window));
}

TEST_F(FilterStripView, ANewStateOrStatusIsTakenInPlace) {
    // A section already chosen: the count's badge stands (it comes and goes with the count).
    DashboardFilterState start = manager();
    start.filter = start.filter.copyWith({.section = QStringLiteral("Bench 1")});
    StripBed bed(start);
    FilterStrip* s = bed.strip();
    FiltersPanel* panel = s->openFilters();
    ASSERT_TRUE(panel);
    QCoreApplication::processEvents();
    // Both snapshots are taken with the panel open and its events run, so widgets made by opening
    // it are already counted and cannot pass for widgets made by the updates below.
    const QSet<QWidget*> before = widgetsUnder(bed.bar);
    const QSet<QWidget*> panelBefore = widgetsUnder(panel);
    // A day stepped back, a section, a refresh under way, then offline.
    bed.take(*bed.state->filter.stepped(-1, bed.state->hour, kManager, kSpec));
    // Bench 2 is one of the sections in the state, so its chip already exists and the change
    // merely moves the selection. A section outside that list would need a chip of its own and
    // would change the set of widgets.
    bed.take(bed.state->filter.copyWith({.section = QStringLiteral("Bench 2")}));
    bed.status.set({.refreshing = true});
    // Setting a whole new status also clears the refreshing flag, which matters because a refresh
    // under way would hide the offline caption.
    bed.status.set({.staleSince = L(june(10), 9)});
    QCoreApplication::processEvents();
    EXPECT_EQ(widgetsUnder(bed.bar), before) << "the strip makes no widget anew";
    EXPECT_EQ(widgetsUnder(panel), panelBefore) << "nor does the open panel";
    EXPECT_EQ(s->filtersButton()->label(), "Tue 9 Jun · NPIT · Bench 2");
    // The count is 2 for the stepped-back day and the section. It was 1 at the start, for the
    // section alone, so the badge stays up throughout. The chosen site adds nothing to it.
    EXPECT_EQ(s->filtersButton()->count(), 2);
    EXPECT_TRUE(s->pill()->isVisible());
    EXPECT_EQ(s->refreshControl()->caption()->text(), "offline since 09:00");
    EXPECT_TRUE(typed<PanelChip>(panel, QStringLiteral("dash.filter.section.Bench 2"))->selected());
    EXPECT_EQ(typed<AppDateTimeField>(panel, QStringLiteral("dash.filter.date"))->text(), "09 Jun");
}

// The roster's state and size decide together what stands in the site row: chips for two sites, a
// fixed form for one, and a form of its own for each state that comes with an empty roster. The
// filter names NPIT in all the cases, so it does not affect the choice.
TEST_F(FilterStripView, SiteFormsByRosterState) {
    struct Case {
        const char* name;
        QList<Site> roster;
        RosterState roster_state;
        const char* key;
    };
    const QList<Case> cases{
        {"two sites: chips", {site("NPIT", "North Pit"), site("SPIT", "South Pit")}, RosterState::ready, "dash.filter.site.NPIT"},
        {"one site: fixed", {site("NPIT", "North Pit")}, RosterState::ready, "dash.filter.site.fixed"},
        {"loading", {}, RosterState::loading, "dash.filter.site.loading"},
        {"closed", {}, RosterState::closed, "dash.filter.site.closed"},
        {"none", {}, RosterState::none, "dash.filter.site.none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DashboardFilterState s = manager();
        s.roster = c.roster;
        s.rosterState = c.roster_state;
        StripBed bed(s);
        FiltersPanel* panel = bed.strip()->openFilters();
        ASSERT_TRUE(panel);
        EXPECT_TRUE(panel->findChild<QWidget*>(QString::fromLatin1(c.key)));
        // The second site's chip must be there exactly when the roster has two sites, so the other
        // four forms may not leave a chip behind.
        EXPECT_EQ(bool(typed<PanelChip>(panel, QStringLiteral("dash.filter.site.SPIT"))), c.roster.size() == 2);
    }
}

// One long walk through the panel in which each part starts from the filter the part before it
// left. Moving or removing a step changes the size of the log and the window that later
// expectations count on.
TEST_F(FilterStripView, PanelControlsApplyWholeFilters) {
    DashboardFilterState s = manager();
    s.filter = s.filter.copyWith({.section = QStringLiteral("bench 1 ")});
    StripBed bed(s);
    FiltersPanel* panel = bed.strip()->openFilters();
    ASSERT_TRUE(panel);
    // Case-blind: the stored section selects its window chip and adds none.
    EXPECT_TRUE(typed<PanelChip>(panel, QStringLiteral("dash.filter.section.Bench 1"))->selected());
    EXPECT_FALSE(typed<PanelChip>(panel, QStringLiteral("dash.filter.section.bench 1 ")));
    // The chip of the only chosen site does nothing; another replaces it and clears the section.
    typed<PanelChip>(panel, QStringLiteral("dash.filter.site.NPIT"))->click();
    EXPECT_TRUE(bed.applied.isEmpty());
    // The new site drops the section in the same filter, so one click gives one entry in the log
    // and no state in between pairs the old section with the new site.
    typed<PanelChip>(panel, QStringLiteral("dash.filter.site.SPIT"))->click();
    ASSERT_EQ(bed.applied.size(), 1);
    EXPECT_EQ(bed.applied.last().sites(), QStringList{"SPIT"});
    EXPECT_FALSE(bed.applied.last().section());
    QCoreApplication::processEvents();
    EXPECT_TRUE(typed<PanelChip>(panel, QStringLiteral("dash.filter.site.SPIT"))->selected()) << "the panel follows";
    // A section no longer in the window stays offered while held.
    bed.take(bed.state->filter.copyWith({.section = QStringLiteral("Old bench")}));
    QCoreApplication::processEvents();
    auto* stale = typed<PanelChip>(panel, QStringLiteral("dash.filter.section.Old bench"));
    ASSERT_TRUE(stale);
    EXPECT_TRUE(stale->selected());
    // The chip for all sections clears the section; the part on stepping below depends on it,
    // since a section left in place would count as narrowing and keep the reset button visible.
    typed<PanelChip>(panel, QStringLiteral("dash.filter.section.all"))->click();
    EXPECT_FALSE(bed.applied.last().section());
    QCoreApplication::processEvents();

    // Steps: "Later" off on the live day, "Earlier" off at the floor (seven days back).
    auto* prev = typed<StepButton>(panel, QStringLiteral("dash.step.prev"));
    auto* next = typed<StepButton>(panel, QStringLiteral("dash.step.next"));
    ASSERT_TRUE(prev && next);
    // hasAction() tells whether a step can be taken. On the live day there is nothing later, while
    // earlier days are open down to the floor.
    EXPECT_FALSE(next->hasAction());
    EXPECT_TRUE(prev->hasAction());
    auto* reset = panel->findChild<QAbstractButton*>(QStringLiteral("dash.filter.reset"));
    // The site is SPIT by now and not the NPIT of the start, yet the reset button stays hidden: a
    // different site does not count as narrowing.
    EXPECT_FALSE(reset->isVisibleTo(panel)) << "nothing narrowed";
    // Six steps lead from 10 June to 4 June, the floor for a look-back of seven days that counts
    // today. The events are run after each click so that the next pass asks a button which has
    // taken the new state.
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(prev->hasAction()) << i;
        prev->click();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(bed.state->filter.windowFor(kSpec, bed.state->hour).day.date(), june(4));
    EXPECT_FALSE(prev->hasAction()) << "at the floor";
    EXPECT_TRUE(next->hasAction());
    EXPECT_TRUE(reset->isVisibleTo(panel));
    EXPECT_TRUE(typed<PanelChip>(panel, QStringLiteral("dash.step.live"))->isVisibleTo(panel));
    reset->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(bed.state->filter.isDefaultWindow());
    EXPECT_FALSE(reset->isVisibleTo(panel)) << "gone with the narrowing";
    bed.w.grab(QStringLiteral("dash_panel_day.png"));
}

// Dates in a range are half-open: onRange({5 June, 8 June}) covers the 5th, 6th and 7th, hence the
// label of three days ending on the 7th, and hence 7 June as the day that day mode falls back to.
TEST_F(FilterStripView, RangeModeDimsTheShiftRowAndDayModeShowsTheLastDay) {
    DashboardFilterState s = manager();
    s.filter = s.filter.onRange({june(5), june(8)});
    StripBed bed(s, 1440);
    FiltersPanel* panel = bed.strip()->openFilters();
    ASSERT_TRUE(panel);
    auto* range = typed<PanelChip>(panel, QStringLiteral("dash.filter.range"));
    ASSERT_TRUE(range);
    EXPECT_EQ(range->text(), "5 – 7 Jun · 3 days");
    auto* dim = panel->findChild<QWidget*>(QStringLiteral("dash.filter.shift.dim"));
    ASSERT_TRUE(dim);
    // Two separate signs of the dimmed row are checked: it is disabled, so it takes no input, and
    // it has a graphics effect, which changes how it is drawn.
    EXPECT_FALSE(dim->isEnabled()) << "inert in range mode";
    EXPECT_TRUE(dim->graphicsEffect());
    auto* shiftRow = typed<SegmentedRowBase>(panel, QStringLiteral("dash.filter.shift"));
    EXPECT_EQ(shiftRow->selectedIndex(), 0) << "Both";
    auto* half = panel->findChild<QWidget*>(QStringLiteral("dash.filter.half"));
    bool hint = false;
    // The hint has no object name of its own to look up, so all labels under the row are searched
    // for its text.
    for (auto* l : half->findChildren<QLabel*>()) hint = hint || l->text() == "for one day";
    EXPECT_TRUE(hint);
    bed.w.grab(QStringLiteral("dash_panel_range.png"));
    // Day mode: the range's last day.
    auto* mode = typed<SegmentedRowBase>(panel, QStringLiteral("dash.filter.mode"));
    mode->segment(0)->click();
    ASSERT_FALSE(bed.applied.isEmpty());
    // The scope reads today although the window lies on 7 June, so the scope alone does not tell
    // which day is shown; the next line resolves the window to get the date.
    EXPECT_EQ(bed.applied.last().scope(), S::today);
    EXPECT_EQ(bed.applied.last().windowFor(kSpec, s.hour).day.date(), june(7));
    // The panel takes the new state during this wait. The dimmed widget is then looked up by name
    // again and must have lost its effect.
    QTest::qWait(10);
    EXPECT_FALSE(panel->findChild<QWidget*>(QStringLiteral("dash.filter.shift.dim"))->graphicsEffect());
}

// Stepping back from the day shift of 10 June lands on the night shift of 9 June. That is the same
// shift Previous stands for, but the stepped filter is tied to a fixed time, so neither relative
// segment may be selected.
TEST_F(FilterStripView, ShiftBoardRowsAndAnAnchoredPastShift) {
    StripBed bed(supervisor());
    FiltersPanel* panel = bed.strip()->openFilters();
    ASSERT_TRUE(panel);
    auto* rel = typed<SegmentedRowBase>(panel, QStringLiteral("dash.filter.rel"));
    ASSERT_TRUE(rel);
    EXPECT_EQ(rel->segment(0)->text(), "Now");
    EXPECT_EQ(rel->selectedIndex(), 0);
    EXPECT_FALSE(typed<StepButton>(panel, QStringLiteral("dash.step.next"))->hasAction()) << "the live shift";
    typed<StepButton>(panel, QStringLiteral("dash.step.prev"))->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(rel->selectedIndex(), -1) << "neither Now nor Previous";
    EXPECT_EQ(typed<SegmentedRowBase>(panel, QStringLiteral("dash.filter.kind"))->selectedIndex(), 1) << "night";
    // Choosing Previous must drop the anchor left by the step; otherwise the filter would stay
    // tied to one fixed shift and would not move on with the clock.
    rel->segment(1)->click();
    EXPECT_EQ(bed.applied.last().scope(), S::previousShift);
    EXPECT_FALSE(bed.applied.last().anchor());
}

// The stored interval of 90 s is none of the menu's choices (30, 60, 120 and 0), so all the
// entries must show an empty radio mark. The window is wide enough for the caption to be shown.
TEST_F(FilterStripView, TheRefreshControlCaptionColourAndIntervalMenu) {
    StripBed bed(manager(), 1440, true, 90);
    RefreshControl* r = bed.strip()->refreshControl();
    const AppThemeData& t = AppThemeContext::of(r);
    EXPECT_EQ(r->caption()->text(), "not updated yet");
    EXPECT_EQ(r->caption()->palette().color(QPalette::WindowText), t.scheme.onSurfaceVariant);
    bed.status.set({.staleSince = L(june(10), 9)});
    EXPECT_EQ(r->caption()->palette().color(QPalette::WindowText), t.colors.warn) << "amber while offline";
    EXPECT_EQ(r->button()->toolTip(), "Refresh now · hold for the interval");
    QTest::mouseClick(r->button(), Qt::LeftButton);
    EXPECT_EQ(bed.refreshes, 1);
    // A secondary click opens the menu; no entry is checked for 90 s.
    QTest::mousePress(r->button(), Qt::RightButton);
    QTest::mouseRelease(r->button(), Qt::RightButton);
    ShellMenu* menu = ShellMenu::openIn(&bed.w.window);
    ASSERT_TRUE(menu);
    // The rows are named by their seconds, and 0 stands for off. The same number, written as text,
    // is the key that pick() takes further down.
    for (int s : {30, 60, 120, 0}) {
        auto* row = menu->findChild<QWidget*>(QStringLiteral("dash.refresh.every.%1").arg(s));
        ASSERT_TRUE(row) << s;
        EXPECT_EQ(row->height(), 36);
    }
    for (const auto& e : menu->entries()) EXPECT_EQ(e.icon, "radio_off") << e.text.toStdString();
    menu->pick(QStringLiteral("0"));
    // The choice from the menu is passed on a moment later, so the log of intervals is read after
    // a short wait.
    QTest::qWait(20);
    EXPECT_EQ(bed.intervals, QList<int>{0}) << "Off passes 0";
    EXPECT_EQ(bed.refreshes, 1) << "the menu is no tap";
    // A long press opens it too, and is no tap.
    QTest::mousePress(r->button(), Qt::LeftButton);
    // qWait runs the event loop while the button is held, so the long-press timer can fire; the
    // extra 100 ms leave room for a slow machine. The release that follows must not count as a
    // click, so the number of refreshes stays at 1.
    QTest::qWait(RefreshControl::kLongPressMs + 100);
    QTest::mouseRelease(r->button(), Qt::LeftButton);
    EXPECT_TRUE(ShellMenu::openIn(&bed.w.window));
    EXPECT_EQ(bed.refreshes, 1);
}

// Without an interval callback the same gestures behave differently: the secondary click does
// nothing, pickInterval() returns null, and a long press ends as an ordinary tap on release. That
// tap is the single refresh counted at the end.
TEST_F(FilterStripView, TheTallyClerksButtonHasNoMenu) {
    DashboardFilterState s = supervisor();
    s.filter = DashboardFilter({.variant = V::tallyClerk, .sites = {"NPIT"}});
    s.policy = kClerk;
    StripBed bed(s, 1024, false);
    RefreshControl* r = bed.strip()->refreshControl();
    EXPECT_EQ(r->button()->toolTip(), "Refresh now");
    QTest::mousePress(r->button(), Qt::RightButton);
    QTest::mouseRelease(r->button(), Qt::RightButton);
    QTest::mousePress(r->button(), Qt::LeftButton);
    QTest::qWait(RefreshControl::kLongPressMs + 100);
    QTest::mouseRelease(r->button(), Qt::LeftButton);
    EXPECT_FALSE(ShellMenu::openIn(&bed.w.window));
    EXPECT_EQ(r->pickInterval(), nullptr);
    EXPECT_EQ(bed.refreshes, 1) << "the press is a tap";
}

TEST_F(FilterStripView, TheRangeDialogPicksAppliesAndIsCutByThePolicy) {
    StripBed bed(manager(), 1440);
    FiltersPanel* panel = bed.strip()->openFilters();
    ASSERT_TRUE(panel);
    // Segment 1 is range mode. Clicking it opens the dialog and leaves the filter alone, so a user
    // who cancels is still on the window from before.
    typed<SegmentedRowBase>(panel, QStringLiteral("dash.filter.mode"))->segment(1)->click();
    RangeDialog* d = panel->rangeDialog();
    ASSERT_TRUE(d) << "range mode opens the dialog";
    EXPECT_TRUE(bed.applied.isEmpty()) << "nothing changes until a range is picked";
    MonthCalendar* cal = d->calendar();
    EXPECT_EQ(cal->monthsShown(), 2) << "two months on a desktop";
    // With no range held the calendar starts on the seven days that end today, 4 to 10 June. The
    // calendar's end is the last day included, unlike DateRange, whose end is the day after.
    EXPECT_EQ(cal->rangeStart(), june(4));
    EXPECT_EQ(cal->rangeEnd(), june(10));
    // Floor seven days back: nothing before 4 June.
    EXPECT_FALSE(d->selectable(june(3)));
    EXPECT_TRUE(d->selectable(june(4)));
    EXPECT_FALSE(d->selectable(june(11))) << "after today";
    bed.w.grab(QStringLiteral("dash_range_dialog.png"));
    // A first tap: only days within six of it.
    ASSERT_TRUE(cal->pick(june(6)));
    EXPECT_EQ(d->pendingStart(), june(6));
    // 10 June is four days after the tapped 6 June and so within reach of a seven-day range; today
    // is the upper limit in any case.
    EXPECT_TRUE(d->selectable(june(10)));
    // "Apply" with only a start: that one day.
    typed<QPushButton>(d->surface(), QStringLiteral("dash.filter.range.apply"))->click();
    ASSERT_EQ(bed.applied.size(), 1);
    // A single day becomes the half-open range from 6 June to 7 June. Applying also closes the
    // dialog, so the panel no longer returns one.
    EXPECT_EQ(bed.applied.last().range(), (DateRange{june(6), june(7)}));
    EXPECT_FALSE(panel->rangeDialog());
    // Cancel changes nothing.
    RangeDialog* again = panel->pickRange();
    ASSERT_TRUE(again);
    typed<QPushButton>(again->surface(), QStringLiteral("dash.filter.range.cancel"))->click();
    EXPECT_EQ(bed.applied.size(), 1);
}

// Without a look-back the floor is the same date two years earlier, and that day itself can still
// be picked. At 800 px the calendar shows one month instead of two.
TEST_F(FilterStripView, TheRangeDialogsDefaultFloorAndPolicyCut) {
    DashboardFilterState s = manager();
    s.policy.lookBack = std::nullopt;
    StripBed bed(s, 800);
    FiltersPanel* panel = bed.strip()->openFilters();
    RangeDialog* d = panel->pickRange();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->calendar()->monthsShown(), 1);
    EXPECT_TRUE(d->selectable(QDate(2024, 6, 10))) << "two years back";
    EXPECT_FALSE(d->selectable(QDate(2024, 6, 9)));
    // The state moves while the dialog is open: the new policy cuts the pick.
    DashboardFilterState moved = bed.state.get();
    moved.policy.range = 3;
    bed.state.set(moved);
    // The dialog opened with seven range days, so 2 to 8 June can still be picked after the policy
    // has dropped to three. Applying reads the policy of that moment and keeps the last three
    // days, 6 to 8 June, stored with the exclusive end 9 June.
    d->calendar()->pick(june(2));
    d->calendar()->pick(june(8));
    d->apply();
    ASSERT_EQ(bed.applied.size(), 1);
    EXPECT_EQ(bed.applied.last().range(), (DateRange{june(6), june(9)}));
}

// builds() counts how often the header has laid out its strip, so the test can tell a delegate
// that was merely compared from one that was acted on.
TEST_F(FilterStripView, ThePinnedHeaderRebuildsOnlyOnANewHeightOrInset) {
    ThemedWindow w({1440, 200});
    auto* strip = new QWidget;
    auto* header = new PinnedStripHeader({.height = 61, .inset = 20, .strip = strip}, &w.window);
    header->setGeometry(0, 0, 1440, 61);
    header->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(header->builds(), 1);
    EXPECT_EQ(strip->x(), 20);
    // The second strip is given the window as its parent because the header does not take it in;
    // the window then deletes it. With equal height and inset the header keeps its former
    // delegate, as the next lines show.
    header->setDelegate({.height = 61, .inset = 20, .strip = new QWidget(&w.window)});
    EXPECT_EQ(header->builds(), 1) << "another strip alone builds nothing";
    EXPECT_EQ(header->delegate().strip, strip);
    header->setDelegate({.height = 61, .inset = 16, .strip = strip});
    EXPECT_EQ(header->builds(), 2);
    EXPECT_EQ(strip->x(), 16);
    // A new height must resize the header itself, not just the strip inside it.
    header->setDelegate({.height = 65, .inset = 16, .strip = strip});
    EXPECT_EQ(header->builds(), 3);
    EXPECT_EQ(header->height(), 65);
    EXPECT_TRUE((StripDelegate{.height = 61, .inset = 14}).shouldRebuild({.height = 61, .inset = 16}));
    EXPECT_FALSE((StripDelegate{.height = 61, .inset = 16}).shouldRebuild({.height = 61, .inset = 16}));
}

// The strip, its open panel, the range dialog and the offline strip, light
// and dark, at three window sizes.
// Each drop-down on its surface, with a soft shadow under its bottom edge
// that fades out before 30 px; the reset button carries the restart icon.
TEST_F(FilterStripView, TheDropDownsStandOnTheirSurfacesAndCastASoftShadow) {
    using Surface = QColor ColorScheme::*;
    // Each case opens one drop-down and names its expected colour by a pointer to a member of
    // ColorScheme, so one table serves the light and the dark scheme.
    struct Case {
        const char* name;
        std::function<QWidget*(StripBed&)> open;
        Surface surface;
    } cases[] = {
        {"board menu", [](StripBed& b) -> QWidget* { return b.strip()->openBoardMenu(); }, &ColorScheme::surfaceContainer},
        {"filters panel",
         [](StripBed& b) -> QWidget* {
             // The panel is the content inside the drop-down, while the surface and its shadow
             // belong to the overlay's widget. The overlay is asked for that widget once the panel
             // is open.
             return b.strip()->openFilters() ? OverlayLayer::topmost(&b.w.window)->content() : nullptr;
         },
         &ColorScheme::surfaceContainer},
        {"interval menu", [](StripBed& b) -> QWidget* { return b.strip()->refreshControl()->pickInterval(); },
         &ColorScheme::surfaceContainerHigh},
    };
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (brightness == Brightness::dark ? " dark" : " light"));
            // A fresh bed for each case keeps an earlier drop-down out of the picture taken before
            // opening, which is the base the shadow is measured against.
            StripBed bed(manager(), 1024, true, 60, brightness);
            const QImage before = bed.w.window.grab().toImage();
            QWidget* drop = c.open(bed);
            ASSERT_TRUE(drop);
            QCoreApplication::processEvents();
            const QImage after = bed.w.window.grab().toImage();
            // The rectangle is in the coordinates of the drop-down's parent and is used directly
            // on the window's picture, which relies on that parent starting at the window's corner
            // and on one picture pixel per unit.
            const QRect r = drop->geometry();
            const ColorScheme& scheme = AppThemeContext::scheme(drop);
            // Inside, beside the top edge (clear of the rows).
            EXPECT_EQ(after.pixelColor(r.center().x(), r.top() + 3).rgb(), (scheme.*c.surface).rgb());
            const int x = r.center().x();
            // How much darker a pixel in the middle column became by opening the drop-down.
            // Comparing with the picture from before cancels out whatever the strip or the window
            // had drawn there.
            auto darkening = [&](int y) {
                return qGray(before.pixelColor(x, y).rgb()) - qGray(after.pixelColor(x, y).rgb());
            };
            EXPECT_GT(darkening(r.bottom() + 6), 0) << "the shadow below";
            EXPECT_GE(darkening(r.bottom() + 6), darkening(r.bottom() + 16)) << "fading";
            // The value must be exactly 0, so 30 px below the edge the grey value is the same as
            // before opening.
            EXPECT_EQ(darkening(r.bottom() + 30), 0) << "gone";
        }
    }
    StripBed bed(manager(), 1024);
    FiltersPanel* panel = bed.strip()->openFilters();
    ASSERT_TRUE(panel);
    auto* reset = panel->findChild<QAbstractButton*>(QStringLiteral("dash.filter.reset"));
    ASSERT_TRUE(reset);
    // The expected icon is drawn in the ink of a text button, taken from the reset button's own
    // theme, because the pictures are compared pixel by pixel and another colour would fail as
    // surely as another shape.
    const QColor ink = AppTheme::buttonContent(AppThemeContext::of(reset), QStringLiteral("text"));
    const QImage shown = reset->icon().pixmap(16).toImage();
    EXPECT_EQ(shown, shellIcon(QStringLiteral("restart"), 16, ink).pixmap(16).toImage());
    // A second icon in the same size and ink must differ, which shows that the comparison can tell
    // two icons apart and is not passing on two blank pictures.
    EXPECT_NE(shown, shellIcon(QStringLiteral("history"), 16, ink).pixmap(16).toImage());
}

TEST_F(FilterStripView, Pictures) {
    DashboardFilterState s = manager();
    s.filter = s.filter.copyWith({.section = QStringLiteral("Bench 2"), .scope = S::yesterday});
    for (const Brightness b : {Brightness::light, Brightness::dark}) {
        // One size for each form factor: 1440 is a desktop, 1024 the widest tablet and 420 a
        // phone. The tag in the file names keeps the pictures from overwriting one another.
        for (const QSize size : {QSize(1440, 900), QSize(1024, 768), QSize(420, 860)}) {
            const QString tag = QStringLiteral("%1x%2_%3")
                                    .arg(size.width())
                                    .arg(size.height())
                                    .arg(b == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light"));
            SCOPED_TRACE(tag.toStdString());
            StripBed bed(s, size.width(), true, 60, b);
            bed.w.window.resize(size);
            const int inset = int(BoardSpacing::of(Breakpoints::of(size.width())).margin);
            // The header takes the bed's bar as its strip and places it at the board's margin, so
            // from here on the bar's position comes from the header and no longer from the
            // geometry set in the bed.
            auto* header = new PinnedStripHeader({.height = DashboardFilterBar::extentOf(&bed.w.window),
                                                  .inset = double(inset), .strip = bed.bar},
                                                 &bed.w.window);
            header->setGeometry(0, 0, size.width(), header->delegate().height);
            header->show();
            bed.status.set({.refreshedAt = L(june(10), 9)});
            QCoreApplication::processEvents();
            EXPECT_EQ(bed.bar->x(), inset);
            bed.w.grab(QStringLiteral("dash_strip_") + tag + QStringLiteral(".png"));
            FiltersPanel* panel = bed.strip()->openFilters();
            ASSERT_TRUE(panel);
            QCoreApplication::processEvents();
            // The panel has to live inside the test's window. If it stood in a top-level window of
            // its own, the pointer would be null and the assertion would stop the test before the
            // size checks.
            QWidget* drop = panel->window() == &bed.w.window ? OverlayLayer::topmost(&bed.w.window)->content() : nullptr;
            ASSERT_TRUE(drop);
            EXPECT_LE(drop->width(), 340);
            EXPECT_GE(drop->x(), 0);
            EXPECT_LE(drop->geometry().right(), size.width());
            // At most 80 % of the window's height: 720 of 900, 614 of 768 (cut down from 614.4)
            // and 688 of 860.
            EXPECT_LE(drop->height(), int(size.height() * 0.8));
            bed.w.grab(QStringLiteral("dash_panel_") + tag + QStringLiteral(".png"));
            RangeDialog* d = panel->pickRange();
            ASSERT_TRUE(d);
            QCoreApplication::processEvents();
            bed.w.grab(QStringLiteral("dash_range_dialog_") + tag + QStringLiteral(".png"));
            // The dialog and the panel are both closed first, so the last picture shows the strip
            // alone. Its status went stale at 09:00 plus 25 minutes, which reads as offline since
            // 09:25 where the caption has room.
            d->cancel();
            bed.strip()->closeFilters();
            bed.status.set({.refreshedAt = L(june(10), 9), .staleSince = L(june(10), 9).addSecs(25 * 60)});
            QCoreApplication::processEvents();
            bed.w.grab(QStringLiteral("dash_strip_offline_") + tag + QStringLiteral(".png"));
        }
    }
}

}  // namespace
}  // namespace qrd
