/*
 * Describes Site to the RecordAdapter base, as sites keyed by id, with one field renamed for the
 * backend.
 */
#include "brick/adapters/site_adapter.h"

namespace qrd::brick {

using Record = Site;

// isActive goes by the name active on the backend side, so a rename of the member must leave that
// string alone. chargeWholePitStops and updatedAt are marked notSent.
SiteAdapter::SiteAdapter()
    : RecordAdapter(QStringLiteral("Site"), QStringLiteral("sites"), QStringLiteral("id"),
                    BackendWrites::Sent,
                    {
                        QRD_FIELD(id),
                        QRD_FIELD(orgId),
                        QRD_FIELD(code),
                        QRD_FIELD(name),
                        QRD_FIELD(timezone),
                        QRD_FIELD(dayStartHour),
                        QRD_FIELD(shiftHours),
                        QRD_FIELD(isActive).backend(QStringLiteral("active")),
                        QRD_FIELD(chargeWholePitStops).notSent(),
                        QRD_FIELD(planCoalUnit),
                        QRD_FIELD(planRecovery),
                        QRD_FIELD(updatedAt).notSent(),
                    }) {}

}  // namespace qrd::brick
