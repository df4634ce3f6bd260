#pragma once
// The brand mark on its 1024 x 1024 design square: a rounded tile with two
// curved blades. Angles are in degrees from the positive x axis towards the
// positive y axis, that is clockwise on screen where y grows downwards; Qt's
// arcs count the other way, which the path builder accounts for.
#include <QPainterPath>
#include <QPointF>

namespace qrd {

struct MarkGeometry {
    static constexpr qreal kSide = 1024;
    static constexpr qreal kCentre = 512;
    static constexpr qreal kOuterRadius = 416;
    static constexpr qreal kInnerRadius = 192;
    static constexpr qreal kBladeSpan = 150;
    static constexpr qreal kTileRadius = 288;

    static QPointF outer(qreal angle);
    // The far crossing of the ray from the centre with the circle of radius
    // 192 around (512 + offset, 512).
    static QPointF inner(qreal angle, qreal offset);
    static QPainterPath blade(qreal start, qreal offset, qreal sweep = 1);
    static const QPainterPath& dayBlade();    // blade(45, 128), built once
    static const QPainterPath& nightBlade();  // blade(225, -128), built once
};

}  // namespace qrd
