// Boards and policies from role grants: the home board, the boards a user
// may pick, the sites each shows, the merged policy, its floor and range cap.
#include "app/modules/dashboard/dashboard_policy.h"

#include <gtest/gtest.h>

#include "app/modules/dashboard/dashboard_variant.h"
#include "support/fixed_tz.h"

namespace qrd {
namespace {

using V = DashboardVariant;
using namespace dashboard_variant;
using dashboard_policy::boardShapeOf;
using dashboard_policy::policyFor;

// A grant limited to one site. Passing no site builds a grant that still has site scope, which is
// different from an org-wide one: it can name boards but opens no site.
RoleGrant at(const QString& role, std::optional<QString> site) {
    return {.code = role, .name = role, .scope = QStringLiteral("site"), .siteId = std::move(site)};
}
// Has no site either, but its org scope makes it count for every site. Code that looked at siteId
// alone could not tell the two apart.
RoleGrant orgWide(const QString& role) {
    return {.code = role, .name = role, .scope = QStringLiteral("org"), .siteId = std::nullopt};
}

using Sites = std::optional<QSet<QString>>;

// The policy expected when no grant opens the board. Grain and section still follow the board
// asked for, so the caller passes them in; the look-back is held at 2 and the range stays unset.
BoardPolicy closed(DateGrain grain, bool section) {
    return {.open = false, .siteMode = SiteMode::posted, .grain = grain, .lookBack = 2, .section = section};
}

class DashboardPolicyTest : public ::testing::Test {
protected:
    // Keeps local dates and hours in one zone for the length of each test.
    test::FixedTz tz_{"Africa/Johannesburg"};
};

// The order of the table matters, as the cases below pick the home board by rank, so both ends are
// pinned. The loop ties the two sources together: a role added to the table without a policy of
// its own fails here.
TEST_F(DashboardPolicyTest, TheRoleTable) {
    ASSERT_EQ(roleTable().size(), 11);
    EXPECT_EQ(roleTable().first().role, "super_admin");
    EXPECT_EQ(roleTable().last().role, "management");
    for (const RoleRow& row : roleTable()) {
        SCOPED_TRACE(row.role.toStdString());
        EXPECT_TRUE(dashboard_policy::rolePolicyOf(row.role).has_value());
    }
    // A role missing from the table gives a null pointer, so callers have to check before using
    // the row.
    EXPECT_EQ(rowOf("foreman"), nullptr);
}

// The role table may name a board that cannot be shown, so the tests keep two homes apart: the one
// the table gives and the one the user really lands on. For a lone ceo these are the executive and
// the mine manager board. In the expected sites, an unset value means every site and an empty set
// means none; mixing them up would turn no access into full access.
TEST_F(DashboardPolicyTest, BoardsAndSitesPerGrantMix) {
    struct Case {
        const char* name;
        QList<RoleGrant> grants;
        V tableHome;
        V home;
        QList<V> allowed;
        V sitesOfBoard;
        Sites sites;
    };
    // Whether a grant counts depends on the board asked about. The shift supervisor's grant at S2
    // counts for the tally clerk board, so that board covers S1 and S2, but a tally clerk's grant
    // at S1 does not count for the mine manager board, which leaves S2 alone. With no usable grant
    // the mine manager board is still named as home, and only the empty set of sites keeps it
    // shut.
    const QList<Case> cases{
        {"a tally clerk at S1 and a shift supervisor at S2: the higher rank is home",
         {at("tally_clerk", "S1"), at("shift_supervisor", "S2")}, V::shiftSupervisor, V::shiftSupervisor,
         {V::shiftSupervisor, V::tallyClerk}, V::tallyClerk, QSet<QString>{"S1", "S2"}},
        {"a lone org-wide ceo sees the mine manager board over every site", {orgWide("ceo")}, V::executive,
         V::mineManager, {V::mineManager}, V::mineManager, std::nullopt},
        {"a lone org admin counts for the mine manager board through its further boards", {orgWide("org_admin")},
         V::admin, V::mineManager, {V::mineManager}, V::mineManager, std::nullopt},
        {"a super admin may pick every board", {orgWide("super_admin")}, V::executive, V::mineManager,
         {V::mineManager, V::shiftSupervisor, V::tallyClerk}, V::tallyClerk, std::nullopt},
        {"a site supervisor's home has no board", {at("site_supervisor", "S1")}, V::siteSupervisor,
         V::mineManager, {V::mineManager, V::shiftSupervisor, V::tallyClerk}, V::mineManager, QSet<QString>{"S1"}},
        {"a retired role gives no board and no site", {at("foreman", "S1")}, V::mineManager, V::mineManager,
         {V::mineManager}, V::mineManager, QSet<QString>{}},
        {"no grant at all", {}, V::mineManager, V::mineManager, {V::mineManager}, V::mineManager, QSet<QString>{}},
        {"a tally clerk grant filed without its site names the boards but opens no site",
         {at("tally_clerk", std::nullopt)}, V::tallyClerk, V::tallyClerk, {V::tallyClerk, V::shiftSupervisor},
         V::tallyClerk, QSet<QString>{}},
        {"a site grant without its site beside one with it: only the one site",
         {at("tally_clerk", std::nullopt), at("tally_clerk", "S1")}, V::tallyClerk, V::tallyClerk,
         {V::tallyClerk, V::shiftSupervisor}, V::tallyClerk, QSet<QString>{"S1"}},
        {"only the grants that count for the board name its sites",
         {at("tally_clerk", "S1"), at("mine_manager", "S2")}, V::mineManager, V::mineManager,
         {V::mineManager, V::shiftSupervisor, V::tallyClerk}, V::mineManager, QSet<QString>{"S2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tableHome(c.grants), c.tableHome);
        EXPECT_EQ(homeVariant(c.grants), c.home);
        EXPECT_EQ(allowedVariants(c.grants), c.allowed);
        // The table's list starts with its home, and the pickable list above likewise starts with
        // the home the user lands on.
        EXPECT_EQ(tableAllowed(c.grants).first(), c.tableHome);
        EXPECT_EQ(sitesFor(c.sitesOfBoard, c.grants), c.sites);
    }
}

// This list is taken before boards that cannot be shown are dropped. The supervisor mix has three
// entries here, but only two in the pickable list above, where the site supervisor board is gone.
TEST_F(DashboardPolicyTest, TableAllowedListsTheHomeThenEveryNamedBoardInOrder) {
    EXPECT_EQ(tableAllowed({orgWide("ceo")}), (QList<V>{V::executive, V::mineManager, V::productionManager,
                                                        V::engineering}));
    EXPECT_EQ(tableAllowed({at("tally_clerk", "S1"), at("shift_supervisor", "S2")}),
              (QList<V>{V::shiftSupervisor, V::siteSupervisor, V::tallyClerk}));
}

// Only grants that count for the board are merged, and the direction depends on the site. At one
// named site the widest value wins, since any one grant is enough to open it. Over all sites the
// narrowest wins, so that the view never exceeds what one of the grants allows.
TEST_F(DashboardPolicyTest, PolicyPerGrantMix) {
    // The look-back is left unset, which means no limit on how far back the board may go. It is
    // the widest value, not a missing one.
    const BoardPolicy mineManager{.open = true, .siteMode = SiteMode::posted, .grain = DateGrain::day,
                                  .range = 7, .section = true};
    struct Case {
        const char* name;
        QList<RoleGrant> grants;
        V variant;
        std::optional<QString> site;
        BoardPolicy policy;
    };
    // The pair with a shift supervisor and an engineering grant shows both directions: look-backs
    // of 7 and unset merge to unset at S1 and to 7 over all sites. Any range is dropped in both,
    // because the shift supervisor board has none. For ceo and mine manager together the site mode
    // goes the same way, org at S1 and posted over all sites.
    const QList<Case> cases{
        {"a mine manager posted at two sites, at one of them", {at("mine_manager", "S1"), at("mine_manager", "S2")},
         V::mineManager, "S1", mineManager},
        {"a mine manager at a site not theirs", {at("mine_manager", "S1")}, V::mineManager, "S3",
         closed(DateGrain::day, true)},
        {"a shift supervisor looks back seven days and has no range", {at("shift_supervisor", "S1")},
         V::shiftSupervisor, "S1",
         {.open = true, .siteMode = SiteMode::posted, .grain = DateGrain::shift, .lookBack = 7, .section = true}},
        {"a tally clerk's board offers no section", {at("tally_clerk", "S1")}, V::tallyClerk, std::nullopt,
         {.open = true, .siteMode = SiteMode::posted, .grain = DateGrain::shift, .lookBack = 7, .section = false}},
        {"a tally clerk and a mine manager over all sites: the mine manager's alone",
         {at("tally_clerk", "S1"), at("mine_manager", "S1")}, V::mineManager, std::nullopt, mineManager},
        {"no recognised grant: closed", {at("foreman", "S1")}, V::mineManager, std::nullopt,
         closed(DateGrain::day, true)},
        {"a board the user may not open: closed", {at("mine_manager", "S1")}, V::tallyClerk, "S1",
         closed(DateGrain::shift, false)},
        {"an org-wide role at any site", {orgWide("coo")}, V::mineManager, "S9",
         {.open = true, .siteMode = SiteMode::org, .grain = DateGrain::day, .range = 7, .section = true}},
        {"org-wide and posted at the site: the widest wins", {orgWide("ceo"), at("mine_manager", "S1")},
         V::mineManager, "S1",
         {.open = true, .siteMode = SiteMode::org, .grain = DateGrain::day, .range = 7, .section = true}},
        {"org-wide and posted over all sites: the narrowest wins", {orgWide("ceo"), at("mine_manager", "S1")},
         V::mineManager, std::nullopt, mineManager},
        {"look-back and range merged at a site: unset look-back wins, no range on the shape",
         {at("shift_supervisor", "S1"), at("engineering", "S1")}, V::shiftSupervisor, "S1",
         {.open = true, .siteMode = SiteMode::posted, .grain = DateGrain::shift, .section = true}},
        {"look-back and range merged over all sites: the set look-back wins",
         {at("shift_supervisor", "S1"), at("engineering", "S1")}, V::shiftSupervisor, std::nullopt,
         {.open = true, .siteMode = SiteMode::posted, .grain = DateGrain::shift, .lookBack = 7, .section = true}},
        {"a site grant filed without its site opens no board at a site", {at("mine_manager", std::nullopt)},
         V::mineManager, "S1", closed(DateGrain::day, true)},
        {"nor over all sites", {at("mine_manager", std::nullopt)}, V::mineManager, std::nullopt,
         closed(DateGrain::day, true)},
        {"beside one with its site, only that one counts",
         {at("tally_clerk", std::nullopt), at("mine_manager", "S1")}, V::mineManager, "S1", mineManager},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The text after << is built only when the check fails, so the second call to policyFor
        // costs nothing on a pass and prints the policy actually returned.
        EXPECT_EQ(policyFor(c.variant, c.grants, c.site), c.policy) << policyFor(c.variant, c.grants, c.site)
                                                                            .toString()
                                                                            .toStdString();
    }
}

// The shape is what the board itself can offer, whatever the grants say: its grain, whether it
// takes a range, and whether it takes a section. A merged policy cannot go beyond it. Of these
// four only the mine manager board takes a range.
TEST_F(DashboardPolicyTest, BoardShapes) {
    EXPECT_EQ(boardShapeOf(V::mineManager), (BoardShape{DateGrain::day, true, true}));
    EXPECT_EQ(boardShapeOf(V::shiftSupervisor), (BoardShape{DateGrain::shift, false, true}));
    EXPECT_EQ(boardShapeOf(V::tallyClerk), (BoardShape{DateGrain::shift, false, false}));
    EXPECT_EQ(boardShapeOf(V::executive), (BoardShape{DateGrain::day, false, true}));
}

// All fields take part in a policy's identity, and the range stands for the optional ones here.
TEST_F(DashboardPolicyTest, PolicyEqualityHashAndText) {
    const BoardPolicy a{.open = true, .siteMode = SiteMode::posted, .grain = DateGrain::day, .range = 7,
                        .section = true};
    BoardPolicy b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.range.reset();
    EXPECT_NE(a, b);
    // Unequal values may share a hash in general. This check is stricter: it shows that the range
    // really feeds the hash.
    EXPECT_NE(qHash(a), qHash(b));
    // Unset optional fields are printed as null, so the text tells "no limit" from a number.
    EXPECT_EQ(a.toString(), "BoardPolicy(open: true, posted, day, lookBack: null, range: 7, section: true)");
    EXPECT_EQ(closed(DateGrain::shift, false).toString(),
              "BoardPolicy(open: false, posted, shift, lookBack: 2, range: null, section: false)");
}

// Today is Wednesday 10 June 2026 (at 10:00; day start 6).
const ShiftSpec kSpec(6, 12);
const Instant kNow = Instant::local(2026, 6, 10, 10);
QDate june(int d) { return QDate(2026, 6, d); }

TEST_F(DashboardPolicyTest, FloorForLookBacks) {
    // The look-back counts today as its first day, so the floor is today minus one less than the
    // look-back: 7 gives 10 - 6 = 4 June, 2 gives 9 June, and 1 allows today only. An unset
    // look-back has no floor at all.
    EXPECT_EQ(BoardPolicy{.lookBack = 7}.floor(kSpec, kNow), june(4));
    EXPECT_EQ(BoardPolicy{.lookBack = 2}.floor(kSpec, kNow), june(9));
    EXPECT_EQ(BoardPolicy{.lookBack = 1}.floor(kSpec, kNow), june(10));
    EXPECT_EQ(BoardPolicy{}.floor(kSpec, kNow), std::nullopt);
    // Before the day start the production day is still yesterday's.
    EXPECT_EQ(BoardPolicy{.lookBack = 7}.floor(kSpec, Instant::local(2026, 6, 10, 5)), june(3));
}

// The end of a DateRange is the first day no longer in it, so a range ending today ends on 11
// June. The cap pulls a later end back to that day, then limits the start to 7 days before the
// end: 11 - 7 = 4 June.
TEST_F(DashboardPolicyTest, CapRange) {
    struct Case {
        const char* name;
        BoardPolicy policy;
        DateRange wanted;
        std::optional<DateRange> capped;
    };
    const BoardPolicy seven{.range = 7};
    // With a look-back of 7 the floor is 4 June. Wanting 1 to 8 June is exactly 7 days and passes
    // the range cap, so it is the floor that moves the start.
    const BoardPolicy floored{.lookBack = 7, .range = 7};
    // The result is never empty. Where the wanted end is not after the start, the day before the
    // end is given: {8, 5} becomes {4, 5}. A range wholly before the floor moves to the floor's
    // own day. A policy without a range gives no result rather than a single day.
    const QList<Case> cases{
        {"a range within the policy stays", seven, {june(7), june(9)}, DateRange{june(7), june(9)}},
        {"30 days ending next month: the 7 ending today", seven, {QDate(2026, 5, 20), QDate(2026, 7, 19)},
         DateRange{june(4), june(11)}},
        {"an end before the start: the day before the end", seven, {june(8), june(5)}, DateRange{june(4), june(5)}},
        {"the same start and end: one day", seven, {june(8), june(8)}, DateRange{june(7), june(8)}},
        {"wholly before the floor: the floor's day", floored, {QDate(2026, 5, 1), QDate(2026, 5, 3)},
         DateRange{june(4), june(5)}},
        {"starting before the floor: from the floor", floored, {june(1), june(8)}, DateRange{june(4), june(8)}},
        {"no range in the policy", BoardPolicy{.lookBack = 7}, {june(7), june(9)}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.policy.capRange(kSpec, c.wanted, kNow), c.capped);
    }
}

// Names are matched exactly, case included, and anything else gives no value instead of a default;
// choosing a fallback is left to validatedVariant. Labels also exist for variants that have no
// board to show.
TEST_F(DashboardPolicyTest, VariantNamesAndLabels) {
    EXPECT_EQ(tryParse(QString("tallyClerk")), V::tallyClerk);
    EXPECT_EQ(tryParse(QString("MineManager")), std::nullopt);
    EXPECT_EQ(tryParse(QString()), std::nullopt);
    EXPECT_EQ(tryParse(std::nullopt), std::nullopt);
    EXPECT_EQ(label(V::mineManager), "Mine Manager");
    EXPECT_EQ(label(V::tallyClerk), "Tally Clerk");
    EXPECT_EQ(label(V::productionManager), "Production Manager");
    EXPECT_EQ(label(V::admin), "Admin");
}

// Turns a requested name into a board the user may open. Parsing the name is not enough, because
// the board must also be in the user's allowed list; otherwise the home board is returned, so the
// caller always gets a board.
TEST_F(DashboardPolicyTest, ValidatedVariant) {
    const QList<RoleGrant> grants{at("mine_manager", "S1"), at("tally_clerk", "S1")};
    // The checks below rely on exactly these three boards with the mine manager first, so the test
    // stops here if the list changes.
    ASSERT_EQ(allowedVariants(grants), (QList<V>{V::mineManager, V::shiftSupervisor, V::tallyClerk}));
    EXPECT_EQ(validatedVariant(QString("tallyClerk"), grants), V::tallyClerk);
    EXPECT_EQ(validatedVariant(QString("shiftSupervisor"), grants), V::shiftSupervisor);
    // A variant without a board, a name in another case, an unknown name, none.
    EXPECT_EQ(validatedVariant(QString("executive"), grants), V::mineManager);
    EXPECT_EQ(validatedVariant(QString("TallyClerk"), grants), V::mineManager);
    EXPECT_EQ(validatedVariant(QString("nonsense"), grants), V::mineManager);
    EXPECT_EQ(validatedVariant(std::nullopt, grants), V::mineManager);
    // A board the user may no longer pick restores the home board.
    EXPECT_EQ(validatedVariant(QString("shiftSupervisor"), {at("mine_manager", "S1")}), V::mineManager);
    // The fallback follows the grants and is not a fixed board: a tally clerk who asks for the
    // mine manager board lands on the tally clerk board.
    EXPECT_EQ(validatedVariant(QString("mineManager"), {at("tally_clerk", "S1")}), V::tallyClerk);
}

}  // namespace
}  // namespace qrd
