#pragma once
// The pieces of the shift supervisor's "This hour" card and of its "Hour by
// hour" chart: the hour's span and title, its figure (BCM, loads, kinds),
// its bar against the hour's target pro rata to the quarter hour, the fleet
// footer, their loading forms, and the chart's settings. Texts are pure
// functions of their figures; a piece is a plain value of its inputs.
//
//   auto* figure = new HourFigure({.bcm = 62.5, .loads = 12, .kindWords = words});
#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/components/cards/hourly_pace_chart.h"
#include "app/core/instant.h"
#include "app/core/machine_buckets.h"
#include "app/modules/dashboard/dashboard_aggregate.h"
#include "app/modules/logsheet/pace_math.h"

namespace qrd {

namespace shift_hour {

// The board's clock times: hour and minute, each two digits, local time.
QString hhmm(const Instant& at);
// "06:00–07:00": the hour and the hour after it.
QString span(const Instant& hour);
// "This hour" while the window is live, "Last hour" after it.
QString title(bool live);
// "<n> load", "s" added unless exactly one.
QString loadsText(qint64 loads);
// The target the hour's bar marks: pro rata while live, the whole hour after.
std::optional<double> byNow(bool live, std::optional<double> hourTarget, const Instant& now);
// The words under the bar: "by now <x> of <y> BCM" while live with a by-now
// target, else "hour target <y> BCM".
QString proRataLine(bool live, double hourTarget, std::optional<double> byNow);

// "excavators 3/4 · ADT 7/9 · RDT 0/2 · RD 1/1 · pushes open 2"; the working
// counts "—" when the window is not live.
QString fleetLine(const QMap<MachineBucket, FleetCount>& counts, int pushesOpen, bool live);
// "working: previous hour" while live with the loaders counted at the hour
// before; "working counts are live only" after the window; else none.
std::optional<QString> fleetSecondLine(const QMap<MachineBucket, FleetCount>& counts, bool live);

// The chart's settings: every one the board gives, with the points and, when
// the logsheet may be opened, the tap that opens it at a summary's hour.
HourlyPaceChartOptions chartOptions(const QList<HourPoint>& points, PlanSource source,
                                    std::function<void(int)> onBarTap);

}  // namespace shift_hour

// The hour's BCM in the large figure style, its unit, a dot and its loads
// on one baseline, scaled down to fit; its kind words 2 below.
class HourFigure : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        std::optional<double> bcm{};
        qint64 loads = 0;
        std::optional<QString> kindWords{};
        bool operator==(const Inputs&) const = default;
    };
    explicit HourFigure(Inputs in, QWidget* parent = nullptr);
    const Inputs& inputs() const { return in_; }

private:
    Inputs in_;
};

// The hour's bar against its target by now, and its words.
class ProRata : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        double bcm = 0;
        std::optional<double> byNow{};
        std::optional<double> hourTarget{};
        bool live = false;
        bool noTarget = false;  // the window has no target at all
        bool operator==(const Inputs&) const = default;
    };
    explicit ProRata(Inputs in, QWidget* parent = nullptr);
    const Inputs& inputs() const { return in_; }

private:
    Inputs in_;
};

namespace shift_hour {
// The figure's loading form: one line of the large figure style high, two
// placeholder boxes (120 and 48 wide) 12 apart.
QWidget* figureSkeleton(QWidget* parent = nullptr);
// The bar's loading form 10 below the figure.
QWidget* proRataSkeleton(QWidget* parent = nullptr);
// The fleet line and, 2 below, its second line, muted and small.
QWidget* fleetFooter(const QString& line, const std::optional<QString>& second, QWidget* parent = nullptr);
// A placeholder line in the small style, `factor` of the width.
QWidget* smallLineSkeleton(double factor, const QString& key, QWidget* parent = nullptr);
}  // namespace shift_hour

}  // namespace qrd
