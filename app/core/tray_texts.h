#pragma once
// The texts of the tray: the status line of its menu and tooltip, and the
// notice shown when the window first hides to the tray.
#include <QString>
#include <optional>

#include "app/core/sync_state.h"

namespace qrd::tray_texts {

struct SyncStatus {
    sync::SyncState state = sync::SyncState::idle;
    int pending = 0;
};

// "Starting up" until the sync service exists; then what the queue is doing,
// e.g. "Working offline · 1 write waiting", "Last sync failed · 4 writes held".
QString status(const std::optional<SyncStatus>& sync);

// The body of "QRD is still running" for a count of unsent writes.
QString stillRunningBody(int pending);

}  // namespace qrd::tray_texts
