#pragma once
// Registers the shell's controller lazily, built the first time the shell
// page looks it up. Its ports come from the registry under their own types
// (PermissionSource, SyncStatusSource, Preferences, MessageSink); a port
// that is not registered is simply absent.
#include <functional>
#include <optional>

#include "app/core/reactive/registry.h"
#include "app/modules/shell/controllers/shell_controller.h"

namespace qrd {

class ShellBinding final : public PageBinding {
public:
    // `tickClock` as ShellPorts::tickClock; `repositoryConfigured` tells
    // whether the repository exists (none: it does not).
    // `clock` as ShellPorts::clock.
    explicit ShellBinding(std::optional<bool> tickClock = std::nullopt,
                          std::function<bool()> repositoryConfigured = {}, LocalClock clock = {});
    void dependencies(BindingScope& scope) override;

    // The ports as the registry holds them now.
    static ShellPorts portsFrom(Registry& registry);

private:
    std::optional<bool> tickClock_;
    std::function<bool()> repositoryConfigured_;
    LocalClock clock_;
};

}  // namespace qrd
