#pragma once
#include "app/data/models/user_role.h"
#include "brick/record_adapter.h"

namespace qrd::brick {

class UserRoleGrantAdapter final : public RecordAdapter<UserRoleGrant> {
public:
    UserRoleGrantAdapter();
};

}  // namespace qrd::brick
