/*
 * Draws one chart of a report as a widget: hourly and comparison columns with lines, horizontal
 * bars, or a doughnut of shares. A plot is turned into a plan of series, colours and labels under
 * the current ink, and build() sets up a bare Qt chart whose margins are computed so that its plot
 * area leaves room for the text. Only the doughnut's ring is drawn by Qt Charts; grid, columns,
 * lines, labels and legends are painted by the overlay from the plan, the value axis and the plot
 * area. The plan is cached with the ink it was made for, so a theme change renews it on the next
 * use. On screen, a left press is hit-tested against the same geometry and opens a tooltip that a
 * timer closes; paper plots have fixed colours and no tooltip.
 */
#include "app/modules/reports/views/report_plot.h"

#include <QChart>
#include <QEvent>
#include <QGraphicsLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPieSeries>
#include <QPieSlice>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "app/components/cards/chart_plot.h"
#include "app/components/cards/hourly_pace_chart.h"
#include "app/theme/app_theme.h"

namespace qrd {

using report_plot::Ink;
using report_plot::Plan;
using report_plot::Series;
using report_plot::Shape;

namespace {

// Room above the plot area: a little over the top grid line, and room for
// the data labels over the tallest column (compare).
constexpr int kTopRoom = 4;
constexpr int kTopRoomLabelled = 20;
// The bottom legend: one line of the label style with a gap above it.
constexpr int kLegendGap = 6;
// Between the category axis line and the top of its labels, between the
// value labels and the plot, between the bars' names and the bars.
constexpr double kLabelGap = 4;
constexpr double kValueLabelGap = 6;
constexpr double kCategoryLabelGap = 8;
// The share legend: between items, and between the doughnut and the legend.
constexpr double kItemGap = 15;
constexpr double kLegendSide = 12;
constexpr double kSwatch = 9;
constexpr double kSwatchGap = 6;

// The doughnut is the one kind without axes. build() uses this split to decide whether the chart
// it has can take the new plot.
bool cartesian(DocPlotKind kind) { return kind != DocPlotKind::share; }

// A shape with its end corners rounded: the top ones of a column, the right
// ones of a bar; the radius never more than half the thickness or the length.
QPainterPath roundedEnd(const QRectF& r, double radius, bool horizontal) {
    QPainterPath path;
    // Only one end is rounded, so the radius may use the whole length but just half the thickness,
    // where the two corners meet. A bar 100 long and 6 high with radius 4 gets min(4, 3, 100) = 3.
    const double rr = std::max(0.0, horizontal ? std::min({radius, r.height() / 2, r.width()})
                                               : std::min({radius, r.width() / 2, r.height()}));
    // Zero thickness, zero length or a radius of zero or less gives a plain rectangle, not arcs in
    // empty boxes.
    if (rr <= 0) {
        path.addRect(r);
        return path;
    }
    // The outline runs clockwise from the top left. Qt measures arc angles counter-clockwise from
    // three o'clock, so 90 with a sweep of -90 goes from the top of the corner's circle to its
    // right side.
    if (horizontal) {
        path.moveTo(r.topLeft());
        path.lineTo(r.right() - rr, r.top());
        path.arcTo(QRectF(r.right() - 2 * rr, r.top(), 2 * rr, 2 * rr), 90, -90);
        path.lineTo(r.right(), r.bottom() - rr);
        path.arcTo(QRectF(r.right() - 2 * rr, r.bottom() - 2 * rr, 2 * rr, 2 * rr), 0, -90);
        path.lineTo(r.bottomLeft());
    } else {
        // Starts at the base and goes up the left side; 180 with a sweep of -90 turns from the
        // left of the circle to its top. The base corners stay square so that the column stands
        // flat on the axis.
        path.moveTo(r.bottomLeft());
        path.lineTo(r.left(), r.top() + rr);
        path.arcTo(QRectF(r.left(), r.top(), 2 * rr, 2 * rr), 180, -90);
        path.lineTo(r.right() - rr, r.top());
        path.arcTo(QRectF(r.right() - 2 * rr, r.top(), 2 * rr, 2 * rr), 90, -90);
        path.lineTo(r.bottomRight());
    }
    path.closeSubpath();
    return path;
}

// One line of plain text in a style, centred in a box of its line height.
void drawLine(QPainter* p, const QRectF& box, const QString& text, const TextStyle& style, Qt::Alignment align) {
    // Font and pen stay set on the painter afterwards, so code that strokes something next has to
    // set its own pen.
    p->setFont(style.font());
    p->setPen(style.color.value_or(Qt::black));
    // Qt clips the text to the box, which is why callers with a measured width add a pixel or two
    // to it.
    p->drawText(box, int(align | Qt::AlignVCenter) | Qt::TextSingleLine, text);
}

// Measures with the same font drawLine() paints with, so room reserved from it fits the drawn
// text. The result is fractional; callers that need whole pixels round it up.
double advance(const TextStyle& style, const QString& text) {
    return QFontMetricsF(style.font()).horizontalAdvance(text);
}

}  // namespace

// ---- the tooltip's body ----

TipBox::TipBox(QStringList lines, Ink ink, QWidget* parent) : QWidget(parent), lines_(std::move(lines)), ink_(std::move(ink)) {
    // The box is transparent to the mouse, so a press on it reaches the plot beneath and can move
    // or close the tooltip. The size is taken last because sizeHint() reads the lines and the ink.
    setObjectName(QStringLiteral("report_plot.tip"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    resize(sizeHint());
}

// Repaints in the new colours but keeps size and place; the font sizes are fixed by headStyle()
// and lineStyle().
void TipBox::setInk(const Ink& ink) {
    if (ink == ink_) return;
    ink_ = ink;
    update();
}

// Starts from the ink's value style and sets its own size, weight and line height: 12 * 1.35 =
// 16.2 px for the first line.
TextStyle TipBox::headStyle(const Ink& ink) {
    TextStyle s = ink.valueStyle.withColor(ink.tipText);
    s.size = 12;
    s.weight = 600;
    s.lineHeight = 12 * 1.35;
    return s;
}

// The style of the lines after the first, 11.5 * 1.35 = 15.525 px high each.
TextStyle TipBox::lineStyle(const Ink& ink) {
    TextStyle s = ink.valueStyle.withColor(ink.tipText);
    s.size = 11.5;
    s.weight = 400;
    s.lineHeight = 11.5 * 1.35;
    return s;
}

namespace {
constexpr double kTipPadX = 10;
constexpr double kTipPadY = 7;
}  // namespace

// Widest line plus padding by the sum of the line heights plus padding, rounded up. A first line
// and two more give 16.2 + 2 * 15.525 + 14 = 61.25, so 62 px high.
QSize TipBox::sizeHint() const {
    double w = 0, h = 0;
    for (int i = 0; i < lines_.size(); ++i) {
        const TextStyle s = i == 0 ? headStyle(ink_) : lineStyle(ink_);
        w = std::max(w, advance(s, lines_[i]));
        h += s.lineHeight;
    }
    return {int(std::ceil(w + 2 * kTipPadX)), int(std::ceil(h + 2 * kTipPadY))};
}

void TipBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ink_.tipFill);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    // Steps down the lines exactly as sizeHint() adds them up; a change to one needs the same
    // change in the other, or the last line is cut off.
    double y = kTipPadY;
    for (int i = 0; i < lines_.size(); ++i) {
        const TextStyle s = i == 0 ? headStyle(ink_) : lineStyle(ink_);
        drawLine(&p, QRectF(kTipPadX, y, width() - 2 * kTipPadX, s.lineHeight), lines_[i], s, Qt::AlignLeft);
        y += s.lineHeight;
    }
}

// ---- the plot ----

ReportPlot::ReportPlot(DocPlot plot, bool paper, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), plot_(std::move(plot)), paper_(paper), scheduler_(scheduler) {
    // The fonts have to be registered before build(), which measures text to set the chart's
    // margins. The layout must exist by then too, since build() adds the view to it.
    AppTheme::registerFonts();
    setObjectName(QStringLiteral("report_plot"));
    setLayoutDirection(Qt::LeftToRight);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    build();
}

ReportPlot::~ReportPlot() {
    // The scheduler is held by reference and must outlive the plot, as it is still called here.
    if (tipTimer_) scheduler_.cancel(*tipTimer_);
}

void ReportPlot::setPlot(DocPlot plot) {
    // An equal plot changes nothing, so an open tooltip stays open.
    if (plot == plot_) return;
    plot_ = std::move(plot);
    build();
}

// Looked up anew at each call and not cached here, so callers can compare it with a stored ink to
// notice that the theme has changed.
Ink ReportPlot::ink() const {
    if (paper_) return Ink::paper();
    const auto& t = AppThemeContext::of(this);
    return Ink::screen(t.scheme, t.colors, t.text);
}

// Renews the cached plan when the ink differs from the one it was made with, even though the
// method is const. Only the ink is compared, so a new plot has to go through build(), which also
// computes the axis. The reference shows the new contents after a later renewal; plan() hands out
// a copy instead.
const Plan& ReportPlot::planNow() const {
    const Ink now = ink();
    if (!(now == planInk_)) {
        plan_ = report_plot::planFor(plot_, now);
        planInk_ = now;
    }
    return plan_;
}

Plan ReportPlot::plan() const { return planNow(); }

// The height follows from the plot alone and build() fixes it; the width is free, and the minimum
// of 0 lets a narrow page squeeze the plot.
QSize ReportPlot::sizeHint() const { return {480, int(heightFor(plot_))}; }
QSize ReportPlot::minimumSizeHint() const { return {0, int(heightFor(plot_))}; }

void ReportPlot::build() {
    ++builds_;
    // The tooltip's index refers to a category of the plot being replaced, so it goes first.
    hideTip();
    setFixedHeight(int(heightFor(plot_)));
    setAccessibleName(plot_.caption);

    const Ink ink = this->ink();
    // Two inks are kept: planInk_ moves on whenever planNow() renews the plan, while shownInk_
    // tells which colours the slices and tooltip carry. With one alone, a planNow() call after a
    // theme change would make recolour() believe its work was done.
    plan_ = report_plot::planFor(plot_, ink);
    planInk_ = ink;
    shownInk_ = ink;
    // Needed before the margins are set, whose left side is measured from the axis's tick labels.
    axis_ = report_plot::valueAxis(plan_);

    // A chart of the same family takes the new plot where it stands: the
    // cartesian plots are all drawn over the chart's plot area, and the
    // doughnut's segments are set again in place. Making a chart and its
    // view anew costs more than the rest of a plot's drawing.
    if (chart_ && (pie_ != nullptr) == !cartesian(plot_.kind)) {
        // Reached when old and new plot are both doughnuts or both cartesian: hourly to bars keeps
        // the chart, bars to share makes a new one.
        if (pie_) setSegments();
        updateMargins();
        // Asked for explicitly because the margins may come out the same, and then nothing else
        // would repaint the overlay with the new plan.
        view_->viewport()->update();
        return;
    }
    delete view_;  // the chart with it
    view_ = nullptr;
    chart_ = nullptr;
    pie_ = nullptr;

    auto* chart = chart_plot::bareChart();
    // The chart's frame paints nothing of its own (its background is an item
    // of its own, hidden here), yet a change of the application's palette or
    // font marks it dirty, and its scene repaints the whole plot on a later
    // turn, a frame after the one that showed the new theme. As an item
    // without contents it dirties nothing itself.
    chart->setFlag(QGraphicsItem::ItemHasNoContents);
    // On paper the chart, its plot area, the view and the widget itself are each filled white, so
    // no theme colour shows through at any layer.
    if (paper_) {
        chart->setBackgroundVisible(true);
        chart->setBackgroundBrush(Qt::white);
        chart->setBackgroundPen(Qt::NoPen);
        chart->setPlotAreaBackgroundVisible(true);
        chart->setPlotAreaBackgroundBrush(Qt::white);
        chart->setPlotAreaBackgroundPen(Qt::NoPen);
    }
    if (!cartesian(plot_.kind)) {
        auto* pie = new QPieSeries;
        // Both sizes are shares of the largest circle that fits the plot area. In one 200 px
        // square the ring is 176 px across with a 116 px hole, so 30 px thick. ringOf() gets only
        // the plan and the plot area, not this series, so its measures have to agree with these
        // numbers.
        pie->setPieSize(0.88);
        pie->setHoleSize(0.58);
        pie->setHorizontalPosition(0.5);
        pie->setVerticalPosition(0.5);
        // Qt counts pie angles clockwise from the top, the convention anchorOf() uses for its
        // spans as well.
        pie->setPieStartAngle(0);
        pie->setPieEndAngle(360);
        chart->addSeries(pie);
        // Has to be set before setSegments(), which fills the series through it.
        pie_ = pie;
        setSegments();
    }
    auto* view = new PlotView(chart, this);
    view->setObjectName(QStringLiteral("report_plot.view"));
    if (paper_) view->setBackgroundBrush(Qt::white);
    // Called by the view with its painter and the plot area. It captures this widget, which is the
    // view's parent.
    view->overlay = [this](QPainter* p, const QRectF& plot) { paintOver(p, plot); };
    // A graphics view gets its paint and mouse events on the viewport, so the filter goes there.
    // Paper plots need none, having neither tooltip nor theme changes.
    if (!paper_) view->viewport()->installEventFilter(this);
    chart_ = chart;
    view_ = view;
    layout()->addWidget(view);
    // Comes after chart_ and view_ are set, since updateMargins() returns at once without a chart.
    updateMargins();
}

// Brings the pie in line with the plan's first series. It relies on a pie being there and on each
// point of that series having a value and a colour at the same position.
void ReportPlot::setSegments() {
    const Series& segments = plan_.series.first();
    const int n = int(segments.points.size());
    // The slices there are keep their places; only the count's difference
    // is added or taken away.
    while (pie_->count() > n) pie_->remove(pie_->slices().last());
    while (pie_->count() < n) {
        // Added empty; the loop below gives old and new slices alike their value and colours.
        auto* slice = pie_->append(QString(), 0);
        slice->setLabelVisible(false);
    }
    const auto slices = pie_->slices();
    for (int i = 0; i < n; ++i) {
        QPieSlice* slice = slices[i];
        slice->setValue(*segments.points[i].value);
        slice->setColor(segments.colours[i]);
        slice->setBorderColor(segments.outline);
        slice->setBorderWidth(segments.outlineWidth);
    }
}

void ReportPlot::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A palette or style change is taken as word of a new theme; recolour() finds out whether the
    // ink really differs.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) recolour();
}

// Carries a new theme to what holds colours of its own, the slices and the tooltip. The rest is
// painted from the current ink, so a repaint is enough for it. The event filter passes false
// because it is already inside a paint and must not ask for another.
void ReportPlot::recolour(bool repaint) {
    if (!chart_ || paper_) return;
    const Ink ink = this->ink();
    if (ink == shownInk_) return;
    shownInk_ = ink;
    if (pie_) {
        const Plan& plan = planNow();
        const auto slices = pie_->slices();
        for (int i = 0; i < slices.size() && i < plan.series.first().colours.size(); ++i) {
            slices[i]->setColor(plan.series.first().colours[i]);
            slices[i]->setBorderColor(plan.series.first().outline);
        }
    }
    if (tip_) tip_->setInk(ink);
    if (view_ && repaint) view_->viewport()->update();
}

// The width sets how much room bar names and the doughnut's legend may take, so the margins are
// computed again at each resize.
void ReportPlot::resizeEvent(QResizeEvent*) { updateMargins(); }

// Gives the chart margins as wide as the text the overlay paints around the plot area. The
// constants used here and in the paint methods must stay in step, or labels overlap the plot or
// are cut at the edge.
void ReportPlot::updateMargins() {
    if (!chart_) return;
    const Ink ink = this->ink();
    const Plan& plan = planNow();
    const int line = int(std::ceil(ink.labelStyle.lineHeight));
    QMargins margins;
    switch (plan.kind) {
        case DocPlotKind::hourly:
        case DocPlotKind::compare: {
            double widest = 0;
            // With a widest label of 21.3 px the left margin is ceil(21.3 + 6) = 28. Below, a line
            // height of 14.2 counts as 15, so the bottom takes 4 + 15 + 6 + 15 = 40 for the
            // category labels and the legend.
            for (double v : axis_.ticks) widest = std::max(widest, advance(ink.labelStyle, report_plot::axisLabel(v)));
            const int top = plan.kind == DocPlotKind::compare ? kTopRoomLabelled : kTopRoom;
            margins = QMargins(int(std::ceil(widest + kValueLabelGap)), top, 4,
                               int(std::ceil(kLabelGap)) + line + kLegendGap + line);
            break;
        }
        case DocPlotKind::bars:
            margins = QMargins(int(std::ceil(categoryRoom(plan, ink) + kCategoryLabelGap)), 4, 12,
                               int(std::ceil(kLabelGap)) + line);
            break;
        case DocPlotKind::share: {
            // The doughnut takes what the legend on its right leaves.
            const LegendColumns legend = rightLegend(plan, ink, height());
            margins = QMargins(0, 0, legend.columns.isEmpty() ? 0 : int(std::ceil(legend.width + kLegendSide)), 0);
            break;
        }
    }
    if (chart_->margins() != margins) chart_->setMargins(margins);
    // Laid out now, so that a capture straight after sees the plot area.
    if (chart_->layout()) chart_->layout()->activate();
}

double ReportPlot::categoryRoom(const Plan& plan, const Ink& ink) const {
    // The widest name, up to 30 % of the width but with a limit of at least 40 px. At 300 px wide
    // a 120 px name gets 90; at 100 px wide the limit is 40, not 30.
    double widest = 0;
    for (const QString& c : plan.categories) widest = std::max(widest, std::ceil(advance(ink.labelStyle, c)));
    // Long names are cut short rather than squeeze the bars.
    return std::min(widest, std::max(40.0, width() * 0.3));
}

void ReportPlot::paintEvent(QPaintEvent*) {
    if (!paper_) return;
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
}

QRectF ReportPlot::plotArea() const {
    if (!chart_ || !view_) return {};
    // The chart's coordinates are taken as the view's, so adding the view's position gives this
    // widget's. pointRect() and ring() shift in the same way.
    return chart_->plotArea().translated(view_->pos());
}

// In this widget's coordinates, for placing the tooltip. The paint methods call
// report_plot::pointRect() directly, as they draw in the view's coordinates and would be off by
// its position here.
std::optional<QRectF> ReportPlot::pointRect(int seriesPos, int pointPos) const {
    if (!chart_) return std::nullopt;
    const auto r = report_plot::pointRect(planNow(), axis_, seriesPos, pointPos, chart_->plotArea());
    if (!r) return std::nullopt;
    return r->translated(view_->pos());
}

report_plot::Ring ReportPlot::ring() const {
    if (!chart_) return {};
    report_plot::Ring r = report_plot::ringOf(planNow(), chart_->plotArea());
    r.centre += view_->pos();
    return r;
}

// The point the tooltip hangs on, or nothing when the category has no drawn point. The category is
// matched against each point's index, not its place in the list.
std::optional<QPointF> ReportPlot::anchorOf(int category) const {
    const Plan& plan = planNow();
    if (plan.kind == DocPlotKind::share) {
        const report_plot::Ring r = ring();
        const Series& s = plan.series.first();
        for (int i = 0; i < s.points.size() && i < r.spans.size(); ++i) {
            if (s.points[i].index != category) continue;
            // The middle of the segment's span, halfway between the ring's inner and outer radius.
            // A span from 0 to 90 degrees gives 45, up and to the right: the angle runs clockwise
            // from the top and y grows downwards, hence sin for x and -cos for y.
            const double mid = (r.spans[i].first + r.spans[i].second) / 2 * std::numbers::pi / 180;
            const double radius = (r.inner + r.outer) / 2;
            return r.centre + QPointF(std::sin(mid) * radius, -std::cos(mid) * radius);
        }
        return std::nullopt;
    }
    // A column or bar before a line point: the actual figure is what was hit.
    std::optional<QPointF> line;
    // Goes from the last series back, so where columns share a category the one painted last gives
    // the anchor. A line point is only remembered, and used if no column or bar has a rectangle.
    for (int si = int(plan.series.size()) - 1; si >= 0; --si) {
        const Series& s = plan.series[si];
        for (int pi = 0; pi < s.points.size(); ++pi) {
            if (s.points[pi].index != category) continue;
            const auto r = pointRect(si, pi);
            if (!r) continue;
            if (s.shape == Shape::line) {
                if (!line) line = r->topLeft();
            } else {
                // A bar is anchored at the middle of its right end, a column at the middle of its
                // top.
                return s.shape == Shape::bars ? QPointF(r->right(), r->center().y()) : QPointF(r->center().x(), r->top());
            }
        }
    }
    return line;
}

void ReportPlot::showTip(int category) {
    if (paper_) return;
    const QStringList lines = tipLines(plot_, category);
    // A category with nothing to say closes the tooltip that was open.
    if (lines.isEmpty()) {
        hideTip();
        return;
    }
    // The earlier tooltip's timer has to go, or it would close the new one too soon.
    if (tipTimer_) scheduler_.cancel(*tipTimer_);
    tipTimer_.reset();
    delete tip_;
    tipIndex_ = category;
    // The index is stored before this because placeTip() looks the anchor up by it.
    tip_ = new TipBox(lines, ink(), this);
    placeTip();
    tip_->show();
    tip_->raise();
    // The guarded pointer is null once the plot is gone, so a callback that still runs then does
    // nothing.
    QPointer<ReportPlot> self(this);
    tipTimer_ = scheduler_.singleShot(kTipDuration, [self] {
        if (!self) return;
        // Forgotten first, so that hideTip() does not cancel the task that is running now.
        self->tipTimer_.reset();
        self->hideTip();
    });
}

// May be called with no tooltip open, as build() does. The index goes back to -1, meaning no
// category.
void ReportPlot::hideTip() {
    if (tipTimer_) scheduler_.cancel(*tipTimer_);
    tipTimer_.reset();
    delete tip_;
    tipIndex_ = -1;
}

void ReportPlot::placeTip() {
    if (!tip_) return;
    const QSizeF size = tip_->sizeHint();
    // Without an anchor the tooltip goes to the middle of the plot area.
    const QPointF anchor = anchorOf(tipIndex_).value_or(plotArea().center());
    const double w = size.width(), h = size.height();
    constexpr double gap = 6;
    // Above the point; else beside it, on the side with room; else below.
    QPointF at(anchor.x() - w / 2, anchor.y() - gap - h);
    // For a tooltip 80 by 60 on a column at (100, 40), above would be y = 40 - 6 - 60 = -26. So y
    // becomes 40 - 30 = 10 and x = 100 + 18 = 118, if 118 + 80 fits the width; else the left side
    // is tried.
    if (at.y() < 0) {
        // A column's anchor is at its centre, so 12 px more are kept to the side; a bar's is
        // already at its end.
        const double side = plot_.kind == DocPlotKind::bars || plot_.kind == DocPlotKind::share ? gap : gap + 12;
        at.setY(anchor.y() - h / 2);
        if (anchor.x() + side + w <= width()) at.setX(anchor.x() + side);
        else if (anchor.x() - side - w >= 0) at.setX(anchor.x() - side - w);
        else at.setY(anchor.y() + gap);
    }
    // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow. A
    // tooltip larger than the plot then starts at the edge and runs over the far side.
    at.setX(std::clamp(at.x(), 0.0, std::max(0.0, width() - w)));
    at.setY(std::clamp(at.y(), 0.0, std::max(0.0, height() - h)));
    tip_->setGeometry(QRect(QPoint(int(std::round(at.x())), int(std::round(at.y()))), size.toSize()));
}

bool ReportPlot::eventFilter(QObject* watched, QEvent* event) {
    // The slices are Qt Charts' items, coloured when set: before they are
    // drawn they take the theme as it is now, whatever word of its change
    // came first.
    if (view_ && watched == view_->viewport() && event->type() == QEvent::Paint) recolour(false);
    if (view_ && watched == view_->viewport() && event->type() == QEvent::MouseButtonPress && chart_) {
        const auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() == Qt::LeftButton) {
            // The press position is in viewport coordinates, the same ones the overlay paints in,
            // so it needs no shift. A press that hits nothing closes the tooltip.
            const auto hit = report_plot::hitAt(planNow(), axis_, chart_->plotArea(), press->position());
            if (hit) showTip(*hit);
            else hideTip();
        }
    }
    // The event is not consumed: the view still has to do its own painting after the recolouring
    // above.
    return QWidget::eventFilter(watched, event);
}

// ---- drawing what Qt Charts does not ----

void ReportPlot::paintOver(QPainter* p, const QRectF& plot) {
    // The order sets what covers what: grid at the bottom, then columns, then lines across them,
    // and labels on top. For a doughnut only the legend is painted here, since the ring is the
    // chart's own.
    const Ink ink = this->ink();
    const Plan& plan = planNow();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::TextAntialiasing);
    if (plan.kind != DocPlotKind::share) {
        paintGrid(p, plan, ink, plot);
        paintValueLabels(p, plan, ink, plot);
    }
    switch (plan.kind) {
        case DocPlotKind::hourly:
        case DocPlotKind::compare:
            paintColumns(p, plan, plot);
            for (int i = 0; i < plan.series.size(); ++i)
                if (plan.series[i].shape == Shape::line) paintLine(p, plan.series[i], i, plan, plot);
            paintDataLabels(p, plan, plot);
            paintCategoryLabels(p, plan, ink, plot);
            paintBottomLegend(p, plan, ink);
            break;
        case DocPlotKind::bars:
            paintColumns(p, plan, plot);
            paintDataLabels(p, plan, plot);
            paintCategoryLabels(p, plan, ink, plot);
            break;
        case DocPlotKind::share: paintRightLegend(p, plan, ink); break;
    }
}

void ReportPlot::paintGrid(QPainter* p, const Plan& plan, const Ink& ink, const QRectF& plot) const {
    // Guards the divisions by the maximum below; written as a negation, it also turns away a value
    // that is not a number.
    if (!(axis_.maximum > 0)) return;
    const bool bars = plan.kind == DocPlotKind::bars;
    p->save();
    // Without antialiasing, and set on half pixels below, the hairlines stay sharp instead of
    // smearing over two rows.
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setPen(QPen(ink.rule, 0.5));
    for (double v : axis_.ticks) {
        const double share = v / axis_.maximum;
        if (bars) {
            // With a maximum of 40 and a plot 200 wide from x = 50, the tick 10 lies at 50 + 0.25
            // * 200 = 100, drawn at 100.5.
            const double x = std::round(plot.left() + share * plot.width()) + 0.5;
            p->drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        } else {
            const double y = std::round(plot.bottom() - share * plot.height()) + 0.5;
            p->drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        }
    }
    // The category axis line.
    p->setPen(QPen(ink.rule, 1));
    // Stronger than the grid and just outside the plot area, left of the bars or under the
    // columns. Under columns it lands on the same y as a tick at 0 and covers that line.
    if (bars) {
        const double x = std::round(plot.left()) - 0.5;
        p->drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    } else {
        const double y = std::round(plot.bottom()) + 0.5;
        p->drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    p->restore();
}

void ReportPlot::paintColumns(QPainter* p, const Plan& plan, const QRectF& plot) const {
    for (int si = 0; si < plan.series.size(); ++si) {
        const Series& s = plan.series[si];
        if (s.shape != Shape::columns && s.shape != Shape::bars) continue;
        p->setPen(s.outline.isValid() && s.outlineWidth > 0 ? QPen(s.outline, s.outlineWidth) : QPen(Qt::NoPen));
        for (int pi = 0; pi < s.points.size(); ++pi) {
            const auto r = report_plot::pointRect(plan, axis_, si, pi, plot);
            // A point without a value or with an empty rectangle is passed over, so its outline
            // does not show as a stray line on the axis.
            if (!r || r->isEmpty()) continue;
            // The point's own colour if the list reaches that far, else the one of the series.
            p->setBrush(s.colours.value(pi, s.colour));
            p->drawPath(roundedEnd(*r, s.radius, s.shape == Shape::bars));
        }
    }
}

void ReportPlot::paintLine(QPainter* p, const Series& s, int seriesPos, const Plan& plan, const QRectF& plot) const {
    QPen pen(s.colour, s.lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    p->setPen(pen);
    // Collects neighbouring points until one is missing, then draws them as one stretch. Points 1,
    // 2, gap, 4, 5, 6 give two separate lines; a point alone between gaps draws nothing.
    QPolygonF run;
    const auto drawRun = [&] {
        if (run.size() >= 2) {
            if (s.dashes.size() >= 2) {
                // The dashes are worked out over the whole stretch and drawn as single solid
                // lines.
                for (const QLineF& dash : chart_plot::dashes(run, s.dashes[0], s.dashes[1])) p->drawLine(dash);
            } else {
                p->drawPolyline(run);
            }
        }
        run.clear();
    };
    for (int pi = 0; pi < s.points.size(); ++pi) {
        const auto r = report_plot::pointRect(plan, axis_, seriesPos, pi, plot);
        if (!r) {
            drawRun();  // the plan is missing here: the line breaks
            continue;
        }
        // A line point's position is the top left of its rectangle, which anchorOf() relies on
        // too.
        run << r->topLeft();
    }
    // The last stretch has no gap after it to end it, so it is drawn here.
    drawRun();
}

void ReportPlot::paintDataLabels(QPainter* p, const Plan& plan, const QRectF& plot) const {
    const Ink ink = this->ink();
    const TextStyle& style = ink.valueStyle;
    const double h = style.lineHeight;
    for (int si = 0; si < plan.series.size(); ++si) {
        const Series& s = plan.series[si];
        // Labels belong to points by position; a series without any, or a point with an empty one,
        // is skipped.
        if (s.labels.isEmpty()) continue;
        for (int pi = 0; pi < s.points.size() && pi < s.labels.size(); ++pi) {
            if (s.labels[pi].isEmpty()) continue;
            const auto r = report_plot::pointRect(plan, axis_, si, pi, plot);
            if (!r) continue;
            // Two spare pixels keep rounding from clipping the last letter.
            const double w = advance(style, s.labels[pi]) + 2;
            QRectF box;
            if (s.shape == Shape::bars) {
                box = QRectF(r->right() + 4, r->center().y() - h / 2, w, h);
            } else {
                box = QRectF(r->center().x() - w / 2, r->top() - 2 - h, w, h);
                // A label over a very tall column is pushed down to the view's upper edge rather
                // than cut off.
                box.moveTop(std::max(0.0, box.top()));
            }
            drawLine(p, box, s.labels[pi], style, s.shape == Shape::bars ? Qt::AlignLeft : Qt::AlignHCenter);
        }
    }
}

void ReportPlot::paintCategoryLabels(QPainter* p, const Plan& plan, const Ink& ink, const QRectF& plot) const {
    // Records what this paint really puts on the plot, after shortening and leaving out, so it
    // starts afresh each time.
    shownLabels_.clear();
    if (plan.categories.isEmpty()) return;
    const QFontMetricsF fm(ink.labelStyle.font());
    const double h = ink.labelStyle.lineHeight;
    if (plan.kind == DocPlotKind::bars) {
        // Right-aligned before the bars, cut short to their room, one a row;
        // a name that would run into the one above is left out.
        const double room = std::max(0.0, plot.left() - kCategoryLabelGap);
        double taken = -std::numeric_limits<double>::infinity();
        for (int i = 0; i < plan.categories.size(); ++i) {
            const double top = report_plot::slotCentre(plan, i, plot) - h / 2;
            if (top < taken) continue;
            const QString text = fm.elidedText(plan.categories[i], Qt::ElideRight, room);
            drawLine(p, QRectF(0, top, room, h), text, ink.labelStyle, Qt::AlignRight);
            shownLabels_ << text;
            taken = top + h;
        }
        return;
    }
    QList<double> widths;
    for (const QString& c : plan.categories) widths << (c.isEmpty() ? 0.0 : std::ceil(fm.horizontalAdvance(c)));
    // Each category gets an equal share of the plot's width; the early return above rules out a
    // division by zero.
    const double slot = plot.width() / plan.categories.size();
    // The outer limits passed are the view's edges, not the plot's. Not every category need get a
    // place, so text is looked up by the place's index.
    for (const auto& place :
         hourly_pace_chart::labelPlaces(widths, plot.left(), slot, 0, view_ ? view_->width() : width())) {
        drawLine(p, QRectF(place.left, plot.bottom() + kLabelGap, place.width, h), plan.categories[place.index],
                 ink.labelStyle, Qt::AlignHCenter);
        shownLabels_ << plan.categories[place.index];
    }
}

void ReportPlot::paintValueLabels(QPainter* p, const Plan& plan, const Ink& ink, const QRectF& plot) const {
    if (!(axis_.maximum > 0)) return;
    const double h = ink.labelStyle.lineHeight;
    const QFontMetricsF fm(ink.labelStyle.font());
    if (plan.kind == DocPlotKind::bars) {
        // Under the plot, each centred on its value, the edge ones shifted
        // inside the plot area; one that would meet the last one is left out.
        double taken = -std::numeric_limits<double>::infinity();
        for (double v : axis_.ticks) {
            const QString text = report_plot::axisLabel(v);
            const double w = std::ceil(fm.horizontalAdvance(text));
            double left = plot.left() + v / axis_.maximum * plot.width() - w / 2;
            // In a plot from 50 to 250 a 20 px label for the maximum would start at 240 and is
            // moved to 230. The inner max keeps the bounds in order when the label is wider than
            // the plot.
            left = std::clamp(left, plot.left(), std::max(plot.left(), plot.right() - w));
            // At least 4 px stay free between neighbours. This test expects the ticks in rising
            // order, as does the one for columns below.
            if (left < taken + 4) continue;
            drawLine(p, QRectF(left, plot.bottom() + kLabelGap, w + 1, h), text, ink.labelStyle, Qt::AlignLeft);
            taken = left + w;
        }
        return;
    }
    // Left of the plot, right-aligned, each centred on its grid line, from the
    // bottom up, the edge ones shifted inside the plot area.
    double taken = std::numeric_limits<double>::infinity();
    for (double v : axis_.ticks) {
        const QString text = report_plot::axisLabel(v);
        double top = plot.bottom() - v / axis_.maximum * plot.height() - h / 2;
        top = std::clamp(top, plot.top(), std::max(plot.top(), plot.bottom() - h));
        // Labels climb from the bottom, so one is left out if its lower edge would reach below the
        // top of the last one drawn.
        if (top + h > taken) continue;
        drawLine(p, QRectF(0, top, std::max(0.0, plot.left() - kValueLabelGap), h), text, ink.labelStyle,
                 Qt::AlignRight);
        taken = top;
    }
}

namespace {

// Draws an item's mark within the box and restores the painter, so its pen and brush do not leak
// into the legend text.
void paintIcon(QPainter* p, const report_plot::LegendItem& item, const QRectF& box) {
    p->save();
    switch (item.icon) {
        case Shape::line: {
            p->setPen(QPen(item.colour, 1.5, Qt::SolidLine, Qt::FlatCap));
            const double y = box.center().y();
            // A short dashed stroke: in a 9 px box a dash of 4, a gap of 1.5 and a dash of 3.5.
            p->drawLine(QPointF(box.left(), y), QPointF(box.left() + 4, y));
            p->drawLine(QPointF(box.left() + 5.5, y), QPointF(box.right(), y));
            break;
        }
        case Shape::doughnut:
            p->setPen(Qt::NoPen);
            p->setBrush(item.colour);
            p->drawRoundedRect(box, 2, 2);
            break;
        case Shape::columns:
        case Shape::bars:
            p->setPen(item.outline.isValid() ? QPen(item.outline, 0.8) : QPen(Qt::NoPen));
            p->setBrush(item.colour);
            // Moved in by half the 0.8 px pen, so the outline stays within the box and the mark is
            // no larger than one without it.
            p->drawRect(item.outline.isValid() ? box.adjusted(0.4, 0.4, -0.4, -0.4) : box);
            break;
    }
    p->restore();
}

}  // namespace

// One centred row at the foot of the view, in the last line of the bottom margin that
// updateMargins() keeps free.
void ReportPlot::paintBottomLegend(QPainter* p, const Plan& plan, const Ink& ink) const {
    if (plan.legendItems.isEmpty() || !view_) return;
    const double h = ink.labelStyle.lineHeight;
    QList<double> widths;
    double total = 0;
    for (const auto& item : plan.legendItems) {
        // Mark, gap and text: texts 40 and 60 px wide take 54 and 74, with 10 between them 138 in
        // all. In a view 300 wide the row starts at 81; one wider than the view starts at 0.
        widths << kSwatch + 5 + std::ceil(advance(ink.labelStyle, item.text));
        total += widths.last();
    }
    total += 10 * (plan.legendItems.size() - 1);
    double x = std::max(0.0, (view_->width() - total) / 2);
    const double top = view_->height() - h;
    for (int i = 0; i < plan.legendItems.size(); ++i) {
        const auto& item = plan.legendItems[i];
        paintIcon(p, item, QRectF(x, top + (h - kSwatch) / 2, kSwatch, kSwatch));
        drawLine(p, QRectF(x + kSwatch + 5, top, widths[i] - kSwatch - 5 + 1, h), item.text, ink.labelStyle,
                 Qt::AlignLeft);
        x += widths[i] + 10;
    }
}

// Splits the legend into columns and measures them. updateMargins() reserves the width and
// paintRightLegend() draws from the same result, so both must pass the same height; the view fills
// the widget, so theirs agree.
ReportPlot::LegendColumns ReportPlot::rightLegend(const Plan& plan, const Ink& ink, double height) const {
    LegendColumns out;
    const int n = int(plan.legendItems.size());
    if (n == 0) return out;
    const double line = ink.labelStyle.lineHeight;
    // A column of n rows has n - 1 gaps, hence the one gap added to the height. At 200 px with 14
    // px lines, 215 / 29 gives 7 rows, which take 7 * 14 + 6 * 15 = 188. At least one row is kept
    // however low the plot is.
    const int perColumn = std::max(1, int((height + kItemGap) / (line + kItemGap)));
    // No more than just over half the width: the doughnut keeps the rest.
    const double cap = std::max(60.0, width() * 0.55);
    for (int i = 0; i < n; i += perColumn) {
        QList<int> column;
        double w = 0;
        for (int j = i; j < std::min(n, i + perColumn); ++j) {
            column << j;
            w = std::max(w, kSwatch + kSwatchGap + std::ceil(advance(ink.labelStyle, plan.legendItems[j].text)));
        }
        out.columns << column;
        out.widths << w;
    }
    double total = kItemGap * (out.columns.size() - 1);
    for (double w : out.widths) total += w;
    if (total > cap) {
        // Only the columns shrink, not the gaps between them. Two of 100 px with a gap make 215;
        // at a plot width of 300 the cap is 165, so the scale is 150 / 200 and each gets 75.
        // Rounding down keeps the sum within the cap.
        const double scale = (cap - kItemGap * (out.columns.size() - 1)) / (total - kItemGap * (out.columns.size() - 1));
        for (double& w : out.widths) w = std::floor(w * scale);
        total = cap;
    }
    out.width = total;
    // Columns are filled in order, so the first is the longest and sets the height.
    const int rows = int(out.columns.first().size());
    out.height = rows * line + (rows - 1) * kItemGap;
    return out;
}

void ReportPlot::paintRightLegend(QPainter* p, const Plan& plan, const Ink& ink) const {
    if (!view_) return;
    const LegendColumns legend = rightLegend(plan, ink, view_->height());
    if (legend.columns.isEmpty()) return;
    const double line = ink.labelStyle.lineHeight;
    // Set against the right edge, which leaves the kLegendSide part of the margin free towards the
    // doughnut.
    double x = view_->width() - legend.width;
    // The block is centred by its tallest column and the columns share this top, so a shorter last
    // one lines up with the others.
    const double top = std::max(0.0, (view_->height() - legend.height) / 2);
    const QFontMetricsF fm(ink.labelStyle.font());
    for (int c = 0; c < legend.columns.size(); ++c) {
        double y = top;
        for (int i : legend.columns[c]) {
            const auto& item = plan.legendItems[i];
            paintIcon(p, item, QRectF(x, y + (line - kSwatch) / 2, kSwatch, kSwatch));
            // What the column leaves for text after mark and gap. The half pixel allowed when
            // shortening keeps a name that just fits from being cut through rounding; names in a
            // scaled-down column end in an ellipsis.
            const double room = legend.widths[c] - kSwatch - kSwatchGap;
            drawLine(p, QRectF(x + kSwatch + kSwatchGap, y, room + 1, line),
                     fm.elidedText(item.text, Qt::ElideRight, room + 0.5), ink.labelStyle, Qt::AlignLeft);
            y += line + kItemGap;
        }
        x += legend.widths[c] + kItemGap;
    }
}

}  // namespace qrd
