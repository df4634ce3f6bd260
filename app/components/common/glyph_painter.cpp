/*
 * Draws each glyph as strokes placed by fractions of a square, so one set of coordinates serves
 * every size. paintGlyph saves and restores the painter around its work, so a caller's pen, brush
 * and hints survive it. GlyphIcon puts the same function in a widget, handing it the widget's
 * whole rectangle and the stored colour, which goes through paintColour at each paint.
 */
#include "app/components/common/glyph_painter.h"
#include "app/components/common/paint_colour.h"

#include <QPainter>
#include <QPainterPath>

namespace qrd {

void paintGlyph(QPainter& p, Glyph g, const QRectF& box, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = std::min(box.width(), box.height());
    // The largest square centred in the box, so a glyph is never stretched: a box 30 by 20 gives s
    // = 20 and a left edge 5 px in, and at(0.2, 0.5) lands on (9, 10).
    const QRectF b(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    auto at = [&](qreal x, qreal y) { return QPointF(b.left() + x * s, b.top() + y * s); };
    // The stroke grows with the glyph, 2.4 px at 24 px, and stays at 1.2 px for sizes of 12 px and
    // below.
    QPen pen(color, std::max<qreal>(1.2, s / 10), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (g) {
    case Glyph::check: {
        QPainterPath path(at(0.2, 0.52));
        path.lineTo(at(0.42, 0.72));
        path.lineTo(at(0.8, 0.3));
        p.drawPath(path);
        break;
    }
    case Glyph::checkCircle: {
        p.drawEllipse(b.adjusted(s * 0.1, s * 0.1, -s * 0.1, -s * 0.1));
        QPainterPath path(at(0.32, 0.52));
        path.lineTo(at(0.45, 0.65));
        path.lineTo(at(0.68, 0.38));
        p.drawPath(path);
        break;
    }
    case Glyph::clock:
        p.drawEllipse(b.adjusted(s * 0.12, s * 0.12, -s * 0.12, -s * 0.12));
        p.drawLine(at(0.5, 0.5), at(0.5, 0.28));
        p.drawLine(at(0.5, 0.5), at(0.66, 0.6));
        break;
    case Glyph::timer:
        // The dial spans 0.22 to 0.90 of the height, which leaves the top free for the short bar
        // at 0.1.
        p.drawEllipse(b.adjusted(s * 0.16, s * 0.22, -s * 0.16, -s * 0.1));
        p.drawLine(at(0.4, 0.1), at(0.6, 0.1));
        p.drawLine(at(0.5, 0.58), at(0.5, 0.4));
        break;
    case Glyph::chevronRight: {
        QPainterPath path(at(0.4, 0.25));
        path.lineTo(at(0.65, 0.5));
        path.lineTo(at(0.4, 0.75));
        p.drawPath(path);
        break;
    }
    case Glyph::info:
        p.drawEllipse(b.adjusted(s * 0.1, s * 0.1, -s * 0.1, -s * 0.1));
        p.drawLine(at(0.5, 0.46), at(0.5, 0.7));
        // The round cap makes this point a dot as wide as the stroke.
        p.drawPoint(at(0.5, 0.32));
        break;
    case Glyph::close:
        p.drawLine(at(0.28, 0.28), at(0.72, 0.72));
        p.drawLine(at(0.72, 0.28), at(0.28, 0.72));
        break;
    case Glyph::arrowUp:
    case Glyph::arrowDown: {
        const bool up = g == Glyph::arrowUp;
        p.drawLine(at(0.5, 0.2), at(0.5, 0.8));
        QPainterPath head(at(0.28, up ? 0.42 : 0.58));
        head.lineTo(at(0.5, up ? 0.2 : 0.8));
        head.lineTo(at(0.72, up ? 0.42 : 0.58));
        p.drawPath(head);
        break;
    }
    case Glyph::arrowForward: {
        p.drawLine(at(0.2, 0.5), at(0.8, 0.5));
        QPainterPath head(at(0.58, 0.28));
        head.lineTo(at(0.8, 0.5));
        head.lineTo(at(0.58, 0.72));
        p.drawPath(head);
        break;
    }
    }
    p.restore();
}

GlyphIcon::GlyphIcon(Glyph g, int size, const QColor& color, QWidget* parent)
    : QWidget(parent), glyph_(g), color_(color) {
    setFixedSize(size, size);
}

void GlyphIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintGlyph(p, glyph_, rect(), paintColour(this, color_));
}

}  // namespace qrd
