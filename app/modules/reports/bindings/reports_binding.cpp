/*
 * Registers how the controllers of three reports and of the machine hours are made, without making
 * them yet. Each factory hands its controller the shared clock, runs onInit and returns it, so
 * whoever asks first receives one already initialised. The report controllers also get the
 * registry and are registered as permanent.
 */
#include "app/modules/reports/bindings/reports_binding.h"

#include "app/modules/machine_hours/controllers/machine_hours_controller.h"
#include "app/modules/reports/controllers/diesel_report_controller.h"
#include "app/modules/reports/controllers/hourly_report_controller.h"
#include "app/modules/reports/controllers/shift_report_controller.h"

namespace qrd {

namespace reports_binding {

// Windows line endings are asked for on each platform, not only on Windows.
std::unique_ptr<ClipboardWriter> _writer() {
    return std::make_unique<SystemClipboardWriter>(ClipboardFlags{.windowsLineEndings = true, .unconfirmed = false});
}

// The platform is settled at compile time and at most one of the two flags is true; on Linux both
// are false, while canSave stays true.
std::unique_ptr<SystemReportSink> _sink() {
#if defined(Q_OS_WIN)
    constexpr bool windows = true;
#else
    constexpr bool windows = false;
#endif
#if defined(Q_OS_MACOS)
    constexpr bool macOS = true;
#else
    constexpr bool macOS = false;
#endif
    return std::make_unique<SystemReportSink>(ReportSinkFlags{.canSave = true, .isWindows = windows, .isMacOS = macOS});
}

}  // namespace reports_binding

void ReportsBinding::dependencies(BindingScope& scope) {
    // The factories run after this call has returned, so they hold this pointer and their own copy
    // of the clock, not the scope or the binding. The registry has to outlive them.
    Registry* registry = &scope.registry();
    // The hourly report first, the diesel report second, the shift report third.
    scope.lazyPut<HourlyReportController>(
        [registry, clock = clock_] {
            HourlyReportSeams seams;
            seams.registry = registry;
            seams.clock = clock;
            // Each controller gets a writer and a sink of its own; nothing is shared between the
            // reports.
            auto controller = std::make_unique<HourlyReportController>(
                std::shared_ptr<ClipboardWriter>(reports_binding::_writer()),
                std::shared_ptr<ReportSink>(reports_binding::_sink()), std::move(seams));
            controller->onInit();
            return controller;
        },
        Lifetime::permanent);
    scope.lazyPut<DieselReportController>(
        [registry, clock = clock_] {
            DieselReportSeams seams;
            seams.registry = registry;
            seams.clock = clock;
            auto controller = std::make_unique<DieselReportController>(
                std::shared_ptr<ClipboardWriter>(reports_binding::_writer()),
                std::shared_ptr<ReportSink>(reports_binding::_sink()), std::move(seams));
            controller->onInit();
            return controller;
        },
        Lifetime::permanent);
    scope.lazyPut<ShiftReportController>(
        [registry, clock = clock_] {
            ShiftReportSeams seams;
            seams.registry = registry;
            seams.clock = clock;
            // This report takes a sink but no clipboard writer.
            auto controller = std::make_unique<ShiftReportController>(
                std::shared_ptr<ReportSink>(reports_binding::_sink()), std::move(seams));
            controller->onInit();
            return controller;
        },
        Lifetime::permanent);
    // The two machine-hours reports' controller, as the machine-hours
    // destination makes it: on the program's clock, unless one lives on.
    scope.lazyPut<MachineHoursController>([clock = clock_] {
        // Registered without a lifetime argument, unlike the three above, so lazyPut's default
        // applies.
        auto controller = std::make_unique<MachineHoursController>(nullptr, clock);
        controller->onInit();
        return controller;
    });
}

}  // namespace qrd
