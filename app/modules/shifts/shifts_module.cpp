#include "app/modules/shifts/shifts_module.h"

#include "app/modules/shifts/bindings/shifts_binding.h"

namespace qrd::shifts {

void install(AppModules& modules) {
    // The shift editor is hosted with a ShiftsBinding once its page exists;
    // until then nothing is registered before a page needs it.
    (void)modules;
}

}  // namespace qrd::shifts
