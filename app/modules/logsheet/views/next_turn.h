#pragma once
// A view's redraw on the next turn of the event loop: asked any number of
// times before it runs, it runs once; never from inside the change that
// asked for it (a controller may be in the middle of changing its lists).
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

namespace qrd {

class NextTurn {
public:
    NextTurn(QObject* context, std::function<void()> run) : context_(context), run_(std::move(run)) {}
    void ask() {
        if (asked_) return;
        asked_ = true;
        QTimer::singleShot(0, context_, [this] {
            asked_ = false;
            run_();
        });
    }

private:
    QObject* context_;
    std::function<void()> run_;
    bool asked_ = false;
};

}  // namespace qrd
