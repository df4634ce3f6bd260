#pragma once
// The card kit's chart of production per hour (or per day): one column per
// slot with the BCM captured in it, coloured by how the slot stands against
// its plan, a dashed step line of the plan, diamonds on slots without a
// record, and its key row (ChartKey with bar, dash and diamond swatches).
// Drawn with Qt Charts; the chart only draws the points its caller hands it.
// The colour, axis, key, tip and shortfall rules are free functions.
#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/components/cards/chart_key.h"
#include "app/theme/app_tokens.h"

class QChart;
class QChartView;
class QStackedBarSeries;

namespace qrd {

enum class HourPointState { elapsed, running, upcoming };
QString toString(HourPointState s);

// One column of the chart.
struct HourPoint {
    QString label{};
    double bcm = 0;
    std::optional<double> plan{};
    HourPointState state = HourPointState::upcoming;
    bool missing = false;
    bool stood = false;
    qint64 loads = 0;
    QString tip{};
    bool operator==(const HourPoint&) const = default;
};
QString toString(const HourPoint& p);
size_t qHash(const HourPoint& p, size_t seed = 0);

namespace hourly_pace_chart {

// The column's colour: primary without a plan above 0; success at or above
// plan; below it the error colour when strict, else error blended towards
// warning by the ratio.
QColor barColour(const ColorScheme& scheme, const AppColors& colours, std::optional<double> plan, bool strict,
                 double bcm);
// (interval 5, maximum 10) when every value lies below 10; none: automatic.
struct AxisFloor {
    double interval = 5;
    double maximum = 10;
    bool operator==(const AxisFloor&) const = default;
};
std::optional<AxisFloor> axisFloorFor(const QList<HourPoint>& points);
// No plan anywhere, nothing above 0 and nothing missing.
bool isEmpty(const QList<HourPoint>& points);
QList<ChartKeyEntry> keyEntries(const QList<HourPoint>& points, bool strict, const QString& runningLabel,
                                const ColorScheme& scheme, const AppColors& colours);
// The tip's lines: the head (tip and a state word), the figures, the plan line.
QStringList tipLines(const HourPoint& point, const QString& planWord);
// The indexes whose shortfalls get labels: largest first, at most three,
// none within the spacing of one already taken.
QList<int> shortfallIndexes(const QList<HourPoint>& points, std::optional<double> labelInterval);
// The one running position where only BCM and loads changed; none when the
// lists are equal or differ otherwise.
enum class Change { none, inPlace, rebuild };
std::pair<Change, int> changeBetween(const QList<HourPoint>& before, const QList<HourPoint>& after);

}  // namespace hourly_pace_chart

struct HourlyPaceChartOptions {
    QList<HourPoint> points{};
    std::optional<QString> title{};
    std::optional<QString> subtitle{};
    QWidget* trailing = nullptr;
    QString caption = QStringLiteral("BCM PER HOUR");
    QWidget* headerTrailing = nullptr;
    QString emptyText{};
    std::optional<double> emptyHeight{};
    double chartHeight = 190;
    bool expand = false;
    QString planWord = QStringLiteral("plan");
    QString runningLabel = QStringLiteral("This hour");
    bool strict = false;
    bool showShortfalls = true;
    bool shadeUpcoming = true;
    bool compactAxis = true;
    std::optional<double> labelInterval{};
    std::function<void(int)> onBarTap{};
};

class HourlyPaceChart : public QWidget {
    Q_OBJECT
public:
    using Options = HourlyPaceChartOptions;
    explicit HourlyPaceChart(Options o, QWidget* parent = nullptr);
    // New points: a change confined to the running column updates it in
    // place; anything else rebuilds the plot.
    void setPoints(const QList<HourPoint>& points);
    const QList<HourPoint>& points() const { return pts_; }
    static constexpr int cardHeight() { return 310; }
    // How often the plot was built, for tests of the in-place update.
    int bodyBuilds() const { return builds_; }
    // The tip of a column, as the pointer shows it; empty outside the points.
    QString tipAt(int index) const;
    QChart* chart() const { return chart_; }

private:
    void buildBody();
    QWidget* header();
    Options o_;
    QList<HourPoint> pts_;
    QWidget* bodyHost_ = nullptr;
    QWidget* body_ = nullptr;
    QChart* chart_ = nullptr;
    QStackedBarSeries* bars_ = nullptr;
    int builds_ = 0;
};

}  // namespace qrd
