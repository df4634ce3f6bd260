/*
 * Registers one page factory under two shell destinations, so Plan and Tracker build the same kind
 * of view.
 */
#include "app/modules/tracker/tracker_module.h"

#include "app/modules/shell/controllers/shell_controller.h"
#include "app/modules/tracker/bindings/tracker_binding.h"
#include "app/modules/tracker/controllers/tracker_controller.h"
#include "app/modules/tracker/views/tracker_view.h"

namespace qrd::tracker {

void install(AppModules& modules) {
    // Both destinations share this one binding object; a make_shared per destination would give
    // each its own.
    auto binding = std::make_shared<TrackerBinding>();
    const auto page = [](Registry& registry, QWidget* parent) {
        return new TrackerView(registry.find<TrackerController>(), registry.tryFind<ShellController>(), parent);
    };
    modules.shell.destination(NavId::plan, page, binding);
    modules.shell.destination(NavId::tracker, page, binding);
}

}  // namespace qrd::tracker
