/*
 * Checks which shifts a report may count at a given moment. The leading numbers are the hour the
 * first shift starts and the shift length in hours, so 6 and 12 give 06:00 to 18:00 and 18:00 to
 * 06:00. countedWindow() clips a range to the last shift end that counts, empties a future range,
 * and falls back to the last counted shift when a begun range has none. reportWindow() turns a
 * shape and a picked time into a range.
 */
#include "app/core/report_window.h"

#include <gtest/gtest.h>

#include "support/fixed_tz.h"

namespace qrd {
namespace {

// Builds local times, so the results depend on the zone that the fixture sets.
QDateTime L(int y, int mo, int d, int h, int mi = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime); }

class ReportWindowTest : public ::testing::Test {
protected:
    test::FixedTz tz_{"Europe/Berlin"};
};

TEST_F(ReportWindowTest, AShiftCountsAnHourAfterItEnds) {
    // The shift that ended at 18:00 counts from 19:00 on, that minute included; at 18:30 the
    // latest counted end is still 06:00.
    EXPECT_EQ(latestCountedShiftEnd(6, 12, L(2026, 6, 2, 18, 30)), L(2026, 6, 2, 6));
    EXPECT_EQ(latestCountedShiftEnd(6, 12, L(2026, 6, 2, 19, 0)), L(2026, 6, 2, 18));
    EXPECT_EQ(latestCountedShiftEnd(6, 12, L(2026, 6, 2, 6, 59)), L(2026, 6, 1, 18));
    // Passed in UTC but judged by local time. With 8-hour shifts, 03:00 belongs to the shift that
    // began at 14:00 the day before.
    EXPECT_EQ(shiftStartAt(L(2026, 6, 2, 3).toUTC(), 6, 8), L(2026, 6, 1, 14));
}

TEST_F(ReportWindowTest, CountedWindowClipsToEndedShifts) {
    const TimeRange today{L(2026, 6, 2, 0), L(2026, 6, 3, 0)};
    const auto at1830 = countedWindow(6, 12, L(2026, 6, 2, 18, 30), today);
    // The fields are the range asked for, the last counted end, the window's start and end, and
    // the fallback flag. From 00:00 to 06:00 makes the 360 minutes below.
    EXPECT_EQ(at1830, (CountedWindow{today, L(2026, 6, 2, 6), L(2026, 6, 2, 0), L(2026, 6, 2, 6), false}));
    EXPECT_TRUE(at1830.isCut());
    EXPECT_EQ(at1830.minutes(), 360);
    const auto at1900 = countedWindow(6, 12, L(2026, 6, 2, 19, 0), today);
    EXPECT_EQ(at1900.end, L(2026, 6, 2, 18));
    EXPECT_EQ(at1900.countedTo, L(2026, 6, 2, 18));
    // A range that has ended long ago counts whole.
    const TimeRange past{L(2026, 5, 1, 6), L(2026, 5, 2, 6)};
    const auto whole = countedWindow(6, 12, L(2026, 6, 2, 19, 0), past);
    EXPECT_EQ(whole, CountedWindow::whole(past));
    EXPECT_FALSE(whole.isCut());
    EXPECT_EQ(whole.minutes(), 1440);
}

TEST_F(ReportWindowTest, AFutureRangeIsEmpty) {
    const TimeRange tomorrow{L(2026, 6, 3, 6), L(2026, 6, 3, 18)};
    const auto w = countedWindow(6, 12, L(2026, 6, 2, 19, 0), tomorrow);
    EXPECT_FALSE(w.fallback);
    EXPECT_TRUE(w.isEmpty());
    EXPECT_EQ(w.minutes(), 0);
    // Start and end both sit at the start of the range, so the window is empty and yet counts as
    // cut.
    EXPECT_TRUE(w.isCut());
    EXPECT_EQ(w.start, tomorrow.start);
    EXPECT_EQ(w.end, tomorrow.start);
}

TEST_F(ReportWindowTest, ABegunRangeWithNothingCountedFallsBackToTheLastShift) {
    // At 18:30 a range that began at 18:00 stands for the night that ended at 06:00.
    const TimeRange night{L(2026, 6, 2, 18), L(2026, 6, 3, 6)};
    const auto w = countedWindow(6, 12, L(2026, 6, 2, 18, 30), night);
    EXPECT_TRUE(w.fallback);
    // A fallback window is not called cut, though it lies outside the range asked for, which range
    // still holds.
    EXPECT_FALSE(w.isCut());
    EXPECT_EQ(w.countedTo, L(2026, 6, 2, 6));
    EXPECT_EQ(w.start, L(2026, 6, 1, 18));
    EXPECT_EQ(w.end, L(2026, 6, 2, 6));
    EXPECT_EQ(w.range, night);
    // With 8-hour shifts the shift that ends at 06:00 is the long night from 14:00.
    const auto eight = countedWindow(6, 8, L(2026, 6, 2, 7, 30), TimeRange{L(2026, 6, 2, 7), L(2026, 6, 2, 8)});
    EXPECT_TRUE(eight.fallback);
    EXPECT_EQ(eight.start, L(2026, 6, 1, 14));
    EXPECT_EQ(eight.end, L(2026, 6, 2, 6));
}

TEST_F(ReportWindowTest, WindowMembership) {
    // holdsShift() looks at a shift's start and leaves out the window's end; countsShift() also
    // wants the shift's end inside, where ending exactly at the window's end is allowed.
    const CountedWindow w = CountedWindow::whole({L(2026, 6, 2, 6), L(2026, 6, 3, 6)});
    EXPECT_TRUE(w.holdsShift(L(2026, 6, 2, 6)));
    EXPECT_TRUE(w.holdsShift(L(2026, 6, 2, 18)));
    EXPECT_FALSE(w.holdsShift(L(2026, 6, 3, 6)));
    EXPECT_FALSE(w.holdsShift(L(2026, 6, 1, 18)));
    EXPECT_TRUE(w.countsShift(L(2026, 6, 2, 18), L(2026, 6, 3, 6)));
    EXPECT_FALSE(w.countsShift(L(2026, 6, 2, 18), L(2026, 6, 3, 7)));  // ends after the window
    // From 06:00 to 06:59:59.999 is one millisecond short of an hour, and minutes are rounded
    // down.
    EXPECT_EQ((CountedWindow{{}, {}, L(2026, 6, 2, 6), L(2026, 6, 2, 6, 59).addMSecs(59'999), false}).minutes(), 59);
}

TEST_F(ReportWindowTest, ReportWindowsByShape) {
    EXPECT_EQ(reportWindow(6, 12, WindowShape::shift, L(2026, 6, 2, 3)), (TimeRange{L(2026, 6, 1, 18), L(2026, 6, 2, 6)}));
    EXPECT_EQ(reportWindow(6, 12, WindowShape::shift, L(2026, 6, 2, 12).toUTC()),
              (TimeRange{L(2026, 6, 2, 6), L(2026, 6, 2, 18)}));
    // Whole production days up to the day before `to`.
    EXPECT_EQ(reportWindow(6, 12, WindowShape::productionDays, L(2026, 6, 1, 2), L(2026, 6, 4, 23)),
              (TimeRange{L(2026, 6, 1, 6), L(2026, 6, 4, 6)}));
    const TimeRange picked{L(2026, 6, 1, 7, 15), L(2026, 6, 1, 9, 45)};
    EXPECT_EQ(reportWindow(6, 12, WindowShape::asPicked, picked.start, picked.end), picked);
    EXPECT_EQ(enumText(WindowShape::productionDays), "WindowShape.productionDays");
}

}  // namespace
}  // namespace qrd
