/*
 * Draws the performance board's charts: trend, site and pair columns, horizontal bars and a
 * doughnut, together with their legend and hover tips. A Qt chart serves as the frame: its hidden
 * axes and a series of zeros fix the scale, and an overlay paints grid, columns, bars and labels
 * on top, while the doughnut uses real pie slices. The shared base class turns mouse, keyboard and
 * focus events into an item index, and the concrete chart answers with tip lines and an anchor
 * rectangle. New data goes in through setters that return false when the number of items differs,
 * because the frame is built for a fixed count. Free functions at the top hold the wording, colour
 * and scale rules that the charts share.
 */
#include "app/modules/performance/views/perf_charts.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QValueAxis>
#include <QChart>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHorizontalBarSeries>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPieSeries>
#include <QPieSlice>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/components/cards/chart_plot.h"
#include "app/components/cards/hourly_pace_chart.h"
#include "app/components/common/paint_colour.h"
#include "app/components/common/plain_label.h"
#include "app/core/fmt.h"
#include "app/theme/app_theme.h"
#include "app/theme/painting.h"

namespace qrd {

QString words(PerfBand band) {
    switch (band) {
        case PerfBand::on: return QStringLiteral("On plan");
        case PerfBand::near: return QStringLiteral("Within 10% of plan");
        case PerfBand::behind: return QStringLiteral("Behind plan");
    }
    return {};
}

// No band is given without a plan above zero; the negated comparison also refuses a plan that is
// not a number. With a plan of 100, an actual of 100 is on plan, 90 is near and 89 is behind.
std::optional<PerfBand> perfBand(std::optional<double> actual, std::optional<double> plan) {
    if (!actual || !plan || !(*plan > 0) || !std::isfinite(*actual)) return std::nullopt;
    const double r = *actual / *plan;
    if (r >= 1.0) return PerfBand::on;
    if (r >= 0.9) return PerfBand::near;
    return PerfBand::behind;
}

// The same cut points as perfBand, for a figure that is already a percentage. The value is not
// rounded first, so 99.6 is near plan although percentText writes it as 100%.
std::optional<PerfBand> perfBandOfPercent(std::optional<double> percent) {
    if (!percent || !std::isfinite(*percent)) return std::nullopt;
    if (*percent >= 100) return PerfBand::on;
    if (*percent >= 90) return PerfBand::near;
    return PerfBand::behind;
}

// Without a band the colour is a faded neutral, so a column with no plan is not shown as good or
// bad. PerfBars uses this neutral for its bars as well.
QColor perfBandColour(std::optional<PerfBand> band, const ColorScheme& scheme, const AppColors& colours) {
    if (!band) return Paint::withOpacity(perf_charts::muted(scheme), 0.45);
    switch (*band) {
        case PerfBand::on: return colours.good;
        case PerfBand::near: return colours.warn;
        case PerfBand::behind: return scheme.error;
    }
    return {};
}

QColor perfBandColour(std::optional<PerfBand> band, const QWidget* place) {
    const auto& t = AppThemeContext::of(place);
    return perfBandColour(band, t.scheme, t.colors);
}

QString perfSigned(double x) { return Fmt::signedChange(x, 0); }

namespace perf_charts {

namespace {

// Relative luminance as WCAG defines it: each channel is made linear first, then weighted, with
// green counting most. The result runs from 0 for black to 1 for white.
double luminance(const QColor& c) {
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The WCAG contrast ratio, from 1 for equal colours to 21 for black on white (1.05 / 0.05). The
// lighter colour is always put on top of the fraction, so the order of the arguments does not
// matter.
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A whole percentage without its sign. The total must be above zero, which the callers test first.
// Shares are rounded one by one, so three equal parts read 33 each and add up to 99.
QString share(double value, double total) { return QString::number(std::llround(value / total * 100)); }

}  // namespace

QColor muted(const ColorScheme& scheme) { return chart_plot::muted(scheme); }

// The primary colour is used unless it is too faint against the container surface; then the text
// colour takes its place. A theme without a container colour has nothing to compare with, so
// primary stands.
QColor seriesInk(const ColorScheme& scheme, double opacity) {
    // Three to one is the least a shape needs against what lies behind it.
    const bool reads = !scheme.surfaceContainer.isValid() || contrast(scheme.primary, scheme.surfaceContainer) >= 3.0;
    // The opacity is applied after the choice, so the contrast test above is made on the opaque
    // colour.
    const QColor base = reads || !scheme.onSurface.isValid() ? scheme.primary : scheme.onSurface;
    return Paint::withOpacity(base, opacity);
}

QString capitalised(const QString& words) {
    if (words.isEmpty()) return words;
    return words.left(1).toUpper() + words.mid(1);
}

// Rounded to a whole percent, halves away from zero: 94.5 becomes 95%.
QString percentText(double percent) { return QString::number(std::llround(percent)) + u'%'; }

// Builds the tip from the top down: label, actual, plan and the distance to it, the comparison
// period, then the band in words. Parts without data are left out. With an actual of 950 and a
// plan of 1000, the distance line shows a change of -50 BCM and 95% of plan.
QStringList trendTips(const PerfPoint& p, bool compare, const QString& comparedWith) {
    QStringList out{p.label};
    // A point counts as reached only with both the flag and a figure; the lines below rely on this
    // before they read the actual.
    const bool reached = p.reached && p.actual.has_value();
    out << (reached ? Fmt::loads(*p.actual) + QStringLiteral(" BCM") : QStringLiteral("Not reached yet"));
    if (p.plan) {
        QString line = QStringLiteral("Plan ") + Fmt::loads(*p.plan) + QStringLiteral(" BCM");
        out << line;
        if (reached)
            out << perfSigned(*p.actual - *p.plan) + QStringLiteral(" BCM · ") + percentText(*p.actual / *p.plan * 100) +
                       QStringLiteral(" of plan");
    }
    if (compare && p.before) {
        QString line = comparedWith + QStringLiteral(": ") + Fmt::loads(*p.before) + QStringLiteral(" BCM");
        // The percentage needs an earlier figure above zero to divide by; otherwise the earlier
        // amount stands alone. An actual of 950 against 800 before gives a change of 18.75, which
        // perfSigned then writes without decimals.
        if (reached && *p.before > 0)
            line += QStringLiteral(" (") + perfSigned((*p.actual - *p.before) / *p.before * 100) + QStringLiteral("%)");
        out << line;
    }
    if (reached) {
        if (const auto band = perfBand(p.actual, p.plan)) out << words(*band);
    }
    return out;
}

// A plan of zero or less is worded as no plan filed, and perfBand gives no band for it either, so
// such a site gets neither a percentage nor a verdict. The change on the period before is added
// only where the row can give one.
QStringList siteTips(const PerfSiteRow& row) {
    QStringList out{row.code + QStringLiteral(" · ") + row.name};
    out << QStringLiteral("Actual ") + Fmt::loads(row.now.actual) + QStringLiteral(" BCM");
    if (row.now.plan > 0) {
        out << QStringLiteral("Plan ") + Fmt::loads(row.now.plan) + QStringLiteral(" BCM");
        out << perfSigned(row.now.actual - row.now.plan) + QStringLiteral(" BCM · ") +
                   percentText(row.now.actual / row.now.plan * 100) + QStringLiteral(" of plan");
    } else {
        out << QStringLiteral("No plan filed");
    }
    if (const auto change = row.change()) out << perfSigned(*change) + QStringLiteral("% on the period before");
    if (const auto band = perfBand(row.now.actual, row.now.plan)) out << words(*band);
    return out;
}

QStringList donutTips(const PerfAmount& entry, double total, const QString& unit, const QList<PerfAmount>& before) {
    QStringList out{entry.key};
    QString line = Fmt::bcm(entry.value) + u' ' + unit;
    if (total > 0) line += QStringLiteral(" · ") + share(entry.value, total) + QStringLiteral("% of the total");
    out << line;
    // The earlier period is matched by key and not by position, since its entries may come in
    // another order or lack this key. The first match is used; without a match the tip has no line
    // for the period before.
    for (const PerfAmount& b : before) {
        if (b.key != entry.key) continue;
        QString was = QStringLiteral("Period before ") + Fmt::bcm(b.value) + u' ' + unit;
        // An earlier amount of zero is still shown, but without a percentage, as there is nothing
        // to divide by.
        if (b.value > 0)
            was += QStringLiteral(" (") + perfSigned((entry.value - b.value) / b.value * 100) + QStringLiteral("%)");
        out << was;
        break;
    }
    return out;
}

QString donutLegendText(const PerfAmount& entry, double total, const QString& unit) {
    QString text = entry.key + QStringLiteral("  ") + Fmt::bcm(entry.value) + u' ' + unit;
    if (total > 0) text += QStringLiteral(" · ") + share(entry.value, total) + u'%';
    return text;
}

// Colours repeat after the nine in the palette: index 9 gets the colour of index 0. The added n
// keeps a negative index inside the table, so -1 gives the last colour.
QColor donutColour(int index) {
    static const QRgb palette[] = {0xB5523B, 0x3F6E8C, 0xC9942F, 0x5E8C4A, 0x7A5C9E,
                                   0x3E8C84, 0x9E6B4A, 0x8C8A82, 0x4A5A8C};
    const int n = int(std::size(palette));
    return QColor(palette[((index % n) + n) % n]);
}

// Thirty pixels for each bar and forty for the rest, counted for 1 to 12 bars: 3 bars give 130,
// none gives 70. From 12 bars on the height stays at 400 and the bars get thinner, which is why
// PerfBars may leave labels out.
int barsHeight(int bars) { return 30 * std::clamp(bars, 1, 12) + 40; }

// The axis runs 22% past the longest bar, leaving room for the figure written after its end: a
// longest bar of 50 gives 61. Values that are not finite are skipped, and with nothing above zero
// the axis ends at 10.
double barsAxisMaximum(const QList<PerfBar>& bars) {
    double top = 0;
    for (const PerfBar& b : bars)
        if (std::isfinite(b.value)) top = std::max(top, b.value);
    return top > 0 ? 1.22 * top : 10;
}

QString barValueText(const PerfBar& bar) { return bar.valueText ? *bar.valueText : Fmt::compact(bar.value); }

// Picks a round step that gives about four intervals. For a maximum of 100 the raw step is 25 and
// the magnitude 10, so the factor 2.5 gives 25. For 61 the raw step is 15.25 and the factor 2
// gives 20. A maximum that is not positive or not finite gives 5.
double axisInterval(double maximum) {
    if (!(maximum > 0) || !std::isfinite(maximum)) return 5;
    const double raw = maximum / 4;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    // The small tolerance keeps a raw step that floating point has pushed just above a round one
    // from jumping to the next factor.
    for (double f : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (f * magnitude >= raw - 1e-9 * magnitude) return f * magnitude;
    return 10 * magnitude;
}

}  // namespace perf_charts

// ---- the tip ------------------------------------------------------------------

namespace {

constexpr int kTipPadX = 10;
constexpr int kTipPadY = 7;
constexpr int kTipGap = 6;

// The small figures at 12.5 (the first line, weight 600) or 12 (weight 400).
QFont tipFont(const QWidget* place, bool head) {
    TextStyle s = AppThemeContext::appText(place).tinyFigure;
    s.size = head ? 12.5 : 12;
    s.weight = head ? 600 : 400;
    return AppTheme::scaled(place, s);
}

// Rounded up to a whole pixel. PerfTip measures and paints with this same height, so the lines
// fill exactly the box that was sized for them.
double lineHeightOf(const QFont& f) { return std::ceil(QFontMetricsF(f).height()); }

// The value grid: a line and a label every interval from 0 to the maximum.
QList<double> ticksTo(double maximum) {
    QList<double> out;
    const double interval = perf_charts::axisInterval(maximum);
    // Each tick is multiplied out instead of added up, so no rounding error gathers along the
    // axis. The slack in the test keeps a last tick that lands a hair above the maximum: 100 gives
    // 0, 25, 50, 75 and 100.
    for (int i = 0; i * interval <= maximum * (1 + 1e-9); ++i) out << i * interval;
    return out;
}

// A hidden axis of the plot's domain: the chart paints its grid and labels.
QValueAxis* hiddenValueAxis(double maximum) {
    // The axis is created without a parent; the caller hands it to the chart, which takes
    // ownership in addAxis.
    auto* axis = new QValueAxis;
    axis->setRange(0, maximum);
    axis->setVisible(false);
    return axis;
}

// The categories are named "1", "2" and so on, because the axis takes each name only once, while
// real labels may repeat or be empty. A dropped category would shift the places of those after it.
QBarCategoryAxis* hiddenCategoryAxis(int count) {
    auto* axis = new QBarCategoryAxis;
    QStringList places;
    for (int i = 1; i <= count; ++i) places << QString::number(i);
    axis->append(places);
    axis->setVisible(false);
    return axis;
}

// A box from `left` to `right` and `base` up to `top` (or, across, from
// `base` out to `top`), with the two corners at the value end rounded.
QPainterPath roundedEnd(double left, double right, double base, double top, double radius, bool across) {
    QPainterPath path;
    if (!across) {
        // The radius is held to half the width and to the full length, so a very short column does
        // not fold over itself: a column 1 pixel high gets a radius of 1 at most. The two corners
        // at the base stay square.
        const double r = std::min({radius, (right - left) / 2, std::fabs(base - top)});
        path.moveTo(left, base);
        path.lineTo(left, top + r);
        path.quadTo(left, top, left + r, top);
        path.lineTo(right - r, top);
        path.quadTo(right, top, right, top + r);
        path.lineTo(right, base);
    } else {
        // left/right are the bar's top and bottom; base and top its start and end.
        const double r = std::min({radius, (right - left) / 2, std::fabs(top - base)});
        path.moveTo(base, left);
        path.lineTo(top - r, left);
        path.quadTo(top, left, top, left + r);
        path.lineTo(top, right - r);
        path.quadTo(top, right, top - r, right);
        path.lineTo(base, right);
    }
    path.closeSubpath();
    return path;
}

}  // namespace

PerfTip::PerfTip(QStringList lines, QWidget* parent) : QWidget(parent), lines_(std::move(lines)) {
    setObjectName(QStringLiteral("perf.tip"));
    // The tip lies over the chart it describes. If it took mouse events, the chart would see the
    // pointer leave and would hide the tip.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Taking focus would have the same effect, since a chart hides its tip when it loses the
    // focus.
    setFocusPolicy(Qt::NoFocus);
}

void PerfTip::setLines(QStringList lines) {
    // Equal lines need no new layout or repaint, which matters when the same tip is shown again.
    if (lines == lines_) return;
    lines_ = std::move(lines);
    updateGeometry();
    update();
}

// Measured with the same fonts and line heights that paintEvent uses, so the two must change
// together. The first line is measured in the heavier head font. One spare pixel is added to the
// width.
QSize PerfTip::sizeHint() const {
    const QFont head = tipFont(this, true), body = tipFont(this, false);
    const QFontMetricsF hm(head), bm(body);
    double w = 0, h = 0;
    for (int i = 0; i < lines_.size(); ++i) {
        const QFontMetricsF& m = i == 0 ? hm : bm;
        w = std::max(w, m.horizontalAdvance(lines_[i]));
        h += lineHeightOf(i == 0 ? head : body);
    }
    return {int(std::ceil(w)) + 2 * kTipPadX + 1, int(std::ceil(h)) + 2 * kTipPadY};
}

void PerfTip::paintEvent(QPaintEvent*) {
    const auto& s = AppThemeContext::scheme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // A theme may lack the inverse colours. The ground then falls back to the text colour and the
    // text to the surface colour, which keeps the two opposed.
    p.setBrush(s.inverseSurface.isValid() ? s.inverseSurface : s.onSurface);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    p.setPen(s.onInverseSurface.isValid() ? s.onInverseSurface : s.surface);
    const QFont head = tipFont(this, true), body = tipFont(this, false);
    double y = kTipPadY;
    for (int i = 0; i < lines_.size(); ++i) {
        const QFont& f = i == 0 ? head : body;
        const double h = lineHeightOf(f);
        p.setFont(f);
        p.drawText(QRectF(kTipPadX, y, width() - 2 * kTipPadX, h), Qt::AlignLeft | Qt::AlignVCenter, lines_[i]);
        y += h;
    }
}

PerfTipHost::PerfTipHost(QWidget* owner) : QObject(owner), owner_(owner) {
    // The timer is a member and also a child object. Members are destroyed before the QObject
    // base, and the timer then takes itself off the child list, so it is not deleted a second
    // time.
    timer_.setParent(this);
    timer_.setObjectName(QStringLiteral("perf.tip.timer"));
    timer_.setSingleShot(true);
    timer_.setInterval(perf_charts::kTipMs);
    connect(&timer_, &QTimer::timeout, this, [this] { hide(); });
}

// The tip is a child of the window and not of the chart, so it would outlive the chart if it were
// not deleted here.
PerfTipHost::~PerfTipHost() { delete tip_; }

// Shows the lines beside a rectangle given in the owner's coordinates. One tip widget is kept and
// reused; it is replaced when the owner has moved to another window. The code counts on tip_
// clearing itself once its widget is deleted, both here and when the window goes first.
void PerfTipHost::show(const QStringList& lines, const QRect& anchor) {
    QWidget* top = owner_->window();
    if (tip_ && tip_->parentWidget() != top) delete tip_;
    if (!tip_) tip_ = new PerfTip(lines, top);
    // The tip lies over the window, outside its owner: it takes the owner's text scale.
    const double scale = AppThemeContext::textScale(owner_) / AppThemeContext::textScale(top);
    // The ratio is what the owner adds to the window's scale: 1.5 in a window at 1.2 gives 1.25. A
    // new tip without the property reads as 0, so it takes the scale the first time.
    if (tip_->property("qrdTextScale").toDouble() != scale) {
        AppThemeContext::setScaleAt(tip_, scale);
        tip_->updateGeometry();
    }
    tip_->setLines(lines);
    // The size depends on the scale and the lines, so both are set before this, and the placing
    // below needs the final size.
    tip_->resize(tip_->sizeHint());
    const QRect a(owner_->mapTo(top, anchor.topLeft()), anchor.size());
    const QSize s = tip_->size();
    int x = a.center().x() - s.width() / 2;
    int y = a.top() - kTipGap - s.height();
    // The tip goes above the anchor and moves below when it would leave the window at the top.
    // With an anchor top of 20 and a tip 40 high, y is 20 - 6 - 40 = -26, so it goes below.
    if (y < 0) y = a.bottom() + kTipGap;
    // The inner maximum keeps the upper bound from falling under the lower one when the tip is
    // wider than the window; std::clamp needs its bounds in order.
    x = std::clamp(x, 4, std::max(4, top->width() - s.width() - 4));
    y = std::clamp(y, 4, std::max(4, top->height() - s.height() - 4));
    tip_->move(x, y);
    tip_->show();
    tip_->raise();
    // Starting a running timer begins its time again, so each showing gets the full interval.
    timer_.start();
}

// The widget is only hidden and kept for the next showing.
void PerfTipHost::hide() {
    timer_.stop();
    if (tip_) tip_->hide();
}

// A hidden tip counts as none. The charts use this to tell a tip that has timed out from one still
// on screen.
PerfTip* PerfTipHost::tip() const { return tip_ && tip_->isVisible() ? tip_.data() : nullptr; }

// ---- the legend ----------------------------------------------------------------

namespace {
constexpr int kSwatchW = 14;
constexpr int kSwatchGap = 5;
constexpr int kEntryGap = 14;
constexpr int kLegendH = 18;
}  // namespace

PerfLegend::PerfLegend(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("perf.legend"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PerfLegend::setEntries(QList<PerfLegendEntry> entries) {
    if (entries == entries_) return;
    entries_ = std::move(entries);
    // The cached width must be dropped before maximumOffset is asked, as that goes through
    // sizeHint and would otherwise work with the old entries.
    measuredWidth_ = -1;
    offset_ = std::min(offset_, maximumOffset());
    updateGeometry();
    update();
}

// How far the entries reach beyond the widget: 300 pixels of entries in 200 can be moved by 100.
// It is 0 when they fit.
int PerfLegend::maximumOffset() const { return std::max(0, sizeHint().width() - width()); }

void PerfLegend::scrollBy(int pixels) {
    const int next = std::clamp(offset_ + pixels, 0, maximumOffset());
    if (next == offset_) return;
    offset_ = next;
    update();
}

void PerfLegend::wheelEvent(QWheelEvent* event) {
    const QPoint d = event->angleDelta();
    // When the entries fit there is nothing to scroll, so the event goes on to the default
    // handling and the page around the legend can use it.
    if (maximumOffset() == 0) return QWidget::wheelEvent(event);
    // A sideways turn is preferred over an upright one. A usual wheel notch is 120 units, which
    // moves the entries 30 pixels; the sign is turned because a negative delta should bring later
    // entries into view.
    scrollBy(-(d.x() != 0 ? d.x() : d.y()) / 4);
    event->accept();
}

// A wider legend has less to scroll, so an old offset may now be too large and is pulled back.
void PerfLegend::resizeEvent(QResizeEvent*) { offset_ = std::min(offset_, maximumOffset()); }

QSize PerfLegend::sizeHint() const {
    const QFont font = AppTheme::scaled(this, AppThemeContext::appText(this).tinyFigure);
    // Measuring text is repeated only when the entries or the font have changed; painting,
    // scrolling and resizing all ask for this size.
    if (measuredWidth_ < 0 || !(font == measuredFont_)) {
        const QFontMetricsF m(font);
        double w = 0;
        for (const PerfLegendEntry& e : entries_) w += kSwatchW + kSwatchGap + m.horizontalAdvance(e.text) + kEntryGap;
        measuredFont_ = font;
        // Each entry was counted with the gap after it, so the last gap is taken off again. Two
        // entries with texts 40 wide give 59 + 14 + 59 = 132. Without entries the result is held
        // at 0.
        measuredWidth_ = int(std::ceil(std::max(0.0, w - kEntryGap)));
    }
    return {measuredWidth_, kLegendH};
}

// A minimum width of 0 lets the chart become narrower than its legend, which is then scrolled
// instead of widening the page.
QSize PerfLegend::minimumSizeHint() const { return {0, kLegendH}; }

void PerfLegend::paintEvent(QPaintEvent*) {
    const auto& t = AppThemeContext::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = AppTheme::scaled(this, t.text.tinyFigure);
    const QFontMetricsF m(font);
    p.setFont(font);
    // Entries that fit are centred. Otherwise the centring term is 0 and the row starts at the
    // left, moved by the scroll offset.
    double x = std::max(0, (width() - sizeHint().width()) / 2) - offset_;
    const double mid = height() / 2.0;
    for (const PerfLegendEntry& e : entries_) {
        const QRectF sw(x, mid - 5, kSwatchW, 10);
        p.setPen(Qt::NoPen);
        p.setBrush(e.colour);
        using S = PerfLegendEntry::Swatch;
        switch (e.swatch) {
            case S::column:
            case S::outlined: {
                const QRectF box(sw.center().x() - 4, sw.top(), 8, 10);
                // The outline replaces the empty pen set above, so of the two column swatches just
                // this one has an edge.
                if (e.swatch == S::outlined) p.setPen(QPen(e.outline, 0.8));
                p.drawPath(roundedEnd(box.left(), box.right(), box.bottom(), box.top(), 2, false));
                break;
            }
            case S::square: p.drawRoundedRect(QRectF(sw.center().x() - 4.5, mid - 4.5, 9, 9), 2, 2); break;
            case S::dashed: {
                QPen pen(e.colour, 1.5);
                pen.setCapStyle(Qt::FlatCap);
                p.setPen(pen);
                // Two strokes, from 0 to 6 and from 9 to 14, stand for the dashed line within the
                // 14 pixels of the swatch. The flat cap keeps them from growing into the gap.
                p.drawLine(QPointF(sw.left(), mid), QPointF(sw.left() + 6, mid));
                p.drawLine(QPointF(sw.left() + 9, mid), QPointF(sw.right(), mid));
                break;
            }
            case S::marked:
                p.setPen(QPen(e.colour, 1.5));
                p.drawLine(QPointF(sw.left(), mid), QPointF(sw.right(), mid));
                p.setPen(Qt::NoPen);
                p.drawEllipse(QPointF(sw.center().x(), mid), 2.5, 2.5);
                break;
        }
        x += kSwatchW + kSwatchGap;
        p.setPen(perf_charts::muted(t.scheme));
        const double w = m.horizontalAdvance(e.text);
        p.drawText(QRectF(x, 0, w + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, e.text);
        x += w + kEntryGap;
    }
}

// ---- the chart's frame ---------------------------------------------------------------

PerfChart::PerfChart(QWidget* parent) : QWidget(parent), tips_(this) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    followTheme(this, [this] { restyle(); });
}

PerfChart::~PerfChart() = default;

// Called once from a concrete chart's constructor, when the chart has its axes and series. It
// wraps the chart in a view, hooks up painting and mouse events, and installs the layout; a widget
// can hold only one layout, so a second call would not work. The height covers the plot and the
// legend together, and the legend may be null.
void PerfChart::place(QChart* chart, int height, PerfLegend* legend) {
    chart_ = chart;
    view_ = new PlotView(chart);
    view_->setObjectName(QStringLiteral("perf.plot"));
    // The concrete chart's painting runs on each repaint of the view, after which the focus ring
    // goes over it.
    view_->overlay = [this](QPainter* p, const QRectF& plot) {
        paintOver(p, plot);
        if (hasFocus()) {
            const auto& s = AppThemeContext::scheme(this);
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(QPen(Paint::withOpacity(s.primary.isValid() ? perf_charts::seriesInk(s, 1) : s.onSurface, 0.5), 1));
            p->setBrush(Qt::NoBrush);
            // The half-pixel inset puts the one-pixel line on pixel centres and keeps it inside
            // the scene.
            p->drawRoundedRect(QRectF(view_->sceneRect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        }
    };
    // Without tracking, moves would arrive only while a button is held. The viewport is the widget
    // that receives a scroll area's mouse events, so the filter is installed there and not on the
    // view.
    view_->viewport()->setMouseTracking(true);
    view_->viewport()->installEventFilter(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(view_, 1);
    legend_ = legend;
    if (legend_) column->addWidget(legend_);
    setFixedHeight(height);
}

QList<PerfLegendEntry> PerfChart::legendEntries() const { return legend_ ? legend_->entries() : QList<PerfLegendEntry>{}; }

// An index out of range hides the tip, so callers can pass on the -1 of indexAt unchecked.
void PerfChart::showTip(int index) {
    if (index < 0 || index >= count()) {
        hideTip();
        return;
    }
    tipIndex_ = index;
    const QRectF scene = anchorOf(index);
    // The anchor comes in scene coordinates and is carried through the view into this widget's
    // own, which is what the tip host expects from its owner.
    const QRect inView = view_ ? view_->mapFromScene(scene).boundingRect() : scene.toRect();
    const QRect inChart(view_ ? view_->mapTo(this, inView.topLeft()) : inView.topLeft(), inView.size());
    tips_.show(tipLines(index), inChart);
    if (view_) view_->viewport()->update();
}

void PerfChart::hideTip() {
    tipIndex_ = -1;
    tips_.hide();
    if (view_) view_->viewport()->update();
}

// Turns the viewport's mouse events into tips. The events are not consumed: the base result is
// returned, so the view still handles them.
bool PerfChart::eventFilter(QObject* watched, QEvent* event) {
    if (view_ && watched == view_->viewport()) {
        switch (event->type()) {
            case QEvent::MouseMove: {
                const int i = indexAt(static_cast<QMouseEvent*>(event)->position());
                // The tip changes only when the pointer reaches another item. The second test
                // brings it back when it has timed out, because the timer hides the tip but leaves
                // tipIndex_ as it was.
                if (i != tipIndex_ || (i >= 0 && !tip())) i >= 0 ? showTip(i) : hideTip();
                break;
            }
            case QEvent::MouseButtonPress: showTip(indexAt(static_cast<QMouseEvent*>(event)->position())); break;
            case QEvent::Leave:
                // With the keyboard focus in the chart the tip stays when the pointer leaves, so
                // arrow keys can go on from it.
                if (!hasFocus()) hideTip();
                break;
            default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PerfChart::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool next = vertical() ? key == Qt::Key_Down : key == Qt::Key_Right;
    const bool back = vertical() ? key == Qt::Key_Up : key == Qt::Key_Left;
    if ((next || back) && count() > 0 && event->modifiers() == Qt::NoModifier) {
        // Without a current item the start lies just outside the range, so the first step forward
        // shows item 0 and the first step back shows the last one: with 5 items, 5 - 1 = 4. After
        // a tip has timed out the walk goes on from the item it showed. At either end the clamp
        // repeats the same item.
        const int from = tipIndex() < 0 ? (next ? -1 : count()) : tipIndex();
        showTip(std::clamp(from + (next ? 1 : -1), 0, count() - 1));
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool PerfChart::event(QEvent* event) {
    // Shown in a page of a larger text scale (presented on a wall): the
    // axes take their fonts at that scale.
    if (event->type() == QEvent::Show && shownScale_ != AppThemeContext::textScale(this)) {
        // The scale is remembered, so showing the chart again at the same scale does not restyle
        // it.
        shownScale_ = AppThemeContext::textScale(this);
        restyle();
    }
    return QWidget::event(event);
}

void PerfChart::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The focus ring is painted by the view's overlay, so the viewport has to be repainted and not
    // this widget.
    if (view_) view_->viewport()->update();
}

void PerfChart::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // This also repaints the viewport, which takes the focus ring away.
    hideTip();
}

// ---- column charts --------------------------------------------------------------------

namespace {
constexpr double kLabelGap = 4;
}

PerfColumnChart::PerfColumnChart(QWidget* parent) : PerfChart(parent) {}

// Sets up the frame for a fixed number of columns. Concrete charts call it from their constructors
// once their data is stored, and fill the legend afterwards. New figures later change only the
// value range, the labels and the margins.
void PerfColumnChart::build(const QStringList& labels, double maximum, int height, PerfLegend* legend) {
    labels_ = labels;
    auto* chart = chart_plot::bareChart();
    // The axes are hidden: they hold the plot's domain, and the chart paints
    // their grid and labels itself (as written, at paint time, in the theme
    // of the moment), so new figures lay no axis text out again.
    xAxis_ = hiddenCategoryAxis(int(labels.size()));
    chart->addAxis(xAxis_, Qt::AlignBottom);
    axisMax_ = maximum;
    yAxis_ = hiddenValueAxis(maximum);
    chart->addAxis(yAxis_, Qt::AlignLeft);
    // A series of nothing: the plot's frame, by which the columns are placed.
    auto* frame = new QBarSeries;
    auto* set = new QBarSet(QString());
    set->setColor(Qt::transparent);
    set->setBorderColor(Qt::transparent);
    // One zero for each label, so the series has as many places as the category axis.
    for (int i = 0; i < labels.size(); ++i) set->append(0);
    frame->append(set);
    chart->addSeries(frame);
    // An axis must belong to the chart before a series can be attached to it, and the series needs
    // both so that at() can map values through it.
    frame->attachAxis(xAxis_);
    frame->attachAxis(yAxis_);
    frame_ = frame;
    place(chart, height, legend);
    fitMargins();
}

void PerfColumnChart::setMaximum(double maximum) {
    // An unchanged maximum skips the new range and the new margins.
    if (maximum == axisMax_ || !chart_) return;
    axisMax_ = maximum;
    yAxis_->setRange(0, maximum);
    // A larger maximum may bring wider value labels, so the left margin is measured again.
    fitMargins();
}

bool PerfColumnChart::setLabels(const QStringList& labels) {
    // The category axis was built for a fixed count. False tells the caller that this chart cannot
    // take the data and that nothing has been changed.
    if (labels.size() != labels_.size()) return false;
    labels_ = labels;
    return true;
}

void PerfColumnChart::fitMargins() {
    // Room at the left for the widest value label, under the plot for the
    // category labels, above it for half a value label.
    const QFontMetricsF m(AppTheme::scaled(this, AppThemeContext::appText(this).tinyFigure));
    double widest = 0;
    for (double v : ticksTo(axisMax_)) widest = std::max(widest, m.horizontalAdvance(Fmt::compact(v)));
    // The 8 pixels beside the widest label are the same 8 that paintGrid leaves between label and
    // plot.
    const QMargins margins(int(std::ceil(widest)) + 8, 8, 4, int(std::ceil(m.height())) + 6);
    // Setting margins makes the chart lay itself out again, so equal ones are not set.
    if (chart_ && chart_->margins() != margins) chart_->setMargins(margins);
}

void PerfColumnChart::restyle() { fitMargins(); }

void PerfColumnChart::paintGrid(QPainter* p, const QRectF& plot) const {
    const auto& t = AppThemeContext::of(this);
    const QFont font = AppTheme::scaled(this, t.text.tinyFigure);
    const double h = QFontMetricsF(font).height();
    p->save();
    p->setFont(font);
    for (double v : ticksTo(axisMax_)) {
        const double y = std::round(at(0, v).y()) + 0.25;
        // Zero gets its label but no hairline, since paintLabels draws the axis line there.
        if (v > 0) {
            p->setPen(QPen(t.colors.hairline, 0.5));
            p->drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        }
        p->setPen(perf_charts::muted(t.scheme));
        p->drawText(QRectF(0, y - h / 2, plot.left() - 8, h), Qt::AlignRight | Qt::AlignVCenter, Fmt::compact(v));
    }
    p->restore();
}

// x counts in categories: i is the middle of column i, and i - 0.5 and i + 0.5 are its edges. y is
// a value on the axis. The result is a position in the chart, or the origin before the frame
// exists.
QPointF PerfColumnChart::at(double x, double y) const {
    return chart_ && frame_ ? chart_->mapToPosition(QPointF(x, y), frame_) : QPointF();
}

int PerfColumnChart::indexAt(const QPointF& viewPos) const {
    if (!chart_ || labels_.isEmpty()) return -1;
    const QPointF p = view_->mapToScene(viewPos.toPoint());
    const QRectF plot = chart_->plotArea();
    // The area reaches 20 pixels below the plot, so pointing at a category label also finds its
    // column.
    if (p.x() < plot.left() || p.x() >= plot.right() || p.y() < plot.top() || p.y() > plot.bottom() + 20) return -1;
    const double slot = plot.width() / labels_.size();
    // Each column owns an equal slot, including the space beside it. In a plot 300 wide with 6
    // labels a slot is 50, so 120 pixels from the left is index 2. The clamp guards against
    // rounding at the right edge.
    return std::clamp(int((p.x() - plot.left()) / slot), 0, int(labels_.size()) - 1);
}

QRectF PerfColumnChart::anchorOf(int index) const {
    // The anchor spans 0.35 of a slot to each side of the middle and reaches from the highest
    // value shown down to zero. It is capped at the axis, so a tip never points above the plot.
    const QPointF a = at(index - 0.35, std::min(axisMax_, valueTop(index)));
    const QPointF b = at(index + 0.35, 0);
    return QRectF(a, b).normalized();
}

// Paints one column within its slot; from and to are fractions of the slot's width. In a slot 40
// wide, 0.15 to 0.85 gives a column from 6 to 34. Zero, negative and non-finite values paint
// nothing, and a value above the axis is cut at its top.
void PerfColumnChart::paintColumn(QPainter* p, int index, double from, double to, double value, const QColor& fill,
                                  const QPen& pen) const {
    if (!(value > 0) || !std::isfinite(value)) return;
    const double x0 = at(index - 0.5, 0).x(), x1 = at(index + 0.5, 0).x();
    const double w = x1 - x0;
    const double base = at(index, 0).y();
    const double top = at(index, std::min(value, axisMax_)).y();
    p->setPen(pen);
    p->setBrush(fill);
    p->drawPath(roundedEnd(x0 + from * w, x0 + to * w, base, top, 3, false));
}

// Tells which labels have room, by the same measuring and placing as paintLabels; both must change
// together or the answer would differ from what is painted.
QStringList PerfColumnChart::shownLabels() const {
    QStringList out;
    if (!chart_ || labels_.isEmpty()) return out;
    const QRectF plot = chart_->plotArea();
    const QFontMetricsF m(AppTheme::scaled(this, AppThemeContext::appText(this).tinyFigure));
    QList<double> widths;
    for (const QString& l : labels_) widths << (l.isEmpty() ? 0.0 : std::ceil(m.horizontalAdvance(l)));
    for (const auto& place :
         hourly_pace_chart::labelPlaces(widths, plot.left(), plot.width() / labels_.size(), 0, view_->width()))
        out << labels_[place.index];
    return out;
}

void PerfColumnChart::paintLabels(QPainter* p, const QRectF& plot) const {
    const auto& t = AppThemeContext::of(this);
    // The grid comes first, so the axis line and whatever the chart paints next lie over it.
    paintGrid(p, plot);
    p->save();
    // The axis line along the foot of the plot.
    p->setPen(QPen(t.colors.hairline, 1));
    // The half pixel centres the one-pixel line on a row of pixels, which keeps it sharp.
    const double y = std::round(plot.bottom()) + 0.5;
    p->drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    if (!labels_.isEmpty()) {
        const QFont font = AppTheme::scaled(this, t.text.tinyFigure);
        const QFontMetricsF m(font);
        p->setFont(font);
        p->setPen(perf_charts::muted(t.scheme));
        QList<double> widths;
        // An empty label is given a width of 0, so it claims no room from its neighbours.
        for (const QString& l : labels_) widths << (l.isEmpty() ? 0.0 : std::ceil(m.horizontalAdvance(l)));
        const double h = t.text.tinyFigure.lineHeight * AppThemeContext::textScale(this);
        for (const auto& place :
             hourly_pace_chart::labelPlaces(widths, plot.left(), plot.width() / labels_.size(), 0, view_->width()))
            p->drawText(QRectF(place.left, plot.bottom() + kLabelGap, place.width + 1, h), Qt::AlignCenter,
                        labels_[place.index]);
    }
    p->restore();
}

// ---- the trend ------------------------------------------------------------------------

namespace {

QStringList labelsOf(const QList<PerfPoint>& points) {
    QStringList out;
    for (const PerfPoint& p : points) out << p.label;
    return out;
}

// The dashed plan and the comparison line through runs of values, a gap
// where a value is missing; a lone value is a short stroke across its column.
template <class Value>
void drawRuns(QPainter* p, int count, Value value, const std::function<QPointF(double, double)>& at, bool dashed) {
    QPolygonF run;
    // Draws the values gathered so far and starts a new run. For 5, nothing, 7, 8 the gap flushes
    // the lone 5 as a short stroke, and the last flush draws the line from 7 to 8.
    const auto flush = [&] {
        if (run.size() == 1) {
            const QPointF c = run.first();
            // The stroke reaches 0.35 of a category to each side, measured through the same
            // mapping, so it follows the width of the columns.
            const double half = (at(0.35, 0).x() - at(0, 0).x());
            run = QPolygonF{{c.x() - half, c.y()}, {c.x() + half, c.y()}};
        }
        if (run.size() >= 2) {
            if (dashed) {
                for (const QLineF& dash : chart_plot::dashes(run, 6, 4)) p->drawLine(dash);
            } else {
                p->drawPolyline(run);
            }
        }
        run.clear();
    };
    for (int i = 0; i < count; ++i) {
        const std::optional<double> v = value(i);
        if (!v) {
            flush();
            continue;
        }
        run << at(i, *v);
    }
    // The loop flushes only at gaps, so a run that reaches the last value is drawn here.
    flush();
}

}  // namespace

PerfTrendChart::PerfTrendChart(QList<PerfPoint> points, bool compare, QString comparedWith, int height, QWidget* parent)
    : PerfColumnChart(parent), points_(std::move(points)), compare_(compare), comparedWith_(std::move(comparedWith)) {
    setObjectName(QStringLiteral("perf.trend.chart"));
    auto* legend = new PerfLegend;
    // The points are already stored at this stage, as the labels, the axis and the legend are
    // worked out from them.
    build(labelsOf(points_), axisFor(points_, compare_), height, legend);
    legend->setEntries(legendFor());
}

double PerfTrendChart::axisFor(const QList<PerfPoint>& points, bool compare) {
    double top = 0;
    for (const PerfPoint& p : points) {
        // A figure for a point not yet reached is not painted, so it must not stretch the axis.
        // The comparison counts only while it is shown, so switching it on or off can change the
        // scale.
        if (p.actual && p.reached) top = std::max(top, *p.actual);
        if (p.plan) top = std::max(top, *p.plan);
        if (compare && p.before) top = std::max(top, *p.before);
    }
    return chart_plot::niceRange(top).maximum;
}

QStringList PerfTrendChart::tipLines(int index) const {
    if (index < 0 || index >= points_.size()) return {};
    return perf_charts::trendTips(points_[index], compare_, comparedWith_);
}

// The index must be within the points; the painting loop passes no other.
QColor PerfTrendChart::columnColour(int index) const {
    const PerfPoint& p = points_[index];
    return perfBandColour(perfBand(p.actual, p.plan), this);
}

bool PerfTrendChart::setPoints(const QList<PerfPoint>& points, bool compare, const QString& comparedWith) {
    if (points.size() != points_.size()) return false;
    // With equal points the comparison may still have changed. That is left to setCompare, which
    // does nothing when it has not.
    if (points == points_) {
        setCompare(compare, comparedWith);
        return true;
    }
    setLabels(labelsOf(points));
    points_ = points;
    compare_ = compare;
    comparedWith_ = comparedWith;
    redraw();
    return true;
}

void PerfTrendChart::setCompare(bool compare, const QString& comparedWith) {
    if (compare == compare_ && comparedWith == comparedWith_) return;
    compare_ = compare;
    comparedWith_ = comparedWith;
    redraw();
}

// The axis is set first, because a tip that is shown again takes its anchor from the new scale.
void PerfTrendChart::redraw() {
    setMaximum(axisFor(points_, compare_));
    legend_->setEntries(legendFor());
    // Only a tip still on screen is refreshed, so new data does not bring back one that has timed
    // out.
    if (tipIndex() >= 0 && tip()) showTip(tipIndex());
    view_->viewport()->update();
}

QList<PerfLegendEntry> PerfTrendChart::legendFor() const {
    using S = PerfLegendEntry::Swatch;
    const auto& t = AppThemeContext::of(this);
    // The actual is keyed in the on-plan colour, although each column is painted in the colour of
    // its own band.
    QList<PerfLegendEntry> out{{S::column, perfBandColour(PerfBand::on, t.scheme, t.colors), QStringLiteral("Actual")}};
    // One point with a plan is enough for the entry; with no plans at all it is left out, as no
    // line is drawn.
    if (std::any_of(points_.begin(), points_.end(), [](const PerfPoint& p) { return p.plan.has_value(); }))
        out << PerfLegendEntry{S::dashed, t.scheme.onSurface, QStringLiteral("Plan")};
    if (compare_)
        out << PerfLegendEntry{S::marked, perf_charts::seriesInk(t.scheme, 0.55), perf_charts::capitalised(comparedWith_)};
    return out;
}

void PerfTrendChart::restyle() {
    PerfColumnChart::restyle();
    // Legend entries hold finished colours and not theme roles, so they are built again when the
    // theme changes.
    legend_->setEntries(legendFor());
}

// Paints from back to front: grid and labels, the columns, the dashed plan, then the comparison
// line with its dots, so that both lines stay visible over the columns.
void PerfTrendChart::paintOver(QPainter* p, const QRectF& plot) {
    const auto& t = AppThemeContext::of(this);
    p->setRenderHint(QPainter::Antialiasing);
    paintLabels(p, plot);
    for (int i = 0; i < points_.size(); ++i) {
        const PerfPoint& pt = points_[i];
        if (pt.reached && pt.actual) paintColumn(p, i, 0.15, 0.85, *pt.actual, columnColour(i));
    }
    // Line values above the axis are drawn at its top edge, as paintColumn does for the columns.
    const auto at = [this](double x, double y) { return this->at(x, std::min(y, axisMax_)); };
    p->save();
    // Four pixels beyond the plot are left open, so strokes and dots at its edge are not cut in
    // half.
    p->setClipRect(plot.adjusted(-4, -4, 4, 4));
    p->setBrush(Qt::NoBrush);
    QPen plan(t.scheme.onSurface, 1.5);
    plan.setCapStyle(Qt::FlatCap);
    p->setPen(plan);
    drawRuns(p, int(points_.size()), [this](int i) { return points_[i].plan; }, at, true);
    if (compare_) {
        const QColor ink = perf_charts::seriesInk(t.scheme, 0.55);
        p->setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        drawRuns(p, int(points_.size()), [this](int i) { return points_[i].before; }, at, false);
        p->setPen(Qt::NoPen);
        p->setBrush(ink);
        // The dots mark the values themselves, since a line alone does not show where one point
        // ends and the next begins.
        for (int i = 0; i < points_.size(); ++i)
            if (points_[i].before) p->drawEllipse(at(i, *points_[i].before), 2, 2);
    }
    p->restore();
}

// With no value known, a tip is anchored at the foot of its column.
double PerfColumnChart::valueTop(int) const { return 0; }

// Takes the highest of what is painted for the point, by the same rules as axisFor: an unreached
// actual and a hidden comparison do not lift the tip.
double PerfTrendChart::valueTop(int index) const {
    if (index < 0 || index >= points_.size()) return 0;
    const PerfPoint& p = points_[index];
    double top = p.reached ? p.actual.value_or(0) : 0;
    top = std::max(top, p.plan.value_or(0));
    if (compare_) top = std::max(top, p.before.value_or(0));
    return top;
}

// ---- the sites ------------------------------------------------------------------------

namespace {
// Two columns in 0.75 of the category, 0.12 of it between them.
constexpr double kGroupFrom = 0.125, kGroupTo = 0.875;
// The gap comes to 0.09 of the slot.
constexpr double kPairGap = 0.12 * 0.75;
// The columns end and begin 0.045 from the middle, at 0.455 and 0.545, so each is 0.33 of the slot
// wide.
constexpr double kFirstTo = 0.5 - kPairGap / 2, kSecondFrom = 0.5 + kPairGap / 2;

QStringList codesOf(const QList<PerfSiteRow>& rows) {
    QStringList out;
    for (const PerfSiteRow& r : rows) out << r.code;
    return out;
}
double siteTop(const QList<PerfSiteRow>& rows) {
    double top = 0;
    for (const PerfSiteRow& r : rows) top = std::max({top, r.now.plan, r.now.actual});
    return chart_plot::niceRange(top).maximum;
}
// The plan column takes a quiet surface colour, with the plain surface as fallback. It is painted
// with an outline, because the fill alone may hardly differ from the ground.
QColor planFill(const ColorScheme& s) { return s.surfaceContainerHigh.isValid() ? s.surfaceContainerHigh : s.surface; }
}  // namespace

PerfSiteChart::PerfSiteChart(QList<PerfSiteRow> rows, QWidget* parent) : PerfColumnChart(parent), rows_(std::move(rows)) {
    setObjectName(QStringLiteral("perf.sites.plot"));
    auto* legend = new PerfLegend;
    build(codesOf(rows_), siteTop(rows_), perf_charts::kSiteHeight, legend);
    legend->setEntries(legendFor());
}

// Takes new figures for the same number of sites; false leaves the chart unchanged. The legend is
// not rebuilt, as its entries do not depend on the rows.
bool PerfSiteChart::setRows(const QList<PerfSiteRow>& rows) {
    if (rows.size() != rows_.size()) return false;
    if (rows == rows_) return true;
    setLabels(codesOf(rows));
    rows_ = rows;
    // The scale must be right before a visible tip is placed again below.
    setMaximum(siteTop(rows_));
    if (tipIndex() >= 0 && tip()) showTip(tipIndex());
    view_->viewport()->update();
    return true;
}

double PerfSiteChart::valueTop(int index) const {
    if (index < 0 || index >= rows_.size()) return 0;
    return std::max(rows_[index].now.plan, rows_[index].now.actual);
}

QStringList PerfSiteChart::tipLines(int index) const {
    if (index < 0 || index >= rows_.size()) return {};
    return perf_charts::siteTips(rows_[index]);
}

QColor PerfSiteChart::actualColour(int index) const {
    const PerfSiteRow& r = rows_[index];
    return perfBandColour(perfBand(r.now.actual, r.now.plan), this);
}

QList<PerfLegendEntry> PerfSiteChart::legendFor() const {
    using S = PerfLegendEntry::Swatch;
    const auto& t = AppThemeContext::of(this);
    return {{S::outlined, planFill(t.scheme), QStringLiteral("Plan"), perf_charts::muted(t.scheme)},
            {S::column, perfBandColour(PerfBand::on, t.scheme, t.colors), QStringLiteral("Actual")}};
}

void PerfSiteChart::restyle() {
    PerfColumnChart::restyle();
    legend_->setEntries(legendFor());
}

void PerfSiteChart::paintOver(QPainter* p, const QRectF& plot) {
    const auto& t = AppThemeContext::of(this);
    p->setRenderHint(QPainter::Antialiasing);
    paintLabels(p, plot);
    const QPen outline(perf_charts::muted(t.scheme), 0.8);
    // Plan on the left, actual on the right. A site without a plan has no left column, and its
    // actual keeps its place, so the sites stay comparable along the axis.
    for (int i = 0; i < rows_.size(); ++i) {
        paintColumn(p, i, kGroupFrom, kFirstTo, rows_[i].now.plan, planFill(t.scheme), outline);
        paintColumn(p, i, kSecondFrom, kGroupTo, rows_[i].now.actual, actualColour(i));
    }
}

// ---- the pairs ------------------------------------------------------------------------

namespace {
QStringList pairLabels(const QList<PerfPair>& pairs) {
    QStringList out;
    for (const PerfPair& p : pairs) out << p.label;
    return out;
}
double pairTop(const QList<PerfPair>& pairs) {
    double top = 0;
    // A pair without an earlier figure counts it as 0 here, which leaves the top unchanged.
    for (const PerfPair& p : pairs) top = std::max({top, p.now, p.before.value_or(0)});
    // Room above the tallest column for its label.
    return chart_plot::niceRange(top * 1.12).maximum;
}
}  // namespace

PerfPairChart::PerfPairChart(QList<PerfPair> pairs, QString currentName, QString comparisonName, QString unit,
                             QWidget* parent)
    : PerfColumnChart(parent),
      pairs_(std::move(pairs)),
      current_(std::move(currentName)),
      comparison_(std::move(comparisonName)),
      unit_(std::move(unit)) {
    setObjectName(QStringLiteral("perf.pairs.plot"));
    auto* legend = new PerfLegend;
    build(pairLabels(pairs_), pairTop(pairs_), perf_charts::kPairHeight, legend);
    legend->setEntries(legendFor());
}

double PerfPairChart::valueTop(int index) const {
    if (index < 0 || index >= pairs_.size()) return 0;
    return std::max(pairs_[index].now, pairs_[index].before.value_or(0));
}

QStringList PerfPairChart::tipLines(int index) const {
    if (index < 0 || index >= pairs_.size()) return {};
    return pairs_[index].tips;
}

// Takes new figures for the same number of pairs, or returns false and changes nothing. A new
// comparison name alone is also a change, since the legend shows it.
bool PerfPairChart::setPairs(const QList<PerfPair>& pairs, const QString& comparisonName) {
    if (pairs.size() != pairs_.size()) return false;
    if (pairs == pairs_ && comparisonName == comparison_) return true;
    setLabels(pairLabels(pairs));
    pairs_ = pairs;
    comparison_ = comparisonName;
    setMaximum(pairTop(pairs_));
    // Unlike the sites, the legend follows the data: the comparison entry is there only while some
    // pair has an earlier figure.
    legend_->setEntries(legendFor());
    if (tipIndex() >= 0 && tip()) showTip(tipIndex());
    view_->viewport()->update();
    return true;
}

// One pair with an earlier figure is enough, and then each pair is laid out for two columns. A
// pair lacking it leaves its left place empty, so the current columns stay in line.
bool PerfPairChart::showsComparison() const {
    return std::any_of(pairs_.begin(), pairs_.end(), [](const PerfPair& p) { return p.before.has_value(); });
}

QString PerfPairChart::valueLabel(int index) const { return Fmt::compact(pairs_[index].now) + unit_; }

QList<PerfLegendEntry> PerfPairChart::legendFor() const {
    using S = PerfLegendEntry::Swatch;
    const auto& t = AppThemeContext::of(this);
    QList<PerfLegendEntry> out;
    if (showsComparison()) out << PerfLegendEntry{S::outlined, planFill(t.scheme), comparison_, perf_charts::muted(t.scheme)};
    out << PerfLegendEntry{S::column, perf_charts::seriesInk(t.scheme, 0.75), current_};
    return out;
}

void PerfPairChart::restyle() {
    PerfColumnChart::restyle();
    legend_->setEntries(legendFor());
}

void PerfPairChart::paintOver(QPainter* p, const QRectF& plot) {
    const auto& t = AppThemeContext::of(this);
    p->setRenderHint(QPainter::Antialiasing);
    paintLabels(p, plot);
    const bool both = showsComparison();
    const QPen outline(perf_charts::muted(t.scheme), 0.8);
    const QColor ink = perf_charts::seriesInk(t.scheme, 0.75);
    const QFont font = AppTheme::scaled(this, t.text.detail);
    const QFontMetricsF m(font);
    for (int i = 0; i < pairs_.size(); ++i) {
        const PerfPair& pair = pairs_[i];
        // Without any comparison the single column stands in the middle of its slot, about as wide
        // as one column of a pair.
        double from = 0.33, to = 0.67;
        if (both) {
            paintColumn(p, i, kGroupFrom, kFirstTo, pair.before.value_or(0), planFill(t.scheme), outline);
            from = kSecondFrom;
            to = kGroupTo;
        }
        paintColumn(p, i, from, to, pair.now, ink);
        const QString text = valueLabel(i);
        const double x0 = at(i - 0.5, 0).x(), x1 = at(i + 0.5, 0).x();
        // The label is centred on the current column and not on the slot: beside a comparison that
        // is (0.545 + 0.875) / 2 = 0.71 of the way across.
        const double cx = x0 + (from + to) / 2 * (x1 - x0);
        // The value is held between zero and the axis top, so the label of an empty or negative
        // column rests just above the foot of the plot.
        const double top = at(i, std::min(std::max(0.0, pair.now), axisMax_)).y();
        const double w = m.horizontalAdvance(text) + 2;
        p->setFont(font);
        p->setPen(t.scheme.onSurface);
        const double lh = t.text.detail.lineHeight * AppThemeContext::textScale(this);
        p->drawText(QRectF(cx - w / 2, top - 3 - lh, w, lh),
                    Qt::AlignCenter, text);
    }
}

// ---- the bars ---------------------------------------------------------------------------

PerfBars::PerfBars(QList<PerfBar> bars, QWidget* parent)
    : PerfChart(parent), bars_(std::move(bars)), axisMax_(perf_charts::barsAxisMaximum(bars_)) {
    setObjectName(QStringLiteral("perf.bars"));
    auto* chart = chart_plot::bareChart();
    // Hidden axes hold the domain; the chart paints the labels, the grid
    // and the values itself (the first bar at the top).
    yAxis_ = hiddenCategoryAxis(int(bars_.size()));
    chart->addAxis(yAxis_, Qt::AlignLeft);
    xAxis_ = hiddenValueAxis(axisMax_);
    chart->addAxis(xAxis_, Qt::AlignBottom);
    // As with the columns, a series of zeros that paints nothing; at() needs it to map values
    // along the axis.
    auto* frame = new QHorizontalBarSeries;
    auto* set = new QBarSet(QString());
    set->setColor(Qt::transparent);
    set->setBorderColor(Qt::transparent);
    for (int i = 0; i < bars_.size(); ++i) set->append(0);
    frame->append(set);
    chart->addSeries(frame);
    frame->attachAxis(yAxis_);
    frame->attachAxis(xAxis_);
    frame_ = frame;
    place(chart, perf_charts::barsHeight(int(bars_.size())), nullptr);
    fitMargins();
}

void PerfBars::fitMargins() {
    // Room at the left for the widest label, under the plot for the value labels.
    const QFont font = AppTheme::scaled(this, AppThemeContext::appText(this).tinyFigure);
    const QFontMetricsF m(font);
    QStringList labels;
    labels.reserve(bars_.size());
    for (const PerfBar& b : bars_) labels << b.label;
    // Widths are measured again only when a label or the font has changed, since setBars comes
    // through here for new values too.
    if (labels != measuredLabels_ || !(font == measuredFont_)) {
        double widest = 0;
        for (const QString& label : labels) widest = std::max(widest, m.horizontalAdvance(label));
        measuredLabels_ = labels;
        measuredFont_ = font;
        widestLabel_ = widest;
    }
    const QMargins margins(int(std::ceil(widestLabel_)) + 8, 2, 8, int(std::ceil(m.height())) + 6);
    if (chart_ && chart_->margins() != margins) chart_->setMargins(margins);
}

// Takes new values for the same number of bars, or returns false and leaves the chart as it is.
bool PerfBars::setBars(const QList<PerfBar>& bars) {
    if (bars.size() != bars_.size()) return false;
    if (bars == bars_) return true;
    bars_ = bars;
    const double top = perf_charts::barsAxisMaximum(bars_);
    if (top != axisMax_) {
        axisMax_ = top;
        xAxis_->setRange(0, top);
    }
    // The labels may have changed along with the values, so the left margin is checked even when
    // the axis stays the same.
    fitMargins();
    if (tipIndex() >= 0 && tip()) showTip(tipIndex());
    view_->viewport()->update();
    return true;
}

QStringList PerfBars::tipLines(int index) const {
    if (index < 0 || index >= bars_.size()) return {};
    return bars_[index].tips;
}

QPointF PerfBars::at(double category, double value) const {
    if (!chart_ || !frame_) return {};
    // Across: the value as the axis places it; down: the category's row,
    // the first at the top.
    const QRectF plot = chart_->plotArea();
    const double slot = bars_.isEmpty() ? plot.height() : plot.height() / bars_.size();
    // Category i has its middle at i + 0.5 slots below the top. With the plot's top at 10, a
    // height of 90 and 3 bars, a slot is 30 and bar 1 lies at 10 + 45 = 55.
    return {chart_->mapToPosition(QPointF(value, 0), frame_).x(), plot.top() + (category + 0.5) * slot};
}

int PerfBars::indexAt(const QPointF& viewPos) const {
    if (!chart_ || bars_.isEmpty()) return -1;
    const QPointF p = view_->mapToScene(viewPos.toPoint());
    const QRectF plot = chart_->plotArea();
    // There is no limit on the left, so pointing at a bar's label finds the bar as well.
    if (p.y() < plot.top() || p.y() >= plot.bottom() || p.x() > plot.right()) return -1;
    const double slot = plot.height() / bars_.size();
    return std::clamp(int((p.y() - plot.top()) / slot), 0, int(bars_.size()) - 1);
}

QRectF PerfBars::anchorOf(int index) const {
    // 0.31 of a slot to each side is the half thickness that paintOver gives a bar, so the anchor
    // covers the painted shape. The index must be valid.
    const QPointF a = at(index - 0.31, 0);
    const QPointF b = at(index + 0.31, std::min(axisMax_, std::max(0.0, bars_[index].value)));
    return QRectF(a, b).normalized();
}

// Follows the same rule as paintOver for leaving labels out, and the two must stay alike. With
// labels 14 high and slots of 10, the second label would start 10 below the first where 15 are
// needed, so every second one is shown.
QStringList PerfBars::shownLabels() const {
    QStringList out;
    if (!chart_ || bars_.isEmpty()) return out;
    const QRectF plot = chart_->plotArea();
    const double slot = plot.height() / bars_.size();
    const double h = AppThemeContext::appText(this).tinyFigure.lineHeight * AppThemeContext::textScale(this);
    // A start far above the plot, so the first label always has room.
    double taken = -1e9;
    for (int i = 0; i < bars_.size(); ++i) {
        const double top = plot.top() + (i + 0.5) * slot - h / 2;
        if (top < taken + 1) continue;
        out << bars_[i].label;
        taken = top + h;
    }
    return out;
}

void PerfBars::restyle() { fitMargins(); }

void PerfBars::paintOver(QPainter* p, const QRectF& plot) {
    const auto& t = AppThemeContext::of(this);
    p->setRenderHint(QPainter::Antialiasing);
    {
        // The value grid, its labels under the plot.
        const QFont font = AppTheme::scaled(this, t.text.tinyFigure);
        const double lh = QFontMetricsF(font).height();
        p->setFont(font);
        for (double v : ticksTo(axisMax_)) {
            const double gx = std::round(at(0, v).x()) + 0.25;
            if (v > 0) {
                p->setPen(QPen(t.colors.hairline, 0.5));
                p->drawLine(QPointF(gx, plot.top()), QPointF(gx, plot.bottom()));
            }
            p->setPen(perf_charts::muted(t.scheme));
            // The label is centred on its grid line in a box 80 wide, so it may reach past the
            // plot's edges at either end.
            p->drawText(QRectF(gx - 40, plot.bottom() + 4, 80, lh), Qt::AlignHCenter | Qt::AlignTop, Fmt::compact(v));
        }
    }
    p->setPen(QPen(t.colors.hairline, 1));
    const double x = std::round(plot.left()) - 0.5;
    p->drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    // Grid and axis line are drawn even without bars; returning here also avoids a division by
    // zero for the slot.
    if (bars_.isEmpty()) return;
    const QFont font = AppTheme::scaled(this, t.text.tinyFigure);
    const QFontMetricsF m(font);
    p->setFont(font);
    const double slot = plot.height() / bars_.size();
    const double h = t.text.tinyFigure.lineHeight * AppThemeContext::textScale(this);
    double taken = -1e9;
    // Bars are not measured against a plan, so they take the neutral colour of a missing band.
    const QColor fill = perfBandColour(std::nullopt, t.scheme, t.colors);
    for (int i = 0; i < bars_.size(); ++i) {
        const PerfBar& bar = bars_[i];
        const double mid = plot.top() + (i + 0.5) * slot;
        // The label, right-aligned before the plot, left out where it would
        // run into the one above it.
        const double top = mid - h / 2;
        if (top >= taken + 1) {
            p->setPen(perf_charts::muted(t.scheme));
            p->drawText(QRectF(0, top, std::max(0.0, plot.left() - 6), h), Qt::AlignRight | Qt::AlignVCenter, bar.label);
            taken = top + h;
        }
        // A value that is not finite is treated as 0: no bar is drawn, and its text stands at the
        // start of the row.
        const double value = std::isfinite(bar.value) ? std::clamp(bar.value, 0.0, axisMax_) : 0.0;
        const double end = at(i, value).x();
        const double half = 0.31 * slot;
        if (value > 0) {
            p->setPen(Qt::NoPen);
            p->setBrush(fill);
            p->drawPath(roundedEnd(mid - half, mid + half, plot.left(), end, 3, true));
        }
        const QString text = perf_charts::barValueText(bar);
        p->setPen(t.scheme.onSurface);
        // The figure follows the end of the bar, in the room that barsAxisMaximum keeps free
        // beyond the longest one.
        p->drawText(QRectF(end + 4, mid - h / 2, m.horizontalAdvance(text) + 2, h), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
}

// ---- the doughnut ----------------------------------------------------------------------------

namespace {

// The colour square beside a key entry. It keeps its colour for life, which suits the doughnut, as
// its palette does not depend on the theme.
class KeySquare : public QWidget {
public:
    explicit KeySquare(QColor colour) : colour_(std::move(colour)) { setFixedSize(9, 9); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colour_);
        p.drawRoundedRect(QRectF(rect()), 2, 2);
    }

private:
    QColor colour_;
};

}  // namespace

PerfDonut::PerfDonut(QList<PerfAmount> values, QString unit, QList<PerfAmount> before, QWidget* parent)
    : PerfChart(parent), values_(std::move(values)), unit_(std::move(unit)), before_(std::move(before)) {
    setObjectName(QStringLiteral("perf.donut"));
    const auto& t = AppThemeContext::of(this);
    auto* chart = chart_plot::bareChart();
    pie_ = new QPieSeries;
    // The outer and inner sizes, 0.88 and 0.58, are repeated in indexAt, and anchorOf uses the
    // middle between them; a change here must be made there too.
    pie_->setPieSize(0.88);
    pie_->setHoleSize(0.58);
    pie_->setPieStartAngle(0);
    pie_->setPieEndAngle(360);
    const double sum = total();
    for (int i = 0; i < values_.size(); ++i) {
        // Each value gets a slice, even an empty one, so slice and value share an index. A
        // negative or not-a-number amount becomes a slice of 0.
        auto* slice = pie_->append(QString(), sum > 0 ? std::max(0.0, values_[i].value) : 0.0);
        slice->setBrush(segmentColour(i));
        slice->setLabelVisible(false);
    }
    chart->addSeries(pie_);
    restyle();
    // The plot and the key beside it: the key centred down the plot's height.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    place(chart, perf_charts::kDonutHeight, nullptr);
    // place() has just installed a vertical layout on this widget, which is what makes the cast
    // valid. The view is taken out of it and put in a row beside the key; removing it from a
    // layout does not delete it.
    auto* column = static_cast<QVBoxLayout*>(layout());
    column->removeWidget(view_);
    view_->setFixedWidth(perf_charts::kDonutHeight);
    row->addWidget(view_);
    key_ = new QWidget;
    key_->setObjectName(QStringLiteral("perf.donut.key"));
    auto* keys = new QVBoxLayout(key_);
    keys->setContentsMargins(0, 0, 0, 0);
    keys->setSpacing(0);
    // Equal stretches above and below the entries keep the key centred.
    keys->addStretch(1);
    const QStringList texts = legendTexts();
    for (int i = 0; i < texts.size(); ++i) {
        auto* entry = new QWidget;
        auto* line = new QHBoxLayout(entry);
        line->setContentsMargins(0, 2, 0, 2);
        line->setSpacing(6);
        line->addWidget(new KeySquare(segmentColour(i)), 0, Qt::AlignTop | Qt::AlignLeft);
        auto* label = plainLabel(texts[i], t.text.tinyFigure, perf_charts::muted(t.scheme), true);
        // setValues finds the labels again by these numbered names, so the pattern must stay the
        // same in both places.
        label->setObjectName(QStringLiteral("perf.donut.key.%1").arg(i));
        line->addWidget(label, 1);
        keys->addWidget(entry);
    }
    keys->addStretch(1);
    row->addWidget(key_, 1);
    column->addLayout(row, 1);
}

double PerfDonut::total() const {
    double sum = 0;
    // Amounts that are not finite are left out, so one of them cannot spoil the shares of the
    // others.
    for (const PerfAmount& v : values_)
        if (std::isfinite(v.value)) sum += v.value;
    return sum;
}

QStringList PerfDonut::legendTexts() const {
    QStringList out;
    const double sum = total();
    for (const PerfAmount& v : values_) out << perf_charts::donutLegendText(v, sum, unit_);
    return out;
}

QColor PerfDonut::segmentColour(int index) const { return perf_charts::donutColour(index); }

QStringList PerfDonut::tipLines(int index) const {
    if (index < 0 || index >= values_.size()) return {};
    return perf_charts::donutTips(values_[index], total(), unit_, before_);
}

// Takes new amounts for the same number of segments; false changes nothing. Slices and key labels
// are updated in place, so colours and layout stay as built.
bool PerfDonut::setValues(const QList<PerfAmount>& values, QList<PerfAmount> before) {
    if (values.size() != values_.size()) return false;
    if (values != values_) {
        values_ = values;
        const double sum = total();
        const QList<QPieSlice*> slices = pie_->slices();
        for (int i = 0; i < slices.size() && i < values_.size(); ++i)
            slices[i]->setValue(sum > 0 ? std::max(0.0, values_[i].value) : 0.0);
        // The texts are all written again, because each share depends on the total and one changed
        // amount can alter them all.
        const QStringList texts = legendTexts();
        for (int i = 0; i < texts.size(); ++i)
            if (auto* label = key_->findChild<QLabel*>(QStringLiteral("perf.donut.key.%1").arg(i))) label->setText(texts[i]);
    }
    // Done even when the amounts are equal, as the earlier period may have changed alone. It comes
    // last, so a visible tip is rebuilt from the new amounts.
    setBefore(std::move(before));
    return true;
}

void PerfDonut::setBefore(QList<PerfAmount> before) {
    before_ = std::move(before);
    if (tipIndex() >= 0 && tip()) showTip(tipIndex());
}

void PerfDonut::restyle() {
    const auto& s = AppThemeContext::scheme(this);
    // The slices are edged in the colour of the surface behind them, which reads as a gap between
    // neighbours.
    const QColor edge = s.surfaceContainer.isValid() ? s.surfaceContainer : s.surface;
    for (QPieSlice* slice : pie_->slices()) slice->setPen(QPen(edge, 1.5));
}

// Finds the segment under the pointer by distance and angle from the centre. The hole, the area
// outside the ring and a doughnut without a total give -1.
int PerfDonut::indexAt(const QPointF& viewPos) const {
    if (!chart_ || values_.isEmpty() || !(total() > 0)) return -1;
    const QPointF p = view_->mapToScene(viewPos.toPoint());
    const QRectF plot = chart_->plotArea();
    const double outer = std::min(plot.width(), plot.height()) / 2 * 0.88;
    const double inner = std::min(plot.width(), plot.height()) / 2 * 0.58;
    const QPointF d = p - plot.center();
    const double r = std::hypot(d.x(), d.y());
    if (r < inner || r > outer) return -1;
    // Degrees clockwise from twelve o'clock, as the slices count them.
    double angle = std::atan2(d.x(), -d.y()) * 180 / M_PI;
    if (angle < 0) angle += 360;
    const QList<QPieSlice*> slices = pie_->slices();
    for (int i = 0; i < slices.size(); ++i) {
        const double from = slices[i]->startAngle(), span = slices[i]->angleSpan();
        // Empty slices are passed over. The end angle belongs to the next slice, so a border is
        // never claimed twice.
        if (span > 0 && angle >= from && angle < from + span) return i;
    }
    return -1;
}

QRectF PerfDonut::anchorOf(int index) const {
    if (!chart_) return {};
    const QRectF plot = chart_->plotArea();
    const QList<QPieSlice*> slices = pie_->slices();
    // 0.73 is halfway between the hole at 0.58 and the rim at 0.88, so the anchor lies in the
    // middle of the ring.
    const double radius = std::min(plot.width(), plot.height()) / 2 * 0.73;
    double mid = 0;
    if (index >= 0 && index < slices.size()) mid = slices[index]->startAngle() + slices[index]->angleSpan() / 2;
    const double a = mid * M_PI / 180;
    // The reverse of the angle in indexAt: a slice centred on 90 degrees puts the anchor to the
    // right of the centre. The tip then points at a 12-pixel box around that spot.
    const QPointF c = plot.center() + QPointF(std::sin(a) * radius, -std::cos(a) * radius);
    return QRectF(c - QPointF(6, 6), QSizeF(12, 12));
}

}  // namespace qrd
