/*
 * Gives RolePermission a concrete adapter type; the constructor is its only own member.
 */
#pragma once
#include "app/records/role_permission.h"
#include "brick/record_adapter.h"

namespace qrd::brick {

class RolePermissionAdapter final : public RecordAdapter<RolePermission> {
public:
    RolePermissionAdapter();
};

}  // namespace qrd::brick
