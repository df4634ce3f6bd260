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
//
// And the board's figures: perfBoard turns the rows of one read into the
// totals of the window and of its comparison, the trend, the site league,
// the machines, the diesel consumers and the downtime by cause; PerfBoard
// derives the headline sentences, the loaders by digging rate and the
// diesel burn per meter hour by site from them.
//
//   const PerfBoard board = performance_figures::perfBoard(6, days, ..., sites, w);
//   board.headlines();  // "12,400 BCM moved against 15,000 planned (83%), down 4% on last week."
#include <optional>

#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "app/core/instant.h"
#include "app/modules/performance/performance_rows.h"
#include "app/records/enums.h"
#include "app/records/machine.h"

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

// ---- the board's figures ------------------------------------------------------

// A site as the board is given it.
struct PerfSite {
    QString id;
    QString code;
    QString name;

    bool operator==(const PerfSite&) const = default;
};

// The figures of one side: a window or its comparison, all counted sites or one.
struct PerfTotals {
    double plan = 0;    // planned BCM, the three groups together
    double actual = 0;  // BCM moved, the three groups together
    double wastePlan = 0;
    double waste = 0;
    double coalPlan = 0;
    double coal = 0;
    double rehandlePlan = 0;
    double rehandle = 0;
    int loads = 0;  // the loading machines' loads; for the hour period those of the hour
    double downtimeMinutes = 0;  // machine-bound stops only
    double dieselLitres = 0;     // issued

    bool operator==(const PerfTotals&) const = default;
};

// One bucket of the trend.
struct PerfPoint {
    QString label;
    std::optional<double> actual;  // none while the bucket has not begun
    std::optional<double> plan;    // none unless above zero
    std::optional<double> before;  // the comparison bucket's BCM; none without one
    bool reached = false;          // the bucket has begun

    bool operator==(const PerfPoint&) const = default;
};

// One site of the league.
struct PerfSiteRow {
    QString code;
    QString name;
    PerfTotals now;
    PerfTotals before;
    // Per bucket of the window: the percent of plan reached in it, or none.
    QList<std::optional<double>> cells;

    // The change of BCM moved against the comparison, in percent.
    std::optional<double> change() const;
    bool operator==(const PerfSiteRow&) const = default;
};

// One loading or hauling machine.
struct PerfMachine {
    QString fleetNo;
    QString siteCode;
    QString group;  // the label of its fleet group; empty when the machine is unknown
    int loads = 0;
    double bcm = 0;
    std::optional<double> hours;  // meter hours

    bool operator==(const PerfMachine&) const = default;
};

// One machine issued diesel.
struct PerfConsumer {
    QString fleetNo;
    QString siteCode;
    QString group;
    double litres = 0;
    std::optional<double> hours;  // meter hours

    bool operator==(const PerfConsumer&) const = default;
};

// A key and its figure, in a list that keeps the order of first appearance
// (minutes by downtime category, litres an hour by site code).
struct PerfAmount {
    QString key;
    double value = 0;

    bool operator==(const PerfAmount&) const = default;
};

// Every figure of the board for one window. Built by perfBoard.
struct PerfBoard {
    explicit PerfBoard(PerfWindow window) : window(std::move(window)) {}

    PerfWindow window;
    PerfTotals totals;               // the window, all counted sites
    PerfTotals before;               // the comparison window, all counted sites
    QList<PerfPoint> points;         // one per bucket, in the window's order
    QList<PerfSiteRow> siteRows;     // the league, best first
    QList<PerfMachine> loaders;      // most BCM first
    QList<PerfMachine> haulers;      // most loads first
    QList<PerfAmount> causes;        // machine-bound minutes by category, in order of first appearance
    QList<PerfAmount> causesBefore;  // the same for the comparison window
    QList<PerfConsumer> consumers;   // most litres first
    double delivered = 0;            // litres delivered in the window

    // The headline sentences, in their order: the movement, the league's
    // ends, the best digger, the diesel and the downtime.
    QStringList headlines() const;
    // The loaders with meter hours above zero, most BCM an hour first.
    QList<PerfMachine> loadersByRate() const;
    // Litres an hour by site code, over the consumers with meter hours.
    QList<PerfAmount> dieselPerHourBySite() const;

    bool operator==(const PerfBoard&) const = default;
};

namespace performance_figures {

// Every figure of the board. `machines` maps machine identifiers to the
// mirror's records; `sites` are the active sites in list order; an empty
// `chosenSites` counts every one of them; `now` is the caller's clock, which
// decides the reached buckets and the share of the running day's plan.
PerfBoard perfBoard(int dayStartHour, const QList<PerfDayRow>& dayRows, const QList<PerfDieselRow>& dieselNow,
                    const QList<PerfDowntimeRow>& downtimeNow, const QList<PerfHourRow>& hourRows,
                    const QHash<QString, Machine>& machines, const QList<PerfMachineRow>& machineRows,
                    const Instant& now, const QList<PerfDieselRow>& dieselBefore,
                    const QList<PerfDowntimeRow>& downtimeBefore, const QSet<QString>& chosenSites,
                    const QList<PerfSite>& sites, const PerfWindow& window);

// (value - base) / |base| × 100; none when |base| is below 0.0001.
std::optional<double> change(double value, double base);

// x rounded to a whole number (halves away from zero), its digits grouped by
// "," in threes, "-" in front when x is below zero (-0.4 gives "-0").
QString _group(double x);

}  // namespace performance_figures

}  // namespace qrd
