/*
 * Checks the arithmetic that turns plans, stops, meter readings and production rows into the
 * figures of an hour, a shift and a day. Small builders make the records, with dates in June 2026,
 * and the fixture sets the local zone to Johannesburg, two hours ahead of UTC, because days and
 * hours are judged in local time. Several tests mix UTC and local instants on purpose, to show
 * that the same moment or the same stored date is recognised in either form. Hour summaries are
 * tested first as results and then serve as input for the owed hours and the shift summary.
 */
#include "app/modules/logsheet/pace_math.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/fixed_tz.h"

namespace qrd {

// Has to stay in the namespace of DayPlanFigures for GoogleTest to find it. A missing figure
// prints as a dash, which keeps it apart from a figure of 0 in a failure message.
void PrintTo(const DayPlanFigures& f, std::ostream* os) {
    const auto show = [](std::optional<double> v) { return v ? std::to_string(*v) : std::string("-"); };
    *os << enumText(f.source).toStdString() << " capacity " << show(f.capacity) << " target " << show(f.target)
        << " hourly " << show(f.hourly) << " dueNow " << show(f.dueNow);
}

namespace {

using namespace pace_math;

// L makes an Instant for the records and Q a QDateTime for the bounds of a ShiftWindow. Both are
// read in the local zone, so they belong inside tests of the fixture below, where that zone is
// set.
Instant L(int d, int h, int mi = 0, int s = 0) { return Instant::local(2026, 6, d, h, mi, s); }
QDateTime Q(int d, int h, int mi = 0) { return QDateTime(QDate(2026, 6, d), QTime(h, mi), Qt::LocalTime); }

class PaceMathTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so the zone is set before the body runs.
    // Johannesburg has no summer time: 04:00 UTC is 06:00 here.
    test::FixedTz tz_{"Africa/Johannesburg"};
};

// New York is four hours behind UTC in June, so midnight UTC falls on the evening before. A plain
// conversion to local time would move a stored date back by a day, which a zone east of Greenwich
// would not show.
TEST_F(PaceMathTest, CalendarDayWestOfGreenwich) {
    test::FixedTz west("America/New_York");
    // A stored date keeps its own date in every zone.
    EXPECT_EQ(calendarDayOf(Instant::utc(2026, 6, 2)), Instant::local(2026, 6, 2));
    // A millisecond later it is an instant like any other: 1 June, 20:00 in New York.
    EXPECT_EQ(calendarDayOf(Instant::utc(2026, 6, 2, 0, 0, 0, 1)), Instant::local(2026, 6, 1));
    // One microsecond past midnight is enough to make it an ordinary instant, so the check for a
    // stored date must look at the full precision.
    EXPECT_EQ(calendarDayOf(Instant::utc(2026, 6, 2, 0, 0, 0, 0, 1)), Instant::local(2026, 6, 1));
    EXPECT_EQ(calendarDayOf(Instant::local(2026, 6, 2, 23, 59)), Instant::local(2026, 6, 2));
    // The day comes back as a local instant even when it was given in UTC.
    EXPECT_TRUE(calendarDayOf(Instant::utc(2026, 6, 2)).isLocal());
    // The same rule decides here: midnight UTC stands for 2 June itself, while 01:00 UTC is 21:00
    // on 1 June in New York and so belongs to another day.
    EXPECT_TRUE(sameLocalDay(Instant::utc(2026, 6, 2), Instant::local(2026, 6, 2, 21)));
    EXPECT_FALSE(sameLocalDay(Instant::utc(2026, 6, 2, 1), Instant::local(2026, 6, 2, 21)));
}

// The start hour is taken off before the date is read: 05:59 on the 2nd less six hours is 23:59 on
// the 1st, while 06:00 gives midnight of the 2nd and stays on that day.
TEST_F(PaceMathTest, ProductionDayOfTakesTheHoursOff) {
    EXPECT_EQ(productionDayOf(L(2, 5, 59), 6), L(1, 0));
    EXPECT_EQ(productionDayOf(L(2, 6), 6), L(2, 0));
    EXPECT_EQ(productionDayOf(Instant::utc(2026, 6, 2, 4), 6), L(2, 0));  // 06:00 local
}

ProductionPlan plan(const QString& id, const QString& material, const Instant& date, double bcm,
                    PlanScope scope = PlanScope::both, const QString& site = "site") {
    return {.id = id, .siteId = site, .materialId = material, .planDate = date, .plannedBcm = bcm, .shiftScope = scope};
}

// A key is made of day, material and scope within the site asked for. The first row of a key wins
// and the rows keep their order. Plan dates are midnights in UTC while the days are local
// midnights, so the two must be matched by calendar day and not by instant.
TEST_F(PaceMathTest, PlanRowsForKeepTheFirstOfEachKey) {
    const Instant june2 = Instant::utc(2026, 6, 2);
    const QList<ProductionPlan> plans{
        plan("a", "coal", june2, 1000),
        plan("b", "coal", june2, 2000),                       // same key: ignored
        plan("c", "coal", june2, 500, PlanScope::night),      // another scope
        plan("d", "waste", june2, 300),
        plan("e", "coal", june2, 900, PlanScope::both, "other"),
        plan("f", "coal", Instant::utc(2026, 6, 4), 100),     // not one of the days
        plan("g", "coal", Instant::utc(2026, 6, 3), 700),
    };
    const QList<Instant> days{L(2, 0), L(3, 0)};
    QStringList ids;
    for (const auto& p : planRowsFor(plans, days, "site")) ids << p.id;
    EXPECT_EQ(ids, (QStringList{"a", "c", "d", "g"}));

    // The time of day is ignored, so 14:00 on the 2nd meets the row filed for that date. Scopes
    // are compared as they are: a row for both shifts does not take the key of the day shift.
    EXPECT_TRUE(planKeyTaken(plans, plan("x", "coal", L(2, 14), 1)));
    EXPECT_FALSE(planKeyTaken(plans, plan("x", "coal", L(2, 14), 1, PlanScope::day)));
    EXPECT_FALSE(planKeyTaken(plans, plan("x", "coal", L(5, 14), 1)));

    // The sum does no filtering: the repeated key, the other site and every date count, which
    // makes 5200 for coal. A stream without plans reads as 0.
    const PlannedStreams streams = plannedPerStream(plans);
    EXPECT_EQ(streams.keys(), (QStringList{"coal", "waste"}));
    EXPECT_EQ(streams.value("coal"), 1000 + 2000 + 500 + 900 + 100 + 700);
    EXPECT_EQ(streams.value("rehandle"), 0);
}

// The key joins id, volume, notes and scope, so an edit to the volume or the notes gives a
// different key. A whole volume keeps one decimal, and absent notes are written as the word null.
TEST_F(PaceMathTest, PlanRevisionKey) {
    ProductionPlan p = plan("p1", "coal", L(2, 0), 1200, PlanScope::night);
    EXPECT_EQ(planRevisionKey(p), "p1:1200.0:null:night");
    p.plannedBcm = 1234.5;
    p.notes = QString("wet");
    EXPECT_EQ(planRevisionKey(p), "p1:1234.5:wet:night");
    p.plannedBcm = 0.1;
    EXPECT_EQ(planRevisionKey(p), "p1:0.1:wet:night");
}

// Without a second instant the stop is still open, as resumedAt stays empty.
Downtime stop(const Instant& from, std::optional<Instant> to = std::nullopt) {
    return {.id = "s", .siteId = "site", .stoppedAt = from, .resumedAt = to};
}

// The window runs from 06:00 to 18:00, and only minutes inside it count.
TEST_F(PaceMathTest, MinutesOfStopsInAWindow) {
    const ShiftWindow window{Q(2, 0), ShiftKind::day, Q(2, 6), Q(2, 18)};
    struct Case {
        const char* name;
        QList<Downtime> stops;
        std::optional<Instant> now;
        qint64 minutes;
    };
    // Overlapping stops are joined before counting: 10:00 to 11:00 with 10:30 to 11:30 gives 90
    // minutes and not 120. A stop of 20 min 30 s and a separate one of 20 min give 40. An open
    // stop ends at now or at the end of the window, whichever is earlier, and counts 0 if now lies
    // before its start.
    const Case cases[] = {
        {"touching stops merge", {stop(L(2, 10), L(2, 10, 30)), stop(L(2, 10, 30), L(2, 11))}, std::nullopt, 60},
        {"runs truncated apart",
         {stop(L(2, 10), L(2, 10, 20, 30)), stop(L(2, 10, 40), L(2, 11))},
         std::nullopt,
         40},
        {"overlaps once", {stop(L(2, 10), L(2, 11)), stop(L(2, 10, 30), L(2, 11, 30))}, std::nullopt, 90},
        {"a stop from before the window", {stop(L(2, 5), L(2, 7))}, std::nullopt, 60},
        {"an open stop until now", {stop(L(2, 10))}, L(2, 10, 45), 45},
        {"an open stop with now before it began", {stop(L(2, 10))}, L(2, 9), 0},
        {"an open stop with now past the end", {stop(L(2, 17))}, L(2, 20), 60},
        {"an open stop without now runs to the end", {stop(L(2, 17))}, std::nullopt, 60},
        {"a stop that ended before the window", {stop(L(2, 4), L(2, 5))}, std::nullopt, 0},
        {"a stop after the window", {stop(L(2, 18), L(2, 19))}, std::nullopt, 0},
        {"no stops", {}, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unionMinutes(c.stops, window, c.now), c.minutes) << c.name;
        // For a single stop both functions must agree. The end of the window takes the place of a
        // missing now, which gives the same figure as an open stop running to the end.
        if (c.stops.size() == 1) {
            EXPECT_EQ(minutesInWindow(c.stops.first(), window, c.now.value_or(L(2, 18))), c.minutes) << c.name;
        }
    }
    // Seconds are cut off, not rounded: 20 min 59 s is still 20.
    EXPECT_EQ(minutesInWindow(stop(L(2, 10), L(2, 10, 20, 59)), window, L(2, 12)), 20);  // truncated
}

MachineMeterReading reading(const QString& id, std::optional<QString> supersedes = std::nullopt,
                            const Instant& at = L(2, 6), MeterKind kind = MeterKind::opening,
                            const QString& machine = "EX1") {
    return {.id = id, .shiftId = "S", .machineId = machine, .kind = kind, .supersedes = supersedes, .capturedAt = at};
}

// A reading is live as long as no other one names it in supersedes. B replaces A and C replaces B,
// so C alone is left of that chain.
TEST_F(PaceMathTest, LiveReadingsAndTheLatest) {
    const QList<MachineMeterReading> chain{reading("A"), reading("B", QString("A")), reading("C", QString("B")),
                                           reading("D", QString(""))};
    QStringList live;
    for (const auto& r : liveReadingsOf(chain)) live << r.id;
    EXPECT_EQ(live, (QStringList{"C", "D"}));

    // The latest capture time wins, not the place in the list: older comes after the two ties and
    // still loses. Of two readings taken at the same time the later row wins. The rows at 09:00
    // are later still, but differ in kind or machine.
    const QList<MachineMeterReading> rows{reading("early", std::nullopt, L(2, 6)), reading("tie1", std::nullopt, L(2, 7)),
                                          reading("tie2", std::nullopt, L(2, 7)), reading("older", std::nullopt, L(2, 6, 30)),
                                          reading("closing", std::nullopt, L(2, 9), MeterKind::closing),
                                          reading("other", std::nullopt, L(2, 9), MeterKind::opening, "EX2")};
    EXPECT_EQ(pace_math::detail::latestFor("S", "EX1", MeterKind::opening, rows)->id, "tie2");
    EXPECT_EQ(pace_math::detail::latestFor("S", "EX1", MeterKind::closing, rows)->id, "closing");
    // Without a match the result is empty; neither another kind nor another shift is used instead.
    EXPECT_FALSE(pace_math::detail::latestFor("S", "EX1", MeterKind::interim, rows));
    EXPECT_FALSE(pace_math::detail::latestFor("T", "EX1", MeterKind::opening, rows));
}

// The factor is the volume of one load; a bcm given here takes the place of loads times factor.
ProductionTransaction tx(TransactionKind kind, qint64 loads, double factor, std::optional<double> bcm = std::nullopt) {
    return {.kind = kind, .loads = loads, .factor = factor, .bcm = bcm};
}

// Loads are summed with their sign: 1 + 1 - 1 + 2 = 3. The volume is 10 + 10 - 10 + 25 = 35,
// because the correction brings its own 25.0 in place of 2 × 10.
TEST_F(PaceMathTest, HourSummaryOfItsRows) {
    const QList<ProductionTransaction> rows{tx(TransactionKind::load, 1, 10), tx(TransactionKind::load, 1, 10),
                                            tx(TransactionKind::reversal, -1, 10),
                                            tx(TransactionKind::correction, 2, 10, 25.0)};
    const HourSummary h = hourSummaryOf(5, L(2, 10), 300.0, rows, true, HourState::current);
    EXPECT_EQ(h, (HourSummary{L(2, 10), true, HourState::current, 3, 35.0, 300.0, true, false, 5}));

    // A stood row marks the hour as stood but does not count as a capture.
    const HourSummary stood = hourSummaryOf(0, L(2, 11), std::nullopt, {tx(TransactionKind::stood, 0, 10)}, false,
                                            HourState::elapsed);
    EXPECT_TRUE(stood.stood);
    EXPECT_FALSE(stood.captured);
}

// Loads other than 0 always set captured. The separate flag is for an hour whose rows cancel out,
// which has captures but a load count of 0.
HourSummary hour(int h, HourState state, qint64 loads = 0, bool stood = false, int breakMinutes = 0,
                 bool captured = false) {
    return {.hour = L(2, h), .hasShift = true, .state = state, .loads = loads, .bcm = loads * 10.0,
            .target = 100.0, .captured = captured || loads != 0, .stood = stood, .breakMinutes = breakMinutes};
}

// An hour is owed once it has elapsed with no loads left and no stood row, break or stop to
// explain it.
TEST_F(PaceMathTest, OwedHours) {
    using H = HourState;
    // The 09:00 hour is put first on purpose: the owed hours must come back in order of time, not
    // in the order given.
    const QList<HourSummary> hours{
        hour(9, H::elapsed),                       // owed
        hour(6, H::elapsed, 4),                    // loads
        hour(7, H::elapsed, 0, false, 0, true),    // loads all taken back: owed
        hour(8, H::elapsed, 0, true),              // stood
        hour(10, H::elapsed, 0, false, 30),        // a fatigue break
        hour(11, H::elapsed),                      // covered by a stop
        hour(12, H::current),                      // running: not yet
        hour(13, H::upcoming),
    };
    EXPECT_TRUE(owedHoursOf(hours, false, {}).isEmpty());
    // 09:00 UTC is 11:00 in Johannesburg, so covered hours must be matched as moments, whatever
    // zone they are written in.
    EXPECT_EQ(owedHoursOf(hours, true, {Instant::utc(2026, 6, 2, 9)}), (QList<Instant>{L(2, 7), L(2, 9)}));
    EXPECT_EQ(owedHoursOf(hours, true), (QList<Instant>{L(2, 7), L(2, 9), L(2, 11)}));
    EXPECT_EQ(owedHoursOf({hour(12, H::current)}, true).size(), 0);
}

// dueNow is the hourly figure times the hours reached, the running one included: 100 × 3 = 300. At
// 600 an hour it would be 1800 and is held at the target of 1000.
TEST_F(PaceMathTest, ShiftSummaryOfItsHours) {
    using H = HourState;
    QList<HourSummary> hours{hour(6, H::elapsed, 4), hour(7, H::elapsed), hour(8, H::current, 2),
                             hour(9, H::upcoming), hour(10, H::upcoming)};
    // 05:00 UTC is 07:00 here, the one elapsed hour without loads. Once it is covered nothing is
    // owed; the same hours without this argument owe it.
    const ShiftSummary s = shiftSummaryOf(2000.0, 12, 100.0, hours, 800.0, 1000.0, PlanSource::filed,
                                          {Instant::utc(2026, 6, 2, 5)});
    const ShiftSummary expected{.loads = 6,
                                .bcm = 60,
                                .dueNow = 300,
                                .target = 1000.0,
                                .answered = 3,
                                .reached = 3,
                                .shiftHours = 12,
                                .owedHours = {},  // 07:00 is covered
                                .source = PlanSource::filed,
                                .dayPlan = 2000.0,
                                .stillToHaul = 800.0,
                                .hoursWithLoads = 2};
    EXPECT_EQ(s, expected);
    EXPECT_EQ(shiftSummaryOf(std::nullopt, 12, 100.0, hours, std::nullopt, 1000.0, PlanSource::filed).owedHours,
              (QList<Instant>{L(2, 7)}));
    // dueNow never exceeds the target, and needs both figures.
    EXPECT_EQ(shiftSummaryOf(std::nullopt, 12, 600.0, hours, std::nullopt, 1000.0, PlanSource::capacity).dueNow,
              1000.0);
    EXPECT_FALSE(shiftSummaryOf(std::nullopt, 12, std::nullopt, hours, std::nullopt, 1000.0, PlanSource::none).dueNow);
    EXPECT_FALSE(shiftSummaryOf(std::nullopt, 12, 100.0, hours, std::nullopt, std::nullopt, PlanSource::none).dueNow);

    // Before the shift record exists only captures, stood rows and breaks answer an hour.
    for (auto& h : hours) h.hasShift = false;
    // With no covered hours passed in, this break is what answers 07:00; 06:00 and 08:00 are
    // answered by their loads.
    hours[1].breakMinutes = 15;
    const ShiftSummary noShift = shiftSummaryOf(std::nullopt, 12, std::nullopt, hours, std::nullopt, std::nullopt,
                                                PlanSource::none);
    EXPECT_EQ(noShift.answered, 3);
    // While there is no shift record nothing is owed, even for hours that have elapsed.
    EXPECT_TRUE(noShift.owedHours.isEmpty());
}

// Capacity is the rate times the excavators times the productive hours: 100 × 2 × 20 = 4000. A
// filed total is the target in place of capacity, though capacity is still reported beside it.
TEST_F(PaceMathTest, DayPlanFigures) {
    struct Case {
        const char* name;
        std::optional<double> bcmPerHour;
        int excavators;
        bool planFiled;
        int hoursReached;
        std::optional<double> productiveHours;
        bool started;
        double planTotal;
        int hourCount;
        DayPlanFigures figures;
    };
    // The figures stand in the order source, capacity, target, hourly, dueNow. A filed 5000 over
    // 20 productive hours is 250 an hour, so 1250 is due after 5 hours. Without productive hours
    // the hour count divides instead: 1200 / 12 = 100. If both are missing or 0, hourly and dueNow
    // stay empty and nothing is divided by zero. After 30 hours at 300 the 9000 is held at 6000.
    const Case cases[] = {
        {"before the start, whatever was filed", 100.0, 2, true, 0, 20.0, false, 5000, 24,
         {PlanSource::none, 4000.0, std::nullopt, std::nullopt, std::nullopt}},
        {"a filed total of 0", 100.0, 2, true, 5, 20.0, true, 0, 24,
         {PlanSource::filed, 4000.0, std::nullopt, std::nullopt, std::nullopt}},
        {"filed over productive hours", 100.0, 2, true, 5, 20.0, true, 5000, 24,
         {PlanSource::filed, 4000.0, 5000.0, 250.0, 1250.0}},
        {"filed over the hour count", std::nullopt, 0, true, 6, std::nullopt, true, 1200, 12,
         {PlanSource::filed, std::nullopt, 1200.0, 100.0, 600.0}},
        {"filed, no hours to spread over", std::nullopt, 0, true, 6, 0.0, true, 1200, 0,
         {PlanSource::filed, std::nullopt, 1200.0, std::nullopt, std::nullopt}},
        {"capacity", 100.0, 3, false, 4, 20.0, true, 0, 24, {PlanSource::capacity, 6000.0, 6000.0, 300.0, 1200.0}},
        {"dueNow capped at the target", 100.0, 3, false, 30, 20.0, true, 0, 24,
         {PlanSource::capacity, 6000.0, 6000.0, 300.0, 6000.0}},
        {"no capacity without loading units", 100.0, 0, false, 4, 20.0, true, 0, 24,
         {PlanSource::none, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
        {"no capacity without productive hours", 100.0, 2, false, 4, std::nullopt, true, 0, 24,
         {PlanSource::none, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dayPlanFigures(c.bcmPerHour, c.excavators, c.planFiled, c.hoursReached, c.productiveHours, c.started,
                                 c.planTotal, c.hourCount),
                  c.figures)
            << c.name;
    }
    // The last argument is left out here: 2400 / 24 = 100.
    EXPECT_EQ(dayPlanFigures(std::nullopt, 0, true, 6, std::nullopt, true, 2400).hourly, 100.0);  // 24 hours by default
}

}  // namespace
}  // namespace qrd
