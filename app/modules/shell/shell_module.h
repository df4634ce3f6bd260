#pragma once
// The shell feature: the page of "/" with its binding. The program hands in
// what the frame takes from its services, asked each time the page is built.
#include <functional>

#include "app/modules/app_modules.h"
#include "app/modules/shell/views/shell_view.h"

namespace qrd::shell {

struct ShellInstall {
    std::function<ShellViewOptions()> options;  // none: the defaults
    std::function<bool()> repositoryConfigured;  // as ShellBinding takes it
};

// Fills "/" with the shell. The shell shows the pages installed into the
// catalogue its registry holds (the program's modules.shell).
void install(AppModules& modules, ShellInstall setup);

}  // namespace qrd::shell
