// The page benchmarks' main: offscreen, the process's zone named as the
// program names it, a QApplication with the light theme before any runs.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "app/platform/desktop/local_zone.h"
#include "app/theme/app_theme.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qrd::readLocalZoneOnce();
    QApplication app(argc, argv);
    qrd::AppTheme::applyToApplication(qrd::Brightness::light);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
