// The diesel page's reads of its controller on a site with 40,000 movements
// (2 tanks, 2 bowsers, 80 machines, a year of sheets), each time after a
// change: one fill replaced in place, as a void does, so every memo is
// computed afresh. The goal is under 30 ms for one page build's reads.
#include <benchmark/benchmark.h>

#include <random>

#include "app/core/reactive/registry.h"
#include "app/modules/diesel/controllers/diesel_controller.h"
#include "app/modules/shell/controllers/shell_controller.h"

using namespace qrd;

namespace {

const QString kSite = QStringLiteral("S1");

// The mirror of the site, made up once.
class YearReader final : public DieselReader {
public:
    // The rows are filled in dependency order: sheets need the shifts and tanks, movements need
    // the sheets, shifts and machines. Everything is built here, before the timed loop, and
    // siteRows later hands out the finished set.
    explicit YearReader(const QDateTime& now) {
        site_.id = kSite;
        site_.code = QStringLiteral("NPIT");
        site_.name = QStringLiteral("North Pit");
        site_.dayStartHour = 6;
        site_.shiftHours = 12;
        for (int t = 0; t < 2; ++t) {
            DieselTank tank;
            tank.id = QStringLiteral("tank-%1").arg(t);
            tank.siteId = kSite;
            tank.code = QStringLiteral("T%1").arg(t + 1);
            tank.capacityL = 50000;
            rows_.tanks << tank;
        }
        // m-0 and m-1 are the bowsers; m-2 to m-79 are the machines that take fuel. The issues
        // below rely on this split by index.
        for (int m = 0; m < 80; ++m) {
            Machine machine;
            machine.id = QStringLiteral("m-%1").arg(m);
            machine.siteId = kSite;
            machine.fleetNo = QStringLiteral("FL%1").arg(m, 2, 10, QLatin1Char('0'));
            machine.machineClass = m < 2 ? MachineClass::diesel_bowser : MachineClass::adt;
            machine.active = true;
            machine.tankCapacityL = m < 2 ? 9000 : 600;
            rows_.machines << machine;
        }
        // 730 shifts back from the running one; one sheet per tank and shift.
        const QDateTime first = QDateTime(now.date(), QTime(6, 0)).addDays(-365);
        // The bound is inclusive, so there are 731 shifts. Shift 730 starts 730 times 12 hours, or
        // 365 days, after the first, which is 06:00 today where the clocks do not change, and so
        // covers the benchmark's 10:40. Even numbers are day shifts.
        for (int s = 0; s <= 730; ++s) {
            Shift shift;
            shift.id = QStringLiteral("shift-%1").arg(s);
            shift.siteId = kSite;
            const QDateTime start = first.addSecs(qint64(s) * 12 * 3600);
            shift.shiftType = s % 2 == 0 ? ShiftKind::day : ShiftKind::night;
            shift.startsAt = *Instant::fromQDateTime(start.toUTC());
            shift.endsAt = *Instant::fromQDateTime(start.addSecs(12 * 3600).toUTC());
            rows_.shifts << shift;
            for (const auto& tank : rows_.tanks) {
                DieselSheet sheet;
                // The id is derived from the shift and the tank's holder key, and movements take
                // it over as their sheetId, so it has to be set before the sheet is appended.
                sheet.id = DieselSheet::idFor(shift.id, DieselSheet::tankHolderKey(tank.id));
                sheet.siteId = kSite;
                sheet.shiftId = shift.id;
                sheet.tankId = tank.id;
                rows_.sheets << sheet;
            }
        }
        // A fixed seed gives the same draws on every run, so timings from different runs are over
        // the same movements.
        std::mt19937 rng(11);
        // 731 shifts with 2 tanks make 1,462 sheets, and 40000 / 1462 + 1 is 28 movements a sheet.
        // The extra one makes up for the integer division (27 a sheet would give only 39,474), and
        // the loop's size check then stops at exactly 40,000, sixteen movements into sheet 1428.
        const int perSheet = 40000 / int(rows_.sheets.size()) + 1;
        // One running meter is carried through all the sheets in list order. An issue starts where
        // the issue before it ended; a delivery leaves it as it is.
        double meter = 0;
        for (const auto& sheet : rows_.sheets) {
            // Cutting off the six characters of "shift-" leaves the shift's place in the list:
            // "shift-12" gives rows_.shifts[12]. The id format and the order of the shifts must
            // therefore change together.
            const Shift& shift = rows_.shifts[sheet.shiftId.mid(6).toInt()];
            for (int i = 0; i < perSheet && rows_.movements.size() < 40000; ++i) {
                DieselMovement m;
                m.id = QStringLiteral("mv-%1").arg(rows_.movements.size());
                m.siteId = kSite;
                m.shiftId = sheet.shiftId;
                m.sheetId = sheet.id;
                m.kind = i == 0 ? DieselMoveKind::delivery : DieselMoveKind::issue;
                m.litres = 50 + rng() % 400;
                if (m.kind == DieselMoveKind::issue) {
                    // The draw gives 2 to 79, which keeps the two bowsers out of the issues.
                    m.toMachineId = rows_.machines[2 + rng() % 78].id;
                    m.meterBefore = meter;
                    meter += m.litres;
                    m.meterAfter = meter;
                    m.driverName = QStringLiteral("Driver %1").arg(rng() % 60);
                    m.workType = QStringLiteral("Operation");
                    m.machineReading = 1000 + i;
                }
                // Movements are a minute apart from the shift's start, so a full sheet's 28 lie
                // within its first 27 minutes, in rising order.
                m.issuedAt = Instant::fromMSecsSinceEpoch(shift.startsAt.toQDateTime().toMSecsSinceEpoch() + i * 60000);
                m.capturedAt = m.issuedAt;
                rows_.movements << m;
            }
        }
    }
    bool available() const override { return true; }
    QList<Site> sites() override { return {site_}; }
    QList<AppUser> users() override { return {}; }
    QList<UserSite> userSites() override { return {}; }
    // The site id is ignored, as there is one site. The rows go out by value, so what the
    // benchmark changes in the controller's list does not alter the reader's own.
    DieselSiteRows siteRows(const QString&) override { return rows_; }
    std::optional<Device> deviceByUuid(const QString&) override { return std::nullopt; }
    QSet<QString> queued(const QString&) override { return {}; }
    // Both refreshes return futures that are already finished, so a caller that waits on them goes
    // straight on.
    QFuture<void> refreshShared() override { return QtFuture::makeReadyFuture(); }
    QFuture<void> refreshSite(const QString&) override { return QtFuture::makeReadyFuture(); }

private:
    Site site_;
    DieselSiteRows rows_;
};

void BM_DieselPageReadsAfterAChange(benchmark::State& state) {
    const QDateTime now = QDateTime(QDate(2026, 3, 5), QTime(10, 40));
    Registry registry;
    ShellPorts ports;
    ports.clock = [now] { return now; };
    ports.tickClock = false;
    // The shell controller is put in the registry before the diesel controller is given that
    // registry. The registry is also declared ahead of the controller, so it is destroyed after it
    // and the raw pointer in the options stays valid.
    registry.put<ShellController>(std::make_unique<ShellController>(ports));
    DieselControllerOptions o;
    o.reader = std::make_shared<YearReader>(now);
    o.registry = &registry;
    // The clock seam hands over a moment; in UTC it needs no zone look-up.
    o.clock = [utc = now.toUTC()] { return utc; };
    o.readPreference = false;
    DieselController c(std::move(o));
    c.load().waitForFinished();
    // A partly loaded site would give figures that look fast but mean nothing. The check also
    // guarantees that the index used in the loop, 0 to 99, is inside the list.
    if (c.movements->size() != 40000 || !c.sheet()) {
        state.SkipWithError("the site did not load");
        return;
    }
    int flip = 0;
    for (auto _ : state) {
        // A fill replaced in place: the list keeps its length, the revision moves.
        c.movements.mutate([&](QList<DieselMovement>& list) { list[flip % 100].litres += 1; });
        // The revision moves after the list has changed and before the first read. Both steps are
        // inside the timed loop, so the cost of making the change is part of the result.
        c.revision = c.revision() + 1;
        ++flip;
        benchmark::DoNotOptimize(c.holders());
        benchmark::DoNotOptimize(c.holder());
        benchmark::DoNotOptimize(c.sheet());
        benchmark::DoNotOptimize(c.liveFills());
        benchmark::DoNotOptimize(c.voidedFills());
        benchmark::DoNotOptimize(c.received());
        benchmark::DoNotOptimize(c.flags());
        // These two reads take a holder's key, so they run once for each holder, on top of the
        // reads made once per page.
        for (const auto& h : c.holders()) {
            benchmark::DoNotOptimize(c.stockOf(h.key()));
            benchmark::DoNotOptimize(c.flagCountOf(h.key()));
        }
        benchmark::DoNotOptimize(c.previousSheet());
        benchmark::DoNotOptimize(c.carriedOpen());
        benchmark::DoNotOptimize(c.issuedL());
        benchmark::DoNotOptimize(c.deliveredL());
        benchmark::DoNotOptimize(c.gapL());
        benchmark::DoNotOptimize(c.fillTargets());
        benchmark::DoNotOptimize(c.expectedBefore());
        benchmark::DoNotOptimize(c.expectedBeforeSource());
        benchmark::DoNotOptimize(c.workTypes());
        benchmark::DoNotOptimize(c.suppliers());
        // m-10 is one of the 78 machines that take issues. With 1,429 deliveries among the 40,000
        // movements, 38,571 issues are left, or about 495 for each machine.
        benchmark::DoNotOptimize(c.driversFor(QStringLiteral("m-10")));
        benchmark::DoNotOptimize(c.allDrivers());
        benchmark::DoNotOptimize(c.periodRefusal());
        benchmark::DoNotOptimize(c.signRefusal());
        benchmark::DoNotOptimize(c.headerWritable());
    }
}
BENCHMARK(BM_DieselPageReadsAfterAChange)->Unit(benchmark::kMillisecond);

}  // namespace
