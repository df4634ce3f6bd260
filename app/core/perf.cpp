/*
 * Writes timing lines unquoted to the debug log; 1234567 nanoseconds print as 1.23 ms.
 */
#include "app/core/perf.h"

#include <QDebug>

namespace qrd {

void Perf::write(const QString& line) { qDebug().noquote() << line; }

void Perf::writeSlow(const char* label, qint64 nanoseconds) {
    qDebug().noquote() << QStringLiteral("%1 %2 ms").arg(QString::fromUtf8(label)).arg(nanoseconds / 1e6, 0, 'f', 2);
}

}  // namespace qrd
