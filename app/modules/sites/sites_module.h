#pragma once
// The site administration feature's install line: the site pages the shell
// hosts (the list, the editor, the factors page, the detail page), with the
// binding that registers their controllers.
#include "app/modules/app_modules.h"

namespace qrd::sites {

void install(AppModules& modules);

}  // namespace qrd::sites
