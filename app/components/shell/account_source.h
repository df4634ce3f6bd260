#pragma once
// The signed-in user as the title bar's account menu shows it. The session
// service registers an adapter under this type; without one the menu is a
// plain "Account" button.
#include <QString>
#include <optional>

#include "app/core/reactive/observable.h"

namespace qrd {

struct AccountUser {
    QString email;
    std::optional<QString> fullName;
    QString primaryRoleName;
    bool operator==(const AccountUser&) const = default;
};

class AccountSource {
public:
    virtual ~AccountSource() = default;
    // None while nobody is signed in.
    virtual const Observable<std::optional<AccountUser>>& user() const = 0;
};

}  // namespace qrd
