#pragma once
// A restartable single-shot timer on the Scheduler seam, for the debounces
// and time-outs of the desktop services (virtual time under test).
#include <chrono>
#include <functional>

#include "app/core/reactive/scheduler.h"

namespace qrd {

class OneShotTimer {
public:
    explicit OneShotTimer(Scheduler& scheduler) : scheduler_(scheduler) {}
    ~OneShotTimer() { stop(); }
    OneShotTimer(const OneShotTimer&) = delete;
    OneShotTimer& operator=(const OneShotTimer&) = delete;

    // (Re)starts the timer; `fire` runs once when it elapses.
    void start(int ms, std::function<void()> fire) {
        stop();
        id_ = scheduler_.singleShot(std::chrono::milliseconds(ms), [this, fire = std::move(fire)] {
            id_ = 0;
            fire();
        });
    }
    void stop() {
        if (id_) scheduler_.cancel(id_);
        id_ = 0;
    }
    bool isActive() const { return id_ != 0; }

private:
    Scheduler& scheduler_;
    Scheduler::TimerId id_ = 0;
};

}  // namespace qrd
