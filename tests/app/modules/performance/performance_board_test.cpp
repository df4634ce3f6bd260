// The board's figures over small row fixtures: the running day's plan
// prorated and the hour period's whole day, other material kinds as waste,
// which sites count, the league's dropped rows and order, the machine and
// diesel lists, the trend, every headline, and the small number rules.
// The pits' clock is pinned at UTC+2; "today" is Thursday 5 March 2026.
#include <gtest/gtest.h>

#include "app/modules/performance/performance_figures.h"
#include "support/fixed_tz.h"

namespace qrd {
namespace {

using performance_figures::_group;
using performance_figures::change;
using performance_figures::perfBoard;
using performance_figures::perfWindow;

// Several expected figures hang on this hour: at 18:00 the running day is 12 of its 24 hours old,
// and bucket 1 of a day board is labelled 07.
constexpr int kDayStart = 6;

// Local wall-clock time, so the result depends on the zone in force when it is called.
Instant L(int y, int m, int d, int h = 0, int mi = 0) { return Instant::local(y, m, d, h, mi); }
Instant D(int y, int m, int d) { return L(y, m, d); }

const QString kN = QStringLiteral("site-north");
const QString kS = QStringLiteral("site-south");
const QString kX = QStringLiteral("site-closed");  // not among the active sites
const QList<PerfSite> kSites{{kN, "NPIT", "North Pit"}, {kS, "SPIT", "South Pit"}};

// The production day of `now`, as the controller gives it.
Instant todayOf(const Instant& now) {
    // Hours before the day start belong to the date before: 05:00 on 6 March gives midnight of 5
    // March, while 06:00 on 5 March gives 5 March itself. The answer is a midnight, not 06:00, the
    // same form D() gives the day rows.
    const Instant local = now.toLocal();
    const QDate d = local.date();
    return Instant::localMidnight(local.time().hour() < kDayStart ? d.addDays(-1) : d);
}

// Derives today from the same `now`, so the two cannot disagree within a window. The board takes
// its own `now` as well, and a test may pass a different one there.
PerfWindow windowOf(PerfPeriod period, const Instant& anchor, const Instant& now) {
    return perfWindow(anchor, kDayStart, now, period, todayOf(now));
}

// Each plan stands before its actual, in the order waste, coal, rehandle. All are plain doubles,
// so a swapped pair still compiles.
PerfDayRow day(const QString& site, const Instant& date, double wastePlan, double waste, double coalPlan = 0,
               double coal = 0, double rehandlePlan = 0, double rehandle = 0) {
    return {site, date, wastePlan, waste, coalPlan, coal, rehandlePlan, rehandle};
}
// `slot` is the start of the clock hour that the figures belong to.
PerfHourRow hour(const QString& site, const Instant& slot, const QString& kind, double bcm, int loads = 0) {
    return {site, slot, kind, bcm, loads};
}
// `loader` decides which of the board's two machine lists the row joins. Leaving out `hours` means
// no meter reading, which is kept apart from a reading of 0.
PerfMachineRow machineRow(const QString& site, const QString& id, bool loader, int loads, double bcm,
                          std::optional<double> hours = std::nullopt) {
    return {site, id, loader, loads, bcm, hours};
}
// `bound` marks a stop tied to a machine; the downtime totals and causes count those alone.
PerfDowntimeRow stop(const QString& site, const QString& category, bool bound, double minutes) {
    return {site, category, bound, minutes};
}
// A nullopt machine is fuel booked to none: it still enters the litres but cannot become a
// consumer.
PerfDieselRow fuel(const QString& site, std::optional<QString> machine, const QString& kind, double litres) {
    return {site, std::move(machine), kind, litres};
}
Machine machineRecord(const QString& id, const QString& fleetNo, MachineClass cls) {
    Machine m;
    m.id = id;
    m.fleetNo = fleetNo;
    m.machineClass = cls;
    return m;
}

// One read's rows and the board's other inputs.
struct Rows {
    // Day and hour rows carry their own instant, so one list can serve the shown range and its
    // comparison. The machine, downtime and diesel rows have no date, which is why the last two
    // come as separate now and before lists.
    QList<PerfDayRow> days;
    QList<PerfHourRow> hours;
    QList<PerfMachineRow> machineRows;
    QList<PerfDowntimeRow> downtimeNow, downtimeBefore;
    QList<PerfDieselRow> dieselNow, dieselBefore;
    QHash<QString, Machine> machines;
    // Empty means no choice was made, and the sites in `sites` are then the ones counted.
    QSet<QString> chosen;
    QList<PerfSite> sites = kSites;

    // The now and before lists share their types, and in this call they stand apart from each
    // other, so an exchanged pair would compile and only show up as wrong figures. Being const,
    // one set of rows can be read through several windows.
    PerfBoard board(const PerfWindow& w, const Instant& now) const {
        return perfBoard(kDayStart, days, dieselNow, downtimeNow, hours, machines, machineRows, now, dieselBefore,
                         downtimeBefore, chosen, sites, w);
    }
};

class PerfBoardTest : public ::testing::Test {
protected:
    // Must stay above evening_: members are built in order of declaration, and evening_ is worked
    // out from local time, so the zone has to be pinned first.
    test::FixedTz tz_{"Africa/Johannesburg"};
    const Instant evening_ = L(2026, 3, 5, 18);  // 720 of the running day's 1,440 minutes
};

// Keeps the order of the rows, so one comparison checks both which sites are listed and how they
// are ranked.
QStringList codesOf(const QList<PerfSiteRow>& rows) {
    QStringList out;
    for (const auto& r : rows) out << r.code;
    return out;
}
QStringList fleetOf(const QList<PerfMachine>& list) {
    QStringList out;
    for (const auto& m : list) out << m.fleetNo;
    return out;
}

// ---- plans, kinds and counted sites ------------------------------------------

TEST_F(PerfBoardTest, TheRunningDaysPlanIsProratedExceptForTheHourPeriodsWholeDay) {
    Rows rows;
    rows.days = {day(kN, D(2026, 3, 5), 1000, 300), day(kN, D(2026, 3, 4), 800, 700)};
    // These add up to 100 while the day row says 300, which shows where a total comes from: the
    // day period must read 300 from the day row, the hour period 60 from the 17:00 slot alone.
    rows.hours = {hour(kN, L(2026, 3, 5, 16), "waste", 40, 4), hour(kN, L(2026, 3, 5, 17), "waste", 60, 5)};
    struct Case {
        const char* name;
        PerfPeriod period;
        Instant anchor;
        double plan;        // the window side's plan
        double actual;      // and its BCM moved
        double bucketPlan;  // the plan of the window's first bucket
    };
    const Case cases[] = {
        // The week: yesterday in full and today's 1,000 cut to half; Thursday's bucket is half too.
        {"week", PerfPeriod::week, D(2026, 3, 5), 800 + 500, 1000, 0},
        // The day: half the day's plan; each hour bucket is a 24th of the whole day's.
        {"day", PerfPeriod::day, D(2026, 3, 5), 500, 300, 1000.0 / 24},
        // The hour: a 24th of the whole day's plan, and the hour's own BCM.
        {"hour", PerfPeriod::hour, L(2026, 3, 5, 17, 10), 1000.0 / 24, 60, 1000.0 / 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PerfBoard b = rows.board(windowOf(c.period, c.anchor, evening_), evening_);
        EXPECT_NEAR(b.totals.plan, c.plan, 1e-9);
        // The hour period has a plan only as one figure: 1,000 / 24, about 41.67, appears in the
        // total, while the waste plan stays 0 even though the whole plan was filed as waste.
        EXPECT_NEAR(b.totals.wastePlan, c.period == PerfPeriod::hour ? 0 : c.plan, 1e-9);
        EXPECT_NEAR(b.totals.actual, c.actual, 1e-9);
        // Buckets count from Monday 2 March, so index 2 is Wednesday the 4th and index 3 is
        // Thursday the 5th, the running day.
        if (c.period == PerfPeriod::week) {
            EXPECT_FALSE(b.points[0].plan.has_value()) << "Monday has no plan";
            EXPECT_NEAR(*b.points[2].plan, 800, 1e-9);
            EXPECT_NEAR(*b.points[3].plan, 500, 1e-9);
        } else {
            EXPECT_NEAR(*b.points[0].plan, c.bucketPlan, 1e-9);
        }
    }
    // The comparison day counts its plan in full.
    const PerfBoard dayBoard = rows.board(windowOf(PerfPeriod::day, D(2026, 3, 5), evening_), evening_);
    EXPECT_NEAR(dayBoard.before.plan, 800, 1e-9);
    EXPECT_NEAR(dayBoard.before.actual, 700, 1e-9);
}

TEST_F(PerfBoardTest, TheDayShareRunsFromTheDayStartInWholeMinutesAndBeforeItTheDayBeforeRuns) {
    Rows rows;
    // A plan of 1,440 is one BCM for each minute of the day, so the expected plans below can be
    // read as minutes.
    rows.days = {day(kN, D(2026, 3, 4), 1440, 0), day(kN, D(2026, 3, 5), 1440, 0)};
    // Built once, at noon, and used for every case: only the `now` given to the board changes, so
    // any difference in plan comes from the prorating and not from the window.
    const PerfWindow week = windowOf(PerfPeriod::week, D(2026, 3, 5), L(2026, 3, 5, 12));
    struct Case {
        const char* name;
        Instant now;
        double plan;
    };
    const Case cases[] = {
        {"at the day start", L(2026, 3, 5, 6), 1440},                         // 4 March whole, 5 March nothing
        {"90.5 minutes in", Instant::local(2026, 3, 5, 7, 30, 30), 1440 + 90},  // whole minutes only
        {"before the day start", L(2026, 3, 6, 5, 0), 1440 + 1380},            // 5 March still runs
        {"before today's start", L(2026, 3, 5, 5, 0), 1380 + 1440},            // 4 March runs, 5 March not yet
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the running day is cut. At 05:00 on 6 March the day of the 5th has run 23 hours,
        // 1,380 minutes, giving 2,820 with the 4th in full. At 05:00 on 5 March the 4th is the one
        // cut to 1,380, and the 5th, not yet running, counts whole.
        EXPECT_NEAR(rows.board(week, c.now).totals.plan, c.plan, 1e-9);
    }
}

TEST_F(PerfBoardTest, EveryMaterialKindButCoalAndRehandleCountsAsWasteInTheHourSums) {
    Rows rows;
    const Instant h = L(2026, 3, 5, 9);
    // Kinds are matched exactly, case included: "Coal" and the empty kind both fall to waste. The
    // loads 1 to 6 add up to 21, so a row lost or counted twice changes that sum too.
    rows.hours = {hour(kN, h, "coal", 10, 1),     hour(kN, h, "rehandle", 20, 2), hour(kN, h, "waste", 30, 3),
                  hour(kN, h, "topsoil", 40, 4),  hour(kN, h, "", 50, 5),         hour(kN, h, "Coal", 60, 6),
                  hour(kN, h.addSecs(3600), "coal", 1000, 9)};  // the next hour is not the one shown
    // The anchor is half past nine, yet the board shows the whole slot that began at 09:00.
    const PerfBoard b = rows.board(windowOf(PerfPeriod::hour, L(2026, 3, 5, 9, 30), evening_), evening_);
    EXPECT_EQ(b.totals.coal, 10);
    EXPECT_EQ(b.totals.rehandle, 20);
    EXPECT_EQ(b.totals.waste, 30 + 40 + 50 + 60);
    EXPECT_EQ(b.totals.actual, 210);
    EXPECT_EQ(b.totals.loads, 21);
}

TEST_F(PerfBoardTest, NoChoiceCountsEveryActiveSiteAndAChosenClosedSiteCountsWithoutALeagueRow) {
    Rows rows;
    const Instant thu = D(2026, 3, 5);
    // 100, 200 and 400 give a different sum for each combination of sites, so a wrong total tells
    // which site slipped in: 700 would mean that the closed one was counted.
    rows.days = {day(kN, thu, 0, 100), day(kS, thu, 0, 200), day(kX, thu, 0, 400)};
    rows.machineRows = {machineRow(kN, "ex-n", true, 10, 100), machineRow(kX, "ex-x", true, 40, 400)};
    rows.downtimeNow = {stop(kN, "engineering", true, 30), stop(kX, "engineering", true, 90)};
    rows.dieselNow = {fuel(kS, "ex-s", "issue", 50), fuel(kX, "ex-x", "issue", 70)};
    const PerfWindow w = windowOf(PerfPeriod::week, thu, evening_);

    const PerfBoard all = rows.board(w, evening_);
    EXPECT_EQ(all.totals.actual, 300) << "the closed site is not counted unless chosen";
    EXPECT_EQ(all.totals.loads, 10);
    EXPECT_EQ(all.totals.downtimeMinutes, 30);
    EXPECT_EQ(all.totals.dieselLitres, 50);
    // Neither site has a plan, so BCM decides: South's 200 goes ahead of North's 100.
    EXPECT_EQ(codesOf(all.siteRows), (QStringList{"SPIT", "NPIT"}));
    EXPECT_EQ(*all.points[3].actual, 300);

    // A choice replaces the default set instead of narrowing it, which is how a site outside the
    // active list comes to count.
    rows.chosen = {kX};
    const PerfBoard closed = rows.board(w, evening_);
    EXPECT_EQ(closed.totals.actual, 400);
    EXPECT_EQ(closed.totals.loads, 40);
    EXPECT_EQ(closed.totals.downtimeMinutes, 90);
    EXPECT_EQ(closed.totals.dieselLitres, 70);
    EXPECT_EQ(*closed.points[3].actual, 400);
    // League rows are made from the `sites` list, so the closed site reaches the totals and the
    // machine lists but has no row here.
    EXPECT_TRUE(closed.siteRows.isEmpty());
    ASSERT_EQ(closed.loaders.size(), 1);
    EXPECT_EQ(closed.loaders[0].siteCode, "") << "a site outside the list has no code";
    ASSERT_EQ(closed.consumers.size(), 1);
    EXPECT_EQ(closed.consumers[0].litres, 70);

    // South has diesel and day rows but no machine row, so its loader list is empty while its BCM
    // still counts.
    rows.chosen = {kS};
    const PerfBoard south = rows.board(w, evening_);
    EXPECT_EQ(south.totals.actual, 200);
    EXPECT_EQ(codesOf(south.siteRows), QStringList{"SPIT"});
    EXPECT_TRUE(south.loaders.isEmpty());
}

// ---- the league ----------------------------------------------------------------

TEST_F(PerfBoardTest, TheLeagueDropsEmptySitesAndPutsPlannedSitesFirstByPercentThenTheRestByBcm) {
    Rows rows;
    rows.sites.clear();
    // Both are Mondays one week apart, so each site's figures land in the first bucket of their
    // week.
    const Instant mon = D(2026, 2, 23), prevMon = D(2026, 2, 16);
    struct Site {
        const char* code;
        double plan, actual, before;
    };
    const Site sites[] = {
        {"HALF", 1000, 500, 0},      // 50% of plan
        {"MOST", 1000, 800, 0},      // 80%
        {"SMALL", 0, 100, 0},        // no plan, 100 moved
        {"EMPTY", 0, 0, 0},          // dropped
        {"BIG", 0, 300, 0},          // no plan, 300 moved
        {"OVER", 100, 150, 0},       // 150%, though it moved least of the planned
        {"LASTWEEK", 0, 0, 250},     // only a comparison figure: stays, last
        {"ZEROPLAN", 0.0, 5000, 0},  // a plan of nothing is no plan
    };
    for (const Site& s : sites) {
        // Id, code and name all differ, so a board that showed one in place of another would fail
        // the checks below.
        const QString id = QStringLiteral("id-") + s.code;
        rows.sites.append({id, s.code, QString(s.code).toLower()});
        rows.days.append(day(id, mon, s.plan, s.actual));
        // The comparison week is given no plan: `before` tests only whether earlier BCM keeps a
        // site in the league and what its change is.
        rows.days.append(day(id, prevMon, 0, s.before));
    }
    const PerfWindow w = windowOf(PerfPeriod::week, mon, evening_);
    const PerfBoard b = rows.board(w, evening_);
    // The planned sites stand at 150%, 80% and 50%. The rest follow by BCM: 5,000, 300, 100 and 0.
    // ZEROPLAN moved more than any other site and still ranks below HALF, because having a plan
    // comes first.
    EXPECT_EQ(codesOf(b.siteRows), (QStringList{"OVER", "MOST", "HALF", "ZEROPLAN", "BIG", "SMALL", "LASTWEEK"}));
    const PerfSiteRow& over = b.siteRows[0];
    EXPECT_EQ(over.name, "over");
    EXPECT_EQ(over.now.plan, 100);
    ASSERT_EQ(over.cells.size(), 7);
    EXPECT_DOUBLE_EQ(*over.cells[0], 150) << "Monday's percent of plan";
    EXPECT_FALSE(over.cells[1].has_value()) << "Tuesday has no plan";
    // Index 4 is BIG, which moved 300 on that Monday: an actual alone does not fill a cell.
    EXPECT_FALSE(b.siteRows[4].cells[0].has_value()) << "a site without a plan has no percent";
    EXPECT_FALSE(over.change().has_value()) << "nothing before";
    EXPECT_EQ(b.siteRows[6].before.actual, 250);
    // (0 - 250) / 250 is -100%: a site that moved nothing after a week with BCM has a change,
    // unlike OVER, which has no base to measure from.
    EXPECT_DOUBLE_EQ(*b.siteRows[6].change(), -100);
}

TEST_F(PerfBoardTest, ABucketNotYetBegunHasNoActualAndNoCellEvenWithAPlan) {
    Rows rows;
    rows.days = {day(kN, D(2026, 3, 5), 1000, 250), day(kN, D(2026, 3, 6), 1000, 0),
                 day(kN, D(2026, 2, 27), 0, 90)};  // last Friday
    const PerfBoard b = rows.board(windowOf(PerfPeriod::week, D(2026, 3, 5), evening_), evening_);
    const PerfPoint& thu = b.points[3];
    const PerfPoint& fri = b.points[4];
    EXPECT_EQ(thu.label, "Thu 5");
    EXPECT_TRUE(thu.reached);
    EXPECT_EQ(*thu.actual, 250);
    EXPECT_DOUBLE_EQ(*thu.plan, 500);
    // Zero and not empty: the comparison bucket lies in the past, so the lack of a row there means
    // nothing was moved.
    EXPECT_EQ(*thu.before, 0);
    EXPECT_FALSE(fri.reached);
    // Absent, though a row with an actual of 0 was filed for Friday, so a day still to come is not
    // shown as a day without output.
    EXPECT_FALSE(fri.actual.has_value());
    EXPECT_DOUBLE_EQ(*fri.plan, 1000);
    EXPECT_EQ(*fri.before, 90);
    ASSERT_EQ(b.siteRows.size(), 1);
    // Measured against the prorated plan: 250 of 500 is 50%, where the full 1,000 would have given
    // 25%.
    EXPECT_DOUBLE_EQ(*b.siteRows[0].cells[3], 50);
    EXPECT_FALSE(b.siteRows[0].cells[4].has_value());
}

TEST_F(PerfBoardTest, YearBucketsCompareWithTheWholeMonthAYearBeforeAndHourBucketsWithTheHourADayBefore) {
    Rows rows;
    // The first and last day of March 2025 mark the edges of the bucket: 10 + 20 = 30. Comparing
    // only up to the 5th would give 10, and a bucket one day too long would take in April's 400.
    rows.days = {day(kN, D(2025, 3, 1), 0, 10), day(kN, D(2025, 3, 31), 0, 20), day(kN, D(2025, 4, 1), 0, 400),
                 day(kN, D(2026, 3, 2), 0, 7)};
    const PerfBoard year = rows.board(windowOf(PerfPeriod::year, D(2026, 3, 5), evening_), evening_);
    EXPECT_EQ(year.points[2].label, "Mar");
    EXPECT_EQ(*year.points[2].before, 30);
    EXPECT_EQ(*year.points[2].actual, 7);
    EXPECT_FALSE(year.points[3].actual.has_value());
    EXPECT_EQ(*year.points[3].before, 400);

    // The day period's buckets read hour rows. Bucket 0 is 06:00, so bucket 1 takes the 13 and,
    // from the day before, the 11; the 17 at 08:00 must stay out of it.
    rows.hours = {hour(kN, L(2026, 3, 4, 7), "coal", 11), hour(kN, L(2026, 3, 5, 7), "coal", 13),
                  hour(kN, L(2026, 3, 5, 7, 0).addSecs(3600), "coal", 17)};
    const PerfBoard dayBoard = rows.board(windowOf(PerfPeriod::day, D(2026, 3, 5), evening_), evening_);
    EXPECT_EQ(dayBoard.points[1].label, "07");
    EXPECT_EQ(*dayBoard.points[1].actual, 13);
    EXPECT_EQ(*dayBoard.points[1].before, 11);
    EXPECT_FALSE(dayBoard.points[1].plan.has_value()) << "no plan filed";
    // Bucket 12 starts at 18:00, exactly the board's `now`. A bucket is reached only when it
    // starts before `now`, so equality does not count.
    EXPECT_FALSE(dayBoard.points[12].reached) << "18:00 has not begun before 18:00";
    EXPECT_TRUE(dayBoard.points[11].reached);
}

// ---- machines and diesel ---------------------------------------------------------

TEST_F(PerfBoardTest, MachinesAreNamedFromTheMirrorOrByTheirIdsFirstEightCharactersAndOrdered) {
    Rows rows;
    // Only these two ids are in the mirror. The others are cut to eight characters, "dt-unknown"
    // to "dt-unkno", while "short" is left as it is.
    rows.machines.insert("ex-1", machineRecord("ex-1", "EX01", MachineClass::excavator));
    rows.machines.insert("dt-1", machineRecord("dt-1", "DT01", MachineClass::rdt));
    rows.machineRows = {
        machineRow(kN, "ex-1", true, 30, 900, 10.0),
        machineRow(kS, "0123456789abcdef", true, 50, 1500, 12.0),  // not in the mirror
        machineRow(kN, "short", true, 5, 100),                     // not in the mirror, no meter
        machineRow(kN, "dt-1", false, 40, 900, 9.0),
        machineRow(kS, "dt-unknown", false, 60, 800),
        machineRow(kX, "ex-x", true, 99, 9999),  // a site not counted
    };
    const PerfBoard b = rows.board(windowOf(PerfPeriod::week, D(2026, 3, 5), evening_), evening_);
    EXPECT_EQ(fleetOf(b.loaders), (QStringList{"01234567", "EX01", "short"}));
    // Haulers rank by loads, not BCM: 60 loads go ahead of DT01's 40 although DT01 moved 900
    // against 800.
    EXPECT_EQ(fleetOf(b.haulers), (QStringList{"dt-unkno", "DT01"}));
    // With no record in the mirror the class label is empty, but the site code and the figures
    // still come from the row.
    EXPECT_EQ(b.loaders[0], (PerfMachine{"01234567", "SPIT", "", 50, 1500, 12.0}));
    EXPECT_EQ(b.loaders[1], (PerfMachine{"EX01", "NPIT", "Excavators", 30, 900, 10.0}));
    EXPECT_EQ(b.haulers[1], (PerfMachine{"DT01", "NPIT", "RDT", 40, 900, 9.0}));
    EXPECT_EQ(b.totals.loads, 30 + 50 + 5) << "only the loading machines' loads count";
    EXPECT_EQ(b.before.loads, 0);
}

TEST_F(PerfBoardTest, DieselIssuesMakeConsumersWithMeterHoursAndAnIssueWithoutAMachineOnlyCounts) {
    Rows rows;
    rows.machines.insert("ex-1", machineRecord("ex-1", "EX01", MachineClass::excavator));
    // Meter hours are looked up by machine whatever the site: dt-2's 4.0 comes from a row at the
    // closed site and still reaches its consumer entry.
    rows.machineRows = {machineRow(kN, "ex-1", true, 1, 1, 8.0), machineRow(kX, "dt-2", false, 1, 1, 4.0),
                        machineRow(kN, "ex-1", true, 1, 1, 10.0)};  // the later row's hours hold
    rows.dieselNow = {
        fuel(kN, "ex-1", "issue", 100),   fuel(kN, std::nullopt, "issue", 40),  // no machine: totals only
        fuel(kS, "dt-2", "issue", 300),   fuel(kN, "dt-2", "issue", 50),        // the last row names its site
        fuel(kN, std::nullopt, "delivery", 5000), fuel(kS, "ex-1", "delivery", 1000),
        fuel(kN, "ex-1", "transfer", 777), fuel(kX, "ex-9", "issue", 60),  // neither counts
    };
    rows.dieselBefore = {fuel(kN, "ex-1", "issue", 400)};
    const PerfBoard b = rows.board(windowOf(PerfPeriod::week, D(2026, 3, 5), evening_), evening_);
    // Issues at counted sites, with or without a machine, make 490. Deliveries are summed apart as
    // `delivered`, and the transfer enters neither figure.
    EXPECT_EQ(b.totals.dieselLitres, 100 + 40 + 300 + 50);
    EXPECT_EQ(b.before.dieselLitres, 400);
    EXPECT_EQ(b.delivered, 6000);
    ASSERT_EQ(b.consumers.size(), 2);
    // 300 and 50 from two sites merge into one consumer of 350, placed under North because that
    // row came last. The 350 puts it ahead of EX01's 100.
    EXPECT_EQ(b.consumers[0], (PerfConsumer{"dt-2", "NPIT", "", 350, 4.0}));
    EXPECT_EQ(b.consumers[1], (PerfConsumer{"EX01", "NPIT", "Excavators", 100, 10.0}));
}

TEST_F(PerfBoardTest, LoadersByRateAndDieselPerHourBySiteSkipMachinesWithoutHours) {
    // The board is made from a window alone and its lists are filled by hand, so the two methods
    // are tested without perfBoard.
    PerfBoard b(windowOf(PerfPeriod::week, D(2026, 3, 5), evening_));
    b.loaders = {{"A", "NPIT", "", 0, 1000, 10.0},   // 100 an hour
                 {"B", "NPIT", "", 0, 900, 3.0},     // 300 an hour
                 {"C", "SPIT", "", 0, 800, std::nullopt},
                 {"D", "SPIT", "", 0, 700, 0.0},
                 {"E", "SPIT", "", 0, 600, 4.0}};  // 150 an hour
    // C has no hours and D has 0.0, which would mean dividing by zero; both are left out. The
    // order is by rate, so B leads with 300 although A moved the most BCM.
    EXPECT_EQ(fleetOf(b.loadersByRate()), (QStringList{"B", "E", "A"}));
    b.consumers = {{"A", "SPIT", "", 400, 10.0}, {"B", "NPIT", "", 300, 5.0}, {"C", "SPIT", "", 200, 30.0},
                   {"D", "NPIT", "", 100, std::nullopt}, {"E", "XPIT", "", 50, 0.0}};
    // A site's rate is its litres over its hours, not the mean of its machines' rates: SPIT is
    // (400 + 200) / (10 + 30) = 15, where the mean of 40 and 6.67 would be about 23.3. D's 100
    // litres are left out along with its missing hours, and XPIT, whose one machine has 0 hours,
    // gets no entry.
    EXPECT_EQ(b.dieselPerHourBySite(), (QList<PerfAmount>{{"SPIT", 600.0 / 40}, {"NPIT", 60}}));
}

TEST_F(PerfBoardTest, MachineBoundDowntimeIsSummedByCategoryInOrderOfFirstAppearance) {
    Rows rows;
    // Weather comes to 20 + 10 = 30 over both sites and stays ahead of engineering's 45, since the
    // causes are not sorted by size. The unbound blasting stop and the closed site's 500 minutes
    // are left out.
    rows.downtimeNow = {stop(kN, "weather", true, 20), stop(kN, "engineering", true, 45),
                        stop(kS, "weather", true, 10), stop(kN, "blasting", false, 300),
                        stop(kX, "engineering", true, 500)};
    rows.downtimeBefore = {stop(kS, "operational", true, 15), stop(kS, "operational", false, 5)};
    const PerfBoard b = rows.board(windowOf(PerfPeriod::week, D(2026, 3, 5), evening_), evening_);
    EXPECT_EQ(b.causes, (QList<PerfAmount>{{"weather", 30}, {"engineering", 45}}));
    EXPECT_EQ(b.causesBefore, (QList<PerfAmount>{{"operational", 15}}));
    EXPECT_EQ(b.totals.downtimeMinutes, 75);
    EXPECT_EQ(b.before.downtimeMinutes, 15);
}

// ---- headlines -------------------------------------------------------------------

struct HeadlineCase {
    const char* name;
    // Fills an empty Rows with only what the case needs, so each sentence in the result can be
    // traced to the rows set there.
    std::function<void(Rows&)> fill;
    // The complete list in order: a sentence too many fails the case just as a wrong one does.
    QStringList headlines;
};

TEST_F(PerfBoardTest, HeadlinesReadExactly) {
    // The week of 23 February is over by 5 March: "last week".
    const Instant mon = D(2026, 2, 23), prevMon = D(2026, 2, 16);
    const auto withExcavator = [](Rows& r) {
        r.machines.insert("ex-1", machineRecord("ex-1", "EX01", MachineClass::excavator));
    };
    const HeadlineCase cases[] = {
        {"with a plan, down on last week",
         [&](Rows& r) {
             // 12,400 / 15,000 is 82.7%, read as 83%; 12,400 against 12,917 is a fall of 517, or
             // 4.0%.
             r.days = {day(kN, mon, 15000, 12400), day(kN, prevMon, 0, 12917)};
         },
         {"12,400 BCM moved against 15,000 planned (83%), down 4% on last week.", "NPIT at 83% of plan."}},
        {"without a plan, up on last week",
         [&](Rows& r) {
             r.days = {day(kN, mon, 0, 1500), day(kN, prevMon, 0, 1000)};
         },
         {"1,500 BCM moved, up 50% on last week; no plan filed."}},
        {"a comparison too small to count",
         [&](Rows& r) {
             // The base lies below a ten-thousandth, so there is no change to report and the
             // comparison clause drops out instead of reading as a huge rise.
             r.days = {day(kN, mon, 0, 1500), day(kN, prevMon, 0, 0.00009)};
         },
         {"1,500 BCM moved; no plan filed."}},
        {"a small positive change",
         [&](Rows& r) {
             // A rise of 0.3% rounds to 0 but still reads "up", and the 50.15% of plan reads 50%.
             r.days = {day(kN, mon, 2000, 1003), day(kN, prevMon, 0, 1000)};
         },
         {"1,003 BCM moved against 2,000 planned (50%), up 0% on last week.", "NPIT at 50% of plan."}},
        {"several planned sites",
         [&](Rows& r) {
             r.sites.append({"site-east", "EPIT", "East Pit"});
             // The sites stand at 50%, 90.6% and 70%, and only the top and the lowest are named.
             // Their sum, 2,106, equals the week before exactly: no change at all also reads "up
             // 0%".
             r.days = {day(kN, mon, 1000, 500), day(kS, mon, 1000, 906), day("site-east", mon, 1000, 700),
                       day(kN, prevMon, 0, 2106)};
         },
         {"2,106 BCM moved against 3,000 planned (70%), up 0% on last week.",
          "Top site SPIT at 91% of plan; NPIT lowest at 50%."}},
        {"the best digger",
         [&](Rows& r) {
             withExcavator(r);
             // 2,501 / 10 is 250.1, read as 250. ex-2 moved far more but has no hours, so it has
             // no rate to compete with. Machine rows do not feed the BCM moved, hence the 0 in the
             // first sentence.
             r.machineRows = {machineRow(kN, "ex-1", true, 10, 2501, 10.0), machineRow(kS, "ex-2", true, 10, 9000)};
         },
         {"0 BCM moved; no plan filed.", "Best digger EX01 (NPIT) at 250 BCM an hour."}},
        {"diesel with BCM and a comparison",
         [&](Rows& r) {
             r.days = {day(kN, mon, 0, 12000)};
             // 1,200 L over 12,000 BCM is 0.10, and 1,200 against 1,000 is up 20%. That comparison
             // is of litres alone: the week before has no BCM, so the first sentence has none.
             r.dieselNow = {fuel(kN, std::nullopt, "issue", 1200)};
             r.dieselBefore = {fuel(kN, std::nullopt, "issue", 1000)};
         },
         {"12,000 BCM moved; no plan filed.", "1,200 L of diesel issued, 0.10 L per BCM (up 20% on last week)."}},
        {"diesel without BCM",
         [&](Rows& r) { r.dieselNow = {fuel(kN, std::nullopt, "issue", 300)}; },
         {"0 BCM moved; no plan filed.", "300 L of diesel issued."}},
        {"downtime with an underscore in its key",
         [&](Rows& r) {
             // The bound stops make 30 + 60 + 60 = 150 minutes, or 2.5 h. Two categories tie at 60
             // and the one filed first is named. The 600 idle minutes are not bound and would
             // otherwise lead.
             r.downtimeNow = {stop(kN, "weather", true, 30), stop(kN, "planned_maintenance", true, 60),
                              stop(kS, "blast_delay", true, 60), stop(kN, "idle", false, 600)};
         },
         {"0 BCM moved; no plan filed.", "2.5 h of machine downtime; most to planned maintenance (1.0 h)."}},
    };
    const PerfWindow w = windowOf(PerfPeriod::week, mon, evening_);
    // Checked before the loop because the comparison clauses below contain these words; if they
    // are wrong, the test stops here with one clear failure.
    ASSERT_EQ(w.comparedWith(), "last week");
    for (const HeadlineCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so no rows carry over from the one before.
        Rows rows;
        c.fill(rows);
        EXPECT_EQ(rows.board(w, evening_).headlines(), c.headlines);
    }
}

TEST_F(PerfBoardTest, TheRunningWeeksHeadlineNamesTheSameDaysLastWeek) {
    Rows rows;
    // Both rows fall on a Monday, so the earlier one lies within the part of last week that
    // matches the days run so far: 900 against 1,000 is down 10%.
    rows.days = {day(kN, D(2026, 3, 2), 0, 900), day(kN, D(2026, 2, 23), 0, 1000)};
    const PerfBoard b = rows.board(windowOf(PerfPeriod::week, D(2026, 3, 5), evening_), evening_);
    EXPECT_EQ(b.headlines().first(), "900 BCM moved, down 10% on the same days last week; no plan filed.");
}

// ---- number rules ----------------------------------------------------------------

TEST(PerfNumbers, GroupRoundsHalvesAwayFromZeroAndGroupsByThrees) {
    // Rounding comes before grouping, so 999.5 gains a comma as 1,000. The sign survives even when
    // the digits round to nothing: -0.4 reads "-0".
    const std::pair<double, const char*> cases[] = {
        {0, "0"},         {-0.4, "-0"},          {0.49, "0"},        {0.5, "1"},
        {-0.5, "-1"},     {999.4, "999"},        {999.5, "1,000"},   {-1234.5, "-1,235"},
        {100000, "100,000"}, {1234567.49, "1,234,567"}, {-999999.5, "-1,000,000"},
    };
    for (const auto& [x, text] : cases) EXPECT_EQ(_group(x), text) << x;
}

TEST(PerfNumbers, ChangeIsAgainstTheSizeOfTheBaseAndNoneBelowATenThousandth) {
    struct Case {
        double value, base;
        std::optional<double> change;
    };
    // The difference is divided by the base without its sign, so -50 on -100 is a rise of 50%, not
    // a fall. The limit itself still counts as a base: 0.0002 on 0.0001 gives 100%.
    const Case cases[] = {
        {5, 0, std::nullopt},   {5, 0.00009, std::nullopt}, {5, -0.00009, std::nullopt},
        {110, 100, 10},         {90, 100, -10},             {-50, -100, 50},
        {0, 100, -100},         {0.0002, 0.0001, 100},
    };
    for (const Case& c : cases) {
        const auto got = change(c.value, c.base);
        // An ASSERT, so a mismatch ends the test before either optional is read; past this line,
        // `got` holding a value means the expected change holds one too.
        ASSERT_EQ(got.has_value(), c.change.has_value()) << c.value << " on " << c.base;
        if (got) {
            EXPECT_NEAR(*got, *c.change, 1e-9) << c.value << " on " << c.base;
        }
    }
}

}  // namespace
}  // namespace qrd
