#pragma once
// A year of North Pit's lists as the site detail page's controller holds
// them: 730 shifts (a day and a night for every day of the year up to the
// running one), a year of plan rows for four streams, the transactions of 8
// loading units with 40 trucks on the week's shifts and the running one
// (2,000 loads a shift), 1,000 stops, 55 machines with their last readings,
// and the reference rows (twelve factors months, materials, breaks, tanks,
// duties, truck class factors, postings). Made once per process.
#include <QSet>

#include "app/modules/sites/site_overview.h"
#include "bench/north_pit.h"

namespace qrd::bench::pit_year {

using namespace qrd::bench::north_pit;

inline constexpr int kShifts = 730;
inline constexpr int kUnits = 8;
inline constexpr int kTrucks = 40;
inline constexpr int kLoadsPerShift = 2000;
inline constexpr int kStops = 1000;
inline constexpr int kMachines = 55;
inline constexpr int kStreams = 4;

struct PitYear {
    Site site = qrd::bench::north_pit::site();
    Instant now;
    QList<SiteBreak> breaks;
    QList<Duty> duties;
    QList<SiteFactors> factors;
    QList<MachineLastReading> lastReadings;
    QList<ProductionTransaction> loads;
    QList<Machine> machines;
    QList<Material> materials;
    QList<ProductionPlan> plans;
    QList<UserSite> postings;
    QList<Shift> shifts;
    QList<Downtime> stops;
    QList<DieselTank> tanks;
    QList<TruckClassFactor> truckFactors;
    QSet<QString> weekShifts;  // for the plain pass

    SiteOverview overview() const {
        return site_overview::siteOverview({.site = site,
                                            .now = now,
                                            .breaks = breaks,
                                            .duties = duties,
                                            .factors = factors,
                                            .lastReadings = lastReadings,
                                            .loads = loads,
                                            .loadsComplete = true,
                                            .machines = machines,
                                            .materials = materials,
                                            .plans = plans,
                                            .plansComplete = true,
                                            .postings = postings,
                                            .shifts = shifts,
                                            .stops = stops,
                                            .tanks = tanks,
                                            .truckFactors = truckFactors});
    }
};

inline const PitYear& pitYear() {
    static const PitYear year = [] {
        PitYear y;
        // Mid-morning of the 18th: the running day shift is the newest of the year.
        const Instant running = Instant::local(2026, 3, 18, 6);
        y.now = running.addSecs(4 * 3600 + 40 * 60);

        // 55 machines as the demo pit posts them: 8 loading units, 40 trucks,
        // then dozers, grader, water truck, bowser and the idle ones.
        for (int i = 0; i < kMachines; ++i) {
            MachineClass cls = MachineClass::adt;
            if (i < kUnits) cls = i < 6 ? MachineClass::excavator : MachineClass::fel;
            else if (i >= kUnits + kTrucks) {
                const MachineClass rest[] = {MachineClass::dozer, MachineClass::dozer, MachineClass::grader,
                                             MachineClass::water_truck, MachineClass::diesel_bowser,
                                             MachineClass::fel, MachineClass::adt};
                cls = rest[i - kUnits - kTrucks];
            }
            Machine m = machine(i, QStringLiteral("M%1").arg(i, 2, 10, QLatin1Char('0')), cls);
            m.bcmMethod = i % 11 == 0 ? BcmMethod::none : BcmMethod::bucket_factor;
            y.machines.append(m);
            if (i % 13 != 0) y.lastReadings.append({.machineId = m.id, .siteId = kSite, .reading = 1000.0 + i});
        }

        const char* const names[kStreams] = {"Coal", "Overburden", "Rehandle", "Topsoil"};
        for (int m = 0; m < kStreams; ++m) {
            std::optional<QString> own;
            if (m < 2) own = kSite;  // two of the pit's own, two organisation-wide
            y.materials.append({.id = idOf("material", m), .orgId = kOrg, .siteId = own,
                                .name = QString::fromLatin1(names[m]), .active = true, .sortOrder = m});
        }

        for (int s = 0; s < kShifts; ++s) {
            const Instant start = running.addSecs(-qint64(s) * 12 * 3600);
            const ShiftStatus status = s == 0 ? ShiftStatus::in_progress
                                       : s == 1 ? ShiftStatus::pending_approval
                                                : ShiftStatus::closed;
            y.shifts.append(shift(idOf("shift", s), start, status));
        }
        // The running shift and the twelve the week counts (six production
        // days) carry the loads.
        for (int s = 0; s <= 12; ++s) {
            const Shift& sh = y.shifts[s];
            if (s > 0) y.weekShifts.insert(sh.id);
            for (int n = 0; n < kLoadsPerShift; ++n) {
                ProductionTransaction p;
                p.id = idOf("tx", s, n);
                p.orgId = kOrg;
                p.siteId = kSite;
                p.shiftId = sh.id;
                p.hourSlot = sh.startsAt.addSecs(qint64(n % 12) * 3600);
                p.excavatorId = idOf("machine", n % kUnits);
                p.truckId = idOf("machine", kUnits + n % kTrucks);
                p.materialId = idOf("material", n % 2);
                p.kind = TransactionKind::load;
                p.loads = 1;
                p.factor = 14.5;
                if (n % 3 == 0) p.bcm = 14.2;
                if (n % 97 == 0) p.endDate = p.hourSlot.addSecs(1800);
                y.loads.append(p);
            }
        }

        // A plan row a day for each stream over the year, and its month's end.
        const QDate firstDay = running.toLocal().date().addDays(-364);
        for (QDate d = firstDay; d <= QDate(2026, 3, 31); d = d.addDays(1)) {
            for (int m = 0; m < kStreams; ++m) {
                y.plans.append({.id = idOf("plan", int(firstDay.daysTo(d)), m), .orgId = kOrg, .siteId = kSite,
                                .materialId = idOf("material", m), .planDate = Instant::utcMidnight(d),
                                .plannedBcm = 4000.0 + 250 * m, .shiftScope = PlanScope::both});
            }
        }

        for (int s = 0; s < kStops; ++s) {
            Downtime d;
            d.id = idOf("stop", s);
            d.orgId = kOrg;
            d.siteId = kSite;
            d.shiftId = idOf("shift", s % kShifts);
            if (s % 25 != 0) d.machineId = idOf("machine", s % kMachines);
            d.category = DowntimeCategory::engineering;
            d.stoppedAt = running.addSecs(-qint64(s) * 8 * 3600).toUtc();
            if (s % 50 != 7) d.resumedAt = d.stoppedAt.addSecs(1800);
            if (s % 200 == 3) d.endDate = d.stoppedAt.addSecs(60);
            y.stops.append(d);
        }

        for (int m = 0; m < 12; ++m) {
            SiteFactors f;
            f.id = idOf("factors", m);
            f.orgId = kOrg;
            f.siteId = kSite;
            f.period = Instant::localMidnight(QDate(2025, 4, 1).addMonths(m)).toUtc();
            f.bcmPerHour = 450 + m;
            f.scheduledHours = 22;
            f.coalDensity = 1.4;
            y.factors.append(f);
        }
        for (int b = 0; b < 3; ++b) {
            y.breaks.append({.id = idOf("break", b), .orgId = kOrg, .siteId = kSite,
                             .startMinute = (b * 8 * 60 + 5 * 60 + 30) % 1440, .minutes = 30, .days = 127});
        }
        for (int t = 0; t < 2; ++t) {
            y.tanks.append({.id = idOf("tank", t), .orgId = kOrg, .siteId = kSite,
                            .code = QStringLiteral("T%1").arg(2 - t), .name = QStringLiteral("Main tank")});
        }
        for (int d = 0; d < 3; ++d) y.duties.append({.id = idOf("duty", d), .orgId = kOrg, .siteId = kSite});
        for (int c = 0; c < 3; ++c) {
            y.truckFactors.append({.id = idOf("tcf", c), .orgId = kOrg, .siteId = kSite,
                                   .machineClass = MachineClass::adt, .materialKind = MaterialKind(c)});
        }
        for (int p = 0; p < 20; ++p) {
            y.postings.append({.id = idOf("posting", p), .userId = idOf("user", p), .siteId = kSite});
        }
        return y;
    }();
    return year;
}

}  // namespace qrd::bench::pit_year
