/*
 * Edits a duty assignment by copy, and finds a machine's duty by joining its live row to the duty
 * list.
 */
#include "app/records/machine_shift_duty.h"

namespace qrd {

MachineShiftDuty MachineShiftDuty::copyWith(const Changes& c) const {
    MachineShiftDuty d = *this;
    if (c.dutyId) d.dutyId = *c.dutyId;
    if (c.endDate) d.endDate = c.endDate;
    if (c.endReason) d.endReason = c.endReason;
    // Placed last so that clearEnd overrides an endDate or endReason given alongside it.
    if (c.clearEnd) {
        d.endDate = std::nullopt;
        d.endReason = std::nullopt;
    }
    d.primaryKey = std::nullopt;
    return d;
}

std::optional<Duty> dutyOf(const QList<MachineShiftDuty>& rows, const QList<Duty>& duties,
                           const QString& machineId, const QString& shiftId) {
    for (const auto& r : rows) {
        if (r.machineId != machineId || r.shiftId != shiftId || !r.isLive()) continue;
        for (const auto& d : duties) {
            if (d.id == r.dutyId) return d;
        }
        // The first live row decides: when its dutyId is unknown, later rows are not tried.
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace qrd
