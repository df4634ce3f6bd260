/*
 * Turns a time window and a pixel width into ticks, labels and gesture results, keeping no state
 * between calls. For drawing, ticks() asks tickPlan for the steps and labelStride for how far to
 * thin the labels, starts at firstTick and walks to the window's end, letting isMajor and labelFor
 * settle what a tick carries. Gestures go from pixels back to instants through scrubAt and panBy,
 * and a caller of panBy has to pass the returned remainder into the next update.
 */
#include "app/core/shell/ruler_plan.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

#include "app/core/shell/filter_panel_rules.h"

namespace qrd::ruler {

namespace {

qint64 spanMinutes(const TimeRange& w) { return w.seconds() / 60; }

QDateTime localOf(const QDateTime& t) { return t.toLocalTime(); }

// Whole days go through addDays, which keeps the wall-clock time, so a daily tick stays at local
// midnight even when a clock change makes the day 23 or 25 hours long.
QDateTime step(const QDateTime& t, qint64 minutes) {
    if (minutes % (24 * 60) == 0) return t.addDays(minutes / (24 * 60));
    return t.addSecs(minutes * 60);
}

}  // namespace

TickPlan tickPlan(const TimeRange& window) {
    // Integer division drops the started hour: a window of 26 h 59 min still counts as 26 and gets
    // the quarter-hour plan.
    const qint64 h = window.seconds() / 3600;
    if (h <= 26) return {15, 60, TickLabel::time};
    if (h <= 192) return {6 * 60, 24 * 60, TickLabel::weekday};
    return {24 * 60, 7 * 24 * 60, TickLabel::date};
}

int labelStride(const TimeRange& window, double width) {
    const TickPlan plan = tickPlan(window);
    const qint64 minutes = spanMinutes(window);
    const qint64 n = (minutes + plan.majorMinutes - 1) / plan.majorMinutes;
    if (n <= 0) return 1;
    // A 24-hour window has 24 major steps; on 600 px that is 24 * 46 / 600 = 1.84, rounded up to
    // every second label. The result is at least 1 because ticks() uses it as a divisor.
    return std::max(1, int(std::ceil(double(n) * 46.0 / std::max(width, 1.0))));
}

double paintX(const TimeRange& window, const QDateTime& t, double width) {
    const qint64 span = spanMinutes(window);
    if (span <= 0) return 0;
    return double(window.start.secsTo(t) / 60) / double(span) * width;
}

double labelCentre(double tickX, double labelWidth, double width) {
    // Whole pixels, so the painter's rounding of the left edge cannot push
    // the last label half a pixel out.
    const double half = std::ceil(labelWidth) / 2;
    // This must come before the clamp, whose bounds would be reversed for a label wider than the
    // ruler, which std::clamp does not allow.
    if (2 * half >= width) return width / 2;
    return std::clamp(tickX, half, width - half);
}

double gestureX(const TimeRange& window, const QDateTime& t, double width) {
    const qint64 span = window.seconds();
    if (span <= 0) return 0;
    return double(window.start.secsTo(t)) / double(span) * width;
}

QDateTime firstTick(const TimeRange& window, const TickPlan& plan) {
    const QDateTime start = localOf(window.start);
    // The floored start can lie before the window, so the loop moves on: a start of 06:20 with
    // 15-minute steps passes 06:00 and 06:15 and yields 06:30.
    QDateTime t = plan.minorMinutes % (24 * 60) == 0 ? QDateTime(start.date(), QTime(0, 0))
                                                      : QDateTime(start.date(), QTime(start.time().hour(), 0));
    while (t < window.start) t = step(t, plan.minorMinutes);
    return t;
}

bool isMajor(const QDateTime& t, const TickPlan& plan) {
    const QDateTime l = localOf(t);
    if (plan.majorMinutes == 7 * 24 * 60) return l.date().dayOfWeek() == 1 && l.time().hour() == 0;
    if (plan.majorMinutes == 24 * 60) return l.time().hour() == 0 && l.time().minute() == 0;
    return l.time().minute() == 0;
}

QString labelFor(const QDateTime& t, TickLabel form) {
    const QDateTime l = localOf(t);
    static const QStringList days{QStringLiteral("MON"), QStringLiteral("TUE"), QStringLiteral("WED"),
                                  QStringLiteral("THU"), QStringLiteral("FRI"), QStringLiteral("SAT"),
                                  QStringLiteral("SUN")};
    switch (form) {
        case TickLabel::time:
            return l.toString(QStringLiteral("HH:mm"));
        case TickLabel::weekday:
            return days.value(l.date().dayOfWeek() - 1) + QLatin1Char(' ') + QString::number(l.date().day());
        case TickLabel::date:
            return filterpanel::monthAbbrev(l.date().month()) + QLatin1Char(' ') + QString::number(l.date().day());
    }
    return {};
}

QList<Tick> ticks(const TimeRange& window, double width) {
    QList<Tick> out;
    if (spanMinutes(window) <= 0) return out;
    const TickPlan plan = tickPlan(window);
    const int stride = labelStride(window, width);
    int majorCount = 0;
    // The end is included, so a window that ends exactly on a tick gets that tick at x = width.
    for (QDateTime t = firstTick(window, plan); t <= window.end; t = step(t, plan.minorMinutes)) {
        Tick tick{t, paintX(window, t, width), isMajor(t, plan), std::nullopt, false};
        if (tick.major) {
            if (majorCount % stride == 0) {
                // In time mode a labelled midnight shows the new date in bold instead of "00:00".
                // A midnight that the stride skips stays unlabelled.
                const bool midnight = plan.timeMode() && localOf(t).time().hour() == 0;
                tick.label = labelFor(t, midnight ? TickLabel::date : plan.label);
                tick.bold = midnight;
            }
            ++majorCount;
        }
        out.append(tick);
        if (out.size() > 5000) break;  // a window far beyond what the shell sends
    }
    return out;
}

bool nearHead(const TimeRange& window, const QDateTime& head, double x, double width) {
    // A head outside the window is pinned to the nearer edge, so it can still be grabbed there.
    const double hx = std::clamp(gestureX(window, head, width), 0.0, std::max(width, 0.0));
    return std::abs(x - hx) <= 16.0;
}

QDateTime scrubAt(const TimeRange& window, double x, double width) {
    const double f = width > 0 ? std::clamp(x / width, 0.0, 1.0) : 0.0;
    const qint64 s = qint64(std::llround(f * double(window.seconds())));
    return window.start.addSecs(s);
}

PanStep panBy(const TimeRange& window, double remainder, double dx, double width) {
    // Seconds per pixel times the drag, plus what was left over. One hour on 1000 px is 3.6 s per
    // pixel, so dx = 1 with 0.5 carried gives 4.1: the window moves 4 s earlier and about 0.1 is
    // carried on. Both ends shift by the same count, which keeps the span.
    const double a = remainder + dx * (double(window.seconds()) / std::max(width, 1.0));
    const qint64 c = qint64(std::trunc(a));
    if (c == 0) return {a, std::nullopt};
    return {a - double(c), TimeRange{window.start.addSecs(-c), window.end.addSecs(-c)}};
}

bool isLive(const TimeRange& window, const std::optional<QDateTime>& scrubTime, const QDateTime& now) {
    return !scrubTime && window.contains(now);
}

}  // namespace qrd::ruler
