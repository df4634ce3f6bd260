#pragma once
// One plot of a report document (hour by hour, streams against plan, BCM by
// digger, downtime by cause), drawn with Qt Charts at a fixed height. On
// screen it takes the theme's colours at paint time and shows a point's
// tooltip for five seconds when the point is clicked; on paper it draws on
// white in fixed colours whatever the theme, shows no tooltip and is
// complete on its first paint, ready to be captured. The caption is its
// accessible name; callers draw the caption's text themselves.
//
//   auto* plot = new ReportPlot(document.plots[0], /*paper=*/false);
//   plot->setFixedWidth(...);  // the height is its own
//
// What it draws is decided by report_plot (report_plot_model.h). Qt Charts
// gives the chart its frame, its plot area and the doughnut; the plot draws
// the rest itself: the axes (labels that would overlap left out, the edge
// ones kept inside the plot area, as Qt Charts' axes cannot, and which cost
// a rich-text item a label, more than a frame allows for four plots), a
// colour per point, rounded ends, the dashed plan line broken where the plan
// is missing, the data labels, the legends and the tooltip's body. Record
// texts (categories, legend items, tip lines) are drawn as plain text and
// never reach Qt Charts, which would read them as rich text.
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <chrono>
#include <optional>

#include "app/core/reactive/scheduler.h"
#include "app/modules/reports/views/report_plot_model.h"

class QChart;
class QPieSeries;

namespace qrd {

class PlotView;

// The tooltip's body: the lines one under the other, the first larger and
// bolder, on a rounded box of the ink's tip fill.
class TipBox : public QWidget {
    Q_OBJECT
public:
    TipBox(QStringList lines, report_plot::Ink ink, QWidget* parent = nullptr);
    const QStringList& lines() const { return lines_; }
    void setInk(const report_plot::Ink& ink);
    QSize sizeHint() const override;

    // The text styles of the first line and of the lines after it.
    static TextStyle headStyle(const report_plot::Ink& ink);
    static TextStyle lineStyle(const report_plot::Ink& ink);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QStringList lines_;
    report_plot::Ink ink_;
};

class ReportPlot : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kTipDuration{5000};

    ReportPlot(DocPlot plot, bool paper, Scheduler& scheduler = Scheduler::system(), QWidget* parent = nullptr);
    ~ReportPlot() override;

    static double heightFor(const DocPlot& plot) { return report_plot::heightFor(plot); }
    static QStringList tipLines(const DocPlot& plot, int index) { return report_plot::tipLines(plot, index); }

    // Another plot: drawn anew when it differs, nothing otherwise.
    void setPlot(DocPlot plot);
    const DocPlot& plot() const { return plot_; }
    bool paper() const { return paper_; }

    // The ink in force here now: paper, or the theme's at this place.
    report_plot::Ink ink() const;
    // What is drawn, in the ink in force.
    report_plot::Plan plan() const;
    report_plot::Axis axis() const { return axis_; }
    // The plot area and the places of the drawn points, in this widget's
    // coordinates (see report_plot::pointRect and ringOf).
    QRectF plotArea() const;
    std::optional<QRectF> pointRect(int seriesPos, int pointPos) const;
    report_plot::Ring ring() const;
    // Where a point's tip points: a column's or bar's end, a line point, the
    // middle of a segment; none where nothing is drawn.
    std::optional<QPointF> anchorOf(int category) const;

    // The tip shown, if any, and the category it tells of.
    TipBox* tip() const { return tip_; }
    int tipIndex() const { return tipIndex_; }
    // Shows the category's tip at once, for kTipDuration (never on paper).
    void showTip(int category);
    void hideTip();

    QChart* chart() const { return chart_; }
    // The category labels drawn at the last paint, as drawn (cut short where
    // they had no room).
    QStringList shownLabels() const { return shownLabels_; }
    // How often a plot was taken and drawn anew, for tests that count rebuilds.
    int builds() const { return builds_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A change of theme recolours the chart's own items at once, before the
    // frame that shows the change is painted.
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    // Draws plot_: in the chart and view there are when they fit it, else in new ones.
    void build();
    // The doughnut's slices: one a segment of the plan, in its colours.
    void setSegments();
    // Takes the theme's colours into the chart's items; `repaint` asks for a
    // frame (not when it is called as the plot is being painted).
    void recolour(bool repaint = true);
    // The chart's margins: the room of the labels and legends the plot draws.
    void updateMargins();
    double categoryRoom(const report_plot::Plan& plan, const report_plot::Ink& ink) const;
    void paintOver(QPainter* p, const QRectF& plot);
    void paintGrid(QPainter* p, const report_plot::Plan& plan, const report_plot::Ink& ink, const QRectF& plot) const;
    void paintColumns(QPainter* p, const report_plot::Plan& plan, const QRectF& plot) const;
    void paintLine(QPainter* p, const report_plot::Series& s, int seriesPos, const report_plot::Plan& plan,
                   const QRectF& plot) const;
    void paintDataLabels(QPainter* p, const report_plot::Plan& plan, const QRectF& plot) const;
    void paintCategoryLabels(QPainter* p, const report_plot::Plan& plan, const report_plot::Ink& ink,
                             const QRectF& plot) const;
    void paintValueLabels(QPainter* p, const report_plot::Plan& plan, const report_plot::Ink& ink,
                          const QRectF& plot) const;
    void paintBottomLegend(QPainter* p, const report_plot::Plan& plan, const report_plot::Ink& ink) const;
    void paintRightLegend(QPainter* p, const report_plot::Plan& plan, const report_plot::Ink& ink) const;
    void placeTip();
    // The share legend's columns: the kept items split into columns that fit
    // the height, and the legend's width.
    struct LegendColumns {
        QList<QList<int>> columns;
        QList<double> widths;
        double width = 0;
        double height = 0;
    };
    LegendColumns rightLegend(const report_plot::Plan& plan, const report_plot::Ink& ink, double height) const;
    const report_plot::Plan& planNow() const;

    DocPlot plot_;
    bool paper_;
    Scheduler& scheduler_;
    mutable report_plot::Plan plan_;
    mutable report_plot::Ink planInk_;
    // The ink the chart's own items (the doughnut's segments) are coloured in.
    report_plot::Ink shownInk_;
    report_plot::Axis axis_;
    QChart* chart_ = nullptr;
    PlotView* view_ = nullptr;
    QPieSeries* pie_ = nullptr;
    QPointer<TipBox> tip_;
    int tipIndex_ = -1;
    std::optional<Scheduler::TimerId> tipTimer_;
    int builds_ = 0;
    mutable QStringList shownLabels_;
};

}  // namespace qrd
