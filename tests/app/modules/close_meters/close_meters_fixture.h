/*
 * Gives the meter tests their rows, their rights and a controller that never talks to a real
 * writer. A test calls signIn for the rights, make for a fresh controller over the stock shifts
 * and machines, fills the controller's lists from the row builders, and drives its commands
 * through run. The clock, the connection flag, the registry and the writer belong to the fixture,
 * and the controller reaches them through seams, so a test can change them while a controller is
 * alive. The writer outlives each controller, so what it recorded carries over from one make to
 * the next until a test clears it.
 */
#pragma once
// The meter round's test bench: a controller over a recording writer, a
// registry with a signed-in user whose rights are given per site, and a
// small North Pit: day shifts on 1 and 2 March (06:00 to 18:00 UTC) with a
// night shift between them, and a handful of machines. Records are built
// from a few fields and put straight into the controller's lists.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "support/page_sheets.h"

#include "app/data/services/auth_service.h"
#include "app/modules/close_meters/controllers/close_meters_controller.h"
#include "fakes/fake_http_client.h"
#include "fakes/fake_meter_writer.h"
#include "support/wait_for.h"

namespace qrd::test::meters {

inline const QString kNorth = QStringLiteral("site-n");
inline const QString kSouth = QStringLiteral("site-s");
inline const QString kToday = QStringLiteral("shift-day-2");
inline const QString kYesterday = QStringLiteral("shift-day-1");
inline const QString kNight = QStringLiteral("shift-night-1");

// The widgets under root holding a sheet of their own (support/page_sheets.h).
inline QString ownSheets(const QWidget* root) { return ::qrd::test::ownSheetsOutsideSharedParts(root); }
inline Instant utc(int day, int hour, int minute = 0) { return Instant::utc(2026, 3, day, hour, minute); }

// The end is derived from the start, so neighbouring shifts meet exactly: a night starting 1 March
// 18:00 with 12 hours ends 2 March 06:00, when the day shift begins.
inline Shift shiftRow(const QString& id, ShiftKind kind, const Instant& start, int hours,
                      ShiftStatus status = ShiftStatus::in_progress, const QString& siteId = kNorth) {
    Shift s;
    s.id = id;
    s.orgId = QStringLiteral("org-1");
    s.siteId = siteId;
    s.shiftDate = start;
    s.shiftType = kind;
    s.startsAt = start;
    // The cast widens before the multiplication, so the seconds are counted in 64 bits; 12 hours
    // give 43200.
    s.endsAt = start.addSecs(qint64(hours) * 3600);
    s.status = status;
    return s;
}

inline Machine machineRow(const QString& id, const QString& fleetNo, MachineClass cls = MachineClass::adt,
                          const QString& siteId = kNorth) {
    Machine m;
    m.id = id;
    m.orgId = QStringLiteral("org-1");
    m.siteId = siteId;
    m.fleetNo = fleetNo;
    m.machineClass = cls;
    m.status = MachineStatus::available;
    m.active = true;
    return m;
}

inline MachineMeterReading readingRow(const QString& id, const QString& machineId, MeterKind kind,
                                      std::optional<double> value, const QString& shiftId = kToday,
                                      std::optional<Instant> readAt = std::nullopt) {
    MachineMeterReading r;
    r.id = id;
    r.orgId = QStringLiteral("org-1");
    r.siteId = kNorth;
    r.shiftId = shiftId;
    r.machineId = machineId;
    r.kind = kind;
    r.reading = value;
    // The source follows from the value, so a row without a number is a not_read one and the two
    // cannot disagree.
    r.source = value ? MeterSource::typed : MeterSource::not_read;
    // Any id other than today's or yesterday's falls through to the night's start, so a row for a
    // shift outside these three needs its own readAt.
    const Instant start = shiftId == kToday ? utc(2, 6) : shiftId == kYesterday ? utc(1, 6) : utc(1, 18);
    // An opening is read at the start and every other kind, interim included, twelve hours later:
    // a closing of kToday gets 2 March 18:00.
    r.readAt = readAt.value_or(kind == MeterKind::opening ? start : start.addSecs(12 * 3600));
    r.capturedBy = QStringLiteral("u1");
    r.capturedAt = r.readAt;
    return r;
}

// A line without an end date is still running; passing one makes it an ended line.
inline LogsheetLine lineRow(const QString& id, const QString& excavatorId, const QString& truckId,
                            std::optional<Instant> ended = std::nullopt) {
    LogsheetLine l;
    l.id = id;
    l.orgId = QStringLiteral("org-1");
    l.siteId = kNorth;
    l.shiftId = kToday;
    l.excavatorId = excavatorId;
    l.truckId = truckId;
    l.endDate = ended;
    return l;
}

// The push is captured by u0, not by the signed-in u1, so a test can tell whether ending a push
// keeps whoever started it.
inline Rollover pushRow(const QString& id, const QString& machineId, double opening,
                        std::optional<double> closing = std::nullopt, double rate = 180) {
    Rollover r;
    r.id = id;
    r.orgId = QStringLiteral("org-1");
    r.siteId = kNorth;
    r.shiftId = kToday;
    r.machineId = machineId;
    r.openingHours = opening;
    r.closingHours = closing;
    r.bcmFactor = rate;
    r.capturedBy = QStringLiteral("u0");
    r.capturedAt = utc(2, 7);
    return r;
}

inline Operator operatorRow(const QString& id, const QString& name, const QString& siteId = kNorth,
                            bool active = true) {
    Operator o;
    o.id = id;
    o.orgId = QStringLiteral("org-1");
    o.siteId = siteId;
    o.name = name;
    o.active = active;
    return o;
}

// Keeps the order of the lines, so comparing the result checks the sorting as well as the content.
inline QStringList fleetNos(const QList<MeterLine>& lines) {
    QStringList out;
    for (const MeterLine& l : lines) out << l.machine.fleetNo;
    return out;
}

inline const QSet<QString> kClerk{QStringLiteral("logsheet.capture")};
inline const QSet<QString> kSupervisor{QStringLiteral("logsheet.capture"), QStringLiteral("logsheet.approve")};

class CloseMetersFixture : public ::testing::Test {
protected:
    Registry registry_;
    fakes::FakeHttpClient http_;
    std::shared_ptr<fakes::RecordingMeterWriter> writer_ = std::make_shared<fakes::RecordingMeterWriter>();
    // Half past five lies inside the day shift of 2 March, so a reading taken at the default clock
    // keeps that time as its readAt.
    Instant now_ = utc(2, 17, 30);
    bool online_ = true;
    std::unique_ptr<CloseMetersController> c_;

    // The controller goes first because its seams hold a pointer to the registry that is cleared
    // next.
    void TearDown() override {
        c_.reset();
        registry_.clear();
    }
    // The signed-in user, holding these rights at these sites only.
    AuthService& signIn(const QSet<QString>& rights, const QString& siteId = kNorth) {
        // A second sign-in changes the service already registered, so a controller made earlier
        // sees the new rights.
        auto* auth = registry_.tryFind<AuthService>();
        if (!auth) {
            AuthSetup setup;
            setup.backendUrl = QStringLiteral("http://backend");
            setup.publicKey = QStringLiteral("key");
            setup.auth = &http_;
            auth = &registry_.put<AuthService>(std::make_unique<AuthService>(setup));
        }
        AppUser user;
        user.id = QStringLiteral("u1");
        user.email = QStringLiteral("clerk@x.test");
        auth->user = user;
        // The set that is not tied to a site stays empty, which leaves the map below as the only
        // source of rights. The map is replaced whole, so rights from an earlier sign-in are gone.
        auth->permissions = QSet<QString>{};
        auth->permissionsBySite = SitePermissions{{siteId, rights}};
        return *auth;
    }
    // The recording writer, this registry, the fixture's clock and connection.
    CloseMetersSeams seams() {
        CloseMetersSeams out;
        out.writer = writer_;
        out.registry = &registry_;
        // Read through the fixture on each call, so moving now_ also moves the time for a
        // controller that already exists.
        out.now = [this] { return now_; };
        out.online = [this] { return online_; };
        return out;
    }
    // The round of a shift over the small North Pit, as a clerk of it.
    CloseMetersController& make(const QString& shiftId = kToday, ShiftStatus status = ShiftStatus::in_progress) {
        // Replacing c_ destroys the controller of the previous call, so a reference returned
        // earlier must not be used again.
        c_ = std::make_unique<CloseMetersController>(shiftId, seams());
        c_->shifts = QList<Shift>{shiftRow(kYesterday, ShiftKind::day, utc(1, 6), 12, ShiftStatus::approved),
                                  shiftRow(kNight, ShiftKind::night, utc(1, 18), 12, ShiftStatus::approved),
                                  shiftRow(kToday, ShiftKind::day, utc(2, 6), 12, status)};
        c_->machines = QList<Machine>{machineRow("ex1", "EX01", MachineClass::excavator), machineRow("tr1", "AD03"),
                                      machineRow("tr2", "AD04"), machineRow("gr1", "GR01", MachineClass::grader),
                                      machineRow("dz1", "DZ01", MachineClass::dozer)};
        return *c_;
    }
    // Runs a command to its end.
    template <class T>
    T run(QFuture<T> f) {
        // Running out of time marks the test as failed but does not leave the function; result()
        // below then still waits for the future.
        EXPECT_TRUE(waitFor(f, 30000));
        // Delivers events still queued when the future finished, so the test looks at the state
        // after them.
        QCoreApplication::processEvents();
        return f.result();
    }
    // A void future has no result to hand back, hence the separate overload.
    void run(QFuture<void> f) {
        EXPECT_TRUE(waitFor(f, 30000));
        QCoreApplication::processEvents();
    }
};

}  // namespace qrd::test::meters
