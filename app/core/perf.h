#pragma once
// The timing switch. While it is off (the shipped configuration) the hooks
// cost nothing: `note` drops its line and `slow` only runs its body. A build
// made with QRD_PERF_ENABLED=1 writes timing lines to the debug log.
#include <QElapsedTimer>
#include <QString>

#include <type_traits>
#include <utility>

#ifndef QRD_PERF_ENABLED
#define QRD_PERF_ENABLED 0
#endif

namespace qrd {

class Perf {
public:
    Perf() = delete;

    static constexpr bool enabled = QRD_PERF_ENABLED != 0;

    // A timing line built around a computation ("report.hourly site=...").
    static void note(const QString& line) {
        if constexpr (enabled) write(line);
        else (void)line;
    }

    // Runs `body` and returns its result; while timing is on it also writes
    // the label with the time the body took.
    template <class Body>
    static std::invoke_result_t<Body> slow(const char* label, Body&& body) {
        if constexpr (enabled) {
            Trace trace(label);
            return std::forward<Body>(body)();
        } else {
            (void)label;
            return std::forward<Body>(body)();
        }
    }

private:
    class Trace {
    public:
        explicit Trace(const char* label) : label_(label) { timer_.start(); }
        ~Trace() { writeSlow(label_, timer_.nsecsElapsed()); }
        Trace(const Trace&) = delete;
        Trace& operator=(const Trace&) = delete;

    private:
        const char* label_;
        QElapsedTimer timer_;
    };

    static void write(const QString& line);
    static void writeSlow(const char* label, qint64 nanoseconds);
};

}  // namespace qrd
