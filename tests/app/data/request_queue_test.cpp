#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "app/core/reactive/guard.h"
#include "app/data/refusal_recording_provider.h"
#include "app/data/remote_authoritative.h"
#include "app/data/request_queue.h"
#include "app/data/request_urls.h"
#include "fakes/fake_http_client.h"
#include "fakes/fake_scheduler.h"
#include "support/await_future.h"
#include "support/log_capture.h"

using namespace qrd;
using namespace std::chrono_literals;
using fakes::FakeHttpClient;

namespace {

constexpr auto kBase = "https://backend.example.test";

class RecordingNotes final : public RefusalNotes {
public:
    struct Note {
        QString method, path, rowId;
        int status;
        QString table;
    };
    QList<Note> notes;
    void noteRejected(const QString& method, const QString& path, const QString& rowId, int status,
                      const QString& table) override {
        notes.append({method, path, rowId, status, table});
    }
};

HttpRequest write(const QString& table, const QJsonValue& body, QByteArray method = "POST") {
    HttpRequest r;
    r.method = method;
    r.url = QUrl(QStringLiteral("%1/rest/v1/%2").arg(QLatin1String(kBase), table));
    r.setHeader("Content-Type", "application/json");
    r.setHeader("Authorization", "Bearer stale-token");
    r.setHeader("apikey", "public-key");
    r.body = body.isObject() ? QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact)
                             : QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
    return r;
}

QJsonObject capture(const QString& id, bool scoped = true) {
    QJsonObject o{{"id", id}, {"shift_id", "shift-1"}, {"comment", "c"}};
    if (scoped) {
        o.insert("org_id", "org-1");
        o.insert("site_id", "site-1");
    }
    return o;
}

class QueueTest : public ::testing::Test {
protected:
    QTemporaryDir dir_;
    test::FakeScheduler sched_;
    FixedSession session_{QStringLiteral("user-a"), QStringLiteral("token-a")};
    RecordingNotes notes_;
    FakeHttpClient* http_ = nullptr;
    std::unique_ptr<RequestQueue> queue_;

    void SetUp() override { open(); }

    void open() {
        auto http = std::make_unique<FakeHttpClient>();
        http_ = http.get();
        queue_ = std::make_unique<RequestQueue>(SqliteDb(dir_.filePath("brick_queue_test.sqlite")), std::move(http),
                                                sched_, &session_, kBase, "public-key", &notes_);
    }
    void reopen() {
        queue_.reset();
        open();
    }

    // Sends through the queue and gives the caller's answer (if any yet).
    std::shared_ptr<std::optional<HttpResult>> send(HttpRequest r) {
        auto got = std::make_shared<std::optional<HttpResult>>();
        queue_->send(std::move(r), [got](HttpResult res) { *got = std::move(res); });
        return got;
    }
    // The row ids of every request sent, in order (a run gives all of its).
    QStringList sentIds() const {
        QStringList ids;
        for (const auto& r : http_->sent) ids << request_urls::idsOfBody(r.body);
        return ids;
    }
    // The row ids of each request sent.
    QList<QStringList> sentRuns() const {
        QList<QStringList> runs;
        for (const auto& r : http_->sent) runs << request_urls::idsOfBody(r.body);
        return runs;
    }
    QList<RefusedWrite> refused() { return queue_->refused().all(); }
};

// ---- what each answer does to the write and to its caller ----

struct StatusCase {
    const char* name;
    HttpResult result;
    int callerStatus;  // what the caller hears on the first attempt
    bool kept;         // still in the queue afterwards
    bool refusedWrite; // noted and kept in the refused register
};

class EveryStatus : public QueueTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(EveryStatus, DoesWhatItsClassSays) {
    const StatusCase& c = GetParam();
    queue_->start();
    http_->script = {c.result};
    auto got = send(write("hour_comments", capture("r1")));
    ASSERT_TRUE(got->has_value());
    EXPECT_EQ((*got)->status(), c.callerStatus);
    if (c.callerStatus == 501) {
        EXPECT_EQ((*got)->response->body, QByteArray("unknown internal error"));
    }
    EXPECT_EQ(queue_->pendingCount(), c.kept ? 1 : 0);
    EXPECT_EQ(notes_.notes.size(), c.refusedWrite ? 1 : 0);
    EXPECT_EQ(refused().size(), c.refusedWrite ? 1 : 0);
    if (c.kept) {
        // Tried again on the next round, and gone once taken.
        http_->script = {FakeHttpClient::status(201)};
        sched_.advance(5s);
        EXPECT_EQ(http_->sent.size(), 2);
        EXPECT_EQ(http_->sent[1].attempt, 1);
        EXPECT_EQ(queue_->pendingCount(), 0);
    }
}

std::vector<StatusCase> statusCases() {
    std::vector<StatusCase> cases = {
        {"created", FakeHttpClient::status(201), 201, false, false},
        {"ok", FakeHttpClient::status(200), 200, false, false},
        {"no_content", FakeHttpClient::status(204), 204, false, false},
        {"unauthorised", FakeHttpClient::status(401), 501, true, false},
        {"timeout", FakeHttpClient::status(408), 501, true, false},
        {"too_many", FakeHttpClient::status(429), 501, true, false},
        {"bad_request", FakeHttpClient::status(400, R"({"code":"22P02","message":"bad"})"), 400, false, true},
        {"forbidden", FakeHttpClient::status(403, R"({"code":"42501","message":"no"})"), 403, false, true},
        {"conflict", FakeHttpClient::status(409, R"({"code":"23505","message":"dup"})"), 409, false, true},
        {"unprocessable", FakeHttpClient::status(422, "x"), 422, false, true},
        {"thrown", FakeHttpClient::thrown(), 501, true, false},
    };
    static const char* names[] = {"s500", "s501", "s502", "s503", "s504", "s505", "s507", "s520", "s599"};
    const int codes[] = {500, 501, 502, 503, 504, 505, 507, 520, 599};
    for (int i = 0; i < 9; ++i) cases.push_back({names[i], FakeHttpClient::status(codes[i]), 501, true, false});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Answers, EveryStatus, ::testing::ValuesIn(statusCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the typed outcome of a submitted write ----

struct OutcomeCase {
    const char* name;
    HttpResult result;
    WriteOutcome::Kind kind;
    int status;
    const char* code;
    const char* message;
};

class EveryOutcome : public QueueTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(EveryOutcome, IsClassifiedOnceFromTheStoredTarget) {
    const OutcomeCase& c = GetParam();
    queue_->start();
    http_->script = {c.result};
    // The address names another table: what the queue keeps beside the
    // request (its target and row ids) is what counts.
    HttpRequest r = write("elsewhere", capture("r1"));
    std::optional<WriteOutcome> heard;
    queue_->submit(r, WriteTarget::table("hour_comments", {"r1"}, "POST"), [&](WriteOutcome o) { heard = o; });
    ASSERT_TRUE(heard.has_value());
    EXPECT_EQ(heard->kind, c.kind);
    EXPECT_EQ(heard->status, c.status);
    EXPECT_EQ(heard->code, QString::fromLatin1(c.code));
    EXPECT_EQ(heard->message, QString::fromLatin1(c.message));
    const bool refused = c.kind == WriteOutcome::Kind::refused;
    ASSERT_EQ(notes_.notes.size(), refused ? 1 : 0);
    ASSERT_EQ(this->refused().size(), refused ? 1 : 0);
    if (refused) {
        EXPECT_EQ(notes_.notes[0].table, QStringLiteral("hour_comments"));
        EXPECT_EQ(notes_.notes[0].rowId, QStringLiteral("r1"));
        EXPECT_EQ(this->refused()[0].target, QStringLiteral("hour_comments"));
        EXPECT_EQ(this->refused()[0].rowId, QStringLiteral("r1"));
    }
    EXPECT_EQ(queue_->pendingCount(), c.kind == WriteOutcome::Kind::queued ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, EveryOutcome,
    ::testing::Values(
        OutcomeCase{"taken", FakeHttpClient::status(201), WriteOutcome::Kind::taken, 201, "", ""},
        OutcomeCase{"kept_503", FakeHttpClient::status(503), WriteOutcome::Kind::queued, 501, "501",
                    "unknown internal error"},
        OutcomeCase{"kept_thrown", FakeHttpClient::thrown(), WriteOutcome::Kind::queued, 501, "501",
                    "unknown internal error"},
        OutcomeCase{"refused_json", FakeHttpClient::status(409, R"({"code":"23505","message":"dup"})"),
                    WriteOutcome::Kind::refused, 409, "23505", "dup"},
        OutcomeCase{"refused_numeric_code", FakeHttpClient::status(400, R"({"code":22,"message":"bad"})"),
                    WriteOutcome::Kind::refused, 400, "22", "bad"},
        OutcomeCase{"refused_text", FakeHttpClient::status(403, "not yours"), WriteOutcome::Kind::refused, 403, "403",
                    "not yours"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QueueTest, AProcedureCallIsNotedWithoutATable) {
    queue_->start();
    http_->script = {FakeHttpClient::status(422, R"({"code":"P0001","message":"hour already ended"})")};
    HttpRequest r = write("rpc/end_machine_hour", QJsonObject{{"p_shift_id", "shift-1"}});
    std::optional<WriteOutcome> heard;
    queue_->submit(r, WriteTarget::procedure("end_machine_hour"), [&](WriteOutcome o) { heard = o; });
    ASSERT_TRUE(heard && heard->wasRefused());
    EXPECT_EQ(heard->code, QStringLiteral("P0001"));
    ASSERT_EQ(notes_.notes.size(), 1);
    EXPECT_EQ(notes_.notes[0].table, QString());
    ASSERT_EQ(refused().size(), 1);
    EXPECT_EQ(refused()[0].target, QStringLiteral("rpc:end_machine_hour"));
}

// ---- order ----

TEST_F(QueueTest, KeepsOrderAcrossRetriesAndStopsAtTheFirstRetry) {
    queue_->start();
    http_->hold = true;
    for (int i = 1; i <= 4; ++i) send(write("hour_comments", capture(QStringLiteral("r%1").arg(i))));
    // r1 is in flight; the others wait their turn behind it.
    ASSERT_EQ(http_->held.size(), 1);
    http_->release(FakeHttpClient::status(201));   // r1 taken
    // r2 to r4 waited behind it and now go as one run, which must be
    // retried: the line stops.
    http_->release(FakeHttpClient::status(503));
    EXPECT_TRUE(http_->held.isEmpty());
    EXPECT_EQ(sentRuns(), (QList<QStringList>{{"r1"}, {"r2", "r3", "r4"}}));
    EXPECT_EQ(queue_->pendingCount(), 3);

    sched_.advance(5s);  // the next round begins with r2 again
    http_->release(FakeHttpClient::thrown());
    sched_.advance(5s);
    http_->release(FakeHttpClient::status(201));
    EXPECT_TRUE(http_->held.isEmpty());
    EXPECT_EQ(sentIds(), (QStringList{"r1", "r2", "r3", "r4", "r2", "r3", "r4", "r2", "r3", "r4"}));
    EXPECT_EQ(queue_->pendingCount(), 0);
}

TEST_F(QueueTest, AWriteMadeWhileTheLineIsStoppedIsAnsweredAsQueuedAndWaits) {
    queue_->start();
    http_->script = {FakeHttpClient::status(503)};
    send(write("hour_comments", capture("r1")));
    auto second = send(write("hour_comments", capture("r2")));
    ASSERT_TRUE(second->has_value());
    EXPECT_EQ((*second)->status(), 501);
    EXPECT_EQ(http_->sent.size(), 1);  // r2 never overtook r1
    sched_.advance(5s);
    EXPECT_EQ(sentRuns(), (QList<QStringList>{{"r1"}, {"r1", "r2"}}));
}

TEST_F(QueueTest, StoppedQueueStoresAndAnswersQueuedAtOnce) {
    auto got = send(write("hour_comments", capture("r1")));
    ASSERT_TRUE(got->has_value());
    EXPECT_EQ((*got)->status(), 501);
    EXPECT_TRUE(http_->sent.isEmpty());
    EXPECT_EQ(queue_->pendingCount(), 1);
    queue_->start();
    EXPECT_EQ(http_->sent.size(), 1);
    EXPECT_EQ(queue_->pendingCount(), 0);
}

TEST_F(QueueTest, WritesSurviveARestartInOrder) {
    for (int i = 1; i <= 3; ++i) send(write("hour_comments", capture(QStringLiteral("r%1").arg(i))));
    reopen();
    EXPECT_EQ(queue_->pendingCount(), 3);
    queue_->start();
    EXPECT_EQ(sentRuns(), (QList<QStringList>{{"r1", "r2", "r3"}}));
    EXPECT_EQ(queue_->pendingCount(), 0);
}

// ---- straight through ----

TEST_F(QueueTest, AuthStorageFunctionsAndReadsAreNeverStored) {
    for (const char* path : {"/auth/v1/token", "/storage/v1/object/x", "/functions/v1/api/v1/invites"}) {
        HttpRequest r;
        r.method = "POST";
        r.url = QUrl(QLatin1String(kBase) + QLatin1String(path));
        http_->script = {FakeHttpClient::status(400, "no")};
        auto got = send(r);
        ASSERT_TRUE(got->has_value());
        EXPECT_EQ((*got)->status(), 400) << path;
    }
    HttpRequest read;
    read.url = QUrl(QStringLiteral("%1/rest/v1/sites?select=*").arg(QLatin1String(kBase)));
    http_->script = {FakeHttpClient::thrown()};
    auto got = send(read);
    ASSERT_TRUE(got->has_value());
    EXPECT_FALSE((*got)->answered());  // a failed read is the caller's to handle
    EXPECT_EQ(queue_->pendingCount(), 0);
    EXPECT_EQ(http_->sent.size(), 4);
    EXPECT_TRUE(refused().isEmpty());
}

// ---- credentials and users ----

TEST_F(QueueTest, TheFileHoldsNoCredentialAndEachSendIsStampedFresh) {
    send(write("hour_comments", capture("r1")));
    for (const auto& row : queue_->pendingWrites()) {
        EXPECT_FALSE(row.value("url").toString().contains("token"));
    }
    QString stored;
    {
        SqliteDb raw(dir_.filePath("brick_queue_test.sqlite"));
        auto st = raw.prepare("SELECT headers || coalesce(body, '') || url FROM http_requests");
        ASSERT_TRUE(st.step());
        stored = st.columnText(0);
    }
    EXPECT_FALSE(stored.contains("stale-token"));
    EXPECT_FALSE(stored.contains("public-key"));
    EXPECT_FALSE(stored.contains("Authorization", Qt::CaseInsensitive));

    session_.set("user-a", "token-fresh");
    queue_->start();
    ASSERT_EQ(http_->sent.size(), 1);
    EXPECT_EQ(http_->sent[0].header("Authorization"), QByteArray("Bearer token-fresh"));
    EXPECT_EQ(http_->sent[0].header("apikey"), QByteArray("public-key"));
}

TEST_F(QueueTest, WritesWaitForTheUserWhoMadeThem) {
    send(write("hour_comments", capture("a1")));
    send(write("hour_comments", capture("a2")));
    session_.set({}, {});  // user-a signs out
    send(write("hour_comments", capture("anon")));  // made with nobody signed in
    session_.set("user-b", "token-b");
    queue_->sessionChanged();
    send(write("hour_comments", capture("b1")));
    queue_->start();
    EXPECT_EQ(sentIds(), (QStringList{"anon", "b1"}));
    for (const auto& r : http_->sent) EXPECT_EQ(r.header("Authorization"), QByteArray("Bearer token-b"));
    EXPECT_EQ(queue_->heldByUser(), (std::map<QString, int>{{"user-a", 2}}));

    session_.set("user-a", "token-a2");
    queue_->sessionChanged();
    EXPECT_EQ(sentIds(), (QStringList{"anon", "b1", "a1", "a2"}));
    EXPECT_EQ(http_->sent.last().header("Authorization"), QByteArray("Bearer token-a2"));
    EXPECT_TRUE(queue_->heldByUser().empty());
}

TEST_F(QueueTest, TheUsersWritesAndThoseWithoutAUserGoOutInOneLineOldestFirst) {
    send(write("hour_comments", capture("a1")));
    session_.set({}, {});
    send(write("hour_comments", capture("anon1")));
    session_.set("user-b", "token-b");
    send(write("hour_comments", capture("b1")));
    session_.set("user-a", "token-a");
    send(write("hour_comments", capture("a2")));
    session_.set({}, {});
    send(write("hour_comments", capture("anon2")));
    session_.set("user-a", "token-a");
    send(write("hour_comments", capture("a3")));
    queue_->start();
    EXPECT_EQ(sentIds(), (QStringList{"a1", "anon1", "a2", "anon2", "a3"})) << "user-b's write waits for user-b";
    EXPECT_EQ(queue_->heldByUser(), (std::map<QString, int>{{"user-b", 1}}));
}

TEST_F(QueueTest, A401TellsTheSessionAndKeepsTheWrite) {
    queue_->start();
    http_->script = {FakeHttpClient::status(401)};
    send(write("hour_comments", capture("r1")));
    EXPECT_EQ(session_.refusals, 1);
    EXPECT_EQ(queue_->pendingCount(), 1);
    EXPECT_TRUE(notes_.notes.isEmpty());
}

// ---- lost answers ----

TEST_F(QueueTest, AnInsertTheServerAlreadyHoldsCountsAsDelivered) {
    queue_->start();
    http_->script = {FakeHttpClient::thrown("Remote host closed"),
                     FakeHttpClient::status(409, R"({"code":"23505","message":"duplicate key"})")};
    send(write("hour_comments", capture("r1")));
    sched_.advance(5s);
    EXPECT_EQ(http_->sent.size(), 2);
    EXPECT_EQ(queue_->pendingCount(), 0);
    EXPECT_TRUE(refused().isEmpty());
    EXPECT_TRUE(notes_.notes.isEmpty());
}

TEST_F(QueueTest, AMergedWriteMeetingAnotherUniqueRuleIsRefusedEvenWhenSentAgain) {
    // Merged on its key, the write cannot meet its own key as a duplicate:
    // a 23505 on its second send names another rule and is no lost answer.
    queue_->start();
    http_->script = {FakeHttpClient::thrown("Remote host closed"),
                     FakeHttpClient::status(409, R"({"code":"23505","message":"duplicate key"})")};
    HttpRequest r = write("hour_comments", capture("r1"));
    r.setHeader("Prefer", "resolution=merge-duplicates,return=minimal");
    send(r);
    sched_.advance(5s);
    ASSERT_GE(http_->sent.size(), 2);
    EXPECT_EQ(http_->sent[1].url.path(), "/rest/v1/hour_comments");
    EXPECT_EQ(refused().size(), 1) << "kept in the register and filed, not taken as delivered";
    EXPECT_EQ(notes_.notes.size(), 1);
}

TEST_F(QueueTest, TheRetryCountSurvivesACrashMidSend) {
    queue_->start();
    http_->hold = true;
    send(write("hour_comments", capture("r1")));
    reopen();  // the process died with r1 in flight
    http_->script = {FakeHttpClient::status(409, R"({"code":"23505","message":"duplicate key"})")};
    queue_->start();
    ASSERT_EQ(http_->sent.size(), 1);
    EXPECT_EQ(http_->sent[0].attempt, 1);
    EXPECT_EQ(queue_->pendingCount(), 0);
    EXPECT_TRUE(refused().isEmpty());
}

TEST_F(QueueTest, AFirstSendThatMeetsADuplicateIsARefusal) {
    queue_->start();
    http_->script = {FakeHttpClient::status(409, R"({"code":"23505","message":"duplicate key"})")};
    auto got = send(write("hour_comments", capture("r1")));
    EXPECT_EQ((*got)->status(), 409);
    EXPECT_EQ(refused().size(), 1);
}

// ---- refusals: filing and the local register ----

class FilingTest : public QueueTest {
protected:
    // The filing goes through the queue too: answer it with 200.
    QList<QJsonArray> filed() const {
        QList<QJsonArray> out;
        for (const auto& r : http_->sent) {
            if (request_urls::rpcOfUrl(r.url) == QStringLiteral("file_refused_captures"))
                out.append(QJsonDocument::fromJson(r.body).object().value("p_rows").toArray());
        }
        return out;
    }
};

TEST_F(FilingTest, A409OnThreeRowsFilesTheTwoThatCarryOrgAndSite) {
    queue_->start();
    http_->script = {FakeHttpClient::status(409, R"({"code":"23P01","message":"overlap","details":"stop 2"})")};
    QJsonArray body{capture("a"), capture("b", false), capture("c")};
    send(write("downtime", body));
    sched_.advance(0ms);  // the filing runs on a later turn
    const auto files = filed();
    ASSERT_EQ(files.size(), 1);
    ASSERT_EQ(files[0].size(), 2);
    for (const auto& v : files[0]) {
        const QJsonObject row = v.toObject();
        EXPECT_EQ(row["error"].toString(), QStringLiteral("overlap (stop 2)"));
        EXPECT_EQ(row["status"].toInt(), 409);
        EXPECT_EQ(row["table_name"].toString(), QStringLiteral("downtime"));
        EXPECT_EQ(row["method"].toString(), QStringLiteral("POST"));
        EXPECT_EQ(row["refused_at"], files[0][0].toObject()["refused_at"]);
    }
    EXPECT_EQ(files[0][0].toObject()["row_id"].toString(), QStringLiteral("a"));
    EXPECT_EQ(files[0][1].toObject()["row_id"].toString(), QStringLiteral("c"));
    EXPECT_EQ(queue_->pendingCount(), 0);  // the filing was taken too
}

TEST_F(FilingTest, ANonJsonBodyOf700CharactersFilesItsFirst500) {
    queue_->start();
    const QByteArray text(700, 'x');
    http_->script = {FakeHttpClient::status(400, text)};
    send(write("hour_comments", capture("r1")));
    sched_.advance(0ms);
    const auto files = filed();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0][0].toObject()["error"].toString(), QString(500, 'x'));
    ASSERT_EQ(refused().size(), 1);
    EXPECT_EQ(refused()[0].error.size(), 500);
}

TEST_F(FilingTest, A422OnEndMachineHourFilesOneRpcRowWithoutRowId) {
    queue_->start();
    HttpRequest call;
    call.method = "POST";
    call.url = QUrl(QStringLiteral("%1/rest/v1/rpc/end_machine_hour").arg(QLatin1String(kBase)));
    call.body = R"({"p_shift_id":"shift-9","p_machine_id":"m1"})";
    http_->script = {FakeHttpClient::status(422, R"({"code":"P0001","message":"hour already ended"})")};
    send(call);
    sched_.advance(0ms);
    const auto files = filed();
    ASSERT_EQ(files.size(), 1);
    ASSERT_EQ(files[0].size(), 1);
    const QJsonObject row = files[0][0].toObject();
    EXPECT_EQ(row["method"].toString(), QStringLiteral("RPC"));
    EXPECT_TRUE(row["row_id"].isNull());
    EXPECT_EQ(row["shift_id"].toString(), QStringLiteral("shift-9"));
    EXPECT_EQ(row["table_name"].toString(), QStringLiteral("end_machine_hour"));
    EXPECT_FALSE(row.contains("org_id"));
    ASSERT_EQ(notes_.notes.size(), 1);
    EXPECT_TRUE(notes_.notes[0].table.isEmpty());
}

TEST_F(FilingTest, RefusalsThatCannotBeFiledStayOnTheLocalRecord) {
    queue_->start();
    // A row without site or organisation, a body-less DELETE, another
    // procedure, and the audit notes table: none can be filed.
    HttpRequest del;
    del.method = "DELETE";
    del.url = QUrl(QStringLiteral("%1/rest/v1/rollovers?id=eq.roll-1").arg(QLatin1String(kBase)));
    HttpRequest rpc;
    rpc.method = "POST";
    rpc.url = QUrl(QStringLiteral("%1/rest/v1/rpc/revoke_device").arg(QLatin1String(kBase)));
    rpc.body = R"({"p_device":"d"})";
    http_->rule = [](const HttpRequest&) { return FakeHttpClient::status(403, R"({"code":"42501","message":"no"})"); };
    send(write("hour_comments", capture("r1", false)));
    send(del);
    send(rpc);
    send(write("audit_notes", QJsonObject{{"id", "n1"}, {"org_id", "o"}, {"site_id", "s"}}));
    sched_.advance(0ms);
    EXPECT_TRUE(filed().isEmpty());
    const auto kept = refused();
    ASSERT_EQ(kept.size(), 4);
    EXPECT_FALSE(kept[0].filed);
    EXPECT_EQ(kept[1].target, QStringLiteral("rollovers"));
    EXPECT_EQ(kept[1].rowId, QStringLiteral("roll-1"));
    EXPECT_EQ(kept[1].method, QStringLiteral("DELETE"));
    EXPECT_EQ(kept[2].target, QStringLiteral("rpc:revoke_device"));
    EXPECT_EQ(kept[0].userId, QStringLiteral("user-a"));
    EXPECT_EQ(queue_->refused().keys(), (QSet<QString>{"hour_comments:r1", "rollovers:roll-1", "audit_notes:n1"}));
    // The record outlives the run (what reads spare is the sync service's
    // register of the run, which this queue asks its notes for).
    EXPECT_TRUE(queue_->refusedKeys().isEmpty());
    reopen();
    EXPECT_EQ(refused().size(), 4);
}

TEST_F(FilingTest, ALaterWriteTheServerTakesClearsTheRowFromTheRecord) {
    queue_->start();
    http_->script = {FakeHttpClient::status(400, "no")};
    send(write("hour_comments", capture("r1")));
    EXPECT_EQ(queue_->refused().keys().size(), 1);
    sched_.advance(0ms);
    send(write("hour_comments", capture("r1")));
    EXPECT_TRUE(queue_->refused().keys().isEmpty());
}

TEST_F(FilingTest, AFilingMadeOfflineWaitsInTheQueue) {
    queue_->start();
    http_->script = {FakeHttpClient::status(400, "no"), FakeHttpClient::thrown()};
    send(write("hour_comments", capture("r1")));
    sched_.advance(0ms);
    EXPECT_EQ(queue_->pendingCount(), 1);
    const auto pending = queue_->pendingWrites();
    EXPECT_TRUE(pending[0].value("url").toString().endsWith("/rest/v1/rpc/file_refused_captures"));
}

TEST_F(QueueTest, LogsEachReattemptAndSendError) {
    test::LogCapture log;
    queue_->start();
    http_->script = {FakeHttpClient::status(503), FakeHttpClient::thrown("Connection refused")};
    send(write("hour_comments", capture("r1")));
    sched_.advance(5s);
    EXPECT_TRUE(log.contains("sync queue reattempt (503): POST /rest/v1/hour_comments"));
    EXPECT_TRUE(log.contains("sync queue error: POST /rest/v1/hour_comments -> Connection refused"));
}

}  // namespace

namespace {

// A shift opened first on another device: the gateway takes the server's
// shift, so its 23505 is neither a refused capture nor a sync failure.
TEST_F(FilingTest, AShiftOpenedElsewhereIsNeitherFiledNorNoted) {
    queue_->start();
    http_->script = {FakeHttpClient::status(409, R"({"code":"23505","message":"duplicate key"})")};
    auto got = send(write("shifts", QJsonObject{{"id", "s1"}, {"org_id", "org-1"}, {"site_id", "site-1"}}));
    sched_.advance(0ms);
    EXPECT_EQ((*got)->status(), 409);  // the gateway still hears it
    EXPECT_TRUE(refused().isEmpty());
    EXPECT_TRUE(filed().isEmpty());
    EXPECT_TRUE(notes_.notes.isEmpty());
}

// ---- the queue file ----

TEST(QueueFile, AnOlderFileKeepsEveryWaitingWriteAndGainsItsColumns) {
    QTemporaryDir dir;
    const QString path = dir.filePath("older_queue.sqlite");
    {
        SqliteDb db(path);
        db.exec(QStringLiteral(
            "CREATE TABLE http_requests ("
            " id INTEGER PRIMARY KEY AUTOINCREMENT, method TEXT NOT NULL, url TEXT NOT NULL,"
            " headers TEXT NOT NULL, body TEXT, user_id TEXT NOT NULL DEFAULT '',"
            " attempts INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL)"));
        db.exec(QStringLiteral(
            "INSERT INTO http_requests (method, url, headers, body, created_at) VALUES"
            " ('POST', 'https://backend.example.test/rest/v1/hour_comments', '[]',"
            "  '[{\"id\":\"r1\"},{\"id\":\"r2\"}]', '2026-09-01T07:00:00.000Z'),"
            " ('DELETE', 'https://backend.example.test/rest/v1/hour_comments?id=eq.r3', '[]', NULL,"
            "  '2026-09-01T07:00:01.000Z'),"
            " ('POST', 'https://backend.example.test/rest/v1/rpc/end_machine_hour', '[]',"
            "  '{\"p_shift_id\":\"shift-1\"}', '2026-09-01T07:00:02.000Z')"));
    }
    test::FakeScheduler sched;
    FixedSession session(QStringLiteral("user-a"), QStringLiteral("token-a"));
    auto http = std::make_unique<FakeHttpClient>();
    FakeHttpClient* sent = http.get();
    RequestQueue queue(SqliteDb(path), std::move(http), sched, &session, kBase, "public-key");
    EXPECT_EQ(queue.pendingCount(), 3);
    const QList<QVariantMap> rows = queue.pendingWrites();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(RemoteAuthoritative::queuedRowIdsIn(rows, "hour_comments"), (QSet<QString>{"r1", "r2", "r3"}));
    EXPECT_EQ(RemoteAuthoritative::queuedRpcsIn(rows), QSet<QString>{"end_machine_hour"});
    EXPECT_EQ(rows[1]["operation"].toString(), "DELETE");
    EXPECT_EQ(rows[2]["operation"].toString(), "RPC");
    EXPECT_EQ(rows[2]["target"].toString(), "rpc:end_machine_hour");
    queue.start();
    sched.advance(0ms);
    ASSERT_EQ(sent->sent.size(), 3);
    EXPECT_EQ(sent->sent[0].method, "POST");
    EXPECT_EQ(sent->sent[1].method, "DELETE");
    EXPECT_EQ(request_urls::rpcOfUrl(sent->sent[2].url), QStringLiteral("end_machine_hour"));
    EXPECT_EQ(queue.pendingCount(), 0);
}

// ---- remote procedures ----

using qrd::testing::failureOf;

TEST_F(QueueTest, AReadCallOfflineFailsWithASentenceAndLeavesNothingInTheQueue) {
    RefusalRecordingProvider provider(kBase, queue_.get(), &queue_->direct(), queue_.get());
    queue_->start();
    http_->script = {FakeHttpClient::thrown()};
    auto f = provider.call("preview_hour", {{"p_shift_id", "shift-1"}});
    ASSERT_TRUE(f.isFinished());
    try {
        f.waitForFinished();
        FAIL() << "an unanswered read call was reported as done";
    } catch (const UserFacingError& e) {
        EXPECT_EQ(e.sentence(), RefusalRecordingProvider::unreachableSentence("preview_hour"));
        EXPECT_TRUE(e.sentence().endsWith(QLatin1Char('.')));
    }
    EXPECT_EQ(queue_->pendingCount(), 0);
    EXPECT_FALSE(offline_writes::writeWasQueued(failureOf(f)));
    // Online it gives the procedure's answer, and still stores nothing.
    http_->script = {FakeHttpClient::status(200, R"([{"loads":12}])")};
    const QJsonValue got = provider.call("preview_hour", {}).result();
    EXPECT_EQ(got.toArray().at(0).toObject().value("loads").toInt(), 12);
    EXPECT_EQ(queue_->pendingCount(), 0);
    EXPECT_EQ(http_->sent.size(), 2);
}

TEST_F(QueueTest, AQueuedCallGoesOutBehindTheWritesBeforeItSurvivesARestartAndFollowsATakenShift) {
    {
        RefusalRecordingProvider provider(kBase, queue_.get(), &queue_->direct(), queue_.get());
        send(write("logsheet_lines", capture("l1")));
        send(write("logsheet_lines", capture("l2")));
        auto call = provider.callQueued(
            "end_machine_hour", {{"p_shift_id", "shift-1"}, {"p_machine_id", "ex-1"}, {"p_reason", "shift-1 ended"}});
        ASSERT_TRUE(call.isFinished());
        EXPECT_TRUE(call.result().wasQueued()) << "kept for later, as a write is";
    }
    reopen();
    EXPECT_EQ(queue_->pendingCount(), 3);
    // The shift was opened first on another device: everything waiting
    // moves to the server's shift, the call's parameter included.
    EXPECT_EQ(queue_->rewriteWaiting("logsheet_lines", "shift_id", "shift-1", "server-shift"), 2);
    EXPECT_EQ(queue_->rewriteWaiting("rpc:end_machine_hour", "p_shift_id", "shift-1", "server-shift"), 1);
    queue_->start();
    sched_.advance(0ms);
    ASSERT_EQ(http_->sent.size(), 2);  // the two lines as one run, then the call alone
    EXPECT_EQ(sentRuns()[0], (QStringList{"l1", "l2"}));
    EXPECT_EQ(request_urls::rpcOfUrl(http_->sent[1].url), QStringLiteral("end_machine_hour"));
    const QJsonObject params = QJsonDocument::fromJson(http_->sent[1].body).object();
    EXPECT_EQ(params["p_shift_id"].toString(), "server-shift");
    EXPECT_EQ(params["p_machine_id"].toString(), "ex-1");
    EXPECT_EQ(params["p_reason"].toString(), "shift-1 ended") << "only the shift keys are rewritten";
    EXPECT_EQ(queue_->pendingCount(), 0);
}

TEST_F(QueueTest, AQueuedCallAnswersItsOutcomeTakenWithTheProceduresResultOrRefused) {
    RefusalRecordingProvider provider(kBase, queue_.get(), &queue_->direct(), queue_.get());
    queue_->start();
    struct Case {
        const char* name;
        HttpResult result;
        WriteOutcome::Kind kind;
        const char* code;
        QJsonValue answer;
    };
    const Case cases[] = {
        {"taken_rows", FakeHttpClient::status(200, R"([{"lines_ended":2}])"), WriteOutcome::Kind::taken, "",
         QJsonArray{QJsonObject{{"lines_ended", 2}}}},
        {"taken_number", FakeHttpClient::status(200, "7"), WriteOutcome::Kind::taken, "", QJsonValue(7)},
        {"taken_empty", FakeHttpClient::status(204), WriteOutcome::Kind::taken, "", QJsonValue::Null},
        {"refused", FakeHttpClient::status(403, R"({"code":"42501","message":"no"})"), WriteOutcome::Kind::refused,
         "42501", QJsonValue::Null},
        {"kept", FakeHttpClient::status(503), WriteOutcome::Kind::queued, "501", QJsonValue::Null},
    };
    for (const auto& c : cases) {
        http_->script = {c.result};
        const int before = queue_->pendingCount();
        auto f = provider.callQueued("end_machine_hour", {{"p_shift_id", "shift-1"}});
        ASSERT_TRUE(f.isFinished()) << c.name;
        const WriteOutcome o = f.result();
        EXPECT_EQ(o.kind, c.kind) << c.name;
        EXPECT_EQ(o.code, QString::fromLatin1(c.code)) << c.name;
        EXPECT_EQ(o.answerJson(), c.answer) << c.name;
        EXPECT_EQ(queue_->pendingCount(), before + (c.kind == WriteOutcome::Kind::queued ? 1 : 0)) << c.name;
        sched_.advance(5s);  // the kept one goes on the next round
    }
}

TEST_F(QueueTest, RepointingAShiftRewritesOnlyItsKeys) {
    QJsonObject other = capture("r2");
    other["shift_id"] = "shift-10";
    other["comment"] = R"(moved from "shift_id":"shift-1")";
    send(write("hour_comments", QJsonArray{capture("r1"), other}));
    EXPECT_EQ(queue_->rewriteWaiting("logsheet_lines", "shift_id", "shift-1", "server-shift"), 0) << "another table";
    EXPECT_EQ(queue_->rewriteWaiting("hour_comments", "site_id", "shift-1", "server-shift"), 0) << "another column";
    EXPECT_EQ(queue_->rewriteWaiting("hour_comments", "shift_id", "shift-1", "server-shift"), 1);
    queue_->start();
    sched_.advance(0ms);
    ASSERT_EQ(http_->sent.size(), 1);
    const QJsonArray rows = QJsonDocument::fromJson(http_->sent[0].body).array();
    EXPECT_EQ(rows[0].toObject()["shift_id"].toString(), "server-shift");
    EXPECT_EQ(rows[1].toObject()["shift_id"].toString(), "shift-10");
    EXPECT_EQ(rows[1].toObject()["comment"].toString(), R"(moved from "shift_id":"shift-1")");
}

TEST_F(QueueTest, WaitingWritesOfADroppedShiftMoveToTheServersShift) {
    send(write("hour_comments", capture("r1")));
    send(write("hour_comments", capture("r2")));
    EXPECT_EQ(queue_->rewriteWaiting("hour_comments", "shift_id", "shift-1", "server-shift"), 2);
    queue_->start();
    sched_.advance(0ms);
    ASSERT_EQ(http_->sent.size(), 1);  // one run
    const QJsonArray rows = QJsonDocument::fromJson(http_->sent[0].body).array();
    ASSERT_EQ(rows.size(), 2);
    for (const auto& r : rows) EXPECT_EQ(r.toObject()["shift_id"].toString(), "server-shift");
}

}  // namespace

namespace {

// The shift was opened offline here and on another device: its write, sent
// later, is refused with 23505. The line waits while the shift gateway moves
// the waiting captures to the server's shift, so none leaves with the
// dropped shift's id (which the server would refuse as a missing shift).
TEST_F(FilingTest, ATakenShiftHoldsTheLineUntilItsCapturesMoved) {
    QList<QJsonObject> taken;
    queue_->setRefusalWatch([&](const WriteTarget& target, const QByteArray& body, const WriteOutcome& o) {
        if (target.target != "shifts" || o.code != "23505") return;
        taken.append(QJsonDocument::fromJson(body).object());
        queue_->hold();
    });
    send(write("shifts", QJsonObject{{"id", "shift-1"}, {"org_id", "org-1"}, {"site_id", "site-1"}}));
    send(write("hour_comments", capture("r1")));
    http_->script = {FakeHttpClient::status(409, R"({"code":"23505","message":"duplicate key"})")};
    queue_->start();
    sched_.advance(0ms);
    ASSERT_EQ(taken.size(), 1);
    EXPECT_EQ(taken[0]["id"].toString(), "shift-1");
    EXPECT_TRUE(queue_->holding());
    EXPECT_EQ(http_->sent.size(), 1);
    sched_.advance(10s);  // the ticks do not release the hold
    EXPECT_EQ(http_->sent.size(), 1);
    auto late = send(write("hour_comments", capture("r2")));
    EXPECT_EQ((*late)->status(), 501);  // kept for later, like any write that cannot go now
    EXPECT_EQ(queue_->rewriteWaiting("hour_comments", "shift_id", "shift-1", "server-shift"), 2);
    queue_->resume();
    ASSERT_EQ(http_->sent.size(), 2);  // r1 and r2 as one run
    const QJsonArray moved = QJsonDocument::fromJson(http_->sent[1].body).array();
    ASSERT_EQ(moved.size(), 2);
    for (const auto& r : moved) EXPECT_EQ(r.toObject()["shift_id"].toString(), "server-shift");
    EXPECT_FALSE(queue_->holding());
    EXPECT_TRUE(refused().isEmpty());
    EXPECT_TRUE(filed().isEmpty());
    EXPECT_TRUE(notes_.notes.isEmpty());
    queue_->resume();  // a second call changes nothing
    EXPECT_EQ(http_->sent.size(), 2);
    EXPECT_FALSE(queue_->holding());
}

// Every refusal reaches the watch with its target; holds nest.
TEST_F(FilingTest, TheRefusalWatchHearsEveryRefusalAndHoldsNest) {
    QStringList heard;
    queue_->setRefusalWatch([&](const WriteTarget& target, const QByteArray&, const WriteOutcome& o) {
        heard << target.target + QLatin1Char(' ') + o.code;
    });
    http_->script = {FakeHttpClient::status(409, R"({"code":"23505","message":"duplicate key"})"),
                     FakeHttpClient::status(201)};
    queue_->start();
    send(write("hour_comments", capture("r1")));
    send(write("hour_comments", capture("r2")));
    EXPECT_EQ(heard, QStringList{"hour_comments 23505"});
    EXPECT_FALSE(queue_->holding());
    EXPECT_EQ(notes_.notes.size(), 1);
    queue_->hold();
    queue_->hold();
    send(write("hour_comments", capture("r3")));
    queue_->resume();
    EXPECT_EQ(http_->sent.size(), 2) << "one hold is still on";
    queue_->resume();
    EXPECT_EQ(http_->sent.size(), 3);
}

}  // namespace
