// The capture gate and the close-out gates of the logsheet rules.
#include <gtest/gtest.h>

#include "app/modules/logsheet/logsheet_rules.h"
#include "support/fixed_tz.h"

namespace qrd {
namespace {

using namespace logsheet_rules;

// 3 June 2026 is a Wednesday.
Instant L(int d, int h, int mi = 0) { return Instant::local(2026, 6, d, h, mi); }

// Each test gets a fresh fixture, so tz_ is in place before the test body runs and goes after it.
// L() builds instants from local wall-clock time, which is why the case tables and clear() call it
// while a test is running and not at namespace scope. An hour such as 06:00 would otherwise depend
// on the machine's own zone.
class LogsheetGatesTest : public ::testing::Test {
protected:
    test::FixedTz tz_{"Africa/Johannesburg"};
};

TEST_F(LogsheetGatesTest, CaptureBlockForCapturersAndApprovers) {
    // Guards the weekday names used in the comments below: Qt counts Monday as 1, so 3 is
    // Wednesday.
    ASSERT_EQ(QDate(2026, 6, 3).dayOfWeek(), 3);
    const ShiftSpec spec;                // production days start at 06:00
    const Instant hourNow = L(3, 3);     // 03:00 Wednesday: today's production day began Tuesday 06:00
    using S = std::optional<ShiftStatus>;
    using B = std::optional<CaptureBlock>;
    // An empty optional means capture is allowed. This is the gate's answer, not
    // ShiftStatus::open, which is an input in the same rows.
    const B open = std::nullopt;
    struct Case {
        const char* name;
        Instant hour;
        S status;
        bool holdsCapture;
        B capturer;  // without the approve right
        B approver;
    };
    // Rows with two reasons to block fix which one is reported. An hour not yet reached wins over
    // an approved shift, approved wins over a missing capture right, the missing right wins over a
    // shift awaiting approval, and awaiting approval wins over too old. The approve right lifts
    // the last two blocks but does not replace the capture right.
    const Case cases[] = {
        {"the next hour", L(3, 4), ShiftStatus::open, true, CaptureBlock::notReached, CaptureBlock::notReached},
        {"the next hour of a signed shift", L(3, 4), ShiftStatus::approved, true, CaptureBlock::notReached,
         CaptureBlock::notReached},
        {"the current hour", L(3, 3), ShiftStatus::in_progress, true, open, open},
        {"no shift record yet", L(3, 3), std::nullopt, true, open, open},
        {"approved", L(3, 3), ShiftStatus::approved, true, CaptureBlock::locked, CaptureBlock::locked},
        {"closed", L(3, 3), ShiftStatus::closed, true, CaptureBlock::locked, CaptureBlock::locked},
        {"awaiting approval", L(3, 3), ShiftStatus::pending_approval, true, CaptureBlock::locked, open},
        {"without the capture right", L(3, 3), ShiftStatus::open, false, CaptureBlock::noPermission,
         CaptureBlock::noPermission},
        {"approved, without the capture right", L(3, 3), ShiftStatus::approved, false, CaptureBlock::locked,
         CaptureBlock::locked},
        {"awaiting approval, without the capture right", L(3, 3), ShiftStatus::pending_approval, false,
         CaptureBlock::noPermission, CaptureBlock::noPermission},
        {"the start of yesterday's production day", L(1, 6), ShiftStatus::open, true, open, open},
        {"the hour before it", L(1, 5), ShiftStatus::open, true, CaptureBlock::tooOld, open},
        {"a week ago", L(1, 5).addSecs(-6 * 86400), ShiftStatus::open, true, CaptureBlock::tooOld, open},
        {"too old and awaiting approval", L(1, 5), ShiftStatus::pending_approval, true, CaptureBlock::locked, open},
    };
    // Both kinds of user go through both forms of the gate, so a change to the order of checks in
    // one form but not the other fails here by row name.
    for (const auto& c : cases) {
        EXPECT_EQ(captureBlock(false, c.holdsCapture, c.hour, hourNow, spec, c.status), c.capturer) << c.name;
        EXPECT_EQ(captureBlock(true, c.holdsCapture, c.hour, hourNow, spec, c.status), c.approver) << c.name;
        // The same gate with the oldest open hour worked out beforehand.
        const Instant oldest = oldestOpenHour(hourNow, spec);
        EXPECT_EQ(captureBlockFrom(false, c.holdsCapture, c.hour, hourNow, oldest, c.status), c.capturer) << c.name;
        EXPECT_EQ(captureBlockFrom(true, c.holdsCapture, c.hour, hourNow, oldest, c.status), c.approver) << c.name;
    }
    // Worked through: at 03:00 on Wednesday the 3rd the production day is still Tuesday's, the one
    // before it began on Monday the 1st at 06:00, and that hour is the oldest a capturer may fill.
    // The 05:00 row above falls one hour short.
    EXPECT_EQ(oldestOpenHour(hourNow, spec), L(1, 6));
    // At 06:00 the production day turns over and Monday goes out of reach.
    EXPECT_EQ(captureBlock(false, true, L(1, 23), L(3, 6), spec, ShiftStatus::open), CaptureBlock::tooOld);
    // The bound is inclusive: with Wednesday's production day just begun, Tuesday 06:00 is exactly
    // the oldest hour and still takes a capture.
    EXPECT_EQ(captureBlock(false, true, L(2, 6), L(3, 6), spec, ShiftStatus::open), open);
}

TEST_F(LogsheetGatesTest, TooOldFollowsTheProductionDayAcrossAClockChange) {
    // Laid over the fixture's zone for this test; as a local it is destroyed before tz_, so the
    // two unwind in reverse order.
    test::FixedTz berlin("Europe/Berlin");  // clocks go forward on 29 March 2026
    const ShiftSpec spec;
    const Instant hourNow = Instant::local(2026, 3, 30, 3);  // production day: 29 March 06:00
    // The production day from 28 March 06:00 to 29 March 06:00 lasts 23 hours. Stepping back a
    // flat 24 hours from its end would land on 05:00 and let the next case through, so the day
    // before has to be found by calendar date and not by seconds.
    EXPECT_EQ(captureBlock(false, true, Instant::local(2026, 3, 28, 6), hourNow, spec, ShiftStatus::open), std::nullopt);
    EXPECT_EQ(captureBlock(false, true, Instant::local(2026, 3, 28, 5), hourNow, spec, ShiftStatus::open),
              CaptureBlock::tooOld);
}

// A capturer with every right in the last hour of a shift that ends at 18:00.
ShiftGateInputs clear() {
    // The baseline that blocks nothing for a capturer: each gate case changes a field or two of
    // it, so the expected sentence can come only from that change. 17:00 is the first minute at
    // which an 18:00 shift can be closed out, so moving `now` earlier brings in the running block.
    return {.holdsCapture = true,
            .holdsShiftOpen = true,
            .canApprove = false,
            .status = ShiftStatus::in_progress,
            .hasShift = true,
            .now = L(3, 17),
            .shiftEnd = L(3, 18),
            .hoursOwed = 0,
            .closingsOwed = 0,
            .online = true};
}

// Both times follow from the shiftEnd in clear(): 18:00 is the end and 17:00 one hour before it.
// Change them together.
const QString kRunning = "The shift runs until 18:00. It can be closed out from 17:00.";

TEST_F(LogsheetGatesTest, CloseOutOpensInTheLastHour) {
    EXPECT_EQ(closeOutOpensAt(L(3, 18)), L(3, 17));
    // The early window is half open: 16:59 is outside, 17:00 and 17:59 are inside, and 18:00 is
    // outside again because the shift is then over and closing out is no longer early.
    EXPECT_FALSE(inEarlyCloseOut(L(3, 16, 59), L(3, 18)));
    EXPECT_TRUE(inEarlyCloseOut(L(3, 17), L(3, 18)));
    EXPECT_TRUE(inEarlyCloseOut(L(3, 17, 59), L(3, 18)));
    EXPECT_FALSE(inEarlyCloseOut(L(3, 18), L(3, 18)));
    // The sentence is built even though clear() stands at 17:00, when the shift can already be
    // closed out; whether it applies is decided by the gates, not here.
    EXPECT_EQ(logsheet_rules::detail::runningSentence(clear()), kRunning);
}

// `change` edits a fresh copy of clear(), and an empty `block` means the step is allowed. The
// phase is stated separately because it does not always follow from the block.
struct GateCase {
    const char* name;
    std::function<void(ShiftGateInputs&)> change;
    std::optional<QString> block;
    CloseOutPhase phase;
};

// The flag picks the sending or the approving gate and is also handed to the phase, so both
// answers are about the same step. canApprove is set before the case's change runs, which leaves a
// case free to override it.
void runGateCases(const std::vector<GateCase>& cases, bool approver) {
    for (const auto& c : cases) {
        ShiftGateInputs in = clear();
        in.canApprove = approver;
        c.change(in);
        EXPECT_EQ(approver ? approveBlockFor(in) : submitBlockFor(in), c.block) << c.name;
        EXPECT_EQ(closeOutPhaseFor(in, approver), c.phase) << c.name << " " << enumText(c.phase).toStdString();
    }
}

// The combined cases fix the order of the sentences: the running shift comes before owed hours,
// owed hours before closing readings, and closing readings before the connection. A clerk is thus
// told first about the work that can be done offline.
TEST_F(LogsheetGatesTest, SendingForApprovalStepByStep) {
    const std::vector<GateCase> cases = {
        {"ready", [](auto&) {}, std::nullopt, CloseOutPhase::ready},
        {"no capture right", [](auto& in) { in.holdsCapture = false; },
         "Sending a shift for approval needs logsheet.capture at this site.", CloseOutPhase::blocked},
        {"no capture right, awaiting approval",
         [](auto& in) {
             // Here the two answers differ: the block names the missing right, while the phase
             // still reports that the shift awaits approval.
             in.holdsCapture = false;
             in.status = ShiftStatus::pending_approval;
         },
         "Sending a shift for approval needs logsheet.capture at this site.", CloseOutPhase::awaitingApproval},
        {"no shift.open", [](auto& in) { in.holdsShiftOpen = false; },
         "Sending a shift for approval needs shift.open at this site.", CloseOutPhase::blocked},
        {"awaiting approval", [](auto& in) { in.status = ShiftStatus::pending_approval; },
         "This shift is already awaiting approval.", CloseOutPhase::awaitingApproval},
        {"approved", [](auto& in) { in.status = ShiftStatus::approved; }, "This shift is already approved.",
         CloseOutPhase::approved},
        {"closed", [](auto& in) { in.status = ShiftStatus::closed; }, "This shift is closed.", CloseOutPhase::closed},
        {"no shift record",
         [](auto& in) {
             // A shift without a record has no status either, so both fields are cleared together.
             // It has no phase of its own and reads as blocked.
             in.hasShift = false;
             in.status = std::nullopt;
         },
         "Nothing has been captured into this shift.", CloseOutPhase::blocked},
        {"an hour earlier", [](auto& in) { in.now = L(3, 16); }, kRunning, CloseOutPhase::running},
        {"running with hours owed",
         [](auto& in) {
             in.now = L(3, 16);
             in.hoursOwed = 2;
         },
         kRunning, CloseOutPhase::running},
        {"one hour owed", [](auto& in) { in.hoursOwed = 1; }, "1 hour has neither a record nor a reason.",
         CloseOutPhase::hoursOwed},
        {"three hours owed", [](auto& in) { in.hoursOwed = 3; }, "3 hours have neither a record nor a reason.",
         CloseOutPhase::hoursOwed},
        {"hours owed before closings",
         [](auto& in) {
             in.hoursOwed = 1;
             in.closingsOwed = 2;
         },
         "1 hour has neither a record nor a reason.", CloseOutPhase::hoursOwed},
        {"one closing", [](auto& in) { in.closingsOwed = 1; }, "1 machine still needs a closing hour reading.",
         CloseOutPhase::closingsOnly},
        {"two closings", [](auto& in) { in.closingsOwed = 2; }, "2 machines still need a closing hour reading.",
         CloseOutPhase::closingsOnly},
        {"closings offline",
         [](auto& in) {
             in.closingsOwed = 2;
             in.online = false;
         },
         "2 machines still need a closing hour reading.", CloseOutPhase::closingsOnly},
        {"offline", [](auto& in) { in.online = false; },
         "Sending for approval needs a connection. Try again when this device is back online.",
         CloseOutPhase::offline},
        {"after the shift's end", [](auto& in) { in.now = L(3, 20); }, std::nullopt, CloseOutPhase::ready},
    };
    runGateCases(cases, false);
}

// Approving differs from sending in two ways: a shift awaiting approval is ready instead of
// blocked, and neither the capture right nor shift.open is asked for. The checks on time, hours,
// closings and connection stay the same.
TEST_F(LogsheetGatesTest, ApprovingStepByStep) {
    const std::vector<GateCase> cases = {
        {"ready", [](auto&) {}, std::nullopt, CloseOutPhase::ready},
        {"awaiting approval is no block", [](auto& in) { in.status = ShiftStatus::pending_approval; }, std::nullopt,
         CloseOutPhase::ready},
        {"without the capture right or shift.open",
         [](auto& in) {
             in.holdsCapture = false;
             in.holdsShiftOpen = false;
         },
         std::nullopt, CloseOutPhase::ready},
        {"approved", [](auto& in) { in.status = ShiftStatus::approved; }, "This shift is already approved.",
         CloseOutPhase::approved},
        {"closed", [](auto& in) { in.status = ShiftStatus::closed; }, "This shift is closed.", CloseOutPhase::closed},
        {"no shift record",
         [](auto& in) {
             in.hasShift = false;
             in.status = std::nullopt;
         },
         "Nothing has been captured into this shift.", CloseOutPhase::blocked},
        {"an hour earlier, awaiting approval",
         [](auto& in) {
             // Being sent for approval does not lift the time limit: at 16:00 the approver still
             // gets the running sentence.
             in.now = L(3, 16);
             in.status = ShiftStatus::pending_approval;
         },
         kRunning, CloseOutPhase::running},
        {"two hours owed", [](auto& in) { in.hoursOwed = 2; }, "2 hours have neither a record nor a reason.",
         CloseOutPhase::hoursOwed},
        {"one closing", [](auto& in) { in.closingsOwed = 1; }, "1 machine still needs a closing hour reading.",
         CloseOutPhase::closingsOnly},
        {"offline", [](auto& in) { in.online = false; },
         "Approving needs a connection. Try again when this device is back online.", CloseOutPhase::offline},
    };
    runGateCases(cases, true);

    // Without the approve right in the inputs, approving is refused first.
    ShiftGateInputs in = clear();
    // clear() leaves canApprove false. The `true` passed to closeOutPhaseFor only says which step
    // is asked about; the right itself is read from the inputs.
    EXPECT_EQ(approveBlockFor(in), "Approving a shift needs logsheet.approve at this site.");
    EXPECT_EQ(closeOutPhaseFor(in, true), CloseOutPhase::blocked);
}

TEST_F(LogsheetGatesTest, OnlyClosingsRemain) {
    ShiftGateInputs in = clear();
    in.canApprove = true;
    // With nothing owed the answer is no: the question is whether closings are outstanding and are
    // the sole thing outstanding.
    EXPECT_FALSE(onlyClosingsRemainToSubmitFor(in));
    EXPECT_FALSE(onlyClosingsRemainToApproveFor(in));
    in.closingsOwed = 2;
    in.online = false;  // the connection does not count here
    EXPECT_TRUE(onlyClosingsRemainToSubmitFor(in));
    EXPECT_TRUE(onlyClosingsRemainToApproveFor(in));
    // Two closings are still owed, but one open hour beside them is enough to turn both answers to
    // no.
    in.hoursOwed = 1;
    EXPECT_FALSE(onlyClosingsRemainToSubmitFor(in));
    EXPECT_FALSE(onlyClosingsRemainToApproveFor(in));
    in.hoursOwed = 0;
    in.holdsShiftOpen = false;  // the approver may still send; a capturer without it may not
    in.canApprove = false;
    EXPECT_FALSE(onlyClosingsRemainToSubmitFor(in));
    in.canApprove = true;
    EXPECT_TRUE(onlyClosingsRemainToSubmitFor(in));
}

TEST_F(LogsheetGatesTest, PhaseTextsFollowTheDeclarationOrder) {
    const QStringList names{"running", "hoursOwed", "closingsOnly", "ready", "offline",
                            "awaitingApproval", "approved", "closed", "blocked"};
    // The cast ties each name to its position, 0 being running and 8 blocked, so moving or
    // inserting a phase shifts the texts and fails here. The loop runs over the names, so a new
    // phase needs its name added at the same place.
    for (int i = 0; i < names.size(); ++i) {
        EXPECT_EQ(enumText(static_cast<CloseOutPhase>(i)), "CloseOutPhase." + names[i]);
    }
}

}  // namespace
}  // namespace qrd
