/*
 * Tests how open downtime stops are reconciled with the backend, read from it and written to it.
 * The sync cases run syncOpenStops over lambdas for the local read, the queue read and the store,
 * with a fake reader as the server, and compare requests and stored ids. The reader case runs
 * SupabaseOpenStopReader over a remote that keeps its queries and answers from rows held in
 * memory. The writer cases run first without a configured AppRepository, then with one that a
 * fixture configures and closes around each test, because that state is shared by the whole
 * process.
 */
#include <gtest/gtest.h>

#include <QJsonObject>
#include <QTemporaryDir>

#include "app/data/app_repository.h"
#include "app/modules/downtime/downtime_writer.h"
#include "brick/registry.h"
#include "fakes/fake_downtime.h"
#include "fakes/fake_remote_provider.h"
#include "support/await_future.h"

using namespace qrd;
using qrd::testing::awaited;
using qrd::testing::awaitResult;

namespace {

// An open stop: resumedAt stays unset until resumed() fills it. The instants are fixed in UTC, so
// the row depends on neither the clock nor the local zone.
Downtime stop(const QString& id, const QString& siteId = QStringLiteral("site-1")) {
    Downtime d;
    d.id = id;
    d.orgId = QStringLiteral("org-1");
    d.siteId = siteId;
    d.shiftId = QStringLiteral("shift-1");
    d.machineId = QStringLiteral("m-1");
    d.category = DowntimeCategory{};
    d.description = QStringLiteral("Hydraulic hose");
    d.stoppedAt = Instant::utc(2026, 12, 1, 7, 0);
    d.capturedBy = QStringLiteral("clerk");
    d.capturedAt = Instant::utc(2026, 12, 1, 7, 1);
    return d;
}

// Takes the stop by value, so the caller's copy stays open. The restart at 08:00 is one hour after
// the stop.
Downtime resumed(Downtime d) {
    d.resumedAt = Instant::utc(2026, 12, 1, 8, 0);
    return d;
}

// Keeps the order of the list, so comparing ids also checks the order in which stops were stored
// or returned.
QStringList ids(const QList<Downtime>& stops) {
    QStringList out;
    for (const auto& s : stops) out << s.id;
    return out;
}

// Ids are padded to three digits (i = 7 gives "d007"), and many(n, true) and many(n, false) carry
// the same ids, so one can be the local list and the other the server's.
QList<Downtime> many(int n, bool open) {
    QList<Downtime> out;
    for (int i = 0; i < n; ++i) {
        Downtime d = stop(QStringLiteral("d%1").arg(i, 3, 10, QLatin1Char('0')));
        out.append(open ? d : resumed(d));
    }
    return out;
}

// ---- reconciliation of open stops ----

struct SyncCase {
    const char* name;
    QList<Downtime> local;
    QList<Downtime> server;
    QSet<QString> queuedFirst;
    QSet<QString> queuedSecond;  // what the second queued read adds
    // The number of ids in each byIds call, in call order; an empty list means byIds must not be
    // called.
    QList<int> byIdsSizes;
    QStringList stored;  // empty: the store step never runs
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SyncCase; a failing case then prints its name instead of raw bytes.
void PrintTo(const SyncCase& c, std::ostream* os) { *os << c.name; }

class SyncOpenStops : public ::testing::TestWithParam<SyncCase> {};

TEST_P(SyncOpenStops, ReadsStoresAndSparesAsTheCaseSays) {
    const SyncCase& c = GetParam();
    auto reader = std::make_shared<fakes::FakeOpenStopReader>();
    reader->server = c.server;
    // The queue is read twice in one sync. The counter lets the second read return more ids than
    // the first, which plays a stop being queued while the server is being asked.
    int queuedReads = 0;
    int stores = 0;
    // Stays empty when the store step never runs, so it can be compared with c.stored in either
    // case.
    QList<Downtime> handed;
    auto result = awaitResult(downtime_controller::syncOpenStops(
        [&] { return readyFuture(c.local); },
        [&] { return readyFuture(++queuedReads == 1 ? c.queuedFirst : c.queuedFirst + c.queuedSecond); }, reader,
        QStringLiteral("site-1"), [&](const QList<Downtime>& list) {
            ++stores;
            handed = list;
            return readyFuture();
        }));
    QList<int> sizes;
    for (const auto& call : reader->byIdsCalls) sizes << int(call.size());
    EXPECT_EQ(sizes, c.byIdsSizes);
    EXPECT_EQ(queuedReads, 2);
    EXPECT_EQ(reader->liveOpenAtCalls, QStringList{QStringLiteral("site-1")});
    EXPECT_EQ(stores, c.stored.isEmpty() ? 0 : 1);
    EXPECT_EQ(ids(handed), c.stored);
    EXPECT_EQ(ids(result), c.stored);
}

QStringList range(int n) { return ids(many(n, true)); }

// In the 250-stop case the ids go out as 100, 100 and 50. With q queued, only "gone" is asked for
// by id, and the live row is stored ahead of the re-read one. When b is queued between the reads,
// both stops were already asked for, but only a is stored.
INSTANTIATE_TEST_SUITE_P(
    Cases, SyncOpenStops,
    ::testing::Values(
        SyncCase{"NothingOpen", {resumed(stop("a"))}, {resumed(stop("a"))}, {}, {}, {}, {}},
        SyncCase{"TwoHundredFiftyNoLongerListed", many(250, true), many(250, false), {}, {}, {100, 100, 50}, range(250)},
        SyncCase{"AQueuedStopIsNeitherReReadNorStored",
                 {stop("q"), stop("gone")},
                 {stop("q"), resumed(stop("gone")), stop("live")},
                 {"q"},
                 {},
                 {1},
                 {"live", "gone"}},
        SyncCase{"AStopQueuedBetweenTheReadsIsDropped",
                 {stop("a"), stop("b")},
                 {resumed(stop("a")), resumed(stop("b"))},
                 {},
                 {"b"},
                 {2},
                 {"a"}},
        SyncCase{"AnotherSitesStopIsIgnored", {stop("x", "site-2")}, {resumed(stop("x", "site-2"))}, {}, {}, {}, {}},
        SyncCase{"AStopTheServerLacksStaysAsItIs", {stop("lost")}, {}, {}, {}, {1}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SyncOpenStopsFailure, AFailedReadStoresNothingAndEndsWithTheFailure) {
    // Each pass fails exactly one of the two server reads.
    for (bool failLive : {true, false}) {
        auto reader = std::make_shared<fakes::FakeOpenStopReader>();
        // The stop is open locally and resumed on the server, so it is missing from the live list
        // and has to be read by id; otherwise the second pass would not reach the failing read.
        reader->server = {resumed(stop("a"))};
        reader->failLive = failLive;
        reader->failByIds = !failLive;
        int stores = 0;
        auto f = awaited(downtime_controller::syncOpenStops(
            [] { return readyFuture(QList<Downtime>{stop("a")}); }, [] { return readyFuture(QSet<QString>{}); },
            reader, QStringLiteral("site-1"), [&](const QList<Downtime>&) {
                ++stores;
                return readyFuture();
            }));
        ASSERT_TRUE(f.isFinished());
        EXPECT_THROW(resultOf(f), std::runtime_error);
        EXPECT_EQ(stores, 0);
    }
}

TEST(SyncOpenStopsFailure, AFailedStoreEndsWithItsFailure) {
    auto reader = std::make_shared<fakes::FakeOpenStopReader>();
    // One live stop gives the sync something to store, since the store step is skipped for an
    // empty list.
    reader->server = {stop("a")};
    auto f = awaited(downtime_controller::syncOpenStops(
        [] { return readyFuture(QList<Downtime>{}); }, [] { return readyFuture(QSet<QString>{}); }, reader,
        QStringLiteral("site-1"), [](const QList<Downtime>&) {
            return failedFuture<void>(std::make_exception_ptr(std::runtime_error("disk full")));
        }));
    EXPECT_THROW(resultOf(f), std::runtime_error);
}

// ---- the backend reader ----

class RecordingRemote final : public RemoteProvider {
public:
    QList<Query> queries;
    QList<QJsonObject> rows;
    // Applies only "in" conditions, matched against the row's id. Other conditions are ignored, so
    // the live-stop filter has to be checked on the recorded query and not on the rows returned.
    QFuture<QList<QJsonObject>> fetch(const brick::AdapterBase& adapter, const Query& q) override {
        EXPECT_EQ(adapter.backendTable(), QStringLiteral("downtime"));
        queries.append(q);
        QList<QJsonObject> out;
        for (const auto& r : rows) {
            bool keep = true;
            for (const auto& c : q.where) {
                if (c.op == Condition::Op::in) keep = keep && c.value.toList().contains(r.value("id").toString());
            }
            if (keep) out.append(r);
        }
        return readyFuture(out);
    }
    // The reader test writes nothing; this and the overrides below just answer with a fixed
    // success.
    QFuture<WriteOutcome> upsert(const brick::AdapterBase&, const QJsonObject&, WriteMode) override {
        return readyFuture(WriteOutcome::taken(201));
    }
    QFuture<WriteOutcome> remove(const brick::AdapterBase&, const QVariant&) override {
        return readyFuture(WriteOutcome::taken(204));
    }
    QFuture<QJsonValue> call(const QString&, const QJsonObject&) override { return readyFuture(QJsonValue()); }
    QFuture<WriteOutcome> callQueued(const QString&, const QJsonObject&) override {
        return readyFuture(WriteOutcome::taken(200));
    }
};

TEST(SupabaseOpenStopReader, AskForTheSitesOpenStopsAndForStopsByIdInRequestsOfAtMostAHundred) {
    RecordingRemote remote;
    // The rows go through the real mapping to the backend's shape, so the reader has to map them
    // back to Downtime.
    for (const auto& s : many(250, false)) remote.rows.append(brick::supabaseMappings().get<Downtime>().toSupabase(s));
    SupabaseOpenStopReader reader(remote);

    // An empty id list must be answered without any request.
    EXPECT_TRUE(awaitResult(reader.byIds({})).isEmpty());
    EXPECT_TRUE(remote.queries.isEmpty());

    // 250 ids make three requests, the last with 50, and the joined answer keeps the order of the
    // ids.
    const auto got = awaitResult(reader.byIds(range(250)));
    EXPECT_EQ(ids(got), range(250));
    ASSERT_EQ(remote.queries.size(), 3);
    EXPECT_EQ(remote.queries[2].where[0].value.toList().size(), 50);
    ASSERT_TRUE(got[0].resumedAt.has_value());

    // Cleared so that the count below covers the live read alone.
    remote.queries.clear();
    awaitResult(reader.liveOpenAt(QStringLiteral("site-1")));
    ASSERT_EQ(remote.queries.size(), 1);
    // A live stop belongs to the site and has neither a restart nor an end date.
    const auto& w = remote.queries[0].where;
    ASSERT_EQ(w.size(), 3);
    EXPECT_EQ(w[0].field, QStringLiteral("siteId"));
    EXPECT_EQ(w[0].value.toString(), QStringLiteral("site-1"));
    EXPECT_EQ(w[1].field, QStringLiteral("resumedAt"));
    EXPECT_EQ(w[1].op, Condition::Op::isNull);
    EXPECT_EQ(w[2].field, QStringLiteral("endDate"));
    EXPECT_EQ(w[2].op, Condition::Op::isNull);
}

// ---- the writer ----

TEST(BrickDowntimeWriter, WithoutARepositoryBothWritesFailWithTheStateSentence) {
    ASSERT_FALSE(AppRepository::isConfigured());
    BrickDowntimeWriter writer;
    // Both writes are started while the list is built, before either result is looked at.
    for (auto f : {writer.insert(stop("a")), writer.update(stop("a"))}) {
        try {
            resultOf(f);
            FAIL() << "the write should fail";
        } catch (const StateError& e) {
            EXPECT_EQ(e.sentence(), QString::fromUtf8(BrickDowntimeWriter::kNotConfigured));
        }
    }
}

class BrickWrites : public ::testing::Test {
protected:
    QTemporaryDir dir_;
    std::shared_ptr<fakes::FakeRemoteProvider> remote_ = std::make_shared<fakes::FakeRemoteProvider>();
    // TearDown closes the repository before the members are destroyed, so the temporary directory
    // is still there while the repository is open.
    void SetUp() override {
        RepositorySetup s;
        s.supportDirectory = dir_.path();
        EnvValues env;
        env.appEnv = QStringLiteral("prod");
        env.supabaseUrl = QStringLiteral("https://a.example.test");
        s.env = env;
        // The test keeps the same pointer, which lets it set a refusal and read the modes used.
        s.remote = remote_;
        AppRepository::configure(s);
    }
    void TearDown() override { AppRepository::close(); }
};

TEST_F(BrickWrites, InsertIsInsertOnlyAndUpdateMergesOnTheId) {
    BrickDowntimeWriter writer;
    awaitResult(writer.insert(stop("a")));
    awaitResult(writer.update(resumed(stop("a"))));
    ASSERT_EQ(remote_->modes.size(), 2);
    EXPECT_EQ(remote_->modes[0], WriteMode::insertOnly);
    EXPECT_EQ(remote_->modes[1], WriteMode::upsert);
    // The update lands on the row the insert made: one local row, now with its restart.
    const auto local = AppRepository::instance().getLocal<Downtime>();
    ASSERT_EQ(local.size(), 1);
    EXPECT_TRUE(local[0].resumedAt.has_value());
}

TEST_F(BrickWrites, ARefusalReachesTheCallerUnchanged) {
    // A refusal comes back as a value, not as an exception, with code, message and status intact.
    remote_->refuseWith = BackendError(QStringLiteral("23505"), QStringLiteral("duplicate key"), 409);
    BrickDowntimeWriter writer;
    const WriteOutcome outcome = awaitResult(writer.insert(stop("a")));
    EXPECT_TRUE(outcome.wasRefused());
    EXPECT_EQ(outcome.code, QStringLiteral("23505"));
    EXPECT_EQ(outcome.message, QStringLiteral("duplicate key"));
    EXPECT_EQ(outcome.status, 409);
}

}  // namespace
