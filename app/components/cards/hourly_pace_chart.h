#pragma once
// The card kit's chart of production per hour (or per day): one column per
// slot with the BCM captured in it, coloured by how the slot stands against
// its plan, a dashed step line of the plan, diamonds on slots without a
// record, and its key row (ChartKey with bar, dash and diamond swatches).
// Drawn with Qt Charts; the chart only draws the points its caller hands it.
// The colour, axis, key, tip and shortfall rules are free functions.
#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/components/cards/chart_key.h"
#include "app/theme/app_tokens.h"

class QBarSet;
class QChart;
class QChartView;
class QPainter;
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
// lists are equal or differ otherwise. The value axis is built from the
// points, so a change that would move it is a rebuild as well: the axis
// floor must stay the same, and the new column must stay within `axisTop`
// (the top of the axis in force) when one is given.
enum class Change { none, inPlace, rebuild };
std::pair<Change, int> changeBetween(const QList<HourPoint>& before, const QList<HourPoint>& after,
                                     std::optional<double> axisTop = std::nullopt);
// The value axis drawn for the points: the floor (0 to 10 in fives) when
// every value lies below 10, else a round axis over the largest value.
struct ValueAxis {
    double maximum = 10;
    double interval = 5;
    bool operator==(const ValueAxis&) const = default;
};
ValueAxis valueAxisFor(const QList<HourPoint>& points);
// A value-axis label: the compact number format, or the whole number.
QString axisLabel(double value, bool compact);
// A shortfall label: the whole number with a true minus.
QString shortfallText(double shortfall);
// The shaded slots from the first upcoming point to the last point, as
// category positions (half a slot beyond each end); none without one.
std::optional<std::pair<double, double>> upcomingBand(const QList<HourPoint>& points);
// The dashed line between the twelfth and the thirteenth column: only with
// exactly 24 columns.
std::optional<double> dividerAt(const QList<HourPoint>& points);
// Touch (trackball) on phones and tablets' systems; pointer tips elsewhere.
bool touchByDefault();
// The running column's colour: the primary colour at 35 %, or, where the
// primary colour hardly stands off the surface (a dark theme's primary is a
// dark grey), the on-surface colour at 35 %, so the column reads either way.
QColor runningColour(const ColorScheme& scheme);
// One category label under the plot: its column and its box across.
struct LabelPlace {
    int index = 0;
    double left = 0;
    double width = 0;
    bool operator==(const LabelPlace&) const = default;
};
// Where the category labels go: label i centred under column i of `slot`
// width from `plotLeft`, shifted inside [minX, maxX] where it would cross
// them; a label of width 0 (blank) takes no room; a label that would come
// within a pixel of the one before it is left out.
QList<LabelPlace> labelPlaces(const QList<double>& widths, double plotLeft, double slot, double minX, double maxX);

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
    // Force the trackball (true) or pointer tips (false); absent: the platform's.
    std::optional<bool> touch{};
    std::function<void(int)> onBarTap{};
};

namespace hourly_pace_chart {
// Whether two sets of options draw the same body for the same points: the
// properties that shape the body beside the points.
bool sameConfiguration(const HourlyPaceChartOptions& a, const HourlyPaceChartOptions& b);
}  // namespace hourly_pace_chart

class HourlyPaceChart : public QWidget {
    Q_OBJECT
public:
    using Options = HourlyPaceChartOptions;
    explicit HourlyPaceChart(Options o, QWidget* parent = nullptr);
    // New points: a change confined to the running column updates it in
    // place; anything else rebuilds the plot.
    void setPoints(const QList<HourPoint>& points);
    // New properties: the header is laid anew when its parts changed; the
    // body follows the rules of setPoints while its configuration stays.
    void setOptions(Options o);
    const Options& options() const { return o_; }
    // The trackball (touch): shows the tip of a column beside a line through
    // it; an index outside the points shows nothing.
    void showTrackball(int index);
    int trackballIndex() const { return track_; }
    QString trackballTip() const { return tipAt(track_); }
    bool touch() const;
    const QList<HourPoint>& points() const { return pts_; }
    static constexpr int cardHeight() { return 310; }
    // How often the plot was built, for tests of the in-place update.
    int bodyBuilds() const { return builds_; }
    // The tip of a column, as the pointer shows it; empty outside the points.
    QString tipAt(int index) const;
    QChart* chart() const { return chart_; }
    // The category labels drawn under the plot, as laid out for its last paint.
    QStringList shownLabels() const;

private:
    void buildBody();
    QWidget* header();
    void paintUnder(QPainter* p, const QRectF& plot) const;
    void paintOver(QPainter* p, const QRectF& plot) const;
    void paintLabels(QPainter* p, const QRectF& plot) const;
    QList<hourly_pace_chart::LabelPlace> placeLabels(const QRectF& plot) const;
    QPointF at(double x, double y) const;
    Options o_;
    QList<HourPoint> pts_;
    QWidget* headerHost_ = nullptr;
    QWidget* header_ = nullptr;
    QWidget* bodyHost_ = nullptr;
    QWidget* body_ = nullptr;
    QChart* chart_ = nullptr;
    QChartView* view_ = nullptr;
    QStackedBarSeries* bars_ = nullptr;
    QList<QBarSet*> setOf_;  // the bar set that draws each column
    QStringList labels_;     // the category labels, blank off the interval
    // The labels' drawn texts and widths, measured once per labels and font
    // rather than on every paint.
    struct LabelMeasure {
        QStringList labels;
        QFont font;
        QStringList texts;
        QList<double> widths;
    };
    mutable LabelMeasure measured_;
    std::optional<double> axisTop_;
    int track_ = -1;
    int builds_ = 0;
};

// The chart's loading form: the header, three key placeholders, an axis
// column of three placeholders and `bars` placeholder columns with a label
// placeholder on every n-th column (n the rounded-up label interval).
struct HourlyPaceChartSkeletonOptions {
    std::optional<QString> title{};
    std::optional<QString> subtitle{};
    QWidget* trailing = nullptr;
    int bars = 12;
    double chartHeight = 190;
    std::optional<double> labelInterval{};
};

class HourlyPaceChartSkeleton : public QWidget {
    Q_OBJECT
public:
    using Options = HourlyPaceChartSkeletonOptions;
    explicit HourlyPaceChartSkeleton(Options o, QWidget* parent = nullptr);
    // Which columns carry a label placeholder.
    static QList<bool> labelSlots(int bars, std::optional<double> labelInterval);
};

}  // namespace qrd
