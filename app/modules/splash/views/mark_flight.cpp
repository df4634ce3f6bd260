/*
 * Paints a layer over the window that carries the logo mark from its splash position to the title
 * bar's slot. start() tells the intro to await a slot, then the constructor covers the window,
 * arms a fallback timer and calls follow(). The intro's flight phase cancels the timer and runs
 * the travel; if the timer wins, a shorter fade runs in place. Both drive one animation whose
 * progress feeds paintEvent(), and complete() finishes the intro and deletes the layer.
 */
#include "app/modules/splash/views/mark_flight.h"

#include <QEasingCurve>
#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>

#include "app/components/common/logo_mark.h"
#include "app/core/launch_intro.h"
#include "app/core/reactive/guard.h"
#include "app/modules/splash/views/splash_view.h"
#include "app/theme/app_tokens.h"

namespace qrd {

namespace {
QEasingCurve bezier(double x1, double y1, double x2, double y2) {
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return c;
}
}  // namespace

MarkFlight* MarkFlight::start(QWidget* window, Scheduler& scheduler) {
    LaunchIntro* intro = LaunchIntro::maybe();
    if (!intro || !window || qEnvironmentVariable("QRD_START_HIDDEN") == QStringLiteral("1")) return nullptr;
    // Must come before the construction, because the constructor's follow() already reads the
    // phase.
    intro->awaitSlot();
    return new MarkFlight(window, *intro, scheduler);
}

MarkFlight::MarkFlight(QWidget* window, LaunchIntro& intro, Scheduler& scheduler)
    : QWidget(window), intro_(intro), scheduler_(scheduler), animation_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("splash.flight"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(window->rect());
    // No layout manages this layer, so it learns of the window's new size through the filter.
    window->installEventFilter(this);
    raise();
    show();
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        v_ = v.toDouble();
        update();
    });
    connect(animation_, &QVariantAnimation::finished, this, [this] { complete(); });
    connect(&intro_, &LaunchIntro::phaseChanged, this, [this] { follow(); });
    timer_ = scheduler_.singleShot(std::chrono::milliseconds(fallbackAfterMs), [this] {
        timer_.reset();
        if (animation_->state() == QAbstractAnimation::Running || done_) return;
        // Set before run() so that follow() ignores a slot reported during the fade.
        fallback_ = true;
        run(fallbackMs);
    });
    // The phase may already be the flight, and then no later signal would start it.
    follow();
}

MarkFlight::~MarkFlight() {
    if (timer_) scheduler_.cancel(*timer_);
}

void MarkFlight::follow() {
    if (intro_.phase() != LaunchPhase::flight || fallback_ || done_) return;
    if (animation_->state() == QAbstractAnimation::Running) return;
    if (timer_) {
        scheduler_.cancel(*timer_);
        timer_.reset();
    }
    run(flightMs);
}

void MarkFlight::run(int durationMs) {
    raise();
    animation_->setDuration(durationMs);
    animation_->start();
}

void MarkFlight::complete() {
    if (done_) return;
    done_ = true;
    v_ = 1;
    intro_.finish();
    // Deferred, because this runs inside the finished signal of an animation that the layer owns.
    deleteLater();
}

bool MarkFlight::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void MarkFlight::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    static const QEasingCurve easeOut = bezier(0.0, 0.0, 0.58, 1.0);
    static const QEasingCurve standard = bezier(0.2, 0.0, 0.0, 1.0);
    QColor veil = AppThemeContext::scheme(this).surface;
    // In flight the veil is gone after 62% of the run, about 260 of 420 ms; v_ = 0.31 reads the
    // curve at 0.5. The fallback fades evenly over its whole run.
    const double fade = fallback_ ? 1 - v_ : 1 - (v_ >= 0.62 ? 1.0 : easeOut.valueForProgress(v_ / 0.62));
    veil.setAlphaF(veil.alphaF() * fade);
    p.fillRect(rect(), veil);
    const QRectF hero = splash_layout::heroRect(size());
    QRectF box = hero;
    if (!fallback_ && intro_.slot()) {
        const QRectF slot = *intro_.slot();
        // Position and size move by the same share: with hero x 400 and slot x 20, k = 0.5 gives
        // 210.
        const double k = standard.valueForProgress(v_);
        box = QRectF(hero.x() + (slot.x() - hero.x()) * k, hero.y() + (slot.y() - hero.y()) * k,
                     hero.width() + (slot.width() - hero.width()) * k,
                     hero.height() + (slot.height() - hero.height()) * k);
    }
    p.setOpacity(fallback_ ? 1 - v_ : 1.0);
    p.translate(box.topLeft());
    LogoMark::atRest(this).paint(p, box.width());
}

}  // namespace qrd
