#include "app/data/services/connectivity_events.h"

#include <gtest/gtest.h>

#include "app/data/services/server_reachability.h"
#include "fakes/fake_scheduler.h"
#include "support/log_capture.h"

namespace qrd {
namespace {

// A network that comes back is probed at once, not at the next interval.
TEST(ConnectivityEvents, AnEventProbesTheServerAtOnceUntilTheProbeIsDisposed) {
    test::FakeScheduler clock;
    int probes = 0;
    ConnectivityEvents events;
    bool reachable = false;
    {
        ServerReachability reachability([&](std::function<void(bool)> done) {
            ++probes;
            done(reachable);
        }, clock);
        QList<bool> heard;
        QObject::connect(&reachability, &ServerReachability::changed, [&](bool ok) { heard << ok; });
        reachability.follow(events);
        reachability.probe();
        ASSERT_EQ(probes, 1);
        reachable = true;
        emit events.changed();
        EXPECT_EQ(probes, 2);  // no time passed
        EXPECT_EQ(heard, (QList<bool>{false, true}));
        reachability.dispose();
        emit events.changed();
        EXPECT_EQ(probes, 2);
    }
    emit events.changed();  // the probe is gone: nothing follows
    EXPECT_EQ(probes, 2);
}

// Where no backend loads (a machine without NetworkManager or GLib's
// monitor) there are no events, said once, however many probes follow: by
// the first construction of the run, which need not be this test's.
TEST(ConnectivityEvents, TheSystemsEventsAreLoadedOnceAndAMissingBackendIsLoggedOnce) {
    test::LogCapture log;
    const bool firstOfTheRun = !SystemConnectivityEvents::backendTried();
    SystemConnectivityEvents first;
    EXPECT_TRUE(SystemConnectivityEvents::backendTried());
    SystemConnectivityEvents second;
    EXPECT_EQ(first.available(), second.available());
    const auto said = log.lines().filter(QStringLiteral("connectivity events")).size();
    EXPECT_EQ(said, firstOfTheRun && !first.available() ? 1 : 0) << log.lines().join('\n').toStdString();
}

}  // namespace
}  // namespace qrd
