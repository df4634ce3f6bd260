#include "app/data/settings_preferences.h"

namespace qrd {

namespace {
// QSettings treats "/" as a group separator and reads some keys specially;
// keys are stored under one group with their dots kept.
QString storedKey(const QString& key) { return QStringLiteral("prefs/") + QString(key).replace(QLatin1Char('/'), QLatin1Char('|')); }
}  // namespace

SettingsPreferences::SettingsPreferences(const QString& iniPath) : settings_(iniPath, QSettings::IniFormat) {}

std::optional<QString> SettingsPreferences::string(const QString& key) const {
    QVariant v = settings_.value(storedKey(key));
    if (!v.isValid()) return std::nullopt;
    return v.toString();
}

void SettingsPreferences::setString(const QString& key, const QString& value) {
    settings_.setValue(storedKey(key), value);
    settings_.sync();
}

void SettingsPreferences::remove(const QString& key) {
    settings_.remove(storedKey(key));
    settings_.sync();
}

}  // namespace qrd
