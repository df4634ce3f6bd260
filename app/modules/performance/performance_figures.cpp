/*
 * Places a period around an anchor, steps anchors and reads numbers leniently. perfWindow sets the
 * window's fields in one switch, a self-contained branch per period, so a new period needs its own
 * branch in perfWindow, perfStep and label. Two kinds of arithmetic run through it: dateOf works
 * on calendar dates and lands on local midnight, while plusSeconds moves by elapsed time. Which
 * one a branch uses decides how it behaves across a clock change.
 */
#include "app/modules/performance/performance_figures.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace qrd {

namespace {

constexpr qint64 kHour = 3600;
constexpr qint64 kDay = 24 * kHour;

using performance_figures::detail::_d;
using performance_figures::detail::_two;
using performance_figures::detail::_weekday;

// Division rounding down, where C++ rounds toward zero: floorDiv(-1, 12) is -1, not 0. b must not
// be zero.
int floorDiv(int a, int b) { return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0); }

// The local date of year, month and day with overflow carried both ways:
// month 13 is January of the next year, day 0 the last day of the month
// before, day 32 of January the first of February.
Instant dateOf(int year, int month, int day) {
    // Months are counted from zero so that a month outside 1 to 12 carries into the year. For year
    // 2026 and month 0 this is 24311, which splits into year 2025 and month 12.
    const int months = year * 12 + (month - 1);
    const int y = floorDiv(months, 12);
    const QDate first(y, months - y * 12 + 1, 1);
    return Instant::localMidnight(first.addDays(day - 1));
}

// The value with its time of day dropped.
Instant dateOf(const Instant& value) { return Instant::localMidnight(value.toLocal().date()); }

// The date at a whole hour of the clock.
Instant atHour(const Instant& date, int hour) {
    // Sets the hour on the wall clock instead of adding hours to midnight, which would miss it on
    // a day whose clock changes in between.
    const QDate d = date.toLocal().date();
    return Instant::local(d.year(), d.month(), d.day(), hour);
}

Instant plusSeconds(const Instant& value, qint64 seconds) { return value.toLocal().addSecs(seconds); }

// The date one calendar day before.
Instant dayBefore(const Instant& date) {
    const QDate d = date.toLocal().date();
    // Goes through the calendar, so the result is a midnight even when the day before lasted 23 or
    // 25 hours; day 1 gives day 0, which dateOf carries into the month before.
    return dateOf(d.year(), d.month(), d.day() - 1);
}

QString yearText(int year) { return QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0')); }
QString yearText(const Instant& date) { return yearText(date.toLocal().date().year()); }

// The C locale keeps the names English whatever language the system is set to.
QString monthName(int month) { return QLocale::c().monthName(month, QLocale::LongFormat); }
QString monthShort(int month) { return QLocale::c().monthName(month, QLocale::ShortFormat); }

const QString kEnDash = QStringLiteral(" \u2013 ");
const QString kMidDot = QStringLiteral(" \u00b7 ");

}  // namespace

QString label(PerfPeriod period) {
    switch (period) {
        case PerfPeriod::hour: return QStringLiteral("Hour");
        case PerfPeriod::day: return QStringLiteral("Day");
        case PerfPeriod::week: return QStringLiteral("Week");
        case PerfPeriod::month: return QStringLiteral("Month");
        case PerfPeriod::year: return QStringLiteral("Year");
    }
    // Reached only by a value outside the enumeration, which gets an empty text.
    return {};
}

std::optional<Instant> PerfWindow::hour() const {
    if (period_ != PerfPeriod::hour || buckets_.isEmpty()) return std::nullopt;
    return buckets_.last().start;
}

namespace performance_figures {

namespace detail {

QString _two(int value) { return QString::number(value).rightJustified(2, QLatin1Char('0')); }

QString _d(const Instant& date) {
    const QDate d = date.toLocal().date();
    return QString::number(d.day()) + QLatin1Char(' ') + monthShort(d.month());
}

QString _weekday(const Instant& date) {
    return QLocale::c().dayName(date.toLocal().date().dayOfWeek(), QLocale::ShortFormat);
}

}  // namespace detail

PerfWindow perfWindow(const Instant& anchor, int dayStartHour, const Instant& now, PerfPeriod period,
                      const Instant& today) {
    PerfWindow w;
    w.period_ = period;
    const QDate a = anchor.toLocal().date();
    switch (period) {
        case PerfPeriod::hour: {
            // The anchor cut down to its whole hour, on the time line: an
            // hour the clock shows twice stays the one the anchor is in.
            const Instant local = anchor.toLocal();
            const QTime t = local.time();
            // Subtracts the part of the hour already gone, in microseconds: 14:25:30 goes back
            // 1,530 s to 14:00.
            const Instant h = local.addMicros(-((t.minute() * 60LL + t.second()) * 1000000LL + t.msec() * 1000LL +
                                                local.microsecond()));
            // Hours before the day start belong to the production day that began the date before:
            // with a day start of 6, 02:00 on 10 March counts to 9 March.
            const Instant d = h.toLocal().time().hour() < dayStartHour ? dayBefore(h) : dateOf(h);
            // Runs from the day's opening up to and including h, so the last bucket is the hour
            // shown, which PerfWindow::hour() relies on. With a day start of 6 and h at 02:00,
            // that is 21 buckets on a day without a clock change.
            for (Instant s = atHour(d, dayStartHour); s <= h; s = plusSeconds(s, kHour)) {
                w.buckets_.append({s, plusSeconds(s, kHour), _two(s.time().hour()) + QStringLiteral(":00"),
                                   plusSeconds(s, -kDay)});
            }
            const int shown = h.toLocal().time().hour();
            w.start_ = w.end_ = d;
            w.prevStart_ = w.prevEnd_ = dayBefore(d);
            // The modulo turns the end of the 23:00 hour into 00:00. The date is the production
            // day d, which for hours after midnight is not the hour's own date.
            w.label_ = _two(shown) + QStringLiteral(":00") + kEnDash + _two((shown + 1) % 24) + QStringLiteral(":00") +
                       kMidDot + _d(d);
            w.comparedWith_ = QStringLiteral("same hour the day before");
            w.partial_ = false;
            break;
        }
        case PerfPeriod::day: {
            // The anchor's calendar date is taken as the production day as it stands; unlike the
            // hour period, an early hour does not move it back.
            const Instant day = dateOf(anchor);
            const Instant s = atHour(day, dayStartHour);
            for (int i = 0; i < 24; ++i) {
                const Instant start = plusSeconds(s, i * kHour);
                // The text comes from the count and not from the start's clock, so 24 distinct
                // labels appear even when the clock changes.
                w.buckets_.append({start, plusSeconds(start, kHour), _two((dayStartHour + i) % 24),
                                   plusSeconds(start, -kDay)});
            }
            w.start_ = w.end_ = day;
            w.prevStart_ = w.prevEnd_ = dayBefore(day);
            w.label_ = _weekday(day) + QLatin1Char(' ') + _d(day) + QLatin1Char(' ') + yearText(day);
            w.comparedWith_ = QStringLiteral("the day before");
            // Running until exactly 24 hours after the opening; at that moment the day is
            // complete.
            w.partial_ = now < plusSeconds(s, kDay);
            break;
        }
        case PerfPeriod::week: {
            const Instant day = dateOf(anchor);
            // dayOfWeek is 1 for Monday and 7 for Sunday, so the step back is 0 to 6 days.
            const Instant monday = plusSeconds(day, -(a.dayOfWeek() - 1) * kDay);
            const Instant sunday = plusSeconds(monday, 6 * kDay);
            // The end stops at today while the week runs. It counts as complete as soon as today
            // is its Sunday.
            w.end_ = today < sunday ? today.toLocal() : sunday;
            const bool complete = w.end_.isSameMoment(sunday);
            w.start_ = monday;
            w.prevStart_ = plusSeconds(monday, -7 * kDay);
            // The days from the Monday to the window's end, counted on the
            // calendar: the same weekday as the end, one week earlier.
            const qint64 days = monday.toLocal().date().daysTo(w.end_.toLocal().date());
            // With the end on Wednesday 11 March, days is 2 and the comparison runs from Monday 2
            // to Wednesday 4 March.
            w.prevEnd_ = plusSeconds(w.prevStart_, days * kDay);
            w.label_ = QStringLiteral("Week of ") + _d(monday) + QLatin1Char(' ') + yearText(monday);
            w.comparedWith_ = complete ? QStringLiteral("last week") : QStringLiteral("the same days last week");
            for (int i = 0; i < 7; ++i) {
                const Instant start = plusSeconds(monday, i * kDay);
                w.buckets_.append({start, plusSeconds(start, kDay),
                                   _weekday(start) + QLatin1Char(' ') + QString::number(start.date().day()),
                                   plusSeconds(start, -7 * kDay)});
            }
            w.partial_ = !complete;
            break;
        }
        case PerfPeriod::month: {
            const Instant first = dateOf(a.year(), a.month(), 1);
            // Day 0 of the following month is this month's last day, whatever its length; December
            // asks for month 13 and still gets 31 December.
            const Instant last = dateOf(a.year(), a.month() + 1, 0);
            w.end_ = today < last ? today.toLocal() : last;
            const bool complete = w.end_.isSameMoment(last);
            const Instant prevFirst = dateOf(a.year(), a.month() - 1, 1);
            const Instant prevLast = dateOf(a.year(), a.month(), 0);
            const QDate p = prevFirst.date();
            const int prevDays = prevLast.date().day();
            w.start_ = first;
            w.prevStart_ = prevFirst;
            // A complete month is compared with the whole month before, even a longer one. A
            // running one stops at the same day number, capped at that month's length: 30 March
            // against a 28-day February ends on the 28th.
            w.prevEnd_ = complete ? prevLast : dateOf(p.year(), p.month(), std::min(w.end_.date().day(), prevDays));
            w.label_ = monthName(a.month()) + QLatin1Char(' ') + yearText(a.year());
            w.comparedWith_ = complete ? monthName(p.month()) : QStringLiteral("the same days of ") + monthName(p.month());
            const int days = last.date().day();
            for (int i = 1; i <= days; ++i) {
                // Buckets cover the whole month even while it runs. Days the month before lacks,
                // such as 29 to 31 March after a 28-day February, have no comparison slot.
                w.buckets_.append({dateOf(a.year(), a.month(), i), dateOf(a.year(), a.month(), i + 1), QString::number(i),
                                   i <= prevDays ? std::optional<Instant>(dateOf(p.year(), p.month(), i)) : std::nullopt});
            }
            w.partial_ = !complete;
            break;
        }
        case PerfPeriod::year: {
            const Instant last = dateOf(a.year(), 12, 31);
            w.end_ = today < last ? today.toLocal() : last;
            const bool complete = w.end_.isSameMoment(last);
            const QDate e = w.end_.date();
            w.start_ = dateOf(a.year(), 1, 1);
            w.prevStart_ = dateOf(a.year() - 1, 1, 1);
            w.prevEnd_ = dateOf(a.year() - 1, e.month(), e.day());
            w.label_ = yearText(a.year());
            w.comparedWith_ = complete ? yearText(a.year() - 1) : yearText(a.year() - 1) + QStringLiteral(" to date");
            for (int i = 1; i <= 12; ++i) {
                // For December, i + 1 is 13 and the bucket ends on 1 January of the next year.
                w.buckets_.append({dateOf(a.year(), i, 1), dateOf(a.year(), i + 1, 1), monthShort(i),
                                   dateOf(a.year() - 1, i, 1)});
            }
            w.partial_ = !complete;
            break;
        }
    }
    return w;
}

Instant perfStep(PerfPeriod period, const Instant& anchor, int n) {
    const QDate a = anchor.toLocal().date();
    switch (period) {
        case PerfPeriod::hour: return plusSeconds(anchor, n * kHour);
        case PerfPeriod::day: return plusSeconds(anchor, n * kDay);
        case PerfPeriod::week: return plusSeconds(anchor, n * 7 * kDay);
        // Starting from day 1 keeps a long month from spilling over: 31 January plus one month is
        // 1 February, not a day in March.
        case PerfPeriod::month: return dateOf(a.year(), a.month() + n, 1);
        case PerfPeriod::year: return dateOf(a.year() + n, 1, 1);
    }
    return anchor;
}

double num(const QJsonValue& value) {
    // Stays 0 for null, booleans, arrays, objects and absent values, which neither branch below
    // handles.
    double out = 0;
    if (value.isDouble()) {
        out = value.toDouble();
    } else if (value.isString()) {
        bool ok = false;
        out = value.toString().toDouble(&ok);
        if (!ok) return 0;
    }
    return std::isfinite(out) ? out : 0;
}

}  // namespace performance_figures
}  // namespace qrd
