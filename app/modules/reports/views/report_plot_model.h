#pragma once
// What a report plot shows, decided apart from any widget: the points of
// each series, the colours and text styles of the two forms (on screen in the
// theme, on paper in fixed colours), the plot's height, the tooltip's lines,
// and per kind the drawing plan (the series drawn and their order, each
// point's colour, the data labels, the value axis, the doughnut's kept
// points and total, the legend) with the geometry of every drawn point in a
// plot area. ReportPlot draws what this says.
//
//   const report_plot::Plan plan = report_plot::planFor(plot, report_plot::Ink::paper());
//   const report_plot::Axis axis = report_plot::valueAxis(plan);
//   QRectF column = report_plot::pointRect(plan, axis, 0, 3, plotArea);
#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

#include "app/modules/reports/export/report_document.h"
#include "app/theme/app_tokens.h"

namespace qrd::report_plot {

// One drawn point: the category's position and text, the value of the
// series asked for at that position and the band there, each missing where
// the lists stop short.
struct Point {
    int index = 0;
    QString category{};
    std::optional<double> value{};
    std::optional<PlanBand> band{};

    bool operator==(const Point&) const = default;
};

// One point per category, in category order; every value missing when the
// series does not exist.
QList<Point> points(const DocPlot& plot, int seriesIndex);

// The colours and text styles of one form of the plot.
struct Ink {
    QColor strong;      // the hourly plot's plan line
    QColor muted;       // the outline of the plan columns
    QColor rule;        // grid lines, the category axis line
    QColor neutral;     // columns and bars without a band, the series colour
    QColor planFill;    // the plan columns' fill
    QColor ring;        // between doughnut segments
    QColor onPlan, nearPlan, behindPlan;
    TextStyle labelStyle;  // axis labels, legend texts (colour set)
    TextStyle valueStyle;  // data labels, the base of the tooltip's lines (colour set)
    QColor tipFill, tipText;

    // Fixed colours on white, whatever the theme.
    static Ink paper();
    // The theme's: its scheme, its own colours and its small figure style.
    static Ink screen(const ColorScheme& scheme, const AppColors& colours, const AppTextStyles& text);

    // A band's colour; neutral without one.
    QColor band(std::optional<PlanBand> band) const;

    bool operator==(const Ink&) const = default;
};

// The doughnut's nine colours, the same on screen and on paper.
const std::array<QColor, 9>& sharePalette();
// The palette's colour of a category index, wrapping past the ninth.
QColor shareColour(int index);

// The plot's fixed height: bars 30 a category (1 to 14 of them) and 40;
// share 220; hourly and compare 230.
double heightFor(const DocPlot& plot);

// The tooltip's lines of the category at `index`; none outside the categories.
QStringList tipLines(const DocPlot& plot, int index);

enum class Shape { columns, line, bars, doughnut };

// One drawn series. The points are what is drawn, in drawing order: one per
// category, or for the doughnut the kept ones only.
struct Series {
    QString name{};
    Shape shape = Shape::columns;
    QList<Point> points{};
    QList<QColor> colours{};  // one per point
    QStringList labels{};     // the data label of each point; empty: no labels
    QColor colour{};          // the series' own colour (its legend icon)
    QColor outline{};         // none: no visible outline
    double outlineWidth = 0;
    double width = 0;         // of the category slot (columns and bars)
    double spacing = 0;       // between the columns of one slot, of a column's room
    double radius = 0;        // of the end corners
    double lineWidth = 0;     // of the line
    QList<double> dashes{};   // on and off lengths of the line; empty: solid

    bool operator==(const Series&) const = default;
};

enum class LegendPlace { none, bottom, right };

struct LegendItem {
    QString text{};
    Shape icon = Shape::columns;
    QColor colour{};
    QColor outline{};

    bool operator==(const LegendItem&) const = default;
};

struct Plan {
    DocPlotKind kind = DocPlotKind::hourly;
    QStringList categories{};
    QList<Series> series{};                // in drawing order: the first stands behind
    bool reversed = false;                 // the first category at the top (bars)
    std::optional<double> valueMax{};      // the bars' axis maximum; none: automatic
    double total = 0;                      // the doughnut's kept values added up
    LegendPlace legend = LegendPlace::none;
    QList<LegendItem> legendItems{};

    bool operator==(const Plan&) const = default;
};

// What to draw of the plot in the ink.
Plan planFor(const DocPlot& plot, const Ink& ink);

// The value axis: from 0 to its maximum, a label and grid line at every
// tick. The bars' maximum is the plan's; otherwise a round maximum over the
// largest drawn value (0 to 10 when nothing is above 0).
struct Axis {
    double maximum = 10;
    double interval = 5;
    QList<double> ticks{};

    bool operator==(const Axis&) const = default;
};
Axis valueAxis(const Plan& plan);
// A value axis label.
QString axisLabel(double value);

// The legend text of a kept doughnut point.
QString shareLegendText(const Point& point, const QString& unit, double total);

// Where point `pointPos` of drawn series `seriesPos` stands in the plot area:
// a column's or bar's rectangle from the axis to its value, a line point as
// a rectangle of no size at the point; none where the value is missing, and
// none for the doughnut (ringOf places it).
std::optional<QRectF> pointRect(const Plan& plan, const Axis& axis, int seriesPos, int pointPos,
                                const QRectF& plotArea);
// The middle of a category's slot along the category axis.
double slotCentre(const Plan& plan, int category, const QRectF& plotArea);

// The doughnut: its centre, outer and inner radius in the plot area, and the
// angles (degrees clockwise from the top) of each kept point's segment.
struct Ring {
    QPointF centre{};
    double outer = 0;
    double inner = 0;
    QList<std::pair<double, double>> spans{};  // from, to
};
Ring ringOf(const Plan& plan, const QRectF& plotArea);

// The category index of the drawn point under `at`, if any: inside a column
// or bar (4 px of slack), within 8 px of a line point, or on a segment of the
// ring. The category index is the point's own, also for a kept doughnut
// point after a skipped one.
std::optional<int> hitAt(const Plan& plan, const Axis& axis, const QRectF& plotArea, QPointF at);

}  // namespace qrd::report_plot
