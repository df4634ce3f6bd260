#include "app/theme/painting.h"

#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPixmap>
#include <QPixmapCache>
#include <algorithm>
#include <vector>
#include <cmath>

namespace qrd::Paint {

QColor withOpacity(QColor c, double opacity) {
    c.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return c;
}

namespace {

// One box blur of radius r along rows (step 1) or columns (step = width),
// over `count` lines of `length` samples each.
void boxBlur(std::vector<float>& a, int length, int count, int step, int lineStep, int r) {
    std::vector<float> line(static_cast<size_t>(length));
    const float span = float(2 * r + 1);
    for (int l = 0; l < count; ++l) {
        float* base = a.data() + size_t(l) * size_t(lineStep);
        for (int i = 0; i < length; ++i) line[size_t(i)] = base[size_t(i) * size_t(step)];
        float sum = 0;
        for (int i = -r; i <= r; ++i) sum += (i >= 0 && i < length) ? line[size_t(i)] : 0;
        for (int i = 0; i < length; ++i) {
            base[size_t(i) * size_t(step)] = sum / span;
            const int out = i - r, in = i + r + 1;
            if (out >= 0) sum -= line[size_t(out)];
            if (in < length) sum += line[size_t(in)];
        }
    }
}

}  // namespace

QImage softShadow(QSize size, double radius, int blur, const QColor& colour) {
    blur = std::max(0, blur);
    const QSize whole = size + QSize(2 * blur, 2 * blur);
    if (size.isEmpty()) return {};
    QImage shape(whole, QImage::Format_Alpha8);
    shape.fill(0);
    {
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawPath(roundedRect(QRectF(blur, blur, size.width(), size.height()), radius));
    }
    const int w = whole.width(), h = whole.height();
    std::vector<float> a(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const uchar* row = shape.constScanLine(y);
        for (int x = 0; x < w; ++x) a[size_t(y) * size_t(w) + size_t(x)] = row[x] / 255.0f;
    }
    // Three box blurs come close to a Gaussian whose spread is about blur / 2.
    const int r = std::max(1, blur / 3);
    for (int pass = 0; pass < 3 && blur > 0; ++pass) {
        boxBlur(a, w, h, 1, w, r);
        boxBlur(a, h, w, w, 1, r);
    }
    QImage out(whole, QImage::Format_ARGB32_Premultiplied);
    const float alpha = float(colour.alphaF());
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const float k = std::clamp(a[size_t(y) * size_t(w) + size_t(x)] * alpha, 0.0f, 1.0f);
            row[x] = qPremultiply(qRgba(colour.red(), colour.green(), colour.blue(), int(std::lround(k * 255))));
        }
    }
    return out;
}

QColor lerpColor(const QColor& a, const QColor& b, double t) {
    auto mix = [t](int x, int y) { return std::clamp(int(std::lround(x + (y - x) * t)), 0, 255); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()),
                  mix(a.alpha(), b.alpha()));
}

QColor over(const QColor& top, const QColor& bottom) {
    const double a = top.alphaF();
    QColor opaqueTop = top;
    opaqueTop.setAlpha(255);
    QColor out = lerpColor(bottom, opaqueTop, a);
    out.setAlpha(bottom.alpha());
    return out;
}

QPainterPath roundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    const double r = std::min({radius, rect.width() / 2, rect.height() / 2});
    path.addRoundedRect(rect, r, r);
    return path;
}

void card(QPainter& p, const QRectF& rect, const AppThemeData& t) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF inner = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(t.scheme.outlineVariant, 1));
    p.setBrush(t.scheme.surfaceContainer);
    p.drawPath(roundedRect(inner, t.metrics.cardRadius));
    p.restore();
}

Stroke inputStroke(const AppThemeData& t, InputState state) {
    const ComponentMetrics& m = t.metrics;
    switch (state) {
    case InputState::focused: return {t.scheme.onSurface, m.inputFocusedBorder};
    case InputState::error: return {t.colors.danger, m.inputBorder};
    case InputState::focusedError: return {t.colors.danger, m.inputFocusedBorder};
    case InputState::enabled:
    case InputState::disabled: break;
    }
    return {t.scheme.outlineVariant, m.inputBorder};
}

void inputFrame(QPainter& p, const QRectF& rect, const AppThemeData& t, InputState state) {
    const Stroke s = inputStroke(t, state);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double h = s.width / 2;
    p.setPen(QPen(s.color, s.width));
    p.setBrush(t.scheme.surfaceContainerLowest);
    p.drawPath(roundedRect(rect.adjusted(h, h, -h, -h), t.metrics.inputRadius));
    p.restore();
}

namespace {

// The picture of a frame `size` wide and high at a pixel ratio, kept in
// QPixmapCache under what it shows.
QPixmap framePicture(QSize size, const AppThemeData& t, InputState state, const Stroke& s, double dpr) {
    const QString key = QStringLiteral("qrd.inputFrame/%1x%2/%3/%4/%5/%6/%7")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(s.color.rgba64().toArgb32(), 0, 16)
                            .arg(s.width)
                            .arg(t.scheme.surfaceContainerLowest.rgba64().toArgb32(), 0, 16)
                            .arg(t.metrics.inputRadius)
                            .arg(dpr);
    QPixmap frame;
    if (QPixmapCache::find(key, &frame)) return frame;
    frame = QPixmap(size * dpr);
    frame.setDevicePixelRatio(dpr);
    frame.fill(Qt::transparent);
    QPainter q(&frame);
    inputFrame(q, QRectF(QPointF(0, 0), QSizeF(size)), t, state);
    q.end();
    QPixmapCache::insert(key, frame);
    return frame;
}

}  // namespace

void cachedInputFrame(QPainter& p, const QRect& box, const AppThemeData& t, InputState state) {
    const QTransform& world = p.worldTransform();
    // The device painted on: under QWidget::render into an image, the
    // painter names the widget while the engine paints the image.
    const QPaintDevice* target = p.paintEngine() ? p.paintEngine()->paintDevice() : p.device();
    const double dpr = target ? target->devicePixelRatio() : 1.0;
    const bool plain = world.type() <= QTransform::TxTranslate && world.dx() == std::round(world.dx()) &&
                       world.dy() == std::round(world.dy()) && dpr == std::round(dpr) && dpr >= 1 &&
                       p.opacity() == 1.0 && p.compositionMode() == QPainter::CompositionMode_SourceOver;
    if (!plain || box.isEmpty()) {
        inputFrame(p, QRectF(box), t, state);
        return;
    }
    const Stroke s = inputStroke(t, state);
    // Past its rounded corners a frame is alike all along: each row between
    // the corners is the same, and so is each column. A box with room for
    // the corners is laid from the picture of the smallest such frame: its
    // corners as they stand, the one-pixel strips between them stretched
    // along the edges and the middle pixel over the middle. One picture
    // then serves every size of field.
    const int corner = int(std::ceil(t.metrics.inputRadius + s.width)) + 1;
    const int least = 2 * corner + 1;
    if (box.width() < least || box.height() < least) {
        p.drawPixmap(box.topLeft(), framePicture(box.size(), t, state, s, dpr));
        return;
    }
    const QPixmap frame = framePicture(QSize(least, least), t, state, s, dpr);
    const int c = corner, x = box.x(), y = box.y(), w = box.width(), h = box.height();
    const int far = least - c;  // where the far corners start in the picture
    const int along = w - 2 * c, down = h - 2 * c;
    // The picture's own pixels: a whole multiple of the box's at its ratio.
    const int r = int(dpr);
    auto from = [r](int sx, int sy, int sw, int sh) { return QRect(sx * r, sy * r, sw * r, sh * r); };
    const bool smooth = p.testRenderHint(QPainter::SmoothPixmapTransform);
    if (smooth) p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawPixmap(QRect(x, y, c, c), frame, from(0, 0, c, c));
    p.drawPixmap(QRect(x + w - c, y, c, c), frame, from(far, 0, c, c));
    p.drawPixmap(QRect(x, y + h - c, c, c), frame, from(0, far, c, c));
    p.drawPixmap(QRect(x + w - c, y + h - c, c, c), frame, from(far, far, c, c));
    p.drawPixmap(QRect(x + c, y, along, c), frame, from(c, 0, 1, c));
    p.drawPixmap(QRect(x + c, y + h - c, along, c), frame, from(c, far, 1, c));
    p.drawPixmap(QRect(x, y + c, c, down), frame, from(0, c, c, 1));
    p.drawPixmap(QRect(x + w - c, y + c, c, down), frame, from(far, c, c, 1));
    p.drawPixmap(QRect(x + c, y + c, along, down), frame, from(c, c, 1, 1));
    if (smooth) p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

bool onInputFill(const QRectF& rect, const QRect& area, const AppThemeData& t, InputState state) {
    if (area.isEmpty()) return true;
    // The frame's path runs on rect inset by half the stroke; the stroke
    // reaches its whole width inward from rect's edge.
    const double w = inputStroke(t, state).width;
    const QRectF path = rect.adjusted(w / 2, w / 2, -w / 2, -w / 2);
    const double r = std::min({t.metrics.inputRadius, path.width() / 2, path.height() / 2});
    constexpr double margin = 0.5;
    const QRectF fill = rect.adjusted(w + margin, w + margin, -w - margin, -w - margin);
    const QRectF a(area);
    if (!fill.contains(a)) return false;
    // Near a corner the fill ends on the arc's inner edge: the area's
    // corner point nearest it must lie within that arc.
    const double inner = r - w / 2 - margin;
    const QPointF centres[] = {{path.left() + r, path.top() + r},
                               {path.right() - r, path.top() + r},
                               {path.left() + r, path.bottom() - r},
                               {path.right() - r, path.bottom() - r}};
    const QPointF points[] = {a.topLeft(), a.topRight(), a.bottomLeft(), a.bottomRight()};
    for (int i = 0; i < 4; ++i) {
        const QPointF& c = centres[i];
        const QPointF& q = points[i];
        const bool left = i % 2 == 0, top = i < 2;
        const bool inCorner = (left ? q.x() < c.x() : q.x() > c.x()) && (top ? q.y() < c.y() : q.y() > c.y());
        if (!inCorner) continue;
        const double dx = q.x() - c.x(), dy = q.y() - c.y();
        if (inner <= 0 || dx * dx + dy * dy > inner * inner) return false;
    }
    return true;
}

QSizeF textBox(const TextStyle& style, const QString& text) {
    const QFontMetricsF fm(style.font());
    return {fm.horizontalAdvance(text), style.lineHeight};
}

void text(QPainter& p, const QRectF& rect, const QString& str, const TextStyle& style, const QColor& color,
          Qt::Alignment horizontal) {
    p.save();
    const QFont font = style.font();
    p.setFont(font);
    p.setPen(style.color.value_or(color));
    const QFontMetricsF fm(font);
    const double glyphs = fm.ascent() + fm.descent();
    const double baseline = rect.top() + (style.lineHeight - glyphs) / 2 + fm.ascent();
    double x = rect.left();
    // Measured only to place it: a text at the left starts at rect's left.
    if (horizontal & (Qt::AlignHCenter | Qt::AlignRight)) {
        const double w = fm.horizontalAdvance(str);
        if (horizontal & Qt::AlignHCenter) x = rect.left() + (rect.width() - w) / 2;
        if (horizontal & Qt::AlignRight) x = rect.right() - w;
    }
    p.drawText(QPointF(x, baseline), str);
    p.restore();
}

}  // namespace qrd::Paint
