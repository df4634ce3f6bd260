/*
 * Maps MachineLastReading records to v_machine_last_reading, which is read and never written to
 * the backend.
 */
#include "brick/adapters/machine_last_reading_adapter.h"

namespace qrd::brick {

using Record = MachineLastReading;

// The key is machineId, as the record has no id of its own, so there is one record per machine.
MachineLastReadingAdapter::MachineLastReadingAdapter()
    : RecordAdapter(QStringLiteral("MachineLastReading"), QStringLiteral("v_machine_last_reading"), QStringLiteral("machineId"),
                    BackendWrites::NeverSent,
                    {
                        QRD_FIELD(machineId),
                        QRD_FIELD(siteId),
                        QRD_FIELD(reading),
                        QRD_FIELD(readAt),
                        QRD_FIELD(capturedBy),
                    }) {}

}  // namespace qrd::brick
