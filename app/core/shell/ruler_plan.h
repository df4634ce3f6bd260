#pragma once
// The time ruler's arithmetic: where an instant lies on the ruler, which
// ticks it draws and which of them carry labels, and what a tap, a scrub and
// a pan report. Painting uses whole minutes, gestures whole seconds.
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "app/core/time_range.h"

namespace qrd::ruler {

enum class TickLabel { time, weekday, date };

struct TickPlan {
    qint64 minorMinutes;
    qint64 majorMinutes;
    TickLabel label;
    bool timeMode() const { return label == TickLabel::time; }
};

// By the span in whole hours: up to 26 quarter hours and hours, up to 192
// six hours and days, beyond that days and weeks.
TickPlan tickPlan(const TimeRange& window);
// Every how many major ticks one is labelled, so labels lie ~46 px apart.
int labelStride(const TimeRange& window, double width);

// x of an instant for painting (whole minutes) and for gestures (whole seconds).
double paintX(const TimeRange& window, const QDateTime& t, double width);
double gestureX(const TimeRange& window, const QDateTime& t, double width);

// The first tick: the window's start floored (to local midnight for day
// steps, to the local hour otherwise), then stepped until not before it.
QDateTime firstTick(const TimeRange& window, const TickPlan& plan);
bool isMajor(const QDateTime& t, const TickPlan& plan);
// "06:00", "MON 31", "AUG 31".
QString labelFor(const QDateTime& t, TickLabel form);

struct Tick {
    QDateTime at;
    double x;
    bool major;
    std::optional<QString> label;  // only labelled major ticks
    bool bold = false;             // a midnight label in time mode
};
QList<Tick> ticks(const TimeRange& window, double width);
// Where a tick's label of `labelWidth` is centred: on the tick, moved in just
// enough that a label at either end of the ruler shows whole (centred on the
// ruler when it is wider than the ruler).
double labelCentre(double tickX, double labelWidth, double width);

// The head: the scrub time, or the present while live.
bool nearHead(const TimeRange& window, const QDateTime& head, double x, double width);
// The instant a scrub at x reports (rounded to the nearest second).
QDateTime scrubAt(const TimeRange& window, double x, double width);

// Drag-to-pan with a carried fraction of a second.
struct PanStep {
    double remainder;               // carried to the next update
    std::optional<TimeRange> moved;  // reported when at least a whole second moved
};
PanStep panBy(const TimeRange& window, double remainder, double dx, double width);

// Whether the live view is shown: no scrub time and the present inside.
bool isLive(const TimeRange& window, const std::optional<QDateTime>& scrubTime, const QDateTime& now);

}  // namespace qrd::ruler
