/*
 * Picks the fill and label colours from the button's live, pressed and focus state, paints the
 * face, and leaves the painter's state as it found it.
 */
#include "app/components/common/filled_face.h"

#include "app/theme/app_theme.h"

namespace qrd {

QColor paintFilledFace(QPainter& p, const QAbstractButton& button, bool live, qreal radius) {
    const auto& s = AppThemeContext::scheme(&button);
    QColor fill = live ? s.primary : s.onSurface;
    if (!live) fill.setAlphaF(0.12);
    // Darkening keeps the alpha, so a pressed face that is not live stays at 12 %.
    if (button.isDown()) fill = fill.darker(110);
    QColor ink = live ? s.onPrimary : s.onSurface;
    if (!live) ink.setAlphaF(0.38);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(button.hasFocus() ? QPen(s.primary.darker(140), 2) : Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(button.rect()).adjusted(1, 1, -1, -1), radius, radius);
    p.restore();
    return ink;
}

}  // namespace qrd
