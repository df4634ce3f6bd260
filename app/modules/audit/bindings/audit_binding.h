#pragma once
// Registers the audit page's controller for the rest of the run the first
// time the page or an audit notification asks for it. One already
// registered is kept and nothing is built again.
#include "app/core/reactive/registry.h"
#include "app/modules/audit/controllers/audit_controller.h"

namespace qrd {

class AuditBinding final : public PageBinding {
public:
    // The controller's seams; its registry is always the scope's.
    explicit AuditBinding(AuditSeams seams = {}) : seams_(std::move(seams)) {}
    void dependencies(BindingScope& scope) override;

private:
    AuditSeams seams_;
};

}  // namespace qrd
