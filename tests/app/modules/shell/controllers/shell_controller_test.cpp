/*
 * Drives the shell controller with fake ports and checks where each call leaves the tab, the
 * hosted page, the filter, the scrub time and the messages. The fixture owns the ports and hands
 * their addresses to each controller, so a test can change permissions or sync state under a
 * running controller. Time comes from the fake scheduler, so the clock moves only when a test
 * advances it. Navigation comes first, then sync, then filter and clock, and last the intents,
 * which combine them: they move the filter, set a scrub time or a pending request and open a
 * destination.
 */
#include "app/modules/shell/controllers/shell_controller.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

#include "app/core/shell/mine_sites.h"
#include "app/modules/shell/shell_pages.h"
#include "fakes/fake_scheduler.h"
#include "fakes/fake_shell_ports.h"
#include "fakes/shell_with_hidden.h"
#include "support/fixed_tz.h"

using namespace std::chrono_literals;

namespace qrd {
namespace {

// Wall-clock time in the zone of the process, which the fixture's tz_ sets to Africa/Johannesburg,
// two hours ahead of UTC and without daylight saving.
QDateTime L(int y, int mo, int d, int h, int mi = 0, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

// Together with an organisation-wide role these codes make ten destinations visible, which puts
// the audit trail at index 9.
const QSet<QString> kEverything{"dashboard.read", "site.read", "logsheet.capture", "plan.manage", "report.read",
                                "audit.read"};

// Hides some destinations whatever the permissions say, for visibility
// combinations the table cannot produce (machine hours and reports share
// their visibility permission).
using test::ShellWithHidden;

// A controller made here holds pointers to these members. The tests keep it in a local variable,
// so it is gone before they are destroyed.
class ShellControllerTest : public ::testing::Test {
protected:
    // Monday 4 March 2024, 10:30 local: the day shift of the default spec.
    QDateTime start_ = L(2024, 3, 4, 10, 30);
    test::FixedTz tz_{"Africa/Johannesburg"};
    test::FakeScheduler scheduler_;
    test::FakePermissions permissions_{kEverything, true};
    test::FakeSyncStatus sync_;
    MemoryPreferences preferences_;
    test::RecordingMessageSink messages_;

    // The tick argument defaults to false, which leaves the clock still. Passing nullopt leaves
    // the decision to repositoryConfigured.
    ShellPorts ports(std::optional<bool> tick = false) {
        ShellPorts p;
        p.permissions = &permissions_;
        p.sync = &sync_;
        p.preferences = &preferences_;
        p.messages = &messages_;
        p.scheduler = &scheduler_;
        // Now is start_ plus the time the scheduler has been advanced: after advance(8h) it reads
        // 18:30. The lambda captures this and not a copy of start_, so a test may set start_
        // before it makes the controller.
        p.clock = [this] { return start_.addMSecs(scheduler_.now().count()); };
        p.tickClock = tick;
        return p;
    }
    std::unique_ptr<ShellController> make(std::optional<bool> tick = false) {
        return std::make_unique<ShellController>(ports(tick));
    }
    // The index among the visible destinations, which is what changeTab() takes, or -1 when the
    // destination is hidden. It shifts with the permissions, so tests look it up.
    static int indexOf(const ShellController& shell, NavId id) {
        const auto visible = shell.destinations();
        for (int i = 0; i < visible.size(); ++i) {
            if (visible[i].id == id) return i;
        }
        return -1;
    }
    // What the hosted-page wrapper does: publish the page's header each time
    // a hosted page comes on screen.
    static void followHostedHeaders(ShellController& shell, QObject* context) {
        // The header carries the back step of its page, so a change of page has to replace it, and
        // a return to the destinations has to clear it. The shell's own address is the owner key
        // here. The watch ends with context.
        shell.page.watch(context, [&shell](const ShellPage& p) {
            if (p == ShellPage::destination) shell.hostedHeader = std::nullopt;
            else shell.publishHostedHeader(hostedHeaderFor(shell, p, &shell));
        });
    }
};

// ---- navigation -------------------------------------------------------------

TEST_F(ShellControllerTest, AUserWithOnlySiteReadSeesFiveDestinations) {
    // Assigning a new value keeps the address of permissions_, so controllers that already point
    // to it see the new rights.
    permissions_ = test::FakePermissions({"site.read"});
    auto shell = make();
    QList<NavId> ids;
    for (const auto& d : shell->destinations()) ids.append(d.id);
    EXPECT_EQ(ids, (QList<NavId>{NavId::logsheet, NavId::downtime, NavId::machineHours, NavId::tracker,
                                 NavId::reports}));
    EXPECT_EQ(shell->destinationCount(), 5);
    // The dashboard is hidden without "dashboard.read", so tab 0 is the first one left, the
    // logsheet.
    EXPECT_EQ(shell->currentDestination(), NavId::logsheet);
}

TEST_F(ShellControllerTest, PerformanceNeedsAnOrganisationWideRole) {
    permissions_ = test::FakePermissions({"report.read"}, false);
    auto shell = make();
    EXPECT_FALSE(shell->isVisible(NavId::performance));
    // The same controller changes its answer, so the rights must not be cached when it is built.
    permissions_.setOrgWide(true);  // read afresh every time
    EXPECT_TRUE(shell->isVisible(NavId::performance));
}

TEST_F(ShellControllerTest, WithoutASessionNothingIsVisibleAndTabsDoNotMove) {
    ShellPorts p = ports();
    p.permissions = nullptr;
    ShellController shell(p);
    // With no permission source the list is empty. Reading the current destination still gives the
    // dashboard as a fallback, and even index 0 is out of range, so neither changeTab() call moves
    // the tab.
    EXPECT_EQ(shell.destinationCount(), 0);
    EXPECT_EQ(shell.currentDestination(), NavId::dashboard);
    shell.changeTab(0);
    shell.changeTab(3);
    EXPECT_EQ(shell.tabIndex(), 0);
}

TEST_F(ShellControllerTest, TheTabIsClampedWhenTheListShrinks) {
    auto shell = make();
    shell->goTo(NavId::auditTrail);
    EXPECT_EQ(shell->currentDestination(), NavId::auditTrail);
    permissions_ = test::FakePermissions({"site.read"});
    // Five destinations are left, at 0 to 4. The stored 9 stays as it is and is read as 4, which
    // is reports. Index 5 is then refused and leaves the 9 in place.
    EXPECT_EQ(shell->tabIndex(), 9);  // not adjusted, only clamped on read
    EXPECT_EQ(shell->currentDestination(), NavId::reports);
    shell->changeTab(5);  // out of range now
    EXPECT_EQ(shell->tabIndex(), 9);
}

TEST_F(ShellControllerTest, GoToAForbiddenDestinationTellsTheRoleAndChangesNothing) {
    permissions_ = test::FakePermissions({"site.read"});
    auto shell = make();
    shell->changeTab(2);
    // A settings page is open over tab 2, so the test can tell that a refused goTo() changes
    // neither the tab nor the page.
    shell->showSettings();
    shell->goTo(NavId::auditTrail);
    ASSERT_EQ(messages_.shown.size(), 1);
    EXPECT_EQ(messages_.shown[0],
              (test::ShownMessage{"You can't open that screen", "Your role does not include Audit.", 2000ms}));
    EXPECT_EQ(shell->tabIndex(), 2);
    EXPECT_EQ(shell->page(), ShellPage::settings);
}

TEST_F(ShellControllerTest, LeavingThePlanWithUnsavedChangesSaysTheyAreKeptOnTheTracker) {
    auto shell = make();
    shell->goTo(NavId::plan);
    EXPECT_EQ(shell->trackerSection(), TrackerSection::plan);
    // The plan screen reports its unsaved count through this field. The shell only reads it when
    // the user leaves the plan, to choose between "changes" and "change" in the message.
    shell->unsavedPlanChanges = 2;
    shell->goTo(NavId::reports);
    ASSERT_EQ(messages_.shown.size(), 1);
    EXPECT_EQ(messages_.shown[0],
              (test::ShownMessage{"Plan not saved", "2 unsaved plan changes kept on the Tracker", 3000ms}));
    EXPECT_EQ(shell->currentDestination(), NavId::reports);

    // Going back to the plan is needed for the second message, since only leaving it gives one.
    // The count of two below also shows that entering gave none.
    shell->goTo(NavId::plan);
    shell->unsavedPlanChanges = 1;
    shell->goTo(NavId::logsheet);
    ASSERT_EQ(messages_.shown.size(), 2);
    EXPECT_EQ(messages_.shown[1].text, "1 unsaved plan change kept on the Tracker");
}

TEST_F(ShellControllerTest, PlanToTrackerReturnsToTheLastMonthOrShiftsSectionWithoutAMessage) {
    auto shell = make();
    EXPECT_EQ(shell->trackerSection(), TrackerSection::month);  // plan turned into month at start
    // Sets the section to return to. Opening the plan changes the current section but not the
    // remembered one, so going to the tracker brings back the shifts.
    shell->showTracker(TrackerSection::shifts);
    shell->goTo(NavId::plan);
    shell->unsavedPlanChanges = 2;
    shell->goTo(NavId::tracker);
    // The unsaved changes are kept on the Tracker, so moving there from the plan loses sight of
    // nothing and needs no message.
    EXPECT_TRUE(messages_.shown.isEmpty());
    EXPECT_EQ(shell->trackerSection(), TrackerSection::shifts);
    EXPECT_EQ(shell->currentDestination(), NavId::tracker);
}

TEST_F(ShellControllerTest, LeavingAHostedPageFromThePlanIsNotLeavingThePlan) {
    auto shell = make();
    shell->goTo(NavId::plan);
    shell->unsavedPlanChanges = 3;
    // Settings now covers the plan, which is still the current tab. Closing that page by changing
    // tab does not count as leaving the plan, even with three changes unsaved.
    shell->showSettings();
    shell->changeTab(0);
    EXPECT_TRUE(messages_.shown.isEmpty());
    EXPECT_EQ(shell->page(), ShellPage::destination);
}

TEST_F(ShellControllerTest, ChangeTabToTheCurrentTabStillLeavesAHostedPage) {
    auto shell = make();
    shell->changeTab(1);
    shell->showSettings();
    // The index does not change, but the call must not return early for that reason, or the
    // settings page would stay open.
    shell->changeTab(1);
    EXPECT_EQ(shell->page(), ShellPage::destination);
    EXPECT_EQ(shell->tabIndex(), 1);
}

TEST_F(ShellControllerTest, BackHandlersAnswerOnTheirOwnTab) {
    auto shell = make();
    QStringList ran;
    // Only the addresses are used, to tell the handlers apart, so the values are not set.
    int a, b, c;  // keys
    const int reports = indexOf(*shell, NavId::reports);
    // A handler belongs to the tab that is current when it is pushed, here tab 0. That is why the
    // two pushed on reports do not answer after the return to the dashboard.
    shell->pushBack(&c, [&] { ran << "dashboard"; });
    shell->changeTab(reports);
    shell->pushBack(&a, [&] { ran << "reports-old"; });
    shell->pushBack(&b, [&] { ran << "reports-new"; });

    // The newest handler of the tab runs and the older one does not. Running does not remove it:
    // after &c is taken out below, the two reports handlers are still counted.
    EXPECT_TRUE(shell->handleSystemBack());
    EXPECT_EQ(ran, QStringList{"reports-new"});
    shell->changeTab(0);
    EXPECT_TRUE(shell->handleSystemBack());
    EXPECT_EQ(ran, (QStringList{"reports-new", "dashboard"}));

    shell->changeTab(3);  // a tab above 0 without handlers goes to the first tab
    EXPECT_TRUE(shell->handleSystemBack());
    EXPECT_EQ(shell->tabIndex(), 0);

    shell->removeBack(&c);
    EXPECT_EQ(shell->backHandlerCount(), 2u);
    EXPECT_FALSE(shell->handleSystemBack());  // tab 0, nothing to go back to
}

TEST_F(ShellControllerTest, OnTheFirstTabABackRequestBecomesACloseRequest) {
    auto shell = make();
    // A back request that finds nothing to undo in the shell is passed on as this signal.
    QSignalSpy closes(&shell->events, &ShellEvents::closeRequested);
    shell->changeTab(2);
    shell->requestBack();  // to the first tab
    EXPECT_EQ(closes.count(), 0);
    EXPECT_EQ(shell->tabIndex(), 0);
    // An open detail on tab 0 takes one back request for itself. The first request changed the
    // tab, the second closes the detail, and only the third asks to close.
    shell->detailSubtitle = QStringLiteral("Truck 12");
    shell->requestBack();  // closes the detail
    EXPECT_EQ(closes.count(), 0);
    EXPECT_EQ(shell->detailSubtitle(), std::nullopt);
    shell->requestBack();
    EXPECT_EQ(closes.count(), 1);
}

TEST_F(ShellControllerTest, BackFromTheMachineEditorOpenedFromItsDetailWalksBackToTheDestination) {
    auto shell = make();
    QObject frame;
    // Needed for the walk back. Each back runs the step of the header on show, that changes the
    // page, and this watcher publishes the header for the next step.
    followHostedHeaders(*shell, &frame);
    // The flag marks the editor as opened from the machine's detail, so the first back returns
    // there. Without it, as at the end of this test, back goes straight to the fleet.
    shell->showMachineEditor(true);
    ASSERT_TRUE(shell->hostedHeader().has_value());
    EXPECT_EQ(shell->hostedHeader()->title, "Machine");

    QList<ShellPage> seen;
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(shell->handleSystemBack());
        seen.append(shell->page());
    }
    EXPECT_EQ(seen, (QList<ShellPage>{ShellPage::machineDetail, ShellPage::fleet, ShellPage::settings,
                                      ShellPage::destination}));
    shell->showMachineEditor();
    EXPECT_TRUE(shell->handleSystemBack());
    EXPECT_EQ(shell->page(), ShellPage::fleet);
}

TEST_F(ShellControllerTest, AHostedPageWithoutAHeaderGoesBackToTheDestination) {
    auto shell = make();
    // followHostedHeaders() is not used here, so there is no header to say where back leads, and
    // the shell closes the page.
    shell->showFleet();
    EXPECT_TRUE(shell->handleSystemBack());
    EXPECT_EQ(shell->page(), ShellPage::destination);
}

TEST_F(ShellControllerTest, AWithdrawnHeaderOfAnEarlierPageLeavesTheNewerOne) {
    auto shell = make();
    int older, newer;
    shell->publishHostedHeader(HostedHeader{"Fleet", {}, &older});
    shell->publishHostedHeader(HostedHeader{"Machine", {}, &newer});
    // The owner key decides. An earlier page may withdraw its header after the next page has
    // published one, and that must not blank the newer header.
    shell->withdrawHostedHeader(&older);
    ASSERT_TRUE(shell->hostedHeader().has_value());
    EXPECT_EQ(shell->hostedHeader()->title, "Machine");
    shell->withdrawHostedHeader(&newer);
    EXPECT_FALSE(shell->hostedHeader().has_value());
}

TEST_F(ShellControllerTest, BackFromASitePageUsesItsTargetOnce) {
    auto shell = make();
    shell->changeTab(2);
    // The first back uses up the dashboard target. The second finds none and opens the site
    // detail. From the factors page, opened without a target, back leads to the list of sites.
    shell->showSiteEditor(NavId::dashboard, true);
    shell->backFromSitePage();
    EXPECT_EQ(shell->page(), ShellPage::destination);
    EXPECT_EQ(shell->currentDestination(), NavId::dashboard);
    shell->backFromSitePage();
    EXPECT_EQ(shell->page(), ShellPage::siteDetail);
    shell->showSiteFactors();
    shell->backFromSitePage();
    EXPECT_EQ(shell->page(), ShellPage::sites);
}

TEST_F(ShellControllerTest, TheRulerShowsOnCaptureDestinationsOnly) {
    auto shell = make();
    shell->goTo(NavId::diesel);
    EXPECT_TRUE(shell->showsRuler());
    // Diesel is still the current destination and would show the ruler, but a hosted page on top
    // hides both the ruler and the rail.
    shell->showProfile();
    EXPECT_FALSE(shell->showsRuler());
    EXPECT_FALSE(shell->showsRail());
    shell->goTo(NavId::reports);
    EXPECT_FALSE(shell->showsRuler());
    EXPECT_TRUE(shell->showsRail());
}

// ---- sync display -----------------------------------------------------------

TEST_F(ShellControllerTest, TheSyncStateFollowsTheService) {
    // Service states map to display states: offline stays offline, syncing shows as pending, idle
    // with nothing waiting as synced, and error as failed. The fake is changed under a live
    // controller, so each read has to ask the source again.
    sync_.state_ = sync::SyncState::offline;
    sync_.pending_ = 3;
    auto shell = make();
    EXPECT_EQ(shell->syncState(), shell::SyncState::offline);
    EXPECT_EQ(shell->pendingWrites(), 3);
    sync_.state_ = sync::SyncState::syncing;
    sync_.pending_ = 2;
    EXPECT_EQ(shell->syncState(), shell::SyncState::pending);
    EXPECT_EQ(shell->pendingWrites(), 2);
    sync_.state_ = sync::SyncState::idle;
    sync_.pending_ = 0;
    EXPECT_EQ(shell->syncState(), shell::SyncState::synced);
    sync_.state_ = sync::SyncState::error;
    EXPECT_EQ(shell->syncState(), shell::SyncState::failed);
}

TEST_F(ShellControllerTest, WithoutASyncServiceTheStateStaysSynced) {
    ShellPorts p = ports();
    // Without a source there is nothing to wait for, so the display reads synced with zero writes,
    // not an error.
    p.sync = nullptr;
    ShellController shell(p);
    EXPECT_EQ(shell.syncState(), shell::SyncState::synced);
    EXPECT_EQ(shell.pendingWrites(), 0);
}

// ---- filter, scrub and clock ------------------------------------------------

// The default installation is the demo mine's: its sites, North Pit first.
TEST_F(ShellControllerTest, TheSiteChoicesAreTheInstallationsSites) {
    auto shell = make();
    QStringList choices;
    for (const auto& s : shell->siteChoices()) choices << s.code + "=" + s.name;
    EXPECT_EQ(choices, (QStringList{"NPIT=North Pit", "SPIT=South Pit"}));
    EXPECT_EQ(shell->filter().site().code, "NPIT");
}

TEST_F(ShellControllerTest, TheFirstFilterIsTheCurrentShiftOfTheFirstSite) {
    auto shell = make();
    const ShellFilter& f = shell->filter();
    EXPECT_EQ(f.site().code, fallbackSites().first().code);
    EXPECT_EQ(f.period(), RulerPeriod::shift);
    EXPECT_EQ(f.shiftType(), ShiftType::day);
    // 10:30 on 4 March falls in the day shift, which runs from 06:00 to 18:00.
    EXPECT_EQ(f.window(), (TimeRange{L(2024, 3, 4, 6), L(2024, 3, 4, 18)}));
    EXPECT_EQ(f.narrowingHere({}), 0);
}

TEST_F(ShellControllerTest, AStoredSiteIsRestoredWithItsSectionCleared) {
    // Stored before the controller is made, because the site is restored during construction.
    preferences_.setString("shell.site", fallbackSites().last().code);
    auto shell = make();
    EXPECT_EQ(shell->filter().site().code, fallbackSites().last().code);
    EXPECT_EQ(shell->filter().section(), std::nullopt);
}

TEST_F(ShellControllerTest, AnUnknownStoredSiteOrABrokenStoreIsIgnored) {
    // The lower-case code matches no site, so the first one is used as if nothing were stored.
    preferences_.setString("shell.site", fallbackSites().last().code.toLower());  // exact match only
    EXPECT_EQ(make()->filter().site().code, fallbackSites().first().code);

    // Covers both directions: reading fails while the controller is built, and writing fails when
    // the site changes. The filter has to work either way.
    test::BrokenPreferences broken;
    ShellPorts p = ports();
    p.preferences = &broken;
    ShellController shell(p);
    EXPECT_EQ(shell.filter().site().code, fallbackSites().first().code);
    shell.changeFilter(shell.filter().copyWith({.site = fallbackSites()[1]}));  // the write fails quietly
    EXPECT_EQ(shell.filter().site().code, fallbackSites()[1].code);
}

TEST_F(ShellControllerTest, OnlyAChangeOfSiteIsRemembered) {
    auto shell = make();
    int changes = 0;
    QObject watcher;
    shell->filter.watch(&watcher, [&](const ShellFilter&) { ++changes; });
    // A change of crew reaches the watchers but stores nothing. The key first appears when the
    // site differs from the one before.
    shell->changeFilter(shell->filter().copyWith({.crew = ShiftCrew::a}));
    EXPECT_FALSE(preferences_.contains("shell.site"));
    EXPECT_EQ(changes, 1);
    shell->changeFilter(shell->filter().copyWith());  // a new value is a change, even with equal fields
    EXPECT_EQ(changes, 2);
    shell->changeFilter(shell->filter().copyWith({.site = fallbackSites()[1]}));
    EXPECT_EQ(preferences_.string("shell.site"), fallbackSites()[1].code);
}

// The window includes its start and excludes its end. With the scrub time at 10:30, a window from
// 06:00 to 10:30 drops it, and one from 10:30 to 22:30 keeps it.
TEST_F(ShellControllerTest, AFilterChangeClearsAScrubTimeOutsideTheNewWindow) {
    auto shell = make();
    const auto withWindow = [&](QDateTime from, QDateTime to) {
        return shell->filter().copyWith({.window = TimeRange{from, to}});
    };
    const QDateTime scrub = L(2024, 3, 4, 10, 30);
    struct Case {
        const char* name;
        TimeRange window;
        bool kept;
    };
    const Case cases[] = {
        {"day shift holds it", {L(2024, 3, 4, 6), L(2024, 3, 4, 18)}, true},
        {"night shift does not", {L(2024, 3, 4, 18), L(2024, 3, 5, 6)}, false},
        {"window ending at the scrub time", {L(2024, 3, 4, 6), L(2024, 3, 4, 10, 30)}, false},
        {"window starting at the scrub time", {L(2024, 3, 4, 10, 30), L(2024, 3, 4, 22, 30)}, true},
    };
    for (const auto& c : cases) {
        // Set again for each case, as the case before may have cleared it.
        shell->scrubTime = scrub;
        shell->changeFilter(withWindow(c.window.start, c.window.end));
        EXPECT_EQ(shell->scrubTime().has_value(), c.kept) << c.name;
    }
}

TEST_F(ShellControllerTest, ScrubbingIsClampedToTheWindowEndWhichALaterChangeClears) {
    auto shell = make();
    // Scrubbing may rest on either edge of the 06:00 to 18:00 window: 20:00 becomes 18:00 and
    // 05:00 becomes 06:00.
    shell->scrubRuler(L(2024, 3, 4, 20));
    EXPECT_EQ(shell->scrubTime(), L(2024, 3, 4, 18));
    shell->scrubRuler(L(2024, 3, 4, 5));
    EXPECT_EQ(shell->scrubTime(), L(2024, 3, 4, 6));
    shell->scrubRuler(L(2024, 3, 4, 9, 15));
    EXPECT_EQ(shell->scrubTime(), L(2024, 3, 4, 9, 15));
    shell->scrubRuler(L(2024, 3, 4, 23));
    // Scrubbing allows 18:00, but a filter change counts the window's end as outside. Even a copy
    // with equal fields therefore clears a scrub time resting on the end.
    shell->changeFilter(shell->filter().copyWith());  // same window: the end lies outside it
    EXPECT_EQ(shell->scrubTime(), std::nullopt);
}

TEST_F(ShellControllerTest, GoLiveReturnsToThePresentShiftKeepingTheNarrowings) {
    auto shell = make();
    // Sets every kind of field away from its default, so the checks can separate what goLive()
    // resets (period, shift type, window, scrub time) from what it keeps (site, crew, section,
    // status).
    shell->changeFilter(shell->filter().copyWith({.site = fallbackSites()[1],
                                                  .period = RulerPeriod::week,
                                                  .shiftType = ShiftType::night,
                                                  .crew = ShiftCrew::c,
                                                  .window = TimeRange{L(2024, 2, 26, 0), L(2024, 3, 4, 0)},
                                                  .section = "Pit 2",
                                                  .status = shell::ShiftStatus::open}));
    shell->scrubTime = L(2024, 2, 27, 3);
    // The clock does not tick here, so goLive() has to take a new reading. One from 10:30 would
    // give the day shift and not 18:00 to 06:00.
    scheduler_.advance(8h);  // 18:30: the night shift is on
    shell->goLive();
    const ShellFilter& f = shell->filter();
    EXPECT_EQ(shell->scrubTime(), std::nullopt);
    EXPECT_EQ(f.site().code, fallbackSites()[1].code);
    EXPECT_EQ(f.crew(), ShiftCrew::c);
    EXPECT_EQ(f.section(), QStringLiteral("Pit 2"));
    EXPECT_EQ(f.status(), shell::ShiftStatus::open);
    EXPECT_EQ(f.period(), RulerPeriod::shift);
    EXPECT_EQ(f.shiftType(), ShiftType::night);
    EXPECT_EQ(f.window(), (TimeRange{L(2024, 3, 4, 18), L(2024, 3, 5, 6)}));
}

TEST_F(ShellControllerTest, TheClockTicksEveryTwentySecondsAndTheHourOnlyOnTheHour) {
    // Half a minute before eleven, so the hour turns at the second tick. It must be set before
    // make(), which takes the first reading.
    start_ = L(2024, 3, 4, 10, 59, 30);
    auto shell = make(true);
    EXPECT_TRUE(shell->clockTicks());
    int hourChanges = 0;
    QObject watcher;
    shell->hourNow.watch(&watcher, [&](const QDateTime&) { ++hourChanges; });
    EXPECT_EQ(shell->hourNow(), L(2024, 3, 4, 10));
    scheduler_.advance(19s);
    EXPECT_EQ(shell->now(), start_);
    scheduler_.advance(1s);
    EXPECT_EQ(shell->now(), L(2024, 3, 4, 10, 59, 50));
    EXPECT_EQ(hourChanges, 0);
    // The second tick, 40 seconds after the start, reads 11:00:10, so the hour moves to 11. Ten
    // more minutes make 32 ticks in all and end at 11:10:10 without another change of hour.
    scheduler_.advance(20s);
    EXPECT_EQ(shell->hourNow(), L(2024, 3, 4, 11));
    scheduler_.advance(10min);
    EXPECT_EQ(hourChanges, 1);
    EXPECT_EQ(shell->now(), L(2024, 3, 4, 11, 10, 10));
}

TEST_F(ShellControllerTest, TheClockTicksOnlyWhenToldOrOnceTheRepositoryIsConfigured) {
    {
        auto shell = make(false);
        scheduler_.advance(5min);
        EXPECT_EQ(shell->now(), start_);  // first reading kept
        EXPECT_FALSE(shell->clockTicks());
    }
    bool configured = false;
    ShellPorts p = ports(std::nullopt);
    // Asked when a controller is built with tick unset. The first one is made while this gives
    // false and does not tick; the second is made after it turns true and does.
    p.repositoryConfigured = [&] { return configured; };
    auto notYet = std::make_unique<ShellController>(p);
    EXPECT_FALSE(notYet->clockTicks());
    configured = true;
    auto ready = std::make_unique<ShellController>(p);
    EXPECT_TRUE(ready->clockTicks());
    ready.reset();
    notYet.reset();
    EXPECT_EQ(scheduler_.pending(), 0u);  // the ticker goes with the controller
}

TEST_F(ShellControllerTest, TheTitleBarCopiesTheSiteChoicesOnlyWhenTheCodesDiffer) {
    auto shell = make();
    int copies = 0;
    QObject watcher;
    shell->titleBarSites.watch(&watcher, [&](const QList<MineSite>&) { ++copies; });
    // The same two sites in reverse order. The codes are compared in sequence, so a new order
    // counts as a difference and is copied.
    shell->siteChoices = QList<MineSite>{fallbackSites().last(), fallbackSites()[0]};
    EXPECT_EQ(shell->titleBarSites().size(), 2);
    EXPECT_EQ(shell->titleBarSites()[0].code, fallbackSites().last().code);
    shell->siteChoices.notify();  // the same codes: no copy
    EXPECT_EQ(copies, 1);
}

TEST_F(ShellControllerTest, AChoiceChangedWhileTheTitleBarCopiesIsCopiedAfterwards) {
    auto shell = make();
    QObject watcher;
    bool once = true;
    shell->titleBarSites.watch(&watcher, [&](const QList<MineSite>&) {
        // Writes to the source while the copy is being announced. The flag limits this to one
        // write, so the follow-up copy does not set off another.
        if (std::exchange(once, false)) shell->siteChoices = QList<MineSite>{fallbackSites()[0]};
    });
    shell->siteChoices = QList<MineSite>{fallbackSites().last()};
    EXPECT_EQ(shell->titleBarSites()[0].code, fallbackSites().last().code);
    // The second copy is left to the scheduler and not made inside the notification, which is why
    // the check above still sees the first list. Advancing by zero runs what is already due.
    scheduler_.advance(0ms);
    ASSERT_EQ(shell->titleBarSites().size(), 1);
    EXPECT_EQ(shell->titleBarSites()[0].code, fallbackSites()[0].code);
}

// ---- intents ----------------------------------------------------------------

TEST_F(ShellControllerTest, ShowLogsheetForOpensTheShiftOfTheTimeAtTheSiteScrubbedToIt) {
    auto shell = make();
    shell->changeFilter(shell->filter().copyWith({.section = "Pit 1"}));
    // 22:15 on 3 March lies in the night shift that starts at 18:00 that day and ends at 06:00 on
    // the 4th, so the window crosses midnight.
    const QDateTime t = L(2024, 3, 3, 22, 15);
    shell->showLogsheetFor(t, fallbackSites().last().code.toUpper());
    const ShellFilter& f = shell->filter();
    EXPECT_EQ(f.site().code, fallbackSites().last().code);
    // The section belonged to the previous site, so moving to another site clears it.
    EXPECT_EQ(f.section(), std::nullopt);
    EXPECT_EQ(f.shiftType(), ShiftType::night);
    EXPECT_EQ(f.window(), (TimeRange{L(2024, 3, 3, 18), L(2024, 3, 4, 6)}));
    EXPECT_EQ(shell->scrubTime(), t);
    EXPECT_EQ(shell->currentDestination(), NavId::logsheet);
}

TEST_F(ShellControllerTest, AnUnknownSiteCodeKeepsSiteAndSectionAndTheRestGoesAhead) {
    auto shell = make();
    shell->changeFilter(shell->filter().copyWith({.site = fallbackSites()[1], .section = "Pit 1"}));
    // The unknown code is dropped without a message, while the time still sets the window and the
    // scrub time and the destination still opens.
    shell->showDowntimeFor(L(2024, 3, 4, 7), QStringLiteral("nowhere"));
    EXPECT_EQ(shell->filter().site().code, fallbackSites()[1].code);
    EXPECT_EQ(shell->filter().section(), QStringLiteral("Pit 1"));
    EXPECT_EQ(shell->scrubTime(), L(2024, 3, 4, 7));
    EXPECT_EQ(shell->currentDestination(), NavId::downtime);
}

TEST_F(ShellControllerTest, AnIntentToAHiddenDestinationStillMovesTheFilterThenSaysSo) {
    permissions_ = test::FakePermissions({"dashboard.read"});
    auto shell = make();
    // The filter moves first and the destination is tried afterwards, so a refusal leaves the new
    // site and time in place and only adds the message.
    shell->showLogsheetFor(L(2024, 3, 4, 20), fallbackSites()[1].code);
    EXPECT_EQ(shell->filter().site().code, fallbackSites()[1].code);
    EXPECT_EQ(shell->scrubTime(), L(2024, 3, 4, 20));
    ASSERT_EQ(messages_.shown.size(), 1);
    EXPECT_EQ(messages_.shown[0].text, "Your role does not include Logsheet.");
    EXPECT_EQ(shell->currentDestination(), NavId::dashboard);
}

TEST_F(ShellControllerTest, AvailabilityWithMachineHoursHiddenOpensUtilisationWithoutAnIntent) {
    // Only machine hours is hidden while reports stays visible, so the call falls through to the
    // report. No machine intent is left behind for a screen that cannot be opened.
    ShellWithHidden shell(ports(), {NavId::machineHours});
    shell.showMachineHoursFor(fallbackSites().first().code,
                              {.bucket = MachineBucket::adt, .section = MachineHoursSection::availability});
    EXPECT_EQ(shell.currentDestination(), NavId::reports);
    EXPECT_EQ(shell.reportIntent(), QStringLiteral("utilisation"));
    EXPECT_EQ(shell.machineHoursIntent(), std::nullopt);
}

TEST_F(ShellControllerTest, TheSectionDecidesWhereMachineDataOpens) {
    struct Case {
        std::optional<MachineHoursSection> section;
        NavId destination;
        std::optional<QString> report;
    };
    // No section or the daily report opens machine hours. Summary and availability open the
    // utilisation report, and meters the meters report; the intent is still published alongside.
    const Case cases[] = {
        {std::nullopt, NavId::machineHours, std::nullopt},
        {MachineHoursSection::dailyReport, NavId::machineHours, std::nullopt},
        {MachineHoursSection::summary, NavId::reports, QStringLiteral("utilisation")},
        {MachineHoursSection::availability, NavId::reports, QStringLiteral("utilisation")},
        {MachineHoursSection::meters, NavId::reports, QStringLiteral("meters")},
    };
    for (const auto& c : cases) {
        // A new controller for each case, so that a report intent left by one row cannot satisfy
        // the next.
        auto shell = make();
        shell->showMachineHoursFor(fallbackSites().first().code, {.bucket = MachineBucket::rdt, .section = c.section});
        EXPECT_EQ(shell->currentDestination(), c.destination);
        EXPECT_EQ(shell->reportIntent(), c.report);
        ASSERT_TRUE(shell->machineHoursIntent().has_value());
        EXPECT_EQ(shell->machineHoursIntent()->section, c.section);
        EXPECT_EQ(shell->machineHoursIntent()->bucket, MachineBucket::rdt);
    }
}

TEST_F(ShellControllerTest, AMachineIntentCarriesNoBucket) {
    auto shell = make();
    // Both a machine and a bucket are given. The machine is the narrower choice, so the bucket is
    // dropped from the intent.
    shell->showMachineHoursFor(fallbackSites().first().code, {.bucket = MachineBucket::adt, .machineId = "m-7"});
    ASSERT_TRUE(shell->machineHoursIntent().has_value());
    EXPECT_EQ(shell->machineHoursIntent()->machineId, QStringLiteral("m-7"));
    EXPECT_EQ(shell->machineHoursIntent()->bucket, std::nullopt);
    EXPECT_EQ(shell->currentDestination(), NavId::machineHours);
}

TEST_F(ShellControllerTest, ARangeBecomesACustomWindowClampedToAYear) {
    auto shell = make();
    shell->changeFilter(shell->filter().copyWith({.section = "Pit 1"}));
    // 425 days, more than the 366 that a custom window may span. The start is kept and the end is
    // pulled back to 2 January 2024.
    const TimeRange asked{L(2023, 1, 1, 0), L(2024, 3, 1, 0)};
    shell->showMachineHoursFor(fallbackSites().first().code, {.range = asked});
    const ShellFilter& f = shell->filter();
    EXPECT_EQ(f.period(), RulerPeriod::custom);
    EXPECT_EQ(f.window().start, asked.start);
    EXPECT_EQ(f.window().start.secsTo(f.window().end), 366LL * 24 * 3600);
    EXPECT_EQ(f.section(), QStringLiteral("Pit 1"));  // same site: the section stays
    // The intent keeps the range as asked; only the filter window is cut.
    EXPECT_EQ(shell->machineHoursIntent()->range, asked);
}

TEST_F(ShellControllerTest, NothingToMoveLeavesTheFilterAlone) {
    auto shell = make();
    int changes = 0;
    QObject watcher;
    shell->filter.watch(&watcher, [&](const ShellFilter&) { ++changes; });
    // Names the current site and gives no time, range or section, so the filter is not written and
    // watchers are not woken.
    shell->showMachineHoursFor(fallbackSites().first().code);
    EXPECT_EQ(changes, 0);
    shell->showMachineHoursFor(fallbackSites()[1].code);
    EXPECT_EQ(changes, 1);
}

TEST_F(ShellControllerTest, TheMeterRecordOpensTheMetersReportOfTheShift) {
    auto shell = make();
    const ShiftSpan night{ShiftKind::night, {L(2024, 3, 2, 18), L(2024, 3, 3, 6)}};
    shell->showMeterRecordFor(night, fallbackSites().last().code);
    const ShellFilter& f = shell->filter();
    EXPECT_EQ(f.site().code, fallbackSites().last().code);
    EXPECT_EQ(f.period(), RulerPeriod::shift);
    EXPECT_EQ(f.shiftType(), ShiftType::night);
    EXPECT_EQ(f.window(), night.range);
    EXPECT_EQ(shell->currentDestination(), NavId::reports);
    EXPECT_EQ(shell->takeReportIntent(), QStringLiteral("meters"));
    // Only the last field, the range of the shift, is filled in, so the meters report gets the
    // span without a machine, bucket or section.
    const MachineHoursIntent expected{std::nullopt, std::nullopt, std::nullopt, night.range};
    EXPECT_EQ(shell->takeMachineHoursIntent(), expected);
}

TEST_F(ShellControllerTest, AShiftRecordGivesItsSpanInLocalTime) {
    // shiftSpanOf() accepts a type that has these three members and whose instants convert with
    // toQDateTime(), so the test needs no real shift record.
    struct FakeInstant {
        QDateTime at;
        QDateTime toQDateTime() const { return at; }
    };
    struct FakeShift {
        ShiftKind shiftType;
        FakeInstant startsAt;
        FakeInstant endsAt;
    };
    const FakeShift s{ShiftKind::day, {QDateTime(QDate(2024, 3, 4), QTime(4, 0), Qt::UTC)},
                      {QDateTime(QDate(2024, 3, 4), QTime(16, 0), Qt::UTC)}};
    const ShiftSpan span = shiftSpanOf(s);
    EXPECT_EQ(span.kind, ShiftKind::day);
    // 04:00 and 16:00 UTC become 06:00 and 18:00. The filter works in local time, so the span has
    // to be converted before it is used as a window.
    EXPECT_EQ(span.range.start.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(span.range.start.time(), QTime(6, 0));  // UTC+2
    EXPECT_EQ(span.range.end, L(2024, 3, 4, 18));
}

TEST_F(ShellControllerTest, TakingAnIntentGivesItOnce) {
    auto shell = make();
    // Called without a name, it asks for the diesel summary. Taking an intent also clears it, so a
    // screen that is opened again later does not repeat an old request.
    shell->showReport();
    EXPECT_EQ(shell->currentDestination(), NavId::reports);
    EXPECT_EQ(shell->takeReportIntent(), QStringLiteral("diesel-summary"));
    EXPECT_EQ(shell->takeReportIntent(), std::nullopt);
    shell->showMachineHoursFor(fallbackSites().first().code, {.section = MachineHoursSection::dailyReport});
    EXPECT_TRUE(shell->takeMachineHoursIntent().has_value());
    EXPECT_FALSE(shell->takeMachineHoursIntent().has_value());
}

TEST_F(ShellControllerTest, ShowReportWithoutReportsDoesNothingAtAll) {
    permissions_ = test::FakePermissions({"dashboard.read"});
    auto shell = make();
    // Unlike goTo(), it gives no message when reports is hidden, and it leaves no intent that
    // could take effect later.
    shell->showReport();
    EXPECT_EQ(shell->reportIntent(), std::nullopt);
    EXPECT_TRUE(messages_.shown.isEmpty());
}

TEST_F(ShellControllerTest, ThePlanSectionNeedsPlanManageElseTheMonthOpens) {
    permissions_ = test::FakePermissions({"site.read"});
    auto shell = make();
    // Without "plan.manage" the request is answered with the month section and not refused.
    shell->showTracker(TrackerSection::plan);
    EXPECT_EQ(shell->currentDestination(), NavId::tracker);
    EXPECT_EQ(shell->trackerSection(), TrackerSection::month);

    // Granted on the live controller, so the same call now gets through to the plan.
    permissions_.grant("plan.manage");
    shell->showTracker(TrackerSection::plan);
    EXPECT_EQ(shell->currentDestination(), NavId::plan);
    EXPECT_EQ(shell->trackerSection(), TrackerSection::plan);
    EXPECT_FALSE(preferences_.contains("tracker.section"));  // the plan is never stored
}

TEST_F(ShellControllerTest, ShowShiftsStoresTheSectionAndOpensTheTracker) {
    auto shell = make();
    shell->showShifts();
    EXPECT_EQ(shell->currentDestination(), NavId::tracker);
    EXPECT_EQ(shell->trackerSection(), TrackerSection::shifts);
    // The section is stored by name, unlike the plan, which the test above shows is not written.
    EXPECT_EQ(preferences_.string("tracker.section"), QStringLiteral("shifts"));
}

}  // namespace
}  // namespace qrd
