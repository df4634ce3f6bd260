/*
 * Describes UserRoleGrant to the RecordAdapter base, as user_roles, in NeverSent mode.
 */
#include "brick/adapters/user_role_adapter.h"

namespace qrd::brick {

using Record = UserRoleGrant;

// The record type and the stored name differ, so both strings are spelled out here.
UserRoleGrantAdapter::UserRoleGrantAdapter()
    : RecordAdapter(QStringLiteral("UserRoleGrant"), QStringLiteral("user_roles"), QStringLiteral("id"),
                    BackendWrites::NeverSent,
                    {
                        QRD_FIELD(id),
                        QRD_FIELD(userId),
                        QRD_FIELD(roleCode),
                        QRD_FIELD(siteId),
                        QRD_FIELD(grantedAt),
                    }) {}

}  // namespace qrd::brick
