#include "app/theme/painting.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

namespace qrd::Paint {

QColor withOpacity(QColor c, double opacity) {
    c.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return c;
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
    const double w = fm.horizontalAdvance(str);
    if (horizontal & Qt::AlignHCenter) x = rect.left() + (rect.width() - w) / 2;
    if (horizontal & Qt::AlignRight) x = rect.right() - w;
    p.drawText(QPointF(x, baseline), str);
    p.restore();
}

}  // namespace qrd::Paint
