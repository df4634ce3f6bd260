/*
 * Registers the launch intro only when it is missing, so later visits reuse it, and falls back to
 * empty ports when no ports function is set.
 */
#include "app/modules/splash/bindings/splash_binding.h"

#include "app/core/launch_intro.h"

namespace qrd {

void SplashBinding::dependencies(BindingScope& scope) {
    if (!scope.registry().isRegistered<LaunchIntro>())
        scope.registry().put<LaunchIntro>(std::make_unique<LaunchIntro>(), Lifetime::permanent);
    scope.put<SplashController>(std::make_unique<SplashController>(ports_ ? ports_() : SplashPorts{}),
                                Lifetime::page);
}

}  // namespace qrd
