/*
 * Puts the meter round's page on its route. Each time the page is built, the binding supplies the
 * controller for the route's argument, and the view is made around it with a callback that hands
 * the done flag back as the route's result.
 */
#include "app/modules/close_meters/close_meters_module.h"

#include "app/core/route_names.h"
#include "app/modules/close_meters/bindings/close_meters_binding.h"
#include "app/modules/close_meters/views/close_meters_view.h"
#include "app/modules/shell/controllers/shell_controller.h"

namespace qrd::close_meters {

void install(AppModules& modules, WindowPort* window) {
    CloseMetersSeams seams;
    if (modules.clock) {
        seams.now = [clock = modules.clock] {
            // A clock value that does not convert falls back to the system time, and either way
            // the controller gets UTC.
            return Instant::fromQDateTime(clock()).value_or(Instant::currentUtc()).toUtc();
        };
    }
    modules.routes.add(Routes::closeMeters, [seams, window](const RouteContext& c) -> QWidget* {
        CloseMetersController& controller = CloseMetersBinding(seams).bind(c.scope(), c.arguments());
        PageResult close = c.closer();
        return new CloseMetersView(controller,
                                   {.onClose = [close](bool done) {
                                        if (close) close(QVariant(done));
                                    },
                                    .shell = c.scope().registry().tryFind<ShellController>(),
                                    .window = window});
    });
}

}  // namespace qrd::close_meters
