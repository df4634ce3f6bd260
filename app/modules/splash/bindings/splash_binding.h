#pragma once
// Registers what "/splash" needs: the launch intro (once, for the whole run)
// and a fresh SplashController built from the ports of the moment.
#include <functional>

#include "app/core/reactive/registry.h"
#include "app/modules/splash/controllers/splash_controller.h"

namespace qrd {

class SplashBinding final : public PageBinding {
public:
    explicit SplashBinding(std::function<SplashPorts()> ports) : ports_(std::move(ports)) {}
    void dependencies(BindingScope& scope) override;

private:
    std::function<SplashPorts()> ports_;
};

}  // namespace qrd
