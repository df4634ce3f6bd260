// The fleet at an hour and the sheet's excavators: each machine's state,
// who is listed and in what order, open pushes, and whose lines are whose.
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

// Fixes the zone for each test, as hours and shifts are written in local time.
class DashboardFleetStatusTest : public ::testing::Test {
protected:
    FixedTz tz_{"Africa/Johannesburg"};
};

// Adds a fleet number to a test machine. The lists are ordered by it within a bucket and the
// expected texts name machines by it.
Machine numbered(const QString& id, const QString& fleetNo, MachineClass cls) {
    Machine m = machine(id, cls);
    m.fleetNo = fleetNo;
    return m;
}

// The pit's register, and three machines that are never listed.
QHash<QString, Machine> registerOf() {
    // A QHash has no fixed order, so the order the tests expect must come from the aggregate's own
    // sorting. Of the last three machines, one is retired, one has its last flag false and one is
    // on site south.
    return FakeAggregateHost::byId(QList<Machine>{
        numbered("ex1", "EX01", MachineClass::excavator), numbered("t9", "T9", MachineClass::adt),
        numbered("t10", "T10", MachineClass::adt), numbered("dz", "DZ1", MachineClass::dozer),
        numbered("ex2", "EX02", MachineClass::excavator),
        machine("old", MachineClass::adt, MachineStatus::retired), machine("off", MachineClass::adt,
                                                                           MachineStatus::available, false),
        machine("far", MachineClass::adt, MachineStatus::available, true, "south")});
}

// Turns each status into text such as "T9 down" and keeps the list's order, so one comparison
// checks who is listed, in what order and in which state.
QStringList statesOf(const QList<FleetStatus>& list) {
    QStringList out;
    for (const FleetStatus& s : list) out.append(s.machine.fleetNo + u' ' + enumName(s.state));
    return out;
}

// Returns a fresh set of inputs on each call, so a test can change its own without touching
// another's.
FakeAggregateHost::Inputs scope() {
    auto in = dayShiftScope();
    in.machineById = registerOf();
    return in;
}

TEST_F(DashboardFleetStatusTest, EachMachinesStateAtAnHourFirstMatchWinning) {
    // The arrange step changes the inputs before the host is built; carry is the flag handed to
    // fleetStatusAt.
    struct Case {
        const char* name;
        Instant now;
        bool carry;
        std::function<void(FakeAggregateHost::Inputs&)> arrange;
        QStringList states;
    };
    // Buckets come before fleet numbers, so DZ1 is last although D sorts before E. Fleet numbers
    // compare as text, which puts T10 before T9.
    const QList<Case> cases{
        {"nothing on the sheet: idle, in bucket then fleet-number order", L(2, 10, 5), true, [](auto&) {},
         {"EX01 idle", "EX02 idle", "T10 idle", "T9 idle", "DZ1 idle"}},
        {"loads, lines and a truck paired the hour before, carried at 10:05", L(2, 10, 5), true,
         [](auto& in) {
             // The first line is in the hour asked for and the second in the hour before, so with
             // carry set ex2 and t9 count as carried.
             in.lines = {line("l1", "s1", L(2, 10), "ex1", "t10"), line("l2", "s1", L(2, 9), "ex2", "t9")};
             in.tx = {load("s1", "l1", L(2, 10), "ex1", "t10", "coal", 2, 10)};
         },
         {"EX01 working", "EX02 carried", "T10 working", "T9 carried", "DZ1 idle"}},
        {"the same without carrying at 10:25", L(2, 10, 25), false,
         [](auto& in) {
             // The same lines without a load: a pair in this hour is now quiet, not working, and
             // the earlier pair is idle since nothing is carried.
             in.lines = {line("l1", "s1", L(2, 10), "ex1", "t10"), line("l2", "s1", L(2, 9), "ex2", "t9")};
         },
         {"EX01 quiet", "EX02 idle", "T10 quiet", "T9 idle", "DZ1 idle"}},
        {"a truck's own open stop beats its load", L(2, 10, 5), true,
         [](auto& in) {
             // The load alone, with no line in the inputs, is enough to make ex1 working.
             in.tx = {load("s1", "l1", L(2, 10), "ex1", "t9", "coal", 2, 10)};
             // The stop has no end and names t9 alone, so the excavator that loaded it stays
             // working.
             in.stops = {stop("d1", "t9", C::engineering, L(2, 9, 30))};
         },
         {"EX01 working", "EX02 idle", "T10 idle", "T9 down", "DZ1 idle"}},
        {"an open whole-pit stop downs every machine", L(2, 10, 5), true,
         [](auto& in) {
             in.tx = {load("s1", "l1", L(2, 10), "ex1", "t9", "coal", 2, 10)};
             // A stop without a machine covers the whole pit, and it beats the load that would
             // make EX01 and T9 working.
             in.stops = {stop("pit", std::nullopt, C::weather, L(2, 10))};
         },
         {"EX01 down", "EX02 down", "T10 down", "T9 down", "DZ1 down"}},
        {"a resumed stop downs nothing", L(2, 10, 5), true,
         [](auto& in) { in.stops = {stop("d1", "t9", C::engineering, L(2, 9, 30), L(2, 9, 50))}; },
         {"EX01 idle", "EX02 idle", "T10 idle", "T9 idle", "DZ1 idle"}},
        {"no site chosen: a machine without a site is never taken either", L(2, 10, 5), true,
         [](auto& in) {
             in.siteId = "";
             in.machineById.insert("loose", machine("loose", MachineClass::adt, MachineStatus::available, true, ""));
         },
         {}},
        {"a machine without a site is not taken on a site's board", L(2, 10, 5), true,
         [](auto& in) {
             in.machineById.insert("loose", machine("loose", MachineClass::adt, MachineStatus::available, true, ""));
         },
         {"EX01 idle", "EX02 idle", "T10 idle", "T9 idle", "DZ1 idle"}},
        {"an empty register", L(2, 10, 5), true, [](auto& in) { in.machineById.clear(); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = scope();
        in.now = c.now;
        // Kept in step with now: 10:25 gives 10:00. Setting one without the other would describe a
        // moment that cannot occur.
        in.hourNow = logsheet_rules::hourFloor(c.now);
        // Must run before the host is built from these inputs.
        c.arrange(in);
        FakeAggregateHost host(in);
        EXPECT_EQ(statesOf(host.aggregate.fleetStatusAt(L(2, 10), c.carry)), c.states);
    }
}

TEST_F(DashboardFleetStatusTest, AStatusCarriesItsBucketAndTextForm) {
    FakeAggregateHost host(scope());
    const QList<FleetStatus> list = host.aggregate.fleetStatusAt(L(2, 10), false);
    // Stops the test here if the size is wrong, as first() and last() may not be called on an
    // empty list.
    ASSERT_EQ(list.size(), 5);
    EXPECT_EQ(list.first().bucket, MachineBucket::loaders);
    EXPECT_EQ(list.last().bucket, MachineBucket::dozers);
    EXPECT_EQ(list.last().toString(), "FleetStatus(DZ1, dozers, FleetState.idle)");
    EXPECT_EQ(enumText(FleetState::carried), "FleetState.carried");
    // Declared working, down, idle, quiet, carried; the order sorts nothing.
    EXPECT_EQ(enumName(static_cast<FleetState>(0)), "working");
    // These positions are fixed by the order of declaration, so inserting a state in the middle
    // breaks them.
    EXPECT_EQ(enumName(static_cast<FleetState>(1)), "down");
    EXPECT_EQ(enumName(static_cast<FleetState>(4)), "carried");
    EXPECT_EQ(enumText(CellState::quiet), "CellState.quiet");
}

TEST_F(DashboardFleetStatusTest, TheFleetKeepsUntilTheMainMemoEmpties) {
    auto in = scope();
    // Starts after the first reading and before the second, so the state of t9 shows whether the
    // list was worked out again.
    in.stops = {stop("d1", "t9", C::engineering, L(2, 10, 50))};  // not open before 10:45
    FakeAggregateHost host(in);
    // Index 3 is T9 in the order EX01, EX02, T10, T9, DZ1.
    EXPECT_EQ(statesOf(host.aggregate.fleetStatusAt(L(2, 10), false)).at(3), "T9 idle");
    // The clock moves past the start of the stop, but the memo is not emptied, so the earlier
    // answer is still returned.
    host.in.now = L(2, 10, 55);
    EXPECT_EQ(statesOf(host.aggregate.fleetStatusAt(L(2, 10), false)).at(3), "T9 idle")
        << "kept under the hour and flag until the main memo empties";
    // Empties the memo, after which the same call sees the stop that began at 10:50.
    host.bump();
    EXPECT_EQ(statesOf(host.aggregate.fleetStatusAt(L(2, 10), false)).at(3), "T9 down");
}

TEST_F(DashboardFleetStatusTest, OpenPushesAndAnEmptyRowForAMachineNotHeld) {
    auto in = scope();
    // Just the first push counts: the second has an end, and the third belongs to another shift,
    // s0.
    in.rollovers = {push("s1", "dz", 100, std::nullopt, 50), push("s1", "dz2", 100, 104, 50),
                    push("s0", "dz3", 100, std::nullopt, 50)};
    FakeAggregateHost host(in);
    EXPECT_EQ(host.aggregate.openPushMachines(), QSet<QString>{"dz"});
    // An unknown id gives a row and not a failure: the id is echoed, the bucket is support, and
    // there is no fleet number and a count of zero.
    const MachineWindowRow row = host.aggregate.machineRow("nowhere");
    EXPECT_EQ(row.machineId, "nowhere");
    EXPECT_EQ(row.bucket, MachineBucket::support);
    EXPECT_EQ(row.fleetNo, std::nullopt);
    EXPECT_EQ(row.shiftCount, 0);
}

TEST_F(DashboardFleetStatusTest, TheSheetsExcavatorsHonourTheSectionTheUsersIgnoreIt) {
    auto in = scope();
    in.userId = "u1";
    // Lines l1 and l2 are u1's, in different sections, l3 is u2's, and l4 belongs to shift s0, so
    // ex9 must not appear in any list.
    in.lines = {line("l1", "s1", L(2, 7), "ex2", "t9", "North", "u1"), line("l2", "s1", L(2, 7), "ex1", "t10", "South", "u1"),
                line("l3", "s1", L(2, 8), "ex3", "t10", "North", "u2"), line("l4", "s0", L(2, 5), "ex9", "t10", "North", "u1")};
    FakeAggregateHost all(in);
    // Sorted, not in line order: ex2 is on the first line but comes second.
    EXPECT_EQ(all.aggregate.excavatorsOnSheet(), (QStringList{"ex1", "ex2", "ex3"}));
    EXPECT_EQ(all.aggregate.myExcavatorIds(), (QStringList{"ex1", "ex2"}));
    EXPECT_TRUE(all.aggregate.othersHaveLines());

    // Written in lower case while the line says South, so the match must ignore case.
    in.section = "south";
    FakeAggregateHost south(in);
    EXPECT_EQ(south.aggregate.excavatorsOnSheet(), QStringList{"ex1"});
    EXPECT_EQ(south.aggregate.myExcavatorIds(), (QStringList{"ex1", "ex2"}));
    // The other user's line is in North and still counts under the south section.
    EXPECT_TRUE(south.aggregate.othersHaveLines());

    // Index 2 is l3, the one line by u2.
    in.lines.removeAt(2);
    FakeAggregateHost alone(in);
    EXPECT_FALSE(alone.aggregate.othersHaveLines()) << "u1's lines only";

    // With no user there are no lines of one's own, and nobody counts as another, although u1's
    // lines are still on the sheet.
    in.userId.reset();
    FakeAggregateHost nobody(in);
    EXPECT_TRUE(nobody.aggregate.myExcavatorIds().isEmpty());
    EXPECT_FALSE(nobody.aggregate.othersHaveLines());

    FakeAggregateHost empty(scope());
    EXPECT_TRUE(empty.aggregate.excavatorsOnSheet().isEmpty());
}

}  // namespace
}  // namespace qrd
