/*
 * Computes the blade outlines as closed paths in design units. outer and inner turn an angle into
 * a point on each edge, and blade joins those points with two arcs and two straight sides that lie
 * on rays from the centre.
 */
#include "app/components/common/mark_geometry.h"

#include <QRectF>
#include <QtMath>
#include <cmath>

namespace qrd {

namespace {

// Screen angle (clockwise, degrees) of p seen from c.
qreal screenAngle(QPointF c, QPointF p) { return qRadiansToDegrees(std::atan2(p.y() - c.y(), p.x() - c.x())); }

// Into (-180, 180].
qreal normalised(qreal a) {
    // fmod leaves a value between -360 and 360, so one correction is enough.
    a = std::fmod(a, 360.0);
    if (a <= -180) a += 360;
    if (a > 180) a -= 360;
    return a;
}

}  // namespace

QPointF MarkGeometry::outer(qreal angle) {
    qreal a = qDegreesToRadians(angle);
    return {kCentre + kOuterRadius * std::cos(a), kCentre + kOuterRadius * std::sin(a)};
}

QPointF MarkGeometry::inner(qreal angle, qreal offset) {
    qreal a = qDegreesToRadians(angle);
    qreal oc = offset * std::cos(a);
    // The larger root of the ray and circle equation. For angle 0 and offset 128 it is 128 + 192 =
    // 320, giving x = 832. The root is real for any angle while the offset is smaller than
    // kInnerRadius.
    qreal d = oc + std::sqrt(oc * oc - offset * offset + kInnerRadius * kInnerRadius);
    return {kCentre + d * std::cos(a), kCentre + d * std::sin(a)};
}

QPainterPath MarkGeometry::blade(qreal start, qreal offset, qreal sweep) {
    const qreal end = start + kBladeSpan * sweep;
    QPainterPath path(outer(start));
    // Clockwise on screen is a negative sweep for Qt.
    const QRectF outerBox(kCentre - kOuterRadius, kCentre - kOuterRadius, 2 * kOuterRadius,
                          2 * kOuterRadius);
    path.arcTo(outerBox, -start, -kBladeSpan * sweep);
    const QPointF from = inner(end, offset);
    const QPointF to = inner(start, offset);
    path.lineTo(from);
    const QPointF c(kCentre + offset, kCentre);
    const QRectF innerBox(c.x() - kInnerRadius, c.y() - kInnerRadius, 2 * kInnerRadius,
                          2 * kInnerRadius);
    // Counter-clockwise on screen, the shorter way: screen angles fall, Qt's rise.
    const qreal a0 = screenAngle(c, from);
    const qreal a1 = screenAngle(c, to);
    // For the day blade a1 - a0 is about 248 degrees, which becomes -112; unnormalised, the arc
    // would run the long way round.
    path.arcTo(innerBox, -a0, -normalised(a1 - a0));
    path.closeSubpath();
    return path;
}

const QPainterPath& MarkGeometry::dayBlade() {
    static const QPainterPath p = blade(45, 128);
    return p;
}

const QPainterPath& MarkGeometry::nightBlade() {
    static const QPainterPath p = blade(225, -128);
    return p;
}

}  // namespace qrd
