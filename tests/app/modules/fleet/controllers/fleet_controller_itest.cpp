// The fleet controller through the real repository and request queue against
// a local backend of the suite's own, pinned at the demo's instant (10:40 on
// Thursday 5 March 2026). Each test brings the backend back to its first
// state; requests carry a scope header of the test's own, so its fault rules
// reach it alone and the tests run side by side.
#include "app/modules/fleet/controllers/fleet_controller.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QUuid>

#include "app/core/reactive/registry.h"
#include "app/core/uuid.h"
#include "app/data/app_repository.h"
#include "app/data/services/auth_service.h"
#include "app/data/services/session_relay.h"
#include "devserver/backend_client.h"
#include "fakes/fake_http_client.h"
#include "fakes/fake_scheduler.h"
#include "support/await_future.h"
#include "support/fixed_tz.h"
#include "support/private_devserver.h"
#include "support/scoped_http_client.h"
#include "support/test_repository.h"
#include "support/wait_for.h"

namespace qrd::test {
namespace {

// Given to every awaited and waitFor call in this suite in place of their defaults, since the
// answers here come from a running server and not from a fake.
constexpr int kLong = 30000;

// A version 5 UUID is computed from its name, so a test can name a seeded row without asking the
// server. The text has to match to the character: demoId("shift|NPIT|2026-03-05 06:00:00") hashes
// "demo|shift|NPIT|2026-03-05 06:00:00", and one changed space gives another id.
QString demoId(const QString& name) { return uuid::uuidV5(QStringLiteral("demo|") + name); }

// One backend serves the whole suite, while SetUp resets its data for each test. fleet_ stays null
// until signIn has built the repository, the auth service and the controller, so a test calls
// signIn first; dropEverything comes after it, because the load inside signIn needs answers.
class FleetOnline : public OwnDevserverTest {
protected:
    static void SetUpTestSuite() { startOwn(kPinnedDemo); }

    // Declared first, so the zone is in place before the other members are built and until they
    // are gone; Instant::localMidnight depends on it.
    FixedTz tz_{"Africa/Johannesburg"};
    QTemporaryDir dir_;
    std::unique_ptr<Backend> be_;
    QByteArray scope_ = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    FixedSession session_;
    Registry registry_;
    fakes::FakeHttpClient authHttp_;
    FakeScheduler grace_;  // never advanced: a save waits for its answer
    QByteArray token_;
    std::unique_ptr<FleetController> fleet_;

    void SetUp() override {
        be_ = std::make_unique<Backend>(own_->info);
        ASSERT_EQ(be_->admin("POST", "/reset").status, 204);
    }
    // The controller holds pointers to registry_ and grace_, so it goes before them, and the
    // repository closes once nothing here uses it. gtest runs TearDown even when SetUp failed,
    // hence the check of be_.
    void TearDown() override {
        fleet_.reset();
        registry_.clear();
        AppRepository::close();
        if (be_) be_->admin("DELETE", "/faults");
    }

    // The repository over the backend as the account, and a session service
    // holding its rights.
    void signIn(const QString& email, const QSet<QString>& permissions) {
        // The token comes from a session the backend issues, and the same token serves the
        // repository and the direct reads. The rights passed in fill the client's auth service
        // alone; the server judges by the account.
        const QJsonObject s = be_->session(email);
        const QString id = s["user"].toObject()["id"].toString();
        token_ = s["access_token"].toString().toUtf8();
        session_.set(id, QString::fromUtf8(token_));
        testing::configureOnline(dir_.path(), own_->info.url, own_->info.publicKey, session_,
                                 [scope = scope_] { return std::make_unique<ScopedHttpClient>(scope); });
        AuthSetup setup;
        setup.auth = &authHttp_;
        AuthService& auth = registry_.put<AuthService>(std::make_unique<AuthService>(setup));
        AppUser u;
        u.id = id;
        u.email = email;
        u.orgId = SessionRelay::orgIdOfToken(QString::fromUtf8(token_));
        auth.user = u;
        auth.permissions = permissions;
        SitePermissions bySite;
        // permissions and permissionsBySite are separate fields that nothing here derives from one
        // another, so the set is written to both.
        bySite.insert(kOrgWide, permissions);
        auth.permissionsBySite = bySite;
        fleet_ = std::make_unique<FleetController>(
            &registry_, [] { return QDateTime(QDate(2026, 3, 5), QTime(10, 40)); }, &grace_);
        testing::awaited(fleet_->load(), kLong);
        ASSERT_EQ(fleet_->error(), std::nullopt);
    }
    void dropEverything() {
        const QJsonObject match{
            {"path", "/rest/v1/*"},
            {"header", QJsonObject{{"name", ScopedHttpClient::kHeader}, {"value", QString::fromUtf8(scope_)}}}};
        ASSERT_EQ(be_->admin("POST", "/faults", QJsonObject{{"match", match}, {"drop", true}}).status, 201);
    }
    template <class T>
    T await(QFuture<T> f) {
        return testing::awaited(f, kLong).result();
    }
    // "id fleet_no" of every machine, or "id machine factor end" of every
    // figure, on the server and in the mirror.
    QStringList serverMachines() {
        // The query orders by id and the mirror's list is sorted as text. Both agree because a
        // string starts with its id and the ids have one length.
        const Answer a = be_->get("/rest/v1/machines?select=id,fleet_no&order=id", token_);
        EXPECT_EQ(a.status, 200) << a.body.constData();
        QStringList out;
        for (const auto& v : a.rows()) {
            const QJsonObject r = v.toObject();
            out << r["id"].toString() + ' ' + r["fleet_no"].toString();
        }
        return out;
    }
    QStringList mirrorMachines() {
        QStringList out;
        for (const Machine& m : AppRepository::instance().getLocal<Machine>()) out << m.id + ' ' + m.fleetNo;
        out.sort();
        return out;
    }
    QStringList serverFigures() {
        const Answer a = be_->get("/rest/v1/machine_factors?select=id,factor,end_date&order=id", token_);
        EXPECT_EQ(a.status, 200) << a.body.constData();
        QStringList out;
        for (const auto& v : a.rows()) {
            const QJsonObject r = v.toObject();
            out << r["id"].toString() + ' ' + QString::number(r["factor"].toDouble()) + ' ' +
                       (r["end_date"].isNull() ? "open" : "ended");
        }
        return out;
    }
    QStringList mirrorFigures() {
        QStringList out;
        for (const MachineFactor& f : AppRepository::instance().getLocal<MachineFactor>())
            out << f.id + ' ' + QString::number(f.factor) + ' ' + (f.endDate ? "ended" : "open");
        out.sort();
        return out;
    }
    // Reads the controller's list. A missing number marks the test as failed but does not stop it,
    // so the caller goes on with a blank machine.
    Machine held(const QString& fleetNo) {
        for (const Machine& m : fleet_->machines())
            if (m.fleetNo == fleetNo) return m;
        ADD_FAILURE() << "no machine " << fleetNo.toStdString();
        return {};
    }
};

TEST_F(FleetOnline, EachRefusalGivesItsSentenceAndTheMirrorThenMatchesTheServer) {
    signIn("orgadmin@kestrel.test", {FleetController::kManage});
    const QStringList machinesBefore = serverMachines();
    ASSERT_EQ(mirrorMachines(), machinesBefore);

    // A fleet number used twice at its site.
    Machine twin = held("NPIT-EX01");
    // A fresh id and no local key make the copy a new row, while its site and fleet number stay
    // those of NPIT-EX01 and so collide.
    twin.id = uuid::uuidV4();
    twin.primaryKey.reset();
    EXPECT_FALSE(await(fleet_->save(twin)));
    EXPECT_EQ(fleet_->error(), FleetController::kFleetNoUsed);
    EXPECT_EQ(fleet_->machines().size(), machinesBefore.size());
    EXPECT_EQ(mirrorMachines(), machinesBefore);

    // A machine with production history.
    const Machine ex01 = held("NPIT-EX01");
    EXPECT_FALSE(await(fleet_->deleteMachine(ex01)));
    EXPECT_EQ(fleet_->error(), FleetController::kHasHistory);
    EXPECT_TRUE(fleet_->byId(ex01.id).has_value());
    // Polled, because the row's return to the mirror may come after the delete's answer.
    EXPECT_TRUE(waitFor([&] { return mirrorMachines() == machinesBefore; }, kLong))
        << "the refused delete's machine is back in the mirror";
    EXPECT_EQ(serverMachines(), machinesBefore);

    // Two dated figures of one material covering the same day.
    const Machine ad01 = held("NPIT-AD01");
    MachineFactor today;
    today.id = uuid::uuidV4();
    today.orgId = ad01.orgId;
    today.machineId = ad01.id;
    today.materialKind = MaterialKind::coal;
    today.basis = FactorBasis::per_load;
    today.factor = 21;
    today.effectiveFrom = Instant::localMidnight(QDate(2026, 3, 5));
    today.effectiveTo = Instant::localMidnight(QDate(2026, 3, 5));
    ASSERT_TRUE(await(fleet_->saveFactor(today))) << fleet_->error().value_or("").toStdString();
    const QStringList figuresWithOne = serverFigures();
    MachineFactor overlapping = today;
    // The first figure covers 5 March alone and this one 5 to 6 March, so they share one day.
    // Without its own id it would be an update of the first and not a second row.
    overlapping.id = uuid::uuidV4();
    overlapping.factor = 22;
    overlapping.effectiveTo = Instant::localMidnight(QDate(2026, 3, 6));
    EXPECT_FALSE(await(fleet_->saveFactor(overlapping)));
    EXPECT_EQ(fleet_->error(), FleetController::kFigureOverlaps);
    EXPECT_FALSE(std::any_of(fleet_->factors().begin(), fleet_->factors().end(),
                             [&](const MachineFactor& f) { return f.id == overlapping.id; }));
    EXPECT_EQ(serverFigures(), figuresWithOne);
    EXPECT_EQ(mirrorFigures(), figuresWithOne);
    EXPECT_EQ(AppRepository::instance().pendingWriteCount(), 0);
}

TEST_F(FleetOnline, AClerksSaveGetsTheServersSentence) {
    // The empty rights are the client's view, yet the save still reaches the server, as the
    // expected words show: they name the right and the site.
    signIn("clerk@kestrel.test", {});
    const QStringList before = mirrorMachines();
    const Machine ad02 = held("NPIT-AD02");
    Machine renamed = ad02;
    renamed.make = QStringLiteral("Not the maker");
    EXPECT_FALSE(await(fleet_->save(renamed)));
    ASSERT_TRUE(fleet_->error().has_value());
    EXPECT_TRUE(fleet_->error()->contains("masterdata.manage")) << fleet_->error()->toStdString();
    EXPECT_TRUE(fleet_->error()->contains("NPIT")) << fleet_->error()->toStdString();
    // The list and the mirror are polled together, since the future's false does not promise that
    // the server's copy is back in both.
    EXPECT_TRUE(waitFor([&] {
        const auto m = fleet_->byId(renamed.id);
        return m && m->make == ad02.make && mirrorMachines() == before;
    }, kLong)) << "the refused change is the server's copy again";
}

TEST_F(FleetOnline, OfflineARestatementSaysSoAtOnceAndNothingWaits) {
    signIn("orgadmin@kestrel.test", {FleetController::kManage});
    const QString coal = demoId("machine factor|NPIT-AD01|coal");
    const QString shift = demoId("shift|NPIT|2026-03-05 06:00:00");
    dropEverything();
    // The two calls differ offline: the preview gives an empty list and no message, while the
    // restatement gives no value and sets kRestateOffline.
    EXPECT_TRUE(await(fleet_->restatePreview(coal)).isEmpty());
    EXPECT_FALSE(fleet_->error().has_value());
    EXPECT_FALSE(await(fleet_->restate(coal, QStringLiteral("Agreed at the morning meeting"), shift)).has_value());
    EXPECT_EQ(fleet_->error(), FleetController::kRestateOffline);
    EXPECT_FALSE(fleet_->saving());
    EXPECT_EQ(AppRepository::instance().pendingWriteCount(), 0) << "nothing is queued to replay later";
}

}  // namespace
}  // namespace qrd::test
