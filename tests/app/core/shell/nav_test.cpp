/*
 * Pins the table of navigation destinations and the filter that decides which of them a person
 * sees. The table is compared as a whole and in order, so adding, moving or renaming a row means
 * changing the expected lists too. Visibility is tested by passing a permission lookup and an
 * org-wide flag to visibleDestinations and comparing the ids that come back, with idsOf reducing
 * rows to ids on both sides.
 */
#include "app/core/shell/nav.h"

#include <QSet>
#include <gtest/gtest.h>

namespace qrd {
namespace {

QList<NavId> idsOf(const QList<NavDestination>& rows) {
    QList<NavId> ids;
    for (const auto& r : rows) ids.append(r.id);
    return ids;
}

// The lambda holds its own copy of the set, so the access object stays valid inside the case list
// after the argument is gone.
NavAccess holding(QSet<QString> permissions, bool orgWide = false) {
    return NavAccess{[permissions](const QString& p) { return permissions.contains(p); }, orgWide};
}

TEST(NavTable, TenRowsInDisplayOrderEachWithItsIcon) {
    const auto& table = navDestinations();
    EXPECT_EQ(idsOf(table), (QList<NavId>{NavId::dashboard, NavId::logsheet, NavId::downtime, NavId::machineHours,
                                          NavId::diesel, NavId::plan, NavId::tracker, NavId::reports,
                                          NavId::performance, NavId::auditTrail}));
    QStringList labels;
    for (const auto& r : table) {
        labels.append(r.label);
        // Has to be an ASSERT, as the next check dereferences the optional.
        ASSERT_TRUE(r.asset.has_value()) << r.label.toStdString();
        EXPECT_TRUE(r.asset->startsWith(QStringLiteral("assets/icons/nav/")));
        EXPECT_EQ(r.orgWide, r.id == NavId::performance) << r.label.toStdString();
    }
    EXPECT_EQ(labels, (QStringList{"Dashboard", "Logsheet", "Downtime", "Machine Hours", "Diesel", "Plan", "Tracker",
                                   "Reports", "Performance", "Audit"}));
    // Permission and visibility are separate fields. Reports is shown to a holder of site.read
    // although its permission is report.read, which is why it appears in the "site.read only" case
    // below.
    EXPECT_EQ(navDestination(NavId::reports).permission, "report.read");
    EXPECT_EQ(navDestination(NavId::reports).visibility, "site.read");
    EXPECT_EQ(navDestination(NavId::logsheet).group, NavGroup::capture);
    EXPECT_EQ(navDestination(NavId::plan).group, NavGroup::analysis);
    EXPECT_EQ(enumText(NavId::auditTrail), "NavId.auditTrail");
    EXPECT_EQ(enumText(NavGroup::capture), "NavGroup.capture");
}

TEST(NavTable, RailButtonsCarryNoAsset) {
    EXPECT_EQ(settingsNavButton().label, "Settings");
    EXPECT_EQ(whatsNewNavButton().label, "What's new");
    // Code that draws a destination must therefore cope with an empty asset.
    EXPECT_FALSE(settingsNavButton().asset.has_value());
    EXPECT_EQ(whatsNewNavButton().visibility, "site.read");
}

TEST(NavVisibility, FollowsTheVisibilityPermissionAndTheOrgWideRole) {
    struct Case {
        const char* name;
        std::optional<NavAccess> access;
        QList<NavId> expected;
    };
    // Performance needs both report.read and the org-wide role; either case with report.read shows
    // no other row. The capture permission brings up diesel but not the logsheet, which follows
    // site.read. No session and an empty set of permissions both give an empty list.
    const QList<Case> cases{
        {"no session", std::nullopt, {}},
        {"nothing held", holding({}), {}},
        {"site.read only", holding({"site.read"}),
         {NavId::logsheet, NavId::downtime, NavId::machineHours, NavId::tracker, NavId::reports}},
        {"report.read, site role", holding({"report.read"}), {}},
        {"report.read, org-wide role", holding({"report.read"}, true), {NavId::performance}},
        {"capture and audit", holding({"logsheet.capture", "audit.read"}), {NavId::diesel, NavId::auditTrail}},
        {"everything, org-wide",
         holding({"dashboard.read", "site.read", "logsheet.capture", "plan.manage", "report.read", "audit.read"}, true),
         idsOf(navDestinations())},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(idsOf(visibleDestinations(c.access)), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace qrd
