// A pit's two shifts as hours of the clock and their texts, from the two
// numbers it stores, taken as they are.
#include "app/modules/sites/site_shift_labels.h"

#include <gtest/gtest.h>

namespace qrd {
namespace {

using site_shift_labels::hourLabel;
using site_shift_labels::shiftWindowLabel;

// The night starts where the day ends and runs for the same length, both taken round the 24-hour
// clock. With 6 and 11 the day ends at 17 and the night at 28, which is 04:00. With 30 and -1 the
// start lands on 6, the day ends at 5 and the night at 4.
TEST(SiteShifts, TheTwoShiftsFollowFromTheDayStartAndTheLength) {
    const struct {
        qint64 dayStart;
        qint64 length;
        ClockSpan day;
        int nightStart;
        ClockSpan night;
        bool covers;
        const char* dayLabel;
        const char* nightLabel;
    } cases[] = {
        {6, 12, {6, 18}, 18, {18, 6}, true, "06:00 - 18:00", "18:00 - 06:00"},
        {6, 11, {6, 17}, 17, {17, 4}, false, "06:00 - 17:00", "17:00 - 04:00"},
        {6, 8, {6, 14}, 14, {14, 22}, false, "06:00 - 14:00", "14:00 - 22:00"},
        // The day shift runs over midnight.
        {20, 10, {20, 6}, 6, {6, 16}, false, "20:00 - 06:00", "06:00 - 16:00"},
        // A day that starts late in the evening.
        {22, 12, {22, 10}, 10, {10, 22}, true, "22:00 - 10:00", "10:00 - 22:00"},
        {0, 12, {0, 12}, 12, {12, 0}, true, "00:00 - 12:00", "12:00 - 00:00"},
        // Stored values no shift pattern takes still land on the clock.
        {-2, 12, {22, 10}, 10, {10, 22}, true, "22:00 - 10:00", "10:00 - 22:00"},
        {6, 36, {6, 18}, 18, {18, 6}, false, "06:00 - 18:00", "18:00 - 06:00"},
        {30, -1, {6, 5}, 5, {5, 4}, false, "06:00 - 05:00", "05:00 - 04:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dayStart << " + " << c.length);
        const SiteShifts s(c.dayStart, c.length);
        // The stored numbers come back unwrapped: -2 stays -2 here while the day built from it
        // starts at 22.
        EXPECT_EQ(s.dayStartHour(), c.dayStart);
        EXPECT_EQ(s.shiftHours(), c.length);
        EXPECT_EQ(s.day(), c.day);
        EXPECT_EQ(s.nightStartHour(), c.nightStart);
        EXPECT_EQ(s.night(), c.night);
        // Cover is judged on the stored length and not on the windows: 6 + 36 gives the same two
        // windows as 6 + 12, yet it does not cover the day.
        EXPECT_EQ(s.coversTheDay(), c.covers);
        const SiteShiftLabels labels = s.labels();
        EXPECT_EQ(labels.dayLabel, c.dayLabel);
        EXPECT_EQ(labels.nightLabel, c.nightLabel);
        EXPECT_EQ(labels.dayStartLabel, hourLabel(c.dayStart));
    }
}

// A length of 0 is kept, so the day starts and ends at 7 and covers nothing. The booking spec is
// the one place here where a default steps in.
TEST(SiteShifts, OfASiteTakesItsStoredNumbersWithoutDefaults) {
    Site site;
    site.dayStartHour = 7;
    site.shiftHours = 0;
    const SiteShifts s = SiteShifts::of(site);
    EXPECT_EQ(s.shiftHours(), 0);
    EXPECT_EQ(s.day(), (ClockSpan{7, 7}));
    EXPECT_FALSE(s.coversTheDay());
    // Its shifts are booked on the default length, as every page reads them.
    EXPECT_EQ(s.spec(), ShiftSpec(7, 12));
    // A start off the clock is replaced here, not wrapped: 25 becomes 6, where wrapping would give
    // 1. The length of 8 is usable and stays.
    EXPECT_EQ(SiteShifts(25, 8).spec(), ShiftSpec(6, 8));
    EXPECT_EQ(SiteShifts(20, 10).spec(), ShiftSpec(20, 10));
}

TEST(SiteShiftLabels, HoursAreWrittenOnTheClock) {
    const struct {
        qint64 hour;
        const char* text;
    } cases[] = {{0, "00:00"}, {6, "06:00"}, {18, "18:00"}, {23, "23:00"}, {24, "00:00"}, {30, "06:00"}, {-1, "23:00"}};
    // The remainder has to be brought above zero, since -1 % 24 is -1 in C++ and the label must
    // read 23:00.
    for (const auto& c : cases) EXPECT_EQ(hourLabel(c.hour), c.text) << c.hour;
    EXPECT_EQ(shiftWindowLabel({18, 6}), "18:00 - 06:00");
}

// The sentence carries the pit's own start and length, so two pits are compared to show that
// neither number is fixed text.
TEST(SiteShiftLabels, TheDerivationSaysHowBothShiftsFollow) {
    EXPECT_EQ(SiteShifts(6, 12).labels().derivation,
              "Both shifts follow from the day start (06:00) and the 12-hour shift length -- the only two columns a "
              "pit stores. There is no night shift to add, and none that can be missing.");
    EXPECT_EQ(SiteShifts(22, 8).labels().derivation,
              "Both shifts follow from the day start (22:00) and the 8-hour shift length -- the only two columns a "
              "pit stores. There is no night shift to add, and none that can be missing.");
}

}  // namespace
}  // namespace qrd
