#pragma once
// Registers the reports destination's page controllers the first time a
// report page asks for each, with the platform's clipboard writer and file
// sink (a writer and a sink of its own for each). They stay registered while
// the shell shows other destinations (each follows the shell itself), so a
// registration that already stands is kept and nothing is built again.
#include <QDateTime>
#include <functional>
#include <memory>

#include "app/core/reactive/registry.h"
#include "app/modules/reports/controllers/clipboard_writer.h"
#include "app/modules/reports/export/report_sink.h"

namespace qrd {

class ReportsBinding final : public PageBinding {
public:
    // clock: the controllers' local time; none: the system clock.
    explicit ReportsBinding(std::function<QDateTime()> clock = {}) : clock_(std::move(clock)) {}
    void dependencies(BindingScope& scope) override;

private:
    std::function<QDateTime()> clock_;
};

namespace reports_binding {

// The platform's clipboard writer: Windows line endings, copies confirmed.
std::unique_ptr<ClipboardWriter> _writer();
// The platform's file sink: files can be saved (a desktop program), shown
// the way the platform the program was built for shows them.
std::unique_ptr<SystemReportSink> _sink();

}  // namespace reports_binding

}  // namespace qrd
