#pragma once
// What the signed-in user may do where: the rows of the backend's access
// view turned into permission sets and role grants, the permission checks,
// and the stored form of all three that keeps access working offline.
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace qrd {

struct RoleGrant {
    QString code;
    QString name;
    QString scope;  // "org" or "site"
    std::optional<QString> siteId;
    bool isOrgWide() const { return scope == QLatin1String("org"); }
    bool operator==(const RoleGrant&) const = default;
};

// Permission codes per site id; the key kOrgWide (the empty text) holds the
// codes that count at every site.
using SitePermissions = QMap<QString, QSet<QString>>;
inline const QString kOrgWide{};

// One row of "v_my_access".
struct AccessRow {
    std::optional<QString> siteId;
    QString roleCode;
    QString roleName;
    QString roleScope;
    QString permissionCode;
};

struct Access {
    QSet<QString> permissions;       // every code held anywhere
    SitePermissions permissionsBySite;
    QList<RoleGrant> grants;         // in the order first met
};

namespace access {

// A row of the view; throws std::runtime_error when the permission, the
// role code, its name or its scope is missing.
AccessRow rowFromJson(const QJsonObject& row);
// The codes per site: an org-scope row counts for every site whatever its
// site id; a site row without a site id is skipped.
SitePermissions bySite(const QList<AccessRow>& rows);
// One grant per role and site, personal grants ("granted") left out.
QList<RoleGrant> grantsOf(const QList<AccessRow>& rows);
Access fromRows(const QList<AccessRow>& rows);

// True when the code counts at the site: held organisation-wide, or held at
// that very site. A right held at one site never counts at another, so an
// empty map (nothing known per site) refuses.
bool canAt(const SitePermissions& bySite, const QString& code, const std::optional<QString>& siteId);

// The stored forms: "qrd.permissionsBySite" is one JSON object with "*" for
// the org-wide codes; "qrd.roles" one JSON object per grant.
QString encodeBySite(const SitePermissions& bySite);
// nullopt, with the reason in `why`, when the text is not such an object.
std::optional<SitePermissions> decodeBySite(const QString& text, QString* why = nullptr);
QStringList encodeGrants(const QList<RoleGrant>& grants);
QList<RoleGrant> decodeGrants(const QStringList& stored);

}  // namespace access
}  // namespace qrd
