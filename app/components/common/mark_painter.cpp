/*
 * Scales the design square to the wanted width, then draws the tile and over it both blades, as
 * far as their sweeps have run. The caller's painter state is saved and restored.
 */
#include "app/components/common/mark_painter.h"

#include <QPainter>

namespace qrd {

void MarkPainter::paint(QPainter& p, qreal width) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(width / MarkGeometry::kSide, width / MarkGeometry::kSide);
    const qreal c = MarkGeometry::kCentre;
    const qreal side = MarkGeometry::kSide * tileScale;
    const qreal radius = MarkGeometry::kTileRadius * tileScale;
    QColor tile = tileColor;
    tile.setAlphaF(tile.alphaF() * std::clamp<qreal>(tileOpacity, 0, 1));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(c - side / 2, c - side / 2, side, side), radius, radius);
    // Turns about the centre, and after the tile is drawn, so just the blades rotate.
    p.translate(c, c);
    p.rotate(turnDegrees);  // Qt's rotation is clockwise on screen too
    p.translate(-c, -c);
    p.setBrush(bladeColor);
    // Below 0.01 the blade is skipped; from 1 up the shared full path saves rebuilding it.
    if (daySweep >= 0.01) {
        p.drawPath(daySweep >= 1 ? MarkGeometry::dayBlade() : MarkGeometry::blade(45, 128, daySweep));
    }
    if (nightSweep >= 0.01) {
        p.drawPath(nightSweep >= 1 ? MarkGeometry::nightBlade() : MarkGeometry::blade(225, -128, nightSweep));
    }
    p.restore();
}

}  // namespace qrd
