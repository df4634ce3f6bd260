#pragma once
// Registers the performance board's controller for the rest of the run the
// first time the page asks for it, so leaving the page or presenting it full
// screen keeps the choices and the figures. One already registered is kept
// and nothing is built again.
#include "app/core/reactive/registry.h"
#include "app/modules/performance/controllers/performance_controller.h"

namespace qrd {

class PerformanceBinding final : public PageBinding {
public:
    // The controller's seams; its registry is always the scope's.
    explicit PerformanceBinding(PerformanceSeams seams = {}) : seams_(std::move(seams)) {}
    void dependencies(BindingScope& scope) override;

private:
    PerformanceSeams seams_;
};

}  // namespace qrd
