/*
 * Plain functions behind the sign-in screens; apart from codeLength, which reads the selected
 * environment, they work from their arguments. signInNotice takes its countdown from lockWarning,
 * and meetsPasswordPolicy judges by the lines of passwordChecklist, so a policy line added there
 * also becomes a condition for passing.
 */
#include "app/modules/auth/auth_rules.h"

#include <QRegularExpression>

#include "app/core/env.h"
#include "app/core/fmt.h"

namespace qrd::auth_rules {

int codeLength() { return Env::isSelected() ? Env::current().recoveryCodeLength : EnvValues{}.recoveryCodeLength; }

bool looksLikeEmail(const QString& identifier) {
    // Static, so the pattern is built once and reused by later calls.
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return pattern.match(identifier).hasMatch();
}

QString maskedRecipient(const QString& address) {
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    // The index is -1 without an "@" and 0 when it comes first; neither leaves a character to show
    // before the bullets.
    if (at < 1) return address;
    // Always four bullets, so the length of the name does not show.
    return address.left(1) + QString(4, QChar(0x2022)) + address.mid(at);
}

std::optional<QString> lockWarning(int failedAttempts) {
    // From 5 failures on there is no try left to count, so signInNotice then depends on the error
    // text alone.
    if (failedAttempts != 3 && failedAttempts != 4) return std::nullopt;
    const int left = maxFailedAttempts - failedAttempts;
    return QStringLiteral("You have %1 more %2 before the account locks.")
        .arg(left)
        .arg(failedAttempts == 4 ? QStringLiteral("try") : QStringLiteral("tries"));
}

std::optional<Notice> signInNotice(const QString& error, int failedAttempts) {
    QStringList parts;
    if (!error.isEmpty()) parts << error;
    if (auto warning = lockWarning(failedAttempts)) parts << *warning;
    if (parts.isEmpty()) return std::nullopt;
    return Notice{parts.join(QLatin1Char(' ')),
                  failedAttempts < maxFailedAttempts ? AuthNoticeTone::warning : AuthNoticeTone::error};
}

QString resendCountdownText(int secondsLeft) {
    return QStringLiteral("You can send another code in ") + Fmt::mmss(secondsLeft);
}

}  // namespace qrd::auth_rules

namespace qrd::auth_rules {

QList<PolicyLine> passwordChecklist(const QString& password) {
    constexpr int minimumLength = 8;
    // The ranges are plain ASCII: "É" does not count as an uppercase letter.
    auto has = [&](char16_t from, char16_t to) {
        for (QChar c : password) {
            if (c.unicode() >= from && c.unicode() <= to) return true;
        }
        return false;
    };
    // size() counts UTF-16 units, so an emoji outside the basic plane counts as two or more.
    return {
        {QStringLiteral("At least %1 characters").arg(minimumLength), password.size() >= minimumLength},
        {QStringLiteral("An uppercase letter"), has(u'A', u'Z')},
        {QStringLiteral("A lowercase letter"), has(u'a', u'z')},
        {QStringLiteral("A number"), has(u'0', u'9')},
    };
}

bool meetsPasswordPolicy(const QString& password) {
    for (const PolicyLine& line : passwordChecklist(password)) {
        if (!line.met) return false;
    }
    return true;
}

}  // namespace qrd::auth_rules
