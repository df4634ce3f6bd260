#pragma once
// A benchmark's run in a fresh process of its own: the benchmark program
// starts itself again with "--qrd-child=<name>", and that child runs only
// the named run and prints what it returns as one line on its standard
// output. A first opening measured so pays what the first in a process pays,
// and nothing another benchmark of the same program made warm before it.
//
// A run is registered by a static ChildRun in the benchmark's source; the
// page benchmarks' main (widget_bench_main.cpp) answers the flag after it
// made the QApplication and applied the light theme.
#include <QByteArray>
#include <QCoreApplication>
#include <QHash>
#include <QProcess>
#include <QString>
#include <cstdio>
#include <functional>
#include <optional>

namespace qrd::bench {

inline constexpr char kChildFlag[] = "--qrd-child=";

inline QHash<QString, std::function<QString()>>& childRuns() {
    static QHash<QString, std::function<QString()>> runs;
    return runs;
}

// Registers a run under its name (a static of the benchmark's source).
struct ChildRun {
    ChildRun(const char* name, std::function<QString()> run) {
        childRuns().insert(QString::fromLatin1(name), std::move(run));
    }
};

// In main: when the program was started as a child, runs the named run,
// prints its line and answers the process's exit code; -1 otherwise.
inline int answerChildRun(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (!arg.startsWith(kChildFlag)) continue;
        const QString name = QString::fromUtf8(arg.mid(int(sizeof(kChildFlag)) - 1));
        const auto run = childRuns().constFind(name);
        if (run == childRuns().constEnd()) {
            std::fprintf(stderr, "No benchmark run is named \"%s\".\n", qPrintable(name));
            return 2;
        }
        const QByteArray line = (*run)().toUtf8();
        std::fprintf(stdout, "%s\n", line.constData());
        std::fflush(stdout);
        return 0;
    }
    return -1;
}

// Runs `name` in a fresh copy of this program and answers its line; none
// when the child could not start, failed or printed nothing.
inline std::optional<QString> runInChild(const QString& name) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QLatin1String(kChildFlag) + name});
    if (!child.waitForFinished(120'000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return std::nullopt;
    const QString line = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    if (line.isEmpty()) return std::nullopt;
    return line;
}

}  // namespace qrd::bench
