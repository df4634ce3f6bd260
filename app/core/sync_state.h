#pragma once
// The sync service's own state: whether the request queue can reach the
// server and what it is doing. (The shell derives its display state from it.)
namespace qrd::sync {

enum class SyncState { offline, idle, syncing, error };

}  // namespace qrd::sync
