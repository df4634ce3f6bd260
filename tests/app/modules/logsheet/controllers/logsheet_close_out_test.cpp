// Closing out the North Pit day shift (06:00 to 18:00): the phase and block a
// capturer and an approver see over the clock, who may close out, and the
// two sign-offs taken, refused and kept in the queue, behind held writes.
#include <gtest/gtest.h>

#include <algorithm>

#include "logsheet_fixture.h"
#include "app/core/state_error.h"
#include "support/log_capture.h"

using namespace qrd;
using namespace qrd::test;

namespace {

// Places the sheet at a chosen time of the day shift, with chosen loads, closing readings and
// connection, and reads back the close-out phase, the sentence that explains it and whether the
// action is enabled. Those inputs are set directly on the controller after it is opened, so stored
// shifts, machines and rights have to be arranged before that. The sign-off tests then send or
// approve the shift while the writer holds, refuses, breaks or queues the write, and check the
// shift's status, the error and the message shown. The last tests cover the busy flag, the move to
// the next shift and the list of machines still owing a closing.
const QSet<QString> kCapturer{"logsheet.capture", "shift.open"};
// Has no shift.open, yet can be ready to approve: that right is asked of someone sending a shift
// up, not of an approver.
const QSet<QString> kApprover{"logsheet.capture", "logsheet.approve"};

// The roster is kept to two machines, so leaving out the closings always owes exactly two, the
// number in the expected sentences.
class CloseOut : public LogsheetFixture {
public:
    void SetUp() override {
        LogsheetFixture::SetUp();
        serve(QList<Machine>{machineOf("ex01", "EX01", MachineClass::excavator),
                             machineOf("dt01", "DT01", MachineClass::adt)});
    }
    // Tied to shift-day and of the closing kind, so it settles what the given machine owes on the
    // day shift.
    static MachineMeterReading closingOf(const QString& machine, const QString& id) {
        MachineMeterReading r;
        r.id = id;
        r.orgId = kOrg;
        r.siteId = kSite;
        r.shiftId = QStringLiteral("shift-day");
        r.machineId = machine;
        r.kind = MeterKind::closing;
        r.reading = 5000;
        r.readAt = L(2026, 3, 5, 17, 5).toUtc();
        r.capturedAt = r.readAt;
        return r;
    }
    // A load in every hour from 06:00 up to the one before `until`, but `skip`.
    static QList<ProductionTransaction> loadsUpTo(int until, int skip = -1) {
        // The hour `until` itself gets no load: for 17 the rows run from 06:00 to 16:00, eleven in
        // all, or ten with 11 skipped. The default skip of -1 matches no hour.
        QList<ProductionTransaction> out;
        for (int h = 6; h < until; ++h) {
            if (h != skip) out.append(load(QStringLiteral("tx-%1").arg(h), "shift-day", L(2026, 3, 5, h)));
        }
        return out;
    }
    // The sheet at `clock` (local, today) with its rows, the closings taken
    // unless told, and the connection as given.
    LogsheetController& at(const QTime& clock, bool closings, bool online, int skip = -1) {
        // Opening comes first, since the clock, rows and readings set below replace what the
        // opened sheet holds.
        auto& c = open();
        sync_->state = online ? SyncState::idle : SyncState::offline;
        c.setNow(L(2026, 3, 5, clock.hour(), clock.minute()));
        // Only the clock's hour counts here, so at 17:10 the running hour has no load. The ready
        // cases show that this hour is not owed yet.
        c.tx = loadsUpTo(clock.hour(), skip);
        c.readings = closings ? QList<MachineMeterReading>{closingOf("ex01", "c1"), closingOf("dt01", "c2")}
                              : QList<MachineMeterReading>{};
        // Called once all the fields are in place; tests that replace rows afterwards call it
        // again before they read the sheet.
        c.bump();
        return c;
    }
};

TEST_F(CloseOut, EachPhaseWithItsBlockForACapturerAndAnApprover) {
    // Shared by capturer and approver: the last hour of a shift ending at 18:00 starts at 17:00,
    // so 16:10 is too early for both and 17:10 is not.
    const QString running = "The shift runs until 18:00. It can be closed out from 17:00.";
    struct Case {
        const char* name;
        QSet<QString> rights;
        ShiftStatus status;
        QTime clock;
        bool closings, online;
        // The hour left without a load, or -1 for none; skipping 11 makes exactly one hour owed.
        int skip;
        CloseOutPhase phase;
        std::optional<QString> block;
        // Not the same as having no block: with closings owed the sentence is shown and the action
        // stays enabled, while the other blocks disable it.
        bool enabled;
    } cases[] = {
        {"capturer in the last hour", kCapturer, ShiftStatus::in_progress, {17, 10}, true, true, -1,
         CloseOutPhase::ready, std::nullopt, true},
        {"capturer an hour earlier", kCapturer, ShiftStatus::in_progress, {16, 10}, true, true, -1,
         CloseOutPhase::running, running, false},
        {"capturer with two closings owed", kCapturer, ShiftStatus::in_progress, {17, 10}, false, true, -1,
         CloseOutPhase::closingsOnly, "2 machines still need a closing hour reading.", true},
        {"capturer offline", kCapturer, ShiftStatus::in_progress, {17, 10}, true, false, -1, CloseOutPhase::offline,
         "Sending for approval needs a connection. Try again when this device is back online.", false},
        {"capturer with an hour owed", kCapturer, ShiftStatus::in_progress, {17, 10}, true, true, 11,
         CloseOutPhase::hoursOwed, "1 hour has neither a record nor a reason.", false},
        {"capturer after sending up", kCapturer, ShiftStatus::pending_approval, {17, 10}, true, true, -1,
         CloseOutPhase::awaitingApproval, "This shift is already awaiting approval.", false},
        {"approver of a shift sent up", kApprover, ShiftStatus::pending_approval, {17, 10}, true, true, -1,
         CloseOutPhase::ready, std::nullopt, true},
        {"approver an hour earlier", kApprover, ShiftStatus::pending_approval, {16, 10}, true, true, -1,
         CloseOutPhase::running, running, false},
        {"approver with closings owed", kApprover, ShiftStatus::pending_approval, {17, 10}, false, true, -1,
         CloseOutPhase::closingsOnly, "2 machines still need a closing hour reading.", true},
        {"approver offline", kApprover, ShiftStatus::pending_approval, {17, 10}, true, false, -1,
         CloseOutPhase::offline, "Approving needs a connection. Try again when this device is back online.", false},
        {"approver of an approved shift", kApprover, ShiftStatus::approved, {17, 10}, true, true, -1,
         CloseOutPhase::approved, "This shift is already approved.", false},
        {"capturer without shift.open", {"logsheet.capture"}, ShiftStatus::in_progress, {17, 10}, true, true, -1,
         CloseOutPhase::blocked, "Sending a shift for approval needs shift.open at this site.", false},
    };
    for (const auto& k : cases) {
        // The status is seeded into the stored shift, so each case opens on a shift already at
        // that stage.
        reseed({dayShift(k.status), nightBefore()});
        serve(QList<Machine>{machineOf("ex01", "EX01", MachineClass::excavator),
                             machineOf("dt01", "DT01", MachineClass::adt)});
        signIn(kClerk, {{kSite, k.rights}});
        auto& c = at(k.clock, k.closings, k.online, k.skip);
        EXPECT_EQ(c.closeOutPhase(), k.phase) << k.name;
        EXPECT_EQ(c.closeOutBlock(), k.block) << k.name;
        EXPECT_EQ(c.closeOutEnabled(), k.enabled) << k.name;
    }
}

// The hours owed are the shift summary's: an hour without loads is answered
// by a break over it, a stop over the whole site, or a stood row.
TEST_F(CloseOut, AnHourWithoutLoadsIsAnsweredByABreakAStopOrAStoodRow) {
    SiteBreak lunch;
    lunch.id = QStringLiteral("b-1");
    lunch.orgId = kOrg;
    lunch.siteId = kSite;
    // 11 * 60 is minute 660 of the day, 11:00. The break lasts 30 minutes, yet it answers the
    // whole hour from 11:00 to 12:00.
    lunch.startMinute = 11 * 60;
    lunch.minutes = 30;
    lunch.days = 127;
    // No machine is named on the stop, which makes it one over the whole site.
    Downtime blast;
    blast.id = QStringLiteral("d-1");
    blast.orgId = kOrg;
    blast.siteId = kSite;
    blast.shiftId = QStringLiteral("shift-day");
    blast.stoppedAt = L(2026, 3, 5, 11).toUtc();
    blast.resumedAt = L(2026, 3, 5, 12).toUtc();
    blast.capturedBy = kClerk;
    blast.capturedAt = blast.stoppedAt;
    // Made from a load row and then turned into a stood row: its loads are set to 0, so it answers
    // the hour through its kind and reason and adds nothing to the count.
    ProductionTransaction stood = load(QStringLiteral("tx-stood"), "shift-day", L(2026, 3, 5, 11));
    stood.kind = TransactionKind::stood;
    stood.loads = 0;
    stood.reason = QStringLiteral("Waiting for trucks");
    const struct {
        const char* name;
        QList<SiteBreak> breaks;
        QList<Downtime> stops;
        QList<ProductionTransaction> rows;
        int owed;
        CloseOutPhase phase;
    } cases[] = {
        {"nothing", {}, {}, {}, 1, CloseOutPhase::hoursOwed},
        {"a break", {lunch}, {}, {}, 0, CloseOutPhase::ready},
        {"a stop over the site", {}, {blast}, {}, 0, CloseOutPhase::ready},
        {"a stood row", {}, {}, {stood}, 0, CloseOutPhase::ready},
    };
    signIn(kClerk, {{kSite, kCapturer}});
    for (const auto& k : cases) {
        // Skipping 11 leaves the single gap that each case tries to answer; the first case answers
        // it with nothing and so stays at 1 owed.
        auto& c = at({17, 10}, true, true, 11);
        // Breaks and stops are assigned on every pass, even when empty, so none is left over from
        // the case before.
        c.siteBreaks = k.breaks;
        c.downtime = k.stops;
        // Appends to the loads already there; replacing the list would leave the other hours owed
        // as well.
        c.tx.mutate([&](QList<ProductionTransaction>& list) { list += k.rows; });
        c.bump();
        EXPECT_EQ(c.gateInputs().hoursOwed, k.owed) << k.name;
        EXPECT_EQ(c.closeOutPhase(), k.phase) << k.name;
    }
}

TEST_F(CloseOut, TheRightsCountAtTheSheetsSite) {
    struct Case {
        const char* name;
        // Rights by site. In the last case logsheet.approve is held only at the other pit, so the
        // user is treated here as a capturer and is told about shift.open, not about approving.
        QMap<QString, QSet<QString>> rights;
        std::optional<QString> block;
        bool mayCloseOut;
    } cases[] = {
        {"both at this pit", {{kSite, kCapturer}}, std::nullopt, true},
        {"shift.open at another pit",
         {{kSite, {"logsheet.capture"}}, {"site-s", {"shift.open"}}},
         "Sending a shift for approval needs shift.open at this site.",
         false},
        {"capture at another pit",
         {{kSite, {"shift.open"}}, {"site-s", {"logsheet.capture"}}},
         "Sending a shift for approval needs logsheet.capture at this site.",
         false},
        {"approve at another pit",
         {{kSite, {"logsheet.capture"}}, {"site-s", {"logsheet.approve", "shift.open"}}},
         "Sending a shift for approval needs shift.open at this site.",
         false},
    };
    for (const auto& k : cases) {
        signIn(kClerk, k.rights);
        auto& c = at({17, 10}, true, true);
        EXPECT_EQ(c.closeOutBlock(), k.block) << k.name;
        EXPECT_EQ(c.mayCloseOut(), k.mayCloseOut) << k.name;
        // A site missing from the map gives an empty set, which counts as not holding the right.
        EXPECT_EQ(c.gateInputs().holdsCapture, k.rights.value(kSite).contains("logsheet.capture")) << k.name;
    }
}

TEST_F(CloseOut, WithoutAShiftRecordTheSentenceSaysNothingWasCaptured) {
    // Only the night shift is seeded. The sheet still gets load rows that name shift-day, so the
    // block must come from the missing shift record and not from missing rows.
    reseed({nightBefore()});
    signIn(kClerk, {{kSite, kCapturer}});
    auto& c = at({17, 10}, true, true);
    ASSERT_FALSE(c.shift());
    EXPECT_EQ(c.submitBlock(), "Nothing has been captured into this shift.");
    EXPECT_TRUE(c.mayCloseOut()) << "the selected hour takes captures";
    // Being allowed to close out does not get past the block: the call itself has to stop before
    // it writes.
    run(c.submitForApproval());
    EXPECT_TRUE(writer_->writes.isEmpty());
}

TEST_F(CloseOut, SendingUpWaitsForTheWritesBeforeItAndThenLocksTheSheet) {
    signIn(kClerk, {{kSite, kCapturer}});
    auto& c = at({17, 10}, true, true);
    ASSERT_EQ(c.closeOutPhase(), CloseOutPhase::ready);
    // Held answers keep the note's write open, so the sign-off has something to wait for.
    writer_->hold = true;
    run(c.saveHourComment("ex01", L(2026, 3, 5, 17), "Last hour slow"));
    ASSERT_EQ(writer_->ops(), (QStringList{"saveHourComment"}));
    auto sent = c.submitForApproval();
    settle();
    EXPECT_EQ(writer_->ops(), (QStringList{"saveHourComment"})) << "the sign-off waits for the note's answer";
    // The future must stay open as well; finishing now would tell the caller that the shift was
    // sent before its write was even made.
    EXPECT_FALSE(sent.isFinished());
    // Holding is switched off before the release, so the saveShift that follows is answered at
    // once and the wait below can end.
    writer_->hold = false;
    writer_->release();
    run(sent);
    EXPECT_EQ(writer_->ops(), (QStringList{"saveHourComment", "saveShift"}));
    EXPECT_EQ(c.status(), ShiftStatus::pending_approval);
    EXPECT_FALSE(c.error());
    EXPECT_EQ(c.reasonFor(c.selectedHour()), c.lockedReason()) << "the sheet refuses captures";
    // The same user, clock and readings gave ready before; only the status has changed.
    EXPECT_EQ(c.closeOutPhase(), CloseOutPhase::awaitingApproval);
}

TEST_F(CloseOut, ARefusedSignOffLeavesTheShiftAsItWasAndSaysWhy) {
    signIn(kClerk, {{kSite, kCapturer}});
    auto& c = at({17, 10}, true, true);
    // Set up before the call, so that the sign-off's own write is the one refused.
    writer_->failures.push_back(fakes::RecordingLogsheetWriter::refused("42501", "Not allowed."));
    run(c.submitForApproval());
    // The status has to return to what it was, otherwise the sheet would stay locked for a shift
    // the server never took.
    EXPECT_EQ(c.status(), ShiftStatus::in_progress);
    ASSERT_TRUE(c.error());
    EXPECT_TRUE(c.error()->startsWith("Could not send the shift for approval. ")) << c.error()->toStdString();
    EXPECT_TRUE(c.error()->contains("Not allowed.")) << c.error()->toStdString();

    reseed({dayShift(ShiftStatus::pending_approval), nightBefore()});
    serve(QList<Machine>{machineOf("ex01", "EX01", MachineClass::excavator), machineOf("dt01", "DT01", MachineClass::adt)});
    signIn(kClerk, {{kSite, kApprover}});
    auto& a = at({17, 10}, true, true);
    // An exception from the writer and not an answer from the server: the approval must be taken
    // back in the same way and reported under its own opening words.
    writer_->failures.push_back(fakes::RecordingLogsheetWriter::broken(std::make_exception_ptr(StateError("disk full"))));
    run(a.approveShift());
    EXPECT_EQ(a.status(), ShiftStatus::pending_approval);
    ASSERT_TRUE(a.error());
    EXPECT_TRUE(a.error()->startsWith("Could not approve the shift. ")) << a.error()->toStdString();
}

TEST_F(CloseOut, ASignOffKeptInTheQueueLocksTheSheetHereAndSaysItWaits) {
    struct Case {
        const char* name;
        QSet<QString> rights;
        // The status each sign-off starts from and the one it must keep on this device while its
        // write waits.
        ShiftStatus before, after;
        QString title;
    } cases[] = {
        {"sent up", kCapturer, ShiftStatus::in_progress, ShiftStatus::pending_approval,
         "Sent for approval on this device -- waiting to send"},
        {"approved", kApprover, ShiftStatus::pending_approval, ShiftStatus::approved,
         "Approved on this device -- waiting to send"},
    };
    for (const auto& k : cases) {
        reseed({dayShift(k.before), nightBefore()});
        serve(QList<Machine>{machineOf("ex01", "EX01", MachineClass::excavator),
                             machineOf("dt01", "DT01", MachineClass::adt)});
        signIn(kClerk, {{kSite, k.rights}}, QStringLiteral("Tess Tally"));
        auto& c = at({17, 10}, true, true);
        // Planted so that the check below proves a queued sign-off clears an old error, and does
        // not merely avoid setting a new one.
        c.error = QStringLiteral("an earlier failure");
        messages_.shown.clear();
        // Queued goes through the same list as the failures but must not be treated as one: the
        // new status stays and no error is shown.
        writer_->failures.push_back(fakes::RecordingLogsheetWriter::queued());
        // Has to exist before the sign-off runs, or the log line would be missed.
        LogCapture log;
        run(k.after == ShiftStatus::approved ? c.approveShift() : c.submitForApproval());
        EXPECT_EQ(c.status(), k.after) << k.name;
        EXPECT_FALSE(c.error()) << k.name;
        ASSERT_EQ(messages_.shown.size(), 1) << k.name;
        EXPECT_EQ(messages_.shown[0].title, k.title) << k.name;
        EXPECT_EQ(messages_.shown[0].text, "It goes as soon as the connection is back. The shift is locked here so "
                                           "nothing is captured behind it.")
            << k.name;
        EXPECT_EQ(messages_.shown[0].duration, std::chrono::milliseconds(6000)) << k.name;
        // The log line reuses the title without its ending: "Sent for approval on this device --
        // waiting to send" becomes "logsheet: Sent for approval on this device -- queued, waiting
        // for the connection".
        const QString line = "logsheet: " + k.title.chopped(QStringLiteral(" -- waiting to send").size()) +
                             " -- queued, waiting for the connection";
        EXPECT_TRUE(log.contains(line)) << k.name << ": " << log.lines().join('\n').toStdString();
        if (k.after == ShiftStatus::approved) {
            EXPECT_EQ(c.shift()->supervisorId, kClerk) << k.name;
            ASSERT_TRUE(c.shift()->approvedAt) << k.name;
            // The approval is stamped from the sheet's clock, 17:10 here. Comparing milliseconds
            // since the epoch keeps the time zone of either value out of it.
            EXPECT_EQ(c.shift()->approvedAt->msecsSinceEpoch(), c.now().msecsSinceEpoch()) << k.name;
        }
    }
}

TEST_F(CloseOut, OfflineTheGateHoldsAndNothingIsSigned) {
    reseed({dayShift(ShiftStatus::pending_approval), nightBefore()});
    serve(QList<Machine>{machineOf("ex01", "EX01", MachineClass::excavator), machineOf("dt01", "DT01", MachineClass::adt)});
    signIn(kClerk, {{kSite, kApprover}});
    // Status, rights, hours and closings are all in order, so the connection is the only thing
    // that can hold the approval back.
    auto& c = at({17, 10}, true, false);
    // Called directly, whatever the enabled flag says, so the gate has to be checked inside the
    // method too.
    run(c.approveShift());
    EXPECT_TRUE(writer_->writes.isEmpty());
    EXPECT_EQ(c.status(), ShiftStatus::pending_approval);
}

TEST_F(CloseOut, BusyFollowsTheShiftBeingSigned) {
    auto& c = open();
    EXPECT_FALSE(c.closeOutBusy());
    // Another shift is being signed, which must not make this sheet look busy; the id has to match
    // the shift on show.
    c.closingShiftId = QStringLiteral("shift-night-4");
    EXPECT_FALSE(c.closeOutBusy());
    c.closingShiftId = QStringLiteral("shift-day");
    EXPECT_TRUE(c.closeOutBusy());
}

TEST_F(CloseOut, TheNextShiftIsLiveInTheLastHourAndTheHourAfterTheEndLater) {
    auto& c = open();
    // Pinned first, so that the empty scrub time afterwards shows the pin was really removed.
    pinFocus(L(2026, 3, 5, 17));
    c.setNow(L(2026, 3, 5, 17, 10));
    c.goToNextShift();
    EXPECT_FALSE(shell_->scrubTime()) << "in the last hour the sheet goes live";

    // The first half cleared the pin, so the sheet is put back on the day shift before the clock
    // moves past its end.
    pinFocus(L(2026, 3, 5, 17));
    c.setNow(L(2026, 3, 5, 20, 10));
    c.goToNextShift();
    ASSERT_TRUE(shell_->scrubTime());
    // At 20:10 the target is 18:00, the first hour after the day shift, and not the current hour.
    EXPECT_EQ(shell_->scrubTime()->toMSecsSinceEpoch(), L(2026, 3, 5, 18).msecsSinceEpoch());
}

TEST_F(CloseOut, MachinesNeedingClosingAreTheRostersWithoutALiveClosing) {
    auto& c = at({17, 10}, false, true);
    QStringList fleet;
    for (const Machine& m : c.machinesNeedingClosing()) fleet << m.fleetNo;
    // ex01 was served first, so this order comes from sorting and not from the roster.
    EXPECT_EQ(fleet, (QStringList{"DT01", "EX01"})) << "by fleet number";
    // One closing, for dt01 alone, takes just that machine off the list and leaves ex01 owing.
    c.readings = QList<MachineMeterReading>{closingOf("dt01", "c2")};
    c.bump();
    ASSERT_EQ(c.machinesNeedingClosing().size(), 1);
    EXPECT_EQ(c.machinesNeedingClosing()[0].id, "ex01");
}

}  // namespace
