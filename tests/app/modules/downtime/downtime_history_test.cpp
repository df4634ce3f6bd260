/*
 * Checks how one machine's downtime in a window is worked out from a mixed list of stops. Small
 * helpers build the stops and windows on days of March 2026, and a fixture holds the time zone and
 * shift times they are read in. The tests feed these to machineDowntime, which charges overlapping
 * minutes once, sorts the stops into production days with the newest first, and keeps shown stops
 * apart from counted ones. The clipping of a single stop to the window is also tested directly
 * through spanOf.
 */
#include "app/modules/downtime/downtime_history.h"

#include <gtest/gtest.h>

#include "support/fixed_tz.h"

namespace qrd {
namespace {

using downtime_history::machineDowntime;
using downtime_history::spanOf;

QDateTime L(int d, int h, int mi = 0) { return QDateTime(QDate(2026, 3, d), QTime(h, mi), Qt::LocalTime); }
// The same wall time as L, as the Instant that a stop stores. It is converted when called, so it
// belongs inside a test, where the fixture's zone applies.
Instant I(int d, int h, int mi = 0) { return Instant::fromQDateTime(L(d, h, mi)).value(); }

// The range and the window's own start and end get the same two values, so these tests never tell
// them apart.
CountedWindow windowOf(QDateTime start, QDateTime end) {
    return CountedWindow{TimeRange{start, end}, end, start, end, false};
}

// No machine makes it a whole-site stop, and no end leaves it open. endDate stays unset here; a
// test that wants a voided stop sets it afterwards.
Downtime stop(const QString& id, std::optional<QString> machine, DowntimeCategory cause, Instant from,
              std::optional<Instant> to) {
    Downtime d;
    d.id = id;
    d.siteId = "S1";
    d.machineId = machine;
    d.category = cause;
    d.stoppedAt = from;
    d.resumedAt = to;
    return d;
}

// With this spec a production day turns over at 06:00, so 02:00 on 5 March still belongs to 4
// March.
class DowntimeHistory : public ::testing::Test {
protected:
    test::FixedTz tz_{"Africa/Johannesburg"};
    ShiftSpec spec_{6, 12};
};

TEST_F(DowntimeHistory, OwnStopsAreChargedOnceWithEngineeringFirst) {
    const auto history = machineDowntime(
        windowOf(L(5, 6), L(5, 18)), "EX01", L(5, 17),
        {stop("a", QString("EX01"), DowntimeCategory::engineering, I(5, 7), I(5, 8)),
         stop("b", QString("EX01"), DowntimeCategory::production, I(5, 7, 30), I(5, 8, 30)),
         stop("other", QString("EX02"), DowntimeCategory::production, I(5, 7), I(5, 12))},
        spec_);
    // Engineering takes 07:00–08:00 in full. The production stop runs 07:30–08:30 but shares its
    // first half hour, so it is charged only 08:00–08:30. The stop on EX02 adds nothing.
    EXPECT_EQ(history.engineeringMinutes, 60);
    EXPECT_EQ(history.otherMinutes, 30);
    EXPECT_EQ(history.byCause.value(DowntimeCategory::engineering), 60);
    EXPECT_EQ(history.byCause.value(DowntimeCategory::production), 30);
    EXPECT_EQ(history.stopCount, 2);
    ASSERT_TRUE(history.longest.has_value());
    EXPECT_EQ(history.longest->stop.id, "b");  // 60 each: the first met (newest) stays
    ASSERT_EQ(history.days.size(), 1);
    EXPECT_EQ(history.days[0].count(), 2);
    // The time covered, 07:00–08:30, and not the 120 minutes the two stops add up to.
    EXPECT_EQ(history.days[0].minutes(), 90);
}

TEST_F(DowntimeHistory, WholeSiteStopsShowAndOnlyNonEngineeringOnesCount) {
    Downtime voided = stop("v", QString("EX01"), DowntimeCategory::production, I(5, 12), I(5, 13));
    // An end date is what marks the stop as voided: it is still listed under its day but left out
    // of the counts.
    voided.endDate = I(5, 14);
    const auto history = machineDowntime(
        windowOf(L(5, 6), L(5, 18)), "EX01", L(5, 17),
        {stop("own", QString("EX01"), DowntimeCategory::engineering, I(5, 7), I(5, 8)),
         stop("weather", std::nullopt, DowntimeCategory::weather, I(5, 7, 30), I(5, 9)),
         stop("siteEng", std::nullopt, DowntimeCategory::engineering, I(5, 10), I(5, 10, 20)), voided},
        spec_);
    EXPECT_EQ(history.stopCount, 2);         // own and weather
    EXPECT_EQ(history.wholeSiteMinutes, 60);  // 08:00–09:00, beyond its own stop
    EXPECT_EQ(history.voidedCount, 1);
    ASSERT_EQ(history.days.size(), 1);
    EXPECT_EQ(history.days[0].count(), 4);  // all four shown, newest first
    EXPECT_EQ(history.days[0].spans[0].stop.id, "v");
    EXPECT_FALSE(history.days[0].spans[1].counts);  // the whole-site engineering stop
    EXPECT_TRUE(history.days[0].spans[1].wholeSite());
    // The 20 minutes of whole-site engineering and the voided hour are left out, and the half hour
    // shared by the own stop and the weather is counted once.
    EXPECT_EQ(history.days[0].minutes(), 120);  // 07:00–09:00
}

TEST_F(DowntimeHistory, AnOpenStopGrowsWithTheMeasuringTime) {
    const QList<Downtime> stops{stop("o", QString("EX01"), DowntimeCategory::engineering, I(5, 10), std::nullopt)};
    auto history = machineDowntime(windowOf(L(5, 6), L(5, 18)), "EX01", L(5, 10, 17), stops, spec_);
    EXPECT_EQ(history.days[0].spans[0].minutes, 17);
    // An open stop measured inside the window is not "still down"; openCount reports that it is
    // open. The flag is for a span cut off at the window's end.
    EXPECT_FALSE(history.days[0].spans[0].stillDown);
    EXPECT_EQ(history.openCount, 1);
    EXPECT_EQ(history.engineeringMinutes, 17);
    history = machineDowntime(windowOf(L(5, 6), L(5, 18)), "EX01", L(5, 10, 18), stops, spec_);
    EXPECT_EQ(history.days[0].spans[0].minutes, 18);
    // Measured after the counted end: the span stops at the end and is still down.
    history = machineDowntime(windowOf(L(5, 6), L(5, 18)), "EX01", L(5, 19), stops, spec_);
    // 10:00 to the window's end at 18:00 is 480 minutes; the hour up to the measuring time at
    // 19:00 is not added.
    EXPECT_EQ(history.days[0].spans[0].minutes, 480);
    EXPECT_TRUE(history.days[0].spans[0].stillDown);
}

TEST_F(DowntimeHistory, SpansClipToTheWindowAndGroupByProductionDay) {
    // A day window of two production days; a stop began two days before it.
    const auto history = machineDowntime(
        windowOf(L(4, 6), L(6, 6)), "EX01", L(6, 12),
        {stop("old", QString("EX01"), DowntimeCategory::production, I(2, 9), I(4, 7)),
         stop("night", QString("EX01"), DowntimeCategory::production, I(5, 2), I(5, 3)),   // 4 March's night
         stop("late", QString("EX01"), DowntimeCategory::production, I(5, 17), I(6, 8))},  // past the end
        spec_);
    ASSERT_EQ(history.days.size(), 2);
    EXPECT_EQ(history.days[0].day.date(), QDate(2026, 3, 5));
    EXPECT_EQ(history.days[1].day.date(), QDate(2026, 3, 4));
    ASSERT_EQ(history.days[1].spans.size(), 2);
    EXPECT_EQ(history.days[1].spans[0].stop.id, "night");
    // Began on 2 March, but only 06:00–07:00 on 4 March lies in the window, so it is filed under
    // that day with 60 minutes.
    const StopSpan& old = history.days[1].spans[1];
    EXPECT_EQ(old.start, L(4, 6));
    EXPECT_TRUE(old.beganBefore);
    EXPECT_EQ(old.minutes, 60);
    const StopSpan& late = history.days[0].spans[0];
    EXPECT_EQ(late.end, L(6, 6));
    // Set even though this stop has a restart: that comes at 08:00, two hours after the window
    // closes.
    EXPECT_TRUE(late.stillDown);
}

// Touching an edge is not enough. A stop that ends at 06:00 sharp, or starts at 18:00 sharp,
// shares no time with the window, while one ending at 06:01 gives a span of one minute.
TEST_F(DowntimeHistory, StopsOutsideTheWindowGiveNoSpan) {
    const Downtime before = stop("b", QString("EX01"), DowntimeCategory::production, I(5, 4), I(5, 6));
    EXPECT_FALSE(spanOf(before, L(5, 6), L(5, 18), L(5, 12), spec_).has_value());
    const Downtime after = stop("a", QString("EX01"), DowntimeCategory::production, I(5, 18), std::nullopt);
    EXPECT_FALSE(spanOf(after, L(5, 6), L(5, 18), L(5, 19), spec_).has_value());
    const Downtime touching = stop("t", QString("EX01"), DowntimeCategory::production, I(5, 5), I(5, 6, 1));
    const auto span = spanOf(touching, L(5, 6), L(5, 18), L(5, 12), spec_);
    ASSERT_TRUE(span.has_value());
    EXPECT_EQ(span->minutes, 1);
    EXPECT_EQ(span->window.start, L(5, 6));
}

// Start and end are the same instant, so even an open stop leaves no day behind. Code that reads
// days[0] or longest has to allow for both being empty.
TEST_F(DowntimeHistory, AnEmptyWindowHasNoHistory) {
    const auto history =
        machineDowntime(windowOf(L(6, 6), L(6, 6)), "EX01", L(5, 12),
                        {stop("a", QString("EX01"), DowntimeCategory::engineering, I(5, 7), std::nullopt)}, spec_);
    EXPECT_TRUE(history.days.isEmpty());
    EXPECT_EQ(history.stopCount, 0);
    EXPECT_EQ(history.engineeringMinutes, 0);
    EXPECT_FALSE(history.longest.has_value());
}

}  // namespace
}  // namespace qrd
