#pragma once
// Waits for a future while the event loop runs, so continuations attached to
// a context object on this thread get their turn.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFuture>
#include <exception>

namespace qrd::testing {

template <class T>
QFuture<T> awaited(QFuture<T> f, int ms = 30000) {
    QDeadlineTimer deadline(ms);
    while (!f.isFinished() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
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
