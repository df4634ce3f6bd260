#pragma once
// What the long-lived services need of the session beyond SessionSource: the
// backend client's expiry test, a refresh of the session, the organisation
// in the signed-in user's metadata, and the session's events. The session
// service implements it; tests use tests/fakes/fake_session_control.h.
#include <QString>
#include <functional>

#include "app/data/session_source.h"

namespace qrd {

enum class AuthEvent { signedIn, signedOut, tokenRefreshed, other };

class SessionControl : public SessionSource {
public:
    using Listener = std::function<void(AuthEvent)>;

    bool hasSession() const { return !currentUserId().isEmpty(); }
    // Whether the backend client counts the session as expired.
    virtual bool sessionExpired() const = 0;
    // Refreshes the session; done gets an empty text on success, else why not.
    virtual void refreshSession(std::function<void(QString error)> done) = 0;
    // The "org_id" of the signed-in user's metadata; empty when absent.
    virtual QString sessionOrgId() const { return {}; }
    // Calls the listener on every event of the session until the returned
    // function is called.
    virtual std::function<void()> listen(Listener listener) = 0;
};

}  // namespace qrd
