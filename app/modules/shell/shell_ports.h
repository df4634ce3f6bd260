#pragma once
// What the shell needs of the long-lived services, as small interfaces. The
// session service answers the permission questions, the sync service tells
// its state and its count of unsent writes, and a message sink shows the
// shell's notes to the user. Each is registered in the service registry
// under the port's own type (see ShellBinding), usually as a thin adapter
// over the real service.
#include <QDateTime>
#include <QString>
#include <chrono>
#include <functional>

#include "app/core/reactive/observable.h"
#include "app/core/shell/sync_display.h"

namespace qrd {

// The signed-in user's rights as the navigation sees them.
class PermissionSource {
public:
    virtual ~PermissionSource() = default;
    // The user's permission set holds the code; false when nobody is signed in.
    virtual bool can(const QString& permission) const = 0;
    // Some role grant of the user has the organisation scope.
    virtual bool isOrgWide() const = 0;
};

// The sync service's state and its pending-write count, both observable.
class SyncStatusSource {
public:
    virtual ~SyncStatusSource() = default;
    virtual const Observable<sync::SyncState>& state() const = 0;
    virtual const Observable<int>& pending() const = 0;
};

// Where the shell's notes to the user go (a snackbar). A sink with nowhere
// to show them drops them silently.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void show(const QString& title, const QString& text, std::chrono::milliseconds duration) = 0;
};

// The local wall clock.
using LocalClock = std::function<QDateTime()>;

}  // namespace qrd
