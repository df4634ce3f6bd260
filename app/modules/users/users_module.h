#pragma once
// The people feature: the people list and the person page hosted over the
// shell's destinations, both with the binding that registers their one
// controller, and the invite page with its own.
#include "app/modules/app_modules.h"

namespace qrd::users {

// Hosts the people page (ShellPage::users) and the person page
// (ShellPage::userDetail), each with a UsersBinding, and the invite page
// (ShellPage::invite) with an InviteBinding.
void install(AppModules& modules);

}  // namespace qrd::users
