/*
 * Covers the shell's filter value with its optional narrowings (crew, section, status), and the
 * small helpers around it: labels, the displayed sync state, site lookup and the hour floor. A
 * filter is changed by asking for a modified copy, and each such copy has an identity of its own
 * apart from its fields. Pages state which controls they do not apply through a table, and both
 * the count and the clearing of narrowings take that table as an argument. The table in force is
 * also kept in a shared observable that tests must leave empty.
 */
#include "app/core/shell/shell_filter.h"

#include <gtest/gtest.h>

#include "app/core/shell/mine_sites.h"
#include "app/core/shell/shell_clock.h"
#include "app/core/shell/sync_display.h"
#include "support/fixed_tz.h"

namespace qrd {
namespace {

QDateTime L(int y, int mo, int d, int h, int mi = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime); }

// A control listed here is one the page ignores, with the reason as its text. Status is not
// listed, so it still counts on this page.
const FilterNotUsed kMachineAvailability{
    {FilterControl::crew, QStringLiteral("Not used on Machine Availability")},
    {FilterControl::section, QStringLiteral("Not used on Machine Availability")},
};

class ShellFilterTest : public ::testing::Test {
protected:
    // Must stay the first member: members are built in the order they are declared, and base_
    // below already creates local times.
    test::FixedTz tz_{"Africa/Johannesburg"};
    ShellFilter base_{fallbackSites().first(), RulerPeriod::shift, ShiftType::day,
                      TimeRange{L(2024, 3, 4, 6), L(2024, 3, 4, 18)}};
    // Derived from base_, so it must be declared after it. It sets all three narrowings, which the
    // counts below start from.
    ShellFilter narrowed_ = base_.copyWith(
        {.crew = ShiftCrew::b, .section = QStringLiteral("Pit 3"), .status = shell::ShiftStatus::approved});
};

TEST_F(ShellFilterTest, CopyWithoutArgumentsIsANewFilterWithTheSameFields) {
    const ShellFilter copy = base_.copyWith();
    // isSameAs compares identity, not content: copyWith makes a new filter even when nothing
    // changes. The text form is what shows that the fields agree.
    EXPECT_FALSE(copy.isSameAs(base_));
    EXPECT_EQ(copy.toString(), base_.toString());
    const ShellFilter same = base_;  // a C++ copy is the same filter
    EXPECT_TRUE(same.isSameAs(base_));
}

TEST_F(ShellFilterTest, NarrowingsAreKeptSetOrClearedWhileOtherFieldsCannotBeEmptied) {
    // An option has three states. Left out, it keeps the field; set to none, it clears a
    // narrowing, but for a field such as the site, which must have a value, none also means keep.
    const ShellFilter cleared = narrowed_.copyWith({.site = std::nullopt, .crew = std::nullopt});
    EXPECT_EQ(cleared.site(), base_.site());           // none keeps the site
    EXPECT_EQ(cleared.crew(), std::nullopt);           // none clears the crew
    EXPECT_EQ(cleared.section(), QStringLiteral("Pit 3"));  // left out: kept
    EXPECT_EQ(cleared.status(), shell::ShiftStatus::approved);

    const ShellFilter moved = narrowed_.copyWith({.site = fallbackSites().last(),
                                                  .period = RulerPeriod::week,
                                                  .window = TimeRange{L(2024, 3, 4, 0), L(2024, 3, 11, 0)},
                                                  .section = "Pit 4"});
    EXPECT_EQ(moved.site().code, fallbackSites().last().code);
    EXPECT_EQ(moved.period(), RulerPeriod::week);
    EXPECT_EQ(moved.shiftType(), ShiftType::day);  // kept through other periods
    EXPECT_EQ(moved.crew(), ShiftCrew::b);
    EXPECT_EQ(moved.section(), QStringLiteral("Pit 4"));
    EXPECT_EQ(moved.window().end, L(2024, 3, 11, 0));
}

TEST_F(ShellFilterTest, NarrowingHereCountsOnlyWhatThePageApplies) {
    EXPECT_EQ(base_.narrowingHere({}), 0);
    EXPECT_EQ(narrowed_.narrowingHere({}), 3);
    // Three narrowings less the two listed controls leaves status.
    EXPECT_EQ(narrowed_.narrowingHere(kMachineAvailability), 1);
    const ShellFilter sectionOnly = base_.copyWith({.section = "Pit 3"});
    EXPECT_EQ(sectionOnly.narrowingHere({}), 1);
    EXPECT_EQ(sectionOnly.narrowingHere(kMachineAvailability), 0);
    // Listing a control that is not set takes nothing off the count.
    EXPECT_EQ(sectionOnly.narrowingHere({{FilterControl::crew, "x"}}), 1);
}

TEST_F(ShellFilterTest, ClearedHereKeepsWhatThePageDoesNotApplyAndAlwaysDropsStatus) {
    // Crew and section survive because this page does not apply them; clearing here must not undo
    // a choice that still matters on other pages.
    const ShellFilter onAvailability = narrowed_.clearedHere(kMachineAvailability);
    EXPECT_FALSE(onAvailability.isSameAs(narrowed_));
    EXPECT_EQ(onAvailability.crew(), ShiftCrew::b);
    EXPECT_EQ(onAvailability.section(), QStringLiteral("Pit 3"));
    EXPECT_EQ(onAvailability.status(), std::nullopt);

    const ShellFilter elsewhere = narrowed_.clearedHere({});
    EXPECT_EQ(elsewhere.crew(), std::nullopt);
    EXPECT_EQ(elsewhere.section(), std::nullopt);
    EXPECT_EQ(elsewhere.status(), std::nullopt);
    EXPECT_EQ(elsewhere.narrowingHere({}), 0);
}

TEST_F(ShellFilterTest, TheNotUsedTableIsReplacedWholeAndHeard) {
    int heard = 0;
    QObject context;
    // The watcher writes to heard by reference, so heard is declared before context and outlives
    // it.
    notUsedHere().watch(&context, [&](const FilterNotUsed&) { ++heard; });
    notUsedHere() = kMachineAvailability;
    EXPECT_EQ(notUsedHere()().size(), 2);
    // Also restores the shared table, which would otherwise leak into later tests.
    notUsedHere() = FilterNotUsed{};
    EXPECT_TRUE(notUsedHere()().isEmpty());
    // One call for each assignment and none for the registration itself.
    EXPECT_EQ(heard, 2);
}

TEST(ShellVocabulary, LabelsAndTextForms) {
    EXPECT_EQ(shell::label(shell::ShiftStatus::pendingApproval), "Pending Approval");
    EXPECT_EQ(shell::label(shell::ShiftStatus::inProgress), "In Progress");
    EXPECT_EQ(shell::label(RulerPeriod::custom), "Custom");
    EXPECT_EQ(shell::label(ShiftType::night), "Night");
    EXPECT_EQ(shell::label(ShiftCrew::c), "C");
    EXPECT_EQ(enumText(FilterControl::section), "FilterControl.section");
}

TEST(ShellSyncDisplay, MapsTheServiceStateAndPendingCount) {
    using shell::SyncState;
    struct Case {
        sync::SyncState phase;
        int pending;
        SyncState expected;
    };
    // Offline and error win whatever the count. Otherwise the count decides alone: syncing with
    // nothing pending already shows as synced, and idle with one entry shows as pending.
    const Case cases[] = {
        {sync::SyncState::offline, 3, SyncState::offline}, {sync::SyncState::offline, 0, SyncState::offline},
        {sync::SyncState::idle, 0, SyncState::synced},     {sync::SyncState::idle, 1, SyncState::pending},
        {sync::SyncState::syncing, 2, SyncState::pending}, {sync::SyncState::syncing, 0, SyncState::synced},
        {sync::SyncState::error, 0, SyncState::failed},    {sync::SyncState::error, 5, SyncState::failed},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shell::displaySyncState(c.phase, c.pending), c.expected)
            << enumName(c.phase).toStdString() << " " << c.pending;
    }
}

TEST(FallbackSites, ResolveCodesExactlyOrIgnoringAsciiCase) {
    ASSERT_GE(fallbackSites().size(), 2);
    const QString last = fallbackSites().last().code;
    // Without a letter that changes in lower case, the exact lookup below would succeed and prove
    // nothing.
    ASSERT_NE(last.toLower(), last);  // the installation's codes hold letters in upper case
    EXPECT_EQ(siteWithCode(last)->code, last);
    EXPECT_FALSE(siteWithCode(last.toLower()).has_value());
    EXPECT_EQ(siteWithCodeIgnoringCase(last.toLower())->code, last);
    EXPECT_FALSE(siteWithCodeIgnoringCase(QStringLiteral("nowhere")).has_value());
    EXPECT_TRUE(equalsIgnoringAsciiCase(u"North", u"nORTH"));
    // The two letters differ only in case but lie outside ASCII, so they count as different. The
    // next check shows that spaces are not trimmed either.
    EXPECT_FALSE(equalsIgnoringAsciiCase(u"\u00c9ast", u"\u00e9ast"));  // only ASCII letters fold
    EXPECT_FALSE(equalsIgnoringAsciiCase(u"north", u"north "));
}

TEST(ShellClock, HourFloorDropsMinutesAndBelow) {
    // London is needed for its repeated hour: on 27 October 2024 the clocks go from 02:00 back to
    // 01:00.
    test::FixedTz tz("Europe/London");
    EXPECT_EQ(hourFloor(QDateTime(QDate(2024, 3, 4), QTime(10, 59, 59, 999))), L(2024, 3, 4, 10));
    EXPECT_EQ(hourFloor(L(2024, 3, 4, 10)), L(2024, 3, 4, 10));
    // 01:30 in the second pass of the repeated hour floors to 01:00 of that pass.
    const QDateTime secondPass = QDateTime(QDate(2024, 10, 27), QTime(0, 30), Qt::UTC).addSecs(3600).toLocalTime();
    // 00:30 UTC is 01:30 in summer time, and an hour later the clock reads 01:30 again. This
    // guards the setup before the floor is tested.
    ASSERT_EQ(secondPass.time(), QTime(1, 30));
    const QDateTime floored = hourFloor(secondPass);
    EXPECT_EQ(floored.time(), QTime(1, 0));
    // The clock time alone cannot tell the passes apart. The first pass's 01:00 would be 5400
    // seconds away; 1800 proves the second.
    EXPECT_EQ(floored.secsTo(secondPass), 1800);
}

}  // namespace
}  // namespace qrd
