#pragma once
// The site detail controller's test bench: a mirror in a temporary folder, a
// backend in memory that pages and filters as the server does, a scripted
// request queue and a pinned clock (10:00 on Thursday 10 December 2026 in
// the pinned zone, UTC+2 without clock changes); records built from a few
// fields.
#include "app/modules/sites/controllers/site_detail_controller.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include "app/core/reactive/registry.h"
#include "app/data/app_repository.h"
#include "app/data/paged_read.h"
#include "app/data/remote_authoritative.h"
#include "brick/registry.h"
#include "fakes/fake_offline_queue.h"
#include "fakes/fake_remote_provider.h"
#include "support/await_future.h"
#include "support/fixed_tz.h"
#include "support/test_repository.h"

namespace qrd::test::site_detail_test {

inline const QString kOrg = QStringLiteral("org-1");
inline const QString kNorth = QStringLiteral("site-n");
inline const QString kSouth = QStringLiteral("site-s");

inline Site siteRow(const QString& id, const QString& code, qint64 dayStartHour = 6) {
    Site s;
    s.id = id;
    s.orgId = kOrg;
    s.code = code;
    s.name = code + QStringLiteral(" pit");
    s.dayStartHour = dayStartHour;
    s.shiftHours = 12;
    s.isActive = true;
    return s;
}

inline Machine machineRow(const QString& id, const QString& siteId = kNorth) {
    Machine m;
    m.id = id;
    m.orgId = kOrg;
    m.siteId = siteId;
    m.fleetNo = id.toUpper();
    m.machineClass = MachineClass::excavator;
    m.bcmMethod = BcmMethod::bucket_factor;
    m.status = MachineStatus::available;
    m.active = true;
    return m;
}

// December 2026 (or another month) in local time.
inline QDateTime local(int day, int hour, int minute = 0, int second = 0, int month = 12, int year = 2026) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}
inline Instant instant(const QDateTime& t) { return Instant::fromQDateTime(t).value().toUtc(); }

// The day (06:00) or night (18:00) shift of a December day at North Pit.
inline Shift shiftRow(const QString& id, int day, bool night = false, ShiftStatus status = ShiftStatus::closed,
                      const QString& siteId = kNorth, int month = 12) {
    const QDateTime start = local(day, night ? 18 : 6, 0, 0, month);
    Shift s;
    s.id = id;
    s.orgId = kOrg;
    s.siteId = siteId;
    s.shiftDate = Instant::utcMidnight(start.date());
    s.shiftType = night ? ShiftKind::night : ShiftKind::day;
    s.startsAt = instant(start);
    s.endsAt = instant(start.addSecs(12 * 3600));
    s.status = status;
    return s;
}

inline ProductionTransaction loadRow(const QString& id, const QDateTime& hourSlot, const QString& shiftId,
                                     const QString& siteId = kNorth) {
    ProductionTransaction p;
    p.id = id;
    p.orgId = kOrg;
    p.siteId = siteId;
    p.shiftId = shiftId;
    p.lineId = QStringLiteral("line-1");
    p.hourSlot = instant(hourSlot);
    p.excavatorId = QStringLiteral("ex1");
    p.truckId = QStringLiteral("tr1");
    p.materialId = QStringLiteral("mat-1");
    p.kind = TransactionKind::load;
    p.loads = 1;
    p.factor = 20;
    p.capturedBy = QStringLiteral("clerk");
    p.capturedAt = p.hourSlot;
    return p;
}

inline ProductionPlan planRow(const QString& id, QDate date, const QString& siteId = kNorth) {
    return {.id = id, .orgId = kOrg, .siteId = siteId, .materialId = QStringLiteral("mat-1"),
            .planDate = Instant::utcMidnight(date), .plannedBcm = 1000, .shiftScope = PlanScope::both};
}

inline Downtime stopRow(const QString& id, const QDateTime& at, std::optional<QDateTime> resumed = std::nullopt,
                        const QString& siteId = kNorth) {
    Downtime d;
    d.id = id;
    d.orgId = kOrg;
    d.siteId = siteId;
    d.shiftId = QStringLiteral("shift-1");
    d.machineId = QStringLiteral("ex1");
    d.category = DowntimeCategory::engineering;
    d.description = QStringLiteral("Hose");
    d.stoppedAt = instant(at);
    if (resumed) d.resumedAt = instant(*resumed);
    d.capturedBy = QStringLiteral("clerk");
    d.capturedAt = d.stoppedAt;
    return d;
}

inline SiteFactors factorsRow(const QString& id, double bcmPerHour, const QString& siteId = kNorth) {
    SiteFactors f;
    f.id = id;
    f.orgId = kOrg;
    f.siteId = siteId;
    f.period = instant(local(1, 0));
    f.effectiveFrom = f.period;
    f.bcmPerHour = bcmPerHour;
    f.scheduledHours = 22;
    f.coalDensity = 1.4;
    f.source = FactorSource::custom;
    return f;
}

// The row the server holds for a record: every backend column, also of
// records the program never sends (duties, the readings view).
template <class R>
QJsonObject backendRow(const R& r) {
    QJsonObject row;
    for (const auto& f : brick::supabaseMappings().get<R>().fields()) {
        if (f.onBackend()) row.insert(f.backendColumn, f.access().toJson(r));
    }
    return row;
}

template <class R>
QStringList idsOf(const QList<R>& rows) {
    QStringList out;
    for (const auto& r : rows) out << r.id;
    return out;
}

class SiteDetailFixture : public ::testing::Test {
protected:
    FixedTz tz_{"Africa/Johannesburg"};
    QTemporaryDir dir_;
    std::shared_ptr<fakes::FakeRemoteProvider> remote_ = std::make_shared<fakes::FakeRemoteProvider>();
    fakes::FakeOfflineQueue* queue_ = nullptr;
    Registry registry_;
    QDateTime now_ = local(10, 10);
    std::unique_ptr<SiteDetailController> c_;

    void SetUp() override {
        paged_read::resetWidestPageForTests();
        remote_->honourQueries = true;
        RepositorySetup s = testing::testRepositorySetup(dir_.path(), remote_);
        s.makeQueue = testing::fakeQueueInto(queue_);
        AppRepository::configure(s);
        c_ = std::make_unique<SiteDetailController>([this] { return now_; }, &registry_);
    }
    void TearDown() override {
        c_.reset();
        AppRepository::close();
    }

    // Rows on the server, and in the mirror too unless told otherwise.
    template <class R>
    void serve(const QList<R>& rows, bool inMirror = true) {
        const auto& adapter = brick::supabaseMappings().get<R>();
        auto& table = remote_->rows[adapter.backendTable()];
        for (const auto& r : rows) table.append(backendRow(r));
        if (inMirror) RemoteAuthoritative().mirror(rows);
    }
    // Replaces the server's row with the same id.
    template <class R>
    void change(const R& row) {
        const auto& adapter = brick::supabaseMappings().get<R>();
        auto& table = remote_->rows[adapter.backendTable()];
        for (auto& r : table) {
            if (r.value(QStringLiteral("id")).toString() == row.id) r = backendRow(row);
        }
    }
    template <class R>
    static QString tableOf() {
        return brick::supabaseMappings().get<R>().backendTable();
    }
    // A write of the row waits in the request queue.
    template <class R>
    void queueWrite(const QString& id) {
        queue_->waiting.append(fakes::FakeOfflineQueue::upsertOf(testing::kTestBackendUrl, tableOf<R>(), id));
    }
    int readsOf(const QString& table) const { return remote_->fetchesOf.value(table); }

    // The two pits, their fleet, and a shift, a load and a stop of North
    // Pit's running week.
    void standardPit() {
        serve(QList<Site>{siteRow(kNorth, "NPIT"), siteRow(kSouth, "SPIT")});
        serve(QList<Machine>{machineRow("ex1"), machineRow("ex2"), machineRow("ex9", kSouth)});
        serve(QList<Shift>{shiftRow("sh-9d", 9), shiftRow("sh-9n", 9, true, ShiftStatus::pending_approval)});
        serve(QList<ProductionTransaction>{loadRow("tx-1", local(9, 8), "sh-9d")});
        serve(QList<Downtime>{stopRow("st-1", local(9, 9))});
    }
    // Waits for the future while the event loop runs.
    template <class T>
    static void settle(QFuture<T> f) {
        testing::awaited(std::move(f), 10000);
        QCoreApplication::processEvents();
    }
    // Chooses the site and waits for its load.
    void openNorth() {
        c_->onInit();
        c_->open(siteRow(kNorth, "NPIT"));
        settleAll();
    }
    // Lets the running server reads end.
    void settleAll() {
        QDeadlineTimer limit(10000);
        test::waitFor([&] { return !c_->refreshing(); }, int(limit.remainingTime()));
        QCoreApplication::processEvents();
    }
};

}  // namespace qrd::test::site_detail_test
