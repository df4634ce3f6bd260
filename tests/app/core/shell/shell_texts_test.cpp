/*
 * Checks the short texts of the shell's frame (badges, tooltips, initials), a string hash, and the
 * choice of destinations for a bottom bar. The text functions are compared with literal results at
 * their limits. The bottom bar tests cut sublists out of the real navigation table and pass the
 * position of the current destination within that sublist, so they also depend on the table's
 * order.
 */
#include "app/core/shell/shell_texts.h"

#include <gtest/gtest.h>

namespace qrd {
namespace {

using namespace shelltext;

TEST(ShellTexts, AlertsBadgeAndTooltip) {
    EXPECT_EQ(alertsBadge(1), QStringLiteral("1"));
    EXPECT_EQ(alertsBadge(99), QStringLiteral("99"));
    EXPECT_EQ(alertsBadge(100), QStringLiteral("99+"));
    EXPECT_EQ(alertsBadge(1234), QStringLiteral("99+"));
    EXPECT_EQ(alertsTooltip(0), QStringLiteral("Notifications"));
    EXPECT_EQ(alertsTooltip(1), QStringLiteral("1 notifications"));
}

TEST(ShellTexts, RailTooltipsNameTheBadge) {
    EXPECT_EQ(railTooltip("What's new", true, false), QStringLiteral("What's new - update ready"));
    EXPECT_EQ(railTooltip("Tracker", false, true), QStringLiteral("Tracker - unsaved changes"));
    EXPECT_EQ(railTooltip("Tracker", false, false), QStringLiteral("Tracker"));
}

TEST(ShellTexts, InitialsByGrapheme) {
    EXPECT_EQ(initialsOf(""), QStringLiteral("?"));
    EXPECT_EQ(initialsOf("  "), QStringLiteral("?"));
    EXPECT_EQ(initialsOf("thandi"), QStringLiteral("T"));
    // Initials come from the first and last words; the middle name is skipped, and runs of spaces
    // or tabs count as one gap.
    EXPECT_EQ(initialsOf("  anna   maria \t smit "), QStringLiteral("AS"));
    // e + combining acute stays one character.
    EXPECT_EQ(initialsOf(QString::fromUtf8("e\u0301lise du toit")), QString::fromUtf8("E\u0301T"));
}

TEST(ShellTexts, StableHashIsFixedAcrossRuns) {
    // These are the 32-bit FNV-1a values: empty text returns the starting value unchanged. Qt's
    // own qHash may be seeded per process, so it could not give fixed numbers. Another algorithm
    // would change each result derived from this hash.
    EXPECT_EQ(stableHash(""), 2166136261u);
    EXPECT_EQ(stableHash("a"), 0xe40c292cu);
    EXPECT_EQ(stableHash("clerk@kestrel.test"), stableHash(QStringLiteral("clerk@kestrel.test")));
}

// The result follows the table's order, not that of the argument: reports comes before auditTrail
// even when listed after it.
QList<NavDestination> only(std::initializer_list<NavId> ids) {
    QList<NavDestination> out;
    for (const auto& d : navDestinations()) {
        if (std::find(ids.begin(), ids.end(), d.id) != ids.end()) out.append(d);
    }
    return out;
}

QList<NavId> idsOf(const QList<NavDestination>& list) {
    QList<NavId> out;
    for (const auto& d : list) out.append(d.id);
    return out;
}

TEST(ShellTexts, BottomBarKeepsTheCurrentDestination) {
    const QList<NavDestination> all = navDestinations();
    // The bar takes an index into the list it is given, not a NavId, so it has to be looked up
    // again for each sublist.
    const int audit = int(all.indexOf(navDestination(NavId::auditTrail)));
    const auto shown = bottomBarShown(all, audit);
    ASSERT_EQ(shown.size(), 5);
    // The current destination takes the last place, after four capture rows; otherwise the bar
    // would not show where the person is.
    EXPECT_EQ(shown.last().id, NavId::auditTrail);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(shown[i].group, NavGroup::capture);

    const auto three = only({NavId::logsheet, NavId::downtime, NavId::diesel, NavId::auditTrail, NavId::reports});
    const auto three_shown = bottomBarShown(three, int(three.indexOf(navDestination(NavId::auditTrail))));
    // Here one of the five rows is dropped, and the current one is again kept at the end.
    EXPECT_EQ(three_shown.size(), 4);
    EXPECT_EQ(three_shown.last().id, NavId::auditTrail);

    const auto analysis = only({NavId::tracker, NavId::plan, NavId::performance, NavId::reports, NavId::auditTrail});
    // This list comes back whole and in the same order, whether its first or last row is current.
    EXPECT_EQ(idsOf(bottomBarShown(analysis, 0)), idsOf(analysis));
    EXPECT_EQ(idsOf(bottomBarShown(analysis, 4)), idsOf(analysis));
    // An empty list must be handled before the index is used, since 0 is not a valid position in
    // it.
    EXPECT_TRUE(bottomBarShown({}, 0).isEmpty());
    EXPECT_EQ(bottomBarLabel(navDestination(NavId::machineHours)), QStringLiteral("Hours"));
}

}  // namespace
}  // namespace qrd
