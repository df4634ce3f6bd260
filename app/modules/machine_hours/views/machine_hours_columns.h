#pragma once
// The column kit the summary and availability grids share: what a cell
// holds, the grid's layout class by its width, the constant column
// descriptions and their conversion into what the data grid draws, and the
// grid geometry. No widgets.
#include <QList>
#include <QString>
#include <optional>

namespace qrd {

class GridWidths;

// What a grid cell holds.
enum class MhCellKind { label, count, percent, meterOf, minutes, runTenths, reading, check };

// The layout class of a grid, from the width offered to it.
struct MhGridWidth {
    enum Value { wide, narrow, phone };
    // Under 600 phone, under 900 narrow, else (and unbounded) wide.
    static Value of(qreal width);
};

// A column as the data grid takes it.
struct MhGridColumn {
    QString key{};
    QString header{};   // upper-cased
    QString tooltip{};  // empty for none
    qreal width = 0;
    bool sortable = true;
    bool alignRight = true;
    MhCellKind kind = MhCellKind::label;  // what the cells draw

    bool operator==(const MhGridColumn&) const = default;
};

// A constant column description.
struct MhColumn {
    QString key{};
    QString label{};
    MhCellKind kind = MhCellKind::label;
    qreal wideWidth = 0;
    qreal narrowWidth = 0;
    std::optional<qreal> phoneWidth{};
    std::optional<QString> shortLabel{};
    std::optional<QString> help{};

    qreal widthIn(MhGridWidth::Value layout) const;
    // The header (the short label on phones), its tooltip, the width the user
    // dragged it to or the layout's (raised to `fit`), and no sorting on phones.
    MhGridColumn toGrid(MhGridWidth::Value layout, const GridWidths* widths,
                        std::optional<qreal> fit = std::nullopt) const;
};

// The 13 columns of the summary grid.
const QList<MhColumn>& mhSummaryColumns();

// The height that shows every row without scrolling inside the grid:
// rows × 40 + the 52 px header + 10 + 2.
int mhGridHeight(int rows);

// The width of a machine-name column from the measured name widths: room for
// the widest name, never below the default, never above 40 % of the grid
// unless the default is.
qreal mhNameColumnWidth(const QList<qreal>& nameWidths, qreal defaultWidth, qreal available, qreal extra);

// How MhTiles lays out `count` tiles at `width`: tiles per row (all from 600
// px, else two) and the number of rows; a short last row keeps empty slots.
struct MhTileRows {
    int perRow = 0;
    int rows = 0;
    bool operator==(const MhTileRows&) const = default;
};
MhTileRows mhTileRows(int count, qreal width);

}  // namespace qrd
