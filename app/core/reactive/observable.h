#pragma once
// The one observable type of the program: a value and a change signal.
// Controllers hold their state in Observable fields (values, lists, sets and
// maps alike); views and workers watch them.
//
//   Observable<QList<Downtime>> stops;
//   stops.watch(this, [this](const QList<Downtime>& s) { table_->show(s); });
//   stops.mutate([&](QList<Downtime>& s) { s.append(stop); });  // one change
#include <QObject>
#include <concepts>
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

    const ObservableSignal* signal() const { return &signal_; }

private:
    T value_{};
    mutable ObservableSignal signal_;
};

}  // namespace qrd
