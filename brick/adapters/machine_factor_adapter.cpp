/*
 * Maps MachineFactor records to the machine_factors table, keyed by id, with writes sent to the
 * backend.
 */
#include "brick/adapters/machine_factor_adapter.h"

namespace qrd::brick {

using Record = MachineFactor;

// Besides the row times, createdBy and updatedBy are notSent(), so who made a change is not part
// of the write. effectiveFrom and effectiveTo are sent separately from endDate, so both ways of
// closing a factor reach the backend.
MachineFactorAdapter::MachineFactorAdapter()
    : RecordAdapter(QStringLiteral("MachineFactor"), QStringLiteral("machine_factors"), QStringLiteral("id"),
                    BackendWrites::Sent,
                    {
                        QRD_FIELD(id),
                        QRD_FIELD(orgId),
                        QRD_FIELD(machineId),
                        QRD_FIELD(materialId),
                        QRD_FIELD(materialKind),
                        QRD_FIELD(basis),
                        QRD_FIELD(factor),
                        QRD_FIELD(notes),
                        QRD_FIELD(effectiveFrom),
                        QRD_FIELD(effectiveTo),
                        QRD_FIELD(endDate),
                        QRD_FIELD(endReason),
                        QRD_FIELD(createdAt).notSent(),
                        QRD_FIELD(updatedAt).notSent(),
                        QRD_FIELD(createdBy).notSent(),
                        QRD_FIELD(updatedBy).notSent(),
                    }) {}

}  // namespace qrd::brick
