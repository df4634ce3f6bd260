/*
 * Works out columns, widths and heights for grids and tiles from plain numbers. A grid's width
 * picks a layout class, and toGrid turns a constant description into a drawable column for that
 * class. The sole static is the summary column list, which is const once built.
 */
#include "app/modules/machine_hours/views/machine_hours_columns.h"

#include <algorithm>
#include <cmath>

#include "app/components/data/grid_widths.h"

namespace qrd {

// NaN, infinity and negative widths count as unbounded and give wide; without the test a negative
// width would come out as phone. The limits belong to the larger class: 600 is narrow, 900 is
// wide.
MhGridWidth::Value MhGridWidth::of(qreal width) {
    if (!std::isfinite(width) || width < 0) return wide;
    if (width < 600) return phone;
    if (width < 900) return narrow;
    return wide;
}

qreal MhColumn::widthIn(MhGridWidth::Value layout) const {
    switch (layout) {
        case MhGridWidth::wide: return wideWidth;
        case MhGridWidth::narrow: return narrowWidth;
        case MhGridWidth::phone: return phoneWidth.value_or(narrowWidth);
    }
    return wideWidth;
}

// A stored width wins outright: neither the layout nor `fit` changes it, even when `fit` is
// larger.
MhGridColumn MhColumn::toGrid(MhGridWidth::Value layout, const GridWidths* widths, std::optional<qreal> fit) const {
    MhGridColumn out{.key = key, .kind = kind};
    const bool shortHeader = layout == MhGridWidth::phone && shortLabel;
    out.header = (shortHeader ? *shortLabel : label).toUpper();
    // A shortened header moves its full name into the tooltip: "ENG AVAIL" explains itself as
    // "Engineering availability: (TH − Eng) ÷ TH, ...".
    if (shortHeader) {
        out.tooltip = help ? label + QStringLiteral(": ") + *help : label;
    } else {
        out.tooltip = help.value_or(QString());
    }
    const auto stored = widths ? (*widths)(key) : std::nullopt;
    if (stored) {
        out.width = *stored;
    } else {
        out.width = widthIn(layout);
        if (fit && *fit > out.width) out.width = *fit;
    }
    out.sortable = layout != MhGridWidth::phone;
    out.alignRight = kind != MhCellKind::label && kind != MhCellKind::check;
    return out;
}

const QList<MhColumn>& mhSummaryColumns() {
    using K = MhCellKind;
    // Values follow MhColumn's field order: wide, narrow and phone width, then short label and
    // help. std::nullopt holds the short label's place where just a help text follows.
    static const QList<MhColumn> columns{
        {"class", "Class", K::label, 196, 156, 94},
        {"machines", "Machines", K::count, 112, 112, 88},
        {"eng", "Engineering availability", K::percent, 144, 144, 76, "Eng avail",
         QStringLiteral("(TH − Eng) ÷ TH, with the hours summed over the class")},
        {"prod", "Production availability", K::percent, 144, 144, 76, "Prod avail",
         QStringLiteral("TAP ÷ TH, with the hours summed over the class")},
        {"util", "Utilisation", K::percent, 136, 136, 80, "Util",
         QStringLiteral("SMR ÷ TAP with a meter, over the machines with a meter")},
        {"meter", "Meter known", K::meterOf, 104, 104, 104, std::nullopt,
         QStringLiteral("Machines with run hours counted, of the machines in the row")},
        {"exceed", "Exceed", K::count, 104, 104, 104, std::nullopt,
         QStringLiteral("Machines whose own Check says EXCEEDS over the whole period")},
        {"th", "TH", K::minutes, 100, 100, 100, std::nullopt,
         QStringLiteral("Total hours, summed over the machines (B12)")},
        {"engh", "Eng h", K::minutes, 96, 96, 96, std::nullopt, QStringLiteral("Engineering stop hours (B6)")},
        {"opsh", "Ops h", K::minutes, 96, 96, 96, std::nullopt,
         QStringLiteral("Operational stop hours, whole-site stops included (B7)")},
        {"tap", "TAP", K::minutes, 100, 100, 100, std::nullopt,
         QStringLiteral("Time available for production: TH − Eng − Ops (B16)")},
        {"tapm", "TAP with a meter", K::minutes, 132, 132, 132, std::nullopt,
         QStringLiteral("TAP of the machines with a meter: Utilisation's base")},
        {"smr", "SMR", K::runTenths, 100, 100, 100, std::nullopt,
         QStringLiteral("Run hours by meter segment, over the machines with a meter (B15)")},
    };
    return columns;
}

int mhGridHeight(int rows) { return rows * 40 + 52 + 10 + 2; }

// Widest name 150.3 with no extra needs 151 + 1 + 45 = 197. With a default of 156, a 1000 px grid
// caps at 400 and gives 197; a 300 px grid caps at 120, so the default 156 stands.
qreal mhNameColumnWidth(const QList<qreal>& nameWidths, qreal defaultWidth, qreal available, qreal extra) {
    qreal widest = 0;
    for (const auto w : nameWidths) widest = std::max(widest, w);
    const qreal room = std::ceil(widest) + 1 + 45 + extra;
    return std::max(defaultWidth, std::min(room, std::max(defaultWidth, 0.4 * available)));
}

// The early return also keeps a count of 0 from becoming a zero divisor. Five tiles at 400 px give
// two per row and (5 + 1) / 2 = 3 rows.
MhTileRows mhTileRows(int count, qreal width) {
    if (count <= 0) return {};
    const int perRow = width >= 600 ? count : 2;
    return {perRow, (count + perRow - 1) / perRow};
}

}  // namespace qrd
