// Load capture over the North Pit fixture with a recording writer: loads,
// corrections and undo, and the lines saved before a row names them.
#include <gtest/gtest.h>

#include "logsheet_fixture.h"

using namespace qrd;
using namespace qrd::test;

namespace {

// Drives load capture through the sheet and compares two records of it: the rows the sheet shows
// in its tx list, and the calls the recording writer saw, in order. A test opens the sheet, looks
// up the line for an hour, unit and truck, then records, corrects or undoes on that line and lets
// the queued work settle before reading either record. The fixture's own row, tx-1 at 09:00, is
// present from the start, so checks on new rows go through a list that leaves it out. Holding or
// failing the writer's answers exposes what the sheet shows before a write is confirmed and what
// it takes back afterwards.
class Capture : public LogsheetFixture {
public:
    const Instant nine = L(2026, 3, 5, 9);
    const Instant ten = L(2026, 3, 5, 10);  // the current hour: nothing saved yet, line-1 carried from 09:00

    // Two trucks are needed: dt01 sits on the line carried into 10:00, while dt02 has no line
    // there and so yields a draft.
    void SetUp() override {
        LogsheetFixture::SetUp();
        serve(QList<Machine>{machineOf("ex01", "EX01", MachineClass::excavator),
                             machineOf("ex02", "EX02", MachineClass::excavator),
                             machineOf("dt01", "DT01", MachineClass::adt), machineOf("dt02", "DT02", MachineClass::rdt)});
        serve(QList<Material>{materialOf("mat-coal", "Coal", 1), materialOf("mat-waste", "Waste", 2)});
    }
    // The machine lookup is dereferenced unchecked, so the truck must be one of the machines
    // served to the sheet.
    HourLine at(const Instant& hour, const QString& unit, const QString& truck) {
        return sheet_->lineFor(hour, unit, *sheet_->machine(truck));
    }
    // Runs one load to its end, so a caller may read rows and writes straight after. An empty
    // result means that no load was recorded.
    std::optional<CaptureNotice> tap(const HourLine& line) {
        auto f = sheet_->recordLoad(line);
        settle();
        return qrd::testing::awaitResult(f);
    }
    // The rows this test added, in order.
    QList<ProductionTransaction> added() {
        // Works on a copy, so dropping tx-1 leaves the sheet's own list as it was.
        QList<ProductionTransaction> out = sheet_->tx();
        out.removeIf([](const ProductionTransaction& t) { return t.id == "tx-1"; });
        return out;
    }
    // Keeps the optional, so a row without a number compares as empty and not as 0.
    static QList<std::optional<qint64>> numbersOf(const QList<ProductionTransaction>& rows) {
        QList<std::optional<qint64>> out;
        for (const auto& t : rows) out << t.loadNumber;
        return out;
    }
};

TEST_F(Capture, NothingIsRecordedWhenSignedOutOrTheHourRefusesCapture) {
    struct Case {
        const char* name;
        std::function<void(Capture&)> arrange;
        Instant hour;
    } cases[] = {
        {"signed out", [](Capture& t) { t.auth_->user = std::nullopt; }, L(2026, 3, 5, 10)},
        {"an upcoming hour", [](Capture&) {}, L(2026, 3, 5, 12)},
        {"no capture right at the site", [](Capture& t) { t.signIn(kClerk, {{kSite, {"site.read"}}}); },
         L(2026, 3, 5, 10)},
    };
    for (const auto& k : cases) {
        writer_->writes.clear();
        // Signing in on each pass restores the user and right that an earlier case took away.
        signIn(kClerk, {{kSite, {"logsheet.capture"}}});
        auto& c = open();
        // The line is looked up before the case is arranged, so the refusal has to come from the
        // capture calls and not from a failed lookup.
        const HourLine line = at(k.hour, "ex01", "dt01");
        k.arrange(*this);
        EXPECT_FALSE(tap(line)) << k.name;
        // Corrections and undo are separate ways to write a row, so each must refuse by itself;
        // testing the load alone would not cover them.
        c.correct(line, 2, QStringLiteral("Missed two"));
        c.undoLast(line);
        settle();
        EXPECT_TRUE(writer_->writes.isEmpty()) << k.name;
        EXPECT_TRUE(added().isEmpty()) << k.name;
        EXPECT_FALSE(c.error()) << k.name << ": the screens explain refusals themselves";
    }
}

TEST_F(Capture, ALoadOnACarriedHourSavesTheCarriedPairsThenNamesTheSavedLine) {
    auto& c = open();
    const HourLine carried = at(ten, "ex01", "dt01");
    ASSERT_FALSE(carried.saved);
    const auto notice = tap(carried);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->message, "Load 1 · DT01 · Coal");
    EXPECT_TRUE(notice->line.saved);
    EXPECT_EQ(notice->line.loads, 1);
    // The order matters: the transaction names its line by id, so the line has to be saved ahead
    // of it.
    EXPECT_EQ(writer_->ops(), (QStringList{"saveLine", "appendTransaction"}));
    // Saving keeps the id the carried line already had, which is why the row can point to it
    // below.
    EXPECT_EQ(writer_->writes[0].id, carried.line.id);
    const auto rows = added();
    ASSERT_EQ(rows.size(), 1);
    const ProductionTransaction& row = rows[0];
    EXPECT_EQ(row.lineId, carried.line.id);
    EXPECT_EQ(row.kind, TransactionKind::load);
    EXPECT_EQ(row.loads, 1);
    EXPECT_EQ(row.factor, carried.line.factor);
    // Hours are handled in local time on the sheet, but the row stores the slot and the capture
    // time in UTC.
    EXPECT_EQ(row.hourSlot, ten.toUtc());
    EXPECT_EQ(row.shiftId, "shift-day");
    EXPECT_EQ(row.capturedBy, kClerk);
    EXPECT_EQ(row.capturedAt, nowLocal().toUtc());
    EXPECT_FALSE(row.bcm);
    EXPECT_FALSE(row.reason);
    EXPECT_EQ(c.cellLoads(ten, "ex01", "dt01"), 1);
    EXPECT_FALSE(c.error());
}

TEST_F(Capture, ALoadOnADraftLineSavesTheHoursCarriedLinesAndTheDraftFirst) {
    auto& c = open();
    const HourLine draft = at(ten, "ex01", "dt02");  // not on the hour: a draft
    ASSERT_FALSE(draft.saved);
    // Read before the tap, because the tap saves the carried line and changes what the hour holds.
    const QString carriedId = c.carriedFor(ten).first().id;
    ASSERT_TRUE(tap(draft));
    // Two lines are saved for one load: dt01's carried pair, which the tap did not touch, and the
    // dt02 draft it was made on.
    EXPECT_EQ(writer_->ops(), (QStringList{"saveLine", "saveLine", "appendTransaction"}));
    EXPECT_EQ(writer_->writes[0].id, carriedId) << "the carried pair first";
    EXPECT_EQ(writer_->writes[1].id, draft.line.id);
    ASSERT_EQ(added().size(), 1);
    EXPECT_EQ(added()[0].lineId, draft.line.id);
    EXPECT_EQ(c.persistedLinesFor(ten).size(), 2);
    EXPECT_TRUE(c.draftLines.isEmpty()) << "the saved draft left the drafts";
}

TEST_F(Capture, LoadNumbersFollowTheTrucksNetLoadsInTheHour) {
    auto& c = open();
    // The same copy, taken before the line was saved, serves every later tap, so the controller
    // has to find the line's current state itself.
    const HourLine line = at(ten, "ex01", "dt01");
    EXPECT_EQ(tap(line)->message, "Load 1 · DT01 · Coal");
    EXPECT_EQ(tap(line)->message, "Load 2 · DT01 · Coal");
    EXPECT_EQ(tap(line)->message, "Load 3 · DT01 · Coal");
    // Three loads less one reversal net to 2, so the next load is numbered 3 again. The rows then
    // hold numbers 1, 2, 3, 3, 3, the fourth being the reversal.
    c.undoLast(at(ten, "ex01", "dt01"));
    EXPECT_EQ(tap(line)->message, "Load 3 · DT01 · Coal") << "after an undo the number is given again";
    const auto rows = added();
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[3].kind, TransactionKind::reversal);
    EXPECT_EQ(rows[3].loads, -1);
    EXPECT_EQ(rows[3].loadNumber, 3);
    // 1 + 1 + 1 - 1 + 1 = 3: the cell sums signed loads and does not count rows, of which there
    // are five.
    EXPECT_EQ(c.cellLoads(ten, "ex01", "dt01"), 3);
    EXPECT_EQ(tap(at(nine, "ex01", "dt01"))->message, "Load 2 · DT01 · Coal") << "09:00 already holds tx-1";
}

// Each capture carries the rows' index on with its one row instead of
// building it again; what it carries is what a build from the whole list
// gives, through loads in two hours, a correction, an undo and a refused
// load taken back.
TEST_F(Capture, EachCaptureCarriesTheRowIndexOnAsABuildFromTheWholeListWouldGiveIt) {
    auto& c = open();
    // Builds a fresh index from row 0 over the sheet's current rows, as the yardstick for the
    // carried one.
    const auto anew = [&] {
        TxIndex index;
        index.rows = c.tx();
        index.indexFrom(0);
        return index;
    };
    const auto same = [&](const char* step) {
        const auto carried = c.txIndex();
        EXPECT_EQ(*carried, anew()) << step;
    };
    const HourLine line = at(ten, "ex01", "dt01");
    tap(line);
    same("the first load, which saved the carried line first");
    // Counted only after the first load, so a build made up to that point is not held against the
    // later captures.
    const int builds = c.txIndexBuilds();
    tap(line);
    same("a second load");
    tap(at(nine, "ex01", "dt01"));
    same("a load in another hour");
    c.correct(at(ten, "ex01", "dt01"), -1, QStringLiteral("Counted twice"));
    settle();
    same("a correction");
    c.undoLast(at(ten, "ex01", "dt01"));
    settle();
    same("an undo");
    EXPECT_EQ(c.txIndexBuilds(), builds) << "each row was carried in";
    // Two loads, a correction of -1 and an undo of -1 leave 0 at 10:00.
    EXPECT_EQ(c.cellLoads(ten, "ex01", "dt01"), 0);
    EXPECT_EQ(c.cellLoads(nine, "ex01", "dt01"), 2) << "tx-1 and the load at 09:00";

    // The line was saved by the first load, so this refusal meets the transaction itself. The
    // index must then lose a row, where the earlier steps only added one.
    writer_->failures.push_back(fakes::RecordingLogsheetWriter::refused());
    tap(at(ten, "ex01", "dt01"));
    same("a refused load taken back");
    EXPECT_EQ(c.cellLoads(ten, "ex01", "dt01"), 0);
}

TEST_F(Capture, UndoTakesBackTheLatestLoadUntilTheLineNetsToNothing) {
    auto& c = open();
    const HourLine line = at(ten, "ex01", "dt01");
    tap(line);
    tap(line);
    const QString lineId = added()[0].lineId;
    const QString lastLoad = added()[1].id;
    // One undo more than there are loads, to reach the point where nothing is left to take back.
    for (int i = 0; i < 3; ++i) {
        c.undoLast(at(ten, "ex01", "dt01"));
        settle();
    }
    const auto rows = added();
    ASSERT_EQ(rows.size(), 4) << "the third undo writes nothing";
    // The undos go backwards: load 2 is reversed first, then load 1, and each reversal repeats the
    // number of the load it cancels.
    EXPECT_EQ(numbersOf(rows), (QList<std::optional<qint64>>{1, 2, 2, 1}));
    for (int i : {2, 3}) {
        EXPECT_EQ(rows[i].kind, TransactionKind::reversal);
        EXPECT_EQ(rows[i].lineId, lineId);
        EXPECT_EQ(rows[i].capturedBy, kClerk);
        // A reversal is a new row with its own id; the load it cancels stays in the list.
        EXPECT_NE(rows[i].id, lastLoad);
    }
    EXPECT_EQ(c.cellLoads(ten, "ex01", "dt01"), 0);
    EXPECT_EQ(writer_->ops().count("appendTransaction"), 4);
}

TEST_F(Capture, ALineOfCorrectionsOnlyHasNoLoadToUndo) {
    auto& c = open();
    const HourLine line = at(ten, "ex01", "dt01");
    // A correction adds to the net count without being a load, so undo cannot go by the net alone:
    // it needs a load row to reverse.
    c.correct(line, 2, QStringLiteral("Missed two"));
    settle();
    ASSERT_EQ(added().size(), 1);
    c.undoLast(at(ten, "ex01", "dt01"));
    settle();
    EXPECT_EQ(added().size(), 1) << "nets to 2, but holds no load";
    EXPECT_EQ(c.cellLoads(ten, "ex01", "dt01"), 2);
}

TEST_F(Capture, CorrectionsCarryTheirSignedLoadsTrimmedReasonAndNumber) {
    struct Case {
        const char* name;
        int loadsBefore;
        qint64 loads;
        QString reason;
        // An addition takes the next number, so +2 after five loads gets 6. A removal takes the
        // latest number, so -2 gets 5, and with no loads it gets 1 rather than 0.
        std::optional<qint64> number;  // none: nothing written
    } cases[] = {
        {"zero loads", 5, 0, "Nothing", std::nullopt},
        {"a blank reason", 5, 2, "   ", std::nullopt},
        {"an added two", 5, 2, "  Missed two  ", 6},
        {"a removed two names the latest load", 5, -2, "Counted twice", 5},
        {"a removed two on a truck without loads", 0, -2, "Wrong truck", 1},
    };
    for (const auto& k : cases) {
        auto& c = open();
        const HourLine line = at(ten, "ex01", "dt01");
        for (int i = 0; i < k.loadsBefore; ++i) tap(line);
        const qsizetype before = added().size();
        c.correct(at(ten, "ex01", "dt01"), k.loads, k.reason);
        settle();
        const auto rows = added();
        // Must leave before the checks on the last row, which here would be the fifth load and not
        // a correction.
        if (!k.number) {
            EXPECT_EQ(rows.size(), before) << k.name;
            continue;
        }
        ASSERT_EQ(rows.size(), before + 1) << k.name;
        EXPECT_EQ(rows.last().kind, TransactionKind::correction) << k.name;
        EXPECT_EQ(rows.last().loads, k.loads) << k.name;
        EXPECT_EQ(rows.last().loadNumber, k.number) << k.name;
        // The blank reason and this one meet the same rule: surrounding spaces are dropped, and
        // what remains must not be empty.
        EXPECT_EQ(rows.last().reason, k.reason.trimmed()) << k.name;
    }
}

TEST_F(Capture, TwoTapsInOneTurnNumberInTurnBeforeAnyWriteIsAnswered) {
    auto& c = open();
    writer_->hold = true;
    const HourLine line = at(ten, "ex01", "dt01");
    // Neither call is settled, so the second has to count the first one's row while its write is
    // still unanswered. Counting confirmed rows only would give both number 1.
    auto first = c.recordLoad(line);
    auto second = c.recordLoad(line);
    EXPECT_EQ(numbersOf(added()), (QList<std::optional<qint64>>{1, 2})) << "both shown, numbered in turn";
    while (!writer_->held.empty()) writer_->release();
    settle();
    EXPECT_EQ(qrd::testing::awaitResult(first)->message, "Load 1 · DT01 · Coal");
    EXPECT_EQ(qrd::testing::awaitResult(second)->message, "Load 2 · DT01 · Coal");
    // The second tap also starts from the unsaved line, yet it must rely on the save already under
    // way and not send another.
    EXPECT_EQ(writer_->ops(), (QStringList{"saveLine", "appendTransaction", "appendTransaction"}))
        << "the carried line is saved once";
    EXPECT_FALSE(c.error());
}

TEST_F(Capture, ATapWaitingForTheShiftIsNotOvertakenByTheNextTap) {
    reseed({nightBefore()});
    serve(QList<Machine>{machineOf("ex01", "EX01", MachineClass::excavator), machineOf("dt01", "DT01", MachineClass::adt)});
    serve(QList<Material>{materialOf("mat-coal", "Coal", 1)});
    signIn(kClerk, {{kSite, {"logsheet.capture", "shift.open"}}});
    auto& c = open();
    ASSERT_FALSE(c.shift());
    serve(QList<Shift>{dayShift()}, false);  // another device opened it; the server has it
    sync_->state = SyncState::idle;           // online: the first tap looks on the server first
    remote_->holdReads = true;
    const HourLine line = at(ten, "ex01", "dt01");
    auto first = c.recordLoad(line);
    // The shift reaches the sheet meanwhile (a scope read), before the
    // first tap's look is answered: the second tap finds it at once.
    c.shifts.mutate([](QList<Shift>& list) { list.append(dayShift()); });
    auto second = c.recordLoad(line);
    // The second tap has its shift at hand, but going ahead would let it take number 1 and reverse
    // the order of the taps.
    EXPECT_TRUE(added().isEmpty()) << "the second tap waits for the first";
    remote_->releaseReads();
    settle();
    remote_->holdReads = false;
    EXPECT_EQ(qrd::testing::awaitResult(first)->message, "Load 1 · DT01 · Coal");
    EXPECT_EQ(qrd::testing::awaitResult(second)->message, "Load 2 · DT01 · Coal");
    // Both rows belong to the shift the server already had, so the taps opened no second one.
    for (const auto& t : added()) EXPECT_EQ(t.shiftId, "shift-day");
    EXPECT_FALSE(c.error());
}

TEST_F(Capture, ALoadWithoutAShiftAndWithoutTheRightToOpenOneIsReported) {
    reseed({nightBefore()});
    serve(QList<Machine>{machineOf("ex01", "EX01", MachineClass::excavator), machineOf("dt01", "DT01", MachineClass::adt)});
    // There is no sign-in here, so the fixture's own rights apply; the expected message shows that
    // shift.open is not among them.
    auto& c = open();
    EXPECT_FALSE(tap(at(ten, "ex01", "dt01")));
    EXPECT_EQ(c.error(),
              "Could not record the load. A clerk or supervisor starts this shift. Starting one needs shift.open at "
              "this site.");
    // Not even the carried line is saved, so a load that fails for want of a shift leaves nothing
    // half done.
    EXPECT_TRUE(writer_->writes.isEmpty());
    EXPECT_TRUE(added().isEmpty());
}

}  // namespace
