#pragma once
// The logsheet's hourly chart: the controller's chart snapshot as chart
// points, for all loading units together or for one unit at a time, with a
// stepper that walks through the units.
#include <QList>
#include <QWidget>
#include <optional>

#include "app/components/cards/hourly_pace_chart.h"
#include "app/modules/logsheet/controllers/logsheet_controller.h"
#include "app/modules/logsheet/views/next_turn.h"

namespace qrd {

namespace chart_host {
// One unit's figures in one hour of the snapshot.
struct UnitHour {
    double bcm = 0;
    qint64 loads = 0;
    bool operator==(const UnitHour&) const = default;
};
// The points of the snapshot: with `unit` (one entry per hour) the unit's
// figures against `unitTarget`; otherwise the hours' own figures against
// their target, else the shift target's even share of the hours. An hour
// the shift still owes (neither a record nor a reason) is marked missing.
QList<HourPoint> points(const ChartSnapshot& snapshot, const std::optional<QList<UnitHour>>& unit = std::nullopt,
                        std::optional<double> unitTarget = std::nullopt);
// The chosen unit when it is among the units; none otherwise (all units).
std::optional<Machine> chosenUnit(const QList<Machine>& units, const std::optional<QString>& chosen);
QString unitLabel(const QList<Machine>& units, const std::optional<QString>& chosen);
}  // namespace chart_host

class HourlyChartHost : public QWidget {
    Q_OBJECT
public:
    HourlyChartHost(LogsheetController& controller, bool fill, int bottomGap, QWidget* parent = nullptr);
    HourlyPaceChart* chart() const { return chart_; }

private:
    // What the chart shows: it is touched only when one of these moved.
    struct Shown {
        ChartSnapshot snapshot;
        QList<Machine> units;
        std::optional<QString> unit;
        std::optional<QList<chart_host::UnitHour>> perUnit;
        std::optional<double> unitTarget;
        bool operator==(const Shown&) const = default;
    };
    void rebuild();
    LogsheetController& c_;
    std::optional<Shown> shown_;
    bool fill_;
    int bottomGap_;
    QWidget* body_ = nullptr;
    HourlyPaceChart* chart_ = nullptr;
    NextTurn again_{this, [this] { rebuild(); }};
};

}  // namespace qrd
