/*
 * Draws one column per hour against a dashed plan line, with rules kept as free functions and a
 * widget that applies them to a Qt Charts scene. New data enters through setOptions, which
 * compares it with the points last drawn and then does nothing, moves one column, or builds the
 * body again. The plot calls back into paintUnder and paintOver on each repaint, and these read
 * the drawn points, the axis labels and the trackball index held by the widget. Whatever points
 * into the scene is reset by buildBody before the new scene stands. A separate skeleton mimics the
 * layout while data loads.
 */
#include "app/components/cards/hourly_pace_chart.h"

#include <QBarCategoryAxis>
#include <QCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QGraphicsLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QScatterSeries>
#include <QStackedBarSeries>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "app/components/cards/card_text.h"
#include "app/components/cards/chart_plot.h"
#include "app/components/cards/dash_card.h"
#include "app/components/common/skeleton.h"
#include "app/components/common/section_card.h"
#include "app/core/fmt.h"
#include "app/core/perf.h"
#include "app/theme/app_theme.h"
#include "app/theme/painting.h"
#include "app/components/common/paint_colour.h"

namespace qrd {

QString toString(HourPointState s) {
    switch (s) {
        case HourPointState::elapsed: return QStringLiteral("HourPointState.elapsed");
        case HourPointState::running: return QStringLiteral("HourPointState.running");
        case HourPointState::upcoming: return QStringLiteral("HourPointState.upcoming");
    }
    return {};
}

QString toString(const HourPoint& p) {
    // Cuts the enum's prefix off, so a point reads like "HourPoint(06 120 of null running
    // missing)".
    const QString state = toString(p.state).mid(QStringLiteral("HourPointState.").size());
    return QStringLiteral("HourPoint(") + p.label + u' ' + QString::number(p.bcm) + QStringLiteral(" of ") +
           (p.plan ? QString::number(*p.plan) : QStringLiteral("null")) + u' ' + state +
           (p.missing ? QStringLiteral(" missing") : QString()) + u')';
}

size_t qHash(const HourPoint& p, size_t seed) {
    // The plan's presence is hashed beside its value, so that no plan and a plan of 0 do not fall
    // together.
    return qHashMulti(seed, p.label, p.bcm, p.plan.has_value(), p.plan.value_or(0), int(p.state), p.missing, p.stood,
                      p.loads, p.tip);
}

// ---- rules ----

namespace hourly_pace_chart {

// Below plan the colour slides from error to warn with the share reached: 150 of 300 is halfway
// between them. At the full plan it jumps to good, and strict leaves out the slide, so a column is
// either error or good.
QColor barColour(const ColorScheme& scheme, const AppColors& colours, std::optional<double> plan, bool strict,
                 double bcm) {
    // A plan of 0 or less gives no share to judge by, and dividing by it is avoided here.
    if (!plan || *plan <= 0) return scheme.primary;
    const double ratio = std::clamp(bcm / *plan, 0.0, 1.0);
    if (ratio >= 1) return colours.good;
    if (strict) return scheme.error;
    return Paint::lerpColor(scheme.error, colours.warn, ratio);
}

// Answers with the fixed small axis when neither a column nor a plan reaches 10, so that tiny
// figures do not fill the whole height. From 10 upward it gives nothing, and valueAxisFor picks a
// range from the data.
std::optional<AxisFloor> axisFloorFor(const QList<HourPoint>& points) {
    double top = 0;
    for (const HourPoint& p : points) {
        top = std::max(top, p.bcm);
        if (p.plan) top = std::max(top, *p.plan);
    }
    if (top < 10) return AxisFloor{};
    return std::nullopt;
}

// A plan alone or a missing record is enough to draw a plot, since each leaves a mark of its own.
// Loads without BCM do not count.
bool isEmpty(const QList<HourPoint>& points) {
    return std::none_of(points.begin(), points.end(),
                        [](const HourPoint& p) { return p.plan.has_value() || p.bcm > 0 || p.missing; });
}

// Lists what these points can show, so the key has no entry for a running hour or a missing record
// when there is none. One planned hour is enough to switch the whole key from "Actual" to the plan
// colours.
QList<ChartKeyEntry> keyEntries(const QList<HourPoint>& points, bool strict, const QString& runningLabel,
                                const ColorScheme& scheme, const AppColors& colours) {
    using S = ChartKeyEntry::Swatch;
    QList<ChartKeyEntry> out;
    const auto any = [&](auto test) { return std::any_of(points.begin(), points.end(), test); };
    if (any([](const HourPoint& p) { return p.plan.has_value(); })) {
        out << ChartKeyEntry{S::bar, scheme.error, QStringLiteral("Behind")};
        // Strict columns never take a colour between error and good, so the entry would explain
        // nothing.
        if (!strict) out << ChartKeyEntry{S::bar, colours.warn, QStringLiteral("Close")};
        out << ChartKeyEntry{S::bar, colours.good, QStringLiteral("On plan")};
        out << ChartKeyEntry{S::dash, scheme.onSurfaceVariant, QStringLiteral("Plan")};
    } else {
        out << ChartKeyEntry{S::bar, scheme.primary, QStringLiteral("Actual")};
    }
    if (any([](const HourPoint& p) { return p.state == HourPointState::running; }))
        out << ChartKeyEntry{S::bar, runningColour(scheme), runningLabel};
    if (any([](const HourPoint& p) { return p.missing; }))
        out << ChartKeyEntry{S::diamond, colours.warn, QStringLiteral("No record")};
    return out;
}

// Gives two lines, or three with a plan. The first is there for every point, which the trackball
// box relies on. The state outranks the flags: a running hour that is also missing reads "in
// progress", while its second line still says that nothing was captured.
QStringList tipLines(const HourPoint& p, const QString& planWord) {
    QString word;
    if (p.state == HourPointState::running) word = QStringLiteral("in progress");
    else if (p.state == HourPointState::upcoming) word = QStringLiteral("not reached");
    else if (p.missing) word = QStringLiteral("no record");
    else if (p.stood) word = QStringLiteral("no loads");
    QStringList out;
    out << (word.isEmpty() ? p.tip : p.tip + QStringLiteral(" · ") + word);
    out << (p.missing ? QStringLiteral("nothing captured")
                      : Fmt::bcm(p.bcm) + QStringLiteral(" BCM · ") + Fmt::loads(double(p.loads)) +
                            QStringLiteral(" loads"));
    if (p.plan)
        out << planWord + u' ' + Fmt::bcm(*p.plan) + QStringLiteral(" · ") + Fmt::signedChange(p.bcm - *p.plan, 1);
    return out;
}

// Picks up to three hours to label, the worst shortfall first, and keeps them apart so their
// figures do not collide. With a spacing of 2 and shortfalls of -90, -80 and -50 at hours 4, 6 and
// 7, hour 4 is taken, 6 is dropped as too near, and 7 is taken. The result is in order of
// shortfall, not of time.
QList<int> shortfallIndexes(const QList<HourPoint>& points, std::optional<double> labelInterval) {
    struct Candidate {
        int index;
        double shortfall;
    };
    QList<Candidate> cands;
    for (int i = 0; i < points.size(); ++i) {
        const HourPoint& p = points[i];
        // Running and upcoming hours are not yet short of anything, and hours at 0 get no figure.
        // What passes has a plan, so callers may read it unchecked.
        if (p.state == HourPointState::elapsed && !p.missing && p.bcm > 0 && p.plan && *p.plan > 0 && p.bcm < *p.plan)
            cands << Candidate{i, p.bcm - *p.plan};
    }
    // Stable, so of two equal shortfalls the earlier hour wins.
    std::stable_sort(cands.begin(), cands.end(),
                     [](const Candidate& a, const Candidate& b) { return a.shortfall < b.shortfall; });
    const int spacing = std::max(2, int(std::ceil(labelInterval.value_or(0))));
    QList<int> chosen;
    for (const Candidate& c : cands) {
        if (chosen.size() >= 3) break;
        if (std::any_of(chosen.begin(), chosen.end(), [&](int i) { return std::abs(i - c.index) <= spacing; }))
            continue;
        chosen << c.index;
    }
    return chosen;
}

// Tells the least work that takes the chart from one list to the other. The index is meant for
// inPlace alone and is -1 otherwise.
std::pair<Change, int> changeBetween(const QList<HourPoint>& before, const QList<HourPoint>& after,
                                     std::optional<double> axisTop) {
    if (before.size() != after.size()) return {Change::rebuild, -1};
    int at = -1;
    for (int i = 0; i < before.size(); ++i) {
        if (before[i] == after[i]) continue;
        // A second difference ends the search: one column at most is moved in place.
        if (at >= 0) return {Change::rebuild, -1};
        at = i;
    }
    if (at < 0) return {Change::none, -1};
    const HourPoint& a = before[at];
    const HourPoint& b = after[at];
    // This leaves BCM and loads free to change. The hour must be running on both sides because a
    // running column has one colour whatever its BCM; any other column could need a new colour,
    // and with it another bar set.
    const bool onlyFigures = a.state == HourPointState::running && b.state == HourPointState::running &&
                             a.label == b.label && a.tip == b.tip && a.plan == b.plan && a.missing == b.missing &&
                             a.stood == b.stood;
    // Crossing between empty and not empty swaps the text line for a plot, which no single column
    // can do.
    if (!onlyFigures || isEmpty(before) != isEmpty(after)) return {Change::rebuild, -1};
    // The axis was laid out for the old points: a column that outgrows it, or
    // a change that moves the floor, needs the axis laid out again.
    if (axisFloorFor(before) != axisFloorFor(after)) return {Change::rebuild, -1};
    // A column exactly as high as the axis still fits.
    if (axisTop && b.bcm > *axisTop) return {Change::rebuild, -1};
    return {Change::inPlace, at};
}

// Plans count as well as columns, so the plan line stays inside the plot even when every hour is
// far below it.
ValueAxis valueAxisFor(const QList<HourPoint>& points) {
    if (const auto floor = axisFloorFor(points)) return {floor->maximum, floor->interval};
    double top = 0;
    for (const HourPoint& p : points) top = std::max({top, p.bcm, p.plan.value_or(0)});
    const auto range = chart_plot::niceRange(top);
    return {range.maximum, range.interval};
}

QString axisLabel(double value, bool compact) {
    return compact ? Fmt::compact(value) : QString::number(value, 'f', 0);
}

// The figure is rounded before the sign is chosen: -12.6 gives "−13", but -0.4 gives "0" and not a
// minus zero. The sign is the true minus, U+2212, not a hyphen.
QString shortfallText(double shortfall) {
    const double whole = std::round(std::fabs(shortfall));
    return (shortfall < 0 && whole > 0 ? QString(QChar(0x2212)) : QString()) + QString::number(whole, 'f', 0);
}

// Column i is centred on i, so its slot runs from i - 0.5 to i + 0.5. With 24 points and the first
// upcoming one at 18 the band is 17.5 to 23.5. It runs to the end whatever follows, so upcoming
// hours are expected to come last.
std::optional<std::pair<double, double>> upcomingBand(const QList<HourPoint>& points) {
    for (int i = 0; i < points.size(); ++i)
        if (points[i].state == HourPointState::upcoming) return std::make_pair(i - 0.5, points.size() - 0.5);
    return std::nullopt;
}

// Halfway between the columns 11 and 12, which splits a list of 24 into two halves of twelve.
// Lists of other lengths get no divider.
std::optional<double> dividerAt(const QList<HourPoint>& points) {
    if (points.size() == 24) return 11.5;
    return std::nullopt;
}

bool touchByDefault() {
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS)
    return true;
#else
    return false;
#endif
}

namespace {
// Relative luminance: each sRGB channel is made linear, then weighted by how bright the eye finds
// it, giving 0 for black and 1 for white.
double luminance(const QColor& c) {
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
// Runs from 1 for equal colours to 1.05 / 0.05 = 21 for black on white. The order of the arguments
// does not matter.
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
}  // namespace

QColor runningColour(const ColorScheme& scheme) {
    // Three to one is the least a shape needs against what lies behind it.
    const bool reads = !scheme.surface.isValid() || contrast(scheme.primary, scheme.surface) >= 3.0;
    // Falls back to onSurface when primary is too close to the surface, provided there is a valid
    // onSurface. An unset surface counts as readable, as there is nothing to compare with.
    const QColor base = reads || !scheme.onSurface.isValid() ? scheme.primary : scheme.onSurface;
    return Paint::withOpacity(base, 0.35);
}

// Centres each label under its slot, shifts it inside the limits and drops it if it would touch
// the last one kept. With plotLeft 40, slots of 20 and widths of 26, label 0 covers 37 to 63,
// label 1 would start at 57 and is dropped, and label 2 starts at 77 and stays. Going left to
// right favours the first hour.
QList<LabelPlace> labelPlaces(const QList<double>& widths, double plotLeft, double slot, double minX, double maxX) {
    QList<LabelPlace> out;
    // Written as a negation so that NaN is turned away too, as can happen before the plot has a
    // size.
    if (!(slot > 0) || !std::isfinite(slot)) return out;
    double taken = -std::numeric_limits<double>::infinity();  // right edge of the last label kept
    for (int i = 0; i < widths.size(); ++i) {
        const double w = widths[i];
        // A blank label takes no room, so it does not push out the one after it.
        if (!(w > 0) || !std::isfinite(w)) continue;
        double left = plotLeft + (i + 0.5) * slot - w / 2;
        left = std::max(left, minX);
        // The right limit is applied last and wins when a label is wider than the whole range.
        left = std::min(left, maxX - w);
        if (left < taken + 1) continue;
        out << LabelPlace{i, left, w};
        taken = left + w;
    }
    return out;
}

// Compares what shapes the body, leaving out the points and the header's content. Of the title its
// presence alone counts, since that sets the key's margins and the height of the empty text; its
// words belong to the header. An option newly read by buildBody must be added here, or a change to
// it will not show.
bool sameConfiguration(const HourlyPaceChartOptions& a, const HourlyPaceChartOptions& b) {
    // The key row inside the body shows the running label and, unless strict,
    // the "Close" entry, and strict sets the column colours: they shape the
    // body as much as the flags of the plot do.
    return a.showShortfalls == b.showShortfalls && a.planWord == b.planWord &&
           a.title.has_value() == b.title.has_value() && a.emptyHeight == b.emptyHeight &&
           a.emptyText == b.emptyText && a.chartHeight == b.chartHeight && a.touch == b.touch &&
           a.shadeUpcoming == b.shadeUpcoming && a.compactAxis == b.compactAxis &&
           a.labelInterval == b.labelInterval && a.strict == b.strict && a.runningLabel == b.runningLabel &&
           a.expand == b.expand;
}

}  // namespace hourly_pace_chart

// ---- the chart ----

HourlyPaceChart::HourlyPaceChart(Options o, QWidget* parent) : QWidget(parent), o_(std::move(o)), pts_(o_.points) {
    setObjectName(QStringLiteral("hourly_pace_chart"));
    auto* column = new QWidget;
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // Header and body each have a host with a layout of its own, so either can be replaced without
    // touching the other or the card.
    headerHost_ = new QWidget;
    auto* hv = new QVBoxLayout(headerHost_);
    hv->setContentsMargins(0, 0, 0, 0);
    hv->setSpacing(0);
    v->addWidget(headerHost_);
    bodyHost_ = new QWidget;
    auto* bv = new QVBoxLayout(bodyHost_);
    bv->setContentsMargins(0, 0, 0, 0);
    bv->setSpacing(0);
    // With expand the body takes the spare height; without it the stretch below does, and the
    // chart keeps its fixed height at the top.
    v->addWidget(bodyHost_, o_.expand ? 1 : 0);
    if (!o_.expand) v->addStretch(0);
    PanelCardOptions card;
    card.inset = o_.title ? 16 : 10;
    auto* frame = new PanelCard(column, card);
    if (!o_.title) {
        // The untitled card is padded 10 across, 12 above and 8 below.
        if (auto* lay = frame->layout()) lay->setContentsMargins(10, 12, 10, 8);
    }
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(frame, o_.expand ? 1 : 0);
    header_ = header();
    headerHost_->layout()->addWidget(header_);
    buildBody();
    // The plot's colours live in its scene: a change of theme builds it again.
    followTheme(this, [this] {
        pts_ = o_.points;
        buildBody();
    });
}

// Returns a new header that the caller must place. The trailing elements are put inside it, so
// they would be deleted along with it unless taken out first.
QWidget* HourlyPaceChart::header() {
    const auto& t = AppThemeContext::of(this);
    auto* head = new QWidget;
    auto* row = new QHBoxLayout(head);
    row->setContentsMargins(0, 0, 0, 0);
    if (o_.title) {
        auto* col = new QVBoxLayout;
        col->setSpacing(2);
        col->addWidget(new CardHeader({.title = *o_.title, .trailing = o_.trailing}));
        if (o_.subtitle) {
            auto* sub = cardText(*o_.subtitle, t.textTheme.bodySmall, t.scheme.onSurfaceVariant);
            sub->setObjectName(QStringLiteral("hourly_pace_chart.subtitle"));
            col->addWidget(sub);
        }
        row->addLayout(col);
    } else {
        const QColor muted = chart_plot::muted(t.scheme);
        auto* caption = cardText(o_.caption, t.text.caption, muted);
        caption->setObjectName(QStringLiteral("hourly_pace_chart.caption"));
        row->addWidget(caption, 1);
        if (o_.headerTrailing) row->addWidget(o_.headerTrailing);
    }
    return head;
}

// Goes through setOptions with the other options copied, so the header compares equal and stays.
void HourlyPaceChart::setPoints(const QList<HourPoint>& points) {
    Options next = o_;
    next.points = points;
    setOptions(std::move(next));
}

// The three comparisons need the old options and the points as drawn, so they come before o_ is
// overwritten. The header and the body are then decided separately: a new subtitle does not build
// the plot again.
void HourlyPaceChart::setOptions(Options o) {
    const bool sameHeader = o.title == o_.title && o.subtitle == o_.subtitle && o.trailing == o_.trailing &&
                            o.caption == o_.caption && o.headerTrailing == o_.headerTrailing;
    const bool sameConfig = hourly_pace_chart::sameConfiguration(o_, o);
    const auto [change, at] = hourly_pace_chart::changeBetween(pts_, o.points, axisTop_);
    o_ = std::move(o);
    if (!sameHeader) {
        // Elements handed again stay; the old header goes with the rest.
        for (QWidget* kept : {o_.trailing, o_.headerTrailing})
            if (kept) kept->setParent(nullptr);
        delete header_;
        header_ = header();
        headerHost_->layout()->addWidget(header_);
    }
    if (body_ && sameConfig && change == hourly_pace_chart::Change::none) return;
    // There are no bars while the empty text stands, and then the body is built instead.
    if (body_ && sameConfig && change == hourly_pace_chart::Change::inPlace && bars_ && at < setOf_.size()) {
        pts_[at] = o_.points[at];
        // The hour's figure lives in the one set of its colour; the other sets hold 0 there and
        // need no change.
        setOf_[at]->replace(at, pts_[at].bcm);
        // The series repaints the column it moved; a trackball tip standing
        // on it tells the old figures until the plot is repainted whole.
        if (track_ == at && view_) view_->viewport()->update();
        return;
    }
    pts_ = o_.points;
    buildBody();
}

bool HourlyPaceChart::touch() const { return o_.touch.value_or(hourly_pace_chart::touchByDefault()); }

// An index outside the list gives an empty text, which makes QToolTip hide instead of showing a
// blank box.
QString HourlyPaceChart::tipAt(int index) const {
    if (index < 0 || index >= pts_.size()) return {};
    return hourly_pace_chart::tipLines(pts_[index], o_.planWord).join(u'\n');
}

// Any index outside the points hides the trackball. Nothing is added to the scene: paintOver draws
// it from track_ at the next repaint.
void HourlyPaceChart::showTrackball(int index) {
    track_ = index >= 0 && index < pts_.size() ? index : -1;
    if (view_) view_->viewport()->update();
}

// Maps an hour index and a BCM value to a place in the plot; whole x values are column centres, so
// i - 0.5 is a slot's left edge. Without a plot it gives the origin.
QPointF HourlyPaceChart::at(double x, double y) const {
    return chart_ && bars_ ? chart_->mapToPosition(QPointF(x, y), bars_) : QPointF();
}

void HourlyPaceChart::paintUnder(QPainter* p, const QRectF& plot) const {
    const auto& t = AppThemeContext::of(this);
    if (o_.shadeUpcoming) {
        if (const auto band = hourly_pace_chart::upcomingBand(pts_)) {
            const QColor base = t.scheme.surfaceContainerHigh.isValid() ? t.scheme.surfaceContainerHigh : t.scheme.surface;
            // Held to the plot on both sides, so the shade does not run over the axis labels.
            const double x0 = std::max(plot.left(), at(band->first, 0).x());
            const double x1 = std::min(plot.right(), at(band->second, 0).x());
            p->fillRect(QRectF(x0, plot.top(), x1 - x0, plot.height()), Paint::withOpacity(base, 0.6));
        }
    }
    if (const auto divider = hourly_pace_chart::dividerAt(pts_)) {
        QPen pen(t.colors.rule, 1, Qt::CustomDashLine);
        // The pattern counts in pen widths, here 1, so it means 4 px on and 3 px off.
        pen.setDashPattern({4, 3});
        pen.setCapStyle(Qt::FlatCap);
        p->setPen(pen);
        const double x = std::round(at(*divider, 0).x()) + 0.5;
        p->drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }
}

namespace {
// A category label without the zero-width spaces that keep labels apart.
QString labelText(QString label) {
    label.remove(QChar(0x200B));
    return label;
}
// Between the axis line and the top of the labels.
constexpr double kLabelGap = 4;
}  // namespace

// Runs on every repaint, so the texts and widths are kept in measured_ and taken again when the
// labels or the font change. The places are worked out anew each time because they depend on the
// plot's size.
QList<hourly_pace_chart::LabelPlace> HourlyPaceChart::placeLabels(const QRectF& plot) const {
    if (!view_ || labels_.isEmpty()) return {};
    const QFont font = AppThemeContext::of(this).text.tinyFigure.font();
    if (measured_.labels != labels_ || measured_.font != font) {
        const QFontMetricsF fm(font);
        measured_ = {labels_, font, {}, {}};
        for (const QString& label : labels_) {
            const QString text = labelText(label);
            measured_.texts << text;
            measured_.widths << (text.isEmpty() ? 0.0 : std::ceil(fm.horizontalAdvance(text)));
        }
    }
    const double slot = plot.width() / labels_.size();
    // The limits are those of the view, not of the plot, so a wide first label may reach under the
    // value axis.
    return hourly_pace_chart::labelPlaces(measured_.widths, plot.left(), slot, 0, view_->width());
}

// Uses the same placing as paintLabels, so it tells exactly the labels that are drawn at the
// present size. placeLabels fills measured_ before the loop reads from it.
QStringList HourlyPaceChart::shownLabels() const {
    QStringList out;
    if (!chart_) return out;
    for (const hourly_pace_chart::LabelPlace& place : placeLabels(chart_->plotArea())) out << measured_.texts[place.index];
    return out;
}

void HourlyPaceChart::paintLabels(QPainter* p, const QRectF& plot) const {
    const auto& t = AppThemeContext::of(this);
    p->save();
    p->setFont(t.text.tinyFigure.font());
    p->setPen(chart_plot::muted(t.scheme));
    const double h = t.text.tinyFigure.lineHeight;
    for (const hourly_pace_chart::LabelPlace& place : placeLabels(plot))
        p->drawText(QRectF(place.left, plot.bottom() + kLabelGap, place.width, h), Qt::AlignCenter,
                    measured_.texts[place.index]);
    p->restore();
}

// Later parts cover earlier ones: labels, plan line, shortfall figures, then the trackball on top.
void HourlyPaceChart::paintOver(QPainter* p, const QRectF& plot) const {
    const auto& t = AppThemeContext::of(this);
    // Before the clip is set, because the labels stand below the plot and would be cut away.
    paintLabels(p, plot);
    // The plan as a dashed step line over the columns, broken where a slot
    // has no plan; dashes of twice and gaps of one and a half times its width.
    p->save();
    p->setClipRect(plot);
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(QPen(chart_plot::muted(t.scheme), 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    // Gathers the line until a slot has no plan, then draws and empties it. With plans at slots 0
    // to 2 and none at 3, one run goes from -0.5 to 2.5 and the next begins after the gap.
    QPolygonF run;
    const auto drawRun = [&] {
        for (const QLineF& dash : chart_plot::dashes(run, 4, 3)) p->drawLine(dash);
        run.clear();
    };
    for (int i = 0; i < pts_.size(); ++i) {
        if (!pts_[i].plan) {
            drawRun();
            continue;
        }
        // Two points per slot make the flat part. The next slot starts at the same x, so a change
        // of plan becomes an upright step.
        run << at(i - 0.5, *pts_[i].plan) << at(i + 0.5, *pts_[i].plan);
    }
    // The last run has no gap after it to set it off, so it is drawn here.
    drawRun();
    p->restore();
    if (o_.showShortfalls) {
        p->save();
        p->setClipRect(plot);
        QFont font = t.text.tinyFigure.font();
        font.setWeight(QFont::DemiBold);
        p->setFont(font);
        p->setPen(t.colors.danger);
        const QFontMetricsF fm(font);
        for (int i : hourly_pace_chart::shortfallIndexes(pts_, o_.labelInterval)) {
            const HourPoint& pt = pts_[i];
            const QString text = hourly_pace_chart::shortfallText(pt.bcm - *pt.plan);
            // The figure hangs on the plan line, not on the column: its box ends 3 px above the
            // line, centred on the hour.
            const QPointF anchor = at(i, *pt.plan);
            const double w = fm.horizontalAdvance(text) + 2;
            const double h = t.text.tinyFigure.lineHeight;
            p->drawText(QRectF(anchor.x() - w / 2, anchor.y() - 3 - h, w, h), Qt::AlignCenter, text);
        }
        p->restore();
    }
    if (track_ >= 0 && track_ < pts_.size()) {
        const double x = at(track_, 0).x();
        p->setPen(QPen(t.colors.rule, 1));
        p->drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        const QStringList lines = hourly_pace_chart::tipLines(pts_[track_], o_.planWord);
        QFont head = t.text.tinyFigure.font();
        head.setWeight(QFont::Medium);
        const QFont figures = t.text.tinyFigure.font();
        const QFontMetricsF hm(head), fm(figures);
        // The first line has a heavier font, so it is measured with its own metrics; the box takes
        // the widest line.
        double w = hm.horizontalAdvance(lines.first());
        for (int i = 1; i < lines.size(); ++i) w = std::max(w, fm.horizontalAdvance(lines[i]));
        // 16 for the first line, 2 of gap, then a line height for each further line. The box adds
        // 8 above and below and 10 on each side, and the drawing below steps by the same numbers.
        const double h = 16 + 2 + (lines.size() - 1) * t.text.tinyFigure.lineHeight;
        QRectF box(0, 0, w + 20, h + 16);
        // Stands right of the line unless it would leave the plot. At x 300 with a box of 120 and
        // a plot ending at 400, 428 is too far, so the box starts at 172 on the left.
        box.moveLeft(x + 8 + box.width() > plot.right() ? x - 8 - box.width() : x + 8);
        box.moveTop(plot.top());
        const QColor fill = t.scheme.inverseSurface.isValid() ? t.scheme.inverseSurface : t.scheme.onSurface;
        const QColor ink = t.scheme.onInverseSurface.isValid() ? t.scheme.onInverseSurface : t.scheme.surface;
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::NoPen);
        p->setBrush(fill);
        p->drawRoundedRect(box, 12, 12);
        p->setPen(ink);
        p->setFont(head);
        double y = box.top() + 8;
        p->drawText(QRectF(box.left() + 10, y, w, 16), Qt::AlignLeft | Qt::AlignVCenter, lines.first());
        y += 18;
        p->setFont(figures);
        for (int i = 1; i < lines.size(); ++i, y += t.text.tinyFigure.lineHeight)
            p->drawText(QRectF(box.left() + 10, y, w, t.text.tinyFigure.lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                        lines[i]);
    }
}

// Replaces the whole body from pts_, so callers set pts_ first. Deleting the old body takes its
// view, chart and series along, which is why each pointer into them is cleared at once. On the
// early return for empty points they stay null, and the other methods test for that.
void HourlyPaceChart::buildBody() {
    ++builds_;
    delete body_;
    body_ = nullptr;
    chart_ = nullptr;
    view_ = nullptr;
    bars_ = nullptr;
    setOf_.clear();
    axisTop_.reset();
    track_ = -1;
    body_ = Perf::slow("slow.build.Chart", [this]() -> QWidget* {
        const auto& t = AppThemeContext::of(this);
        const QColor muted = chart_plot::muted(t.scheme);
        QVBoxLayout* v = nullptr;
        QWidget* body = chart_plot::bodyColumn(&v);
        // The empty text takes a height near that of the full chart, unless one is given, so the
        // card hardly jumps when data arrives.
        if (hourly_pace_chart::isEmpty(pts_)) {
            v->addWidget(chart_plot::emptyLine(o_.emptyText, QStringLiteral("hourly_pace_chart.empty"),
                                               int(o_.emptyHeight.value_or(o_.title ? o_.chartHeight + 30 : 168)),
                                               this));
            return body;
        }
        // The key row.
        QList<QWidget*> keys;
        for (const ChartKeyEntry& e :
             hourly_pace_chart::keyEntries(pts_, o_.strict, o_.runningLabel, t.scheme, t.colors))
            keys << new ChartKey(e);
        auto* keyRow = new ChartKeyRow(keys, 14, 4);
        keyRow->setObjectName(QStringLiteral("hourly_pace_chart.key"));
        auto* keyBox = new QVBoxLayout;
        // An untitled card is padded 10 across, so 6 more brings the key to the 16 that a titled
        // card has already.
        const int side = o_.title ? 0 : 6;
        keyBox->setContentsMargins(side, 6, side, 8);
        keyBox->addWidget(keyRow);
        v->addLayout(keyBox);

        // The plot.
        auto* chart = chart_plot::bareChart();
        // Room for the half of the top label that stands above the plot.
        chart->setMargins(QMargins(0, 8, 0, 0));
        QStringList labels;
        for (const HourPoint& p : pts_) labels << p.label;
        auto* xAxis = new QBarCategoryAxis;
        // Kept in a member because the plot paints them itself. A category axis takes no
        // duplicates, so blanked or repeated hours have to differ in zero-width spaces, which
        // labelText strips again.
        labels_ = chart_plot::categoryLabels(labels, o_.labelInterval);
        xAxis->append(labels_);
        xAxis->setTruncateLabels(false);
        xAxis->setGridLineVisible(false);
        xAxis->setLinePen(QPen(t.colors.hairline, 1));
        xAxis->setLabelsFont(t.text.tinyFigure.font());
        // The axis keeps the room of its labels, but the plot draws them: the
        // axis hides the first label whenever its column is narrower than the
        // label, so at phone widths the shift's first hour went unlabelled.
        xAxis->setLabelsColor(Qt::transparent);
        chart->addAxis(xAxis, Qt::AlignBottom);

        const auto axis = hourly_pace_chart::valueAxisFor(pts_);
        const bool compact = o_.compactAxis;
        auto* yAxis = chart_plot::valueAxis({axis.maximum, axis.interval},
                                            [compact](double v) { return hourly_pace_chart::axisLabel(v, compact); },
                                            {QPen(t.colors.hairline, 0.5), t.text.tinyFigure.font(), muted});
        chart->addAxis(yAxis, Qt::AlignLeft);
        // Remembered so that changeBetween can tell when a growing column no longer fits.
        axisTop_ = axis.maximum;

        // One bar set per colour, stacked, so every column takes its own colour.
        auto* bars = new QStackedBarSeries;
        bars->setBarWidth(0.7);
        // Keyed by colour, so hours of the same colour share a set. A day with hours on plan and
        // one running needs two sets.
        std::map<QRgb, QBarSet*> sets;
        const QColor running = hourly_pace_chart::runningColour(t.scheme);
        for (const HourPoint& p : pts_) {
            const QColor c = p.state == HourPointState::running
                                 ? running
                                 : hourly_pace_chart::barColour(t.scheme, t.colors, p.plan, o_.strict, p.bcm);
            auto& set = sets[c.rgba()];
            if (!set) {
                set = new QBarSet(QStringLiteral("Actual"));
                set->setColor(c);
                set->setBorderColor(c);
                // Each set gets a 0 for every hour, so that index i means hour i in all of them.
                // One set at most is above 0 in a slot, so stacking adds nothing to a column's
                // height.
                for (int i = 0; i < pts_.size(); ++i) set->append(0);
            }
            setOf_ << set;
        }
        for (int i = 0; i < pts_.size(); ++i) setOf_[i]->replace(i, pts_[i].bcm);
        // The series owns the sets from here on; setOf_ holds plain pointers that are valid until
        // the body is built again.
        for (auto& [rgb, set] : sets) bars->append(set);
        chart->addSeries(bars);
        bars->attachAxis(xAxis);
        bars->attachAxis(yAxis);
        // On touch the trackball tells the figures instead. The mode is read at each event.
        connect(bars, &QStackedBarSeries::hovered, this, [this](bool on, int index, QBarSet*) {
            if (touch()) return;
            if (on) QToolTip::showText(QCursor::pos(), tipAt(index), this);
            else QToolTip::hideText();
        });
        // A tap reports to onBarTap on both kinds of device; the trackball comes first and on
        // touch alone.
        connect(bars, &QStackedBarSeries::clicked, this, [this](int index, QBarSet*) {
            if (touch()) showTrackball(index);
            if (o_.onBarTap) o_.onBarTap(index);
        });

        // Slots without a record: diamonds at the foot.
        if (std::any_of(pts_.begin(), pts_.end(), [](const HourPoint& p) { return p.missing; })) {
            auto* missing = new QScatterSeries;
            missing->setName(QStringLiteral("No record"));
            missing->setMarkerShape(QScatterSeries::MarkerShapeRotatedRectangle);
            missing->setMarkerSize(9);
            missing->setColor(t.colors.warnContainer);
            missing->setBorderColor(t.colors.warn);
            missing->setPen(QPen(t.colors.warn, 1.5));
            // Category i sits at x = i on the axis, so the marker falls in the middle of its empty
            // slot.
            for (int i = 0; i < pts_.size(); ++i)
                if (pts_[i].missing) missing->append(i, 0);
            chart->addSeries(missing);
            missing->attachAxis(xAxis);
            missing->attachAxis(yAxis);
        }
        auto* view = new PlotView(chart);
        view->setObjectName(QStringLiteral("hourly_pace_chart.plot"));
        view->underlay = [this](QPainter* p, const QRectF& plot) { paintUnder(p, plot); };
        view->overlay = [this](QPainter* p, const QRectF& plot) { paintOver(p, plot); };
        view->setMinimumHeight(int(o_.chartHeight));
        // Without expand the height is fixed; with it the chart height is a minimum and the plot
        // may grow.
        if (!o_.expand) view->setFixedHeight(int(o_.chartHeight));
        v->addWidget(view, 1);
        chart_ = chart;
        view_ = view;
        bars_ = bars;
        return body;
    });
    bodyHost_->layout()->addWidget(body_);
}

// ---- the loading form ----

QList<bool> HourlyPaceChartSkeleton::labelSlots(int bars, std::optional<double> labelInterval) {
    // Rounded up, so an interval of 2.5 labels the slots 0, 3 and 6. Without an interval, or with
    // one below 1, each slot has a label, and the remainder below never divides by 0.
    const int every = labelInterval && *labelInterval >= 1 ? int(std::ceil(*labelInterval)) : 1;
    QList<bool> out;
    for (int i = 0; i < std::max(1, bars); ++i) out << (i % every == 0);
    return out;
}

HourlyPaceChartSkeleton::HourlyPaceChartSkeleton(Options o, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("hourly_pace_chart.skeleton"));
    const auto& t = AppThemeContext::of(this);
    // At least one bar, so that the loading form has a plot even for a count of 0.
    const int bars = std::max(1, o.bars);
    auto* column = new QWidget;
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(new CardHeader({.title = o.title.value_or(QString()), .trailing = o.trailing}));
    if (o.subtitle) {
        v->addSpacing(2);
        v->addWidget(cardText(*o.subtitle, t.textTheme.bodySmall, t.scheme.onSurfaceVariant));
    }
    const auto box = [](double w, double h) { return new SkeletonBox({w, std::nullopt, h, 4, false}); };
    auto* key = new QHBoxLayout;
    key->setContentsMargins(0, 6, 0, 8);
    key->setSpacing(14);
    for (int i = 0; i < 3; ++i) key->addWidget(box(52, 10));
    key->addStretch(1);
    v->addLayout(key);
    auto* plot = new QWidget;
    plot->setFixedHeight(int(o.chartHeight));
    auto* h = new QHBoxLayout(plot);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    auto* axis = new QVBoxLayout;
    // The 18 at the foot match the row of hour labels beside it, 6 of margin and 12 of slot, so
    // the lowest axis mark ends level with the bars.
    axis->setContentsMargins(0, 0, 0, 18);
    axis->addWidget(box(20, 8));
    axis->addStretch(1);
    axis->addWidget(box(20, 8));
    axis->addStretch(1);
    axis->addWidget(box(14, 8));
    auto* axisBox = new QWidget;
    axisBox->setFixedWidth(28);
    axisBox->setLayout(axis);
    h->addWidget(axisBox);
    auto* right = new QVBoxLayout;
    right->setSpacing(0);
    right->addWidget(new SkeletonBars(bars, 172), 1);
    auto* labels = new QHBoxLayout;
    labels->setContentsMargins(0, 6, 0, 0);
    labels->setSpacing(0);
    // Slots without a label are still added with the same stretch, so the shown ones stay under
    // their bars.
    for (bool shown : labelSlots(bars, o.labelInterval)) {
        auto* slot = new QWidget;
        slot->setFixedHeight(12);
        auto* s = new QHBoxLayout(slot);
        s->setContentsMargins(0, 0, 0, 0);
        if (shown) s->addWidget(box(14, 8), 0, Qt::AlignHCenter | Qt::AlignTop);
        labels->addWidget(slot, 1);
    }
    right->addLayout(labels);
    h->addLayout(right, 1);
    v->addWidget(plot);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(new SkeletonCard(new PanelCard(column, PanelCardOptions{})));
}

}  // namespace qrd
