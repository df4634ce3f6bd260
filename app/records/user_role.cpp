/*
 * Decides whether a role grant counts at a site.
 */
#include "app/records/user_role.h"

namespace qrd {

bool grantCountsAt(const UserRoleGrant& grant, const QString& siteId, const QList<RoleDef>& roles) {
    if (grant.siteId) return *grant.siteId == siteId;
    for (const auto& r : roles) {
        if (r.code == grant.roleCode) return r.scope == RoleScope::org;
    }
    // A role code absent from the list counts nowhere.
    return false;
}

}  // namespace qrd
