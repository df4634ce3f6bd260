#pragma once
// Words of the sync pill and strip for each display state and count of
// records still waiting on this device.
#include "app/core/shell_sync_state.h"

#include <QString>

namespace qrd {

QString syncPillLabel(shell::SyncState state, int pending);
QString syncPillTooltip(shell::SyncState state, int pending);
// Empty for the synced state: the strip then shows nothing.
QString syncStripText(shell::SyncState state, int pending);

}  // namespace qrd
