/*
 * Paints a share of 0 to 1 as a rounded fill over a rounded track. The constructor and setValue
 * both clamp the value and mirror it in the "value" property, and painting takes its width from
 * fillWidth.
 */
#include "app/components/common/thin_bar.h"
#include "app/components/common/paint_colour.h"

#include <QPainter>
#include <algorithm>

namespace qrd {

ThinBar::ThinBar(Options o, QWidget* parent) : QWidget(parent), o_(std::move(o)) {
    o_.value = std::clamp(o_.value, 0.0, 1.0);
    setFixedHeight(o_.height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setProperty("value", o_.value);
}

void ThinBar::setValue(double value) {
    // Clamped before the comparison, so a full bar given 1.4 counts as unchanged and is not
    // repainted.
    value = std::clamp(value, 0.0, 1.0);
    if (value == o_.value) return;
    o_.value = value;
    setProperty("value", o_.value);
    update();
}

void ThinBar::setFill(const QColor& fill) {
    if (fill == o_.fill) return;
    o_.fill = fill;
    update();
}

// The value is clamped again because this is static and may get options that never went through a
// bar. With minFill 6, a value of 0.01 on a width of 200 gives 6 rather than 2, and a width of 4
// caps it at 4. Zero stays 0, with no minimum.
double ThinBar::fillWidth(const Options& o, double width) {
    const double value = std::clamp(o.value, 0.0, 1.0);
    if (value <= 0) return 0;
    return std::min(width, std::max(o.minFill, width * value));
}

void ThinBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(paintColour(this, o_.track, "qrdPaintTrack"));
    p.drawRoundedRect(QRectF(rect()), o_.radius, o_.radius);
    const double done = fillWidth(o_, width());
    if (done <= 0) return;
    p.setBrush(paintColour(this, o_.fill));
    p.drawRoundedRect(QRectF(0, 0, done, height()), o_.radius, o_.radius);
}

}  // namespace qrd
