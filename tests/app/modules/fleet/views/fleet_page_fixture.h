/*
 * Builds the ground the fleet page tests stand on: sample sites and machines, a test fixture that
 * wires the fleet controller to fakes, and a template that puts one page over it in a window.
 * SetUp configures the repository first, then registers the shell and auth services, grants an
 * organisation-wide right, makes the controller and fills it. The same rows go to the local mirror
 * and to the controller, so pages and writes start from equal data. Teardown runs the other way,
 * window first, then controller, registry and repository, because each holds pointers or
 * references to the next.
 */
#pragma once
// The fleet pages' view tests: the fleet controller over the test repository
// and a backend in memory, holding two pits (NPIT, SPIT) and a small fleet
// as a load leaves it, with a shell and an auth service whose rights each
// test may change. Pages sit in a shown window in the program's theme.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>
#include <QTemporaryDir>

#include "app/core/preferences.h"
#include "app/core/reactive/registry.h"
#include "app/data/app_repository.h"
#include "app/data/remote_authoritative.h"
#include "app/data/services/auth_service.h"
#include "app/modules/fleet/controllers/fleet_controller.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "fakes/fake_http_client.h"
#include "fakes/fake_offline_queue.h"
#include "fakes/fake_remote_provider.h"
#include "fakes/fake_scheduler.h"
#include "fakes/fake_shell_ports.h"
#include "support/fixed_tz.h"
#include "support/test_repository.h"
#include "support/themed_window.h"

namespace qrd::test::fleet_pages {

inline const QString kOrg = QStringLiteral("org-1");
inline const QString kNorth = QStringLiteral("site-n");
inline const QString kSouth = QStringLiteral("site-s");
inline const QString kManage = QStringLiteral("masterdata.manage");

// Makes an active site whose day starts at 6 with shifts of 12 hours, so two shifts fill a day.
inline Site siteRow(const QString& id, const QString& code, const QString& name) {
    Site s;
    s.id = id;
    s.orgId = kOrg;
    s.code = code;
    s.name = name;
    s.dayStartHour = 6;
    s.shiftHours = 12;
    s.isActive = true;
    return s;
}

// Makes an active, available truck priced by capacity, 35 m3 at a load factor of 0.9. Callers
// wanting another method change bcmMethod themselves; passing another class alters only the class.
inline Machine machineRow(const QString& id, const QString& fleetNo, MachineClass kind = MachineClass::adt,
                          const QString& siteId = kNorth) {
    Machine m;
    m.id = id;
    m.orgId = kOrg;
    m.siteId = siteId;
    m.fleetNo = fleetNo;
    m.machineClass = kind;
    m.bcmMethod = BcmMethod::truck_capacity;
    m.capacityM3 = 35;
    m.loadFactor = 0.9;
    m.status = MachineStatus::available;
    m.active = true;
    m.make = QStringLiteral("Bell");
    m.model = QStringLiteral("B60E");
    return m;
}

// Two excavators, three trucks (one inactive and down), a dozer and a
// generator, over both pits.
inline QList<Machine> fleet() {
    Machine ex = machineRow("ex1", "NPIT-EX01", MachineClass::excavator);
    ex.bcmMethod = BcmMethod::bucket_factor;
    // The truck figures from machineRow are cleared so that the bucket size and factor are the
    // only volume figures this machine carries.
    ex.capacityM3.reset();
    ex.loadFactor.reset();
    ex.bucketSizeM3 = 6;
    ex.bucketFactor = 0.85;
    ex.make = QStringLiteral("Liebherr");
    ex.model = QStringLiteral("R9400");
    ex.contractor = QStringLiteral("Kestrel Plant");
    // 23:30 UTC is 01:30 the next day at UTC+2, so a page that formatted the date in UTC would
    // show the 6th and be caught.
    ex.createdAt = Instant::utc(2026, 3, 6, 23, 30);  // the 7th in Johannesburg
    Machine ex2 = machineRow("ex2", "SPIT-EX01", MachineClass::excavator, kSouth);
    ex2.bcmMethod = BcmMethod::bucket_factor;
    ex2.capacityM3.reset();
    ex2.loadFactor.reset();
    // A factor without a bucket size, for the case where half of the rule is unknown and the cell
    // reads "-- m3 x 0.85".
    ex2.bucketFactor = 0.85;
    ex2.make = QStringLiteral("Liebherr");
    ex2.model = std::nullopt;
    Machine ad = machineRow("ad1", "NPIT-AD01");
    Machine ad2 = machineRow("ad2", "NPIT-AD02");
    // Inactive and down at once, so tests can tell the active flag from the status: the first
    // hides the second in the status chip.
    ad2.active = false;
    ad2.status = MachineStatus::down;
    Machine sad = machineRow("sad1", "SPIT-AD01", MachineClass::adt, kSouth);
    sad.status = MachineStatus::in_use;
    Machine dz = machineRow("dz1", "NPIT-DZ01", MachineClass::dozer);
    dz.bcmMethod = BcmMethod::hourly_rate;
    dz.hourlyCubeRate = 300;
    dz.make = QStringLiteral("Caterpillar");
    dz.model = QStringLiteral("D10T");
    Machine gen = machineRow("gen1", "NPIT-GEN1", MachineClass::other);
    gen.bcmMethod = BcmMethod::none;
    // The spaces around the word are deliberate input: a free text as someone might type it.
    gen.otherType = QStringLiteral("  Generator ");
    gen.make = std::nullopt;
    gen.model = std::nullopt;
    return {ex, ex2, ad, ad2, sad, dz, gen};
}

class FleetPageTest : public ::testing::Test {
public:
    // Declared first, so the zone is set before now_ below is built as a local time, and is
    // restored last.
    FixedTz tz_{"Africa/Johannesburg"};
    QTemporaryDir dir_;
    std::shared_ptr<fakes::FakeRemoteProvider> remote_ = std::make_shared<fakes::FakeRemoteProvider>();
    fakes::FakeOfflineQueue* queue_ = nullptr;
    Registry registry_;
    FakeScheduler scheduler_;
    fakes::FakeHttpClient http_;
    MemoryPreferences prefs_;
    test::FakePermissions shellRights_{{QStringLiteral("logsheet.capture"), QStringLiteral("site.read")}};
    ShellController* shell_ = nullptr;
    AuthService* auth_ = nullptr;
    QDateTime now_ = QDateTime(QDate(2026, 7, 14), QTime(10, 0));
    std::unique_ptr<FleetController> c_;

    // The order matters: the repository has to be configured before the controller that works over
    // it, and fill needs both the open mirror and c_.
    void SetUp() override {
        RepositorySetup s = testing::testRepositorySetup(dir_.path(), remote_);
        s.makeQueue = testing::fakeQueueInto(queue_);
        AppRepository::configure(s);
        ShellPorts ports;
        ports.scheduler = &scheduler_;
        // The clock reads now_ on each call instead of copying it, so a test can move the time by
        // assigning the member.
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
        c_ = std::make_unique<FleetController>(&registry_, [this] { return now_; }, &scheduler_);
        // Runs last because it writes to c_ directly. A test that wants other machines calls fill
        // again.
        fill(fleet());
    }
    // The controller holds a pointer to the registry, so it goes before the registry is cleared,
    // and the repository closes after both.
    void TearDown() override {
        c_.reset();
        registry_.clear();
        AppRepository::close();
    }

    // The machines in the mirror and the controller, as a load leaves them.
    void fill(const QList<Machine>& machines) {
        const QList<Site> sites{siteRow(kNorth, "NPIT", "North Pit"), siteRow(kSouth, "SPIT", "South Pit")};
        RemoteAuthoritative().mirror(sites);
        RemoteAuthoritative().mirror(machines);
        c_->sites = sites;
        c_->machines = machines;
        // Marks the load as finished; a page over an empty list with busy set shows its skeleton
        // instead.
        c_->busy = false;
    }
    // Replaces the user and all rights at once. The flat set is the union over the sites, so a
    // right held only at North Pit is in permissions too, while permissionsBySite still tells
    // where it holds.
    void grant(const SitePermissions& perms) {
        AppUser user;
        user.id = QStringLiteral("u-admin");
        user.email = QStringLiteral("admin@x.test");
        user.orgId = kOrg;
        auth_->user = user;
        auth_->permissionsBySite = perms;
        QSet<QString> all;
        for (const auto& codes : perms) all.unite(codes);
        auth_->permissions = all;
    }
    // Looks in a fresh fleet(), not in the controller, so it gives the machine as first made
    // whatever a test has changed since; an unknown id gives nullopt.
    std::optional<Machine> machine(const QString& id) const {
        for (const Machine& m : fleet())
            if (m.id == id) return m;
        return std::nullopt;
    }
    // Handling one event can post another, so several passes are made; the fixed count keeps a
    // repeating event from holding the test for ever.
    static void settle() {
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
    }
};

// A fleet page of one kind over the fixture, in a themed window that goes
// before the fixture's registry and mirror do.
template <class View>
class FleetPageOn : public FleetPageTest {
protected:
    std::unique_ptr<ThemedWindow> window_;
    // Not owned here: the window is its parent and deletes it, so the pointer is stale after
    // window_.reset() until showPage sets it again.
    View* page_ = nullptr;

    // The page made in a new window of that size and look, shown and drawn.
    View& showPage(QSize size, Brightness b) {
        // Assigning a new window destroys the earlier one with its page, so a test may open a page
        // several times.
        window_ = std::make_unique<ThemedWindow>(size, b);
        page_ = new View(*c_, auth_, &window_->window);
        page_->resize(size);
        page_->show();
        redraw();
        return *page_;
    }
    // The page refers to the controller, so the window has to go before the base class resets c_.
    void TearDown() override {
        window_.reset();
        FleetPageTest::TearDown();
    }
    // A page type that cannot be drawn at some moment overrides this, and redraw then only handles
    // events.
    virtual bool drawable() const { return true; }
    // The first settle delivers pending changes to the page, renderNow draws them at once, and the
    // second lets the resulting layout and paint events run.
    void redraw() {
        settle();
        if (page_ && drawable()) page_->renderNow();
        settle();
    }
};

}  // namespace qrd::test::fleet_pages
