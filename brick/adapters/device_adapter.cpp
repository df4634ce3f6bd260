/*
 * Maps Device records to the devices table, keyed by id, as a table whose records are never sent
 * to the backend.
 */
#include "brick/adapters/device_adapter.h"

namespace qrd::brick {

using Record = Device;

// NeverSent covers the whole record, which is why updatedAt needs no notSent() here, and revokedAt
// is likewise only read.
DeviceAdapter::DeviceAdapter()
    : RecordAdapter(QStringLiteral("Device"), QStringLiteral("devices"), QStringLiteral("id"),
                    BackendWrites::NeverSent,
                    {
                        QRD_FIELD(id),
                        QRD_FIELD(userId),
                        QRD_FIELD(deviceUuid),
                        QRD_FIELD(platform),
                        QRD_FIELD(name),
                        QRD_FIELD(model),
                        QRD_FIELD(manufacturer),
                        QRD_FIELD(osVersion),
                        QRD_FIELD(appVersion),
                        QRD_FIELD(lastSeenAt),
                        QRD_FIELD(revokedAt),
                        QRD_FIELD(updatedAt),
                    }) {}

}  // namespace qrd::brick
