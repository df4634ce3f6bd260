/*
 * Maps MachineShiftHours records to v_machine_shift_hours, keyed by id. The records are read only:
 * NeverSent keeps every field from the backend.
 */
#include "brick/adapters/machine_shift_hours_adapter.h"

namespace qrd::brick {

using Record = MachineShiftHours;

// hoursWorked is mapped as a field beside opening and closing, not worked out here. openingKnown
// and closingKnown are carried as well, so a reader should look at them before relying on the
// readings.
MachineShiftHoursAdapter::MachineShiftHoursAdapter()
    : RecordAdapter(QStringLiteral("MachineShiftHours"), QStringLiteral("v_machine_shift_hours"), QStringLiteral("id"),
                    BackendWrites::NeverSent,
                    {
                        QRD_FIELD(id),
                        QRD_FIELD(shiftId),
                        QRD_FIELD(siteId),
                        QRD_FIELD(machineId),
                        QRD_FIELD(shiftDate),
                        QRD_FIELD(shiftStartsAt),
                        QRD_FIELD(shiftType),
                        QRD_FIELD(opening),
                        QRD_FIELD(closing),
                        QRD_FIELD(hoursWorked),
                        QRD_FIELD(meterBreak),
                        QRD_FIELD(closed),
                        QRD_FIELD(spansPrior),
                        QRD_FIELD(openingKnown),
                        QRD_FIELD(closingKnown),
                        QRD_FIELD(openingSource),
                        QRD_FIELD(closingSource),
                        QRD_FIELD(openingReadAt),
                        QRD_FIELD(closingReadAt),
                    }) {}

}  // namespace qrd::brick
