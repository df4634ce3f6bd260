#pragma once
// Steps of the program's start that do not need a window.
#include <QString>
#include <functional>

#include "app/core/env.h"

namespace qrd {

// Prepares the updater runtime when the build has an update feed: `init`
// loads and starts it. A failure is logged as "velopack unavailable: " with
// its text and the start goes on; without a feed nothing happens.
// Returns whether the runtime is up.
bool prepareUpdater(const EnvValues& env, const std::function<void()>& init);

// The runtime this program ships with on this platform; throws when there is
// none.
void initUpdaterRuntime();

}  // namespace qrd
