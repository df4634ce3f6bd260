// The profile's store over the repository and the real request queue, its
// transport a script: a save sends the three details of the user's own row
// and nothing else of it, the mirror's copy takes them at once, a refusal
// comes back with the server's words, and while the server cannot be
// reached the write waits in the queue and the mirror keeps the new values.
#include "app/modules/profile/controllers/profile_ports.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "app/core/offline_writes.h"
#include "app/core/reactive/futures.h"
#include "app/data/app_repository.h"
#include "app/data/backend_link.h"
#include "app/data/remote_authoritative.h"
#include "app/data/session_source.h"
#include "fakes/fake_http_client.h"
#include "fakes/fake_scheduler.h"
#include "support/test_repository.h"

namespace qrd::test::profile_store_test {
namespace {

// Each case saves edited() through a RepositoryProfileStore and lets settle() carry the write
// through the queue to a transport that records the request and answers from answer_. The outcome
// is then read in three places: the future of the save, the requests in sent_, and the row in the
// local mirror. SetUp() configures the one shared AppRepository and seeds it with stored(), and
// TearDown() closes it again. A case that wants another answer must set answer_ before it saves.
AppUser stored() {
    AppUser u;
    u.id = QStringLiteral("me");
    u.email = QStringLiteral("ann@kestrel.test");
    u.fullName = QStringLiteral("Ann Body");
    u.firstName = QStringLiteral("Ann");
    u.lastName = QStringLiteral("Body");
    u.dateOfBirth = Instant::utc(1990, 4, 2);
    u.defaultSiteId = QStringLiteral("site-n");
    u.status = UserStatus::active;
    u.mustChangePassword = true;
    return u;
}

class ProfileStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir_;
    FakeScheduler scheduler_;
    FixedSession session_{QStringLiteral("me"), QStringLiteral("token")};
    // Filled by every client the transport hands out, so the record does not depend on how many of
    // them are made.
    QList<HttpRequest> sent_;
    std::function<HttpResult(const HttpRequest&)> answer_ = [](const HttpRequest&) {
        return fakes::FakeHttpClient::status(200, "[]");
    };

    void SetUp() override {
        EnvValues env;
        env.appEnv = QStringLiteral("prod");
        env.supabaseUrl = testing::kTestBackendUrl;
        env.supabaseAnonKey = QStringLiteral("public-key");
        BackendLink link;
        link.session = &session_;
        link.scheduler = &scheduler_;
        link.transport = [this] {
            auto http = std::make_unique<fakes::FakeHttpClient>();
            http->rule = [this](const HttpRequest& r) {
                // Recorded before the answer is asked for, so a request whose answer is a thrown
                // failure is listed too.
                sent_.append(r);
                return answer_(r);
            };
            return std::unique_ptr<HttpClient>(std::move(http));
        };
        RepositorySetup setup;
        setup.supportDirectory = dir_.path();
        AppRepository::configure(withBackend(setup, env, link));
        // The row goes in as the server's own copy and queues no write, which is why the offline
        // case can expect exactly one pending.
        RemoteAuthoritative().mirror(QList<AppUser>{stored()});
    }
    // Closed while the folder, scheduler and session that the repository was given still exist;
    // they are destroyed with the fixture afterwards.
    void TearDown() override { AppRepository::close(); }
    // One step can set off the next, so the scheduler and the event loop take turns five times.
    // The clock is advanced by zero, so only work already due gets its turn.
    void settle() {
        for (int i = 0; i < 5; ++i) {
            scheduler_.advance(std::chrono::milliseconds(0));
            QCoreApplication::processEvents();
        }
    }
    // Requests of other kinds may pass through the same transport, so the writes are picked out by
    // their method.
    QList<HttpRequest> patches() const {
        QList<HttpRequest> out;
        for (const HttpRequest& r : sent_)
            if (r.method == "PATCH") out.append(r);
        return out;
    }
    // An empty mirror gives a default user here, so a lost row shows as a failed comparison and
    // not as a read past the end.
    AppUser mirrored() { return AppRepository::instance().getLocal<AppUser>().value(0); }
    static AppUser edited() {
        AppUser u = stored();
        u.fullName = QStringLiteral("Ann B. Body");
        u.employeeNo = QStringLiteral("E-7");
        u.phone.reset();
        return u;
    }
};

TEST_F(ProfileStoreTest, ASaveSendsOnlyTheThreeDetailsOfTheOwnRow) {
    RepositoryProfileStore store;
    QFuture<void> done = store.saveDetails(edited());
    settle();
    ASSERT_TRUE(done.isFinished());
    // finishOf() throws what the future failed with, so a finished future alone does not yet mean
    // that the save succeeded.
    EXPECT_NO_THROW(finishOf(done));
    ASSERT_EQ(patches().size(), 1);
    const HttpRequest& r = patches()[0];
    EXPECT_TRUE(r.url.toString().contains("/rest/v1/users")) << r.url.toString().toStdString();
    EXPECT_TRUE(r.url.query().contains("id=eq.me")) << r.url.query().toStdString();
    const QJsonObject body = QJsonDocument::fromJson(r.body).object();
    // QJsonObject returns its keys sorted, hence the alphabetical list. The phone is among them
    // although it is absent both before and after the edit: the three details are sent whether
    // they changed or not.
    EXPECT_EQ(body.keys(), (QStringList{"employee_no", "full_name", "phone"}));
    EXPECT_EQ(body["full_name"].toString(), "Ann B. Body");
    EXPECT_EQ(body["employee_no"].toString(), "E-7");
    // A key that is missing would read as undefined and not as null, so this also proves that the
    // absent phone is sent explicitly.
    EXPECT_TRUE(body["phone"].isNull());
    const AppUser m = mirrored();
    EXPECT_EQ(m.fullName, std::optional<QString>("Ann B. Body"));
    EXPECT_EQ(m.employeeNo, std::optional<QString>("E-7"));
    // Fields outside the three details keep their seeded values in the mirror.
    EXPECT_EQ(m.firstName, std::optional<QString>("Ann"));
    EXPECT_TRUE(m.mustChangePassword);
}

TEST_F(ProfileStoreTest, ARefusalFailsWithTheServersWords) {
    // Only the PATCH is refused; everything else is answered as usual, so the failure can come
    // from nothing but the save.
    answer_ = [](const HttpRequest& r) {
        if (r.method == "PATCH")
            return fakes::FakeHttpClient::status(403, R"({"code":"42501","message":"permission denied for table users"})");
        return fakes::FakeHttpClient::status(200, "[]");
    };
    RepositoryProfileStore store;
    QFuture<void> done = store.saveDetails(edited());
    settle();
    ASSERT_TRUE(done.isFinished());
    try {
        finishOf(done);
        // Reached only if nothing was thrown; without it a refusal taken for a success would pass
        // unnoticed.
        ADD_FAILURE() << "the refusal was taken as done";
    } catch (const BackendError& e) {
        EXPECT_EQ(e.message(), "permission denied for table users");
    }
}

TEST_F(ProfileStoreTest, OfflineTheSaveWaitsInTheQueueAndCountsAsDone) {
    // The request fails without any HTTP answer, unlike the 403 above. That difference decides
    // whether the write is given up with an error or kept for later.
    answer_ = [](const HttpRequest&) { return fakes::FakeHttpClient::thrown(); };
    RepositoryProfileStore store;
    QFuture<void> done = store.saveDetails(edited());
    settle();
    ASSERT_TRUE(done.isFinished());
    EXPECT_NO_THROW(finishOf(done));
    EXPECT_EQ(AppRepository::instance().pendingWriteCount(), 1);
    EXPECT_EQ(mirrored().fullName, std::optional<QString>("Ann B. Body"));
}

}  // namespace
}  // namespace qrd::test::profile_store_test
