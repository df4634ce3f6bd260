// The page benchmarks' main: offscreen, the process's zone named as the
// program names it, a QApplication with the light theme before any runs. A
// copy started for one run of its own (child_run.h) runs only that.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "app/platform/desktop/local_zone.h"
#include "app/theme/app_theme.h"
#include "child_run.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qrd::readLocalZoneOnce();
    QApplication app(argc, argv);
    qrd::AppTheme::applyToApplication(qrd::Brightness::light);
    if (const int child = qrd::bench::answerChildRun(argc, argv); child >= 0) return child;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
