#pragma once
// Clock arithmetic of the shell.
#include <QDateTime>

namespace qrd {

// The start of the local clock hour that holds `time` (minutes and below
// zero). Counted back from `time` itself, so an hour that the clocks repeat
// floors to its own occurrence.
inline QDateTime hourFloor(const QDateTime& time) {
    const QDateTime local = time.toLocalTime();
    const QTime t = local.time();
    return local.addMSecs(-qint64(t.minute() * 60000 + t.second() * 1000 + t.msec()));
}

}  // namespace qrd
