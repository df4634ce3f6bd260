/*
 * Turns a user's role grants into the date limits of one board and cuts requested date ranges to
 * them. The grants that pass the site and variant checks are looked up by role code and folded
 * pairwise into one policy, over which the board's own shape is then laid. The resulting value
 * holds no clock: its date methods take the shift spec and the current instant on each call and
 * count from the production day these give. Nothing is kept between calls but the constant role
 * lists.
 */
#include "app/modules/dashboard/dashboard_policy.h"

#include <QHashFunctions>
#include <algorithm>

namespace qrd {

namespace {

QString numberOrNull(const std::optional<int>& n) { return n ? QString::number(*n) : QStringLiteral("null"); }

QString yesNo(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

// Two optional day counts: `bothOrNone` keeps a value only when both are set.
std::optional<int> smaller(const std::optional<int>& a, const std::optional<int>& b, bool bothOrNone) {
    if (a && b) return std::min(*a, *b);
    if (bothOrNone) return std::nullopt;
    return a ? a : b;
}

std::optional<int> larger(const std::optional<int>& a, const std::optional<int>& b, bool bothOrNone) {
    if (a && b) return std::max(*a, *b);
    if (bothOrNone) return std::nullopt;
    return a ? a : b;
}

// Over all the user's sites the narrowest wins; at one site the widest.
RolePolicy merged(const RolePolicy& a, const RolePolicy& b, bool atOneSite) {
    // An unset look-back means no limit, while an unset range means no range scope, so the two
    // fields pass opposite flags. Take one role with range 7 and no look-back, and another with
    // look-back 7 and no range: at one site they merge to no look-back and range 7, over all sites
    // to look-back 7 and no range.
    if (atOneSite) {
        return {.siteMode = a.siteMode == SiteMode::org || b.siteMode == SiteMode::org ? SiteMode::org
                                                                                        : SiteMode::posted,
                .lookBack = larger(a.lookBack, b.lookBack, true),
                .range = larger(a.range, b.range, false)};
    }
    return {.siteMode = a.siteMode == SiteMode::posted || b.siteMode == SiteMode::posted ? SiteMode::posted
                                                                                          : SiteMode::org,
            .lookBack = smaller(a.lookBack, b.lookBack, false),
            .range = smaller(a.range, b.range, true)};
}

}  // namespace

// ---- BoardPolicy ----------------------------------------------------------------------------------

std::optional<QDate> BoardPolicy::floor(const ShiftSpec& spec, const Instant& now) const {
    if (!lookBack) return std::nullopt;
    // Today is itself one of the days counted, hence the minus one: a look-back of 2 on 10 May
    // gives 9 May.
    return dashboard_policy::todayOf(spec, now).addDays(-(*lookBack - 1));
}

std::optional<DateRange> BoardPolicy::capRange(const ShiftSpec& spec, const DateRange& wanted,
                                               const Instant& now) const {
    if (!range) return std::nullopt;
    // The end of a range is excluded, so tomorrow is the latest end that still shows today.
    const QDate tomorrow = dashboard_policy::todayOf(spec, now).addDays(1);
    QDate start = wanted.start;
    QDate end = wanted.end;
    if (end > tomorrow) end = tomorrow;
    // Runs after the end is cut, so a range lying wholly ahead also shrinks to one day: on 10 May,
    // 15 to 20 May becomes 10 to 11 May.
    if (start >= end) start = end.addDays(-1);
    // Keeps the end and moves the start: with range 7 on 10 May, 1 to 20 May becomes 4 to 11 May,
    // seven days.
    if (start < end.addDays(-*range)) start = end.addDays(-*range);
    // The floor comes last because it may push the start past the end. A range wholly before it
    // becomes the floor day alone: with the floor at 9 May, 1 to 3 May turns into 9 to 10 May.
    if (const auto f = floor(spec, now); f && start < *f) {
        if (end <= *f) end = f->addDays(1);
        start = *f;
    }
    return DateRange{start, end};
}

QString BoardPolicy::toString() const {
    return QStringLiteral("BoardPolicy(open: ") + yesNo(open) + QStringLiteral(", ") + enumName(siteMode) +
           QStringLiteral(", ") + enumName(grain) + QStringLiteral(", lookBack: ") + numberOrNull(lookBack) +
           QStringLiteral(", range: ") + numberOrNull(range) + QStringLiteral(", section: ") + yesNo(section) +
           u')';
}

// Hashes the same fields that equality compares; a field added to the struct may be left out here,
// but nothing outside equality may be added. The has_value flags keep an unset count distinct from
// a set -1.
size_t qHash(const BoardPolicy& p, size_t seed) {
    return qHashMulti(seed, p.open, static_cast<int>(p.siteMode), static_cast<int>(p.grain), p.lookBack.value_or(-1),
                      p.lookBack.has_value(), p.range.value_or(-1), p.range.has_value(), p.section);
}

namespace dashboard_policy {

// Codes match exactly, case included. A code in none of the lists makes `policyFor` pass over its
// grant.
std::optional<RolePolicy> rolePolicyOf(const QString& role) {
    static const QStringList orgRoles{"super_admin", "ceo", "coo", "org_admin"};
    static const QStringList postedRoles{"mine_manager", "management", "production_manager", "site_supervisor",
                                         "engineering"};
    static const QStringList shiftRoles{"shift_supervisor", "tally_clerk"};
    if (orgRoles.contains(role)) return RolePolicy{.siteMode = SiteMode::org, .range = 7};
    if (postedRoles.contains(role)) return RolePolicy{.siteMode = SiteMode::posted, .range = 7};
    if (shiftRoles.contains(role)) return RolePolicy{.siteMode = SiteMode::posted, .lookBack = 7};
    return std::nullopt;
}

BoardShape boardShapeOf(DashboardVariant variant) {
    switch (variant) {
        case DashboardVariant::mineManager: return {.grain = DateGrain::day, .ranges = true, .sections = true};
        case DashboardVariant::shiftSupervisor: return {.grain = DateGrain::shift, .ranges = false, .sections = true};
        case DashboardVariant::tallyClerk: return {.grain = DateGrain::shift, .ranges = false, .sections = false};
        default: return {.grain = DateGrain::day, .ranges = false, .sections = true};
    }
}

BoardPolicy policyFor(DashboardVariant variant, const QList<RoleGrant>& grants, const std::optional<QString>& siteId) {
    const BoardShape shape = boardShapeOf(variant);
    // Looks at all the grants whatever their site, so a board can be allowed here and still close
    // below when no grant counts at the given site.
    const bool allowed = dashboard_variant::allowedVariants(grants).contains(variant);

    std::optional<RolePolicy> policy;
    for (const RoleGrant& g : grants) {
        // A site grant counts only at its own site, and one filed without
        // its site at none.
        if (!g.isOrgWide()) {
            if (!g.siteId || g.siteId->isEmpty()) continue;
            if (siteId && *g.siteId != *siteId) continue;
        }
        if (!dashboard_variant::countsFor(g, variant)) continue;
        const std::optional<RolePolicy> own = rolePolicyOf(g.code);
        if (!own) continue;
        // The first policy is taken as it is. Merging it into a default one would, over all sites,
        // force posted and drop the range.
        policy = policy ? merged(*policy, *own, siteId.has_value()) : *own;
    }

    if (!allowed || !policy) {
        return {.open = false, .siteMode = SiteMode::posted, .grain = shape.grain, .lookBack = 2,
                .range = std::nullopt, .section = shape.sections};
    }
    // A role's range survives just on boards whose shape has ranges, but its look-back applies
    // whatever the shape.
    return {.open = true,
            .siteMode = policy->siteMode,
            .grain = shape.grain,
            .lookBack = policy->lookBack,
            .range = shape.ranges ? policy->range : std::nullopt,
            .section = shape.sections};
}

QDate todayOf(const ShiftSpec& spec, const Instant& now) {
    return spec.productionDayOf(now.toLocal().toQDateTime()).date();
}

}  // namespace dashboard_policy
}  // namespace qrd
