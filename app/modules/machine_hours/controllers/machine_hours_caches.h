#pragma once
// The controller's caches, for its source files only: `data` over the
// records read, `memo` over the records and the narrowing.
#include "app/modules/machine_hours/controllers/machine_hours_controller.h"

namespace qrd {

template <class T, class F>
T MachineHoursController::cached(QHash<QString, std::any>& cache, const QString& name, F compute) {
    auto it = cache.constFind(name);
    if (it != cache.constEnd()) return std::any_cast<T>(*it);
    T value = compute();
    // A value that computes to none is computed again next time.
    if constexpr (requires { value.has_value(); }) {
        if (!value.has_value()) return value;
    }
    cache.insert(name, value);
    return value;
}

template <class T, class F>
T MachineHoursController::data(const QString& name, F compute) {
    const QString key = currentDataKey();
    if (key != dataKey_) {
        dataCache_.clear();
        memoCache_.clear();
        dataKey_ = key;
        memoKey_.clear();
    }
    return cached<T>(dataCache_, name, compute);
}

template <class T, class F>
T MachineHoursController::memo(const QString& name, F compute) {
    const QString key = currentDataKey();
    if (key != dataKey_) {
        dataCache_.clear();
        dataKey_ = key;
    }
    const QString narrowing = narrowingKey();
    if (narrowing != memoKey_) {
        memoCache_.clear();
        memoKey_ = narrowing;
    }
    return cached<T>(memoCache_, name, compute);
}

}  // namespace qrd
