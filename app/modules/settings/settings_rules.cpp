/*
 * Builds the plain lists the settings page draws: the administration doors and the facts of this
 * install. No widget is made here; each door carries a pointer to a ShellController method, which
 * the page later calls on its shell. Both results depend only on the arguments, so a caller must
 * ask again after rights or device data change.
 */
#include "app/modules/settings/settings_rules.h"

#include "app/data/services/device_service.h"
#include "app/modules/shell/controllers/shell_controller.h"

namespace qrd {

QList<SettingsDoor> settingsDoors(const std::function<bool(const QString&)>& can, bool superAdmin) {
    using S = ShellController;
    // An empty can counts as holding no right; superAdmin is then the only way to get a door.
    const auto holds = [&](const char* code) { return can && can(QString::fromLatin1(code)); };
    QList<SettingsDoor> doors;
    if (holds("user.read"))
        doors.append({QStringLiteral("People"), QStringLiteral("Users, roles, site postings and invitations"),
                      QStringLiteral("settings.people"), &S::showUsers});
    if (holds("site.read"))
        doors.append({QStringLiteral("Fleet"), QStringLiteral("Excavators, haul trucks and support equipment"),
                      QStringLiteral("settings.fleet"), &S::showFleet});
    if (holds("site.manage"))
        doors.append({QStringLiteral("Sites"),
                      QStringLiteral("Mine sites, shift hours, and the rate and hours each pit runs on from a day"),
                      QStringLiteral("settings.sites"), &S::showSites});
    // Follows the role flag alone, so it is listed even when can refuses the codes above.
    if (superAdmin)
        doors.append({QStringLiteral("Materials"),
                      QStringLiteral("What the trucks haul, at every site: names, coal or waste, BCM per load"),
                      QStringLiteral("settings.materials"), &S::showMaterials});
    return doors;
}

QString factOrNotKnown(const QString& value) {
    const QString trimmed = value.trimmed();
    // Spaces alone count as blank: "  " gives "Not known", while " 1.2 " gives "1.2".
    return trimmed.isEmpty() ? kNotKnown : trimmed;
}

QList<AboutFact> aboutFacts(const DeviceDescription& device, const QString& installId) {
    return {{QStringLiteral("App version"), factOrNotKnown(device.appVersion), true},
            {QStringLiteral("Device"), factOrNotKnown(device.name), false},
            {QStringLiteral("Platform"), factOrNotKnown(device.osVersion), false},
            {QStringLiteral("Install ID"), factOrNotKnown(installId), true}};
}

}  // namespace qrd
