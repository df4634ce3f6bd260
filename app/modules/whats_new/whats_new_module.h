#pragma once
// The what's-new feature: its page hosted over the shell's destinations.
#include "app/modules/app_modules.h"

namespace qrd::whats_new {

// Hosts the what's-new page (ShellPage::whatsNew) with its binding.
void install(AppModules& modules);

}  // namespace qrd::whats_new
