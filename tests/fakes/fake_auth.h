/*
 * Logs each auth request, then either answers it before the call returns or parks its callback. An
 * immediate answer comes from the front of `answers`, a held one from the outcome given to
 * release(). Sign-out runs on a switch and slot of its own and takes no scripted answer. The
 * navigator only appends to a list, which a test can compare whole.
 */
#pragma once
// Fakes of what the sign-in screens need: a session whose answers the test
// scripts (at once, or held until the test releases them) and a navigator
// that records where it was sent.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <deque>
#include <functional>

#include "app/modules/auth/auth_actions.h"

namespace qrd::test {

class FakeAuthActions final : public AuthActions {
public:
    struct Call {
        QString op;
        QStringList args;
        bool operator==(const Call&) const = default;
    };
    QList<Call> calls;
    // Answers given in turn; once they run out every request goes through.
    std::deque<AuthOutcome> answers;
    // While set, requests wait in `held` until release() answers them.
    bool hold = false;
    std::deque<std::function<void(AuthOutcome)>> held;
    bool mustChange = false;
    bool signedIn = false;
    int signOuts = 0;
    bool holdSignOut = false;
    // One slot: a second held sign-out replaces the first. The test calls it directly, as
    // release() serves only `held`.
    std::function<void()> heldSignOut;

    void signIn(const QString& identifier, const QString& password, Done done) override {
        answer({QStringLiteral("signIn"), {identifier, password}}, std::move(done), true);
    }
    bool mustChangePassword() const override { return mustChange; }
    void sendPasswordResetCode(const QString& email, Done done) override {
        answer({QStringLiteral("sendPasswordResetCode"), {email}}, std::move(done), false);
    }
    void verifyPasswordResetCode(const QString& email, const QString& code, Done done) override {
        answer({QStringLiteral("verifyPasswordResetCode"), {email, code}}, std::move(done), true);
    }
    void changePassword(const QString& newPassword, Done done) override {
        answer({QStringLiteral("changePassword"), {newPassword}}, std::move(done), false);
    }
    void signOut(std::function<void()> done) override {
        calls.append({QStringLiteral("signOut"), {}});
        ++signOuts;
        // Dropped before the callback, and even while the sign-out is held.
        signedIn = false;
        if (holdSignOut) {
            heldSignOut = std::move(done);
        } else {
            done();
        }
    }

    // Answers the oldest held request.
    void release(AuthOutcome outcome = AuthOutcome::ok()) {
        // Needs a held request, as front() on an empty deque is undefined. The callback leaves the
        // queue before it runs, so a request it makes while `hold` is set simply joins the back.
        auto done = std::move(held.front());
        held.pop_front();
        done(std::move(outcome));
    }
    int count(const QString& op) const {
        int n = 0;
        for (const Call& c : calls) n += c.op == op;
        return n;
    }

private:
    void answer(Call call, Done done, bool signsIn) {
        // Logged before any answer, so requests made inside the callback come after this one in
        // `calls`.
        calls.append(std::move(call));
        if (hold) {
            held.push_back(std::move(done));
            return;
        }
        AuthOutcome outcome = AuthOutcome::ok();
        // With `answers` holding just wrongPassword(), the first request is refused and the second
        // succeeds, whatever their kind.
        if (!answers.empty()) {
            outcome = answers.front();
            answers.pop_front();
        }
        // Set before the callback so it already sees the new state; signIn() and
        // verifyPasswordResetCode() pass true here, the other two false.
        if (signsIn && outcome.succeeded()) signedIn = true;
        done(outcome);
    }
};

class RecordingNavigator final : public AuthNavigator {
public:
    struct Step {
        QString kind;  // "push", "replaceAll", "back"
        QString route;
        QVariant argument;
        bool operator==(const Step&) const = default;
    };
    QList<Step> steps;
    void push(const QString& route, const QVariant& argument) override { steps.append({"push", route, argument}); }
    void replaceAll(const QString& route, const QVariant& argument) override {
        steps.append({"replaceAll", route, argument});
    }
    void back() override { steps.append({"back", {}, {}}); }
};

inline AuthOutcome wrongPassword() {
    return AuthOutcome::refused(AuthRefusalKind::invalidCredentials, QStringLiteral("Invalid work email or password."));
}

}  // namespace qrd::test
