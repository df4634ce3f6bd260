/*
 * Plays a session from public fields that a test sets directly; listeners hear of a change only
 * when the test calls emitEvent. A refresh is answered inside the call and sends out no event of
 * its own.
 */
#pragma once
// A session the test signs in, expires and refreshes by hand.
#include <QList>
#include <functional>
#include <map>

#include "app/data/session_control.h"

namespace qrd::test {

class FakeSessionControl final : public SessionControl {
public:
    QString currentUserId() const override { return user; }
    QString accessToken() const override { return token; }
    bool sessionExpired() const override { return expired; }
    void refreshSession(std::function<void(QString)> done) override {
        ++refreshes;
        expired = false;
        token = "refreshed-" + QString::number(refreshes);
        done(refreshError);
    }
    QString sessionOrgId() const override { return org; }
    std::function<void()> listen(Listener l) override {
        const int id = ++next_;
        listeners_[id] = std::move(l);
        return [this, id] { listeners_.erase(id); };
    }
    void emitEvent(AuthEvent e) {
        // Walks a copy because a listener may subscribe or unsubscribe while it is being called,
        // which would change the map under the loop.
        auto copy = listeners_;
        for (auto& [id, l] : copy) l(e);
    }

    QString user = "u1", token = "t1", org = "org-1", refreshError;
    bool expired = false;
    int refreshes = 0;

private:
    int next_ = 0;
    std::map<int, Listener> listeners_;
};

}  // namespace qrd::test
