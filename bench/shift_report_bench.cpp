// The shift report of North Pit's ended day shift through its board: 8
// loading units and 40 trucks (5 under each), 480 lines, 2,000 loads of
// coal and waste, 300 stops (some open, some of the whole pit) and two
// dozer rollovers. Timed: the figures and the document with the board's
// memo emptied first (cold) and kept (warm), beside reading the same board
// figures alone, cold and warm; and the whole export of figures, document
// and PDF or DOCX bytes. Goals: warm within 1.5x of the board figures alone,
// cold under 30 ms, each export under 300 ms.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFuture>
#include <QHash>

#include "app/modules/reports/export/report_docx.h"
#include "app/modules/reports/export/report_pdf.h"
#include "app/modules/reports/export/shift_report_document.h"
#include "app/modules/reports/shift_report_figures.h"
#include "bench/north_pit.h"
#include "fakes/fake_shift_board_source.h"

using namespace qrd;
using namespace qrd::bench::north_pit;

namespace {

// Machine ids are built from a running index: loading units take 0 to 7, trucks 8 to 47 and the
// two dozers 48 and 49. Lines, stops and rollovers derive their ids from these counts, so a
// changed count must keep that order.
constexpr int kUnits = 8;
constexpr int kTrucks = 40;
constexpr int kLoads = 2000;
constexpr int kStops = 300;

// The ended shift as fake source data plus the lookups the report asks for. The source stands
// before the board because members are initialised in declaration order and the board is
// constructed from it.
struct Mine {
    fakes::FakeShiftBoardSource source;
    ShiftBoard board{source};
    QHash<QString, Machine> machines;
    QHash<QString, Material> materials;
    QList<AppUser> people;

    Mine() {
        auto& in = source.in;
        const Instant start = Instant::local(2026, 3, 5, 6);
        const QDateTime s = start.toQDateTime();
        in.spec = ShiftSpec(6, 12);
        in.window = ShiftWindow{QDateTime(s.date(), QTime(0, 0), Qt::LocalTime), ShiftKind::day, s, s.addSecs(12 * 3600)};
        // Ten minutes past the end: the window runs from 06:00 to 18:00, and 43,800 s after the
        // start is 18:10, so the report sees a shift that is over.
        in.now = start.addSecs(12 * 3600 + 600);
        in.site = site();
        Shift sh = shift(idOf("shift", 0), start, ShiftStatus::pending_approval);
        sh.crew = CrewCode::A;
        sh.tallyClerkId = kUser;
        in.shift = sh;
        in.shifts = {sh};
        AppUser clerk;
        clerk.id = kUser;
        clerk.fullName = QStringLiteral("Bench Clerk");
        people = {clerk};
        SiteFactors f;
        f.id = idOf("factors", 0);
        f.siteId = kSite;
        f.period = Instant::localMidnight(QDate(2026, 3, 1));
        f.bcmPerHour = 450;
        f.productiveHours = 10;
        in.factors = {f};
        // One index runs over both classes, so truck numbers carry on where the units stop: i = 0
        // gives EX00, i = 7 gives EX07 and i = 8 gives AD08.
        for (int i = 0; i < kUnits + kTrucks; ++i) {
            const QString fleetNo =
                (i < kUnits ? QStringLiteral("EX%1") : QStringLiteral("AD%1")).arg(i, 2, 10, QLatin1Char('0'));
            in.machines.append(machine(i, fleetNo, i < kUnits ? MachineClass::excavator : MachineClass::adt));
        }
        in.machines.append(machine(kUnits + kTrucks, QStringLiteral("DZ01"), MachineClass::dozer));
        in.machines.append(machine(kUnits + kTrucks + 1, QStringLiteral("DZ02"), MachineClass::dozer));
        const char* const names[] = {"Coal", "Overburden"};
        for (int m = 0; m < 2; ++m) {
            Material mat;
            mat.id = idOf("material", m);
            mat.name = QString::fromLatin1(names[m]);
            mat.kind = m == 0 ? MaterialKind::coal : MaterialKind::waste;
            mat.sortOrder = m;
            in.materials.append(mat);
            ProductionPlan p;
            p.id = idOf("plan", m);
            p.siteId = kSite;
            p.materialId = mat.id;
            p.planDate = Instant::utcMidnight(QDate(2026, 3, 5));
            p.plannedBcm = m == 0 ? 12000 : 30000;
            p.shiftScope = PlanScope::both;
            in.plans.append(p);
        }
        // A line for every truck in every hour, 12 x 40 = 480, appended hour by hour, so the line
        // of hour h and truck t sits at index h * 40 + t.
        for (int h = 0; h < 12; ++h) {
            for (int t = 0; t < kTrucks; ++t) {
                LogsheetLine l;
                l.id = idOf("line", h, t);
                l.siteId = kSite;
                l.shiftId = sh.id;
                l.hourSlot = start.addSecs(h * 3600).toUtc();
                // Trucks 0, 8, 16, 24 and 32 share unit 0, which makes five under each unit. As
                // the unit count is even, a truck and its unit are both even or both odd, so even
                // units load only coal and odd units only waste.
                l.excavatorId = idOf("machine", t % kUnits);
                l.truckId = idOf("machine", kUnits + t);
                l.materialId = idOf("material", t % 2);
                in.lines.append(l);
            }
        }
        for (int n = 0; n < kLoads; ++n) {
            const LogsheetLine& l = in.lines[n % in.lines.size()];
            ProductionTransaction p;
            p.id = idOf("tx", 0, n);
            p.siteId = kSite;
            p.shiftId = sh.id;
            p.lineId = l.id;
            p.hourSlot = l.hourSlot;
            p.excavatorId = l.excavatorId;
            p.truckId = l.truckId;
            p.materialId = l.materialId;
            p.kind = TransactionKind::load;
            p.loads = 1;
            p.factor = 14.5;
            p.capturedAt = l.hourSlot.addSecs(60 + n % 3000);
            in.tx.append(p);
        }
        const DowntimeCategory causes[] = {DowntimeCategory::engineering, DowntimeCategory::production,
                                           DowntimeCategory::weather, DowntimeCategory::diesel_filling,
                                           DowntimeCategory::meeting};
        for (int k = 0; k < kStops; ++k) {
            Downtime d;
            d.id = idOf("stop", k);
            d.siteId = kSite;
            d.shiftId = sh.id;
            // Stops 0, 30, 60 and so on to 270 carry no machine: these ten are the stops of the
            // whole pit. The others go round the units and trucks, never the dozers.
            if (k % 30 != 0) d.machineId = idOf("machine", k % (kUnits + kTrucks));
            d.category = causes[k % 5];
            d.description = QStringLiteral("Stop %1").arg(k);
            // Multiplying before dividing spaces the stops evenly, 144 s apart; the last one
            // starts 43,056 s in, just before the shift's end at 43,200 s.
            d.stoppedAt = start.addSecs(qint64(k) * 12 * 3600 / kStops).toUtc();
            // Every seventh stop stays open, 43 in all. The rest last 300 to 2,700 s and may run
            // past the shift's end: stop 299 lasts 780 s and resumes at 43,836 s.
            if (k % 7 != 0) d.resumedAt = d.stoppedAt.addSecs(300 + (k % 11) * 240);
            d.capturedAt = d.stoppedAt.addSecs(30);
            in.stops.append(d);
        }
        for (int k = 0; k < 2; ++k) {
            Rollover ro;
            ro.id = idOf("rollover", k);
            ro.shiftId = sh.id;
            ro.machineId = idOf("machine", kUnits + kTrucks + k);
            ro.openingHours = 1200 + k * 300;
            // Only the first dozer has a closing reading, 10.4 hours after its opening one; the
            // second stays unclosed, so the report meets both cases.
            if (k == 0) ro.closingHours = 1210.4;
            ro.bcmFactor = 85;
            ro.capturedAt = start.addSecs(3600).toUtc();
            in.rollovers.append(ro);
        }
        for (const Machine& m : in.machines) machines.insert(m.id, m);
        for (const Material& m : in.materials) materials.insert(m.id, m);
    }

    // Rebuilds the report on each call; what a warm run saves is the board's memo, not the report
    // itself. The shift is dereferenced unchecked, which holds because the constructor sets it.
    ShiftReport report() const {
        return shift_report_figures::shiftReport({.board = board,
                                                  .lines = source.in.lines,
                                                  .machines = machines,
                                                  .materials = materials,
                                                  .now = source.in.now,
                                                  .people = people,
                                                  .shift = *source.in.shift,
                                                  .site = QStringLiteral("NPIT"),
                                                  .transactions = source.in.tx});
    }

    ReportDocument document() const {
        return shift_report_document::shiftReportDocument(report(), {}, QStringLiteral("built from this device"));
    }

    // The board figures the report reads, and nothing else.
    double boardFigures() const {
        // The figures are summed into one number so that each is really read and the caller has a
        // single result to keep alive.
        const DashboardAggregate& a = board.aggregate();
        double sink = a.achievement().actual + a.shiftPlan().total() + double(a.hourSummaries().size()) +
                      double(a.bcmByMaterial().size()) + double(a.bcmByMachineMaterial().size());
        for (const QString& id : a.excavatorsOnSheet()) sink += a.excavatorRow(id).bcm;
        sink += double(a.availabilityByBucket().size() + a.utilisationByBucket().size() +
                       a.operatingHoursByBucket().size());
        sink += a.productionLoss().engineeringBcm + a.coalBcm() + a.wasteBcm() + a.rehandleBcm() + double(a.loads());
        sink += double(a.minutesByCategory().entries.size()) + a.dieselTotals().issuedL;
        sink += double(a.openingsOwed().size() + a.closingsOwed().size() + a.missingHours().size());
        return sink;
    }
};

// Built on first use and shared by the benchmarks here, so the memo's state on entry depends on
// what ran before. Each benchmark therefore sets it itself, by a bump.
Mine& mine() {
    static Mine m;
    return m;
}

void BM_ShiftBoardFiguresCold(benchmark::State& state) {
    Mine& m = mine();
    for (auto _ : state) {
        // The bump is inside the timed loop, so its own cost counts towards the cold figure.
        m.source.bump();
        benchmark::DoNotOptimize(m.boardFigures());
    }
}
BENCHMARK(BM_ShiftBoardFiguresCold)->Unit(benchmark::kMillisecond);

void BM_ShiftBoardFiguresWarm(benchmark::State& state) {
    Mine& m = mine();
    m.source.bump();
    // An untimed read after the bump fills the memo, so the first timed pass is already warm.
    m.boardFigures();
    for (auto _ : state) benchmark::DoNotOptimize(m.boardFigures());
}
BENCHMARK(BM_ShiftBoardFiguresWarm)->Unit(benchmark::kMicrosecond);

void BM_ShiftReportAndDocumentCold(benchmark::State& state) {
    Mine& m = mine();
    const ShiftReport check = m.report();
    if (check.diggers.size() != kUnits || check.trucks.size() != kTrucks || check.stops.isEmpty()) {
        // Raised before the loop, the error keeps the timed body from running, so a wrongly built
        // mine gives no time at all.
        state.SkipWithError("the shift is not the benchmark's mine");
    }
    for (auto _ : state) {
        m.source.bump();
        ReportDocument doc = m.document();
        benchmark::DoNotOptimize(doc);
    }
}
BENCHMARK(BM_ShiftReportAndDocumentCold)->Unit(benchmark::kMillisecond);

void BM_ShiftReportAndDocumentWarm(benchmark::State& state) {
    Mine& m = mine();
    m.source.bump();
    m.document();
    for (auto _ : state) {
        ReportDocument doc = m.document();
        benchmark::DoNotOptimize(doc);
    }
}
BENCHMARK(BM_ShiftReportAndDocumentWarm)->Unit(benchmark::kMicrosecond);

// The export as the controller runs it after a read: figures, document, bytes.
void BM_ShiftReportExportPdf(benchmark::State& state) {
    Mine& m = mine();
    for (auto _ : state) {
        m.source.bump();
        // The bytes come through a future. Events are processed while waiting, so work posted to
        // this thread can still run, and the wait is part of the measured time.
        QFuture<QByteArray> pdf = report_pdf::pdfBytes(m.document());
        while (!pdf.isFinished()) QCoreApplication::processEvents();
        QByteArray bytes = pdf.result();
        benchmark::DoNotOptimize(bytes);
        state.counters["bytes"] = double(bytes.size());
    }
}
BENCHMARK(BM_ShiftReportExportPdf)->Unit(benchmark::kMillisecond);

void BM_ShiftReportExportDocx(benchmark::State& state) {
    Mine& m = mine();
    for (auto _ : state) {
        m.source.bump();
        // The bytes are returned directly here, so no event loop is needed.
        QByteArray bytes = report_docx::docxBytes(m.document());
        benchmark::DoNotOptimize(bytes);
        state.counters["bytes"] = double(bytes.size());
    }
}
BENCHMARK(BM_ShiftReportExportDocx)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {
// The figures without the document; set against the warm figures-and-document run, it shows what
// laying out the document adds.
void BM_ShiftReportFiguresWarm(benchmark::State& state) {
    Mine& m = mine();
    m.source.bump();
    m.report();
    for (auto _ : state) {
        ShiftReport r = m.report();
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_ShiftReportFiguresWarm)->Unit(benchmark::kMicrosecond);
}  // namespace
