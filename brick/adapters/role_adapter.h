/*
 * Gives RoleDef a concrete adapter type with a fixed mapping.
 */
#pragma once
#include "app/records/role.h"
#include "brick/record_adapter.h"

namespace qrd::brick {

class RoleDefAdapter final : public RecordAdapter<RoleDef> {
public:
    RoleDefAdapter();
};

}  // namespace qrd::brick
