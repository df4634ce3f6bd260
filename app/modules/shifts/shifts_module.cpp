#include "app/modules/shifts/shifts_module.h"

#include "app/data/services/auth_service.h"
#include "app/modules/shifts/bindings/shifts_binding.h"
#include "app/modules/shifts/controllers/shifts_controller.h"
#include "app/modules/shifts/views/shift_editor_view.h"

namespace qrd::shifts {

void install(AppModules& modules) {
    // The editor finds the controller whose `editing` the shifts page has
    // just set: the binding registers one only when none is registered.
    modules.shell.host(
        ShellPage::shiftEditor,
        [](Registry& registry, QWidget* parent) {
            return new ShiftEditorView(registry.find<ShiftsController>(), registry.tryFind<AuthService>(), parent);
        },
        std::make_shared<ShiftsBinding>());
}

}  // namespace qrd::shifts
