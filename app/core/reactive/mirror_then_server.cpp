/*
 * Shows local state first, then chains the refresh and a second read onto one future, with a
 * single handler for failures before and after the server's answer.
 */
#include "app/core/reactive/mirror_then_server.h"

#include <exception>

#include "app/core/reactive/future_of_call.h"
#include "app/core/reactive/futures.h"

namespace qrd {

QFuture<void> loadMirrorThenServer(QObject* context, Observable<bool>& loading,
                                   Observable<std::optional<QString>>& error, MirrorThenServer steps) {
    // The observables are the context's own members: the continuations
    // below run only while the context lives.
    auto fail = [&loading, &error, text = steps.failedText, failure = steps.failure](const std::exception& e) {
        // Set before loading is cleared, so a watcher of loading already finds the error in place.
        error = failure ? failure(e) : text + QString::fromUtf8(e.what());
        loading = false;
    };
    try {
        steps.read();
    } catch (const std::exception& e) {
        fail(e);
        return readyFuture();
    }
    loading = false;
    // A throw from refresh becomes a failed future, which skips the continuation and goes straight
    // to onFailed.
    return futureOfCall(steps.refresh)
        .then(context,
              [read = steps.read, after = steps.afterServer] {
                  read();
                  if (after) after();
              })
        .onFailed(context, fail);
}

}  // namespace qrd
