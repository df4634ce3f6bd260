/*
 * Draws the sign-in icons as vector strokes and offers them in two forms, a QIcon and a widget.
 * Both go through paintAuthGlyph(), whose coordinates are fractions of the side length, so one
 * drawing serves any size. The icon is a fixed picture in the colour it was made with, while the
 * widget keeps kind and colour and draws again at each paint.
 */
#include "app/components/auth/auth_glyph.h"
#include "app/components/common/paint_colour.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace qrd {

void paintAuthGlyph(QPainter& p, AuthGlyphKind kind, qreal s, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A twelfth of the size, but at least 1.2 so small glyphs stay readable: size 12 gives 1.2
    // instead of 1, size 24 gives 2.
    const qreal w = std::max<qreal>(1.2, s / 12.0);
    QPen pen(color, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF box(s * 0.1, s * 0.1, s * 0.8, s * 0.8);
    // Two mirrored curves between the corners at 0.06 and 0.94, with the pupil in the middle; both
    // visibility glyphs share it.
    auto eye = [&] {
        QPainterPath path;
        path.moveTo(s * 0.06, s * 0.5);
        path.quadTo(s * 0.5, s * 0.08, s * 0.94, s * 0.5);
        path.quadTo(s * 0.5, s * 0.92, s * 0.06, s * 0.5);
        p.drawPath(path);
        p.drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.13, s * 0.13);
    };
    switch (kind) {
    case AuthGlyphKind::email: {
        p.drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.16, s * 0.16);
        QPainterPath path;
        path.moveTo(s * 0.66, s * 0.36);
        path.lineTo(s * 0.66, s * 0.58);
        path.quadTo(s * 0.66, s * 0.7, s * 0.77, s * 0.7);
        path.quadTo(s * 0.9, s * 0.7, s * 0.9, s * 0.5);
        // The arc starts at 0 degrees, the point (0.9, 0.5) where the curve above ends, so no
        // joining line appears. It runs 300 degrees anticlockwise and leaves the gap at the lower
        // right.
        path.arcTo(QRectF(s * 0.1, s * 0.1, s * 0.8, s * 0.8), 0, 300);
        p.drawPath(path);
        break;
    }
    case AuthGlyphKind::lock:
        p.drawRoundedRect(QRectF(s * 0.2, s * 0.44, s * 0.6, s * 0.44), s * 0.08, s * 0.08);
        // drawArc counts in sixteenths of a degree, unlike arcTo above. The half circle ends at
        // height 0.39, where the two legs take over down to the body at 0.44.
        p.drawArc(QRectF(s * 0.32, s * 0.14, s * 0.36, s * 0.5), 0, 180 * 16);
        p.drawLine(QPointF(s * 0.32, s * 0.39), QPointF(s * 0.32, s * 0.44));
        p.drawLine(QPointF(s * 0.68, s * 0.39), QPointF(s * 0.68, s * 0.44));
        break;
    case AuthGlyphKind::visibility:
        eye();
        break;
    case AuthGlyphKind::visibilityOff:
        eye();
        p.drawLine(QPointF(s * 0.14, s * 0.14), QPointF(s * 0.86, s * 0.86));
        break;
    case AuthGlyphKind::arrowBack:
        p.drawLine(QPointF(s * 0.18, s * 0.5), QPointF(s * 0.84, s * 0.5));
        p.drawLine(QPointF(s * 0.18, s * 0.5), QPointF(s * 0.46, s * 0.22));
        p.drawLine(QPointF(s * 0.18, s * 0.5), QPointF(s * 0.46, s * 0.78));
        break;
    case AuthGlyphKind::info:
    case AuthGlyphKind::error:
        p.drawEllipse(box);
        // The same ring with the mark turned over: info has its dot above the stem, error below.
        // The round pen cap makes the point a round dot.
        if (kind == AuthGlyphKind::info) {
            p.drawLine(QPointF(s * 0.5, s * 0.46), QPointF(s * 0.5, s * 0.7));
            p.drawPoint(QPointF(s * 0.5, s * 0.32));
        } else {
            p.drawLine(QPointF(s * 0.5, s * 0.3), QPointF(s * 0.5, s * 0.54));
            p.drawPoint(QPointF(s * 0.5, s * 0.69));
        }
        break;
    case AuthGlyphKind::warning: {
        QPainterPath tri;
        tri.moveTo(s * 0.5, s * 0.1);
        tri.lineTo(s * 0.94, s * 0.88);
        tri.lineTo(s * 0.06, s * 0.88);
        tri.closeSubpath();
        p.drawPath(tri);
        p.drawLine(QPointF(s * 0.5, s * 0.38), QPointF(s * 0.5, s * 0.6));
        p.drawPoint(QPointF(s * 0.5, s * 0.74));
        break;
    }
    case AuthGlyphKind::checkCircle:
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(box);
        // The tick is white whatever the colour passed in, so that colour has to contrast with
        // white.
        p.setPen(QPen(Qt::white, w * 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(s * 0.32, s * 0.51), QPointF(s * 0.45, s * 0.64), QPointF(s * 0.69, s * 0.38)}));
        break;
    case AuthGlyphKind::radioOff:
        p.drawEllipse(box);
        break;
    }
    // Undoes the pen, brush and hint changes for the caller; a case that returned early would skip
    // this.
    p.restore();
}

QIcon authGlyphIcon(AuthGlyphKind kind, int size, const QColor& color) {
    QIcon icon;
    // One pixmap for normal and one for double density: size 17 gives 17 and 34 pixels.
    for (qreal ratio : {1.0, 2.0}) {
        QPixmap pm(QSize(size, size) * ratio);
        // Set before painting, so the glyph is drawn in 0 to size units at both densities.
        pm.setDevicePixelRatio(ratio);
        // A new pixmap has undefined content until it is filled.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paintAuthGlyph(p, kind, size, color);
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

AuthGlyph::AuthGlyph(AuthGlyphKind kind, int size, QColor color, QWidget* parent)
    : QWidget(parent), kind_(kind), size_(size), color_(std::move(color)) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

// The size stays as constructed, so a repaint is enough and the layout is not disturbed.
void AuthGlyph::set(AuthGlyphKind kind, QColor color) {
    kind_ = kind;
    color_ = std::move(color);
    update();
}

void AuthGlyph::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The colour goes through paintColour() at each paint; color_ itself stays as given.
    paintAuthGlyph(p, kind_, size_, paintColour(this, color_));
}

}  // namespace qrd
