/*
 * Gives UserSite a concrete adapter type with a fixed mapping.
 */
#pragma once
#include "app/records/user_site.h"
#include "brick/record_adapter.h"

namespace qrd::brick {

class UserSiteAdapter final : public RecordAdapter<UserSite> {
public:
    UserSiteAdapter();
};

}  // namespace qrd::brick
