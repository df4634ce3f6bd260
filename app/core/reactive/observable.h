#pragma once
// The one observable type of the program: a value and a change signal.
// Controllers hold their state in Observable fields (values, lists, sets and
// maps alike); views and workers watch them.
//
//   Observable<QList<Downtime>> stops;
//   stops.watch(this, [this](const QList<Downtime>& s) { table_->show(s); });
//   stops.subscribe(this, [this](const QList<Downtime>& s) { table_->show(s); });  // now, then on change
//   stops.mutate([&](QList<Downtime>& s) { s.append(stop); });  // one change
//
// Computed<T> derives a value from other observables and follows them:
//
//   Computed<int> open{[](const QList<Downtime>& s) { return openCount(s); }, stops};
#include <QObject>
#include <functional>
#include <concepts>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

#include "app/core/reactive/guard.h"

namespace qrd {

// The signal half of an observable; watchers connect to changed().
class ObservableSignal : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void changed();
};

template <class T>
class Observable {
public:
    Observable() = default;
    explicit Observable(T initial) : value_(std::move(initial)) {}
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    const T& get() const { return value_; }
    const T& operator()() const { return value_; }
    const T* operator->() const { return &value_; }

    // Replaces the value. Watchers hear of it only when the value differs
    // (for types that compare); returns whether it changed.
    bool set(T value) {
        if constexpr (std::equality_comparable<T>) {
            if (value_ == value) return false;
        }
        value_ = std::move(value);
        notify();
        return true;
    }
    Observable& operator=(T value) {
        set(std::move(value));
        return *this;
    }

    // Changes the value in place (append to a list, insert into a map ...)
    // and tells the watchers once.
    template <class F>
    void mutate(F&& change) {
        std::forward<F>(change)(value_);
        notify();
    }

    // Tells the watchers without a change (a forced refresh).
    void notify() { emit signal_.changed(); }

    // Calls fn(value) after every change for as long as context lives. The
    // callback is guarded: what it throws is logged under area.
    template <class F>
    QMetaObject::Connection watch(const QObject* context, F fn,
                                  QString area = QStringLiteral("watch")) const {
        return QObject::connect(&signal_, &ObservableSignal::changed, context,
                                [this, fn = std::move(fn), area = std::move(area)]() mutable {
                                    guard(area, [&] { fn(value_); });
                                });
    }

    // Calls fn(value) at once with the current value, then after every
    // change for as long as context lives (a view's first render and its
    // later ones in one line). Guarded like watch().
    template <class F>
    QMetaObject::Connection subscribe(const QObject* context, F fn,
                                      QString area = QStringLiteral("watch")) const {
        guard(area, [&] { fn(value_); });
        return watch(context, std::move(fn), std::move(area));
    }

    const ObservableSignal* signal() const { return &signal_; }

private:
    T value_{};
    mutable ObservableSignal signal_;
};

namespace detail {

// Calls fn with the values when it takes them, else with nothing (a
// reaction that rereads what it needs).
template <class F, class... Vs>
decltype(auto) callWithValues(F& fn, const Vs&... values) {
    if constexpr (std::is_invocable_v<F&, const Vs&...>) {
        return fn(values...);
    } else {
        return fn();
    }
}

}  // namespace detail

// A value derived from other observables: compute(values...) runs at once
// and again after each change of any source; watchers hear of a change only
// when the result differs. It stops following when it is destroyed, and the
// sources must outlive it.
//
//   Computed<shell::SyncState> shown{[](SyncState s, int n) { return shownOf(s, n); }, sync.state, sync.pending};
//   shown.subscribe(this, [this](shell::SyncState s) { paint(s); });
template <class T>
class Computed {
public:
    template <class F, class... Ts>
    explicit Computed(F compute, const Observable<Ts>&... sources)
        : compute_([compute = std::move(compute), sources = std::make_tuple(&sources...)]() mutable -> T {
              return std::apply([&](const auto*... s) -> T { return detail::callWithValues(compute, s->get()...); },
                                sources);
          }),
          value_(compute_()) {
        (QObject::connect(sources.signal(), &ObservableSignal::changed, &context_, [this] { recompute(); }), ...);
    }
    Computed(const Computed&) = delete;
    Computed& operator=(const Computed&) = delete;

    const T& get() const { return value_.get(); }
    const T& operator()() const { return value_.get(); }
    const T* operator->() const { return &value_.get(); }

    // The derived value as an observable, for whoever takes one.
    const Observable<T>& observable() const { return value_; }
    operator const Observable<T>&() const { return value_; }  // NOLINT: reads as the value it holds
    const ObservableSignal* signal() const { return value_.signal(); }

    template <class F>
    QMetaObject::Connection watch(const QObject* context, F fn, QString area = QStringLiteral("watch")) const {
        return value_.watch(context, std::move(fn), std::move(area));
    }
    template <class F>
    QMetaObject::Connection subscribe(const QObject* context, F fn, QString area = QStringLiteral("watch")) const {
        return value_.subscribe(context, std::move(fn), std::move(area));
    }

private:
    void recompute() {
        guard(QStringLiteral("computed"), [&] { value_.set(compute_()); });
    }

    QObject context_;  // cuts the connections to the sources when this goes
    std::function<T()> compute_;
    Observable<T> value_;
};

}  // namespace qrd
