/*
 * Runs ShellBinding against a registry filled with fake ports, then reads the controller it
 * registers. What the ports hold has to be visible in the controller, and a port that is not
 * registered has to count as absent. The controller lives as long as the binding scope.
 */
#include "app/modules/shell/bindings/shell_binding.h"

#include <gtest/gtest.h>
#include <memory>

#include "fakes/fake_shell_ports.h"

namespace qrd {
namespace {

TEST(ShellBinding, BuildsTheControllerOnFirstUseFromThePortsInTheRegistry) {
    Registry registry;
    registry.put<PermissionSource>(std::make_unique<test::FakePermissions>(QSet<QString>{"site.read"}));
    auto& sync = static_cast<test::FakeSyncStatus&>(
        registry.put<SyncStatusSource>(std::make_unique<test::FakeSyncStatus>()));
    // Set through the reference because the registry already owns the fake. Idle with four writes
    // waiting has to show as pending, not as synced.
    sync.pending_ = 4;
    sync.state_ = sync::SyncState::idle;
    auto& prefs = static_cast<MemoryPreferences&>(registry.put<Preferences>(std::make_unique<MemoryPreferences>()));
    // Stored before the controller is first found, as the site is restored when it is built.
    prefs.setString("shell.site", QStringLiteral("SPIT"));
    {
        BindingScope scope(registry, QStringLiteral("/"));
        ShellBinding(false).dependencies(scope);
        ShellBinding(false).dependencies(scope);  // safe to run again
        ShellController& shell = registry.find<ShellController>();
        EXPECT_EQ(shell.destinationCount(), 5);
        EXPECT_EQ(shell.syncState(), shell::SyncState::pending);
        EXPECT_EQ(shell.pendingWrites(), 4);
        EXPECT_EQ(shell.filter().site().code, QStringLiteral("SPIT"));
        EXPECT_FALSE(shell.clockTicks());
        scope.close();
    }
    EXPECT_FALSE(registry.isRegistered<ShellController>());  // gone with the shell route
}

TEST(ShellBinding, MissingPortsAreAbsent) {
    Registry registry;
    BindingScope scope(registry);
    ShellBinding(std::nullopt).dependencies(scope);
    ShellController& shell = registry.find<ShellController>();
    // With no permission source nothing is visible, and with no sync source the state reads
    // synced.
    EXPECT_EQ(shell.destinationCount(), 0);
    EXPECT_EQ(shell.syncState(), shell::SyncState::synced);
    EXPECT_FALSE(shell.clockTicks());  // no repository yet
}

}  // namespace
}  // namespace qrd
