// The sites controller's mirror step, as a load and every realtime re-read
// run it: ten pits with twenty machines each, two years of factors rows (one
// every fortnight), three breaks and two tanks a pit, and a year of diesel
// sheets (each tank's sheet on every shift, with those shifts). Goal: within
// 3x of a raw sqlite3 read of the same rows from the same file in the same
// run (the "ratio_to_raw" counter).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include "app/data/remote_authoritative.h"
#include "app/modules/sites/controllers/sites_controller.h"
#include "bench/north_pit.h"
#include "bench/program_slots.h"
#include "bench/raw_sqlite_read.h"
#include "brick/registry.h"

using namespace qrd;
using namespace qrd::bench::north_pit;

namespace {

constexpr int kPits = 10;
constexpr int kMachinesPerPit = 20;
// Starting on 1 April 2024 and stepping 14 days, row 51 takes effect 714 days later, on 16 March
// 2026.
constexpr int kFactorRows = 52;  // two years, a row a fortnight
constexpr int kTanksPerPit = 2;
constexpr int kShiftsPerPit = 730;  // a year of day and night shifts

// Pit 0 keeps the fixture's own site id; the others get generated ones, so rows of different pits
// never share a site.
QString pitId(int p) { return p == 0 ? kSite : idOf("site", p); }

// Fills a temporary mirror once, through the same mirror calls for each table, and keeps the row
// total that the benchmark later checks the controller against.
struct SitesMirror {
    QTemporaryDir dir;
    // Adds up to 22,680: 10 sites, 200 machines, 520 factors rows, 30 breaks, 20 tanks, 7,300
    // shifts and 14,600 sheets.
    qint64 rows = 0;

    SitesMirror() {
        // Must come first, because the next line takes the repository instance.
        openRepository(dir);
        RemoteAuthoritative mirror(AppRepository::instance());
        QList<Site> sites;
        QList<Machine> machines;
        QList<SiteFactors> factors;
        QList<SiteBreak> breaks;
        QList<DieselTank> tanks;
        QList<Shift> shifts;
        QList<DieselSheet> sheets;
        const Instant first = Instant::local(2025, 3, 18, 6);
        for (int p = 0; p < kPits; ++p) {
            const QString id = pitId(p);
            Site s = qrd::bench::north_pit::site();
            s.id = id;
            s.code = QStringLiteral("PIT%1").arg(p);
            sites.append(s);
            for (int i = 0; i < kMachinesPerPit; ++i) {
                Machine m = machine(i, QStringLiteral("M%1").arg(i), i < 4 ? MachineClass::excavator : MachineClass::adt);
                // The loop index repeats in each pit, so the id is replaced by one built from pit
                // and index; otherwise the pits' machines would collide.
                m.id = idOf("machine", p, i);
                m.siteId = id;
                m.hourlyCubeRate = 400 + i;
                machines.append(m);
            }
            for (int f = 0; f < kFactorRows; ++f) {
                SiteFactors row;
                row.id = idOf("factors", p, f);
                row.orgId = kOrg;
                row.siteId = id;
                const QDate day = QDate(2024, 4, 1).addDays(14 * f);
                // Several rows can share a period and differ only in effectiveFrom: those of 1, 15
                // and 29 April 2024 all carry 1 April.
                row.period = Instant::localMidnight(QDate(day.year(), day.month(), 1));
                row.effectiveFrom = Instant::localMidnight(day);
                row.bcmPerHour = 450 + f;
                row.scheduledHours = 22;
                row.coalDensity = 1.4;
                row.source = FactorSource::custom;
                // Each row ends at the midnight its successor takes effect, which leaves exactly
                // one open row per pit, the last.
                if (f + 1 < kFactorRows) {
                    row.endDate = Instant::localMidnight(day.addDays(14));
                    row.endReason = QStringLiteral("Figures changed from 1/04/2024");
                }
                factors.append(row);
            }
            for (int b = 0; b < 3; ++b) {
                // The starts fall eight hours apart: minutes 330, 810 and 1290, that is 05:30,
                // 13:30 and 21:30.
                breaks.append({.id = idOf("break", p, b), .orgId = kOrg, .siteId = id,
                               .startMinute = (b * 8 * 60 + 5 * 60 + 30) % 1440, .minutes = 30, .days = 127});
            }
            for (int t = 0; t < kTanksPerPit; ++t) {
                tanks.append({.id = idOf("tank", p, t), .orgId = kOrg, .siteId = id,
                              .code = QStringLiteral("T%1").arg(t + 1), .name = QStringLiteral("Main tank")});
            }
            for (int k = 0; k < kShiftsPerPit; ++k) {
                // Shifts start 12 hours apart from first, so even k are the day shifts and odd k
                // the night shifts.
                Shift sh = shift(idOf("shift", p, k), first.addSecs(qint64(k) * 12 * 3600), ShiftStatus::closed);
                sh.siteId = id;
                shifts.append(sh);
                for (int t = 0; t < kTanksPerPit; ++t) {
                    DieselSheet d;
                    // Shift and tank are folded into one number that stays unique within the pit:
                    // shift 3 with the second tank gives 3 * 2 + 1 = 7.
                    d.id = idOf("sheet", p, k * kTanksPerPit + t);
                    d.orgId = kOrg;
                    d.siteId = id;
                    d.shiftId = sh.id;
                    // Must be built as the tank's own id is above. The raw statements select
                    // sheets, and through them shifts, by a tank that is not null, so a sheet
                    // without one would drop out of the count.
                    d.tankId = idOf("tank", p, t);
                    d.pumpOpen = 1000.0 + k;
                    d.pumpClose = 1100.0 + k;
                    d.capturedBy = kUser;
                    sheets.append(d);
                }
            }
        }
        mirror.mirror(sites);
        mirror.mirror(machines);
        mirror.mirror(factors);
        mirror.mirror(breaks);
        mirror.mirror(tanks);
        mirror.mirror(shifts);
        mirror.mirror(sheets);
        rows = sites.size() + machines.size() + factors.size() + breaks.size() + tanks.size() + shifts.size() +
               sheets.size();
    }
    // The body runs before the members are destroyed, so the repository is closed before the
    // temporary directory is removed.
    ~SitesMirror() { AppRepository::close(); }
};

SitesMirror* theMirror = nullptr;

SitesMirror& sitesMirror() {
    if (!theMirror) {
        // The callback clears the pointer as well as deleting the mirror, so a later call builds a
        // new one instead of returning a dangling reference. The slots are taken before the new
        // mirror opens its repository.
        qrd::bench::takeProgramSlots([] {
            delete theMirror;
            theMirror = nullptr;
        });
        theMirror = new SitesMirror;
    }
    return *theMirror;
}

template <class R>
QString tableOf() {
    // The name comes from the registered mapping, so the raw statements follow the table the
    // mirror really uses.
    return brick::sqliteMappings().get<R>().mirrorTable();
}
template <class R>
QString columnOf(const char* field) {
    return qrd::bench::mirrorColumn(brick::sqliteMappings().get<R>(), field);
}

// The same rows as plain sqlite3 statements over the same file.
struct RawReads {
    sqlite3* db = nullptr;
    QList<QByteArray> reads;

    RawReads() {
        // A separate read-only connection to the repository's mirror file, so the mirror must have
        // been built before this constructor runs.
        sqlite3_open_v2(AppRepository::instance().paths().mirror.toUtf8().constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr);
        auto all = [](const QString& table) { return QStringLiteral("SELECT * FROM \"%1\"").arg(table).toUtf8(); };
        // Shifts are picked with IN rather than a join, so a shift with two tank sheets is
        // returned once: 7,300 rows, not 14,600.
        reads = {all(tableOf<Site>()), all(tableOf<Machine>()), all(tableOf<SiteFactors>()),
                 all(tableOf<SiteBreak>()), all(tableOf<DieselTank>()),
                 QStringLiteral("SELECT * FROM \"%1\" WHERE \"%2\" IS NOT NULL")
                     .arg(tableOf<DieselSheet>(), columnOf<DieselSheet>("tankId"))
                     .toUtf8(),
                 QStringLiteral("SELECT * FROM \"%1\" WHERE \"%2\" IN (SELECT \"%3\" FROM \"%4\" WHERE \"%5\" IS NOT NULL)")
                     .arg(tableOf<Shift>(), columnOf<Shift>("id"), columnOf<DieselSheet>("shiftId"),
                          tableOf<DieselSheet>(), columnOf<DieselSheet>("tankId"))
                     .toUtf8()};
    }
    ~RawReads() { sqlite3_close(db); }
    qint64 run() const {
        qint64 n = 0;
        for (const auto& sql : reads) n += qrd::bench::readAll(db, sql, {});
        return n;
    }
};

qint64 listRows(const SitesController& c) {
    return c.sites().size() + c.machines().size() + c.factors().size() + c.breaks().size() + c.tanks().size() +
           c.tankSheets().size() + c.tankShifts().size();
}

void BM_SitesControllerMirrorStep(benchmark::State& state) {
    SitesMirror& m = sitesMirror();
    // Declared before the controller that points to it, so it is destroyed after it.
    Registry registry;
    SitesController c(&registry);
    qint64 iterations = 0;
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        c._reloadFromMirror();
        ++iterations;
    }
    // The ratio needs the mean inside the benchmark, hence a timer of its own; max keeps the
    // divisor from being zero.
    const double msEach = double(timer.nsecsElapsed()) / 1e6 / double(std::max<qint64>(1, iterations));
    // A reload that missed or repeated rows would make the timing meaningless, so the result is
    // marked as an error.
    if (listRows(c) != m.rows) state.SkipWithError("the controller did not read every row");

    RawReads raw;
    // This untimed pass proves both sides read equally many rows, and it keeps the first read on
    // the new connection out of the raw mean.
    if (raw.run() != listRows(c)) state.SkipWithError("the raw read and the controller read different rows");
    QElapsedTimer rawTimer;
    rawTimer.start();
    constexpr int kRawRuns = 10;
    for (int i = 0; i < kRawRuns; ++i) benchmark::DoNotOptimize(raw.run());
    const double rawMs = double(rawTimer.nsecsElapsed()) / 1e6 / kRawRuns;
    state.counters["rows"] = double(listRows(c));
    state.counters["raw_ms"] = rawMs;
    // Both figures are milliseconds per full read, so 30 ms against a raw 10 ms would give 3, the
    // limit of the goal.
    state.counters["ratio_to_raw"] = msEach / rawMs;
}
BENCHMARK(BM_SitesControllerMirrorStep)->Unit(benchmark::kMillisecond);

}  // namespace
