#pragma once
// Waits for a future while the event loop runs, so continuations attached to
// a context object on this thread get their turn.
#include <QFuture>
#include <exception>

#include "support/wait_for.h"

namespace qrd::testing {

template <class T>
QFuture<T> awaited(QFuture<T> f, int ms = 30000) {
    qrd::test::waitFor([&] { return f.isFinished(); }, ms);
    return f;
}

template <class T>
T awaitResult(QFuture<T> f) {
    return awaited(std::move(f)).result();
}

// The failure a finished future holds, or null when it has none.
template <class T>
std::exception_ptr failureOf(QFuture<T> f) {
    try {
        f.waitForFinished();  // rethrows a stored failure
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

}  // namespace qrd::testing
