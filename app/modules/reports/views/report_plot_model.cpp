/*
 * Turns a DocPlot into plain values that a painter can draw from, without touching a widget.
 * planFor picks the series, colours, labels and legend; valueAxis scales an axis to that plan;
 * pointRect, slotCentre and ringOf then place its points in a given area, and hitAt runs the same
 * geometry backwards from a position to a category. A plan, its axis and the area must therefore
 * belong together, or drawing and hit testing disagree. In the input, series 0 holds the actual
 * values and series 1 the planned ones. The functions keep no state between calls apart from a
 * constant palette.
 */
#include "app/modules/reports/views/report_plot_model.h"

#include <QLineF>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/components/cards/chart_plot.h"
#include "app/core/fmt.h"
#include "app/theme/painting.h"

namespace qrd::report_plot {

namespace {

// fromRgba keeps the alpha in the top byte, whereas QColor's constructor from a QRgb would ignore
// it.
QColor argb(quint32 value) { return QColor::fromRgba(value); }

// A value that counts: present and a number.
bool finite(const std::optional<double>& v) { return v && std::isfinite(*v); }

// A missing series, a list that stops short and an entry stored as missing all come back as the
// same nullopt, so callers need no bounds checks. A stored NaN or infinity passes through;
// finite() is what screens those out.
std::optional<double> valueAt(const DocPlot& plot, int series, int index) {
    if (series < 0 || series >= plot.series.size()) return std::nullopt;
    const auto& values = plot.series[series].values;
    if (index < 0 || index >= values.size()) return std::nullopt;
    return values[index];
}

// The band list is optional as a whole and may be shorter than the categories; either way the
// point simply has no band.
std::optional<PlanBand> bandAt(const DocPlot& plot, int index) {
    if (!plot.bands || index < 0 || index >= plot.bands->size()) return std::nullopt;
    return (*plot.bands)[index];
}

// The fallback stands in only for a series that does not exist; a series whose name is empty keeps
// its empty name.
QString seriesName(const DocPlot& plot, int series, const QString& fallback) {
    return series < plot.series.size() ? plot.series[series].name : fallback;
}

// A whole-number percentage, halves away from zero.
QString percent(double part, double whole) { return Fmt::fixed(part / whole * 100, 0); }

QString bandText(std::optional<PlanBand> band) {
    if (!band) return {};
    switch (*band) {
        case PlanBand::onPlan: return QStringLiteral("On plan");
        case PlanBand::nearPlan: return QStringLiteral("Within 10% of plan");
        case PlanBand::behindPlan: return QStringLiteral("Behind plan");
    }
    return {};
}

// The category as a whole number, when it reads as one ("07", "23").
std::optional<int> wholeNumber(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// Pads to two digits with zeros: 7 gives "07", 23 stays "23".
QString twoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

// The data labels of a series: none for a missing value.
QStringList dataLabels(const QList<Point>& pts) {
    // A missing value still adds an empty entry, so label i goes on belonging to point i.
    QStringList out;
    for (const Point& p : pts) out << (finite(p.value) ? Fmt::compact(*p.value) : QString());
    return out;
}

QList<QColor> bandColours(const QList<Point>& pts, const Ink& ink) {
    QList<QColor> out;
    for (const Point& p : pts) out << ink.band(p.band);
    return out;
}

QList<QColor> filled(const QList<Point>& pts, const QColor& colour) { return QList<QColor>(pts.size(), colour); }

// Tells pointRect how many columns share one category slot; a line takes no room there and is not
// counted.
int columnSeriesCount(const Plan& plan) {
    return int(std::count_if(plan.series.cbegin(), plan.series.cend(),
                             [](const Series& s) { return s.shape == Shape::columns; }));
}

}  // namespace

QList<Point> points(const DocPlot& plot, int seriesIndex) {
    QList<Point> out;
    out.reserve(plot.categories.size());
    // Runs over the categories, not the values: surplus values are dropped, and categories past
    // the end of the values get points without one. Position and index are therefore equal here,
    // which stops being true once planFor skips doughnut points.
    for (int i = 0; i < plot.categories.size(); ++i)
        out << Point{i, plot.categories[i], valueAt(plot, seriesIndex, i), bandAt(plot, i)};
    return out;
}

Ink Ink::paper() {
    const auto text = [](quint32 colour, int weight) {
        TextStyle s;
        s.weight = weight;
        s.size = 10.5;
        s.lineHeight = 16;
        s.color = argb(colour);
        return s;
    };
    return Ink{.strong = argb(0xFF1C1C19),
               .muted = argb(0xFF6B6961),
               .rule = argb(0xFFD4D2CA),
               .neutral = argb(0xFF8E8C84),
               .planFill = argb(0xFFD9D7CF),
               .ring = argb(0xFFFFFFFF),
               .onPlan = argb(0xFF1F7A43),
               .nearPlan = argb(0xFFB07A10),
               .behindPlan = argb(0xFFB23A2A),
               .labelStyle = text(0xFF6B6961, 500),
               .valueStyle = text(0xFF1C1C19, 600),
               .tipFill = argb(0xFF1C1C19),
               .tipText = argb(0xFFFFFFFF)};
}

// Labels and values share one small figure style and differ only in colour. The neutral colour is
// translucent, so whatever lies behind a column without a band shows through it.
Ink Ink::screen(const ColorScheme& scheme, const AppColors& colours, const AppTextStyles& text) {
    return Ink{.strong = scheme.onSurface,
               .muted = scheme.onSurfaceVariant,
               .rule = colours.hairline,
               .neutral = Paint::withOpacity(scheme.onSurfaceVariant, 0.45),
               .planFill = scheme.surfaceContainerHigh,
               .ring = scheme.surfaceContainer,
               .onPlan = colours.good,
               .nearPlan = colours.warn,
               .behindPlan = scheme.error,
               .labelStyle = text.tinyFigure.withColor(scheme.onSurfaceVariant),
               .valueStyle = text.tinyFigure.withColor(scheme.onSurface),
               .tipFill = scheme.inverseSurface,
               .tipText = scheme.onInverseSurface};
}

QColor Ink::band(std::optional<PlanBand> b) const {
    if (!b) return neutral;
    switch (*b) {
        case PlanBand::onPlan: return onPlan;
        case PlanBand::nearPlan: return nearPlan;
        case PlanBand::behindPlan: return behindPlan;
    }
    return neutral;
}

const std::array<QColor, 9>& sharePalette() {
    static const std::array<QColor, 9> palette{argb(0xFFB5523B), argb(0xFF3F6E8C), argb(0xFFC9942F),
                                               argb(0xFF5E8C4A), argb(0xFF7A5C9E), argb(0xFF3E8C84),
                                               argb(0xFF9E6B4A), argb(0xFF8C8A82), argb(0xFF4A5A8C)};
    return palette;
}

// C++'s % keeps the sign, so a negative index needs the second step before the cast to size_t: -1
// gives (-1 + 9) % 9 = 8, and 9 wraps to 0.
QColor shareColour(int index) {
    const int n = int(sharePalette().size());
    return sharePalette()[size_t(((index % n) + n) % n)];
}

double heightFor(const DocPlot& plot) {
    switch (plot.kind) {
        // Three categories give 3 * 30 + 40 = 130 and none give 70, as for one. From 14 on the
        // height stays at 460, so further bars get thinner, since pointRect divides the area by
        // the real number of categories.
        case DocPlotKind::bars: return std::clamp(int(plot.categories.size()), 1, 14) * 30.0 + 40;
        case DocPlotKind::share: return 220;
        case DocPlotKind::hourly:
        case DocPlotKind::compare: return 230;
    }
    return 230;
}

QStringList tipLines(const DocPlot& plot, int index) {
    if (index < 0 || index >= plot.categories.size()) return {};
    const QString category = plot.categories[index];
    const std::optional<double> actual = valueAt(plot, 0, index);
    const std::optional<double> plan = valueAt(plot, 1, index);
    // The unit carries its own leading space, so a plot without a unit leaves no trailing blank
    // after the figures.
    const QString unit = plot.unit.isEmpty() ? QString() : u' ' + plot.unit;
    const QString band = bandText(bandAt(plot, index));
    // Dereferences both values and divides by the plan, so it may be called only once both are
    // known to be present and the plan is above 0. An actual of 90 against a plan of 100 gives a
    // change of -10 and 90% of plan.
    const auto difference = [&] {
        return Fmt::signedChange(*actual - *plan, 0) + unit + QStringLiteral(" \u00B7 ") + percent(*actual, *plan) +
               QStringLiteral("% of plan");
    };
    QStringList out;
    switch (plot.kind) {
        case DocPlotKind::hourly: {
            // A category that reads as a whole number becomes an hour's span; other text is shown
            // as it is. The end hour wraps at midnight: "23" gives (23 + 1) % 24 = 0, hence "23:00
            // – 00:00".
            if (const auto h = wholeNumber(category))
                out << twoDigits(*h) + QStringLiteral(":00 \u2013 ") + twoDigits(((*h + 1) % 24 + 24) % 24) +
                           QStringLiteral(":00");
            else
                out << category;
            out << (actual ? Fmt::loads(*actual) + unit : QStringLiteral("Not reached yet"));
            // A plan of zero is treated like no plan here: neither the plan line nor the
            // difference, which would divide by it, is added.
            if (plan && *plan > 0) {
                out << QStringLiteral("Plan ") + Fmt::loads(*plan) + unit;
                if (actual) out << difference();
            }
            if (!band.isEmpty()) out << band;
            break;
        }
        case DocPlotKind::compare:
            out << category;
            out << QStringLiteral("Actual ") + (actual ? Fmt::loads(*actual) + unit : QStringLiteral("\u2014"));
            // Unlike the hourly tip, this one states a plan of zero as a figure and keeps "none
            // filed" for a missing one; only the difference line needs a plan above 0.
            out << QStringLiteral("Plan ") + (plan ? Fmt::loads(*plan) + unit : QStringLiteral("none filed"));
            if (actual && plan && *plan > 0) out << difference();
            if (!band.isEmpty()) out << band;
            break;
        case DocPlotKind::bars:
            out << category;
            if (actual) out << Fmt::loads(*actual) + unit;
            if (!band.isEmpty()) out << band;
            break;
        case DocPlotKind::share: {
            out << category;
            if (!actual) break;
            // The share is taken of all finite values in the series, since one NaN would spoil the
            // sum. With values 30 and 90 the first is 30 / 120, so 25% of the total.
            double total = 0;
            if (!plot.series.isEmpty())
                for (const auto& v : plot.series[0].values)
                    if (finite(v)) total += *v;
            out << Fmt::loads(*actual) + unit +
                       (total > 0 ? QStringLiteral(" \u00B7 ") + percent(*actual, total) + QStringLiteral("% of the total")
                                  : QString());
            // Minutes are repeated in hours: 90 min adds a line for 1.5 h.
            if (plot.unit == QLatin1String("min")) out << Fmt::bcm(*actual / 60) + QStringLiteral(" h");
            break;
        }
    }
    return out;
}

// Needs the finished total: a value of 30 with a total of 120 ends in 25%, while a total of 0
// leaves the percentage out instead of dividing by it.
QString shareLegendText(const Point& point, const QString& unit, double total) {
    const double value = point.value.value_or(0);
    QString text = point.category + QStringLiteral("  ") + Fmt::compact(value) + u' ' + unit;
    if (total > 0) text += QStringLiteral(" \u00B7 ") + percent(value, total) + u'%';
    return text;
}

Plan planFor(const DocPlot& plot, const Ink& ink) {
    Plan plan;
    plan.kind = plot.kind;
    plan.categories = plot.categories;
    // Reads plan.series at the moment it is called, so every series must have been appended first;
    // a later one would be missing from the legend.
    const auto legendOf = [&plan] {
        for (const Series& s : plan.series)
            plan.legendItems << LegendItem{s.name, s.shape, s.colour, s.outline};
    };
    switch (plot.kind) {
        case DocPlotKind::hourly: {
            Series actual{.name = seriesName(plot, 0, QStringLiteral("Actual")), .shape = Shape::columns};
            actual.points = points(plot, 0);
            actual.colours = bandColours(actual.points, ink);
            // The columns differ in colour by band, so the legend icon takes the neutral colour
            // rather than any one band's.
            actual.colour = ink.neutral;
            actual.width = 0.7;
            actual.radius = 3;
            plan.series << actual;
            // Appended after the columns, so the line is drawn over them and hitAt tries it first.
            if (plot.series.size() >= 2) {
                Series line{.name = plot.series[1].name, .shape = Shape::line};
                line.points = points(plot, 1);
                line.colours = filled(line.points, ink.strong);
                line.colour = ink.strong;
                line.lineWidth = 1.5;
                line.dashes = {6, 4};
                plan.series << line;
            }
            plan.legend = LegendPlace::bottom;
            legendOf();
            break;
        }
        case DocPlotKind::compare: {
            // The plan goes in first and so takes the left place in each slot. This swaps the
            // order of the document: the actual values are series 1 of the drawing plan here, but
            // series 0 when no plan series exists. Code that indexes plan.series must not assume
            // the document's positions.
            if (plot.series.size() >= 2) {
                Series planned{.name = plot.series[1].name, .shape = Shape::columns};
                planned.points = points(plot, 1);
                planned.colours = filled(planned.points, ink.planFill);
                planned.colour = ink.planFill;
                planned.outline = ink.muted;
                planned.outlineWidth = 0.8;
                planned.width = 0.75;
                planned.spacing = 0.12;
                plan.series << planned;
            }
            Series actual{.name = seriesName(plot, 0, QStringLiteral("Actual")), .shape = Shape::columns};
            actual.points = points(plot, 0);
            actual.colours = bandColours(actual.points, ink);
            actual.labels = dataLabels(actual.points);
            actual.colour = ink.neutral;
            actual.width = 0.75;
            actual.spacing = 0.12;
            plan.series << actual;
            plan.legend = LegendPlace::bottom;
            legendOf();
            break;
        }
        case DocPlotKind::bars: {
            Series bars{.name = seriesName(plot, 0, QString()), .shape = Shape::bars};
            bars.points = points(plot, 0);
            bars.colours = bandColours(bars.points, ink);
            bars.labels = dataLabels(bars.points);
            bars.colour = ink.neutral;
            bars.width = 0.62;
            bars.radius = 3;
            double largest = 0;
            for (const Point& p : bars.points)
                if (finite(p.value)) largest = std::max(largest, *p.value);
            plan.series << bars;
            plan.reversed = true;
            // The fifth on top keeps the longest bar short of the area's edge: a largest value of
            // 50 gives a maximum of 60, so that bar covers 50 / 60 of the width. With nothing
            // above 0 the maximum is 10, which keeps pointRect from dividing by zero.
            plan.valueMax = largest > 0 ? 1.2 * largest : 10.0;
            break;
        }
        case DocPlotKind::share: {
            Series ring{.name = seriesName(plot, 0, QString()), .shape = Shape::doughnut};
            for (const Point& p : points(plot, 0)) {
                // Only finite values above 0 become segments, which ringOf relies on when it
                // dereferences them. Values 5, 0 and 3 keep the points with index 0 and 2 and a
                // total of 8; colours follow the category index, so a skipped point does not shift
                // those after it.
                if (!finite(p.value) || !(*p.value > 0)) continue;
                ring.points << p;
                ring.colours << shareColour(p.index);
                plan.total += *p.value;
            }
            ring.colour = ink.neutral;
            ring.outline = ink.ring;
            ring.outlineWidth = 1.5;
            plan.series << ring;
            plan.legend = LegendPlace::right;
            // A second loop is needed because each legend text holds a percentage of the total,
            // which is complete only after the first.
            for (const Point& p : ring.points)
                plan.legendItems << LegendItem{shareLegendText(p, plot.unit, plan.total), Shape::doughnut,
                                               shareColour(p.index), QColor()};
            break;
        }
    }
    return plan;
}

Axis valueAxis(const Plan& plan) {
    Axis axis;
    if (plan.valueMax) {
        // The bars' maximum is taken as it stands and only the interval is rounded, so the last
        // tick may lie below the end of the axis: a maximum of 60 with an interval of 25 would
        // have ticks at 0, 25 and 50.
        axis.maximum = *plan.valueMax;
        axis.interval = chart_plot::niceRange(axis.maximum, 5).interval;
    } else {
        double top = 0;
        for (const Series& s : plan.series)
            for (const Point& p : s.points)
                if (finite(p.value)) top = std::max(top, *p.value);
        const auto range = chart_plot::niceRange(top, 5);
        axis.maximum = range.maximum;
        axis.interval = range.interval;
    }
    // An interval of 0 or less would never end the loop, so it yields no ticks. Multiplying by k
    // avoids the drift of repeated adding, and the small tolerance keeps the last tick when
    // rounding lifts it just over the maximum, as 3 * 0.1 comes out slightly above 0.3.
    if (axis.interval > 0)
        for (int k = 0; k * axis.interval <= axis.maximum * (1 + 1e-9); ++k) axis.ticks << k * axis.interval;
    return axis;
}

QString axisLabel(double value) { return Fmt::compact(value); }

double slotCentre(const Plan& plan, int category, const QRectF& area) {
    // At least one slot, so an empty plan does not divide by zero. With four categories over a
    // width of 400, category 1 is centred 1.5 * 100 = 150 from the left; bars count down from the
    // top instead.
    const int n = std::max(1, int(plan.categories.size()));
    if (plan.kind == DocPlotKind::bars) return area.top() + (category + 0.5) * area.height() / n;
    return area.left() + (category + 0.5) * area.width() / n;
}

std::optional<QRectF> pointRect(const Plan& plan, const Axis& axis, int seriesPos, int pointPos, const QRectF& area) {
    if (seriesPos < 0 || seriesPos >= plan.series.size()) return std::nullopt;
    const Series& s = plan.series[seriesPos];
    if (pointPos < 0 || pointPos >= s.points.size()) return std::nullopt;
    const Point& p = s.points[pointPos];
    if (!finite(p.value) || s.shape == Shape::doughnut || !(axis.maximum > 0)) return std::nullopt;
    const int n = std::max(1, int(plan.categories.size()));
    // Negative values are drawn as zero and values over the maximum stop at the edge, so no
    // rectangle leaves the area.
    const double share = std::clamp(std::max(0.0, *p.value) / axis.maximum, 0.0, 1.0);
    switch (s.shape) {
        case Shape::columns: {
            const double slot = area.width() / n;
            const int count = std::max(1, columnSeriesCount(plan));
            // Counts the column series before this one, which gives its place from the left within
            // the slot.
            int place = 0;
            for (int i = 0; i < seriesPos; ++i)
                if (plan.series[i].shape == Shape::columns) ++place;
            const double room = slot * s.width;
            const double segment = room / count;
            const double width = segment * (1 - s.spacing);
            // The outer gap centres the group in its slot, the last term centres the column in its
            // segment. For a slot of 100, two series, width 0.75 and spacing 0.12: room 75,
            // segment 37.5, column 33. The second column of category 0 starts at 12.5 + 37.5 +
            // 2.25 = 52.25.
            const double left = area.left() + p.index * slot + (slot - room) / 2 + place * segment + (segment - width) / 2;
            // y grows downwards, so a higher value means a smaller top; a value of 0 gives a
            // rectangle of no height on the axis line.
            const double top = area.bottom() - share * area.height();
            return QRectF(left, top, width, area.bottom() - top);
        }
        case Shape::bars: {
            const double slot = area.height() / n;
            const double height = slot * s.width;
            // Centres the bar in its row: a slot of 30 with width 0.62 gives a bar of 18.6 with
            // 5.7 free above and below.
            const double top = area.top() + p.index * slot + (slot - height) / 2;
            return QRectF(area.left(), top, share * area.width(), height);
        }
        case Shape::line:
            // The position is the rectangle's top left corner. With no size, contains() is false
            // for it at any point, so callers have to measure the distance to that corner, as
            // hitAt does.
            return QRectF(QPointF(slotCentre(plan, p.index, area), area.bottom() - share * area.height()), QSizeF(0, 0));
        case Shape::doughnut: break;
    }
    return std::nullopt;
}

Ring ringOf(const Plan& plan, const QRectF& area) {
    Ring ring;
    ring.centre = area.center();
    const double m = std::min(area.width(), area.height());
    ring.outer = std::max(0.0, 0.88 * m / 2);
    ring.inner = std::max(0.0, 0.58 * m / 2);
    // Without a total the radii are still filled in but there are no spans, which also keeps the
    // division below from meeting zero.
    if (plan.series.isEmpty() || !(plan.total > 0)) return ring;
    double from = 0;
    for (const Point& p : plan.series.first().points) {
        // Each segment starts where the one before ended. Values 30 and 90 with a total of 120
        // give 0 to 90 and 90 to 360 degrees, and span i belongs to point i of the series.
        const double to = from + *p.value / plan.total * 360;
        ring.spans << std::make_pair(from, to);
        from = to;
    }
    return ring;
}

std::optional<int> hitAt(const Plan& plan, const Axis& axis, const QRectF& area, QPointF at) {
    if (plan.kind == DocPlotKind::share) {
        const Ring ring = ringOf(plan, area);
        const QPointF d = at - ring.centre;
        const double r = std::hypot(d.x(), d.y());
        // The hole and the corners around the ring belong to no segment.
        if (r < ring.inner || r > ring.outer || plan.series.isEmpty()) return std::nullopt;
        // Passing x first and -y second puts zero at the top and turns clockwise, matching
        // ringOf's spans. Right of the centre gives 90; left of it gives -90, which the next step
        // turns into 270.
        double angle = std::atan2(d.x(), -d.y()) * 180 / std::numbers::pi;
        if (angle < 0) angle += 360;
        const Series& s = plan.series.first();
        for (int i = 0; i < ring.spans.size() && i < s.points.size(); ++i)
            if (angle >= ring.spans[i].first && angle < ring.spans[i].second) return s.points[i].index;
        return std::nullopt;
    }
    // The series drawn last stands on top.
    for (int si = int(plan.series.size()) - 1; si >= 0; --si) {
        // In an hourly plot the plan line is therefore tested before the columns, so a position
        // near a line point finds that point even over a column. Within a series the first match
        // wins where the slack of two neighbours overlaps.
        const Series& s = plan.series[si];
        for (int pi = 0; pi < s.points.size(); ++pi) {
            const auto rect = pointRect(plan, axis, si, pi, area);
            if (!rect) continue;
            if (s.shape == Shape::line) {
                // The 8 px count from the points themselves; a place on the stroke midway between
                // two distant points does not match.
                if (QLineF(rect->topLeft(), at).length() <= 8) return s.points[pi].index;
            } else if (rect->adjusted(-4, -4, 4, 4).contains(at)) {
                // The slack also gives a column or bar of value 0, which has no extent along the
                // value axis, a strip 8 px deep to be found by.
                return s.points[pi].index;
            }
        }
    }
    return std::nullopt;
}

}  // namespace qrd::report_plot
