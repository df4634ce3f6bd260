// Server functions through the program's request queue over a scripted
// transport: the call as it goes out, the reply of any status as it came,
// no reply as a transport failure, and nothing ever stored in the queue.
#include "app/data/server_functions.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QTemporaryDir>

#include "app/data/request_queue.h"
#include "fakes/fake_http_client.h"
#include "fakes/fake_scheduler.h"
#include "support/await_future.h"

using namespace qrd;
using fakes::FakeHttpClient;

namespace {

// Runs ServerFunctions over a real request queue, kept in an SQLite file in a temporary directory,
// with a fake HTTP client and a fake clock. The tests call invoke, wait on its future and read the
// requests the fake recorded, scripting the answer where it matters. An HTTP status, good or bad,
// ends the future with a reply; a transport failure or a malformed name ends it with an exception.
// The fixture starts the queue before a test makes its first call.
constexpr auto kBase = "https://backend.example.test/";

// Members are destroyed in reverse order, so functions_ goes before the queue it points to, and
// the queue before the scheduler, session and directory it was given.
class ServerFunctionsTest : public ::testing::Test {
protected:
    QTemporaryDir dir_;
    test::FakeScheduler sched_;
    FixedSession session_{QStringLiteral("user-a"), QStringLiteral("token-a")};
    FakeHttpClient* http_ = nullptr;
    std::unique_ptr<RequestQueue> queue_;
    std::unique_ptr<ServerFunctions> functions_;

    void SetUp() override {
        auto http = std::make_unique<FakeHttpClient>();
        // Taken before ownership moves into the queue, so http_ is valid just as long as queue_
        // lives.
        http_ = http.get();
        queue_ = std::make_unique<RequestQueue>(SqliteDb(dir_.filePath("queue.sqlite")), std::move(http), sched_,
                                                &session_, kBase, "public-key");
        queue_->start();
        functions_ = std::make_unique<ServerFunctions>(kBase, queue_.get());
    }
};

TEST_F(ServerFunctionsTest, ACallPostsItsBodyAsTheSignedInUserStraightThroughTheQueue) {
    HttpResult answer = FakeHttpClient::status(201, R"({"emailed":true,"message":"On its way."})");
    answer.response->reason = QStringLiteral("Created");
    http_->script = {answer};
    // The null has to reach the wire as a null: the comparison with the parsed body below fails if
    // the key is dropped.
    const QJsonObject body{{"email", "thandi@kestrel.test"}, {"site_id", QJsonValue::Null}};
    const FunctionReply reply = qrd::testing::awaitResult(functions_->invoke("api/v1/invites", body));
    EXPECT_EQ(reply.status, 201);
    EXPECT_EQ(reply.reason, "Created");
    EXPECT_EQ(reply.body, R"({"emailed":true,"message":"On its way."})");
    EXPECT_TRUE(reply.succeeded());

    ASSERT_EQ(http_->sent.size(), 1);
    const HttpRequest& sent = http_->sent.first();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.url.toString(), "https://backend.example.test/functions/v1/api/v1/invites");
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_EQ(sent.header("apikey"), "public-key");
    EXPECT_EQ(sent.header("Authorization"), "Bearer token-a");
    EXPECT_EQ(QJsonDocument::fromJson(sent.body).object(), body);
    EXPECT_EQ(queue_->pendingCount(), 0);
}

TEST_F(ServerFunctionsTest, ARefusalIsAReplyAndNoReplyIsATransportFailureWithNothingKept) {
    struct Case {
        int status;
        const char* reason;
    } cases[] = {{400, "Bad Request"}, {403, "Forbidden"}, {409, "Conflict"}, {500, "Internal Server Error"},
                 {503, "Service Unavailable"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.status);
        HttpResult answer = FakeHttpClient::status(k.status, R"({"message":"No."})");
        answer.response->reason = QString::fromLatin1(k.reason);
        http_->script = {answer};
        const FunctionReply reply = qrd::testing::awaitResult(functions_->invoke("api/v1/invites", QJsonObject{}));
        EXPECT_EQ(reply.status, k.status);
        EXPECT_EQ(reply.reason, k.reason);
        EXPECT_FALSE(reply.succeeded());
    }
    http_->script = {FakeHttpClient::thrown()};
    // Counted after the replies above, so the later checks see just the request that fails.
    const int sentBefore = int(http_->sent.size());
    std::exception_ptr failure = qrd::testing::failureOf(functions_->invoke("api/v1/invites", QJsonObject{{"email", "x"}}));
    ASSERT_TRUE(failure);
    EXPECT_THROW(std::rethrow_exception(failure), TransportError);
    // Sent once, never kept to send again.
    EXPECT_EQ(int(http_->sent.size()), sentBefore + 1);
    EXPECT_EQ(queue_->pendingCount(), 0);
    // Moving the fake clock gives a delayed retry its chance to run; the unchanged count shows
    // that five minutes bring none.
    sched_.advance(std::chrono::minutes(5));
    EXPECT_EQ(int(http_->sent.size()), sentBefore + 1);
}

TEST_F(ServerFunctionsTest, OrderedFieldsAreWrittenInTheirOrderWithTheirNullsAndEscapes) {
    // QJsonObject sorts its keys, which would put crew before email, so the order can be checked
    // only on the bytes and not on a parsed object.
    const JsonFields fields{{"email", "a\"b@kestrel.test"}, {"role_code", "tally_clerk"}, {"site_id", QJsonValue::Null},
                            {"crew", "B"}, {"middle_name", ""}, {"n", 3}, {"ok", true}, {"ünï", "çödé"}};
    EXPECT_EQ(jsonObjectText(fields),
              QString(R"({"email":"a\"b@kestrel.test","role_code":"tally_clerk","site_id":null,"crew":"B",)"
                      R"("middle_name":"","n":3,"ok":true,"ünï":"çödé"})")
                  .toUtf8());
    EXPECT_EQ(jsonObjectText({}), "{}");
    qrd::testing::awaitResult(functions_->invoke("api/v1/invites", fields));
    EXPECT_EQ(http_->sent.last().body, jsonObjectText(fields));
    QJsonObject parsed = QJsonDocument::fromJson(http_->sent.last().body).object();
    EXPECT_EQ(parsed.value("email").toString(), "a\"b@kestrel.test");
    // Eight fields go in and eight must come back, so neither the null nor the empty string is
    // left out.
    EXPECT_EQ(parsed.size(), fields.size());
}

TEST_F(ServerFunctionsTest, ANameOfAnythingButPlainSegmentsIsNeverSent) {
    // Each name breaks the rule in its own way: empty, an empty segment, a parent segment, a
    // query, a fragment, a full URL, a leading slash and a space.
    for (const char* name : {"", "api//invites", "../rest/v1/users", "api/v1/invites?x=1", "api/v1/invites#x",
                             "http://elsewhere.test/x", "/api/v1/invites", "api/v1/in vites"}) {
        SCOPED_TRACE(name);
        // The refusal must come through the future: an exception thrown by invoke itself would
        // escape before failureOf is entered.
        std::exception_ptr failure = qrd::testing::failureOf(functions_->invoke(name, QJsonObject{}));
        ASSERT_TRUE(failure);
        EXPECT_THROW(std::rethrow_exception(failure), std::invalid_argument);
    }
    EXPECT_TRUE(http_->sent.isEmpty());
    // Built without a queue, so even a well-formed name has to end as a failed future.
    ServerFunctions unwired(kBase);
    EXPECT_TRUE(qrd::testing::failureOf(unwired.invoke("api/v1/invites", QJsonObject{})));
}

}  // namespace
