#pragma once
// What a dialog and a bottom sheet share: a widget shown on an
// OverlayLayer over a window, closed once (by an answer, Escape, a press
// outside or its owner), and an answer handed back as a future.
//
//   auto* d = new AppDialog("Remove AD01?", context);
//   ModalAnswer<bool> answer(d);
//   d->addAction("Remove", [answer] { answer.give(true); }, DialogActionStyle::danger);
//   d->open();
//   return answer.future();      // true, or nothing when dismissed
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QWidget>
#include <memory>
#include <optional>

class QAbstractButton;
class QKeyEvent;

namespace qrd {

class OverlayLayer;

class ModalSurface : public QWidget {
    Q_OBJECT
public:
    // Shown on a layer of its own, or nothing before open().
    OverlayLayer* layer() const { return layer_; }
    bool isOpen() const { return layer_ && !closed_; }
    bool isClosed() const { return closed_; }
    // Closes without an answer (an answer already given stands).
    void dismiss();

signals:
    // Once, however it closed, after any answer was given.
    void closed();

protected:
    explicit ModalSurface(QWidget* context);
    // Puts the surface on layer; focus gets the keyboard when given.
    void attach(OverlayLayer* layer, QWidget* focus);
    // Enter without modifiers: presses the focused button inside (while it is
    // enabled), else the default action while it is enabled and shown; true
    // when the key was Enter and so taken.
    bool enterPresses(QKeyEvent* event, QAbstractButton* defaultAction);

private:
    QPointer<OverlayLayer> layer_;
    bool closed_ = false;
};

// The answer of one dialog or sheet: the value handed to give(), or nothing
// when it closed any other way. Copies share one answer; the first give wins.
// The surface closes (and hands the keyboard back) before the answer is
// resolved, so a dialog opened by what runs on the answer keeps the keyboard.
template <class T>
class ModalAnswer {
public:
    explicit ModalAnswer(ModalSurface* surface) : state_(std::make_shared<State>()), surface_(surface) {
        state_->promise.start();
        auto state = state_;
        QObject::connect(surface, &ModalSurface::closed, surface, [state] { state->settle(std::move(state->given)); });
    }
    QFuture<std::optional<T>> future() const { return state_->promise.future(); }
    bool given() const { return state_->done || state_->given.has_value(); }
    // Closes the surface, then answers.
    void give(T value) const {
        if (given()) return;
        state_->given = std::move(value);
        if (surface_ && !surface_->isClosed()) surface_->dismiss();  // settles through closed
        state_->settle(std::move(state_->given));
    }

private:
    struct State {
        QPromise<std::optional<T>> promise;
        std::optional<T> given;  // handed to give(), waiting for the surface to close
        bool done = false;
        void settle(std::optional<T> value) {
            if (done) return;
            done = true;
            promise.addResult(std::move(value));
            promise.finish();
        }
        ~State() { settle(std::nullopt); }
    };
    std::shared_ptr<State> state_;
    QPointer<ModalSurface> surface_;
};

}  // namespace qrd
