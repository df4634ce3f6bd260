/*
 * Gives UserRoleGrant a concrete adapter type over the shared RecordAdapter behaviour.
 */
#pragma once
#include "app/records/user_role.h"
#include "brick/record_adapter.h"

namespace qrd::brick {

class UserRoleGrantAdapter final : public RecordAdapter<UserRoleGrant> {
public:
    UserRoleGrantAdapter();
};

}  // namespace qrd::brick
