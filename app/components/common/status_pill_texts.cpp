/*
 * Turns a sync state and a count of waiting records into the words shown by the pill, its tooltip
 * and the strip. Each function is a plain switch over the state with no shared data, so the three
 * can be called in any order. The count only matters for pending and offline; the synced and
 * failed texts ignore it.
 */
#include "app/components/common/status_pill_texts.h"

#include "app/core/fmt.h"

namespace qrd {

using shell::SyncState;

namespace {
// Only exactly 1 takes the singular: 1 ends in " record", while 0 and 2 end in " records".
QString records(int n) {
    return Fmt::loads(n) + (n == 1 ? QStringLiteral(" record") : QStringLiteral(" records"));
}
}  // namespace

QString syncPillLabel(SyncState state, int pending) {
    switch (state) {
    case SyncState::synced: return QStringLiteral("Synced");
    case SyncState::pending: return QStringLiteral("Syncing ") + Fmt::loads(pending);
    case SyncState::failed: return QStringLiteral("Sync failed");
    case SyncState::offline: return QStringLiteral("Offline");
    }
    // Reached only by a value outside the enumerators, which gives an empty label.
    return {};
}

QString syncPillTooltip(SyncState state, int pending) {
    switch (state) {
    case SyncState::synced: return QStringLiteral("All records uploaded");
    case SyncState::pending:
        return QString::number(pending) + QStringLiteral(" record(s) queued on this device");
    case SyncState::failed: return QStringLiteral("Upload failed - records are safe on device");
    case SyncState::offline:
        // Below 1 there is nothing to count, so the sentence speaks of records still to come
        // instead of naming a zero.
        if (pending < 1) {
            return QStringLiteral("The server cannot be reached - anything captured now is safe "
                                  "on this device and goes up when the line returns");
        }
        return QStringLiteral("The server cannot be reached - ") + QString::number(pending) +
               QStringLiteral(" record(s) are safe on this device and go up when the line returns");
    }
    return {};
}

QString syncStripText(SyncState state, int pending) {
    switch (state) {
    case SyncState::synced: return {};
    case SyncState::pending:
        // A count below 1 is left out, giving just "Syncing"; a count of 1 goes through records
        // and ends in " record".
        return pending < 1 ? QStringLiteral("Syncing") : QStringLiteral("Syncing ") + records(pending);
    case SyncState::failed: return QStringLiteral("Sync failed - records are safe on device");
    case SyncState::offline:
        // The same split as in the tooltip: without a positive count the words reassure in general
        // terms.
        if (pending < 1) return QStringLiteral("Working offline - your records are safe on this device");
        return QStringLiteral("Working offline - ") + records(pending) +
               QStringLiteral(" safe on this device");
    }
    return {};
}

}  // namespace qrd
