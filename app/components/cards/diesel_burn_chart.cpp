/*
 * Draws litres per machine hour as horizontal bars with a tick at each known class median, either
 * in a live widget or into an image for paper. Both ways run through burnPlot, which turns a bar
 * list and a look into a chart with its series, and then paintValues, which writes the figures
 * over the drawn plot. The widget hands paintValues to its view as an overlay, while paperImage
 * calls it after rendering a scene of its own. build() replaces the whole plot, so pointers got
 * from chart(), barSeries() or medianSeries() go stale with the next build.
 */
#include "app/components/cards/diesel_burn_chart.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QGraphicsScene>
#include <QHorizontalBarSeries>
#include <QPainter>
#include <QScatterSeries>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <memory>

#include "app/components/cards/chart_plot.h"
#include "app/components/common/paint_colour.h"
#include "app/core/perf.h"
#include "app/theme/app_theme.h"
#include "app/theme/painting.h"

namespace qrd {

namespace {

// The plot of the bars in a bare chart; the value labels are painted over it
// by paintValues.
struct BurnPlot {
    QChart* chart = nullptr;
    QHorizontalBarSeries* series = nullptr;
    QScatterSeries* medians = nullptr;
};

// The median tick: a line 2 wide and 18 long down the middle of the marker.
QImage tickImage(const QColor& colour) {
    QImage image(18, 18, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.fillRect(QRect(8, 0, 2, 18), colour);
    }
    return image;
}

BurnPlot burnPlot(const QList<BurnBar>& bars, const BurnChartLook& look) {
    BurnPlot plot;
    auto* chart = chart_plot::bareChart();
    if (look.paper) {
        chart->setBackgroundVisible(true);
        chart->setBackgroundBrush(Qt::white);
        chart->setBackgroundPen(Qt::NoPen);
        chart->setPlotAreaBackgroundVisible(true);
        chart->setPlotAreaBackgroundBrush(Qt::white);
        chart->setPlotAreaBackgroundPen(Qt::NoPen);
    }
    // The axis counts from the bottom: the first machine is its last category.
    QStringList labels;
    for (const BurnBar& b : bars) labels.prepend(b.label);
    auto* machines = new QBarCategoryAxis;
    machines->append(chart_plot::categoryLabels(labels));
    machines->setTruncateLabels(false);
    machines->setGridLineVisible(false);
    machines->setLinePen(QPen(look.line, 1));
    machines->setLabelsFont(look.axisFont);
    machines->setLabelsColor(look.axisText);
    chart->addAxis(machines, Qt::AlignLeft);
    auto* values = new QValueAxis;
    // Bars and ticks share this one range, so a tick can be read against its bar.
    values->setRange(0, DieselBurnChart::axisTopFor(bars));
    values->setLineVisible(false);
    values->setGridLinePen(QPen(look.line, 0.5));
    values->setLabelsFont(look.axisFont);
    values->setLabelsColor(look.axisText);
    values->setLabelFormat(QStringLiteral("%.0f"));
    chart->addAxis(values, Qt::AlignBottom);

    auto* series = new QHorizontalBarSeries;
    series->setName(QStringLiteral("L/h"));
    series->setBarWidth(0.62);
    auto* set = new QBarSet(QStringLiteral("L/h"));
    // Appended last to first, to match the prepended labels: with 3 bars, bar 0 becomes category
    // 2. Labels, values and rowOf must keep the same reversal, or figures land on the wrong
    // machine.
    for (auto b = bars.crbegin(); b != bars.crend(); ++b) set->append(b->lph);
    set->setColor(look.bar);
    set->setBorderColor(look.bar);
    series->append(set);
    // A series has to be in the chart, and its axes too, before attachAxis can bind them.
    chart->addSeries(series);
    series->attachAxis(machines);
    series->attachAxis(values);

    auto* medians = new QScatterSeries;
    medians->setName(QStringLiteral("Class median"));
    medians->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    medians->setMarkerSize(18);
    // The image has the marker's size of 18, and its pixels are clear outside the strip, so the
    // square marker shows as a thin upright tick. NoPen keeps the square's outline away.
    medians->setBrush(QBrush(tickImage(look.tick)));
    medians->setPen(Qt::NoPen);
    // A bar without a median gets no point, so an index into this series is not a row number. The
    // y value is the category position, whose whole numbers fall on the bars' middles.
    for (int i = 0; i < bars.size(); ++i)
        if (bars[i].medianLph) medians->append(*bars[i].medianLph, DieselBurnChart::rowOf(i, int(bars.size())));
    chart->addSeries(medians);
    medians->attachAxis(values);
    medians->attachAxis(machines);
    plot.chart = chart;
    plot.series = series;
    plot.medians = medians;
    return plot;
}

// Each bar's value text just beyond its end.
void paintValues(QPainter* p, const BurnPlot& plot, const QList<BurnBar>& bars, const BurnChartLook& look) {
    p->setFont(look.valueFont);
    p->setPen(look.valueText);
    const QFontMetricsF fm(look.valueFont);
    for (int i = 0; i < bars.size(); ++i) {
        // The mapped point is in the chart's coordinates, so the painter must use the same ones,
        // and the chart must have its final geometry by now.
        const QPointF end =
            plot.chart->mapToPosition(QPointF(bars[i].lph, DieselBurnChart::rowOf(i, int(bars.size()))), plot.series);
        const QString text = bars[i].valueText();
        // The box starts 5 beyond the bar's end and runs from 8 above its middle to 8 below, which
        // centres the text on the bar.
        p->drawText(QRectF(end.x() + 5, end.y() - 8, fm.horizontalAdvance(text) + 2, 16),
                    Qt::AlignLeft | Qt::AlignVCenter, text);
    }
}

BurnChartLook boardLook(const QWidget* place) {
    const auto& t = AppThemeContext::of(place);
    const QColor muted = chart_plot::muted(t.scheme);
    QFont value = t.text.tinyFigure.font();
    // The values stand in the field order of BurnChartLook; two colours swapped there or here
    // would still compile.
    return {DieselBurnChart::boardBarFill(t.scheme), t.colors.hairline, t.scheme.onSurface, muted, t.scheme.onSurface,
            t.text.tinyFigure.font(), value, false};
}

}  // namespace

// The steps join up: one bar gives 1 * 28 + 36 = 64 and twelve give 12 * 28 + 36 = 372. Beyond
// twelve the height stays, so the bars share it and get thinner.
int DieselBurnChart::heightFor(int n) {
    if (n <= 1) return 64;
    if (n <= 12) return n * 28 + 36;
    return 372;
}

// Falls back to onSurface when the scheme carries no valid onSurfaceVariant.
QColor DieselBurnChart::boardBarFill(const ColorScheme& scheme) {
    const QColor base = scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant : scheme.onSurface;
    return Paint::withOpacity(base, 0.45);
}

TextStyle DieselBurnChart::paperText(const QColor& colour, int weight) {
    TextStyle s;
    s.weight = weight;
    s.size = 10.5;
    s.lineHeight = 16;
    s.color = colour;
    return s;
}

BurnChartLook DieselBurnChart::paperLook() {
    const QColor axisText(0xFF6B6961u), valueText(0xFF1C1C19u);
    QFont axis = paperText(axisText, 500).font();
    // paperText sets weight, size, line height and colour but no family, so it is named on each
    // font here.
    axis.setFamilies({kInterFamily});
    QFont value = paperText(valueText, 600).font();
    value.setFamilies({kInterFamily});
    return {QColor(0xFFA8A69Eu), QColor(0xFFD4D2CAu), QColor(0xFF1C1C19u), axisText, valueText, axis, value, true};
}

// The clamp matters because mid() reads a negative length as "to the end": a maxBars of -1 would
// give every bar instead of none. A maxBars above the size gives the whole list.
QList<BurnBar> DieselBurnChart::taken(const QList<BurnBar>& bars, int maxBars) {
    return bars.mid(0, std::max(0, maxBars));
}

// Medians count as well, so a tick beyond the longest bar stays on the plot. With a bar of 20 and
// a median of 25 the top is 25 * 1.18 = 29.5; the spare room takes the value texts. The 10 keeps
// the range from collapsing to nothing when there are no figures.
double DieselBurnChart::axisTopFor(const QList<BurnBar>& bars) {
    double top = 0;
    for (const BurnBar& b : bars) top = std::max({top, b.lph, b.medianLph.value_or(0)});
    return top > 0 ? top * 1.18 : 10;
}

QImage DieselBurnChart::paperImage(const QList<BurnBar>& bars, QSize size, int maxBars) {
    const QList<BurnBar> shown = taken(bars, maxBars);
    const BurnChartLook look = paperLook();
    QGraphicsScene scene;
    const BurnPlot plot = burnPlot(shown, look);
    // The scene owns the chart from here and deletes it when the function returns.
    scene.addItem(plot.chart);
    // Geometry, source and target are the same rectangle, so the scene renders at scale 1 and the
    // positions paintValues maps fit the image as they are.
    plot.chart->setGeometry(QRectF(QPointF(0, 0), QSizeF(size)));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    scene.render(&p, QRectF(QPointF(0, 0), QSizeF(size)), QRectF(QPointF(0, 0), QSizeF(size)));
    paintValues(&p, plot, shown, look);
    return image;
}

DieselBurnChart::DieselBurnChart(Options o, QWidget* parent) : QWidget(parent), o_(std::move(o)) {
    setObjectName(QStringLiteral("diesel_burn_chart"));
    setAccessibleName(QStringLiteral("Litres per machine hour by machine"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    build();
    // The colours are copied into the chart when it is built, so a board chart has to be rebuilt
    // for a new theme. The paper look is fixed and needs no rebuild.
    followTheme(this, [this] {
        if (!o_.paper) build();
    });
}

void DieselBurnChart::setOptions(Options o) {
    // Equal options leave the plot and the pointers to it alone.
    if (o.bars == o_.bars && o.paper == o_.paper && o.maxBars == o_.maxBars && body_) return;
    o_ = std::move(o);
    build();
}

void DieselBurnChart::build() {
    // Null on the first call, which delete accepts. Deleting the old view also takes it out of the
    // layout, so the new one stands alone there.
    delete body_;
    shown_ = taken(o_.bars, o_.maxBars);
    const BurnChartLook look = o_.paper ? paperLook() : boardLook(this);
    const BurnPlot plot = Perf::slow("slow.build.DieselBurnChart", [&] { return burnPlot(shown_, look); });
    auto* view = new PlotView(plot.chart);
    view->setObjectName(QStringLiteral("diesel_burn_chart.plot"));
    if (o_.paper) view->setBackgroundBrush(Qt::white);
    const QList<BurnBar> bars = shown_;
    // The overlay holds its own copies of the bars and look, and the pointers of the very chart
    // its view shows, so it does not depend on members that the next build changes.
    view->overlay = [plot, bars, look](QPainter* p, const QRectF&) { paintValues(p, plot, bars, look); };
    // Counted from the bars shown, not those given: 30 bars with a maxBars of 5 get 5 * 28 + 36 =
    // 176.
    view->setFixedHeight(heightFor(int(shown_.size())));
    chart_ = plot.chart;
    series_ = plot.series;
    medians_ = plot.medians;
    body_ = view;
    layout()->addWidget(view);
}

}  // namespace qrd
