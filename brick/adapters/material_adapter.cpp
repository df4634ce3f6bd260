/*
 * Maps Material records to the materials table, keyed by id, with writes sent to the backend.
 */
#include "brick/adapters/material_adapter.h"

namespace qrd::brick {

using Record = Material;

// There is no endDate here, so active is the field that can take a material out of use. createdAt
// and updatedAt are unmarked and sent.
MaterialAdapter::MaterialAdapter()
    : RecordAdapter(QStringLiteral("Material"), QStringLiteral("materials"), QStringLiteral("id"),
                    BackendWrites::Sent,
                    {
                        QRD_FIELD(id),
                        QRD_FIELD(orgId),
                        QRD_FIELD(siteId),
                        QRD_FIELD(name),
                        QRD_FIELD(description),
                        QRD_FIELD(kind),
                        QRD_FIELD(defaultFactor),
                        QRD_FIELD(active),
                        QRD_FIELD(sortOrder),
                        QRD_FIELD(createdAt),
                        QRD_FIELD(updatedAt),
                    }) {}

}  // namespace qrd::brick
