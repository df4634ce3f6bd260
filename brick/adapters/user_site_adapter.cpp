/*
 * Describes UserSite to the RecordAdapter base, as user_sites, in NeverSent mode.
 */
#include "brick/adapters/user_site_adapter.h"

namespace qrd::brick {

using Record = UserSite;

// The key is id, not the pair of userId and siteId; crew and isPrimary belong to that pairing.
UserSiteAdapter::UserSiteAdapter()
    : RecordAdapter(QStringLiteral("UserSite"), QStringLiteral("user_sites"), QStringLiteral("id"),
                    BackendWrites::NeverSent,
                    {
                        QRD_FIELD(id),
                        QRD_FIELD(userId),
                        QRD_FIELD(siteId),
                        QRD_FIELD(crew),
                        QRD_FIELD(isPrimary),
                        QRD_FIELD(createdAt),
                        QRD_FIELD(updatedAt),
                    }) {}

}  // namespace qrd::brick
