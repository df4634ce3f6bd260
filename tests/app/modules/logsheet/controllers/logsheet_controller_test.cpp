// The logsheet controller's state, clock, memo, gates, navigation and labels.
#include <gtest/gtest.h>

#include "app/data/services/shift_gateway.h"
#include "logsheet_fixture.h"

using namespace qrd;
using namespace qrd::test;

namespace {

// Checks what the logsheet controller reports as its inputs move: the clock, the shell's filter
// and pinned hour, the loaded lists and the signed-in rights. A test seeds rows, rights or focus
// as needed, gets the controller from make() or open(), changes one input and reads the answer
// back. Time moves either by setNow, which sets the controller's clock directly, or by advancing
// the scheduler, which fires pending timers and ticks. A parameterised table sends one hour at a
// time through the capture gate, its yes-or-no form and its sentence, so the three cannot drift
// apart.
class SheetState : public LogsheetFixture {};

// ---- the memo -------------------------------------------------------------------

TEST_F(SheetState, TheMemoEmptiesOnEachOfItsFourTriggersAndOnlyThen) {
    auto& c = open();
    int computed = 0;
    // The key never changes, so a rise in the counter can only mean that the memo was emptied
    // between two reads. The counts below are cumulative: each trigger adds exactly one, and a
    // missed trigger fails at its own step.
    auto read = [&] { return c.memoize<int>(QStringLiteral("probe"), [&] { return ++computed; }); };
    read();
    read();
    EXPECT_EQ(computed, 1) << "a second read within one state computes nothing";

    c.selectedUnit = QStringLiteral("ex01");
    c.chosenCrew = CrewCode::B;
    c.setNow(c.now().addSecs(60));  // same hour
    read();
    EXPECT_EQ(computed, 1) << "selections and a tick inside the hour keep the memo";

    c.bump();  // revision
    read();
    EXPECT_EQ(computed, 2);

    c.setNow(L(2026, 3, 5, 11, 1));  // hourNow
    read();
    EXPECT_EQ(computed, 3);

    c.lines.mutate([](QList<LogsheetLine>& l) { l.append(LogsheetFixture::line("x", "shift-day", L(2026, 3, 5, 10))); });
    read();
    EXPECT_EQ(computed, 4) << "a list of another size";

    // 08:30 lies in the same day shift as 10:00, so moving the focus within one shift is enough to
    // empty the memo. The last read shows that the new state is memoised in its turn.
    pinFocus(L(2026, 3, 5, 8, 30));  // the shell's scope
    read();
    EXPECT_EQ(computed, 5);
    read();
    EXPECT_EQ(computed, 5);
}

TEST_F(SheetState, AStoredNoneCountsAsMemoised) {
    auto& c = open();
    int computed = 0;
    for (int i = 0; i < 3; ++i) {
        // A stored nullopt has to be told apart from a missing entry. A memo that tested the value
        // itself would compute on all three passes and end at 3.
        c.memoize<std::optional<int>>(QStringLiteral("none"), [&]() -> std::optional<int> {
            ++computed;
            return std::nullopt;
        });
    }
    EXPECT_EQ(computed, 1);
}

// ---- the clock and the derived values --------------------------------------------

TEST_F(SheetState, TheHourClockMovesHourNowOnlyWhenTheHourChanges) {
    auto& c = make();
    EXPECT_EQ(c.hourNow(), L(2026, 3, 5, 10));
    int hourChanges = 0;
    c.hourNow.watch(&*shell_, [&](const Instant&) { ++hourChanges; });
    // 10:59 truncates to 10:00, the value already held, so watchers hear nothing. 11:00 exactly is
    // the first instant of the next hour and notifies once.
    c.setNow(L(2026, 3, 5, 10, 59));
    EXPECT_EQ(hourChanges, 0);
    c.setNow(L(2026, 3, 5, 11, 0));
    EXPECT_EQ(hourChanges, 1);
    EXPECT_EQ(c.hourNow(), L(2026, 3, 5, 11));
}

TEST_F(SheetState, TheFocusedWindowItsShiftAndHours) {
    auto& c = open();
    ASSERT_TRUE(c.site());
    EXPECT_EQ(c.siteCode(), "NPIT");
    EXPECT_EQ(c.spec(), ShiftSpec(6, 12));
    EXPECT_EQ(c.focus(), L(2026, 3, 5, 10));
    EXPECT_EQ(c.selectedHour(), L(2026, 3, 5, 10));
    ASSERT_TRUE(c.shift());
    EXPECT_EQ(c.shiftId(), "shift-day");
    EXPECT_EQ(c.status(), ShiftStatus::in_progress);
    EXPECT_FALSE(c.isLocked());
    // The spec starts the day shift at 06:00 and gives it 12 hours, so the list runs from 06:00 to
    // 17:00; 18:00 already belongs to the night shift.
    const auto hours = c.hours();
    ASSERT_EQ(hours.size(), 12);
    EXPECT_EQ(hours.first(), L(2026, 3, 5, 6));
    EXPECT_EQ(c.stateOf(L(2026, 3, 5, 9)), HourState::elapsed);
    EXPECT_EQ(c.stateOf(L(2026, 3, 5, 10)), HourState::current);
    EXPECT_EQ(c.stateOf(L(2026, 3, 5, 11)), HourState::upcoming);
    EXPECT_EQ(c.stateOf(L(2026, 3, 4, 9)), HourState::elapsed) << "an hour outside the window";
    EXPECT_FALSE(c.notSavedYet("ex01"));
    EXPECT_FALSE(c.notSavedYet("dt01"));
    EXPECT_TRUE(c.notSavedYet("ex02"));
}

TEST_F(SheetState, WithNoSiteMatchingTheFilterEveryReadIsSkipped) {
    replaceServed(QList<Site>{});
    AppRepository::instance().resetLocalCache();
    // Without a site row there is no day start to read, so the shell's spec is used. It is set to
    // 7 because the usual site gives 6, which makes the fallback visible.
    shell_->spec = ShiftSpec(7, 12);
    auto& c = open();
    EXPECT_FALSE(c.site());
    EXPECT_EQ(c.siteCode(), "North Pit") << "the name of the shell's choice";
    EXPECT_FALSE(c.shift());
    EXPECT_EQ(c.spec(), ShiftSpec(7, 12));
    EXPECT_FALSE(c.scopeKey());
    EXPECT_TRUE(c.shifts().isEmpty());
    // A shift id still exists without a site: the window's key is built with a dash in the place
    // of the site.
    EXPECT_EQ(c.shiftId(), gateway_.idFor(c.window().keyAt(QStringLiteral("-"))));
}

TEST_F(SheetState, TheShiftIdStaysTheSameBeforeAndAfterTheShiftRowIsMade) {
    pinFocus(L(2026, 3, 5, 20));  // tonight: no shift row yet
    auto& c = open();
    ASSERT_FALSE(c.shift());
    const QString before = c.shiftId();
    // Asking twice rules out an id made afresh on each read. The row below is then built by the
    // gateway from the same window, and must arrive at the id the controller gave before the row
    // existed.
    EXPECT_EQ(before, c.shiftId());
    Shift made = gateway_.build(std::nullopt, northPit(), kClerk, c.window());
    c.shifts.mutate([&](QList<Shift>& s) { s.append(made); });
    ASSERT_TRUE(c.shift());
    EXPECT_EQ(c.shiftId(), before);
}

TEST_F(SheetState, TicksInsideOneShiftReadNoScopeAndTheFirstTickAfterItsEndReadsTheNext) {
    // Starting at 17:00, 59 minutes and 40 seconds lead to 17:59:40, still in the day shift. The
    // remaining 20 seconds land on 18:00:00, where the window turns to night and the scope is read
    // exactly once more. The shell is live, so the window follows the clock and not a pinned hour.
    start_ = QDateTime(QDate(2026, 3, 5), QTime(17, 0));
    shell_->goLive();
    auto& c = open(true);
    const int reads = c.scopeGeneration();
    const QString key = *c.scopeKey();
    scheduler_.advance(std::chrono::seconds(59 * 60 + 40));
    EXPECT_EQ(c.scopeGeneration(), reads) << "ticks inside the day shift";
    EXPECT_EQ(*c.scopeKey(), key);
    scheduler_.advance(std::chrono::seconds(20));
    EXPECT_EQ(c.scopeGeneration(), reads + 1);
    EXPECT_EQ(c.window().kind, ShiftKind::night);
    EXPECT_EQ(c.hourNow(), L(2026, 3, 5, 18));
}

TEST_F(SheetState, WithoutTheTickNoTimerRunsAndEachChartRequestRebuildsAtOnce) {
    auto& c = open(false);
    // With no tick there is no timer to collect requests, so two bumps must give two rebuilds
    // before the call returns to the test.
    EXPECT_EQ(scheduler_.pending(), 0u);
    const int before = c.chartRebuilds();
    c.bump();
    c.bump();
    EXPECT_EQ(c.chartRebuilds(), before + 2);
}

TEST_F(SheetState, WithTheTickChartRequestsCoalesceFor700Ms) {
    auto& c = open(true);
    // Lets a rebuild requested while opening run out first, so that the count taken next belongs
    // to the two bumps alone. Both bumps fall at the same instant: nothing at 699 ms, one rebuild
    // at 700 ms. A bump for one card joins the same wait as a general one.
    scheduler_.advance(std::chrono::milliseconds(700));
    const int before = c.chartRebuilds();
    c.bump();
    c.bump(QStringLiteral("ex01"));
    EXPECT_EQ(c.chartRebuilds(), before);
    scheduler_.advance(std::chrono::milliseconds(699));
    EXPECT_EQ(c.chartRebuilds(), before);
    scheduler_.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(c.chartRebuilds(), before + 1);
}

TEST_F(SheetState, ABumpWithACardTouchesOnlyThatCard) {
    auto& c = open();
    const qint64 version = c.version();
    const qint64 revision = c.revision();
    // A bump with a card raises the revision and that card's own counter but leaves the version
    // alone. A bump without one raises the version and leaves the card's counter as it was.
    c.bump(QStringLiteral("ex01"));
    EXPECT_EQ(c.version(), version);
    EXPECT_EQ(c.revision(), revision + 1);
    EXPECT_EQ(c.cardTouches("ex01"), 1);
    c.bump();
    EXPECT_EQ(c.version(), version + 1);
    EXPECT_EQ(c.cardTouches("ex01"), 1);
}

TEST_F(SheetState, AfterCloseNothingRunsAndTheRulerMarksAreEmpty) {
    auto& c = open(true);
    // The marks are filled by hand so that closing has something to clear.
    shell_->markLabels = QList<MarkLabel>{{L(2026, 3, 5, 9).toQDateTime(), "3"}};
    shell_->markHours = QList<QDateTime>{L(2026, 3, 5, 9).toQDateTime()};
    c.onClose();
    EXPECT_TRUE(shell_->markLabels().isEmpty());
    EXPECT_TRUE(shell_->markHours().isEmpty());
    const int reads = c.scopeGeneration();
    const Instant clockAtClose = c.now();
    // Either step would show on an open controller: the new focus lies in another shift and would
    // read a scope, and two hours of ticks would move the clock.
    pinFocus(L(2026, 3, 4, 20));
    scheduler_.advance(std::chrono::hours(2));
    EXPECT_EQ(c.scopeGeneration(), reads);
    EXPECT_EQ(c.now(), clockAtClose);
}

TEST_F(SheetState, SelectingAUnitClearsTheTruckAndTheOtherWayRound) {
    auto& c = make();
    c.selectTruck(QStringLiteral("dt01"));
    c.selectUnit(QStringLiteral("ex01"));
    EXPECT_FALSE(c.selectedTruck());
    c.selectTruck(QStringLiteral("dt02"));
    EXPECT_FALSE(c.selectedUnit());
    // Clearing the unit is not a selection, so it must leave the chosen truck in place.
    c.selectUnit(std::nullopt);
    EXPECT_EQ(c.selectedTruck(), "dt02");
}

// ---- capture gates -------------------------------------------------------------

struct GateCase {
    const char* name;
    // Maps a site id to the rights held there. An empty key stands for the whole organisation.
    QMap<QString, QSet<QString>> rights;
    std::optional<ShiftStatus> status;  // none: no shift row
    QDate day;                          // the hour asked about, local
    int hourOfDay;
    // None means that the hour takes captures.
    std::optional<CaptureBlock> block;
};

// GoogleTest finds this overload by the argument's type and prints the case name in failures,
// where it would otherwise dump the bytes of the struct.
void PrintTo(const GateCase& c, std::ostream* os) { *os << c.name; }

// The fixture already brings the GoogleTest base class, so only the parameter interface is added;
// TestWithParam would bring in a second copy of that base.
class Gates : public LogsheetFixture, public ::testing::WithParamInterface<GateCase> {};

const QSet<QString> kCapture{"logsheet.capture"};
// Holds capture as well, because approving alone does not let anyone capture; the table has a case
// of its own for the approve right without it.
const QSet<QString> kApprover{"logsheet.capture", "logsheet.approve"};

// The rows assume a clock of 10:40 on 5 March and production days that begin at 06:00. Yesterday's
// therefore starts at 06:00 on 4 March: hour 6 of that date is open to a capturer, while hour 5
// still belongs to 3 March and is too old. Approvers escape the age limit but not an hour that
// lies ahead, nor an approved shift.
INSTANTIATE_TEST_SUITE_P(
    BlockAndReason, Gates,
    ::testing::Values(
        GateCase{"the current hour is open", {{kSite, kCapture}}, ShiftStatus::in_progress, QDate(2026, 3, 5), 10, {}},
        GateCase{"the next hour is not reached", {{kSite, kApprover}}, ShiftStatus::in_progress, QDate(2026, 3, 5), 11, CaptureBlock::notReached},
        GateCase{"an approved shift refuses approvers", {{kSite, kApprover}}, ShiftStatus::approved, QDate(2026, 3, 5), 9, CaptureBlock::locked},
        GateCase{"a closed shift refuses everybody", {{kSite, kCapture}}, ShiftStatus::closed, QDate(2026, 3, 5), 9, CaptureBlock::locked},
        GateCase{"pending approval refuses a capturer", {{kSite, kCapture}}, ShiftStatus::pending_approval,
                 QDate(2026, 3, 5), 9, CaptureBlock::locked},
        GateCase{"pending approval lets an approver in", {{kSite, kApprover}}, ShiftStatus::pending_approval,
                 QDate(2026, 3, 5), 9, {}},
        GateCase{"the approve right alone", {{kSite, {"logsheet.approve"}}}, ShiftStatus::in_progress, QDate(2026, 3, 5), 9, CaptureBlock::noPermission},
        GateCase{"a right at another site", {{"site-s", kCapture}}, ShiftStatus::in_progress, QDate(2026, 3, 5), 9, CaptureBlock::noPermission},
        GateCase{"an organisation-wide right", {{"", kCapture}}, ShiftStatus::in_progress, QDate(2026, 3, 5), 9, {}},
        GateCase{"yesterday's production day is open", {{kSite, kCapture}}, std::nullopt, QDate(2026, 3, 4), 6, {}},
        GateCase{"the day before is too old", {{kSite, kCapture}}, std::nullopt, QDate(2026, 3, 4), 5, CaptureBlock::tooOld},
        GateCase{"an approver reaches any earlier day", {{kSite, kApprover}}, std::nullopt, QDate(2026, 2, 20), 9, {}}));

TEST_P(Gates, BlockForAndReasonForAgree) {
    const GateCase& g = GetParam();
    const Instant hour = Instant::local(g.day.year(), g.day.month(), g.day.day(), g.hourOfDay);
    // A case without a status gets no day shift row, only the previous night's, so rights and age
    // decide and no lock can. Rows, rights and focus are all in place before the controller opens.
    reseed(g.status ? QList<Shift>{dayShift(*g.status), nightBefore()} : QList<Shift>{nightBefore()});
    signIn(kClerk, g.rights);
    pinFocus(hour);
    auto& c = open();
    EXPECT_EQ(c.blockFor(hour), g.block);
    EXPECT_EQ(c.canCaptureInto(hour), !g.block);
    const auto reason = c.reasonFor(hour);
    ASSERT_EQ(reason.has_value(), g.block.has_value());
    // Open hours end here; reading the block below would dereference an empty optional.
    if (!g.block) return;
    switch (*g.block) {
        case CaptureBlock::notReached:
            EXPECT_EQ(*reason, "The shift has not reached this hour yet.");
            break;
        case CaptureBlock::tooOld:
            EXPECT_EQ(*reason,
                      "Only today's and yesterday's production days are open to you. A supervisor can open this hour.");
            break;
        case CaptureBlock::noPermission:
            EXPECT_EQ(*reason,
                      "You can read this logsheet but not capture into it. Recording a load needs logsheet.capture at "
                      "this site.");
            break;
        case CaptureBlock::locked:
            // Only the start is compared, since the rest varies with status, approver and time.
            // The test of the locked sentence checks the full wording.
            EXPECT_TRUE(reason->startsWith("This shift is ")) << reason->toStdString();
            break;
    }
}

// The capture block is asked for by every card, cell and key; the rights,
// the shift's status, the site's day start and the clock may each move
// between two asks with nothing else of the sheet changed.
TEST_F(SheetState, TheCaptureBlockFollowsTheRightsTheStatusTheDayStartAndTheClock) {
    auto& c = open();  // 10:40 on 5 March: yesterday's production day began 4 March 06:00
    // The first is the earliest hour a capturer may still fill, the second the hour just before
    // it. The controller is opened once, so each change below must reach an answer it has already
    // given.
    const Instant oldest = L(2026, 3, 4, 6), older = L(2026, 3, 4, 5), nine = L(2026, 3, 5, 9);
    EXPECT_EQ(c.blockFor(oldest), std::nullopt);
    EXPECT_EQ(c.blockFor(older), CaptureBlock::tooOld);

    signIn(kClerk, {{kSite, kApprover}});
    EXPECT_EQ(c.blockFor(older), std::nullopt) << "an approver reaches any earlier day";
    signIn(kClerk, {{kSite, {"logsheet.approve"}}});
    EXPECT_EQ(c.blockFor(nine), CaptureBlock::noPermission);
    signIn(kClerk, {{kSite, kCapture}});
    EXPECT_EQ(c.blockFor(older), CaptureBlock::tooOld);

    // This list and the next both hold two shifts, so only the status differs between them. A
    // block remembered until the list changed size would stay locked after the second assignment.
    c.shifts = QList<Shift>{dayShift(ShiftStatus::pending_approval), nightBefore()};
    EXPECT_EQ(c.blockFor(nine), CaptureBlock::locked);
    c.shifts = QList<Shift>{dayShift(ShiftStatus::in_progress), nightBefore()};
    EXPECT_EQ(c.blockFor(nine), std::nullopt);

    // With the day starting at 07:00, 06:00 on 4 March falls back into the production day of 3
    // March and is too old. The sites are edited in place, so again no list changes size.
    c.sites.mutate([](QList<Site>& all) {
        for (Site& s : all) s.dayStartHour = 7;
    });
    EXPECT_EQ(c.blockFor(oldest), CaptureBlock::tooOld) << "yesterday's production day now begins at 07:00";
    EXPECT_EQ(c.blockFor(L(2026, 3, 4, 7)), std::nullopt);
    c.sites.mutate([](QList<Site>& all) {
        for (Site& s : all) s.dayStartHour = 6;
    });
    EXPECT_EQ(c.blockFor(oldest), std::nullopt);

    c.setNow(L(2026, 3, 6, 7));  // the next production day began at 06:00
    EXPECT_EQ(c.blockFor(oldest), CaptureBlock::tooOld);
    EXPECT_EQ(c.blockFor(L(2026, 3, 5, 6)), std::nullopt);
}

TEST_F(SheetState, TheLockedSentenceNamesTheApproverAndTheTime) {
    Shift approved = dayShift(ShiftStatus::approved);
    // The approver is the signed-in user, which is why the sentence says "you" and not a name. The
    // closed shift below has neither approver nor time set, and its sentence leaves both out.
    approved.supervisorId = kClerk;
    approved.approvedAt = Instant::utc(2026, 3, 3, 12, 5);  // 14:05 local
    Shift pending = dayShift(ShiftStatus::pending_approval);
    pending.id = QStringLiteral("shift-day");
    pending.supervisorId = QStringLiteral("u-sup");
    struct Case {
        Shift shift;
        QString sentence;
    } cases[] = {
        {approved, "This shift is approved by you on 2026-03-03 14:05. A correction goes through a supervisor."},
        {dayShift(ShiftStatus::closed), "This shift is approved. A correction goes through a supervisor."},
        {pending, "This shift is awaiting approval by Sam Super. A correction goes through a supervisor."},
    };
    AppUser sup;
    sup.id = QStringLiteral("u-sup");
    sup.email = QStringLiteral("sup@kestrel.test");
    // The padding must be gone from the sentence, so the name is trimmed before use.
    sup.fullName = QStringLiteral("  Sam Super ");
    serve(QList<AppUser>{sup});
    for (const Case& k : cases) {
        reseed({k.shift});
        // Served again after each reseed, so that the approver's row is there for the name lookup
        // when the controller opens.
        serve(QList<AppUser>{sup});
        auto& c = open();
        EXPECT_EQ(c.lockedReason(), k.sentence);
        EXPECT_EQ(c.reasonFor(L(2026, 3, 5, 9)), k.sentence);
    }
}

TEST_F(SheetState, ReadOnlyCountsPlanningRightsAtThisSiteOnly) {
    struct Case {
        const char* name;
        QMap<QString, QSet<QString>> rights;
        bool readOnly;
    } cases[] = {
        {"a clerk", {{kSite, {"logsheet.capture"}}}, false},
        {"an approver without capture", {{kSite, {"logsheet.approve"}}}, false},
        {"a planner without logsheet rights", {{kSite, {"plan.manage"}}}, false},
        {"a site manager", {{kSite, {"site.manage"}}}, false},
        {"an organisation-wide planner", {{"", {"plan.manage"}}}, false},
        {"a planner of another site", {{"site-s", {"plan.manage"}}}, true},
        {"a reader", {{kSite, {"dashboard.read"}}}, true},
    };
    // One controller serves all the rows, so the answer has to come from the rights as they stand
    // at each call and not from those held at opening.
    auto& c = open();
    for (const auto& k : cases) {
        signIn(kClerk, k.rights);
        EXPECT_EQ(c.readOnly(), k.readOnly) << k.name;
    }
}

TEST_F(SheetState, CanCorrectFollowsTheShiftAndTheApproveRight) {
    struct Case {
        const char* name;
        std::optional<ShiftStatus> status;
        bool approver;
        bool canCorrect;
    } cases[] = {
        {"no shift, clerk", std::nullopt, false, false},
        {"no shift, approver", std::nullopt, true, true},
        {"open shift, clerk", ShiftStatus::open, false, true},
        {"running shift, clerk", ShiftStatus::in_progress, false, true},
        {"pending shift, clerk", ShiftStatus::pending_approval, false, false},
        {"pending shift, approver", ShiftStatus::pending_approval, true, true},
        {"approved shift, approver", ShiftStatus::approved, true, true},
    };
    // Correcting and capturing differ: an approver may correct an approved shift, although the
    // gate table shows capture into it refused as locked. With no shift row only an approver may
    // correct; a clerk needs an open or running shift.
    for (const auto& k : cases) {
        reseed(k.status ? QList<Shift>{dayShift(*k.status)} : QList<Shift>{});
        signIn(kClerk, {{kSite, k.approver ? kApprover : kCapture}});
        auto& c = open();
        EXPECT_EQ(c.canCorrect(), k.canCorrect) << k.name;
    }
}

TEST_F(SheetState, ALateCaptureIsAnElapsedHourThatTakesCaptures) {
    auto& c = open();
    EXPECT_FALSE(c.isLateCapture());
    // 08:15 selects the hour of 08:00, already elapsed at 10:40. Being past is not enough: once
    // the capture right is gone below, the same hour no longer counts as late.
    c.goToHour(L(2026, 3, 5, 8, 15));
    EXPECT_TRUE(c.isLateCapture());
    signIn(kClerk, {{kSite, {"dashboard.read"}}});
    EXPECT_FALSE(c.isLateCapture());
}

// ---- navigation and labels -----------------------------------------------------

TEST_F(SheetState, HourHeadsAndLabels) {
    // The closing hour wraps at midnight, so 23 is followed by 00 and not 24.
    EXPECT_EQ(LogsheetController::hourHead(L(2026, 3, 5, 23)), QString::fromUtf8("23\u201300"));
    EXPECT_EQ(LogsheetController::hourHead(L(2026, 3, 5, 6)), QString::fromUtf8("06\u201307"));
    EXPECT_EQ(LogsheetController::hourLabel(L(2026, 3, 5, 23)), QString::fromUtf8("23:00 \u2013 00:00"));
    EXPECT_EQ(LogsheetController::label(ShiftKind::night, L(2026, 3, 5, 18)), "Night shift, 5 March");
    EXPECT_EQ(LogsheetController::dateTime(L(2026, 3, 5, 18, 42)), "2026-03-05 18:42");
    auto& c = open();
    EXPECT_EQ(c.windowLabel(), "Day shift, 5 March");
    // A night shift is named after the date it starts on, 4 March, though it ends at 06:00 on the
    // 5th.
    EXPECT_EQ(c.labelOf(nightBefore()), "Night shift, 4 March");
}

TEST_F(SheetState, TheShiftLabelEndsWithTheCrewOnlyWhenOneIsKnown) {
    auto& c = open();
    EXPECT_EQ(c.shiftLabel(), QString::fromUtf8("NPIT \u00b7 2026-03-05 \u00b7 Day"));
    UserSite posting;
    posting.id = QStringLiteral("p1");
    posting.userId = kClerk;
    posting.siteId = kSite;
    posting.crew = CrewCode::B;
    // The shift row has no crew yet, so the user's own posting at this site supplies it.
    c.userSites = QList<UserSite>{posting};
    EXPECT_EQ(c.myCrew(), CrewCode::B);
    EXPECT_EQ(c.crew(), CrewCode::B);
    EXPECT_EQ(c.shiftLabel(), QString::fromUtf8("NPIT \u00b7 2026-03-05 \u00b7 Day \u00b7 Crew B"));
    Shift withCrew = dayShift();
    withCrew.crew = CrewCode::C;
    c.shifts = QList<Shift>{withCrew};
    EXPECT_EQ(c.crew(), CrewCode::C) << "the shift's crew wins";
    // The crew for starting a shift ignores the one on the current row: it is the crew chosen by
    // hand, or else the user's own.
    EXPECT_EQ(c.crewToStart(), CrewCode::B);
    c.chosenCrew = CrewCode::A;
    EXPECT_EQ(c.crewToStart(), CrewCode::A);
}

TEST_F(SheetState, PersonNames) {
    AppUser self;
    self.id = kClerk;
    self.email = QStringLiteral("clerk@kestrel.test");
    self.fullName = QStringLiteral("Cleo Clerk");
    AppUser blank;
    blank.id = QStringLiteral("u-blank");
    blank.email = QStringLiteral("blank@kestrel.test");
    // Spaces alone count as no name, so the email stands in. An unknown id and a missing one both
    // give two dashes.
    blank.fullName = QStringLiteral("   ");
    AppUser named;
    named.id = QStringLiteral("u-named");
    named.email = QStringLiteral("named@kestrel.test");
    named.fullName = QStringLiteral(" Nia Named ");
    serve(QList<AppUser>{self, blank, named});
    auto& c = open();
    EXPECT_EQ(c.personName(kClerk), "you");
    EXPECT_EQ(c.personName(QStringLiteral("u-blank")), "blank@kestrel.test");
    EXPECT_EQ(c.personName(QStringLiteral("u-named")), "Nia Named");
    EXPECT_EQ(c.personName(QStringLiteral("u-gone")), "--");
    EXPECT_EQ(c.personName(std::nullopt), "--");
}

TEST_F(SheetState, GoToHourGoesLiveForTheCurrentHourAndPinsAnEarlierOne) {
    auto& c = open();
    // Minutes are dropped before comparing, so 10:59 is the current hour and leaves nothing
    // pinned.
    c.goToHour(L(2026, 3, 5, 10, 59));
    EXPECT_FALSE(shell_->scrubTime());

    const ShellFilter before = shell_->filter();
    c.goToHour(L(2026, 3, 5, 8, 20));
    EXPECT_EQ(shell_->scrubTime(), L(2026, 3, 5, 8).toQDateTime());
    EXPECT_TRUE(shell_->filter().isSameAs(before)) << "the filter already shows that shift";
    EXPECT_EQ(c.selectedHour(), L(2026, 3, 5, 8));

    // 22:05 lies outside the day shift, so pinning the hour is not enough and the filter must move
    // too. The night window runs from 18:00 on the 4th to 06:00 on the 5th.
    c.goToHour(L(2026, 3, 4, 22, 5));
    EXPECT_EQ(shell_->scrubTime(), L(2026, 3, 4, 22).toQDateTime());
    EXPECT_EQ(shell_->filter().period(), RulerPeriod::shift);
    EXPECT_EQ(shell_->filter().shiftType(), ShiftType::night);
    EXPECT_EQ(shell_->filter().window().start, L(2026, 3, 4, 18).toQDateTime());
    EXPECT_EQ(shell_->filter().window().end, L(2026, 3, 5, 6).toQDateTime());
    EXPECT_EQ(c.shiftId(), "shift-night-4");

    // Going back to the current hour removes the pin and also returns the filter to the day shift;
    // clearing the pin alone would leave the night on show.
    c.goToHour(L(2026, 3, 5, 10, 5));
    EXPECT_FALSE(shell_->scrubTime());
    EXPECT_EQ(shell_->filter().window().start, L(2026, 3, 5, 6).toQDateTime());
}

TEST_F(SheetState, AligningTheRulerToTheWindowShownChangesOnlyTheShellsSpec) {
    serve(QList<Site>{[] {
        Site s = northPit();
        s.dayStartHour = 6;
        return s;
    }()});
    auto& c = open();
    // A day start of 7 disagrees with the site's 6, so the alignment has something to correct. The
    // filter is copied only afterwards, so the comparison covers the alignment alone.
    shell_->spec = ShiftSpec(7, 12);
    const ShellFilter before = shell_->filter();
    c.alignRuler(c.window());
    EXPECT_TRUE(shell_->filter().isSameAs(before));
    EXPECT_EQ(shell_->spec(), ShiftSpec(6, 12));
}

TEST_F(SheetState, AsOfIsNowForTheRunningShiftAndTheEndOfAPastOne) {
    auto& c = open();
    EXPECT_EQ(c.asOf(), c.now());
    // 20:00 lies in the night shift of 4 March, which ended at 06:00 on the 5th, before the
    // present time. Its figures are taken at that end.
    c.goToHour(L(2026, 3, 4, 20));
    EXPECT_EQ(c.asOf(), L(2026, 3, 5, 6));
}

// Notes the duration of each scroll instead of moving anything: the number of entries tells how
// often it was asked, the values how long each scroll should take.
class RecordingScroll final : public SheetScroll {
public:
    QList<std::chrono::milliseconds> calls;
    void animateToEnd(std::chrono::milliseconds duration) override { calls.append(duration); }
};

TEST_F(SheetState, RevealingTheSheetEndScrolls280MsLaterOver320MsAndOnlyWhileAttached) {
    auto& c = open();
    RecordingScroll scroll;
    c.revealSheetEnd();
    scheduler_.advance(std::chrono::seconds(1));
    EXPECT_TRUE(scroll.calls.isEmpty()) << "nothing while detached";

    // The controller gets the address of a local object, so the test must detach it before it goes
    // out of scope. The request made while detached is dropped, not kept: only one call is seen
    // after attaching.
    c.attachSheetScroll(&scroll);
    c.revealSheetEnd();
    scheduler_.advance(std::chrono::milliseconds(279));
    EXPECT_TRUE(scroll.calls.isEmpty());
    scheduler_.advance(std::chrono::milliseconds(1));
    ASSERT_EQ(scroll.calls.size(), 1);
    EXPECT_EQ(scroll.calls[0], std::chrono::milliseconds(320));

    c.revealSheetEnd();
    c.detachSheetScroll(&scroll);
    scheduler_.advance(std::chrono::seconds(1));
    EXPECT_EQ(scroll.calls.size(), 1) << "detached before the delay ran out";
}

// ---- shift opening bits ------------------------------------------------------------

TEST_F(SheetState, FirstHourOfAndCanSettleUseTheShiftsOwnSite) {
    auto& c = open();
    // A local copy, so the edits below reach the controller only through the argument; the answer
    // must come from the shift passed in and not from the one on screen.
    Shift s = nightBefore();
    EXPECT_EQ(LogsheetController::firstHourOf(s), L(2026, 3, 4, 18));
    EXPECT_TRUE(c.canSettle(s));
    s.status = ShiftStatus::pending_approval;
    EXPECT_FALSE(c.canSettle(s));
    // The status goes back to running first, so that the foreign site is the only thing left to
    // refuse.
    s.status = ShiftStatus::in_progress;
    s.siteId = QStringLiteral("site-s");
    EXPECT_FALSE(c.canSettle(s)) << "no capture right at that shift's site";
}

}  // namespace
