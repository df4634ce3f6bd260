/*
 * Checks the rules behind the sheet's figures and permissions: which hour is current, what loads
 * net to, how plans, breaks and stops fall on an hour, which machines are on a shift and who may
 * still capture. The rules get their times as arguments, so no test depends on the clock. Small
 * builders make the records, and most tests run a table of named cases through one loop, so a
 * failure prints its case. The fixture fixes the local time zone, which lets a test give one
 * moment both as local time and as UTC.
 */
#include "app/modules/logsheet/logsheet_rules.h"

#include <gtest/gtest.h>

#include "support/fixed_tz.h"

namespace qrd {
namespace {

using namespace logsheet_rules;

// 1 June 2026 is a Monday.
Instant L(int d, int h, int mi = 0, int s = 0, int ms = 0, int us = 0) { return Instant::local(2026, 6, d, h, mi, s, ms, us); }

class LogsheetRulesTest : public ::testing::Test {
protected:
    // Being a member, it takes effect before each test body runs, so local instants belong inside
    // the bodies and not at file scope. With it, local 10:00 and 08:00 UTC are the same moment,
    // which the UTC cases below rely on.
    test::FixedTz tz_{"Africa/Johannesburg"};  // two hours ahead of UTC, no clock changes
};

// An hour owns its start but not its end: 10:00 sharp is current in the 10:00 hour, and 11:00
// sharp has left it.
TEST_F(LogsheetRulesTest, HourStateAtTheEdgesOfAnHour) {
    const Instant hour = L(2, 10);
    struct Case {
        const char* name;
        Instant now;
        HourState state;
    };
    const Case cases[] = {
        {"a microsecond before the start", L(2, 9, 59, 59, 999, 999), HourState::upcoming},
        {"exactly the start", L(2, 10), HourState::current},
        {"the start held in UTC", Instant::utc(2026, 6, 2, 8), HourState::current},
        {"a microsecond before the end", L(2, 10, 59, 59, 999, 999), HourState::current},
        {"exactly the end", L(2, 11), HourState::elapsed},
        {"a day later", L(3, 10), HourState::elapsed},
    };
    for (const auto& c : cases) EXPECT_EQ(hourStateAt(hour, c.now), c.state) << c.name;
    EXPECT_EQ(enumText(HourState::current), "HourState.current");
    EXPECT_EQ(enumText(PlanStanding::onPlan), "PlanStanding.onPlan");
}

TEST_F(LogsheetRulesTest, HourFloorGivesTheLocalClockHour) {
    // Minutes, seconds and fractions are all dropped, so the last microsecond before 11:00 still
    // gives 10:00.
    EXPECT_EQ(hourFloor(L(2, 10, 59, 59, 999, 999)), L(2, 10));
    EXPECT_TRUE(hourFloor(L(2, 10, 59)).isLocal());
    // A UTC value floors to the local hour of the same moment.
    EXPECT_EQ(hourFloor(Instant::utc(2026, 6, 2, 8, 30)), L(2, 10));
    EXPECT_EQ(logsheet_rules::detail::hhmm(L(2, 7, 5)), "07:05");
    EXPECT_EQ(logsheet_rules::detail::hhmm(Instant::utc(2026, 6, 2, 23, 59)), "23:59");  // its own fields, no conversion
}

// The id is only the truck and the load count, so repeated loads of T1 all get "T11". The table
// below expects three such rows to count as three, so netting must not fold rows by id.
ProductionTransaction row(const QString& truck, const Instant& hour, TransactionKind kind, qint64 loads) {
    return {.id = truck + QString::number(loads), .hourSlot = hour, .truckId = truck, .kind = kind, .loads = loads};
}

// The next number is the net plus one, with a net below zero taken as zero. Three loads and a
// reversal net 2, so number 3 is given out again; a lone reversal nets -1 and the next number is
// still 1.
TEST_F(LogsheetRulesTest, NetLoadsAndTheNextLoadNumber) {
    const Instant hour = L(2, 10);
    // A default argument may not use the local variable hour, so the same instant is written out
    // again.
    const auto load = [&](const Instant& h = L(2, 10)) { return row("T1", h, TransactionKind::load, 1); };
    const auto reversal = row("T1", hour, TransactionKind::reversal, -1);
    struct Case {
        const char* name;
        QList<ProductionTransaction> rows;
        qint64 net;
        qint64 next;
    };
    const Case cases[] = {
        {"no rows", {}, 0, 1},
        {"three loads", {load(), load(), load()}, 3, 4},
        {"three loads and a reversal", {load(), load(), load(), reversal}, 2, 3},
        {"a correction of +2", {load(), row("T1", hour, TransactionKind::correction, 2)}, 3, 4},
        {"a reversal without a load nets below 0", {reversal}, -1, 1},
        {"a correction to exactly 0", {load(), row("T1", hour, TransactionKind::correction, -1)}, 0, 1},
        {"the hour held in UTC counts", {load(Instant::utc(2026, 6, 2, 8))}, 1, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(netLoads(c.rows), c.net) << c.name;
        // netLoads adds up whatever rows it is given, while nextLoadNumber first keeps those of
        // the truck and hour asked for. The hour is matched as a moment, so a row held at 08:00
        // UTC counts for local 10:00.
        EXPECT_EQ(nextLoadNumber(c.rows, hour, "T1"), c.next) << c.name;
    }
    // Another truck's rows and another hour's rows do not count.
    const QList<ProductionTransaction> others{row("T2", hour, TransactionKind::load, 1), load(L(2, 11))};
    // One row fails on the truck and the other on the hour, which leaves a net of 0 and number 1.
    EXPECT_EQ(nextLoadNumber(others, hour, "T1"), 1);
}

TEST_F(LogsheetRulesTest, SomeRowsOfAListNetOnlyThoseRowsInTheirOrder) {
    const Instant hour = L(2, 10);
    // The factor is set afterwards because row leaves it at its default.
    auto factored = [&](TransactionKind kind, qint64 loads, double factor) {
        auto t = row("T1", hour, kind, loads);
        t.factor = factor;
        return t;
    };
    const QList<ProductionTransaction> all{factored(TransactionKind::load, 1, 14.5),
                                           factored(TransactionKind::correction, 5, 10),
                                           factored(TransactionKind::reversal, -1, 14.5),
                                           factored(TransactionKind::load, 1, 0.25)};
    // The numbers are positions in the list: the load with factor 0.25, the first load, then the
    // reversal. The correction at position 1 is left out.
    const TxRows picked(all, {3, 0, 2});
    ASSERT_EQ(picked.size(), 3);
    EXPECT_EQ(picked.first().factor, 0.25) << "in the order given";
    EXPECT_EQ(picked.last().kind, TransactionKind::reversal);
    EXPECT_EQ(netLoads(picked), 1);
    // Each row adds loads times factor: 0.25 + 14.5 - 14.5 leaves 0.25.
    EXPECT_DOUBLE_EQ(netBcm(picked), 0.25);
    EXPECT_EQ(netLoads(all), 6) << "a whole list is its own rows";
    // The correction brings in 5 times 10, and the first load and the reversal cancel out, so 50 +
    // 0.25 is left.
    EXPECT_DOUBLE_EQ(netBcm(all), 50.25);
    const QList<ProductionTransaction> copies = picked.toList();
    ASSERT_EQ(copies.size(), 3);
    // The list keeps the picked order, so its second entry is the first row of the source.
    EXPECT_EQ(copies[1], all[0]);
    // An empty choice of positions means no rows, not the whole list.
    EXPECT_TRUE(TxRows(all, {}).isEmpty());
    EXPECT_TRUE(TxRows().isEmpty());
}

TEST_F(LogsheetRulesTest, ReversalCopiesTheLoadAndTakesTheRestAsPassed) {
    // The load also carries values that its reversal must not inherit: a bcm, a reason, an end
    // date with its reason and a creation time. They are filled in so that copying one by mistake
    // would break the comparison.
    const ProductionTransaction load{.id = "load-1", .orgId = "org", .siteId = "site", .shiftId = "shift",
                                     .lineId = "line", .hourSlot = L(2, 10), .excavatorId = "EX1",
                                     .truckId = "T1", .materialId = "coal", .kind = TransactionKind::load,
                                     .loadNumber = 4, .loads = 1, .factor = 12.5, .bcm = 13.0,
                                     .reason = QString("typo"), .capturedBy = "u1",
                                     .capturedAt = Instant::utc(2026, 6, 2, 8, 10), .deviceId = QString("dev-1"),
                                     .endDate = Instant::utc(2026, 6, 2, 9), .endReason = QString("gone"),
                                     .createdAt = Instant::utc(2026, 6, 2, 8, 10)};
    const Instant at = Instant::utc(2026, 6, 2, 8, 20);
    // Place, hour, machines, material and factor come from the load. The kind and the load count
    // of -1 mark the reversal, while the id, number 3, time, user and device are the ones passed
    // in.
    const ProductionTransaction expected{.id = "rev-1", .orgId = "org", .siteId = "site", .shiftId = "shift",
                                         .lineId = "line", .hourSlot = L(2, 10), .excavatorId = "EX1",
                                         .truckId = "T1", .materialId = "coal", .kind = TransactionKind::reversal,
                                         .loadNumber = 3, .loads = -1, .factor = 12.5, .capturedBy = "u2",
                                         .capturedAt = at, .deviceId = QString("dev-2")};
    EXPECT_EQ(reversalOf(load, at, "u2", QString("dev-2"), "rev-1", 3), expected);
}

// The first part of a share is the shift's own figure or, without one, half the day: 1200 gives
// 600. The second part is set for the night shift only and is the day's plan less what the other
// shift delivered: 1200 - 500 = 700. It stops at 0, so a delivery of 1500 does not give -300. An
// own figure of 400 changes the first part and leaves the 700 as it was.
TEST_F(LogsheetRulesTest, ShiftShareForBothKinds) {
    struct Case {
        const char* name;
        ShiftKind kind;
        std::optional<double> shiftFigure;
        double day, other;
        ShiftShare share;
    };
    const Case cases[] = {
        {"day shift with its own figure", ShiftKind::day, 700.0, 1200, 300, {700, std::nullopt}},
        {"day shift takes half the day", ShiftKind::day, std::nullopt, 1200, 300, {600, std::nullopt}},
        {"night shift: what the day shift left", ShiftKind::night, std::nullopt, 1200, 500, {600, 700.0}},
        {"night shift with its own figure", ShiftKind::night, 400.0, 1200, 500, {400, 700.0}},
        {"the day shift delivered more than the day", ShiftKind::night, std::nullopt, 1200, 1500, {600, 0.0}},
    };
    for (const auto& c : cases) EXPECT_EQ(shiftShare(c.kind, c.shiftFigure, c.day, c.other), c.share) << c.name;
}

// With no target, or one at or below zero, there is nothing to grade against. Reaching the target
// is on plan, and 900 of 1000 is still close while 899.9 is behind, so the lower edge at nine
// tenths is included.
TEST_F(LogsheetRulesTest, PlanStandingGradesByOneRule) {
    struct Case {
        double actual;
        std::optional<double> target;
        PlanStanding standing;
    };
    const Case cases[] = {
        {500, std::nullopt, PlanStanding::none}, {500, 0.0, PlanStanding::none},
        {500, -10.0, PlanStanding::none},        {1000, 1000.0, PlanStanding::onPlan},
        {1200, 1000.0, PlanStanding::onPlan},    {900, 1000.0, PlanStanding::close},
        {899.9, 1000.0, PlanStanding::behind},   {0, 1000.0, PlanStanding::behind},
    };
    for (const auto& c : cases) EXPECT_EQ(planStandingOf(c.actual, c.target), c.standing) << c.actual;
}

// The start is counted in minutes from midnight, so 600 is 10:00. The days are a bit mask.
SiteBreak breakAt(int startMinute, int minutes, int days) {
    return {.id = QString::number(startMinute), .startMinute = startMinute, .minutes = minutes, .days = days};
}

// Bit 0 is Monday and each later day takes the next bit, so the seven low bits together, 0x7f,
// mean every day.
constexpr int kMonday = 1 << 0;
constexpr int kTuesday = 1 << 1;
constexpr int kEveryDay = 0x7f;

TEST_F(LogsheetRulesTest, BreakMinutesOfAnHour) {
    // The masks below only make sense if 1 June 2026 is a Monday, which Qt numbers 1, so that is
    // checked before the table is trusted.
    ASSERT_EQ(QDate(2026, 6, 1).dayOfWeek(), 1);
    const ShiftSpec spec;  // day starts at 06:00
    const SiteBreak lateMonday = breakAt(23 * 60 + 45, 30, kMonday);
    // A break's day is the production day, which runs from 06:00 to 06:00. Monday's 02:00 break
    // therefore falls on the calendar's Tuesday, 2 June.
    const SiteBreak twoAm = breakAt(2 * 60, 30, kMonday);
    struct Case {
        const char* name;
        QList<SiteBreak> breaks;
        Instant hour;
        int minutes;
    };
    // Breaks are clipped to the hour and merged before they are counted. 10:00 to 10:30 and 10:15
    // to 10:45 give 45 minutes, not 60, and a break from 09:50 to 11:20 fills the 10:00 hour with
    // 60. The late Monday break runs from 23:45 to 00:15 and gives 15 minutes to the hour on each
    // side of midnight.
    const Case cases[] = {
        {"across midnight: Monday's last hour", {lateMonday}, L(1, 23), 15},
        {"across midnight: Tuesday's first hour, from the day before", {lateMonday}, L(2, 0), 15},
        {"Tuesday's own 23:45 break is not on", {lateMonday}, L(2, 23), 0},
        {"Wednesday's first hour is Tuesday's break", {lateMonday}, L(3, 0), 0},
        {"02:00 on Tuesday belongs to Monday's production day", {twoAm}, L(2, 2), 30},
        {"02:00 on Monday belongs to Sunday's", {twoAm}, L(1, 2), 0},
        {"Tuesday's bit does not open Tuesday 02:00", {breakAt(2 * 60, 30, kTuesday)}, L(2, 2), 0},
        {"overlapping breaks count once", {breakAt(600, 30, kEveryDay), breakAt(615, 30, kEveryDay)}, L(1, 10), 45},
        {"touching breaks", {breakAt(600, 20, kEveryDay), breakAt(620, 20, kEveryDay)}, L(1, 10), 40},
        {"one inside another", {breakAt(600, 50, kEveryDay), breakAt(610, 10, kEveryDay)}, L(1, 10), 50},
        {"a break longer than the hour", {breakAt(590, 90, kEveryDay)}, L(1, 10), 60},
        {"no breaks", {}, L(1, 10), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(breakMinutesOf(c.breaks, c.hour, spec), c.minutes) << c.name;

    // A span holds the first and last minute within the hour asked for, not within the day, so the
    // same break reads 0 to 15 here and 45 to 60 in the hour before.
    EXPECT_EQ(logsheet_rules::detail::breakSpansInHour(lateMonday, L(2, 0), spec), (QList<BreakSpan>{{0, 15}}));
    EXPECT_EQ(logsheet_rules::detail::breakSpansInHour(lateMonday, L(1, 23), spec), (QList<BreakSpan>{{45, 60}}));
    // A break every day across midnight: the midnight hour holds yesterday's tail only.
    EXPECT_EQ(logsheet_rules::detail::breakSpansInHour(breakAt(23 * 60 + 50, 20, kEveryDay), L(2, 0), spec),
              (QList<BreakSpan>{{0, 10}}));
}

// No machine means that the whole site stands, and no end time means that the stop is still open.
Downtime stop(const QString& id, std::optional<QString> machine, const Instant& from,
              std::optional<Instant> to = std::nullopt, const QString& site = "site") {
    return {.id = id, .siteId = site, .machineId = std::move(machine), .stoppedAt = from, .resumedAt = to};
}

TEST_F(LogsheetRulesTest, StopConflicts) {
    // At 10:30 the current hour is 10:00, so the cases at 08:00 and 09:00 test earlier hours.
    const Instant now = L(2, 10, 30);
    const Instant floor = L(1, 18);  // start of the shift before the one shown
    struct Case {
        const char* name;
        Downtime stop;
        Instant hour;
        bool conflicts;
        bool open;
    };
    // An open stop blocks the current hour even if it began within it, as at 10:10. An earlier
    // hour is blocked only when the stop covers all of it: one from 08:00 to 09:00 does, one
    // ending at 08:59 does not. A stop that began before the floor is passed over even while it is
    // open, and one that began exactly at the floor counts.
    const Case cases[] = {
        {"a whole-site stop, open, in the current hour", stop("s", std::nullopt, L(2, 10, 10)), L(2, 10), true, true},
        {"the machine's open stop in the current hour", stop("s", "EX1", L(2, 10, 10)), L(2, 10), true, true},
        {"another machine's stop", stop("s", "EX2", L(2, 9)), L(2, 10), false, false},
        {"another site's stop", stop("s", std::nullopt, L(2, 9), std::nullopt, "other"), L(2, 10), false, false},
        {"an open stop for an earlier hour it did not cover", stop("s", "EX1", L(2, 9, 30)), L(2, 9), false, false},
        {"an open stop covering an earlier hour", stop("s", "EX1", L(2, 8)), L(2, 9), true, false},
        {"a resumed stop covering the hour exactly", stop("s", "EX1", L(2, 8), L(2, 9)), L(2, 8), true, false},
        {"a resumed stop covering part of the hour", stop("s", "EX1", L(2, 8), L(2, 8, 59)), L(2, 8), false, false},
        {"a resumed stop in the current hour", stop("s", "EX1", L(2, 10), L(2, 10, 20)), L(2, 10), false, false},
        {"an open stop that began before floor", stop("s", "EX1", L(1, 17, 59)), L(2, 10), false, false},
        {"a stop that began exactly at floor", stop("s", "EX1", L(1, 18)), L(2, 9), true, false},
        {"a stop held in UTC", stop("s", "EX1", Instant::utc(2026, 6, 2, 6)), L(2, 8), true, false},
    };
    for (const auto& c : cases) {
        const auto conflict = stopConflictIn(c.hour, "EX1", now, floor, "site", {c.stop});
        // Stops the test on a mismatch, because the lines below read through the optional.
        ASSERT_EQ(conflict.has_value(), c.conflicts) << c.name;
        if (!conflict) continue;
        // This flag tells that an open stop blocks the current hour. It is false for a stop that
        // blocks an earlier hour by covering it, even if that stop has not been resumed.
        EXPECT_EQ(conflict->open, c.open) << c.name;
        EXPECT_EQ(conflict->stop, c.stop) << c.name;
        EXPECT_EQ(conflict->hour, c.hour) << c.name;
        // The machine reported is the one asked about, also for the whole-site stop, which names
        // none itself.
        EXPECT_EQ(conflict->machineId, "EX1") << c.name;
    }

    // In the current hour an open stop wins over a covering one listed before
    // it; for an earlier hour only covering counts. A whole-site stop stands
    // against every machine.
    const QList<Downtime> both{stop("cover", "EX1", L(2, 8), L(2, 12)), stop("open", std::nullopt, L(2, 10, 5))};
    EXPECT_EQ(stopConflictIn(L(2, 10), "EX1", now, floor, "site", both)->stop.id, "open");
    EXPECT_EQ(stopConflictIn(L(2, 9), "EX1", now, floor, "site", both)->stop.id, "cover");
    const auto other = stopConflictIn(L(2, 10), "DZ9", now, floor, "site", both);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->stop.id, "open");
    EXPECT_TRUE(other->open);
    EXPECT_EQ(other->machineId, "DZ9");
}

TEST_F(LogsheetRulesTest, StopCoveringAnHourHasNoFloor) {
    // The old stop began on 1 June at 06:00, twelve hours before the floor used in the test above,
    // and must still be found.
    const QList<Downtime> stops{stop("short", "EX1", L(2, 8, 30), L(2, 9, 30)), stop("old", std::nullopt, L(1, 6))};
    // The short stop ends at 09:30 and so does not cover the 09:00 hour. The old one is open and
    // counts as lasting until the first argument, 10:00, which is just enough.
    EXPECT_EQ(stopCoveringHour(L(2, 10), L(2, 9), "EX1", "site", stops)->id, "old");
    EXPECT_FALSE(stopCoveringHour(L(2, 9, 59), L(2, 9), "EX1", "site", stops));  // open: only until asOf
    EXPECT_FALSE(stopCoveringHour(L(2, 10), L(2, 9), "EX1", "other", stops));
    // With an open stop, the hour has to be over by the first argument. A stop beginning exactly
    // at 11:00 covers that hour when asked at 12:00.
    EXPECT_EQ(stopCoveringHour(L(2, 12), L(2, 11), "EX1", "site", {stops.first(), stop("mine", "EX1", L(2, 11))})->id,
              "mine");
}

TEST_F(LogsheetRulesTest, ResumingAStop) {
    // 08:00 UTC is 10:00 local, so a resume at local 09:00 comes before the stop, and one at local
    // 11:00 is an hour after it.
    Downtime s = stop("s", "EX1", Instant::utc(2026, 6, 2, 8));
    s.resolution = QString("old note");
    s.description = "Hydraulic hose";
    EXPECT_EQ(resumeInstant(s, L(2, 9)), Instant::utc(2026, 6, 2, 8));  // before the stop: its start
    // The time is passed in as local but handed back in UTC, so local 11:00 becomes 09:00 UTC.
    EXPECT_TRUE(resumeInstant(s, L(2, 11)).isUtc());
    EXPECT_EQ(resumeInstant(s, L(2, 11)), Instant::utc(2026, 6, 2, 9));

    // Starts from the stop itself and changes only what a resume may change, so a change to any
    // other field, such as the description, would show up.
    Downtime expected = s;
    expected.resumedAt = Instant::utc(2026, 6, 2, 9);
    expected.resumedBy = QString("u1");
    // A note of blanks counts as no note, and in both cases the old resolution stays. A real note
    // replaces it, with the spaces around it trimmed.
    EXPECT_EQ(resumedCopy(s, L(2, 11), "u1", QString("   ")), expected);
    EXPECT_EQ(resumedCopy(s, L(2, 11), "u1", std::nullopt), expected);
    expected.resolution = QString("New hose");
    EXPECT_EQ(resumedCopy(s, L(2, 11), "u1", QString("  New hose ")), expected);
}

TEST_F(LogsheetRulesTest, MissingRunsGroupConsecutiveHours) {
    EXPECT_TRUE(missingRuns({}).isEmpty());
    // A run ends where its last hour ends, so 08:00 and 09:00 give 08:00 to 10:00, and a lone
    // 11:00 gives 11:00 to 12:00.
    EXPECT_EQ(missingRuns({L(2, 8), L(2, 9), L(2, 11)}), (QList<HourRun>{{L(2, 8), L(2, 10)}, {L(2, 11), L(2, 12)}}));
    EXPECT_EQ(missingRuns({L(2, 23), L(3, 0)}), (QList<HourRun>{{L(2, 23), L(3, 1)}}));
    // The same moment held in UTC does not continue a local run.
    EXPECT_EQ(missingRuns({L(2, 8), Instant::utc(2026, 6, 2, 7)}).size(), 2);
}

// The last argument names the machine that ended the line. It can be the truck or the unit, and
// the roster treats the two differently.
LogsheetLine line(const QString& shift, const QString& unit, const QString& truck,
                  std::optional<QString> endMachine = std::nullopt) {
    return {.id = unit + truck, .shiftId = shift, .excavatorId = unit, .truckId = truck, .endMachineId = endMachine};
}

MachineMeterReading opening(const QString& id, const QString& shift, const QString& machine,
                            std::optional<QString> supersedes = std::nullopt, MeterKind kind = MeterKind::opening) {
    return {.id = id, .shiftId = shift, .machineId = machine, .kind = kind, .supersedes = supersedes};
}

TEST_F(LogsheetRulesTest, RostersWithEndedLines) {
    // For shift S the opening readings still in force are those of DZ1, EX9 and EX1, in that
    // order, and each roster for S below starts from them. The closing reading of GR1 and the
    // reading from the other shift add nothing.
    const QList<MachineMeterReading> readings{
        opening("r1", "S", "DZ1"),
        opening("r2", "S", "EX9"),                   // superseded below
        opening("r3", "S", "EX9", QString("r2")),    // live again through the correction
        opening("r4", "S", "GR1", std::nullopt, MeterKind::closing),
        opening("r5", "other", "LV1"),
        opening("r6", "S", "EX1"),                   // read, then taken off its lines
    };
    struct Case {
        const char* name;
        QList<LogsheetLine> live;
        QList<LogsheetLine> ended;
        QStringList roster;
    };
    // Live lines add their unit and then their truck, skipping machines already listed. An ended
    // line adds neither. If the unit itself ended the line, that unit is also taken out despite
    // its opening reading, which is how EX1 drops out while T1 stays through its live line with
    // EX2.
    const Case cases[] = {
        {"readings and live lines in order", {line("S", "EX2", "T1")}, {}, {"DZ1", "EX9", "EX1", "EX2", "T1"}},
        {"a truck that left: its unit stays",
         {},
         {line("S", "EX2", "T1", QString("T1"))},
         {"DZ1", "EX9", "EX1"}},
        {"a truck that left while its unit works on", {line("S", "EX2", "T2")}, {line("S", "EX2", "T1", QString("T1"))},
         {"DZ1", "EX9", "EX1", "EX2", "T2"}},
        {"a unit taken off leaves even with an opening reading",
         {line("S", "EX2", "T1")},
         {line("S", "EX1", "T1", QString("EX1"))},
         {"DZ1", "EX9", "EX2", "T1"}},
        {"an ended line of another shift changes nothing", {}, {line("other", "EX1", "T1")}, {"DZ1", "EX9", "EX1"}},
    };
    for (const auto& c : cases) EXPECT_EQ(rosterOf(c.live, readings, c.ended, "S"), c.roster) << c.name;

    // Builds a roster for each shift id asked for. The other shift has only its own reading of
    // LV1, and S gets the same five machines as the first case above.
    const auto both = rostersOf({line("S", "EX2", "T1")}, readings, {}, {"other", "S"});
    EXPECT_EQ(both.value("other"), QStringList{"LV1"});
    EXPECT_EQ(both.value("S").size(), 5);
    // Lines and readings alone create no entries; with no shift ids the result is empty.
    EXPECT_TRUE(rostersOf({line("S", "EX2", "T1")}, readings, {}, {}).isEmpty());
}

// The status name serves as the id, and the window is 06:00 to 18:00 on 2 June unless a test
// passes its own.
Shift shiftWith(ShiftStatus status, const Instant& from = L(2, 6), const Instant& to = L(2, 18)) {
    return {.id = enumName(status), .startsAt = from, .endsAt = to, .status = status};
}

TEST_F(LogsheetRulesTest, ShiftAcceptance) {
    struct Case {
        std::optional<ShiftStatus> status;
        bool capturer;  // accepts capture without the approve right
        bool approver;
        bool capturerCorrects;
    };
    // The approve right lets capture go on while a shift awaits approval, but not once it is
    // approved or closed. Without that right, correcting is possible in the same states as
    // capturing.
    const Case cases[] = {
        {std::nullopt, false, false, false},
        {ShiftStatus::open, true, true, true},
        {ShiftStatus::in_progress, true, true, true},
        {ShiftStatus::pending_approval, false, true, false},
        {ShiftStatus::approved, false, false, false},
        {ShiftStatus::closed, false, false, false},
    };
    for (const auto& c : cases) {
        const std::optional<Shift> s = c.status ? std::optional(shiftWith(*c.status)) : std::nullopt;
        const QString name = c.status ? enumName(*c.status) : QStringLiteral("no shift");
        EXPECT_EQ(shiftAcceptsCaptureFor(s, false), c.capturer) << name.toStdString();
        EXPECT_EQ(shiftAcceptsCaptureFor(s, true), c.approver) << name.toStdString();
        EXPECT_EQ(mayCorrectShiftFor(s, false), c.capturerCorrects) << name.toStdString();
        // Needs no column in the table, because with the approve right correcting is allowed in
        // every case, even when there is no shift.
        EXPECT_TRUE(mayCorrectShiftFor(s, true)) << name.toStdString();
    }
}

TEST_F(LogsheetRulesTest, OverlappingShiftRecordsMustAllAcceptCapture) {
    // The two windows, 06:00 to 18:00 and 05:00 to 17:00, overlap, and both statuses accept
    // capture.
    const QList<Shift> open{shiftWith(ShiftStatus::open), shiftWith(ShiftStatus::in_progress, L(2, 5), L(2, 17))};
    EXPECT_TRUE(shiftAtAcceptsCaptureFor(open, L(2, 10), false));
    EXPECT_TRUE(shiftAtAcceptsCaptureFor(open, L(2, 6), false));     // a start counts
    EXPECT_FALSE(shiftAtAcceptsCaptureFor(open, L(2, 18), false));   // an end does not
    // With no shift at that time nothing accepts capture, and the approve right does not change
    // that.
    EXPECT_FALSE(shiftAtAcceptsCaptureFor({}, L(2, 10), true));

    QList<Shift> oneApproved = open;
    // Runs from 09:00 to 21:00, so at 10:00 three records overlap and this one is enough to
    // refuse, even for an approver. At 08:00 only the other two apply.
    oneApproved.append(shiftWith(ShiftStatus::approved, L(2, 9), L(2, 21)));
    EXPECT_FALSE(shiftAtAcceptsCaptureFor(oneApproved, L(2, 10), true));
    EXPECT_TRUE(shiftAtAcceptsCaptureFor(oneApproved, L(2, 8), true));  // the approved one has not begun
}

}  // namespace
}  // namespace qrd
