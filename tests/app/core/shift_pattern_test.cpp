/*
 * Tests how a site's shift pattern, a day start hour and a day shift length, assigns moments to
 * production days and shifts, and how windows for the time ruler follow from it. The night shift
 * fills what the day shift leaves until the next day start, so the two together cover the
 * production day without gap or overlap. Fixed examples come first, then clock changes, and last
 * two sweeps over many patterns. Everything is reckoned in local time, so a FixedTz must exist
 * before any time is built.
 */
#include "app/core/shift_pattern.h"

#include <gtest/gtest.h>

#include "app/core/shift_window.h"
#include "app/core/state_error.h"
#include "support/fixed_tz.h"

namespace qrd {
namespace {

QDateTime L(int y, int mo, int d, int h, int mi = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime); }

class ShiftSpecTest : public ::testing::Test {
protected:
    // Berlin changes its clocks on 29 March and 25 October 2026; the clock change tests below need
    // those dates.
    test::FixedTz tz_{"Europe/Berlin"};
};

TEST_F(ShiftSpecTest, DefaultsAndSiteValues) {
    EXPECT_EQ(ShiftSpec().dayStartHour(), 6);
    EXPECT_EQ(ShiftSpec().shiftHours(), 12);
    // Missing site values give the default pattern of 06:00 and 12 hours.
    EXPECT_EQ(ShiftSpec::forSite(std::nullopt, std::nullopt), ShiftSpec());
    EXPECT_EQ(ShiftSpec::forSite(7, 8), ShiftSpec(7, 8));
    // Stored values out of range are replaced here, while the constructor throws on them. A start
    // lies in 0 to 23 and a length in 1 to 23, so that at least one hour remains for the night.
    EXPECT_EQ(ShiftSpec::forSite(24, 0), ShiftSpec());   // impossible stored values fall back
    EXPECT_EQ(ShiftSpec::forSite(-1, 24), ShiftSpec());
    EXPECT_EQ(ShiftSpec::forSite(0, 23), ShiftSpec(0, 23));
    EXPECT_NE(ShiftSpec(6, 8), ShiftSpec(6, 12));
    EXPECT_THROW(ShiftSpec(24, 12), StateError);
    EXPECT_THROW(ShiftSpec(6, 0), StateError);
    EXPECT_THROW(ShiftSpec(6, 24), StateError);
    EXPECT_EQ(ShiftSpec(6, 8).shiftDuration(), std::chrono::hours(8));
    EXPECT_EQ(enumText(ShiftType::day), "ShiftType.day");
    EXPECT_EQ(enumText(RulerPeriod::custom), "RulerPeriod.custom");
    EXPECT_EQ(enumText(ShiftCrew::b), "ShiftCrew.b");
}

TEST_F(ShiftSpecTest, TwelveHourShiftsFromSix) {
    const ShiftSpec spec;
    struct Case {
        QDateTime t;
        // The moment the production day begins, 06:00 here, and not midnight of its date.
        QDateTime productionDay;
        ShiftType type;
        QDateTime start;
        QDateTime end;
    };
    // A shift includes its start and excludes its end: 17:59 is still day, 18:00 is night. Before
    // 06:00 a moment belongs to the previous date's production day, so 05:59 on the 2nd falls
    // under the 1st, and 03:00 on 1 January under 31 December of the old year.
    const Case cases[] = {
        {L(2026, 6, 2, 5, 59), L(2026, 6, 1, 6), ShiftType::night, L(2026, 6, 1, 18), L(2026, 6, 2, 6)},
        {L(2026, 6, 2, 6, 0), L(2026, 6, 2, 6), ShiftType::day, L(2026, 6, 2, 6), L(2026, 6, 2, 18)},
        {L(2026, 6, 2, 17, 59), L(2026, 6, 2, 6), ShiftType::day, L(2026, 6, 2, 6), L(2026, 6, 2, 18)},
        {L(2026, 6, 2, 18, 0), L(2026, 6, 2, 6), ShiftType::night, L(2026, 6, 2, 18), L(2026, 6, 3, 6)},
        {L(2026, 6, 2, 23, 59), L(2026, 6, 2, 6), ShiftType::night, L(2026, 6, 2, 18), L(2026, 6, 3, 6)},
        {L(2026, 6, 3, 0, 0), L(2026, 6, 2, 6), ShiftType::night, L(2026, 6, 2, 18), L(2026, 6, 3, 6)},
        {L(2026, 1, 1, 3, 0), L(2025, 12, 31, 6), ShiftType::night, L(2025, 12, 31, 18), L(2026, 1, 1, 6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(spec.productionDayOf(c.t), c.productionDay);
        EXPECT_EQ(spec.typeAt(c.t), c.type);
        EXPECT_EQ(spec.startOfShift(c.t), c.start);
        EXPECT_EQ(spec.shiftOf(c.t), (TimeRange{c.start, c.end}));
        // Naming the type the moment already has must change nothing; naming the other one stays
        // in the same production day.
        EXPECT_EQ(spec.shiftOf(c.t, c.type), (TimeRange{c.start, c.end}));
    }
    // The other shift of the same production day.
    EXPECT_EQ(spec.shiftOf(L(2026, 6, 2, 5, 59), ShiftType::day), (TimeRange{L(2026, 6, 1, 6), L(2026, 6, 1, 18)}));
    // This works from the calendar date as given, so for 03:00 on the 2nd it returns an evening
    // still to come. startOfShift is the one that steps back to the 1st.
    EXPECT_EQ(spec.startOfShiftOn(L(2026, 6, 2, 3), ShiftType::night), L(2026, 6, 2, 18));  // unadjusted
    EXPECT_EQ(spec.startOfShiftOn(L(2026, 6, 2, 3), ShiftType::day), L(2026, 6, 2, 6));
}

TEST_F(ShiftSpecTest, EightHourShiftsLeaveNoInstantOutside) {
    // The 8 hours apply to the day shift, 06:00 to 14:00. The night takes the remaining 16, so
    // 14:00 to 22:00 is night too.
    const ShiftSpec spec(6, 8);
    for (int h : {0, 3, 5, 14, 21, 22, 23}) EXPECT_EQ(spec.typeAt(L(2026, 6, 2, h)), ShiftType::night) << h;
    // At minute 59 the last hour is tested up to its edge: 13:59 is still day.
    for (int h : {6, 9, 13}) EXPECT_EQ(spec.typeAt(L(2026, 6, 2, h, 59)), ShiftType::day) << h;
    EXPECT_EQ(spec.startOfShift(L(2026, 6, 2, 3)), L(2026, 6, 1, 14));
    EXPECT_EQ(spec.shiftOf(L(2026, 6, 2, 10), ShiftType::day), (TimeRange{L(2026, 6, 2, 6), L(2026, 6, 2, 14)}));
    // The night runs on to the next day start, so 03:00 lies inside its shift.
    const TimeRange night{L(2026, 6, 1, 14), L(2026, 6, 2, 6)};
    EXPECT_EQ(spec.shiftOf(L(2026, 6, 2, 3)), night);
    EXPECT_EQ(spec.shiftOf(L(2026, 6, 2, 3), ShiftType::night), night);
    EXPECT_EQ(spec.windowFor(L(2026, 6, 2, 3), RulerPeriod::shift, ShiftType::night), night);
}

TEST_F(ShiftSpecTest, LongShiftsDoNotOverlapTheNextDay) {
    // The day runs from 06:00 to 20:00 and leaves the night 10 hours. A night of 14 hours as well
    // would end at 10:00, four hours into the next day shift.
    const ShiftSpec spec(6, 14);
    EXPECT_EQ(spec.shiftOf(L(2026, 6, 2, 19)), (TimeRange{L(2026, 6, 2, 6), L(2026, 6, 2, 20)}));
    EXPECT_EQ(spec.shiftOf(L(2026, 6, 2, 20)), (TimeRange{L(2026, 6, 2, 20), L(2026, 6, 3, 6)}));
    EXPECT_EQ(spec.shiftOf(L(2026, 6, 3, 7)), (TimeRange{L(2026, 6, 3, 6), L(2026, 6, 3, 20)}));
}

TEST_F(ShiftSpecTest, NightThatStartsOnTheNextCalendarDay) {
    const ShiftSpec spec(18, 12);  // day 18:00-06:00, night 06:00-18:00
    // The night's start hour is 18 + 12 = 30, that is 06:00 on the next date. A moment at 03:00 is
    // therefore in the day shift, and 07:00 on the 2nd still belongs to the production day that
    // began on the 1st.
    EXPECT_EQ(spec.productionDayOf(L(2026, 6, 2, 3)), L(2026, 6, 1, 18));
    EXPECT_EQ(spec.typeAt(L(2026, 6, 2, 3)), ShiftType::day);
    EXPECT_EQ(spec.shiftOf(L(2026, 6, 2, 7)), (TimeRange{L(2026, 6, 2, 6), L(2026, 6, 2, 18)}));
    EXPECT_EQ(spec.productionDayOf(L(2026, 6, 2, 7)), L(2026, 6, 1, 18));
    // windowFor picks the latest shift of the type that has begun. At 07:00 that is the night
    // which started an hour ago.
    EXPECT_EQ(spec.windowFor(L(2026, 6, 2, 7), RulerPeriod::shift, ShiftType::night),
              (TimeRange{L(2026, 6, 2, 6), L(2026, 6, 2, 18)}));
    // At 05:00 the night of the current production day is still an hour away, so the window goes
    // back a full day to the one before.
    EXPECT_EQ(spec.windowFor(L(2026, 6, 2, 5), RulerPeriod::shift, ShiftType::night),
              (TimeRange{L(2026, 6, 1, 6), L(2026, 6, 1, 18)}));
}

TEST_F(ShiftSpecTest, RulerWindows) {
    const ShiftSpec spec;
    // A night shift asked for in the early morning is the previous evening's.
    EXPECT_EQ(spec.windowFor(L(2026, 6, 2, 3), RulerPeriod::shift, ShiftType::night),
              (TimeRange{L(2026, 6, 1, 18), L(2026, 6, 2, 6)}));
    // The day shift of the 2nd has not begun at 03:00, so the answer is the previous one, although
    // it ended at 18:00.
    EXPECT_EQ(spec.windowFor(L(2026, 6, 2, 3), RulerPeriod::shift, ShiftType::day),
              (TimeRange{L(2026, 6, 1, 6), L(2026, 6, 1, 18)}));
    EXPECT_EQ(spec.windowFor(L(2026, 6, 2, 12), RulerPeriod::shift, ShiftType::day),
              (TimeRange{L(2026, 6, 2, 6), L(2026, 6, 2, 18)}));
    // Day windows run from midnight to midnight and ignore the day start hour. 03:00 on the 2nd
    // thus gives the 2nd here, while productionDayOf gives the 1st. A custom period gets the same
    // window, whatever the shift type.
    const TimeRange day{L(2026, 6, 2, 0), L(2026, 6, 3, 0)};
    EXPECT_EQ(spec.windowFor(L(2026, 6, 2, 3), RulerPeriod::day, ShiftType::day), day);
    EXPECT_EQ(spec.windowFor(L(2026, 6, 2, 3), RulerPeriod::custom, ShiftType::night), day);
    // 7 June 2026 is a Sunday: its week began on Monday the 1st.
    EXPECT_EQ(spec.windowFor(L(2026, 6, 7, 23, 30), RulerPeriod::week, ShiftType::day),
              (TimeRange{L(2026, 6, 1, 0), L(2026, 6, 8, 0)}));
    // Midnight on Monday opens its own week and does not close the one before.
    EXPECT_EQ(spec.windowFor(L(2026, 6, 1, 0), RulerPeriod::week, ShiftType::day),
              (TimeRange{L(2026, 6, 1, 0), L(2026, 6, 8, 0)}));
    // The end is the first of the following month, so December must roll over into the next year
    // and February must follow the leap year.
    EXPECT_EQ(spec.windowFor(L(2026, 12, 15, 9), RulerPeriod::month, ShiftType::day),
              (TimeRange{L(2026, 12, 1, 0), L(2027, 1, 1, 0)}));
    EXPECT_EQ(spec.windowFor(L(2028, 2, 29, 9), RulerPeriod::month, ShiftType::day),
              (TimeRange{L(2028, 2, 1, 0), L(2028, 3, 1, 0)}));
}

TEST_F(ShiftSpecTest, ClampRange) {
    const QDateTime t = L(2026, 6, 2, 6);
    // The start stays fixed and the end is moved so that the length lies between 60 seconds and
    // 366 days. An empty or reversed range becomes one minute, 400 days become 366, and a range
    // exactly at the upper limit is left alone.
    EXPECT_EQ(ShiftSpec::clampRange(t, t), (TimeRange{t, t.addSecs(60)}));
    EXPECT_EQ(ShiftSpec::clampRange(t, t.addSecs(-3600)), (TimeRange{t, t.addSecs(60)}));
    EXPECT_EQ(ShiftSpec::clampRange(t, t.addDays(400)), (TimeRange{t, t.addSecs(366LL * 24 * 3600)}));
    EXPECT_EQ(ShiftSpec::clampRange(t, t.addSecs(366LL * 24 * 3600)), (TimeRange{t, t.addSecs(366LL * 24 * 3600)}));
    EXPECT_EQ(ShiftSpec::clampRange(t, t.addSecs(3600)), (TimeRange{t, t.addSecs(3600)}));
}

TEST_F(ShiftSpecTest, AUtcValueIsReadAsTheLocalTimeOfTheSameMoment) {
    const ShiftSpec spec;
    const QDateTime utc = L(2026, 6, 2, 5, 59).toUTC();  // 03:59Z
    // Confirms that the value really carries UTC fields; Berlin is two hours ahead in June. The
    // spec has to convert to local time before it reads the hour or the date.
    EXPECT_EQ(utc.time().hour(), 3);
    EXPECT_EQ(spec.startOfShift(utc), L(2026, 6, 1, 18));
    EXPECT_EQ(spec.typeAt(utc), ShiftType::night);
    EXPECT_EQ(spec.productionDayOf(utc), L(2026, 6, 1, 6));
}

TEST_F(ShiftSpecTest, ANightAcrossAClockChangeKeepsOneStart) {
    const ShiftSpec spec;
    // Clocks go forward at 02:00 on 29 March 2026: that night lasts 11 hours.
    const TimeRange spring{L(2026, 3, 28, 18), L(2026, 3, 29, 6)};
    // Moments on both sides of the gap: 01:30 is before it and 03:00 is the first moment after it.
    for (const QDateTime& t : {L(2026, 3, 28, 23), L(2026, 3, 29, 1, 30), L(2026, 3, 29, 3, 0), L(2026, 3, 29, 5, 59)}) {
        EXPECT_EQ(spec.shiftOf(t), spring) << t.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(spec.startOfShift(t), L(2026, 3, 28, 18));
    }
    // From 18:00 to 06:00 is 12 hours on the clock, less the one skipped. Ends must therefore be
    // built from a date and an hour, not by adding the length to the start.
    EXPECT_EQ(spring.seconds(), 11 * 3600);
    EXPECT_EQ(spec.shiftOf(L(2026, 3, 29, 6)), (TimeRange{L(2026, 3, 29, 6), L(2026, 3, 29, 18)}));
    // Clocks go back at 03:00 on 25 October 2026: that night lasts 13 hours.
    const TimeRange autumn{L(2026, 10, 24, 18), L(2026, 10, 25, 6)};
    EXPECT_EQ(spec.shiftOf(L(2026, 10, 25, 4)), autumn);
    EXPECT_EQ(autumn.seconds(), 13 * 3600);
    // The same holds for a calendar day: midnight to midnight is 25 hours here, so adding 86400
    // seconds would end at 23:00.
    EXPECT_EQ(spec.windowFor(L(2026, 10, 25, 12), RulerPeriod::day, ShiftType::day).seconds(), 25 * 3600);
}

TEST_F(ShiftSpecTest, ABoundaryInASkippedHourMovesPastTheGap) {
    // The day start is the very hour that is skipped in Berlin on 29 March 2026.
    const ShiftSpec spec(2, 12);
    EXPECT_EQ(spec.productionDayOf(L(2026, 3, 29, 12)), L(2026, 3, 29, 3));  // 02:00 does not exist
    EXPECT_TRUE(spec.shiftOf(L(2026, 3, 29, 1)).contains(L(2026, 3, 29, 1)));
    // The night before must end at the moved boundary too. An end computed differently from the
    // next start would leave a gap or an overlap between the shifts.
    EXPECT_EQ(spec.shiftOf(L(2026, 3, 29, 1)).end, L(2026, 3, 29, 3));
}

TEST(ShiftSpecHours, TypeFollowsTheHourOnAnOrdinaryDay) {
    // The formula below counts hours on the clock, which is valid only without a clock change.
    test::FixedTz tz("Africa/Johannesburg");
    for (int start = 0; start < 24; ++start) {
        for (int hours = 1; hours < 24; ++hours) {
            const ShiftSpec spec(start, hours);
            for (int h = 0; h < 24; ++h) {
                // Hours since the last day start; adding 24 keeps the difference from going
                // negative. For a start of 18 and hour 3 it is (3 - 18 + 24) % 24 = 9, which is
                // day for a length of 12 and night for a length of 8.
                const auto expected = (h - start + 24) % 24 < hours ? ShiftType::day : ShiftType::night;
                ASSERT_EQ(spec.typeAt(L(2026, 6, 10, h, 59)), expected) << start << "/" << hours << " at " << h;
            }
        }
    }
}

// Every instant belongs to exactly one shift: the shift of an instant contains
// it, agrees with the instant's type and start, and the next shift begins
// where it ends. Swept over every day start and length, across clock changes.
TEST(ShiftSpecProperty, EveryInstantLiesInItsOwnShift) {
    struct Zone {
        const char* tz;
        QDate from;
    };
    // Each sweep runs 36 hours from noon on the day before a clock change.
    const Zone zones[] = {
        {"Europe/Berlin", QDate(2026, 3, 28)},       // 02:00 is skipped
        {"Europe/Berlin", QDate(2026, 10, 24)},      // 02:00-03:00 is repeated
        {"America/Santiago", QDate(2026, 4, 4)},     // clocks go back at midnight
        {"America/Santiago", QDate(2026, 9, 5)},     // the midnight hour is skipped
        {"Australia/Lord_Howe", QDate(2026, 4, 4)},  // half-hour change
    };
    // Includes the shortest and longest lengths allowed, 1 and 23, where one of the two shifts is
    // a single hour.
    const int lengths[] = {1, 2, 5, 7, 8, 11, 12, 13, 16, 23};
    for (const auto& zone : zones) {
        // Created inside the loop so each zone is in force before its first moment is built and is
        // released before the next one.
        test::FixedTz tz(zone.tz);
        const QDateTime first = QDateTime(zone.from, QTime(12, 0), Qt::LocalTime);
        for (int start = 0; start < 24; ++start) {
            for (int hours : lengths) {
                const ShiftSpec spec(start, hours);
                // 72 moments, half an hour apart in elapsed time. A repeated hour is thus visited
                // in both passes, a skipped one not at all, and the step is fine enough for the
                // half-hour change.
                for (qint64 step = 0; step < 36 * 60; step += 30) {
                    const QDateTime t = first.addSecs(step * 60);
                    const TimeRange shift = spec.shiftOf(t);
                    // ASSERT stops at the first failure; with this many combinations, a broken
                    // rule would otherwise flood the output. The message names the zone, pattern
                    // and moment needed to repeat it.
                    ASSERT_TRUE(shift.contains(t)) << zone.tz << " " << start << "/" << hours << " at "
                                                   << t.toString(Qt::ISODate).toStdString() << " got "
                                                   << shift.toString().toStdString();
                    ASSERT_EQ(spec.shiftOf(t, spec.typeAt(t)), shift);
                    ASSERT_EQ(spec.startOfShift(t), shift.start);
                    // The end is exclusive, so the end moment already belongs to the next shift.
                    ASSERT_EQ(spec.shiftOf(shift.end).start, shift.end);
                    // Equal for a day shift and earlier for a night, which begins later in the
                    // same production day.
                    ASSERT_LE(spec.productionDayOf(t), shift.start);
                    // ShiftWindow has its own way in from a spec and a moment, so it is held to
                    // the same rule.
                    ASSERT_TRUE(ShiftWindow::containing(spec, t).contains(t));
                }
            }
        }
    }
}

}  // namespace
}  // namespace qrd
