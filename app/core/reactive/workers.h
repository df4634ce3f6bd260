#pragma once
// Workers: reactions to observable changes and timers that belong to one
// owner (a page controller, a service). Every worker stops when its Workers
// is cancelled or destroyed, so a controller that holds `Workers workers_`
// hears nothing after its page closed. Callbacks are guarded.
//
//   workers_.ever(shell.filter, [this](const ShellFilter&) { reload(); });
//   workers_.debounce(query, 300ms, [this](const QString& q) { search(q); });
//   workers_.every(20s, [this] { tick(); });
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <tuple>
#include <type_traits>
#include <utility>

#include "app/core/reactive/observable.h"
#include "app/core/reactive/scheduler.h"

namespace qrd {

class Workers {
public:
    explicit Workers(Scheduler& scheduler = Scheduler::system(), QString area = QStringLiteral("worker"));
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // Runs fn(value) after every change.
    template <class T, class F>
    void ever(const Observable<T>& source, F fn) {
        source.watch(context(), std::move(fn), area_);
    }

    // Runs fn(value) at once with the current value, then after every change.
    template <class T, class F>
    void subscribe(const Observable<T>& source, F fn) {
        source.subscribe(context(), std::move(fn), area_);
    }

    // Runs fn(values...) after a change of any of the sources, given every
    // source's current value (or fn() when it takes none):
    //   workers_.everAll(shell.filter, shell.site, [this](const ShellFilter& f, const QString& s) { ... });
    template <class... Args>
    void everAll(const Args&... args) {
        static_assert(sizeof...(Args) >= 2, "everAll takes its sources and then the reaction");
        connectAll(false, std::forward_as_tuple(args...), std::make_index_sequence<sizeof...(Args) - 1>{});
    }
    // The same, and runs fn once at once (a view's first render).
    template <class... Args>
    void subscribeAll(const Args&... args) {
        static_assert(sizeof...(Args) >= 2, "subscribeAll takes its sources and then the reaction");
        connectAll(true, std::forward_as_tuple(args...), std::make_index_sequence<sizeof...(Args) - 1>{});
    }
    // Runs fn() after any of these signals (sources whose values it rereads).
    void everAll(std::initializer_list<const ObservableSignal*> sources, std::function<void()> fn);

    // Runs fn(value) after the first change only.
    template <class T, class F>
    void once(const Observable<T>& source, F fn) {
        auto conn = std::make_shared<QMetaObject::Connection>();
        *conn = QObject::connect(source.signal(), &ObservableSignal::changed, context(),
                                 [this, &source, conn, fn = std::move(fn)]() mutable {
                                     QObject::disconnect(*conn);
                                     guard(area_, [&] { fn(source.get()); });
                                 });
    }

    // Runs fn(value) once the source has stayed unchanged for quiet; each
    // change within that time starts the wait again.
    template <class T, class F>
    void debounce(const Observable<T>& source, std::chrono::milliseconds quiet, F fn) {
        auto pending = std::make_shared<Scheduler::TimerId>(0);
        auto call = std::make_shared<F>(std::move(fn));
        QObject::connect(source.signal(), &ObservableSignal::changed, context(),
                         [this, &source, quiet, pending, call] {
                             if (*pending) cancelTimer(*pending);
                             *pending = startTimer(quiet, [this, &source, pending, call] {
                                 *pending = 0;
                                 guard(area_, [&] { (*call)(source.get()); });
                             });
                         });
    }

    // Runs fn(value) at most once per period: the first change runs at once,
    // later changes within the period are dropped.
    template <class T, class F>
    void interval(const Observable<T>& source, std::chrono::milliseconds period, F fn) {
        auto open = std::make_shared<bool>(true);
        QObject::connect(source.signal(), &ObservableSignal::changed, context(),
                         [this, &source, period, open, fn = std::move(fn)]() mutable {
                             if (!*open) return;
                             *open = false;
                             startTimer(period, [open] { *open = true; });
                             guard(area_, [&] { fn(source.get()); });
                         });
    }

    // Runs fn once after delay.
    void after(std::chrono::milliseconds delay, std::function<void()> fn);
    // Runs fn every period until cancelled (the first run after one period).
    void every(std::chrono::milliseconds period, std::function<void()> fn);

    // Stops every worker and timer of this owner; later workers may be added.
    void cancel();
    // How many timers are pending (for tests and diagnostics).
    std::size_t pendingTimers() const { return timers_.size(); }

    // The QObject that owns this owner's connections; connect further
    // signals with it as the context to have them cut on cancel.
    QObject* context();

private:
    template <class Tuple, std::size_t... I>
    void connectAll(bool now, const Tuple& args, std::index_sequence<I...>) {
        using F = std::decay_t<std::tuple_element_t<sizeof...(I), Tuple>>;
        auto call = std::make_shared<F>(std::get<sizeof...(I)>(args));
        auto sources = std::make_tuple(&std::get<I>(args)...);
        auto run = [this, call, sources] {
            guard(area_, [&] {
                std::apply([&](const auto*... s) { detail::callWithValues(*call, s->get()...); }, sources);
            });
        };
        (QObject::connect(std::get<I>(args).signal(), &ObservableSignal::changed, context(), run), ...);
        if (now) run();
    }

    Scheduler::TimerId startTimer(std::chrono::milliseconds delay, std::function<void()> fn);
    void cancelTimer(Scheduler::TimerId id);
    void arm(std::chrono::milliseconds period, std::shared_ptr<std::function<void()>> fn);

    Scheduler& scheduler_;
    QString area_;
    std::unique_ptr<QObject> context_;
    std::set<Scheduler::TimerId> timers_;
};

}  // namespace qrd
