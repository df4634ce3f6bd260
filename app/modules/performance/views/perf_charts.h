#pragma once
// The performance board's charts and what they share: the band of an actual
// against its plan and its colour, the signed whole number, the tooltip body
// (PerfTip) and the legend, and five charts: PerfTrendChart (actual against
// plan and the comparison, bucket by bucket), PerfSiteChart (plan beside
// actual per site), PerfBars (a ranked list as horizontal bars), PerfDonut
// (shares of a whole) and PerfPairChart (this period beside the comparison).
//
// Each chart sits on Qt Charts for its plot area, value axis and grid (the
// doughnut for its slices) and paints its columns, lines and labels itself
// over the plot: columns with rounded corners, every text as written (never
// markup), every colour read from the theme at paint time. Charts draw on a
// transparent ground without animation. A tip opens on hover or a click, or
// by the arrow keys once the chart has the focus, and stays 5 s.
//
//   auto* trend = new PerfTrendChart(board.points, compare, board.window.comparedWith(), 300);
//   trend->setCompare(false, words);   // the comparison line goes, in place
//   trend->tipLines(3);                // what the tip of the fourth bucket says
#include <QColor>
#include <QList>
#include <QPen>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/modules/performance/performance_figures.h"
#include "app/theme/app_tokens.h"

class QChart;
class QCategoryAxis;
class QValueAxis;
class QBarCategoryAxis;
class QAbstractBarSeries;
class QPieSeries;
class QScrollArea;

namespace qrd {

class PlotView;

// The verdict of an actual against its plan.
enum class PerfBand { on, near, behind };

template <>
struct EnumTraits<PerfBand> {
    static constexpr std::string_view typeName = "PerfBand";
    static constexpr std::string_view list = "on, near, behind";
};

// "On plan", "Within 10% of plan", "Behind plan".
QString words(PerfBand band);

// One bar of PerfBars.
struct PerfBar {
    QString label;
    double value = 0;
    QStringList tips;                   // the tooltip lines
    std::optional<QString> valueText;   // what the value label says in place of the number

    bool operator==(const PerfBar&) const = default;
};

// One category of PerfPairChart.
struct PerfPair {
    QString label;
    double now = 0;
    std::optional<double> before;
    QStringList tips;

    bool operator==(const PerfPair&) const = default;
};

// The band of an actual against a plan: none when either is missing or the
// plan is not above zero; on from 100%, near from 90%, else behind.
std::optional<PerfBand> perfBand(std::optional<double> actual, std::optional<double> plan);
// The band of an achievement in percent: on from 100, near from 90, else behind.
std::optional<PerfBand> perfBandOfPercent(std::optional<double> percent);
// On: the success green; near: the warning amber; behind: the scheme's error
// colour; no band: the muted text colour at 45%.
QColor perfBandColour(std::optional<PerfBand> band, const ColorScheme& scheme, const AppColors& colours);
QColor perfBandColour(std::optional<PerfBand> band, const QWidget* place);
// A signed whole number: "+1,234", "−56", a figure space before 0.
QString perfSigned(double x);

namespace perf_charts {

inline constexpr int kTipMs = 5000;
inline constexpr int kTrendHeight = 300;
inline constexpr int kSiteHeight = 280;
inline constexpr int kDonutHeight = 240;
inline constexpr int kPairHeight = 260;

// The muted text colour: on-surface-variant, else on-surface.
QColor muted(const ColorScheme& scheme);
// The primary colour where it stands off the surface, else the on-surface
// colour (a dark theme's primary is a grey close to its surface), at `opacity`.
QColor seriesInk(const ColorScheme& scheme, double opacity);
// The words with their first letter in upper case ("Last week").
QString capitalised(const QString& words);
// Whole numbers, halves away from zero: "83%".
QString percentText(double percent);

// The tip lines of a trend point, of a site row, of a doughnut segment.
QStringList trendTips(const PerfPoint& point, bool compare, const QString& comparedWith);
QStringList siteTips(const PerfSiteRow& row);
QStringList donutTips(const PerfAmount& entry, double total, const QString& unit, const QList<PerfAmount>& before);
// A doughnut legend entry: "Engineering  12.5 h · 40%".
QString donutLegendText(const PerfAmount& entry, double total, const QString& unit);
// Segment i's colour: the nine-colour palette, from the start again after nine.
QColor donutColour(int index);
// PerfBars' height: 30 for each bar, counting 1 to 12, plus 40.
int barsHeight(int bars);
// PerfBars' value axis: 1.22 times the largest value, or 10.
double barsAxisMaximum(const QList<PerfBar>& bars);
// What a bar's value label says.
QString barValueText(const PerfBar& bar);

// The grid steps of a value axis that ends at `maximum`: at most four
// round steps (1, 2, 2.5 or 5 times a power of ten) that fit under it.
double axisInterval(double maximum);

}  // namespace perf_charts

// The tooltip's body: the lines one under another on the inverse surface,
// the first one heavier.
class PerfTip : public QWidget {
    Q_OBJECT
public:
    explicit PerfTip(QStringList lines, QWidget* parent = nullptr);
    const QStringList& lines() const { return lines_; }
    void setLines(QStringList lines);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QStringList lines_;
};

// A floating tip over the window: PerfTip placed over an anchor (in the
// owner's coordinates), over the rest of the window, for 5 s or until hidden.
class PerfTipHost : public QObject {
    Q_OBJECT
public:
    explicit PerfTipHost(QWidget* owner);
    ~PerfTipHost() override;
    void show(const QStringList& lines, const QRect& anchor);
    void hide();
    // The tip shown now, or none.
    PerfTip* tip() const;

private:
    QWidget* owner_;
    QPointer<PerfTip> tip_;
    QTimer timer_;
};

// One entry of a legend.
struct PerfLegendEntry {
    enum class Swatch { column, outlined, dashed, marked, square };
    Swatch swatch = Swatch::column;
    QColor colour;
    QString text;
    QColor outline{};  // the outlined column's border

    bool operator==(const PerfLegendEntry&) const = default;
};

// A row of legend entries, centred; when it does not fit it scrolls
// sideways under the wheel (or a sideways swipe).
class PerfLegend : public QWidget {
    Q_OBJECT
public:
    explicit PerfLegend(QWidget* parent = nullptr);
    void setEntries(QList<PerfLegendEntry> entries);
    const QList<PerfLegendEntry>& entries() const { return entries_; }
    // How far the entries are scrolled, and the most they can be.
    int offset() const { return offset_; }
    int maximumOffset() const;
    void scrollBy(int pixels);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QList<PerfLegendEntry> entries_;
    int offset_ = 0;
    // The entries' width as last measured, in the font it was measured in
    // (a layout asks for it often; it changes with the entries or the font).
    mutable QFont measuredFont_;
    mutable int measuredWidth_ = -1;
};

// What the five charts share: the plot, the legend under it, the tip.
class PerfChart : public QWidget {
    Q_OBJECT
public:
    ~PerfChart() override;
    // The tip targets: categories, bars or segments.
    virtual int count() const = 0;
    virtual QStringList tipLines(int index) const = 0;
    // Opens the tip of a target (a click, a hover, an arrow key); outside
    // the targets it closes.
    void showTip(int index);
    void hideTip();
    // The target whose tip shows, or -1.
    int tipIndex() const { return tips_.tip() ? tipIndex_ : -1; }
    PerfTip* tip() const { return tips_.tip(); }
    QChart* chart() const { return chart_; }
    PlotView* plot() const { return view_; }
    // The legend's entries (none without a legend).
    QList<PerfLegendEntry> legendEntries() const;
    // The target under a point of the plot view, or -1.
    virtual int indexAt(const QPointF& viewPos) const = 0;
    // Where a target stands in the plot view (its bar, segment or category).
    virtual QRectF anchorOf(int index) const = 0;

protected:
    explicit PerfChart(QWidget* parent);
    // Puts the plot (and the legend under it, when given) in, `height` in all.
    void place(QChart* chart, int height, PerfLegend* legend);
    // Lays out the axes' colours and fonts again, and the legend (a theme change).
    virtual void restyle() {}
    virtual void paintOver(QPainter*, const QRectF&) {}
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    // Whether the arrows step up and down (bars listed top to bottom).
    virtual bool vertical() const { return false; }

    QChart* chart_ = nullptr;
    PlotView* view_ = nullptr;
    PerfLegend* legend_ = nullptr;

private:
    PerfTipHost tips_;
    int tipIndex_ = -1;
    double shownScale_ = 1.0;
};

// A category chart with columns: the plot over categories, a value axis
// from 0, the category labels painted under the plot.
class PerfColumnChart : public PerfChart {
    Q_OBJECT
public:
    int count() const override { return int(labels_.size()); }
    int indexAt(const QPointF& viewPos) const override;
    QRectF anchorOf(int index) const override;
    double axisMaximum() const { return axisMax_; }
    // The category labels as painted (the ones that fit).
    QStringList shownLabels() const;

protected:
    explicit PerfColumnChart(QWidget* parent);
    // Builds the plot over these categories with an axis to `maximum`.
    void build(const QStringList& labels, double maximum, int height, PerfLegend* legend);
    // Sets the value axis again (the same categories).
    void setMaximum(double maximum);
    // New labels of as many categories, in place; false when their number differs.
    bool setLabels(const QStringList& labels);
    void restyle() override;
    // A point of the plot in view coordinates: category position x, value y.
    QPointF at(double x, double y) const;
    // A column of category `index` from `from` to `to` of its width (0..1),
    // up to `value`, its top corners rounded 3.
    void paintColumn(QPainter* p, int index, double from, double to, double value, const QColor& fill,
                     const QPen& pen = QPen(Qt::NoPen)) const;
    void paintLabels(QPainter* p, const QRectF& plot) const;
    // The highest value drawn in a category (where its tip stands).
    virtual double valueTop(int index) const;

    QStringList labels_;
    double axisMax_ = 10;
    QBarCategoryAxis* xAxis_ = nullptr;
    QValueAxis* yAxis_ = nullptr;
    QAbstractBarSeries* frame_ = nullptr;

private:
    // The plot's margins: room for the value labels and the category labels.
    void fitMargins();
    void paintGrid(QPainter* p, const QRectF& plot) const;
};

class PerfTrendChart : public PerfColumnChart {
    Q_OBJECT
public:
    PerfTrendChart(QList<PerfPoint> points, bool compare, QString comparedWith, int height = perf_charts::kTrendHeight,
                   QWidget* parent = nullptr);
    QStringList tipLines(int index) const override;
    // The comparison line and its tip line come or go, in place.
    void setCompare(bool compare, const QString& comparedWith);
    // New points of as many buckets, in place; false, changing nothing, when
    // their number differs.
    bool setPoints(const QList<PerfPoint>& points, bool compare, const QString& comparedWith);
    bool compare() const { return compare_; }
    const QList<PerfPoint>& points() const { return points_; }
    // The value axis's top for these points (the comparison counted while shown).
    static double axisFor(const QList<PerfPoint>& points, bool compare);
    // The colour of a point's column.
    QColor columnColour(int index) const;

protected:
    void paintOver(QPainter* p, const QRectF& plot) override;
    void restyle() override;
    double valueTop(int index) const override;

private:
    QList<PerfLegendEntry> legendFor() const;
    // The axis, the legend and an open tip taken from the points and the flag.
    void redraw();
    QList<PerfPoint> points_;
    bool compare_;
    QString comparedWith_;
};

class PerfSiteChart : public PerfColumnChart {
    Q_OBJECT
public:
    explicit PerfSiteChart(QList<PerfSiteRow> rows, QWidget* parent = nullptr);
    QStringList tipLines(int index) const override;
    // New rows of as many sites, in place; false when their number differs.
    bool setRows(const QList<PerfSiteRow>& rows);
    const QList<PerfSiteRow>& rows() const { return rows_; }
    QColor actualColour(int index) const;

protected:
    void paintOver(QPainter* p, const QRectF& plot) override;
    void restyle() override;
    double valueTop(int index) const override;

private:
    QList<PerfLegendEntry> legendFor() const;
    QList<PerfSiteRow> rows_;
};

class PerfPairChart : public PerfColumnChart {
    Q_OBJECT
public:
    PerfPairChart(QList<PerfPair> pairs, QString currentName, QString comparisonName, QString unit,
                  QWidget* parent = nullptr);
    QStringList tipLines(int index) const override;
    // New pairs of as many categories in place (the comparison coming or
    // going with them); false, changing nothing, when their number differs.
    bool setPairs(const QList<PerfPair>& pairs, const QString& comparisonName);
    const QList<PerfPair>& pairs() const { return pairs_; }
    bool showsComparison() const;
    // The label at the end of a current column: "1.2k L".
    QString valueLabel(int index) const;

protected:
    void paintOver(QPainter* p, const QRectF& plot) override;
    void restyle() override;
    double valueTop(int index) const override;

private:
    QList<PerfLegendEntry> legendFor() const;
    QList<PerfPair> pairs_;
    QString current_, comparison_, unit_;
};

class PerfBars : public PerfChart {
    Q_OBJECT
public:
    explicit PerfBars(QList<PerfBar> bars, QWidget* parent = nullptr);
    // New bars, as many as before, in place (the height stays); false when
    // their number differs.
    bool setBars(const QList<PerfBar>& bars);
    int count() const override { return int(bars_.size()); }
    QStringList tipLines(int index) const override;
    int indexAt(const QPointF& viewPos) const override;
    QRectF anchorOf(int index) const override;
    const QList<PerfBar>& bars() const { return bars_; }
    double axisMaximum() const { return axisMax_; }
    // The labels as painted (the ones that fit).
    QStringList shownLabels() const;

protected:
    void paintOver(QPainter* p, const QRectF& plot) override;
    void restyle() override;
    bool vertical() const override { return true; }

private:
    QPointF at(double category, double value) const;
    QList<PerfBar> bars_;
    double axisMax_;
    void fitMargins();
    // The widest label as last measured, and what it was measured over:
    // new figures under the same labels are not measured again.
    QStringList measuredLabels_;
    QFont measuredFont_;
    double widestLabel_ = 0;
    QBarCategoryAxis* yAxis_ = nullptr;
    QValueAxis* xAxis_ = nullptr;
    QAbstractBarSeries* frame_ = nullptr;
};

class PerfDonut : public PerfChart {
    Q_OBJECT
public:
    PerfDonut(QList<PerfAmount> values, QString unit, QList<PerfAmount> before, QWidget* parent = nullptr);
    int count() const override { return int(values_.size()); }
    QStringList tipLines(int index) const override;
    int indexAt(const QPointF& viewPos) const override;
    QRectF anchorOf(int index) const override;
    // The comparison values change the tips only, in place.
    void setBefore(QList<PerfAmount> before);
    // New values of as many segments, in place; false when their number differs.
    bool setValues(const QList<PerfAmount>& values, QList<PerfAmount> before);
    const QList<PerfAmount>& values() const { return values_; }
    double total() const;
    // The legend's texts, in order.
    QStringList legendTexts() const;
    QColor segmentColour(int index) const;

protected:
    void restyle() override;

private:
    QList<PerfAmount> values_;
    QString unit_;
    QList<PerfAmount> before_;
    QPieSeries* pie_ = nullptr;
    QWidget* key_ = nullptr;
};

}  // namespace qrd
