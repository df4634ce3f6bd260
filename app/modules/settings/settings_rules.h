#pragma once
// What the settings page lists, as data: the administration doors a user's
// rights open, and the facts of this install a user quotes when reporting a
// problem.
#include <QList>
#include <QString>
#include <functional>

namespace qrd {

class ShellController;
struct DeviceDescription;

struct SettingsDoor {
    QString title;
    QString detail;
    QString key;                         // the row's element key
    void (ShellController::*open)();     // hosts that administration page
    bool operator==(const SettingsDoor&) const = default;
};

// People, Fleet, Sites and Materials, in that order, each when its right is
// held: "user.read", "site.read", "site.manage", and the super-administrator
// role for Materials.
QList<SettingsDoor> settingsDoors(const std::function<bool(const QString&)>& can, bool superAdmin);

struct AboutFact {
    QString label;
    QString value;
    bool selectable = false;
    bool operator==(const AboutFact&) const = default;
};

// "Not known" in place of a blank or missing value.
inline const QString kNotKnown = QStringLiteral("Not known");
QString factOrNotKnown(const QString& value);

// App version, Device, Platform and Install ID, each trimmed.
QList<AboutFact> aboutFacts(const DeviceDescription& device, const QString& installId);

}  // namespace qrd
