// The queue sends consecutive alike writes as one request (a run): where a
// run ends, how large it grows, what a refused or unanswered run becomes, and
// what a crash between sending a run and removing it leaves.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>

#include "app/data/request_queue.h"
#include "app/data/request_urls.h"
#include "fakes/fake_http_client.h"
#include "fakes/fake_scheduler.h"

using namespace qrd;
using namespace std::chrono_literals;
using fakes::FakeHttpClient;

namespace {

constexpr auto kBase = "https://backend.example.test";

class CountingNotes final : public RefusalNotes {
public:
    QStringList rows;  // "row id code-status" of each refusal told
    void noteRejected(const QString&, const QString&, const QString& rowId, int status, const QString&) override {
        rows << QStringLiteral("%1 %2").arg(rowId).arg(status);
    }
};

// Rows differ in id alone unless extra names a further column, which gives the row another set of
// columns and so ends a run.
QJsonObject row(const QString& id, const QString& extra = {}) {
    QJsonObject o{{"id", id}, {"org_id", "org-1"}, {"site_id", "site-1"}, {"shift_id", "shift-1"}, {"loads", 1}};
    if (!extra.isEmpty()) o.insert(extra, "x");
    return o;
}

// One write as a writer hands it over.
struct W {
    // The cases fill these fields by position, so their order matters: {"r1"} is a merge by user-a
    // into production_transactions. A remote call leaves the id empty.
    QString id;
    const char* table = "production_transactions";
    const char* kind = "merge";  // merge, insert, delete, patch, rpc
    const char* user = "user-a";
    QString extraColumn = {};
};

// Builds the request for each kind; one that is not rpc, delete, patch or merge is built as a
// plain insert. Must agree with targetOf, which describes the same write to the queue.
HttpRequest requestOf(const W& w) {
    HttpRequest r;
    const QString base = QLatin1String(kBase);
    r.setHeader("Content-Type", "application/json");
    const QByteArray kind = w.kind;
    if (kind == "rpc") {
        r.method = "POST";
        r.url = QUrl(base + "/rest/v1/rpc/end_machine_hour");
        r.body = QJsonDocument(QJsonObject{{"p_shift_id", "shift-1"}}).toJson(QJsonDocument::Compact);
        return r;
    }
    if (kind == "delete") {
        r.method = "DELETE";
        r.url = QUrl(base + "/rest/v1/" + w.table + "?id=eq." + w.id);
        return r;
    }
    if (kind == "patch") {
        r.method = "PATCH";
        r.url = QUrl(base + "/rest/v1/" + w.table + "?id=eq." + w.id);
        // The row is named in the filter and not in this body, so sent() has to look in both
        // places for ids.
        r.body = R"({"loads":2})";
        return r;
    }
    r.method = "POST";
    if (kind == "merge") {
        // A merge differs from an insert in two spots: on_conflict=id in the address and
        // merge-duplicates in the Prefer header. With them a row already there is updated; without
        // them the server refuses it as a duplicate.
        r.url = QUrl(base + "/rest/v1/" + w.table + "?on_conflict=id");
        r.setHeader("Prefer", "resolution=merge-duplicates,return=minimal");
    } else {
        r.url = QUrl(base + "/rest/v1/" + w.table);
        r.setHeader("Prefer", "return=minimal");
    }
    r.body = QJsonDocument(row(w.id, w.extraColumn)).toJson(QJsonDocument::Compact);
    return r;
}

WriteTarget targetOf(const W& w) {
    const QByteArray kind = w.kind;
    if (kind == "rpc") return WriteTarget::procedure("end_machine_hour");
    // Merge and insert both come out as POST here, so the difference between them lies in the
    // request alone.
    const QByteArray method = kind == "delete" ? "DELETE" : kind == "patch" ? "PATCH" : "POST";
    return WriteTarget::table(w.table, {w.id}, method);
}

// Runs a real queue on a database file, with a fake client and a fake scheduler, so a test decides
// when answers come and when time passes. The usual path is queue() to store writes, then sent(),
// filed() and heard_ to see what went out, what was filed as refused and what each caller was
// told.
class QueueRuns : public ::testing::Test {
protected:
    QTemporaryDir dir_;
    // The scheduler, session and notes are lent to the queue, so they stand before it: members are
    // destroyed in reverse order, and the queue goes first.
    test::FakeScheduler sched_;
    FixedSession session_{QStringLiteral("user-a"), QStringLiteral("token-a")};
    CountingNotes notes_;
    // Borrowed from the queue, which owns the client. It is replaced on each open(), so a pointer
    // copied before a reopen is dangling.
    FakeHttpClient* http_ = nullptr;
    std::unique_ptr<RequestQueue> queue_;
    // The last answer for a key replaces an earlier one, as when the same row is written twice in
    // a case.
    std::map<QString, WriteOutcome> heard_;  // by row id (or "rpc")

    void SetUp() override { open(); }
    void open() {
        auto http = std::make_unique<FakeHttpClient>();
        // Taken before the move below, which leaves the local pointer empty.
        http_ = http.get();
        queue_ = std::make_unique<RequestQueue>(SqliteDb(dir_.filePath("brick_queue_runs.sqlite")), std::move(http),
                                                sched_, &session_, kBase, "public-key", &notes_);
    }
    void reopen() {
        // The old queue must let go of the file before the new one opens it. The client goes with
        // it, so hold, rule, script and the list of sent requests start afresh, while heard_ and
        // notes_ stay.
        queue_.reset();
        open();
    }

    // Stores the writes, each under its user. With the queue stopped each
    // caller hears "kept" at once; behind a write under way (`behind`), they
    // wait and hear their first attempt, and the queue goes on once the
    // write before them is taken.
    void queue(const QList<W>& writes, bool behind = false) {
        if (behind) {
            http_->hold = true;
            queue_->start();
            // The blocker is for a table of its own, so it cannot join the run under test, and
            // while it is unanswered the writes below gather behind it.
            queue_->submit(requestOf({"b0", "blockers"}), targetOf({"b0", "blockers"}), [](WriteOutcome) {});
        }
        for (const W& w : writes) {
            // The user is set before each submit because the write is kept under whoever is signed
            // in at that moment.
            session_.set(QString::fromLatin1(w.user), QStringLiteral("token"));
            const QString key = QByteArray(w.kind) == "rpc" ? QStringLiteral("rpc") : w.id;
            queue_->submit(requestOf(w), targetOf(w), [this, key](WriteOutcome o) { heard_[key] = o; });
        }
        // Back to user-a before anything further is sent; user-a's line is the one the tests
        // follow.
        session_.set(QStringLiteral("user-a"), QStringLiteral("token-a"));
        if (behind) {
            // Holding ends before the blocker is answered, so the requests that follow are
            // answered at once and not held in turn.
            http_->hold = false;
            http_->release(FakeHttpClient::status(201));
        } else {
            // Drops the "kept" answers, so what a test finds here later was heard after the queue
            // started.
            heard_.clear();
        }
    }

    // Each request sent as "<method> <table or procedure> <row ids>".
    QStringList sent() const {
        QStringList out;
        for (const auto& r : http_->sent) {
            // Filings and the blocker are left out so the cases can list just the writes they
            // made.
            if (request_urls::rpcOfUrl(r.url) == QStringLiteral("file_refused_captures")) continue;
            if (request_urls::tableOfUrl(r.url) == QStringLiteral("blockers")) continue;
            QStringList ids = request_urls::idsOfBody(r.body);
            if (auto f = request_urls::idOfFilter(r.url)) ids << *f;
            // A remote call has no row ids, which leaves a space at the end for trimmed() to
            // remove, as in "POST rpc:end_machine_hour".
            out << QStringLiteral("%1 %2 %3")
                       .arg(QString::fromLatin1(r.method), request_urls::targetOf(r.url).value_or("?"), ids.join(','))
                       .trimmed();
        }
        return out;
    }
    // The rows each filing carried, by row id.
    QStringList filed() const {
        QStringList ids;
        for (const auto& r : http_->sent) {
            if (request_urls::rpcOfUrl(r.url) != QStringLiteral("file_refused_captures")) continue;
            // Ids are added in sending order and repeats are kept, so a row filed twice would show
            // up twice.
            for (const auto& v : QJsonDocument::fromJson(r.body).object()["p_rows"].toArray())
                ids << v.toObject()["row_id"].toString();
        }
        return ids;
    }
};

// ---- where a run ends ----

struct CutCase {
    const char* name;
    QList<W> writes;
    // The expected requests in the form sent() gives, in sending order.
    QStringList requests;
};

class RunCuts : public QueueRuns, public ::testing::WithParamInterface<CutCase> {};

// The writes wait behind a blocker, so the queue sees the whole list before it forms the first
// run.
TEST_P(RunCuts, EndAtEveryChangeAndKeepTheOrder) {
    const CutCase& c = GetParam();
    queue(c.writes, true);
    sched_.advance(0ms);
    EXPECT_EQ(sent(), c.requests);
    EXPECT_EQ(queue_->pendingCount(), 0);
    for (const W& w : c.writes) {
        const QString key = QByteArray(w.kind) == "rpc" ? QStringLiteral("rpc") : w.id;
        // Looked up with count first, because operator[] would add an outcome for a caller that
        // was not answered.
        ASSERT_TRUE(heard_.count(key)) << key.toStdString();
        EXPECT_TRUE(heard_[key].wasTaken()) << key.toStdString();
    }
}

constexpr const char* kLoads = "production_transactions";
constexpr const char* kLines = "logsheet_lines";

// Writes are not regrouped, since that would change their order: r1, l1, r2, l2, r3 take five
// requests. A write without a user goes out in user-a's line, but alone. A row written again
// starts a new run, so r1, r2, r1, r3 become two requests; PostgreSQL refuses a merge that touches
// one row twice in a single statement.
INSTANTIATE_TEST_SUITE_P(
    Queue, RunCuts,
    ::testing::Values(
        CutCase{"one_table_one_run",
                {{"r1"}, {"r2"}, {"r3"}, {"r4"}},
                {"POST production_transactions r1,r2,r3,r4"}},
        CutCase{"a_change_of_table",
                {{"r1"}, {"r2"}, {"l1", kLines}, {"l2", kLines}},
                {"POST production_transactions r1,r2", "POST logsheet_lines l1,l2"}},
        CutCase{"two_tables_interleaved",
                {{"r1"}, {"l1", kLines}, {"r2"}, {"l2", kLines}, {"r3"}},
                {"POST production_transactions r1", "POST logsheet_lines l1", "POST production_transactions r2",
                 "POST logsheet_lines l2", "POST production_transactions r3"}},
        CutCase{"a_change_of_write_mode",
                {{"r1", kLoads, "merge"}, {"r2", kLoads, "merge"}, {"r3", kLoads, "insert"}, {"r4", kLoads, "insert"},
                 {"r5", kLoads, "merge"}},
                {"POST production_transactions r1,r2", "POST production_transactions r3,r4",
                 "POST production_transactions r5"}},
        CutCase{"a_delete_goes_alone",
                {{"r1"}, {"r2"}, {"r9", kLoads, "delete"}, {"r3"}, {"r4"}},
                {"POST production_transactions r1,r2", "DELETE production_transactions r9",
                 "POST production_transactions r3,r4"}},
        CutCase{"an_update_by_filter_goes_alone",
                {{"r1"}, {"r1", kLoads, "patch"}, {"r2", kLoads, "patch"}, {"r3"}},
                {"POST production_transactions r1", "PATCH production_transactions r1",
                 "PATCH production_transactions r2", "POST production_transactions r3"}},
        CutCase{"a_remote_call_goes_alone",
                {{"l1", kLines}, {"l2", kLines}, {"", kLines, "rpc"}, {"l3", kLines}, {"l4", kLines}},
                {"POST logsheet_lines l1,l2", "POST rpc:end_machine_hour", "POST logsheet_lines l3,l4"}},
        CutCase{"a_change_of_user",
                {{"a1"}, {"a2"}, {"n1", kLoads, "merge", ""}, {"a3"}},
                {"POST production_transactions a1,a2", "POST production_transactions n1",
                 "POST production_transactions a3"}},
        CutCase{"a_change_of_columns",
                {{"r1"}, {"r2"}, {"r3", kLoads, "merge", "user-a", "reason"}, {"r4", kLoads, "merge", "user-a", "reason"}},
                {"POST production_transactions r1,r2", "POST production_transactions r3,r4"}},
        CutCase{"a_row_written_again",
                {{"r1"}, {"r2"}, {"r1"}, {"r3"}},
                {"POST production_transactions r1,r2", "POST production_transactions r1,r3"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QueueRuns, AnotherUsersWritesNeitherJoinNorBreakTheLine) {
    // user-b's write waits for user-b; user-a's writes on either side of it
    // go as one run, since user-b's write is not in user-a's line.
    queue({{"a1"}, {"b1", kLoads, "merge", "user-b"}, {"a2"}});
    queue_->start();
    EXPECT_EQ(sent(), QStringList{"POST production_transactions a1,a2"});
    // The write left over is b1, which stays in the file while user-a is signed in.
    EXPECT_EQ(queue_->pendingCount(), 1);
    EXPECT_EQ(queue_->heldByUser(), (std::map<QString, int>{{"user-b", 1}}));
}

// ---- the bound ----

TEST_F(QueueRuns, ARunStopsAtItsRowsOrItsBytes) {
    struct Case {
        const char* name;
        RunBound bound;
        int writes;
        QList<int> sizes;
    };
    // A JSON array of three rows takes three rows, two commas and two brackets, which is exactly 3
    // * (oneRow + 1) + 1 bytes. So three rows just fit, a fourth does not, and seven writes leave
    // as 3, 3 and 1.
    const qint64 oneRow = QJsonDocument(row("r0000")).toJson(QJsonDocument::Compact).size();
    // In each case one of the two limits is set wide, so the other decides. A limit of 10 bytes is
    // below a single row, which must still go out alone or the queue would stand still.
    const Case cases[] = {
        {"rows", {5, 1 << 20}, 12, {5, 5, 2}},
        {"bytes", {500, qint64(3 * (oneRow + 1) + 1)}, 7, {3, 3, 1}},
        {"a_row_over_the_bytes_goes_alone", {500, 10}, 2, {1, 1}},
        {"single_writes", {1, 1 << 20}, 3, {1, 1, 1}},
    };
    for (const auto& c : cases) {
        // The file is shared by the cases, so each has to end with an empty queue, or its
        // leftovers would go out in the next. The bound is set after this because the reopened
        // queue is a new object.
        reopen();
        http_->sent.clear();
        queue_->setRunBound(c.bound);
        QList<W> writes;
        // Four digits make each row equally long in bytes, which the byte limit relies on. They
        // also make text order match writing order, r0009 before r0010, which the sorted check
        // needs.
        for (int i = 0; i < c.writes; ++i) writes.append(W{QStringLiteral("r%1").arg(i, 4, 10, QLatin1Char('0'))});
        queue(writes);
        queue_->start();
        QList<int> sizes;
        QStringList order;
        for (const auto& r : http_->sent) {
            const QStringList ids = request_urls::idsOfBody(r.body);
            sizes << int(ids.size());
            order << ids;
        }
        EXPECT_EQ(sizes, c.sizes) << c.name;
        // Together with the sorted order, the total shows that cutting into runs neither dropped a
        // write nor sent one twice.
        EXPECT_EQ(order.size(), c.writes) << c.name;
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << c.name;
        EXPECT_EQ(queue_->pendingCount(), 0) << c.name;
        queue_->stop();
    }
}

// ---- one answer for the run ----

TEST_F(QueueRuns, ATakenRunLeavesTheFileInOneStepAndEachCallerHearsTaken) {
    queue({{"r1"}, {"r2"}, {"r3"}});
    QList<int> counts;
    // Watching starts once the writes are stored, so the list holds changes made by sending.
    // Removal one at a time would give 2, 1, 0 instead of a single 0.
    queue_->watchPending([&](int n) { counts << n; });
    queue_->start();
    EXPECT_EQ(counts, QList<int>{0}) << "three writes left at once";
    ASSERT_EQ(http_->sent.size(), 1);
    const QJsonArray body = QJsonDocument::fromJson(http_->sent[0].body).array();
    ASSERT_EQ(body.size(), 3);
    EXPECT_EQ(body[1].toObject(), row("r2")) << "each row as it was stored";
    EXPECT_EQ(http_->sent[0].header("Prefer"), QByteArray("resolution=merge-duplicates,return=minimal"));
    EXPECT_EQ(http_->sent[0].url.query(), QStringLiteral("on_conflict=id"));
    // The writes were stored while the session held "token", so this shows that the token is read
    // when the run is sent, not kept with the write.
    EXPECT_EQ(http_->sent[0].header("Authorization"), QByteArray("Bearer token-a"));
    for (const char* id : {"r1", "r2", "r3"}) EXPECT_TRUE(heard_[id].wasTaken()) << id;
}

TEST_F(QueueRuns, EachCallerOfARunGetsItsOwnRowsOfTheAnswer) {
    // Writes handed over as bare requests, asking for the written rows back,
    // made while the write before them is on its way.
    http_->hold = true;
    queue_->start();
    // Goes out first and is held, so the three writes below find a request under way and gather
    // into one run.
    queue_->send(requestOf({"r9"}), [](HttpResult) {});
    // The optional tells a caller that has not been answered from one that got an answer.
    QList<std::optional<HttpResult>> got(3);
    for (int i = 0; i < 3; ++i) {
        HttpRequest r = requestOf({QStringLiteral("r%1").arg(i)});
        r.setHeader("Prefer", "return=representation");
        queue_->send(r, [&got, i](HttpResult res) { got[i] = std::move(res); });
    }
    // Answers r9 alone. Holding is still on, so the run that follows is held too and can be given
    // a body of its own.
    http_->release(FakeHttpClient::status(201));
    ASSERT_EQ(http_->held.size(), 1);
    http_->release(FakeHttpClient::status(
        201, QJsonDocument(QJsonArray{row("r0"), row("r1"), row("r2")}).toJson(QJsonDocument::Compact)));
    ASSERT_EQ(http_->sent.size(), 2);
    EXPECT_EQ(request_urls::idsOfBody(http_->sent[1].body), (QStringList{"r0", "r1", "r2"}));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(got[i].has_value()) << i;
        EXPECT_EQ(got[i]->status(), 201);
        const QJsonArray rows = QJsonDocument::fromJson(got[i]->response->body).array();
        // The server sent one array of three rows, and each caller must get an array with just its
        // own, as if its write had gone out alone.
        ASSERT_EQ(rows.size(), 1) << i;
        EXPECT_EQ(rows[0].toObject()["id"].toString(), QStringLiteral("r%1").arg(i));
    }
}

// ---- refused runs: halves down to the refused rows ----

struct SplitCase {
    const char* name;
    int writes;
    QStringList refused;
    // Filings and the blocker are not counted, as sent() leaves them out.
    int requests;  // every request the table writes took
};

class RefusedRuns : public QueueRuns, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(RefusedRuns, AreSplitUntilOnlyTheRefusedRowsAreFiled) {
    const SplitCase& c = GetParam();
    QList<W> writes;
    for (int i = 1; i <= c.writes; ++i) writes.append(W{QStringLiteral("r%1").arg(i)});
    // The server refuses a whole request when it holds a refused row.
    QStringList landed;
    // Must be set before queue(), which answers the blocker and so sends the run at once. Filings
    // are let through first, since they are not table writes and must not be judged as such.
    http_->rule = [&](const HttpRequest& r) {
        if (request_urls::rpcOfUrl(r.url)) return FakeHttpClient::status(200);
        const QStringList ids = request_urls::idsOfBody(r.body);
        for (const auto& id : ids)
            if (c.refused.contains(id))
                return FakeHttpClient::status(403, R"({"code":"42501","message":"Not allowed: this needs logsheet.capture at NPIT."})");
        // Reached when no row of the request is refused, so a refused run adds nothing here and a
        // row that landed twice would appear twice.
        landed << ids;
        return FakeHttpClient::status(201);
    };
    queue(writes, true);
    sched_.advance(0ms);  // the filings go on a later turn
    QStringList expectedLanded, expectedNotes;
    for (const W& w : writes) {
        if (c.refused.contains(w.id)) {
            expectedNotes << w.id + " 403";
            ASSERT_TRUE(heard_[w.id].wasRefused()) << w.id.toStdString();
            EXPECT_EQ(heard_[w.id].code, QStringLiteral("42501"));
            EXPECT_EQ(heard_[w.id].message, QStringLiteral("Not allowed: this needs logsheet.capture at NPIT."));
        } else {
            expectedLanded << w.id;
            EXPECT_TRUE(heard_[w.id].wasTaken()) << w.id.toStdString();
        }
    }
    EXPECT_EQ(landed, expectedLanded) << "every other row landed, in order";
    EXPECT_EQ(filed(), c.refused) << "each refused row filed on its own";
    EXPECT_EQ(notes_.rows, expectedNotes);
    // The refused rows are also kept in a list on the device, apart from the filing to the server,
    // and both must name the same rows in the same order.
    QStringList kept;
    for (const auto& r : queue_->refused().all()) kept << r.rowId;
    EXPECT_EQ(kept, c.refused);
    EXPECT_EQ(queue_->pendingCount(), 0);
    EXPECT_EQ(sent().size(), c.requests);
}

// With r3 refused, the requests are r1-r8, r1-r4, r1-r2, r3-r4, r3, r4 and r5-r8, seven in all. An
// odd run has its smaller half first: with r5 refused out of five they are r1-r5, r1-r2, r3-r5,
// r3, r4-r5, r4 and r5, again seven. Splitting it as 3 + 2 would take five, so the count also pins
// where the cut falls.
INSTANTIATE_TEST_SUITE_P(Queue, RefusedRuns,
                         ::testing::Values(SplitCase{"none", 8, {}, 1},
                                           // 8 -> 4+4 -> 4 is 2+2 -> 2 is 1+1
                                           SplitCase{"one", 8, {"r3"}, 7},
                                           SplitCase{"two", 8, {"r2", "r7"}, 11},
                                           SplitCase{"all", 4, {"r1", "r2", "r3", "r4"}, 7},
                                           SplitCase{"the_last_of_an_odd_run", 5, {"r5"}, 7}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(QueueRuns, APlainInsertRefusedInsideARunIsStillARefusalWhenSentAlone) {
    // r2 meets a uniqueness rule of its own. Sent in a run that the server
    // rolled back, it has never arrived: alone, its 23505 is a refusal, not
    // the answer to an earlier send that landed.
    http_->rule = [](const HttpRequest& r) {
        if (request_urls::rpcOfUrl(r.url)) return FakeHttpClient::status(200);
        if (request_urls::idsOfBody(r.body).contains("r2"))
            return FakeHttpClient::status(409, R"({"code":"23505","message":"duplicate key value"})");
        return FakeHttpClient::status(201);
    };
    // The run goes as r1-r3, then r1, r2-r3, r2 and r3. Each request holding r2 is answered with
    // 409, so r2 meets the same code in company and alone.
    queue({{"r1", kLoads, "insert"}, {"r2", kLoads, "insert"}, {"r3", kLoads, "insert"}}, true);
    sched_.advance(0ms);
    EXPECT_TRUE(heard_["r1"].wasTaken());
    EXPECT_TRUE(heard_["r2"].wasRefused());
    EXPECT_TRUE(heard_["r3"].wasTaken());
    EXPECT_EQ(filed(), QStringList{"r2"});
    EXPECT_EQ(queue_->pendingCount(), 0);
}

// ---- transient failures keep the run whole ----

TEST_F(QueueRuns, ATransientFailureKeepsTheRunWholeForTheNextRound) {
    // These answers say nothing about any one row, so the queue must neither split the run nor
    // file its rows, but keep it for later.
    const HttpResult failures[] = {FakeHttpClient::status(503), FakeHttpClient::status(500),
                                   FakeHttpClient::status(429), FakeHttpClient::status(408),
                                   FakeHttpClient::status(401), FakeHttpClient::thrown()};
    for (const auto& failure : failures) {
        reopen();
        // heard_ belongs to the fixture and survives the reopen, so answers from the previous
        // failure are removed by hand.
        heard_.clear();
        // A script of one answer fails the run once and lets the next round through. It does not
        // go to the blocker, which is held and answered by hand.
        http_->script = {failure};
        queue({{"r1"}, {"r2"}, {"r3"}}, true);
        const QString status = QString::number(failure.status());
        EXPECT_EQ(queue_->pendingCount(), 3) << status.toStdString();
        // The callers are told "kept" after the first failed attempt and do not wait for the later
        // one that succeeds.
        for (const char* id : {"r1", "r2", "r3"}) EXPECT_TRUE(heard_[id].wasQueued()) << id;
        EXPECT_TRUE(queue_->refused().all().isEmpty());
        sched_.advance(5s);  // the landed back-off: the next round
        EXPECT_EQ(sent(), (QStringList{"POST production_transactions r1,r2,r3", "POST production_transactions r1,r2,r3"}))
            << status.toStdString();
        EXPECT_EQ(queue_->pendingCount(), 0);
        EXPECT_EQ(http_->sent.last().attempt, 1) << "tried again, counted once for each write";
        queue_->stop();
    }
}

TEST_F(QueueRuns, ATransientFailureWhileSplittingStartsAgainFromTheFile) {
    int calls = 0;
    http_->rule = [&](const HttpRequest& r) {
        if (request_urls::rpcOfUrl(r.url)) return FakeHttpClient::status(200);
        // Counted after filings have returned, so the fourth call is r2 alone whether or not r1
        // has been filed by then.
        ++calls;
        const QStringList ids = request_urls::idsOfBody(r.body);
        if (ids.contains("r1")) return FakeHttpClient::status(400, R"({"code":"23514","message":"check"})");
        if (calls == 4) return FakeHttpClient::status(503);  // r2 alone, the first time
        return FakeHttpClient::status(201);
    };
    queue({{"r1"}, {"r2"}, {"r3"}, {"r4"}}, true);
    // r1-r4 refused, r1-r2 refused, r1 refused alone, r2 unanswered.
    EXPECT_EQ(sent(), (QStringList{"POST production_transactions r1,r2,r3,r4", "POST production_transactions r1,r2",
                                   "POST production_transactions r1", "POST production_transactions r2"}));
    // r1 has left the queue as refused, while r2, r3 and r4 remain, although r3 and r4 were not
    // yet tried outside the first run.
    EXPECT_EQ(queue_->pendingCount(), 3);
    EXPECT_TRUE(heard_["r1"].wasRefused());
    EXPECT_TRUE(heard_["r3"].wasQueued());
    sched_.advance(5s);
    // The halving is not remembered across rounds: the three left are taken from the file as one
    // new run, which passes now that r1 is gone.
    EXPECT_EQ(sent().mid(4), QStringList{"POST production_transactions r2,r3,r4"}) << "what is left, as one run";
    EXPECT_EQ(queue_->pendingCount(), 0);
}

// ---- a kill between sending a run and removing it ----

TEST_F(QueueRuns, AKilledRunIsSentAgainAndEveryWriteArrivesOnce) {
    struct Case {
        const char* name;
        const char* kind;
    };
    for (const Case& c : {Case{"merged", "merge"}, Case{"insert_only", "insert"}}) {
        // Each kind starts with a fresh client on the same file, which the case before it must
        // have left empty.
        reopen();
        QSet<QString> server;  // what the server holds: all of a request, or none
        queue({{"r1", kLoads, c.kind}, {"r2", kLoads, c.kind}, {"r3", kLoads, c.kind}});
        http_->hold = true;
        queue_->start();
        ASSERT_EQ(http_->held.size(), 1) << c.name;
        // Filled by hand, since the request reached the server but its answer does not come back:
        // r1 to r3 are stored there and still wait in the file.
        for (const auto& id : request_urls::idsOfBody(http_->held[0].request.body)) server.insert(id);
        reopen();  // the process died with the run taken by the server, unanswered
        queue({{"r4", kLoads, c.kind}});
        // A merge over rows already there simply succeeds. A plain insert gets 23505, is halved
        // down to single rows, and there the code counts as taken, because the earlier send went
        // unanswered and may have landed. This is the opposite of an insert whose run was answered
        // with a refusal.
        const bool merged = QByteArray(c.kind) == "merge";
        QStringList arrived;
        http_->rule = [&](const HttpRequest& r) {
            if (request_urls::rpcOfUrl(r.url)) return FakeHttpClient::status(200);
            const QStringList ids = request_urls::idsOfBody(r.body);
            for (const auto& id : ids)
                if (!merged && server.contains(id))
                    return FakeHttpClient::status(409, R"({"code":"23505","message":"duplicate key value"})");
            for (const auto& id : ids) {
                // Notes just the rows new to the server, so r1 to r3 may be sent again without
                // appearing, and r4 may appear once.
                if (!server.contains(id)) arrived << id;
                server.insert(id);
            }
            return FakeHttpClient::status(201);
        };
        queue_->start();
        sched_.advance(0ms);
        EXPECT_EQ(queue_->pendingCount(), 0) << c.name;
        EXPECT_EQ(server, (QSet<QString>{"r1", "r2", "r3", "r4"})) << c.name;
        EXPECT_EQ(arrived, QStringList{"r4"}) << c.name;
        EXPECT_TRUE(queue_->refused().all().isEmpty()) << c.name << ": the rows already there count as taken";
        EXPECT_TRUE(filed().isEmpty()) << c.name;
    }
}

TEST_F(QueueRuns, RepointingWaitingWritesLeavesTheRunUnderWayAlone) {
    queue({{"r1"}, {"r2"}});
    http_->hold = true;
    queue_->start();
    // Stored while the run of r1 and r2 is on its way, so it cannot join that run.
    queue({{"r3"}});
    // The call returns how many writes it changed. r1 and r2 match the same column and value but
    // are already sent, so the count is 1.
    EXPECT_EQ(queue_->rewriteWaiting(kLoads, "shift_id", "shift-1", "server-shift"), 1) << "r3 only";
    http_->releaseAll();
    ASSERT_EQ(http_->sent.size(), 2);
    EXPECT_EQ(QJsonDocument::fromJson(http_->sent[0].body).array()[1].toObject()["shift_id"].toString(), "shift-1");
    // A write that goes alone is sent as a bare object, while a run is an array, which is why the
    // two bodies are read differently.
    EXPECT_EQ(QJsonDocument::fromJson(http_->sent[1].body).object()["shift_id"].toString(), "server-shift");
}

}  // namespace
