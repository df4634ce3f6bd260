// The downtime controller over a mirror in a temporary folder, a backend in
// memory, a scripted request queue and the shell in virtual time.
#include "app/modules/downtime/controllers/downtime_controller.h"

#include <gtest/gtest.h>

#include "app/modules/downtime/bindings/downtime_binding.h"
#include "tests/app/modules/downtime/controllers/downtime_fixture.h"

namespace qrd::test {
namespace {

// ---- loading ----------------------------------------------------------------

TEST_F(DowntimeFixture, ALoadBringsTheSitesListsAndTheWindowsStopsIntoTheMirror) {
    // Rows served with false go to the server alone, so whatever the lists and the mirror hold
    // afterwards must have come through the load that make(true) runs.
    standardSites();
    serve(QList<Machine>{machineRow("m1", "EX01", MachineClass::excavator)}, false);
    serve(QList<Downtime>{stopRow("d1", QString("m1"), at(7), at(8))}, false);
    auto c = make(true);
    EXPECT_FALSE(c->loading());
    EXPECT_FALSE(c->error().has_value());
    EXPECT_EQ(c->machines->size(), 1);
    EXPECT_EQ(ids(c->stopsInWindow()), QStringList{"d1"});
    EXPECT_EQ(AppRepository::instance().getLocal<Downtime>().size(), 1);
    // The live reader of open stops is asked exactly once, for the site on show. A second call, or
    // one for the other site, would lengthen the list and fail here.
    EXPECT_EQ(reader_->liveOpenAtCalls, QStringList{kNorth});
}

TEST_F(DowntimeFixture, ALoadReadsTheSitesStopsOfItsSpanNeverItsWholeHistory) {
    remote_->pageCap = 0;
    // The fake has to apply the conditions of each query here; if it handed back whole tables, the
    // stop from two months ago would arrive whatever the controller asked for.
    remote_->honourQueries = true;
    standardSites();
    serve(QList<Machine>{machineRow("m1", "EX01", MachineClass::excavator)}, false);
    // One stop today, one still open from last month, one over and done
    // with two months ago.
    serve(QList<Downtime>{stopRow("today", QString("m1"), at(7), at(8)),
                          stopRow("open", QString("m1"), at(7, 0, 1).addSecs(-30 * 86400)),
                          stopRow("old", QString("m1"), at(7, 0, 1).addSecs(-60 * 86400),
                                  at(8, 0, 1).addSecs(-60 * 86400))},
          false);
    // Counting back from 1 December 07:00, "open" began on 1 November and "old" ran from 07:00 to
    // 08:00 on 2 October. The first has no end and still touches today's window, while the second
    // ended long before it.
    auto c = make(true);
    // The stop still open is down in today's window too, newest first.
    EXPECT_EQ(ids(c->stopsInWindow()), (QStringList{"today", "open"}));
    EXPECT_EQ(ids(c->openAtSite()), QStringList{"open"});
    auto& repo = AppRepository::instance();
    // The mirror is queried directly, because the window lists would hide an old row even if it
    // had been fetched and stored.
    EXPECT_TRUE(repo.getLocal<Downtime>(Query().eq(QStringLiteral("id"), QStringLiteral("old"))).isEmpty());
    // Each read of stops must carry a condition besides siteId and id, such as a bound on the
    // start. One narrowed by the site alone leaves beyondSite false and fails.
    for (const Query& q : remote_->readsOf(QStringLiteral("downtime"))) {
        bool beyondSite = false;
        for (const auto& cond : q.where) beyondSite = beyondSite || (cond.field != "siteId" && cond.field != "id");
        EXPECT_TRUE(beyondSite) << "a read of the site's whole history of stops";
    }
    // The same check for shifts, except that a condition on id counts as narrow enough here.
    for (const Query& q : remote_->readsOf(QStringLiteral("shifts"))) {
        bool beyondSite = false;
        for (const auto& cond : q.where) beyondSite = beyondSite || cond.field != "siteId";
        EXPECT_TRUE(beyondSite) << "a read of the site's whole history of shifts";
    }
}

TEST_F(DowntimeFixture, AFailedRefreshSaysSoAndKeepsWhatTheMirrorHeld) {
    standardSites();
    serve(QList<Downtime>{stopRow("d1", QString("m1"), at(7))});
    // Reads start to fail after the rows are in the mirror, so the load meets an error while there
    // is still a stop to show. The error must not empty the lists, and loading must still be
    // cleared.
    remote_->failReads = true;
    auto c = make(true);
    EXPECT_EQ(c->error(), std::optional<QString>("Could not load downtime. The backend could not be reached."));
    EXPECT_FALSE(c->loading());
    EXPECT_EQ(ids(c->openAtSite()), QStringList{"d1"});
}

TEST_F(DowntimeFixture, ADeviceServiceThatHasNotStartedFailsTheLoad) {
    standardSites();
    // This service is registered without its init() having run. The load picks up the service's
    // own message and puts the general sentence in front of it, just as it does for a failed read.
    registry_.put<DeviceService>(std::make_unique<DeviceService>(DeviceSetup{}));
    auto c = make(true);
    EXPECT_EQ(c->error(), std::optional<QString>("Could not load downtime. DeviceService.init() has not run"));
}

TEST_F(DowntimeFixture, WithoutARepositoryALoadOnlyClearsLoadingAndNoClockRuns) {
    // Closed before the controller exists, so onInit finds no repository. make() asks for a
    // ticking clock, yet nothing may be pending on the scheduler afterwards.
    AppRepository::close();
    auto c = make(true);
    EXPECT_FALSE(c->loading());
    EXPECT_EQ(scheduler_.pending(), 0u);
}

// ---- site lookup --------------------------------------------------------------

TEST_F(DowntimeFixture, TheSiteIsFoundWhateverTheCaseOfItsCode) {
    // siteRow names this site South Pit, because its code is not exactly NPIT. The match therefore
    // cannot come from the name, and siteCode() gives the spelling of the row found.
    serve(QList<Site>{siteRow(kNorth, "npit")});
    auto c = make(true);
    ASSERT_TRUE(c->site().has_value());
    EXPECT_EQ(c->site()->id, kNorth);
    EXPECT_EQ(c->siteCode(), QStringLiteral("npit"));
}

TEST_F(DowntimeFixture, ASiteTheMirrorLacksHasNoListsAndLoadsOnlySitesAndPeople) {
    // The shell shows the North Pit, but only the South Pit has a row. The stop served next
    // belongs to the South Pit, so it would appear in the lists if an unknown site were taken as
    // no filter at all.
    serve(QList<Site>{siteRow(kSouth, "SPIT")});
    serve(QList<Downtime>{stopRow("d1", QString("m1"), at(7), std::nullopt, kSouth)});
    shell_->spec = ShiftSpec(7, 8);
    auto c = make(true);
    EXPECT_FALSE(c->site().has_value());
    // Without a site row, the label falls back to the name North Pit and spec() to the hours set
    // on the shell, here 7 and 8.
    EXPECT_EQ(c->siteCode(), QStringLiteral("North Pit"));
    EXPECT_EQ(c->spec(), ShiftSpec(7, 8));
    EXPECT_TRUE(c->stopsAtSiteInWindow().isEmpty());
    EXPECT_TRUE(c->openAtSite().isEmpty());
    // Reads are counted in fetches, and a paged read can take several, hence at least one rather
    // than exactly one. The tables that depend on a known site must stay at zero.
    EXPECT_GE(reads("sites"), 1);
    EXPECT_GE(reads("users"), 1);
    EXPECT_GE(reads("user_sites"), 1);
    EXPECT_EQ(reads("machines"), 0);
    EXPECT_EQ(reads("shifts"), 0);
    EXPECT_EQ(reads("downtime"), 0);
    EXPECT_TRUE(reader_->liveOpenAtCalls.isEmpty());
}

TEST_F(DowntimeFixture, AFirstLoadOnAFreshMirrorReadsTheSitesStopsOnceTheSiteArrives) {
    // The site is missing from the mirror when the load starts. The load has to fetch the sites,
    // find the current one among them and only then read its stops; a site looked up once at the
    // start would leave the downtime table unread.
    serve(QList<Site>{siteRow(kNorth, "NPIT")}, false);
    serve(QList<Downtime>{stopRow("d1", QString("m1"), at(7), at(8))}, false);
    auto c = make(true);
    ASSERT_TRUE(c->site().has_value());
    EXPECT_GT(reads("downtime"), 0);
    EXPECT_EQ(ids(c->stopsInWindow()), QStringList{"d1"});
}

TEST_F(DowntimeFixture, AFutureWindowReadsNothingAndListsOnlyTheOpenStops) {
    standardSites();
    serve(QList<Downtime>{stopRow("open", QString("m1"), at(7)), stopRow("done", QString("m1"), at(7), at(8))});
    auto c = make(true);
    // Taken after the first load, so the comparison below covers just what the change of window
    // causes.
    const int before = reads("downtime");
    // The clock stands at 1 December 10:00 and the window moves to 4 December. No part of that
    // window has passed, so there is nothing to count or fetch. openAtSite() does not depend on
    // the window and keeps the running stop.
    showPeriod(RulerPeriod::day, clockNow_.addDays(3));
    settle();
    EXPECT_TRUE(c->counted().isEmpty());
    EXPECT_EQ(reads("downtime"), before);
    EXPECT_TRUE(c->stopsAtSiteInWindow().isEmpty());
    EXPECT_TRUE(c->stopsInWindow().isEmpty());
    EXPECT_TRUE(c->voidedInWindow().isEmpty());
    EXPECT_TRUE(c->closedInWindow().isEmpty());
    EXPECT_EQ(ids(c->openAtSite()), QStringList{"open"});
}

// ---- window reads -------------------------------------------------------------

TEST_F(DowntimeFixture, TheWindowQueryBoundsTheSiteAndTheStartOfEachStop) {
    // Local times two hours ahead of UTC: 06:00 becomes 04:00Z and 18:00 becomes 16:00Z in the
    // query. The start bound is inclusive and the end bound exclusive, so a stop that begins
    // exactly at the end belongs to the next window.
    const QDateTime from(QDate(2026, 11, 24), QTime(6, 0)), to(QDate(2026, 12, 1), QTime(18, 0));
    const Query q = DowntimeController::stopWindowQuery(from, kNorth, to);
    // An ASSERT rather than an EXPECT, since the lines below index into the list and must not run
    // on a shorter one.
    ASSERT_EQ(q.where.size(), 3);
    EXPECT_EQ(q.where[0].field, "siteId");
    EXPECT_EQ(q.where[0].value.toString(), kNorth);
    EXPECT_EQ(q.where[1].op, Condition::Op::greaterOrEqual);
    EXPECT_EQ(q.where[1].value.toString(), "2026-11-24T04:00:00.000Z");
    EXPECT_EQ(q.where[2].op, Condition::Op::less);
    EXPECT_EQ(q.where[2].value.toString(), "2026-12-01T16:00:00.000Z");
}

// One row of the table for the test of repeated window reads: how the first read ends, how far the
// clock moves, and whether the second trigger goes to the server.
struct ThrottleCase {
    const char* name;
    int secondsLater;
    bool capped;   // the first read stops short
    bool forced;   // the second read is forced
    bool readsAgain;  // the second trigger reads the server
};
// GoogleTest finds this overload by argument lookup and prints the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const ThrottleCase& c, std::ostream* os) { *os << c.name; }

class WindowThrottle : public DowntimeFixture, public ::testing::WithParamInterface<ThrottleCase> {};

TEST_P(WindowThrottle, ReadsAgainOnlyAsTheCaseSays) {
    const ThrottleCase& tc = GetParam();
    standardSites();
    serve(QList<Downtime>{stopRow("a", QString("m1"), at(7), at(8)), stopRow("b", QString("m1"), at(9), at(9, 30))}, false);
    // Built without onInit, so no earlier load has stamped the window. readMirror() comes first
    // because the window read needs the site that it brings in.
    auto c = make();
    c->readMirror();
    if (tc.capped) remote_->pageCap = 0;  // every page answers the same rows: the read stops short
    c->hydrateWindow();
    settle();
    // A window is stamped only when its read came to the end. The capped case leaves no stamp,
    // which is why its second trigger reads again after just ten seconds.
    EXPECT_EQ(c->windowReads().isEmpty(), tc.capped);
    // Rows from a read that stopped short are kept all the same. The stop of 09:00 comes before
    // the one of 07:00, newest first.
    EXPECT_EQ(ids(c->stopsInWindow()), (QStringList{"b", "a"}));
    // The cap is lifted so that a second read, where one happens, can run to its end.
    remote_->pageCap = 1000;
    clockNow_ = clockNow_.addSecs(tc.secondsLater);
    const int before = reads("downtime");
    c->hydrateWindow(tc.forced);
    settle();
    EXPECT_EQ(reads("downtime") > before, tc.readsAgain);
}

// The pair 299 and 300 pins the limit: a stamp still holds one second short of five minutes and
// has lapsed at exactly five. The names feed the test names, which GoogleTest allows to hold
// letters and digits but no spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowThrottle,
    ::testing::Values(ThrottleCase{"SameKeyWithinFiveMinutesIsSkipped", 299, false, false, false},
                      ThrottleCase{"SameKeyAfterFiveMinutesIsReadAgain", 300, false, false, true},
                      ThrottleCase{"ACappedReadIsNotStampedAndRepeats", 10, true, false, true},
                      ThrottleCase{"AForcedReadIgnoresTheStamp", 10, false, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DowntimeFixture, AFilterChangeWhileShownReadsTheNewWindowWithoutAFullLoad) {
    standardSites();
    auto c = make(true);
    // The sites count tells a full load from a window read: a load fetches sites again, while a
    // window read touches the stops and leaves that count alone.
    const int sites = reads("sites"), stops = reads("downtime");
    showPeriod(RulerPeriod::day, clockNow_.addDays(-2));
    settle();
    EXPECT_EQ(reads("sites"), sites);
    const int read = reads("downtime");
    EXPECT_GT(read, stops);
    // Back to the first window, read completely a moment ago: nothing.
    showPeriod(RulerPeriod::shift, clockNow_);
    settle();
    EXPECT_EQ(reads("downtime"), read);
}

TEST_F(DowntimeFixture, AWindowReadLeavesAStopWithAQueuedWriteAsItIsHere) {
    standardSites();
    Downtime mine = stopRow("d1", QString("m1"), at(7), at(8));
    serve(QList<Downtime>{stopRow("d1", QString("m1"), at(7))}, false);  // the server's older, open copy
    // The mirror gets the resumed copy while the server still holds the open one, as after a
    // resume recorded here that has not been sent yet.
    RemoteAuthoritative().mirror(QList<Downtime>{mine});
    auto c = make();
    c->readMirror();
    // The waiting request is what shields the row. Even a forced read must skip it, or the stop
    // would turn open again on screen and in the mirror.
    queueStopWrite("d1");
    c->hydrateWindow(true);
    settle();
    EXPECT_TRUE(c->openAtSite().isEmpty());
    EXPECT_TRUE(AppRepository::instance().getLocal<Downtime>().first().resumedAt.has_value());
}

TEST_F(DowntimeFixture, AWriteAcknowledgedDuringTheReadIsNotUndoneByTheServersOlderCopy) {
    standardSites();
    serve(QList<Downtime>{stopRow("d1", QString("m1"), at(7))}, false);  // read before the write arrived
    RemoteAuthoritative().mirror(QList<Downtime>{stopRow("d1", QString("m1"), at(7), at(8))});
    auto c = make();
    c->readMirror();
    // The ids with waiting writes have to be noted before the fetch begins. The callback below
    // empties the queue during the fetch, so a check made only when the page arrives would find
    // nothing waiting and let the older open copy overwrite the resumed one.
    queueStopWrite("d1");
    // The write leaves the queue while the page is on its way.
    remote_->onFetch = [this](const QString& table) {
        if (table == "downtime") queue_->waiting.clear();
    };
    c->hydrateWindow(true);
    settle();
    EXPECT_TRUE(c->openAtSite().isEmpty());
    EXPECT_TRUE(AppRepository::instance().getLocal<Downtime>().first().resumedAt.has_value());
}

TEST_F(DowntimeFixture, AWindowReadTellsTheWatchersOnceForTheMergeAndOnceForTheRevision) {
    standardSites();
    QList<Downtime> rows;
    // Padded ids d00 to d19, with starts from 07:00 to 07:19, so all twenty stops are distinct and
    // fall in one window.
    for (int i = 0; i < 20; ++i) rows << stopRow(QStringLiteral("d%1").arg(i, 2, 10, QLatin1Char('0')), QString("m1"), at(7, i), at(8));
    serve(rows, false);
    auto c = make();
    c->readMirror();
    int told = 0;
    QObject probe;
    // Counts how often the list's watchers are told. Merging row by row would tell them twenty
    // times; the merge must arrive as one change, followed by one more for the revision.
    c->stops.watch(&probe, [&](const QList<Downtime>&) { ++told; });
    const int revision = c->revision();
    c->hydrateWindow(true);
    settle();
    EXPECT_EQ(c->stops->size(), 20);
    EXPECT_EQ(told, 2);
    EXPECT_EQ(c->revision(), revision + 1);
}

TEST_F(DowntimeFixture, AMergeReplacesAHeldStopInItsPlaceAndAppendsTheRest) {
    standardSites();
    serve(QList<Downtime>{stopRow("a", QString("m1"), at(7)), stopRow("b", QString("m1"), at(8))});
    auto c = make();
    c->readMirror();
    // The new stop is passed ahead of the held one, so the result shows that order in the argument
    // does not matter: "a" stays first with its new end of 07:30, and "c" goes to the back.
    c->mergeStops({stopRow("c", QString("m1"), at(9)), stopRow("a", QString("m1"), at(7), at(7, 30))});
    EXPECT_EQ(ids(c->stops()), (QStringList{"a", "b", "c"}));
    EXPECT_TRUE(c->stops->first().resumedAt.has_value());
}

// ---- the shell's site and destination ------------------------------------------

TEST_F(DowntimeFixture, ASiteChangeOnAnotherDestinationMarksStaleAndShowingDowntimeLoadsOnce) {
    standardSites();
    auto c = make(true);
    // Fetches of people serve as the measure of full loads, so two loads must show twice this
    // number.
    const int oneLoad = reads("users");  // pages of people one load reads
    ASSERT_GT(oneLoad, 0);
    EXPECT_EQ(c->lastSiteCode(), QStringLiteral("NPIT"));
    // Leaving the destination first is the point: the watcher still notes the new site code, but
    // puts the load off by setting the stale mark.
    shell_->goTo(NavId::dashboard);
    ASSERT_EQ(shell_->currentDestination(), NavId::dashboard);
    showSite("SPIT");
    settle();
    EXPECT_TRUE(c->stale());
    EXPECT_EQ(c->lastSiteCode(), QStringLiteral("SPIT"));
    EXPECT_EQ(reads("users"), oneLoad);
    // Coming back finds the mark, loads for the new site and clears it.
    shell_->goTo(NavId::downtime);
    settle();
    EXPECT_FALSE(c->stale());
    EXPECT_EQ(reads("users"), 2 * oneLoad);
    EXPECT_EQ(c->site()->id, kSouth);
    // A second round trip without a change of site finds no mark, so the count of fetches stays
    // where it was.
    shell_->goTo(NavId::dashboard);
    shell_->goTo(NavId::downtime);
    settle();
    EXPECT_EQ(reads("users"), 2 * oneLoad);
}

TEST_F(DowntimeFixture, ASiteChangeWhileShownLoadsAtOnce) {
    standardSites();
    auto c = make(true);
    const int oneLoad = reads("users");
    // The shell is already on downtime, so the change is loaded straight away and no stale mark is
    // left behind.
    showSite("SPIT");
    settle();
    EXPECT_FALSE(c->stale());
    EXPECT_EQ(reads("users"), 2 * oneLoad);
    EXPECT_EQ(c->site()->id, kSouth);
}

TEST_F(DowntimeFixture, TheBindingKeepsTheControllerThatStandsAcrossVisits) {
    standardSites();
    DowntimeController* first = nullptr;
    {
        BindingScope scope(registry_, QStringLiteral("dest.downtime"));
        DowntimeBinding().dependencies(scope);
        first = &scope.find<DowntimeController>();
        // Closing the scope ends the first visit. The controller must stay registered, as the
        // pointer kept in first is compared with what the second visit finds.
        scope.close();
    }
    ASSERT_TRUE(registry_.isRegistered<DowntimeController>());
    BindingScope again(registry_, QStringLiteral("dest.downtime"));
    DowntimeBinding().dependencies(again);
    EXPECT_EQ(&again.find<DowntimeController>(), first);
}

// ---- narrowing and class counts ---------------------------------------------------

TEST_F(DowntimeFixture, NarrowingCountsAndScopes) {
    standardSites();
    serve(QList<Machine>{machineRow("dz1", "DZ01", MachineClass::dozer), machineRow("dz2", "DZ02", MachineClass::dozer),
                         machineRow("ex1", "EX01", MachineClass::excavator)});
    const Downtime dozer = stopRow("a", QString("dz1"), at(7), at(8));
    const Downtime digger = stopRow("b", QString("ex1"), at(7), at(8));
    const Downtime site = stopRow("c", std::nullopt, at(7), at(8));
    auto c = make();
    c->readMirror();
    // Each case gives the picks, the number of narrowings they count as, and whether the dozer's
    // and the excavator's stops stay in scope. The machine "*" means no machine is picked and
    // counts as none.
    struct Case {
        QString machine;
        // An excavator belongs to the loaders bucket, which is why that class lets the digger's
        // stop through and shuts the dozer's out.
        std::optional<MachineBucket> bucket;
        int active;
        bool dozerIn, diggerIn;
    };
    const QList<Case> cases = {
        {"*", std::nullopt, 0, true, true},
        {"dz1", std::nullopt, 1, true, false},
        {"*", MachineBucket::loaders, 1, false, true},
        {"dz1", MachineBucket::loaders, 2, true, false},  // a class picked after the machine: the machine decides
    };
    for (const auto& k : cases) {
        // Picks carry over on the controller and their order matters, so each case starts from a
        // cleared state and picks the machine before the class.
        c->clearNarrowing();
        c->pickMachine(k.machine);
        c->pickClass(k.bucket);
        SCOPED_TRACE(k.machine.toStdString());
        EXPECT_EQ(c->activeNarrowing(), k.active);
        EXPECT_EQ(c->inScope(dozer), k.dozerIn);
        EXPECT_EQ(c->inScope(digger), k.diggerIn);
        // A stop without a machine concerns the whole site and stays in scope under each of the
        // narrowings tried.
        EXPECT_TRUE(c->inScope(site));
    }
    // The other order: the class comes first, then a machine outside it. Picking that machine
    // drops the class, whereas a class picked after a machine is kept, as in the last case above.
    c->pickClass(MachineBucket::dozers);
    c->pickMachine("ex1");
    EXPECT_FALSE(c->classNarrowing().has_value());
}

TEST_F(DowntimeFixture, ClassCountsCountEachMachineOnceAndWholeSiteStopsNowhere) {
    standardSites();
    serve(QList<Machine>{machineRow("dz1", "DZ01", MachineClass::dozer), machineRow("dz2", "DZ02", MachineClass::dozer),
                         machineRow("ex1", "EX01", MachineClass::excavator)});
    serve(QList<Downtime>{stopRow("a", QString("dz1"), at(7), at(8)), stopRow("b", QString("dz1"), at(8, 30), at(9)),
                          stopRow("c", QString("dz2"), at(7), at(8)), stopRow("d", std::nullopt, at(7), at(8)),
                          stopRow("e", QString("gone"), at(7), at(8))});
    auto c = make();
    c->readMirror();
    // The dozers come to 2 from three stops: dz1 has two but counts once, and dz2 has one. The
    // whole-site stop and the stop of the unlisted machine "gone" add nothing, and a class without
    // stops keeps its row at 0.
    const QList<ClassCount> expected = {{MachineBucket::loaders, 0}, {MachineBucket::adt, 0}, {MachineBucket::rdt, 0},
                                        {MachineBucket::dozers, 2}, {MachineBucket::support, 0}};
    EXPECT_EQ(c->classCounts(), expected);  // no rd machine at the site: no rd group
    c->pickMachine("dz2");
    c->pickClass(MachineBucket::loaders);  // the class plays no part
    // Index 3 is the dozers row in the order above. Picking dz2 leaves one machine, even though
    // the loaders class is picked as well.
    EXPECT_EQ(c->classCounts()[3], (ClassCount{MachineBucket::dozers, 1}));
}

TEST_F(DowntimeFixture, TheStopListsSplitTheWindowByStateNewestFirst) {
    standardSites();
    // An end date marks a stop as withdrawn. It stays in the full list for the site and shows up
    // among the voided ones, but leaves the lists of counted and closed stops despite its resume
    // time.
    Downtime voided = stopRow("v", QString("m1"), at(7, 30), at(8));
    voided.endDate = at(9);
    voided.endReason = QStringLiteral("Typed twice");
    // The stop called "old" is dated 20 December, outside the window of 1 December, and "other"
    // lies at the South Pit. Neither may appear in the lists below.
    serve(QList<Downtime>{stopRow("closed", QString("m1"), at(7), at(8)), stopRow("open", QString("m1"), at(9)), voided,
                          stopRow("old", QString("m1"), at(7, 0, 20), at(8, 0, 20)),
                          stopRow("other", QString("m1"), at(7), std::nullopt, kSouth)});
    auto c = make();
    c->readMirror();
    EXPECT_EQ(ids(c->stopsAtSiteInWindow()), (QStringList{"open", "v", "closed"}));
    EXPECT_EQ(ids(c->stopsInWindow()), (QStringList{"open", "closed"}));
    EXPECT_EQ(ids(c->voidedInWindow()), QStringList{"v"});
    EXPECT_EQ(ids(c->closedInWindow()), QStringList{"closed"});
    EXPECT_EQ(ids(c->openStops()), QStringList{"open"});
}

// The lists hold places in the stops: a list of the same length put in their
// place (a stop withdrawn, another resumed, no revision) is read afresh,
// never through the places of the list before it.
TEST_F(DowntimeFixture, TheStopListsFollowStopsReplacedByAListOfTheSameLength) {
    standardSites();
    serve(QList<Downtime>{stopRow("closed", QString("m1"), at(7), at(8)), stopRow("open", QString("m1"), at(9))});
    auto c = make();
    c->readMirror();
    ASSERT_EQ(ids(c->stopsInWindow()), (QStringList{"open", "closed"}));
    const qint64 revision = c->revision();
    Downtime withdrawn = stopRow("closed", QString("m1"), at(7), at(8));
    withdrawn.endDate = at(9);
    // Position 0 held "closed" and now holds "open", while the length stays 2. A cached position,
    // or a cache checked by length and revision alone, would hand back the wrong stop.
    c->stops = QList<Downtime>{stopRow("open", QString("m1"), at(9), at(10)), withdrawn};
    ASSERT_EQ(c->revision(), revision);
    EXPECT_EQ(ids(c->stopsInWindow()), QStringList{"open"});
    EXPECT_EQ(ids(c->voidedInWindow()), QStringList{"closed"});
    EXPECT_EQ(ids(c->closedInWindow()), QStringList{"open"}) << "it resumed at ten";
    EXPECT_TRUE(c->openStops().isEmpty());
    const StopRefs& all = c->stopsAtSiteInWindow();
    ASSERT_EQ(all.size(), 2);
    // The references point into the controller's own list instead of carrying copies, so they are
    // good only as long as that list is not replaced.
    EXPECT_EQ(all.base(), &c->stops()) << "places in the controller's own list";
    QStringList read;
    for (const Downtime& stop : all) read << stop.id;
    EXPECT_EQ(read, (QStringList{"open", "closed"}));
    // Compares the view with a plain list of copies, element by element, so both ways of reading
    // must agree in content and order.
    EXPECT_TRUE(all == c->stopsAtSiteInWindow().toList());
}

// ---- the clock ---------------------------------------------------------------------

TEST_F(DowntimeFixture, TheTickRebuildsTheListsOnlyWhileTheWindowIsTheCurrentShift) {
    standardSites();
    auto c = make(true);
    ASSERT_TRUE(c->isCurrentShift());
    const QString live = c->memoKey();
    // One minute of virtual time sets off the tick. In the running shift the new time is part of
    // the memo key, so the lists are rebuilt and open stops can grow.
    advance(std::chrono::seconds(60));
    EXPECT_EQ(c->now(), clockNow_);
    EXPECT_NE(c->memoKey(), live);

    // Yesterday's shift has ended, so passing time cannot change its lists. The key must survive a
    // tick, and the refusal text for a period other than the current shift is set.
    showPeriod(RulerPeriod::shift, clockNow_.addDays(-1));
    settle();
    ASSERT_FALSE(c->isCurrentShift());
    EXPECT_EQ(c->periodRefusal(), std::optional<QString>(DowntimeController::kPeriodRefusal));
    const QString past = c->memoKey();
    advance(std::chrono::seconds(60));
    EXPECT_EQ(c->memoKey(), past);
}

TEST_F(DowntimeFixture, ClosingStopsTheClockAndTheWatchers) {
    standardSites();
    auto c = make(true);
    c->onClose();
    // Closing twice must do no harm, so onClose() has to cope with a clock and watchers that are
    // already gone.
    c->onClose();
    const QDateTime before = c->now();
    advance(std::chrono::seconds(120));
    EXPECT_EQ(c->now(), before);
    const int loads = reads("sites");
    // A change of site while downtime is on show would normally load at once. After closing it
    // must not, which proves that the shell's watcher has been let go as well.
    showSite("SPIT");
    settle();
    EXPECT_EQ(reads("sites"), loads);
}

// ---- people and rights --------------------------------------------------------------

TEST_F(DowntimeFixture, RightsFollowTheSessionAtTheSite) {
    standardSites();
    auto c = make();
    c->readMirror();
    EXPECT_FALSE(c->canCapture());  // nobody signed in: no session service
    // The service is registered after the controller was built and still takes effect, so rights
    // are looked up when asked for and not kept from construction.
    auto& auth = registry_.put<AuthService>(std::make_unique<AuthService>(authSetup()));
    // The general set is left empty, so the right can only come from the entry for the North Pit
    // and must not spill over to the South Pit.
    auth.permissions = QSet<QString>{};
    auth.permissionsBySite = SitePermissions{{kNorth, {QStringLiteral("logsheet.capture")}}};
    EXPECT_TRUE(c->canCapture());
    EXPECT_TRUE(c->canAt(QStringLiteral("logsheet.capture"), kNorth));
    EXPECT_FALSE(c->canAt(QStringLiteral("logsheet.capture"), kSouth));
}

TEST_F(DowntimeFixture, NamesAndFleetNumbers) {
    standardSites();
    AppUser named;
    named.id = "u1";
    named.email = "a@x.test";
    named.fullName = "Thandi Mokoena";
    // No full name is set here, so personName() falls back to the email. An id that is not among
    // the people gives an empty string.
    AppUser bare;
    bare.id = "u2";
    bare.email = "b@x.test";
    serve(QList<AppUser>{named, bare});
    Machine retired = machineRow("r1", "EX09", MachineClass::excavator);
    retired.status = MachineStatus::retired;
    // Served as m2, m1, r1, with m1 lacking a fleet number and s1 standing at the South Pit. The
    // lists come back in their own order, without s1, and the retired machine is left out of the
    // pickable ones only.
    serve(QList<Machine>{machineRow("m2", "EX02", MachineClass::excavator), machineRow("m1", "", MachineClass::adt), retired,
                         machineRow("s1", "EX01", MachineClass::excavator, kSouth)});
    auto c = make();
    c->readMirror();
    EXPECT_EQ(c->personName("u1"), "Thandi Mokoena");
    EXPECT_EQ(c->personName("u2"), "b@x.test");
    EXPECT_EQ(c->personName("nobody"), "");
    // No machine at all means the whole site. A machine without a fleet number and an id that is
    // not known both give the dashes.
    EXPECT_EQ(c->fleetNo(std::nullopt), "Whole site");
    EXPECT_EQ(c->fleetNo(QString("m1")), "--");
    EXPECT_EQ(c->fleetNo(QString("zz")), "--");
    EXPECT_EQ(c->fleetNo(QString("m2")), "EX02");
    QStringList pickable, all;
    for (const auto& m : c->pickableMachines()) pickable << m.id;
    for (const auto& m : c->machinesAtSite()) all << m.id;
    EXPECT_EQ(pickable, (QStringList{"m1", "m2"}));
    EXPECT_EQ(all, (QStringList{"m1", "m2", "r1"}));
}

}  // namespace
}  // namespace qrd::test
