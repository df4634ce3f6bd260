/*
 * Words how fresh the device's copy is: syncFactsOf takes two facts from the registry's sync
 * service, and provenanceLine builds the line from those and the given time alone, reading no
 * clock itself.
 */
#include "app/modules/reports/report_provenance.h"

#include <QLocale>
#include <QStringList>

#include "app/core/reactive/registry.h"
#include "app/data/services/sync_service.h"

namespace qrd::report_provenance {

QString provenanceLine(const std::optional<SyncFacts>& sync, const QDateTime& now) {
    QStringList parts{QStringLiteral("built from this device")};
    if (sync) {
        if (sync->lastSync && sync->lastSync->isValid()) {
            const QDateTime at = sync->lastSync->toLocalTime();
            // Both dates are local ones: a sync at 23:50 read at 00:10 counts as another day and
            // shows it.
            const bool sameDay = at.date() == now.toLocalTime().date();
            parts << QStringLiteral("last sync ") +
                         QLocale::c().toString(at, sameDay ? QStringLiteral("HH:mm") : QStringLiteral("ddd d MMM HH:mm"));
        }
        // An empty queue adds no part.
        if (sync->pending > 0) {
            parts << QString::number(sync->pending) +
                         (sync->pending == 1 ? QStringLiteral(" row still queued") : QStringLiteral(" rows still queued"));
        }
    }
    return parts.join(QStringLiteral(" \u2014 "));
}

std::optional<SyncFacts> syncFactsOf(Registry& registry) {
    const SyncService* sync = registry.tryFind<SyncService>();
    if (!sync) return std::nullopt;
    return SyncFacts{.lastSync = sync->lastSync(), .pending = sync->pending()};
}

}  // namespace qrd::report_provenance
