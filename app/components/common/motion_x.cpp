/*
 * Plays a one-time entrance on a widget through a graphics effect. install() puts the effect on
 * the widget; it starts at once if the widget is visible, otherwise at its first show event. From
 * then on draw() asks Motion for the opacity and offset at the elapsed time, while an animation
 * does no more than ask for repaints and mark the end. When it finishes, the effect takes itself
 * off, so its presence on the widget is what isEntering() tests.
 */
#include "app/components/common/motion_x.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QGraphicsEffect>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

#include "app/core/motion.h"

namespace qrd::MotionX {

namespace {

// Draws its widget at an opacity and a vertical offset, following the
// entrance arithmetic of Motion; removes itself when the entrance ends.
class EnterEffect final : public QGraphicsEffect {
public:
    EnterEffect(QWidget* target, int index, bool slide)
        : QGraphicsEffect(target), target_(target), index_(index), slide_(slide) {
        target->installEventFilter(this);
        if (target->isVisible()) start();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // started_ keeps a later hide and show from playing the entrance again.
        if (watched == target_ && event->type() == QEvent::Show && !started_) start();
        return QGraphicsEffect::eventFilter(watched, event);
    }

protected:
    void draw(QPainter* painter) override {
        // Before start() the clock has no defined reading, so the frame is that of time zero.
        const auto elapsed = std::chrono::milliseconds(started_ ? clock_.elapsed() : 0);
        const Motion::Frame f = slide_ ? Motion::enterFrame(elapsed, index_, target_->height())
                                       : Motion::fadeFrame(elapsed);
        painter->save();
        painter->setOpacity(painter->opacity() * f.opacity);
        painter->translate(0, f.offsetY);
        drawSource(painter);
        painter->restore();
    }

private:
    void start() {
        started_ = true;
        clock_.start();
        auto* ticker = new QVariantAnimation(this);
        ticker->setStartValue(0.0);
        ticker->setEndValue(1.0);
        const auto total = slide_ ? Motion::enterEnd(index_) : Motion::enterDuration;
        ticker->setDuration(int(total.count()));
        // The ticker's value from 0 to 1 is not used: draw() goes by clock_.
        connect(ticker, &QVariantAnimation::valueChanged, this, [this] { update(); });
        connect(ticker, &QVariantAnimation::finished, this, [this] {
            // Done: the widget paints normally again.
            if (target_->graphicsEffect() == this) target_->setGraphicsEffect(nullptr);
        });
        ticker->start();
    }

    QWidget* target_;
    int index_;
    bool slide_;
    bool started_ = false;
    QElapsedTimer clock_;
};

QWidget* install(QWidget* child, int index, bool slide) {
    if (!child || Motion::animationsDisabled()) return child;
    child->setGraphicsEffect(new EnterEffect(child, index, slide));
    return child;
}

}  // namespace

QWidget* enter(QWidget* child, int index) { return install(child, index, true); }
// Index 0 has no effect here, as index_ is read only when sliding.
QWidget* fadeInSoft(QWidget* child) { return install(child, 0, false); }

bool isEntering(const QWidget* widget) {
    return widget && dynamic_cast<const EnterEffect*>(widget->graphicsEffect()) != nullptr;
}

}  // namespace qrd::MotionX
