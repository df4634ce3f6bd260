#pragma once
// Registers the tracker page's controllers the first time the Plan or the
// Tracker destination asks for them. They stay registered while the shell
// shows other destinations, so unsaved plan drafts survive a trip elsewhere
// (the shell's "… kept on the Tracker" snackbar promises it); a registration
// that already stands is kept and nothing is built again.
#include "app/core/reactive/registry.h"

namespace qrd {

class TrackerBinding final : public PageBinding {
public:
    void dependencies(BindingScope& scope) override;
};

}  // namespace qrd
