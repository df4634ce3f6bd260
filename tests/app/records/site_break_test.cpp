/*
 * Checks how a site break is shown and ended. A break is stored as a start minute of the day, a
 * length and a bit mask of weekdays, and its labels are worked out from those numbers.
 */
#include "app/records/site_break.h"

#include <gtest/gtest.h>

namespace qrd {
namespace {

// Minutes wrap round the 1440 of a day in both directions: 1455 - 1440 = 15 gives 00:15, and -30 +
// 1440 = 1410 gives 23:30.
TEST(SiteBreak, ClockTextsReduceToOneDay) {
    const std::pair<qint64, const char*> cases[] = {
        {0, "00:00"}, {1410, "23:30"}, {1455, "00:15"}, {-30, "23:30"}, {1440, "00:00"},
        {-1440 * 3 - 1, "23:59"}, {61, "01:01"},
    };
    for (const auto& [minute, text] : cases) EXPECT_EQ(SiteBreak::hhmm(minute), text) << minute;
}

TEST(SiteBreak, WindowAcrossMidnight) {
    SiteBreak b{.id = "b", .orgId = "o", .siteId = "s", .startMinute = 1410, .minutes = 45,
                .days = 127};
    // The end is 1410 + 45 = 1455, which wraps to 00:15 with no sign of the next day.
    EXPECT_EQ(b.window(), "23:30 - 00:15");
    b.startMinute = 0;
    b.minutes = 30;
    EXPECT_EQ(b.window(), "00:00 - 00:30");
}

// Monday is bit 1 and Sunday bit 64, so 97 = 1 + 32 + 64 reads Mon, Sat, Sun. Bits above Sunday
// are ignored: 129 reads as Monday.
TEST(SiteBreak, DaysLabels) {
    const std::pair<qint64, const char*> cases[] = {
        {127, "Every day"}, {31, "Weekdays"}, {96, "Weekends"}, {97, "Mon, Sat, Sun"},
        {64, "Sun"},        {3, "Mon, Tue"}, {0, ""},          {128 + 1, "Mon"},
    };
    for (const auto& [days, text] : cases) {
        const SiteBreak b{.id = "b", .orgId = "o", .siteId = "s", .days = days};
        EXPECT_EQ(b.daysLabel(), text) << days;
    }
}

TEST(SiteBreak, CopyWithEndsTheBreakAndKeepsTheRest) {
    SiteBreak b{.id = "b", .orgId = "o", .siteId = "s", .startMinute = 600, .minutes = 30,
                .days = 31, .endReason = "kept"};
    b.primaryKey = 4;
    const Instant end = Instant::utc(2026, 9, 3, 10);
    // Only the end date is given, so the reason already on the record stays; the mirror key is
    // dropped.
    const SiteBreak c = b.copyWith(end);
    EXPECT_EQ(c.endDate, end);
    EXPECT_EQ(c.endReason, "kept");
    EXPECT_FALSE(c.primaryKey);
    auto expected = b;
    expected.endDate = end;
    expected.primaryKey = std::nullopt;
    EXPECT_EQ(c, expected);
}

}  // namespace
}  // namespace qrd
