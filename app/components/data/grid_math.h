#pragma once
// Geometry and texts of the grid helpers, free of widgets.
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace qrd::grid {

inline constexpr int kRowHeight = 40;
inline constexpr int kHeaderHeight = 38;
inline constexpr int kTallHeaderHeight = 52;
inline constexpr int kSkeletonMaxRows = 8;
inline constexpr int kNarrowWidth = 600;
inline constexpr std::array<qreal, 6> kSkeletonFactors{0.62, 0.40, 0.78, 0.50, 0.70, 0.34};

// "--" stands in for an empty cell.
QString cellText(const QString& text);

// Placeholder rows that fit under the header band; 8 in an unbounded height
// (negative or infinite).
int skeletonRows(qreal height);
// Placeholder columns: at most 3 below 600 px of width.
int skeletonColumns(int columns, qreal width);
// Width factor of the bar in column c of line j (line 0 is the header band).
qreal skeletonFactor(int line, int column);
// The first column takes two shares of the width, each other column one.
QList<qreal> skeletonColumnWidths(int columns, qreal width);

struct ChipOverflowPlan {
    bool empty = false;      // show the empty-list text
    QStringList chips;       // shown as chips, each its own tooltip
    QString moreLabel;       // "+N", empty when nothing is left over
    QString moreTooltip;     // the rest, one per line
};
ChipOverflowPlan chipOverflow(const QStringList& texts, int shown);

// The bulk bar puts its actions on the same row from 600 px inside it.
inline bool bulkBarOnOneRow(qreal innerWidth) { return innerWidth >= kNarrowWidth; }
QString bulkBarText(int selected);

// Bottom-edge x of each hatch line in a W x H area: -H, -H + 7, ... below W.
QList<qreal> hatchStarts(qreal width, qreal height);

// New horizontal offset for a Shift+wheel step, or nothing when the event is
// ignored (no Shift, nothing to scroll, no vertical delta).
std::optional<qreal> sidewaysOffset(bool shift, qreal offset, qreal maxOffset, qreal deltaY);

enum class VarianceSign { zero, negative, positive };
VarianceSign varianceSign(double value);

}  // namespace qrd::grid
