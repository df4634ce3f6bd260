/*
 * Checks how table reads and writes become HTTP requests and what the caller gets when the backend
 * accepts, refuses or cannot be reached. A real request queue on a temporary database sits between
 * the client and a fake HTTP client, which plays scripted answers and records what was sent.
 * Queued writes survive being offline, while straight writes and reads fail at once. Each test
 * sets the script before it makes the call.
 */
#include "app/data/table_client.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUrlQuery>

#include "app/core/reactive/guard.h"
#include "app/data/request_queue.h"
#include "fakes/fake_http_client.h"
#include "fakes/fake_scheduler.h"
#include "support/await_future.h"

using namespace qrd;
using fakes::FakeHttpClient;
using qrd::testing::failureOf;

namespace {

constexpr auto kBase = "https://backend.example.test";

class TableClientTest : public ::testing::Test {
protected:
    QTemporaryDir dir_;
    test::FakeScheduler sched_;
    FixedSession session_{QStringLiteral("user-a"), QStringLiteral("token-a")};
    // Not owned: the queue takes over the client in SetUp, so this pointer is valid only as long
    // as queue_ lives.
    FakeHttpClient* http_ = nullptr;
    std::unique_ptr<RequestQueue> queue_;
    // Declared after the queue, so it is destroyed before the queue it points to.
    std::unique_ptr<TableClient> tables_;

    void SetUp() override {
        auto http = std::make_unique<FakeHttpClient>();
        // The plain pointer must be taken before the client is moved into the queue.
        http_ = http.get();
        queue_ = std::make_unique<RequestQueue>(SqliteDb(dir_.filePath("queue.sqlite")), std::move(http), sched_,
                                                &session_, kBase, "public-key");
        queue_->start();
        tables_ = std::make_unique<TableClient>(kBase, &queue_->direct(), queue_.get());
    }

    // The decoded items of the last request's query.
    QList<QPair<QString, QString>> lastQuery() const {
        // The query is split at raw ampersands before it is decoded, so one left unescaped in a
        // value would show up as an extra item.
        return QUrlQuery(http_->sent.last().url).queryItems(QUrl::FullyDecoded);
    }
};

const QJsonArray kNote{QJsonObject{{"org_id", "org-1"}, {"finding_key", "k1"}, {"note", "checked"}}};

enum class Write { insert, update, upsert, remove };

// Makes the same kind of call for each write, so the tests can run one set of expectations over
// all of them.
QFuture<WriteOutcome> make(TableClient& t, Write w, TableSend send) {
    switch (w) {
        case Write::insert: return t.insert("audit_notes", kNote, send);
        case Write::update:
            return t.update("audit_notes", {{"note", "again"}}, {TableFilter::equals("finding_key", "k1")}, send);
        case Write::upsert: return t.upsert("audit_notes", kNote, "org_id,finding_key", send);
        case Write::remove:
            return t.remove("audit_notes", {TableFilter::equals("finding_key", "k1")}, true, send);
    }
    return {};
}

// Insert and upsert both use POST; what sets the upsert apart is its conflict target and its
// Prefer header.
const char* methodOf(Write w) {
    switch (w) {
        case Write::insert: return "POST";
        case Write::update: return "PATCH";
        case Write::upsert: return "POST";
        case Write::remove: return "DELETE";
    }
    return "";
}

TEST_F(TableClientTest, EachQueuedWriteIsTakenWithItsBodyKeptOfflineOrRefused) {
    for (Write w : {Write::insert, Write::update, Write::upsert, Write::remove}) {
        SCOPED_TRACE(methodOf(w));
        // Cleared so that the size of one below counts this write alone and not those of earlier
        // rounds.
        http_->sent.clear();
        http_->script = {FakeHttpClient::status(201, R"([{"finding_key":"k1"}])")};
        WriteOutcome taken = qrd::testing::awaitResult(make(*tables_, w, TableSend::queued));
        EXPECT_TRUE(taken.wasTaken());
        EXPECT_EQ(taken.answerJson().toArray().at(0).toObject().value("finding_key").toString(), "k1");
        ASSERT_EQ(http_->sent.size(), 1);
        EXPECT_EQ(http_->sent[0].method, methodOf(w));
        EXPECT_EQ(queue_->pendingCount(), 0);

        // A 409 is an answer from the backend, so sending the same write again would not help. It
        // is reported with its code and message and does not stay in the queue.
        http_->script = {FakeHttpClient::status(409, R"({"code":"23505","message":"duplicate key"})")};
        WriteOutcome refused = qrd::testing::awaitResult(make(*tables_, w, TableSend::queued));
        EXPECT_TRUE(refused.wasRefused());
        EXPECT_EQ(refused.code, "23505");
        EXPECT_EQ(refused.message, "duplicate key");
        EXPECT_EQ(queue_->pendingCount(), 0) << "a refusal is never sent again";

        // No answer at all is the one case where a queued write is kept.
        http_->script = {FakeHttpClient::thrown()};
        WriteOutcome kept = qrd::testing::awaitResult(make(*tables_, w, TableSend::queued));
        EXPECT_TRUE(kept.wasQueued());
        EXPECT_EQ(queue_->pendingCount(), 1) << "kept to send later";
        // Online again: the kept write goes out and leaves the queue.
        http_->script = {FakeHttpClient::status(201)};
        queue_->sessionChanged();
        sched_.advance(std::chrono::milliseconds(RequestQueue::kInterval));
        // The queue has to be empty again here, or the next kind of write would start with a
        // leftover and its counts would be wrong.
        EXPECT_EQ(queue_->pendingCount(), 0);
    }
}

TEST_F(TableClientTest, AStraightWriteOfflineFailsAtOnceWithASentenceAndKeepsNothing) {
    for (Write w : {Write::insert, Write::update, Write::upsert, Write::remove}) {
        SCOPED_TRACE(methodOf(w));
        http_->script = {FakeHttpClient::thrown()};
        auto f = make(*tables_, w, TableSend::straight);
        // The future is already finished when the call returns, with the error stored in it;
        // waitForFinished then rethrows that error.
        ASSERT_TRUE(f.isFinished()) << "no waiting for a queue";
        try {
            f.waitForFinished();
            ADD_FAILURE() << "an unsent write was reported as done";
        } catch (const UserFacingError& e) {
            EXPECT_EQ(e.sentence(), TableClient::unreachableSentence("audit_notes"));
        }
        EXPECT_EQ(queue_->pendingCount(), 0);
        // The request was tried before the failure was reported, and it is still not kept for
        // later.
        EXPECT_EQ(http_->sent.last().method, methodOf(w));

        // A refusal arrives as an outcome and not as an exception; only the unreachable backend
        // throws for a straight write.
        http_->script = {FakeHttpClient::status(403, R"({"code":"42501","message":"row-level security"})")};
        WriteOutcome refused = qrd::testing::awaitResult(make(*tables_, w, TableSend::straight));
        EXPECT_TRUE(refused.wasRefused());
        EXPECT_EQ(refused.code, "42501");
        http_->script = {FakeHttpClient::status(201, "[]")};
        EXPECT_TRUE(qrd::testing::awaitResult(make(*tables_, w, TableSend::straight)).wasTaken());
        EXPECT_EQ(queue_->pendingCount(), 0);
    }
}

TEST_F(TableClientTest, TheUpsertNamesItsConflictTargetAndMergesDuplicates) {
    http_->script = {FakeHttpClient::status(201)};
    qrd::testing::awaitResult(tables_->upsert("audit_notes", kNote, "org_id,finding_key", TableSend::straight));
    const HttpRequest& sent = http_->sent.last();
    // In PostgREST on_conflict names the columns that decide what a duplicate is, and the Prefer
    // header turns the insert of a duplicate into an update of the existing row.
    EXPECT_EQ(QUrlQuery(sent.url).queryItemValue("on_conflict"), "org_id,finding_key");
    EXPECT_TRUE(sent.header("Prefer").contains("resolution=merge-duplicates"));
    EXPECT_EQ(QJsonDocument::fromJson(sent.body).array(), kNote);
}

TEST_F(TableClientTest, ASelectOfflineFailsWithItsSentenceAndOnlineGivesTheRows) {
    http_->script = {FakeHttpClient::thrown()};
    auto f = tables_->select("roles", {"code", "name"});
    ASSERT_TRUE(f.isFinished());
    try {
        f.waitForFinished();
        FAIL() << "an unanswered read gave rows";
    } catch (const UserFacingError& e) {
        EXPECT_EQ(e.sentence(), TableClient::unreachableSentence("roles"));
    }
    EXPECT_EQ(queue_->pendingCount(), 0);

    http_->script = {FakeHttpClient::status(200, R"([{"code":"clerk"},{"code":"manager"}])")};
    const auto rows = qrd::testing::awaitResult(
        tables_->select("roles", {"code"}, {TableFilter::equals("scope", "site")}, {{"code", false}}));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1].value("code").toString(), "manager");
    // The false in the order pair gives descending order: code with false becomes code.desc. The
    // full list is compared, so an extra query item would fail too.
    EXPECT_EQ(lastQuery(), (QList<QPair<QString, QString>>{{"select", "code"}, {"scope", "eq.site"}, {"order", "code.desc"}}));

    // A read has no outcome object to carry a refusal, so it throws a BackendError with the
    // backend's code. That keeps it apart from the unreachable case above.
    http_->script = {FakeHttpClient::status(400, R"({"code":"42703","message":"column roles.x does not exist"})")};
    try {
        tables_->select("roles", {"x"}).waitForFinished();
        FAIL() << "a refused read gave rows";
    } catch (const BackendError& e) {
        EXPECT_EQ(e.code(), "42703");
    }
}

TEST_F(TableClientTest, AFilterValueStaysOneValueWhateverItHolds) {
    // Each value holds characters that mean something in a URL or a filter. Left unescaped,
    // a&limit=1 would turn into the filter eq.a and a separate limit of 1.
    const QStringList values{"a&limit=1", "a,b", "x)", "k=v", "or=(id.eq.1)", "50% #1 + tail"};
    for (const auto& v : values) {
        SCOPED_TRACE(v.toStdString());
        http_->script = {FakeHttpClient::status(200, "[]")};
        qrd::testing::awaitResult(tables_->select("audit_notes", {}, {TableFilter::equals("finding_key", v)}));
        // An empty column list is sent as a star.
        EXPECT_EQ(lastQuery(), (QList<QPair<QString, QString>>{{"select", "*"}, {"finding_key", "eq." + v}}));
        // The same for a delete's filter.
        http_->script = {FakeHttpClient::status(204)};
        qrd::testing::awaitResult(
            tables_->remove("audit_notes", {TableFilter::equals("finding_key", v)}, false, TableSend::straight));
        EXPECT_EQ(lastQuery(), (QList<QPair<QString, QString>>{{"finding_key", "eq." + v}}));
    }
    // Inside a list, a separator or a bracket is quoted, so the list keeps
    // its members.
    http_->script = {FakeHttpClient::status(200, "[]")};
    qrd::testing::awaitResult(tables_->select("audit_notes", {}, {TableFilter::among("id", {"a,b", "c)", "d"})}));
    // Item 0 is the select, item 1 the filter. Only the members with a comma or a bracket get
    // quotes, so d stays bare and the list still has three members.
    EXPECT_EQ(lastQuery().at(1).second, R"x(in.("a,b","c)",d))x");
}

TEST_F(TableClientTest, ANameThatIsNoPlainIdentifierIsRefusedBeforeAnythingIsSent) {
    struct Case {
        const char* what;
        std::function<QFuture<WriteOutcome>()> call;
    };
    // Names go into the URL as they are, so a bad one is refused rather than escaped. A remove or
    // update without a filter is refused as well, because it would reach the whole table.
    const QList<Case> cases{
        {"table", [&] { return tables_->insert("notes?select=x", kNote); }},
        {"filter column", [&] { return tables_->remove("notes", {TableFilter::equals("id&x", "1")}); }},
        {"conflict", [&] { return tables_->upsert("notes", kNote, "org_id,finding_key)"); }},
        {"no filter", [&] { return tables_->remove("notes", {}); }},
        {"update without filter", [&] { return tables_->update("notes", {{"note", "x"}}, {}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The call itself must not throw: it is outside EXPECT_THROW, and the error waits in the
        // finished future.
        auto f = c.call();
        ASSERT_TRUE(f.isFinished());
        EXPECT_THROW(f.waitForFinished(), std::invalid_argument);
    }
    // One entry with a comma would ask for two columns, so it does not count as a plain name.
    EXPECT_THROW(tables_->select("roles", {"code,secret"}).waitForFinished(), std::invalid_argument);
    EXPECT_TRUE(http_->sent.isEmpty());
    EXPECT_EQ(queue_->pendingCount(), 0);
}

}  // namespace
