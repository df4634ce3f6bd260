#pragma once
// A scheduler in virtual time: nothing fires until the test advances it.
#include <QtGlobal>
#include <chrono>
#include <map>
#include <utility>

#include "app/core/reactive/scheduler.h"

namespace qrd::test {

class FakeScheduler final : public Scheduler {
public:
    TimerId singleShot(std::chrono::milliseconds delay, Callback fn) override {
        const TimerId id = ++next_;
        timers_.emplace(id, Timer{now_ + delay, std::move(fn)});
        return id;
    }
    void cancel(TimerId id) override { timers_.erase(id); }

    // Moves virtual time on by step, firing every timer that falls due, in
    // order of due time (then of creation), timers set by callbacks included.
    void advance(std::chrono::milliseconds step) {
        const auto end = now_ + step;
        for (;;) {
            auto due = timers_.end();
            for (auto it = timers_.begin(); it != timers_.end(); ++it) {
                if (it->second.at <= end && (due == timers_.end() || it->second.at < due->second.at)) due = it;
            }
            if (due == timers_.end()) break;
            now_ = due->second.at;
            auto fn = std::move(due->second.fn);
            timers_.erase(due);
            fn();
        }
        now_ = end;
    }

    std::chrono::milliseconds now() const { return now_; }
    std::size_t pending() const { return timers_.size(); }

private:
    struct Timer {
        std::chrono::milliseconds at;
        Callback fn;
    };
    TimerId next_ = 0;
    std::chrono::milliseconds now_{0};
    std::map<TimerId, Timer> timers_;
};

}  // namespace qrd::test
