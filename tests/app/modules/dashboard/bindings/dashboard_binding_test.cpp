// The dashboard's binding: one scope controller for the run, on the shell's
// clock, kept while the page comes and goes and replaced when the shell (and
// so the clock) is another.
#include "app/modules/dashboard/bindings/dashboard_binding.h"

#include "tests/app/modules/dashboard/controllers/dashboard_scope_fixture.h"

namespace qrd::test::scope {
namespace {

class DashboardBindingTest : public ScopeFixture {};

TEST_F(DashboardBindingTest, OneControllerLivesOnTheShellsClockUntilTheClockIsAnother) {
    DashboardBinding binding;
    {
        BindingScope page(registry_);
        binding.dependencies(page);
        page.close();
    }
    auto* first = registry_.tryFind<DashboardScopeController>();
    ASSERT_TRUE(first) << "kept when the page closes";
    EXPECT_EQ(first->clockSource(), &shell_->now);
    EXPECT_EQ(registry_.lifetimeOf<DashboardScopeController>(), Lifetime::permanent);

    BindingScope again(registry_);
    binding.dependencies(again);
    EXPECT_EQ(registry_.tryFind<DashboardScopeController>(), first) << "the same controller on a second visit";

    // A new shell brings a new clock: the controller is built anew on it.
    registry_.remove<ShellController>({}, true);
    ShellPorts ports;
    ports.scheduler = &scheduler_;
    ports.clock = [] { return local(5, 11, 0); };
    ports.tickClock = false;
    shell_ = &registry_.put<ShellController>(std::make_unique<ShellController>(ports));
    BindingScope third(registry_);
    binding.dependencies(third);
    auto* replaced = registry_.tryFind<DashboardScopeController>();
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->clockSource(), &shell_->now);
    EXPECT_EQ(replaced->hourNow().microsSinceEpoch(), at(5, 11).microsSinceEpoch());
}

}  // namespace
}  // namespace qrd::test::scope
