// The downtime controller's figures, stop commands and rules, over the same
// bench as its loading tests.
#include <gtest/gtest.h>

#include "tests/app/modules/downtime/controllers/downtime_fixture.h"

#include "app/core/state_error.h"

namespace qrd::test {
namespace {

// All three sets hold logsheet.capture, so swapping one for another isolates the added right:
// logsheet.approve lets a stop into a shift pending approval, and shift.open lets a stop start a
// window that has no shift row.
const QSet<QString> kClerk = {QStringLiteral("logsheet.capture")};
const QSet<QString> kApprover = {QStringLiteral("logsheet.capture"), QStringLiteral("logsheet.approve")};
const QSet<QString> kOpener = {QStringLiteral("logsheet.capture"), QStringLiteral("shift.open")};

// The day shift on screen: 1 Dec 06:00 to 18:00.
Shift today(ShiftStatus status = ShiftStatus::in_progress) { return shiftRow("shift-1", status, local(6), local(18)); }

// Builds a stop on the bench's day. An empty machine id becomes no machine, which makes it a
// whole-site stop, and an absent end leaves it open. The category can be overridden despite the
// name: ("w", "", 7, 0, {{7, 45}}, weather) is a 45-minute whole-site weather stop.
Downtime engineeringStop(const QString& id, const QString& machine, int h, int m, std::optional<std::pair<int, int>> end,
                         DowntimeCategory category = DowntimeCategory::engineering) {
    // A plain string and nullopt have no common type, so the value arm of the conditional is
    // wrapped in an optional explicitly.
    Downtime d = stopRow(id, machine.isEmpty() ? std::nullopt : std::optional<QString>(machine), at(h, m),
                         end ? std::optional<Instant>(at(end->first, end->second)) : std::nullopt);
    d.category = category;
    return d;
}

// Base for the command tests. open() puts rows in the mirror and has the controller read them; a
// test then signs in with a set of rights, issues a command and calls settle() so the answer can
// land. What was sent is read from the writer's inserts and updates, and what the user would see
// from error(), notice() and the controller's lists.
class Commands : public DowntimeFixture {
protected:
    // Null until open() has run, so a test calls open() before it touches the controller or moves
    // its window.
    std::unique_ptr<DowntimeController> c_;

    // The rows are served before the controller is made and reads the mirror, so it starts with
    // them in hand. An empty shift list gives a window nobody has started. onInit() is not called
    // here; the test that lets the clock run calls it itself.
    void open(const QList<Shift>& shifts = {today()}, const QList<Downtime>& stops = {}) {
        standardSites();
        serve(QList<Machine>{machineRow("m1", "EX01", MachineClass::excavator), machineRow("m2", "EX02", MachineClass::excavator)});
        serve(shifts);
        serve(stops);
        c_ = make();
        c_->readMirror();
    }
    // Files a stop with blank comments and waits for the outcome, so error() and the writer's
    // inserts can be checked on the next line.
    void logAt(const QDateTime& when, std::optional<QString> machine = QString("m1"),
               DowntimeCategory category = DowntimeCategory::engineering) {
        c_->logStop(category, "", "Hose burst", machine, when);
        settle();
    }
    // Folds "no error" into an empty string for comparing sentences. Tests that must tell the two
    // apart compare c_->error() with nullopt instead.
    QString error() const { return c_->error().value_or(QString()); }
};

// ---- figures -------------------------------------------------------------------

struct CauseCase {
    // Becomes part of the generated test name, so it must be unique within the suite and made of
    // characters GoogleTest accepts there.
    const char* name;
    QList<Downtime> stops;
    // Compared as a list, so the order of the causes is checked along with their minutes and
    // counts.
    QList<CauseTotal> causes;
    // Matches the sum of the minutes in causes: 60 and 30 give 90, 60 and 60 give 120, 60 and 45
    // give 105.
    qint64 lost;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const CauseCase& c, std::ostream* os) { *os << c.name; }

class ByCause : public Commands, public ::testing::WithParamInterface<CauseCase> {};

TEST_P(ByCause, ChargesEachMachineOnItsOwnThenSums) {
    const CauseCase& k = GetParam();
    open({today()}, k.stops);
    // The bench clock and the controller's now are moved together, because nothing in this test
    // advances time to carry one into the other. At 09:00 the stops of these cases have already
    // ended, so none is cut short by the present.
    clockNow_ = local(9);
    c_->now = clockNow_;
    EXPECT_EQ(c_->byCause(), k.causes);
    EXPECT_EQ(c_->minutesLost(), k.lost);
}

// In the first case EX01 is down 07:00 to 08:30. The shared half hour from 07:30 stays with
// engineering, leaving 60 and 30. On two machines the same times share nothing, so both count 60.
// In the last case the whole-site 45 minutes lie inside the machine's hour and are still added,
// giving 105.
INSTANTIATE_TEST_SUITE_P(
    Cases, ByCause,
    ::testing::Values(
        CauseCase{"OneMachineEngineeringFirst",
                  {engineeringStop("a", "m1", 7, 0, {{8, 0}}),
                   engineeringStop("b", "m1", 7, 30, {{8, 30}}, DowntimeCategory::production)},
                  {{DowntimeCategory::engineering, 60, 1}, {DowntimeCategory::production, 30, 1}},
                  90},
        CauseCase{"TwoMachinesEachCountInFull",
                  {engineeringStop("a", "m1", 7, 0, {{8, 0}}),
                   engineeringStop("b", "m2", 7, 30, {{8, 30}}, DowntimeCategory::production)},
                  {{DowntimeCategory::production, 60, 1}, {DowntimeCategory::engineering, 60, 1}},  // newest first
                  120},
        CauseCase{"WholeSiteStopsAreAGroupOfTheirOwn",
                  {engineeringStop("a", "m1", 7, 0, {{8, 0}}, DowntimeCategory::production),
                   engineeringStop("w", "", 7, 0, {{7, 45}}, DowntimeCategory::weather)},
                  {{DowntimeCategory::production, 60, 1}, {DowntimeCategory::weather, 45, 1}},
                  105}),
    [](const auto& info) { return std::string(info.param.name); });

// The bench clock stands at 10:00, so a stop open since 09:43 has cost 17 minutes. Advancing a
// minute must raise that to 18 without another read or command.
TEST_F(Commands, AnOpenStopGrowsEachMinuteOnTheCurrentShift) {
    open({today()}, {engineeringStop("a", "m1", 9, 43, std::nullopt)});
    c_->onInit();
    settle();
    EXPECT_EQ(c_->minutesLost(), 17);
    advance(std::chrono::seconds(60));
    EXPECT_EQ(c_->minutesLost(), 18);
}

// For m1 the counted stops are its own 30 minutes and the 20 of whole-site rain. The whole-site
// engineering stop and the voided one stay out of stopCount but still appear as spans, which makes
// four.
TEST_F(Commands, APickedMachinesHistoryCountsWholeSiteWeatherButNotWholeSiteEngineering) {
    Downtime voided = engineeringStop("v", "m1", 6, 10, {{6, 20}});
    // The end date is what makes a row voided. A resume time alone only closes a stop, which is
    // why the voided row here carries both.
    voided.endDate = at(6, 30);
    open({today()}, {engineeringStop("own", "m1", 7, 0, {{7, 30}}),
                     engineeringStop("rain", "", 8, 0, {{8, 20}}, DowntimeCategory::weather),
                     engineeringStop("pump", "", 8, 30, {{8, 40}}), voided});
    clockNow_ = local(9);
    c_->now = clockNow_;
    // No machine picked means no history at all, as opposed to a history with nothing in it.
    EXPECT_FALSE(c_->history().has_value());
    c_->pickMachine("m1");
    ASSERT_TRUE(c_->history().has_value());
    const MachineDowntime& h = *c_->history();
    EXPECT_EQ(h.stopCount, 2);
    EXPECT_EQ(h.voidedCount, 1);
    EXPECT_EQ(h.wholeSiteMinutes, 20);
    EXPECT_EQ(h.engineeringMinutes, 30);
    int spans = 0;
    for (const auto& d : h.days) spans += int(d.count());
    EXPECT_EQ(spans, 4);  // the engineering whole-site stop shows, not counting
    // With the machine picked, the total is 30 + 20. The ten minutes of the whole-site engineering
    // stop would have made it 60.
    EXPECT_EQ(c_->minutesLost(), 50);
}

// The window lies three days ahead of the clock. A picked machine still gets a history there, with
// no days and a count of zero, so callers see an empty result and not a missing one.
TEST_F(Commands, AFutureWindowHasNoFigures) {
    open({today()}, {engineeringStop("a", "m1", 7, 0, {{8, 0}})});
    showPeriod(RulerPeriod::day, clockNow_.addDays(3));
    EXPECT_TRUE(c_->byCause().isEmpty());
    EXPECT_EQ(c_->minutesLost(), 0);
    c_->pickMachine("m1");
    ASSERT_TRUE(c_->history().has_value());
    EXPECT_TRUE(c_->history()->days.isEmpty());
    EXPECT_EQ(c_->history()->stopCount, 0);
}

// Hours are neither padded nor wrapped, and minutes take two digits: 95 is 60 + 35 and reads 1:35,
// while 5 reads 0:05.
TEST(DowntimeFigures, HoursAndMinutes) {
    const QList<std::pair<qint64, QString>> cases = {{95, "1:35"}, {5, "0:05"}, {0, "0:00"}, {600, "10:00"}};
    for (const auto& [minutes, text] : cases) EXPECT_EQ(downtime_controller::hMm(minutes), text) << minutes;
}

// ---- logStop ---------------------------------------------------------------------

struct RefusalCase {
    const char* name;
    QSet<QString> rights;
    std::optional<ShiftStatus> status;  // none: no shift row
    // Moves the window to the day before, after the controller has loaded and the rights are set.
    bool pastWindow;
    QString sentence;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class LogStopRefusal : public Commands, public ::testing::WithParamInterface<RefusalCase> {};

// Pins the order of the checks, not just their wording. A refusal has to come before the writer is
// called and before the stop joins the open list, so both must still be empty.
TEST_P(LogStopRefusal, RefusesWithTheFirstSentenceThatApplies) {
    const RefusalCase& k = GetParam();
    open(k.status ? QList<Shift>{today(*k.status)} : QList<Shift>{});
    signIn(k.rights);
    if (k.pastWindow) showPeriod(RulerPeriod::shift, clockNow_.addDays(-1));
    logAt(local(9));
    EXPECT_EQ(error(), k.sentence);
    EXPECT_TRUE(writer_->inserts.isEmpty());
    EXPECT_TRUE(c_->openAtSite().isEmpty());
}

// The early cases break several rules at once and expect just the first sentence. PeriodFirst has
// a past window, no rights and an approved shift; ThenRights drops the past window and keeps the
// other two. A closed shift answers with the approved sentence, and holding the approve right does
// not get past it.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogStopRefusal,
    ::testing::Values(
        RefusalCase{"PeriodFirst", {}, ShiftStatus::approved, true, DowntimeController::kPeriodRefusal},
        RefusalCase{"ThenRights", {}, ShiftStatus::approved, false,
                    "Not filed. Filing a stop needs capture rights at NPIT."},
        RefusalCase{"ThenApproved", kApprover, ShiftStatus::approved, false,
                    "That shift has been approved. A stop cannot be added to a signed record."},
        RefusalCase{"ClosedIsSignedToo", kApprover, ShiftStatus::closed, false,
                    "That shift has been approved. A stop cannot be added to a signed record."},
        RefusalCase{"ThenSentUpForAClerk", kClerk, ShiftStatus::pending_approval, false,
                    "That shift has been sent up for approval. Only an approver can add a stop to it now."},
        RefusalCase{"ThenNotStartedWithoutShiftOpen", kClerk, std::nullopt, false,
                    "Nobody has started that shift yet. A clerk or supervisor starts it; starting a shift needs "
                    "shift.open at this site."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Commands, TheHalfHourCountsFromTheShiftRowsOwnEnd) {
    // The row ends an hour before its window does.
    open({shiftRow("shift-1", ShiftStatus::in_progress, local(6), local(17))});
    signIn(kClerk);
    // At 17:40 neither of the times filed below lies in the future, so the shift's end is what
    // decides.
    clockNow_ = local(17, 40);
    c_->now = clockNow_;
    // The row ends at 17:00, so 17:30 is the last moment accepted and the slightly later time
    // below is refused. Measured from the window's 18:00 end, both would have passed.
    logAt(local(17, 30));
    EXPECT_EQ(error(), "");
    ASSERT_EQ(writer_->inserts.size(), 1);
    logAt(local(17, 30, 1));
    EXPECT_EQ(error(), "That time is outside the shift it falls in, even with the half hour either side the server "
                       "allows.");
    EXPECT_EQ(writer_->inserts.size(), 1);
}

TEST_F(Commands, AFiledStopCarriesTheSiteShiftUserAndDevice) {
    open();
    signIn(kClerk);
    // No machine makes this a whole-site stop. The second argument becomes the comments and the
    // third the description, and both are stored trimmed.
    c_->logStop(DowntimeCategory::weather, "  heavy  ", "  Lightning  ", std::nullopt, local(9, 15));
    settle();
    ASSERT_EQ(writer_->inserts.size(), 1);
    const Downtime& d = writer_->inserts.first();
    EXPECT_EQ(d.siteId, kNorth);
    EXPECT_EQ(d.orgId, "org-1");
    EXPECT_EQ(d.shiftId, "shift-1");
    EXPECT_FALSE(d.machineId.has_value());
    EXPECT_EQ(d.description, "Lightning");
    EXPECT_EQ(d.comments, std::optional<QString>("heavy"));
    EXPECT_EQ(d.capturedBy, "u1");
    // isSameMoment compares points in time and would hold for any offset, so storage in UTC needs
    // the separate check that follows.
    EXPECT_TRUE(d.stoppedAt.isSameMoment(at(9, 15)));
    EXPECT_TRUE(d.stoppedAt.isUtc());
    EXPECT_EQ(ids(c_->openAtSite()), QStringList{d.id});
}

// With no shift row held, filing creates one in progress and files the stop under its id. A clerk
// without shift.open gets the "Nobody has started that shift yet" refusal for the same window.
TEST_F(Commands, AnUnstartedWindowIsStartedOnlyWithShiftOpen) {
    open({});
    signIn(kOpener);
    logAt(local(9));
    EXPECT_EQ(error(), "");
    ASSERT_EQ(writer_->inserts.size(), 1);
    ASSERT_EQ(c_->shifts->size(), 1);
    EXPECT_EQ(c_->shifts->first().status, ShiftStatus::in_progress);
    EXPECT_EQ(writer_->inserts.first().shiftId, c_->shifts->first().id);
}

// The same status turns a clerk away in the refusal cases; logsheet.approve is what makes the
// difference.
TEST_F(Commands, AnApproverFilesIntoAShiftPendingApproval) {
    open({today(ShiftStatus::pending_approval)});
    signIn(kApprover);
    logAt(local(9));
    EXPECT_EQ(error(), "");
    EXPECT_EQ(writer_->inserts.size(), 1);
}

// ---- overlaps ------------------------------------------------------------------------

TEST_F(Commands, FilingAnOverlappingStopSaysWhatItOverlaps) {
    // The held stop runs 07:40 to 08:15 and the new one is open from 08:00, so they share 08:00 to
    // 08:15, the 0:15 in the notice. Engineering keeps those minutes although the production stop
    // was filed later.
    open({today()}, {engineeringStop("first", "m1", 7, 40, {{8, 15}})});
    signIn(kClerk);
    // The clock is past the held stop's end, so the overlap is bounded by 08:15 and not by the
    // present.
    clockNow_ = local(8, 30);
    c_->now = clockNow_;
    logAt(local(8, 0), QString("m1"), DowntimeCategory::production);
    EXPECT_EQ(c_->notice(), std::optional<QString>("Saved. EX01 overlaps Engineering from 07:40 for 0:15, counted once "
                                                   "(Engineering keeps it)."));
}

TEST_F(Commands, OverlapsSkipUnderAMinuteVoidedStopsAndOtherKindsOfStop) {
    Downtime voided = engineeringStop("voided", "m1", 8, 0, {{9, 0}});
    voided.endDate = at(9, 5);
    // Fifty seconds long, so whatever it overlaps stays under the one-minute floor.
    Downtime brief = stopRow("brief", QString("m1"), at(8, 0), at(8, 0).addSecs(50));
    open({today()}, {voided, brief, engineeringStop("site-a", "", 8, 0, {{9, 0}}, DowntimeCategory::weather),
                     engineeringStop("site-b", "", 8, 30, {{9, 30}}, DowntimeCategory::blasting)});
    // Runs 07:59 to 09:00 and crosses the four held stops in time, yet reports nothing: one is
    // voided, one is too short, and the whole-site pair is not compared with a machine's stop.
    const Downtime mine = engineeringStop("mine", "m1", 7, 59, {{9, 0}});
    EXPECT_TRUE(c_->overlapsFor({mine}).isEmpty());
    // The stub here has no end; newestCopy exchanges it for the held row with the same id, which
    // ends at 09:00. Against site-b from 08:30 that gives 30 minutes. Taken as still open, the
    // stub would have shared the full hour to 09:30.
    const auto site = c_->overlapsFor({c_->newestCopy(stopRow("site-a", std::nullopt, at(8)))});
    ASSERT_EQ(site.value("site-a").size(), 1);
    EXPECT_EQ(site.value("site-a").first().other.id, "site-b");
    EXPECT_EQ(site.value("site-a").first().minutes, 30);
    // Weather against blasting: neither side is engineering, so the flag stays off.
    EXPECT_FALSE(site.value("site-a").first().engineeringKeeps);
}

// ---- resume, correct, void --------------------------------------------------------------

TEST_F(Commands, APastWindowRefusesEveryCommandWithThePeriodSentence) {
    const Downtime open1 = engineeringStop("a", "m1", 7, 0, std::nullopt);
    open({today()}, {open1});
    signIn(kClerk);
    showPeriod(RulerPeriod::shift, clockNow_.addDays(-1));
    // The commands are otherwise acceptable: the clerk may capture, the stop is open and the void
    // has a reason. The window is therefore the one thing left to refuse them.
    const QList<std::function<void()>> commands = {
        [&] { c_->resume(open1, local(9), std::nullopt); },
        [&] { c_->correct(open1, StopChange{.description = QString("x")}); },
        [&] { c_->voidStop(open1, "wrong machine"); },
    };
    for (const auto& run : commands) {
        // Cleared before each run, or the sentence left by the previous command would let the next
        // one pass.
        c_->error = std::nullopt;
        run();
        settle();
        EXPECT_EQ(error(), DowntimeController::kPeriodRefusal);
    }
    EXPECT_TRUE(writer_->updates.isEmpty());
}

// Unlike logStop, which explains a lack of capture rights, resume does nothing and leaves the
// error unset.
TEST_F(Commands, ResumeWithoutCaptureRightsSaysNothing) {
    const Downtime open1 = engineeringStop("a", "m1", 7, 0, std::nullopt);
    open({today()}, {open1});
    signIn({});
    c_->resume(open1, local(9), std::nullopt);
    settle();
    EXPECT_EQ(c_->error(), std::nullopt);
    EXPECT_TRUE(writer_->updates.isEmpty());
}

// A resume at 06:30 for a stop begun at 07:00 is stored as 07:00, giving a stop of no length
// instead of a negative one. The resolution is trimmed on the way.
TEST_F(Commands, AResumeBeforeTheStopStoresTheStopsStart) {
    const Downtime open1 = engineeringStop("a", "m1", 7, 0, std::nullopt);
    open({today()}, {open1});
    signIn(kClerk);
    c_->resume(open1, local(6, 30), QString("  Fitted  "));
    settle();
    ASSERT_EQ(writer_->updates.size(), 1);
    EXPECT_TRUE(writer_->updates.first().resumedAt->isSameMoment(at(7)));
    EXPECT_EQ(writer_->updates.first().resolution, std::optional<QString>("Fitted"));
    EXPECT_TRUE(c_->openAtSite().isEmpty());
}

// Without the shift row there are no bounds to check a new start against. Changes that leave the
// start alone still go through, so the description is written and the move to 07:05 is refused,
// leaving one update.
TEST_F(Commands, ACorrectionWhereTheDeviceLacksTheShiftKeepsItsStart) {
    Downtime foreign = engineeringStop("a", "m1", 7, 0, {{8, 0}});
    foreign.shiftId = "not-held";
    open({today()}, {foreign});
    signIn(kApprover);
    c_->correct(foreign, StopChange{.description = QString("Hose")});
    settle();
    EXPECT_EQ(c_->error(), std::nullopt);
    EXPECT_EQ(writer_->updates.size(), 1);
    c_->correct(foreign, StopChange{.stoppedAt = local(7, 5)});
    settle();
    EXPECT_EQ(error(), "Not corrected. This device does not hold the shift that stop was filed in, so its start cannot "
                       "be moved here.");
    EXPECT_EQ(writer_->updates.size(), 1);
}

// The bounds are the shift's 06:00 and 18:00 widened by half an hour each way. 05:29 misses the
// lower one by a minute.
TEST_F(Commands, ACorrectionOutsideItsShiftNamesTheBounds) {
    const Downtime s = engineeringStop("a", "m1", 7, 0, {{8, 0}});
    open({today()}, {s});
    signIn(kClerk);
    c_->correct(s, StopChange{.stoppedAt = local(5, 29)});
    settle();
    EXPECT_EQ(error(), "Not corrected. A stop stays in the shift it was filed in, so it can start from 1 Dec 05:30 to "
                       "1 Dec 18:30.");
}

// A resolution of blanks counts as no change and does not erase the stored one. For an open stop
// the correction is still written, but its resolution is dropped, since that belongs to a stop
// that has ended.
TEST_F(Commands, AnEmptyCorrectionKeepsTheResolutionAndAnOpenStopNeverGetsOne) {
    Downtime closed = engineeringStop("closed", "m1", 7, 0, {{8, 0}});
    closed.resolution = QStringLiteral("New UJ");
    const Downtime open1 = engineeringStop("open", "m2", 7, 0, std::nullopt);
    open({today()}, {closed, open1});
    signIn(kClerk);
    c_->correct(closed, StopChange{.resolution = QString("   ")});
    c_->correct(open1, StopChange{.resolution = QString("Should not stick")});
    settle();
    ASSERT_EQ(writer_->updates.size(), 2);
    EXPECT_EQ(writer_->updates[0].resolution, std::optional<QString>("New UJ"));
    EXPECT_EQ(writer_->updates[1].resolution, std::nullopt);
}

TEST_F(Commands, VoidingNeedsAReasonAndKeepsEverythingElse) {
    Downtime s = engineeringStop("a", "m1", 7, 0, {{8, 0}});
    s.resolution = QStringLiteral("New UJ");
    open({today()}, {s});
    signIn(kClerk);
    // Blanks are not a reason. The count of one update further down shows that this first attempt
    // wrote nothing.
    c_->voidStop(s, "   ");
    settle();
    EXPECT_EQ(error(), "A stop is only voided with a reason.");
    c_->voidStop(s, "  wrong machine ");
    settle();
    ASSERT_EQ(writer_->updates.size(), 1);
    // Refers into the writer's list, so another command that appends an update could invalidate it
    // while v is still in use.
    const Downtime& v = writer_->updates.first();
    EXPECT_EQ(v.endReason, std::optional<QString>("wrong machine"));
    EXPECT_TRUE(v.endDate.has_value());
    EXPECT_EQ(v.resolution, s.resolution);
    // s is the copy from before the void, so the newest held copy is asked; a voided stop cannot
    // be voided again.
    EXPECT_FALSE(c_->mayVoid(c_->newestCopy(s)));
    EXPECT_EQ(ids(c_->voidedInWindow()), QStringList{"a"});
}

TEST_F(Commands, AClerkCannotCorrectASignedShiftButAnApproverCan) {
    const Downtime s = engineeringStop("a", "m1", 7, 0, {{8, 0}});
    open({today(ShiftStatus::approved)}, {s});
    signIn(kClerk);
    EXPECT_FALSE(c_->mayCorrect(s));
    // The sentence is checked without settle(), so the refusal has to be set before correct()
    // returns. mayCorrect must agree with it, here and for the approver below.
    c_->correct(s, StopChange{.description = QString("x")});
    EXPECT_EQ(error(), "Not corrected. That stop belongs to a shift that is no longer taking captures, so changing it "
                       "is a correction for an approver.");
    signIn(kApprover);
    EXPECT_TRUE(c_->mayCorrect(s));
}

// ---- write outcomes ----------------------------------------------------------------------

// A read of the mirror that lands while a new stop's write is being
// answered brings the stop in first; the answered write takes its place
// rather than adding a second copy, so a resume closes the one stop shown.
TEST_F(Commands, AStopReadBackWhileItsWriteIsAnsweredIsHeldOnce) {
    open();
    signIn(kClerk);
    // While hold is set, the writer keeps writes in held, unanswered, until release().
    writer_->hold = true;
    c_->logStop(DowntimeCategory::engineering, "", "Boom hose", QString("m1"), local(9, 15));
    settle();
    ASSERT_EQ(writer_->held.size(), 1);
    // Taken by value, because release() empties the held list and the stop is needed after that.
    const Downtime filed = writer_->held.first().first;
    // Puts the stop into the mirror as a server read would, while the insert is still waiting for
    // its answer.
    RemoteAuthoritative().mirror(QList<Downtime>{filed});
    c_->readMirror();
    writer_->release();
    settle();
    // Counts by id, so a second copy of the stop would show as two even if its other fields
    // differed.
    const auto copies = [&] {
        int n = 0;
        for (const Downtime& d : c_->stops()) n += d.id == filed.id ? 1 : 0;
        return n;
    };
    EXPECT_EQ(copies(), 1);
    c_->resume(filed, local(9, 40), QString("Clamped"));
    ASSERT_TRUE(waitFor([&] { return writer_->held.size() == 1; }, 2000));
    writer_->release();
    settle();
    EXPECT_EQ(copies(), 1);
    EXPECT_TRUE(ids(c_->openAtSite()).isEmpty()) << "the resumed stop is still listed as down";
}

// A queued outcome is handled like an accepted one: the stop joins the open list without an error,
// and resuming it, queued as well, takes it off again.
TEST_F(Commands, AWriteKeptInTheOfflineQueueCountsAsSaved) {
    open();
    signIn(kClerk);
    writer_->outcome = WriteOutcome::queued();
    logAt(local(9));
    EXPECT_EQ(c_->error(), std::nullopt);
    ASSERT_EQ(c_->openAtSite().size(), 1);
    c_->resume(c_->openAtSite().first(), local(9, 30), std::nullopt);
    settle();
    EXPECT_EQ(c_->error(), std::nullopt);
    EXPECT_TRUE(c_->openAtSite().isEmpty());
}

struct WriteFailureCase {
    const char* name;
    std::optional<WriteOutcome> outcome;  // none: the write could not be handed over at all
    const char* reason;                   // what the sentence ends with
};

void PrintTo(const WriteFailureCase& c, std::ostream* os) { *os << c.name; }

class CommandsWriteFailure : public Commands, public ::testing::WithParamInterface<WriteFailureCase> {};

// Neither a failed filing nor a failed resume may touch what is on screen. The one open stop stays
// listed and the revision stands still, while the two commands open their sentences differently
// and end with the same reason.
TEST_P(CommandsWriteFailure, LeavesTheListsAndSaysWhy) {
    const WriteFailureCase& k = GetParam();
    const Downtime s = engineeringStop("a", "m1", 7, 0, std::nullopt);
    open({today()}, {s});
    signIn(kClerk);
    if (k.outcome) {
        writer_->outcome = *k.outcome;
    } else {
        // Stands for a write that throws before there is any outcome; the exception's own text
        // becomes the reason.
        writer_->failure = std::make_exception_ptr(StateError("The mirror is full."));
    }
    const int revision = c_->revision();
    logAt(local(9));
    EXPECT_EQ(error(), QString("Could not save the stop. ") + k.reason);
    c_->resume(s, local(9), std::nullopt);
    settle();
    EXPECT_EQ(error(), QString("Could not save the change. ") + k.reason);
    EXPECT_EQ(ids(c_->openAtSite()), QStringList{"a"});
    EXPECT_EQ(c_->revision(), revision);
}

// The reason is the server's message when it sent one, otherwise the error code, and for a write
// that was never handed over the exception's text.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandsWriteFailure,
    ::testing::Values(
        WriteFailureCase{"Refused",
                         WriteOutcome::refused(403, "42501", "Not allowed: this needs logsheet.capture at NPIT."),
                         "Not allowed: this needs logsheet.capture at NPIT."},
        WriteFailureCase{"RefusedWithoutWords", WriteOutcome::refused(409, "23505", ""), "23505"},
        WriteFailureCase{"NotHandedOver", std::nullopt, "The mirror is full."}),
    [](const auto& info) { return std::string(info.param.name); });

// Corrections are passed the copy the page shows, which can be stale. This one has to wait for the
// resume and then apply its change to the newest held copy; built on pageCopy, it would write the
// stop back as open and lose "Fitted".
TEST_F(Commands, ACorrectionOpenedDuringAResumesWriteBuildsOnTheResumedStop) {
    const Downtime pageCopy = engineeringStop("a", "m1", 7, 0, std::nullopt);
    open({today()}, {pageCopy});
    signIn(kClerk);
    writer_->hold = true;
    c_->resume(pageCopy, local(9), QString("Fitted"));
    settle();
    // The page still shows the open stop; the user corrects its description.
    c_->correct(pageCopy, StopChange{.description = QString("Hose burst on the boom")});
    settle();
    ASSERT_EQ(writer_->updates.size(), 1) << "the correction waits for the resume";
    writer_->release();
    settle();
    // The correction reaches the writer only once the resume is answered, and hold is still on, so
    // it needs a release of its own.
    ASSERT_TRUE(waitFor([&] { return writer_->updates.size() == 2; }, 2000));
    writer_->release();
    settle();
    const Downtime& corrected = writer_->updates[1];
    EXPECT_TRUE(corrected.resumedAt.has_value()) << "the correction saved the stop as open again";
    EXPECT_EQ(corrected.resolution, std::optional<QString>("Fitted"));
    EXPECT_EQ(corrected.description, "Hose burst on the boom");
    EXPECT_TRUE(c_->openAtSite().isEmpty());
}

// ---- bounds and the window's start ----------------------------------------------------------

// A local time in November 2026.
QDateTime november(int day, int hour, int minute = 0) { return QDateTime(QDate(2026, 11, day), QTime(hour, minute)); }
// Takes the time as local wall clock and then converts it, so it lines up with windows that are
// given in local time.
Instant novemberUtc(int day, int hour) { return Instant::fromQDateTime(november(day, hour)).value().toUtc(); }

TEST_F(Commands, AStopBegunBeforeADayWindowStartsAtTheWindow) {
    // 28 Nov 06:00 to 30 Nov 08:00, against the day window of 30 Nov.
    open({}, {stopRow("long", QString("m1"), novemberUtc(28, 6), novemberUtc(30, 8))});
    showPeriod(RulerPeriod::day, november(30, 12));
    c_->pickMachine("m1");
    ASSERT_TRUE(c_->history().has_value());
    ASSERT_EQ(c_->history()->days.size(), 1);
    // The day window opens at 06:00 on 30 November, so two days of the stop are cut away and 06:00
    // to 08:00 remains, 120 minutes. beganBefore records that the start shown is not the real one.
    const StopSpan& span = c_->history()->days.first().spans.first();
    EXPECT_TRUE(span.beganBefore);
    EXPECT_EQ(span.start, november(30, 6));
    EXPECT_EQ(span.minutes, 120);
}

// A new stop may reach into the shift before, a held one stays within its own shift, and one whose
// shift is not held gets equal bounds at its present start. That last pair matches the refusal to
// move such a start in correct().
TEST_F(Commands, StopBoundsReachBackToTheShiftBeforeWhileItTakesStops) {
    open({today()});
    const StopBounds fresh = c_->stopBounds(std::nullopt);
    EXPECT_EQ(fresh.earliest, november(30, 17, 30));  // 30 Nov 18:00 less the half hour
    EXPECT_EQ(fresh.latest, local(18, 30));
    Downtime held = engineeringStop("a", "m1", 7, 0, {{8, 0}});
    const StopBounds own = c_->stopBounds(held);
    EXPECT_EQ(own.earliest, local(5, 30));
    EXPECT_EQ(own.latest, local(18, 30));
    held.shiftId = "not-held";
    const StopBounds foreign = c_->stopBounds(held);
    EXPECT_EQ(foreign.earliest, local(7));
    EXPECT_EQ(foreign.latest, local(7));
}

// With the night shift approved, the earliest start falls back to the day shift's 06:00, and
// stopBounds takes off the half hour to give 05:30. With no night row held, the same call reaches
// 17:30 the evening before.
TEST_F(Commands, TheShiftBeforeThatNoLongerTakesStopsNarrowsTheEarliest) {
    Shift night = shiftRow("night", ShiftStatus::approved, november(30, 18), local(6));
    night.shiftType = ShiftKind::night;
    open({today(), night});
    EXPECT_EQ(c_->earliestStop(), local(6));
    EXPECT_EQ(c_->stopBounds(std::nullopt).earliest, local(5, 30));
}

}  // namespace
}  // namespace qrd::test
