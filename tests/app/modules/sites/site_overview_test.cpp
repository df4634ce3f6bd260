// The site figures: a pit's open breaks in the order of its day, one card of
// the site list, and the overview of the detail page with its thirteen
// checks. One small world of value lists per row, with rows of another pit
// mixed in wherever a list could let them through.
#include "app/modules/sites/site_overview.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/core/state_error.h"
#include "support/fixed_tz.h"

namespace qrd {

// Gaps by name in failure messages.
void PrintTo(SiteGap gap, std::ostream* os) { *os << enumName(gap).toStdString(); }

namespace {

using site_overview::fatigueBreaksOf;
using site_overview::siteCard;
using site_overview::siteOverview;

// The builders default to kSite; rows given kOther are there to be filtered out, so an expected
// figure that includes one means a list was not narrowed.
const QString kSite = QStringLiteral("site-north");
const QString kOther = QStringLiteral("site-south");

// The year is fixed at 2026 and the time is read in the current local zone, so a FixedTz must
// already be alive when this is called.
Instant at(int month, int day, int hour = 0, int minute = 0) { return Instant::local(2026, month, day, hour, minute); }

// The two shifts run back to back from dayStart, each of the given hours, so only 12 covers the
// whole day: 10 leaves four hours open and 8 leaves eight.
Site pit(qint64 dayStart = 6, qint64 hours = 12, const QString& id = kSite) {
    return {.id = id, .code = QStringLiteral("NPIT"), .name = QStringLiteral("North Pit"), .dayStartHour = dayStart,
            .shiftHours = hours, .isActive = true};
}

// The id doubles as the fleet number. Active and status are separate arguments because either one
// alone takes a machine out of the working count.
Machine machine(const QString& id, MachineClass cls, BcmMethod bcm = BcmMethod::bucket_factor,
                MachineStatus status = MachineStatus::available, bool active = true, const QString& site = kSite) {
    return {.id = id, .siteId = site, .fleetNo = id, .machineClass = cls, .bcmMethod = bcm, .status = status,
            .active = active};
}

// A factors row for the month of `period`, started on `from` when given.
SiteFactors factors(const QString& id, const Instant& period, std::optional<double> rate,
                    std::optional<Instant> from = std::nullopt, const QString& site = kSite) {
    // The period is stored in UTC, so the month has to be read back in local time: 1 March 00:00
    // in Johannesburg is 28 February 22:00 UTC. Without a start day the row has no effectiveFrom.
    return {.id = id, .siteId = site, .period = period.toUtc(), .bcmPerHour = rate, .scheduledHours = 22,
            .coalDensity = 1.4, .effectiveFrom = from};
}

// The start is a minute of the clock day, counted from midnight and not from the start of the
// pit's day: 05:30 becomes 330. Sorting by this number alone would put 02:00 first at a 06:00 pit.
SiteBreak fatigueBreak(const QString& id, int hour, int minute, qint64 minutes, const QString& site = kSite) {
    return {.id = id, .siteId = site, .startMinute = hour * 60 + minute, .minutes = minutes, .days = 127};
}

// The length is 12 hours whatever the pit's own shift hours are, and a start before noon makes it
// a day shift. The shift date is the local calendar date of the start, stored as UTC midnight like
// a plan date.
Shift shift(const QString& id, const Instant& start, ShiftStatus status = ShiftStatus::approved,
            const QString& site = kSite) {
    return {.id = id, .siteId = site, .shiftDate = Instant::utcMidnight(start.date()),
            .shiftType = start.time().hour() < 12 ? ShiftKind::day : ShiftKind::night, .startsAt = start.toUtc(),
            .endsAt = start.addSecs(12 * 3600).toUtc(), .status = status};
}

// There is no site argument, and a transaction has no time of its own here: the shift it names
// decides which week it falls in. Leaving out bcm makes the overview work the volume out from
// loads times factor.
ProductionTransaction tx(const QString& id, const QString& shiftId, qint64 loads, double factor,
                         std::optional<double> bcm = std::nullopt) {
    return {.id = id, .siteId = kSite, .shiftId = shiftId, .kind = TransactionKind::load, .loads = loads,
            .factor = factor, .bcm = bcm};
}

// A plan row dated as the backend stores a date: UTC midnight.
ProductionPlan plan(const QString& id, const QString& material, int month, int day, double bcm,
                    PlanScope scope = PlanScope::both, const QString& site = kSite) {
    // In Johannesburg this UTC midnight reads 02:00 local on the same date, so the calendar day
    // survives a conversion. The scope is part of what tells two plans of one day apart.
    return {.id = id, .siteId = site, .materialId = material, .planDate = Instant::utcMidnight(QDate(2026, month, day)),
            .plannedBcm = bcm, .shiftScope = scope};
}

// A stop counts as open only with neither a resumed nor a voided time. Only the stop time is
// converted here; callers pass the other two in UTC themselves.
Downtime stop(const QString& id, const Instant& stopped, std::optional<Instant> resumed = std::nullopt,
              std::optional<Instant> voided = std::nullopt, const QString& site = kSite) {
    return {.id = id, .siteId = site, .stoppedAt = stopped.toUtc(), .resumedAt = resumed, .endDate = voided};
}

// A material without a site belongs to the whole organisation: it is offered at the pit but is not
// counted as the pit's own.
Material material(const QString& id, std::optional<QString> site, bool active = true) {
    return {.id = id, .siteId = std::move(site), .name = id, .active = active};
}

// The code is also the id and the name, so a check on the order by code needs no other data. An
// end date takes the tank out of the overview.
DieselTank tank(const QString& code, std::optional<Instant> ended = std::nullopt, const QString& site = kSite) {
    return {.id = code, .siteId = site, .code = code, .name = code, .endDate = ended};
}

Duty duty(const QString& id, std::optional<Instant> ended = std::nullopt, const QString& site = kSite) {
    return {.id = id, .siteId = site, .name = id, .endDate = ended};
}

// The pit's lists, mid-March on a Wednesday morning unless a row moves `now`.
struct World {
    // The defaults describe a pit with no rows at all, so a row in the tables below only fills the
    // lists it is about.
    Site site = pit();
    // This runs when a World is constructed, so the time zone must be set before that. 18 March
    // 2026 is a Wednesday, and 10:40 lies inside the day shift that began at 06:00.
    Instant now = at(3, 18, 10, 40);
    QList<SiteBreak> breaks;
    QList<Duty> duties;
    QList<SiteFactors> factorRows;
    QList<MachineLastReading> lastReadings;
    QList<ProductionTransaction> loads;
    // This and plansComplete are passed on to the result as given; the overview does not work them
    // out from the lists.
    bool loadsComplete = true;
    QList<Machine> machines;
    QList<Material> materials;
    QList<ProductionPlan> plans;
    bool plansComplete = true;
    QList<UserSite> postings;
    QList<Shift> shifts;
    QList<Downtime> stops;
    QList<DieselTank> tanks;
    QList<TruckClassFactor> truckFactors;

    // The result is computed from the lists as they stand at the call, so a test can add a row and
    // ask again. The initialisers have to stay in the order in which the input struct declares its
    // fields, or the call does not compile.
    SiteOverview overview() const {
        return siteOverview({.site = site,
                             .now = now,
                             .breaks = breaks,
                             .duties = duties,
                             .factors = factorRows,
                             .lastReadings = lastReadings,
                             .loads = loads,
                             .loadsComplete = loadsComplete,
                             .machines = machines,
                             .materials = materials,
                             .plans = plans,
                             .plansComplete = plansComplete,
                             .postings = postings,
                             .shifts = shifts,
                             .stops = stops,
                             .tanks = tanks,
                             .truckFactors = truckFactors});
    }
    // A card needs only five of the inputs. Duties, shifts, plans and the rest cannot influence
    // it.
    SiteCard card() const {
        return siteCard({.breaks = breaks, .factors = factorRows, .machines = machines, .now = now, .site = site});
    }

    // A pit set up in full: every check met.
    void setUp() {
        // One loader and one hauler. The hauler is what makes the truck class factor check apply,
        // so the truckFactors row below is needed for that check to be met.
        machines = {machine("EX01", MachineClass::excavator), machine("AD01", MachineClass::adt)};
        // Both machines need a reading at this pit, or neverMetered opens with the number left
        // out.
        lastReadings = {{.machineId = "EX01", .siteId = kSite}, {.machineId = "AD01", .siteId = kSite}};
        factorRows = {factors("f-mar", at(3, 1), 450)};
        materials = {material("coal", kSite)};
        truckFactors = {{.id = "tcf", .siteId = kSite, .machineClass = MachineClass::adt}};
        // The shift and the plan lie on 2 March: inside the month, so noShifts and noPlan are met,
        // but before the week that starts on the 12th. A row that moves the clock to April
        // therefore loses both.
        shifts = {shift("s-0302", at(3, 2, 6))};
        plans = {plan("p", "coal", 3, 2, 1000)};
        breaks = {fatigueBreak("b", 12, 0, 30)};
        duties = {duty("d")};
        postings = {{.id = "u", .userId = "clerk", .siteId = kSite}};
    }
};

// The order of the checks is kept, so comparing the result with a list also checks the order. That
// order is the overview's own and differs from the declaration order of SiteGap: noFleet comes
// second here but has the value 3.
QList<SiteGap> unmetOf(const SiteOverview& o) {
    QList<SiteGap> out;
    for (const SiteCheck& c : o.checks) {
        if (!c.met) out.append(c.gap);
    }
    return out;
}

// Reducing the breaks to their ids makes an order mistake readable in a failure message.
QStringList idsOf(const QList<SiteBreak>& breaks) {
    QStringList out;
    for (const SiteBreak& b : breaks) out.append(b.id);
    return out;
}

class SiteFigures : public ::testing::Test {
protected:
    // Constructed before each test body and destroyed after it, so every at() inside a test reads
    // the same zone. Johannesburg has no clock changes, which keeps each day at 24 hours.
    test::FixedTz tz_{"Africa/Johannesburg"};
};

// One case of a table: build changes a World that starts empty, and check sees only the overview
// made from it.
struct Row {
    const char* name;
    std::function<void(World&)> build;
    std::function<void(const SiteOverview&)> check;
};

// Each row gets a new World, so nothing leaks from one to the next. A failed ASSERT inside a check
// returns from that lambda only, and the rows after it still run.
void runRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        World w;
        row.build(w);
        row.check(w.overview());
    }
}

// ---- breaks in day order --------------------------------------------------------------

TEST_F(SiteFigures, BreaksRunInTheOrderOfThePitsDay) {
    // The ids are the start times, so the expected lists read as clocks. From 06:00 the distances
    // are 0 for 06:00, 240 for 10:00, 720 for 18:00 and 1,200 for 02:00.
    const QList<SiteBreak> breaks{
        fatigueBreak("05:30", 5, 30, 15),
        fatigueBreak("18:00", 18, 0, 30),
        fatigueBreak("ended", 7, 0, 30),
        fatigueBreak("10:00", 10, 0, 30),
        fatigueBreak("other pit", 8, 0, 30, kOther),
        fatigueBreak("06:00", 6, 0, 10),
        fatigueBreak("02:00", 2, 0, 20),
    };
    QList<SiteBreak> withEnded = breaks;
    // Index 2 is the break named "ended", so the list above must keep its order. fatigueBreaksOf
    // is given no clock: an end date by itself drops the row.
    withEnded[2].endDate = at(3, 1).toUtc();
    // 05:30 is 1,410 minutes into a day that starts at 06:00, after 02:00 (1,200).
    EXPECT_EQ(idsOf(fatigueBreaksOf(pit(6), withEnded)), (QStringList{"06:00", "10:00", "18:00", "02:00", "05:30"}));
    // At a pit whose day starts at 20:00 the evening break is last but one.
    EXPECT_EQ(idsOf(fatigueBreaksOf(pit(20, 10), withEnded)),
              (QStringList{"02:00", "05:30", "06:00", "10:00", "18:00"}));
    // A pit that owns none of the rows gets an empty list, not the rows of the others.
    EXPECT_TRUE(fatigueBreaksOf(pit(6, 12, "site-none"), breaks).isEmpty());
}

// ---- the site card --------------------------------------------------------------------

TEST_F(SiteFigures, ACardNeedsSettingUpWithoutAWorkingMachineOrThisMonthsRate) {
    const struct {
        const char* name;
        QList<Machine> machines;
        QList<SiteFactors> factors;
        // Machines of this pit that are active and not retired. The BCM method does not matter: an
        // ADT with none still counts, which gives 2 in the carried case.
        int working;
        // Whether a factors row applies at all. It may do so without a rate: the March row with no
        // rate is in force and hides February's 450 rather than falling back to it.
        bool inForce;
        // True when the row in force was filed for an earlier month. A March row that starts on
        // the 10th is not carried, because the clock stands at the 18th and it has begun.
        bool carried;
        // Set by any one of three things: no working machine, no rate in force, or a rate that is
        // only carried.
        bool needsSetUp;
    } cases[] = {
        {"only a retired machine (and others elsewhere or switched off)",
         {machine("EX09", MachineClass::excavator, BcmMethod::bucket_factor, MachineStatus::retired),
          machine("EX08", MachineClass::excavator, BcmMethod::bucket_factor, MachineStatus::available, false),
          machine("EX07", MachineClass::excavator, BcmMethod::bucket_factor, MachineStatus::available, true, kOther)},
         {factors("mar", at(3, 1), 450)},
         0,
         true,
         false,
         true},
        {"no factors at all (another pit's do not count)",
         {machine("EX01", MachineClass::excavator)},
         {factors("south", at(3, 1), 450, std::nullopt, kOther)},
         1,
         false,
         false,
         true},
        {"this month's row without a rate",
         {machine("EX01", MachineClass::excavator)},
         {factors("feb", at(2, 1), 450), factors("mar", at(3, 1), std::nullopt)},
         1,
         true,
         false,
         true},
        {"a rate filed only in an earlier month",
         {machine("EX01", MachineClass::excavator), machine("AD01", MachineClass::adt, BcmMethod::none)},
         {factors("feb", at(2, 1), 450)},
         2,
         true,
         true,
         true},
        {"machines and this month's rate, from a day in the month",
         {machine("EX01", MachineClass::excavator)},
         {factors("feb", at(2, 1), 400), factors("mar", at(3, 1), 450, at(3, 10))},
         1,
         true,
         false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        w.machines = c.machines;
        w.factorRows = c.factors;
        // At a 06:00 pit 09:00 is three hours into the day and 05:00 is twenty-three, so the clock
        // order is turned round. The third break belongs to the other pit and must vanish.
        w.breaks = {fatigueBreak("late", 5, 0, 10), fatigueBreak("early", 9, 0, 10),
                    fatigueBreak("south", 9, 0, 10, kOther)};
        const SiteCard card = w.card();
        EXPECT_EQ(card.site, w.site);
        EXPECT_EQ(card.shifts, SiteShifts(6, 12));
        EXPECT_EQ(card.machines, c.working);
        EXPECT_EQ(card.factors.has_value(), c.inForce);
        // A case without factors has nothing to read here; the check above already compares
        // whether the value is there.
        if (card.factors) {
            EXPECT_EQ(card.factors->carried, c.carried);
        }
        EXPECT_EQ(idsOf(card.breaks), (QStringList{"early", "late"}));
        EXPECT_EQ(card.needsSetUp(), c.needsSetUp);
    }
}

// ---- the overview ----------------------------------------------------------------------

TEST_F(SiteFigures, OverviewOfAPit) {
    // Each entry is a name, a function that fills the lists and a function that checks the result.
    // The clock stays at Wednesday 18 March 10:40 unless the entry moves it.
    runRows({
        {"a pit with no rows anywhere",
         [](World&) {},
         [](const SiteOverview& o) {
             const SiteOwned& w = o.owned;
             EXPECT_EQ(w.machines, 0);
             EXPECT_EQ(w.factors, std::nullopt);
             EXPECT_TRUE(w.byBucket.isEmpty());
             // One sum stands for eight counts, so a failure shows the total and not which count
             // is off.
             EXPECT_EQ(w.withoutBcm + w.haulers + w.materials + w.ownMaterials + w.breakMinutes + w.duties +
                           w.truckFactors + w.people,
                       0);
             EXPECT_TRUE(w.breaks.isEmpty());
             EXPECT_TRUE(w.tanks.isEmpty());
             // The nine sections are listed even when the pit has nothing, so a lookup by section
             // finds its entry. Shifts show 2 without any shift row, because day and night follow
             // from the site's own hours.
             EXPECT_EQ(w.owns, (QList<SiteOwns>{{SiteSection::shifts, 2},
                                                {SiteSection::factors, 0},
                                                {SiteSection::fleet, 0, 0},
                                                {SiteSection::materials, 0},
                                                {SiteSection::breaks, 0},
                                                {SiteSection::tanks, 0},
                                                {SiteSection::duties, 0},
                                                {SiteSection::truckFactors, 0},
                                                {SiteSection::people, 0}}));
             // Only the fleet has a total to compare with, and it is 0 here rather than absent.
             // For people the total is not set at all.
             EXPECT_EQ(w[SiteSection::fleet].outOf, 0);
             EXPECT_EQ(w[SiteSection::people].outOf, std::nullopt);
             // The 34 shifts owed below are those that began from 1 March 06:00 up to 18 March
             // 06:00: 17 days with two shifts each.
             const SiteRunning& r = o.running;
             EXPECT_EQ(r.monthPlanBcm, 0);
             EXPECT_EQ(r.daysPlanned, 0);
             // No plan is an absent value, while the month's plan above is a plain 0. A reader of
             // planSameDays must test it before comparing it with what was moved.
             EXPECT_EQ(r.planSameDays, std::nullopt);
             EXPECT_EQ(r.movedBcm, 0);
             EXPECT_EQ(r.shiftsCaptured, 0);
             EXPECT_EQ(r.stopsOpen, 0);
             // With no open stop there is no oldest one, so the value must be tested before use.
             EXPECT_EQ(r.oldestStop, std::nullopt);
             // Mid-month the pit owes every shift since the 1st.
             EXPECT_EQ(r.shiftsOwed, 34);
             // With no plan row the plan check is open too; every other check is met.
             EXPECT_EQ(unmetOf(o), (QList<SiteGap>{SiteGap::noMonthlyRate, SiteGap::noFleet, SiteGap::noMaterials,
                                                  SiteGap::noShifts, SiteGap::noPlan, SiteGap::noBreaks,
                                                  SiteGap::noDuties, SiteGap::noPeople}));
         }},
        {"the month and the week of a Wednesday morning",
         [](World&) {},
         [](const SiteOverview& o) {
             const SiteRunning& r = o.running;
             EXPECT_EQ(r.month.start, at(3, 1).toQDateTime());
             // The end is the first instant of the next month and does not belong to this one.
             EXPECT_EQ(r.month.end, at(4, 1).toQDateTime());
             EXPECT_EQ(r.daysInMonth, 31);
             // The night shift ended at 06:00 and has been over for an hour.
             EXPECT_EQ(r.countedTo, at(3, 18, 6).toQDateTime());
             // The range spans seven production days, from the 12th at 06:00 to the 19th at 06:00,
             // and so includes the day still running.
             EXPECT_EQ(r.week.range.start, at(3, 12, 6).toQDateTime());
             EXPECT_EQ(r.week.range.end, at(3, 19, 6).toQDateTime());
             EXPECT_EQ(r.week.start, at(3, 12, 6).toQDateTime());
             // The counted part stops where countedTo does, at 06:00 today. That leaves the six
             // full production days from the 12th to the 17th, which is the figure checked below.
             EXPECT_EQ(r.week.end, at(3, 18, 6).toQDateTime());
             EXPECT_FALSE(r.week.fallback);
             EXPECT_EQ(r.productionDays, 6);
             EXPECT_TRUE(r.loadsComplete);
             EXPECT_TRUE(r.plansComplete);
         }},
        {"the completeness flags are carried through",
         [](World& w) {
             // Both flags start as true, so only a false value shows that they are passed on.
             w.loadsComplete = false;
             w.plansComplete = false;
         },
         [](const SiteOverview& o) {
             EXPECT_FALSE(o.running.loadsComplete);
             EXPECT_FALSE(o.running.plansComplete);
         }},
        {"inactive and retired machines count towards the fleet total only",
         [](World& w) {
             // Nine machines: six in service here, two of this pit that are inactive or retired,
             // and one of the other pit. That gives 6 out of 8. RD01 is down but still counts as
             // working.
             w.machines = {
                 machine("EX01", MachineClass::excavator),
                 machine("FL01", MachineClass::fel, BcmMethod::none),
                 machine("AD01", MachineClass::adt, BcmMethod::none),
                 machine("RD01", MachineClass::rd, BcmMethod::truck_capacity, MachineStatus::down),
                 machine("GR01", MachineClass::grader, BcmMethod::none),  // support: not counted without BCM
                 machine("DZ01", MachineClass::dozer, BcmMethod::hourly_rate, MachineStatus::in_use),
                 machine("EX02", MachineClass::excavator, BcmMethod::none, MachineStatus::available, false),
                 machine("AD02", MachineClass::adt, BcmMethod::none, MachineStatus::retired),
                 machine("AD09", MachineClass::adt, BcmMethod::none, MachineStatus::available, true, kOther),
             };
             // A reading counts only at the pit where it was taken, so AD01 stays unread here.
             // EX02 has a reading but is not in service, so it changes nothing.
             w.lastReadings = {
                 {.machineId = "EX01", .siteId = kSite},
                 {.machineId = "AD01", .siteId = kOther},  // read at another pit
                 {.machineId = "EX02", .siteId = kSite},
                 {.machineId = "AD09", .siteId = kOther},
             };
         },
         [](const SiteOverview& o) {
             const SiteOwned& w = o.owned;
             EXPECT_EQ(w.machines, 6);
             EXPECT_EQ(w[SiteSection::fleet], (SiteOwns{SiteSection::fleet, 6, 8}));
             // Excavators and front loaders share the loaders bucket, EX01 and FL01 here. The five
             // values add up to the six working machines.
             EXPECT_EQ(w.byBucket, (QMap<MachineBucket, int>{{MachineBucket::loaders, 2},
                                                             {MachineBucket::adt, 1},
                                                             {MachineBucket::rd, 1},
                                                             {MachineBucket::dozers, 1},
                                                             {MachineBucket::support, 1}}));
             // AD01 and RD01: an ADT and an RD are both haulers.
             EXPECT_EQ(w.haulers, 2);
             // FL01 and AD01. The grader has no BCM method either but is support, and the two
             // machines out of service are not looked at.
             EXPECT_EQ(w.withoutBcm, 2);
             // The six working machines less EX01, the only one of them read at this pit.
             EXPECT_EQ(o.running.neverMetered, 5);
             EXPECT_EQ(o.check(SiteGap::neverMetered), (SiteCheck{SiteGap::neverMetered, false, 5}));
             EXPECT_EQ(o.check(SiteGap::machinesWithoutBcm), (SiteCheck{SiteGap::machinesWithoutBcm, false, 2}));
             // The number of a check is not always a number of faults: here it is the fleet that
             // meets the check, while for neverMetered it is the machines that fail it.
             EXPECT_EQ(o.check(SiteGap::noFleet), (SiteCheck{SiteGap::noFleet, true, 6}));
             // Haulers without a truck class factor.
             EXPECT_EQ(o.check(SiteGap::noTruckClassFactors), (SiteCheck{SiteGap::noTruckClassFactors, false, 0}));
         }},
        {"a truck class factor of another pit does not count",
         [](World& w) {
             // A hauler is needed for this check to say anything about the factors.
             w.machines = {machine("AD01", MachineClass::adt)};
             w.truckFactors = {{.id = "south", .siteId = kOther}, {.id = "north", .siteId = kSite}};
         },
         [](const SiteOverview& o) {
             EXPECT_EQ(o.owned.truckFactors, 1);
             EXPECT_EQ(o.check(SiteGap::noTruckClassFactors), (SiteCheck{SiteGap::noTruckClassFactors, true, 1}));
         }},
        {"another pit's material is not offered; an organisation-wide one is, but is not the pit's own",
         [](World& w) {
             // Four materials, one for each case: the pit's own, one without a site, one of
             // another pit and one switched off. Only the first two are offered.
             w.materials = {material("coal", kSite), material("waste", std::nullopt), material("rehandle", kOther),
                            material("old", kSite, false)};
         },
         [](const SiteOverview& o) {
             EXPECT_EQ(o.owned.materials, 2);
             EXPECT_EQ(o.owned.ownMaterials, 1);
             // The section shows what the pit can use, so the organisation-wide material is in the
             // count of 2 although only one is the pit's own.
             EXPECT_EQ(o.owned[SiteSection::materials].count, 2);
             EXPECT_TRUE(o.check(SiteGap::noMaterials).met);
         }},
        {"ended breaks, tanks and duties are left out; an ended factors row is still a month on record",
         [](World& w) {
             // Before the clock of 18 March, so whatever carries it has already ended.
             const Instant ended = at(3, 2).toUtc();
             w.breaks = {fatigueBreak("02:00", 2, 0, 20), fatigueBreak("10:00", 10, 0, 30),
                         fatigueBreak("gone", 12, 0, 45), fatigueBreak("south", 12, 0, 45, kOther)};
             // Index 2 is the break named "gone"; the builder has no argument for an end date, so
             // the order of the list above matters.
             w.breaks[2].endDate = ended;
             // T2 is given before T1 to show that the result is sorted by code and does not keep
             // the input order.
             w.tanks = {tank("T2"), tank("T1"), tank("T0", ended), tank("T3", std::nullopt, kOther)};
             w.duties = {duty("haul road"), duty("gone", ended), duty("south", std::nullopt, kOther)};
             // An ended row takes no part in choosing the factors in force, but its month still
             // counts as one on record.
             SiteFactors january = factors("jan", at(1, 1), 400);
             january.endDate = at(2, 1).toUtc();
             // Two rows of the same month, where the one from the 15th replaces the one without a
             // start day. They make one month between them, so with January the section counts 2.
             w.factorRows = {january, factors("feb", at(2, 1), 420), factors("feb-15", at(2, 1), 430, at(2, 15)),
                             factors("south", at(3, 1), 500, std::nullopt, kOther)};
         },
         [](const SiteOverview& o) {
             const SiteOwned& w = o.owned;
             EXPECT_EQ(idsOf(w.breaks), (QStringList{"10:00", "02:00"}));
             // 30 + 20. The 45 minutes of the ended break and of the other pit's break are left
             // out.
             EXPECT_EQ(w.breakMinutes, 50);
             EXPECT_EQ(w[SiteSection::breaks].count, 2);
             // Stops the check here if the size is wrong, since the next lines index into the
             // list.
             ASSERT_EQ(w.tanks.size(), 2);
             EXPECT_EQ(w.tanks[0].code, "T1");
             EXPECT_EQ(w.tanks[1].code, "T2");
             EXPECT_EQ(w[SiteSection::tanks].count, 2);
             EXPECT_EQ(w.duties, 1);
             EXPECT_EQ(w[SiteSection::factors].count, 2);  // January and February
             ASSERT_TRUE(w.factors);
             EXPECT_EQ(w.factors->factors.id, "feb-15");
             // February's row is still the newest one at the pit in March, so it applies but is
             // marked as carried.
             EXPECT_TRUE(w.factors->carried);
             EXPECT_EQ(o.check(SiteGap::noBreaks), (SiteCheck{SiteGap::noBreaks, true, 2}));
             EXPECT_EQ(o.check(SiteGap::noDuties), (SiteCheck{SiteGap::noDuties, true, 1}));
         }},
        {"shifts of the month: captured, awaiting sign-off, another month's and another pit's left out",
         [](World& w) {
             // The start of a shift decides its month. feb-night runs until 06:00 on 1 March but
             // began on 28 February, so it is February's. That leaves first, sent-up and running.
             w.shifts = {shift("feb-night", at(2, 28, 18)),  // holds the month's first instant
                         shift("first", at(3, 1, 6), ShiftStatus::closed),
                         shift("sent-up", at(3, 17, 18), ShiftStatus::pending_approval),
                         shift("running", at(3, 18, 6), ShiftStatus::in_progress),
                         shift("south", at(3, 18, 6), ShiftStatus::in_progress, kOther),
                         shift("april", at(4, 1, 6), ShiftStatus::open)};
         },
         [](const SiteOverview& o) {
             EXPECT_EQ(o.running.shiftsCaptured, 3);
             // A running shift is captured as soon as it exists, which is why this figure is lower
             // than the captured one above.
             EXPECT_EQ(o.running.awaitingSignOff, 2);
             EXPECT_EQ(o.check(SiteGap::noShifts), (SiteCheck{SiteGap::noShifts, true, 3}));
         }},
        {"the week's BCM: stored BCM, else loads times factor; voided rows and other weeks count nothing",
         [](World& w) {
             // Only week and week-night lie in the counted week, 12 March 06:00 to 18 March 06:00.
             // The night shift ends exactly at its end and is included; today's begins there and
             // is not.
             w.shifts = {shift("week", at(3, 16, 6)), shift("week-night", at(3, 17, 18)),
                         shift("earlier", at(3, 5, 6)), shift("today", at(3, 18, 6), ShiftStatus::in_progress)};
             ProductionTransaction voided = tx("voided", "week", 2, 10);
             // The end date voids the row. Its 2 * 10 would otherwise bring the total to 95.
             voided.endDate = at(3, 16, 9).toUtc();
             ProductionTransaction stood = tx("stood", "week-night", 0, 0);
             // The builder makes loads only, so the kind is replaced afterwards. A stood row has
             // no loads and adds nothing.
             stood.kind = TransactionKind::stood;
             ProductionTransaction reversal = tx("reversal", "week-night", -1, 10);
             // The loads of a reversal are negative, so adding -1 * 10 takes the volume back
             // without a special case.
             reversal.kind = TransactionKind::reversal;
             // The stored 55 wins over 3 * 10 = 30 for the second row. The loads of "earlier" and
             // "today" would add 40 and 50 if the week were not applied.
             w.loads = {tx("plain", "week", 3, 10),        tx("stored", "week", 3, 10, 55), voided, stood,
                        reversal,                          tx("outside", "earlier", 4, 10),
                        tx("running", "today", 5, 10)};
         },
         [](const SiteOverview& o) {
             // 30 + 55 - 10; the running shift is not counted yet.
             EXPECT_EQ(o.running.movedBcm, 75);
         }},
        {"resumed and voided stops are not open; the oldest open one is kept in local time",
         [](World& w) {
             // The other pit's stop of 1 February is the oldest of all and the resumed and voided
             // ones come next, so picking the oldest before filtering would give the wrong time.
             w.stops = {stop("newer", at(3, 18, 9)), stop("older", at(3, 10, 8)),
                        stop("resumed", at(3, 1, 7), at(3, 1, 8).toUtc()),
                        stop("voided", at(3, 2, 7), std::nullopt, at(3, 2, 9).toUtc()),
                        stop("south", at(2, 1, 7), std::nullopt, std::nullopt, kOther)};
         },
         [](const SiteOverview& o) {
             EXPECT_EQ(o.running.stopsOpen, 2);
             // The next lines read the value, so the check ends here when there is none.
             ASSERT_TRUE(o.running.oldestStop);
             EXPECT_EQ(*o.running.oldestStop, at(3, 10, 8));
             // The builder stores the stop in UTC, so the overview has to have turned it into
             // local time.
             EXPECT_TRUE(o.running.oldestStop->isLocal());
         }},
        {"plans: the first row of a day, material and scope counts; the month and the week's days apart",
         [](World& w) {
             // The key is day, material and scope together: "again" repeats the first row and is
             // dropped, while "day-scope" differs in scope and "waste" in material, so both are
             // added.
             w.plans = {
                 plan("coal", "coal", 3, 2, 1000),
                 plan("again", "coal", 3, 2, 500),  // same day, material and scope
                 plan("day-scope", "coal", 3, 2, 200, PlanScope::day),
                 plan("waste", "waste", 3, 2, 300),
                 plan("zero", "coal", 3, 3, 0),
                 plan("in-week", "coal", 3, 14, 700),
                 plan("today", "coal", 3, 18, 400),  // today's production day is not counted yet
                 plan("last", "coal", 3, 31, 50),
                 plan("april", "coal", 4, 1, 900),
                 plan("south", "coal", 3, 14, 800, PlanScope::both, kOther),
             };
         },
         [](const SiteOverview& o) {
             // 1000 + 200 + 300 + 700 + 400 + 50. The month takes in plans for days still to come,
             // such as the 31st, but not 1 April.
             EXPECT_EQ(o.running.monthPlanBcm, 2650);
             // The 2nd, 14th, 18th and 31st. The 3rd has a row, but a plan of 0 does not make it a
             // planned day.
             EXPECT_EQ(o.running.daysPlanned, 4);
             // Only the 14th lies among the six counted days, the 12th to the 17th, so the figure
             // covers the same days as the moved BCM.
             EXPECT_EQ(o.running.planSameDays, 700);
             EXPECT_EQ(o.check(SiteGap::noPlan), (SiteCheck{SiteGap::noPlan, true, 4}));
         }},
        {"a week whose plans are all zero has no plan for the same days",
         [](World& w) { w.plans = {plan("zero", "coal", 3, 14, 0), plan("may", "coal", 5, 14, 100)}; },
         [](const SiteOverview& o) {
             // A sum of 0 is treated like no plan at all, so no comparison is made against a
             // target of zero.
             EXPECT_EQ(o.running.planSameDays, std::nullopt);
             // Neither row helps the month: one plans nothing and the other is for May. The check
             // goes by planned days and not by rows.
             EXPECT_EQ(o.check(SiteGap::noPlan), (SiteCheck{SiteGap::noPlan, false, 0}));
         }},
        {"factors carried from an earlier month with a rate",
         [](World& w) { w.factorRows = {factors("feb", at(2, 1), 450)}; },
         [](const SiteOverview& o) {
             // A carried rate is still a rate, so only the second check opens. The site card is
             // stricter: there a carried rate alone means the pit needs setting up.
             EXPECT_TRUE(o.check(SiteGap::noMonthlyRate).met);
             EXPECT_FALSE(o.check(SiteGap::factorsCarried).met);
         }},
        {"no factors at all",
         [](World&) {},
         [](const SiteOverview& o) {
             EXPECT_FALSE(o.check(SiteGap::noMonthlyRate).met);
             // With no row there is nothing to be carried, so the gap is reported once, as a
             // missing rate.
             EXPECT_TRUE(o.check(SiteGap::factorsCarried).met);
         }},
        {"this month's factors without a rate",
         [](World& w) { w.factorRows = {factors("feb", at(2, 1), 450), factors("mar", at(3, 1), std::nullopt)}; },
         [](const SiteOverview& o) {
             // March's row is in force although it has no rate, so February's 450 is not used and
             // nothing counts as carried.
             EXPECT_FALSE(o.check(SiteGap::noMonthlyRate).met);
             EXPECT_TRUE(o.check(SiteGap::factorsCarried).met);
         }},
        {"a 10-hour pit: its shifts do not cover the day, and it owes a shift every ten hours",
         [](World& w) {
             // Starts from a pit with no gaps, so whatever opens below comes from the changed
             // hours and the later clock.
             w.setUp();
             w.site = pit(6, 10);
             // Moving to April turns the March factors into carried ones and leaves April without
             // a plan.
             w.now = at(4, 2, 7);
             // Replaces the March shift from setUp, which would no longer count; without an April
             // shift noShifts would open as well.
             w.shifts = {shift("april", at(4, 1, 6))};
         },
         [](const SiteOverview& o) {
             EXPECT_EQ(o.owned.shifts, SiteShifts(6, 10));
             // Two shifts of 10 hours cover 20 of 24. The check has no number to give, so it stays
             // 0.
             EXPECT_EQ(o.check(SiteGap::shiftHoursDoNotTile), (SiteCheck{SiteGap::shiftHoursDoNotTile, false, 0}));
             EXPECT_EQ(unmetOf(o), (QList<SiteGap>{SiteGap::shiftHoursDoNotTile, SiteGap::factorsCarried,
                                                  SiteGap::noPlan}));
             // The day shift began at 06:00: counted to then, from 31 March 16:00 in steps of
             // ten hours (02:00, 12:00 and 22:00 on the 1st).
             EXPECT_EQ(o.running.countedTo, at(4, 2, 6).toQDateTime());
             EXPECT_EQ(o.running.shiftsOwed, 3);
         }},
        {"a pit set up in full: the thirteen checks in their order, with each count",
         [](World& w) { w.setUp(); },
         [](const SiteOverview& o) {
             // The number means different things: for the fleet, shifts, plan, breaks, duties and
             // people it is what was found, for machinesWithoutBcm and neverMetered it is what is
             // wrong. The rate and the materials give 0 even when met.
             EXPECT_EQ(o.checks, (QList<SiteCheck>{
                                     {SiteGap::noMonthlyRate, true, 0},
                                     {SiteGap::noFleet, true, 2},
                                     {SiteGap::noMaterials, true, 0},
                                     {SiteGap::noTruckClassFactors, true, 1},
                                     {SiteGap::noShifts, true, 1},
                                     {SiteGap::shiftHoursDoNotTile, true, 0},
                                     {SiteGap::machinesWithoutBcm, true, 0},
                                     {SiteGap::factorsCarried, true, 0},
                                     {SiteGap::noPlan, true, 1},
                                     {SiteGap::noBreaks, true, 1},
                                     {SiteGap::noDuties, true, 1},
                                     {SiteGap::noPeople, true, 1},
                                     {SiteGap::neverMetered, true, 0},
                                 }));
             EXPECT_EQ(o.owned[SiteSection::people].count, 1);
         }},
        {"a pit with every gap but the fleet open: each unmet, with its count",
         [](World& w) {
             // Two shifts of 8 hours cover 16 of the 24, so the check on the shift hours opens.
             w.site = pit(6, 8);
             // Both are haulers, so the truck class factors are asked for, and with no BCM method
             // and no reading each shows up in two of the counts below. Having machines is also
             // what keeps noFleet met.
             w.machines = {machine("AD01", MachineClass::adt, BcmMethod::none),
                           machine("RD01", MachineClass::rd, BcmMethod::none)};
             // A February row without a rate opens both factor checks at once: it is carried, and
             // it holds no rate.
             w.factorRows = {factors("feb", at(2, 1), std::nullopt)};
         },
         [](const SiteOverview& o) {
             EXPECT_EQ(o.checks, (QList<SiteCheck>{
                                     {SiteGap::noMonthlyRate, false, 0},
                                     {SiteGap::noFleet, true, 2},
                                     {SiteGap::noMaterials, false, 0},
                                     {SiteGap::noTruckClassFactors, false, 0},
                                     {SiteGap::noShifts, false, 0},
                                     {SiteGap::shiftHoursDoNotTile, false, 0},
                                     {SiteGap::machinesWithoutBcm, false, 2},
                                     {SiteGap::factorsCarried, false, 0},
                                     {SiteGap::noPlan, false, 0},
                                     {SiteGap::noBreaks, false, 0},
                                     {SiteGap::noDuties, false, 0},
                                     {SiteGap::noPeople, false, 0},
                                     {SiteGap::neverMetered, false, 2},
                                 }));
         }},
    });
}

TEST_F(SiteFigures, TheFirstDayOfAMonthHourByHour) {
    // A 06:00 pit with no shift captured: nothing is owed until the day shift
    // of the 1st has been over for an hour.
    const struct {
        // A day of April 2026, with the hour and minute of the clock below.
        int day;
        int hour;
        int minute;
        // Never earlier than the start of the month. Until 07:00 on the 1st the last shift to be
        // over for an hour ended on 31 March at 18:00, so the value rests at 1 April 00:00.
        Instant countedTo;
        // Shifts that began in April before countedTo. At 07:00 on the 1st the night shift just
        // counted is March's, so the figure is 0; at 19:00 the day shift is counted and it becomes
        // 1.
        int owed;
    } cases[] = {
        {1, 0, 0, at(4, 1), 0},       {1, 6, 0, at(4, 1), 0},       {1, 6, 59, at(4, 1), 0},
        {1, 7, 0, at(4, 1, 6), 0},    {1, 18, 0, at(4, 1, 6), 0},   {1, 18, 59, at(4, 1, 6), 0},
        {1, 19, 0, at(4, 1, 18), 1},  {2, 6, 59, at(4, 1, 18), 1},  {2, 7, 0, at(4, 2, 6), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "April " << c.day << " " << c.hour << ":" << c.minute);
        World w;
        // 18:59 and 19:00 stand next to each other in the table because the hour after a shift
        // counts as over at exactly 60 minutes.
        w.now = at(4, c.day, c.hour, c.minute);
        w.shifts = {shift("march-night", at(3, 31, 18))};  // of the month before
        const SiteOverview o = w.overview();
        EXPECT_EQ(o.running.countedTo, c.countedTo.toQDateTime());
        EXPECT_EQ(o.running.shiftsOwed, c.owed);
        EXPECT_EQ(o.running.shiftsCaptured, 0);
        // While nothing is owed the check is met with a count of 0, so a pit is not faulted for an
        // empty month in its first hours.
        EXPECT_EQ(o.check(SiteGap::noShifts), (SiteCheck{SiteGap::noShifts, c.owed == 0, 0}));
        // The day shift of the 1st, once captured, meets the check.
        w.shifts.append(shift("first", at(4, 1, 6), ShiftStatus::in_progress));
        EXPECT_TRUE(w.overview().check(SiteGap::noShifts).met);
    }
}

TEST_F(SiteFigures, EveryListIsNarrowedToThePit) {
    // Fills the lists with rows that carry kSite or belong to one of its shifts, adding the tank,
    // stop and load that setUp leaves out.
    World full;
    full.setUp();
    full.tanks = {tank("T1")};
    full.stops = {stop("open", at(3, 17, 9))};
    full.loads = {tx("load", "s-0302", 3, 10)};
    World other = full;
    // Only the pit changes, so none of the copied rows belongs to it any more.
    other.site = pit(6, 12, kOther);
    World empty;
    // Both sides need the same site, so that a difference can come only from a row that slipped
    // through. A new list in World has to be filled above to be covered.
    empty.site = other.site;
    EXPECT_EQ(other.overview(), empty.overview());
}

// Uses no fixture, because SiteFigures would set Johannesburg. The zone is declared before the
// World, whose default clock is made in local time.
TEST(SiteFiguresInAClockChange, AMonthOverAClockChangeKeepsAllItsDays) {
    // London moves its clocks forward on 29 March 2026: the month lasts 743
    // hours, and its 31st still has its plan.
    test::FixedTz tz{"Europe/London"};
    World w;
    w.now = at(3, 18, 10, 40);
    // In London 1 March is still winter time, so the plan sits exactly on the month's first
    // instant. On the 31st UTC midnight reads 01:00 local, still the same date.
    w.plans = {plan("first", "coal", 3, 1, 100), plan("last", "coal", 3, 31, 50)};
    const SiteRunning r = w.overview().running;
    // One hour less than 31 * 24 = 744. Dividing the length by 24 hours and dropping the rest
    // would give 30 days and lose the 31st.
    EXPECT_EQ(r.month.start.secsTo(r.month.end), 743 * 3600);
    EXPECT_EQ(r.daysInMonth, 31);
    EXPECT_EQ(r.monthPlanBcm, 150);
    EXPECT_EQ(r.daysPlanned, 2);
}

// ---- sections and gaps ----------------------------------------------------------------

TEST(SiteGaps, SectionsAndGapsKeepTheirDeclarationOrderAndWords) {
    // Together with the loop below this ties the array to the enum: the same number of entries,
    // each at the place of its own value.
    EXPECT_EQ(enumNames<SiteSection>.size(), site_gaps::kSections.size());
    for (std::size_t i = 0; i < site_gaps::kSections.size(); ++i) {
        EXPECT_EQ(static_cast<std::size_t>(site_gaps::kSections[i]), i);
    }
    EXPECT_EQ(enumName(SiteSection::truckFactors), "truckFactors");
    EXPECT_EQ(site_gaps::title(SiteSection::factors), "Rate and hours");
    EXPECT_EQ(site_gaps::subtitle(SiteSection::shifts), "Day and night, and the hours each runs");
    EXPECT_EQ(site_gaps::subtitle(SiteSection::truckFactors), "BCM a load, per truck class per stream");

    const struct {
        SiteGap gap;
        // Both the enum value and the place in kGaps. The overview lists its checks in another
        // order, so neither order can stand in for the other.
        int index;
        SiteSection section;
        // Serious gaps have the values 0 to 4 and 12, so the flag cannot be read off the position:
        // shiftHoursDoNotTile is last and still serious.
        bool serious;
        const char* title;
    } gaps[] = {
        {SiteGap::noMonthlyRate, 0, SiteSection::factors, true, "No rate for this month"},
        {SiteGap::noTruckClassFactors, 1, SiteSection::truckFactors, true, "No truck class factors"},
        {SiteGap::noShifts, 2, SiteSection::shifts, true, "No shifts captured this month"},
        {SiteGap::noFleet, 3, SiteSection::fleet, true, "No machines posted"},
        {SiteGap::noMaterials, 4, SiteSection::materials, true, "No materials"},
        {SiteGap::machinesWithoutBcm, 5, SiteSection::fleet, false, "Machines with no BCM method recorded"},
        {SiteGap::factorsCarried, 6, SiteSection::factors, false, "This month's factors were carried over"},
        {SiteGap::noPlan, 7, SiteSection::factors, false, "No plan filed this month"},
        {SiteGap::noBreaks, 8, SiteSection::breaks, false, "No fatigue breaks"},
        {SiteGap::noDuties, 9, SiteSection::duties, false, "No duties"},
        {SiteGap::noPeople, 10, SiteSection::people, false, "Nobody posted"},
        {SiteGap::neverMetered, 11, SiteSection::fleet, false, "Machines never metered"},
        {SiteGap::shiftHoursDoNotTile, 12, SiteSection::shifts, true, "Shifts do not cover the day"},
    };
    // A gap added to kGaps without a row here fails at this point. It is an ASSERT because the
    // loop uses each row's index to read kGaps.
    ASSERT_EQ(std::size(gaps), site_gaps::kGaps.size());
    for (const auto& g : gaps) {
        SCOPED_TRACE(enumName(g.gap).toStdString());
        EXPECT_EQ(static_cast<int>(g.gap), g.index);
        EXPECT_EQ(site_gaps::kGaps[std::size_t(g.index)], g.gap);
        EXPECT_EQ(site_gaps::section(g.gap), g.section);
        EXPECT_EQ(site_gaps::serious(g.gap), g.serious);
        EXPECT_EQ(site_gaps::title(g.gap), g.title);
        // For most gaps it is enough that there is some text; the exact words are compared below
        // for a few of them.
        EXPECT_FALSE(site_gaps::why(g.gap).isEmpty());
        EXPECT_FALSE(site_gaps::doorLabel(g.gap).isEmpty());
    }
    EXPECT_EQ(site_gaps::why(SiteGap::noShifts),
              "Nothing has been filed at this pit since the month turned over. Its day and night shifts are derived "
              "from the hours above -- there is no shift to create -- so this means no logsheet has been opened here "
              "this month.");
    EXPECT_EQ(site_gaps::doorLabel(SiteGap::noShifts), "Open a logsheet at this pit");
    EXPECT_EQ(site_gaps::doorLabel(SiteGap::noPlan), "File a plan on the logsheet");
    EXPECT_EQ(site_gaps::why(SiteGap::machinesWithoutBcm),
              "The fleet card does not say how these price a load. Nothing is booked wrong by it -- a load is priced "
              "by the machine's own factor, then the truck class factor, then the material's figure -- but the fleet "
              "record is incomplete.");
    EXPECT_EQ(site_gaps::doorLabel(SiteGap::neverMetered), "Read their meters at the next hand-over");
}

TEST_F(SiteFigures, AskingForAnEntryThatIsNotThereIsAStateError) {
    // A default SiteOwned has no section entries, unlike the overview of an empty pit, which lists
    // all nine. Asking for a missing one throws instead of returning a made-up count of 0.
    EXPECT_THROW((void)SiteOwned{}[SiteSection::fleet], StateError);
    // The same holds for the checks: an overview that was never computed cannot pass for one whose
    // gaps are met.
    EXPECT_THROW((void)SiteOverview{}.check(SiteGap::noPlan), StateError);
}

}  // namespace
}  // namespace qrd
