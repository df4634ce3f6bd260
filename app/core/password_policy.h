#pragma once
// The rules a new password must meet. The change-password screen lists each
// rule with a tick and keeps the button off until every one is met.
#include <QList>
#include <QString>

namespace qrd {

struct PolicyRule {
    QString label;
    bool met = false;
    bool operator==(const PolicyRule&) const = default;
};

struct PasswordPolicy {
    static constexpr int minLength = 8;
    static constexpr bool requireUpper = true;
    static constexpr bool requireLower = true;
    static constexpr bool requireDigit = true;
    // A further switch the backend knows of; off, so it adds no rule.
    static constexpr bool requireSymbol = false;

    // The rules in the order the screen lists them: length, an upper-case
    // letter A-Z, a lower-case letter a-z, a digit 0-9. Letters outside
    // plain ASCII (an accented capital) do not count.
    static QList<PolicyRule> evaluate(const QString& password);
    static bool isValid(const QString& password);
};

}  // namespace qrd
