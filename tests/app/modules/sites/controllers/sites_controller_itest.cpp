// The sites controller over the real repository and request queue against a
// local backend of the suite's own, pinned at the demo's instant (10:40 on
// Thursday 5 March 2026, two hours ahead of UTC). Each test brings the
// backend back to its first state and loads the sites_new_pit fixture (East
// Pit, EPIT, with nothing hung off it), so the tests share one backend; the
// session service signs in for the account's own rights. Requests carry a
// scope header of the test's own, so its fault rules reach it alone and the
// tests run side by side with others.
#include "app/modules/sites/controllers/sites_controller.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUuid>
#include <memory>

#include "app/core/preferences.h"
#include "app/core/reactive/registry.h"
#include "app/data/app_repository.h"
#include "app/data/services/auth_service.h"
#include "app/data/services/session_store.h"
#include "app/data/session_source.h"
#include "devserver/backend_client.h"
#include "support/await_future.h"
#include "support/fixed_tz.h"
#include "support/private_devserver.h"
#include "support/scoped_http_client.h"
#include "support/test_repository.h"
#include "support/wait_for.h"

namespace qrd::test {
namespace {

// Limit given to the waits on sign-in, loads, writes and the draining queue. The tests assert
// isFinished() before they read a result, because a wait that ran out leaves the future
// unfinished, and QFuture::result() would then block.
constexpr int kLong = 30000;
const QString kAdmin = QStringLiteral("orgadmin@kestrel.test");
const QString kSiteSupervisor = QStringLiteral("sitesup@kestrel.test");
// The demo's tracker row of March at North Pit, in force from the 1st.
const QString kNorthMarchSelect =
    QStringLiteral("site_factors?select=id,source,bcm_per_hour,effective_from,end_date,end_reason,coal_density"
                   "&order=effective_from&site_id=eq.") +
    kNorthPit + QStringLiteral("&period=eq.2026-03-01");

// SetUp() puts the backend in its known state, openAs() builds the signed-in repository and the
// controller, and a test then writes through the controller. The outcome is checked on two sides:
// c_ shows what the page would, while rest() reads the server past the repository. Between the two
// stands the queue, so drained() has to come before a check that a write arrived.
class SitesOnline : public OwnDevserverTest {
protected:
    static void SetUpTestSuite() { startOwn(kPinnedDemo); }

    // Must come before clock_, since members are built in order and clock_ is a local time: 10:40
    // in this zone is 08:40 UTC.
    FixedTz tz_{"Africa/Johannesburg"};
    QDateTime clock_{QDate(2026, 3, 5), QTime(10, 40)};
    QTemporaryDir dir_;
    std::unique_ptr<Backend> be_;
    // New for each test, and declared before authHttp_, which takes it when it is built. The
    // repository's clients get the same value in openAs(), so one fault rule can match them all.
    QByteArray scope_ = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    FixedSession session_;
    ScopedHttpClient authHttp_{scope_};
    MemoryPreferences authPrefs_;
    MemorySessionStore authStore_;
    // Comes after the sign-in members, because the AuthService it holds is given their addresses,
    // and members are destroyed in reverse order.
    Registry registry_;
    std::unique_ptr<SitesController> c_;

    // The reset goes first, as it would undo the fixture. A failed assertion here skips the test's
    // body but not TearDown().
    void SetUp() override {
        be_ = std::make_unique<Backend>(own_->info);
        ASSERT_EQ(be_->admin("POST", "/reset").status, 204);
        const Answer loaded = be_->admin("POST", "/fixture", {{"name", "sites_new_pit"}});
        ASSERT_EQ(loaded.status, 200) << loaded.body.constData();
    }
    // The controller closes while the registry and the repository are still there, then those go
    // in turn. c_ and be_ may be null when the set-up or the test stopped early. Deleting the
    // fault rules keeps a test that fails after dropEverything() from leaving one on the shared
    // backend.
    void TearDown() override {
        if (c_) c_->onClose();
        c_.reset();
        registry_.clear();
        AppRepository::close();
        if (be_) be_->admin("DELETE", "/faults");
    }

    // A fresh mirror over the backend as the account, whose rights the
    // session service signs in for, and the controller after its first load.
    SitesController& openAs(const QString& email) {
        AuthSetup a;
        a.backendUrl = own_->info.url;
        a.publicKey = own_->info.publicKey;
        a.auth = &authHttp_;
        a.preferences = &authPrefs_;
        a.store = &authStore_;
        auto auth = std::make_unique<AuthService>(std::move(a));
        auto signedIn = testing::awaited(auth->signIn(email, own_->info.demoPassword), kLong);
        EXPECT_TRUE(signedIn.isFinished());
        const QString userId = signedIn.result().id;
        registry_.put<AuthService>(std::move(auth));
        // The repository has a session of its own, set to the same user with a token for the same
        // email. Both must name one account, or the rights checked on the device would not be
        // those the server applies.
        session_.set(userId, QString::fromUtf8(be_->token(email)));
        // The client factory takes the scope by value, so it does not depend on this fixture's
        // lifetime. Each client it makes carries the header that dropEverything() matches.
        testing::configureOnline(dir_.path(), own_->info.url, own_->info.publicKey, session_,
                                 [scope = scope_] { return std::make_unique<ScopedHttpClient>(scope); });
        c_ = std::make_unique<SitesController>(&registry_, [this] { return clock_; });
        auto loaded = testing::awaited(c_->load(), kLong);
        EXPECT_TRUE(loaded.isFinished());
        EXPECT_EQ(c_->error(), std::nullopt) << c_->error().value_or("").toStdString();
        return *c_;
    }

    std::optional<Site> held(const QString& code) const {
        for (const Site& s : c_->sites()) {
            if (s.code == code) return s;
        }
        return std::nullopt;
    }
    // EXPECT is used because an ASSERT cannot stand in a function that returns a value. A missing
    // code fails the test and gives a blank Site, so the lines after it still run.
    Site pit(const QString& code) {
        const std::optional<Site> s = held(code);
        EXPECT_TRUE(s.has_value()) << "no " << code.toStdString() << " in the list";
        return s.value_or(Site{});
    }

    // A text of a server row, as gtest prints it readably.
    static std::string text(const QJsonObject& row, const char* column) {
        // A missing or null column comes out as an empty text, so the checks that a column is null
        // use isNull() instead.
        return row[QLatin1String(column)].toString().toStdString();
    }
    // A REST read as the organisation's administrator, past the fault rules.
    QJsonArray rest(const QString& pathAndQuery) {
        const Answer a = be_->get("/rest/v1/" + pathAndQuery, be_->token(kAdmin));
        EXPECT_EQ(a.status, 200) << a.body.constData();
        return a.rows();
    }
    QJsonObject serverSite(const QString& code) {
        const QJsonArray rows = rest("sites?select=id,code,name,active&org_id=eq." + kKestrel + "&code=eq." + code);
        EXPECT_EQ(rows.size(), 1) << code.toStdString();
        return rows.isEmpty() ? QJsonObject{} : rows[0].toObject();
    }

    // Every request of this test dropped, as a dead link would.
    void dropEverything() {
        const QJsonObject match{
            {"header", QJsonObject{{"name", ScopedHttpClient::kHeader}, {"value", QString::fromUtf8(scope_)}}}};
        // The rule matches on the header the repository's clients send, so reads through be_ still
        // answer while it stands.
        ASSERT_EQ(be_->admin("POST", "/faults", QJsonObject{{"match", match}, {"drop", true}}).status, 201);
    }
    // A write answers true even when the queue merely keeps it, so a test waits here before it
    // expects the row on the server.
    static void drained() {
        ASSERT_TRUE(waitFor([] { return AppRepository::instance().pendingWriteCount() == 0; }, kLong));
    }

    // The coal density is left unset on purpose: expectFiledOnServer() then expects the
    // controller's default in its place.
    static FactorFigures newRate(double rate) {
        FactorFigures f;
        f.bcmPerHour = rate;
        f.scheduledHours = 22;
        f.fatigueHours = 1;
        f.otherLossHours = 1.5;
        f.notes = QStringLiteral("Second shovel back from rebuild");
        return f;
    }
    // The day goes in with its time, 10:40, while the filed row is expected to start at midnight
    // of that day.
    QFuture<bool> fileToday(const Site& site, const FactorFigures& figures) {
        return testing::awaited(c_->saveFactors(site, clock_, figures), kLong);
    }
    // The controller's rows of North Pit starting today.
    QList<SiteFactors> heldFromToday() const {
        QList<SiteFactors> out;
        for (const SiteFactors& f : c_->factors()) {
            // Starts are compared as instants: local midnight of 5 March is 22:00 on 4 March in
            // UTC.
            if (f.siteId == kNorthPit && f.startsOn() == Instant::localMidnight(QDate(2026, 3, 5))) out.append(f);
        }
        return out;
    }
    // The server's March rows of North Pit are the tracker row, ended today
    // with the reason, and the one custom row from today at that rate.
    void expectFiledOnServer(double rate, const std::string& reason) {
        const QJsonArray rows = rest(kNorthMarchSelect);
        ASSERT_EQ(rows.size(), 2) << QJsonDocument(rows).toJson().constData();
        // The select orders by effective_from, so the row from 1 March comes before the one from
        // the 5th.
        const QJsonObject tracker = rows[0].toObject();
        EXPECT_EQ(text(tracker, "source"), "tracker");
        EXPECT_EQ(text(tracker, "effective_from"), "2026-03-01");
        EXPECT_EQ(text(tracker, "end_date"), "2026-03-05") << "the calendar day, not the UTC day before";
        EXPECT_EQ(text(tracker, "end_reason"), reason);
        const QJsonObject custom = rows[1].toObject();
        EXPECT_EQ(text(custom, "source"), "custom");
        EXPECT_EQ(text(custom, "effective_from"), "2026-03-05");
        EXPECT_DOUBLE_EQ(custom["bcm_per_hour"].toDouble(), rate);
        EXPECT_DOUBLE_EQ(custom["coal_density"].toDouble(), SitesController::kDefaultDensity);
        EXPECT_TRUE(custom["end_date"].isNull());
        EXPECT_TRUE(custom["end_reason"].isNull());
    }
    // The server's March rows of North Pit are the demo's tracker row alone,
    // still in force.
    void expectNorthMarchUntouched() {
        const QJsonArray rows = rest(kNorthMarchSelect);
        ASSERT_EQ(rows.size(), 1) << QJsonDocument(rows).toJson().constData();
        EXPECT_EQ(text(rows[0].toObject(), "source"), "tracker");
        EXPECT_TRUE(rows[0].toObject()["end_date"].isNull());
        EXPECT_TRUE(rows[0].toObject()["end_reason"].isNull());
    }
};

TEST_F(SitesOnline, TheAdministratorFilesANewRateFromTodayAndTheTrackerRowEndsThatDay) {
    SitesController& c = openAs(kAdmin);
    ASSERT_TRUE(c.canManageAt(kNorthPit));
    const Site north = pit("NPIT");
    ASSERT_EQ(north.id, kNorthPit);
    // Without a row in force there would be nothing to end, and the reason checked below takes its
    // old rate of 450 from this one.
    ASSERT_TRUE(c.factorsAt(kNorthPit, clock_).has_value()) << "the demo's tracker row of March";

    QFuture<bool> filed = fileToday(north, newRate(512.5));
    ASSERT_TRUE(filed.isFinished());
    EXPECT_TRUE(filed.result()) << c.error().value_or("").toStdString();
    EXPECT_EQ(c.error(), std::nullopt);
    EXPECT_FALSE(c.saving());
    drained();
    expectFiledOnServer(512.5, "Rate 450 to 512.5 BCM/h from 5/03/2026");

    // A fresh load shows the filed rows as the server holds them.
    testing::awaited(c.load(), kLong);
    const std::optional<MonthFactors> inForce = c.effectiveAt(kNorthPit, clock_);
    ASSERT_TRUE(inForce.has_value());
    EXPECT_EQ(inForce->factors.source, FactorSource::custom);
    EXPECT_EQ(inForce->factors.bcmPerHour, 512.5);
    // The row belongs to March itself, the month asked for, so it is not one carried over from an
    // earlier month.
    EXPECT_FALSE(inForce->carried);
    // One ended row is expected in the whole history: the tracker row has its end date, and the
    // custom row stays open.
    int ended = 0;
    for (const SiteFactors& f : c.factorsHistory(kNorthPit)) {
        if (f.endDate) {
            ++ended;
            EXPECT_EQ(f.endDate->toLocal().date(), QDate(2026, 3, 5));
        }
    }
    EXPECT_EQ(ended, 1);
}

// The controller's own rights check refuses here, before the queue is reached: the list, the queue
// and the server's row are each checked to be as they were.
TEST_F(SitesOnline, TheSiteSupervisorsFilingIsRefusedAndNothingReachesTheServer) {
    SitesController& c = openAs(kSiteSupervisor);
    EXPECT_FALSE(c.canManageAt(kNorthPit)) << "site.manage is an administrator's";
    const QList<SiteFactors> before = c.factors();

    QFuture<bool> filed = fileToday(pit("NPIT"), newRate(512.5));
    ASSERT_TRUE(filed.isFinished());
    EXPECT_FALSE(filed.result());
    EXPECT_EQ(c.error().value_or("(none)").toStdString(), SitesController::kNeedsFactorsManage.toStdString());
    EXPECT_FALSE(c.saving());
    EXPECT_EQ(c.factors(), before);
    EXPECT_EQ(AppRepository::instance().pendingWriteCount(), 0) << "nothing waits to be sent either";
    expectNorthMarchUntouched();
}

TEST_F(SitesOnline, AFilingWhileEveryRequestIsDroppedShowsAtOnceAndReachesTheServerOnce) {
    SitesController& c = openAs(kAdmin);
    const Site north = pit("NPIT");
    // Set after openAs(), since the sign-in and the first load still need the link.
    dropEverything();

    QFuture<bool> filed = fileToday(north, newRate(480));
    ASSERT_TRUE(filed.isFinished());
    EXPECT_TRUE(filed.result()) << "a write the queue keeps counts as filed";
    EXPECT_EQ(c.error(), std::nullopt);
    const QList<SiteFactors> shown = heldFromToday();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].bcmPerHour, 480);
    EXPECT_EQ(shown[0].source, FactorSource::custom);
    // The exact count is left open, as a filing over a row in force writes two rows: the new one
    // and the ended one.
    EXPECT_GT(AppRepository::instance().pendingWriteCount(), 0);
    expectNorthMarchUntouched();

    // Once the rule is lifted no further call is made on the controller; drained() waits for the
    // queue to send what it kept.
    ASSERT_EQ(be_->admin("DELETE", "/faults").status, 204);
    drained();
    expectFiledOnServer(480, "Rate 450 to 480 BCM/h from 5/03/2026");
    // The id was made on the device and goes along with the queued write, so sending it later must
    // not give a second row under another id.
    EXPECT_EQ(text(rest(kNorthMarchSelect)[1].toObject(), "id"), shown[0].id.toStdString()) << "the row the page showed";
    testing::awaited(c.load(), kLong);
    EXPECT_EQ(heldFromToday().size(), 1);
}

TEST_F(SitesOnline, EastPitSavedWithSouthPitsCodeInLowerCaseIsRefusedAndNothingIsStored) {
    SitesController& c = openAs(kAdmin);
    const Site east = pit("EPIT");
    ASSERT_TRUE(held("SPIT").has_value());
    Site renamed = east;
    // Trimmed and with case ignored, this is SPIT, which the line above proves is held by another
    // pit. The refusal therefore has to compare codes in that form, not letter by letter.
    renamed.code = QStringLiteral(" spit ");
    renamed.name = QStringLiteral("East Pit extension");

    QFuture<bool> saved = testing::awaited(c.save(renamed), kLong);
    ASSERT_TRUE(saved.isFinished());
    EXPECT_FALSE(saved.result());
    EXPECT_EQ(c.error().value_or("(none)").toStdString(), SitesController::kDuplicateCode.toStdString());
    EXPECT_FALSE(c.saving());
    EXPECT_EQ(held("EPIT"), east) << "the list keeps the pit as it was";
    EXPECT_EQ(AppRepository::instance().pendingWriteCount(), 0);
    // A local-only read shows the mirror itself, apart from the controller's list checked above.
    const QList<Site> mirrored =
        testing::awaitResult(AppRepository::instance().get<Site>(ReadPolicy::localOnly));
    for (const Site& s : mirrored) {
        if (s.id == east.id) {
            EXPECT_EQ(s.code.toStdString(), "EPIT") << "the mirror keeps the pit as it was";
        }
    }
    const QJsonObject onServer = serverSite("EPIT");
    EXPECT_EQ(text(onServer, "id"), east.id.toStdString());
    EXPECT_EQ(text(onServer, "name"), "East Pit");
    EXPECT_TRUE(rest("sites?select=id&code=eq.spit").isEmpty());
}

TEST_F(SitesOnline, RetiringEastPitLeavesItInactiveOnTheServerAndReinstatingBringsItBack) {
    SitesController& c = openAs(kAdmin);
    const Site east = pit("EPIT");
    ASSERT_TRUE(east.isActive);

    QFuture<bool> retired = testing::awaited(c.setActive(east, false), kLong);
    ASSERT_TRUE(retired.isFinished());
    EXPECT_TRUE(retired.result()) << c.error().value_or("").toStdString();
    EXPECT_FALSE(pit("EPIT").isActive);
    drained();
    // The default of true makes a missing or non-boolean column fail the check instead of passing
    // for a retired pit.
    EXPECT_FALSE(serverSite("EPIT")["active"].toBool(true));
    EXPECT_TRUE(serverSite("NPIT")["active"].toBool()) << "only East Pit is retired";

    // The pit is read from the list again, so the row sent back is the retired one and not the
    // copy taken at the start.
    QFuture<bool> back = testing::awaited(c.setActive(pit("EPIT"), true), kLong);
    ASSERT_TRUE(back.isFinished());
    EXPECT_TRUE(back.result()) << c.error().value_or("").toStdString();
    drained();
    EXPECT_TRUE(serverSite("EPIT")["active"].toBool());
    EXPECT_EQ(text(serverSite("EPIT"), "name"), "East Pit");
}

}  // namespace
}  // namespace qrd::test
