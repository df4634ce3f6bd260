// The performance controller over a scripted source, in virtual time: the
// first start, the periods and steps with their limits, site choices,
// overlapping loads, failures and their sentences, presenting's reloads,
// the rights check and the binding. The pits' clock reads 10:40 on
// Thursday 5 March 2026 (UTC+2) unless a test moves it.
#include "app/modules/performance/controllers/performance_controller.h"

#include <gtest/gtest.h>

#include "app/core/offline_writes.h"
#include "app/data/services/auth_service.h"
#include "app/modules/performance/bindings/performance_binding.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "fakes/fake_http_client.h"
#include "fakes/fake_perf_source.h"
#include "fakes/fake_scheduler.h"
#include "support/fixed_tz.h"
#include "support/wait_for.h"

using namespace std::chrono_literals;

namespace qrd {
namespace {

using test::FakePerfSource;

// Builds an instant from local wall-clock parts, so its value depends on the zone the fixture
// pins. Leaving out the hour and minute gives midnight, the form the production days take here.
Instant L(int y, int m, int d, int h = 0, int mi = 0) { return Instant::local(y, m, d, h, mi); }
// "2026-03-09T06:00": the wall clock, to the minute.
QString at(const Instant& value) { return value.toLocal().toIso().left(16); }
// A missing instant prints as "none", so a table of expected texts can hold an absent anchor
// beside real ones.
QString at(const std::optional<Instant>& value) { return value ? at(*value) : QStringLiteral("none"); }

// The ids differ from the codes NPIT and SPIT on purpose: rows and site choices are matched by id,
// and a mix-up with codes would show.
const QString kN = QStringLiteral("site-north");
const QString kS = QStringLiteral("site-south");

Site siteRecord(const QString& id, const QString& code, bool active = true) {
    Site s;
    s.id = id;
    s.code = code;
    s.name = code + QStringLiteral(" pit");
    s.isActive = active;
    return s;
}

class PerformanceControllerTest : public ::testing::Test {
protected:
    // Members are built in order of declaration, so the zone is set before the local-time clock
    // below is made, and it is restored after the other members are gone.
    test::FixedTz tz_{"Africa/Johannesburg"};
    test::FakeScheduler scheduler_;  // before the registry, which may hold controllers timed by it
    Registry registry_;
    // The shell and the controllers read this through lambdas that capture the fixture, so
    // assigning to it moves the time for all of them without telling any of them.
    QDateTime clock_ = QDateTime(QDate(2026, 3, 5), QTime(10, 40), Qt::LocalTime);
    // A test that wants a fresh script must replace this before it calls make(): the controller
    // takes a copy of the pointer and would go on reading the old source.
    std::shared_ptr<FakePerfSource> source_ = std::make_shared<FakePerfSource>();
    // A plain pointer for changing the shift spec; the registry owns the shell.
    ShellController* shell_ = nullptr;

    void SetUp() override {
        ShellPorts ports;
        ports.tickClock = false;
        ports.clock = [this] { return clock_; };
        shell_ = &registry_.put<ShellController>(std::make_unique<ShellController>(ports));
        // Two active pits and a closed one; each moves BCM this week and last.
        source_->dayRows = {{kN, L(2026, 3, 4), 1000, 600}, {kS, L(2026, 3, 4), 0, 300},
                            {kN, L(2026, 2, 25), 0, 400}};
        source_->downtimeRows = {{kN, "engineering", true, 90}};
        source_->dieselRows = {{kN, std::nullopt, "issue", 120}};
    }

    // Reads source_ at the moment of the call, so each controller is tied to the source that was
    // current when it was made.
    PerformanceSeams seams() {
        PerformanceSeams s;
        s.source = source_;
        s.registry = &registry_;
        s.scheduler = &scheduler_;
        s.clock = [this] { return clock_; };
        return s;
    }
    // Leaves onInit to the test, so that the state before any read can be checked. The closed pit
    // stands between the two active ones, which shows that leaving it out keeps the order of the
    // others.
    std::unique_ptr<PerformanceController> make() {
        auto c = std::make_unique<PerformanceController>(seams());
        c->sites = QList<Site>{siteRecord(kN, "NPIT"), siteRecord("site-closed", "CPIT", false), siteRecord(kS, "SPIT")};
        return c;
    }
    // Moves the clock to `time` and lets the 30 s clock read it.
    void tickTo(const QDateTime& time) {
        // The time must change before the scheduler advances, since the timer that fires during
        // the advance is what reads it.
        clock_ = time;
        scheduler_.advance(PerformanceController::kClockPeriod);
    }
    // The calls since `from`, as "op from to" texts.
    QStringList callsFrom(qsizetype from) const {
        // `from` is an index into the source's whole call log. Callers either pass 0 or count back
        // from the end, as in size() - 7 for the seven reads of an hourly window.
        QStringList out;
        for (qsizetype i = from; i < source_->calls.size(); ++i) {
            const auto& c = source_->calls[i];
            out << c.op + QLatin1Char(' ') + at(c.from) + QLatin1Char(' ') + at(c.to);
        }
        return out;
    }
};

// ---- start, periods and steps -------------------------------------------------

TEST_F(PerformanceControllerTest, TheFirstStartReadsTheRunningWeekAndItsSameDaysLastWeekAtOnce) {
    // Thursday 5 March falls in the week from Monday 2 March, four days so far, so the comparison
    // is 23 to 26 February. One days read spans both ranges, 23 February to 5 March, while
    // downtime and diesel are read once for each range. That makes six calls, with both end days
    // included.
    auto c = make();
    EXPECT_FALSE(c->board().has_value());
    c->onInit();
    EXPECT_TRUE(c->clockRunning());
    EXPECT_EQ(c->period(), PerfPeriod::week);
    EXPECT_FALSE(c->anchor().has_value());
    EXPECT_EQ(c->window().label(), "Week of 2 Mar 2026");
    EXPECT_EQ(c->window().comparedWith(), "the same days last week");
    EXPECT_EQ(callsFrom(0), (QStringList{
                                "days 2026-02-23T00:00 2026-03-05T00:00",
                                "machines 2026-03-02T00:00 2026-03-05T00:00",
                                "downtime 2026-03-02T00:00 2026-03-05T00:00",
                                "downtime 2026-02-23T00:00 2026-02-26T00:00",
                                "diesel 2026-03-02T00:00 2026-03-05T00:00",
                                "diesel 2026-02-23T00:00 2026-02-26T00:00",
                            }))
        << "a week reads no hour slots";
    ASSERT_TRUE(c->board().has_value());
    // 600 from the north pit plus 300 from the south on 4 March; the 400 of 25 February belongs to
    // the comparison below.
    EXPECT_EQ(c->board()->totals.actual, 900);
    EXPECT_EQ(c->board()->before.actual, 400);
    EXPECT_EQ(c->board()->totals.downtimeMinutes, 90);
    EXPECT_EQ(c->board()->totals.dieselLitres, 120);
    // The stored rows include last week's one, because a single read covers both ranges.
    EXPECT_EQ(c->dayRows().size(), 3);
    EXPECT_FALSE(c->busy());
    EXPECT_FALSE(c->error().has_value());
    EXPECT_EQ(at(c->readAt()), "2026-03-05T10:40");
    EXPECT_EQ(c->loadCount(), 1);
}

// Nothing is started here: today() and window() are worked out on each call, so a changed shift
// spec shows at once without a read.
TEST_F(PerformanceControllerTest, TheProductionDayAndTheWindowFollowTheShellsDayStartEachTimeTheyAreRead) {
    clock_ = QDateTime(QDate(2026, 3, 2), QTime(6, 30), Qt::LocalTime);  // Monday 06:30
    auto c = make();
    EXPECT_EQ(at(c->today()), "2026-03-02T00:00");
    EXPECT_EQ(c->window().label(), "Week of 2 Mar 2026");
    // With a day start of 6, 06:30 already belongs to Monday 2 March. With 7 it still belongs to
    // Sunday 1 March, which moves the window into the week of 23 February.
    shell_->spec = ShiftSpec(7, 12);
    EXPECT_EQ(c->dayStartHour(), 7);
    EXPECT_EQ(at(c->today()), "2026-03-01T00:00") << "Monday's production day has not begun at 06:30";
    EXPECT_EQ(c->window().label(), "Week of 23 Feb 2026");
    c->setPeriod(PerfPeriod::day);
    c->step(-1);  // 28 February, a day shown from 07:00
    EXPECT_EQ(c->window().buckets().first().label, "07");
    // A day window makes seven reads and the hour slots come second, hence index 1 of the last
    // seven. The range runs from 07:00 on the 27th, the day compared with, to 07:00 on 1 March,
    // where the production day of the 28th ends.
    EXPECT_EQ(callsFrom(source_->calls.size() - 7).at(1), "hours 2026-02-27T07:00 2026-03-01T07:00");
}

TEST_F(PerformanceControllerTest, TheHourPeriodShowsTheLastCompleteHourAndStepsForwardOnlyIntoEndedHours) {
    auto c = make();
    c->onInit();
    c->setPeriod(PerfPeriod::hour);
    EXPECT_FALSE(c->anchor().has_value());
    // At 10:40 the hour from 10:00 is still running, so the last complete one starts at 09:00.
    EXPECT_EQ(at(c->window().hour()), "2026-03-05T09:00");
    // One hour is shown, yet whole production days are read: the hour slots run from 06:00 on 4
    // March to 06:00 on 6 March, covering today and the day before. The other reads take those
    // same two days.
    EXPECT_EQ(callsFrom(source_->calls.size() - 7),
              (QStringList{"days 2026-03-04T00:00 2026-03-05T00:00", "hours 2026-03-04T06:00 2026-03-06T06:00",
                           "machines 2026-03-05T00:00 2026-03-05T00:00", "downtime 2026-03-05T00:00 2026-03-05T00:00",
                           "downtime 2026-03-04T00:00 2026-03-04T00:00", "diesel 2026-03-05T00:00 2026-03-05T00:00",
                           "diesel 2026-03-04T00:00 2026-03-04T00:00"}));
    EXPECT_FALSE(c->canStepForward());
    const int loads = c->loadCount();
    // A refused step must not read either, so the load count is compared and not just the window.
    c->step(1);
    EXPECT_EQ(c->loadCount(), loads) << "the hour after the shown one has not ended";

    // The clock moves on; the hour shown follows it without a read.
    tickTo(QDateTime(QDate(2026, 3, 5), QTime(11, 5), Qt::LocalTime));
    // At 11:05 the hour from 10:00 has ended. With no anchor set, the window moves on from 09:00
    // by itself.
    EXPECT_EQ(at(c->window().hour()), "2026-03-05T10:00");
    EXPECT_EQ(c->loadCount(), loads);
    EXPECT_EQ(at(c->board()->window.hour()), "2026-03-05T09:00") << "the board keeps its last read";

    // Stepping back from the hour the clock gives, 10:00, fixes an anchor at 09:00; from then on
    // the shown hour no longer follows the clock.
    c->step(-1);
    EXPECT_EQ(at(c->anchor()), "2026-03-05T09:00");
    EXPECT_TRUE(c->canStepForward());
    c->step(1);
    EXPECT_EQ(at(c->window().hour()), "2026-03-05T10:00");
    EXPECT_FALSE(c->canStepForward());
    c->step(1);
    EXPECT_EQ(at(c->window().hour()), "2026-03-05T10:00");
    // The step back and the first step forward each read; the second step forward was refused.
    EXPECT_EQ(c->loadCount(), loads + 2);
}

// Each case moves the window, changes the period and checks the anchor left behind. Day, week,
// month and year keep a day as anchor, while the hour period drops it and goes back to the clock.
TEST_F(PerformanceControllerTest, ANewPeriodHoldsTheDayInViewAndTheHourPeriodFollowsTheClock) {
    struct Case {
        const char* name;
        std::function<void(PerformanceController&)> before;  // where the window stands first
        PerfPeriod next;
        const char* anchor;
        const char* label;
    };
    const Case cases[] = {
        {"week to month", [](PerformanceController&) {}, PerfPeriod::month, "2026-03-05T00:00", "March 2026"},
        {"a day back in February to year",
         [](PerformanceController& c) {
             c.setPeriod(PerfPeriod::day);
             // From 5 March 2026, 365 days back is 5 March 2025 and 25 more is 8 February 2025.
             // The year period keeps that exact day as its anchor and not 1 January.
             c.step(-390);  // 8 February 2025
         },
         PerfPeriod::year, "2025-02-08T00:00", "2025"},
        {"a stepped week to hour",
         [](PerformanceController& c) { c.step(-2); }, PerfPeriod::hour, "none",
         "09:00 \u2013 10:00 \u00b7 5 Mar"},
        {"an hour back to day",
         [](PerformanceController& c) {
             c.setPeriod(PerfPeriod::hour);
             // Five hours before 09:00 is 04:00 on 5 March. That is before the 06:00 day start, so
             // the day period must show 4 March and not the calendar date.
             c.step(-5);  // 04:00, inside 4 March's production day
         },
         PerfPeriod::day, "2026-03-04T00:00", "Wed 4 Mar 2026"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto c = make();
        c->onInit();
        k.before(*c);
        // Some cases have already loaded while moving the window, so the count is taken here and
        // the change of period is measured alone.
        const int loads = c->loadCount();
        c->setPeriod(k.next);
        EXPECT_EQ(c->period(), k.next);
        EXPECT_EQ(at(c->anchor()), k.anchor);
        EXPECT_EQ(c->window().label(), k.label);
        EXPECT_EQ(c->loadCount(), loads + 1);
        // The fake answers at once here, so the board already belongs to the new window when
        // setPeriod returns.
        EXPECT_EQ(c->board()->window, c->window());
        c->setPeriod(k.next);
        EXPECT_EQ(c->loadCount(), loads + 1) << "the same period again reads nothing";
    }
}

TEST_F(PerformanceControllerTest, StepsMoveWholePeriodsBackAndForwardOnlyIntoEndedWindowsAndNowComesBack) {
    auto c = make();
    c->onInit();
    const qsizetype calls = source_->calls.size();
    c->step(1);
    EXPECT_EQ(source_->calls.size(), calls) << "the running week cannot step forward";
    EXPECT_FALSE(c->anchor().has_value());
    EXPECT_EQ(c->loadCount(), 1);

    c->step(-1);
    EXPECT_EQ(c->window().label(), "Week of 23 Feb 2026");
    // A past week is complete and is compared with a whole week, unlike the running one, which is
    // compared with the same days.
    EXPECT_EQ(c->window().comparedWith(), "last week");
    EXPECT_TRUE(c->canStepForward());
    c->step(1);
    EXPECT_EQ(c->window().label(), "Week of 2 Mar 2026");
    EXPECT_FALSE(c->canStepForward());
    c->step(-3);
    c->goToNow();
    EXPECT_FALSE(c->anchor().has_value());
    EXPECT_EQ(c->window().label(), "Week of 2 Mar 2026");
    // The start, the steps of -1, +1 and -3 and the return to now make five loads; the refused
    // first step adds none.
    EXPECT_EQ(c->loadCount(), 5);
}

// ---- site choices ------------------------------------------------------------------

TEST_F(PerformanceControllerTest, ChoosingSitesRebuildsTheFiguresAtOnceWithoutARead) {
    auto c = make();
    EXPECT_EQ(c->perfSites(), (QList<PerfSite>{{kN, "NPIT", "NPIT pit"}, {kS, "SPIT", "SPIT pit"}}));
    // A choice made before the first read is accepted but has no rows to build from. allSites()
    // clears it again so that the start below shows both pits.
    c->toggleSite(kN);
    EXPECT_FALSE(c->board().has_value()) << "no figures before the first read";
    c->allSites();
    c->onInit();
    const qsizetype calls = source_->calls.size();
    int changes = 0;
    c->board.watch(c.get(), [&](const std::optional<PerfBoard>&) { ++changes; });

    c->toggleSite(kN);
    EXPECT_EQ(c->chosenSites(), QSet<QString>{kN});
    EXPECT_EQ(c->board()->totals.actual, 600);
    EXPECT_EQ(c->board()->siteRows.size(), 1);
    // Toggling adds a site that is not chosen and removes one that is: north alone gives 600, both
    // give 900, and taking north out leaves the south's 300.
    c->toggleSite(kS);
    EXPECT_EQ(c->board()->totals.actual, 900);
    c->toggleSite(kN);
    EXPECT_EQ(c->board()->totals.actual, 300);
    c->allSites();
    // An empty set stands for all sites, not for none, so clearing the choice brings back both
    // rows.
    EXPECT_TRUE(c->chosenSites().isEmpty());
    EXPECT_EQ(c->board()->totals.actual, 900);
    EXPECT_EQ(c->board()->siteRows.size(), 2);
    // Four choices give four changes of the board, so each one rebuilds it exactly once.
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(source_->calls.size(), calls);
}

TEST_F(PerformanceControllerTest, AfterAFailedReadOfAnotherWindowSiteChoicesRebuildTheWindowThatWasRead) {
    auto c = make();
    c->onInit();
    source_->fail("days", std::runtime_error("socket closed"));
    // The period is now month although its rows never arrived. Rebuilding with the current window
    // would put a month's label on the week's rows, so the rebuild has to use the window stored
    // with the last good read.
    c->setPeriod(PerfPeriod::month);
    ASSERT_TRUE(c->error().has_value());
    c->toggleSite(kN);
    EXPECT_EQ(c->board()->window.label(), "Week of 2 Mar 2026");
    EXPECT_EQ(c->board()->totals.actual, 600);
    EXPECT_EQ(c->board()->before.actual, 400);
}

// ---- overlapping loads and failures ------------------------------------------------

TEST_F(PerformanceControllerTest, OfOverlappingLoadsOnlyTheLatestStoresSetsTheErrorAndClearsBusy) {
    struct Case {
        const char* name;
        bool earlierFails, latestFails;
        bool latestFirst;  // the latest load's answers come first
    };
    const Case cases[] = {
        {"both read, the earlier answers last", false, false, true},
        {"both read, the earlier answers first", false, false, false},
        {"the earlier fails after the latest read", true, false, true},
        {"the latest fails after the earlier read", false, true, false},
        {"the latest fails first, the earlier reads after", false, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        source_ = std::make_shared<FakePerfSource>();
        // Holding keeps both loads in flight together; otherwise the first would finish before the
        // second began.
        source_->hold = true;
        auto c = make();
        // The totals tell the loads apart: 111 marks the earlier one and 222 the latest.
        source_->dayRows = {{kN, L(2026, 3, 4), 0, 111}};
        if (k.earlierFails) source_->fail("machines", std::runtime_error("reset by peer"));
        QFuture<void> earlier = c->load();
        // Clears the earlier load's failure so that the latest does not meet it too.
        source_->failures.clear();
        source_->dayRows = {{kN, L(2026, 3, 4), 0, 222}};
        if (k.latestFails) source_->fail("downtime", std::runtime_error("reset by peer"));
        QFuture<void> latest = c->load();
        ASSERT_EQ(source_->heldCount(), 12) << "six reads each: a week reads no hour slots";
        EXPECT_TRUE(c->busy());

        const auto releaseEarlier = [&] {
            // The first six held reads belong to the earlier load; those from index 6 on belong to
            // the latest.
            source_->release(0, 6);
            ASSERT_TRUE(test::waitFor(earlier));
        };
        const auto releaseLatest = [&] {
            source_->release(6);
            ASSERT_TRUE(test::waitFor(latest));
        };
        if (k.latestFirst) {
            releaseLatest();
            EXPECT_FALSE(c->busy());
            releaseEarlier();
        } else {
            releaseEarlier();
            // The earlier load has ended, well or badly, but a newer one is under way, so it must
            // leave busy, board and error untouched.
            EXPECT_TRUE(c->busy()) << "the earlier load leaves busy to the latest";
            EXPECT_FALSE(c->board().has_value());
            EXPECT_FALSE(c->error().has_value());
            releaseLatest();
        }
        EXPECT_FALSE(c->busy());
        // Even when the earlier load read everything, its rows are not used as a fallback: with
        // the latest failed, there are no figures and no read time.
        if (k.latestFails) {
            EXPECT_EQ(c->error(), PerformanceController::kNeedsConnection);
            EXPECT_FALSE(c->board().has_value());
            EXPECT_TRUE(c->dayRows().isEmpty());
            EXPECT_FALSE(c->readAt().has_value());
        } else {
            EXPECT_FALSE(c->error().has_value());
            ASSERT_TRUE(c->board().has_value());
            EXPECT_EQ(c->board()->totals.actual, 222);
        }
    }
}

// Diesel is the one read whose failure is absorbed: both of its calls fail, the litres count as 0,
// and production still adds up to 900 with no error set.
TEST_F(PerformanceControllerTest, AFailedDieselReadCountsAsNoDieselAndTheLoadStillSucceeds) {
    source_->fail("diesel", BackendError("57014", "canceling statement due to statement timeout", 500));
    auto c = make();
    c->onInit();
    EXPECT_EQ(source_->count("diesel"), 2);
    EXPECT_FALSE(c->error().has_value());
    ASSERT_TRUE(c->board().has_value());
    EXPECT_EQ(c->board()->totals.dieselLitres, 0);
    EXPECT_EQ(c->board()->totals.actual, 900);
    EXPECT_TRUE(c->dieselNow().isEmpty());
}

// A refusal, such as 42501 or PGRST301 here, shows the server's text when it has one. Other
// failures, and a refusal with an empty text, get a fixed sentence chosen by whether figures are
// already on the board.
TEST_F(PerformanceControllerTest, AFailedReadSaysWhetherFiguresAreShownAndARefusalGivesTheServersOwnSentence) {
    const QString refusal = QStringLiteral("Not allowed: this needs report.read across the organisation.");
    struct Case {
        const char* name;
        QString op;
        // An exception pointer lets one table hold failures of different types and hand them to
        // the fake unchanged.
        std::exception_ptr failure;
        QString first;  // the error with no figures yet
        QString later;  // and with figures of an earlier read
    };
    const Case cases[] = {
        {"no connection", "days", std::make_exception_ptr(TransportError(TransportError::Kind::socket, "refused")),
         PerformanceController::kNeedsConnection, PerformanceController::kShowingLastRefresh},
        {"a failing procedure", "machines",
         std::make_exception_ptr(BackendError("XX000", "internal error", 500)), PerformanceController::kNeedsConnection,
         PerformanceController::kShowingLastRefresh},
        {"an unreadable answer", "hours",
         std::make_exception_ptr(PerfRowError("Row 1 of the server's perf_hours answer cannot be read.")),
         PerformanceController::kNeedsConnection, PerformanceController::kShowingLastRefresh},
        {"refused by right", "downtime", std::make_exception_ptr(BackendError("42501", refusal, 403)), refusal,
         refusal},
        {"a refused token", "days", std::make_exception_ptr(BackendError("PGRST301", "JWT expired", 401)),
         "JWT expired", "JWT expired"},
        {"a refusal without words", "days", std::make_exception_ptr(BackendError("42501", "", 403)),
         PerformanceController::kNeedsConnection, PerformanceController::kShowingLastRefresh},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A new source for each case leaves behind the failures and cleared rows of the one
        // before.
        source_ = std::make_shared<FakePerfSource>();
        source_->dayRows = {{kN, L(2026, 3, 4), 0, 500}};
        auto c = make();
        source_->failures.insert(k.op, k.failure);
        // Going from the default week to day starts the first load, which fails while there is
        // nothing to show.
        c->setPeriod(PerfPeriod::day);  // an hourly window reads the hour slots too
        EXPECT_EQ(c->error(), k.first);
        EXPECT_FALSE(c->board().has_value());
        EXPECT_FALSE(c->readAt().has_value());
        EXPECT_FALSE(c->busy());

        source_->failures.clear();
        c->step(-1);  // 4 March, read
        ASSERT_FALSE(c->error().has_value());
        const PerfBoard shown = *c->board();
        EXPECT_EQ(shown.totals.actual, 500);

        // Moves the time to 10:41, so a read time wrongly updated by the failed load would differ
        // from the 10:40 expected below.
        tickTo(clock_.addSecs(60));
        source_->failures.insert(k.op, k.failure);
        // Where the days read itself succeeds, it now answers with no rows. Keeping the old board
        // and its one row shows that nothing from a partly failed load is stored.
        source_->dayRows.clear();
        c->load();
        EXPECT_EQ(c->error(), k.later);
        EXPECT_EQ(*c->board(), shown) << "the last good figures stay";
        EXPECT_EQ(at(c->readAt()), "2026-03-05T10:40");
        EXPECT_EQ(c->dayRows().size(), 1);
        // The clock is shared by the cases, so it goes back to 10:40 for the next one.
        tickTo(clock_.addSecs(-60));
    }
}

// ---- clocks and presenting -----------------------------------------------------------

TEST_F(PerformanceControllerTest, TheClockMovesNowWithoutReadingAndPresentingReloadsEveryTwoMinutesUntilOff) {
    auto c = make();
    c->onInit();
    const PerfBoard first = *c->board();
    tickTo(QDateTime(QDate(2026, 3, 5), QTime(10, 41), Qt::LocalTime));
    EXPECT_EQ(at(c->now()), "2026-03-05T10:41");
    // Two whole presenting periods pass with presenting off, so a reload timer started too early
    // would show in the count.
    scheduler_.advance(PerformanceController::kPresentPeriod * 2);
    EXPECT_EQ(c->loadCount(), 1) << "the clock alone never reads";
    EXPECT_EQ(*c->board(), first);

    c->setPresenting(true);
    EXPECT_TRUE(c->presenting());
    EXPECT_TRUE(c->presentTimerRunning());
    // 119 s and then 1 s more pin the reload to exactly 120 s; the 240 s after that bring two
    // further loads, making four.
    scheduler_.advance(119s);
    EXPECT_EQ(c->loadCount(), 1);
    scheduler_.advance(1s);
    EXPECT_EQ(c->loadCount(), 2);
    scheduler_.advance(240s);
    EXPECT_EQ(c->loadCount(), 4);
    // If the old timer were still running beside the new one, the next 120 s would bring two loads
    // and a count of 6 instead of 5.
    c->setPresenting(true);  // starts the wait again, one timer only
    scheduler_.advance(120s);
    EXPECT_EQ(c->loadCount(), 5);

    c->setPresenting(false);
    EXPECT_FALSE(c->presenting());
    EXPECT_FALSE(c->presentTimerRunning());
    scheduler_.advance(600s);
    EXPECT_EQ(c->loadCount(), 5);

    c->setPresenting(true);
    c->onClose();
    EXPECT_FALSE(c->clockRunning());
    // Closing while presenting has to stop both the clock and the reload timer; nothing may stay
    // queued that could call a closed controller.
    EXPECT_EQ(scheduler_.pending(), 0u);
    scheduler_.advance(600s);
    EXPECT_EQ(c->loadCount(), 5);
}

// ---- rights and binding ---------------------------------------------------------------

TEST_F(PerformanceControllerTest, TheBoardIsAllowedWithoutASessionServiceElseOnlyToAnOrganisationWideRole) {
    auto c = make();
    EXPECT_TRUE(c->allowed()) << "no session service registered";
    fakes::FakeHttpClient http;
    AuthSetup setup;
    setup.auth = &http;
    // The service is registered after the controller was made, so allowed() has to look it up on
    // each call and not keep what it found at the start.
    AuthService& auth = registry_.put<AuthService>(std::make_unique<AuthService>(setup));
    const RoleGrant org{"mine_manager", "Mine manager", "org", std::nullopt};
    const RoleGrant site{"site_supervisor", "Site supervisor", "site", kN};
    struct Case {
        const char* name;
        QList<RoleGrant> grants;
        bool allowed;
    };
    const Case cases[] = {
        {"no role", {}, false},
        {"a role at a site", {site}, false},
        {"a role across the organisation", {org}, true},
        {"both", {site, org}, true},
    };
    for (const Case& k : cases) {
        // The same controller is asked after each change of grants, so an answer kept from an
        // earlier case would fail. One organisation-wide grant is enough, whatever site grants
        // stand beside it.
        auth.grants = k.grants;
        EXPECT_EQ(c->allowed(), k.allowed) << k.name;
    }
    // The last case allows the board, but load() does not depend on that answer: whoever shows the
    // board has to ask allowed().
    c->load();
    EXPECT_TRUE(c->board().has_value()) << "the controller reads either way";
    // The service points at the local HTTP client, which is destroyed when this test ends, while
    // the registry lives on in the fixture. It must therefore go first.
    registry_.remove<AuthService>({}, true);
}

TEST_F(PerformanceControllerTest, TheBindingRegistersOneControllerForTheRunAndKeepsOneAlreadyThere) {
    PerformanceBinding binding(seams());
    PerformanceController* first = nullptr;
    {
        BindingScope scope(registry_, QStringLiteral("/performance"));
        binding.dependencies(scope);
        first = &scope.find<PerformanceController>();
        EXPECT_TRUE(first->clockRunning());
        EXPECT_EQ(first->loadCount(), 1);
        // Closing the route's scope would end a controller that belonged to the route; the checks
        // after this block show that this one stays.
        scope.close();
    }
    ASSERT_TRUE(registry_.isRegistered<PerformanceController>());
    EXPECT_EQ(registry_.lifetimeOf<PerformanceController>(), Lifetime::permanent);
    // A choice that differs from the default week, so a newly made controller could not pass for
    // the old one.
    first->setPeriod(PerfPeriod::month);
    {
        BindingScope again(registry_, QStringLiteral("/performance"));
        // A second binding with its own seams must find the registered controller and leave it
        // alone; replacing it would lose the chosen period and leave `first` dangling.
        PerformanceBinding(seams()).dependencies(again);
        EXPECT_EQ(&again.find<PerformanceController>(), first);
        EXPECT_EQ(first->period(), PerfPeriod::month) << "the choices live on";
    }
    EXPECT_EQ(registry_.tryFind<PerformanceController>(), first);
    // Ends the controller while the clock, source and scheduler it was given are still there.
    registry_.remove<PerformanceController>({}, true);
}

}  // namespace
}  // namespace qrd
