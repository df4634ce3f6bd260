/*
 * Computes the figures of the site pages from lists that may mix the rows of many sites. siteCard
 * fills one card of the list; siteOverview builds the pit's shifts once, hands them to owned and
 * running, and then derives the checks from those two results. Both paths share the helpers for
 * factors in force and open breaks, so a card and a detail page given the same inputs agree on
 * them. Time windows are half open, with the start included and the end left out, and a record
 * belongs to the window its start falls in.
 */
#include "app/modules/sites/site_overview.h"

#include <algorithm>

#include <QSet>

#include "app/core/state_error.h"
#include "app/modules/logsheet/pace_math.h"

namespace qrd {
namespace {

// The one test for a working machine in the card's count and the never-metered count. The loop in
// owned applies the same two conditions separately, because it also needs the machines that fail
// the second, so a change here must be made there too.
bool isWorkingAt(const Machine& m, const QString& siteId) { return m.siteId == siteId && m.isSelectable(); }

int workingMachinesAt(const QList<Machine>& machines, const QString& siteId) {
    return int(std::count_if(machines.cbegin(), machines.cend(),
                             [&](const Machine& m) { return isWorkingAt(m, siteId); }));
}

// The factors in force on the local calendar day of `now`, over the site's rows.
std::optional<MonthFactors> factorsInForce(const QList<SiteFactors>& factors, const QString& siteId, Instant now) {
    // Narrowed to the site before the lookup is built. The lookup is asked for local midnight, not
    // for the time of `now`, so the answer is the same all day: 00:30 and 23:30 on 12 May both ask
    // for 12 May 00:00.
    QList<SiteFactors> rows;
    for (const SiteFactors& f : factors) {
        if (f.siteId == siteId) rows.append(f);
    }
    return SiteFactorsLookup(std::move(rows)).effective(siteId, Instant::localMidnight(now.toLocal().date()));
}

// Shift windows are QDateTime while records carry Instant; both are brought to one type here, by
// moment, before they are compared.
Instant instantOf(const QDateTime& t) { return Instant::fromMSecsSinceEpoch(t.toMSecsSinceEpoch(), false); }

// The site's plan rows dated from two days before the first of the days
// until two days after the last one ends, in list order. A plan's calendar
// day lies within a day of its stored instant, so no other row can fall on
// one of the days; narrowed by moment first, only these few are read in
// local time.
QList<ProductionPlan> plansAround(const QList<ProductionPlan>& plans, const QList<Instant>& days,
                                  const QString& siteId) {
    QList<ProductionPlan> out;
    // first() and last() below need at least one day, and running passes an empty list when no
    // part of the week counts yet.
    if (days.isEmpty()) return out;
    const Instant from = days.first().addSecs(-2 * 86400);
    // `days` holds the midnights at which days begin, so three days from the last one is its end
    // plus the two-day margin. For 1 to 31 May the rows kept run from 29 April up to, but not
    // including, 3 June. The list must be oldest first, or this range is wrong.
    const Instant to = days.last().addSecs(3 * 86400);
    for (const ProductionPlan& p : plans) {
        if (p.siteId == siteId && !(p.planDate < from) && p.planDate < to) out.append(p);
    }
    return out;
}

// The site's plan rows on the days (calendar days, oldest first), one a day,
// material and scope.
QList<ProductionPlan> planRowsOn(const QList<ProductionPlan>& plans, const QList<Instant>& days,
                                 const QString& siteId) {
    // The first pass is deliberately wide; planRowsFor then settles which rows really fall on the
    // days.
    return pace_math::planRowsFor(plansAround(plans, days, siteId), days, siteId);
}

}  // namespace

bool SiteCard::needsSetUp() const {
    // The order matters: `!factors` has to be tested before the two reads through it.
    return machines == 0 || !factors || !factors->factors.bcmPerHour || factors->carried;
}

// Searches by value, so it does not depend on the order of `owns`. A default-built SiteOwned has
// no entries and throws for every section. The reference points into `owns` and lasts only until
// that list changes or goes away.
const SiteOwns& SiteOwned::operator[](SiteSection section) const {
    for (const SiteOwns& o : owns) {
        if (o.section == section) return o;
    }
    throw StateError(QStringLiteral("The site's owned figures have no %1 entry; build them with siteOverview.")
                         .arg(enumName(section)));
}

// Found by value because the checks stand in an order of their own, so a SiteGap must not be used
// as an index into `checks`. The reference lives no longer than the list.
const SiteCheck& SiteOverview::check(SiteGap gap) const {
    for (const SiteCheck& c : checks) {
        if (c.gap == gap) return c;
    }
    throw StateError(QStringLiteral("The site overview has no %1 check; build it with siteOverview.")
                         .arg(enumName(gap)));
}

namespace site_overview {

QList<SiteBreak> fatigueBreaksOf(const Site& site, const QList<SiteBreak>& breaks) {
    // Reduced first, so that no stored value can overflow.
    const qint64 dayStart = (site.dayStartHour % 24) * 60;
    // Minutes from the pit's day start to the break, from 0 to 1439. In C++ the remainder of a
    // negative number is negative, hence the added 1440: with a day start of 06:00 (360), a 05:30
    // break (330) gives -30 and then 1410, while an 18:00 break gives 720.
    const auto intoTheDay = [dayStart](const SiteBreak& b) {
        return (((b.startMinute % 1440) - dayStart) % 1440 + 1440) % 1440;
    };
    QList<std::pair<qint64, SiteBreak>> keyed;
    for (const SiteBreak& b : breaks) {
        if (b.siteId == site.id && !b.endDate) keyed.append({intoTheDay(b), b});
    }
    // Compares the keys alone; the stable sort is what keeps breaks with the same start in list
    // order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<SiteBreak> out;
    out.reserve(keyed.size());
    for (auto& [key, b] : keyed) out.append(std::move(b));
    return out;
}

// Each field comes from a helper that picks the site's own rows, so the lists can be passed whole.
SiteCard siteCard(const SiteCardInputs& in) {
    SiteCard card;
    card.site = in.site;
    card.shifts = SiteShifts::of(in.site);
    card.machines = workingMachinesAt(in.machines, in.site.id);
    card.factors = factorsInForce(in.factors, in.site.id, in.now);
    card.breaks = fatigueBreaksOf(in.site, in.breaks);
    return card;
}

SiteOwned owned(const SiteOverviewInputs& in, const SiteShifts& shifts) {
    const QString& id = in.site.id;
    SiteOwned o;
    o.shifts = shifts;

    // Counts every machine posted here, before working ones are picked out: with 9 posted and 2
    // not selectable, the fleet entry becomes 7 out of 9.
    int posted = 0;
    for (const Machine& m : in.machines) {
        if (m.siteId != id) continue;
        ++posted;
        if (!m.isSelectable()) continue;
        const MachineBucket bucket = bucketOf(m.machineClass);
        // QMap's operator[] creates a missing entry at 0, so a bucket appears here once it has a
        // working machine and not before.
        ++o.byBucket[bucket];
        // Decides whether the truck class factor check applies at all: a pit without haulers
        // passes it.
        if (isHaulerClass(m.machineClass)) ++o.haulers;
        if (bucket != MachineBucket::support && m.bcmMethod == BcmMethod::none) ++o.withoutBcm;
        ++o.machines;
    }

    o.factors = factorsInForce(in.factors, id, in.now);
    // A set, so several factor rows for one month count once: two for March and one for April make
    // 2.
    QSet<qint64> months;
    for (const SiteFactors& f : in.factors) {
        if (f.siteId == id) months.insert(factors_lookup::monthOf(f.period).microsSinceEpoch());
    }

    for (const Material& m : in.materials) {
        if (!m.active || !m.offeredAt(id)) continue;
        ++o.materials;
        if (m.siteId) ++o.ownMaterials;
    }

    o.breaks = fatigueBreaksOf(in.site, in.breaks);
    // Adds each open break in full, whatever days it runs on: 30 and 15 minutes give 45.
    for (const SiteBreak& b : o.breaks) o.breakMinutes += int(b.minutes);

    o.duties = int(std::count_if(in.duties.cbegin(), in.duties.cend(),
                                 [&](const Duty& d) { return d.siteId == id && !d.endDate; }));
    o.truckFactors = int(std::count_if(in.truckFactors.cbegin(), in.truckFactors.cend(),
                                       [&](const TruckClassFactor& t) { return t.siteId == id; }));

    for (const DieselTank& t : in.tanks) {
        if (t.siteId == id && !t.endDate) o.tanks.append(t);
    }
    // Sorted for display, as the input order is arbitrary; tanks with equal codes keep that order.
    std::stable_sort(o.tanks.begin(), o.tanks.end(),
                     [](const DieselTank& a, const DieselTank& b) { return a.code < b.code; });

    o.people = int(std::count_if(in.postings.cbegin(), in.postings.cend(),
                                 [&](const UserSite& p) { return p.siteId == id; }));

    // One entry per SiteSection value, since operator[] throws for a section left out. A new
    // section needs a row here.
    o.owns = {
        {SiteSection::shifts, 2},
        {SiteSection::factors, int(months.size())},
        {SiteSection::fleet, o.machines, posted},
        {SiteSection::materials, o.materials},
        {SiteSection::breaks, int(o.breaks.size())},
        {SiteSection::tanks, int(o.tanks.size())},
        {SiteSection::duties, o.duties},
        {SiteSection::truckFactors, o.truckFactors},
        {SiteSection::people, o.people},
    };
    return o;
}

SiteRunning running(const SiteOverviewInputs& in, const SiteShifts& shifts) {
    const QString& id = in.site.id;
    const ShiftSpec& spec = shifts.spec();
    const int g = spec.dayStartHour();
    const int h = spec.shiftHours();
    const QDateTime now = in.now.toLocal().toQDateTime();
    SiteRunning r;

    // The month, counted up to the end of the last shift over for an hour;
    // before any of it counts, up to its start.
    r.month = spec.windowFor(now, RulerPeriod::month, ShiftType::day);
    const CountedWindow counted = countedWindow(g, h, now, r.month);
    // Falling back to the month's start makes the loop below owe no shifts, and checks then passes
    // noShifts instead of blaming a pit for a month that has barely begun.
    r.countedTo = counted.fallback ? r.month.start : counted.end;

    const Instant monthStart = instantOf(r.month.start);
    const Instant monthEnd = instantOf(r.month.end);
    for (const Shift& s : in.shifts) {
        // A shift belongs to the month it starts in, so one that begins on the last evening counts
        // here even if it ends in the next month.
        if (s.siteId != id || s.startsAt < monthStart || !(s.startsAt < monthEnd)) continue;
        ++r.shiftsCaptured;
        if (s.status != ShiftStatus::approved && s.status != ShiftStatus::closed) ++r.awaitingSignOff;
    }

    // From the shift that holds the month's first instant, in steps of one
    // shift length.
    for (QDateTime step = spec.startOfShift(r.month.start); step < r.countedTo; step = step.addSecs(qint64(h) * 3600)) {
        // The first step may lie before the month and is skipped, to match the captured count.
        // With 12-hour shifts from 06:00 and a month from 00:00 on the 1st, stepping starts at
        // 18:00 the evening before; counted up to 06:00 on the 3rd, 4 shifts are owed.
        if (step >= r.month.start) ++r.shiftsOwed;
    }

    // Calendar days: a month over a clock change still has all its dates.
    const QDate first = r.month.start.date();
    r.daysInMonth = first.daysInMonth();
    QList<Instant> monthDays;
    monthDays.reserve(r.daysInMonth);
    for (int d = 0; d < r.daysInMonth; ++d) monthDays.append(Instant::localMidnight(first.addDays(d)));
    const QList<ProductionPlan> monthRows = planRowsOn(in.plans, monthDays, id);
    r.monthPlanBcm = pace_math::plannedPerStream(monthRows).total();
    // Keyed by calendar day, so several materials planned for one day count once. Rows of zero are
    // left out, so a month planned at nothing but zero still fails noPlan.
    QSet<qint64> plannedDays;
    for (const ProductionPlan& p : monthRows) {
        if (p.plannedBcm > 0) plannedDays.insert(pace_math::calendarDayOf(p.planDate).microsSinceEpoch());
    }
    r.daysPlanned = int(plannedDays.size());

    // The seven production days up to and including today's, counted.
    const QDate today = spec.productionDayOf(now).date();
    const TimeRange lastSevenDays{ShiftSpec::localAt(today.addDays(-6), g), ShiftSpec::localAt(today.addDays(1), g)};
    r.week = countedWindow(g, h, now, lastSevenDays);
    const Instant weekStart = instantOf(r.week.start);
    const Instant weekEnd = instantOf(r.week.end);
    // Loads are tied to the week through their shift, not through a time of their own, so the ids
    // of the week's shifts are gathered first.
    QSet<QString> weekShifts;
    for (const Shift& s : in.shifts) {
        if (s.siteId == id && !(s.startsAt < weekStart) && s.startsAt < weekEnd) weekShifts.insert(s.id);
    }
    if (!weekShifts.isEmpty()) {
        for (const ProductionTransaction& t : in.loads) {
            if (t.counts() && weekShifts.contains(t.shiftId)) r.movedBcm += t.countedBcm();
        }
    }

    QList<Instant> weekDays;
    if (!r.week.isEmpty()) {
        // The end is not part of the window, so a minute is taken off before asking for its day. A
        // week ending at 06:00 on 10 May, with a day start of 06:00, then ends on 9 May and does
        // not bring in the plan of the 10th.
        const QDate last = pace_math::productionDayOf(weekEnd.addSecs(-60), g).date();
        for (QDate d = pace_math::productionDayOf(weekStart, g).date(); d <= last; d = d.addDays(1)) {
            weekDays.append(Instant::localMidnight(d));
        }
    }
    r.productionDays = int(weekDays.size());
    const double planned = pace_math::plannedPerStream(planRowsOn(in.plans, weekDays, id)).total();
    // Left unset at 0, so that having no plan can be told from having one.
    if (planned > 0) r.planSameDays = planned;

    r.loadsComplete = in.loadsComplete;
    r.plansComplete = in.plansComplete;

    // Readings taken at other sites are ignored: a machine posted here whose last reading belongs
    // to another pit counts as never metered.
    QSet<QString> metered;
    for (const MachineLastReading& l : in.lastReadings) {
        if (l.siteId == id) metered.insert(l.machineId);
    }
    r.neverMetered = int(std::count_if(in.machines.cbegin(), in.machines.cend(), [&](const Machine& m) {
        return isWorkingAt(m, id) && !metered.contains(m.id);
    }));

    for (const Downtime& d : in.stops) {
        if (d.siteId != id || !d.isOpen()) continue;
        ++r.stopsOpen;
        // Tests for a first value before reading through the optional; the earliest stop wins,
        // whatever the list order.
        if (!r.oldestStop || d.stoppedAt < *r.oldestStop) r.oldestStop = d.stoppedAt.toLocal();
    }
    return r;
}

QList<SiteCheck> checks(const SiteOwned& o, const SiteRunning& r) {
    // Guards the reads through `factors`. Without factors noMonthlyRate fails but factorsCarried
    // passes, so the same lack is not reported twice.
    const bool inForce = o.factors.has_value();
    const int breaks = int(o.breaks.size());
    // The second value is true when the gap is absent. Counts are filled in for met rows too;
    // among unmet ones, only machinesWithoutBcm and neverMetered can have a count above 0, since
    // the others fail at zero or carry a fixed 0.
    return {
        {SiteGap::noMonthlyRate, inForce && o.factors->factors.bcmPerHour.has_value(), 0},
        {SiteGap::noFleet, o.machines > 0, o.machines},
        {SiteGap::noMaterials, o.materials > 0, 0},
        {SiteGap::noTruckClassFactors, o.haulers == 0 || o.truckFactors >= 1, o.truckFactors},
        {SiteGap::noShifts, r.shiftsCaptured >= 1 || r.shiftsOwed == 0, r.shiftsCaptured},
        {SiteGap::shiftHoursDoNotTile, o.shifts.coversTheDay(), 0},
        {SiteGap::machinesWithoutBcm, o.withoutBcm == 0, o.withoutBcm},
        {SiteGap::factorsCarried, !inForce || !o.factors->carried, 0},
        {SiteGap::noPlan, r.daysPlanned > 0, r.daysPlanned},
        {SiteGap::noBreaks, breaks > 0, breaks},
        {SiteGap::noDuties, o.duties > 0, o.duties},
        {SiteGap::noPeople, o.people > 0, o.people},
        {SiteGap::neverMetered, r.neverMetered == 0, r.neverMetered},
    };
}

// The inputs hold references, so the caller's lists must outlive the call; the site is copied into
// the result. The checks come last because they read both earlier parts.
SiteOverview siteOverview(const SiteOverviewInputs& in) {
    const SiteShifts shifts = SiteShifts::of(in.site);
    SiteOverview out;
    out.site = in.site;
    out.owned = owned(in, shifts);
    out.running = running(in, shifts);
    out.checks = checks(out.owned, out.running);
    return out;
}

}  // namespace site_overview

}  // namespace qrd
