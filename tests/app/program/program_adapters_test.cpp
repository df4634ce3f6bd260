// The tray's view of the sync service.
#include "app/program/program_adapters.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "app/data/services/sync_service.h"
#include "fakes/fake_scheduler.h"
#include "fakes/fake_session_control.h"
#include "fakes/fake_sync_store.h"

namespace qrd::test {
namespace {

// Values are changed on the service or its store and read back through the source.
TEST(SyncTraySource, FollowsTheStateAndTheWaitingWrites) {
    FakeScheduler scheduler;
    FakeSyncStore store;
    FakeSessionControl session;
    SyncService sync({&store, &session, &scheduler, {}, {}, {}, [] { return std::chrono::seconds(60); }});
    SyncTraySource source(sync);
    // In place before init(), so the step from offline to idle is the first signal it counts.
    QSignalSpy changed(&source, &TraySyncSource::changed);
    EXPECT_EQ(source.state(), SyncState::offline);
    sync.init();
    EXPECT_EQ(source.state(), SyncState::idle);
    EXPECT_EQ(changed.count(), 1);
    store.pending = 4;
    sync.syncNow();  // counts the waiting writes
    EXPECT_EQ(source.pending(), 4);
    EXPECT_GE(changed.count(), 3);  // syncing, the count, idle again
    // Noted after the sync, whose number of signals is only known to be at least 3 in total.
    const int before = int(changed.count());
    sync.pending = 4;  // no change, no signal
    EXPECT_EQ(changed.count(), before);
}

TEST(SyncStatus, StartsWithTheServicesPhaseAndFollowsIt) {
    FakeScheduler scheduler;
    FakeSyncStore store;
    FakeSessionControl session;
    SyncService sync({&store, &session, &scheduler, {}, {}, {}, [] { return std::chrono::seconds(60); }});
    SyncStatus status(sync);
    EXPECT_EQ(status.state().get(), SyncState::offline);
    QObject view;
    QList<SyncState> seen;
    // Subscribing hands over the current value at once, so offline is seen first although init()
    // has not run yet.
    status.state().subscribe(&view, [&](SyncState p) { seen.append(p); });
    sync.init();
    ASSERT_GE(seen.size(), 2);
    EXPECT_EQ(seen.front(), SyncState::offline);
    EXPECT_EQ(seen.back(), SyncState::idle);
    // Addresses are compared: pending() hands out the service's own object, not a copy that could
    // fall behind.
    EXPECT_EQ(&status.pending(), &sync.pending);
}

}  // namespace
}  // namespace qrd::test
