#pragma once
// The plain rules of the sign-in screens: the address check, the masked
// recipient, the lock warning, the notice a screen shows and the password
// checklist. No widgets, no session.
#include <QList>
#include <QString>
#include <optional>

#include "app/components/auth/auth_notice_tone.h"

namespace qrd::auth_rules {

// Counted sign-in failures after which the page refuses further tries.
inline constexpr int maxFailedAttempts = 5;
// Seconds before another code may be asked for.
inline constexpr int resendSeconds = 60;
// Digits of a one-time code: the environment record's, which matches the
// backend's setting (8 until a record is selected).
int codeLength();

// One or more characters that are neither "@" nor white space, "@", more
// such characters, a dot, more such characters, and nothing else.
bool looksLikeEmail(const QString& identifier);

// "j••••@x.com" for "jane@x.com": the first character, four bullets and the
// text from the first "@"; a text whose first "@" is not at the second
// character or later comes back unchanged.
QString maskedRecipient(const QString& address);

// "You have 2 more tries before the account locks." after 3 failures, the
// "1 more try" form after 4; nothing otherwise.
std::optional<QString> lockWarning(int failedAttempts);

struct Notice {
    QString message;
    AuthNoticeTone tone;
    bool operator==(const Notice&) const = default;
};

// The sign-in notice: the error and the lock warning, those present, joined
// by a blank; warning tone below the lock, error tone from it.
std::optional<Notice> signInNotice(const QString& error, int failedAttempts);

// "You can send another code in 00:42".
QString resendCountdownText(int secondsLeft);

// One line of the password checklist.
struct PolicyLine {
    QString label;
    bool met = false;
    bool operator==(const PolicyLine&) const = default;
};

}  // namespace qrd::auth_rules

namespace qrd::auth_rules {

// The password policy as a checklist, in its order: length, upper case,
// lower case, digit.
QList<PolicyLine> passwordChecklist(const QString& password);
bool meetsPasswordPolicy(const QString& password);

}  // namespace qrd::auth_rules
