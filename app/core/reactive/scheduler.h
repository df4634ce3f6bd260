#pragma once
// Timers as a seam: services and workers ask a Scheduler for their timers, so
// tests run them in virtual time (tests/fakes/fake_scheduler.h).
#include <QtGlobal>
#include <chrono>
#include <functional>

namespace qrd {

class Scheduler {
public:
    using TimerId = quint64;
    using Callback = std::function<void()>;

    virtual ~Scheduler() = default;
    // Calls fn once after delay on the event loop; the id cancels it.
    virtual TimerId singleShot(std::chrono::milliseconds delay, Callback fn) = 0;
    // Cancels a pending timer; an unknown or spent id is ignored.
    virtual void cancel(TimerId id) = 0;

    // The real scheduler on QTimer.
    static Scheduler& system();
};

}  // namespace qrd
