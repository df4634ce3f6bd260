/*
 * Turns a user's role grants into the boards they may open and the sites each board covers, by way
 * of one constant table. The `table` functions work on all variants, and `homeVariant` and
 * `allowedVariants` narrow their results to variants that have a board. A stored choice is checked
 * against that narrowed list. Site scope is worked out separately, grant by grant, through
 * `countsFor`. Grants whose role is not in the table are passed over throughout.
 */
#include "app/modules/dashboard/dashboard_variant.h"

#include <algorithm>

namespace qrd::dashboard_variant {

namespace {

using V = DashboardVariant;

// The row of the highest-ranked role among the grants; rows sit in rank order.
const RoleRow* highestRow(const QList<RoleGrant>& grants) {
    const RoleRow* best = nullptr;
    for (const RoleGrant& g : grants) {
        const RoleRow* row = rowOf(g.code);
        // Both pointers point into the same constant list, so the lower address is the higher
        // rank. For `tally_clerk` and `ceo` together the `ceo` row wins, in whichever order the
        // grants come.
        if (row && (!best || row < best)) best = row;
    }
    return best;
}

}  // namespace

QString label(DashboardVariant variant) {
    switch (variant) {
        case V::executive: return QStringLiteral("Executive");
        case V::mineManager: return QStringLiteral("Mine Manager");
        case V::productionManager: return QStringLiteral("Production Manager");
        case V::siteSupervisor: return QStringLiteral("Site Supervisor");
        case V::shiftSupervisor: return QStringLiteral("Shift Supervisor");
        case V::engineering: return QStringLiteral("Engineering");
        case V::tallyClerk: return QStringLiteral("Tally Clerk");
        case V::admin: return QStringLiteral("Admin");
    }
    return {};
}

std::optional<DashboardVariant> tryParse(const std::optional<QString>& name) {
    if (!name) return std::nullopt;
    return tryEnumByName<DashboardVariant>(*name);
}

bool hasBoard(DashboardVariant variant) {
    return variant == V::mineManager || variant == V::shiftSupervisor || variant == V::tallyClerk;
}

const QList<RoleRow>& roleTable() {
    // Built on the first call and never changed, which keeps the row pointers given out by `rowOf`
    // valid. Row order decides the home board: `management` sits last, so a user who also holds
    // `tally_clerk` gets the tally clerk home.
    static const QList<RoleRow> table{
        {QStringLiteral("super_admin"), V::executive,
         {V::executive, V::mineManager, V::productionManager, V::siteSupervisor, V::shiftSupervisor, V::engineering,
          V::tallyClerk, V::admin}},
        {QStringLiteral("ceo"), V::executive, {V::mineManager, V::productionManager, V::engineering}},
        {QStringLiteral("coo"), V::executive, {V::mineManager, V::productionManager, V::engineering}},
        {QStringLiteral("org_admin"), V::admin, {V::executive, V::mineManager}},
        {QStringLiteral("mine_manager"), V::mineManager,
         {V::productionManager, V::siteSupervisor, V::engineering, V::executive}},
        {QStringLiteral("production_manager"), V::productionManager,
         {V::mineManager, V::siteSupervisor, V::engineering}},
        {QStringLiteral("site_supervisor"), V::siteSupervisor,
         {V::shiftSupervisor, V::tallyClerk, V::engineering, V::admin}},
        {QStringLiteral("shift_supervisor"), V::shiftSupervisor, {V::siteSupervisor, V::tallyClerk}},
        {QStringLiteral("engineering"), V::engineering, {V::shiftSupervisor, V::tallyClerk}},
        {QStringLiteral("tally_clerk"), V::tallyClerk, {V::shiftSupervisor}},
        {QStringLiteral("management"), V::mineManager, {V::productionManager, V::engineering}},
    };
    return table;
}

const RoleRow* rowOf(const QString& role) {
    const QList<RoleRow>& table = roleTable();
    const auto it = std::find_if(table.cbegin(), table.cend(), [&](const RoleRow& r) { return r.role == role; });
    return it == table.cend() ? nullptr : &*it;
}

bool countsFor(const RoleGrant& grant, DashboardVariant variant) {
    const RoleRow* row = rowOf(grant.code);
    if (!row) return false;
    // The last clause matches the fallback in `homeVariant`. An `engineering` row does not name
    // the mine manager, yet its user lands on that board, so the grant's sites have to count
    // there.
    return row->home == variant || row->also.contains(variant) ||
           (variant == V::mineManager && !hasBoard(row->home));
}

DashboardVariant tableHome(const QList<RoleGrant>& grants) {
    const RoleRow* row = highestRow(grants);
    return row ? row->home : V::mineManager;
}

DashboardVariant homeVariant(const QList<RoleGrant>& grants) {
    const DashboardVariant home = tableHome(grants);
    return hasBoard(home) ? home : V::mineManager;
}

QList<DashboardVariant> tableAllowed(const QList<RoleGrant>& grants) {
    const DashboardVariant home = tableHome(grants);
    QList<DashboardVariant> out{home};
    // Walks the enumeration by index, so the order of the result does not depend on the order of
    // the grants. The home is skipped because it is already first.
    for (std::size_t i = 0; i < enumCount<DashboardVariant>(); ++i) {
        const auto v = static_cast<DashboardVariant>(i);
        if (v == home) continue;
        const bool named = std::any_of(grants.cbegin(), grants.cend(), [&](const RoleGrant& g) {
            const RoleRow* row = rowOf(g.code);
            return row && (row->home == v || row->also.contains(v));
        });
        if (named) out.append(v);
    }
    return out;
}

QList<DashboardVariant> allowedVariants(const QList<RoleGrant>& grants) {
    const DashboardVariant home = homeVariant(grants);
    QList<DashboardVariant> out{home};
    for (DashboardVariant v : tableAllowed(grants)) {
        // The home may be the fallback and also be named in the table, so it is left out here to
        // avoid a duplicate. For `site_supervisor` the result is mine manager, shift supervisor,
        // tally clerk; for `coo` it is the mine manager alone.
        if (v != home && hasBoard(v)) out.append(v);
    }
    return out;
}

std::optional<QSet<QString>> sitesFor(DashboardVariant variant, const QList<RoleGrant>& grants) {
    QSet<QString> sites;
    for (const RoleGrant& g : grants) {
        // Tested before the organisation-wide check, so a wide grant for an unrelated role does
        // not open every site to this variant.
        if (!countsFor(g, variant)) continue;
        if (g.isOrgWide()) return std::nullopt;
        if (g.siteId && !g.siteId->isEmpty()) sites.insert(*g.siteId);
    }
    // An empty set means no site at all, unlike the `nullopt` above, which means every site.
    // Callers must keep the two apart.
    return sites;
}

DashboardVariant validatedVariant(const std::optional<QString>& name, const QList<RoleGrant>& grants) {
    const QList<DashboardVariant> allowed = allowedVariants(grants);
    const std::optional<DashboardVariant> v = tryParse(name);
    // A known name is not enough: a `tally_clerk` user with "mineManager" stored falls back to the
    // tally clerk board. `first()` needs a non-empty list, which holds because `allowedVariants`
    // starts with the home.
    return v && allowed.contains(*v) ? *v : allowed.first();
}

}  // namespace qrd::dashboard_variant
