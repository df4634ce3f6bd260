/*
 * Checks what the reports destination puts in the registry and how long it stays there. The
 * fixture registers a ShellController on fakes, then a test opens a BindingScope, runs the
 * binding's dependencies() on it and looks the controllers up. Closing the scope plays the part of
 * leaving the destination, which shows what survives it. The remaining tests look at the clipboard
 * writers and file sinks the controllers are given.
 */
#include "app/modules/reports/bindings/reports_binding.h"

#include <gtest/gtest.h>

#include "app/modules/machine_hours/controllers/machine_hours_controller.h"
#include "app/modules/reports/controllers/diesel_report_controller.h"
#include "app/modules/reports/controllers/hourly_report_controller.h"
#include "app/modules/reports/controllers/shift_report_controller.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "fakes/fake_scheduler.h"
#include "fakes/fake_shell_ports.h"

namespace qrd::test {
namespace {

class ReportsBindingTest : public ::testing::Test {
protected:
    Registry registry_;
    FakeScheduler scheduler_;
    FakePermissions permissions_{{QStringLiteral("report.read"), QStringLiteral("site.read")}};

    void SetUp() override {
        ShellPorts ports;
        ports.permissions = &permissions_;
        ports.scheduler = &scheduler_;
        ports.clock = [] { return QDateTime(QDate(2026, 3, 5), QTime(10, 40)); };
        // With the ticking off and a fixed clock, the shell's time stands still during a test.
        ports.tickClock = false;
        registry_.put<ShellController>(std::make_unique<ShellController>(ports));
    }
    // The registry is declared first and so would be destroyed last, after the scheduler and
    // permissions that the shell points to. Clearing it here lets the controllers go while both
    // still exist.
    void TearDown() override { registry_.clear(); }
};

TEST_F(ReportsBindingTest, TheHourlyControllerIsBuiltOnceAndOutlivesTheDestination) {
    ReportsBinding binding;
    HourlyReportController* first = nullptr;
    {
        BindingScope scope(registry_);
        binding.dependencies(scope);
        // Asked before the first find(), so the lifetime is known from the registration itself.
        EXPECT_EQ(registry_.lifetimeOf<HourlyReportController>(), Lifetime::permanent);
        first = &registry_.find<HourlyReportController>();
        EXPECT_EQ(&registry_.find<HourlyReportController>(), first);
        scope.close();  // the destination is left
    }
    ASSERT_TRUE(registry_.isRegistered<HourlyReportController>());
    BindingScope again(registry_);
    // Running the binding a second time must leave the existing registration alone; replacing it
    // would give a new address below and lose whatever state the page had.
    binding.dependencies(again);  // and opened again
    EXPECT_EQ(&registry_.find<HourlyReportController>(), first);
}

TEST_F(ReportsBindingTest, NothingIsBuiltUntilAPageAsks) {
    BindingScope scope(registry_);
    ReportsBinding().dependencies(scope);
    EXPECT_TRUE(registry_.isRegistered<HourlyReportController>());
    EXPECT_TRUE(registry_.isRegistered<DieselReportController>());
    EXPECT_TRUE(registry_.isRegistered<ShiftReportController>());
    EXPECT_TRUE(registry_.isRegistered<MachineHoursController>()) << "for the two machine-hours reports";
    // The four above and the ShellController from SetUp. A further registration in the binding
    // changes this count.
    EXPECT_EQ(registry_.size(), 5u);
}

TEST_F(ReportsBindingTest, AMachineHoursControllerThatLivesOnIsKept) {
    // Puts a controller in place before the binding runs, as if another page had made it. The
    // binding must neither replace it nor let its own scope take it away on closing, since the
    // scope did not register it.
    auto& existing = registry_.put<MachineHoursController>(std::make_unique<MachineHoursController>(
                                                               &registry_.find<ShellController>()),
                                                           Lifetime::page);
    BindingScope scope(registry_);
    ReportsBinding().dependencies(scope);
    EXPECT_EQ(&registry_.find<MachineHoursController>(), &existing);
    scope.close();
    // tryFind() reports a missing controller as a null pointer, so a wrongly removed one fails the
    // comparison.
    EXPECT_EQ(registry_.tryFind<MachineHoursController>(), &existing) << "not the reports' to remove";
}

TEST_F(ReportsBindingTest, TheControllerGetsThePlatformsSeams) {
    BindingScope scope(registry_);
    ReportsBinding().dependencies(scope);
    auto& hr = registry_.find<HourlyReportController>();
    EXPECT_TRUE(hr.writer().windowsLineEndings);
    EXPECT_FALSE(hr.writer().unconfirmed);
    // The casts prove that the real platform classes are wired in, where the accessors show just
    // the interfaces.
    EXPECT_NE(dynamic_cast<SystemClipboardWriter*>(&hr.writer()), nullptr);
    auto* sink = dynamic_cast<SystemReportSink*>(&hr.sink());
    ASSERT_NE(sink, nullptr);
    EXPECT_TRUE(sink->canSave());
    // This build runs on Linux: its file browser is started with xdg-open.
    EXPECT_FALSE(sink->isWindows);
    // These expectations hold on Linux alone; a build for another platform needs its own values
    // and its own reveal command.
    EXPECT_FALSE(sink->isMacOS);
    EXPECT_EQ(sink->revealCommand(QStringLiteral("/home/u/Downloads"), QStringLiteral("/home/u/Downloads/r.pdf")).program,
              QStringLiteral("xdg-open"));
}

TEST_F(ReportsBindingTest, TheDieselControllerJoinsItsTextWithWindowsLineEndingsAndCanSave) {
    BindingScope scope(registry_);
    ReportsBinding().dependencies(scope);
    auto& dr = registry_.find<DieselReportController>();
    EXPECT_EQ(registry_.lifetimeOf<DieselReportController>(), Lifetime::permanent);
    // The diesel report exposes the joined line ending itself, while the hourly test reads the
    // writer's flag.
    EXPECT_EQ(dr.lineEnding(), QStringLiteral("\r\n"));
    EXPECT_FALSE(dr.clipboard().unconfirmed);
    EXPECT_NE(dynamic_cast<SystemClipboardWriter*>(&dr.clipboard()), nullptr);
    EXPECT_TRUE(dr.canExport());
    auto& hr = registry_.find<HourlyReportController>();
    EXPECT_NE(&dr.sink(), &hr.sink()) << "a sink of its own";
    // Both addresses are compared as ClipboardWriter pointers, since the two accessors need not
    // return the same type.
    EXPECT_NE(static_cast<ClipboardWriter*>(&dr.clipboard()), &hr.writer());
}

TEST(ReportsBindingSeams, EachCallMakesSeamsOfItsOwn) {
    auto a = reports_binding::_writer();
    auto b = reports_binding::_writer();
    // Both objects are still alive here, so different addresses do mean different objects; a freed
    // one could have had its address reused.
    EXPECT_NE(a.get(), b.get());
    EXPECT_TRUE(a->windowsLineEndings);
    EXPECT_FALSE(a->unconfirmed);
    auto s = reports_binding::_sink();
    auto t = reports_binding::_sink();
    EXPECT_NE(s.get(), t.get());
}

}  // namespace
}  // namespace qrd::test
