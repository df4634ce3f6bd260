// The excavators' figures: each hour's cell and the stop in its key, the
// window row, the pairing carried from an earlier hour, the loads needed to
// hold the pace, the materials dug, the loads so far and the stood reason.
#include <gtest/gtest.h>

#include <functional>

#include "app/modules/dashboard/aggregate_scope.h"
#include "app/modules/dashboard/dashboard_aggregate.h"

namespace qrd {
namespace {

using fakes::FakeAggregateHost;
using namespace test;
using namespace dash_test;
using C = DowntimeCategory;

// Checks what a DashboardAggregate answers about excavators when a fake host feeds it plain
// inputs. Apart from the test of the static liveGroup, each test starts from scope(), fills in the
// lines, loads, stops or hours it needs, builds a host from them and questions host.aggregate.
// Inputs are set before the host is built; a single test changes them afterwards, moving the clock
// through host.in to see what a kept answer does. The tables build a new host for each case, so
// nothing remembered for one case can reach the next.
class DashboardExcavatorTest : public ::testing::Test {
protected:
    // A member rather than a local, so it is constructed before each test body runs and outlives
    // the instants and hosts made there.
    FixedTz tz_{"Africa/Johannesburg"};
};

// The sheet is fixed to s1, so the lines of a test share one logsheet. Leaving out createdAt makes
// an undated line, which matters to liveGroup: an undated line loses to any dated one. The factor
// is the one frozen on the line, not the truck's or the material's current one.
LogsheetLine pairing(const QString& id, const Instant& hour, const QString& excavator, const QString& truck,
                     const QString& materialId = "coal", double factor = 10,
                     std::optional<Instant> createdAt = std::nullopt) {
    LogsheetLine l = line(id, "s1", hour, excavator, truck);
    l.materialId = materialId;
    l.factor = factor;
    l.createdAt = createdAt;
    return l;
}

// Takes two times on purpose: hour is the slot the loads count in, captured is when they were
// entered. The two may differ, as with loads for 11:00 captured at 10:00, and materialsAt sorts by
// the second. The line id is l1 whether or not the test adds such a line, and a negative count
// stands for a reversal.
ProductionTransaction loaded(const QString& id, const Instant& hour, const QString& excavator, const QString& truck,
                             const QString& materialId, qint64 loads, const Instant& captured, double factor = 10) {
    ProductionTransaction t = load("s1", "l1", hour, excavator, truck, materialId, loads, factor);
    t.id = id;
    t.capturedAt = captured;
    return t;
}

// EX03 and EX09 are left out, so tests can ask about a unit the host does not hold and expect
// zeros rather than a failure.
QHash<QString, Machine> fleet() {
    return FakeAggregateHost::byId(QList<Machine>{
        machine("EX01", MachineClass::excavator), machine("EX02", MachineClass::excavator),
        machine("DT01", MachineClass::adt), machine("DT02", MachineClass::adt), machine("DT03", MachineClass::adt)});
}

// Day 2's day shift at 10:30 (06:00 to 09:00 elapsed, 10:00 running), with the fleet.
FakeAggregateHost::Inputs scope() {
    // Returns a fresh copy each time, so a test may change its inputs freely without touching
    // another's.
    auto in = dayShiftScope();
    in.machineById = fleet();
    return in;
}

// ---- Hour cells ----------------------------------------------------------------------------------

TEST_F(DashboardExcavatorTest, AnHoursCellTakesTheFirstStateThatHolds) {
    // The order of precedence under test is down, stood, then loads, and last the pairing, which
    // tells missing or quiet from none. A coming hour stays upcoming even with loads. The loads
    // field is checked apart from the state, because a cell that is down or stood still reports
    // its loads. The stop field holds the id of the stop behind a down cell and is empty for the
    // other states.
    struct Case {
        const char* name;
        Instant hour;
        std::function<void(FakeAggregateHost::Inputs&)> arrange;
        CellState state;
        qint64 loads;
        std::optional<QString> stop;
    };
    // With the clock at 10:30, 08:00 is an elapsed hour and 10:00 the running one. The same
    // pairing without loads therefore reads missing at the first and quiet at the second, since
    // the running hour can still get its loads.
    const Instant h8 = L(2, 8);
    const Instant h10 = L(2, 10);
    const QList<Case> cases{
        {"loads in an elapsed hour",
         h8, [&](auto& in) { in.tx = {loaded("a", h8, "EX01", "DT01", "coal", 3, h8)}; }, CellState::loaded, 3,
         std::nullopt},
        {"a coming hour with loads captured against it",
         L(2, 11), [](auto& in) { in.tx = {loaded("a", L(2, 11), "EX01", "DT01", "coal", 2, L(2, 10))}; },
         CellState::upcoming, 2, std::nullopt},
        {"a stood record beats loads",
         h8,
         [&](auto& in) {
             // The stood record takes the state but not the count: the cell still shows 3 loads.
             in.tx = {loaded("a", h8, "EX01", "DT01", "coal", 3, h8), stood("s1", "l1", h8, "EX01", "DT01", "Rain")};
         },
         CellState::stood, 3, std::nullopt},
        {"down beats stood",
         h8,
         [&](auto& in) {
             // The stop runs from 07:50 to 09:10 and so spans all of 08:00 to 09:00. An elapsed
             // hour needs that full cover: the next case ends its stop at 08:40 and the hour is
             // not down.
             in.tx = {loaded("a", h8, "EX01", "DT01", "coal", 3, h8), stood("s1", "l1", h8, "EX01", "DT01", "Rain")};
             in.stops = {stop("d1", "EX01", C::engineering, L(2, 7, 50), L(2, 9, 10))};
         },
         CellState::down, 3, "d1"},
        {"a stop that ends inside the elapsed hour does not hold it", h8,
         [](auto& in) { in.stops = {stop("d1", "EX01", C::engineering, L(2, 7, 50), L(2, 8, 40))}; },
         CellState::none, 0, std::nullopt},
        {"an elapsed hour paired without loads is missing", h8,
         [&](auto& in) { in.lines = {pairing("l1", h8, "EX01", "DT01")}; }, CellState::missing, 0, std::nullopt},
        {"the running hour paired without loads is quiet", h10,
         [&](auto& in) { in.lines = {pairing("l1", h10, "EX01", "DT01")}; }, CellState::quiet, 0, std::nullopt},
        {"the running hour unpaired without loads is none", h10, [](auto&) {}, CellState::none, 0, std::nullopt},
        {"another unit's lines leave this one none", h8,
         [&](auto& in) { in.lines = {pairing("l1", h8, "EX02", "DT01")}; }, CellState::none, 0, std::nullopt},
        {"loads without a line of its own are loaded", h8,
         [&](auto& in) {
             // The hour's one line belongs to EX02, yet EX01 has a load in it. Loads decide before
             // pairing does, so the missing line does not turn the cell to none.
             in.lines = {pairing("l1", h8, "EX02", "DT01")};
             in.tx = {loaded("a", h8, "EX01", "DT02", "coal", 1, h8)};
         },
         CellState::loaded, 1, std::nullopt},
        {"an open stop of its own holds the running hour", h10,
         [](auto& in) { in.stops = {stop("d2", "EX01", C::production, L(2, 10, 5))}; }, CellState::down, 0, "d2"},
        {"an open whole-pit stop holds every unit's running hour", h10,
         [&](auto& in) {
             // A stop without a machine id counts for the whole pit. It began at 10:10 and is
             // still open at 10:30, which is enough to hold the running hour, although the hour's
             // first ten minutes were free and 4 loads were made.
             in.stops = {stop("pit", std::nullopt, C::weather, L(2, 10, 10))};
             in.tx = {loaded("a", h10, "EX01", "DT01", "coal", 4, h10)};
         },
         CellState::down, 4, "pit"},
        {"a whole-pit stop over an elapsed hour holds it", h8,
         [](auto& in) { in.stops = {stop("pit", std::nullopt, C::weather, L(2, 7), L(2, 9))}; }, CellState::down, 0,
         "pit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = scope();
        c.arrange(in);
        FakeAggregateHost host(in);
        const ExcavatorHourCell cell = host.aggregate.excavatorHourCell("EX01", c.hour);
        EXPECT_EQ(cell.state, c.state) << cell.toString().toStdString();
        EXPECT_EQ(cell.loads, c.loads);
        // Compares the stop by id, with no stop and no expected id counting as equal, so a state
        // other than down must also leave the stop empty.
        EXPECT_EQ(cell.stop ? std::optional<QString>(cell.stop->id) : std::nullopt, c.stop);
    }
}

// Asks one host twice about the same unit and hour, with the clock moved in between. If the cell
// were remembered by unit and hour alone, the second call would return the first answer, quiet.
// With the stop as part of the key, d1 leads to a new cell that is down. Building a second host
// here would defeat the test, as nothing would be remembered.
TEST_F(DashboardExcavatorTest, AStopThatOpensWithinTheHourGivesTheCellANewKey) {
    auto in = scope();
    in.lines = {pairing("l1", L(2, 10), "EX01", "DT01")};
    in.stops = {stop("d1", "EX01", C::engineering, L(2, 10, 50))};  // not open before 10:45
    FakeAggregateHost host(in);
    EXPECT_EQ(host.aggregate.excavatorHourCell("EX01", L(2, 10)).state, CellState::quiet);
    host.in.now = L(2, 10, 50);  // same hour and revision: only the quarter memo empties
    const ExcavatorHourCell cell = host.aggregate.excavatorHourCell("EX01", L(2, 10));
    EXPECT_EQ(cell.state, CellState::down);
    EXPECT_EQ(cell.toString(), "ExcavatorHourCell(0, CellState.down, d1)");
}

TEST_F(DashboardExcavatorTest, TheDownStopOfAnHourByItsState) {
    // The list order is deliberately not the time order: late (10:20) stands before early (10:05),
    // and the pit stop at 10:00 began before both. EX01 must still get early, so a unit's own
    // stops are looked at before the pit's, and the earliest start wins among them. DT01 has no
    // stop of its own and falls back to the pit's.
    auto in = scope();
    in.stops = {stop("late", "EX01", C::engineering, L(2, 10, 20)), stop("early", "EX01", C::engineering, L(2, 10, 5)),
                stop("pit", std::nullopt, C::weather, L(2, 10, 0)), stop("other", "EX02", C::engineering, L(2, 6))};
    FakeAggregateHost host(in);
    EXPECT_EQ(host.aggregate.downIn("EX01", L(2, 10))->id, "early") << "its own earliest beats the pit's";
    EXPECT_EQ(host.aggregate.downIn("DT01", L(2, 10))->id, "pit");
    EXPECT_EQ(host.aggregate.downIn("EX02", L(2, 8))->id, "other") << "an elapsed hour the stop outlasts";
    EXPECT_EQ(host.aggregate.downIn("EX01", L(2, 8)), std::nullopt);
    // The stop called other has no end and would reach 11:00, but a coming hour is never reported
    // as down, whatever is open now.
    EXPECT_EQ(host.aggregate.downIn("EX02", L(2, 11)), std::nullopt) << "a coming hour";
}

// ---- Window rows ---------------------------------------------------------------------------------

TEST_F(DashboardExcavatorTest, AWindowRowsRateGoesOverHoursWorkedElseOverTheHoursWithLoads) {
    // The worked hours and the rate are separate expectations because a total of 0 hours is still
    // reported as 0, while the rate cannot be divided by it and goes over the loaded hours
    // instead. The flag byHours says which divisor was used.
    struct Case {
        const char* name;
        QList<MachineShiftHours> hours;
        std::optional<double> worked;
        std::optional<double> rate;
        bool byHours;
    };
    const QList<Case> cases{
        {"hours worked", {hoursRow("h1", "s1", "EX01", L(2, 6), 4)}, 4, 62.5, true},
        {"hours totalling 0: over the three hours with loads", {hoursRow("h1", "s1", "EX01", L(2, 6), 0)}, 0,
         83.3, false},
        {"no hours row", {}, std::nullopt, 83.3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = scope();
        in.hours = c.hours;
        // The loads net to 10 + 10 + 5 + 5 - 5 = 25, at factor 10 that is 250 BCM. Over 4 hours
        // worked this gives 62.5. The two records at 09:00 cancel out, so that hour has no loads
        // left and the fallback divides by three hours, not four: 250 / 3 = 83.3.
        in.tx = {loaded("a", L(2, 6), "EX01", "DT01", "coal", 10, L(2, 6)),
                 loaded("b", L(2, 7), "EX01", "DT01", "coal", 10, L(2, 7)),
                 loaded("c", L(2, 8), "EX01", "DT01", "coal", 5, L(2, 8)),
                 loaded("d", L(2, 9), "EX01", "DT01", "coal", 5, L(2, 9)),
                 loaded("e", L(2, 9), "EX01", "DT01", "coal", -5, L(2, 9))};
        FakeAggregateHost host(in);
        const ExcavatorRow row = host.aggregate.excavatorRow("EX01");
        EXPECT_DOUBLE_EQ(row.bcm, 250);
        EXPECT_EQ(row.hours, c.worked);
        // An exact comparison, so the row has to carry the rate already rounded to one decimal;
        // 83.333 would fail.
        EXPECT_EQ(row.bcmPerHour, c.rate);
        EXPECT_EQ(row.byHours, c.byHours);
    }
    // A unit without loads or hours, and not in the fleet, gives the default row. Its rate is null
    // rather than 0, since there is no hour to divide by.
    FakeAggregateHost empty(scope());
    EXPECT_EQ(empty.aggregate.excavatorRow("EX09"), ExcavatorRow{});
    EXPECT_EQ(empty.aggregate.excavatorRow("EX09").toString(), "ExcavatorRow(0 BCM, null h, null BCM/h, by loaded hours)");
}

// ---- Pairing -------------------------------------------------------------------------------------

TEST_F(DashboardExcavatorTest, AnHourNobodyPairedCarriesOnlyTheLatestEarlierHoursLiveGroup) {
    // Nobody paired 09:00, so EX02's trucks come from 08:00. Of its three lines there, the one
    // made at 08:10 is the latest and is waste, so the group becomes both waste lines, DT03 and
    // DT01, and the coal line with DT02 is dropped. Loads are still read from the asked hour: DT03
    // hauled at 09:00, which leaves one truck of two not hauling.
    auto in = scope();
    in.hourNow = L(2, 10);
    in.lines = {pairing("a", L(2, 7), "EX01", "DT01"),
                pairing("b", L(2, 8), "EX02", "DT02", "coal", 10, L(2, 8, 5)),
                pairing("c", L(2, 8), "EX02", "DT03", "waste", 20, L(2, 8, 10)),
                pairing("d", L(2, 8), "EX02", "DT01", "waste", 20, L(2, 8, 2))};
    in.tx = {loaded("t", L(2, 9), "EX02", "DT03", "waste", 2, L(2, 9))};
    FakeAggregateHost host(in);
    const PairedTrucks carried = host.aggregate.trucksAt("EX02", L(2, 9));
    EXPECT_EQ(carried.paired, (QStringList{"DT03", "DT01"})) << "the waste lines, the latest made";
    EXPECT_EQ(carried.hauled, QSet<QString>{"DT03"});
    EXPECT_EQ(carried.notHauling(), 1);
    EXPECT_EQ(carried.carriedFrom, L(2, 8));
    EXPECT_EQ(host.aggregate.liveMaterialAt("EX02", L(2, 9)), "waste");

    // The hour to carry from is chosen for all excavators together: the latest earlier hour that
    // anybody paired. That is 08:00, where EX01 has no line, so its own line at 07:00 is not
    // reached.
    const PairedTrucks none = host.aggregate.trucksAt("EX01", L(2, 9));
    EXPECT_TRUE(none.paired.isEmpty()) << "paired at 07:00 only: the search stops at 08:00";
    EXPECT_EQ(none.carriedFrom, std::nullopt);
    EXPECT_EQ(host.aggregate.liveMaterialAt("EX01", L(2, 9)), std::nullopt);

    // An hour with its own lines is not narrowed to the live material: all three trucks show, coal
    // and waste alike. An empty carriedFrom is how a caller tells such an hour from a carried one.
    const PairedTrucks own = host.aggregate.trucksAt("EX02", L(2, 8));
    EXPECT_EQ(own.paired, (QStringList{"DT02", "DT03", "DT01"})) << "the hour's own lines, in line order";
    EXPECT_EQ(own.carriedFrom, std::nullopt);
    EXPECT_TRUE(host.aggregate.trucksAt("EX01", L(2, 8)).paired.isEmpty()) << "somebody paired 08:00, not EX01";
    EXPECT_TRUE(host.aggregate.trucksAt("EX02", L(2, 11)).paired.isEmpty()) << "a coming hour";
}

// The line made last decides the material, and the group is every line of that material. The tie
// rule matters for undated lines too: when no line has a time they all tie, and the last in the
// list wins.
TEST_F(DashboardExcavatorTest, TheLiveGroupGoesByTheLatestCreationTimeTheLaterLineOnATie) {
    struct Case {
        const char* name;
        QList<LogsheetLine> lines;
        QString material;
    };
    const Instant t = L(2, 8, 5);
    const QList<Case> cases{
        {"the latest made", {pairing("a", L(2, 8), "EX01", "DT01", "waste", 10, t.addSecs(60)),
                             pairing("b", L(2, 8), "EX01", "DT02", "coal", 10, t)}, "waste"},
        {"equal times: the later in the list", {pairing("a", L(2, 8), "EX01", "DT01", "waste", 10, t),
                                               pairing("b", L(2, 8), "EX01", "DT02", "coal", 10, t)}, "coal"},
        {"without a time loses to any dated line", {pairing("a", L(2, 8), "EX01", "DT01", "waste", 10, L(2, 6)),
                                                   pairing("b", L(2, 8), "EX01", "DT02", "coal")}, "waste"},
        {"none dated: the last", {pairing("a", L(2, 8), "EX01", "DT01", "waste"),
                                  pairing("b", L(2, 8), "EX01", "DT02", "coal")}, "coal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<LogsheetLine> group = DashboardAggregate::liveGroup(c.lines);
        // Asserted first because the loop below would pass on an empty group without checking
        // anything.
        ASSERT_FALSE(group.isEmpty());
        for (const LogsheetLine& l : group) EXPECT_EQ(l.materialId, c.material);
    }
    EXPECT_TRUE(DashboardAggregate::liveGroup({}).isEmpty());
}

// ---- Loads to hold the pace ------------------------------------------------------------------------

TEST_F(DashboardExcavatorTest, TheLoadsToHoldThePace) {
    // The answer is the hourly pace divided by BCM per load, rounded up: 30 / 4.2 = 7.14, so 8
    // loads. The second value is true when factors of several materials were averaged, as in (4 +
    // 6) / 2 = 5 and 30 / 5 = 6. Without a pace, a pairing or a factor above 0 there is no answer
    // at all, rather than 0. An exact quotient such as 30.1 / 4.3 = 7 must not be pushed to 8 by
    // floating-point error.
    struct Case {
        const char* name;
        std::optional<double> rate;  // the site's BCM an hour: one excavator's pace
        QList<LogsheetLine> lines;
        Instant hour;
        std::optional<PaceLoads> want;
    };
    const Instant h10 = L(2, 10);
    const QList<Case> cases{
        {"30 an hour at 4.2 a load needs 8", 30, {pairing("a", h10, "EX01", "DT01", "coal", 4.2)}, h10,
         PaceLoads{8, false}},
        {"an exact multiple gains no load from the division", 30.1,
         {pairing("a", h10, "EX01", "DT01", "coal", 4.3)}, h10, PaceLoads{7, false}},
        {"two materials average their frozen factors", 30,
         {pairing("a", h10, "EX01", "DT01", "coal", 4), pairing("b", h10, "EX01", "DT02", "waste", 6)}, h10,
         PaceLoads{6, true}},
        {"no lines", 30, {}, h10, std::nullopt},
        {"no pace", std::nullopt, {pairing("a", h10, "EX01", "DT01", "coal", 4.2)}, h10, std::nullopt},
        {"a frozen factor of 0", 30, {pairing("a", h10, "EX01", "DT01", "coal", 0)}, h10, std::nullopt},
        {"carried lines take the truck's factor for the material", 30,
         {pairing("a", L(2, 9), "EX01", "DT01", "coal", 4, L(2, 9, 1)),
          pairing("b", L(2, 9), "EX01", "DT02", "waste", 6, L(2, 9, 2))},
         h10, PaceLoads{3, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = scope();
        // Set apart from the 6 frozen on the carried waste line, so the carried case shows which
        // factor is used: 30 / 12 = 2.5 gives 3 loads, while the frozen 6 would give 5. The waste
        // line is also the later made, so coal drops out and nothing is averaged.
        in.materialById["waste"].defaultFactor = 12;
        if (c.rate) in.factors = {factors(c.rate, 10)};
        // May be empty; the line added below then leaves EX01 on the sheet, but not paired at or
        // before 10:00.
        in.lines = c.lines;
        // One excavator on the sheet, paired later than anything carried.
        in.lines.append(pairing("z", L(2, 17), "EX01", "DT01"));
        FakeAggregateHost host(in);
        EXPECT_EQ(host.aggregate.loadsToPace("EX01", c.hour), c.want);
    }
}

// A factor set for the truck and material together beats the material's default: DT02 gets 17
// where DT01 gets 14.5. An unknown truck still gets the default, but an unknown material gives
// nothing, as the chain has no last step to fall back on.
TEST_F(DashboardExcavatorTest, TheFactorPickFollowsTheChainAndNeedsAMaterial) {
    auto in = scope();
    in.materialById["coal"].defaultFactor = 14.5;
    in.machineFactors = {MachineFactor{.id = "m1", .machineId = "DT02", .materialId = "coal", .factor = 17}};
    FakeAggregateHost host(in);
    EXPECT_EQ(host.aggregate.defaultFactorFor("coal", "DT01"), 14.5);
    EXPECT_EQ(host.aggregate.defaultFactorFor("coal", "DT02"), 17.0);
    EXPECT_EQ(host.aggregate.defaultFactorFor("coal", "unknown"), 14.5) << "a truck the host does not hold";
    EXPECT_EQ(host.aggregate.factorPickFor("loam", "DT01"), std::nullopt);
    EXPECT_EQ(host.aggregate.defaultFactorFor("loam", "DT01"), std::nullopt);
}

// ---- Materials, loads so far, stood reasons ------------------------------------------------------------

TEST_F(DashboardExcavatorTest, TheMaterialsDugInAnHourInCaptureOrder) {
    // Names follow capture time, and a repeat is dropped only when it comes directly after itself,
    // so coal, waste, coal keeps three names. A material whose loads net to zero is left out. When
    // nothing is left, the list holds the name of the live material from the pairing.
    struct Case {
        const char* name;
        QList<ProductionTransaction> tx;
        QStringList names;
    };
    const Instant h = L(2, 8);
    const QList<Case> cases{
        {"coal, waste, coal give three names",
         {loaded("a", h, "EX01", "DT01", "coal", 1, h.addSecs(60)),
          loaded("b", h, "EX01", "DT01", "waste", 1, h.addSecs(120)),
          loaded("c", h, "EX01", "DT01", "coal", 1, h.addSecs(180))},
         {"Coal", "2 burden", "Coal"}},
        {"capture order, not list order, with a repeat right after itself dropped",
         {loaded("a", h, "EX01", "DT01", "waste", 1, h.addSecs(300)),
          loaded("b", h, "EX01", "DT01", "coal", 1, h.addSecs(60)),
          loaded("c", h, "EX01", "DT02", "coal", 2, h.addSecs(120))},
         {"Coal", "2 burden"}},
        {"a reversal drops its material: the live material's name instead",
         {loaded("a", h, "EX01", "DT01", "waste", 1, h.addSecs(60)),
          loaded("b", h, "EX01", "DT01", "waste", -1, h.addSecs(120))},
         {"Coal"}},
        {"other hours, other units, stood records and unknown materials are not read",
         {loaded("a", L(2, 7), "EX01", "DT01", "waste", 1, h), loaded("b", h, "EX02", "DT01", "waste", 1, h),
          stood("s1", "l1", h, "EX01", "DT01", "Rain"), loaded("c", h, "EX01", "DT01", "loam", 3, h)},
         {"Coal"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = scope();
        // Paired with coal in each case, so a lone Coal in the last two cases comes from this line
        // and not from a load.
        in.lines = {pairing("l1", h, "EX01", "DT01", "coal")};
        in.tx = c.tx;
        FakeAggregateHost host(in);
        EXPECT_EQ(host.aggregate.materialsAt("EX01", h), c.names);
    }
    // Without the pairing there is no live material to fall back on, so the list stays empty.
    FakeAggregateHost bare(scope());
    EXPECT_TRUE(bare.aggregate.materialsAt("EX01", h).isEmpty()) << "no loads and no pairing";
}

TEST_F(DashboardExcavatorTest, LoadsThroughAnHourAndTheReasonItStood) {
    // For EX01 the window holds 3 at 06:00, 4 at 08:00 and 5 at 09:00. Through 08:00 that makes 7,
    // with the asked hour included, and through 17:00 it makes 12. The 9 loads of EX02 must not
    // enter either sum.
    auto in = scope();
    in.tx = {loaded("a", L(2, 6), "EX01", "DT01", "coal", 3, L(2, 6)), loaded("b", L(2, 8), "EX01", "DT01", "coal", 4, L(2, 8)),
             loaded("c", L(2, 9), "EX01", "DT01", "coal", 5, L(2, 9)), loaded("d", L(2, 8), "EX02", "DT01", "coal", 9, L(2, 8)),
             stood("s1", "l1", L(2, 7), "EX01", "DT01", " Rain "), stood("s1", "l1", L(2, 7), "EX01", "DT01", ""),
             stood("s1", "l1", L(2, 9), "EX02", "DT01", std::nullopt)};
    // If these 7 loads from 05:00 were counted, the totals below would be 14 and 19 instead of 7
    // and 12.
    ProductionTransaction before = loaded("e", L(2, 5), "EX01", "DT01", "coal", 7, L(2, 5));
    in.tx.append(before);  // an hour before the window
    FakeAggregateHost host(in);
    EXPECT_EQ(host.aggregate.loadsThroughHour("EX01", L(2, 8)), 7);
    EXPECT_EQ(host.aggregate.loadsThroughHour("EX01", L(2, 17)), 12);
    EXPECT_EQ(host.aggregate.loadsThroughHour("EX03", L(2, 17)), 0);
    // The reason is trimmed, and the second stood record of the hour, whose reason is empty, does
    // not hide it.
    EXPECT_EQ(host.aggregate.stoodReasonAt("EX01", L(2, 7)), "Rain");
    // An empty string and no value mean different things here: the unit stood and nobody said why,
    // or it did not stand at all. Callers have to keep the two apart.
    EXPECT_EQ(host.aggregate.stoodReasonAt("EX02", L(2, 9)), "") << "stood without a reason";
    EXPECT_EQ(host.aggregate.stoodReasonAt("EX01", L(2, 8)), std::nullopt);
}

}  // namespace
}  // namespace qrd
