#pragma once
// What the shell tells the user about synchronisation, derived from the sync
// service's own state and its count of unsent writes.
#include "app/core/shell_sync_state.h"
#include "app/core/sync_state.h"
#include "app/records/enums.h"

namespace qrd {

// The sync service's state as the shell reads it: the backend cannot be
// reached; reachable and resting; a sweep is running; the last sweep failed.
template <>
struct EnumTraits<sync::SyncState> {
    static constexpr std::string_view typeName = "SyncState";
    static constexpr std::string_view list = "offline, idle, syncing, error";
};

namespace shell {

// The display state (SyncState) that the sync pill and strip draw:
// error -> failed; offline -> offline; idle or syncing -> pending while
// writes wait, else synced.
constexpr SyncState displaySyncState(sync::SyncState state, int pending) {
    switch (state) {
        case sync::SyncState::error: return SyncState::failed;
        case sync::SyncState::offline: return SyncState::offline;
        case sync::SyncState::idle:
        case sync::SyncState::syncing: break;
    }
    return pending >= 1 ? SyncState::pending : SyncState::synced;
}

}  // namespace shell

template <>
struct EnumTraits<shell::SyncState> {
    static constexpr std::string_view typeName = "SyncState";
    static constexpr std::string_view list = "synced, pending, failed, offline";
};

}  // namespace qrd
