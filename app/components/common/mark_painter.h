#pragma once
// Draws the brand mark at any size, at rest or part-way through its entrance.
#include "app/components/common/mark_geometry.h"

#include <QColor>

class QPainter;

namespace qrd {

struct MarkPainter {
    QColor tileColor;
    QColor bladeColor;
    qreal daySweep = 1;
    qreal nightSweep = 1;
    qreal turnDegrees = 0;  // positive turns clockwise on screen
    qreal tileOpacity = 1;
    qreal tileScale = 1;

    bool operator==(const MarkPainter&) const = default;
    // Any difference repaints.
    bool shouldRepaint(const MarkPainter& old) const { return !(*this == old); }
    // Paints into a square of side `width` at the painter's origin.
    void paint(QPainter& p, qreal width) const;
};

}  // namespace qrd
