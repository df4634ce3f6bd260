#pragma once
// Registers the specimen's controller while its route is open.
#include "app/core/reactive/registry.h"
#include "app/modules/home/controllers/home_controller.h"

namespace qrd {

class HomeBinding final : public PageBinding {
public:
    void dependencies(BindingScope& scope) override {
        scope.lazyPut<HomeController>([] { return std::make_unique<HomeController>(); });
    }
};

}  // namespace qrd
