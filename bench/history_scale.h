#pragma once
// A two-pit mine kept for 30, 365 and 1,095 days: one mirror per length of
// history, each beside an in-memory server holding the same rows, so that a
// benchmark can time a page over each length in one run and show that what
// it reads (from the mirror and from the server) does not grow with the
// history. Every shift of each pit has its stops, opening and closing
// readings, lines and loads; today's day shift at North Pit is a full one
// (480 lines, 2,000 loads), with two stops still open.
//
// The server answers each distinct query once from its rows and then from
// what it answered (a server's own cost is not the program's), and counts
// the rows it hands over.
#include <QCoreApplication>
#include <QHash>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <map>
#include <memory>

#include "app/data/remote_authoritative.h"
#include "bench/north_pit.h"
#include "bench/program_slots.h"
#include "fakes/fake_remote_provider.h"

namespace qrd::bench::history_scale {

using namespace north_pit;

inline const QString kSouth = QStringLiteral("44444444-4444-4444-8444-444444444444");
inline constexpr int kUnits = 8;
inline constexpr int kTrucks = 40;
inline constexpr int kMachines = kUnits + kTrucks;

// A server over fixed rows: every distinct query answered once, then from
// memory; the rows handed over are counted.
class HistoryServer final : public RemoteProvider {
public:
    QHash<QString, QList<QJsonObject>> rows;  // by backend table
    qint64 rowsSent = 0;
    int reads = 0;

    QFuture<QList<QJsonObject>> fetch(const brick::AdapterBase& adapter, const Query& query) override {
        ++reads;
        const QString key = adapter.backendTable() + QLatin1Char('|') + describe(query);
        auto hit = answers_.constFind(key);
        if (hit == answers_.constEnd()) {
            hit = answers_.insert(key, fakes::FakeRemoteProvider::select(adapter, rows.value(adapter.backendTable()),
                                                                         query, 1000));
        }
        rowsSent += hit->size();
        return readyFuture(*hit);
    }
    QFuture<WriteOutcome> upsert(const brick::AdapterBase&, const QJsonObject&, WriteMode) override {
        return readyFuture(WriteOutcome::taken(201));
    }
    QFuture<WriteOutcome> remove(const brick::AdapterBase&, const QVariant&) override {
        return readyFuture(WriteOutcome::taken(204));
    }
    QFuture<QJsonValue> call(const QString&, const QJsonObject&) override { return readyFuture(QJsonValue()); }
    QFuture<WriteOutcome> callQueued(const QString&, const QJsonObject&) override {
        return readyFuture(WriteOutcome::taken(200));
    }

private:
    static QString describe(const Query& q) {
        QString out;
        for (const auto& c : q.where) {
            out += c.field + QLatin1Char(':') + QString::number(int(c.op)) + QLatin1Char('=') +
                   (c.value.typeId() == QMetaType::QVariantList ? c.value.toStringList().join(QLatin1Char(','))
                                                                  : c.value.toString()) +
                   QLatin1Char(';');
        }
        for (const auto& o : q.orderBy) out += QLatin1Char('^') + o.field + (o.ascending ? u'+' : u'-');
        if (q.limit) out += QStringLiteral("#%1").arg(*q.limit);
        return out;
    }
    QHash<QString, QList<QJsonObject>> answers_;
};

// One length of history: its mirror's folder and its server.
struct History {
    int days = 0;
    QTemporaryDir dir;
    std::shared_ptr<HistoryServer> server = std::make_shared<HistoryServer>();
};

inline QString scaledId(const char* kind, int days, int a, int b = 0) {
    return QStringLiteral("%1-%2-%3-%4").arg(QLatin1String(kind)).arg(days).arg(a).arg(b);
}

inline Site southPit() {
    Site s = site();
    s.id = kSouth;
    s.code = QStringLiteral("SPIT");
    s.name = QStringLiteral("South Pit");
    return s;
}

struct Mine {
    QDateTime now;
    Unplugged http;
    std::map<int, std::unique_ptr<History>> histories;
    int open = 0;  // the history whose mirror is configured

    Mine() {
        const QDate today = QDate::currentDate();
        now = QDateTime(today, QTime(17, 30));
        for (int days : {30, 365, 1095}) {
            auto h = std::make_unique<History>();
            h->days = days;
            AppRepository::close();
            openRepository(h->dir);
            fill(*h, today);
            // As a device that kept its history has it: written through to
            // the database file, not waiting in the write-ahead log.
            AppRepository::instance().mirrorDb().exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            histories[days] = std::move(h);
        }
        AppRepository::close();
        putShell(now);
    }
    ~Mine() {
        removeShell();
        AppRepository::close();
    }

    // Makes the mirror and the server of `days` of history the program's.
    History& use(int days) {
        History& h = *histories.at(days);
        if (open != days) {
            AppRepository::close();
            openRepository(h.dir, h.server);
            open = days;
        }
        return h;
    }

    // The id of today's day shift at North Pit and of its stops.
    static QString todayShift(int days) { return scaledId("shift", days, 0, 0); }
    static QString openStop(int days, int which) { return scaledId("stop-open", days, which); }

private:
    template <class R>
    static void both(History& h, const QList<R>& rows) {
        RemoteAuthoritative(AppRepository::instance()).mirror(rows);
        const auto& remote = brick::supabaseMappings().get<R>();
        auto& table = h.server->rows[remote.backendTable()];
        for (const R& r : rows) table.append(remote.toSupabase(r));
    }

    static void fill(History& h, const QDate& today) {
        const int days = h.days;
        const QList<Site> sites{site(), southPit()};
        both(h, sites);
        QList<Machine> machines;
        for (const Site& s : sites) {
            for (int i = 0; i < kMachines; ++i) {
                const QString fleetNo =
                    (i < kUnits ? QStringLiteral("EX%1") : QStringLiteral("DT%1")).arg(i, 2, 10, QLatin1Char('0'));
                Machine m = machine(i, fleetNo, i < kUnits ? MachineClass::excavator : MachineClass::adt);
                m.id = QStringLiteral("machine-%1-%2").arg(s.code).arg(i);
                m.siteId = s.id;
                machines.append(m);
            }
        }
        both(h, machines);
        Material coal;
        coal.id = QStringLiteral("material-coal");
        coal.orgId = kOrg;
        coal.name = QStringLiteral("Coal");
        coal.defaultFactor = 14.5;
        coal.active = true;
        both(h, QList<Material>{coal});

        const Instant dayStart = Instant::local(today.year(), today.month(), today.day(), 6);
        for (int si = 0; si < sites.size(); ++si) {
            const Site& s = sites[si];
            auto machineId = [&](int i) { return QStringLiteral("machine-%1-%2").arg(s.code).arg(i); };
            QList<Shift> shifts;
            QList<Downtime> stops;
            QList<MachineMeterReading> readings;
            QList<LogsheetLine> lines;
            QList<ProductionTransaction> tx;
            // Shift 0 is today's day shift; the earlier ones go back a shift
            // at a time, night and day, over the whole history.
            const int count = days * 2;
            for (int k = 0; k < count; ++k) {
                const Instant start = dayStart.addSecs(-12 * 3600 * qint64(k));
                Shift sh = shift(scaledId("shift", days, si, k), start,
                                 k == 0 ? ShiftStatus::in_progress : ShiftStatus::closed);
                sh.siteId = s.id;
                shifts.append(sh);
                const bool full = k == 0 && si == 0;
                for (int n = 0; n < 4; ++n) {
                    Downtime d;
                    d.id = scaledId("stop", days, si, k * 4 + n);
                    d.orgId = kOrg;
                    d.siteId = s.id;
                    d.shiftId = sh.id;
                    if (n != 3) d.machineId = machineId(kUnits + (k * 4 + n) % kTrucks);
                    d.category = DowntimeCategory(n % 3);
                    d.description = QStringLiteral("Stop");
                    d.stoppedAt = start.addSecs(3600 * (1 + 2 * n)).toUtc();
                    if (k != 0) d.resumedAt = d.stoppedAt.addSecs(1800);
                    d.capturedBy = kUser;
                    d.capturedAt = d.stoppedAt;
                    if (k == 0 && n < 2) d.id = scaledId("stop-open", days, si * 2 + n);
                    if (k == 0 && n >= 2) d.resumedAt = d.stoppedAt.addSecs(1800);
                    stops.append(d);
                }
                for (int r = 0; r < kMachines; ++r) {
                    for (int side = 0; side < (k == 0 ? 1 : 2); ++side) {
                        MachineMeterReading m;
                        m.id = scaledId("reading", days, si, (k * kMachines + r) * 2 + side);
                        m.orgId = kOrg;
                        m.siteId = s.id;
                        m.shiftId = sh.id;
                        m.machineId = machineId(r);
                        m.kind = side == 0 ? MeterKind::opening : MeterKind::closing;
                        m.reading = 1000.0 + 10.8 * (count - k) + (side == 0 ? 0.0 : 10.8);
                        m.source = MeterSource::typed;
                        m.readAt = (side == 0 ? start : start.addSecs(12 * 3600)).toUtc();
                        m.capturedBy = kUser;
                        m.capturedAt = m.readAt;
                        readings.append(m);
                    }
                }
                const int hoursOfLines = full ? 12 : 1;
                for (int hr = 0; hr < hoursOfLines; ++hr) {
                    for (int t = 0; t < kTrucks; ++t) {
                        LogsheetLine l;
                        l.id = scaledId("line", days, si, (k * 12 + hr) * kTrucks + t);
                        l.orgId = kOrg;
                        l.siteId = s.id;
                        l.shiftId = sh.id;
                        l.hourSlot = start.addSecs(hr * 3600).toUtc();
                        l.excavatorId = machineId(t % kUnits);
                        l.truckId = machineId(kUnits + t);
                        l.materialId = coal.id;
                        l.factor = 14.5;
                        l.createdBy = kUser;
                        lines.append(l);
                    }
                }
                const int loads = full ? 2000 : 40;
                const qsizetype firstLine = lines.size() - hoursOfLines * kTrucks;
                for (int n = 0; n < loads; ++n) {
                    const LogsheetLine& l = lines[firstLine + n % (hoursOfLines * kTrucks)];
                    ProductionTransaction p;
                    p.id = scaledId("tx", days, si, k * 2000 + n);
                    p.orgId = kOrg;
                    p.siteId = s.id;
                    p.shiftId = sh.id;
                    p.lineId = l.id;
                    p.hourSlot = l.hourSlot;
                    p.excavatorId = l.excavatorId;
                    p.truckId = l.truckId;
                    p.materialId = l.materialId;
                    p.kind = TransactionKind::load;
                    p.loadNumber = n / (hoursOfLines * kTrucks) + 1;
                    p.loads = 1;
                    p.factor = 14.5;
                    p.capturedBy = kUser;
                    p.capturedAt = l.hourSlot.addSecs(60 + n % 3000);
                    tx.append(p);
                }
            }
            both(h, shifts);
            both(h, stops);
            both(h, readings);
            both(h, lines);
            both(h, tx);
        }
    }
};

inline Mine* theMine = nullptr;

inline Mine& mine() {
    if (!theMine) {
        bench::takeProgramSlots([] {
            delete theMine;
            theMine = nullptr;
        });
        theMine = new Mine;
    }
    return *theMine;
}

// The signed-in user (the clerk, unless another right is asked for), in the
// registry while a run needs it.
struct SessionInRegistry {
    explicit SessionInRegistry(const QString& right = QStringLiteral("logsheet.capture")) {
        signIn(mine().http, QStringLiteral("clerk@bench.test"), right);
    }
    ~SessionInRegistry() { signOut(); }
};

}  // namespace qrd::bench::history_scale
