#pragma once
// The tracker controller's test bench: a mirror in a temporary folder behind
// a store whose server the test plays, a request queue the test fills, the
// shell on a clock the test sets, a session with rights by site, the tray's
// quit guards and a discard question the test answers.
#include "app/modules/tracker/controllers/tracker_controller.h"

#include <gtest/gtest.h>

#include <QPromise>
#include <QTemporaryDir>

#include "app/core/preferences.h"
#include "app/data/app_repository.h"
#include "app/data/remote_authoritative.h"
#include "app/data/services/auth_service.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "app/platform/tray_service.h"
#include "fakes/fake_http_client.h"
#include "fakes/fake_offline_queue.h"
#include "fakes/fake_scheduler.h"
#include "fakes/fake_shell_ports.h"
#include "fakes/fake_tracker_store.h"
#include "fakes/fake_tray.h"
#include "fakes/fake_window.h"
#include "support/fixed_tz.h"
#include "support/test_repository.h"
#include "support/wait_for.h"
#include "tests/app/modules/tracker/tracker_records.h"

namespace qrd::test {

// The discard question as a test answers it: at once, or held until told.
class FakeTrackerDialogs final : public TrackerDialogs {
public:
    QList<DiscardQuestion> asked;
    bool answer = false;
    bool hold = false;
    std::shared_ptr<QPromise<bool>> held;

    QFuture<bool> confirmDiscard(const DiscardQuestion& question) override {
        asked.append(question);
        auto p = std::make_shared<QPromise<bool>>();
        p->start();
        if (hold) {
            held = p;
        } else {
            p->addResult(answer);
            p->finish();
        }
        return p->future();
    }
    void release(bool yes) {
        held->addResult(yes);
        held->finish();
    }
};

class TrackerFixture : public ::testing::Test {
protected:
    FixedTz tz_{"Africa/Johannesburg"};
    QTemporaryDir dir_;
    fakes::FakeOfflineQueue* queue_ = nullptr;
    Registry registry_;
    FakeScheduler scheduler_;
    fakes::FakeHttpClient http_;
    MemoryPreferences prefs_;
    // Thursday 5 March 2026, 10:40: the demo's instant.
    QDateTime clockNow_ = QDateTime(QDate(2026, 3, 5), QTime(10, 40));
    ShellController* shell_ = nullptr;
    AuthService* auth_ = nullptr;
    std::shared_ptr<fakes::FakeTrackerStore> store_ = std::make_shared<fakes::FakeTrackerStore>();
    FakeTrackerDialogs dialogs_;
    bool withDialogs_ = true;

    void SetUp() override {
        RepositorySetup s = testing::testRepositorySetup(dir_.path());
        s.makeQueue = testing::fakeQueueInto(queue_);
        AppRepository::configure(s);
        ShellPorts ports;
        ports.scheduler = &scheduler_;
        ports.clock = [this] { return clockNow_; };
        ports.tickClock = false;
        ports.preferences = &prefs_;
        shell_ = &registry_.put<ShellController>(std::make_unique<ShellController>(ports));
        shell_->trackerSection = TrackerSection::plan;  // the shell opens on the month section
        AuthSetup a;
        a.backendUrl = QStringLiteral("http://backend");
        a.publicKey = QStringLiteral("key");
        a.auth = &http_;
        auth_ = &registry_.put<AuthService>(std::make_unique<AuthService>(a));
        grant({{kSouthSite, {"site.read", "plan.manage"}}, {kNorthSite, {"site.read"}}});
    }
    void TearDown() override {
        registry_.clear();
        AppRepository::close();
    }

    void grant(const QHash<QString, QSet<QString>>& bySite) {
        AppUser user;
        user.id = QStringLiteral("u-planner");
        user.email = QStringLiteral("planner@x.test");
        auth_->user = user;
        SitePermissions perms;
        for (auto it = bySite.cbegin(); it != bySite.cend(); ++it) perms.insert(it.key(), it.value());
        auth_->permissionsBySite = perms;
    }
    // Rows in the mirror (as a refresh leaves them) and on the server alike.
    template <class R>
    void held(const QList<R>& rows) {
        RemoteAuthoritative().mirror(rows);
    }
    // South Pit and North Pit with South Pit's streams, in the mirror and on the server.
    void standardSite() {
        store_->sites = {trackerSite(kSouthSite, "SPIT"), trackerSite(kNorthSite, "NPIT")};
        store_->materials = {stream(kBaseStream, " 2 Burden ", MaterialKind::waste, 1),
                             stream(kRehandleStream, "Rehandle", MaterialKind::rehandle, 3),
                             stream(kBlastStream, "Blast gain", MaterialKind::waste, 2),
                             stream(kCoalStream, "Seam 2 coal", MaterialKind::coal, 0)};
        held(store_->sites);
        held(store_->materials);
    }
    void showSouthPit() {
        shell_->changeFilter(shell_->filter().copyWith({.site = MineSite{"SPIT", "South Pit"}}));
    }

    std::unique_ptr<TrackerController> make(bool init = true) {
        TrackerSetup setup;
        setup.store = store_;
        setup.dialogs = withDialogs_ ? &dialogs_ : nullptr;
        setup.registry = &registry_;
        auto c = std::make_unique<TrackerController>(std::move(setup));
        if (init) {
            c->onInit();
            settle(*c);
        }
        return c;
    }
    // Until no load or month read runs.
    static void settle(TrackerController& c) {
        EXPECT_TRUE(waitFor([&] { return !c.busy() && !c.monthLoading(); }));
        QCoreApplication::processEvents();
    }
    template <class T>
    static void finish(const QFuture<T>& f) {
        EXPECT_TRUE(waitFor(f));
    }
};

}  // namespace qrd::test
