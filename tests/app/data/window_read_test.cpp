/*
 * Checks how a time window of downtime rows is read from the server and brought into the local
 * mirror, above all when a mirrored row may be removed. Each test places rows on a fake server, in
 * the mirror or in both, runs a refresh and looks at the rows returned and the rows left locally.
 * A mirrored row goes only if a complete, non-empty read that should have held it did not, and no
 * write of it is waiting.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/data/app_repository.h"
#include "app/data/remote_authoritative.h"
#include "app/data/time_window.h"
#include "app/records/downtime.h"
#include "app/records/shift.h"
#include "fakes/fake_offline_queue.h"
#include "fakes/fake_remote_provider.h"
#include "support/await_future.h"
#include "support/test_repository.h"

using namespace qrd;
using qrd::testing::awaitResult;

namespace {

const QString kSite = QStringLiteral("npit");
const QString kOther = QStringLiteral("spit");

Instant at(int day, int hour) { return Instant::utc(2026, 3, day, hour); }

// An empty resumed time stands for a stop that is still running.
Downtime stop(const QString& id, Instant stopped, std::optional<Instant> resumed, const QString& site = kSite) {
    Downtime d;
    d.id = id;
    d.orgId = QStringLiteral("org");
    d.siteId = site;
    d.shiftId = QStringLiteral("shift-") + id;
    d.category = DowntimeCategory::engineering;
    d.description = QStringLiteral("hose");
    d.stoppedAt = stopped;
    d.resumedAt = resumed;
    d.capturedBy = QStringLiteral("clerk");
    d.capturedAt = stopped;
    return d;
}

// The day shift of 10 March at the site, with the stops still running and
// those that ended inside it.
TimeWindow dayShift(int fromDay = 10, int toDay = 10) {
    TimeWindow w;
    w.scope.eq(QStringLiteral("siteId"), kSite);
    w.field = QStringLiteral("stoppedAt");
    w.from = at(fromDay, 6);
    w.to = at(toDay, 18);
    // Stops that began before the window also belong to it if they still run or ended after it
    // began. A stop from 9 March 20:00 to 11 March 01:00 counts for 10 March, although neither end
    // lies inside.
    w.withRunning(QStringLiteral("resumedAt"));
    return w;
}

class WindowRead : public ::testing::Test {
protected:
    QTemporaryDir dir_;
    std::shared_ptr<fakes::FakeRemoteProvider> remote_ = std::make_shared<fakes::FakeRemoteProvider>();
    // Not owned, and null until the repository makes its queue through the hook set in SetUp.
    fakes::FakeOfflineQueue* queue_ = nullptr;

    void SetUp() override {
        paged_read::resetWidestPageForTests();
        // Makes the fake server apply each query's conditions instead of giving back all its rows.
        remote_->honourQueries = true;
        RepositorySetup s = qrd::testing::testRepositorySetup(dir_.path(), remote_);
        s.makeQueue = qrd::testing::fakeQueueInto(queue_);
        AppRepository::configure(s);
    }
    // The repository is shared by the whole process, so it is closed before the next test
    // configures it on another directory.
    void TearDown() override { AppRepository::close(); }
    // Gives a temporary, which lives to the end of the full expression. Waiting for the result
    // inside that same expression keeps it alive during the read.
    RemoteAuthoritative ra() { return RemoteAuthoritative(AppRepository::instance()); }
    static QString idOf(const Downtime& d) { return d.id; }

    void onServer(const Downtime& d) {
        // Rows are stored in the server's own form, so the read also passes through the mapping
        // back to a Downtime.
        remote_->rows[QStringLiteral("downtime")].append(brick::supabaseMappings().get<Downtime>().toSupabase(d));
    }
    // A row the mirror holds as if an earlier read had brought it.
    void inMirror(const Downtime& d) { ra().mirror(QList<Downtime>{d}); }
    std::optional<Downtime> local(const QString& id) {
        const auto rows = AppRepository::instance().getLocal<Downtime>(Query().eq(QStringLiteral("id"), id));
        if (rows.isEmpty()) return std::nullopt;
        return rows.first();
    }
    QSet<QString> ids(const QList<Downtime>& rows) {
        QSet<QString> out;
        for (const auto& r : rows) out.insert(r.id);
        return out;
    }
};

// Where a stop is before the read, and what the read should make of it.
struct Case {
    const char* id;
    Instant stopped;
    std::optional<Instant> resumed;
    bool server;   // the server holds it (as given)
    bool mirror;   // the mirror holds it (as given) before the read
    QString site;
    bool queued;   // a write of it waits in the queue
    bool fetched;  // expected among the read's rows
    bool kept;     // expected in the mirror after the read
};

TEST_F(WindowRead, ReadsTheWindowAndRemovesOnlyWhatTheServerLacksInsideIt) {
    const std::optional<Instant> open;
    // Names ending in gone are rows that only the mirror holds. The read removes those it should
    // have found, such as inside-gone, and keeps those it never asked for: before-gone ended on 5
    // March, ahead of the window's start on 10 March at 06:00, and other-site-gone belongs to
    // another site.
    const QList<Case> cases = {
        // id                 stopped     resumed      server mirror site    queued fetched kept
        {"inside",            at(10, 8),  at(10, 9),   true,  true,  kSite,  false, true,  true},
        {"inside-new",        at(10, 9),  at(10, 10),  true,  false, kSite,  false, true,  true},
        {"inside-gone",       at(10, 8),  at(10, 9),   false, true,  kSite,  false, false, false},
        {"open",              at(2, 8),   open,        true,  false, kSite,  false, true,  true},
        {"open-gone",         at(2, 8),   open,        false, true,  kSite,  false, false, false},
        {"resumed-inside",    at(9, 20),  at(10, 7),   true,  false, kSite,  false, true,  true},
        {"resumed-gone",      at(9, 20),  at(10, 7),   false, true,  kSite,  false, false, false},
        {"right-across",      at(9, 20),  at(11, 1),   true,  false, kSite,  false, true,  true},
        {"before",            at(5, 8),   at(5, 9),    true,  false, kSite,  false, false, false},
        {"before-gone",       at(5, 8),   at(5, 9),    false, true,  kSite,  false, false, true},
        {"after",             at(12, 8),  at(12, 9),   true,  false, kSite,  false, false, false},
        {"after-gone",        at(12, 8),  at(12, 9),   false, true,  kSite,  false, false, true},
        {"queued-gone",       at(10, 8),  open,        false, true,  kSite,  true,  false, true},
        {"other-site-gone",   at(10, 8),  at(10, 9),   false, true,  kOther, false, false, true},
        {"other-site",        at(10, 8),  at(10, 9),   true,  false, kOther, false, false, false},
    };
    for (const Case& c : cases) {
        const Downtime d = stop(QString::fromLatin1(c.id), c.stopped, c.resumed, c.site);
        if (c.server) onServer(d);
        if (c.mirror) inMirror(d);
        if (c.queued) {
            // The waiting write may not have reached the server yet, so the row's absence there
            // does not mean it was deleted. It must stay in the mirror although the read does not
            // return it.
            queue_->waiting.append(
                fakes::FakeOfflineQueue::upsertOf(qrd::testing::kTestBackendUrl, QStringLiteral("downtime"), d.id));
        }
    }
    // All cases share this one refresh, so rows that stay and rows that go are judged from the
    // same answer.
    const QSet<QString> got = ids(awaitResult(ra().refreshWindow<Downtime>(dayShift(), idOf)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(got.contains(QString::fromLatin1(c.id)), c.fetched);
        EXPECT_EQ(local(QString::fromLatin1(c.id)).has_value(), c.kept);
    }
}

TEST_F(WindowRead, ARowMovedOutOfTheWindowOnTheServerIsMirroredNotRemoved) {
    inMirror(stop(QStringLiteral("moved"), at(10, 8), at(10, 9)));
    // On the server the stop now lies on 3 March, outside the window, so the window's own
    // selections miss it. Its absence must lead to the new version being fetched, not to a
    // removal.
    onServer(stop(QStringLiteral("moved"), at(3, 8), at(3, 9)));
    // Keeps the answer from being empty. An empty one removes nothing, and the test would then
    // pass without reaching the step it is about.
    onServer(stop(QStringLiteral("witness"), at(10, 11), at(10, 12)));
    awaitResult(ra().refreshWindow<Downtime>(dayShift(), idOf));
    ASSERT_TRUE(local(QStringLiteral("moved")));
    EXPECT_EQ(local(QStringLiteral("moved"))->stoppedAt, at(3, 8));
}

TEST_F(WindowRead, AFailedReadRemovesNothing) {
    inMirror(stop(QStringLiteral("inside-gone"), at(10, 8), at(10, 9)));
    onServer(stop(QStringLiteral("inside"), at(10, 10), at(10, 11)));
    // The second selection (the stops still running) fails.
    int reads = 0;
    remote_->failWith = [&reads](const QString&, const Query&) -> std::exception_ptr {
        // The first selection succeeds and returns a row, so a removal based on that part alone
        // would wrongly drop inside-gone.
        if (++reads == 2) return std::make_exception_ptr(std::runtime_error("The backend could not be reached."));
        return {};
    };
    EXPECT_THROW(awaitResult(ra().refreshWindow<Downtime>(dayShift(), idOf)), std::exception);
    EXPECT_TRUE(local(QStringLiteral("inside-gone")));
}

TEST_F(WindowRead, AnEmptyAnswerRemovesNothing) {
    inMirror(stop(QStringLiteral("inside-gone"), at(10, 8), at(10, 9)));
    // The server holds no rows at all. An empty answer is not taken as proof that everything was
    // deleted, so the mirrored row stays.
    EXPECT_TRUE(awaitResult(ra().refreshWindow<Downtime>(dayShift(), idOf)).isEmpty());
    EXPECT_TRUE(local(QStringLiteral("inside-gone")));
}

TEST_F(WindowRead, AnIncompleteReadRemovesNothing) {
    // A server that answers every page with the same rows: the paged read
    // stops without the whole selection.
    inMirror(stop(QStringLiteral("inside-gone"), at(10, 8), at(10, 9)));
    remote_->honourQueries = false;
    remote_->pageCap = 0;
    // The answer holds a thousand rows, so it is the unfinished read and not an empty one that
    // protects the mirrored row. Padding to four digits keeps the ids in number order when sorted
    // as text: s0009 comes before s0010.
    for (int i = 0; i < 1000; ++i) onServer(stop(QStringLiteral("s%1").arg(i, 4, 10, QLatin1Char('0')), at(10, 8), at(10, 9)));
    awaitResult(ra().refreshWindow<Downtime>(dayShift(), idOf));
    EXPECT_TRUE(local(QStringLiteral("inside-gone")));
}

TEST_F(WindowRead, AWindowMovedBackWidensTheRead) {
    onServer(stop(QStringLiteral("day-10"), at(10, 8), at(10, 9)));
    onServer(stop(QStringLiteral("day-8"), at(8, 8), at(8, 9)));
    EXPECT_EQ(ids(awaitResult(ra().refreshWindow<Downtime>(dayShift(10, 10), idOf))), QSet<QString>{"day-10"});
    // The narrow window must leave the earlier day out of the mirror as well, or finding it later
    // would prove nothing.
    EXPECT_FALSE(local(QStringLiteral("day-8")));
    // Forgets the first refresh, so the loop below judges only the queries of the wider one.
    remote_->queries.clear();
    EXPECT_EQ(ids(awaitResult(ra().refreshWindow<Downtime>(dayShift(8, 10), idOf))),
              (QSet<QString>{"day-10", "day-8"}));
    EXPECT_TRUE(local(QStringLiteral("day-8")));
    // Every read stays inside the site and, but for the running stops, the span.
    for (const Query& q : remote_->readsOf(QStringLiteral("downtime"))) {
        bool site = false;
        for (const auto& c : q.where) site = site || (c.field == "siteId" && c.value == kSite);
        EXPECT_TRUE(site);
    }
}

TEST_F(WindowRead, ReadsEachSelectionAndNeverTheWholeTable) {
    TimeWindow w = dayShift();
    // A row named by its key is asked for in addition to the window's own selections.
    w.withKeys(QStringLiteral("id"), {QStringLiteral("named")});
    awaitResult(ra().refreshWindow<Downtime>(w, idOf));
    const QList<Query> reads = remote_->readsOf(QStringLiteral("downtime"));
    ASSERT_EQ(reads.size(), 4);
    // One condition is the site. A second one has to narrow the read, or it would bring back every
    // stop of that site.
    for (const Query& q : reads) EXPECT_GE(q.where.size(), 2) << "a read of the whole site";
}

TEST_F(WindowRead, ARowReadAgainByIdIsMirrored) {
    inMirror(stop(QStringLiteral("one"), at(10, 8), std::nullopt));
    onServer(stop(QStringLiteral("one"), at(10, 8), at(10, 9)));
    onServer(stop(QStringLiteral("two"), at(10, 8), at(10, 9)));
    // The mirror holds the stop as still running; reading it by id replaces that copy with the
    // server's, which ended at 09:00.
    const auto rows = awaitResult(ra().refreshRow<Downtime>(QStringLiteral("one")));
    EXPECT_EQ(ids(rows), QSet<QString>{"one"});
    EXPECT_EQ(local(QStringLiteral("one"))->resumedAt, at(10, 9));
    EXPECT_FALSE(local(QStringLiteral("two")));
    ASSERT_EQ(remote_->queries.size(), 1);
    // The id is the only condition, and a single query is sent, so the other stop on the server is
    // neither returned nor mirrored.
    EXPECT_EQ(remote_->queries[0].second.where.size(), 1);
}

}  // namespace
