#pragma once
// The dashboard's boards and which of them a user may see. A board follows
// from the user's role grants through one constant role table: each role has
// a home board and further boards it may switch to. Only the mine manager,
// shift supervisor and tally clerk boards exist; a role whose home is another
// board sees the mine manager board.
//
// A grant held at a site counts only at that site: one filed without its site
// counts at none (it still names the boards its role may open).
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

#include "app/core/access_grants.h"
#include "app/records/enums.h"

namespace qrd {

// In this order; stored and compared by name.
enum class DashboardVariant {
    executive,
    mineManager,
    productionManager,
    siteSupervisor,
    shiftSupervisor,
    engineering,
    tallyClerk,
    admin,
};

template <>
struct EnumTraits<DashboardVariant> {
    static constexpr std::string_view typeName = "DashboardVariant";
    static constexpr std::string_view list =
        "executive, mineManager, productionManager, siteSupervisor, shiftSupervisor, engineering, tallyClerk, admin";
};

// One row of the role table: a role code, its home board and the further
// boards it may open.
struct RoleRow {
    QString role;
    DashboardVariant home;
    QList<DashboardVariant> also;
};

namespace dashboard_variant {

// "Executive", "Mine Manager", ... "Tally Clerk", "Admin".
QString label(DashboardVariant variant);

// The variant of that exact name (case-sensitive); none for no name or an
// unknown one.
std::optional<DashboardVariant> tryParse(const std::optional<QString>& name);

// The mine manager, shift supervisor and tally clerk: the variants that have
// a board.
bool hasBoard(DashboardVariant variant);

// The 11 rows, highest rank first.
const QList<RoleRow>& roleTable();
// The role's row, none for a code the table does not know.
const RoleRow* rowOf(const QString& role);

// The grant's role is in the table and the variant is its home or one of its
// further boards, or the variant is the mine manager and the home has no board.
bool countsFor(const RoleGrant& grant, DashboardVariant variant);

// The home of the highest-ranked role among the grants; the mine manager
// when none is in the table.
DashboardVariant tableHome(const QList<RoleGrant>& grants);
// `tableHome` when it has a board, else the mine manager.
DashboardVariant homeVariant(const QList<RoleGrant>& grants);
// `tableHome`, then in enumeration order every variant some grant's role
// has as its home or a further board.
QList<DashboardVariant> tableAllowed(const QList<RoleGrant>& grants);
// The boards the user may pick: the home variant first, then the other
// variants of `tableAllowed` that have a board. Never empty.
QList<DashboardVariant> allowedVariants(const QList<RoleGrant>& grants);

// The site ids the variant may show over the grants that count for it; none
// means every site (one of them is organisation-wide). A site grant without
// its site adds no site.
std::optional<QSet<QString>> sitesFor(DashboardVariant variant, const QList<RoleGrant>& grants);

// The stored variant when the user may still pick it, else the first
// allowed one (the home variant).
DashboardVariant validatedVariant(const std::optional<QString>& name, const QList<RoleGrant>& grants);

}  // namespace dashboard_variant
}  // namespace qrd
