// The audit controller against a local backend of the suite's own, pinned at
// the demo's instant (10:40 on Thursday 5 March 2026), as the mine manager.
// Each test brings the backend back to its first state and loads the
// audit_cases fixture; requests carry a scope header of the test's own, so
// its fault rules reach it alone and the tests run side by side.
#include "app/modules/audit/controllers/audit_controller.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QUuid>

#include "app/core/reactive/guard.h"
#include "app/data/app_repository.h"
#include "app/data/services/auth_service.h"
#include "app/data/services/session_relay.h"
#include "devserver/backend_client.h"
#include "fakes/fake_http_client.h"
#include "support/await_future.h"
#include "support/fixed_tz.h"
#include "support/private_devserver.h"
#include "support/scoped_http_client.h"
#include "support/test_repository.h"

namespace qrd::test {
namespace {

constexpr int kLong = 30000;

class AuditOnline : public OwnDevserverTest {
protected:
    static void SetUpTestSuite() { startOwn(kPinnedDemo); }

    FixedTz tz_{"Africa/Johannesburg"};
    QTemporaryDir dir_;
    std::unique_ptr<Backend> be_;
    QByteArray scope_ = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    FixedSession session_;
    Registry registry_;
    fakes::FakeHttpClient authHttp_;
    std::unique_ptr<AuditController> audit_;

    void SetUp() override {
        be_ = std::make_unique<Backend>(own_->info);
        ASSERT_EQ(be_->admin("POST", "/reset").status, 204);
        const Answer loaded = be_->admin("POST", "/fixture", {{"name", "audit_cases"}});
        ASSERT_EQ(loaded.status, 200) << loaded.body.constData();
        signIn("manager@kestrel.test");
        AuditSeams seams;
        seams.registry = &registry_;
        seams.clock = [] { return QDateTime(QDate(2026, 3, 5), QTime(10, 40), Qt::LocalTime); };
        audit_ = std::make_unique<AuditController>(seams);
    }
    void TearDown() override {
        audit_.reset();
        AppRepository::close();
        if (be_) be_->admin("DELETE", "/faults");
    }

    // The repository over the backend as the account, and the session
    // service holding its profile and rights (as the sign-in leaves them).
    void signIn(const QString& email) {
        const QJsonObject s = be_->session(email);
        const QString id = s["user"].toObject()["id"].toString();
        const QString token = s["access_token"].toString();
        session_.set(id, token);
        testing::configureOnline(dir_.path(), own_->info.url, own_->info.publicKey, session_,
                                 [scope = scope_] { return std::make_unique<ScopedHttpClient>(scope); });
        AuthSetup setup;
        setup.auth = &authHttp_;
        AuthService& auth = registry_.put<AuthService>(std::make_unique<AuthService>(setup));
        AppUser u;
        u.id = id;
        u.email = email;
        u.fullName = QStringLiteral("Mia Manager");
        u.orgId = SessionRelay::orgIdOfToken(token);
        ASSERT_FALSE(u.orgId->isEmpty());
        auth.user = u;
        auth.permissions = QSet<QString>{AuditController::kRestorePermission};
        SitePermissions bySite;
        bySite.insert(kOrgWide, {AuditController::kRestorePermission});
        auth.permissionsBySite = bySite;
    }

    void dropEverything() {
        const QJsonObject match{
            {"path", "/rest/v1/*"},
            {"header", QJsonObject{{"name", ScopedHttpClient::kHeader}, {"value", QString::fromUtf8(scope_)}}}};
        ASSERT_EQ(be_->admin("POST", "/faults", QJsonObject{{"match", match}, {"drop", true}}).status, 201);
    }
    void load() {
        testing::awaited(audit_->load(), kLong);
        ASSERT_EQ(audit_->error(), std::nullopt);
    }
    std::optional<AuditFinding> restorable() const {
        // The capture refused into the shift that still waits for approval
        // (one refused into an approved shift stays out).
        for (const auto& f : audit_->findings())
            if (audit_->canRestore(f) && f.data.value("approved_at").isNull()) return f;
        return std::nullopt;
    }
    std::optional<AuditFinding> byKey(const QString& key) const {
        for (const auto& f : audit_->findings())
            if (f.key == key) return f;
        return std::nullopt;
    }
};

TEST_F(AuditOnline, TheManagerReadsTheWeekFilesANoteAndRestoresTheRefusedCaptureOnce) {
    load();
    EXPECT_TRUE(audit_->loaded());
    ASSERT_FALSE(audit_->findings().isEmpty());
    for (const auto& f : audit_->findings()) {
        EXPECT_GE(f.day, Instant::local(2026, 3, 2)) << f.key.toStdString();
        EXPECT_LE(f.day, Instant::local(2026, 3, 5)) << f.key.toStdString();
    }

    // A note the next read shows.
    const AuditFinding first = audit_->findings().first();
    testing::awaitResult(audit_->explain(first, QStringLiteral("Checked with the tally clerk.")).then([] { return 0; }));
    EXPECT_EQ(byKey(first.key)->note, "Checked with the tally clerk.");
    load();
    ASSERT_TRUE(byKey(first.key).has_value());
    EXPECT_EQ(byKey(first.key)->note, "Checked with the tally clerk.") << "the server kept it";

    // The restorable refused capture: its preview, then one restore.
    const std::optional<AuditFinding> refused = restorable();
    ASSERT_TRUE(refused.has_value());
    const auto rows = testing::awaitResult(audit_->preview(*refused));
    EXPECT_FALSE(rows.isEmpty());
    const AuditRestore restored = testing::awaitResult(audit_->restore(*refused));
    EXPECT_GT(restored.restored, 0);
    EXPECT_EQ(restored.failed, 0);
    EXPECT_TRUE(audit_->restoring().isEmpty());
    // Once restored there is nothing left to restore under that key.
    const auto after = byKey(refused->key);
    if (after) {
        EXPECT_FALSE(audit_->canRestore(*after));
        EXPECT_THROW(testing::awaited(audit_->restore(*after), kLong).waitForFinished(), UserFacingError);
    }
    EXPECT_EQ(AppRepository::instance().pendingWriteCount(), 0);
}

TEST_F(AuditOnline, WithEveryRequestDroppedTheReadTheNoteAndTheRestoreFailAtOnceAndNothingWaits) {
    load();
    const std::optional<AuditFinding> refused = restorable();
    ASSERT_TRUE(refused.has_value());
    const auto before = audit_->findings();
    dropEverything();

    testing::awaited(audit_->load(), kLong);
    EXPECT_EQ(audit_->error(), AuditController::kShowingLastRefresh);
    EXPECT_EQ(audit_->findings(), before);

    auto note = testing::awaited(audit_->explain(before.first(), QStringLiteral("offline note")), kLong);
    EXPECT_THROW(note.waitForFinished(), UserFacingError);
    EXPECT_TRUE(audit_->findings().first().open() == before.first().open());

    auto restore = testing::awaited(audit_->restore(*refused), kLong);
    EXPECT_THROW(restore.waitForFinished(), UserFacingError);
    EXPECT_TRUE(audit_->restoring().isEmpty());
    EXPECT_EQ(AppRepository::instance().pendingWriteCount(), 0) << "nothing was kept to go out later";

    // Back online: the restore was never made, so it can be made now.
    ASSERT_EQ(be_->admin("DELETE", "/faults").status, 204);
    EXPECT_GT(testing::awaitResult(audit_->restore(*refused)).restored, 0);
}

}  // namespace
}  // namespace qrd::test
