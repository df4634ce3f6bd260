#pragma once
// Runs the event loop until a condition holds (network answers, queued
// continuations). The limit only stops a broken test from hanging; timers
// of the code under test run in virtual time, not here.
//
// Between checks the thread sleeps in the event loop until an event comes
// or the next check is due, rather than spinning: a wait that spins takes a
// whole core, and with flows run side by side the spinning waits starve the
// program, the backend and the display server they are waiting for.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFuture>
#include <QThread>
#include <QTimer>
#include <algorithm>

namespace qrd::test {

// Runs the events that come for about `ms`, asleep between them.
inline void runEventsFor(int ms) {
    bool due = false;
    QTimer tick;
    tick.setSingleShot(true);
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&due] { due = true; });
    tick.start(std::max(ms, 0));
    while (!due) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// How long to let events run before the next check: first only what is
// already waiting, then a condition that holds soon is seen within a few
// milliseconds, and one that takes seconds (a server round trip, a probe) is
// asked a few dozen times a second, not thousands.
inline int checkPause(int round, qint64 waitedMs) {
    return round == 0 ? 0 : int(std::clamp<qint64>(waitedMs / 20, 1, 50));
}

template <class Condition>
bool waitFor(Condition condition, int limitMs = 10000) {
    QDeadlineTimer deadline(limitMs);
    QElapsedTimer waited;
    waited.start();
    for (int round = 0; !condition(); ++round) {
        if (deadline.hasExpired()) return false;
        runEventsFor(checkPause(round, waited.elapsed()));
    }
    return true;
}

template <class T>
bool waitFor(const QFuture<T>& future, int limitMs = 10000) {
    return waitFor([&] { return future.isFinished(); }, limitMs);
}

}  // namespace qrd::test
