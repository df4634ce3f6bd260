/*
 * Ties signal reactions and timers to one owner, so that a single cancel ends them all. Reactions
 * hang on a context object and timers on a set of pending ids; a repeating timer is a chain of
 * single shots.
 */
#include "app/core/reactive/workers.h"

namespace qrd {

Workers::Workers(Scheduler& scheduler, QString area)
    : scheduler_(scheduler), area_(std::move(area)), context_(std::make_unique<QObject>()) {}

Workers::~Workers() { cancel(); }

QObject* Workers::context() {
    // Made anew after a cancel, so the workers can be used again.
    if (!context_) context_ = std::make_unique<QObject>();
    return context_.get();
}

void Workers::everAll(std::initializer_list<const ObservableSignal*> sources, std::function<void()> fn) {
    // One callable shared by all the connections, so any state it keeps is common to every source.
    auto shared = std::make_shared<std::function<void()>>(std::move(fn));
    for (const auto* source : sources) {
        QObject::connect(source, &ObservableSignal::changed, context(),
                         [this, shared] { guard(area_, *shared); });
    }
}

void Workers::after(std::chrono::milliseconds delay, std::function<void()> fn) {
    startTimer(delay, [this, fn = std::move(fn)] { guard(area_, fn); });
}

void Workers::every(std::chrono::milliseconds period, std::function<void()> fn) {
    arm(period, std::make_shared<std::function<void()>>(std::move(fn)));
}

void Workers::arm(std::chrono::milliseconds period, std::shared_ptr<std::function<void()>> fn) {
    // Each tick has a new id. With a period of 100 ms and a tick that takes 30, the next is due
    // 100 ms after this one began, and a cancel from inside the tick stops it too.
    startTimer(period, [this, period, fn] {
        arm(period, fn);  // re-armed first, so a throwing tick does not end the clock
        guard(area_, *fn);
    });
}

Scheduler::TimerId Workers::startTimer(std::chrono::milliseconds delay, std::function<void()> fn) {
    // The callback needs an id that exists only once singleShot has returned, so both share this
    // cell. The scheduler must therefore not run the callback before returning.
    auto id = std::make_shared<Scheduler::TimerId>(0);
    *id = scheduler_.singleShot(delay, [this, id, fn = std::move(fn)] {
        timers_.erase(*id);
        fn();
    });
    timers_.insert(*id);
    return *id;
}

void Workers::cancelTimer(Scheduler::TimerId id) {
    if (timers_.erase(id)) scheduler_.cancel(id);
}

void Workers::cancel() {
    context_.reset();  // cuts every connection made with it as context
    auto pending = std::exchange(timers_, {});
    for (auto id : pending) scheduler_.cancel(id);
}

}  // namespace qrd
