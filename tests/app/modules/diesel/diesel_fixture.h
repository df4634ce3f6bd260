/*
 * Gives each test a fresh world in which a real controller runs against fakes. SetUp registers the
 * shell, the session and the preferences, and fills the fake reader; the test then adjusts rows,
 * rights or the clock and calls make(), which builds the controller and waits for its first load.
 * Changes meant for that load must therefore come before make(). The free functions build records
 * whose ids and org match the fixture's site, and the drafts a test hands to the controller. Time
 * comes from now_ and the fake scheduler.
 */
#pragma once
// The diesel controller's test bench: fake seams, the shell and the session
// in virtual time, a site with two tanks, two excavators and a bowser, and
// records built from a few fields.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "app/core/uuid.h"
#include "app/modules/diesel/controllers/diesel_controller.h"
#include "app/data/services/auth_service.h"
#include "app/data/services/shift_gateway.h"
#include "app/data/services/sync_service.h"
#include "app/modules/diesel/diesel_anchors.h"
#include "app/modules/diesel/diesel_holder_preference.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "fakes/fake_diesel.h"
#include "fakes/fake_http_client.h"
#include "fakes/fake_scheduler.h"
#include "fakes/fake_shell_ports.h"
#include "support/await_future.h"
#include "support/fixed_tz.h"
#include "support/wait_for.h"

namespace qrd::diesel_test {

// A local time in March 2026, read in whatever zone is in force at the call. The fixture's zone is
// two hours ahead of UTC, so L(5, 6) is 04:00 UTC.
inline QDateTime L(int d, int h, int mi = 0) { return QDateTime(QDate(2026, 3, d), QTime(h, mi)); }
inline Instant at(int d, int h, int mi = 0) { return *Instant::fromQDateTime(L(d, h, mi).toUTC()); }

inline const QString kSite = QStringLiteral("site-1");
// Holder keys, not ids: the part after "tank:" is the id given to tankOf, and sheetOf takes that
// bare id too.
inline const QString kT1 = QStringLiteral("tank:tank-1");
inline const QString kT2 = QStringLiteral("tank:tank-2");

inline Machine machineOf(const QString& id, const QString& fleetNo, MachineClass cls = MachineClass::excavator) {
    Machine m;
    m.id = id;
    m.orgId = QStringLiteral("org-1");
    m.siteId = kSite;
    m.fleetNo = fleetNo;
    m.machineClass = cls;
    m.status = MachineStatus::available;
    m.active = true;
    // A fill above 800 L goes over this tank, so a test that wants no capacity warning has to stay
    // below it.
    m.tankCapacityL = 800;
    return m;
}

inline DieselTank tankOf(const QString& id, const QString& code) {
    DieselTank t;
    t.id = id;
    t.orgId = QStringLiteral("org-1");
    t.siteId = kSite;
    t.code = code;
    t.name = QStringLiteral("Main tank ") + code;
    t.capacityL = 20000;
    return t;
}

// Every shift lasts twelve hours and is marked in progress, including those already over; a test
// that needs another status sets it afterwards.
inline Shift shiftOf(const QString& id, const QDateTime& start, ShiftKind kind) {
    Shift s;
    s.id = id;
    s.orgId = QStringLiteral("org-1");
    s.siteId = kSite;
    // Taken from the local start date, so a night shift that starts on 4 March keeps that date
    // although it ends on the 5th.
    s.shiftDate = Instant::utcMidnight(start.date());
    s.shiftType = kind;
    s.startsAt = *Instant::fromQDateTime(start.toUTC());
    s.endsAt = *Instant::fromQDateTime(start.addSecs(12 * 3600).toUTC());
    s.status = ShiftStatus::in_progress;
    return s;
}

inline DieselSheet sheetOf(const QString& shiftId, const QString& tankId) {
    DieselSheet s;
    // Worked out from the shift and the tank's holder key, so the sheet can be found again from
    // the same pair.
    s.id = DieselSheet::idFor(shiftId, DieselSheet::tankHolderKey(tankId));
    s.orgId = QStringLiteral("org-1");
    s.siteId = kSite;
    s.shiftId = shiftId;
    s.tankId = tankId;
    s.capturedBy = QStringLiteral("clerk");
    return s;
}

// Org, site, shift and sheet id are copied from the sheet, so a fill cannot end up under another
// shift than its sheet. The litres are stored as given and not checked against the two meters.
inline DieselMovement fillOf(const QString& id, const DieselSheet& sheet, const QString& machineId, std::optional<double> before,
                      std::optional<double> after, double litres, Instant issued) {
    DieselMovement m;
    m.id = id;
    m.orgId = sheet.orgId;
    m.siteId = sheet.siteId;
    m.shiftId = sheet.shiftId;
    m.sheetId = sheet.id;
    m.kind = DieselMoveKind::issue;
    m.toMachineId = machineId;
    m.meterBefore = before;
    m.meterAfter = after;
    m.litres = litres;
    m.issuedAt = issued;
    m.capturedBy = QStringLiteral("clerk");
    m.capturedAt = issued;
    return m;
}

// What a user would enter, as opposed to the stored record from fillOf: the time is a local
// QDateTime, and there is no id or sheet.
inline DieselFillDraft issue(const QString& machineId, std::optional<double> before, std::optional<double> after, double litres,
                      QDateTime when) {
    DieselFillDraft d;
    d.kind = DieselMoveKind::issue;
    d.machineId = machineId;
    d.meterBefore = before;
    d.meterAfter = after;
    d.litres = litres;
    d.issuedAt = when;
    return d;
}

inline DieselFillDraft delivery(double litres, QDateTime when) {
    DieselFillDraft d;
    d.kind = DieselMoveKind::delivery;
    // The spaces are deliberate: a saved supplier shows whether the text was trimmed on the way.
    d.supplier = QStringLiteral("  Engen ");
    d.litres = litres;
    d.issuedAt = when;
    return d;
}

// Keeps the list's order, so a comparison also checks sorting.
inline QStringList idsOf(const QList<DieselMovement>& list) {
    QStringList out;
    for (const auto& m : list) out << m.id;
    return out;
}

inline QStringList fleetOf(const QList<Machine>& list) {
    QStringList out;
    for (const auto& m : list) out << m.fleetNo;
    return out;
}

class DieselFixture : public ::testing::Test {
protected:
    // Declared first because members are initialised in order: now_ and the three shifts below
    // call L(), which reads the local zone. Moved further down, it would come too late for them.
    test::FixedTz tz_{"Africa/Johannesburg"};
    // Thursday 5 March 2026, 10:40: the day shift 06:00 to 18:00.
    QDateTime now_ = L(5, 10, 40);
    test::FakeScheduler scheduler_;
    Registry registry_;
    fakes::FakeHttpClient http_;
    ShiftGateway gateway_;  // no store: a shift it opens is not written
    std::shared_ptr<fakes::FakeDieselReader> reader_ = std::make_shared<fakes::FakeDieselReader>();
    std::shared_ptr<fakes::FakeDieselWriter> writer_ = std::make_shared<fakes::FakeDieselWriter>();
    // These three only point at objects the registry owns. They are set in SetUp and stay valid as
    // long as the registry keeps the objects.
    ShellController* shell_ = nullptr;
    AuthService* auth_ = nullptr;
    MemoryPreferences* prefs_ = nullptr;
    std::unique_ptr<DieselController> c_;
    test::FakePermissions permissions_{visibleEverywhere(), true};

    // The three shifts follow each other without a gap: 4 March 06:00 to 18:00, then the night to
    // 5 March 06:00, then the day shift that contains now_.
    Shift now_shift_ = shiftOf(QStringLiteral("shift-now"), L(5, 6), ShiftKind::day);
    Shift prev_shift_ = shiftOf(QStringLiteral("shift-prev"), L(4, 18), ShiftKind::night);
    Shift old_shift_ = shiftOf(QStringLiteral("shift-old"), L(4, 6), ShiftKind::day);

    void SetUp() override {
        // The anchors are static and outlive a test, so they are cleared on both sides of it.
        DieselAnchors::clear();
        ShellPorts ports;
        ports.scheduler = &scheduler_;
        // Reads now_ at each call, so a test moves the clock by assigning to now_. The controller
        // and the sync service get the same kind of clock.
        ports.clock = [this] { return now_; };
        ports.tickClock = false;
        ports.permissions = &permissions_;
        shell_ = &registry_.put<ShellController>(std::make_unique<ShellController>(ports));
        AuthSetup setup;
        setup.auth = &http_;
        setup.scheduler = &scheduler_;
        auth_ = &registry_.put<AuthService>(std::make_unique<AuthService>(setup));
        AppUser clerk;
        clerk.id = QStringLiteral("clerk");
        clerk.email = QStringLiteral("clerk@kestrel.test");
        // Signs the clerk in by setting the user directly, with no request sent.
        auth_->user = clerk;
        grant({QStringLiteral("logsheet.capture"), QStringLiteral("shift.open")});
        // The registry hands back the base type it was registered under. The cast down is valid
        // because the object was created as MemoryPreferences on the next line.
        prefs_ = static_cast<MemoryPreferences*>(
            &registry_.put<Preferences>(std::unique_ptr<Preferences>(new MemoryPreferences)));

        Site site;
        site.id = kSite;
        site.orgId = QStringLiteral("org-1");
        site.code = QStringLiteral("NPIT");
        site.name = QStringLiteral("North Pit");
        site.dayStartHour = 6;
        site.shiftHours = 12;
        site.isActive = true;
        reader_->siteList = {site};
        reader_->userList = {clerk};
        reader_->rows.tanks = {tankOf(QStringLiteral("tank-1"), QStringLiteral("T1")),
                               tankOf(QStringLiteral("tank-2"), QStringLiteral("T2"))};
        // EX02 stands before EX01, so a list that is meant to be sorted by fleet number shows
        // whether it is.
        reader_->rows.machines = {machineOf(QStringLiteral("ex2"), QStringLiteral("EX02")),
                                  machineOf(QStringLiteral("ex1"), QStringLiteral("EX01")),
                                  machineOf(QStringLiteral("db1"), QStringLiteral("DB01"), MachineClass::diesel_bowser)};
        reader_->rows.shifts = {now_shift_, prev_shift_, old_shift_};
    }
    void TearDown() override {
        // The controller goes first, while the registry, scheduler and gateway it points to still
        // exist.
        c_.reset();
        DieselAnchors::clear();
    }

    static QSet<QString> visibleEverywhere() {
        QSet<QString> all;
        for (const auto& d : navDestinations()) all.insert(d.visibility);
        return all;
    }
    // Replaces all rights instead of adding to them, so a test has to name each code it still
    // needs.
    void grant(QSet<QString> codes) { auth_->permissionsBySite = SitePermissions{{kSite, codes}}; }

    // A second call builds a new controller on the same reader, writer and registry, much like
    // reopening the page. The new one is constructed before the old one is destroyed, and
    // references from the earlier call then dangle.
    DieselController& make(bool readPreference = true) {
        DieselControllerOptions o;
        o.readPreference = readPreference;
        o.reader = reader_;
        o.writer = writer_;
        o.registry = &registry_;
        o.scheduler = &scheduler_;
        o.clock = [this] { return now_; };
        o.shifts = &gateway_;
        c_ = std::make_unique<DieselController>(std::move(o));
        qrd::testing::awaitResult(c_->load().then([] { return true; }));
        return *c_;
    }

    // Shows the shift that starts at `start` on the ruler.
    void showShift(const QDateTime& start) {
        // Only the window changes; the rest of the filter is copied. The twelve hours match
        // shiftOf, so passing a shift's start covers exactly that shift.
        shell_->changeFilter(shell_->filter().copyWith({.window = TimeRange{start, start.addSecs(12 * 3600)}}));
    }

    // Waits for an action's future and returns its result, so a test can check it in one line.
    bool run(QFuture<bool> f) { return qrd::testing::awaitResult(std::move(f)); }

    // A sync service in virtual time, for the server's refusals.
    std::unique_ptr<SyncService> makeSync() {
        // Only the scheduler and clock are set. The service holds pointers into the fixture, so it
        // must not outlive the test.
        SyncService::Deps deps;
        deps.scheduler = &scheduler_;
        deps.clock = [this] { return now_; };
        return std::make_unique<SyncService>(std::move(deps));
    }
};

}  // namespace qrd::diesel_test
