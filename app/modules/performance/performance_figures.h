#pragma once
// The periods and windows of the performance board (also the audit page's):
// an hour, a production day, a week, a month or a year placed around an
// anchor, with the window's days, the comparison window, the title, the
// words that name the comparison, the buckets, and whether it still runs;
// stepping an anchor by whole periods; and the lenient number reading of the
// server's rollup rows.
//
// All of it is pure: no clock, settings or records; the caller passes now,
// today (the current production day) and the day-start hour. Every value is
// a local Instant, and a date is one at local midnight.
//
// Hours, the day window's hour buckets, the week's step back to its Monday,
// its day buckets and the hour, day and week steps of perfStep are fixed
// lengths of elapsed time (3,600 s an hour, 86,400 s a day), so across a
// clock change they keep their length and not their wall-clock time. Month
// and year windows and their buckets are calendar dates, built from year,
// month and day with overflow carried (day 0 is the last day of the month
// before, month 13 January of the next year).
//
//   const PerfWindow w = performance_figures::perfWindow(anchor, 6, now, PerfPeriod::week, today);
//   w.label();         // "Week of 9 Mar 2026"
//   w.comparedWith();  // "the same days last week" while it runs
#include <optional>

#include <QJsonValue>
#include <QList>
#include <QString>

#include "app/core/instant.h"
#include "app/records/enums.h"

namespace qrd {

// The period the board shows, in this order.
enum class PerfPeriod { hour, day, week, month, year };

template <>
struct EnumTraits<PerfPeriod> {
    static constexpr std::string_view typeName = "PerfPeriod";
    static constexpr std::string_view list = "hour, day, week, month, year";
};

// "Hour", "Day", "Week", "Month", "Year".
QString label(PerfPeriod period);

// One slot of a window: an hour, a day or a month.
struct PerfBucket {
    Instant start;                    // first instant of the slot
    Instant end;                      // first instant after it
    QString label;                    // "06:00", "06", "Mon 9", "9", "Mar"
    std::optional<Instant> prevStart; // the matching slot of the comparison window; none without one

    bool operator==(const PerfBucket&) const = default;
};

class PerfWindow;

namespace performance_figures {

// The window of `period` that holds `anchor` (for the hour period, the hour
// that holds it). `today` is the current production day as a date: the date
// of `now`, one day earlier when `now`'s hour is before `dayStartHour`. The
// hour period reads only the anchor and the day-start hour, the day period
// also `now`, the others also `today`.
PerfWindow perfWindow(const Instant& anchor, int dayStartHour, const Instant& now, PerfPeriod period,
                      const Instant& today);

// The anchor moved by n whole periods (n may be negative): n hours, n × 24
// hours or n × 7 × 24 hours, keeping the time of day; the first day of the
// month n months on; 1 January of the year n years on.
Instant perfStep(PerfPeriod period, const Instant& anchor, int n);

// A JSON value as a real number: a number as it is, a text that parses as a
// real number, else 0 (null, a boolean, an absent key, a text that does not
// parse). A value that is not finite ("NaN", "Infinity", as PostgreSQL
// writes them) counts as unreadable and gives 0, so one of them cannot turn
// every total into nan.
double num(const QJsonValue& value);

namespace detail {

// The integer's decimal text, padded with "0" to at least two characters.
QString _two(int value);
// The day of the month, a blank and the month's three letters: "9 Mar".
QString _d(const Instant& date);
// The weekday's three letters, "Mon" to "Sun".
QString _weekday(const Instant& date);

}  // namespace detail
}  // namespace performance_figures

// One period around one anchor. Only perfWindow builds one.
class PerfWindow {
public:
    PerfPeriod period() const { return period_; }
    // The window's first and last day (inclusive). For the hour and the day
    // period both are the production day shown.
    const Instant& start() const { return start_; }
    const Instant& end() const { return end_; }
    // The comparison window's first and last day (inclusive).
    const Instant& prevStart() const { return prevStart_; }
    const Instant& prevEnd() const { return prevEnd_; }
    // The title: "23:00 – 00:00 · 9 Mar", "Mon 9 Mar 2026", "Week of 9 Mar 2026", "March 2026", "2026".
    const QString& label() const { return label_; }
    // The words naming the comparison, as in "% on " + comparedWith().
    const QString& comparedWith() const { return comparedWith_; }
    // The slots, in time order.
    const QList<PerfBucket>& buckets() const { return buckets_; }
    // True while the window is not complete.
    bool partial() const { return partial_; }
    // For the hour period the hour shown (the last bucket's start); none for the others.
    std::optional<Instant> hour() const;

    bool operator==(const PerfWindow&) const = default;

private:
    friend PerfWindow performance_figures::perfWindow(const Instant&, int, const Instant&, PerfPeriod,
                                                       const Instant&);
    PerfWindow() = default;

    PerfPeriod period_ = PerfPeriod::week;
    Instant start_, end_, prevStart_, prevEnd_;
    QString label_, comparedWith_;
    QList<PerfBucket> buckets_;
    bool partial_ = false;
};

}  // namespace qrd
