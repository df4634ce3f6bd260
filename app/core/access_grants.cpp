/*
 * Turns access rows into a flat permission set, a per-site map and a list of role grants, checks
 * permissions against the map, and converts the map and the grants to JSON text and back. The
 * org-wide entry has the empty key in memory and "*" in the stored text. Reading back is strict
 * for the map, where one bad entry rejects the whole, and lenient for grants, where a bad entry is
 * dropped alone.
 */
#include "app/core/access_grants.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <stdexcept>

namespace qrd::access {

namespace {
QString required(const QJsonObject& row, const char* key) {
    const QJsonValue v = row.value(QLatin1String(key));
    // An absent key yields an undefined value, so absent, null, non-text and empty all throw; text
    // of blanks alone passes.
    if (!v.isString() || v.toString().isEmpty())
        throw std::runtime_error(QStringLiteral("An access row has no %1.").arg(QLatin1String(key)).toStdString());
    return v.toString();
}
}  // namespace

AccessRow rowFromJson(const QJsonObject& row) {
    AccessRow r;
    const QJsonValue site = row.value(QLatin1String("site_id"));
    // An empty site id is left unset; stored as it is, it would equal kOrgWide and bySite() would
    // file a site's code as org-wide.
    if (site.isString() && !site.toString().isEmpty()) r.siteId = site.toString();
    r.permissionCode = required(row, "permission_code");
    r.roleCode = required(row, "role_code");
    r.roleName = required(row, "role_name");
    r.roleScope = required(row, "role_scope");
    return r;
}

SitePermissions bySite(const QList<AccessRow>& rows) {
    SitePermissions map;
    for (const auto& row : rows) {
        if (row.roleScope == QLatin1String("org")) {
            map[kOrgWide].insert(row.permissionCode);
        } else if (row.siteId) {
            map[*row.siteId].insert(row.permissionCode);
        }
    }
    return map;
}

// The view repeats a role for each of its permissions, so rows are folded on role and site: three
// codes of one role at one site become one grant. `at` maps that key to the grant's position in
// the list.
QList<RoleGrant> grantsOf(const QList<AccessRow>& rows) {
    QList<RoleGrant> grants;
    QMap<QString, qsizetype> at;
    for (const auto& row : rows) {
        if (row.roleCode == QLatin1String("granted")) continue;
        const QString key = row.roleCode + u':' + row.siteId.value_or(QStringLiteral("null"));
        RoleGrant g{row.roleCode, row.roleName, row.roleScope, row.siteId};
        auto it = at.constFind(key);
        if (it == at.constEnd()) {
            at.insert(key, grants.size());
            grants.append(std::move(g));
        } else {
            // The last row's fields win, but the grant keeps the place of the first row.
            grants[*it] = std::move(g);
        }
    }
    return grants;
}

Access fromRows(const QList<AccessRow>& rows) {
    Access a;
    // Rows with the role "granted" count here and in the per-site map, although grantsOf() leaves
    // them out.
    for (const auto& row : rows) a.permissions.insert(row.permissionCode);
    a.permissionsBySite = bySite(rows);
    a.grants = grantsOf(rows);
    return a;
}

bool canAt(const SitePermissions& map, const QString& code, const std::optional<QString>& siteId) {
    auto org = map.constFind(kOrgWide);
    if (org != map.constEnd() && org->contains(code)) return true;
    // Without a site only org-wide codes can count, and those were ruled out just above.
    if (!siteId || siteId->isEmpty()) return false;
    auto site = map.constFind(*siteId);
    return site != map.constEnd() && site->contains(code);
}

QString encodeBySite(const SitePermissions& map) {
    QJsonObject o;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        QStringList codes(it->begin(), it->end());
        // A QSet has no fixed order; sorting makes equal permissions give equal text.
        std::sort(codes.begin(), codes.end());
        o.insert(it.key().isEmpty() ? QStringLiteral("*") : it.key(), QJsonArray::fromStringList(codes));
    }
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// `why` is written only on failure. An empty object is valid and gives an empty map, with which
// canAt() refuses every code.
std::optional<SitePermissions> decodeBySite(const QString& text, QString* why) {
    auto fail = [&](const QString& reason) -> std::optional<SitePermissions> {
        if (why) *why = reason;
        return std::nullopt;
    };
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError) return fail(err.errorString());
    if (!doc.isObject()) return fail(QStringLiteral("the stored value is not a JSON object"));
    SitePermissions map;
    const QJsonObject o = doc.object();
    for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
        if (!it->isArray()) return fail(QStringLiteral("the entry for %1 is not a list").arg(it.key()));
        QSet<QString> codes;
        for (const auto& v : it->toArray()) {
            if (!v.isString()) return fail(QStringLiteral("the entry for %1 holds a value that is not text").arg(it.key()));
            codes.insert(v.toString());
        }
        map.insert(it.key() == QLatin1String("*") ? kOrgWide : it.key(), codes);
    }
    return map;
}

QStringList encodeGrants(const QList<RoleGrant>& grants) {
    QStringList out;
    for (const auto& g : grants) {
        QJsonObject o{{"code", g.code}, {"name", g.name}, {"scope", g.scope},
                      {"site_id", g.siteId ? QJsonValue(*g.siteId) : QJsonValue(QJsonValue::Null)}};
        out.append(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
    }
    return out;
}

QList<RoleGrant> decodeGrants(const QStringList& stored) {
    QList<RoleGrant> grants;
    for (const auto& text : stored) {
        // Text that does not parse gives an empty object, which the next check drops.
        const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
        if (!o.value("code").isString() || !o.value("name").isString() || !o.value("scope").isString()) continue;
        RoleGrant g{o.value("code").toString(), o.value("name").toString(), o.value("scope").toString(), {}};
        // The null that encodeGrants() writes for a missing site is not text, so siteId stays
        // unset again.
        if (o.value("site_id").isString()) g.siteId = o.value("site_id").toString();
        grants.append(std::move(g));
    }
    return grants;
}

}  // namespace qrd::access
