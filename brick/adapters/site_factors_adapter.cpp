/*
 * Describes SiteFactors to the RecordAdapter base, as site_factors keyed by id, using two
 * different field markers.
 */
#include "brick/adapters/site_factors_adapter.h"

namespace qrd::brick {

using Record = SiteFactors;

// productiveHours is notSent, while scheduledHours, fatigueHours and otherLossHours beside it are
// unmarked. updatedAt is mirrorOnly, a separate marker from notSent, so do not swap one for the
// other. The remaining 16 fields follow Sent.
SiteFactorsAdapter::SiteFactorsAdapter()
    : RecordAdapter(QStringLiteral("SiteFactors"), QStringLiteral("site_factors"), QStringLiteral("id"),
                    BackendWrites::Sent,
                    {
                        QRD_FIELD(id),
                        QRD_FIELD(orgId),
                        QRD_FIELD(siteId),
                        QRD_FIELD(period),
                        QRD_FIELD(bcmPerHour),
                        QRD_FIELD(scheduledHours),
                        QRD_FIELD(fatigueHours),
                        QRD_FIELD(otherLossHours),
                        QRD_FIELD(productiveHours).notSent(),
                        QRD_FIELD(coalDensity),
                        QRD_FIELD(rehandlePct),
                        QRD_FIELD(blastGainPct),
                        QRD_FIELD(notes),
                        QRD_FIELD(source),
                        QRD_FIELD(updatedAt).mirrorOnly(),
                        QRD_FIELD(effectiveFrom),
                        QRD_FIELD(endDate),
                        QRD_FIELD(endReason),
                    }) {}

}  // namespace qrd::brick
