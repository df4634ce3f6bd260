/*
 * Gives each single shot a QTimer of its own and keeps it in a table by id until it fires or is
 * cancelled.
 */
#include "app/core/reactive/scheduler.h"

#include <QHash>
#include <QTimer>

#include "app/core/reactive/guard.h"

namespace qrd {

namespace {

class QtScheduler final : public Scheduler {
public:
    TimerId singleShot(std::chrono::milliseconds delay, Callback fn) override {
        // Counting starts at 1, so 0 is not handed out as a first id.
        const TimerId id = ++next_;
        auto* timer = new QTimer;
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, fn = std::move(fn)] {
            // Forgotten before fn runs, so a callback that cancels its own id finds nothing. The
            // timer is still emitting here, so its deletion waits for the event loop.
            timers_.remove(id);
            timer->deleteLater();
            guard(QStringLiteral("timer"), fn);
        });
        timers_.insert(id, timer);
        timer->start(delay);
        return id;
    }
    void cancel(TimerId id) override {
        if (auto* timer = timers_.take(id)) {
            timer->stop();
            timer->deleteLater();
        }
    }

private:
    TimerId next_ = 0;
    QHash<TimerId, QTimer*> timers_;
};

}  // namespace

Scheduler& Scheduler::system() {
    static QtScheduler scheduler;
    return scheduler;
}

}  // namespace qrd
