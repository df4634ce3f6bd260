/*
 * Declares the adapter for AppUser records; its constructor supplies the mapping.
 */
#pragma once
#include "app/records/app_user.h"
#include "brick/record_adapter.h"

namespace qrd::brick {

class AppUserAdapter final : public RecordAdapter<AppUser> {
public:
    AppUserAdapter();
};

}  // namespace qrd::brick
