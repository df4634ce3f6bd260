/*
 * Describes SiteBreak to the RecordAdapter base, as site_breaks keyed by id.
 */
#include "brick/adapters/site_break_adapter.h"

namespace qrd::brick {

using Record = SiteBreak;

// endDate and endReason have no marker here, unlike the same names in
// ProductionTransactionAdapter, so they follow Sent together with the other eight fields.
SiteBreakAdapter::SiteBreakAdapter()
    : RecordAdapter(QStringLiteral("SiteBreak"), QStringLiteral("site_breaks"), QStringLiteral("id"),
                    BackendWrites::Sent,
                    {
                        QRD_FIELD(id),
                        QRD_FIELD(orgId),
                        QRD_FIELD(siteId),
                        QRD_FIELD(startMinute),
                        QRD_FIELD(minutes),
                        QRD_FIELD(days),
                        QRD_FIELD(endDate),
                        QRD_FIELD(endReason),
                        QRD_FIELD(createdAt),
                        QRD_FIELD(updatedAt),
                    }) {}

}  // namespace qrd::brick
