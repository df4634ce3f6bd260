/*
 * Checks how flat access rows, one per role and permission, become the three views of a user's
 * rights: the union of permissions, the permissions per site and the list of role grants.
 * Questions about a place go through canAt, which reads the per-site map and not the union. The
 * remaining tests cover reading a row from JSON and storing the map and the grants as text that
 * decodes to the same values.
 */
#include "app/core/access_grants.h"

#include <gtest/gtest.h>

namespace qrd {
namespace {

const QString kSiteA = "site-a", kSiteB = "site-b";

// The role's name is its code in capitals, so "tally_clerk" gives "TALLY_CLERK". The role is used
// twice and is therefore copied, not moved.
AccessRow row(std::optional<QString> site, QString role, QString scope, QString code) {
    return AccessRow{std::move(site), role, role.toUpper(), std::move(scope), std::move(code)};
}

TEST(AccessGrants, ASiteGrantCountsOnlyAtItsSiteAndAnOrgGrantEverywhere) {
    const QList<AccessRow> rows{
        row(kSiteA, "tally_clerk", "site", "logsheet.capture"),
        // An org-scope row counts for every site, whatever site id it carries.
        row(kSiteA, "mine_manager", "org", "report.read"),
        row(std::nullopt, "tally_clerk", "site", "shift.open"),  // site row without a site: skipped
    };
    const Access a = access::fromRows(rows);
    EXPECT_TRUE(a.permissions.contains("logsheet.capture"));
    // The row without a site is left out of the per-site map but still counts in the union, so
    // this holds while canAt refuses the same permission below.
    EXPECT_TRUE(a.permissions.contains("shift.open"));
    EXPECT_TRUE(access::canAt(a.permissionsBySite, "logsheet.capture", kSiteA));
    EXPECT_FALSE(access::canAt(a.permissionsBySite, "logsheet.capture", kSiteB));
    // Asked without a site, canAt answers from org-wide grants alone.
    EXPECT_FALSE(access::canAt(a.permissionsBySite, "logsheet.capture", std::nullopt));
    EXPECT_TRUE(access::canAt(a.permissionsBySite, "report.read", kSiteB));
    EXPECT_TRUE(access::canAt(a.permissionsBySite, "report.read", std::nullopt));
    EXPECT_FALSE(access::canAt(a.permissionsBySite, "shift.open", kSiteA));
}

TEST(AccessGrants, AnEmptyPerSiteMapRefusesRatherThanWideningTheUnion) {
    EXPECT_FALSE(access::canAt({}, "logsheet.capture", kSiteA));
    EXPECT_FALSE(access::canAt({}, "logsheet.capture", std::nullopt));
}

TEST(AccessGrants, OneGrantPerRoleAndSiteAndNoneForPersonalGrants) {
    const QList<AccessRow> rows{
        row(kSiteA, "tally_clerk", "site", "logsheet.capture"),
        row(kSiteA, "tally_clerk", "site", "dashboard.read"),
        row(kSiteB, "tally_clerk", "site", "logsheet.capture"),
        row(kSiteA, "granted", "site", "report.read"),
        row(std::nullopt, "super_admin", "org", "user.manage"),
    };
    const Access a = access::fromRows(rows);
    // Five rows give three grants: the two clerk rows at site A merge, site B has its own,
    // "granted" makes none, and the org row makes the last. They keep the order of the rows.
    ASSERT_EQ(a.grants.size(), 3);
    EXPECT_EQ(a.grants[0], (RoleGrant{"tally_clerk", "TALLY_CLERK", "site", kSiteA}));
    EXPECT_EQ(a.grants[1].siteId, kSiteB);
    EXPECT_TRUE(a.grants[2].isOrgWide());
    // The personal grant makes no role grant, but its permission still reaches both the union and
    // its site.
    EXPECT_TRUE(a.permissions.contains("report.read"));
    EXPECT_TRUE(access::canAt(a.permissionsBySite, "report.read", kSiteA));
}

TEST(AccessGrants, ARowMissingItsRoleOrPermissionIsRefused) {
    EXPECT_THROW(access::rowFromJson(QJsonObject{{"role_code", "x"}, {"role_name", "X"}, {"role_scope", "site"}}),
                 std::runtime_error);
    EXPECT_THROW(access::rowFromJson(QJsonObject{{"permission_code", "a.b"}, {"role_name", "X"}, {"role_scope", "site"}}),
                 std::runtime_error);
    // A null site id is no error: it reads as a row without a site.
    const AccessRow r = access::rowFromJson(QJsonObject{{"site_id", QJsonValue()}, {"role_code", "x"}, {"role_name", "X"},
                                                       {"role_scope", "org"}, {"permission_code", "a.b"}});
    EXPECT_FALSE(r.siteId.has_value());
}

TEST(AccessGrants, StoredFormsRoundTripAndAStrayValueIsUnreadable) {
    // Org-wide permissions sit in the same map under a key of their own, written as "*".
    SitePermissions map{{kOrgWide, {"report.read"}}, {kSiteA, {"logsheet.capture", "dashboard.read"}}};
    const QString text = access::encodeBySite(map);
    EXPECT_TRUE(text.contains("\"*\":[\"report.read\"]")) << text.toStdString();
    EXPECT_EQ(access::decodeBySite(text), map);
    QString why;
    // One value that is not a string makes the whole text unreadable rather than being dropped,
    // and the reason is handed back.
    EXPECT_FALSE(access::decodeBySite("{\"site-a\":[1]}", &why).has_value());
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(access::decodeBySite("[]").has_value());
    EXPECT_FALSE(access::decodeBySite("not json").has_value());

    const QList<RoleGrant> grants{{"tally_clerk", "Tally Clerk", "site", kSiteA}, {"ceo", "CEO", "org", std::nullopt}};
    const QStringList stored = access::encodeGrants(grants);
    // A missing site is written as an explicit null, and decodes to no site again.
    EXPECT_TRUE(stored[1].contains("\"site_id\":null"));
    EXPECT_EQ(access::decodeGrants(stored), grants);
}

}  // namespace
}  // namespace qrd
