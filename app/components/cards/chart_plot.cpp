/*
 * Holds the arithmetic and the widgets that charts are put together from. A top value goes through
 * niceRange, and the range it gives can be handed to valueAxis, which sets a label at each
 * interval. PlotView shows a finished chart and calls the owner's two painters around the drawing
 * of the series. ChartKeyRow wraps its entries with one routine that both measures and moves, so
 * the height it reports agrees with where the entries land.
 */
#include "app/components/cards/chart_plot.h"

#include <QCategoryAxis>
#include <QChart>
#include <QGraphicsLayout>
#include <QGraphicsObject>
#include <QLabel>
#include <QLinearGradient>
#include <QVBoxLayout>
#include <QSet>
#include <cmath>

#include "app/components/cards/card_text.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace chart_plot {

QChart* bareChart() {
    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setBackgroundVisible(false);
    chart->setPlotAreaBackgroundVisible(false);
    chart->setMargins(QMargins(0, 0, 0, 0));
    // The chart's layout has margins of its own besides those of the chart, so both are cleared to
    // let the plot reach the edge.
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setBackgroundRoundness(0);
    chart->setAnimationOptions(QChart::NoAnimation);
    return chart;
}

QColor muted(const ColorScheme& scheme) {
    return scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant : scheme.onSurface;
}

QWidget* bodyColumn(QVBoxLayout** layout) {
    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    *layout = v;
    return body;
}

// `place` is read for its theme and does not become the label's parent.
QLabel* emptyLine(const QString& text, const QString& key, int height, const QWidget* place) {
    const auto& t = AppThemeContext::of(place);
    auto* empty = cardText(text, t.textTheme.bodySmall, muted(t.scheme));
    empty->setObjectName(key);
    empty->setAlignment(Qt::AlignCenter);
    empty->setFixedHeight(height);
    return empty;
}

ValueRange niceRange(double top, int steps) {
    // Written as a negation so that NaN is turned away too; the defaults of ValueRange come back.
    if (!(top > 0) || !std::isfinite(top)) return {};
    // For a top of 87 and 4 steps raw is 21.75 and the magnitude 10; 10 and 20 are too small, 25
    // fits, and the maximum becomes 4 * 25 = 100.
    const double raw = top / std::max(1, steps);
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    // Stands when raw lies above 5 magnitudes: a top of 30 in 4 steps gives raw 7.5, so the
    // interval is 10 and the maximum 30.
    double interval = 10 * magnitude;
    for (double f : {1.0, 2.0, 2.5, 5.0}) {
        if (f * magnitude >= raw - 1e-9 * magnitude) {
            interval = f * magnitude;
            break;
        }
    }
    // The small allowance keeps a quotient that rounding left just above a whole number, such as
    // 4.0000000001, from adding an empty step.
    const double maximum = std::ceil(top / interval - 1e-9) * interval;
    return {maximum, interval};
}

QCategoryAxis* valueAxis(const ValueRange& range, const std::function<QString(double)>& label,
                         const ValueAxisLook& look) {
    auto* axis = new QCategoryAxis;
    axis->setMin(0);
    axis->setMax(range.maximum);
    // A first sliver of a category ending at 0 carries the label of 0.
    axis->setStartValue(-range.maximum * 1e-6);
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // The interval must not be 0. Rounding, where a cast would cut, keeps the top label when the
    // quotient comes out just under a whole number; (100, 25) gives 4 steps and five labels.
    const int steps = int(std::lround(range.maximum / range.interval));
    for (int i = 0; i <= steps; ++i) {
        const double v = i * range.interval;
        // The label texts must differ from one another, as the axis refuses a category whose label
        // it already has.
        axis->append(label(v), v);
    }
    axis->setLineVisible(false);
    axis->setGridLinePen(look.grid);
    axis->setLabelsFont(look.font);
    axis->setLabelsColor(look.colour);
    return axis;
}

QStringList categoryLabels(const QStringList& labels, std::optional<double> interval) {
    // A fractional interval is rounded up: 2.5 shows labels 0, 3 and 6. None, or one below 1,
    // shows them all.
    const int every = interval && *interval >= 1 ? int(std::ceil(*interval)) : 1;
    QStringList out;
    QSet<QString> seen;
    for (int i = 0; i < labels.size(); ++i) {
        QString text = i % every == 0 ? labels[i] : QString();
        // Zero-width spaces keep blank and repeated labels apart.
        while (text.isEmpty() || seen.contains(text)) text += QChar(0x200B);
        seen.insert(text);
        out << text;
    }
    return out;
}

QList<QLineF> dashes(const QPolygonF& line, double on, double off) {
    QList<QLineF> out;
    // A gap of 0 is allowed, but a dash must have length: with both at 0 the walk below would
    // never advance.
    if (!(on > 0) || !(off >= 0) || !std::isfinite(on + off)) return out;
    bool inked = true;   // within a dash, else within a gap
    double left = on;    // of the current dash or gap
    // `inked` and `left` outlive a segment, which carries the pattern round corners. With 4 on and
    // 2 off along (0,0), (5,0), (5,5), the first dash ends at (4,0), the gap uses 1 before the
    // corner and 1 after it, and the next dash runs from (5,1) to (5,5).
    for (int i = 1; i < line.size(); ++i) {
        QPointF from = line[i - 1];
        const QPointF to = line[i];
        double length = QLineF(from, to).length();
        // Repeated points give a length of 0 and skip the loop, and with it the division by
        // length.
        while (length > 0) {
            const double step = std::min(left, length);
            const QPointF next = from + (to - from) * (step / length);
            if (inked && step > 0) out << QLineF(from, next);
            from = next;
            length -= step;
            left -= step;
            if (left <= 1e-9) {
                inked = !inked;
                left = inked ? on : off;
            }
        }
    }
    return out;
}

QBrush hatchBrush(const QColor& colour) {
    QLinearGradient g(0, 0, 4, 4);
    g.setSpread(QGradient::RepeatSpread);
    g.setColorAt(0, colour);
    g.setColorAt(0.4, colour);
    // The stop right after 0.4 makes a hard edge; without it the colour would fade out towards 1.
    g.setColorAt(0.4001, Qt::transparent);
    g.setColorAt(1, Qt::transparent);
    return QBrush(g);
}

}  // namespace chart_plot

ChartKeyRow::ChartKeyRow(QList<QWidget*> items, int gap, int runGap, QWidget* parent)
    : QWidget(parent), items_(std::move(items)), gap_(gap), runGap_(runGap) {
    for (QWidget* w : items_) w->setParent(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QSize ChartKeyRow::sizeHint() const {
    int w = 0;
    // Each entry brings a gap and the last one is taken back: widths 40 and 60 with a gap of 10
    // give 50 + 70 - 10 = 110. Without entries the width stays 0.
    for (QWidget* i : items_) w += i->sizeHint().width() + gap_;
    return {std::max(0, w - gap_), place(100000, false)};
}

// Once the row has a width, the minimum height counts its wrapped runs, so a layout does not
// squeeze them.
QSize ChartKeyRow::minimumSizeHint() const { return {0, place(width() > 0 ? width() : 100000, false)}; }

int ChartKeyRow::place(int width, bool move) const {
    int x = 0, y = 0, line = 0;
    for (QWidget* i : items_) {
        const QSize s = i->sizeHint();
        // An entry at the start of a run stays there even if it is wider than the row, so no empty
        // run comes before it.
        if (x > 0 && x + s.width() > width) {
            x = 0;
            y += line + runGap_;
            line = 0;
        }
        if (move) i->setGeometry(x, y, s.width(), s.height());
        x += s.width() + gap_;
        line = std::max(line, s.height());
    }
    return y + line;
}

PlotView::PlotView(QChart* chart, QWidget* parent) : QChartView(chart, parent) {
    setRenderHint(QPainter::Antialiasing);
    setFrameShape(QFrame::NoFrame);
    setBackgroundBrush(Qt::NoBrush);
    AppTheme::setRole(this, "clear");
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    // A bar series' own item paints nothing (its bars are items of their
    // own), yet it marks its whole plot dirty whenever a value changes. As an
    // item without contents it dirties nothing itself, and a changed value
    // repaints only the bar it moved.
    if (chart) {
        // The walk reaches the items the chart holds now; a bar series added after the view is
        // built is not covered.
        QList<QGraphicsItem*> open = chart->childItems();
        while (!open.isEmpty()) {
            QGraphicsItem* item = open.takeLast();
            if (QGraphicsObject* o = item->toGraphicsObject(); o && o->inherits("AbstractBarChartItem"))
                item->setFlag(QGraphicsItem::ItemHasNoContents);
            open << item->childItems();
        }
    }
}

void PlotView::drawBackground(QPainter* painter, const QRectF& rect) {
    QChartView::drawBackground(painter, rect);
    // The base call comes first, or the view's background would cover the layer. Saving the
    // painter keeps the callback's pen, brush and clip away from what is drawn next. Assigning a
    // new callback does not repaint by itself.
    if (underlay && chart()) {
        painter->save();
        underlay(painter, chart()->plotArea());
        painter->restore();
    }
}

void PlotView::drawForeground(QPainter* painter, const QRectF& rect) {
    QChartView::drawForeground(painter, rect);
    if (overlay && chart()) {
        painter->save();
        overlay(painter, chart()->plotArea());
        painter->restore();
    }
}

}  // namespace qrd
