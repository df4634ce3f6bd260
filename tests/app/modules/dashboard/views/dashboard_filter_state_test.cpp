// The strip's plain rules: the summary of every scope, the day and range
// labels, the width steps, the board spacing, the refresh caption, the
// state's equality, the interval entries and the range dialog's picks.
#include <gtest/gtest.h>

#include <ostream>

#include "app/modules/dashboard/views/dashboard_filter_state.h"
#include "strip_fixtures.h"
#include "support/fixed_tz.h"

namespace qrd {
namespace {

using V = DashboardVariant;
using S = DashboardScope;
namespace bar = dashboard_filter_bar;
using namespace strip_fixtures;

// The first policy sets no look-back and therefore has no earliest day, the second adds a floor
// seven days back, and the third works by shifts and leaves out the length of a range. The tests
// below choose among them to show what an unset value leads to.
const BoardPolicy kManager{.open = true, .grain = DateGrain::day, .range = 7, .section = true};
const BoardPolicy kWeekBack{.open = true, .grain = DateGrain::day, .lookBack = 7, .range = 7, .section = true};
const BoardPolicy kShiftBoard{.open = true, .grain = DateGrain::shift, .lookBack = 7, .section = true};

// A state on 10 June at 10:00 with one site, one board and no sections. Tests that need more set
// the fields themselves, so whatever differs from this is visible in the test.
DashboardFilterState stateOf(DashboardFilter filter, BoardPolicy policy = kManager) {
    return {.filter = std::move(filter), .hour = L(june(10), 10), .spec = kSpec, .roster = {site("NPIT")},
            .rosterState = RosterState::ready, .variants = {V::mineManager}, .policy = policy};
}

class FilterStripRules : public ::testing::Test {
protected:
    test::FixedTz tz_{"Africa/Johannesburg"};
};

// Checks the text on the filters button. Its parts are joined by a middle dot: the time window,
// the shift type if one is set, the site and the section. A part that is absent leaves no
// separator behind.
TEST_F(FilterStripRules, SummaryOfEveryScope) {
    const DashboardFilter ss({.variant = V::shiftSupervisor, .sites = {"NPIT"}});
    const DashboardFilter mm({.variant = V::mineManager, .sites = {"NPIT"}});
    // The second date is exclusive, so {5 June, 9 June} must read as 5 to 8 June and {8 June, 9
    // June} as the single day 8 June.
    const auto range = [&](const QDate& a, const QDate& b) { return mm.onRange({a, b}); };
    struct Case {
        const char* name;
        DashboardFilter filter;
        BoardPolicy policy;
        QString want;
    };
    // The week is the one around its anchor: 1 July 2026 is a Wednesday, so it runs from Monday 29
    // June to Sunday 5 July. A range without dates falls back to the current day. A section is
    // printed as stored, which is why its leading blank gives two spaces in the last row.
    const QList<Case> cases{
        {"the live shift", ss, kShiftBoard, "Now · Day shift · NPIT"},
        {"a shift stepped back", *ss.stepped(-1, L(june(10), 10), kShiftBoard, kSpec), kShiftBoard,
         "Tue 9 Jun · Night shift · NPIT"},
        {"the previous shift", ss.copyWith({.scope = S::previousShift}), kShiftBoard, "Previous · Night shift · NPIT"},
        {"a shift on a day-grain board", mm.copyWith({.scope = S::shift}), kManager, "Wed 10 Jun · Day shift · NPIT"},
        {"today", mm, kManager, "Wed 10 Jun · NPIT"},
        {"today with a shift type", mm.copyWith({.shiftType = ShiftType::night}), kManager,
         "Wed 10 Jun · Night shift · NPIT"},
        {"yesterday", mm.copyWith({.scope = S::yesterday}), kManager, "Tue 9 Jun · NPIT"},
        {"a week across two months", mm.copyWith({.scope = S::week, .anchor = L(QDate(2026, 7, 1), 10)}), kManager,
         "29 Jun – 5 Jul · NPIT"},
        {"a month", mm.copyWith({.scope = S::month}), kManager, "Jun 2026 · NPIT"},
        {"a range of one day", range(june(8), june(9)), kManager, "8 Jun · NPIT"},
        {"a range inside a month", range(june(5), june(9)), kManager, "5 – 8 Jun · NPIT"},
        {"a range across months", range(QDate(2026, 5, 30), june(2)), kManager, "30 May – 1 Jun · NPIT"},
        {"a range across a year", range(QDate(2025, 12, 30), QDate(2026, 1, 2)), kManager, "30 Dec – 1 Jan · NPIT"},
        {"a range without its dates", mm.copyWith({.scope = S::range}), kManager, "10 Jun · NPIT"},
        {"no site, a section as stored", DashboardFilter({.variant = V::mineManager, .section = QStringLiteral(" Bench 3")}),
         kManager, "Wed 10 Jun ·  Bench 3"},
    };
    for (const Case& c : cases) EXPECT_EQ(bar::summary(stateOf(c.filter, c.policy)), c.want) << c.name;
}

TEST_F(FilterStripRules, DayRangeAndCountHelpers) {
    EXPECT_EQ(bar::dayLabel(june(1)), "Mon 1 Jun");
    EXPECT_EQ(bar::dayLabel(QDate(2026, 3, 8)), "Sun 8 Mar");
    // The day after must carry over the end of a year, and over the end of February in a leap year
    // such as 2028.
    EXPECT_EQ(bar::next(QDate(2026, 12, 31)), QDate(2027, 1, 1));
    EXPECT_EQ(bar::next(QDate(2028, 2, 28)), QDate(2028, 2, 29));
    // A range whose ends fall on one date counts as one day in its label.
    EXPECT_EQ(bar::rangeLabel({june(5), june(5)}), "5 Jun");
    EXPECT_EQ(bar::daysIn({june(5), june(12)}), 7);
    // Across the end of daylight saving elsewhere: dates, not hours.
    test::FixedTz europe("Europe/London");
    // Clocks in London go back on 25 October 2026, so these three days last 73 hours. Counting
    // dates gives 3 whatever the length of the days.
    EXPECT_EQ(bar::daysIn({QDate(2026, 10, 24), QDate(2026, 10, 27)}), 3);
}

TEST_F(FilterStripRules, StripWidthStepsBoardMenuThenPillThenCaption) {
    // Board label 90 (menu 164), summary 150 with a count of 1 (7 wide: button
    // 251), "GO LIVE" 50 (pill 89), caption sizer 110: 574 needed in full.
    const bar::StripMeasure full{.gap = 12, .boardMenu = true, .boardLabel = 90, .summary = 150, .narrowing = 1,
                                 .countDigits = 7, .pill = true, .pillLabel = 50, .captionSizer = 110};
    // Takes the measure by value, so setting the width changes a copy and the shared measures can
    // be used for further rows.
    const auto at = [](bar::StripMeasure m, int width) {
        m.width = width;
        return m;
    };
    bar::StripMeasure single = full;
    single.boardMenu = false;
    bar::StripMeasure live = full;
    live.pill = false;
    live.narrowing = 0;
    struct Case {
        const char* name;
        bar::StripMeasure m;
        bar::StripLayout want;
    };
    // The full strip needs 164 + 251 + 89 + 152 and three gaps of 12, which is 692, so 691 loses
    // the caption and the refresh part shrinks to 34. With the menu folded to 66 it needs 476, so
    // 560 keeps the pill's words and 450 does not. With one board it needs 251 + 89 + 34 and two
    // gaps, 398: enough room at 400, too little at 380.
    const QList<Case> cases{
        {"room for all", at(full, 1000), {164, false, 251, 89, false, 110, 152}},
        {"the caption just fits", at(full, 692), {164, false, 251, 89, false, 110, 152}},
        {"one pixel less drops it", at(full, 691), {164, false, 251, 89, false, 0, 34}},
        {"the board menu narrows first", at(full, 560), {66, true, 251, 89, false, 0, 34}},
        {"then the pill", at(full, 450), {66, true, 251, 40, true, 0, 34}},
        {"one board: no menu", at(single, 400), {0, false, 251, 89, false, 0, 34}},
        {"one board, narrow: the pill", at(single, 380), {0, false, 251, 40, true, 0, 34}},
        {"live, no count", at(live, 600), {164, false, 224, 0, false, 110, 152}},
    };
    for (const Case& c : cases) {
        const bar::StripLayout got = bar::stripLayout(c.m);
        EXPECT_EQ(got, c.want) << c.name << ": menu " << got.boardMenu << " filters " << got.filters << " pill "
                               << got.pill << " caption " << got.caption;
    }
    EXPECT_EQ(bar::extentOf(FormFactor::desktop), 61);
    EXPECT_EQ(bar::extentOf(FormFactor::tablet), 65);
    EXPECT_EQ(bar::gapOf(FormFactor::mobile), 8);
    EXPECT_EQ(bar::gapOf(FormFactor::tablet), 12);
    EXPECT_EQ(bar::marginOf(FormFactor::mobile), 14);
}

TEST_F(FilterStripRules, BoardSpacingEitherSideOfEachBreakpoint) {
    struct Case {
        double width;
        BoardSpacing want;
    };
    // The widths sit on both sides of each step: 599 is still mobile, 600 to 1024 is tablet and
    // 1025 begins desktop. A limit that moved by one pixel would fail here.
    for (const Case& c : QList<Case>{{599, {14, 12}}, {600, {16, 12}}, {1024, {16, 12}}, {1025, {20, 14}}})
        EXPECT_EQ(BoardSpacing::of(Breakpoints::of(c.width)), c.want) << c.width;
    EXPECT_EQ(BoardSpacing::of(FormFactor::desktop).toString(), "BoardSpacing(20 / 14)");
    EXPECT_NE(BoardSpacing::of(FormFactor::tablet), BoardSpacing::of(FormFactor::mobile));
}

TEST_F(FilterStripRules, CaptionsFourForms) {
    const Instant seven = L(june(10), 7).addSecs(5 * 60);
    const Instant nine = L(june(10), 9).addSecs(30 * 60);
    struct Case {
        RefreshStatus status;
        QString want;
        bool offline;
    };
    // The rows fix the order of precedence: a refresh under way hides a stale time and is not
    // offline, a stale time hides the last refresh, and with neither time set nothing has been
    // updated yet. The stale time given in UTC, 05:05, must still read 07:05 local time.
    const QList<Case> cases{
        {{.refreshedAt = nine, .refreshing = true, .staleSince = seven}, "updating…", false},
        {{.refreshedAt = nine, .staleSince = seven}, "offline since 07:05", true},
        {{.staleSince = seven.toUtc()}, "offline since 07:05", true},
        {{}, "not updated yet", false},
        {{.refreshedAt = nine}, "updated 09:30", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.status.caption(), c.want);
        EXPECT_EQ(c.status.offline(), c.offline) << c.want.toStdString();
    }
    EXPECT_EQ((RefreshStatus{.refreshedAt = nine}), (RefreshStatus{.refreshedAt = nine}));
    EXPECT_NE((RefreshStatus{.refreshedAt = nine}), (RefreshStatus{.refreshedAt = nine, .refreshing = true}));
}

TEST_F(FilterStripRules, StateEqualityAndHash) {
    const DashboardFilterState a = stateOf(DashboardFilter({.variant = V::mineManager, .sites = {"NPIT"}}));
    DashboardFilterState same = a;
    same.roster = {site("NPIT")};  // a new list of equal sites
    EXPECT_EQ(a, same);
    // Equal states must have equal hashes, or a hash container would treat them as different keys.
    // The changed states below are checked for inequality alone, since different values may share
    // a hash.
    EXPECT_EQ(qHash(a), qHash(same));
    struct Case {
        const char* name;
        std::function<void(DashboardFilterState&)> change;
    };
    const QList<Case> cases{
        {"the filter", [](auto& s) { s.filter = s.filter.copyWith({.scope = S::week}); }},
        {"the hour", [](auto& s) { s.hour = s.hour.addSecs(3600); }},
        {"the shift geometry", [](auto& s) { s.spec = ShiftSpec(7, 12); }},
        {"a site's name", [](auto& s) { s.roster = {site("NPIT", QStringLiteral("North"))}; }},
        {"a site's active flag", [](auto& s) { s.roster[0].isActive = false; }},
        {"the roster state", [](auto& s) { s.rosterState = RosterState::loading; }},
        {"the sections", [](auto& s) { s.sections = {QStringLiteral("B1")}; }},
        {"the boards", [](auto& s) { s.variants.append(V::tallyClerk); }},
        {"the policy's range only", [](auto& s) { s.policy.range = std::nullopt; }},
    };
    // Each change is made to a fresh copy, so a row proves that its one field takes part in the
    // comparison. A field left out there would let a new state pass as unchanged.
    for (const Case& c : cases) {
        DashboardFilterState b = a;
        c.change(b);
        EXPECT_NE(a, b) << c.name;
    }
    // What the strip does not show leaves the state equal.
    DashboardFilterState other = a;
    other.roster[0].timezone = QStringLiteral("Africa/Johannesburg");
    EXPECT_EQ(a, other);
}

TEST_F(FilterStripRules, PanelSectionsAndDayBounds) {
    const QStringList window{QStringLiteral("Bench 1"), QStringLiteral("Bench 2")};
    EXPECT_EQ(bar::sectionOptions(window, QStringLiteral(" bench 1 ")), window) << "case-blind, trimmed";
    // A held section that matches none in the window is added at the end, so the others keep their
    // places; one that matches apart from case and outer blanks adds nothing.
    EXPECT_EQ(bar::sectionOptions(window, QStringLiteral("Old")),
              (QStringList{QStringLiteral("Bench 1"), QStringLiteral("Bench 2"), QStringLiteral("Old")}))
        << "a stale section stays offered";
    EXPECT_EQ(bar::sectionOptions(window, std::nullopt), window);
    EXPECT_TRUE(bar::sectionsMatch(QStringLiteral("BENCH 2"), QStringLiteral("bench 2 ")));
    DashboardFilterState s = stateOf(DashboardFilter({.variant = V::mineManager}));
    // The state has neither sections on offer nor one in the filter, so the row is left out even
    // though the policy allows sections.
    EXPECT_FALSE(bar::showsSections(s)) << "nothing to show";
    s.sections = window;
    EXPECT_TRUE(bar::showsSections(s));
    s.policy.section = false;
    EXPECT_FALSE(bar::showsSections(s)) << "the policy allows none";

    DashboardFilterState week = stateOf(DashboardFilter({.variant = V::mineManager}), kWeekBack);
    EXPECT_EQ(bar::today(week), june(10));
    // The floor is 10 − 7 + 1 = 4 June and the upper end is today. The bounds then stretch to take
    // in the day being shown, so a day outside them, such as 1 or 12 June, still lies within its
    // own limits.
    EXPECT_EQ(bar::dayBounds(week, june(8)), (bar::DayBounds{june(4), june(10)}));
    EXPECT_EQ(bar::dayBounds(week, june(1)), (bar::DayBounds{june(1), june(10)})) << "a day behind the floor";
    EXPECT_EQ(bar::dayBounds(week, june(12)), (bar::DayBounds{june(4), june(12)})) << "a day after today";
    EXPECT_EQ(bar::dayBounds(stateOf(week.filter), june(8)), (bar::DayBounds{std::nullopt, june(10)}));
}

TEST_F(FilterStripRules, IntervalEntriesAndTooltip) {
    // 90 s is not among the choices, so no entry is marked as current, and the list is not
    // extended by the odd value.
    const QList<bar::IntervalEntry> entries = bar::intervalEntries(90);
    ASSERT_EQ(entries.size(), 4);
    QStringList labels;
    for (const auto& e : entries) {
        labels << e.label;
        EXPECT_FALSE(e.current) << "no check for a stored 90 s: " << e.label.toStdString();
    }
    EXPECT_EQ(labels, (QStringList{"Every 30 s", "Every 60 s", "Every 120 s", "Off · on demand"}));
    EXPECT_EQ(entries[3].seconds, 0);
    // Positions follow the order of the labels: 60 s is the second entry and off, stored as 0, is
    // the fourth.
    EXPECT_TRUE(bar::intervalEntries(60)[1].current);
    EXPECT_TRUE(bar::intervalEntries(0)[3].current);
    EXPECT_EQ(bar::refreshTooltip(false), "Refresh now");
    EXPECT_EQ(bar::refreshTooltip(true), "Refresh now · hold for the interval");
}

TEST_F(FilterStripRules, RangeDialogPicks) {
    // Pickable days: seven range days, a first tap on 5 June.
    const QDate first = june(1), last = june(10);
    struct Pickable {
        QDate day;
        std::optional<QDate> pending;
        bool want;
    };
    // With a first tap pending, a day qualifies if both together span at most seven days, in
    // either direction. From 2 June that reaches 8 June (2 to 8 is seven days) but not 9 June.
    // Days outside 1 to 10 June are refused with or without a tap.
    for (const Pickable& c : QList<Pickable>{{june(9), std::nullopt, true},
                                             {QDate(2026, 5, 31), std::nullopt, false},
                                             {june(11), std::nullopt, false},
                                             {june(5), june(5), true},
                                             {june(1), june(5), true},
                                             {june(8), june(2), true},
                                             {june(9), june(2), false},
                                             {june(10), june(3), false}})
        EXPECT_EQ(bar::selectable(c.day, c.pending, first, last, 7), c.want) << c.day.toString().toStdString();

    EXPECT_EQ(bar::appliedRange(june(5), std::nullopt), (DateRange{june(5), june(6)})) << "a one-day Apply";
    // The two days are sorted and the end moves on by one, as DateRange excludes its end: 5 to 8
    // June becomes {5 June, 9 June}. Without the first argument there is nothing to apply, even if
    // the other is set.
    EXPECT_EQ(bar::appliedRange(june(8), june(5)), (DateRange{june(5), june(9)})) << "in order";
    EXPECT_EQ(bar::appliedRange(std::nullopt, june(5)), std::nullopt);

    // No floor: back to the same date two years ago; the last week by default.
    const bar::RangePick open = bar::rangePickOf(stateOf(DashboardFilter({.variant = V::mineManager})));
    // The parts are the initial range, the first and last pickable day and the longest range in
    // days. The initial range ends on 11 June, exclusive, and so covers the seven days up to
    // today.
    EXPECT_EQ(open, (bar::RangePick{{june(4), june(11)}, QDate(2024, 6, 10), june(10), 7}));
    // A floor: the first pickable day; a range held: the initial one.
    DashboardFilterState held = stateOf(DashboardFilter({.variant = V::mineManager}).onRange({june(6), june(8)}), kWeekBack);
    EXPECT_EQ(bar::rangePickOf(held), (bar::RangePick{{june(6), june(8)}, june(4), june(10), 7}));
    // Without range days: 7.
    EXPECT_EQ(bar::rangePickOf(stateOf(held.filter, kShiftBoard)).days, 7);

    // The policy's cut: ten days become the last seven, starting no earlier than the floor.
    const DashboardFilter cut = bar::filterOfRange(held, {QDate(2026, 5, 28), june(10)});
    EXPECT_EQ(cut.scope(), S::range);
    EXPECT_EQ(cut.range(), (DateRange{june(4), june(10)}));
}

}  // namespace
}  // namespace qrd
