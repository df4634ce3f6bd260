// The dashboard filter's moves: stepping earlier and later per scope, a
// chosen shift or range, and the two indicators the filter bar shows.
#include <gtest/gtest.h>

#include <ostream>

#include "app/modules/dashboard/dashboard_filter.h"
#include "support/fixed_tz.h"

namespace qrd {

// Checks how a dashboard filter moves through time and what it says about itself. Most of the work
// is one table that passes a starting filter, a step count, a board policy, the time and the shift
// layout to stepped(), and compares the filter that comes back, or none where the step is not
// allowed. The other tests cover choosing a shift or range, the two indicators and the parsing of
// variant names. Instants are built in local time, so they must be made while the fixture's zone
// is in place. PrintTo lets gtest show a filter as text and sits outside the unnamed namespace,
// where argument-dependent lookup finds it.
void PrintTo(const DashboardFilter& f, std::ostream* os) { *os << f.toString().toStdString(); }

namespace {

using V = DashboardVariant;
using S = DashboardScope;

// Day start 6, 12-hour shifts; today is Wednesday 10 June 2026, 10:00.
const ShiftSpec kSpec(6, 12);
QDate june(int d) { return QDate(2026, 6, d); }
// Reads the date and time in the process's local zone, so the same arguments give another instant
// outside the fixture's zone.
Instant L(const QDate& d, int h, int mi = 0) { return *Instant::fromQDateTime(QDateTime(d, QTime(h, mi), Qt::LocalTime)); }
Instant L(int d, int h, int mi = 0) { return L(june(d), h, mi); }
// A function and not a constant: a constant at this level would be worked out before any fixture
// exists, and so in the machine's own zone.
const auto kNow = [] { return L(10, 10); };

// Puts in a site when the case names none, so the tables can leave it out. This has to happen
// before the fields are moved into the filter.
DashboardFilter filter(DashboardFilter::Fields fields) {
    if (fields.sites.isEmpty()) fields.sites = {"A"};
    return DashboardFilter(std::move(fields));
}
DateRange days(const QDate& a, const QDate& b) { return {a, b}; }

// The policies the steps meet: no floor, a week's look-back, two days.
const BoardPolicy kOpenDay{.open = true, .grain = DateGrain::day, .range = 7, .section = true};
// The look-back counts today: seven days from 10 June reach back to 4 June, which is the floor in
// the cases below.
const BoardPolicy kWeekDay{.open = true, .grain = DateGrain::day, .lookBack = 7, .range = 7, .section = true};
// By the same count the floor is 9 June, so yesterday is the last day reachable and one step
// further gives none.
const BoardPolicy kTwoDays{.open = true, .grain = DateGrain::day, .lookBack = 2};
// The grain makes stepped() walk from shift to shift instead of by whole days; the floor is again
// 4 June.
const BoardPolicy kWeekShift{.open = true, .grain = DateGrain::shift, .lookBack = 7};

class DashboardFilterStepTest : public ::testing::Test {
protected:
    test::FixedTz tz_{"Africa/Johannesburg"};
};

TEST_F(DashboardFilterStepTest, SteppedPerScope) {
    // An empty want means there is no such step, which differs from a step that gives back the
    // same filter, as n = 0 does.
    struct Case {
        const char* name;
        DashboardFilter from;
        int n;
        BoardPolicy policy;
        std::optional<DashboardFilter> want;
    };
    const DashboardFilter mm = filter({.variant = V::mineManager});
    const DashboardFilter ss = filter({.variant = V::shiftSupervisor});
    // The end date is not part of the range: 8 to 11 June covers the 8th, 9th and 10th. An end on
    // the 11th, tomorrow, therefore takes in today and is the latest allowed.
    const auto range = [](const QDate& a, const QDate& b) {
        return filter({.variant = V::mineManager, .scope = S::range, .range = DateRange{a, b}});
    };
    // No anchor means the current month, so a step that lands there must clear the anchor and not
    // set it to today.
    const auto month = [](const std::optional<Instant>& anchor) {
        return filter({.variant = V::executive, .scope = S::month, .anchor = anchor});
    };
    // Ranges are shifted to fit, other scopes refuse. From 2 to 7 June, one step later would be 7
    // to 12, so it is pulled back to 6 to 11 with its five days kept; 5 to 8 June one step earlier
    // would start on the 2nd and becomes 4 to 7. On the shift board at 10:00 the day shift is
    // running, so one step back is 9 June 18:00 and two are 9 June 06:00. On a day board an
    // untyped shift moves 12 hours, to 22:00, while a typed one moves a full day, since 12 hours
    // would land in the other type.
    const QList<Case> cases{
        {"no step is the filter itself", range(june(8), june(11)), 0, kWeekDay, range(june(8), june(11))},
        // Ranges move by their own length, never past tomorrow or behind the floor.
        {"three days earlier move three days", range(june(8), june(11)), -1, kWeekDay, range(june(5), june(8))},
        {"a step past the floor starts at the floor and keeps the length", range(june(5), june(8)), -1, kWeekDay,
         range(june(4), june(7))},
        {"from the floor no earlier step", range(june(4), june(7)), -1, kWeekDay, std::nullopt},
        {"a range ending tomorrow takes no later step", range(june(8), june(11)), 1, kOpenDay, std::nullopt},
        {"five days ending three days ago, later: ends tomorrow, five days long", range(june(2), june(7)), 1,
         kOpenDay, range(june(6), june(11))},
        {"a start and end on one date count as one day", range(june(7), june(7)), -1, kOpenDay,
         range(june(6), june(7))},
        {"no range chosen: today's day moves", mm.copyWith({.scope = S::range}), -1, kOpenDay,
         range(june(9), june(10))},
        {"two lengths at once", range(june(8), june(10)), -2, kOpenDay, range(june(4), june(6))},
        // A shift-grain board walks shift by shift, onto the live filter at the running shift.
        {"the previous shift stepped later is the running one: live", ss.copyWith({.scope = S::previousShift}), 1,
         kWeekShift, ss},
        {"the running shift takes no later step", ss, 1, kWeekShift, std::nullopt},
        {"the running shift stepped earlier: last night, at its start", ss, -1, kWeekShift,
         ss.copyWith({.shiftType = ShiftType::night, .anchor = L(9, 18)})},
        {"two shifts back: yesterday's day shift", ss, -2, kWeekShift,
         ss.copyWith({.shiftType = ShiftType::day, .anchor = L(9, 6)})},
        {"the previous shift stepped earlier", ss.copyWith({.scope = S::previousShift}), -1, kWeekShift,
         ss.copyWith({.shiftType = ShiftType::day, .anchor = L(9, 6)})},
        {"a walk behind the floor answers none", ss.copyWith({.shiftType = ShiftType::day, .anchor = L(4, 6)}), -1,
         kWeekShift, std::nullopt},
        {"a walk onto the floor's day stays", ss.copyWith({.shiftType = ShiftType::night, .anchor = L(4, 18)}), -1,
         kWeekShift, ss.copyWith({.shiftType = ShiftType::day, .anchor = L(4, 6)})},
        // Days move by production days.
        {"yesterday stepped later is today: live", mm.copyWith({.scope = S::yesterday}), 1, kOpenDay, mm},
        {"today takes no later step", mm, 1, kOpenDay, std::nullopt},
        {"today stepped earlier: the day before, anchored at its day start", mm, -1, kOpenDay,
         mm.copyWith({.anchor = L(9, 6)})},
        {"yesterday stepped earlier", mm.copyWith({.scope = S::yesterday}), -1, kOpenDay,
         mm.copyWith({.anchor = L(8, 6)})},
        {"a day behind the floor answers none", mm.copyWith({.scope = S::yesterday}), -1, kTwoDays, std::nullopt},
        {"a day keeps its shift type", mm.copyWith({.shiftType = ShiftType::night}), -1, kOpenDay,
         mm.copyWith({.shiftType = ShiftType::night, .anchor = L(9, 6)})},
        // Shifts of a day-grain board, weeks and months move their anchor.
        {"a shift of a day board moves by the shift length", mm.copyWith({.scope = S::shift}), -1, kOpenDay,
         mm.copyWith({.scope = S::shift, .anchor = L(9, 22)})},
        {"a shift of a type moves a day", mm.copyWith({.scope = S::shift, .shiftType = ShiftType::day}), -1, kOpenDay,
         mm.copyWith({.scope = S::shift, .shiftType = ShiftType::day, .anchor = L(9, 10)})},
        {"a shift moved back onto the running one drops the anchor",
         mm.copyWith({.scope = S::shift, .anchor = L(9, 22)}), 1, kOpenDay, mm.copyWith({.scope = S::shift})},
        {"a week earlier", mm.copyWith({.scope = S::week}), -1, kOpenDay,
         mm.copyWith({.scope = S::week, .anchor = L(3, 10)})},
        {"a week into the future answers none", mm.copyWith({.scope = S::week}), 1, kOpenDay, std::nullopt},
        {"a week behind the floor answers none", mm.copyWith({.scope = S::week}), -1, kTwoDays, std::nullopt},
        {"a month from the 31st lands on the 28th", month(L(QDate(2026, 5, 31), 8, 15)), -1, kOpenDay,
         month(L(QDate(2026, 4, 28), 8, 15))},
        {"twelve months back from January: January of the year before", month(L(QDate(2026, 1, 15), 8)), -12,
         kOpenDay, month(L(QDate(2025, 1, 15), 8))},
        {"a month carried over the year's end", month(L(QDate(2025, 11, 20), 8)), 2, kOpenDay,
         month(L(QDate(2026, 1, 20), 8))},
        {"a month stepped onto this month drops the anchor", month(L(QDate(2026, 5, 20), 8)), 1, kOpenDay,
         month(std::nullopt)},
        {"next month answers none", month(std::nullopt), 1, kOpenDay, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Time, policy and shift layout are all passed in, so a case does not depend on the real
        // clock.
        EXPECT_EQ(c.from.stepped(c.n, kNow(), c.policy, kSpec), c.want);
    }
}

TEST_F(DashboardFilterStepTest, AChosenShiftOrRangeReplacesTheWindow) {
    // Starts with a section, a shift type and an anchor all set, so the checks show which of them
    // a new choice clears and which it keeps.
    const DashboardFilter anchored = filter({.variant = V::mineManager,
                                             .section = QStringLiteral("north"),
                                             .shiftType = ShiftType::day,
                                             .anchor = L(8, 6)});
    const DashboardFilter ranged = anchored.copyWith({.scope = S::range, .range = days(june(1), june(3))});

    // Starts from a range, so it also shows that the old range is dropped; one left behind would
    // contradict the shift scope.
    const DashboardFilter shift = ranged.onShift(june(7), ShiftType::night, kSpec);
    EXPECT_EQ(shift.scope(), S::shift);
    EXPECT_EQ(shift.shiftType(), ShiftType::night);
    EXPECT_EQ(shift.anchor(), L(7, 6)) << "anchored at the day start; the type picks the shift";
    EXPECT_EQ(shift.range(), std::nullopt);
    EXPECT_EQ(shift.section(), "north");
    // The window joins the two parts: the anchor names the production day starting at 06:00, and
    // night is its second 12-hour shift, so the window starts at 18:00.
    EXPECT_EQ(shift.windowFor(kSpec, kNow()).start, QDateTime(june(7), QTime(18, 0)));

    // A range carries its own dates, so both the anchor and the shift type are cleared, while the
    // section stays because it does not concern time.
    const DashboardFilter range = anchored.onRange(days(june(2), june(5)));
    EXPECT_EQ(range.scope(), S::range);
    EXPECT_EQ(range.range(), days(june(2), june(5)));
    EXPECT_EQ(range.anchor(), std::nullopt);
    EXPECT_EQ(range.shiftType(), std::nullopt);
    EXPECT_EQ(range.section(), "north");
}

TEST_F(DashboardFilterStepTest, NarrowingsAndTheDefaultWindow) {
    // The two indicators are independent. A section or a shift type on today's day board counts as
    // a narrowing but leaves the window at its default.
    struct Case {
        const char* name;
        DashboardFilter f;
        int narrowing;
        bool defaultWindow;
    };
    // The count adds one each for a section, a shift type and a window other than the default. A
    // past day with a type and a section gives 3. A range with a shift type gives 1, as the type
    // is not counted there. On a shift board the type and anchor together only name the window, so
    // last night's shift also gives 1.
    const QList<Case> cases{
        {"the default filter without a section", filter({.variant = V::mineManager}), 0, true},
        {"a day board on a past day with a shift type and a section",
         filter({.variant = V::mineManager, .section = "north", .shiftType = ShiftType::night, .anchor = L(8, 6)}), 3,
         false},
        {"a section alone", filter({.variant = V::mineManager, .section = "north"}), 1, true},
        {"a shift type on today", filter({.variant = V::mineManager, .shiftType = ShiftType::day}), 1, true},
        {"another scope, unanchored", filter({.variant = V::mineManager, .scope = S::yesterday}), 1, false},
        {"a range: its shift type is not counted",
         filter({.variant = V::mineManager, .scope = S::range, .shiftType = ShiftType::day,
                 .range = days(june(1), june(3))}),
         1, false},
        {"a shift board's shift type is its window, not a narrowing",
         filter({.variant = V::shiftSupervisor, .shiftType = ShiftType::night, .anchor = L(9, 18)}), 1, false},
        {"the shift board's live shift", filter({.variant = V::tallyClerk}), 0, true},
        {"the shift board's previous shift", filter({.variant = V::tallyClerk, .scope = S::previousShift}), 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.f.activeNarrowing(), c.narrowing);
        EXPECT_EQ(c.f.isDefaultWindow(), c.defaultWindow);
    }
}

TEST_F(DashboardFilterStepTest, VariantNamesParseExactly) {
    // The name is optional because a missing name is valid input and must give no variant, just
    // like an unknown one.
    struct Case {
        std::optional<QString> name;
        std::optional<DashboardVariant> want;
    };
    // Matching is exact: a different capital or a leading space is refused, with no trimming or
    // folding of case. The first eight names are the accepted spellings, so changing one breaks
    // any text that already uses it.
    const QList<Case> cases{
        {"executive", V::executive},       {"mineManager", V::mineManager}, {"productionManager", V::productionManager},
        {"siteSupervisor", V::siteSupervisor}, {"shiftSupervisor", V::shiftSupervisor},
        {"engineering", V::engineering},   {"tallyClerk", V::tallyClerk},   {"admin", V::admin},
        {"MineManager", std::nullopt},     {"tallyclerk", std::nullopt},    {" admin", std::nullopt},
        {"", std::nullopt},                {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // A missing name has no text to show, so the trace prints a substitute instead of reading
        // an empty optional.
        SCOPED_TRACE(c.name.value_or("(none)").toStdString());
        EXPECT_EQ(dashboard_variant::tryParse(c.name), c.want);
    }
}

}  // namespace
}  // namespace qrd
