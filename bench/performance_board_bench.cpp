// The performance board of a month against the month before, for 10 sites
// of 40 machines each (10 loaders and 30 haulers): the server's days,
// machines, downtime and diesel answers as JSON text, made once. Times
// reading the answers into rows plus every figure of the board, beside a
// raw QJsonDocument::fromJson of the same texts in the same run. Goal: the
// board within 3x of the raw parse (the "ratio" counter).
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/modules/performance/performance_figures.h"
#include "perf_json_rows.h"

using namespace qrd;

namespace {

constexpr int kSites = 10;
constexpr int kMachinesPerSite = 40;
constexpr int kLoadersPerSite = 10;

// Each category gives two downtime rows per site, machine-bound and not, so eight make 160 rows a
// month over ten sites.
const char* const kCategories[] = {"engineering", "operational", "weather", "planned_maintenance",
                                   "blasting",    "shift_change", "safety",  "other"};

struct Month {
    QList<PerfSite> sites;
    QHash<QString, Machine> machines;
    // The answers, as the server sends them.
    QByteArray days, machineRows, downtimeNow, downtimeBefore, dieselNow, dieselBefore;
    // Empty until `month` sets it; `board` dereferences it without a check.
    std::optional<PerfWindow> window;
    Instant now;
};

// Compact text keeps indentation out of the bytes that both the raw parse and the row reading have
// to go through.
QByteArray textOf(const QJsonArray& rows) { return QJsonDocument(rows).toJson(QJsonDocument::Compact); }

QString siteId(int s) { return QStringLiteral("c0000000-0000-4000-8000-%1").arg(s, 12, 10, QLatin1Char('0')); }
// The site goes in the fourth group and the machine in the last, so ids stay unique across sites.
// Site 3, machine 12 gives d0000000-0000-4000-0003-000000000012.
QString machineId(int s, int m) {
    return QStringLiteral("d0000000-0000-4000-%1-%2").arg(s, 4, 10, QLatin1Char('0')).arg(m, 12, 10, QLatin1Char('0'));
}

// Built on the first call and shared by the benchmarks after that. Each one calls it before its
// loop, so making the data stays out of the measured time.
const Month& month() {
    static const Month month = [] {
        Month mo;
        // February 2026, complete on 5 March, against January.
        mo.now = Instant::local(2026, 3, 5, 10, 40);
        mo.window = performance_figures::perfWindow(Instant::local(2026, 2, 10), 6, mo.now, PerfPeriod::month,
                                                    Instant::local(2026, 3, 5));
        // One list of days covers both months, from the start of the earlier one to the date of
        // the window's end, that date included. Downtime and diesel have a separate list for each
        // month instead.
        const QDate first = mo.window->prevStart().toLocal().date();
        const QDate last = mo.window->end().toLocal().date();
        QJsonArray days, machineRows, downtimeNow, downtimeBefore, dieselNow, dieselBefore;
        for (int s = 0; s < kSites; ++s) {
            const QString site = siteId(s);
            mo.sites.append({site, QStringLiteral("P%1").arg(s), QStringLiteral("Pit %1").arg(s)});
            for (QDate d = first; d <= last; d = d.addDays(1)) {
                // Varies the figures by day of the month and site but not by month, so 10 January
                // and 10 February are equal. Site 3 on the 10th has k = 13: waste 27481, coal
                // 9243, rehandle 433. The largest k, 40, still leaves every actual below its plan.
                const int k = d.day() + s;
                days.append(QJsonObject{{"site_id", site},
                                        {"day", d.toString(Qt::ISODate)},
                                        {"waste_planned", 30000},
                                        {"waste_actual", 27000 + 37 * k},
                                        {"coal_planned", 10000},
                                        {"coal_actual", 9100 + 11 * k},
                                        {"rehandle_planned", 500},
                                        {"rehandle_actual", 420 + k}});
            }
            for (int m = 0; m < kMachinesPerSite; ++m) {
                const QString id = machineId(s, m);
                const bool loader = m < kLoadersPerSite;
                Machine rec;
                rec.id = id;
                rec.siteId = site;
                // Unique while a site has at most 100 machines. Machine 12 of site 3 is DT312.
                rec.fleetNo = QStringLiteral("%1%2").arg(loader ? "EX" : "DT").arg(s * 100 + m);
                rec.machineClass = loader ? MachineClass::excavator : MachineClass::rdt;
                mo.machines.insert(id, rec);
                QJsonObject row{{"site_id", site},
                                {"machine_id", id},
                                {"role", loader ? "loader" : "hauler"},
                                {"loads", 900 + 7 * m},
                                {"bcm", 25000.0 + 113.5 * m}};
                // Machines 4, 9, 14 and so on have no `hours` key at all, 8 of the 40 at each
                // site, so the rows include ones where the value is absent.
                if (m % 5 != 4) row["hours"] = 420.0 + m;
                machineRows.append(row);
                // The two months differ by 100 + 2 * m litres, so the comparison has a change to
                // show: machine 10 has 8130 now against 8010 before.
                dieselNow.append(QJsonObject{{"site_id", site}, {"machine_id", id}, {"kind", "issue"}, {"litres", 8000 + 13 * m}});
                dieselBefore.append(
                    QJsonObject{{"site_id", site}, {"machine_id", id}, {"kind", "issue"}, {"litres", 7900 + 11 * m}});
            }
            // Deliveries and transfers belong to the site, so their machine id is a JSON null.
            // With the 40 issues they make 42 diesel rows per site and month.
            for (QJsonArray* list : {&dieselNow, &dieselBefore}) {
                list->append(QJsonObject{{"site_id", site}, {"machine_id", QJsonValue()}, {"kind", "delivery"}, {"litres", 400000}});
                list->append(QJsonObject{{"site_id", site}, {"machine_id", QJsonValue()}, {"kind", "transfer"}, {"litres", 35000}});
            }
            // Steps once per category, so the bound and unbound rows of a category carry equal
            // figures, in both months. Weather (c = 2) at site 3 has 300 + 34 + 3 = 337 minutes
            // and 6 stops.
            int c = 0;
            for (const char* category : kCategories) {
                for (bool bound : {true, false}) {
                    for (QJsonArray* list : {&downtimeNow, &downtimeBefore}) {
                        list->append(QJsonObject{{"site_id", site},
                                                 {"category", category},
                                                 {"machine_bound", bound},
                                                 {"minutes", 300.0 + 17 * c + s},
                                                 {"stops", 4 + c}});
                    }
                }
                ++c;
            }
        }
        mo.days = textOf(days);
        mo.machineRows = textOf(machineRows);
        mo.downtimeNow = textOf(downtimeNow);
        mo.downtimeBefore = textOf(downtimeBefore);
        mo.dieselNow = textOf(dieselNow);
        mo.dieselBefore = textOf(dieselBefore);
        return mo;
    }();
    return month;
}

// The raw parse of every answer.
qsizetype rawParse(const Month& m) {
    // The sum gives the parse a result that is used, and serves as the `rows` counter. Machines,
    // downtime and diesel add 400 + 320 + 840 = 1560 to the days.
    qsizetype n = 0;
    for (const QByteArray* text :
         {&m.days, &m.machineRows, &m.downtimeNow, &m.downtimeBefore, &m.dieselNow, &m.dieselBefore}) {
        n += QJsonDocument::fromJson(*text).array().size();
    }
    return n;
}

// The answers read into rows, and the board.
PerfBoard board(const Month& m) {
    // Each `rowsOf` parses its text afresh, so the time of a board includes the JSON parse that
    // `rawParse` measures alone.
    return performance_figures::perfBoard(6, rowsOf<PerfDayRow>(m.days), rowsOf<PerfDieselRow>(m.dieselNow),
                                          rowsOf<PerfDowntimeRow>(m.downtimeNow), {}, m.machines,
                                          rowsOf<PerfMachineRow>(m.machineRows), m.now,
                                          rowsOf<PerfDieselRow>(m.dieselBefore),
                                          rowsOf<PerfDowntimeRow>(m.downtimeBefore), {}, m.sites, *m.window);
}

void BM_RawJsonOfTheAnswers(benchmark::State& state) {
    const Month& m = month();
    for (auto _ : state) benchmark::DoNotOptimize(rawParse(m));
    state.counters["rows"] = double(rawParse(m));
}
BENCHMARK(BM_RawJsonOfTheAnswers)->Unit(benchmark::kMillisecond);

void BM_RowsAndBoardOfAMonth(benchmark::State& state) {
    const Month& m = month();
    for (auto _ : state) {
        PerfBoard b = board(m);
        // Asking for the headlines inside the loop counts their cost as part of the board.
        benchmark::DoNotOptimize(b.headlines());
    }
    // The loop's boards are gone by now, so one more is made, untimed, for the counters.
    const PerfBoard b = board(m);
    state.counters["sites"] = double(b.siteRows.size());
    state.counters["machines"] = double(b.loaders.size() + b.haulers.size());
}
BENCHMARK(BM_RowsAndBoardOfAMonth)->Unit(benchmark::kMillisecond);

// Both in turn in each iteration: the board's time over the raw parse's.
void BM_BoardAgainstRawJson(benchmark::State& state) {
    const Month& m = month();
    qint64 raw = 0, full = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        // Restarting the timer before each half keeps the two spans apart. The raw documents are
        // freed inside their span, while `b` is destroyed after its span has been read.
        timer.start();
        benchmark::DoNotOptimize(rawParse(m));
        raw += timer.nsecsElapsed();
        timer.start();
        PerfBoard b = board(m);
        benchmark::DoNotOptimize(b.headlines());
        full += timer.nsecsElapsed();
    }
    state.counters["raw_ms"] = double(raw) / 1e6 / double(state.iterations());
    state.counters["board_ms"] = double(full) / 1e6 / double(state.iterations());
    // A ratio of totals over all iterations, so long ones weigh more than in a mean of ratios. 20
    // ms raw against 50 ms for the board gives 2.5, within the goal.
    state.counters["ratio"] = raw > 0 ? double(full) / double(raw) : 0;
}
// The time reported for this benchmark is both halves together; the separate times are in the
// counters.
BENCHMARK(BM_BoardAgainstRawJson)->Unit(benchmark::kMillisecond);

}  // namespace
