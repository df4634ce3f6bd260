#pragma once
// What the shell's update gate and strip read of the update service, and the
// one command they give it. The update service hands one out (port()); the
// observables it names live as long as the service.
#include <QString>
#include <functional>
#include <optional>

#include "app/core/reactive/observable.h"

namespace qrd {

// What the update controls say, wherever they stand.
namespace update_texts {
inline const QString downloading = QStringLiteral("Downloading the update. QRD will restart when it is done.");
inline const QString installAndRestart = QStringLiteral("Install and restart");
}  // namespace update_texts


struct UpdatePort {
    const Observable<bool>& ready;                       // an update waits at the feed
    const Observable<bool>& applying;                    // update-and-restart is under way
    const Observable<std::optional<QString>>& installed;  // the running version
    const Observable<std::optional<QString>>& required;   // the highest mandatory version above it
    const Observable<std::optional<QString>>& applyError; // the error of the last failed install
    std::function<void()> applyAndRestart;

    // The program may not be used until it has updated.
    bool mustUpdate() const { return ready() && required().has_value(); }
};

}  // namespace qrd
