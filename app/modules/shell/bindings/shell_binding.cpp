/*
 * Registers a page-lifetime factory for the shell controller. The ports are looked up when the
 * factory runs, not when it is registered, so a service registered in between is still found.
 */
#include "app/modules/shell/bindings/shell_binding.h"

namespace qrd {

ShellBinding::ShellBinding(std::optional<bool> tickClock, std::function<bool()> repositoryConfigured,
                           LocalClock clock)
    : tickClock_(tickClock), repositoryConfigured_(std::move(repositoryConfigured)), clock_(std::move(clock)) {}

ShellPorts ShellBinding::portsFrom(Registry& registry) {
    ShellPorts ports;
    ports.permissions = registry.tryFind<PermissionSource>();
    ports.sync = registry.tryFind<SyncStatusSource>();
    ports.preferences = registry.tryFind<Preferences>();
    ports.messages = registry.tryFind<MessageSink>();
    return ports;
}

void ShellBinding::dependencies(BindingScope& scope) {
    // The factory copies the binding's settings and does not refer back to the binding. The
    // registry is held by pointer and must still exist when the factory runs.
    Registry* registry = &scope.registry();
    scope.lazyPut<ShellController>(
        [registry, tick = tickClock_, configured = repositoryConfigured_, clock = clock_] {
            ShellPorts ports = portsFrom(*registry);
            ports.tickClock = tick;
            ports.repositoryConfigured = configured;
            ports.clock = clock;
            return std::make_unique<ShellController>(std::move(ports));
        },
        Lifetime::page);
}

}  // namespace qrd
