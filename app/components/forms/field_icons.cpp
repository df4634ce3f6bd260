/*
 * Turns a FieldIcon value into strokes and fills on a caller's painter. One function maps a
 * 24-unit square onto the target box, sets a shared round pen with no brush, and then draws the
 * chosen shape in the coordinates of that square. Shapes with solid parts change the pen and brush
 * for themselves. The widget at the end keeps an icon, a size and an optional colour and calls the
 * same function whenever it paints, so a new colour needs only a repaint.
 */
#include "app/components/forms/field_icons.h"
#include "app/components/common/paint_colour.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

namespace qrd {

// The painter is borrowed: its state is saved first and restored after the switch, so a case may
// leave the pen and brush changed when it breaks. A case that returned early would skip the
// restore and leave the caller drawing in the scaled coordinates.
void paintFieldIcon(QPainter& p, FieldIcon icon, const QRectF& box, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Every icon is drawn on a 24-unit square scaled into the box.
    const double side = std::min(box.width(), box.height());
    // Centres the square in a box that is not square: in a box of 40 by 20 the side is 20, so the
    // origin moves 10 to the right and 0 down.
    p.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    p.scale(side / 24.0, side / 24.0);
    // The width is in icon units and scales with the box: in a 19 px box it comes to 2 * 19 / 24,
    // about 1.6 px. Round caps reach 1 unit past the ends of each open line, which the coordinates
    // below have to allow for.
    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (icon) {
    case FieldIcon::event: {
        p.drawRoundedRect(QRectF(3.5, 5, 17, 15.5), 2, 2);
        p.drawLine(QPointF(3.5, 10), QPointF(20.5, 10));
        p.drawLine(QPointF(8, 3), QPointF(8, 6.5));
        p.drawLine(QPointF(16, 3), QPointF(16, 6.5));
        // Without a pen the square stays 4 units wide; the pen would add 1 unit on every side.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRect(QRectF(13, 13.5, 4, 4));
        break;
    }
    case FieldIcon::schedule:
        p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
        p.drawPolyline(QPolygonF{QPointF(12, 7), QPointF(12, 12), QPointF(15.5, 14.5)});
        break;
    case FieldIcon::expandMore:
    case FieldIcon::keyboardArrowDown:
        p.drawPolyline(QPolygonF{QPointF(7, 9.5), QPointF(12, 14.5), QPointF(17, 9.5)});
        break;
    case FieldIcon::chevronLeft:
        p.drawPolyline(QPolygonF{QPointF(14.5, 7), QPointF(9.5, 12), QPointF(14.5, 17)});
        break;
    case FieldIcon::chevronRight:
        p.drawPolyline(QPolygonF{QPointF(9.5, 7), QPointF(14.5, 12), QPointF(9.5, 17)});
        break;
    case FieldIcon::search:
        p.drawEllipse(QPointF(10, 10), 6, 6);
        // The ring's edge on the diagonal lies at 10 + 6 * 0.707, about 14.2, so the handle starts
        // on the ring's stroke.
        p.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
        break;
    case FieldIcon::check:
        p.drawPolyline(QPolygonF{QPointF(5, 12.5), QPointF(9.5, 17), QPointF(19, 7.5)});
        break;
    case FieldIcon::tune:
        p.drawLine(QPointF(4, 7), QPointF(20, 7));
        p.drawLine(QPointF(4, 12), QPointF(20, 12));
        p.drawLine(QPointF(4, 17), QPointF(20, 17));
        // The lines are drawn before the knobs so that the filled discs cover them. The pen stays
        // on, which makes each knob 3 units in radius instead of 2.
        p.setBrush(color);
        p.drawEllipse(QPointF(15, 7), 2, 2);
        p.drawEllipse(QPointF(8, 12), 2, 2);
        p.drawEllipse(QPointF(13, 17), 2, 2);
        break;
    case FieldIcon::pauseCircle: {
        QPainterPath disc;
        disc.addEllipse(QPointF(12, 12), 10, 10);
        disc.addRect(QRectF(8.5, 7.5, 2.5, 9));
        disc.addRect(QRectF(13, 7.5, 2.5, 9));
        // Points inside a bar are enclosed twice, by the disc and by the rectangle, so the
        // odd-even rule leaves them unfilled. The bars are holes that show whatever lies behind
        // the icon, and need no background colour.
        disc.setFillRule(Qt::OddEvenFill);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(disc);
        break;
    }
    case FieldIcon::playArrow:
        p.setBrush(color);
        p.drawPolygon(QPolygonF{QPointF(8, 5.5), QPointF(18.5, 12), QPointF(8, 18.5)});
        break;
    case FieldIcon::helpOutline: {
        p.drawEllipse(QPointF(12, 12), 9, 9);
        QPainterPath q;
        q.moveTo(9.3, 9.6);
        q.cubicTo(9.3, 6.2, 14.9, 6.2, 14.9, 9.6);
        q.cubicTo(14.9, 11.6, 12, 11.8, 12, 14);
        p.drawPath(q);
        // The dot goes without the pen to keep it apart from the hook: its top is at 17.2 - 1.2 =
        // 16, while the hook's round cap ends at 15.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 17.2), 1.2, 1.2);
        break;
    }
    case FieldIcon::place: {
        QPainterPath drop;
        drop.moveTo(12, 21);
        drop.cubicTo(7, 15.5, 5.5, 12.5, 5.5, 9.5);
        drop.cubicTo(5.5, 5.8, 8.4, 3, 12, 3);
        drop.cubicTo(15.6, 3, 18.5, 5.8, 18.5, 9.5);
        drop.cubicTo(18.5, 12.5, 17, 15.5, 12, 21);
        p.drawPath(drop);
        p.drawEllipse(QPointF(12, 9.5), 2.4, 2.4);
        break;
    }
    case FieldIcon::tag: {
        p.drawPolygon(QPolygonF{QPointF(3.5, 3.5), QPointF(11.5, 3.5), QPointF(20.5, 12.5), QPointF(12.5, 20.5),
                                QPointF(3.5, 11.5)});
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(8, 8), 1.6, 1.6);
        break;
    }
    case FieldIcon::numbers:
        p.drawLine(QPointF(10, 4), QPointF(8, 20));
        p.drawLine(QPointF(16, 4), QPointF(14, 20));
        p.drawLine(QPointF(4.5, 9), QPointF(19.5, 9));
        p.drawLine(QPointF(4.5, 15), QPointF(19.5, 15));
        break;
    case FieldIcon::pin:
        p.drawRoundedRect(QRectF(2.5, 7, 19, 10), 2, 2);
        p.drawLine(QPointF(6.5, 12), QPointF(10, 12));
        p.drawLine(QPointF(13, 12), QPointF(17.5, 12));
        break;
    case FieldIcon::ruler:
        p.drawRoundedRect(QRectF(2.5, 8, 19, 8), 1.5, 1.5);
        // The ticks hang from the top edge at y = 8. The second and fourth are the long ones; the
        // exact comparison works because x holds the same literals, so a moved tick must be
        // changed in both places.
        for (double x : {6.5, 10.5, 14.5, 18.0}) p.drawLine(QPointF(x, 8), QPointF(x, x == 10.5 || x == 18.0 ? 12.5 : 11));
        break;
    case FieldIcon::speed: {
        // drawArc counts in sixteenths of a degree, anticlockwise from three o'clock, so this is
        // the upper half of a circle around (12, 14), the point where the needle starts.
        p.drawArc(QRectF(3, 5, 18, 18), 0, 180 * 16);
        p.drawLine(QPointF(3, 14), QPointF(21, 14));
        p.drawLine(QPointF(12, 14), QPointF(16.5, 8.5));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 14), 1.6, 1.6);
        break;
    }
    case FieldIcon::calculator:
        p.drawRoundedRect(QRectF(5, 2.5, 14, 19), 2, 2);
        p.drawRect(QRectF(8, 5.5, 8, 3.5));
        // The pen has to go before the keys are drawn: they sit 3 units apart across, and a radius
        // of 1.1 plus 1 for the pen would make neighbours overlap.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        for (double y : {12.5, 17.0})
            for (double x : {9.0, 12.0, 15.0}) p.drawEllipse(QPointF(x, y), 1.1, 1.1);
        break;
    case FieldIcon::hourglass: {
        p.drawLine(QPointF(6, 3), QPointF(18, 3));
        p.drawLine(QPointF(6, 21), QPointF(18, 21));
        QPainterPath glass;
        glass.moveTo(7.5, 3);
        glass.cubicTo(7.5, 9, 12, 9.5, 12, 12);
        glass.cubicTo(12, 14.5, 7.5, 15, 7.5, 21);
        // A second moveTo starts a separate subpath, so the two sides are not joined along the
        // bottom. Both pass through (12, 12), which forms the neck.
        glass.moveTo(16.5, 3);
        glass.cubicTo(16.5, 9, 12, 9.5, 12, 12);
        glass.cubicTo(12, 14.5, 16.5, 15, 16.5, 21);
        p.drawPath(glass);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPolygon(QPolygonF{QPointF(9, 20), QPointF(12, 16.5), QPointF(15, 20)});
        break;
    }
    case FieldIcon::badge:
        p.drawRoundedRect(QRectF(3.5, 6, 17, 13.5), 2, 2);
        p.drawLine(QPointF(9.5, 3.5), QPointF(14.5, 3.5));
        p.drawLine(QPointF(12, 3.5), QPointF(12, 6));
        p.drawEllipse(QPointF(9, 11.5), 2, 2);
        p.drawLine(QPointF(6, 16.5), QPointF(12, 16.5));
        p.drawLine(QPointF(14.5, 11), QPointF(17.5, 11));
        p.drawLine(QPointF(14.5, 14.5), QPointF(17.5, 14.5));
        break;
    case FieldIcon::cake:
        p.drawRoundedRect(QRectF(4, 12, 16, 8.5), 1.5, 1.5);
        p.drawLine(QPointF(12, 8), QPointF(12, 12));
        p.drawLine(QPointF(3, 20.5), QPointF(21, 20.5));
        {
            // The braces end the lifetime of the paths before the next case label; C++ does not
            // allow a switch to jump past their initialisation.
            QPainterPath icing;
            icing.moveTo(4, 15.5);
            icing.cubicTo(6, 17.5, 8, 17.5, 10, 15.5);
            icing.cubicTo(12, 17.5, 14, 17.5, 16, 15.5);
            icing.cubicTo(17.5, 17, 19, 17, 20, 15.5);
            p.drawPath(icing);
            QPainterPath flame;
            flame.moveTo(12, 3);
            flame.cubicTo(14, 5, 13.6, 6.6, 12, 6.6);
            flame.cubicTo(10.4, 6.6, 10, 5, 12, 3);
            // Set only after the icing is drawn: a brush would fill the open wave as if its ends
            // were joined.
            p.setBrush(color);
            p.drawPath(flame);
        }
        break;
    case FieldIcon::alternateEmail: {
        p.drawEllipse(QPointF(12, 12), 3.6, 3.6);
        QPainterPath ring;
        ring.moveTo(15.6, 9);
        ring.lineTo(15.6, 13.5);
        ring.cubicTo(15.6, 16.5, 20.5, 16.5, 20.5, 12);
        // The arc begins at (20.5, 12), exactly where the curve before it ended, so no connecting
        // line appears. It runs 270 degrees anticlockwise over the top and the left to (12, 20.5).
        ring.arcTo(QRectF(3.5, 3.5, 17, 17), 0, 270);
        ring.lineTo(16.5, 20.5);
        p.drawPath(ring);
        break;
    }
    case FieldIcon::phone: {
        QPainterPath handset;
        handset.moveTo(6.5, 3.5);
        handset.lineTo(9.5, 3.5);
        handset.lineTo(11, 8);
        handset.lineTo(8.8, 9.6);
        handset.cubicTo(9.8, 11.8, 12.2, 14.2, 14.4, 15.2);
        handset.lineTo(16, 13);
        handset.lineTo(20.5, 14.5);
        handset.lineTo(20.5, 17.5);
        handset.cubicTo(20.5, 19.2, 19.2, 20.5, 17.5, 20.5);
        handset.cubicTo(10, 20.5, 3.5, 14, 3.5, 6.5);
        handset.cubicTo(3.5, 4.8, 4.8, 3.5, 6.5, 3.5);
        p.drawPath(handset);
        break;
    }
    case FieldIcon::publicGlobe:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawEllipse(QPointF(12, 12), 4, 9);
        p.drawLine(QPointF(3, 12), QPointF(21, 12));
        p.drawLine(QPointF(5, 7.5), QPointF(19, 7.5));
        p.drawLine(QPointF(5, 16.5), QPointF(19, 16.5));
        break;
    case FieldIcon::sun:
        p.drawEllipse(QPointF(12, 12), 4, 4);
        for (int i = 0; i < 8; ++i) {
            // Steps of 45 degrees. Each ray runs from radius 7 to 9.5, which leaves a gap of 1
            // unit to the disc once both strokes are counted (7 - 1 against 4 + 1).
            const double a = i * std::numbers::pi / 4;
            p.drawLine(QPointF(12 + 7 * std::cos(a), 12 + 7 * std::sin(a)), QPointF(12 + 9.5 * std::cos(a), 12 + 9.5 * std::sin(a)));
        }
        break;
    case FieldIcon::moon: {
        QPainterPath disc;
        disc.addEllipse(QPointF(12, 12), 8.5, 8.5);
        QPainterPath bite;
        bite.addEllipse(QPointF(16.5, 8.5), 7, 7);
        // The second circle sticks out past the first at the upper right, so subtracting it opens
        // that side and leaves a crescent. Drawing both circles would show the whole outlines
        // instead.
        p.drawPath(disc.subtracted(bite));
        break;
    }
    case FieldIcon::brightnessAuto: {
        p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
        QPainterPath half;
        half.moveTo(12, 3.5);
        // A negative sweep runs clockwise, from the top through the right to the bottom; closing
        // the subpath adds the straight edge, so the right half is filled.
        half.arcTo(QRectF(3.5, 3.5, 17, 17), 90, -180);
        half.closeSubpath();
        p.save();
        p.setBrush(color);
        p.drawPath(half);
        p.restore();
        break;
    }
    case FieldIcon::allInclusive: {
        QPainterPath loop;
        loop.moveTo(12, 12);
        loop.cubicTo(9.5, 8, 4, 8, 4, 12);
        loop.cubicTo(4, 16, 9.5, 16, 12, 12);
        // The curve leaves the centre in the direction in which the left loop arrived, (2.5, -4),
        // so the crossing has no kink.
        loop.cubicTo(14.5, 8, 20, 8, 20, 12);
        loop.cubicTo(20, 16, 14.5, 16, 12, 12);
        p.drawPath(loop);
        break;
    }
    }
    p.restore();
}

FieldIconView::FieldIconView(FieldIcon icon, int size, std::optional<QColor> color, QWidget* parent)
    : QWidget(parent), icon_(icon), size_(size), color_(std::move(color)) {
    // The fixed size stops a layout from stretching the icon.
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

// Passing no value returns the icon to the palette's text colour.
void FieldIconView::setColor(std::optional<QColor> color) {
    color_ = std::move(color);
    update();
}

// The fallback colour is read from the palette at each paint, so a changed palette shows at the
// next repaint without a call to setColor.
void FieldIconView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintFieldIcon(p, icon_, QRectF(rect()), color_ ? paintColour(this, *color_) : palette().color(QPalette::WindowText));
}

}  // namespace qrd
