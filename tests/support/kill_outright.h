#pragma once

#include <QProcess>

#include <csignal>
#include <sys/types.h>

// Kills a child with SIGKILL, as a power cut would, when it still runs.
//
// QProcess::processId() is 0 once the child has ended, and kill(0, ...) sends
// the signal to the whole process group: the test, the test runner and every
// test beside it. A child that ends in the moment between a test's look at
// its state and the kill must therefore be left alone. Says whether a signal
// was sent.
inline bool killOutright(QProcess& process) {
    const qint64 pid = process.processId();
    if (process.state() != QProcess::Running || pid <= 0) return false;
    return ::kill(pid_t(pid), SIGKILL) == 0;
}
