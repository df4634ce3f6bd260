/*
 * Draws a three-quarter arc, turned by a timer that runs only between the show and hide events.
 */
#include "app/components/common/progress_ring.h"
#include "app/components/common/paint_colour.h"

#include <QPainter>
#include <QTimer>

namespace qrd {

ProgressRing::ProgressRing(int size, double stroke, QColor color, QWidget* parent)
    : QWidget(parent), size_(size), stroke_(stroke), color_(std::move(color)), timer_(new QTimer(this)) {
    setFixedSize(size, size);
    timer_->setInterval(16);
    connect(timer_, &QTimer::timeout, this, [this] {
        // 8 degrees every 16 ms makes a full turn in 45 ticks, about 720 ms.
        angle_ = (angle_ + 8) % 360;
        update();
    });
}

void ProgressRing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(paintColour(this, color_), stroke_);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const double inset = stroke_ / 2 + 0.5;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // Angles are in sixteenths of a degree, anticlockwise from three o'clock: angle_ 0 starts at
    // the top, and the negative span runs clockwise.
    p.drawArc(box, (90 - angle_) * 16, -270 * 16);
}

void ProgressRing::showEvent(QShowEvent*) { timer_->start(); }
void ProgressRing::hideEvent(QHideEvent*) { timer_->stop(); }

}  // namespace qrd
