#pragma once
// Which holder (tank or bowser) the user last chose at a site, so that the
// diesel page and the diesel report open on it. Failures of the store never
// reach the user: a failed read is nothing remembered, a failed write is
// only logged.
#include <QString>
#include <optional>

namespace qrd {

class Preferences;

class DieselHolderPreference {
public:
    // "diesel.holder.<siteId>".
    static QString keyFor(const QString& siteId);
    // The stored holder key; none when nothing is stored or the store fails.
    // Without a store given, the registered one (none registered: none).
    static std::optional<QString> read(const QString& siteId, Preferences* store = nullptr);
    static void write(const QString& siteId, const QString& holderKey, Preferences* store = nullptr);
};

}  // namespace qrd
