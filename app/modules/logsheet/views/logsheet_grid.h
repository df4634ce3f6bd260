#pragma once
// The hour grid of a loading unit's card: one row per truck (and a few
// summary rows), one column per hour of the shift, the row names on the left
// and the shift totals on the right. The name and totals columns stay put
// while the hour cells scroll sideways together (Shift+wheel too); a compact
// grid too narrow for every hour shows only the selected hour's column under
// an hour strip.
//
//   GridRow head;  head.header = true;  head.focus = 3;  head.cells = ...;
//   auto* grid = new StickyGrid(GridMetrics::of(FormFactor::desktop), {head, truckRow}, {});
//
// Everything here measures the page it sits on, never the window: the page
// hands its form factor down.
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/components/common/keyboard_return.h"
#include "app/core/breakpoints.h"

class QScrollArea;
class QPainter;

namespace qrd {

// The widths and heights of the hour grid, in logical pixels.
struct GridMetrics {
    bool compact = false;
    int nameWidth = 0;
    int hourWidth = 0;
    int liveWidth = 0;
    int loadsWidth = 0;
    int bcmWidth = 0;  // 0 hides the BCM column
    int rowHeight = 0;
    int headerHeight = 0;
    int minusWidth = 0;
    int countWidth = 0;
    int plusWidth = 0;

    // The desktop set on the desktop form factor, the compact set otherwise.
    static const GridMetrics& of(FormFactor pageForm);
    static const GridMetrics& desktop();
    static const GridMetrics& compactSet();
    int totalsWidth() const { return loadsWidth + (bcmWidth > 0 ? bcmWidth : 0); }
    bool operator==(const GridMetrics&) const = default;
};

// The grid's arithmetic, free of widgets.
namespace grid_layout {

enum class Form { scrolling, single };

// Whether `focus` names one of `cells` columns.
constexpr bool hasLive(int cells, int focus) { return focus >= 0 && focus < cells; }
// The hour cells' width: every hour column, the live one wider.
int contentWidth(const GridMetrics& m, int cells, int focus);
// The scrolling form unless the grid is compact, has a live column and the
// offered width (none: unbounded) leaves too little room for every hour.
Form formFor(const GridMetrics& m, int cells, int focus, std::optional<int> offered);
// The single-column form's name column: what the live column (at its own
// width, which holds its controls) and the totals leave, never less than
// nameWidth, so the names and their factor line read whole on a phone.
int singleNameWidth(const GridMetrics& m, int offered);
// The name column of a grid in `form` on the offered width (none:
// unbounded): the single form's as above; the scrolling form's takes
// whatever every hour and the totals leave, never less than nameWidth, so a
// grid wider than its hours shows whole names rather than an empty band
// before the totals.
int nameWidthFor(const GridMetrics& m, Form form, int cells, int focus, std::optional<int> offered);
// Where the sideways scroll lands so that the live column ends at the right
// edge; none when it stays (the same focus as last time, or all fits).
std::optional<int> landingOffset(const GridMetrics& m, int cells, int focus, int visible,
                                 std::optional<int> remembered);
// The column a tap at x falls in (walking the widths from the left), none
// beyond the last.
std::optional<int> columnAt(double x, const QList<int>& widths);
// The column widths of a row of cells.
QList<int> columnWidths(const GridMetrics& m, int cells, int focus);
// A card's width on a page of this width: the desktop page gives 404 to its
// side panel and insets, the compact page 24 to its insets.
int cardWidth(int pageWidth, FormFactor pageForm);
// How many hour columns fit a card of this width (1 to 12): the skeleton's.
int hourColumnsThatFit(const GridMetrics& m, int cardWidth);

}  // namespace grid_layout

// One row of the grid. The parts are made on demand (the grid makes them
// again when it changes form), so they are makers rather than widgets.
struct GridRow {
    using Make = std::function<QWidget*()>;
    // Puts what a part shows now into the part already on screen (the widget
    // the part's make gave earlier, or none): true when it took it, false
    // when the part must be made again.
    using Take = std::function<bool(QWidget*)>;
    int focus = -1;  // the selected hour's column; outside the cells: none
    Make name;
    QList<Make> cells;
    Make loadsTotal;
    Make bcmTotal;
    bool header = false;
    bool emphasis = false;  // a total row: strong top rule, raised background
    bool shaded = false;    // a secondary row: raised background
    bool selected = false;  // the selected truck's row: selection tint
    std::function<void()> onTap;
    std::function<void(int)> onTapCell;
    double extraHeight = 0;
    // What each part shows, so that a grid given new rows keeps the parts
    // whose key did not change (StickyGrid::setRows). key names the row and
    // its frame (height, tint, rules); an empty key: the grid is built anew.
    QString key;
    QString nameKey;
    QStringList cellKeys;  // one a cell
    QString loadsKey;
    QString bcmKey;
    // Optional: a part whose key changed is first offered to its take (one a
    // cell, or none), and made again only when the take declines.
    QList<Take> cellTakes;
    Take loadsTake;
    Take bcmTake;

    int height(const GridMetrics& m) const;
    // The row frame around one part, so the three parts of a row line up as
    // one band: height, background, top rule, and the row's tap.
    QWidget* part(const GridMetrics& m, QWidget* child, bool mapsCells = false) const;
    QWidget* namePart(const GridMetrics& m, std::optional<int> width = std::nullopt) const;
    QWidget* totalsPart(const GridMetrics& m) const;
    // single: the live cell alone, stretched, without the tap mapping.
    QWidget* cellsPart(const GridMetrics& m, bool single) const;
    // A tap at x in the cells part: the row's tap on the live column or
    // beyond the last, the cell action on any other column.
    void tapCellsAt(const GridMetrics& m, double x) const;
};

class StickyGrid : public QWidget {
    Q_OBJECT
public:
    // rows: never empty; the first is the header and gives the focus.
    StickyGrid(GridMetrics metrics, QList<GridRow> rows, GridRow::Make hourStrip = {}, QWidget* parent = nullptr);

    grid_layout::Form form() const { return form_; }
    const GridMetrics& metrics() const { return metrics_; }
    // The width the name column has now.
    int nameWidth() const { return nameWidth_; }
    // The sideways scroll of the hour cells (none in the single-column form).
    QScrollArea* cellsArea() const { return cellsArea_; }
    // The focus the grid last landed on.
    std::optional<int> landedOn() const { return landed_; }
    // Lays the grid out for a width now (tests; a resize does the same).
    void arrangeFor(int width);
    // Takes new rows: when every row keeps its key (and the cells their
    // count and focus), only the parts whose key changed are made again and
    // put in place, the keyboard staying on the control of the same name;
    // otherwise the grid is built anew. The strip is made again when its key
    // changed. Returns whether the grid kept its parts.
    bool setRows(QList<GridRow> rows, GridRow::Make hourStrip = {}, const QString& stripKey = {});
    // The key of the strip the grid was made with.
    void setStripKey(const QString& key) { stripKey_ = key; }
    // The parts made since the grid was built (tests: what a change cost).
    int partsMade() const { return partsMade_; }
    // The parts that took a change in place since the grid was built.
    int partsTaken() const { return partsTaken_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void build(grid_layout::Form form, int width);
    void land(int visible);
    // Gives every row's name box the width (the parts stay).
    void setNameWidth(int width);
    bool keepsShape(const QList<GridRow>& rows) const;

    // Where each row's parts sit: the frames and the holders whose one child
    // is the part.
    struct Placed {
        QWidget* nameFrame = nullptr;
        QWidget* name = nullptr;
        QWidget* cellsFrame = nullptr;
        QList<QWidget*> cells;  // the single form: the live cell's holder alone
        QWidget* totalsFrame = nullptr;
        QWidget* loads = nullptr;
        QWidget* bcm = nullptr;
    };

    GridMetrics metrics_;
    QList<GridRow> rows_;
    QList<Placed> placed_;
    GridRow::Make hourStrip_;
    QString stripKey_;
    QPointer<QWidget> strip_;
    int partsMade_ = 0;
    int partsTaken_ = 0;
    grid_layout::Form form_ = grid_layout::Form::scrolling;
    bool built_ = false;
    int builtWidth_ = -1;
    int nameWidth_ = 0;
    QPointer<QWidget> body_;
    QScrollArea* cellsArea_ = nullptr;
    std::optional<int> landed_;
};

// Shows a widget just put in a shown layout now (a layout would show it on
// the next turn), unless it was hidden on purpose.
void showPlaced(QWidget* widget);
// Retires a part that `fresh` took the place of: the keyboard goes to the
// control of the same name in `fresh` when the old part held it, and the old
// part is deleted at once (no search finds it). Never from inside one of the
// old part's own handlers.
void retirePart(QWidget* old, QWidget* fresh);

// A rounded (16 px) dashed outline: dashes 5 long every 9, 1 px wide.
class DashedBorder {
public:
    explicit DashedBorder(QColor color) : color_(std::move(color)) {}
    const QColor& color() const { return color_; }
    void paint(QPainter& painter, const QSizeF& size) const;
    bool shouldRepaint(const DashedBorder& old) const { return old.color_ != color_; }

private:
    QColor color_;
};

}  // namespace qrd
