#pragma once
// The materials feature: the organisation's material list, hosted over the
// shell's destinations and reached from Settings.
#include "app/modules/app_modules.h"

namespace qrd::materials {

// Hosts the materials page (ShellPage::materials) with its binding.
void install(AppModules& modules);

}  // namespace qrd::materials
