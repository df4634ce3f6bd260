/*
 * Maps Org records to the orgs table, keyed by id.
 */
#include "brick/adapters/org_adapter.h"

namespace qrd::brick {

using Record = Org;

// NeverSent makes organisations read-only here, so updatedAt needs no mark.
OrgAdapter::OrgAdapter()
    : RecordAdapter(QStringLiteral("Org"), QStringLiteral("orgs"), QStringLiteral("id"),
                    BackendWrites::NeverSent,
                    {
                        QRD_FIELD(id),
                        QRD_FIELD(code),
                        QRD_FIELD(name),
                        QRD_FIELD(updatedAt),
                    }) {}

}  // namespace qrd::brick
