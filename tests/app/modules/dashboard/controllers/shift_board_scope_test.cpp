// One shift read by the dashboard's scope controller, and the same rows and
// clock handed to the shift report's board: every figure the report reads
// is the same on both.
#include <gtest/gtest.h>

#include "app/modules/dashboard/shift_board.h"
#include "app/modules/reports/controllers/shift_report_controller.h"
#include "fakes/fake_report_seams.h"
#include "fakes/fake_shift_board_source.h"
#include "tests/app/modules/dashboard/controllers/dashboard_scope_fixture.h"

namespace qrd::test::scope {
namespace {

// Every figure the shift report reads, the same through both hosts.
void expectSameFigures(const DashboardAggregate& report, const DashboardAggregate& scope) {
    // Values are compared for exact equality, decimals included, so both hosts have to reach a
    // figure by the same steps from the same rows. The checks do not stop at the first mismatch,
    // and a failing run lists each figure that drifted.
    EXPECT_EQ(report.achievement(), scope.achievement());
    EXPECT_EQ(report.shiftPlan(), scope.shiftPlan());
    EXPECT_EQ(report.hourSummaries(), scope.hourSummaries());
    EXPECT_EQ(report.bcmByMaterial(), scope.bcmByMaterial());
    EXPECT_EQ(report.bcmByMachineMaterial(), scope.bcmByMachineMaterial());
    EXPECT_EQ(report.coalBcm(), scope.coalBcm());
    EXPECT_EQ(report.wasteBcm(), scope.wasteBcm());
    EXPECT_EQ(report.rehandleBcm(), scope.rehandleBcm());
    EXPECT_EQ(report.loads(), scope.loads());
    EXPECT_EQ(report.minutesByCategory(), scope.minutesByCategory());
    EXPECT_EQ(report.pitWideMinutesByCategory(), scope.pitWideMinutesByCategory());
    EXPECT_EQ(report.productionLoss(), scope.productionLoss());
    EXPECT_EQ(report.dieselTotals(), scope.dieselTotals());
    EXPECT_EQ(report.openingsOwed(), scope.openingsOwed());
    EXPECT_EQ(report.closingsOwed(), scope.closingsOwed());
    EXPECT_EQ(report.missingHours(), scope.missingHours());
    EXPECT_EQ(report.utilisationByBucket(), scope.utilisationByBucket());
    EXPECT_EQ(report.availabilityByBucket(), scope.availabilityByBucket());
    EXPECT_EQ(report.operatingHoursByBucket(), scope.operatingHoursByBucket());
    EXPECT_EQ(report.excavatorsOnSheet(), scope.excavatorsOnSheet());
    // The rows are looked up by the scope's ids. The lists were compared just above, so an
    // excavator missing on one side has been reported by then, and the trace names the unit whose
    // row differs.
    for (const QString& id : scope.excavatorsOnSheet()) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(report.excavatorRow(id), scope.excavatorRow(id));
    }
}

// Builds one shift rich enough that most figures have something to count, so that two hosts
// agreeing on it means more than two empty boards agreeing.
class ShiftBoardScope : public ScopeFixture {
protected:
    // The fleet number is the id in capitals, ex1 giving EX1. Machines are active and available,
    // which leaves the class as the one difference between them.
    static Machine machineRow(const QString& id, MachineClass cls) {
        Machine m;
        m.id = id;
        m.orgId = kOrg;
        m.siteId = kNorth;
        m.fleetNo = id.toUpper();
        m.machineClass = cls;
        m.status = MachineStatus::available;
        m.active = true;
        return m;
    }

    // Day 5's day shift with the night before it: lines, loads of two
    // materials, a stood hour, a push, stops of a unit and of the pit, hours
    // rows, readings, a plan, the month's factors, a break and diesel.
    void shiftRows() {
        const Shift night = shiftOn(4, ShiftKind::night, ShiftStatus::approved);
        const Shift day = shiftOn(5);
        Material coal;
        coal.id = "coal";
        coal.orgId = kOrg;
        coal.name = "Coal";
        coal.kind = MaterialKind::coal;
        coal.active = true;
        Material waste = coal;
        waste.id = "waste";
        waste.name = "Overburden";
        waste.kind = MaterialKind::waste;
        SiteFactors f;
        f.id = "f1";
        f.orgId = kOrg;
        f.siteId = kNorth;
        // The month's factors are filed under UTC midnight of the 1st, unlike the plan further
        // down, whose date is a local midnight turned into UTC.
        f.period = Instant::utcMidnight(QDate(2026, 3, 1));
        f.bcmPerHour = 120;
        f.productiveHours = 10;
        SiteBreak brk;
        brk.id = "b1";
        brk.orgId = kOrg;
        brk.siteId = kNorth;
        brk.startMinute = 8 * 60;
        brk.minutes = 30;
        brk.days = 127;
        // Reference rows are written to the mirror directly instead of through serve(), which puts
        // captured rows in place.
        RemoteAuthoritative mirror;
        mirror.mirror(QList<Machine>{machineRow("ex1", MachineClass::excavator), machineRow("ex2", MachineClass::excavator),
                                     machineRow("dt1", MachineClass::adt), machineRow("dt2", MachineClass::adt),
                                     machineRow("dz1", MachineClass::dozer)});
        mirror.mirror(QList<Material>{coal, waste});
        mirror.mirror(QList<SiteFactors>{f});
        mirror.mirror(QList<SiteBreak>{brk});

        QList<LogsheetLine> lines;
        QList<ProductionTransaction> tx;
        // Slot h is the hour 06:00 + h, so the lines cover 06:00 to 09:00 for two pairs: ex1 and,
        // on waste, ex2 with dt2. They alternate in the list as la0, lb0, la1, lb1 and so on.
        for (int h = 0; h < 4; ++h) {
            LogsheetLine a = lineOf(QStringLiteral("la%1").arg(h), day, h);
            LogsheetLine b = lineOf(QStringLiteral("lb%1").arg(h), day, h);
            b.excavatorId = "ex2";
            b.truckId = "dt2";
            b.materialId = "waste";
            b.factor = 20;
            lines << a << b;
            // 08:00: ex1 stood; 09:00: nothing captured, so the hour is owed.
            if (h < 2) tx << loadOf(QStringLiteral("ta%1").arg(h), a, 2 + h);
            // The first pair has rows for 06:00 and 07:00, with 2 and 3 loads; the second has 3
            // loads in each of 06:00, 07:00 and 08:00. Slot 3 has lines but no rows on either
            // pair.
            if (h < 3) tx << loadOf(QStringLiteral("tb%1").arg(h), b, 3);
        }
        // lines[4] is la2, the 08:00 line of ex1, since two lines are added per hour. The row has
        // a count of 0 but does account for the hour, so 08:00 is not owed.
        ProductionTransaction stood = loadOf("stood", lines[4], 0);
        stood.kind = TransactionKind::stood;
        stood.reason = "Blasting";
        tx << stood;
        // Slot 11 of a night that begins at 18:00 is 05:00 on the 5th, the last hour before the
        // day shift. The load must stay out of the day shift's figures on both hosts.
        ProductionTransaction before = loadOf("before", lineOf("ln", night, 11), 5);
        tx << before;
        serve(QList<Shift>{night, day});
        serve(QList<LogsheetLine>{lines});
        serve(QList<ProductionTransaction>{tx});

        Rollover push;
        push.id = "p1";
        push.orgId = kOrg;
        push.siteId = kNorth;
        push.shiftId = day.id;
        push.machineId = "dz1";
        // The push is worth (103 - 100) x 40 = 120, the rollover gain checked in the first test.
        push.openingHours = 100;
        push.closingHours = 103;
        push.bcmFactor = 40;
        serve(QList<Rollover>{push});

        Downtime unit = stopOf("d1", day, at(5, 7, 0), at(5, 9, 0));
        // This stop has no end, so its minutes grow with the clock, and two hosts can agree on it
        // only when they share the same now. Without a machine it stands for the whole pit.
        Downtime pit = stopOf("d2", day, at(5, 10, 0));
        pit.machineId.reset();
        pit.category = DowntimeCategory::weather;
        serve(QList<Downtime>{unit, pit});

        MachineShiftHours hours;
        hours.id = "h1";
        hours.siteId = kNorth;
        hours.shiftId = night.id;
        hours.machineId = "ex1";
        hours.shiftStartsAt = night.startsAt;
        hours.shiftType = ShiftKind::night;
        hours.hoursWorked = 9;
        // The day's row starts as a copy of the night's, so each field that ties it to a shift has
        // to be set again: shift, start and kind.
        MachineShiftHours dayHours = hours;
        dayHours.id = "h2";
        dayHours.shiftId = day.id;
        dayHours.shiftStartsAt = day.startsAt;
        dayHours.shiftType = ShiftKind::day;
        dayHours.hoursWorked = 3.5;
        mirror.mirror(QList<MachineShiftHours>{hours, dayHours});  // the server writes these

        MachineMeterReading opening;
        opening.id = "r1";
        opening.orgId = kOrg;
        opening.siteId = kNorth;
        opening.shiftId = day.id;
        opening.machineId = "ex1";
        opening.kind = MeterKind::opening;
        opening.reading = 100;
        opening.source = MeterSource::typed;
        opening.readAt = at(5, 6, 0);
        opening.capturedBy = "u1";
        opening.capturedAt = at(5, 6, 0);
        serve(QList<MachineMeterReading>{opening});

        ProductionPlan p;
        p.id = "plan1";
        p.orgId = kOrg;
        p.siteId = kNorth;
        p.materialId = "coal";
        // The plan covers the 5th as a local day, and its scope takes in both shifts.
        p.planDate = Instant::fromQDateTime(QDateTime(QDate(2026, 3, 5), QTime(0, 0)))->toUtc();
        p.plannedBcm = 1000;
        p.shiftScope = PlanScope::both;
        serve(QList<ProductionPlan>{p});

        DieselMovement move;
        move.id = "mv1";
        move.orgId = kOrg;
        move.siteId = kNorth;
        move.shiftId = day.id;
        move.kind = DieselMoveKind::issue;
        move.toMachineId = "ex1";
        move.litres = 200;
        move.issuedAt = at(5, 8, 0);
        move.capturedBy = "u1";
        move.capturedAt = at(5, 8, 0);
        serve(QList<DieselMovement>{move});
    }
};

// Reads the shift once through the scope controller, then hands those very lists to a ShiftBoard
// by way of a fake source. A difference in the figures can then only come from how the two hosts
// set up the calculation, not from what they read.
TEST_F(ShiftBoardScope, OneShiftGivesTheSameFiguresThroughTheScopeAndTheReportsBoard) {
    standardSites();
    signIn({grantAt("shift_supervisor")});
    shiftRows();
    auto& dash = make(true);
    // These guards make sure that the board is on the running day shift as a whole, with no
    // section chosen.
    ASSERT_EQ(dash.window().start, local(5, 6)) << "the running shift";
    ASSERT_EQ(dash.section(), std::nullopt);
    // The day shift has 2 + 3 rows of loads and one stood hour. The check is a lower bound, as the
    // list may also hold rows of the night before.
    ASSERT_GE(dash.tx().size(), 6) << "the shift's loads and stood hour";
    const DashboardAggregate& scope = dash.aggregate();
    ASSERT_TRUE(scope.shiftRow().has_value());

    fakes::FakeShiftBoardSource source;
    // The clock is copied, not read anew, because open stops and owed hours depend on it.
    source.in.now = dash.now();
    source.in.revision = dash.revision();
    source.in.window = dash.window();
    source.in.spec = dash.spec();
    source.in.site = dash.siteRow();
    // The shift row comes from the aggregate, which picked it for the window, so the report's side
    // cannot settle on another shift.
    source.in.shift = scope.shiftRow();
    source.in.machines = dash.machines();
    source.in.materials = dash.materials();
    source.in.shifts = dash.recentShifts();
    source.in.tx = dash.tx();
    source.in.lines = dash.lines();
    // Lines that have ended go under another name on this side. They are handed over separately
    // from the live ones, as the scope keeps them.
    source.in.endedLines = dash.retiredLines();
    source.in.rollovers = dash.rollovers();
    source.in.hours = dash.hours();
    source.in.stops = dash.stops();
    source.in.siteBreaks = dash.siteBreaks();
    source.in.factors = dash.factors();
    source.in.plans = dash.plans();
    source.in.readings = dash.readings();
    source.in.dieselMoves = dash.dieselMoves();
    ShiftBoard board(source);
    const DashboardAggregate& report = board.aggregate();

    // Checked apart from the figures, since both sides have to find the night of the 4th as the
    // previous shift from the list of recent shifts.
    EXPECT_EQ(board.previousShiftId(), dash.previousShiftId());
    expectSameFigures(report, scope);

    // The figures are not empty: the comparison says something.
    EXPECT_EQ(scope.excavatorsOnSheet(), (QStringList{"ex1", "ex2"}));
    EXPECT_GT(scope.coalBcm(), 0);
    EXPECT_GT(scope.wasteBcm(), 0);
    EXPECT_EQ(scope.bcmByMaterial().value("rollover_gain"), 120);
    EXPECT_FALSE(scope.minutesByCategory().isEmpty());
    // One entry, although both pairs miss 09:00: the list names hours, not machines.
    EXPECT_EQ(scope.missingHours(), QList<Instant>{at(5, 9).toLocal()});
    EXPECT_GT(scope.dieselTotals().issuedL, 0);
}

// The report controller reads the same shift from the same mirror with the
// same clock: its board gives the scope's figures, and its report carries them.
TEST_F(ShiftBoardScope, TheReportControllersBoardGivesTheScopesFiguresForTheSameShift) {
    standardSites();
    signIn({grantAt("shift_supervisor")});
    shiftRows();
    auto& dash = make(true);
    const DashboardAggregate& scope = dash.aggregate();
    // Set after the scope has done its reading. The report controller then has to work from the
    // mirror, so no newer row can slip in between the two hosts.
    remote_->failReads = true;  // the mirror the scope read, and nothing more
    // Registry, scheduler and clock are the fixture's own, so settle() drives this controller too
    // and its now is the shell's.
    ShiftReportController c(std::make_shared<fakes::FakeReportSink>(),
                            {.registry = &registry_, .scheduler = &scheduler_, .clock = [this] { return shell_->now(); }});
    c.onInit();
    settle();
    c.step(1);  // on to the running shift, the one the scope shows
    settle();
    // The window has to match before any figure is compared, as figures of two different shifts
    // would differ for no useful reason.
    ASSERT_EQ(c.window(), dash.window());
    ASSERT_TRUE(c.shift());
    EXPECT_EQ(c.shift(), scope.shiftRow());
    EXPECT_EQ(c.board().previousShiftId(), dash.previousShiftId());
    expectSameFigures(c.board().aggregate(), scope);

    const std::optional<ShiftReport> r = c.report();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->actualBcm, scope.achievement().actual);
    EXPECT_EQ(r->planBcm, scope.achievement().plan);
    // Two missing plans would also be equal in the line above, so the plan's presence is checked
    // by itself.
    EXPECT_TRUE(r->planBcm) << "the day's plan was read";
    EXPECT_EQ(r->coalBcm, scope.coalBcm());
    EXPECT_EQ(r->wasteBcm, scope.wasteBcm());
    EXPECT_EQ(r->loads, scope.loads());
    EXPECT_EQ(r->missingHours, scope.missingHours());
    EXPECT_EQ(r->diesel, scope.dieselTotals());
    // Compares the number of hours only; the content of the hour summaries was compared through
    // the two aggregates.
    EXPECT_EQ(r->hours.size(), scope.hourSummaries().size());
    // onInit() was called by hand, so the closing call is made by hand too, while the fixture's
    // registry and scheduler are still alive.
    c.onClose();
}

}  // namespace
}  // namespace qrd::test::scope
