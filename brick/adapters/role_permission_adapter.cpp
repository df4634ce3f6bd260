/*
 * Describes RolePermission to the RecordAdapter base, as role_permissions.
 */
#include "brick/adapters/role_permission_adapter.h"

namespace qrd::brick {

using Record = RolePermission;

// Each record pairs one roleCode with one permissionCode, yet the key is the separate id.
RolePermissionAdapter::RolePermissionAdapter()
    : RecordAdapter(QStringLiteral("RolePermission"), QStringLiteral("role_permissions"), QStringLiteral("id"),
                    BackendWrites::NeverSent,
                    {
                        QRD_FIELD(id),
                        QRD_FIELD(roleCode),
                        QRD_FIELD(permissionCode),
                    }) {}

}  // namespace qrd::brick
