// The performance periods and windows: each period's window around an
// anchor (days, comparison days, title, comparison words, buckets, whether
// it runs), the steps of an anchor, the three small date texts, and the
// elapsed-time rule across a clock change. Times are written as local
// ISO-8601 texts so a failure shows the wall-clock value.
#include "app/modules/performance/performance_figures.h"

#include <gtest/gtest.h>

#include "support/fixed_tz.h"

namespace qrd {
namespace {

using performance_figures::perfStep;
using performance_figures::perfWindow;

// Reads its parts in the zone that is set when it is called, so it must run while a FixedTz is
// alive. The case tables are built inside the test bodies for that reason: the fixture's member
// has set the zone by then.
Instant L(int y, int m, int d, int h = 0, int mi = 0) { return Instant::local(y, m, d, h, mi); }

// "2026-03-09T06:00": the value's own wall clock, to the minute.
QString at(const Instant& value) { return value.toLocal().toIso().left(16); }
// An empty optional becomes the text "none", so a missing hour or comparison start shows up as a
// plain mismatch instead of a read of an empty optional.
QString at(const std::optional<Instant>& value) { return value ? at(*value) : QStringLiteral("none"); }
// "2026-03-09": a date.
QString day(const Instant& value) { return value.toLocal().toIso().left(10); }

// Gathers the labels in bucket order, so one comparison checks their count, order and wording
// together.
QStringList labelsOf(const PerfWindow& w) {
    QStringList out;
    for (const auto& b : w.buckets()) out << b.label;
    return out;
}

// Johannesburg has no clock change, so in these tests 86400 seconds are always one calendar day.
// The checks that step with addSecs rely on that; the zone where it fails has its own fixture
// further down.
class PerfWindowTest : public ::testing::Test {
protected:
    test::FixedTz tz_{"Africa/Johannesburg"};
};

// ---- hour -------------------------------------------------------------------

struct HourCase {
    const char* name;
    Instant anchor;
    // Hours from the production day's start up to and including the hour shown: from 06:00 to
    // 23:00 that is 18.
    int buckets;
    const char* firstStart;
    const char* shownHour;  // the last bucket's start and the window's hour
    const char* shownLabel;
    // The date on which the production day began, which is the day before the anchor's own date
    // when the anchor lies before the day start.
    const char* productionDay;
    const char* dayBefore;
    const char* title;
};

TEST_F(PerfWindowTest, AnHourWindowRunsFromTheProductionDaysStartToTheHourShown) {
    // With a day start of 6, an anchor at 05:10 on 9 March still belongs to 8 March, so the window
    // runs from 06:00 on the 8th to the 05:00 hour on the 9th, 24 buckets and the longest of these
    // cases. The midnight hour of the 10th belongs to the 9th in the same way: 18 hours up to
    // 23:00 and one more make 19.
    const HourCase cases[] = {
        {"at the day start", L(2026, 3, 9, 6, 40), 1, "2026-03-09T06:00", "2026-03-09T06:00", "06:00", "2026-03-09",
         "2026-03-08", "06:00 \u2013 07:00 \u00b7 9 Mar"},
        {"before the day start", L(2026, 3, 9, 5, 10), 24, "2026-03-08T06:00", "2026-03-09T05:00", "05:00",
         "2026-03-08", "2026-03-07", "05:00 \u2013 06:00 \u00b7 8 Mar"},
        {"the 23:00 hour", L(2026, 3, 9, 23, 0), 18, "2026-03-09T06:00", "2026-03-09T23:00", "23:00", "2026-03-09",
         "2026-03-08", "23:00 \u2013 00:00 \u00b7 9 Mar"},
        {"an early-morning hour", L(2026, 3, 9, 2, 0), 21, "2026-03-08T06:00", "2026-03-09T02:00", "02:00",
         "2026-03-08", "2026-03-07", "02:00 \u2013 03:00 \u00b7 8 Mar"},
        {"the midnight hour", L(2026, 3, 10, 0, 59), 19, "2026-03-09T06:00", "2026-03-10T00:00", "00:00",
         "2026-03-09", "2026-03-08", "00:00 \u2013 01:00 \u00b7 9 Mar"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The hour period reads neither now nor today.
        const PerfWindow w = perfWindow(c.anchor, 6, L(2000, 1, 1), PerfPeriod::hour, L(2000, 1, 1));
        EXPECT_EQ(w.period(), PerfPeriod::hour);
        // Stops the test here on a wrong count, because first() and last() below need a list that
        // is not empty.
        ASSERT_EQ(w.buckets().size(), c.buckets);
        EXPECT_EQ(at(w.buckets().first().start), c.firstStart);
        EXPECT_EQ(at(w.buckets().last().start), c.shownHour);
        EXPECT_EQ(w.buckets().last().label, c.shownLabel);
        // The minutes are dropped: the anchor 06:40 gives the hour 06:00, and 00:59 gives 00:00.
        EXPECT_EQ(at(w.hour()), c.shownHour);
        EXPECT_EQ(day(w.start()), c.productionDay);
        // Start and end are both inclusive dates, so a window on one production day has them
        // equal, even when its buckets pass midnight.
        EXPECT_EQ(w.end(), w.start());
        EXPECT_EQ(day(w.prevStart()), c.dayBefore);
        EXPECT_EQ(w.prevEnd(), w.prevStart());
        // The date in the title is the production day's and not the clock's: 02:00 on 9 March is
        // titled 8 Mar.
        EXPECT_EQ(w.label(), QString::fromUtf8(c.title));
        EXPECT_EQ(w.comparedWith(), "same hour the day before");
        EXPECT_FALSE(w.partial());
        for (const auto& b : w.buckets()) {
            EXPECT_EQ(b.end - b.start, std::chrono::hours(1));
            // The comparison hour lies 86400 seconds back, which in this zone is the same
            // wall-clock hour of the day before.
            EXPECT_EQ(at(b.prevStart), at(b.start.addSecs(-86400)));
            // Characters 11 and 12 of "2026-03-09T06:00" are the hour, so the label must follow
            // the bucket's own start.
            EXPECT_EQ(b.label, at(b.start).mid(11, 2) + ":00");
        }
    }
}

// ---- day --------------------------------------------------------------------

TEST_F(PerfWindowTest, ADayWindowHoldsTwentyFourHoursFromTheDayStartAndRunsUntilTheyEnd) {
    // At 18:00 the production day of 9 March has twelve hours left, while that of 8 March ended
    // twelve hours ago; the two windows below differ in partial() for that reason.
    const Instant evening = L(2026, 3, 9, 18, 0);
    const PerfWindow today = perfWindow(L(2026, 3, 9), 6, evening, PerfPeriod::day, L(2026, 3, 9));
    EXPECT_EQ(day(today.start()), "2026-03-09");
    EXPECT_EQ(today.end(), today.start());
    EXPECT_EQ(day(today.prevStart()), "2026-03-08");
    EXPECT_EQ(today.prevEnd(), today.prevStart());
    EXPECT_EQ(today.label(), "Mon 9 Mar 2026");
    EXPECT_EQ(today.comparedWith(), "the day before");
    EXPECT_TRUE(today.partial()) << "today's production day has not ended";
    EXPECT_FALSE(today.hour().has_value());
    // The labels run on past midnight without sorting: 23 is followed by 00, and the last is 05,
    // the hour before the next day start.
    EXPECT_EQ(labelsOf(today), QStringList({"06", "07", "08", "09", "10", "11", "12", "13", "14", "15", "16", "17",
                                            "18", "19", "20", "21", "22", "23", "00", "01", "02", "03", "04", "05"}));
    EXPECT_EQ(at(today.buckets().first().start), "2026-03-09T06:00");
    EXPECT_EQ(at(today.buckets().last().start), "2026-03-10T05:00");
    EXPECT_EQ(at(today.buckets().last().end), "2026-03-10T06:00");
    EXPECT_EQ(at(today.buckets().first().prevStart), "2026-03-08T06:00");

    const PerfWindow yesterday = perfWindow(L(2026, 3, 8), 6, evening, PerfPeriod::day, L(2026, 3, 9));
    EXPECT_EQ(yesterday.label(), "Sun 8 Mar 2026");
    EXPECT_FALSE(yesterday.partial()) << "yesterday's day ended at 06:00 today";
    // The end is exclusive: with now exactly at 06:00 on the 9th, the day of the 8th counts as
    // finished.
    EXPECT_FALSE(perfWindow(L(2026, 3, 8), 6, L(2026, 3, 9, 6, 0), PerfPeriod::day, L(2026, 3, 9)).partial())
        << "over the moment the day ends";
    // One minute earlier the same day is still running. Today is passed as the 8th here, since at
    // 05:59 the production day has not yet changed.
    EXPECT_TRUE(perfWindow(L(2026, 3, 8), 6, L(2026, 3, 9, 5, 59), PerfPeriod::day, L(2026, 3, 8)).partial());

    // The anchor's date names the day, whatever its time; another day start
    // moves the hours and their labels.
    const PerfWindow late = perfWindow(L(2026, 3, 9, 3, 0), 7, evening, PerfPeriod::day, L(2026, 3, 9));
    // This differs from the hour period: 03:00 lies before the day start of 7, yet the window
    // stays on 9 March and does not fall back to the 8th.
    EXPECT_EQ(day(late.start()), "2026-03-09");
    EXPECT_EQ(late.buckets().first().label, "07");
    EXPECT_EQ(late.buckets().last().label, "06");
    EXPECT_EQ(at(late.buckets().first().start), "2026-03-09T07:00");
}

// ---- week -------------------------------------------------------------------

struct WeekCase {
    const char* name;
    Instant anchor;
    Instant today;
    const char* start;
    // The last day counted, inclusive: today while the week is running, otherwise its Sunday.
    const char* end;
    const char* prevStart;
    // Lies as many days after prevStart as end lies after start, so both sides cover equally many
    // days.
    const char* prevEnd;
    const char* title;
    const char* comparedWith;
    // True while today lies in the week but before its Sunday; comparedWith changes its wording
    // along with it.
    bool partial;
};

TEST_F(PerfWindowTest, AWeekRunsMondayToSundayAndComparesWithTheSameDaysOfTheWeekBefore) {
    // On Wednesday 11 March the week counts three days, 9 to 11, against 2 to 4 March. On Sunday
    // the 15th all seven days are in, so the window is no longer partial and the words become
    // "last week", although today is still inside it. The new-year case shows that the Monday may
    // lie in the year before the anchor.
    const WeekCase cases[] = {
        {"the running week on its Wednesday", L(2026, 3, 11), L(2026, 3, 11), "2026-03-09", "2026-03-11", "2026-03-02",
         "2026-03-04", "Week of 9 Mar 2026", "the same days last week", true},
        {"the running week from its Monday", L(2026, 3, 9, 14, 0), L(2026, 3, 9), "2026-03-09", "2026-03-09",
         "2026-03-02", "2026-03-02", "Week of 9 Mar 2026", "the same days last week", true},
        {"a past week", L(2026, 3, 4), L(2026, 3, 11), "2026-03-02", "2026-03-08", "2026-02-23", "2026-03-01",
         "Week of 2 Mar 2026", "last week", false},
        {"a week on its Sunday", L(2026, 3, 15), L(2026, 3, 15), "2026-03-09", "2026-03-15", "2026-03-02",
         "2026-03-08", "Week of 9 Mar 2026", "last week", false},
        {"a week across the new year", L(2026, 1, 1), L(2026, 3, 11), "2025-12-29", "2026-01-04", "2025-12-22",
         "2025-12-28", "Week of 29 Dec 2025", "last week", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Now is set to the year 2000 on purpose: a result that leaned on it instead of on today
        // would not match the table.
        const PerfWindow w = perfWindow(c.anchor, 6, L(2000, 1, 1), PerfPeriod::week, c.today);
        EXPECT_EQ(day(w.start()), c.start);
        EXPECT_EQ(day(w.end()), c.end);
        EXPECT_EQ(day(w.prevStart()), c.prevStart);
        EXPECT_EQ(day(w.prevEnd()), c.prevEnd);
        EXPECT_EQ(w.label(), c.title);
        EXPECT_EQ(w.comparedWith(), c.comparedWith);
        EXPECT_EQ(w.partial(), c.partial);
        // There are seven buckets even when the window ends earlier: a running week still lists
        // the days to come.
        ASSERT_EQ(w.buckets().size(), 7);
        for (int i = 0; i < 7; ++i) {
            const auto& b = w.buckets()[i];
            // The LL suffix makes the product 64-bit before it reaches addSecs.
            EXPECT_EQ(at(b.start), at(w.start().addSecs(i * 86400LL)));
            EXPECT_EQ(at(b.end), at(b.start.addSecs(86400)));
            // Each day is compared with the same weekday seven days back, also for the days after
            // today.
            EXPECT_EQ(at(b.prevStart), at(b.start.addSecs(-7 * 86400LL)));
        }
    }
    const PerfWindow w = perfWindow(L(2026, 3, 11), 6, L(2000, 1, 1), PerfPeriod::week, L(2026, 3, 11));
    EXPECT_EQ(labelsOf(w), QStringList({"Mon 9", "Tue 10", "Wed 11", "Thu 12", "Fri 13", "Sat 14", "Sun 15"}));
}

// ---- month ------------------------------------------------------------------

struct MonthCase {
    const char* name;
    Instant anchor;
    Instant today;
    // Today while the month is running, otherwise its last day. The start has no field, since the
    // test derives it from the anchor as the first of that month.
    const char* end;
    const char* prevStart;
    // The same day number as end, cut to the last day of the month before: 30 March 2026 gives 28
    // February.
    const char* prevEnd;
    const char* title;
    const char* comparedWith;
    bool partial;
    // The full length of the month, also while it is running.
    int buckets;
    QList<int> withoutComparison;  // the day numbers whose bucket has no prevStart
};

TEST_F(PerfWindowTest, AMonthComparesWithTheSameDaysOfTheMonthBeforeCutAtItsLength) {
    // Today on 30 March 2026 is compared up to 28 February, and the buckets 29, 30 and 31 have no
    // partner. In 2028 February has 29 days, so just 30 and 31 are left without one. A longer
    // month before is not cut short: once April is finished, it is compared with all 31 days of
    // March.
    const MonthCase cases[] = {
        {"March on the 30th after a short February", L(2026, 3, 5), L(2026, 3, 30), "2026-03-30", "2026-02-01",
         "2026-02-28", "March 2026", "the same days of February", true, 31, {29, 30, 31}},
        {"March on the 30th after a leap February", L(2028, 3, 5), L(2028, 3, 30), "2028-03-30", "2028-02-01",
         "2028-02-29", "March 2028", "the same days of February", true, 31, {30, 31}},
        {"March on the 10th", L(2026, 3, 1), L(2026, 3, 10), "2026-03-10", "2026-02-01", "2026-02-10", "March 2026",
         "the same days of February", true, 31, {29, 30, 31}},
        {"March on its last day", L(2026, 3, 31, 12, 0), L(2026, 3, 31), "2026-03-31", "2026-02-01", "2026-02-28",
         "March 2026", "February", false, 31, {29, 30, 31}},
        {"a finished February", L(2026, 2, 14), L(2026, 3, 11), "2026-02-28", "2026-01-01", "2026-01-31",
         "February 2026", "January", false, 28, {}},
        {"January against the December before", L(2026, 1, 20), L(2026, 1, 15), "2026-01-15", "2025-12-01",
         "2025-12-15", "January 2026", "the same days of December", true, 31, {}},
        {"April after a longer March", L(2026, 4, 2), L(2026, 5, 2), "2026-04-30", "2026-03-01", "2026-03-31",
         "April 2026", "March", false, 30, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PerfWindow w = perfWindow(c.anchor, 6, L(2000, 1, 1), PerfPeriod::month, c.today);
        const QDate a = c.anchor.date();
        EXPECT_EQ(day(w.start()), day(L(a.year(), a.month(), 1)));
        EXPECT_EQ(day(w.end()), c.end);
        EXPECT_EQ(day(w.prevStart()), c.prevStart);
        EXPECT_EQ(day(w.prevEnd()), c.prevEnd);
        EXPECT_EQ(w.label(), c.title);
        EXPECT_EQ(w.comparedWith(), c.comparedWith);
        EXPECT_EQ(w.partial(), c.partial);
        ASSERT_EQ(w.buckets().size(), c.buckets);
        // Collects the days that lack a comparison and compares the list as a whole, so both a
        // missing partner and an unexpected one fail the case.
        QList<int> without;
        // Here i is the day number from 1, hence the index i - 1 and the offset of i - 1 days from
        // the first of the month before.
        for (int i = 1; i <= c.buckets; ++i) {
            const auto& b = w.buckets()[i - 1];
            EXPECT_EQ(b.label, QString::number(i));
            EXPECT_EQ(at(b.start), at(L(a.year(), a.month(), i)));
            EXPECT_EQ(at(b.end), at(b.start.addSecs(86400))) << i;
            if (!b.prevStart) without << i;
            else EXPECT_EQ(day(*b.prevStart), day(w.prevStart().addSecs((i - 1) * 86400LL))) << i;
        }
        EXPECT_EQ(without, c.withoutComparison);
    }
    const PerfWindow march = perfWindow(L(2026, 3, 5), 6, L(2000, 1, 1), PerfPeriod::month, L(2026, 3, 30));
    EXPECT_EQ(at(march.buckets().last().end), "2026-04-01T00:00") << "the first of the next month";
}

// ---- year -------------------------------------------------------------------

TEST_F(PerfWindowTest, AYearOnTheTwentyNinthOfFebruaryComparesUpToTheFirstOfMarchTheYearBefore) {
    // A month cuts a missing day off at the month's end, but a year keeps the day number and lets
    // it run over: the 29th of February 2027 becomes 1 March.
    const PerfWindow leap = perfWindow(L(2028, 2, 29), 6, L(2000, 1, 1), PerfPeriod::year, L(2028, 2, 29));
    EXPECT_EQ(day(leap.start()), "2028-01-01");
    EXPECT_EQ(day(leap.end()), "2028-02-29");
    EXPECT_EQ(day(leap.prevStart()), "2027-01-01");
    EXPECT_EQ(day(leap.prevEnd()), "2027-03-01") << "29 February 2027 carries into March";
    EXPECT_EQ(leap.label(), "2028");
    EXPECT_EQ(leap.comparedWith(), "2027 to date");
    EXPECT_TRUE(leap.partial());
    EXPECT_EQ(labelsOf(leap),
              QStringList({"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"}));
    for (int i = 1; i <= 12; ++i) {
        const auto& b = leap.buckets()[i - 1];
        EXPECT_EQ(day(b.start), day(L(2028, i, 1)));
        // December needs its own value because the month after it would be 13; its bucket ends on
        // the first day of the next year.
        EXPECT_EQ(day(b.end), i == 12 ? "2029-01-01" : day(L(2028, i + 1, 1)));
        // Reading the optional directly relies on each month having a partner in the year before,
        // unlike the days of a month.
        EXPECT_EQ(day(*b.prevStart), day(L(2027, i, 1)));
    }

    // With today in a later year, both sides run to 31 December and the comparison words lose "to
    // date".
    const PerfWindow done = perfWindow(L(2025, 7, 4), 6, L(2000, 1, 1), PerfPeriod::year, L(2026, 3, 11));
    EXPECT_EQ(day(done.end()), "2025-12-31");
    EXPECT_EQ(day(done.prevEnd()), "2024-12-31");
    EXPECT_EQ(done.comparedWith(), "2024");
    EXPECT_FALSE(done.partial());
    // The year in the label is padded to four digits.
    EXPECT_EQ(perfWindow(L(812, 5, 1), 6, L(2000, 1, 1), PerfPeriod::year, L(2026, 3, 11)).label(), "0812");
}

// ---- steps and texts --------------------------------------------------------

TEST_F(PerfWindowTest, StepsMoveByWholePeriods) {
    struct Step {
        PerfPeriod period;
        Instant anchor;
        // Periods to move by; negative goes back, and 0 stays in the same period.
        int n;
        const char* result;
    };
    // Hours, days and weeks keep the anchor's time: eleven hours back from 10:30 is 23:30 the day
    // before. Months and years go to the first day at midnight, so 31 January plus one month is 1
    // February and needs no 31st. Even a step of 0 does this: 9 March becomes 1 March. Steps also
    // cross years: 27 months back from March 2026 is December 2023.
    const Step steps[] = {
        {PerfPeriod::hour, L(2026, 3, 9, 10, 30), 3, "2026-03-09T13:30"},
        {PerfPeriod::hour, L(2026, 3, 9, 10, 30), -11, "2026-03-08T23:30"},
        {PerfPeriod::day, L(2026, 3, 9, 10, 30), -9, "2026-02-28T10:30"},
        {PerfPeriod::day, L(2028, 2, 28, 10, 30), 1, "2028-02-29T10:30"},
        {PerfPeriod::week, L(2026, 3, 9, 10, 30), 2, "2026-03-23T10:30"},
        {PerfPeriod::week, L(2026, 3, 9), -1, "2026-03-02T00:00"},
        {PerfPeriod::month, L(2026, 1, 31, 17, 0), 1, "2026-02-01T00:00"},
        {PerfPeriod::month, L(2026, 1, 31), 13, "2027-02-01T00:00"},
        {PerfPeriod::month, L(2026, 1, 15), -1, "2025-12-01T00:00"},
        {PerfPeriod::month, L(2026, 3, 9), -27, "2023-12-01T00:00"},
        {PerfPeriod::month, L(2026, 3, 9), 0, "2026-03-01T00:00"},
        {PerfPeriod::year, L(2026, 6, 17, 10, 0), 1, "2027-01-01T00:00"},
        {PerfPeriod::year, L(2028, 2, 29), -2, "2026-01-01T00:00"},
    };
    for (const auto& s : steps) {
        const Instant to = perfStep(s.period, s.anchor, s.n);
        EXPECT_EQ(at(to), s.result) << enumText(s.period).toStdString() << " " << s.n;
        // Checked on its own because at() converts to local time first and would hide a result
        // held in UTC.
        EXPECT_TRUE(to.isLocal());
    }
}

// A plain TEST has no fixture, so the zone is set as the first statement, before any date is
// built.
TEST(PerfTexts, TheSmallTextsTheLabelsAndTheDebuggingText) {
    test::FixedTz tz("Africa/Johannesburg");
    using namespace performance_figures::detail;
    // Pads to at least two digits and leaves longer numbers whole: 123 is not cut.
    EXPECT_EQ(_two(7), "07");
    EXPECT_EQ(_two(0), "00");
    EXPECT_EQ(_two(12), "12");
    EXPECT_EQ(_two(123), "123");
    EXPECT_EQ(_d(L(2026, 12, 1)), "1 Dec");
    // One minute before midnight is still the 9th, and the day number has no leading zero.
    EXPECT_EQ(_d(L(2026, 3, 9, 23, 59)), "9 Mar");
    // Sunday, Monday and Saturday cover both ends of the week, where an index off by one would
    // show.
    EXPECT_EQ(_weekday(L(2026, 3, 8)), "Sun");
    EXPECT_EQ(_weekday(L(2026, 3, 9)), "Mon");
    EXPECT_EQ(_weekday(L(2026, 3, 14)), "Sat");

    const QStringList labels{label(PerfPeriod::hour), label(PerfPeriod::day), label(PerfPeriod::week),
                             label(PerfPeriod::month), label(PerfPeriod::year)};
    EXPECT_EQ(labels, QStringList({"Hour", "Day", "Week", "Month", "Year"}));
    // The debugging text carries the type and the value's name, while label() gives the word on
    // its own.
    EXPECT_EQ(enumText(PerfPeriod::hour), "PerfPeriod.hour");
    EXPECT_EQ(enumText(PerfPeriod::year), "PerfPeriod.year");
}

// ---- across a clock change ----------------------------------------------------

// Europe/London moves from 01:00 GMT to 02:00 BST on Sunday 29 March 2026 and
// back from 02:00 BST to 01:00 GMT on Sunday 25 October 2026.
class PerfClockChangeTest : public ::testing::Test {
protected:
    test::FixedTz tz_{"Europe/London"};
};

// Two rules stand side by side here: hour, day and week steps add elapsed time, so the clock
// reading may shift by an hour, whereas months are built from calendar dates, so the length of a
// day may change instead.
TEST_F(PerfClockChangeTest, HoursDaysAndWeekStepsKeepTheirElapsedLengthWhileMonthsKeepTheCalendar) {
    // The day's 24 buckets are 24 elapsed hours from the day start: the one
    // after 00:00 starts at 02:00 on the clock, and the last ends at 01:00.
    const PerfWindow sunday = perfWindow(L(2026, 3, 29), 0, L(2026, 4, 1), PerfPeriod::day, L(2026, 3, 31));
    // The indexes up to 23 below depend on this count.
    ASSERT_EQ(sunday.buckets().size(), 24);
    EXPECT_EQ(at(sunday.buckets()[0].start), "2026-03-29T00:00");
    EXPECT_EQ(at(sunday.buckets()[1].start), "2026-03-29T02:00");
    EXPECT_EQ(sunday.buckets()[1].label, "01") << "labels count the hours from the day start";
    // 23 elapsed hours after 00:00 GMT is 23:00 GMT, which the clock already shows as 00:00 BST on
    // the 30th.
    EXPECT_EQ(at(sunday.buckets()[23].start), "2026-03-30T00:00");
    EXPECT_EQ(at(sunday.buckets()[23].end), "2026-03-30T01:00");
    for (const auto& b : sunday.buckets()) EXPECT_EQ(b.end - b.start, std::chrono::hours(1)) << b.label.toStdString();

    // The hour window steps an elapsed hour at a time, labelled by the clock.
    const PerfWindow early = perfWindow(L(2026, 3, 29, 5, 10), 0, L(2026, 4, 1), PerfPeriod::hour, L(2026, 3, 31));
    // 05:00 BST is 04:00 GMT, four elapsed hours after the day start, so there are five buckets
    // and no 01:00 among them.
    EXPECT_EQ(labelsOf(early), QStringList({"00:00", "02:00", "03:00", "04:00", "05:00"}));
    EXPECT_EQ(early.label(), QString::fromUtf8("05:00 \u2013 06:00 \u00b7 29 Mar"));

    // An hour the clock shows twice stays the one the anchor is in.
    const Instant secondHalfPastOne = Instant::utc(2026, 10, 25, 1, 30).toLocal();
    // The anchor is built from UTC because 01:30 occurs twice on this date and a local text could
    // not say which is meant. The buckets are 00:00 BST, 01:00 BST and 01:00 GMT.
    const PerfWindow repeated = perfWindow(secondHalfPastOne, 0, L(2026, 11, 1), PerfPeriod::hour, L(2026, 10, 31));
    EXPECT_EQ(labelsOf(repeated), QStringList({"00:00", "01:00", "01:00"}));
    // Compares moments and not texts, since both hours read 01:00 on the clock.
    EXPECT_TRUE(repeated.hour()->isSameMoment(Instant::utc(2026, 10, 25, 1, 0)));

    // The week's days are elapsed days from its Monday: the Sunday of the
    // change ends at 01:00 on Monday's clock.
    const PerfWindow week = perfWindow(L(2026, 3, 29), 6, L(2026, 4, 1), PerfPeriod::week, L(2026, 4, 1));
    EXPECT_EQ(day(week.start()), "2026-03-23");
    // The six days before the change all last 24 hours on the clock, so Sunday still starts at
    // midnight; just its end is shifted.
    EXPECT_EQ(at(week.buckets()[6].start), "2026-03-29T00:00");
    EXPECT_EQ(at(week.buckets()[6].end), "2026-03-30T01:00");
    EXPECT_FALSE(week.partial());

    // A month's days are calendar days: the 29th lasts 23 hours.
    const PerfWindow month = perfWindow(L(2026, 3, 2), 6, L(2026, 4, 1), PerfPeriod::month, L(2026, 4, 1));
    // Index 28 is the 29th, the day of the change.
    EXPECT_EQ(at(month.buckets()[28].start), "2026-03-29T00:00");
    EXPECT_EQ(at(month.buckets()[28].end), "2026-03-30T00:00");
    EXPECT_EQ(month.buckets()[28].end - month.buckets()[28].start, std::chrono::hours(23));

    // 00:30 GMT plus one hour is 01:30 GMT, shown as 02:30 BST. The day and week steps below shift
    // from 12:00 to 13:00 in the same way, and the October step back crosses the other change:
    // 12:00 GMT less 24 hours is 13:00 BST.
    EXPECT_EQ(at(perfStep(PerfPeriod::hour, L(2026, 3, 29, 0, 30), 1)), "2026-03-29T02:30");
    EXPECT_EQ(at(perfStep(PerfPeriod::day, L(2026, 3, 28, 12, 0), 1)), "2026-03-29T13:00");
    EXPECT_EQ(at(perfStep(PerfPeriod::week, L(2026, 3, 23, 12, 0), 1)), "2026-03-30T13:00");
    EXPECT_EQ(at(perfStep(PerfPeriod::day, L(2026, 10, 25, 12, 0), -1)), "2026-10-24T13:00");
    EXPECT_EQ(at(perfStep(PerfPeriod::month, L(2026, 3, 29, 12, 0), 1)), "2026-04-01T00:00");
}

}  // namespace
}  // namespace qrd
