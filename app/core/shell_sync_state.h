#pragma once
// What the shell shows about sync, derived from the sync service's own state.
// A different type from the service's state: the pill and the strip draw this.
namespace qrd::shell {

enum class SyncState { synced, pending, failed, offline };

}  // namespace qrd::shell
