// Owed items and sign-off: hours without a record, shifts not signed off,
// yesterday's sign-off, the previous shift's line, loads under a stop, owed
// meter readings, and the send gate with the user's rights at the site.
#include <gtest/gtest.h>

#include "app/modules/dashboard/aggregate_scope.h"
#include "app/modules/dashboard/dashboard_aggregate.h"

namespace qrd {
namespace {

using fakes::FakeAggregateHost;
using namespace test;
using namespace dash_test;
using C = DowntimeCategory;
using std::chrono::hours;

class DashboardOwedTest : public ::testing::Test {
protected:
    // hoursOf() below prints local time, so the expected hours depend on this zone being set for
    // the whole test body.
    FixedTz tz_{"Africa/Johannesburg"};
};

// Prints an hour as day and two-digit hour, so 06:00 on day 2 reads "2 06". The list keeps its
// order and its duplicates, so comparing it also checks sorting and that no hour is listed twice.
QStringList hoursOf(const QList<Instant>& list) {
    QStringList out;
    for (const Instant& h : list) out.append(h.toLocal().toQDateTime().toString("d HH"));
    return out;
}

// Reduces machines to their fleet numbers in the order given, so the comparisons below check the
// sorting as well.
QStringList fleetNos(const QList<Machine>& machines) {
    QStringList out;
    for (const Machine& m : machines) out.append(m.fleetNo);
    return out;
}

// Shift ids in list order; a shift listed twice would show up twice here.
QStringList idsOf(const QList<UnsignedShift>& shifts) {
    QStringList out;
    for (const UnsignedShift& s : shifts) out.append(s.shift.id);
    return out;
}

// Two excavators and two trucks. The trucks matter: a shift without lines counts as standing once
// both excavators stand, though neither truck has a stop.
QHash<QString, Machine> loaders() {
    return FakeAggregateHost::byId(QList<Machine>{machine("EX01", MachineClass::excavator),
                                                  machine("EX02", MachineClass::excavator),
                                                  machine("DT01", MachineClass::adt), machine("DT02", MachineClass::adt)});
}

// Day 2's day shift at 10:30, a user with every right at the pit, online.
FakeAggregateHost::Inputs gateScope() {
    auto in = dayShiftScope();
    in.machineById = loaders();
    in.userId = "u1";
    // A right is held twice over, as a flag here and as a list of sites on the next line. The gate
    // cases take the site away while the flag stays, to show that holding a right elsewhere is not
    // enough.
    in.holdsCapture = in.canApprove = in.mayOpenShift = true;
    in.captureSites = in.approveSites = in.openSites = {kSite};
    return in;
}

// ---- Hours without a record -------------------------------------------------------------------------

TEST_F(DashboardOwedTest, AnElapsedHourIsOwedUnlessLoadsAStoodRecordABreakOrAStopAnswerIt) {
    struct Case {
        const char* name;
        std::function<void(FakeAggregateHost::Inputs&)> arrange;
        QStringList owed;
    };
    // Lines of EX01 and EX02 at 06:00; the clock at 10:30 leaves 06:00 to 09:00 elapsed.
    const QList<Case> cases{
        {"every elapsed hour without a record, the running one left out", [](auto&) {},
         {"2 06", "2 07", "2 08", "2 09"}},
        {"loads answer an hour",
         [](auto& in) { in.tx = {load("s1", "l1", L(2, 7), "EX01", "DT01", "waste", 3, 10)}; },
         {"2 06", "2 08", "2 09"}},
        {"loads on a line of another section answer it too",
         [](auto& in) {
             // The section filter asks for "pit 2" while the loaded line is moved to "Pit 1". The
             // hour is still answered, so owed hours look at the loads of the whole shift.
             in.section = "pit 2";
             in.lines[0].block = "Pit 1";
             in.tx = {load("s1", "l1", L(2, 7), "EX01", "DT01", "waste", 3, 10)};
         },
         {"2 06", "2 08", "2 09"}},
        {"a stood record answers it",
         [](auto& in) { in.tx = {stood("s1", "l2", L(2, 8), "EX02", "DT02", "Blasting")}; },
         {"2 06", "2 07", "2 09"}},
        {"loads that net out to nothing do not",
         [](auto& in) {
             // The two rows sum to 3 - 3 = 0 loads across different materials. Rows being present
             // does not answer the hour; the net count has to.
             in.tx = {load("s1", "l1", L(2, 7), "EX01", "DT01", "waste", 3, 10),
                      load("s1", "l1", L(2, 7), "EX01", "DT01", "coal", -3, 10)};
         },
         {"2 06", "2 07", "2 08", "2 09"}},
        {"a break inside the hour answers it",
         [](auto& in) {
             // The break runs from minute 540, which is 09:00, to 09:20.
             in.siteBreaks = {SiteBreak{.id = "b1", .siteId = kSite, .startMinute = 9 * 60, .minutes = 20, .days = 127}};
         },
         {"2 06", "2 07", "2 08"}},
        {"a whole-pit stop over the hour covers it",
         [](auto& in) { in.stops = {stop("pit", std::nullopt, C::weather, L(2, 5, 50), L(2, 8))}; },
         {"2 08", "2 09"}},
        {"a stop on every unit of the sheet covers it",
         [](auto& in) {
             // Both units stand through 06:00 to 07:00. In the next hour EX01 is back and EX02
             // stands until 07:30 only, so 07:00 stays owed.
             in.stops = {stop("a", "EX01", C::engineering, L(2, 6), L(2, 7)),
                         stop("b", "EX02", C::production, L(2, 5), L(2, 7, 30))};
         },
         {"2 07", "2 08", "2 09"}},
        {"a stop on one unit of two leaves the hour owed",
         [](auto& in) { in.stops = {stop("a", "EX01", C::engineering, L(2, 6), L(2, 9))}; },
         {"2 06", "2 07", "2 08", "2 09"}},
        {"a stop that ends inside the hour does not cover it",
         [](auto& in) { in.stops = {stop("pit", std::nullopt, C::weather, L(2, 6), L(2, 6, 59))}; },
         {"2 06", "2 07", "2 08", "2 09"}},
        {"a window without a shift owes nothing", [](auto& in) { in.shifts.clear(); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = gateScope();
        // The lines have to be set before arrange() runs, because one case edits in.lines[0].
        in.lines = {line("l1", "s1", L(2, 6), "EX01", "DT01"), line("l2", "s1", L(2, 6), "EX02", "DT02")};
        c.arrange(in);
        FakeAggregateHost host(in);
        EXPECT_EQ(hoursOf(host.aggregate.missingHours()), c.owed);
    }
}

TEST_F(DashboardOwedTest, ADayWindowWithoutAShiftRowOwesTheHoursOfEachOfItsShiftsOldestFirst) {
    // With productionDay the window spans both shifts, so owed hours must be gathered shift by
    // shift. The shifts are handed over with the night first.
    auto in = gateScope();
    in.window = productionDay(2);
    in.shifts = {shiftOf("s2", nightShift(2)), shiftOf("s1", dayShift(2))};
    in.now = L(2, 20, 30);
    in.hourNow = L(2, 20);
    in.tx = {load("s1", "l1", L(2, 6), "EX01", "DT01", "waste", 3, 10)};
    // Together with the row above this answers 06:00 to 17:00, the whole day shift, so whatever is
    // still owed belongs to the night.
    for (int h = 7; h < 18; ++h) in.tx.append(load("s1", "l1", L(2, h), "EX01", "DT01", "waste", 2, 10));
    FakeAggregateHost host(in);
    // Without this the hours below could come from a single shift row, and the path through the
    // window's shifts would go unchecked.
    ASSERT_FALSE(host.aggregate.shiftRow().has_value());
    // The clock stands at 20:30, so 20:00 is still running and 18:00 and 19:00 are the elapsed
    // hours of the night.
    EXPECT_EQ(hoursOf(host.aggregate.missingHours()), (QStringList{"2 18", "2 19"}));
}

TEST_F(DashboardOwedTest, AShiftWithoutALineYetIsCoveredOnlyWhenEveryLoaderOfThePitStood) {
    auto in = gateScope();
    // No line names a unit here, so the pit's excavators take the place of the sheet's units. EX02
    // has no stop, and all four hours stay owed.
    in.stops = {stop("a", "EX01", C::engineering, L(2, 6), L(2, 8))};
    FakeAggregateHost one(in);
    EXPECT_EQ(hoursOf(one.aggregate.missingHours()), (QStringList{"2 06", "2 07", "2 08", "2 09"}));
    in.stops += stop("b", "EX02", C::engineering, L(2, 6), L(2, 8));
    FakeAggregateHost both(in);
    // With both excavators standing from 06:00 to 08:00, the first two hours are covered and the
    // other two remain.
    EXPECT_EQ(hoursOf(both.aggregate.missingHours()), (QStringList{"2 08", "2 09"}));
}

// ---- The send gate --------------------------------------------------------------------------------

TEST_F(DashboardOwedTest, TheSendGateReadsTheOwedHoursTheConnectionAndTheRightsAtThePit) {
    struct Case {
        const char* name;
        std::function<void(FakeAggregateHost::Inputs&)> arrange;
        std::optional<QString> block;
    };
    // Answers each hour from 06:00 to 17:00 with loads and gives EX01 and DT01, the two machines
    // on the line, their closing readings. What a case then takes away is the one thing left to
    // block. The rows go in by hour, so index 3 is 09:00.
    const auto allAnswered = [](FakeAggregateHost::Inputs& in) {
        for (int h = 6; h < 18; ++h) in.tx.append(load("s1", "l1", L(2, h), "EX01", "DT01", "waste", 2, 10));
        in.readings = {meterReading("c1", "s1", "EX01", MeterKind::closing, 100.0, L(2, 17, 5)),
                       meterReading("c2", "s1", "DT01", MeterKind::closing, 200.0, L(2, 17, 5))};
    };
    // The order of the checks shows in the messages. Rights, a shift already sent and a missing
    // shift row are reported at 10:30, before the close-out time is. Owed hours come before owed
    // closing readings: the second case lacks both and names the hours.
    const QList<Case> cases{
        {"before the close-out opens", [](auto&) {},
         "The shift runs until 18:00. It can be closed out from 17:00."},
        {"hours without a record once it opens",
         [](auto& in) {
             // At 17:30 the hours 06:00 to 16:00 have elapsed and 17:00 is running, which makes
             // 11.
             in.now = L(2, 17, 30);
             in.hourNow = L(2, 17);
         },
         "11 hours have neither a record nor a reason."},
        {"one hour without a record",
         [&](auto& in) {
             allAnswered(in);
             in.tx.removeAt(3);  // 09:00
             in.now = L(2, 17, 30);
             in.hourNow = L(2, 17);
         },
         "1 hour has neither a record nor a reason."},
        {"offline with nothing else owed",
         [&](auto& in) {
             allAnswered(in);
             in.now = L(2, 17, 30);
             in.hourNow = L(2, 17);
             // Everything else is in order here, so the connection is the only reason that can be
             // given.
             in.online = false;
         },
         "Sending for approval needs a connection. Try again when this device is back online."},
        {"online with nothing owed",
         [&](auto& in) {
             allAnswered(in);
             in.now = L(2, 17, 30);
             in.hourNow = L(2, 17);
         },
         std::nullopt},
        {"a clerk posted at the other pit",
         [](auto& in) {
             // All three site lists point elsewhere, yet the message names capture, so that right
             // is checked ahead of opening and approving.
             in.captureSites = in.approveSites = in.openSites = {"spit"};
         },
         "Sending a shift for approval needs logsheet.capture at this site."},
        {"capture here but neither opening nor approving here",
         [](auto& in) {
             // Capture alone does not do: the user also needs opening or approving at this site,
             // and the message names opening.
             in.approveSites = in.openSites = {"spit"};
         },
         "Sending a shift for approval needs shift.open at this site."},
        {"opening shifts here is enough beside capture",
         [](auto& in) {
             // With approval gone as flag and as site, opening passes the rights check. The gate
             // then moves on to the close-out time, which is why that message is the expected one.
             in.approveSites.clear();
             in.canApprove = false;
         },
         "The shift runs until 18:00. It can be closed out from 17:00."},
        {"a shift already sent",
         [](auto& in) { in.shifts = {shiftOf("s1", in.window, ShiftStatus::pending_approval)}; },
         "This shift is already awaiting approval."},
        {"no shift row", [](auto& in) { in.shifts.clear(); }, "Nothing has been captured into this shift."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = gateScope();
        // One line puts just EX01 and DT01 on the sheet, so the two closing readings in
        // allAnswered settle all the readings owed.
        in.lines = {line("l1", "s1", L(2, 6), "EX01", "DT01")};
        c.arrange(in);
        FakeAggregateHost host(in);
        EXPECT_EQ(host.aggregate.sendBlock(), c.block);
    }
}

TEST_F(DashboardOwedTest, TheGateCountsTheWindowShiftsOwedHoursAndClosingReadings) {
    auto in = gateScope();
    in.now = L(2, 17, 30);
    in.hourNow = L(2, 17);
    in.lines = {line("l1", "s1", L(2, 6), "EX01", "DT01")};
    // Loads from 06:00 to 16:00 answer the 11 elapsed hours at 17:30; 17:00 is left without a row
    // on purpose.
    for (int h = 6; h < 17; ++h) in.tx.append(load("s1", "l1", L(2, h), "EX01", "DT01", "waste", 2, 10));
    // Opening readings do not settle a closing, so both machines of the line still owe one.
    in.readings = {meterReading("o1", "s1", "EX01", MeterKind::opening, 100.0, L(2, 6, 5)),
                   meterReading("o2", "s1", "DT01", MeterKind::opening, 200.0, L(2, 6, 5))};
    FakeAggregateHost host(in);
    const ShiftGateInputs gate = host.aggregate.shiftGate();
    EXPECT_EQ(gate.hoursOwed, 0) << "17:00 is still running";
    EXPECT_EQ(gate.closingsOwed, 2);
    EXPECT_TRUE(gate.online);
    EXPECT_EQ(host.aggregate.sendBlock(), "2 machines still need a closing hour reading.");
    host.in.tx.removeAt(2);  // 08:00
    // The rows were changed under a live host, so the revision is moved as well; it is one of the
    // inputs that empty stored answers.
    host.bump();
    // The same host now reports one owed hour, so the gate is worked out again from the changed
    // rows and not held from the first read.
    EXPECT_EQ(host.aggregate.shiftGate().hoursOwed, 1);
}

// ---- Shifts not signed off ------------------------------------------------------------------------

TEST_F(DashboardOwedTest, ShiftsEndedUnsentAndAwaitingApprovalWaitFromTheirEnd) {
    struct Case {
        const char* name;
        Instant hourNow;
        QStringList elapsed;
        QStringList awaiting;
        // None stands for "not listed at all", and zero for a shift that is listed at the very
        // hour it ends.
        std::optional<Instant::Micros> waited;  // of the open shift "o"
        bool overdue;
    };
    // The shift "o" ends at 18:00 on day 2. At 18:00 on day 3 it has waited 24 hours, which is
    // still within the limit; one hour more makes it overdue.
    const QList<Case> cases{
        {"before its end the open shift is not listed", L(2, 17), {}, {"p"}, std::nullopt, false},
        {"at its end it waits nothing", L(2, 18), {"o"}, {"p"}, Instant::Micros(0), false},
        {"24 hours after is not yet overdue", L(3, 18), {"o"}, {"p"}, hours(24), false},
        {"25 hours after is", L(3, 19), {"o"}, {"p"}, hours(25), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = gateScope();
        in.hourNow = c.hourNow;
        in.now = c.hourNow;
        // The rows that must stay out are "a", approved, "c", closed, and "x", which is open but
        // at another site. The shift "o" is in the list twice and must come out once. The end of
        // "p" on day 4 lies ahead of every clock in the table.
        in.recentShifts = {shiftOf("o", dayShift(2), ShiftStatus::open),
                           shiftOf("p", dayShift(4), ShiftStatus::pending_approval),
                           shiftOf("a", dayShift(1), ShiftStatus::approved),
                           shiftOf("c", nightShift(1), ShiftStatus::closed),
                           shiftOf("x", dayShift(1), ShiftStatus::open, "spit"),
                           shiftOf("o", dayShift(2), ShiftStatus::open)};
        FakeAggregateHost host(in);
        EXPECT_EQ(idsOf(host.aggregate.elapsedUnsigned()), c.elapsed);
        EXPECT_EQ(idsOf(host.aggregate.shiftsAwaitingApproval()), c.awaiting);
        EXPECT_EQ(host.aggregate.shiftsAwaitingApproval().first().waited, Instant::Micros(0))
            << "a pending shift that has not ended waits nothing";
        // The first case lists no elapsed shift, so first() may be called only when a wait is
        // expected.
        if (c.waited) {
            EXPECT_EQ(host.aggregate.elapsedUnsigned().first().waited, *c.waited);
            EXPECT_EQ(host.aggregate.elapsedUnsigned().first().overdue(), c.overdue);
        }
    }
}

TEST_F(DashboardOwedTest, YesterdaysSignatureHoldsTheLeastAdvancedShiftOfEachKind) {
    auto in = gateScope();  // day 2: yesterday is day 1
    // For day 1 at this site "a" and "b" are both day shifts, and "b" is less advanced, so it
    // speaks for the day. The open "c" would rank lower still but lies at another site, and "d"
    // belongs to day 2.
    in.recentShifts = {shiftOf("a", dayShift(1), ShiftStatus::approved),
                       shiftOf("b", dayShift(1), ShiftStatus::in_progress),
                       shiftOf("c", dayShift(1), ShiftStatus::open, "spit"),
                       shiftOf("d", dayShift(2), ShiftStatus::open)};
    FakeAggregateHost host(in);
    const SignedDay day = host.aggregate.yesterdaySignature();
    EXPECT_EQ(day.day, Instant::localMidnight(dash_test::day(1)));
    // The night has its key although no night shift exists. Its value is empty, and callers have
    // to check it before use.
    EXPECT_EQ(day.byKind.keys(), (QList<ShiftKind>{ShiftKind::day, ShiftKind::night}));
    ASSERT_TRUE(day.byKind.value(ShiftKind::day).has_value());
    EXPECT_EQ(day.byKind.value(ShiftKind::day)->id, "b");
    // The two lists do not overlap: a kind whose shift lacks approval goes here, and a kind
    // without a shift goes to noShift.
    EXPECT_EQ(day.unapproved, QList<ShiftKind>{ShiftKind::day});
    EXPECT_EQ(day.noShift, QList<ShiftKind>{ShiftKind::night});

    // By the calendar it is day 3, but the production day has not turned over by 05:30, so
    // yesterday is still day 1.
    host.setNow(L(3, 5, 30));  // still day 2's production day
    EXPECT_EQ(host.aggregate.yesterday(), Instant::localMidnight(dash_test::day(1)));
}

// ---- The previous shift ---------------------------------------------------------------------------

TEST_F(DashboardOwedTest, ThePreviousShiftIsMeasuredAgainstItsPlanElseAnEstimate) {
    struct Case {
        const char* name;
        QList<ProductionPlan> plans;
        QList<SiteFactors> factors;
        double bcm;
        std::optional<double> plan;
        // Kept apart from plan because an estimate yields a plan figure but nothing left to
        // deliver.
        std::optional<double> left;
    };
    // A night takes half of a whole-day plan and all of a night plan: 1000 / 2 + 300 = 800, less
    // 650 leaves 150. The row of 999 for the day shift is ignored. Of two rows with one key the
    // first counts, so 500 and not 2000. The estimate is 250 x 10 hours x 3 excavators = 7500.
    const QList<Case> cases{
        {"half the day's plan and all of the night's", {plan("waste", 1, 1000), plan("coal", 1, 300, PlanScope::night),
                                                        plan("coal", 1, 999, PlanScope::day)},
         {}, 650, 800, 150},
        {"more than planned leaves nothing", {plan("waste", 1, 1000), plan("coal", 1, 300, PlanScope::night)}, {}, 900,
         800, 0},
        {"the first row of a key wins", {plan("waste", 1, 1000), plan("waste", 1, 4000)}, {}, 100, 500, 400},
        {"no filed plan: the rate over half the productive hours on each excavator",
         {}, {factors(250, std::nullopt, 22, 1, 1)}, 650, 7500, std::nullopt},
        {"no rate: no plan", {}, {factors(std::nullopt, 20)}, 650, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = gateScope();
        in.previousShiftId = "n1";
        // The id alone is not enough; the shift itself has to be found in a list, here among the
        // recent shifts.
        in.recentShifts = {shiftOf("n1", nightShift(1), ShiftStatus::approved)};
        in.plans = c.plans;
        in.factors = c.factors;
        // Three different excavators over two hours. EX03 is not among the machines of loaders(),
        // yet the estimate counts it; with two excavators it would be 5000.
        in.lines = {line("p1", "n1", L(1, 19), "EX01", "DT01"), line("p2", "n1", L(1, 19), "EX02", "DT01"),
                    line("p3", "n1", L(1, 20), "EX03", "DT02")};
        in.tx = {load("n1", "p1", L(1, 19), "EX01", "DT01", "waste", 1, 0, c.bcm)};
        FakeAggregateHost host(in);
        const auto previous = host.aggregate.previousShiftLine();
        ASSERT_TRUE(previous.has_value());
        EXPECT_EQ(previous->shift.id, "n1");
        EXPECT_EQ(previous->bcm, c.bcm);
        EXPECT_EQ(previous->plan, c.plan);
        EXPECT_EQ(previous->left, c.left);
    }
    auto in = gateScope();
    in.previousShiftId = "gone";
    // An id that matches no shift gives no line at all, not a line of zeros.
    EXPECT_FALSE(FakeAggregateHost(in).aggregate.previousShiftLine().has_value()) << "no list holds it";
}

// ---- Loads under a stop ---------------------------------------------------------------------------

TEST_F(DashboardOwedTest, LoadsUnderAStopAreListedOpenFirstThenByHourAndMachine) {
    auto in = gateScope();
    in.now = L(2, 10, 40);
    in.lines = {line("l1", "s1", L(2, 8), "EX02", "DT01", "Pit 1"), line("l2", "s1", L(2, 8), "EX01", "DT02"),
                line("l3", "s1", L(2, 10), "EX01", "DT02")};
    in.section = "pit 9";  // loads count whatever their section
    // EX02's row comes before EX01's for the same hour, so the order expected below has to come
    // from sorting. The stood record at 09:00 lies under the pit stop too, but it carries no loads
    // and so makes no conflict.
    in.tx = {load("s1", "l1", L(2, 8), "EX02", "DT01", "waste", 2, 10), load("s1", "l2", L(2, 8), "EX01", "DT02", "waste", 2, 10),
             stood("s1", "l2", L(2, 9), "EX01", "DT02", "Blasting"),
             load("s1", "l3", L(2, 10), "EX01", "DT02", "waste", 1, 10)};
    // Touching the hour is enough for a conflict: the second stop begins at 10:05, inside the hour
    // of the last load. It has no end, which makes it the open one. The first names no machine and
    // so applies to both excavators.
    in.stops = {stop("pit", std::nullopt, C::weather, L(2, 7, 55), L(2, 9, 10)),
                stop("open", "EX01", C::engineering, L(2, 10, 5))};
    FakeAggregateHost host(in);
    const QList<StopConflict> conflicts = host.aggregate.contestedHours();
    ASSERT_EQ(conflicts.size(), 3);
    // The open conflict leads although its hour is the latest of the three; within 08:00 the
    // machine id decides.
    EXPECT_TRUE(conflicts[0].open);
    EXPECT_EQ(conflicts[0].stop.id, "open");
    EXPECT_EQ(conflicts[0].hour, L(2, 10));
    EXPECT_EQ(conflicts[1].machineId, "EX01");
    EXPECT_EQ(conflicts[2].machineId, "EX02");
    for (int i : {1, 2}) {
        EXPECT_FALSE(conflicts[i].open);
        EXPECT_EQ(conflicts[i].stop.id, "pit");
        EXPECT_EQ(conflicts[i].hour, L(2, 8));
    }
}

// ---- Owed readings --------------------------------------------------------------------------------

TEST_F(DashboardOwedTest, OwedReadingsFollowTheRosterAndClosingsWaitForTheLastHour) {
    auto in = gateScope();
    in.machineById = FakeAggregateHost::byId(QList<Machine>{
        machine("EX01", MachineClass::excavator), machine("EX02", MachineClass::excavator),
        machine("EX03", MachineClass::excavator), machine("DT01", MachineClass::adt), machine("DT02", MachineClass::adt),
        machine("DT03", MachineClass::adt)});
    in.lines = {line("l1", "s1", L(2, 6), "EX01", "DT01")};
    // This line ended as a whole, so EX02 and DT02 both leave the roster.
    LogsheetLine ended = line("l2", "s1", L(2, 7), "EX02", "DT02");
    ended.endDate = L(2, 8).toUtc();
    LogsheetLine truckLeft = line("l3", "s1", L(2, 7), "EX01", "DT03");
    truckLeft.endDate = L(2, 8).toUtc();
    // Naming the machine that left limits the ending to DT03. EX01 stays on the roster, where the
    // first line holds it as well.
    truckLeft.endMachineId = "DT03";
    in.retiredLines = {ended, truckLeft};
    // EX01 has its opening, so DT01 is the one left owing. EX03 has a reading but no line, and
    // XX09 is not among the machines.
    in.readings = {meterReading("o1", "s1", "EX01", MeterKind::opening, 100.0, L(2, 6, 5)),
                   meterReading("o3", "s1", "EX03", MeterKind::opening, 300.0, L(2, 6, 5)),
                   meterReading("o2", "s1", "EX02", MeterKind::opening, 200.0, L(2, 6, 5)),
                   meterReading("c9", "s1", "XX09", MeterKind::opening, 900.0, L(2, 6, 5))};
    in.previousShiftId = "n1";
    // On the previous shift DT02 opened without closing and so owes one, while EX01 has both
    // readings and owes nothing.
    in.readings += {meterReading("pn", "n1", "DT02", MeterKind::opening, 50.0, L(1, 18, 5)),
                    meterReading("pc", "n1", "EX01", MeterKind::opening, 60.0, L(1, 18, 5)),
                    meterReading("pd", "n1", "EX01", MeterKind::closing, 61.0, L(2, 5, 50))};
    FakeAggregateHost host(in);
    EXPECT_EQ(fleetNos(host.aggregate.openingsOwed()), (QStringList{"DT01"}))
        << "EX02 and DT03 left the roster; an unknown machine is never listed";
    EXPECT_TRUE(host.aggregate.closingsOwed().isEmpty()) << "before 17:00";
    EXPECT_EQ(fleetNos(host.aggregate.previousClosingsOwed()), (QStringList{"DT02"}));

    // At 17:00 the last hour of the shift begins and closings fall due. EX02 is not listed despite
    // its opening reading, because its line has ended.
    host.setNow(L(2, 17));
    EXPECT_EQ(fleetNos(host.aggregate.closingsOwed()), (QStringList{"DT01", "EX01", "EX03"}))
        << "an excavator with an opening reading and no line still owes its closing";
    host.in.readings += meterReading("c1", "s1", "EX01", MeterKind::closing, 110.0, L(2, 17, 5));
    host.bump();
    // The new closing takes EX01 off the list and leaves the order of the others as it was.
    EXPECT_EQ(fleetNos(host.aggregate.closingsOwed()), (QStringList{"DT01", "EX03"}));
}

}  // namespace
}  // namespace qrd
