#include "app/components/common/status_pill_texts.h"

#include <gtest/gtest.h>

namespace qrd {
namespace {

using shell::SyncState;

struct TextCase {
    SyncState state;
    int pending;
    const char* label;
    const char* tooltip;
    const char* strip;
};

TEST(SyncTexts, EveryStateAndCount) {
    const TextCase cases[] = {
        {SyncState::synced, 0, "Synced", "All records uploaded", ""},
        {SyncState::pending, 0, "Syncing 0", "0 record(s) queued on this device", "Syncing"},
        {SyncState::pending, 1, "Syncing 1", "1 record(s) queued on this device", "Syncing 1 record"},
        {SyncState::pending, 1250, "Syncing 1,250", "1250 record(s) queued on this device",
         "Syncing 1,250 records"},
        {SyncState::failed, 3, "Sync failed", "Upload failed - records are safe on device",
         "Sync failed - records are safe on device"},
        {SyncState::offline, 0, "Offline",
         "The server cannot be reached - anything captured now is safe on this device and goes up "
         "when the line returns",
         "Working offline - your records are safe on this device"},
        {SyncState::offline, 1, "Offline",
         "The server cannot be reached - 1 record(s) are safe on this device and go up when the "
         "line returns",
         "Working offline - 1 record safe on this device"},
        {SyncState::offline, 1250, "Offline",
         "The server cannot be reached - 1250 record(s) are safe on this device and go up when "
         "the line returns",
         "Working offline - 1,250 records safe on this device"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.pending);
        EXPECT_EQ(syncPillLabel(c.state, c.pending), QString::fromUtf8(c.label));
        EXPECT_EQ(syncPillTooltip(c.state, c.pending), QString::fromUtf8(c.tooltip));
        EXPECT_EQ(syncStripText(c.state, c.pending), QString::fromUtf8(c.strip));
    }
}

}  // namespace
}  // namespace qrd
