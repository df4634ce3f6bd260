#pragma once
// The change-password page: the new password twice, checked against the
// password policy while it is typed; a change that went through signs the
// user out and opens the sign-in page, in both modes.
#include <QObject>
#include <QString>

#include "app/core/reactive/observable.h"
#include "app/modules/auth/auth_actions.h"
#include "app/modules/auth/auth_rules.h"

namespace qrd {

class AuthChangePasswordController : public QObject {
    Q_OBJECT
public:
    // `forced`: the account must change its password before it may go on
    // (no way back).
    AuthChangePasswordController(AuthActions& session, AuthNavigator& navigator, bool forced,
                                 QObject* parent = nullptr);

    Observable<QString> newText;
    Observable<QString> confirmText;
    Observable<bool> obscure{true};
    Observable<bool> busy{false};
    Observable<QString> error;  // empty: no message

    bool forced() const { return forced_; }
    QList<auth_rules::PolicyLine> rules() const { return auth_rules::passwordChecklist(newText.get()); }
    bool meetsPolicy() const { return auth_rules::meetsPasswordPolicy(newText.get()); }
    bool matches() const { return !newText.get().isEmpty() && newText.get() == confirmText.get(); }
    bool canSubmit() const { return meetsPolicy() && matches(); }
    // The line under the confirmation field: set while it holds text that differs.
    bool showMismatch() const { return !confirmText.get().isEmpty() && !matches(); }

    void toggleObscure() { obscure.set(!obscure.get()); }
    void submit();
    void back() { navigator_.back(); }

    static inline const QString mismatchMessage = QStringLiteral("Passwords do not match");
    static inline const QString brokenMessage =
        QStringLiteral("Your password could not be changed just now. Try again in a moment.");

private:
    AuthActions& session_;
    AuthNavigator& navigator_;
    bool forced_;
};

}  // namespace qrd
