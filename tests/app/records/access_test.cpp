// Grants, postings, devices, sites and materials.
#include <gtest/gtest.h>

#include "app/records/device.h"
#include "app/records/material.h"
#include "app/records/site.h"
#include "app/records/user_role.h"
#include "app/records/user_site.h"

namespace qrd {
namespace {

// The role list decides how a grant without a site reads. An org-scoped role with no siteId counts
// at every site asked about, while a site-scoped role needs a siteId that matches.
TEST(UserRoleGrant, CountsAtSites) {
    const QList<RoleDef> roles{{.code = "mine_manager", .name = "MM", .scope = RoleScope::org},
                               {.code = "tally_clerk", .name = "TC", .scope = RoleScope::site}};
    const UserRoleGrant orgWide{.id = "1", .userId = "u", .roleCode = "mine_manager"};
    const UserRoleGrant siteless{.id = "2", .userId = "u", .roleCode = "tally_clerk"};
    const UserRoleGrant atS{.id = "3", .userId = "u", .roleCode = "tally_clerk", .siteId = "S"};
    // A code absent from the role list counts nowhere, so a grant can't gain reach through a role
    // that isn't known.
    const UserRoleGrant unknown{.id = "4", .userId = "u", .roleCode = "ghost"};
    EXPECT_TRUE(grantCountsAt(orgWide, "S", roles));
    EXPECT_TRUE(grantCountsAt(orgWide, "T", roles));
    // A site-scoped grant with no site is not widened to the whole org.
    EXPECT_FALSE(grantCountsAt(siteless, "S", roles));
    EXPECT_TRUE(grantCountsAt(atS, "S", roles));
    EXPECT_FALSE(grantCountsAt(atS, "T", roles));
    EXPECT_FALSE(grantCountsAt(unknown, "S", roles));
}

TEST(UserSite, Crews) {
    const UserSite a{.id = "1", .userId = "u", .siteId = "S", .crew = CrewCode::A};
    const UserSite b{.id = "2", .userId = "u", .siteId = "T", .crew = CrewCode::B};
    // Two postings with different crews and no primary give no answer rather than the first one
    // found. With only one posting, its crew is taken without needing the flag.
    EXPECT_FALSE(postedCrew({a, b}, "u"));
    EXPECT_EQ(postedCrew({b}, "u"), CrewCode::B);
    auto primary = a;
    primary.isPrimary = true;
    // The primary posting wins although it stands second in the list, so list order does not
    // matter.
    EXPECT_EQ(postedCrew({b, primary}, "u"), CrewCode::A);
    // Asking at a named site needs no primary flag; the posting at T answers by itself.
    EXPECT_EQ(crewAtSite({a, b}, "u", "T"), CrewCode::B);
    EXPECT_FALSE(crewAtSite({a, b}, "v", "T"));
}

// Latest lastSeenAt comes first. The input is given in the reverse of the expected order, so a
// sort that did nothing would fail.
TEST(Device, NeverSeenSortsLast) {
    Device seen{.id = "1", .userId = "u", .deviceUuid = "x", .platform = DevicePlatform::windows,
                .lastSeenAt = Instant::utc(2026, 9, 1)};
    Device older = seen;
    older.id = "2";
    older.lastSeenAt = Instant::utc(2026, 8, 1);
    Device never = seen;
    never.id = "3";
    never.lastSeenAt = std::nullopt;
    QStringList ids;
    for (const auto& d : sortedBySeen({never, older, seen})) ids.append(d.id);
    EXPECT_EQ(ids, (QStringList{"1", "2", "3"}));
}

// The three choices are optional fields read through methods that fill in a default. Callers
// should use the methods, since the raw fields may hold nothing.
TEST(Site, AbsentChoicesReadAsTheirDefaults) {
    Site s{.id = "s", .orgId = "o", .code = "PIT1", .name = "Pit 1", .dayStartHour = 6,
           .shiftHours = 12, .isActive = true};
    EXPECT_TRUE(s.chargesWholePitStops());
    EXPECT_EQ(s.coalUnit(), PlanCoalUnit::tonnes);
    EXPECT_EQ(s.recovery(), PlanRecovery::keep);
    s.chargeWholePitStops = false;
    s.planCoalUnit = PlanCoalUnit::bcm;
    s.planRecovery = PlanRecovery::respread;
    EXPECT_FALSE(s.chargesWholePitStops());
    EXPECT_EQ(s.coalUnit(), PlanCoalUnit::bcm);
    EXPECT_EQ(s.recovery(), PlanRecovery::respread);
}

// No siteId means the material is offered at every site; setting one narrows it to that site
// alone.
TEST(Material, OfferedAt) {
    Material m{.id = "m", .orgId = "o", .name = "C1", .kind = MaterialKind::coal,
               .defaultFactor = 14, .active = true, .sortOrder = 1};
    EXPECT_TRUE(m.offeredAt("A"));
    EXPECT_TRUE(m.offeredAt("B"));
    m.siteId = "A";
    EXPECT_TRUE(m.offeredAt("A"));
    EXPECT_FALSE(m.offeredAt("B"));
}

}  // namespace
}  // namespace qrd
