/*
 * Holds the one-way chain of shift statuses as free functions without shared state. nextStatus
 * defines the order; refusedMove tests a wanted status against it and words the refusal with
 * statusLabel, and moved makes the changed copy. moved does not test the step itself, so
 * refusedMove has to be asked first.
 */
#include "app/modules/shifts/shift_moves.h"

namespace qrd::shifts {

QString statusLabel(ShiftStatus status) {
    switch (status) {
        case ShiftStatus::open: return QStringLiteral("Open");
        case ShiftStatus::in_progress: return QStringLiteral("In progress");
        case ShiftStatus::pending_approval: return QStringLiteral("Pending approval");
        case ShiftStatus::approved: return QStringLiteral("Approved");
        case ShiftStatus::closed: return QStringLiteral("Closed");
    }
    return {};
}

std::optional<ShiftStatus> nextStatus(ShiftStatus status) {
    switch (status) {
        case ShiftStatus::open: return ShiftStatus::in_progress;
        case ShiftStatus::in_progress: return ShiftStatus::pending_approval;
        case ShiftStatus::pending_approval: return ShiftStatus::approved;
        case ShiftStatus::approved: return ShiftStatus::closed;
        case ShiftStatus::closed: return std::nullopt;
    }
    return std::nullopt;
}

const QString& rightFor(ShiftStatus status) {
    return status == ShiftStatus::open || status == ShiftStatus::in_progress ? kShiftOpen : kApprove;
}

std::optional<QString> refusedMove(ShiftStatus from, ShiftStatus to) {
    const std::optional<ShiftStatus> next = nextStatus(from);
    if (!next) return QStringLiteral("A closed shift does not move on.");
    // Asking for approved from open gives "That shift can only move to In progress."
    if (*next != to) return QStringLiteral("That shift can only move to ") + statusLabel(*next) + QLatin1Char('.');
    return std::nullopt;
}

Shift moved(const Shift& shift, ShiftStatus to, const Instant& now) {
    // The caller's shift stays as it was. An approvedAt stamped earlier survives the step to
    // closed.
    Shift out = shift;
    out.status = to;
    if (to == ShiftStatus::approved) out.approvedAt = now.toUtc();
    if (to == ShiftStatus::closed) out.closedAt = now.toUtc();
    out.updatedAt = std::nullopt;
    return out;
}

}  // namespace qrd::shifts
