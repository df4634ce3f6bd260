#pragma once
// How a shift moves along its status machine: open, in progress, pending
// approval, approved, closed. Administration moves a shift one step forward
// at a time and never back; each status names the right that changes a
// shift in it (and moves it on).
#include <QString>
#include <optional>

#include "app/core/instant.h"
#include "app/records/enums.h"
#include "app/records/shift.h"

namespace qrd::shifts {

inline const QString kShiftOpen = QStringLiteral("shift.open");
inline const QString kApprove = QStringLiteral("logsheet.approve");

// The status as the shifts page names it: "Open", "In progress",
// "Pending approval", "Approved", "Closed".
QString statusLabel(ShiftStatus status);

// The one status a shift in `status` may move to; none for a closed shift.
std::optional<ShiftStatus> nextStatus(ShiftStatus status);

// The right that changes a shift in `status`, and so moves it on: shift.open
// while it is open or in progress, logsheet.approve once it is sent up.
const QString& rightFor(ShiftStatus status);

// Why a shift in `from` cannot move to `to`, as the page shows it; none when
// `to` is its one next step.
std::optional<QString> refusedMove(ShiftStatus from, ShiftStatus to);

// The shift moved to `to` at `now`: approvedAt stamped when it is approved,
// closedAt when it is closed, every other field carried over except
// updatedAt, which the server stamps.
Shift moved(const Shift& shift, ShiftStatus to, const Instant& now);

}  // namespace qrd::shifts
