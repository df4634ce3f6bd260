/*
 * Puts the window back at its stored place and records the place again as it changes. restore()
 * starts the watching, fits the record to the displays and leaves a target, which verify() checks
 * at the next shown event. Changes of size or scale wait for the debounce, while maximising and
 * hiding are captured at once. capture() keeps the last normal rectangle apart from the maximised
 * flag, so a maximised window still has a size to return to.
 */
#include "app/platform/desktop/window_bounds_service.h"

#include <QDebug>
#include <cmath>
#include <cstdlib>

namespace qrd {

using window_placement::roundHalfAway;
using window_placement::toLogical;

namespace {
void logLine(const QString& line) { qDebug().noquote() << line; }
}  // namespace

WindowBoundsService::WindowBoundsService(WindowPort& window, ScreenPort& screens, Preferences& prefs, QString env,
                                         std::optional<bool> startHidden, Scheduler& scheduler, QObject* parent)
    : QObject(parent),
      window_(window),
      screens_(screens),
      prefs_(prefs),
      env_(std::move(env)),
      startHidden_(startHidden.value_or(qEnvironmentVariable("QRD_START_HIDDEN") == QLatin1String("1"))),
      debounce_(scheduler) {}

WindowBoundsService::~WindowBoundsService() { close(); }

void WindowBoundsService::watch() {
    if (watching_) return;
    watching_ = true;
    // Each change restarts the wait, so a resize drag is stored once, 400 ms after its last event.
    connections_ << connect(&window_, &WindowPort::metricsChanged, this, [this] { restartDebounce(); });
    connections_ << connect(&window_, &WindowPort::unmaximised, this, [this] {
        maximised_ = false;
        restartDebounce();
    });
    connections_ << connect(&window_, &WindowPort::maximised, this, [this] {
        maximised_ = true;
        debounce_.stop();
        captureFromEvent();
    });
    connections_ << connect(&window_, &WindowPort::hidden, this, [this] {
        debounce_.stop();
        captureFromEvent();
    });
    connections_ << connect(&window_, &WindowPort::shown, this, [this] {
        guarded([this] {
            // Carries out the maximising that restore() put off for a hidden start. It comes
            // before verify(), which drops its target when the window is maximised.
            if (maximiseWhenShown_) {
                maximiseWhenShown_ = false;
                window_.maximise();
            }
            verify();
        });
    });
}

void WindowBoundsService::close() {
    debounce_.stop();
    for (const auto& c : connections_) disconnect(c);
    connections_.clear();
    // Cleared so that a later watch() can connect again.
    watching_ = false;
}

void WindowBoundsService::restartDebounce() {
    debounce_.start(debounceMs, [this] { captureFromEvent(); });
}

void WindowBoundsService::apply(const QRect& r) {
    const double ratio = window_.devicePixelRatio();
    window_.setPosition(QPointF(toLogical(r.x(), ratio), toLogical(r.y(), ratio)));
    window_.setBounds(QRectF(toLogical(r.x(), ratio), toLogical(r.y(), ratio), toLogical(r.width(), ratio),
                             toLogical(r.height(), ratio)));
}

void WindowBoundsService::restore() {
    watch();
    try {
        std::optional<QString> text;
        try {
            // A store that cannot be read leaves the text empty, which then counts as having no
            // record.
            text = prefs_.string(key());
        } catch (const std::exception&) {
        }
        const std::optional<WindowPlacement> stored = WindowPlacement::fromJson(text);

        QList<DisplayArea> displays;
        try {
            displays = screens_.displays();
        } catch (const std::exception& e) {
            logLine(QStringLiteral("window placement: displays unavailable: ") + QString::fromUtf8(e.what()));
        }

        std::optional<QPoint> cursor;
        // The cursor is looked up only when no record says where the window was. It comes in
        // logical coordinates and is scaled to the physical pixels that fit() is given for it.
        if (!stored) {
            try {
                QPointF c = screens_.cursor() * window_.devicePixelRatio();
                cursor = QPoint(roundHalfAway(c.x()), roundHalfAway(c.y()));
            } catch (const std::exception&) {
            }
        }

        FittedPlacement fitted = window_placement::fit(cursor, displays, stored, window_.devicePixelRatio());
        apply(fitted.rect);

        // With neither a display nor a record to go by, the window is centred instead, and the
        // position it got is read back so that the target and the record match it.
        if (displays.isEmpty() && !stored) {
            try {
                window_.centre();
                const double ratio = window_.devicePixelRatio();
                QPointF topLeft = window_.bounds().topLeft() * ratio;
                fitted.rect.moveTopLeft(QPoint(roundHalfAway(topLeft.x()), roundHalfAway(topLeft.y())));
            } catch (const std::exception& e) {
                logLine(QStringLiteral("window placement: centre unavailable: ") + QString::fromUtf8(e.what()));
            }
        }

        pendingTarget_ = fitted.rect;
        maximised_ = stored ? stored->max : false;
        // The rectangle is physical but the record keeps a logical size: a fitted width of 1500 at
        // scale 1.5 is recorded as 1000. The position goes in unchanged.
        lastNormal_ = WindowPlacement{fitted.rect.x(), fitted.rect.y(), fitted.rect.width() / fitted.scale,
                                      fitted.rect.height() / fitted.scale, maximised_};
        if (maximised_) {
            if (!startHidden_) {
                window_.maximise();
            } else {
                maximiseWhenShown_ = true;
            }
        }
    } catch (const WindowFeatureMissing&) {
        // The platform cannot place windows: leave it where it is.
    }
}

void WindowBoundsService::verify() {
    if (!pendingTarget_) return;
    const QRect target = *pendingTarget_;
    // Used up on the first check, so later shows do not undo a size the user has chosen since.
    pendingTarget_.reset();
    if (maximised_) return;
    const double ratio = window_.devicePixelRatio();
    const QRectF b = window_.bounds();
    // With a target width of 1200 at ratio 1.5, a logical width of 799 gives 1198.5 and passes;
    // 798 gives 1197, which is 3 off, and the bounds are set again.
    if (std::abs(b.width() * ratio - target.width()) > showTolerance ||
        std::abs(b.height() * ratio - target.height()) > showTolerance) {
        window_.setBounds(QRectF(toLogical(target.x(), ratio), toLogical(target.y(), ratio),
                                 toLogical(target.width(), ratio), toLogical(target.height(), ratio)));
    }
}

void WindowBoundsService::capture() {
    // The bounds of a minimised or full-screen window are not its normal placement, so the last
    // record stands.
    if (window_.isMinimised() || window_.isFullScreen()) return;
    // While the maximising is still put off, the window itself would answer "not maximised" and
    // the stored flag would be lost.
    const bool max = maximiseWhenShown_ ? true : window_.isMaximised();
    if (!max) {
        const QRectF b = window_.bounds();
        const double ratio = window_.devicePixelRatio();
        lastNormal_ = WindowPlacement{roundHalfAway(b.x() * ratio), roundHalfAway(b.y() * ratio), b.width(),
                                      b.height(), false};
        maximised_ = false;
    } else {
        maximised_ = true;
        // Without a normal rectangle there is nothing the flag could be stored with.
        if (!lastNormal_) return;
    }
    const QString text = lastNormal_->copyWith(maximised_).toJson();
    // Skips the write when the record is the same as the last one.
    if (lastWritten_ == text) return;
    lastWritten_ = text;
    try {
        prefs_.setString(key(), text);
    } catch (const std::exception&) {
    }
}

void WindowBoundsService::captureFromEvent() {
    guarded([this] { capture(); });
}

void WindowBoundsService::guarded(const std::function<void()>& step) {
    // Event handlers and the debounce: nothing may escape them.
    try {
        step();
    } catch (const WindowFeatureMissing&) {
    } catch (const std::exception& e) {
        logLine(QStringLiteral("window placement: ") + QString::fromUtf8(e.what()));
    }
}

// Unlike the event handlers, this lets failures other than a missing platform function reach the
// caller.
void WindowBoundsService::saveNow() {
    debounce_.stop();
    try {
        capture();
    } catch (const WindowFeatureMissing&) {
    }
}

}  // namespace qrd
