// The shift status machine: each status's label, its one move forward, the
// right that changes a shift in it, and the sentence for any other move.
#include "app/modules/shifts/shift_moves.h"

#include <gtest/gtest.h>

namespace qrd::shifts {
namespace {

// The right belongs to the status a shift is leaving, not the one it enters: sending an
// in-progress shift for approval takes shift.open, while approving the pending one takes
// logsheet.approve. Closed ends the chain, so its next status is nullopt, yet it still has a
// right.
TEST(ShiftMoves, EachStatusHasItsLabelItsOneMoveAndItsRight) {
    struct Case {
        ShiftStatus status;
        const char* label;
        std::optional<ShiftStatus> next;
        const char* right;
    };
    const Case cases[] = {
        {ShiftStatus::open, "Open", ShiftStatus::in_progress, "shift.open"},
        {ShiftStatus::in_progress, "In progress", ShiftStatus::pending_approval, "shift.open"},
        {ShiftStatus::pending_approval, "Pending approval", ShiftStatus::approved, "logsheet.approve"},
        {ShiftStatus::approved, "Approved", ShiftStatus::closed, "logsheet.approve"},
        {ShiftStatus::closed, "Closed", std::nullopt, "logsheet.approve"},
    };
    for (const Case& k : cases) {
        // EXPECT failures don't stop the loop, so the trace tells which status a failure belongs
        // to.
        SCOPED_TRACE(k.label);
        EXPECT_EQ(statusLabel(k.status), k.label);
        EXPECT_EQ(nextStatus(k.status), k.next);
        EXPECT_EQ(rightFor(k.status), k.right);
    }
}

TEST(ShiftMoves, AnyOtherMoveNamesTheOneTheShiftHas) {
    struct Case {
        ShiftStatus from;
        ShiftStatus to;
        // nullopt means the move is allowed; otherwise this is the whole sentence expected.
        std::optional<QString> refusal;
    };
    // Refusals cover a skip (open to approved), a step back (pending approval to in progress) and
    // staying put (open to open).
    const Case cases[] = {
        {ShiftStatus::open, ShiftStatus::in_progress, std::nullopt},
        {ShiftStatus::open, ShiftStatus::approved, "That shift can only move to In progress."},
        {ShiftStatus::open, ShiftStatus::open, "That shift can only move to In progress."},
        {ShiftStatus::pending_approval, ShiftStatus::in_progress, "That shift can only move to Approved."},
        {ShiftStatus::approved, ShiftStatus::closed, std::nullopt},
        {ShiftStatus::closed, ShiftStatus::open, "A closed shift does not move on."},
        {ShiftStatus::closed, ShiftStatus::closed, "A closed shift does not move on."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(statusLabel(k.from).toStdString() + " to " + statusLabel(k.to).toStdString());
        EXPECT_EQ(refusedMove(k.from, k.to), k.refusal);
    }
}

TEST(ShiftMoves, AMoveStampsOnlyItsOwnInstantInUtcAndLeavesUpdatedAtToTheServer) {
    Shift shift;
    shift.id = QStringLiteral("sh-1");
    shift.status = ShiftStatus::pending_approval;
    shift.openedAt = Instant::utc(2026, 3, 4, 16);
    // Earlier than openedAt, so a move that wrongly rewrites or clears closedAt shows up.
    shift.closedAt = Instant::utc(2026, 3, 1, 8);
    shift.updatedAt = Instant::utc(2026, 3, 5, 6);
    // Local time on purpose: the stamp has to be converted to UTC, not just copied.
    const Instant now = Instant::local(2026, 3, 5, 10, 40);

    const Shift approved = moved(shift, ShiftStatus::approved, now);
    EXPECT_EQ(approved.status, ShiftStatus::approved);
    EXPECT_EQ(approved.approvedAt, now.toUtc());
    EXPECT_TRUE(approved.approvedAt->isUtc());
    EXPECT_EQ(approved.closedAt, shift.closedAt);
    EXPECT_EQ(approved.openedAt, shift.openedAt);
    // The input had a value here, so the move must clear it.
    EXPECT_EQ(approved.updatedAt, std::nullopt);

    // One minute later, so the closing stamp (10:41 local) can't be mistaken for the approval
    // stamp (10:40), which must survive.
    const Shift closed = moved(approved, ShiftStatus::closed, now.addSecs(60));
    EXPECT_EQ(closed.closedAt, now.addSecs(60).toUtc());
    EXPECT_EQ(closed.approvedAt, approved.approvedAt);

    // refusedMove turns this step back down, but here only the stamps matter: entering in_progress
    // sets neither approvedAt, still empty, nor closedAt.
    const Shift started = moved(shift, ShiftStatus::in_progress, now);
    EXPECT_EQ(started.approvedAt, shift.approvedAt);
    EXPECT_EQ(started.closedAt, shift.closedAt);
}

}  // namespace
}  // namespace qrd::shifts
