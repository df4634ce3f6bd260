/*
 * Sends failures to the debug log and to one process-wide reporter slot, which starts empty. A
 * report goes to whichever reporter is installed at that moment, or to the log when there is none.
 */
#include "app/core/reactive/guard.h"

#include <QDebug>
#include <exception>

namespace qrd {

void logLine(const QString& area, const QString& detail) {
    qDebug().noquote() << area + QStringLiteral(": ") + detail;
}

namespace Guard {

namespace {
Reporter& reporterSlot() {
    static Reporter reporter;
    return reporter;
}
}  // namespace

Reporter setReporter(Reporter reporter) {
    return std::exchange(reporterSlot(), std::move(reporter));
}

void report(const QString& title, const QString& sentence) {
    auto& reporter = reporterSlot();
    if (reporter) {
        reporter(title, sentence);
    } else {
        logLine(QStringLiteral("report"), title.isEmpty() ? sentence : title + QStringLiteral(" - ") + sentence);
    }
}

QString currentDetail() {
    try {
        // Rethrows the exception being handled just to sort it by type; with none in flight, a
        // bare throw ends in std::terminate.
        throw;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("an unknown error was thrown");
    }
}

}  // namespace Guard
}  // namespace qrd
