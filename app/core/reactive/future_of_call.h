#pragma once

#include <exception>
#include <type_traits>
#include <utility>

#include "app/core/reactive/futures.h"

namespace qrd {

template <class Future>
struct FutureValue;
template <class T>
struct FutureValue<QFuture<T>> {
    using type = T;
};

// Runs a call that answers a future, turning a throw before the future exists
// into a failed future, so callers handle every failure in one place.
template <class F>
auto futureOfCall(F&& call) -> std::invoke_result_t<F> {
    using Future = std::invoke_result_t<F>;
    try {
        return std::forward<F>(call)();
    } catch (...) {
        return failedFuture<typename FutureValue<Future>::type>(std::current_exception());
    }
}

}  // namespace qrd
