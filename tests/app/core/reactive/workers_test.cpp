/*
 * Runs the reactions and timers of Workers against a fake scheduler, so seconds pass through
 * advance() without real waiting. Each test registers a callback, changes a source or moves the
 * clock, and compares what the callback received. Cancelling or destroying the Workers object ends
 * its reactions and takes its pending timers out of the scheduler.
 */
#include "app/core/reactive/workers.h"

#include <QList>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

#include "fakes/fake_scheduler.h"
#include "support/log_capture.h"

using namespace std::chrono_literals;

namespace qrd {
namespace {

// Both members outlive the Workers each test creates locally, which hold on to them. source starts
// at 0, so setting 1 is already a change.
struct WorkersTest : ::testing::Test {
    test::FakeScheduler clock;
    Observable<int> source;
};

TEST_F(WorkersTest, EverRunsOncePerChangeAndNeverAfterCancel) {
    Workers workers(clock);
    QList<int> seen;
    workers.ever(source, [&](const int& v) { seen.append(v); });
    source = 1;
    source = 1;  // no change
    source = 2;
    workers.cancel();
    source = 3;
    EXPECT_EQ(seen, (QList<int>{1, 2}));
}

TEST_F(WorkersTest, OnceRunsOnTheFirstChangeOnly) {
    Workers workers(clock);
    QList<int> seen;
    workers.once(source, [&](const int& v) { seen.append(v); });
    source = 5;
    source = 6;
    EXPECT_EQ(seen, (QList<int>{5}));
}

// The first value would be due at 400 ms. The change at 300 ms moves that to 700 ms, so nothing
// runs at 699 ms and 2 arrives one millisecond later; 1 is never delivered, and the callback does
// not repeat.
TEST_F(WorkersTest, DebounceWaitsForQuietAndRunsWithTheLastValue) {
    Workers workers(clock);
    QList<int> seen;
    workers.debounce(source, 400ms, [&](const int& v) { seen.append(v); });
    source = 1;
    clock.advance(300ms);
    source = 2;  // restarts the wait
    clock.advance(399ms);
    EXPECT_TRUE(seen.isEmpty());
    clock.advance(1ms);
    EXPECT_EQ(seen, (QList<int>{2}));
    clock.advance(10s);
    EXPECT_EQ(seen, (QList<int>{2}));
}

// The first change runs at once and opens the period. The 2 falls inside it and is dropped, not
// delivered late; after a full second 3 runs at once again.
TEST_F(WorkersTest, IntervalRunsAtMostOncePerPeriod) {
    Workers workers(clock);
    QList<int> seen;
    workers.interval(source, 1s, [&](const int& v) { seen.append(v); });
    source = 1;
    source = 2;
    clock.advance(1s);
    source = 3;
    EXPECT_EQ(seen, (QList<int>{1, 3}));
}

TEST_F(WorkersTest, EveryTicksUntilTheOwnerCloses) {
    int ticks = 0;
    {
        Workers workers(clock);
        workers.every(20s, [&] {
            ++ticks;
            throw std::runtime_error("tick failed");  // a failing tick does not stop the clock
        });
        test::LogCapture log;
        clock.advance(60s);
        // Ticks at 20, 40 and 60 seconds; each one throws, and the next still comes.
        EXPECT_EQ(ticks, 3);
        EXPECT_TRUE(log.contains(QStringLiteral("worker: tick failed")));
    }
    // Destroying Workers withdrew the repeating timer, so the next 60 seconds add no tick.
    EXPECT_EQ(clock.pending(), 0u);
    clock.advance(60s);
    EXPECT_EQ(ticks, 3);
}

TEST_F(WorkersTest, APendingDebounceDiesWithItsOwner) {
    int calls = 0;
    auto workers = std::make_unique<Workers>(clock);
    workers->debounce(source, 400ms, [&](const int&) { ++calls; });
    source = 1;
    workers.reset();  // the page closed within the quiet time
    clock.advance(1s);
    EXPECT_EQ(calls, 0);
    // The timer has left the scheduler as well, and is not just waiting to do nothing.
    EXPECT_EQ(clock.pending(), 0u);
}

TEST_F(WorkersTest, EverAllHearsEachSource) {
    Observable<QString> other;
    Workers workers(clock);
    int calls = 0;
    // Takes signals in place of values, so sources of different types fit in one list and the
    // callback gets no arguments.
    workers.everAll({source.signal(), other.signal()}, [&] { ++calls; });
    source = 1;
    other = QStringLiteral("x");
    EXPECT_EQ(calls, 2);
}

TEST_F(WorkersTest, AfterRunsOnceAndCanBeCancelled) {
    Workers workers(clock);
    int calls = 0;
    workers.after(5s, [&] { ++calls; });
    clock.advance(10s);
    workers.after(5s, [&] { ++calls; });
    // The first timer fired at 5 seconds and no longer counts, which leaves only the second one,
    // cancelled before it is due.
    EXPECT_EQ(workers.pendingTimers(), 1u);
    workers.cancel();
    clock.advance(10s);
    EXPECT_EQ(calls, 1);
}

TEST_F(WorkersTest, EverAllPassesEverySourcesValue) {
    Observable<QString> other{QStringLiteral("a")};
    Workers workers(clock);
    QStringList seen;
    // A change in one source delivers the current values of both: 1 arrives with the untouched
    // "a", then "b" with the 1 set before.
    workers.everAll(source, other, [&](const int& n, const QString& s) { seen.append(QString::number(n) + s); });
    source = 1;
    other = QStringLiteral("b");
    other = QStringLiteral("b");  // no change
    EXPECT_EQ(seen, (QStringList{QStringLiteral("1a"), QStringLiteral("1b")}));
    workers.cancel();
    source = 2;
    EXPECT_EQ(seen.size(), 2);
}

TEST_F(WorkersTest, SubscribeAndSubscribeAllRunAtOnceThenOnEachChange) {
    Observable<QString> other{QStringLiteral("a")};
    Workers workers(clock);
    QList<int> one;
    int renders = 0;
    workers.subscribe(source, [&](const int& v) { one.append(v); });
    workers.subscribeAll(source, other, [&] { ++renders; });  // a reaction that rereads
    EXPECT_EQ(one, (QList<int>{0}));
    // One run at registration for the pair, not one per source. The two changes below bring it to
    // 3.
    EXPECT_EQ(renders, 1);
    source = 3;
    other = QStringLiteral("c");
    EXPECT_EQ(one, (QList<int>{0, 3}));
    EXPECT_EQ(renders, 3);
    workers.cancel();
    source = 4;
    EXPECT_EQ(renders, 3);
}

}  // namespace
}  // namespace qrd
