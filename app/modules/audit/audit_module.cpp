/*
 * Puts the audit page on the shell's destination: the binding carries the modules' clock to the
 * controller, and the view looks that controller up when it is built.
 */
#include "app/modules/audit/audit_module.h"

#include "app/modules/audit/bindings/audit_binding.h"
#include "app/modules/audit/controllers/audit_controller.h"
#include "app/modules/audit/views/audit_view.h"

namespace qrd::audit {

void install(AppModules& modules) {
    AuditSeams seams;
    seams.clock = modules.clock;
    modules.shell.destination(
        NavId::auditTrail,
        [](Registry& registry, QWidget* parent) { return new AuditView(registry.find<AuditController>(), parent); },
        std::make_shared<AuditBinding>(seams));
}

}  // namespace qrd::audit
