/*
 * Builds the tray's sentences from the sync state and the count of unsent writes, with writes()
 * giving the count its singular or plural noun.
 */
#include "app/core/tray_texts.h"

namespace qrd::tray_texts {

namespace {
const QString dot = QStringLiteral(" \u00B7 ");
// Only exactly 1 is singular, so 0 reads "0 writes".
QString writes(int n) { return QString::number(n) + (n == 1 ? QStringLiteral(" write") : QStringLiteral(" writes")); }
}  // namespace

QString status(const std::optional<SyncStatus>& sync) {
    if (!sync) return QStringLiteral("Starting up");
    const int n = sync->pending;
    switch (sync->state) {
        case sync::SyncState::offline:
            return n == 0 ? QStringLiteral("Working offline") : QStringLiteral("Working offline") + dot + writes(n) + QStringLiteral(" waiting");
        case sync::SyncState::idle:
            return n == 0 ? QStringLiteral("Everything is sent") : writes(n) + QStringLiteral(" left");
        case sync::SyncState::syncing:
            return QStringLiteral("Sending ") + writes(n);
        case sync::SyncState::error:
            return n == 0 ? QStringLiteral("Last sync failed") : QStringLiteral("Last sync failed") + dot + writes(n) + QStringLiteral(" held");
    }
    // Reached only by a state value outside the four enumerators.
    return QStringLiteral("Starting up");
}

QString stillRunningBody(int pending) {
    QString body = QStringLiteral("It keeps sending captures from the tray.");
    // A count of 0 leaves this sentence out; 1 puts "1 write still to send." between the two fixed
    // ones.
    if (pending != 0) body += QLatin1Char(' ') + writes(pending) + QStringLiteral(" still to send.");
    return body + QStringLiteral(" To quit, right-click the QRD icon in the taskbar tray and choose Quit QRD.");
}

}  // namespace qrd::tray_texts
