#pragma once
// The sign-in feature: "/auth/sign-in", "/auth/forgot-password", "/auth/otp"
// and "/auth/change-password" with their bindings. The registry must hold an
// AuthActions and an AuthNavigator by the time one of them opens.
#include "app/modules/app_modules.h"

namespace qrd {
class WindowPort;
}

namespace qrd::auth {

// `window`: the window the pages' caption buttons drive (none: no buttons).
void install(AppModules& modules, WindowPort* window = nullptr);

}  // namespace qrd::auth
