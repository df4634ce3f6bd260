// The dashboard's local scope read against a raw sqlite3 read of the same
// rows from the same mirror file, on two mines.
//
// North Pit's last week: 14 shifts of 40 machines (8 loading units, 32
// trucks), a line per truck-hour with three loads, opening and closing
// readings and machine hours per machine and shift, 300 stops, three
// streams' plans for each day and the site's diesel (one tank, a sheet and
// 40 issues per shift). Each run reads the week with an empty history cache
// (a new controller); the ratio counter is the scope read's time over the
// raw read's in the same iteration (the goal: within 3).
//
// The logsheet benchmarks' North Pit (bench/logsheet_mine.h: the running
// shift's 2,000 loads and 30 earlier shifts of the same size) with a year of
// diesel (a sheet and 12 issues for each of 730 shifts), read on the mine
// manager's board of today: a first local pass (every list assigned) and a
// second, unchanged one (every list compared and left), each beside the raw
// read of the same rows. Goal: each pass under 50 ms and within 3x raw.
//
// The same board with every figure: after the first local pass, every
// figure the boards read is worked out once from a cold memo; then an
// unchanged pass keeps the revision and the figures come from the memo.
// Goal: the read and the figures together under 50 ms, the read within 3x
// raw; the figures' share is reported on its own.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "app/core/env.h"
#include "app/data/remote_authoritative.h"
#include "app/modules/dashboard/controllers/dashboard_scope_controller.h"
#include "app/modules/dashboard/dashboard_refresh_preference.h"
#include "bench/logsheet_mine.h"
#include "bench/north_pit.h"
#include "bench/program_slots.h"
#include "bench/raw_sqlite_read.h"

using namespace qrd;

namespace {

using namespace bench::north_pit;

// Machine numbers run through one index: 0 to 7 are the loading units and 8 to 39 the trucks.
// Every loop below that writes `kUnits + t` or `i < kUnits` relies on that split.
constexpr int kUnits = 8;
constexpr int kTrucks = 32;
constexpr int kShifts = 14;

// The week: Monday 2 March 2026 06:00 to Monday 9 March, read at 10:40 on the 9th.
const QDate kFirstDay(2026, 3, 2);
// The clock stands after the last shift has ended: fourteen shifts of 12 hours from 06:00 on the
// 2nd end at 06:00 on the 9th, so no shift of the week is still running at 10:40.
const QDateTime kNow(QDate(2026, 3, 9), QTime(10, 40));

// Member order matters here, because members are destroyed in reverse: the registry goes before
// `http`, which is handed over with it in the constructor, and the temporary directory goes last,
// after the repository in it has been closed.
struct Week {
    QTemporaryDir dir;
    Unplugged http;
    // The shell, the session and the refresh interval the controller finds:
    // a registry of the benchmark's own, so the other benchmarks' stay theirs.
    Registry registry;
    Observable<QDateTime> clock{kNow};
    // In order of start, so index k is the same shift as `shifts[k]` in the constructor; the raw
    // read walks this list too.
    QList<QString> shiftIds;
    Instant from;
    Instant to;

    // The body runs before any member is destroyed, so the repository lets go of its files while
    // `dir` still exists.
    ~Week() { AppRepository::close(); }

    // The repository has to be open before the mirror is made over it. The rows of the week are
    // first gathered in lists, then each table is written with one call at the end.
    Week() {
        EnvValues env;
        env.appEnv = QStringLiteral("bench");
        env.refreshSeconds = 0;
        Env::use(env);
        openRepository(dir);
        RemoteAuthoritative mirror(AppRepository::instance());
        mirror.mirror(QList<Site>{site()});
        QList<Machine> machines;
        for (int i = 0; i < kUnits + kTrucks; ++i) {
            // The number does not start again for the trucks: the units are EX00 to EX07 and the
            // trucks DT08 to DT39.
            const QString fleetNo = (i < kUnits ? QStringLiteral("EX%1") : QStringLiteral("DT%1")).arg(i, 2, 10, QLatin1Char('0'));
            machines.append(machine(i, fleetNo, i < kUnits ? MachineClass::excavator : MachineClass::adt));
        }
        mirror.mirror(machines);
        QList<Material> materials;
        for (const auto& [id, kind] : QList<std::pair<QString, MaterialKind>>{
                 {"material-coal", MaterialKind::coal}, {"material-waste", MaterialKind::waste},
                 {"material-rehandle", MaterialKind::rehandle}}) {
            Material m;
            m.id = id;
            m.orgId = kOrg;
            // Drops the nine characters of "material-", so "material-coal" is named "coal". An id
            // with another prefix would need another count.
            m.name = id.mid(9);
            m.kind = kind;
            m.defaultFactor = 14.5;
            m.active = true;
            materials.append(m);
        }
        mirror.mirror(materials);

        // The shifts start at 06:00 local time, as `kNow` is local too; the hour slots made from
        // them below are turned into UTC.
        from = Instant::local(kFirstDay.year(), kFirstDay.month(), kFirstDay.day(), 6);
        to = from.addSecs(7 * 24 * 3600);
        QList<Shift> shifts;
        QList<LogsheetLine> lines;
        QList<ProductionTransaction> tx;
        QList<MachineMeterReading> readings;
        QList<MachineShiftHours> hours;
        QList<Downtime> stops;
        QList<DieselSheet> sheets;
        QList<DieselMovement> moves;
        for (int k = 0; k < kShifts; ++k) {
            // Each shift starts where the one before ends. The last, k = 13, starts 156 hours
            // after `from`, on Sunday the 8th at 18:00.
            const Instant start = from.addSecs(12 * 3600 * qint64(k));
            const Shift sh = shift(idOf("shift", k), start, ShiftStatus::approved);
            shifts.append(sh);
            shiftIds.append(sh.id);
            for (int h = 0; h < 12; ++h) {
                for (int t = 0; t < kTrucks; ++t) {
                    LogsheetLine l;
                    // The third argument numbers the lines within a shift without a gap: hour 2
                    // and truck 5 give 2 * 32 + 5 = 69, and the last is 383. That makes 384 lines
                    // a shift and 5,376 in the week.
                    l.id = idOf("line", k, h * kTrucks + t);
                    l.orgId = kOrg;
                    l.siteId = kSite;
                    l.shiftId = sh.id;
                    l.hourSlot = start.addSecs(h * 3600).toUtc();
                    // Each unit keeps the same four trucks in every hour; unit 0 has trucks 0, 8,
                    // 16 and 24.
                    l.excavatorId = idOf("machine", t % kUnits);
                    l.truckId = idOf("machine", kUnits + t);
                    // Three does not divide the eight units evenly, so each unit loads all three
                    // materials in an hour: the trucks of unit 0 carry materials 0, 2, 1 and 0.
                    l.materialId = materials[t % 3].id;
                    l.factor = 14.5;
                    l.createdBy = kUser;
                    lines.append(l);
                    for (int n = 0; n < 3; ++n) {
                        ProductionTransaction x;
                        x.id = idOf("tx", k, (h * kTrucks + t) * 3 + n);
                        x.orgId = kOrg;
                        x.siteId = kSite;
                        x.shiftId = sh.id;
                        x.lineId = l.id;
                        // The load repeats the hour, machines and material of its line, so the two
                        // tables agree whichever one a figure is worked out from.
                        x.hourSlot = l.hourSlot;
                        x.excavatorId = l.excavatorId;
                        x.truckId = l.truckId;
                        x.materialId = l.materialId;
                        x.kind = TransactionKind::load;
                        x.loads = 1;
                        x.factor = 14.5;
                        x.capturedBy = kUser;
                        x.capturedAt = l.hourSlot;
                        tx.append(x);
                    }
                }
            }
            for (int m = 0; m < kUnits + kTrucks; ++m) {
                for (MeterKind kind : {MeterKind::opening, MeterKind::closing}) {
                    MachineMeterReading r;
                    // Opening and closing share the same k and m, so the prefix is what keeps
                    // their ids apart.
                    r.id = idOf(kind == MeterKind::opening ? "open" : "close", k, m);
                    r.orgId = kOrg;
                    r.siteId = kSite;
                    r.shiftId = sh.id;
                    r.machineId = idOf("machine", m);
                    r.kind = kind;
                    // A machine gains 11 on its meter in a shift and 1 between shifts: shift 0
                    // runs from 1000 to 1011 and shift 1 opens at 1012. Readings therefore never
                    // go backwards from one shift to the next.
                    r.reading = 1000 + 12 * k + (kind == MeterKind::closing ? 11 : 0);
                    r.readAt = kind == MeterKind::opening ? sh.startsAt : sh.endsAt;
                    r.capturedBy = kUser;
                    r.capturedAt = r.readAt;
                    readings.append(r);
                }
                MachineShiftHours mh;
                mh.id = idOf("hours", k, m);
                mh.shiftId = sh.id;
                mh.siteId = kSite;
                mh.machineId = idOf("machine", m);
                // The same figures as the two readings above, with `hoursWorked` as their
                // difference. Change one formula and the other has to follow, or the hours no
                // longer match the meters.
                mh.opening = 1000 + 12 * k;
                mh.closing = 1011 + 12 * k;
                mh.hoursWorked = 11;
                mh.closed = true;
                hours.append(mh);
            }
            DieselSheet sheet;
            sheet.id = idOf("sheet", k);
            sheet.orgId = kOrg;
            sheet.siteId = kSite;
            sheet.shiftId = sh.id;
            sheet.tankId = QStringLiteral("tank-1");
            sheet.capturedBy = kUser;
            sheets.append(sheet);
            for (int m = 0; m < kUnits + kTrucks; ++m) {
                DieselMovement mv;
                mv.id = idOf("move", k, m);
                mv.orgId = kOrg;
                mv.siteId = kSite;
                mv.shiftId = sh.id;
                // Ties each issue to the sheet made just above for this shift; there is one sheet
                // a shift, holding one issue for each of the 40 machines.
                mv.sheetId = sheet.id;
                mv.kind = DieselMoveKind::issue;
                mv.toMachineId = idOf("machine", m);
                mv.litres = 200;
                // Ten minutes apart in machine order. The last machine, 39, is served 23,400
                // seconds or six and a half hours in, still within the shift.
                mv.issuedAt = sh.startsAt.addSecs(600 * m);
                mv.capturedBy = kUser;
                mv.capturedAt = mv.issuedAt;
                moves.append(mv);
            }
        }
        for (int i = 0; i < 300; ++i) {
            Downtime d;
            d.id = idOf("stop", i);
            d.orgId = kOrg;
            d.siteId = kSite;
            // The stops are dealt out over the shifts in turn, so the first six shifts get 22 of
            // the 300 and the other eight get 21.
            d.shiftId = shiftIds[i % kShifts];
            d.machineId = idOf("machine", i % (kUnits + kTrucks));
            // Goes round the values 0 to 8 by number and not by name, so it depends on the enum
            // having those values.
            d.category = DowntimeCategory(i % 9);
            d.description = QStringLiteral("Stop");
            // `i / kShifts` is the stop's turn within its shift, and each turn is half an hour
            // later. Stop 299 is turn 21, so it starts 10.5 hours in and ends at 10.75. With 15
            // minutes a stop, stops of one shift do not overlap and none runs past the shift's
            // end.
            d.stoppedAt = shifts[i % kShifts].startsAt.addSecs(60 * (i / kShifts) * 30);
            d.resumedAt = d.stoppedAt.addSecs(900);
            d.capturedBy = kUser;
            d.capturedAt = d.stoppedAt;
            stops.append(d);
        }
        QList<ProductionPlan> plans;
        // Nine days, from the 1st to the 9th of March: one day before the week, and the day the
        // clock stands on. With three materials that is 27 plans.
        for (int day = -1; day < 8; ++day) {
            for (const Material& m : materials) {
                ProductionPlan p;
                // `day + 1` keeps the first number from being negative. The second is the count of
                // plans so far, so it differs for each plan even within one day.
                p.id = idOf("plan", day + 1, int(plans.size()));
                p.orgId = kOrg;
                p.siteId = kSite;
                p.materialId = m.id;
                // Plans belong to a calendar date held as midnight UTC, unlike the shifts, which
                // start at a local hour.
                p.planDate = Instant::utcMidnight(kFirstDay.addDays(day));
                p.plannedBcm = 5000;
                p.shiftScope = PlanScope::both;
                plans.append(p);
            }
        }
        DieselTank tank;
        tank.id = QStringLiteral("tank-1");
        tank.orgId = kOrg;
        tank.siteId = kSite;
        tank.code = QStringLiteral("T1");
        tank.name = QStringLiteral("Main tank");
        tank.capacityL = 50000;
        mirror.mirror(shifts);
        mirror.mirror(lines);
        mirror.mirror(tx);
        mirror.mirror(readings);
        mirror.mirror(hours);
        mirror.mirror(stops);
        mirror.mirror(plans);
        mirror.mirror(QList<DieselTank>{tank});
        mirror.mirror(sheets);
        mirror.mirror(moves);

        // The signed-in manager goes into this fixture's own registry, which the controllers are
        // then pointed at through their seams.
        putManagerBoard(registry, http, kNow, QStringLiteral("manager@bench.test"));
    }
};

Week* theWeek = nullptr;

// Made on first use; it holds the program's repository until another
// fixture takes it (bench/program_slots.h).
Week& week() { return bench::heldFixture(theWeek); }

// A controller on the week, its reference rows read; the read itself not yet run.
std::unique_ptr<DashboardScopeController> controllerOnTheWeek() {
    // Without this the controller would not be tied to the fixture's registry, where the manager
    // and the refresh interval of this week are kept.
    DashboardScopeSeams seams;
    seams.registry = &week().registry;
    auto c = std::make_unique<DashboardScopeController>(week().clock, seams);
    c->readReference();
    // The range ends on the day of `kNow`, seven days after the first, so it reaches the morning
    // on which the last night shift ended.
    c->filter.set(DashboardFilter({.variant = DashboardVariant::mineManager,
                                   .sites = {QStringLiteral("NPIT")},
                                   .scope = DashboardScope::range,
                                   .range = DateRange{kFirstDay, kFirstDay.addDays(7)}}));
    return c;
}

// Starts the read and turns the event loop until it is finished. The loop is needed because work
// that comes back to this thread as an event could not run if the thread simply waited on the
// future. The row total it returns is what the benchmark checks to know the week was read.
qint64 scopeRead(DashboardScopeController& c) {
    QFuture<std::optional<QString>> read = c.readScope(true);
    while (!read.isFinished()) QCoreApplication::processEvents();
    return c.shifts().size() + c.tx().size() + c.lines().size() + c.readings().size() + c.hours().size() +
           c.stops().size() + c.plans().size() + c.dieselTanks().size() + c.dieselSheets().size() +
           c.dieselMoves().size();
}

// Takes the table and column names from the same mapping the mirror uses, so the statement follows
// the records when a mapping changes. `field` is the record's field name, and `mirrorColumn` gives
// the column for it. With a null field there is no condition and so no value to bind.
template <class R>
QByteArray selectBy(const char* field, const char* op = "=") {
    const auto& a = brick::sqliteMappings().get<R>();
    QString sql = QStringLiteral("SELECT * FROM \"%1\"").arg(a.mirrorTable());
    if (field) sql += QStringLiteral(" WHERE \"%1\" %2 ?").arg(bench::mirrorColumn(a, field), QLatin1String(op));
    return sql.toUtf8();
}

// The same rows by plain statements: the week's shifts, each shift's five
// tables, the site's stops, plans and diesel.
qint64 rawRead(sqlite3* db) {
    using bench::readAll;
    const Week& w = week();
    // The lists built for these tables add up to 24,100 rows, most of them the 16,128 loads and
    // 5,376 lines. They are fetched with 76 statements: five for each of 14 shifts and six by
    // site.
    qint64 rows = readAll(db, selectBy<Shift>("siteId"), {kSite});
    for (const QString& id : w.shiftIds) {
        rows += readAll(db, selectBy<ProductionTransaction>("shiftId"), {id});
        rows += readAll(db, selectBy<LogsheetLine>("shiftId"), {id});
        rows += readAll(db, selectBy<MachineShiftHours>("shiftId"), {id});
        rows += readAll(db, selectBy<Rollover>("shiftId"), {id});
        rows += readAll(db, selectBy<MachineMeterReading>("shiftId"), {id});
    }
    // The reads by site have no limit on dates, so they take all 300 stops and all 27 plans, the
    // plans of the day before the week included.
    rows += readAll(db, selectBy<Downtime>("siteId"), {kSite});
    rows += readAll(db, selectBy<ProductionPlan>("siteId"), {kSite});
    rows += readAll(db, selectBy<DieselTank>("siteId"), {kSite});
    rows += readAll(db, selectBy<DieselSheet>("siteId"), {kSite});
    rows += readAll(db, selectBy<DieselMovement>("siteId"), {kSite});
    return rows;
}

// The time the library reports covers the scope read alone. The raw read is done while that timer
// is paused and is measured by a second clock, so the two can be compared within one iteration and
// share the same state of the machine.
void BM_DashboardScopeReadOfTheWeek(benchmark::State& state) {
    // Has to come first: it makes the fixture and opens the repository whose path is asked for
    // next.
    week();
    sqlite3* db = nullptr;
    // A second, read-only connection to the mirror file, so the yardstick cannot change what it
    // measures. It is opened once outside the loop, which keeps the cost of opening out of the raw
    // time.
    sqlite3_open_v2(AppRepository::instance().paths().mirror.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    qint64 rows = 0;
    qint64 raw = 0;
    double scopeNs = 0;
    double rawNs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto c = controllerOnTheWeek();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        rows = scopeRead(*c);
        scopeNs += double(t.nsecsElapsed());
        state.PauseTiming();
        t.restart();
        raw = rawRead(db);
        rawNs += double(t.nsecsElapsed());
        // Let go while the timer is paused. Left to the end of the loop body, the controller would
        // be destroyed after timing had resumed, and freeing its lists would count as reading.
        c.reset();
        state.ResumeTiming();
    }
    sqlite3_close(db);
    // 14 * 32 * 12 * 4 = 21,504, which is one line and three loads for each truck and hour. A
    // smaller total means that lines or loads are absent, and the run is reported as an error
    // rather than as a fast one.
    if (rows < kShifts * kTrucks * 12 * 4) state.SkipWithError("the week was not read");
    state.counters["rows"] = double(rows);
    state.counters["rawRows"] = double(raw);
    // Total over total, so long iterations weigh more than in a mean of single ratios; the test
    // avoids a division by zero.
    state.counters["ratio"] = rawNs > 0 ? scopeNs / rawNs : 0;
}
BENCHMARK(BM_DashboardScopeReadOfTheWeek)->Unit(benchmark::kMillisecond);

// The same raw read under the library's own timer, so that it has a line of its own in the report
// next to the scope read.
void BM_RawSqliteReadOfTheWeek(benchmark::State& state) {
    week();
    sqlite3* db = nullptr;
    sqlite3_open_v2(AppRepository::instance().paths().mirror.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    qint64 rows = 0;
    for (auto _ : state) rows = rawRead(db);
    sqlite3_close(db);
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_RawSqliteReadOfTheWeek)->Unit(benchmark::kMillisecond);

// ---- the logsheet mine with a year of diesel -------------------------------------------------------

namespace year {

using bench::logsheet_mine::mine;

// Two shifts a day for 365 days. With 12 issues each that is 8,760 movements, the number the
// benchmark checks for later.
constexpr int kYearShifts = 730;
constexpr int kIssuesPerShift = 12;

// The year of diesel, added once to the logsheet mine's mirror.
void addDiesel() {
    // Works on whichever repository is open, and asks for it before `mine()` is called below. A
    // caller must therefore have called `mine()` already, as both benchmarks do when they set
    // their clock.
    AppRepository& repo = AppRepository::instance();
    // The tank marks the job as done: it is written together with the sheets and issues at the
    // end, so the second benchmark on the same mine finds it and returns at once.
    if (!repo.getLocal<DieselTank>().isEmpty()) return;
    RemoteAuthoritative mirror(repo);
    DieselTank tank;
    tank.id = QStringLiteral("tank-1");
    tank.orgId = kOrg;
    tank.siteId = kSite;
    tank.code = QStringLiteral("T1");
    tank.name = QStringLiteral("Main tank");
    tank.capacityL = 50000;
    QList<DieselSheet> sheets;
    QList<DieselMovement> moves;
    // Shift k = 0 starts 12 hours before the mine's clock, and each next k lies 12 hours further
    // back; k = 729 starts 365 days before it.
    const Instant last = Instant::fromQDateTime(mine().now).value_or(Instant()).addSecs(-12 * 3600);
    for (int k = 0; k < kYearShifts; ++k) {
        const Instant start = last.addSecs(-12 * 3600 * qint64(k));
        DieselSheet sheet;
        sheet.id = idOf("dsheet", k);
        sheet.orgId = kOrg;
        sheet.siteId = kSite;
        // The mine has far fewer shifts than there are sheets, so the ids are used again in turn:
        // with 30 earlier shifts, sheet 31 goes back to shift 0. Only the id repeats; the issue
        // times below still spread over the whole year.
        sheet.shiftId = idOf("shift", k % (bench::logsheet_mine::kEarlierShifts + 1));
        sheet.tankId = tank.id;
        sheet.pumpOpen = 1000.0 * k;
        // 960 is the 12 issues of 80 litres, so the pump's difference equals what was handed out.
        // A change to either number has to be carried through here.
        sheet.pumpClose = 1000.0 * k + 960;
        sheet.capturedBy = kUser;
        sheets.append(sheet);
        for (int m = 0; m < kIssuesPerShift; ++m) {
            DieselMovement mv;
            mv.id = idOf("dmove", k, m);
            mv.orgId = kOrg;
            mv.siteId = kSite;
            mv.shiftId = sheet.shiftId;
            mv.sheetId = sheet.id;
            mv.kind = DieselMoveKind::issue;
            // This is the `kUnits` of the logsheet mine, named in full because the week's constant
            // of the same name is in scope as well.
            mv.toMachineId = idOf("machine", m % bench::logsheet_mine::kUnits);
            mv.litres = 80;
            // Each issue starts where the one before stopped. On sheet 2 the first goes from 2000
            // to 2080 and the twelfth from 2880 to 2960, which is the sheet's closing figure.
            mv.meterBefore = sheet.pumpOpen.value_or(0) + 80 * m;
            mv.meterAfter = *mv.meterBefore + 80;
            mv.issuedAt = start.addSecs(1800 * m).toUtc();
            mv.capturedBy = kUser;
            mv.capturedAt = mv.issuedAt;
            moves.append(mv);
        }
    }
    mirror.mirror(QList<DieselTank>{tank});
    mirror.mirror(sheets);
    mirror.mirror(moves);
}

// The mine manager, organisation-wide, in the program's registry while a run needs it.
struct ManagerInRegistry {
    // The service is given a pointer to this member, so it must not outlive it. The destructor's
    // body takes the service out of the registry before the member is destroyed.
    Unplugged http;
    ManagerInRegistry() {
        AuthSetup setup;
        setup.backendUrl = QStringLiteral("http://bench");
        setup.publicKey = QStringLiteral("key");
        setup.auth = &http;
        auto auth = std::make_unique<AuthService>(std::move(setup));
        AppUser me;
        me.id = kUser;
        me.email = QStringLiteral("manager@bench.test");
        // The user and the grants are set before the service is put in the registry, so whoever
        // finds it there finds the manager already signed in.
        auth->user = me;
        auth->grants = QList<RoleGrant>{RoleGrant{"mine_manager", "Mine manager", "org", std::nullopt}};
        Registry::instance().put<AuthService>(std::move(auth));
        // Put in only when absent, and as permanent. The destructor removes just the sign-in, so
        // the next benchmark finds this preference still there.
        if (!Registry::instance().tryFind<DashboardRefreshPreference>()) {
            Registry::instance().put(std::make_unique<DashboardRefreshPreference>(nullptr), Lifetime::permanent);
        }
    }
    ~ManagerInRegistry() { Registry::instance().remove<AuthService>({}, true); }
};

void selectEnvironment() {
    // An earlier benchmark may have chosen an environment already; that choice is left as it is.
    if (Env::isSelected()) return;
    EnvValues env;
    env.appEnv = QStringLiteral("bench");
    env.refreshSeconds = 0;
    Env::use(env);
}

// Reads every figure of the boards once; the sum keeps the reads alive.
double everyFigure(const DashboardAggregate& a) {
    // The sum mixes litres, hours and counts and means nothing as a figure. It serves to compare a
    // cold run with a memoised one, so every figure must be added in a fixed order. Where a call
    // returns a list, the list is worked out but only its size is added.
    double sum = 0;
    const auto add = [&sum](double x) { sum += x; };
    // A figure without a value adds nothing, so it cannot be told from a zero in the sum.
    const auto opt = [&sum](const std::optional<double>& x) { sum += x.value_or(0); };
    constexpr MaterialKind kinds[] = {MaterialKind::coal, MaterialKind::waste, MaterialKind::rehandle};
    constexpr MachineBucket buckets[] = {MachineBucket::loaders, MachineBucket::adt,    MachineBucket::rdt,
                                         MachineBucket::rd,      MachineBucket::dozers, MachineBucket::support};
    // Frame and production.
    add(a.windowDays().size());
    // The two flags count as 0 or 1 each.
    add(a.isLive() + a.started());
    add(a.actualBcm() + a.coalBcm() + a.wasteBcm() + a.rehandleBcm() + a.totalBcm() + a.tcm());
    opt(a.rolloverGain());
    add(a.unknownMaterialBcm() + double(a.loads()));
    // Plan and achievement.
    add(a.todaysPlan().size() + a.dayPlanTotal() + a.planTotal() + a.planByKind().size() + a.planFiled());
    add(a.monthFactors().has_value());
    opt(a.capacity());
    // Added by its number, so a plan taken from another source changes the sum.
    add(int(a.planSource()));
    opt(a.target());
    add(a.hoursReached());
    opt(a.hourlyTarget());
    opt(a.planToNow());
    add(a.excavatorsCounted());
    add(a.achievement().actual);
    for (MaterialKind k : kinds) {
        add(a.achievementOf(k).actual);
        add(a.hourSummariesFor(k).size());
        add(a.daySummariesFor(k).size());
    }
    add(a.dayPlans().size() + a.planDays().filed + a.monthsWithoutRate().size());
    add(a.dayCapacityForCard().has_value());
    add(a.hourSummaries().size() + a.daySummariesFor(std::nullopt).size());
    // Hours, availability and utilisation.
    add(a.engineeringHours() + a.productionHours());
    for (const auto& rate : a.averageRateByBucket()) opt(rate);
    for (const auto& u : a.utilisationByBucket()) add(u.percent);
    add(a.utilisationSettledByBucket().byBucket.size());
    for (const auto& [bucket, percent] : a.availabilityByBucket()) add(percent);
    // Fleet counts and machine rows.
    for (const FleetCount& c : a.fleetCounts()) add(c.working + c.fleet);
    add(a.machineRows().size());
    for (MachineBucket b : buckets) add(a.machineRowsIn(b).size() + a.idleOnRegister(b));
    // Diesel.
    add(a.dieselTotals().issuedL + a.dieselHolders().size() + a.dieselHolderLines().size() + a.dieselBurn().size());
    add(a.dieselBurnMinHours() + a.dieselMedians().size() + a.dieselInsightsNow().size());
    opt(a.dieselPerBcm());
    opt(a.dieselLph());
    // Downtime and stops.
    add(a.minutesByCategory().entries.size() + a.pitWideMinutesByCategory().entries.size());
    add(double(a.pitStoppedMinutes()) + a.productionLoss().engineeringBcm);
    add(a.openStops().size() + a.unclosedOlder().size());
    // Owed items and sign-off.
    add(a.pushesOpen() + a.contestedHours().size() + a.missingHours().size());
    add(a.openingsOwed().size() + a.closingsOwed().size() + a.previousClosingsOwed().size());
    add(a.elapsedUnsigned().size() + a.shiftsAwaitingApproval().size());
    add(a.yesterdaySignature().noShift.size() + a.previousShiftLine().has_value());
    add(a.shiftGate().hoursOwed + a.sendBlock().has_value());
    return sum;
}

// Waits as `scopeRead` does, but counts the recent shifts and leaves out the machine hours. Called
// twice on one controller it gives the first and then the unchanged read.
qint64 pass(DashboardScopeController& c) {
    QFuture<std::optional<QString>> read = c.readScope(true);
    while (!read.isFinished()) QCoreApplication::processEvents();
    return c.shifts().size() + c.recentShifts().size() + c.tx().size() + c.lines().size() + c.readings().size() +
           c.stops().size() + c.plans().size() + c.dieselTanks().size() + c.dieselSheets().size() +
           c.dieselMoves().size();
}

// The same rows by plain statements: the site's shifts, the five tables of
// the two shifts read (today's and the one before), stops, plans and diesel.
qint64 rawRead(sqlite3* db) {
    using bench::readAll;
    // Within this namespace the name hides the week's `rawRead`, so the benchmarks below call this
    // one, while `selectBy` still comes from outside.
    qint64 rows = readAll(db, selectBy<Shift>("siteId"), {kSite});
    // Numbers grow backwards in time on this mine: 0 is the running shift and 1 the one before it.
    for (const QString& id : {idOf("shift", 0), idOf("shift", 1)}) {
        rows += readAll(db, selectBy<ProductionTransaction>("shiftId"), {id});
        rows += readAll(db, selectBy<LogsheetLine>("shiftId"), {id});
        rows += readAll(db, selectBy<MachineShiftHours>("shiftId"), {id});
        rows += readAll(db, selectBy<Rollover>("shiftId"), {id});
        rows += readAll(db, selectBy<MachineMeterReading>("shiftId"), {id});
    }
    rows += readAll(db, selectBy<Downtime>("siteId"), {kSite});
    rows += readAll(db, selectBy<ProductionPlan>("siteId"), {kSite});
    rows += readAll(db, selectBy<DieselTank>("siteId"), {kSite});
    rows += readAll(db, selectBy<DieselSheet>("siteId"), {kSite});
    rows += readAll(db, selectBy<DieselMovement>("siteId"), {kSite});
    return rows;
}

void BM_DashboardScopeNorthPitWithAYearOfDiesel(benchmark::State& state) {
    selectEnvironment();
    // Calling `mine()` here also makes that mine the open repository, which `addDiesel` and the
    // path below depend on.
    Observable<QDateTime> clock{mine().now};
    addDiesel();
    // Must stand before the first controller is made: these controllers get no seams, so they work
    // with the program's registry and not with one of the fixture's.
    ManagerInRegistry manager;
    sqlite3* db = nullptr;
    sqlite3_open_v2(AppRepository::instance().paths().mirror.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    qint64 rows = 0;
    qint64 raw = 0;
    double firstNs = 0;
    double secondNs = 0;
    double rawNs = 0;
    qint64 moves = 0;
    qint64 loads = 0;
    bool unchanged = true;
    for (auto _ : state) {
        state.PauseTiming();
        // A new controller in each iteration starts with empty lists, which is what makes its
        // first pass the one that assigns them.
        auto c = std::make_unique<DashboardScopeController>(clock);
        c->readReference();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        rows = pass(*c);
        firstNs += double(t.nsecsElapsed());
        // Taken between the two timed passes. If the second pass assigned a list the number would
        // move, and the comparison below would show it.
        const qint64 revision = c->revision();
        t.restart();
        pass(*c);
        secondNs += double(t.nsecsElapsed());
        state.PauseTiming();
        // Once false it stays false, so a single iteration that changed something is enough to
        // fail the run.
        unchanged = unchanged && c->revision() == revision;
        moves = c->dieselMoves().size();
        loads = c->tx().size();
        t.restart();
        raw = rawRead(db);
        rawNs += double(t.nsecsElapsed());
        c.reset();
        state.ResumeTiming();
    }
    sqlite3_close(db);
    // The issues must be there to the last one, 8,760. The loads only have a lower limit, since
    // the pass may also hold those of the shift before, on top of the running shift's 2,000.
    if (moves != qint64(kYearShifts) * kIssuesPerShift || loads < 2000) state.SkipWithError("the scope was not read");
    if (!unchanged) state.SkipWithError("the unchanged pass assigned a list");
    // The times are summed over the run, so each is divided by the iterations and by a million to
    // give milliseconds: 90,000,000 ns over 3 iterations is 30 ms.
    const double n = double(state.iterations());
    state.counters["rows"] = double(rows);
    state.counters["rawRows"] = double(raw);
    state.counters["firstMs"] = firstNs / n / 1e6;
    state.counters["secondMs"] = secondNs / n / 1e6;
    state.counters["rawMs"] = rawNs / n / 1e6;
    state.counters["firstRatio"] = rawNs > 0 ? firstNs / rawNs : 0;
    state.counters["secondRatio"] = rawNs > 0 ? secondNs / rawNs : 0;
}
BENCHMARK(BM_DashboardScopeNorthPitWithAYearOfDiesel)->Unit(benchmark::kMillisecond);

// Four steps are timed one after the other on one controller: read, figures, read again, figures
// again. The order is the point: the first figures find nothing remembered, and the second can
// come from the memo only because the read between them left the revision alone.
void BM_DashboardScopeReadAndEveryFigure(benchmark::State& state) {
    selectEnvironment();
    Observable<QDateTime> clock{mine().now};
    addDiesel();
    ManagerInRegistry manager;
    sqlite3* db = nullptr;
    sqlite3_open_v2(AppRepository::instance().paths().mirror.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    double readNs = 0;
    double figuresNs = 0;
    double againNs = 0;
    double memoNs = 0;
    double rawNs = 0;
    double first = 0;
    double second = 0;
    qint64 machineRows = 0;
    bool unchanged = true;
    for (auto _ : state) {
        state.PauseTiming();
        auto c = std::make_unique<DashboardScopeController>(clock);
        c->readReference();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        pass(*c);
        readNs += double(t.nsecsElapsed());
        t.restart();
        first = everyFigure(c->aggregate());
        figuresNs += double(t.nsecsElapsed());
        // Read after the figures and before the second pass, so the check covers just what that
        // pass did.
        const qint64 revision = c->revision();
        t.restart();
        pass(*c);
        againNs += double(t.nsecsElapsed());
        t.restart();
        second = everyFigure(c->aggregate());
        memoNs += double(t.nsecsElapsed());
        state.PauseTiming();
        unchanged = unchanged && c->revision() == revision;
        machineRows = c->aggregate().machineRows().size();
        t.restart();
        // Only the time is of use here; the rows are counted in the benchmark above.
        rawRead(db);
        rawNs += double(t.nsecsElapsed());
        c.reset();
        state.ResumeTiming();
    }
    sqlite3_close(db);
    if (machineRows == 0) state.SkipWithError("the board had no machine rows");
    if (!unchanged) state.SkipWithError("the unchanged pass assigned a list");
    // An exact comparison of doubles is right here: the same values added in the same order give
    // the same sum, so any difference means that a figure itself differs.
    if (first != second) state.SkipWithError("the memo gave other figures");
    const double n = double(state.iterations());
    state.counters["readMs"] = readNs / n / 1e6;
    state.counters["figuresMs"] = figuresNs / n / 1e6;
    // The sum to hold against the 50 ms goal; the unchanged read and the memoised figures are left
    // out and reported on their own.
    state.counters["readAndFiguresMs"] = (readNs + figuresNs) / n / 1e6;
    state.counters["unchangedReadMs"] = againNs / n / 1e6;
    state.counters["memoFiguresMs"] = memoNs / n / 1e6;
    state.counters["rawMs"] = rawNs / n / 1e6;
    state.counters["readRatio"] = rawNs > 0 ? readNs / rawNs : 0;
}
BENCHMARK(BM_DashboardScopeReadAndEveryFigure)->Unit(benchmark::kMillisecond);

}  // namespace year

}  // namespace
