// The overview of North Pit's detail page over a year of its lists: 730
// shifts (a day and a night for every day of the year up to the running
// one), a year of plan rows for four streams, the transactions of 8 loading
// units with 40 trucks on the week's shifts and the running one (2,000 loads
// a shift), 1,000 stops, 55 machines with their last readings, and the
// reference rows (twelve factors months, materials, breaks, tanks, duties,
// truck class factors, postings). The page computes it on the user-interface
// thread whenever its memo key moves. Goal: one computation inside a 16 ms
// frame; beside it one plain pass that sums the week's BCM, the least any
// overview must do.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QElapsedTimer>
#include <QSet>
#include <QTemporaryDir>

#include "app/data/remote_authoritative.h"
#include "app/modules/sites/controllers/site_detail_controller.h"
#include "app/modules/sites/site_overview.h"
#include "bench/north_pit.h"
#include "bench/pit_year.h"
#include "bench/program_slots.h"
#include "bench/raw_sqlite_read.h"
#include "brick/registry.h"

using namespace qrd;
using namespace qrd::bench::north_pit;
using namespace qrd::bench::pit_year;

namespace {

void BM_SiteOverview(benchmark::State& state) {
    const PitYear& y = pitYear();
    const SiteOverview first = y.overview();
    if (first.running.productionDays != 6 || !(first.running.movedBcm > 0) || first.owned.machines != kMachines) {
        state.SkipWithError("the overview does not see the pit's week");
    }
    for (auto _ : state) {
        SiteOverview o = y.overview();
        benchmark::DoNotOptimize(o);
    }
    state.counters["rows"] = double(y.shifts.size() + y.plans.size() + y.loads.size() + y.stops.size() +
                                    y.machines.size() + y.lastReadings.size());
}
BENCHMARK(BM_SiteOverview)->Unit(benchmark::kMicrosecond);

// One plain pass: the week's BCM over the transactions, by shift id.
void BM_OnePassWeekBcm(benchmark::State& state) {
    const PitYear& y = pitYear();
    for (auto _ : state) {
        double bcm = 0;
        for (const ProductionTransaction& t : y.loads) {
            if (!t.endDate && y.weekShifts.contains(t.shiftId)) bcm += t.countedBcm();
        }
        benchmark::DoNotOptimize(bcm);
    }
}
BENCHMARK(BM_OnePassWeekBcm)->Unit(benchmark::kMicrosecond);

}  // namespace

// ---- the site detail page's mirror half -------------------------------------
//
// The mirror holds a year of North Pit's rows: its 730 shifts, a transaction
// for every hour of the year, a year of plans for four streams, 1,000 stops
// and its 55 machines with their last readings; and the reference tables of
// three pits (machines, factors months, breaks, tanks, duties, materials,
// truck class factors, postings). The controller reads every list from the
// mirror (the reference tables whole, the pit's ledger in its windows) and
// then computes the overview after a change of its memo key, as the page
// does when it opens. Goal: under 50 ms, and within 3x of a raw sqlite3 read
// of the same rows from the same file measured in the same run (the
// "ratio_to_raw" counter).
namespace {

constexpr int kPits = 3;
constexpr int kHoursOfTheYear = 365 * 24;

QString pitId(int p) { return p == 0 ? kSite : idOf("site", p); }

struct DetailMirror {
    QTemporaryDir dir;
    QDateTime now;
    qint64 rows = 0;

    DetailMirror() {
        openRepository(dir);
        RemoteAuthoritative mirror(AppRepository::instance());
        const PitYear& y = pitYear();
        now = y.now.toLocal().toQDateTime();

        QList<Site> sites;
        QList<Machine> machines;
        QList<SiteFactors> factors;
        QList<SiteBreak> breaks;
        QList<DieselTank> tanks;
        QList<Duty> duties;
        QList<Material> materials;
        QList<TruckClassFactor> truckFactors;
        QList<UserSite> postings;
        for (int p = 0; p < kPits; ++p) {
            const QString id = pitId(p);
            auto own = [&](QString rowId) { return p == 0 ? rowId : rowId + QStringLiteral("-p%1").arg(p); };
            Site s = qrd::bench::north_pit::site();
            s.id = id;
            s.code = QStringLiteral("PIT%1").arg(p);
            sites.append(s);
            for (Machine m : y.machines) {
                m.id = own(m.id);
                m.siteId = id;
                machines.append(m);
            }
            for (SiteFactors f : y.factors) {
                f.id = own(f.id);
                f.siteId = id;
                factors.append(f);
            }
            for (SiteBreak b : y.breaks) {
                b.id = own(b.id);
                b.siteId = id;
                breaks.append(b);
            }
            for (DieselTank t : y.tanks) {
                t.id = own(t.id);
                t.siteId = id;
                tanks.append(t);
            }
            for (Duty d : y.duties) {
                d.id = own(d.id);
                d.siteId = id;
                duties.append(d);
            }
            for (Material m : y.materials) {
                m.id = own(m.id);
                if (m.siteId) m.siteId = id;
                else if (p > 0) continue;  // organisation-wide once
                materials.append(m);
            }
            for (TruckClassFactor t : y.truckFactors) {
                t.id = own(t.id);
                t.siteId = id;
                truckFactors.append(t);
            }
            for (UserSite u : y.postings) {
                u.id = own(u.id);
                u.siteId = id;
                postings.append(u);
            }
        }
        mirror.mirror(sites);
        mirror.mirror(machines);
        mirror.mirror(factors);
        mirror.mirror(breaks);
        mirror.mirror(tanks);
        mirror.mirror(duties);
        mirror.mirror(materials);
        mirror.mirror(truckFactors);
        mirror.mirror(postings);

        mirror.mirror(y.shifts);
        // A transaction for every hour of the year, on the shift that holds it.
        const Instant running = y.shifts.first().startsAt;
        QList<ProductionTransaction> tx;
        tx.reserve(kHoursOfTheYear);
        for (int h = 0; h < kHoursOfTheYear; ++h) {
            const Instant slot = running.addSecs(4 * 3600 - qint64(h) * 3600);
            const int s = std::min(int(kShifts - 1), h <= 4 ? 0 : (h - 4 + 11) / 12);
            ProductionTransaction p = y.loads.first();
            p.id = idOf("hour", h);
            p.shiftId = y.shifts[s].id;
            p.hourSlot = slot;
            tx.append(p);
        }
        mirror.mirror(tx);
        mirror.mirror(y.plans);
        mirror.mirror(y.stops);
        QList<MachineLastReading> readings;
        for (const Machine& m : y.machines) readings.append({.machineId = m.id, .siteId = kSite, .reading = 1000});
        mirror.mirror(readings);
    }
    ~DetailMirror() { AppRepository::close(); }
};

DetailMirror* theDetailMirror = nullptr;

DetailMirror& detailMirror() {
    if (!theDetailMirror) {
        qrd::bench::takeProgramSlots([] {
            delete theDetailMirror;
            theDetailMirror = nullptr;
        });
        theDetailMirror = new DetailMirror;
    }
    return *theDetailMirror;
}

template <class R>
QString columnOf(const char* field) {
    return qrd::bench::mirrorColumn(brick::sqliteMappings().get<R>(), field);
}
template <class R>
QString tableOf() {
    return brick::sqliteMappings().get<R>().mirrorTable();
}

// The controller's reads as plain sqlite3 statements over the same file.
struct RawReads {
    sqlite3* db = nullptr;
    QList<std::pair<QByteArray, QStringList>> reads;

    explicit RawReads(const QDateTime& now) {
        sqlite3_open_v2(AppRepository::instance().paths().mirror.toUtf8().constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr);
        auto all = [](const QString& table) { return QStringLiteral("SELECT * FROM \"%1\"").arg(table).toUtf8(); };
        reads = {{all(tableOf<Site>()), {}},         {all(tableOf<Machine>()), {}},
                 {all(tableOf<SiteFactors>()), {}},  {all(tableOf<SiteBreak>()), {}},
                 {all(tableOf<DieselTank>()), {}},   {all(tableOf<Duty>()), {}},
                 {all(tableOf<Material>()), {}},     {all(tableOf<TruckClassFactor>()), {}},
                 {all(tableOf<UserSite>()), {}}};
        const Site pit = qrd::bench::north_pit::site();
        auto values = [](const Query& q) {
            QStringList out;
            for (const auto& c : q.where) out << c.value.toString();
            return out;
        };
        reads.append({QStringLiteral("SELECT * FROM \"%1\" WHERE \"%2\" = ? AND \"%3\" >= ? AND \"%3\" < ?")
                          .arg(tableOf<Shift>(), columnOf<Shift>("siteId"), columnOf<Shift>("startsAt"))
                          .toUtf8(),
                      values(SiteDetailController::shiftQuery(pit, now))});
        reads.append({QStringLiteral("SELECT * FROM \"%1\" WHERE \"%2\" = ? AND \"%3\" < ? ORDER BY \"%3\" DESC LIMIT 500")
                          .arg(tableOf<ProductionPlan>(), columnOf<ProductionPlan>("siteId"),
                               columnOf<ProductionPlan>("planDate"))
                          .toUtf8(),
                      values(SiteDetailController::planQuery(pit, now))});
        reads.append({QStringLiteral("SELECT * FROM \"%1\" WHERE \"%2\" = ? AND \"%3\" >= ? AND \"%3\" < ?")
                          .arg(tableOf<ProductionTransaction>(), columnOf<ProductionTransaction>("siteId"),
                               columnOf<ProductionTransaction>("hourSlot"))
                          .toUtf8(),
                      values(SiteDetailController::loadQuery(pit, now))});
        reads.append({QStringLiteral("SELECT * FROM \"%1\" WHERE \"%2\" = ? ORDER BY \"%3\" DESC LIMIT 1000")
                          .arg(tableOf<Downtime>(), columnOf<Downtime>("siteId"), columnOf<Downtime>("stoppedAt"))
                          .toUtf8(),
                      {kSite}});
        reads.append({QStringLiteral("SELECT * FROM \"%1\" WHERE \"%2\" = ?")
                          .arg(tableOf<MachineLastReading>(), columnOf<MachineLastReading>("siteId"))
                          .toUtf8(),
                      {kSite}});
    }
    ~RawReads() { sqlite3_close(db); }
    qint64 run() const {
        qint64 n = 0;
        for (const auto& [sql, params] : reads) n += qrd::bench::readAll(db, sql, params);
        return n;
    }
};

qint64 listRows(const SiteDetailController& c) {
    return c.sites().size() + c.machines().size() + c.factors().size() + c.breaks().size() + c.tanks().size() +
           c.duties().size() + c.materials().size() + c.truckFactors().size() + c.postings().size() +
           c.shifts().size() + c.plans().size() + c.loads().size() + c.stops().size() + c.lastReadings().size();
}

void BM_SiteDetailFromMirrorThenOverview(benchmark::State& state) {
    DetailMirror& m = detailMirror();
    SiteDetailController c([t = m.now] { return t; });
    c.siteId = kSite;
    qint64 iterations = 0;
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        c.fromMirror();
        c.hydrations.set(c.hydrations() + 1);  // a new memo key
        std::optional<SiteOverview> o = c.overview();
        benchmark::DoNotOptimize(o);
        ++iterations;
    }
    const double msEach = double(timer.nsecsElapsed()) / 1e6 / double(std::max<qint64>(1, iterations));
    if (c.overviewsComputed() != iterations) state.SkipWithError("the overview was not computed after each read");
    if (c.shifts().isEmpty() || c.loads().isEmpty() || c.plans().size() != 500 || c.stops().size() != 1000)
        state.SkipWithError("the pit's ledger was not read");

    // The raw read of the same rows, timed in the same run.
    RawReads raw(m.now);
    const qint64 rawRows = raw.run();
    if (rawRows != listRows(c)) state.SkipWithError("the raw read and the controller read different rows");
    QElapsedTimer rawTimer;
    rawTimer.start();
    constexpr int kRawRuns = 20;
    for (int i = 0; i < kRawRuns; ++i) benchmark::DoNotOptimize(raw.run());
    const double rawMs = double(rawTimer.nsecsElapsed()) / 1e6 / kRawRuns;
    state.counters["rows"] = double(listRows(c));
    state.counters["raw_ms"] = rawMs;
    state.counters["ratio_to_raw"] = msEach / rawMs;
}
BENCHMARK(BM_SiteDetailFromMirrorThenOverview)->Unit(benchmark::kMillisecond);

// The baseline alone: the same rows read with plain sqlite3.
void BM_SiteDetailRawSqliteRead(benchmark::State& state) {
    DetailMirror& m = detailMirror();
    RawReads raw(m.now);
    qint64 rows = 0;
    for (auto _ : state) rows = raw.run();
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_SiteDetailRawSqliteRead)->Unit(benchmark::kMillisecond);

}  // namespace
