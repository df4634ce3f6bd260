#pragma once
// The load of a page that shows what the local mirror holds at once and what
// the server holds once it has answered:
//
//   return loadMirrorThenServer(this, loading, error,
//                               {.read = [this] { readMirror(); },
//                                .refresh = [this] { return refreshFromServer(); },
//                                .failedText = kLoadFailed});
#include <QFuture>
#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

#include "app/core/reactive/observable.h"

namespace qrd {

struct MirrorThenServer {
    std::function<void()> read{};              // the mirror into the page's state; may throw
    std::function<QFuture<void>()> refresh{};  // the server's rows into the mirror; may throw
    std::function<void()> afterServer{};       // once the mirror was read again; may throw
    QString failedText{};                      // the error's first sentence, the reason follows
    // The error line of a failure (a page that logs the reason and shows a
    // sentence of its own); none: failedText followed by the reason.
    std::function<QString(const std::exception&)> failure{};
};

// Runs `read` and clears `loading`: the page shows the mirror. Then starts
// `refresh` and, once it has answered, runs `read` and `afterServer` on
// context's thread. A failure of any step (a throw or a failed future) sets
// `error` (to failedText and the reason, or to what `failure` makes of it)
// and clears `loading`; a failed first read asks nothing of the server. The
// future finishes either way and never fails.
QFuture<void> loadMirrorThenServer(QObject* context, Observable<bool>& loading,
                                   Observable<std::optional<QString>>& error, MirrorThenServer steps);

}  // namespace qrd
