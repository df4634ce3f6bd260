/*
 * Row builders make plain records, and serve() puts them on the fake server as JSON and into the
 * local mirror, from which the controller's lists are filled. What the code under test writes is
 * read back through sent(), from the server's log of upserts, or through held(), from the mirror.
 * The repository is one instance for the whole process, so SetUp configures it before rows are
 * served and TearDown closes it last. A page points at the controllers it shows, so its window has
 * to go before they do.
 */
#pragma once
// The site pages' tests: the sites controller over the test repository and a
// backend in memory, holding two pits (NPIT, SPIT) with a break and a tank
// each, with a shell and an auth service whose grants each test chooses, on
// a pinned clock (Tuesday 14 July 2026, 10:00) in a zone two hours ahead of
// UTC. SitesPageOn<View> puts a page in a shown window in the program's theme.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <memory>

#include "app/core/preferences.h"
#include "app/core/reactive/registry.h"
#include "app/data/app_repository.h"
#include "app/data/remote_authoritative.h"
#include "app/data/services/auth_service.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "app/modules/sites/controllers/sites_controller.h"
#include "brick/registry.h"
#include "fakes/fake_http_client.h"
#include "fakes/fake_offline_queue.h"
#include "fakes/fake_remote_provider.h"
#include "fakes/fake_scheduler.h"
#include "fakes/fake_shell_ports.h"
#include "support/await_future.h"
#include "support/fixed_tz.h"
#include "support/test_repository.h"
#include "support/themed_window.h"

namespace qrd::test::sites_pages {

inline const QString kOrg = QStringLiteral("org-1");
inline const QString kNorth = QStringLiteral("site-n");
inline const QString kSouth = QStringLiteral("site-s");
inline const QString kSiteManage = QStringLiteral("site.manage");
inline const QString kMasterdata = QStringLiteral("masterdata.manage");

// With a start of 6 and a length of 12 the two shifts fill the day, so a test that wants a gap in
// the day changes shiftHours on the returned copy.
inline Site siteRow(const QString& id, const QString& code, const QString& name) {
    Site s;
    s.id = id;
    s.orgId = kOrg;
    s.code = code;
    s.name = name;
    s.timezone = QStringLiteral("Africa/Johannesburg");
    s.dayStartHour = 6;
    s.shiftHours = 12;
    s.isActive = true;
    return s;
}

// A month's factors row of the site, starting on `starts`, with no figures
// but the rate.
inline SiteFactors monthRow(const QString& id, const QString& siteId, QDate starts, std::optional<double> rate,
                            FactorSource source = FactorSource::custom) {
    SiteFactors f;
    f.id = id;
    f.orgId = kOrg;
    f.siteId = siteId;
    // The period is the first of the month even when the row takes effect later: a start of 14
    // July gives a period of 1 July and an effectiveFrom of 14 July.
    f.period = Instant::localMidnight(QDate(starts.year(), starts.month(), 1));
    f.effectiveFrom = Instant::localMidnight(starts);
    f.bcmPerHour = rate;
    f.source = source;
    return f;
}

// The start counts minutes from midnight, so 720 is 12:00 and 600 is 10:00. The days are a set of
// bits: 127 holds all seven days and 31 the five weekdays.
inline SiteBreak breakRow(const QString& id, qint64 start, qint64 minutes, qint64 days = 127,
                          const QString& siteId = kNorth) {
    SiteBreak b;
    b.id = id;
    b.orgId = kOrg;
    b.siteId = siteId;
    b.startMinute = start;
    b.minutes = minutes;
    b.days = days;
    b.createdAt = Instant::utc(2026, 1, 5, 8, 0);
    b.updatedAt = Instant::utc(2026, 2, 1, 9, 30);
    return b;
}

// The capacity is in litres and may be left out with nullopt. Codes need to differ only within a
// pit: SetUp gives both pits a T1.
inline DieselTank tankRow(const QString& id, const QString& code, std::optional<double> capacity = 60000,
                          const QString& siteId = kNorth) {
    DieselTank t;
    t.id = id;
    t.orgId = kOrg;
    t.siteId = siteId;
    t.code = code;
    t.name = code + QStringLiteral(" main tank");
    t.capacityL = capacity;
    t.createdAt = Instant::utc(2026, 1, 5, 8, 0);
    return t;
}

// A shift of the pit as the mirror holds it.
inline Shift shiftRow(const QString& id, const Instant& start, ShiftKind kind = ShiftKind::day,
                      const QString& siteId = kNorth) {
    Shift s;
    s.id = id;
    s.orgId = kOrg;
    s.siteId = siteId;
    // The shift belongs to the local day it starts on, so one that starts at 18:00 and ends at
    // 06:00 carries the first day's date.
    s.shiftDate = Instant::localMidnight(start.toLocal().date());
    s.shiftType = kind;
    s.startsAt = start;
    // The end is fixed at twelve hours after the start, whatever shift length the pit itself has.
    s.endsAt = start.addSecs(12 * 3600);
    s.status = ShiftStatus::open;
    return s;
}

inline DieselSheet sheetRow(const QString& id, const QString& shiftId, const QString& tankId, bool signedOff,
                            const QString& siteId = kNorth) {
    DieselSheet d;
    d.id = id;
    d.orgId = kOrg;
    d.siteId = siteId;
    d.shiftId = shiftId;
    d.tankId = tankId;
    d.capturedBy = QStringLiteral("u-clerk");
    // An unsigned sheet leaves signedAt as the record was made. A signed one gets 07:00 UTC, which
    // is 09:00 at the pit and so an hour before the pinned now.
    if (signedOff) d.signedAt = Instant::utc(2026, 7, 14, 7, 0);
    return d;
}

// The row is built from the program's own mapping, so its column names are those the program
// reads. Fields kept off the backend are left out, as a real server would not return them.
template <class R>
QJsonObject backendRow(const R& r) {
    QJsonObject row;
    for (const auto& f : brick::supabaseMappings().get<R>().fields()) {
        if (f.onBackend()) row.insert(f.backendColumn, f.access().toJson(r));
    }
    return row;
}

template <class R>
QString tableOf() {
    return brick::supabaseMappings().get<R>().backendTable();
}

// Reads a row the other way through the same mapping, so tests compare records and not JSON.
template <class R>
R fromBackend(const QJsonObject& row) {
    return brick::supabaseMappings().get<R>().fromSupabase(row);
}

template <class R>
QStringList idsOf(const QList<R>& rows) {
    QStringList out;
    for (const auto& r : rows) out << r.id;
    return out;
}

class SitesTest : public ::testing::Test {
public:
    // Declared first, so the zone is in force before now_ and the other members that may read
    // local time are made.
    FixedTz tz_{"Africa/Johannesburg"};
    std::unique_ptr<QTemporaryDir> dir_ = std::make_unique<QTemporaryDir>();
    std::shared_ptr<fakes::FakeRemoteProvider> remote_ = std::make_shared<fakes::FakeRemoteProvider>();
    fakes::FakeOfflineQueue* queue_ = nullptr;
    // Declared before the scheduler, the preferences and the rights, so it would be destroyed
    // after them. The controllers in it hold pointers to those, which is why TearDown empties it
    // by hand.
    Registry registry_;
    FakeScheduler scheduler_;
    fakes::FakeHttpClient http_;
    MemoryPreferences prefs_;
    test::FakePermissions shellRights_{{QStringLiteral("logsheet.capture"), QStringLiteral("site.read")}};
    ShellController* shell_ = nullptr;
    AuthService* auth_ = nullptr;
    QDateTime now_ = QDateTime(QDate(2026, 7, 14), QTime(10, 0));
    std::unique_ptr<SitesController> c_;

    void SetUp() override {
        RepositorySetup s = testing::testRepositorySetup(dir_->path(), remote_);
        s.makeQueue = testing::fakeQueueInto(queue_);
        AppRepository::configure(s);
        ShellPorts ports;
        ports.scheduler = &scheduler_;
        // The clock reads now_ at each call, so a test that moves now_ moves the shell and the
        // sites controller together.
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
        // Both rights are granted for the whole organisation, so a test about missing rights has
        // to call grant() again.
        grant({{kOrgWide, {kSiteManage, kMasterdata}}});
        serve(QList<Site>{siteRow(kNorth, "NPIT", "North Pit"), siteRow(kSouth, "SPIT", "South Pit")});
        serve(QList<SiteBreak>{breakRow("br-n", 720, 60), breakRow("br-s", 720, 60, 127, kSouth)});
        serve(QList<DieselTank>{tankRow("tk-n1", "T1"), tankRow("tk-s1", "T1", 40000, kSouth)});
        // Made after the shell, the auth service and the rows are in place, then loaded to the
        // end, so a test body starts with filled lists.
        c_ = std::make_unique<SitesController>(&registry_, [this] { return now_; });
        loaded();
    }
    void TearDown() override {
        // The sites controller holds a pointer to the registry and so goes first. The registry's
        // controllers follow, and the repository closes when none of them is left to use it.
        c_.reset();
        registry_.clear();
        AppRepository::close();
    }

    // Replaces the user and all earlier grants. The flat set is the union over the pits:
    // site.manage at one and masterdata.manage at the other gives both codes in it, so only the
    // map tells where a right holds.
    void grant(const SitePermissions& perms, std::optional<QString> orgId = QStringLiteral("org-1")) {
        AppUser user;
        user.id = QStringLiteral("u-manager");
        user.email = QStringLiteral("manager@x.test");
        user.orgId = orgId;
        auth_->user = user;
        auth_->permissionsBySite = perms;
        QSet<QString> all;
        for (const auto& codes : perms) all.unite(codes);
        auth_->permissions = all;
    }
    // Rows on the server and in the mirror.
    template <class R>
    void serve(const QList<R>& rows) {
        serveOnly(rows);
        RemoteAuthoritative().mirror(rows);
    }
    // Rows on the server alone (another computer wrote them).
    template <class R>
    void serveOnly(const QList<R>& rows) {
        auto& table = remote_->rows[tableOf<R>()];
        // Rows are appended and not matched by id, so serving the same id twice leaves two rows on
        // the server.
        for (const auto& r : rows) table.append(backendRow(r));
    }
    // North Pit's running day shift (06:00 on the 14th) with the T1 sheet
    // of it, unsigned, on the server and in the lists.
    void runningSheetOfT1() {
        serve(QList<Shift>{shiftRow("sh-run", Instant::local(2026, 7, 14, 6))});
        serve(QList<DieselSheet>{sheetRow("d-run", "sh-run", "tk-n1", false)});
        // The rows were served after the controller had loaded, so its tank lists are read again
        // to take them in.
        c_->_reloadTanks();
    }
    void loaded() { testing::awaited(c_->load()); }
    template <class T>
    T await(QFuture<T> f) {
        return testing::awaitResult(f);
    }
    // What was sent to the table, oldest first, read back as records.
    template <class R>
    QList<R> sent() const {
        QList<R> out;
        // Each upsert counts by itself: a record written twice appears twice. Rows put there by
        // serve() are not in this log.
        for (const auto& [t, row] : remote_->upserts)
            if (t == tableOf<R>()) out.append(fromBackend<R>(row));
        return out;
    }
    // Looks in the mirror and not on the server, so a row given to serveOnly() is not found until
    // something has read it in.
    template <class R>
    std::optional<R> held(const QString& id) {
        for (const auto& r : AppRepository::instance().getLocal<R>())
            if (r.id == id) return r;
        return std::nullopt;
    }
    // An unknown id gives a default Site with an empty id, so a test should compare a field that a
    // real pit has set.
    Site site(const QString& id) const {
        for (const Site& s : c_->sites())
            if (s.id == id) return s;
        return {};
    }
    static void settle() {
        // Several turns are needed because handling one event can post another, such as a layout
        // that follows a show.
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
    }
};

// A site page of one kind over the fixture, in a themed window that goes
// before the fixture's registry and mirror do.
template <class View>
class SitesPageOn : public SitesTest {
protected:
    std::unique_ptr<ThemedWindow> window_;
    View* page_ = nullptr;

    View& showPage(QSize size = {1440, 900}, Brightness b = Brightness::light) {
        window_ = std::make_unique<ThemedWindow>(size, b);
        // The window owns the page as its child. Calling this again destroys the earlier window
        // with its page, so references from before no longer hold.
        page_ = new View(*c_, auth_, &window_->window);
        page_->resize(size);
        page_->show();
        redraw();
        return *page_;
    }
    void TearDown() override {
        window_.reset();
        SitesTest::TearDown();
    }
    // Events are handled before the render so that pending changes are in it, and after it so that
    // the layout of new parts is done. The page is null until showPage() has run.
    void redraw() {
        settle();
        if (page_) page_->renderNow();
        settle();
    }
};

}  // namespace qrd::test::sites_pages
