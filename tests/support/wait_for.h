#pragma once
// Runs the event loop until a condition holds (network answers, queued
// continuations). The limit only stops a broken test from hanging; timers
// of the code under test run in virtual time, not here.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFuture>
#include <QThread>

namespace qrd::test {

template <class Condition>
bool waitFor(Condition condition, int limitMs = 10000) {
    QDeadlineTimer deadline(limitMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

template <class T>
bool waitFor(const QFuture<T>& future, int limitMs = 10000) {
    return waitFor([&] { return future.isFinished(); }, limitMs);
}

}  // namespace qrd::test
