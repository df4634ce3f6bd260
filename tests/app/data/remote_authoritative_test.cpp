/*
 * Checks how rows read from a server enter the local mirror without undoing local changes that
 * still wait to be sent. The reconciling tests seed the mirror, give an in-memory remote its rows
 * and a fake queue its waiting or refused writes, run a read, and then compare the local ids, the
 * read counters and the log. Dropping a row is the delicate step: it needs a complete, non-empty
 * answer and no waiting write for that row. Later tests follow the other direction, from a
 * repository write through the queue to its outcome. The widest page seen is state shared by the
 * whole process, so the fixture and the paging tests reset it before use.
 */
#include <gtest/gtest.h>

#include <QJsonObject>
#include <QTemporaryDir>

#include "app/data/app_repository.h"
#include "app/records/logsheet_line.h"
#include "app/records/site.h"
#include "app/data/remote_authoritative.h"
#include "app/data/refusal_recording_provider.h"
#include "fakes/fake_http_client.h"
#include "fakes/fake_offline_queue.h"
#include "fakes/fake_remote_provider.h"
#include "fakes/fake_scheduler.h"
#include "app/data/request_queue.h"
#include "support/await_future.h"
#include "support/test_repository.h"
#include "support/log_capture.h"

using namespace qrd;
using qrd::testing::awaitResult;

namespace {

// Builds the same columns for the same id, so a site stored locally and the server's row() for it
// are equal until a test changes a field. The name carries the id, as in "Pit a", and the code is
// the id in upper case; tests rely on both.
Site site(const QString& id) {
    Site s;
    s.id = id;
    s.orgId = QStringLiteral("org-1");
    s.code = id.toUpper();
    s.name = QStringLiteral("Pit ") + id;
    s.dayStartHour = 6;
    s.shiftHours = 12;
    s.isActive = true;
    s.planCoalUnit = PlanCoalUnit::tonnes;
    s.updatedAt = Instant::utc(2026, 9, 1, 6, 30);
    return s;
}

// Passes through the real mapping, so the fake server's rows have the column names and value
// formats that the reads under test expect to decode.
QJsonObject row(const QString& id) { return brick::supabaseMappings().get<Site>().toSupabase(site(id)); }

// A server that honours keyset paging and id lists, and can be told to
// answer every page with the same rows.
class PagingRemote final : public RemoteProvider {
public:
    QList<QJsonObject> rows;
    // Makes fetch() ignore the key cursor, so the second page brings the first page's rows again.
    bool repeatFirstPage = false;
    // The most rows one read answers, as the server's row cap.
    int maxRows = 1000;
    // The fetch (counted from 1) that fails as an unreachable server does.
    int failingFetch = 0;
    // Held answers are given only by release(), as a server answers later.
    bool deferred = false;
    // Counts failed and held fetches too, as it goes up before either case is decided.
    int fetches = 0;
    // Takes each promise off the list before finishing it, since finishing may run a continuation
    // that fetches again and appends to the same list. The loop then answers those later pages as
    // well, until none is held.
    void release() {
        while (!held_.isEmpty()) {
            auto [promise, rows] = held_.takeFirst();
            promise->addResult(rows);
            promise->finish();
        }
    }
    QFuture<QList<QJsonObject>> fetch(const brick::AdapterBase&, const Query& q) override {
        ++fetches;
        // The count is at least 1 here, so the default of 0 matches no fetch and nothing fails.
        if (fetches == failingFetch) {
            QPromise<QList<QJsonObject>> p;
            p.start();
            p.setException(std::make_exception_ptr(TransportError(TransportError::Kind::socket, "unreachable")));
            p.finish();
            return p.future();
        }
        QList<QJsonObject> out;
        for (const auto& r : rows) {
            bool keep = true;
            // Just two operators are honoured, and both are tested against the row's id whatever
            // column they name. An equality such as orgId = org-1 filters nothing, so a test must
            // put into rows exactly what the server should answer for its query.
            for (const auto& c : q.where) {
                const QString id = r.value("id").toString();
                if (c.op == Condition::Op::greater && !repeatFirstPage) keep = keep && id > c.value.toString();
                if (c.op == Condition::Op::in) keep = keep && c.value.toList().contains(id);
            }
            if (keep) out.append(r);
        }
        // Keyset paging needs rows in key order: the last id of a page becomes the next cursor,
        // and an unsorted page would make the reader skip rows. Ids compare as strings.
        std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a["id"].toString() < b["id"].toString(); });
        // The cut comes after filtering and sorting, so a page is the next run of keys. A query
        // limit of 1000 against maxRows of 50 gives 50 rows, and a query without a limit gets at
        // most maxRows.
        out = out.mid(0, std::min(q.limit.value_or(maxRows), maxRows));
        if (deferred) {
            // QPromise can be moved but not copied, so it is held through a shared pointer to fit
            // in the list and in the pair that release() takes out.
            auto held = std::make_shared<QPromise<QList<QJsonObject>>>();
            held->start();
            // The rows are fixed now, when the read is asked, and not when it is released; a later
            // change to rows does not alter an answer already held.
            held_.append({held, out});
            return held->future();
        }
        QPromise<QList<QJsonObject>> p;
        p.start();
        p.addResult(out);
        p.finish();
        return p.future();
    }
    QFuture<QJsonValue> call(const QString&, const QJsonObject&) override {
        QPromise<QJsonValue> p;
        p.start();
        p.addResult(QJsonValue());
        p.finish();
        return p.future();
    }
    QFuture<WriteOutcome> callQueued(const QString&, const QJsonObject&) override {
        QPromise<WriteOutcome> p;
        p.start();
        p.addResult(WriteOutcome::taken(200));
        p.finish();
        return p.future();
    }
    QFuture<WriteOutcome> upsert(const brick::AdapterBase&, const QJsonObject&, WriteMode) override {
        return taken();
    }
    QFuture<WriteOutcome> remove(const brick::AdapterBase&, const QVariant&) override { return taken(); }
    // Accepts the write and leaves rows alone, so writing a site through the repository does not
    // make this server hold it. That is what lets a test seed rows that are local only.
    static QFuture<WriteOutcome> taken() {
        QPromise<WriteOutcome> p;
        p.start();
        p.addResult(WriteOutcome::taken(201));
        p.finish();
        return p.future();
    }

private:
    // Answers owed, oldest first, each with the rows chosen when its fetch was made.
    QList<std::pair<std::shared_ptr<QPromise<QList<QJsonObject>>>, QList<QJsonObject>>> held_;
};

using ScriptedQueue = fakes::FakeOfflineQueue;

class Reconcile : public ::testing::Test {
public:
    QTemporaryDir dir_;
    std::shared_ptr<PagingRemote> remote_ = std::make_shared<PagingRemote>();
    // Null until SetUp() has configured the repository, whose queue factory fills it in. The tests
    // change its waiting and refused lists directly.
    ScriptedQueue* queue_ = nullptr;

    void SetUp() override {
        // The widest page outlives a test. Left over from an earlier one, it could make a short
        // first page count as complete and change how many fetches follow.
        paged_read::resetWidestPageForTests();
        RepositorySetup s = qrd::testing::testRepositorySetup(dir_.path(), remote_);
        // The factory has to be in the setup before configure() receives it, otherwise queue_
        // would not point at the repository's queue.
        s.makeQueue = qrd::testing::fakeQueueInto(queue_);
        AppRepository::configure(s);
    }
    // Closes the repository while dir_ still exists; the fixture's members, and with them the
    // temporary directory, go only after TearDown().
    void TearDown() override { AppRepository::close(); }
    AppRepository& repo() { return AppRepository::instance(); }
    // Gives a new reconciler at each call, so in ra().refresh(...) the object dies at the end of
    // the statement while the read may still be running.
    RemoteAuthoritative ra() { return RemoteAuthoritative(repo()); }
    static QString idOf(const Site& s) { return s.id; }
    // Sorted, so that a comparison does not depend on the order in which the mirror returns its
    // rows. Expected lists must be written in string order too.
    QStringList localIds() {
        QStringList ids;
        for (const auto& s : repo().getLocal<Site>()) ids << s.id;
        ids.sort();
        return ids;
    }
    // Writes through the repository and waits for each write, so the rows are in the mirror on
    // return. The remote does not add them to its rows, which leaves them unknown to the server.
    void seedLocal(const QStringList& ids) {
        for (const auto& id : ids) awaitResult(repo().upsert(site(id)));
    }
    static QVariantMap request(const QString& method, const QString& url, const QVariant& body) {
        return {{"method", method}, {"url", url}, {"body", body}};
    }
};

// Pads the number to five digits so that string order equals number order: sites(2, 999) gives
// s00999 and s01000. Without the padding, s1000 would sort before s999 and key paging would go
// wrong.
QList<Site> sites(int n, int from = 0) {
    QList<Site> out;
    for (int i = from; i < from + n; ++i) out.append(site(QStringLiteral("s%1").arg(i, 5, 10, QLatin1Char('0'))));
    return out;
}

TEST(PagedRead, AFirstPageNarrowerThanTheWidestOfTheRunCompletesInOnePage) {
    paged_read::resetWidestPageForTests();
    // With 1000 noted as the widest page, 600 rows are known to be a short page and not the
    // server's row cap, so the read can end without asking for a second one.
    paged_read::noteWidestPage(1000);
    int fetches = 0;
    auto fetch = [&](const Query& q) {
        ++fetches;
        EXPECT_EQ(q.limit, 1000);
        QPromise<QList<Site>> p;
        p.start();
        p.addResult(sites(600));
        p.finish();
        return p.future();
    };
    auto got = awaitResult(paged_read::readAllById<Site>({}, fetch, [](const Site& s) { return s.id; }, "id", true, 50));
    EXPECT_TRUE(got.complete);
    EXPECT_EQ(got.rows.size(), 600);
    EXPECT_EQ(fetches, 1);
}

// The pages hold s00000 to s00999, then s01000 to s01999, then s02000 to s02999. All are full, so
// nothing tells the reader that it has reached the end; the limit of 3 pages stops it, and the
// 3000 rows come back marked incomplete.
TEST(PagedRead, PagesFollowTheLastKeyAndStopAtMaxPages) {
    paged_read::resetWidestPageForTests();
    QList<std::optional<QString>> lasts;
    int page = 0;
    auto fetch = [&](const Query& q) {
        // Stays empty for the first page, which must carry no cursor; later pages must ask for
        // keys beyond the last one received.
        std::optional<QString> last;
        for (const auto& c : q.where)
            if (c.op == Condition::Op::greater) last = c.value.toString();
        lasts.append(last);
        QPromise<QList<Site>> p;
        p.start();
        p.addResult(sites(1000, 1000 * page++));
        p.finish();
        return p.future();
    };
    auto got = awaitResult(paged_read::readAllById<Site>({}, fetch, [](const Site& s) { return s.id; }, "id", false, 3));
    EXPECT_FALSE(got.complete);
    EXPECT_EQ(got.rows.size(), 3000);
    ASSERT_EQ(lasts.size(), 3);
    EXPECT_FALSE(lasts[0].has_value());
    EXPECT_EQ(lasts[1], QStringLiteral("s00999"));
    EXPECT_EQ(paged_read::widestPage(), 1000);
}

// The first page brings 1000 rows and the second brings the same keys, so the read makes no
// progress and stops after two fetches. It still returns the 1000 rows, but they prove nothing
// about other keys, so gone-1 stays.
TEST_F(Reconcile, APageOfOnlyRepeatedKeysIsIncompleteAndRemovesNothing) {
    seedLocal({"gone-1", "gone-2"});
    for (const auto& s : sites(1000)) remote_->rows.append(brick::supabaseMappings().get<Site>().toSupabase(s));
    remote_->repeatFirstPage = true;
    test::LogCapture log;
    auto got = awaitResult(ra().refresh<Site>(idOf));
    EXPECT_EQ(got.size(), 1000);
    EXPECT_EQ(remote_->fetches, 2);
    EXPECT_TRUE(localIds().contains("gone-1"));
    bool capped = false;
    // Only the start and the end of the line are matched, which leaves the counts in between free
    // to vary.
    for (const auto& l : log.lines()) capped = capped || (l.startsWith("[sync] refresh.Site ") && l.endsWith(" capped, not reconciled"));
    EXPECT_TRUE(capped) << log.lines().join("\n").toStdString();
}

// Four of the six local rows are missing from the answer. One is protected by the id in a queued
// body, one by the id in a queued URL and one by the refused register, so stale alone goes and the
// log counts dropped=1.
TEST_F(Reconcile, AWholeTableRefreshDropsOnlyUnprotectedRows) {
    seedLocal({"a", "b", "queued-upsert", "queued-delete", "refused", "stale"});
    remote_->rows = {row("a"), row("b")};
    queue_->waiting = {
        request("POST", "https://a.example.test/rest/v1/sites?on_conflict=id", R"({"id":"queued-upsert"})"),
        request("DELETE", "https://a.example.test/rest/v1/sites?id=eq.queued-delete", QVariant()),
    };
    // Register entries have the form table:id, so a refusal of the same id in another table would
    // not match this one.
    queue_->refused = {"sites:refused"};
    test::LogCapture log;
    awaitResult(ra().refresh<Site>(idOf));
    EXPECT_EQ(localIds(), (QStringList{"a", "b", "queued-delete", "queued-upsert", "refused"}));
    bool line = false;
    for (const auto& l : log.lines()) line = line || (l.startsWith("[sync] refresh.Site ") && l.contains(" dropped=1 reconciled unfiltered"));
    EXPECT_TRUE(line) << log.lines().join("\n").toStdString();
}

// Writes over the stack where a finished call's locals were.
[[gnu::noinline]] void overwriteStack() {
    // Volatile keeps the compiler from discarding writes to an array that is not read afterwards.
    // The function is not inlined, so its frame lies over the one that the previous call has just
    // left.
    volatile unsigned char junk[16384];
    for (auto& b : junk) b = 0xA5;
}

// Kept out of line so that the temporary reconciler lives in this frame and is gone on return.
// Inlined, it could sit in the test's own frame, beyond the reach of overwriteStack().
[[gnu::noinline]] QFuture<QList<Site>> refreshThroughATemporary(AppRepository& repository) {
    return RemoteAuthoritative(repository).refresh<Site>([](const Site& s) { return s.id; });
}

TEST_F(Reconcile, ARefreshOutlivesTheTemporaryThatStartedIt) {
    // Services start a refresh through a temporary reconciler and keep only
    // the future; the answers arrive after the temporary is gone.
    seedLocal({"a", "stale"});
    remote_->rows = {row("a"), row("b")};
    remote_->deferred = true;
    QFuture<QList<Site>> refreshed = refreshThroughATemporary(repo());
    // Must come between the return and release(): a continuation that still pointed into the dead
    // reconciler would then read the 0xA5 bytes and not values that happen to have survived.
    overwriteStack();
    remote_->release();
    const QList<Site> rows = awaitResult(refreshed);
    EXPECT_EQ(rows.size(), 2);
    EXPECT_EQ(localIds(), (QStringList{"a", "b"}));
}

// The remote has no rows at all. An empty answer is not taken as proof that the table is empty, so
// the one local row stays and the log gives the reason.
TEST_F(Reconcile, AnEmptyAnswerNeverEmptiesTheMirror) {
    seedLocal({"a"});
    test::LogCapture log;
    awaitResult(ra().refresh<Site>(idOf));
    EXPECT_EQ(localIds(), QStringList{"a"});
    bool line = false;
    for (const auto& l : log.lines()) line = line || l.endsWith("local=1 empty, not reconciled");
    EXPECT_TRUE(line);
}

// The mirror holds 202 rows and the server answers one, which leaves 201 candidates for removal.
// That is too many to act on: the refresh gives up reconciling as a whole and does not drop a part
// of them.
TEST_F(Reconcile, TwoHundredAndOneCandidatesRemoveNothing) {
    QStringList ids;
    for (const auto& s : sites(201)) ids << s.id;
    seedLocal(ids);
    seedLocal({"kept"});
    remote_->rows = {row("kept")};
    Query q;
    q.eq("orgId", "org-1");
    test::LogCapture log;
    awaitResult(ra().refreshBounded<Site>(q, idOf));
    EXPECT_EQ(localIds().size(), 202);
    bool line = false;
    for (const auto& l : log.lines())
        line = line || (l.startsWith("[sync] refreshBounded.Site ") && l.endsWith("local=202 candidates=201, not reconciled"));
    EXPECT_TRUE(line) << log.lines().join("\n").toStdString();
}

// Of four local rows, a is in the answer and two are spared for their writes, which leaves gone as
// the one candidate. The server confirms none (confirmed=0), so it is dropped. Spared rows are
// taken out before the count, hence candidates=1.
TEST_F(Reconcile, ABoundedRefreshConfirmsWithAWitnessAndSparesQueuedAndRefusedRows) {
    seedLocal({"a", "gone", "queued", "refused"});
    remote_->rows = {row("a")};
    queue_->waiting = {request("PATCH", "https://a.example.test/rest/v1/sites?id=eq.queued", R"({"name":"x"})")};
    queue_->refused = {"sites:refused"};
    Query q;
    q.eq("orgId", "org-1");
    test::LogCapture log;
    awaitResult(ra().refreshBounded<Site>(q, idOf));
    EXPECT_EQ(localIds(), (QStringList{"a", "queued", "refused"}));
    bool line = false;
    for (const auto& l : log.lines()) line = line || l.endsWith("local=4 candidates=1 confirmed=0 dropped=1 reconciled");
    EXPECT_TRUE(line) << log.lines().join("\n").toStdString();
}

// A query bounds a refresh when it selects by equality on a plain column such as orgId. A range,
// an equality on a timestamp and an empty query do not qualify.
TEST_F(Reconcile, WhatIsABound) {
    Query eq;
    eq.eq("orgId", "org-1");
    EXPECT_TRUE(RemoteAuthoritative::isBound<Site>(eq));
    Query range;
    range.where_("dayStartHour", Condition::Op::greater, 3);
    EXPECT_FALSE(RemoteAuthoritative::isBound<Site>(range));
    Query instant;
    instant.eq("updatedAt", "2026-09-01T06:30:00Z");
    EXPECT_FALSE(RemoteAuthoritative::isBound<Site>(instant));
    // A limit spoils even a good equality: a row absent from a cut answer may simply lie beyond
    // the cut, so its absence says nothing about removal.
    Query limited = eq;
    limited.limitTo(1);
    EXPECT_FALSE(RemoteAuthoritative::isBound<Site>(limited));
    EXPECT_FALSE(RemoteAuthoritative::isBound<Site>(Query{}));
}

// The first call stores two rows, the second finds them equal and writes none, and the third
// writes just the renamed one. idsBefore tells which of the given ids the mirror already held.
TEST_F(Reconcile, MirrorWritesOnlyWhatChanged) {
    QList<Site> first = {site("a"), site("b")};
    EXPECT_EQ(ra().mirror(first).changed, 2);
    QList<Site> again = {site("a"), site("b")};
    const MirrorResult same = ra().mirror(again);
    EXPECT_EQ(same.changed, 0);
    EXPECT_EQ(same.idsBefore, (QSet<QString>{"a", "b"}));
    // mirror() fills primaryKey in the list passed to it, and for an unchanged row too. The second
    // call must hand back the key of the existing row, not a new one.
    EXPECT_EQ(again[0].primaryKey, first[0].primaryKey);
    Site renamed = site("a");
    renamed.name = "Renamed";
    QList<Site> changed = {renamed};
    EXPECT_EQ(ra().mirror(changed).changed, 1);
}

TEST_F(Reconcile, StoringServerRowsReadsOnlyTheirMirrorRowsAndAWholeRefreshReadsTheTableOnce) {
    // Old history: three hundred sites the reads below have no business with.
    QList<Site> history = sites(300);
    ra().mirror(history);
    const QList<QString> before = localIds();

    Site renamed = site("s00007");
    renamed.name = "Renamed";
    QList<Site> changed = {renamed, site("fresh")};
    // The counter only grows, so each step below takes its value first and checks the difference.
    qint64 read = repo().rowsRead();
    const MirrorResult m = ra().mirror(changed);
    EXPECT_EQ(repo().rowsRead() - read, 1) << "only the stored ids' rows: s00007 (fresh is new)";
    EXPECT_EQ(m.changed, 2);
    EXPECT_EQ(m.idsBefore, QSet<QString>{"s00007"});
    EXPECT_EQ(localIds().size(), before.size() + 1) << "nothing else was touched";

    // A bounded refresh reads its selection and the fetched rows, not the table.
    remote_->rows = {row("s00003")};
    read = repo().rowsRead();
    // The remote ignores the equality on code, so its rows were cut down to the one site that this
    // filter would select. The code is in upper case because site() builds it so.
    awaitResult(ra().refreshBounded<Site>(Query().eq("code", "S00003"), idOf));
    EXPECT_LE(repo().rowsRead() - read, 2);

    // A whole refresh that drops a row reads the table once, not again for
    // the reconciliation, and drops just the rows the server lacks.
    remote_->rows.clear();
    // The server now has s00000 to s00298 and fresh, 300 rows, against 301 held locally. The
    // refresh must therefore read 301 rows once and drop s00299.
    for (const auto& s : sites(299)) remote_->rows.append(brick::supabaseMappings().get<Site>().toSupabase(s));
    remote_->rows.append(row("fresh"));
    const qint64 held = int(localIds().size());
    read = repo().rowsRead();
    awaitResult(ra().refresh<Site>(idOf));
    EXPECT_EQ(repo().rowsRead() - read, held);
    QStringList expected;
    for (const auto& s : sites(299)) expected << s.id;
    expected << "fresh";
    expected.sort();
    EXPECT_EQ(localIds(), expected) << "s00299 dropped";
}

// The first map is the new row and the second the stored one. A column found only in the stored
// row is ignored, so a server row without a local-only column still counts as unchanged. Null and
// 0 differ, and so do 7.5 and 7.
TEST(SameColumns, NumbersCompareAsDecimalsAndBooleansAsBits) {
    EXPECT_TRUE(RemoteAuthoritative::sameColumns({{"f", 7}}, {{"f", 7.0}}));
    EXPECT_TRUE(RemoteAuthoritative::sameColumns({{"f", true}}, {{"f", qint64(1)}}));
    EXPECT_TRUE(RemoteAuthoritative::sameColumns({{"f", QVariant()}}, {{"f", QVariant()}, {"only_old", 3}}));
    EXPECT_FALSE(RemoteAuthoritative::sameColumns({{"f", 7.5}}, {{"f", 7}}));
    EXPECT_FALSE(RemoteAuthoritative::sameColumns({{"f", QVariant()}}, {{"f", 0}}));
    // The text names both types, since two values can print alike and still be stored differently.
    EXPECT_EQ(RemoteAuthoritative::firstDiff({{"f", 7.5}}, {{"f", qint64(7)}}), QStringLiteral("f: double 7.5 vs qlonglong 7"));
    EXPECT_EQ(RemoteAuthoritative::firstDiff({{"f", 7}}, {{"f", 7.0}}), QStringLiteral("none"));
}

TEST(QueueReadBack, IdsTablesAndProcedures) {
    const QList<QVariantMap> requests = {
        {{"url", "https://x/rest/v1/sites?id=eq.X"}, {"body", QVariant()}},
        {{"url", "https://x/rest/v1/sites"}, {"body", R"([{"id":"a"},{"id":"b"},{"name":"n"}])"}},
        {{"url", "https://x/rest/v1/shifts"}, {"body", R"({"id":"other-table"})"}},
        {{"url", "https://x/rest/v1/rpc/end_machine_hour"}, {"body", R"({"p_shift_id":"s"})"}},
        {{"url", "https://x/rest/v1/sites?id=eq."}, {"body", "not json"}},
    };
    // X comes from the URL filter, a and b from the array body. The entry without an id, the other
    // table, the procedure call, the empty eq. filter and the body that is not JSON add nothing,
    // and none of them stops the scan.
    EXPECT_EQ(RemoteAuthoritative::queuedRowIdsIn(requests, "sites"), (QSet<QString>{"X", "a", "b"}));
    EXPECT_EQ(RemoteAuthoritative::queuedRpcsIn(requests), QSet<QString>{"end_machine_hour"});
    EXPECT_EQ(RemoteAuthoritative::tableOfUrl("https://x/rest/v1/rpc/f"), std::nullopt);
    EXPECT_EQ(RemoteAuthoritative::rpcOfUrl("https://x/rest/v1/rpc/f"), QStringLiteral("f"));
    EXPECT_EQ(RemoteAuthoritative::rowIdOfRequest(requests[0]), QStringLiteral("X"));
    // The body is an array and the URL has no id filter, so the request has no single row id and
    // the answer is nullopt.
    EXPECT_EQ(RemoteAuthoritative::rowIdOfRequest(requests[1]), std::nullopt);
    // A request without a url key raises an error instead of being skipped, because skipping it
    // would leave its row looking unprotected.
    EXPECT_THROW(RemoteAuthoritative::queuedRowIdsIn({{{"uri", "x"}}}, "sites"), StateError);
}

// ---- server reads never undo a local change ----

// Each way the program reads the server into the mirror.
struct ServerRead {
    const char* name;
    // Takes the fixture as an argument and captures nothing, so the shared static list can serve
    // several tests, each with its own repository.
    std::function<void(Reconcile&)> read;
};

const QList<ServerRead>& serverReads() {
    static const QList<ServerRead> reads = {
        {"whole-table refresh", [](Reconcile& t) { awaitResult(t.ra().refresh<Site>(Reconcile::idOf)); }},
        {"filtered refresh",
         [](Reconcile& t) {
             Query q;
             q.eq("orgId", "org-1");
             awaitResult(t.ra().refresh<Site>(Reconcile::idOf, "id", q));
         }},
        {"bounded refresh",
         [](Reconcile& t) {
             Query q;
             q.eq("orgId", "org-1");
             awaitResult(t.ra().refreshBounded<Site>(q, Reconcile::idOf));
         }},
        {"read from the server", [](Reconcile& t) { awaitResult(t.repo().get<Site>(ReadPolicy::awaitRemote)); }},
    };
    return reads;
}

// A change waits in the queue (a renamed site, a deleted one); the server
// still has the old rows. No read may bring them back. A refused change has
// been answered: every read gives the server's copy, whatever the register.
TEST_F(Reconcile, EveryServerReadLeavesAQueuedChangeAloneAndARefusedOneTakesTheServersCopy) {
    struct Protection {
        const char* name;
        QVariantMap request;  // empty: refused instead
        // Tells whether the local name must outlive the read; it also decides whether the log line
        // about kept rows has to appear.
        bool spared;
    };
    // The two queued writes name the row differently: the upsert by the id in its body, the patch
    // by the id filter in its URL. Both forms must protect it.
    const QList<Protection> protections = {
        {"queued upsert", request("POST", "https://a.example.test/rest/v1/sites?on_conflict=id", R"({"id":"a"})"), true},
        {"queued patch", request("PATCH", "https://a.example.test/rest/v1/sites?id=eq.a", R"({"name":"Local"})"), true},
        {"refused", {}, false},
    };
    for (const auto& read : serverReads()) {
        for (const auto& p : protections) {
            SCOPED_TRACE(std::string(read.name) + ", " + p.name);
            Site local = site("a");
            local.name = "Local";
            // Writes the local copy anew in each pass, since the pass before may have left the
            // server's name in the mirror.
            awaitResult(repo().upsert(local));
            awaitResult(repo().upsert(site("b")));
            Site fresh = site("b");
            fresh.name = "Server b";
            remote_->rows = {row("a"), brick::supabaseMappings().get<Site>().toSupabase(fresh), row("c")};
            queue_->waiting.clear();
            queue_->refused.clear();
            // Exactly one protection is in force in a pass, so the result can be traced to it.
            if (p.request.isEmpty()) queue_->refused = {"sites:a"};
            else queue_->waiting = {p.request};
            test::LogCapture log;
            read.read(*this);
            QHash<QString, QString> names;
            for (const auto& s : repo().getLocal<Site>()) names.insert(s.id, s.name);
            const QString a = p.spared ? QStringLiteral("Local") : QStringLiteral("Pit a");
            EXPECT_EQ(names.value("a"), a);
            EXPECT_EQ(names.value("b"), "Server b") << "rows without a waiting write still take the server's copy";
            EXPECT_TRUE(names.contains("c"));
            EXPECT_EQ(repo().getLocal<Site>(Query().eq("id", "a")).value(0).name, a) << "the cache";
            bool line = false;
            for (const auto& l : log.lines())
                line = line || (l.startsWith("[sync] ") && l.contains("sites kept 1 row whose local writes wait"));
            EXPECT_EQ(line, p.spared) << log.lines().join("\n").toStdString();
            if (!p.spared) {
                EXPECT_TRUE(queue_->refused.isEmpty()) << "the register lets the row go";
            }
        }
    }
}

// A server read stores its rows in the mirror and holds none of them in
// the cache as well: a read by key afterwards answers the server's copy
// (never the one cached before the read) from the mirror, and caches it.
TEST_F(Reconcile, EveryServerReadLeavesItsRowsToTheMirrorAndAReadByKeyTakesTheServersCopy) {
    for (const auto& read : serverReads()) {
        SCOPED_TRACE(read.name);
        seedLocal({"a"});
        // This read puts the old name in the cache on purpose. If the server read left that entry
        // in place, the lookup by key below would still answer "Pit a".
        ASSERT_EQ(repo().getLocal<Site>(Query().eq("id", "a")).value(0).name, "Pit a");
        ASSERT_EQ(repo().cache().size<Site>(), 1) << "a write and a read by key are cached";
        Site renamed = site("a");
        renamed.name = "Renamed on the server";
        remote_->rows = {brick::supabaseMappings().get<Site>().toSupabase(renamed), row("b"), row("c")};
        queue_->waiting.clear();
        queue_->refused.clear();
        read.read(*this);
        EXPECT_EQ(repo().cache().size<Site>(), 0) << "the stored rows are the mirror's alone";
        EXPECT_EQ(localIds(), (QStringList{"a", "b", "c"}));
        const qint64 before = repo().rowsRead();
        EXPECT_EQ(repo().getLocal<Site>(Query().eq("id", "a")).value(0).name, "Renamed on the server");
        EXPECT_EQ(repo().getLocal<Site>(Query().eq("id", "b")).value(0).name, "Pit b");
        EXPECT_EQ(repo().rowsRead() - before, 2) << "each read by key once from the mirror";
        EXPECT_EQ(repo().getLocal<Site>(Query().eq("id", "a")).value(0).name, "Renamed on the server");
        EXPECT_EQ(repo().rowsRead() - before, 2) << "then from the cache";
        EXPECT_EQ(repo().cache().size<Site>(), 2);
        // Without this, a and b would still be cached when the next way of reading starts, and its
        // check for a cache size of 1 would fail.
        AppRepository::resetLocalCache();
    }
}

// The row is already gone from the mirror while the server still sends it. The waiting DELETE must
// keep the read from inserting it again; b shows that other rows are stored as usual.
TEST_F(Reconcile, AQueuedDeleteIsNotUndoneByAnyRead) {
    for (const auto& read : serverReads()) {
        SCOPED_TRACE(read.name);
        seedLocal({"b", "gone"});
        awaitResult(repo().remove(site("gone")));
        remote_->rows = {row("gone"), row("b")};
        queue_->waiting = {request("DELETE", "https://a.example.test/rest/v1/sites?id=eq.gone", QVariant())};
        read.read(*this);
        EXPECT_EQ(localIds(), QStringList{"b"});
    }
}

// Writes queued while the fetch is under way are protected too: the ids
// queued before the fetch and those queued when it is stored.
TEST_F(Reconcile, AChangeQueuedWhileTheFetchIsUnderWayIsKept) {
    Site local = site("a");
    local.name = "Local";
    awaitResult(repo().upsert(local));
    remote_->rows = {row("a")};
    remote_->deferred = true;
    paged_read::noteWidestPage(1000);  // the one short page completes the read
    Query q;
    q.eq("orgId", "org-1");
    auto refreshed = ra().refreshBounded<Site>(q, idOf);
    // The queue was empty when the fetch went out, so an id list taken only at that moment would
    // miss this patch and the server's name would overwrite "Local".
    queue_->waiting = {request("PATCH", "https://a.example.test/rest/v1/sites?id=eq.a", R"({"name":"Local"})")};
    remote_->release();
    awaitResult(refreshed);
    EXPECT_EQ(repo().getLocal<Site>().value(0).name, "Local");
}

// An empty end means that the hour still runs. The shift is the one named in the queued
// end_machine_hour call below.
LogsheetLine line(const QString& id, std::optional<Instant> ended) {
    LogsheetLine l;
    l.id = id;
    l.orgId = "org-1";
    l.siteId = "site-1";
    l.shiftId = "shift-1";
    l.hourSlot = Instant::utc(2026, 9, 1, 7, 0);
    l.excavatorId = "ex-1";
    l.truckId = "tr-1";
    l.materialId = "coal";
    l.factor = 1.5;
    l.endDate = ended;
    return l;
}

TEST_F(Reconcile, AReadFromTheServerKeepsALocalEndStampWhileEndMachineHourWaits) {
    const Instant ended = Instant::utc(2026, 9, 1, 7, 40);
    // The hour was ended here (mirror only: the end stamp is the backend's
    // column); the server's copy still runs.
    QList<LogsheetLine> local = {line("l1", ended)};
    ra().mirror(local);
    QJsonObject server = brick::supabaseMappings().get<LogsheetLine>().toSupabase(line("l1", std::nullopt));
    // States the missing end as an explicit null, so the server's row really says that the hour is
    // open and would clear the local stamp if it were stored as it is.
    server.insert("end_date", QJsonValue::Null);
    remote_->rows = {server};
    const QVariantMap call = request("POST", "https://a.example.test/rest/v1/rpc/end_machine_hour",
                                     R"({"p_shift_id":"shift-1"})");
    // The call names a shift and not a logsheet line, so no row id can be read from it; the stamp
    // has to be held because of the procedure that waits.
    queue_->waiting = {call};
    {
        test::LogCapture log;
        const auto got = awaitResult(repo().get<LogsheetLine>(ReadPolicy::awaitRemote));
        EXPECT_EQ(got.size(), 1) << "the read still gives what the server sent";
        EXPECT_EQ(repo().getLocal<LogsheetLine>().value(0).endDate, ended);
        EXPECT_TRUE(log.contains("[sync] hydrate held 1 local end stamp: end_machine_hour unsent"))
            << log.lines().join("\n").toStdString();
    }
    // Once the call has left the queue the server's copy wins.
    queue_->waiting.clear();
    awaitResult(repo().get<LogsheetLine>(ReadPolicy::awaitRemote));
    EXPECT_EQ(repo().getLocal<LogsheetLine>().value(0).endDate, std::nullopt);
}

// ---- bounded reads page ----

// The server holds n sites of org-1 and answers at most maxRows a read.
void serveSites(PagingRemote& remote, int n, int maxRows) {
    remote.maxRows = maxRows;
    for (const auto& s : sites(n)) remote.rows.append(brick::supabaseMappings().get<Site>().toSupabase(s));
}

// An equality on orgId, so the query counts as a bound and a complete read may drop rows.
Query ofOrg() {
    Query q;
    q.eq("orgId", "org-1");
    return q;
}

// 1120 rows at 50 a read make 22 full pages and a last one of 20. The reader has to accept pages
// far smaller than it asked for without taking the first as the end; only then is it right to drop
// the row that the server lacks.
TEST_F(Reconcile, ABoundedReadPagesPastTheServersRowCap) {
    serveSites(*remote_, 1120, 50);
    seedLocal({"s99999-gone"});
    const auto got = awaitResult(ra().refreshBounded<Site>(ofOrg(), idOf));
    EXPECT_EQ(got.size(), 1120);
    const QStringList ids = localIds();
    EXPECT_EQ(ids.size(), 1120);
    EXPECT_FALSE(ids.contains("s99999-gone")) << "a complete read reconciles";
    EXPECT_TRUE(ids.contains("s01119"));
}

// Six pages with 300 rows arrive before the seventh fetch fails. The error reaches the caller, and
// the mirror keeps just its two seeded rows: nothing is dropped and the pages already read are not
// stored.
TEST_F(Reconcile, ABoundedReadWithAFailedPageRemovesNothing) {
    serveSites(*remote_, 1120, 50);
    seedLocal({"s99999-gone", "s00001"});
    remote_->failingFetch = 7;
    auto f = qrd::testing::awaited(ra().refreshBounded<Site>(ofOrg(), idOf));
    EXPECT_THROW(f.waitForFinished(), TransportError);
    EXPECT_EQ(localIds(), (QStringList{"s00001", "s99999-gone"}));
}

// 600 rows at 10 a read would take 60 pages, but the read stops after 50 with 500 rows. An
// incomplete answer is returned to the caller and is not used to drop rows.
TEST_F(Reconcile, ABoundedReadStoppedByThePageLimitRemovesNothing) {
    serveSites(*remote_, 600, 10);
    seedLocal({"s99999-gone"});
    test::LogCapture log;
    EXPECT_EQ(awaitResult(ra().refreshBounded<Site>(ofOrg(), idOf)).size(), 500);
    EXPECT_TRUE(localIds().contains("s99999-gone"));
    bool line = false;
    for (const auto& l : log.lines()) line = line || (l.startsWith("[sync] refreshBounded.Site ") && l.endsWith("capped, not reconciled"));
    EXPECT_TRUE(line) << log.lines().join("\n").toStdString();
}

// ---- the repository's writes over the queue ----

using RepositoryWrites = qrd::testing::FakeRemoteRepositoryTest;

TEST_F(RepositoryWrites, TheQueueHoldsTheWriteBeforeTheMirrorDoes) {
    // Starts at -1 so that a callback that did not run cannot pass for one that found the mirror
    // empty.
    int heldWhenQueued = -1;
    remote_->onSend = [&] { heldWhenQueued = int(AppRepository::instance().getLocal<Site>().size()); };
    awaitResult(AppRepository::instance().upsert(site("a")));
    EXPECT_EQ(heldWhenQueued, 0);
    EXPECT_EQ(AppRepository::instance().getLocal<Site>().size(), 1);
}

TEST_F(RepositoryWrites, ARefusalReachesTheCallerWithTheBackendsCodeAndMessage) {
    remote_->refuseWith = BackendError("23505", "duplicate key value violates unique constraint", 409);
    // Keeps the future instead of its result, because the refusal arrives as an exception that
    // waitForFinished() rethrows inside the try block.
    auto f = qrd::testing::awaited(AppRepository::instance().upsert(site("a")));
    ASSERT_TRUE(f.isFinished());
    try {
        f.waitForFinished();
        FAIL() << "a refused write was reported as done";
    } catch (const BackendError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("23505"));
        EXPECT_EQ(e.message(), QStringLiteral("duplicate key value violates unique constraint"));
        EXPECT_FALSE(offline_writes::writeWasQueued(e));
    }
}

TEST_F(RepositoryWrites, AnInsertOnlyWriteIsHandedOnAsAnInsert) {
    awaitResult(AppRepository::instance().upsert(site("a")));
    awaitResult(AppRepository::instance().upsert(site("b"), WriteMode::insertOnly));
    EXPECT_EQ(remote_->modes, (QList<WriteMode>{WriteMode::upsert, WriteMode::insertOnly}));
}

// This code and message together mean that the queue kept the write, so upsert() returns the
// record and does not throw. The same code with another message is no such sign, as
// WhatCountsAsQueued checks.
TEST_F(RepositoryWrites, AWriteTheQueueKeptCountsAsDone) {
    remote_->refuseWith = BackendError("501", "unknown internal error", 501);
    EXPECT_EQ(awaitResult(AppRepository::instance().upsert(site("a"))).id, QStringLiteral("a"));
}

// write() gives the result as a value where upsert() throws on a refusal, so a caller must look at
// the outcome: taken, queued or refused.
TEST_F(RepositoryWrites, AWriteReportsItsOneTypedOutcome) {
    auto& repo = AppRepository::instance();
    const Written<Site> taken = awaitResult(repo.write(site("a")));
    EXPECT_TRUE(taken.outcome.wasTaken());
    EXPECT_TRUE(taken.record.primaryKey.has_value());

    remote_->failSends = true;
    const Written<Site> kept = awaitResult(repo.write(site("b")));
    EXPECT_TRUE(kept.outcome.wasQueued());
    EXPECT_TRUE(offline_writes::writeWasQueued(kept.outcome)) << "kept in the queue counts as done";

    remote_->failSends = false;
    remote_->refuseWith = BackendError("23503", "insert violates foreign key", 409, "site_id");
    const Written<Site> refused = awaitResult(repo.write(site("c"), WriteMode::insertOnly));
    ASSERT_TRUE(refused.outcome.wasRefused());
    EXPECT_EQ(refused.outcome.code, QStringLiteral("23503"));
    EXPECT_EQ(refused.outcome.message, QStringLiteral("insert violates foreign key"));
    EXPECT_EQ(refused.outcome.status, 409);
    EXPECT_FALSE(offline_writes::writeWasQueued(refused.outcome));
    // The mirror holds all three: reverting a refusal is the caller's.
    EXPECT_EQ(repo.getLocal<Site>().size(), 3);
}

TEST(ProviderWrites, AnInsertOnlyWritePostsWithoutMergingAndHearsTheRefusal) {
    QTemporaryDir dir;
    test::FakeScheduler sched;
    FixedSession session(QStringLiteral("user-a"), QStringLiteral("token-a"));
    auto owned = std::make_unique<fakes::FakeHttpClient>();
    // The reference is taken before the pointer moves into the queue. The move hands over
    // ownership without relocating the object, so http stays valid for as long as the queue lives.
    fakes::FakeHttpClient& http = *owned;
    RequestQueue queue(SqliteDb(dir.filePath("q.sqlite")), std::move(owned), sched, &session, "https://a.example.test",
                       "public-key");
    queue.start();
    // The base URL ends in a slash here, yet the URL sent must have a single one before rest.
    RefusalRecordingProvider provider("https://a.example.test/", &queue, &queue.direct(), &queue);
    const auto& adapter = brick::supabaseMappings().get<Site>();
    EXPECT_TRUE(awaitResult(provider.upsert(adapter, row("a"))).wasTaken());
    // Set after the first upsert, so the 409 answers the insert alone.
    http.script = {fakes::FakeHttpClient::status(409, R"({"code":"23505","message":"duplicate key value"})")};
    const WriteOutcome inserted = awaitResult(provider.upsert(adapter, row("a"), WriteMode::insertOnly));
    ASSERT_EQ(http.sent.size(), 2);
    // The merging write names its conflict column and asks for duplicates to be merged. The insert
    // sends neither, so a row with an existing key is refused by the server instead of being
    // overwritten.
    EXPECT_EQ(http.sent[0].url.query(), "on_conflict=id");
    EXPECT_EQ(http.sent[0].header("Prefer"), "resolution=merge-duplicates,return=minimal");
    EXPECT_EQ(http.sent[1].url.toString(), "https://a.example.test/rest/v1/sites");
    EXPECT_EQ(http.sent[1].header("Prefer"), "return=minimal");
    ASSERT_TRUE(inserted.wasRefused()) << "the refused insert was reported as done";
    EXPECT_EQ(inserted.code, "23505");
    EXPECT_EQ(inserted.message, "duplicate key value");
    EXPECT_EQ(inserted.status, 409);
    EXPECT_FALSE(offline_writes::writeWasQueued(inserted));
    // An answered refusal is final: the insert must not stay in the queue to be sent again.
    EXPECT_EQ(queue.pendingCount(), 0);
}

// A transport failure means that no answer came, so the write counts as kept. A backend error is
// an answer and does not count, except for 501 with the exact message "unknown internal error".
// Other exceptions do not count either.
TEST(OfflineWrites, WhatCountsAsQueued) {
    using offline_writes::writeWasQueued;
    EXPECT_TRUE(writeWasQueued(BackendError("501", "unknown internal error")));
    EXPECT_FALSE(writeWasQueued(BackendError("501", "not implemented")));
    EXPECT_TRUE(writeWasQueued(TransportError(TransportError::Kind::socket, "refused")));
    EXPECT_TRUE(writeWasQueued(TransportError(TransportError::Kind::httpClient, "aborted")));
    EXPECT_FALSE(writeWasQueued(BackendError("23505", "dup", 409)));
    EXPECT_FALSE(writeWasQueued(std::runtime_error("other")));
}

}  // namespace
