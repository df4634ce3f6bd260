/*
 * Maps MachineShiftDuty records to the machine_shift_duties table and sends them to the backend
 * with no field held back.
 */
#include "brick/adapters/machine_shift_duty_adapter.h"

namespace qrd::brick {

using Record = MachineShiftDuty;

// Each record has its own id as key, so nothing here keeps a machine to one duty in a shift.
MachineShiftDutyAdapter::MachineShiftDutyAdapter()
    : RecordAdapter(QStringLiteral("MachineShiftDuty"), QStringLiteral("machine_shift_duties"), QStringLiteral("id"),
                    BackendWrites::Sent,
                    {
                        QRD_FIELD(id),
                        QRD_FIELD(orgId),
                        QRD_FIELD(siteId),
                        QRD_FIELD(shiftId),
                        QRD_FIELD(machineId),
                        QRD_FIELD(dutyId),
                        QRD_FIELD(endDate),
                        QRD_FIELD(endReason),
                        QRD_FIELD(createdAt),
                        QRD_FIELD(updatedAt),
                    }) {}

}  // namespace qrd::brick
