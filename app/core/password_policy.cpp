/*
 * Checks a password against the fixed rules; isValid walks the list evaluate builds, so the
 * verdict and the displayed ticks cannot disagree.
 */
#include "app/core/password_policy.h"

namespace qrd {

namespace {
bool anyIn(const QString& text, char16_t from, char16_t to) {
    for (QChar c : text) {
        if (c.unicode() >= from && c.unicode() <= to) return true;
    }
    return false;
}
}  // namespace

QList<PolicyRule> PasswordPolicy::evaluate(const QString& password) {
    QList<PolicyRule> rules;
    // size counts UTF-16 units, so a character outside the basic plane counts as two.
    rules.append({QStringLiteral("At least %1 characters").arg(minLength), password.size() >= minLength});
    // A switched-off rule is left out of the list, not shown as met.
    if (requireUpper) rules.append({QStringLiteral("An uppercase letter"), anyIn(password, u'A', u'Z')});
    if (requireLower) rules.append({QStringLiteral("A lowercase letter"), anyIn(password, u'a', u'z')});
    if (requireDigit) rules.append({QStringLiteral("A number"), anyIn(password, u'0', u'9')});
    return rules;
}

bool PasswordPolicy::isValid(const QString& password) {
    for (const auto& rule : evaluate(password)) {
        if (!rule.met) return false;
    }
    return true;
}

}  // namespace qrd
