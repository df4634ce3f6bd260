#pragma once
// What the request queue needs of the session service: who is signed in now
// and that user's access token, read at the moment a request leaves. The
// session service keeps the token fresh (it refreshes ahead of expiry) and
// hears when the server turned one down.
#include <QString>

namespace qrd {

class SessionSource {
public:
    virtual ~SessionSource() = default;
    // The signed-in user's id; empty while nobody is signed in.
    virtual QString currentUserId() const = 0;
    // That user's access token; empty while nobody is signed in.
    virtual QString accessToken() const = 0;
    // The server answered 401 to a request stamped with accessToken().
    virtual void tokenRefused() {}
};

// A session that never changes, for tools and tests.
class FixedSession final : public SessionSource {
public:
    FixedSession(QString userId = {}, QString token = {}) : user_(std::move(userId)), token_(std::move(token)) {}
    QString currentUserId() const override { return user_; }
    QString accessToken() const override { return token_; }
    void set(QString userId, QString token) {
        user_ = std::move(userId);
        token_ = std::move(token);
    }
    int refusals = 0;
    void tokenRefused() override { ++refusals; }

private:
    QString user_, token_;
};

}  // namespace qrd
