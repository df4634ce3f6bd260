/*
 * Maps DieselMovement records to the diesel_movements table, keyed by id. Records are sent to the
 * backend, apart from the fields held back one by one in the list.
 */
#include "brick/adapters/diesel_movement_adapter.h"

namespace qrd::brick {

using Record = DieselMovement;

// createdAt and updatedAt are marked notSent(), while issuedAt and capturedAt go with the record.
// The list sets no rule between kind, toMachineId and toTankId, so a check that they agree has to
// be made elsewhere.
DieselMovementAdapter::DieselMovementAdapter()
    : RecordAdapter(QStringLiteral("DieselMovement"), QStringLiteral("diesel_movements"), QStringLiteral("id"),
                    BackendWrites::Sent,
                    {
                        QRD_FIELD(id),
                        QRD_FIELD(orgId),
                        QRD_FIELD(siteId),
                        QRD_FIELD(shiftId),
                        QRD_FIELD(sheetId),
                        QRD_FIELD(kind),
                        QRD_FIELD(toMachineId),
                        QRD_FIELD(toTankId),
                        QRD_FIELD(supplier),
                        QRD_FIELD(meterBefore),
                        QRD_FIELD(meterAfter),
                        QRD_FIELD(litres),
                        QRD_FIELD(machineReading),
                        QRD_FIELD(driverName),
                        QRD_FIELD(driverCoyNo),
                        QRD_FIELD(workType),
                        QRD_FIELD(issuedAt),
                        QRD_FIELD(capturedBy),
                        QRD_FIELD(capturedAt),
                        QRD_FIELD(deviceId),
                        QRD_FIELD(endDate),
                        QRD_FIELD(endReason),
                        QRD_FIELD(createdAt).notSent(),
                        QRD_FIELD(updatedAt).notSent(),
                    }) {}

}  // namespace qrd::brick
