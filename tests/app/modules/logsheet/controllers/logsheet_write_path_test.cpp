// The logsheet's write path with a recording writer and virtual time.
#include <gtest/gtest.h>

#include "app/core/state_error.h"
#include "logsheet_fixture.h"
#include "support/log_capture.h"

using namespace qrd;
using namespace qrd::test;

namespace {

using Writer = fakes::RecordingLogsheetWriter;

// Drives the optimistic writes: a change goes into the lists at once, its send starts, and the
// answer later confirms it or takes it back. With hold set the writer keeps its answers until
// release(), and failures lists the answers for coming writes. Both let a test look at the sheet
// between the change and the answer.
class WritePath : public LogsheetFixture {
public:
    void SetUp() override {
        LogsheetFixture::SetUp();
        // The failure sentences name machines by fleet number, so one truck and one unit must be
        // served for "DT01" and "EX01" to appear in them.
        Machine truck;
        truck.id = QStringLiteral("dt01");
        truck.orgId = kOrg;
        truck.siteId = kSite;
        truck.fleetNo = QStringLiteral("DT01");
        Machine unit = truck;
        unit.id = QStringLiteral("ex01");
        unit.fleetNo = QStringLiteral("EX01");
        serve(QList<Machine>{truck, unit});
    }
    // Gives the ids in the order the sheet holds them. tx-1 is the fixture's own load and stands
    // first in each full comparison.
    QStringList txIds() {
        QStringList out;
        for (const auto& t : sheet_->tx()) out << t.id;
        return out;
    }
    // The kind decides the wording of a failure, so it is the one thing a caller varies besides
    // the id. Shift and hour are those of the open sheet.
    ProductionTransaction loadOf(const QString& id, TransactionKind kind = TransactionKind::load) {
        auto t = load(id, QStringLiteral("shift-day"), L(2026, 3, 5, 10));
        t.kind = kind;
        return t;
    }
};

// Three appends against a writer that answers nothing. Each shows its row, raises the revision and
// the card's touch count by one, and reaches the writer without waiting for the send before it.
TEST_F(WritePath, ChangesShowAtOnceAndEverySendStartsAtOnceInCallOrder) {
    auto& c = open();
    writer_->hold = true;
    // Read after open(), so that the rise of 3 comes from the three appends and not from loading
    // the sheet.
    const qint64 revision = c.revision();
    c.append(loadOf("a"));
    EXPECT_EQ(txIds(), (QStringList{"tx-1", "a"})) << "shown before any answer";
    c.append(loadOf("b"));
    c.append(loadOf("c"));
    EXPECT_EQ(txIds(), (QStringList{"tx-1", "a", "b", "c"}));
    EXPECT_EQ(c.revision(), revision + 3);
    EXPECT_EQ(c.cardTouches("ex01"), 3);
    ASSERT_EQ(writer_->writes.size(), 3) << "no send waits behind a hanging one";
    EXPECT_EQ(writer_->writes[0].id, "a");
    EXPECT_EQ(writer_->writes[1].id, "b");
    EXPECT_EQ(writer_->writes[2].id, "c");
    while (!writer_->held.empty()) writer_->release();
    settle();
    EXPECT_FALSE(c.error());
}

// The middle of three writes is refused. Its row must go without disturbing a, which was taken, or
// c, which is still waiting, so a revert removes one row and does not restore an older copy of the
// list.
TEST_F(WritePath, ARefusalRevertsOnlyItsOwnRowAndIsReportedThreeWays) {
    auto& c = open();
    LogCapture log;
    writer_->hold = true;
    c.append(loadOf("a"));
    c.append(loadOf("b"));
    c.append(loadOf("c"));
    // Read after the appends, so the step of one checked below belongs to the revert alone.
    const qint64 version = c.version();
    writer_->release();                                                               // a taken
    writer_->release(Writer::refused("42501", "Not allowed: this needs logsheet.capture at NPIT."));  // b refused
    settle();
    EXPECT_EQ(txIds(), (QStringList{"tx-1", "a", "c"}));
    const QString text = "Could not record the load on DT01. Not allowed: this needs logsheet.capture at NPIT.";
    // The same sentence must reach the error field, the snackbar and the log. It joins the sheet's
    // own wording with the text of the server's refusal.
    EXPECT_EQ(c.error(), text);
    ASSERT_EQ(messages_.shown.size(), 1);
    EXPECT_EQ(messages_.shown[0].title, "That did not go through");
    EXPECT_EQ(messages_.shown[0].text, text);
    EXPECT_EQ(messages_.shown[0].duration, std::chrono::milliseconds(5000));
    EXPECT_TRUE(log.contains("logsheet: " + text)) << log.lines().join('\n').toStdString();
    EXPECT_EQ(c.version(), version + 1) << "a revert bumps the whole sheet";
    // Lets c's held answer go, so that no write is left hanging when the test ends.
    writer_->release();
}

// Sends run side by side, but their answers are dealt with in call order. An early refusal is held
// back until the earlier write has its answer, so reverts happen in a fixed order whatever the
// network does.
TEST_F(WritePath, AnswersAreHandledInTheOrderTheWritesWereMade) {
    auto& c = open();
    writer_->hold = true;
    c.append(loadOf("a"));
    c.append(loadOf("b"));
    // The second argument picks the held write by position, and 1 is b, since a sits at 0.
    writer_->release(Writer::refused(), 1);  // b answers first
    settle();
    EXPECT_EQ(txIds(), (QStringList{"tx-1", "a", "b"})) << "b's revert waits for a's answer";
    EXPECT_FALSE(c.error());
    writer_->release();
    settle();
    EXPECT_EQ(txIds(), (QStringList{"tx-1", "a"}));
    EXPECT_TRUE(c.error());
}

// The wording follows the row's kind, and so does the machine named: a stood hour belongs to the
// unit, so it says EX01 where the other three say DT01.
TEST_F(WritePath, TheFailureTextFollowsTheKindOfTheRow) {
    struct Case {
        TransactionKind kind;
        const char* text;
    } cases[] = {
        {TransactionKind::load, "Could not record the load on DT01. Not allowed."},
        {TransactionKind::reversal, "Could not undo the load on DT01. Not allowed."},
        {TransactionKind::correction, "Could not save the correction on DT01. Not allowed."},
        {TransactionKind::stood, "Could not file the stood hour on EX01. Not allowed."},
    };
    auto& c = open();
    for (const auto& k : cases) {
        writer_->failures.push_back(Writer::refused());
        // The id x can be used again each round because the refusal has already taken the previous
        // row off the sheet.
        c.append(loadOf(QStringLiteral("x"), k.kind));
        settle();
        EXPECT_EQ(c.error(), QString::fromUtf8(k.text));
    }
}

// A queued write has been kept for sending later, so it is handled like an accepted one: the row
// stays and neither an error nor a message appears.
TEST_F(WritePath, AWriteKeptInTheQueueCountsAsDone) {
    auto& c = open();
    writer_->failures.push_back(Writer::queued());
    c.append(loadOf("a"));
    settle();
    EXPECT_TRUE(txIds().contains("a"));
    EXPECT_FALSE(c.error());
    EXPECT_TRUE(messages_.shown.isEmpty());
}

// Here the hand-over itself throws, and no server has answered. The row is taken back as for a
// refusal, with the exception's own sentence as the reason.
TEST_F(WritePath, AWriteThatCouldNotBeHandedOverIsUndoneWithItsReason) {
    auto& c = open();
    writer_->failures.push_back(Writer::broken(std::make_exception_ptr(StateError("The mirror is full."))));
    c.append(loadOf("a"));
    settle();
    EXPECT_FALSE(txIds().contains("a"));
    EXPECT_EQ(c.error(), "Could not record the load on DT01. The mirror is full.");
}

// Closing comes between the send and its answer. A closed sheet no longer changes its lists or its
// error, so the row stays as it was, but the user still has to hear of the failure and gets the
// snackbar.
TEST_F(WritePath, AfterCloseAFailureShowsOnlyTheSnackbar) {
    auto& c = open();
    writer_->hold = true;
    c.append(loadOf("a"));
    c.onClose();
    writer_->release(Writer::refused());
    settle();
    EXPECT_TRUE(txIds().contains("a"));
    EXPECT_FALSE(c.error());
    ASSERT_EQ(messages_.shown.size(), 1);
    EXPECT_EQ(messages_.shown[0].text, "Could not record the load on DT01. Not allowed.");
}

// Saving a line makes two local changes, dropping the draft and replacing the row, and a refusal
// must undo both. The clerk gets the typed block B9 back as a draft while the row shows the saved
// state again.
TEST_F(WritePath, AFailedLineSaveBringsBackTheDraftAndThePreviousRow) {
    auto& c = open();
    // A copy from before the save, compared as a whole at the end, so that a field left over from
    // the failed change would show.
    auto previous = c.lines().first();
    auto changed = previous;
    changed.block = QStringLiteral("B9");
    c.draftLines.insert(QStringLiteral("key|dt01"), changed);
    writer_->hold = true;
    c.saveLine(changed);
    EXPECT_TRUE(c.draftLines.isEmpty()) << "the draft became the row";
    // The changed line keeps its id and so replaces the row. A second row here would mean it had
    // been added beside the old one.
    ASSERT_EQ(c.lines().size(), 1);
    EXPECT_EQ(c.lines().first().block, "B9");
    writer_->release(Writer::refused());
    settle();
    ASSERT_EQ(c.lines().size(), 1);
    EXPECT_EQ(c.lines().first(), previous);
    EXPECT_EQ(c.draftLines.value(QStringLiteral("key|dt01")).block, "B9");
    EXPECT_EQ(c.error(), "Could not save the DT01 row. Not allowed.");
}

// The drain is asked for while two writes are open. One answer is not enough to finish it, and
// when it does finish the second write's refusal is already in the error field, so a caller can
// read the outcome right after.
TEST_F(WritePath, DrainWritesCompletesAfterTheLastAnswerHasBeenHandled) {
    auto& c = open();
    writer_->hold = true;
    c.append(loadOf("a"));
    c.append(loadOf("b"));
    auto drained = c.drainWrites();
    writer_->release();
    settle();
    EXPECT_FALSE(drained.isFinished());
    writer_->release(Writer::refused());
    settle();
    EXPECT_TRUE(drained.isFinished());
    EXPECT_TRUE(c.error()) << "the refusal was handled before the drain ended";
}

// A line from another shift gets the sheet's shift id and loses its end and its update time, since
// those belonged to the old shift's row. Its own id stays.
TEST_F(WritePath, ALineOfAnotherShiftIdIsCopiedOntoTheSheetsShift) {
    auto& c = open();
    auto l = line("l9", "other-shift", L(2026, 3, 5, 10));
    l.endDate = Instant::utc(2026, 3, 5, 9);
    l.endReason = QStringLiteral("gone");
    l.updatedAt = Instant::utc(2026, 3, 5, 9);
    const auto moved = c.withShift(l);
    EXPECT_EQ(moved.shiftId, "shift-day");
    EXPECT_EQ(moved.id, "l9");
    EXPECT_EQ(moved.factor, l.factor);
    EXPECT_FALSE(moved.endDate);
    EXPECT_FALSE(moved.endReason);
    EXPECT_FALSE(moved.updatedAt);
    auto same = l;
    same.shiftId = QStringLiteral("shift-day");
    // A line already on the sheet's shift comes back untouched, with its end still set. The
    // clearing above is part of the move and not a general reset.
    EXPECT_EQ(c.withShift(same), same);
}

// Fields not set in the change keep the source's value, such as crew A here. The update time is
// the exception: it is cleared, because it described the row before the change.
TEST_F(WritePath, CopyingAShiftReplacesOnlyTheGivenFields) {
    Shift s = dayShift();
    s.crew = CrewCode::A;
    s.updatedAt = Instant::utc(2026, 3, 5, 7);
    LogsheetController::ShiftChange change;
    change.status = ShiftStatus::approved;
    change.supervisorId = QStringLiteral("u-sup");
    const Shift copy = LogsheetController::copyShift(s, change);
    EXPECT_EQ(copy.status, ShiftStatus::approved);
    EXPECT_EQ(copy.supervisorId, "u-sup");
    EXPECT_EQ(copy.crew, CrewCode::A);
    EXPECT_EQ(copy.tallyClerkId, s.tallyClerkId);
    EXPECT_FALSE(copy.updatedAt);
}

// ---- the shift record -----------------------------------------------------------

class EnsureShift : public WritePath {
public:
    // Tonight: no shift row yet.
    LogsheetController& tonight() {
        // The focus must be pinned before the sheet opens. 20:00 falls in the window that starts
        // at 18:00, for which the fixture has seeded no shift.
        pinFocus(L(2026, 3, 5, 20));
        return open();
    }
    std::exception_ptr failureOf(QFuture<Shift> f) {
        // Waits until the future has finished, after which waitForFinished just rethrows the
        // stored failure. A null result means that the future succeeded.
        f = qrd::testing::awaited(f);
        try {
            f.waitForFinished();
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }
    // Turns a failure into one comparable text: the sentence of the sheet's own errors, or the
    // code of a backend error. Anything else gives "?", which matches no expected text.
    static QString sentenceOf(std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const StateError& s) {
            return s.sentence();
        } catch (const BackendError& b) {
            return b.code();
        } catch (...) {
            return QStringLiteral("?");
        }
    }
    void postCrew(CrewCode crew) {
        UserSite p;
        p.id = QStringLiteral("post-1");
        p.userId = kClerk;
        p.siteId = kSite;
        p.crew = crew;
        // Set directly on the opened controller, so this must be called after open().
        sheet_->userSites = QList<UserSite>{p};
    }
};

TEST_F(EnsureShift, WithoutASiteItFailsWithNoSite) {
    replaceServed(QList<Site>{});
    // The local cache is emptied as well, so that no site kept from the fixture's seeding can be
    // found in place of the removed ones.
    AppRepository::resetLocalCache();
    auto& c = open();
    EXPECT_EQ(sentenceOf(failureOf(c.ensureShift())), "no site");
}

// Holding shift.open at site-s does not help, since the right is looked up for the sheet's own
// site. The check comes before anything is sent, so the upsert count stays the same and no shift
// appears.
TEST_F(EnsureShift, WithoutShiftOpenAtTheSiteNothingIsWritten) {
    signIn(kClerk, {{kSite, {"logsheet.capture"}}, {"site-s", {"shift.open"}}});
    auto& c = tonight();
    const int sends = int(remote_->upserts.size());
    EXPECT_EQ(sentenceOf(failureOf(c.ensureShift())),
              "A clerk or supervisor starts this shift. Starting one needs shift.open at this site.");
    EXPECT_EQ(remote_->upserts.size(), sends);
    EXPECT_FALSE(c.shift());
}

TEST_F(EnsureShift, ANewShiftIsMadeWithTheCrewAndTheOpeningInstant) {
    signIn(kClerk, {{kSite, {"logsheet.capture", "shift.open"}}});
    auto& c = tonight();
    // The sheet already has an id for the shift before the row exists. The new row must take that
    // same id, because drafts made earlier refer to it.
    const QString id = c.shiftId();
    c.chosenCrew = CrewCode::B;
    Shift made = qrd::testing::awaitResult(c.ensureShift());
    EXPECT_EQ(made.id, id);
    EXPECT_EQ(made.crew, CrewCode::B);
    EXPECT_EQ(made.tallyClerkId, kClerk);
    EXPECT_EQ(made.status, ShiftStatus::in_progress);
    EXPECT_EQ(made.openedAt, c.now().toUtc());
    EXPECT_EQ(made.startsAt, L(2026, 3, 5, 18).toUtc());
    // The choice is used up by the new shift. Were it kept, it could be applied again to another
    // one.
    EXPECT_FALSE(c.chosenCrew());
    ASSERT_TRUE(c.shift());
    EXPECT_EQ(c.shift()->id, id);
    EXPECT_EQ(remote_->upserts.last().first, "shifts");
}

// Making a shift is reported to the caller through the future, with the backend's code intact. The
// row shown in the meantime is taken out again, which leaves the two seeded shifts.
TEST_F(EnsureShift, ARowTheServerRefusesLeavesTheListAndTheFailureReachesTheCaller) {
    signIn(kClerk, {{kSite, {"logsheet.capture", "shift.open"}}});
    auto& c = tonight();
    remote_->refuseWith = BackendError(QStringLiteral("42501"), QStringLiteral("Not allowed."), 403);
    EXPECT_EQ(sentenceOf(failureOf(c.ensureShift())), "42501");
    EXPECT_FALSE(c.shift());
    EXPECT_EQ(c.shifts().size(), 2);
}

// Code 23505 means that a row for this shift exists already. The failure is then settled by
// reading the other device's shift and going on with its id, so the caller gets a shift and no
// error.
TEST_F(EnsureShift, AShiftAnotherDeviceOpenedFirstIsTakenAndTheDraftsGo) {
    signIn(kClerk, {{kSite, {"logsheet.capture", "shift.open"}}});
    auto& c = tonight();
    Shift theirs = nightAfter();
    theirs.id = QStringLiteral("their-shift");
    serve(QList<Shift>{theirs}, false);
    remote_->refuseWith = BackendError(QStringLiteral("23505"), QStringLiteral("duplicate key"), 409);
    // This draft carries the id the sheet had made for itself. That shift was never stored, so
    // drafts and carried pairs built on it have to go when the other id is taken over.
    c.draftLines.insert(QStringLiteral("k"), line("d", c.shiftId(), L(2026, 3, 5, 20)));
    c.carriedCache.insert(QStringLiteral("k"), {});
    Shift got = qrd::testing::awaitResult(c.ensureShift());
    EXPECT_EQ(got.id, "their-shift");
    ASSERT_TRUE(c.shift());
    EXPECT_EQ(c.shift()->id, "their-shift");
    EXPECT_EQ(c.shiftId(), "their-shift");
    EXPECT_TRUE(c.draftLines.isEmpty());
    EXPECT_TRUE(c.carriedCache.isEmpty());
}

// An existing shift without a crew is filled in from the user's post, which takes shift.open or
// logsheet.approve at this site. A crew already set is left alone, as with C in the last case, and
// ensureShift still returns the shift when nothing is updated.
TEST_F(EnsureShift, AnExistingShiftGetsTheUsersCrewOnlyWithTheRightsAtTheSite) {
    struct Case {
        const char* name;
        QMap<QString, QSet<QString>> rights;
        std::optional<CrewCode> shiftCrew;
        bool updated;
    } cases[] = {
        {"shift.open at the site", {{kSite, {"logsheet.capture", "shift.open"}}}, std::nullopt, true},
        {"logsheet.approve at the site", {{kSite, {"logsheet.capture", "logsheet.approve"}}}, std::nullopt, true},
        {"shift.open at another site", {{kSite, {"logsheet.capture"}}, {"site-s", {"shift.open"}}}, std::nullopt, false},
        {"a shift that has its crew", {{kSite, {"logsheet.capture", "shift.open"}}}, CrewCode::C, false},
    };
    for (const auto& k : cases) {
        Shift s = dayShift();
        s.crew = k.shiftCrew;
        // Cleared so that the clerk found on the updated shift must have been put there by the
        // update.
        s.tallyClerkId.reset();
        reseed({s});
        serve(QList<Machine>{});
        signIn(kClerk, k.rights);
        auto& c = open();
        postCrew(CrewCode::B);
        writer_->writes.clear();
        Shift got = qrd::testing::awaitResult(c.ensureShift());
        settle();
        // This update goes through the logsheet writer as saveShift, while a new shift is sent as
        // an upsert of its own.
        EXPECT_EQ(writer_->ops(), k.updated ? QStringList{"saveShift"} : QStringList{}) << k.name;
        EXPECT_EQ(got.crew, k.updated ? std::optional<CrewCode>(CrewCode::B) : k.shiftCrew) << k.name;
        EXPECT_EQ(c.shift()->crew, got.crew) << k.name;
        if (k.updated) {
            EXPECT_EQ(got.tallyClerkId, kClerk) << k.name;
        }
    }
}

// The shift itself exists, so a refused crew update does not fail ensureShift. The future
// completes, the crew goes back to empty and the refusal is told in the sheet's error.
TEST_F(EnsureShift, AFailedCrewUpdateIsUndone) {
    Shift s = dayShift();
    reseed({s});
    signIn(kClerk, {{kSite, {"logsheet.capture", "shift.open"}}});
    auto& c = open();
    postCrew(CrewCode::B);
    writer_->failures.push_back(Writer::refused());
    qrd::testing::awaitResult(c.ensureShift());
    settle();
    EXPECT_FALSE(c.shift()->crew);
    EXPECT_EQ(c.error(), "Could not put your crew on the shift. Not allowed.");
}

}  // namespace
