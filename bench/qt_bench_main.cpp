// The benchmarks' main: the process's zone named as the program names it at
// start, then a Qt application exists before any benchmark runs.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "app/platform/desktop/local_zone.h"

int main(int argc, char** argv) {
    qrd::readLocalZoneOnce();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
