#pragma once
// A restartable single-shot timer behind a seam, so that services with
// debounces and time-outs run in virtual time under test.
#include <QTimer>
#include <functional>
#include <memory>

namespace qrd {

class OneShotTimer {
public:
    virtual ~OneShotTimer() = default;
    // (Re)starts the timer; `fire` runs once when it elapses.
    virtual void start(int ms, std::function<void()> fire) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

using TimerFactory = std::function<std::unique_ptr<OneShotTimer>()>;

class QtOneShotTimer final : public OneShotTimer {
public:
    QtOneShotTimer() {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (fire_) fire_();
        });
    }
    void start(int ms, std::function<void()> fire) override {
        fire_ = std::move(fire);
        timer_.start(ms);
    }
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
    std::function<void()> fire_;
};

inline TimerFactory qtTimers() {
    return [] { return std::make_unique<QtOneShotTimer>(); };
}

}  // namespace qrd
