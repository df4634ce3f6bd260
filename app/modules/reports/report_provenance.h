#pragma once
// The provenance line under every report: where its figures came from and
// how fresh this device's copy is.
//
//   "built from this device — last sync 07:42 — 3 rows still queued"
//
// A last sync on another day than the report's clock carries its day
// ("last sync Mon 2 Mar 09:00"), so a copy synced days ago never passes for
// this morning's.
#include <QDateTime>
#include <QString>
#include <optional>

namespace qrd {

class Registry;

// What the sync service knows of this device's copy.
struct SyncFacts {
    std::optional<QDateTime> lastSync{};  // none before the first sync
    int pending = 0;                      // writes still waiting in the queue
};

namespace report_provenance {

// The line for a copy with these facts (none: no sync service), as read at
// `now` (local time).
QString provenanceLine(const std::optional<SyncFacts>& sync, const QDateTime& now);

// The sync service's facts from the registry; none when it holds no sync
// service.
std::optional<SyncFacts> syncFactsOf(Registry& registry);

}  // namespace report_provenance

}  // namespace qrd
