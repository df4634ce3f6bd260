// The sites controller over the test repository and a backend in memory, with
// an auth service whose site.manage grants the tests choose, on a pinned
// clock in a zone two hours ahead of UTC.
#include "app/modules/sites/controllers/sites_controller.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/core/preferences.h"
#include "app/core/reactive/registry.h"
#include "app/data/app_repository.h"
#include "app/data/remote_authoritative.h"
#include "app/data/services/auth_service.h"
#include "app/data/services/phoenix_link.h"
#include "app/data/services/realtime_service.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "app/modules/sites/bindings/sites_binding.h"
#include "app/modules/sites/controllers/site_detail_controller.h"
#include "brick/registry.h"
#include "fakes/fake_http_client.h"
#include "fakes/fake_offline_queue.h"
#include "fakes/fake_realtime_socket.h"
#include "fakes/fake_remote_provider.h"
#include "fakes/fake_scheduler.h"
#include "fakes/fake_session_control.h"
#include "fakes/fake_shell_ports.h"
#include "support/await_future.h"
#include "support/fixed_tz.h"
#include "support/test_repository.h"

namespace qrd::test::sites_controller_test {
namespace {

// The default argument of grant() repeats this value, so that seeded rows and the signed-in user
// belong to one organisation.
const QString kOrg = QStringLiteral("org-1");
const QString kNorth = QStringLiteral("site-n");
const QString kSouth = QStringLiteral("site-s");
const QString kManage = QStringLiteral("site.manage");

// Without a name the code supplies one: siteRow("site-e", "EPIT") is named "EPIT pit". The site is
// active unless a test changes that.
Site siteRow(const QString& id, const QString& code, const QString& name = {}) {
    Site s;
    s.id = id;
    s.orgId = kOrg;
    s.code = code;
    s.name = name.isEmpty() ? code + QStringLiteral(" pit") : name;
    s.dayStartHour = 6;
    s.shiftHours = 12;
    s.isActive = true;
    return s;
}

// The result is in local time, so it depends on the zone a FixedTz has set: localDay(2026, 7, 14,
// 10) is 08:00 UTC under the fixture's zone.
QDateTime localDay(int year, int month, int day, int hour = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, 0));
}

// The period is cut back to the first of the starting month: a row starting on 20 May has the
// period 1 May and takes effect on the 20th. The source is tracker, which lets the tests tell
// these rows from filed ones, whose source is custom.
SiteFactors factorsRow(const QString& id, QDate starts, std::optional<double> rate, const QString& siteId = kNorth) {
    SiteFactors f;
    f.id = id;
    f.orgId = kOrg;
    f.siteId = siteId;
    f.period = Instant::localMidnight(QDate(starts.year(), starts.month(), 1));
    f.effectiveFrom = Instant::localMidnight(starts);
    f.bcmPerHour = rate;
    f.scheduledHours = 22;
    f.fatigueHours = 1;
    f.otherLossHours = 1;
    f.coalDensity = 1.4;
    f.source = FactorSource::tracker;
    return f;
}

// A retired machine gets both the retired status and a false active flag, so the two never
// disagree in a test row.
Machine machineRow(const QString& id, MachineClass kind, std::optional<double> rate, bool retired = false,
                   const QString& siteId = kNorth) {
    Machine m;
    m.id = id;
    m.orgId = kOrg;
    m.siteId = siteId;
    m.fleetNo = id.toUpper();
    m.machineClass = kind;
    m.bcmMethod = BcmMethod::bucket_factor;
    m.status = retired ? MachineStatus::retired : MachineStatus::available;
    m.active = !retired;
    m.hourlyCubeRate = rate;
    return m;
}

// Builds the row from the mapping's own fields and skips those that are not on the backend. The
// fake server thus holds the same column names and JSON forms that the repository reads back.
template <class R>
QJsonObject backendRow(const R& r) {
    QJsonObject row;
    for (const auto& f : brick::supabaseMappings().get<R>().fields()) {
        if (f.onBackend()) row.insert(f.backendColumn, f.access().toJson(r));
    }
    return row;
}

// The name comes from the mapping the repository uses, so the tests look in the table where its
// rows really go.
template <class R>
QString tableOf() {
    return brick::supabaseMappings().get<R>().backendTable();
}

// The order is kept, so comparing the result with a list also checks the order of the rows.
template <class R>
QStringList idsOf(const QList<R>& rows) {
    QStringList out;
    for (const auto& r : rows) out << r.id;
    return out;
}

// The losses here are 1.5 and 0.5 hours against 1 and 1 in factorsRow(), so filing these at the
// old rate of 200 still changes the other figures.
FactorFigures figures(std::optional<double> rate, std::optional<double> density = 1.4) {
    FactorFigures f;
    f.bcmPerHour = rate;
    f.scheduledHours = 22;
    f.fatigueHours = 1.5;
    f.otherLossHours = 0.5;
    f.coalDensity = density;
    return f;
}

// The controller works through the real repository, whose remote side is remote_ and whose queue
// is a fake. serve() and mirrorOnly() place rows before a load, grant() sets the rights, and the
// switches on remote_ make sends fail, wait or be refused. A test then looks in three places: the
// controller's lists, the mirror through heldSite() and heldFactors(), and the attempts recorded
// in remote_->upserts.
class SitesControllerTest : public ::testing::Test {
protected:
    // Stands before now_, which is a local time and is built after it.
    FixedTz tz_{"Africa/Johannesburg"};
    // Held by pointer, like remote_, so that FilingFromADay can put a new one in place between a
    // TearDown() and a SetUp().
    std::unique_ptr<QTemporaryDir> dir_ = std::make_unique<QTemporaryDir>();
    std::shared_ptr<fakes::FakeRemoteProvider> remote_ = std::make_shared<fakes::FakeRemoteProvider>();
    // Filled through the queue factory given to the repository in SetUp(). The fixture does not
    // own the queue; it uses the pointer to place waiting writes.
    fakes::FakeOfflineQueue* queue_ = nullptr;
    Registry registry_;
    FakeScheduler scheduler_;
    fakes::FakeHttpClient http_;
    MemoryPreferences prefs_;
    // The shell's rights stand apart from those the sites controller is judged by, which grant()
    // sets on the auth service.
    test::FakePermissions shellRights_{{QStringLiteral("logsheet.capture")}};
    // Both this and auth_ point at objects the registry owns, so they dangle after
    // registry_.clear() until SetUp() runs again.
    ShellController* shell_ = nullptr;
    AuthService* auth_ = nullptr;
    // The clocks handed out capture the fixture and read this value at each call.
    QDateTime now_ = localDay(2026, 7, 14, 10);
    std::unique_ptr<SitesController> c_;

    // The repository is configured first, because serve() writes to its mirror. The shell and the
    // auth service are registered before the controller is made, and the default grant is for the
    // whole organisation, so a test that is not about rights passes the checks.
    void SetUp() override {
        RepositorySetup s = testing::testRepositorySetup(dir_->path(), remote_);
        s.makeQueue = testing::fakeQueueInto(queue_);
        AppRepository::configure(s);
        ShellPorts ports;
        ports.scheduler = &scheduler_;
        ports.clock = [this] { return now_; };
        ports.tickClock = false;
        ports.preferences = &prefs_;
        ports.permissions = &shellRights_;
        shell_ = &registry_.put<ShellController>(std::make_unique<ShellController>(ports));
        AuthSetup a;
        a.backendUrl = QStringLiteral("http://backend");
        a.publicKey = QStringLiteral("key");
        a.auth = &http_;
        auth_ = &registry_.put<AuthService>(std::make_unique<AuthService>(a));
        grant({{kOrgWide, {kManage}}});
        serve(QList<Site>{siteRow(kNorth, "NPIT", "North Pit"), siteRow(kSouth, "SPIT", "South Pit")});
        c_ = std::make_unique<SitesController>(&registry_, [this] { return now_; });
    }
    // The controller goes first because it was given a pointer to the registry; the repository
    // closes last, once the objects that use it are gone.
    void TearDown() override {
        c_.reset();
        registry_.clear();
        AppRepository::close();
    }

    // Writes the user and the rights straight into the auth service, with no sign-in. The whole
    // map is replaced, so an earlier grant does not linger, and a test may call this between two
    // writes to change the rights under a live controller.
    void grant(const SitePermissions& perms, std::optional<QString> orgId = QStringLiteral("org-1")) {
        AppUser user;
        user.id = QStringLiteral("u-manager");
        user.email = QStringLiteral("manager@x.test");
        user.orgId = orgId;
        auth_->user = user;
        auth_->permissionsBySite = perms;
    }
    // Rows on the server, and in the mirror too unless told otherwise.
    template <class R>
    void serve(const QList<R>& rows, bool inMirror = true) {
        // Rows are added to what the table already holds, so a test can serve more on top of those
        // from SetUp().
        auto& table = remote_->rows[tableOf<R>()];
        for (const auto& r : rows) table.append(backendRow(r));
        if (inMirror) RemoteAuthoritative().mirror(rows);
    }
    template <class R>
    void mirrorOnly(const QList<R>& rows) {
        // These rows stay unknown to the server: they stand for what the device held while offline
        // or has yet to send.
        RemoteAuthoritative().mirror(rows);
    }
    void loaded() { testing::awaited(c_->load()); }
    template <class T>
    T await(QFuture<T> f) {
        return testing::awaitResult(f);
    }
    // The record holds attempts, refused and failed ones among them, in the order they were made.
    // A row found here is therefore one that was tried, not one the server took.
    QList<QJsonObject> sent(const QString& table) const {
        QList<QJsonObject> out;
        for (const auto& [t, row] : remote_->upserts) {
            if (t == table) out.append(row);
        }
        return out;
    }
    // Looks in the mirror and not in the controller's list, so a test can tell what was stored
    // from what is shown.
    std::optional<SiteFactors> heldFactors(const QString& id) {
        for (const auto& f : AppRepository::instance().getLocal<SiteFactors>()) {
            if (f.id == id) return f;
        }
        return std::nullopt;
    }
    // Reads the mirror as well; an empty answer shows that a refused site was not stored.
    std::optional<Site> heldSite(const QString& id) {
        for (const auto& s : AppRepository::instance().getLocal<Site>()) {
            if (s.id == id) return s;
        }
        return std::nullopt;
    }
};

// ---- loading ------------------------------------------------------------------

TEST_F(SitesControllerTest, AFirstLoadOfflineShowsTheMirrorAndSaysSo) {
    mirrorOnly(QList<SiteFactors>{factorsRow("f-1", QDate(2026, 7, 1), 200)});
    remote_->failReads = true;
    // The future is left unawaited at first: the mirror read is done by the time load() returns,
    // so the two pits are there before the failing server read is heard of.
    auto future = c_->load();
    EXPECT_FALSE(c_->busy()) << "busy ends with the mirror read";
    EXPECT_EQ(idsOf(c_->sites()), (QStringList{kNorth, kSouth}));
    testing::awaited(future);
    EXPECT_EQ(c_->error(), SitesController::kLoadFailed);
    EXPECT_EQ(idsOf(c_->factors()), QStringList{"f-1"});
    EXPECT_FALSE(c_->busy());
}

// Rights are the same in both cases and the organisation id alone differs. The tank count is
// exact, 1 or 0, while the sites are asked for either way.
TEST_F(SitesControllerTest, TanksAreAskedOfTheServerOnlyWithAnOrganisation) {
    struct Case {
        const char* name;
        std::optional<QString> orgId;
        int tankReads;
    };
    const Case cases[] = {{"an organisation", kOrg, 1}, {"no organisation id", std::nullopt, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        grant({{kOrgWide, {kManage}}}, k.orgId);
        // Reads are counted up across loads, so the count of the case before has to go.
        remote_->fetchesOf.clear();
        loaded();
        EXPECT_EQ(remote_->fetchesOf.value(tableOf<DieselTank>()), k.tankReads);
        EXPECT_GE(remote_->fetchesOf.value(tableOf<Site>()), 1);
        EXPECT_FALSE(c_->error().has_value());
    }
}

// The server answers with two pits and no factors, so a load that simply took its answer as the
// whole truth would drop both rows added here. The waiting upserts are what mark them as not yet
// sent.
TEST_F(SitesControllerTest, ALoadKeepsARowWhoseWriteWaitsInTheQueue) {
    const Site queued = siteRow("site-e", "EPIT", "East Pit");
    mirrorOnly(QList<Site>{queued});
    // The entry names the backend, the table and the id; these must match the row for it to count
    // as waiting.
    queue_->waiting.append(
        fakes::FakeOfflineQueue::upsertOf(testing::kTestBackendUrl, tableOf<Site>(), queued.id));
    const SiteFactors f = factorsRow("f-q", QDate(2026, 7, 1), 200);
    mirrorOnly(QList<SiteFactors>{f});
    queue_->waiting.append(fakes::FakeOfflineQueue::upsertOf(testing::kTestBackendUrl, tableOf<SiteFactors>(), f.id));
    loaded();
    EXPECT_FALSE(c_->error().has_value());
    EXPECT_TRUE(idsOf(c_->sites()).contains(queued.id));
    EXPECT_EQ(idsOf(c_->factors()), QStringList{"f-q"});
}

TEST_F(SitesControllerTest, ARealtimeChangeReReadsTheMirror) {
    test::FakeSessionControl session;
    test::FakeRealtimeSocket socket;
    PhoenixLink link{socket, scheduler_, PhoenixLink::endpointFor("http://127.0.0.1:1", "key")};
    // Registered before onInit(), which has to find the service to set up its watch.
    auto& realtime = registry_.put<RealtimeService>(
        std::make_unique<RealtimeService>(link, session, scheduler_, [this] { return now_; }));
    c_->onInit();
    testing::awaited(c_->load());
    ASSERT_TRUE(c_->realtimeWatch);
    // Put in the mirror behind the controller's back: its lists do not show the rows until
    // something makes it read again.
    mirrorOnly(QList<Site>{siteRow("site-e", "EPIT")});
    mirrorOnly(QList<SiteBreak>{{.id = "br-1", .orgId = kOrg, .siteId = kNorth}});
    // The counters are copied, raised and assigned back as a whole, since it is the assignment
    // that tells the watchers. Raising the one for site_breaks is enough to bring in the new site
    // as well as the break.
    QHash<QString, int> counters = realtime.counters();
    counters["site_breaks"] += 1;
    realtime.counters = counters;
    EXPECT_TRUE(idsOf(c_->sites()).contains("site-e"));
    EXPECT_EQ(idsOf(c_->breaks()), QStringList{"br-1"});
    c_->onClose();
    EXPECT_FALSE(c_->realtimeWatch);
    // The service was given the link, the session and the scheduler by reference. The first two
    // are locals that end with this test, before TearDown() clears the registry, so the service is
    // taken out here.
    registry_.remove<RealtimeService>({}, true);
}

// ---- saving sites ---------------------------------------------------------------

TEST_F(SitesControllerTest, ASaveAnswersWithTheWritesOutcome) {
    struct Case {
        const char* name;
        std::optional<BackendError> refusal;
        bool offline;
        bool saved;
        std::optional<QString> error;
    };
    // A save counts when the server takes it or when the queue keeps it for later. Of the
    // refusals, the duplicate key gets the controller's own sentence, and the other shows the
    // server's message as it came.
    const Case cases[] = {
        {"taken", std::nullopt, false, true, std::nullopt},
        {"kept by the queue", std::nullopt, true, true, std::nullopt},
        {"a used code", BackendError("23505", "duplicate key value", 409), false, false,
         SitesController::kDuplicateCode},
        {"another refusal", BackendError("23514", "The day start hour must be 0 to 23.", 400), false, false,
         QStringLiteral("The day start hour must be 0 to 23.")},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        loaded();
        // Both switches are set in each case, so a refusal or an outage does not carry over from
        // the one before.
        remote_->refuseWith = k.refusal;
        remote_->failSends = k.offline;
        // Each case needs an unused code: a second NEW1 would be stopped by the check on the
        // device and never reach the outcome under test.
        ++n;
        const Site fresh = siteRow(QStringLiteral("site-new-%1").arg(n), QStringLiteral("NEW%1").arg(n));
        EXPECT_EQ(await(c_->save(fresh)), k.saved);
        EXPECT_EQ(c_->error(), k.error);
        EXPECT_FALSE(c_->saving());
        EXPECT_EQ(idsOf(c_->sites()).contains(fresh.id), k.saved);
    }
}

TEST_F(SitesControllerTest, ARefusalThatComesLateAnswersFalseWithItsSentence) {
    loaded();
    // The send is held back, which keeps the save open long enough to see that it is unfinished
    // and that saving() is true.
    remote_->holdSends = true;
    auto future = c_->save(siteRow("site-e", "EPIT"));
    EXPECT_FALSE(future.isFinished()) << "the save waits for the server";
    EXPECT_TRUE(c_->saving());
    // Set while the send is waiting and before it is released, so the answer that finally comes is
    // the refusal.
    remote_->refuseWith = BackendError("23505", "duplicate key value", 409);
    remote_->releaseSend();
    EXPECT_FALSE(await(future));
    EXPECT_EQ(c_->error(), SitesController::kDuplicateCode);
    EXPECT_FALSE(c_->saving());
}

TEST_F(SitesControllerTest, AUsedCodeIsRefusedBeforeAnythingIsWritten) {
    loaded();
    remote_->failSends = true;  // offline: only this device can tell
    struct Case {
        const char* name;
        Site site;
        bool refused;
    };
    // " npit " matches NPIT once blanks and case are set aside, and belongs to another id, so it
    // is refused. South's own SPIT passes because a pit does not clash with itself, and FPIT is
    // used by none.
    const Case cases[] = {
        {"another pit's code, other case and blanks", siteRow("site-e", " npit "), true},
        {"the pit's own code", siteRow(kSouth, "SPIT"), false},
        {"a code of its own", siteRow("site-f", "FPIT"), false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        remote_->upserts.clear();
        // With sends failing, an accepted save still answers true because the queue keeps it.
        EXPECT_EQ(await(c_->save(k.site)), !k.refused);
        if (k.refused) {
            EXPECT_EQ(c_->error(), SitesController::kDuplicateCode);
            EXPECT_TRUE(remote_->upserts.isEmpty());
            EXPECT_FALSE(heldSite(k.site.id).has_value());
        } else {
            EXPECT_FALSE(c_->error().has_value());
        }
    }
}

// While one write waits for the server, another save or filing is turned down at once: it answers
// false, sends nothing and leaves the error alone.
TEST_F(SitesControllerTest, OneWriteAtATime) {
    loaded();
    remote_->holdSends = true;
    auto filing = c_->saveFactors(c_->sites().first(), localDay(2026, 7, 14), figures(200));
    ASSERT_FALSE(filing.isFinished());
    // A marker the controller would not write itself, so any change to the error by the
    // turned-down calls would show.
    c_->error = QStringLiteral("left as it was");
    const auto sends = remote_->upserts.size();
    auto save = c_->save(siteRow(kNorth, "NPIT"));
    ASSERT_TRUE(save.isFinished());
    EXPECT_FALSE(save.result());
    auto second = c_->saveFactors(c_->sites().first(), localDay(2026, 7, 15), figures(210));
    ASSERT_TRUE(second.isFinished());
    EXPECT_FALSE(second.result());
    EXPECT_EQ(remote_->upserts.size(), sends);
    EXPECT_EQ(c_->error(), QStringLiteral("left as it was"));
    // The hold is lifted before the waiting send is let go, so that a send following it would not
    // be held in turn.
    remote_->holdSends = false;
    remote_->releaseSend();
    EXPECT_TRUE(await(filing));
}

TEST_F(SitesControllerTest, RetireThenReinstateDifferOnlyInTheFlag) {
    loaded();
    const Site north = c_->sites().first();
    // Both calls start from the same copy of the pit, so the two rows sent can differ only by what
    // setActive() changes.
    EXPECT_TRUE(await(c_->setActive(north, false)));
    EXPECT_TRUE(await(c_->setActive(north, true)));
    const auto rows = sent(tableOf<Site>());
    ASSERT_EQ(rows.size(), 2);
    const auto& adapter = brick::supabaseMappings().get<Site>();
    Site retired = adapter.fromSupabase(rows[0]);
    Site reinstated = adapter.fromSupabase(rows[1]);
    EXPECT_FALSE(retired.isActive);
    EXPECT_TRUE(reinstated.isActive);
    // The flag and the primary key are made equal first; the comparison then covers the remaining
    // fields and fails if retiring loses or alters one.
    retired.isActive = true;
    retired.primaryKey = reinstated.primaryKey;
    EXPECT_EQ(retired, reinstated);
    // The same check on the copy itself: with the flag put back, it must equal the site it came
    // from, primary key included.
    Site copy = SitesController::_copyWith(north, false);
    copy.isActive = true;
    EXPECT_EQ(copy, north);
}

// ---- rights ---------------------------------------------------------------------

TEST_F(SitesControllerTest, EveryWriteChecksSiteManageWhereItActs) {
    enum class Op { newSite, existingSite, factors };
    struct Case {
        const char* name;
        SitePermissions perms;
        Op op;
        std::optional<QString> refusal;
    };
    // Rights are kept by site, with kOrgWide as the key for the whole organisation.
    const SitePermissions orgWide{{kOrgWide, {kManage}}};
    const SitePermissions otherPit{{kSouth, {kManage}}};
    // This user has an entry for the organisation but with another right in it, so having an entry
    // is not enough: the right itself has to be there.
    const SitePermissions none{{kOrgWide, {QStringLiteral("site.read")}}};
    // A new site has no pit of its own yet, so it needs the right for the organisation, and
    // South's manager is refused it. An existing site and its factors ask for the right at that
    // pit. Each kind of write has its own sentence of refusal.
    const Case cases[] = {
        {"organisation manager, new site", orgWide, Op::newSite, std::nullopt},
        {"organisation manager, existing site", orgWide, Op::existingSite, std::nullopt},
        {"organisation manager, factors", orgWide, Op::factors, std::nullopt},
        {"other pit's manager, new site", otherPit, Op::newSite, SitesController::kNeedsOrgManage},
        {"other pit's manager, existing site", otherPit, Op::existingSite, SitesController::kNeedsSiteManage},
        {"other pit's manager, factors", otherPit, Op::factors, SitesController::kNeedsFactorsManage},
        {"no right, new site", none, Op::newSite, SitesController::kNeedsOrgManage},
        {"no right, existing site", none, Op::existingSite, SitesController::kNeedsSiteManage},
        {"no right, factors", none, Op::factors, SitesController::kNeedsFactorsManage},
    };
    loaded();
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        grant(k.perms);
        remote_->upserts.clear();
        const Site north = c_->sites().first();
        QFuture<bool> done;
        switch (k.op) {
            case Op::newSite:
                // Gives the new site an id and a code no earlier case has used: X1, X3 and X5.
                ++n;
                done = c_->save(siteRow(QStringLiteral("site-x%1").arg(n), QStringLiteral("X%1").arg(n)));
                break;
            case Op::existingSite: done = c_->save(north); break;
            // The counter also moves the day on, so the three factor cases use 3, 5 and 7 July and
            // none files again over another's day.
            case Op::factors: done = c_->saveFactors(north, localDay(2026, 7, 1 + ++n), figures(200)); break;
        }
        EXPECT_EQ(await(done), !k.refusal);
        EXPECT_EQ(c_->error(), k.refusal);
        // A refused write must leave no attempt at all, while an allowed one must leave at least
        // one.
        EXPECT_EQ(remote_->upserts.isEmpty(), k.refusal.has_value());
    }
    // A right at South alone does not make its holder a manager of the organisation, and does not
    // reach North.
    grant(otherPit);
    EXPECT_FALSE(c_->canManage());
    EXPECT_FALSE(c_->canManageAt(kNorth));
    EXPECT_TRUE(c_->canManageAt(kSouth));
}

// ---- the list -------------------------------------------------------------------

TEST_F(SitesControllerTest, SearchAndOrder) {
    // The list is set directly, without a load, in an order that matches none of the results
    // expected.
    c_->sites = QList<Site>{siteRow("1", "b2", "Knoll"), siteRow("2", "B1", "Hill"), siteRow("3", "a3", "Dale"),
                            siteRow("4", "KN4", "Ridge")};
    struct Case {
        const char* search;
        QStringList codes;
    };
    // Codes sort with case counted, so capitals come before small letters: B1, KN4, a3, b2. The
    // search is trimmed and ignores case, and it looks in both code and name: "  KN " finds KN4 by
    // its code and b2 by its name, Knoll. Blanks alone filter nothing.
    const Case cases[] = {
        {"", {"B1", "KN4", "a3", "b2"}},
        {"   ", {"B1", "KN4", "a3", "b2"}},
        {"  KN ", {"KN4", "b2"}},
        {"dale", {"a3"}},
        {"zz", {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.search);
        c_->search = QString::fromLatin1(k.search);
        QStringList codes;
        for (const auto& s : c_->visible()) codes << s.code;
        EXPECT_EQ(codes, k.codes);
    }
}

// ---- openers --------------------------------------------------------------------

TEST_F(SitesControllerTest, ClosingTheEditorGoesBackWhereItCameFrom) {
    const Site north = siteRow(kNorth, "NPIT");
    // The place to return to is remembered when the editor opens. Here it is the diesel
    // destination, and the last argument is the part of the form to bring into focus.
    c_->openEditor(north, NavId::diesel, QStringLiteral("tanks"));
    EXPECT_EQ(shell_->page(), ShellPage::siteEditor);
    EXPECT_EQ(c_->focus(), QStringLiteral("tanks"));
    c_->closeEditor();
    EXPECT_FALSE(c_->editing().has_value());
    EXPECT_EQ(shell_->page(), ShellPage::destination);
    EXPECT_EQ(shell_->currentDestination(), NavId::diesel);

    // With no destination but the fourth argument true, the editor counts as opened from the
    // site's detail page and goes back there.
    c_->openEditor(north, std::nullopt, std::nullopt, true);
    c_->closeEditor();
    EXPECT_EQ(shell_->page(), ShellPage::siteDetail);

    // Opened without a site, for a new one, editing() stays empty although the editor is open.
    // With no origin given, closing leads to the list of sites.
    c_->openEditor(std::nullopt);
    EXPECT_FALSE(c_->editing().has_value());
    c_->closeEditor();
    EXPECT_EQ(shell_->page(), ShellPage::sites);
}

TEST_F(SitesControllerTest, OpeningTheFactorsAndTheDetail) {
    // Registered first because openDetail() hands the site over to this controller.
    auto& detail = registry_.put<SiteDetailController>(
        std::make_unique<SiteDetailController>([this] { return now_; }, &registry_));
    const Site north = siteRow(kNorth, "NPIT");
    c_->openFactors(north);
    EXPECT_EQ(c_->factorsSite()->id, kNorth);
    // The month shown first is that of the clock, cut back to its first day: 14 July gives 1 July.
    EXPECT_EQ(c_->factorsMonth(), QDate(2026, 7, 1));
    c_->openDetail(north);
    EXPECT_EQ(detail.siteId(), kNorth);
    EXPECT_EQ(shell_->page(), ShellPage::siteDetail);
}

// ---- registration ---------------------------------------------------------------

TEST_F(SitesControllerTest, TheBindingRegistersLazilyAndKeepsARegisteredOne) {
    {
        // The first round runs in a scope of its own and closes it, so that what follows starts
        // after the page's bindings have ended.
        BindingScope scope(registry_);
        SitesBinding().dependencies(scope);
        EXPECT_TRUE(registry_.isRegistered<SitesController>());
        auto& sites = registry_.find<SitesController>();
        EXPECT_TRUE(sites.initialised()) << "started at its first look-up";
        EXPECT_TRUE(registry_.find<SiteDetailController>().siteId() == std::nullopt);
        scope.close();
    }
    // The address of this controller is the yardstick below: neither a second binding nor another
    // ensure() may put a new one in its place, or those holding this reference would be left
    // behind.
    auto& made = SitesController::ensure(registry_);
    EXPECT_TRUE(made.initialised());
    BindingScope again(registry_);
    SitesBinding().dependencies(again);
    EXPECT_EQ(&registry_.find<SitesController>(), &made);
    EXPECT_EQ(&SitesController::ensure(registry_), &made);
    again.close();
}

// ---- monthly factors ------------------------------------------------------------

TEST(SitesFactorsEnding, TheReasonNamesWhatChanged) {
    // No repository is needed, since endedFactors() works on the rows it is given, but the zone
    // still matters for the end date.
    FixedTz tz{"Africa/Johannesburg"};
    struct Case {
        std::optional<double> before, after;
        QDate day;
        const char* reason;
    };
    // The rate is named only when it changed, with "none" for a missing one; two equal rates, or
    // two missing, give the general sentence. Days carry no leading zero but months do. Numbers
    // are written with as many digits as it takes to read back the same double, which the last
    // case shows with 0.30000000000000004.
    const Case cases[] = {
        {200, 212.5, QDate(2026, 7, 3), "Rate 200 to 212.5 BCM/h from 3/07/2026"},
        {std::nullopt, 212.5, QDate(2026, 7, 3), "Rate none to 212.5 BCM/h from 3/07/2026"},
        {200, std::nullopt, QDate(2026, 7, 3), "Rate 200 to none BCM/h from 3/07/2026"},
        {std::nullopt, 180, QDate(2026, 8, 1), "Rate none to 180 BCM/h from 1/08/2026"},
        {200, 200, QDate(2026, 7, 14), "Figures changed from 14/07/2026"},
        {std::nullopt, std::nullopt, QDate(2026, 12, 25), "Figures changed from 25/12/2026"},
        {0.1, 0.30000000000000004, QDate(2026, 7, 3), "Rate 0.1 to 0.30000000000000004 BCM/h from 3/07/2026"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.reason);
        SiteFactors inForce = factorsRow("f-old", QDate(2026, 5, 1), k.before);
        // Given a value so that the check below can show that ending the row clears it.
        inForce.productiveHours = 18;
        SiteFactors next = factorsRow("f-new", k.day, k.after);
        // The day goes in as 15:30, and the end date must still come out as midnight of that day.
        const SiteFactors ended = SitesController::endedFactors(inForce, QDateTime(k.day, QTime(15, 30)), next);
        EXPECT_EQ(ended.endReason, QString::fromLatin1(k.reason));
        EXPECT_EQ(ended.id, "f-old");
        EXPECT_EQ(ended.bcmPerHour, k.before);
        EXPECT_FALSE(ended.productiveHours.has_value());
        // A calendar day, not an instant in UTC: the backend's date column
        // must hold the day itself.
        ASSERT_TRUE(ended.endDate.has_value());
        EXPECT_TRUE(ended.endDate->isLocal());
        EXPECT_EQ(ended.endDate->date(), k.day);
        EXPECT_EQ(ended.endDate->time(), QTime(0, 0));
    }
    // A row that had only its month now names its start day.
    SiteFactors periodOnly = factorsRow("f-p", QDate(2026, 6, 1), 200);
    periodOnly.effectiveFrom = std::nullopt;
    const auto ended = SitesController::endedFactors(periodOnly, localDay(2026, 7, 3), periodOnly);
    EXPECT_EQ(ended.effectiveFrom, Instant::localMidnight(QDate(2026, 6, 1)));
}

// Adds one row for each pit. North has f-jul, in force from 1 July at 200; South has f-south from
// 1 June, a month in which North has no row, so a look-up that mixed up the pits would show.
class SitesFactorsTest : public SitesControllerTest {
protected:
    void SetUp() override {
        // The base set-up comes first, as it configures the repository that serve() writes to; the
        // load comes after the rows, so the controller holds them before a test files anything.
        SitesControllerTest::SetUp();
        serve(QList<SiteFactors>{factorsRow("f-jul", QDate(2026, 7, 1), 200),
                                 factorsRow("f-south", QDate(2026, 6, 1), 150, kSouth)});
        loaded();
        north_ = c_->sites().first();
        ASSERT_EQ(north_.id, kNorth);
    }
    Site north_;
};

TEST_F(SitesFactorsTest, FilingFromADay) {
    // A filing sends one row, or two when a row in force has to be ended. insertOnly tells a new
    // row from one that overwrites the row already starting that day.
    struct Case {
        const char* name;
        std::optional<SiteFactors> extra;  // another row held before filing
        QDate day;
        std::optional<double> rate;
        int sends;
        bool insertOnly;
        std::optional<QString> endReason;  // of f-jul after the filing
    };
    // In force from 10 to 20 June and ended with a reason, which a later filing must leave as it
    // is.
    SiteFactors endedJun = factorsRow("f-jun", QDate(2026, 6, 10), 190);
    endedJun.endDate = Instant::localMidnight(QDate(2026, 6, 20));
    endedJun.endReason = QStringLiteral("Figures changed from 20/06/2026");
    // 1 July is the day f-jul itself starts, so that row is overwritten and none is ended. From 3,
    // 4 or 14 July, f-jul is in force and gets its ending. On 2 May no row has started yet. On 25
    // June the latest row to have started is f-jun, which already has an end, so the new row goes
    // alone.
    const Case cases[] = {
        {"a re-filed day", std::nullopt, QDate(2026, 7, 1), 230, 1, false, std::nullopt},
        {"an unchanged rate", std::nullopt, QDate(2026, 7, 14), 200, 2, true,
         QStringLiteral("Figures changed from 14/07/2026")},
        {"a rate changed", std::nullopt, QDate(2026, 7, 3), 212.5, 2, true,
         QStringLiteral("Rate 200 to 212.5 BCM/h from 3/07/2026")},
        {"a rate cleared", std::nullopt, QDate(2026, 7, 4), std::nullopt, 2, true,
         QStringLiteral("Rate 200 to none BCM/h from 4/07/2026")},
        {"a day earlier than every row", std::nullopt, QDate(2026, 5, 2), 180, 1, true, std::nullopt},
        {"a row in force already ended", endedJun, QDate(2026, 6, 25), 180, 1, true, std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The fixture is taken down and built again for each case, so that one filing does not
        // become the row in force for the next. The repository must be closed before its directory
        // is replaced, and the new remote must be there before SetUp() hands it over.
        TearDown();
        dir_ = std::make_unique<QTemporaryDir>();  // a mirror of its own
        remote_ = std::make_shared<fakes::FakeRemoteProvider>();
        SetUp();
        if (k.extra) {
            serve(QList<SiteFactors>{*k.extra});
            // serve() reaches the server and the mirror but not the controller's list, which this
            // brings up to date.
            c_->_reloadFactors();
        }
        // Both records are cleared together, because they are read side by side below: the first
        // mode belongs to the first row sent.
        remote_->upserts.clear();
        remote_->modes.clear();
        ASSERT_TRUE(await(c_->saveFactors(north_, QDateTime(k.day, QTime(13, 0)), figures(k.rate))));
        EXPECT_FALSE(c_->error().has_value());
        ASSERT_EQ(remote_->upserts.size(), k.sends);
        // The new row goes first.
        EXPECT_EQ(remote_->modes.first(), k.insertOnly ? WriteMode::insertOnly : WriteMode::upsert);
        const QJsonObject fresh = remote_->upserts.first().second;
        // A filing over the same day keeps the id, so it replaces the row instead of adding
        // another for that day.
        if (!k.insertOnly) {
            EXPECT_EQ(fresh.value("id").toString(), "f-jul");
        }
        // The filing sends no value for the productive hours: the column is either left out or
        // null.
        EXPECT_TRUE(!fresh.contains("productive_hours") || fresh.value("productive_hours").isNull());
        const auto jul = heldFactors("f-jul");
        ASSERT_TRUE(jul.has_value());
        EXPECT_EQ(jul->endReason, k.endReason);
        if (k.extra) {
            // The row that was already ended keeps its first reason.
            EXPECT_EQ(heldFactors(k.extra->id)->endReason, k.extra->endReason);
        }
        // The new row, as the mirror and the list hold it.
        const QString newId = fresh.value("id").toString();
        const auto filed = heldFactors(newId);
        ASSERT_TRUE(filed.has_value());
        EXPECT_EQ(filed->bcmPerHour, k.rate);
        EXPECT_EQ(filed->source, FactorSource::custom);
        // Filed at 13:00, the row still starts at midnight of the day.
        EXPECT_EQ(filed->startsOn(), Instant::localMidnight(k.day));
        // The period is the first of the filed day's month, so 14 July is filed under 1 July.
        EXPECT_EQ(filed->period.toLocal().date(), QDate(k.day.year(), k.day.month(), 1));
        EXPECT_FALSE(filed->endDate.has_value());
        EXPECT_TRUE(idsOf(c_->factors()).contains(newId));
        if (k.endReason) {
            // Written as a day, without a zone.
            const QString end = remote_->upserts[1].second.value("end_date").toString();
            // For 3 July the text must begin with 2026-07-03. Local midnight written in UTC would
            // be 22:00 on 2 July, and a date column would then hold the day before.
            EXPECT_TRUE(end.startsWith(k.day.toString(Qt::ISODate))) << end.toStdString();
            EXPECT_FALSE(end.endsWith('Z')) << end.toStdString();
        }
    }
}

// The row in force has a density of 1.4, so 1.5 shows that the default is used and not the figure
// of the earlier row.
TEST_F(SitesFactorsTest, WithoutADensityTheFilingStoresOneAndAHalf) {
    ASSERT_TRUE(await(c_->saveFactors(north_, localDay(2026, 7, 14), figures(200, std::nullopt))));
    const auto filed = heldFactors(remote_->upserts.first().second.value("id").toString());
    ASSERT_TRUE(filed.has_value());
    EXPECT_DOUBLE_EQ(filed->coalDensity, 1.5);
}

TEST_F(SitesFactorsTest, OfflineBothRowsAreHeldAndTheFilingCounts) {
    remote_->failSends = true;
    EXPECT_TRUE(await(c_->saveFactors(north_, localDay(2026, 7, 14), figures(210))));
    EXPECT_FALSE(c_->error().has_value());
    EXPECT_EQ(remote_->upserts.size(), 2);
    // The two rows from the set-up and the new one: the filing is shown although neither send got
    // through.
    EXPECT_EQ(c_->factors().size(), 3);
    EXPECT_EQ(heldFactors("f-jul")->endReason, QStringLiteral("Rate 200 to 210 BCM/h from 14/07/2026"));
}

// The new row is sent before the ending so that a refusal stops the filing there. In the other
// order, a refusal would leave the pit with its old row ended and none to follow it.
TEST_F(SitesFactorsTest, ARefusedNewRowLeavesTheRowInForceAsItWas) {
    struct Case {
        const char* name;
        BackendError refusal;
        QString error;
    };
    const Case cases[] = {
        {"a day already filed", BackendError("23505", "duplicate key", 409), SitesController::kDuplicateFactors},
        {"a right", BackendError("42501", "new row violates row-level security policy", 403),
         QStringLiteral("new row violates row-level security policy")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Cleared for each case, as the count below has to be of this filing alone. Both cases use
        // the same day, since the refused row is not kept.
        remote_->upserts.clear();
        remote_->refuseWith = k.refusal;
        EXPECT_FALSE(await(c_->saveFactors(north_, localDay(2026, 7, 14), figures(210))));
        EXPECT_EQ(c_->error(), k.error);
        EXPECT_EQ(remote_->upserts.size(), 1) << "the ending is never sent";
        EXPECT_FALSE(heldFactors("f-jul")->endDate.has_value());
        EXPECT_FALSE(c_->saving());
    }
}

TEST_F(SitesFactorsTest, AnEndingThatFailsAfterTheNewRowSaysSo) {
    int sends = 0;
    remote_->onSend = [&] {
        // The first send is the new row and goes through; the refusal is put in place as the
        // second, the ending, goes out.
        if (++sends == 2) remote_->refuseWith = BackendError("42501", "permission denied for table site_factors", 403);
    };
    EXPECT_FALSE(await(c_->saveFactors(north_, localDay(2026, 7, 14), figures(210))));
    // The answer is false although the new row is in, so the error joins a sentence about the
    // ending to the server's own message.
    EXPECT_EQ(c_->error(), SitesController::kEndingNotWritten + QStringLiteral("permission denied for table site_factors"));
    EXPECT_EQ(c_->factors().size(), 3) << "the new figures are filed";
}

TEST_F(SitesFactorsTest, MonthsAndLookups) {
    // Two rows in one month, so that the tests below can tell a list of months from a list of
    // rows.
    serve(QList<SiteFactors>{factorsRow("f-may", QDate(2026, 5, 4), 190), factorsRow("f-may2", QDate(2026, 5, 20), 195)});
    c_->_reloadFactors();
    // Newest month first, with May once although two rows fall in it. June is absent, as the row
    // starting there is South's.
    EXPECT_EQ(c_->monthsFor(kNorth), (QList<QDate>{QDate(2026, 7, 1), QDate(2026, 5, 1)}));
    EXPECT_EQ(c_->monthsFor("site-x"), QList<QDate>{});
    // Both May rows have started by the 28th, and the later start wins.
    EXPECT_EQ(c_->factorsAt(kNorth, localDay(2026, 5, 28))->id, "f-may2");
    // A row does not reach past its own month here, so June has none. defaultsFor() and
    // effectiveAt() fall back to the latest earlier row instead, and the second marks it as
    // carried.
    EXPECT_FALSE(c_->factorsAt(kNorth, localDay(2026, 6, 10)).has_value());
    EXPECT_EQ(c_->defaultsFor(kNorth, localDay(2026, 6, 10))->id, "f-may2");
    const auto june = c_->effectiveAt(kNorth, localDay(2026, 6, 10));
    ASSERT_TRUE(june.has_value());
    EXPECT_EQ(june->factors.id, "f-may2");
    EXPECT_TRUE(june->carried);
    // The history runs by start day, oldest first, the opposite of the list of months.
    EXPECT_EQ(idsOf(c_->factorsHistory(kNorth)), (QStringList{"f-may", "f-may2", "f-jul"}));
}

TEST_F(SitesFactorsTest, LoadingUnitsOnTheFleetRegister) {
    struct Case {
        const char* name;
        QList<Machine> fleet;
        std::optional<double> average;
        int count;
    };
    // A unit without a usable rate is counted but left out of the average: 200 and 0 give 200 over
    // two units. With 200 and 300 the average is 250. The retired loader counts in neither figure,
    // and a truck or another pit's excavator is no loading unit of North. With no units the
    // average is empty, not zero.
    const Case cases[] = {
        {"two excavators, one rated, a retired loader",
         {machineRow("ex1", MachineClass::excavator, 200), machineRow("ex2", MachineClass::excavator, 0),
          machineRow("fel1", MachineClass::fel, 300, true)},
         200, 2},
        {"a loader and an excavator rated",
         {machineRow("ex1", MachineClass::excavator, 200), machineRow("fel1", MachineClass::fel, 300)}, 250, 2},
        {"no loading unit", {machineRow("dt1", MachineClass::adt, 50), machineRow("ex9", MachineClass::excavator, 400, false, kSouth)},
         std::nullopt, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The fleet is set directly, so no load is needed and each case replaces the one before.
        c_->machines = k.fleet;
        const auto [average, count] = c_->excavatorFleet(kNorth);
        EXPECT_EQ(average, k.average);
        EXPECT_EQ(count, k.count);
    }
}

}  // namespace
}  // namespace qrd::test::sites_controller_test
