// The controller's daily-report and meter-record members over the mirror.
#include <gtest/gtest.h>

#include "app/modules/machine_hours/controllers/machine_hours_controller_fixture.h"
#include "app/modules/machine_hours/views/machine_hours_daily_report.h"

namespace qrd {
namespace {

using namespace mh_controller_test;

// Five back-to-back shifts of one site, so a test can name the exact shift it expects. They are
// plain members, and gtest builds a new fixture for each test, so the status change made in
// withShifts() does not carry into the next one.
class MhRecordMembersTest : public MachineHoursControllerTest {
protected:
    // North Pit's 3 and 4 March (both kinds) and the running day shift of 5 March.
    Shift d3 = shiftRow(kNorth, QDate(2025, 3, 3), ShiftKind::day);
    Shift n3 = shiftRow(kNorth, QDate(2025, 3, 3), ShiftKind::night);
    Shift d4 = shiftRow(kNorth, QDate(2025, 3, 4), ShiftKind::day);
    Shift n4 = shiftRow(kNorth, QDate(2025, 3, 4), ShiftKind::night);
    Shift d5 = shiftRow(kNorth, QDate(2025, 3, 5), ShiftKind::day);

    // Sites and shifts are stored before make() and mirror() run, and a test that needs machines
    // stores them before calling this. The status of d5 has to be set before the list is built,
    // because the list takes a copy of it.
    std::unique_ptr<MachineHoursController> withShifts() {
        both(QList<Site>{siteRow(kNorth, "NPIT")});
        d5.status = ShiftStatus::in_progress;
        both(QList<Shift>{d3, n3, d4, n4, d5});
        auto mh = make();
        mh->mirror();
        return mh;
    }
};

TEST_F(MhRecordMembersTest, TheReportStepsByStartWhateverTheKindAndNeverOntoARunningShift) {
    auto mh = withShifts();
    // The last ended shift: the night of 4 March; the day shift after it runs.
    ASSERT_EQ(mh->sheetShift()->id, n4.id);
    // Nothing has been picked yet, so the shown kind and date are those of the shift on display.
    EXPECT_EQ(mh->sheetShownKind(), ShiftKind::night);
    EXPECT_EQ(mh->sheetShownDate(), QDate(2025, 3, 4));
    // The day shift of 5 March comes next by start, but it is in progress and has no finished
    // report to step onto.
    EXPECT_FALSE(mh->canStepSheet(1));
    ASSERT_TRUE(mh->canStepSheet(-1));
    // Going back runs n4, d4, n3, d3, so one step changes the kind, and from d4 to n3 the date as
    // well. Each step also writes the anchor and the sheet kind it lands on.
    mh->stepSheet(-1);
    EXPECT_EQ(mh->sheetShift()->id, d4.id);
    EXPECT_EQ(mh->anchor(), QDate(2025, 3, 4));
    EXPECT_EQ(mh->sheetKind(), ShiftKind::day);
    mh->stepSheet(-1);
    EXPECT_EQ(mh->sheetShift()->id, n3.id);
    EXPECT_EQ(mh->anchor(), QDate(2025, 3, 3));
    mh->stepSheet(-1);
    EXPECT_EQ(mh->sheetShift()->id, d3.id);
    EXPECT_FALSE(mh->canStepSheet(-1));  // the first shift
    // Stepping past the first shift changes nothing, so a caller that skips canStepSheet() does no
    // harm here.
    mh->stepSheet(-1);
    EXPECT_EQ(mh->sheetShift()->id, d3.id);
    EXPECT_TRUE(mh->canStepSheet(1));
    mh->stepSheet(1);
    EXPECT_EQ(mh->sheetShift()->id, n3.id);
}

TEST_F(MhRecordMembersTest, PickingAKindOrADateFillsTheOtherFromTheShownShift) {
    auto mh = withShifts();
    // Only the kind is picked; the date comes from the night of 4 March shown until now, which
    // gives the day shift of 4 March.
    mh->pickSheetKind(ShiftKind::day);
    EXPECT_EQ(mh->anchor(), QDate(2025, 3, 4));
    EXPECT_EQ(mh->sheetShift()->id, d4.id);

    // A second controller is needed because the first already holds a picked kind, and this half
    // starts from no pick at all.
    auto other = withShifts();
    other->pickSheetDate(QDate(2025, 3, 3));
    EXPECT_EQ(other->sheetKind(), ShiftKind::night);  // the kind of the shift shown before
    EXPECT_EQ(other->sheetShift()->id, n3.id);
    // No night shift on 2 March: none, and the sentence says so.
    other->pickSheetDate(QDate(2025, 3, 2));
    // The night kind from the earlier pick still holds, so the sheet is empty while the shown date
    // and kind remain available for the sentence.
    EXPECT_FALSE(other->sheet().has_value());
    EXPECT_EQ(mhNoSheetText(other->sheetShownDate(), other->sheetShownKind()),
              "No night shift on Sun 2 Mar 2025 at this pit.");
}

TEST_F(MhRecordMembersTest, ASiteWithoutShiftsCannotStep) {
    both(QList<Site>{siteRow(kNorth, "NPIT")});
    auto mh = make();
    mh->mirror();
    EXPECT_FALSE(mh->canStepSheet(-1));
    EXPECT_FALSE(mh->canStepSheet(1));
    EXPECT_FALSE(mh->sheet().has_value());
    // With no shifts at all the sentence names neither date nor kind, unlike the one for a single
    // missing shift.
    EXPECT_EQ(mhNoSheetText(mh->sheetShownDate(), mh->sheetShownKind()), "This pit has no shifts on record yet.");
}

TEST_F(MhRecordMembersTest, RowsFollowCompletenessInShiftThenFleetOrder) {
    both(QList<Machine>{machineRow("ex2", kNorth, MachineClass::excavator), machineRow("ex10", kNorth, MachineClass::excavator),
                        machineRow("ad1", kNorth, MachineClass::adt)});
    auto mh = withShifts();
    // Thirty hours is more than one shift can hold, which puts this row among the flagged ones
    // although it has a figure.
    MachineShiftHours wild = hoursRow(d4, "ad1", 30);
    MachineShiftHours open = hoursRow(d4, "ex2", 0);
    // The 0 passed above would count as a figure, so it is cleared; without figure and closing the
    // row is a hole.
    open.hoursWorked.reset();
    open.closed = false;
    open.closing.reset();
    // The night row stands first and AD1 last, so the order expected below has to come from rows()
    // and not from this list.
    mh->hours = QList<MachineShiftHours>{hoursRow(n4, "ex2", 11), hoursRow(d4, "ex10", 9), open, wild};
    mh->period = MhPeriod::week;
    mh->anchor = QDate(2025, 3, 4);
    // Fields 2 and 3 of the shift id, counted from 0 between the bars, are its date and kind, as
    // in "2025-03-04|day".
    const auto fleetOrder = [&] {
        QStringList out;
        for (const auto& r : mh->rows()) out << mh->fleetNo(r.machineId) + "@" + r.shiftId.section('|', 2, 3);
        return out;
    };
    // Day comes before night, and within a shift fleet numbers sort as text, so EX10 precedes EX2.
    EXPECT_EQ(fleetOrder(), (QStringList{"AD1@2025-03-04|day", "EX10@2025-03-04|day", "EX2@2025-03-04|day",
                                         "EX2@2025-03-04|night"}));
    // The three filters split the four rows without overlap: two whole, one flagged, one hole.
    mh->completeness = Completeness::whole;
    EXPECT_EQ(fleetOrder(), (QStringList{"EX10@2025-03-04|day", "EX2@2025-03-04|night"}));
    mh->completeness = Completeness::flagged;
    EXPECT_EQ(fleetOrder(), (QStringList{"AD1@2025-03-04|day"}));
    mh->completeness = Completeness::holes;
    EXPECT_EQ(fleetOrder(), (QStringList{"EX2@2025-03-04|day"}));
    // The count ignores the filter, which leaves one row here, and EX2 counts once despite its two
    // rows.
    EXPECT_EQ(mh->metersMachines(), 3);
}

TEST_F(MhRecordMembersTest, ANotClosedRowBecomesAHoleWhenTheShellsHourReachesTheShiftsEnd) {
    both(QList<Machine>{machineRow("ex1", kNorth, MachineClass::excavator)});
    auto mh = withShifts();
    mh->period = MhPeriod::day;
    mh->anchor = QDate(2025, 3, 5);
    MachineShiftHours open = hoursRow(d5, "ex1", 0);
    open.hoursWorked.reset();
    open.closing.reset();
    open.closed = false;
    mh->hours = QList<MachineShiftHours>{open};
    // While the shift runs, a missing closing is expected, so it is tagged as running and not
    // listed as a hole.
    EXPECT_TRUE(mh->holesIn(d5).isEmpty());
    ASSERT_EQ(mh->coverage().size(), 1);
    EXPECT_TRUE(mh->coverage()[0].running);
    EXPECT_EQ(mh->closingCell(open).tag, "running");

    // Only the clock moves. The stored status of d5 stays in_progress and the controller is the
    // same one, so the change below comes from the hour alone.
    shell_->hourNow = L(2025, 3, 5, 18);
    const auto holes = mh->holesIn(d5);
    ASSERT_EQ(holes.size(), 1);
    EXPECT_EQ(holes[0].kind, HoleKind::notClosed);
    EXPECT_FALSE(mh->coverage()[0].running);
    EXPECT_EQ(mh->coverage()[0].holes, 1);
    EXPECT_EQ(mh->holes().size(), 1);
    // Once the shift is over the note takes the place of the running tag.
    EXPECT_FALSE(mh->closingCell(open).tag.has_value());
    EXPECT_EQ(mh->noteOf(open), "no closing yet");
}

TEST_F(MhRecordMembersTest, RefusalsFollowTheSignedInRightsAtTheHolesSite) {
    both(QList<Machine>{machineRow("ex1", kNorth, MachineClass::excavator)});
    auto mh = withShifts();
    // The hole is put together by hand, so its shift status can change without touching the stored
    // d4.
    MeterHole hole;
    hole.kind = HoleKind::notClosed;
    hole.shift = d4;
    hole.shift.status = ShiftStatus::in_progress;
    hole.machine = machineRow("ex1", kNorth, MachineClass::excavator);
    // Nobody signed in: no capture right, no approve right.
    EXPECT_FALSE(mh->canApproveAt(kNorth));
    EXPECT_EQ(mh->whyNoRepair(hole), "You do not capture at this site, so this can only be reported.");
    // The controller was built before this sign-in, so its answers must follow the present rights.
    // Capture alone is enough while the shift is in progress.
    signIn({}, SitePermissions{{kNorth, {"logsheet.capture"}}});
    EXPECT_TRUE(mh->canRepair(hole));
    EXPECT_TRUE(mh->canSettle(hole.shift));
    // The same user is now refused for the shift's state and not for a missing right, hence the
    // different sentence.
    hole.shift.status = ShiftStatus::pending_approval;
    EXPECT_EQ(mh->whyNoRepair(hole), "Sent up for approval, so only an approver can add a reading.");
    // The first sign-in's service is taken out of the registry before another user with both
    // rights signs in.
    Registry::instance().remove<AuthService>({}, true);
    signIn({}, SitePermissions{{kNorth, {"logsheet.capture", "logsheet.approve"}}});
    EXPECT_TRUE(mh->canApproveAt(kNorth));
    EXPECT_TRUE(mh->canRepair(hole));
}

}  // namespace
}  // namespace qrd
