/*
 * Fills the shell's update slots with callbacks that ask the update service each time they run, so
 * the options hold no snapshot of its state.
 */
#include "app/modules/shell/views/shell_update_slots.h"

#include "app/components/shell/update_gate.h"
#include "app/components/shell/update_strip.h"
#include "app/data/services/update_service.h"

namespace qrd {

ShellViewOptions withUpdates(ShellViewOptions options, UpdateService& service) {
    // The callbacks copy this pointer and use it long after this call has returned.
    UpdateService* s = &service;
    options.gate = [s](QWidget* frame) -> QWidget* { return new UpdateGate(frame, s->port()); };
    options.updateStrip = [s](bool compact) -> QWidget* { return new UpdateStrip(compact, s->port()); };
    options.updateWaiting = [s] { return s->ready(); };
    options.updateWaitingChanged = s->ready.signal();
    return options;
}

ShellViewOptions withUpdates(ShellViewOptions options, Registry& registry) {
    if (auto* service = registry.tryFind<UpdateService>()) return withUpdates(std::move(options), *service);
    return options;
}

}  // namespace qrd
