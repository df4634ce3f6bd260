// Opening the logsheet from the mirror: the controller built and its mirror
// half of the page load (every list read and assigned, the hours and their
// states memoised), against a raw sqlite3 read of the same rows from the same
// file. After the load the sheet's model is built as the grid first asks it:
// the unit groups of every hour and the cards of the selected hour, then the
// shift's figures, the chart's data and the ruler's marks. The
// mirror holds one site with 8 loading units and 40 trucks, the
// shift to open (12 hours, 480 lines, 2,000 loads, 48 opening readings) and
// 30 earlier shifts of the same size.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <memory>

#include "app/core/reactive/registry.h"
#include "app/data/app_repository.h"
#include "app/data/http_client.h"
#include "app/data/remote_authoritative.h"
#include "app/data/services/auth_service.h"
#include "app/modules/logsheet/controllers/logsheet_controller.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "bench/program_slots.h"
#include "bench/raw_sqlite_read.h"
#include "brick/registry.h"

using namespace qrd;

namespace {

const QString kOrg = QStringLiteral("11111111-1111-4111-8111-111111111111");
const QString kSite = QStringLiteral("22222222-2222-4222-8222-222222222222");
const QString kUser = QStringLiteral("33333333-3333-4333-8333-333333333333");
constexpr int kUnits = 8;
constexpr int kTrucks = 40;
constexpr int kEarlierShifts = 30;

class Unplugged final : public HttpClient {
public:
    void send(HttpRequest, Done done) override {
        done(HttpResult::thrown(TransportError::Kind::socket, QStringLiteral("offline")));
    }
};

QString idOf(const char* kind, int a, int b = 0) {
    return QStringLiteral("%1-%2-%3").arg(QLatin1String(kind)).arg(a).arg(b);
}

// The mirror, filled once for every run.
struct Mine {
    QTemporaryDir dir;
    QDateTime now;  // inside the shift to open
    Unplugged http;

    Mine() {
        RepositorySetup s;
        s.supportDirectory = dir.path();
        EnvValues env;
        env.appEnv = QStringLiteral("bench");
        env.supabaseUrl = QStringLiteral("https://bench.example.test");
        s.env = env;
        AppRepository::configure(s);
        RemoteAuthoritative mirror(AppRepository::instance());

        const QDate today = QDate::currentDate();
        now = QDateTime(today, QTime(17, 30));
        Site site;
        site.id = kSite;
        site.orgId = kOrg;
        site.code = QStringLiteral("NPIT");
        site.name = QStringLiteral("North Pit");
        site.dayStartHour = 6;
        site.shiftHours = 12;
        site.isActive = true;
        mirror.mirror(QList<Site>{site});

        QList<Machine> machines;
        for (int i = 0; i < kUnits + kTrucks; ++i) {
            Machine m;
            m.id = idOf("machine", i);
            m.orgId = kOrg;
            m.siteId = kSite;
            m.fleetNo = (i < kUnits ? QStringLiteral("EX%1") : QStringLiteral("DT%1")).arg(i, 2, 10, QLatin1Char('0'));
            m.machineClass = i < kUnits ? MachineClass::excavator : MachineClass::adt;
            m.status = MachineStatus::available;
            m.active = true;
            machines.append(m);
        }
        mirror.mirror(machines);
        Material coal;
        coal.id = QStringLiteral("material-coal");
        coal.orgId = kOrg;
        coal.name = QStringLiteral("Coal");
        coal.defaultFactor = 14.5;
        coal.active = true;
        mirror.mirror(QList<Material>{coal});

        QList<Shift> shifts;
        QList<LogsheetLine> lines;
        QList<ProductionTransaction> tx;
        QList<MachineMeterReading> readings;
        // Shift 0 is today's day shift, the one to open; the earlier ones go
        // back a shift at a time, night and day.
        const Instant dayStart = Instant::local(today.year(), today.month(), today.day(), 6);
        for (int k = 0; k <= kEarlierShifts; ++k) {
            const Instant start = dayStart.addSecs(-12 * 3600 * qint64(k));
            const QDate day = start.date();
            Shift sh;
            sh.id = idOf("shift", k);
            sh.orgId = kOrg;
            sh.siteId = kSite;
            sh.shiftDate = Instant::utcMidnight(day);
            sh.shiftType = k % 2 == 0 ? ShiftKind::day : ShiftKind::night;
            sh.startsAt = start.toUtc();
            sh.endsAt = start.addSecs(12 * 3600).toUtc();
            sh.status = k == 0 ? ShiftStatus::in_progress : ShiftStatus::closed;
            shifts.append(sh);
            // 480 lines: every truck under its unit in each of 12 hours.
            for (int h = 0; h < 12; ++h) {
                for (int t = 0; t < kTrucks; ++t) {
                    LogsheetLine l;
                    l.id = idOf("line", k, h * kTrucks + t);
                    l.orgId = kOrg;
                    l.siteId = kSite;
                    l.shiftId = sh.id;
                    l.hourSlot = start.addSecs(h * 3600).toUtc();
                    l.excavatorId = idOf("machine", t % kUnits);
                    l.truckId = idOf("machine", kUnits + t);
                    l.materialId = coal.id;
                    l.factor = 14.5;
                    l.createdBy = kUser;
                    lines.append(l);
                }
            }
            for (int n = 0; n < 2000; ++n) {
                const LogsheetLine& l = lines[lines.size() - 480 + (n % 480)];
                ProductionTransaction p;
                p.id = idOf("tx", k, n);
                p.orgId = kOrg;
                p.siteId = kSite;
                p.shiftId = sh.id;
                p.lineId = l.id;
                p.hourSlot = l.hourSlot;
                p.excavatorId = l.excavatorId;
                p.truckId = l.truckId;
                p.materialId = l.materialId;
                p.kind = TransactionKind::load;
                p.loadNumber = n / 480 + 1;
                p.loads = 1;
                p.factor = 14.5;
                p.capturedBy = kUser;
                p.capturedAt = l.hourSlot.addSecs(60 + n % 3000);
                tx.append(p);
            }
            for (int r = 0; r < kUnits + kTrucks; ++r) {
                MachineMeterReading m;
                m.id = idOf("reading", k, r);
                m.orgId = kOrg;
                m.siteId = kSite;
                m.shiftId = sh.id;
                m.machineId = idOf("machine", r);
                m.kind = MeterKind::opening;
                m.reading = 1000.0 + r;
                m.source = MeterSource::typed;
                m.readAt = start.toUtc();
                m.capturedBy = kUser;
                m.capturedAt = start.toUtc();
                readings.append(m);
            }
        }
        mirror.mirror(shifts);
        mirror.mirror(lines);
        mirror.mirror(tx);
        mirror.mirror(readings);

        ShellPorts ports;
        ports.clock = [t = now] { return t; };
        ports.tickClock = false;
        Registry::instance().put<ShellController>(std::make_unique<ShellController>(std::move(ports)));
    }
    ~Mine() {
        Registry::instance().remove<ShellController>({}, true);
        AppRepository::close();
    }
};

Mine* theMine = nullptr;

// Made on first use and dropped with the application, before static
// destruction: the shell's controller and the repository need Qt.
Mine& mine() {
    if (!theMine) {
        bench::takeProgramSlots([] {
            delete theMine;
            theMine = nullptr;
        });
        theMine = new Mine;
    }
    return *theMine;
}

// The signed-in clerk, in the registry while a run needs it.
struct SessionInRegistry {
    SessionInRegistry() {
        auto& m = mine();
        AuthSetup setup;
        setup.backendUrl = QStringLiteral("http://bench");
        setup.publicKey = QStringLiteral("key");
        setup.auth = &m.http;
        auto auth = std::make_unique<AuthService>(std::move(setup));
        AppUser me;
        me.id = kUser;
        me.email = QStringLiteral("clerk@bench.test");
        auth->user = me;
        auth->permissions = QSet<QString>{QStringLiteral("logsheet.capture")};
        auth->permissionsBySite = SitePermissions{{kSite, {QStringLiteral("logsheet.capture")}}};
        Registry::instance().put<AuthService>(std::move(auth));
    }
    ~SessionInRegistry() { Registry::instance().remove<AuthService>({}, true); }
};

void BM_LogsheetOpenFromMirror(benchmark::State& state) {
    auto& m = mine();
    SessionInRegistry session;
    qint64 rows = 0;
    for (auto _ : state) {
        LogsheetSetup setup;
        setup.tickClock = false;
        setup.clock = [t = m.now] { return t; };
        LogsheetController c(std::move(setup));
        auto loaded = c.loadLocal();
        loaded.waitForFinished();
        for (const Instant& h : c.hours()) benchmark::DoNotOptimize(c.stateOf(h));
        qint64 groups = 0;
        for (const Instant& h : c.hours()) groups += c.groupsFor(h).size();
        const qint64 cards = c.cardsFor(c.selectedHour()).size();
        benchmark::DoNotOptimize(c.shiftSummary());
        c.refreshChart();
        c.publishMarks();
        if (groups == 0 || cards == 0) state.SkipWithError("the sheet showed no unit");
        rows = c.lines().size() + c.tx().size() + c.readings().size() + c.shifts().size() + c.machines().size();
        if (c.tx().size() != 2000) state.SkipWithError("the shift to open was not read");
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_LogsheetOpenFromMirror)->Unit(benchmark::kMillisecond);

using bench::mirrorColumn;
using bench::readAll;

template <class R>
QByteArray selectBy(const char* field) {
    const auto& a = brick::sqliteMappings().get<R>();
    QString sql = QStringLiteral("SELECT * FROM \"%1\"").arg(a.mirrorTable());
    if (field) sql += QStringLiteral(" WHERE \"%1\" = ?").arg(mirrorColumn(a, field));
    return sql.toUtf8();
}

void BM_RawSqliteReadOfTheSameRows(benchmark::State& state) {
    auto& m = mine();
    sqlite3* db = nullptr;
    sqlite3_open_v2(AppRepository::instance().paths().mirror.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const QString focused = idOf("shift", 0);
    const QString previous = idOf("shift", 1);
    const QList<std::pair<QByteArray, QList<QString>>> reads{
        {selectBy<Site>(nullptr), {}},
        {selectBy<Machine>(nullptr), {}},
        {selectBy<Downtime>(nullptr), {}},
        {selectBy<Material>(nullptr), {}},
        {selectBy<UserSite>(nullptr), {}},
        {selectBy<AppUser>(nullptr), {}},
        {selectBy<SiteFactors>(nullptr), {}},
        {selectBy<TruckClassFactor>(nullptr), {}},
        {selectBy<MachineFactor>(nullptr), {}},
        {selectBy<Shift>("siteId"), {kSite}},
        {selectBy<Operator>("siteId"), {kSite}},
        {selectBy<Duty>("siteId"), {kSite}},
        {selectBy<SiteBreak>("siteId"), {kSite}},
        {selectBy<LogsheetLine>("shiftId"), {focused}},
        {selectBy<MachineMeterReading>("shiftId"), {focused}},
        {selectBy<Rollover>("shiftId"), {focused}},
        {selectBy<HourComment>("shiftId"), {focused}},
        {selectBy<MachineShiftDuty>("shiftId"), {focused}},
        {selectBy<ProductionTransaction>("shiftId"), {focused}},
        {selectBy<LogsheetLine>("shiftId"), {previous}},
        {selectBy<MachineMeterReading>("shiftId"), {previous}},
        {selectBy<Rollover>("shiftId"), {previous}},
        {selectBy<HourComment>("shiftId"), {previous}},
        {selectBy<MachineShiftDuty>("shiftId"), {previous}},
        {selectBy<ProductionPlan>("siteId"), {kSite}},
        {selectBy<MachineLastReading>("siteId"), {kSite}},
    };
    qint64 rows = 0;
    for (auto _ : state) {
        rows = 0;
        for (const auto& [sql, params] : reads) rows += readAll(db, sql, params);
    }
    state.counters["rows"] = double(rows);
    sqlite3_close(db);
    (void)m;
}
BENCHMARK(BM_RawSqliteReadOfTheSameRows)->Unit(benchmark::kMillisecond);

// The same reads through the repository's mirror reads (rows to records),
// without the controller: the share of the open that is the repository's.
void BM_RepositoryReadOfTheSameRows(benchmark::State& state) {
    mine();
    auto& repo = AppRepository::instance();
    auto bySite = Query().eq(QStringLiteral("siteId"), kSite);
    qint64 rows = 0;
    for (auto _ : state) {
        rows = 0;
        rows += repo.getLocal<Site>().size() + repo.getLocal<Machine>().size() + repo.getLocal<Downtime>().size() +
                repo.getLocal<Material>().size() + repo.getLocal<UserSite>().size() + repo.getLocal<AppUser>().size() +
                repo.getLocal<SiteFactors>().size() + repo.getLocal<TruckClassFactor>().size() +
                repo.getLocal<MachineFactor>().size();
        rows += repo.getLocal<Shift>(bySite).size() + repo.getLocal<Operator>(bySite).size() +
                repo.getLocal<Duty>(bySite).size() + repo.getLocal<SiteBreak>(bySite).size();
        for (const QString& shift : {idOf("shift", 0), idOf("shift", 1)}) {
            auto byShift = Query().eq(QStringLiteral("shiftId"), shift);
            rows += repo.getLocal<LogsheetLine>(byShift).size() + repo.getLocal<MachineMeterReading>(byShift).size() +
                    repo.getLocal<Rollover>(byShift).size() + repo.getLocal<HourComment>(byShift).size() +
                    repo.getLocal<MachineShiftDuty>(byShift).size();
        }
        rows += repo.getLocal<ProductionTransaction>(Query().eq(QStringLiteral("shiftId"), idOf("shift", 0))).size();
        rows += repo.getLocal<ProductionPlan>(bySite).size() + repo.getLocal<MachineLastReading>(bySite).size();
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_RepositoryReadOfTheSameRows)->Unit(benchmark::kMillisecond);

}  // namespace
