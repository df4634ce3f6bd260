/*
 * Paints a switch face into a given rectangle from the flags passed in, keeping no state and
 * leaving the painter as it found it.
 */
#include "app/components/common/toggle_switch.h"

#include <QPainter>

#include "app/theme/app_tokens.h"

namespace qrd {

void paintToggleSwitch(QPainter& p, const QRectF& rect, const AppThemeData& t, bool on, bool focused, bool enabled) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so the track, the knob and a focus ring all fade alike.
    if (!enabled) p.setOpacity(0.38);
    const QRectF track = rect.adjusted(2, 2, -2, -2);
    const qreal radius = track.height() / 2;
    if (focused) {
        p.setPen(QPen(t.scheme.primary, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius + 2, radius + 2);
    }
    p.setPen(on ? Qt::NoPen : QPen(t.scheme.outline, 1.5));
    p.setBrush(on ? t.scheme.primary : t.scheme.surfaceContainerHighest);
    p.drawRoundedRect(track.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
    // The knob is larger while on. In a 44 by 26 rectangle the track is 40 by 22 from 2, 2: on
    // gives a 16 px knob from x = 23 to 39, off a 12 px knob from 7 to 19.
    const qreal knob = on ? track.height() - 6 : track.height() - 10;
    const qreal x = on ? track.right() - 3 - knob : track.left() + 5;
    p.setPen(Qt::NoPen);
    p.setBrush(on ? t.scheme.onPrimary : t.scheme.outline);
    p.drawEllipse(QRectF(x, track.center().y() - knob / 2, knob, knob));
    p.restore();
}

}  // namespace qrd
