#pragma once
// What the card kit's charts share: a bare chart (no title, legend, ground,
// margin or animation), a value axis whose every label is a text of its
// value, the category labels with the skipped ones blanked, and the plot
// view that draws its own layers under and over the series.
//
//   auto* chart = chart_plot::bareChart();
//   auto* view = new PlotView(chart);
//   view->underlay = [&](QPainter* p, const QRectF& plot) { ... };
#include <QChartView>
#include <QColor>
#include <QFont>
#include <QLineF>
#include <QPen>
#include <QPolygonF>
#include <QStringList>
#include <functional>
#include <optional>

#include "app/theme/app_tokens.h"

class QCategoryAxis;
class QChart;
class QLabel;
class QVBoxLayout;

namespace qrd {

namespace chart_plot {

// A chart with nothing of its own around the plot and no animation.
QChart* bareChart();

// The muted text colour of the charts: on-surface-variant, else on-surface.
QColor muted(const ColorScheme& scheme);
// A chart's body: a column without margins or spacing, handed back with
// its layout.
QWidget* bodyColumn(QVBoxLayout** layout);
// The centred text a chart shows instead of its plot, `height` high.
QLabel* emptyLine(const QString& text, const QString& key, int height, const QWidget* place);

// A round axis over 0..top with at most `steps` steps of 1, 2, 2.5 or 5
// times a power of ten; (10, 5) for a top of 0 or less.
struct ValueRange {
    double maximum = 10;
    double interval = 5;
    bool operator==(const ValueRange&) const = default;
};
ValueRange niceRange(double top, int steps = 4);

// A value axis from 0 to `maximum` with a grid line and a label at every
// interval, each label `label(value)`.
struct ValueAxisLook {
    QPen grid{};
    QFont font{};
    QColor colour{};
};
QCategoryAxis* valueAxis(const ValueRange& range, const std::function<QString(double)>& label,
                         const ValueAxisLook& look);

// The category labels as the axis takes them: every label unique (the axis
// drops repeated ones), and with an interval of n only every n-th shown.
QStringList categoryLabels(const QStringList& labels, std::optional<double> interval = std::nullopt);

// The dashes of a dashed line along `line`: `on` long, `off` apart, the
// pattern running on through its corners (a dash that turns one is two
// pieces). Drawn piece by piece they come out the same however little of
// the plot a repaint covers, which a dashed pen over a long path does not.
QList<QLineF> dashes(const QPolygonF& line, double on, double off);

// A diagonal hatch: stripes of `colour` 0.4 of a period of 4 wide, the rest
// transparent.
QBrush hatchBrush(const QColor& colour);

}  // namespace chart_plot

// A chart's key row: the entries side by side, wrapping onto further runs.
class ChartKeyRow : public QWidget {
    Q_OBJECT
public:
    ChartKeyRow(QList<QWidget*> items, int gap, int runGap, QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return place(w, false); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override { place(width(), true); }

private:
    int place(int width, bool move) const;
    QList<QWidget*> items_;
    int gap_, runGap_;
};

// The chart in its own repaint layer, with the owner's layers under the
// series (bands, dividers) and over them (labels, tips). Both painters draw
// in the chart's coordinates; `plot` is the plot area.
class PlotView : public QChartView {
    Q_OBJECT
public:
    explicit PlotView(QChart* chart, QWidget* parent = nullptr);
    std::function<void(QPainter*, const QRectF& plot)> underlay{};
    std::function<void(QPainter*, const QRectF& plot)> overlay{};

protected:
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;
};

}  // namespace qrd
