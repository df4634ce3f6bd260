/*
 * Pins down how stops are turned into charged minutes, from a single clipped interval up to
 * per-machine and whole-site totals. The small builders below make the stops and the expected
 * cause lists, and the tests follow the calculation upward: clip a stop to the window, merge
 * ranges, charge each minute to one cause, then split the result by machine. Later tests cover
 * cause totals, the conversion from a stored record, and the guess that an open stop was forgotten
 * because its meter kept advancing. Times within a test lie on one UTC day, so the expected
 * minutes can be worked out from the hours alone.
 */
#include "app/core/stop_hours.h"

#include <gtest/gtest.h>

namespace qrd {
namespace {

using namespace stop_hours;

Instant T(int hour, int minute = 0, int second = 0) { return Instant::utc(2026, 6, 1, hour, minute, second); }

StopInterval stop(std::optional<QString> machine, DowntimeCategory category, Instant start,
                  std::optional<Instant> end) {
    // The engineering flag is derived from the category, so the two cannot disagree in these
    // tests. The live flag is left at its default, and a test that needs a voided stop clears it
    // afterwards.
    return {.machineId = std::move(machine),
            .category = category,
            .engineering = category == DowntimeCategory::engineering,
            .start = start,
            .end = end};
}

StopInterval machineStop(DowntimeCategory category, Instant start, std::optional<Instant> end,
                         QString machine = QStringLiteral("m1")) {
    return stop(machine, category, start, end);
}

// A stop without a machine id stands for the whole site.
StopInterval siteStop(DowntimeCategory category, Instant start, std::optional<Instant> end) {
    return stop(std::nullopt, category, start, end);
}

CauseMinutes causes(std::initializer_list<std::pair<DowntimeCategory, qint64>> list) {
    return CauseMinutes{QList<std::pair<DowntimeCategory, qint64>>(list)};
}

TEST(StopHours, ClipStopKeepsThePartInsideTheWindow) {
    struct Case {
        const char* name;
        StopInterval stop;
        std::optional<InstantRange> expected;
    };
    // Same times as the "inside" case, so the cleared live flag alone explains why nothing is left
    // of it.
    auto voided = machineStop(DowntimeCategory::weather, T(9), T(10));
    voided.live = false;
    const Case cases[] = {
        {"inside", machineStop(DowntimeCategory::weather, T(9), T(10)), InstantRange{T(9), T(10)}},
        {"starts before the window", machineStop(DowntimeCategory::weather, T(7), T(9)), InstantRange{T(8), T(9)}},
        {"ends after the window", machineStop(DowntimeCategory::weather, T(15), T(18)), InstantRange{T(15), T(16)}},
        {"open runs until openUntil", machineStop(DowntimeCategory::weather, T(11), std::nullopt),
         InstantRange{T(11), T(12)}},
        {"open after openUntil", machineStop(DowntimeCategory::weather, T(13), std::nullopt), std::nullopt},
        {"ends as the window begins", machineStop(DowntimeCategory::weather, T(7), T(8)), std::nullopt},
        {"starts as the window ends", machineStop(DowntimeCategory::weather, T(16), T(17)), std::nullopt},
        {"ends before it starts", machineStop(DowntimeCategory::weather, T(10), T(9)), std::nullopt},
        {"voided", voided, std::nullopt},
    };
    // The window runs from 08:00 to 16:00, and 12:00 is the moment up to which an open stop is
    // counted. A stop that only touches a window edge, or whose end precedes its start, gives no
    // range rather than an empty one.
    for (const auto& c : cases) EXPECT_EQ(clipStop(c.stop, T(8), T(12), T(16)), c.expected) << c.name;
}

TEST(StopHours, UnionMinutesMergeOverlapsAndTruncateEachRun) {
    struct Case {
        const char* name;
        QList<InstantRange> ranges;
        qint64 minutes;
    };
    // Seconds are dropped per merged run, not per range and not from the grand total. Two separate
    // runs of 90 s give 1 + 1 = 2 minutes, while the same 180 s joined into one run gives 3. The
    // unsorted case counts 10:00 to 11:00 once, nested range included, and adds the separate 10
    // minutes for 70.
    const Case cases[] = {
        {"nothing", {}, 0},
        {"ranges that touch merge", {{T(10), T(10, 30)}, {T(10, 30), T(11)}}, 60},
        {"two runs of 90 s", {{T(10), T(10, 1, 30)}, {T(11), T(11, 1, 30)}}, 2},
        {"one run of 180 s", {{T(10), T(10, 1, 30)}, {T(10, 1, 30), T(10, 3)}}, 3},
        {"nested and unsorted", {{T(10, 15), T(10, 20)}, {T(10), T(11)}, {T(12), T(12, 10)}}, 70},
        {"a later range extends the run", {{T(10), T(11)}, {T(10, 30), T(11, 30)}}, 90},
    };
    for (const auto& c : cases) EXPECT_EQ(unionMinutesOf(c.ranges), c.minutes) << c.name;
}

TEST(StopHours, EachMinuteIsChargedOnceEngineeringFirst) {
    const auto weather = machineStop(DowntimeCategory::weather, T(10, 30), T(11, 30));
    // Engineering takes 10:00 to 11:00, which leaves weather only 11:00 to 11:30: 60 + 30 = 90
    // minutes, although the two stops last 120 when added up.
    const auto engineering = machineStop(DowntimeCategory::engineering, T(10), T(11));
    // Given weather first, engineering still takes the shared half hour.
    const Charge c = charge({{weather, {T(10, 30), T(11, 30)}}, {engineering, {T(10), T(11)}}});
    EXPECT_EQ(c.engineeringMinutes, 60);
    EXPECT_EQ(c.totalMinutes, 90);
    EXPECT_EQ(c.causes, causes({{DowntimeCategory::engineering, 60}, {DowntimeCategory::weather, 30}}));

    // Causes go in stored order; a cause wholly covered by earlier ones gets nothing.
    const auto dust = machineStop(DowntimeCategory::dust, T(9), T(12));
    const auto meeting = machineStop(DowntimeCategory::meeting, T(9), T(9, 30));
    // Dust is given first but served last. Meeting takes 30 minutes and weather 60 out of the
    // three hours, and dust keeps the remaining 180 - 90 = 90.
    const Charge d = charge({{dust, {T(9), T(12)}}, {weather, {T(10, 30), T(11, 30)}}, {meeting, {T(9), T(9, 30)}}});
    EXPECT_EQ(d.engineeringMinutes, 0);
    EXPECT_EQ(d.totalMinutes, 180);
    EXPECT_EQ(d.causes, causes({{DowntimeCategory::meeting, 30}, {DowntimeCategory::weather, 60},
                                {DowntimeCategory::dust, 90}}));
    EXPECT_EQ(charge({}), Charge{});
}

TEST(StopHours, MachineMinutesSplitIntoEngineeringOtherAndSite) {
    const QList<StopInterval> stops{
        machineStop(DowntimeCategory::engineering, T(10), T(11)),
        machineStop(DowntimeCategory::weather, T(10, 30), T(11, 30)),
        siteStop(DowntimeCategory::weather, T(11), T(12)),
        siteStop(DowntimeCategory::engineering, T(13), T(14)),  // charged to nothing
    };
    // The arguments are the window's start, the current moment, the stops and the window's end.
    // For m1, engineering takes 10:00 to 11:00 and its own weather stop the half hour to 11:30.
    // The site's weather stop then adds just 11:30 to 12:00. The second figure, 60, therefore
    // already includes the 30 site minutes given as the third, and adding them together would
    // count that half hour twice.
    const StopHours charged = stopHours(T(6), T(18), stops, T(18));
    EXPECT_TRUE(charged.chargeWholeSite);
    // Only machines with stops of their own get an entry. Read other machines through forMachine,
    // which falls back to the whole-site minutes, and not from the map.
    EXPECT_EQ(charged.byMachine.keys(), QList<QString>{"m1"});
    EXPECT_EQ(charged.forMachine("m1"),
              (MachineStopMinutes{60, 60, 30,
                                  causes({{DowntimeCategory::engineering, 60}, {DowntimeCategory::weather, 60}})}));
    EXPECT_EQ(charged.wholeSiteMinutes, 60);
    EXPECT_EQ(charged.wholeSiteCauses, causes({{DowntimeCategory::weather, 60}}));
    // A machine without stops of its own carries the whole-site minutes.
    EXPECT_EQ(charged.forMachine("m2"), (MachineStopMinutes{0, 60, 60, causes({{DowntimeCategory::weather, 60}})}));

    // With the last argument false, m1 loses the site's half hour and its second figure drops from
    // 60 to 30. The whole-site total is still worked out and reported, but no machine carries it.
    const StopHours own = stopHours(T(6), T(18), stops, T(18), false);
    EXPECT_FALSE(own.chargeWholeSite);
    EXPECT_EQ(own.forMachine("m1"),
              (MachineStopMinutes{60, 30, 0,
                                  causes({{DowntimeCategory::engineering, 60}, {DowntimeCategory::weather, 30}})}));
    EXPECT_EQ(own.wholeSiteMinutes, 60);
    EXPECT_EQ(own.forMachine("m2"), MachineStopMinutes{});
    EXPECT_TRUE(own.forMachine("m2").causes.isEmpty());
}

TEST(StopHours, WholeSiteEngineeringStopsAddNothing) {
    const QList<StopInterval> stops{siteStop(DowntimeCategory::engineering, T(9), T(10)),
                                    machineStop(DowntimeCategory::production, T(9), T(9, 30))};
    // The site's engineering stop covers all of m1's production stop, yet production keeps its 30
    // minutes. Such a stop is left out before charging, so it neither adds minutes nor takes them
    // from another cause.
    const StopHours h = stopHours(T(6), T(18), stops, T(18));
    EXPECT_EQ(h.forMachine("m1"), (MachineStopMinutes{0, 30, 0, causes({{DowntimeCategory::production, 30}})}));
    EXPECT_EQ(h.wholeSiteMinutes, 0);
    EXPECT_TRUE(h.wholeSiteCauses.isEmpty());
    EXPECT_EQ(h.forMachine("m2"), MachineStopMinutes{});
}

TEST(StopHours, OpenStopsRunUntilNowOrTheWindowsEnd) {
    const QList<StopInterval> stops{machineStop(DowntimeCategory::weather, T(10), std::nullopt)};
    // The window ends in the future: the stop runs until now.
    EXPECT_EQ(stopHours(T(6), T(11), stops, T(18)).forMachine("m1").otherMinutes, 60);
    // A past window: the stop runs until the window's end.
    EXPECT_EQ(stopHours(T(6), T(20), stops, T(12)).forMachine("m1").otherMinutes, 120);
}

TEST(StopHours, VoidedStopsCountForNothing) {
    auto voided = machineStop(DowntimeCategory::engineering, T(9), T(12));
    voided.live = false;
    // A voided stop does not even create an entry for its machine.
    const StopHours h = stopHours(T(6), T(18), {voided}, T(18));
    EXPECT_TRUE(h.byMachine.isEmpty());
    EXPECT_EQ(h.forMachine("m1"), MachineStopMinutes{});
    EXPECT_TRUE(causeMinutes({voided}, T(6), T(18), T(18)).isEmpty());
}

TEST(StopHours, CauseMinutesCountEveryStopOnce) {
    const QList<StopInterval> stops{
        siteStop(DowntimeCategory::engineering, T(9), T(10)),
        machineStop(DowntimeCategory::weather, T(9, 30), T(10, 30)),
        machineStop(DowntimeCategory::weather, T(9, 30), T(10, 30), QStringLiteral("m2")),
        machineStop(DowntimeCategory::dust, T(10, 15), std::nullopt, QStringLiteral("m3")),
    };
    // Unlike the per-machine figures, this count does include the whole-site engineering stop,
    // which takes 09:00 to 10:00. Weather gets 10:00 to 10:30 once, though two machines were
    // stopped then. The open dust stop runs until now, 11:00, and is charged from 10:30, which
    // gives 30.
    EXPECT_EQ(causeMinutes(stops, T(6), T(11), T(18)),
              causes({{DowntimeCategory::engineering, 60}, {DowntimeCategory::weather, 30},
                      {DowntimeCategory::dust, 30}}));
}

TEST(StopHours, CauseMinutesAnswerZeroForCausesNeverCharged) {
    // Adding to a known cause raises its entry (5 + 3 = 8), while a new cause goes to the end of
    // the list. Reading an absent cause gives 0 and leaves no entry behind.
    auto c = causes({{DowntimeCategory::weather, 5}});
    c.add(DowntimeCategory::weather, 3);
    c.add(DowntimeCategory::dust, 1);
    EXPECT_EQ(c.value(DowntimeCategory::weather), 8);
    EXPECT_EQ(c.value(DowntimeCategory::blasting), 0);
    EXPECT_TRUE(c.contains(DowntimeCategory::dust));
    EXPECT_FALSE(c.contains(DowntimeCategory::blasting));
    EXPECT_EQ(c.entries.last().first, DowntimeCategory::dust);
}

TEST(StopHours, StopIntervalOfAStoredStop) {
    Downtime d{.machineId = QString("m1"), .category = DowntimeCategory::engineering, .stoppedAt = T(9),
               .resumedAt = T(10)};
    EXPECT_EQ(StopInterval::of(d), (StopInterval{QString("m1"), DowntimeCategory::engineering, true, T(9), T(10), true}));
    d.category = DowntimeCategory::weather;
    // An end date on the stored record makes the interval not live, even though its stop and
    // resume times are still there.
    d.endDate = T(11);
    const auto s = StopInterval::of(d);
    EXPECT_FALSE(s.engineering);
    EXPECT_FALSE(s.live);
}

// A usable segment of a machine whose `from` reading was taken at `fromAt`.
MeterSegment advance(const QString& machine, Instant fromAt, qint64 tenths,
                     std::optional<SetAsideReason> setAside = std::nullopt) {
    // Both readings belong to one machine and one twelve-hour shift, the closing one taken 43200 s
    // after the first. The advance is in tenths of an hour, so 11 means 1.1 h.
    MeterSegment s;
    s.from.dial = {.machineId = machine, .shiftStart = fromAt, .shiftEnd = fromAt.addSecs(43200), .readAt = fromAt};
    s.to.dial = {.machineId = machine, .shiftStart = fromAt, .shiftEnd = fromAt.addSecs(43200),
                 .kind = MeterKind::closing, .readAt = fromAt.addSecs(43200)};
    s.tenths = tenths;
    s.setAside = setAside;
    return s;
}

TEST(StopHours, AnOpenStopIsProbablyForgottenWhenItsMeterKeptRunning) {
    const auto open = machineStop(DowntimeCategory::engineering, T(8), std::nullopt);
    struct Case {
        const char* name;
        StopInterval stop;
        MeterSegment segment;
        bool forgotten;
    };
    auto voided = open;
    voided.live = false;
    // A stop is suspected only while it is open and live, and only when a usable segment advanced
    // by more than 1.0 h. The segment's first reading must not precede the stop: the one from
    // 07:00 is ignored despite its 5.0 h, since part of that running may have come before 08:00.
    const Case cases[] = {
        {"exactly 1.0 h", open, advance("m1", T(9), 10), false},
        {"1.1 h", open, advance("m1", T(9), 11), true},
        {"read at the stop's start", open, advance("m1", T(8), 11), true},
        {"read before the stop", open, advance("m1", T(7), 50), false},
        {"another machine", open, advance("m2", T(9), 50), false},
        {"set aside", open, advance("m1", T(9), 50, SetAsideReason::fasterThanClock), false},
        {"resumed", machineStop(DowntimeCategory::engineering, T(8), T(9)), advance("m1", T(9), 50), false},
        {"voided", voided, advance("m1", T(9), 50), false},
        {"whole site, any machine", siteStop(DowntimeCategory::weather, T(8), std::nullopt),
         advance("m2", T(9), 11), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(probablyForgotten(c.stop, QList<MeterSegment>{c.segment}), c.forgotten) << c.name;
    }
    // Given segments for several machines, a machine's stop is judged by its own, so m2's 2.0 h
    // says nothing about m1. A whole-site stop is contradicted by m2 running, even though m1's 0.5
    // h is below the limit.
    const QMap<QString, QList<MeterSegment>> byMachine{{"m1", {advance("m1", T(9), 5)}},
                                                       {"m2", {advance("m2", T(9), 20)}}};
    EXPECT_FALSE(probablyForgotten(open, byMachine));
    EXPECT_TRUE(probablyForgotten(siteStop(DowntimeCategory::weather, T(8), std::nullopt), byMachine));
}

}  // namespace
}  // namespace qrd
