/*
 * Checks the functions behind a filter panel: the texts that describe a filter, and the functions
 * that turn one filter into another when the period, shift, date or range changes. A test builds a
 * filter from a hand-written window, passes it through a function and compares the text or the
 * returned filter with fixed values. The present is handed in as an argument, so no result depends
 * on when the tests run. The windows are local times, which is why the fixture pins the time zone
 * before a test body builds one.
 */
#include "app/core/shell/filter_panel_rules.h"

#include <gtest/gtest.h>

#include "app/core/shell/mine_sites.h"
#include "support/fixed_tz.h"

namespace qrd {
namespace {

using namespace filterpanel;

// Call this while a FixedTz is alive: the same fields name a different moment in another zone.
QDateTime L(int y, int mo, int d, int h = 0, int mi = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime);
}

// Takes the first fallback site because no expectation here depends on the site.
ShellFilter filterOf(RulerPeriod period, TimeRange window, ShiftType type = ShiftType::day) {
    return ShellFilter(fallbackSites().first(), period, type, window);
}

class FilterPanelRules : public ::testing::Test {
protected:
    // Johannesburg has no clock changes, so a day is 24 hours long and lengths can be written as
    // plain arithmetic.
    test::FixedTz tz_{"Africa/Johannesburg"};
    ShiftSpec spec_;
};

TEST_F(FilterPanelRules, DateLabelsNameTheFirstMonthAndUseEnDashes) {
    struct Case {
        RulerPeriod period;
        TimeRange window;
        const char* text;
    };
    // Week windows exclude their end: 30 March to 6 April is shown as 30 to 5. A custom range
    // shows the date of its end as it stands, so 5 to 6 March keeps the 6, and it names the second
    // month when that differs. A shift past midnight carries just the date it starts on.
    const Case cases[] = {
        {RulerPeriod::week, {L(2026, 3, 30), L(2026, 4, 6)}, "MAR 30\u20135"},
        {RulerPeriod::week, {L(2026, 3, 2), L(2026, 3, 9)}, "MAR 2\u20138"},
        {RulerPeriod::month, {L(2026, 3, 1), L(2026, 4, 1)}, "MAR 2026"},
        {RulerPeriod::day, {L(2026, 3, 5, 6), L(2026, 3, 6, 6)}, "MAR 5"},
        {RulerPeriod::shift, {L(2026, 3, 5, 18), L(2026, 3, 6, 6)}, "MAR 5"},
        {RulerPeriod::custom, {L(2026, 3, 5), L(2026, 3, 6)}, "MAR 5\u20136"},
        {RulerPeriod::custom, {L(2026, 2, 28), L(2026, 3, 3)}, "FEB 28 \u2013 MAR 3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dateLabel(filterOf(c.period, c.window)), QString::fromUtf8(c.text)) << c.text;
    }
}

TEST_F(FilterPanelRules, PrimaryLabelNamesTheShiftOnlyInTheShiftPeriod) {
    // One window serves all the filters, so a difference in the label can come only from the
    // period and the shift type.
    const TimeRange w{L(2026, 3, 5, 18), L(2026, 3, 6, 6)};
    EXPECT_EQ(primaryLabel(filterOf(RulerPeriod::shift, w, ShiftType::night)), QStringLiteral("Night shift"));
    EXPECT_EQ(primaryLabel(filterOf(RulerPeriod::shift, w, ShiftType::day)), QStringLiteral("Day shift"));
    EXPECT_EQ(primaryLabel(filterOf(RulerPeriod::day, w, ShiftType::night)), QStringLiteral("Day"));
    EXPECT_EQ(primaryLabel(filterOf(RulerPeriod::week, w)), QStringLiteral("Week"));
    EXPECT_EQ(primaryLabel(filterOf(RulerPeriod::month, w)), QStringLiteral("Month"));
    EXPECT_EQ(primaryLabel(filterOf(RulerPeriod::custom, w)), QStringLiteral("Custom"));
}

TEST_F(FilterPanelRules, RangeHintsRoundDownToWholeUnits) {
    const QDateTime s = L(2026, 3, 5);
    struct Case {
        qint64 minutes;
        const char* text;
    };
    // Hours give way to days at 48 hours, and the remainder is then dropped: 71 hours is one hour
    // short of three days and still reads "2 days".
    const Case cases[] = {{59, "59 min"}, {60, "1 h"},       {90, "1 h 30"},
                          {47 * 60 + 59, "47 h 59"}, {48 * 60, "2 days"}, {71 * 60, "2 days"}};
    for (const auto& c : cases) {
        EXPECT_EQ(rangeHint({s, s.addSecs(c.minutes * 60)}), QString::fromUtf8(c.text)) << c.text;
    }
    // 3599 seconds: rounding to the nearest minute would give 60 minutes here.
    EXPECT_EQ(rangeHint({s, s.addSecs(59 * 60 + 59)}), QStringLiteral("59 min"));
}

TEST_F(FilterPanelRules, ToBeforeFromGivesAMinuteAndTwoYearsAreCutTo366Days) {
    const ShellFilter day = filterOf(RulerPeriod::day, {L(2026, 3, 5, 6), L(2026, 3, 6, 6)});
    // A missing start keeps the old one. The new end lies 18 hours before it, and the two are not
    // swapped: the start stays and the end becomes start plus 60 seconds.
    const ShellFilter flipped = withRange(day, std::nullopt, L(2026, 3, 4, 12));
    EXPECT_EQ(flipped.period(), RulerPeriod::custom);
    EXPECT_EQ(flipped.window().start, L(2026, 3, 5, 6));
    EXPECT_EQ(flipped.window().seconds(), 60);

    // These dates are 731 days apart, as 2024 is a leap year. The cut moves the end, not the
    // start.
    const ShellFilter long_ = withRange(day, L(2024, 1, 1), L(2026, 1, 1));
    EXPECT_EQ(long_.window().start, L(2024, 1, 1));
    EXPECT_EQ(long_.window().seconds(), 366LL * 86400);
}

TEST_F(FilterPanelRules, LastDateIsTodayUnlessTheValueLiesLater) {
    const QDateTime now = L(2026, 3, 5, 10);
    // The limit is the last second of the later of two dates, the value's and today's, so it does
    // not fall before the value itself.
    EXPECT_EQ(lastDate(L(2026, 3, 1, 6), now), QDateTime(QDate(2026, 3, 5), QTime(23, 59, 59)));
    EXPECT_EQ(lastDate(L(2026, 3, 9, 6), now), QDateTime(QDate(2026, 3, 9), QTime(23, 59, 59)));
}

TEST_F(FilterPanelRules, PeriodSwitchStaysOnThePresentWhenLiveElseOnTheDayLookedAt) {
    // Live: at 03:00 on the 6th the night shift of the 5th is running, so the
    // latest begun day shift is the 5th's.
    const QDateTime now = L(2026, 3, 6, 3);
    // This window contains now, which is what makes the filter live.
    const ShellFilter liveDay = filterOf(RulerPeriod::day, {L(2026, 3, 5, 6), L(2026, 3, 6, 6)});
    const ShellFilter toShift = withPeriod(liveDay, spec_, RulerPeriod::shift, now);
    EXPECT_EQ(toShift.period(), RulerPeriod::shift);
    EXPECT_EQ(toShift.window(), spec_.windowFor(now, RulerPeriod::shift, ShiftType::day));

    // A past week: the shift of the filter's type on the week's first day.
    const ShellFilter pastWeek =
        filterOf(RulerPeriod::week, {L(2026, 2, 2, 6), L(2026, 2, 9, 6)}, ShiftType::night);
    // Now lies outside this window, so the window's start picks the date. With the default spec
    // the night starts at 6 + 12 = 18:00.
    const ShellFilter shift = withPeriod(pastWeek, spec_, RulerPeriod::shift, now);
    EXPECT_EQ(shift.window(), (TimeRange{L(2026, 2, 2, 18), L(2026, 2, 3, 6)}));

    // Custom keeps the window.
    EXPECT_EQ(withPeriod(pastWeek, spec_, RulerPeriod::custom, now).window(), pastWeek.window());
}

TEST_F(FilterPanelRules, ShiftPickMovesTheWindowOnlyInTheShiftPeriod) {
    const ShellFilter dayShift = filterOf(RulerPeriod::shift, {L(2026, 3, 5, 6), L(2026, 3, 5, 18)});
    const ShellFilter night = withShift(dayShift, spec_, ShiftType::night);
    EXPECT_EQ(night.shiftType(), ShiftType::night);
    // The night of the same production day: it starts where the day shift ends and runs past
    // midnight.
    EXPECT_EQ(night.window(), (TimeRange{L(2026, 3, 5, 18), L(2026, 3, 6, 6)}));

    const ShellFilter week = filterOf(RulerPeriod::week, {L(2026, 3, 2, 6), L(2026, 3, 9, 6)});
    EXPECT_EQ(withShift(week, spec_, ShiftType::night).window(), week.window());
}

TEST_F(FilterPanelRules, DatePickKeepsThePeriod) {
    const ShellFilter nightShift =
        filterOf(RulerPeriod::shift, {L(2026, 3, 5, 18), L(2026, 3, 6, 6)}, ShiftType::night);
    // The picked date is the one the shift starts on; a night still ends on the following date.
    const ShellFilter picked = withDate(nightShift, spec_, QDate(2026, 3, 1));
    EXPECT_EQ(picked.period(), RulerPeriod::shift);
    EXPECT_EQ(picked.window(), (TimeRange{L(2026, 3, 1, 18), L(2026, 3, 2, 6)}));
    // The hint gives the starts of the day and night shifts. The second wraps at midnight: 20 + 8
    // = 28, shown as 04:00.
    EXPECT_EQ(shiftHoursHint(ShiftSpec(6, 12)), QStringLiteral("06:00 / 18:00"));
    EXPECT_EQ(shiftHoursHint(ShiftSpec(20, 8)), QStringLiteral("20:00 / 04:00"));
}

}  // namespace
}  // namespace qrd
