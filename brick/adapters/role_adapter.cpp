/*
 * Describes RoleDef to the RecordAdapter base, as roles, in NeverSent mode.
 */
#include "brick/adapters/role_adapter.h"

namespace qrd::brick {

using Record = RoleDef;

// The key is code, not id: the field list has no id, so code must stay in it.
RoleDefAdapter::RoleDefAdapter()
    : RecordAdapter(QStringLiteral("RoleDef"), QStringLiteral("roles"), QStringLiteral("code"),
                    BackendWrites::NeverSent,
                    {
                        QRD_FIELD(code),
                        QRD_FIELD(name),
                        QRD_FIELD(description),
                        QRD_FIELD(scope),
                        QRD_FIELD(rank),
                    }) {}

}  // namespace qrd::brick
