#pragma once
// Small helpers for QFuture, the one asynchronous style of the program:
// finished futures made from a value or a failure, and a continuation that
// runs on the UI thread for as long as its context lives.
//
//   whenFinished(this, runtime.isUpdateAvailable(feed), [this](QFuture<bool> f) {
//       bool ready = f.result();  // rethrows the failure
//   });
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <exception>
#include <stdexcept>
#include <utility>

#include "app/core/reactive/guard.h"

namespace qrd {

template <class T>
QFuture<T> readyFuture(T value) {
    QPromise<T> p;
    p.start();
    p.addResult(std::move(value));
    p.finish();
    return p.future();
}

inline QFuture<void> readyFuture() {
    QPromise<void> p;
    p.start();
    p.finish();
    return p.future();
}

template <class T>
QFuture<T> failedFuture(std::exception_ptr error) {
    QPromise<T> p;
    p.start();
    p.setException(error);
    p.finish();
    return p.future();
}

// The result of a finished future: rethrows its failure, and a future that
// was cancelled without a result (its promise went away) fails too.
template <class T>
T resultOf(QFuture<T> future) {
    future.waitForFinished();  // rethrows a stored failure
    if (future.resultCount() == 0) throw std::runtime_error("the operation was cancelled before it gave an answer");
    return future.result();
}

// Waits for a finished future of nothing, rethrowing its failure.
inline void finishOf(QFuture<void> future) {
    future.waitForFinished();
    if (future.isCanceled()) throw std::runtime_error("the operation was cancelled before it finished");
}

// Calls fn(future) once the future has finished (at once, when it already
// has), on context's thread; nothing when context is gone first. fn is
// guarded: what it throws is logged under area.
template <class T, class F>
void whenFinished(QObject* context, QFuture<T> future, F fn, QString area = QStringLiteral("future")) {
    if (future.isFinished()) {
        guard(area, [&] { fn(future); });
        return;
    }
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, fn = std::move(fn), area = std::move(area)]() mutable {
                         QFuture<T> f = watcher->future();
                         watcher->deleteLater();
                         guard(area, [&] { fn(f); });
                     });
    watcher->setFuture(future);
}

}  // namespace qrd
