/*
 * Maps MachineMeterReading records to the machine_meter_readings table, keyed by id, with writes
 * sent to the backend apart from the row times.
 */
#include "brick/adapters/machine_meter_reading_adapter.h"

namespace qrd::brick {

using Record = MachineMeterReading;

// A correction can point at the reading it replaces through supersedes, with its reason, and both
// are sent. Unlike Downtime, the list has no endDate or endReason, so a reading cannot be ended
// through this mapping. readAt and capturedAt are separate times, and both go out.
MachineMeterReadingAdapter::MachineMeterReadingAdapter()
    : RecordAdapter(QStringLiteral("MachineMeterReading"), QStringLiteral("machine_meter_readings"), QStringLiteral("id"),
                    BackendWrites::Sent,
                    {
                        QRD_FIELD(id),
                        QRD_FIELD(orgId),
                        QRD_FIELD(siteId),
                        QRD_FIELD(shiftId),
                        QRD_FIELD(machineId),
                        QRD_FIELD(kind),
                        QRD_FIELD(reading),
                        QRD_FIELD(source),
                        QRD_FIELD(meterBreak),
                        QRD_FIELD(priorMeterHours),
                        QRD_FIELD(bcmFactor),
                        QRD_FIELD(supersedes),
                        QRD_FIELD(reason),
                        QRD_FIELD(operatorId),
                        QRD_FIELD(service),
                        QRD_FIELD(readAt),
                        QRD_FIELD(capturedBy),
                        QRD_FIELD(capturedAt),
                        QRD_FIELD(deviceId),
                        QRD_FIELD(createdAt).notSent(),
                        QRD_FIELD(updatedAt).notSent(),
                    }) {}

}  // namespace qrd::brick
