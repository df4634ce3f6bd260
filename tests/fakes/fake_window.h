/*
 * Keeps a window's state and a pair of scripted screen answers in memory, so window code runs
 * without a desktop. Each state-changing call first passes through note(), which logs it and may
 * throw, and only then touches the fields and emits a signal. A test can therefore script a
 * starting state in the fields, make the calls, and compare both the log and the final state.
 */
#pragma once
// Fakes of the window manager and the screens.
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "app/platform/desktop/window_port.h"

namespace qrd::test {

// A window that keeps its state in plain fields and records every call.
class FakeWindowPort final : public WindowPort {
    Q_OBJECT
public:
    QRectF geometry{0, 0, 800, 600};
    double ratio = 1.0;
    bool max = false;
    bool minimisedFlag = false;
    bool fullScreen = false;
    bool visible = false;
    bool preventClose = false;
    bool destroyed = false;
    QStringList calls;
    // When set, the named call throws this instead of doing its work.
    std::function<void(const QString&)> failWith;

    QRectF bounds() const override { return geometry; }
    // Like a real window, whole logical pixels, cut toward zero; the last
    // requested values are kept as they came.
    QRectF lastSetBounds;
    void setBounds(const QRectF& b) override {
        note(QStringLiteral("setBounds"));
        lastSetBounds = b;
        // The cast drops the fraction, also for negatives: x -10.7 becomes -10 and width 800.9
        // becomes 800. Code that reads bounds() back may thus see slightly less than it asked for.
        geometry = QRectF(int(b.x()), int(b.y()), int(b.width()), int(b.height()));
    }
    void setPosition(const QPointF& p) override {
        note(QStringLiteral("setPosition"));
        geometry.moveTopLeft(QPointF(int(p.x()), int(p.y())));
    }
    void centre() override {
        note(QStringLiteral("centre"));
        // A fixed place, whatever the screens are; the size stays as it was.
        geometry.moveTopLeft(QPointF(100, 50));
    }
    double devicePixelRatio() const override { return ratio; }
    void maximise() override {
        note(QStringLiteral("maximise"));
        if (!max) {
            // Set before the signal, so a listener that asks isMaximised() sees the new state. A
            // repeated call is still logged but emits nothing.
            max = true;
            emit maximised();
        }
    }
    void restore() override {
        note(QStringLiteral("restore"));
        // Only the maximised state is undone here; minimisedFlag stays set until the test clears
        // it.
        if (max) {
            max = false;
            emit unmaximised();
        }
    }
    void minimise() override {
        note(QStringLiteral("minimise"));
        minimisedFlag = true;
    }
    bool isMaximised() const override { return max; }
    bool isMinimised() const override { return minimisedFlag; }
    bool isFullScreen() const override { return fullScreen; }
    // Noted as "setFullScreen(true)" or "setFullScreen(false)"; failWith may refuse it.
    void setFullScreen(bool on) override {
        note(on ? QStringLiteral("setFullScreen(true)") : QStringLiteral("setFullScreen(false)"));
        fullScreen = on;
    }
    bool isVisible() const override { return visible; }
    void show() override {
        note(QStringLiteral("show"));
        if (!visible) {
            visible = true;
            emit shown();
        }
    }
    void hide() override {
        note(QStringLiteral("hide"));
        if (visible) {
            visible = false;
            emit hidden();
        }
    }
    void focus() override { note(QStringLiteral("focus")); }
    void requestClose() override {
        note(QStringLiteral("requestClose"));
        // Without preventClose the request is only logged: the window stays visible and is not
        // marked destroyed.
        if (preventClose) emit closeRequested();
    }
    void setPreventClose(bool prevent) override {
        note(QStringLiteral("setPreventClose"));
        preventClose = prevent;
    }
    void destroy() override {
        note(QStringLiteral("destroy"));
        destroyed = true;
        // Changed directly, so destroying a visible window emits no hidden signal.
        visible = false;
    }

private:
    void note(const QString& call) {
        // Logged before failWith runs, so a refused call still appears in calls although its state
        // change never happens.
        calls << call;
        if (failWith) failWith(call);
    }
};

class FakeScreenPort final : public ScreenPort {
public:
    QList<DisplayArea> list;
    QPointF cursorAt{0, 0};
    bool fail = false;
    QList<DisplayArea> displays() const override {
        // One flag fails both this and cursor(), so the two cannot be made to fail separately.
        if (fail) throw std::runtime_error("no screens");
        return list;
    }
    QPointF cursor() const override {
        if (fail) throw std::runtime_error("no cursor");
        return cursorAt;
    }
};

}  // namespace qrd::test
