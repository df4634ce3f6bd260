#pragma once
// What became of one write that did not count as done, read the same way by
// every controller that saves through the repository: a refusal with the
// backend's code and message, or another failure's text. A write the
// request queue kept counts as done and is no failure.
#include <QString>
#include <functional>
#include <optional>

#include "app/core/offline_writes.h"
#include "app/core/reactive/guard.h"

namespace qrd {

struct WriteFailure {
    bool refused = false;
    QString code;
    QString message;
};

using WriteDone = std::function<void(std::optional<WriteFailure>)>;

// A refusal, unless the queue kept the write.
inline std::optional<WriteFailure> failureOf(const WriteOutcome& outcome) {
    if (!outcome.wasRefused()) return std::nullopt;
    return WriteFailure{true, outcome.code, outcome.message};
}

// Called inside a catch block: what the exception in flight means for the
// write (kept by the queue, a backend refusal, or another failure).
inline std::optional<WriteFailure> failureInFlight() {
    try {
        throw;
    } catch (const BackendError& e) {
        if (offline_writes::writeWasQueued(e)) return std::nullopt;
        return WriteFailure{true, e.code(), e.message()};
    } catch (const std::exception& e) {
        if (offline_writes::writeWasQueued(e)) return std::nullopt;
        return WriteFailure{false, {}, Guard::currentDetail()};
    } catch (...) {
        return WriteFailure{false, {}, Guard::currentDetail()};
    }
}

}  // namespace qrd
