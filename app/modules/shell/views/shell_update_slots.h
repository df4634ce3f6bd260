#pragma once
// The shell's update slots filled from the update service: the gate that
// blocks the frame while a mandatory version is missing, the strip under the
// title bar while an update is ready, and the rail's "update ready" badge,
// which follows the service.
//
//   auto* view = new ShellView(shell, withUpdates({.window = &port}, updates));
#include "app/modules/shell/views/shell_view.h"

namespace qrd {

class UpdateService;

// `options` with gate, updateStrip, updateWaiting and updateWaitingChanged
// taken from `service`, which must outlive the view.
ShellViewOptions withUpdates(ShellViewOptions options, UpdateService& service);
// The same with the update service `registry` holds; `options` unchanged
// when none is registered (no gate, no strip, no badge).
ShellViewOptions withUpdates(ShellViewOptions options, Registry& registry);

}  // namespace qrd
