#pragma once
// Preferences kept in an INI file (by default under the user's configuration
// folder; tests pass a file of their own).
#include <QSettings>

#include "app/core/preferences.h"

namespace qrd {

class SettingsPreferences final : public Preferences {
public:
    explicit SettingsPreferences(const QString& iniPath);
    std::optional<QString> string(const QString& key) const override;
    void setString(const QString& key, const QString& value) override;
    void remove(const QString& key) override;

private:
    mutable QSettings settings_;
};

}  // namespace qrd
