// The diesel page's controller over fake seams: holder choice, the derived
// lists and gates, and the fill and sheet commands with their refusals.
#include <gtest/gtest.h>

#include "app/modules/diesel/diesel_fixture.h"

using namespace qrd;
using namespace qrd::diesel_test;
using qrd::testing::awaitResult;

// Each test puts rows into the fake reader, gets a controller from make(), runs a command to its
// end and compares the result, c.error(), the derived lists and the writes the fake writer
// recorded. Rows have to be in place before make(), or be followed by another load(), because the
// lists are filled by loading. Rights and the shift on the ruler can change in mid-test, and the
// next command answers to the new ones. Refusals are checked together with the absence of writes,
// since a refused command must leave nothing behind.
class DieselControllerTest : public DieselFixture {};

// ---- holder choice ----

struct HolderCase {
    // Becomes the end of the test's name, where gtest takes only letters, digits and underscores.
    const char* name;
    // nullopt leaves the preference unset, which is not the same as storing a key that names no
    // holder.
    std::optional<QString> stored;
    QString shown;
};

class DieselHolderChoice : public DieselControllerTest, public ::testing::WithParamInterface<HolderCase> {};

// The last case tells showing from storing: with tank:gone stored the page falls back to kT1, yet
// the preference still reads tank:gone afterwards. Writing the fallback back would lose the user's
// choice if the tank returned.
TEST_P(DieselHolderChoice, ShowsTheRememberedHolderOrTheFirst) {
    const HolderCase& k = GetParam();
    if (k.stored) prefs_->setString(DieselHolderPreference::keyFor(kSite), *k.stored);
    auto& c = make();
    EXPECT_EQ(c.holderKey(), k.shown);
    // A key naming no holder stays stored until the user chooses.
    EXPECT_EQ(prefs_->string(QStringLiteral("diesel.holder.site-1")), k.stored);
}

INSTANTIATE_TEST_SUITE_P(Cases, DieselHolderChoice,
                         ::testing::Values(HolderCase{"nothing_stored", std::nullopt, kT1},
                                           HolderCase{"second_tank", kT2, kT2},
                                           HolderCase{"the_bowser", QStringLiteral("machine:db1"),
                                                      QStringLiteral("machine:db1")},
                                           HolderCase{"a_tank_no_longer_there", QStringLiteral("tank:gone"), kT1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DieselControllerTest, ANewChoiceIsStoredAndAPreferenceIsNotReadWhenTurnedOff) {
    auto& c = make();
    c.selectHolder(kT2);
    EXPECT_EQ(c.holderKey(), kT2);
    EXPECT_EQ(prefs_->string(QStringLiteral("diesel.holder.site-1")), kT2);
    // With the preference turned off the stored kT2 is ignored and the first holder is shown.
    auto& fresh = make(false);
    EXPECT_EQ(fresh.holderKey(), kT1);
}

TEST_F(DieselControllerTest, ASiteWithoutHoldersHasNoHolderSheetOrFills) {
    reader_->rows.tanks.clear();
    // A machine that is not a bowser is no holder, so EX01 alone leaves the site without one.
    reader_->rows.machines = {machineOf(QStringLiteral("ex1"), QStringLiteral("EX01"))};
    auto& c = make();
    EXPECT_FALSE(c.holder());
    EXPECT_FALSE(c.holderKey());
    EXPECT_FALSE(c.sheet());
    EXPECT_TRUE(c.liveFills().isEmpty());
    EXPECT_TRUE(c.received().isEmpty());
    EXPECT_TRUE(c.voidedFills().isEmpty());
    EXPECT_TRUE(c.flags().isEmpty());
    // A sum over no fills is 0, whereas the gap and the carried reading have no value at all.
    // Callers must keep the two apart.
    EXPECT_EQ(c.issuedL(), 0);
    EXPECT_FALSE(c.gapL());
    EXPECT_FALSE(c.carriedOpen());
    EXPECT_FALSE(c.expectedBeforeSource());
    EXPECT_FALSE(run(c.saveFill(issue(QStringLiteral("ex1"), std::nullopt, std::nullopt, 100, L(5, 9)))));
    EXPECT_EQ(c.error(), QStringLiteral("Not saved. The site or the tank has not loaded yet."));
    EXPECT_TRUE(writer_->writes.isEmpty());
}

// ---- loading ----

TEST_F(DieselControllerTest, LoadReadsTheMirrorThenTheServerAndAFailedLocalReadSaysSo) {
    // make() has already loaded once, which is why each refresh count stands at one before the
    // test calls load() itself.
    auto& c = make();
    EXPECT_FALSE(c.loading());
    EXPECT_FALSE(c.refreshing());
    EXPECT_EQ(reader_->sharedRefreshes, 1);
    EXPECT_EQ(reader_->siteRefreshes, QStringList{kSite});
    EXPECT_EQ(c.tanks->size(), 2);

    reader_->failRefresh = true;
    awaitResult(c.load().then([] { return true; }));
    // Only the server half failed. The mirror was read before it, so the page has its rows and no
    // error is shown.
    EXPECT_FALSE(c.error()) << "a failed server read leaves the page on the mirror";
    EXPECT_FALSE(c.refreshing());

    // failRefresh is still set here, so the message asserted below has to come from the local
    // read.
    reader_->failLocal = true;
    awaitResult(c.load().then([] { return true; }));
    EXPECT_EQ(c.error(), QStringLiteral("Could not read diesel on this device. Try again."));
    EXPECT_EQ(c.tanks->size(), 2) << "the lists keep what they held";
    EXPECT_FALSE(c.loading());
}

TEST_F(DieselControllerTest, AFailedQueueReadKeepsTheQueuedMarks) {
    reader_->queuedMovements = {QStringLiteral("m1")};
    auto& c = make();
    EXPECT_TRUE(c.isQueued(QStringLiteral("m1")));
    reader_->failQueue = true;
    // The reader's set is emptied as well as failing, so a mark that is still there can only be
    // the controller's earlier copy.
    reader_->queuedMovements.clear();
    awaitResult(c.load().then([] { return true; }));
    EXPECT_TRUE(c.isQueued(QStringLiteral("m1")));
    EXPECT_FALSE(c.error());
}

// ---- derived lists ----

TEST_F(DieselControllerTest, WorkTypesWithoutMovementsAreExactlyTheFour) {
    // The literal list fixes the order as well as the names, with no movements to add further
    // types.
    auto& c = make();
    EXPECT_EQ(c.workTypes(), (QStringList{"Operation", "Drilling", "Dosing", "Supervisor"}));
    EXPECT_TRUE(c.suppliers().isEmpty());
}

// Names are compared without case or outer spaces, and blank ones are dropped. Index i is also the
// minute of the fill, so the list runs from oldest to newest: the blank at 10 is skipped, Ivy at 9
// leads, and Ben at 2 is the eighth. Ann, who would be ninth, falls to the limit.
TEST_F(DieselControllerTest, DriversForGivesAtMostEightNamesNewestFirstOnceEach) {
    const DieselSheet s = sheetOf(QStringLiteral("shift-old"), QStringLiteral("tank-1"));
    const QStringList names{"Ann", "  ann ", "Ben", "Cat", "Dan", "Eve", "Fay", "Gus", "Hal", "Ivy", "  "};
    QList<DieselMovement> list;
    for (int i = 0; i < names.size(); ++i) {
        DieselMovement m = fillOf(QStringLiteral("m%1").arg(i), s, QStringLiteral("ex1"), std::nullopt, std::nullopt, 10,
                                  at(4, 6, i));
        m.driverName = names[i];
        list << m;
    }
    // Zed filled another machine, so he is missing from ex1's list. At 07:00 he is newer than the
    // rest and leads the list of all drivers.
    DieselMovement other = fillOf(QStringLiteral("x"), s, QStringLiteral("ex2"), std::nullopt, std::nullopt, 10, at(4, 7));
    other.driverName = QStringLiteral("Zed");
    list << other;
    reader_->rows.sheets = {s};
    reader_->rows.movements = list;
    auto& c = make();
    EXPECT_EQ(c.driversFor(QStringLiteral("ex1")),
              (QStringList{"Ivy", "Hal", "Gus", "Fay", "Eve", "Dan", "Cat", "Ben"}));
    EXPECT_EQ(c.allDrivers().size(), 10) << "Zed and the nine distinct names, no limit";
    EXPECT_EQ(c.allDrivers().first(), QStringLiteral("Zed"));
}

TEST_F(DieselControllerTest, FillTargetsPutMachinesFilledOnThisSheetFirstAndLeaveBowsersOut) {
    auto& c = make();
    // With no fills on the sheet the machines stand in fleet order, and DB1 is absent because a
    // bowser is itself a holder.
    EXPECT_EQ(fleetOf(c.fillTargets()), (QStringList{"EX01", "EX02"}));
    ASSERT_TRUE(run(c.saveFill(issue(QStringLiteral("ex2"), std::nullopt, std::nullopt, 100, L(5, 9)))));
    EXPECT_EQ(fleetOf(c.fillTargets()), (QStringList{"EX02", "EX01"}));
    // The order depends on the sheet of the chosen holder, so EX02's fill from the tank does not
    // move it up here.
    c.selectHolder(QStringLiteral("machine:db1"));
    EXPECT_EQ(fleetOf(c.fillTargets()), (QStringList{"EX01", "EX02"})) << "the bowser's sheet has no fills yet";
}

struct ExpectedCase {
    const char* name;
    bool previousSheet;         // a sheet of the night before, pump close 900
    bool previousWithoutClose;  // ... without a close: its last fill's after-meter (880)
    bool currentFills;          // this shift: fills 1000 -> 1100 (08:00), 1100 -> 1180 (09:15)
    bool refileSecond;          // expected for refiling the second fill
    std::optional<double> expected;
    std::optional<QString> source;
    std::optional<double> carried;
};

class DieselExpectedBefore : public DieselControllerTest, public ::testing::WithParamInterface<ExpectedCase> {};

// The expected reading is looked for in order: the after-meter of the last live fill on this
// sheet, then the close of the sheet before, then that sheet's last after-meter. Without any of
// these there is no expectation, and nothing is made up for a first sheet.
TEST_P(DieselExpectedBefore, ComesFromTheSheetOrIsCarried) {
    const ExpectedCase& k = GetParam();
    if (k.previousSheet) {
        DieselSheet prev = sheetOf(QStringLiteral("shift-prev"), QStringLiteral("tank-1"));
        // The close of 900 lies above the last after-meter of 880, so the result shows which of
        // the two was carried. The 20 L between them is what makes the cases differ.
        if (!k.previousWithoutClose) prev.pumpClose = 900;
        reader_->rows.sheets << prev;
        reader_->rows.movements << fillOf(QStringLiteral("p1"), prev, QStringLiteral("ex1"), 800, 880, 80, at(4, 20));
    }
    if (k.currentFills) {
        DieselSheet cur = sheetOf(QStringLiteral("shift-now"), QStringLiteral("tank-1"));
        // The open of 1000 differs from both 1180 and 900, so neither expectation can be met by
        // taking the open reading by mistake.
        cur.pumpOpen = 1000;
        reader_->rows.sheets << cur;
        reader_->rows.movements << fillOf(QStringLiteral("c1"), cur, QStringLiteral("ex1"), 1000, 1100, 100, at(5, 8))
                                << fillOf(QStringLiteral("c2"), cur, QStringLiteral("ex2"), 1100, 1180, 80, at(5, 9, 15));
    }
    auto& c = make();
    std::optional<DieselMovement> replaces;
    // The fill being replaced must not count as its own predecessor. Without c2 the last
    // after-meter is c1's 1100, which is where the refiled fill has to start again.
    if (k.refileSecond) replaces = c.liveFills().at(1);
    EXPECT_EQ(c.expectedBeforeFor(replaces), k.expected);
    EXPECT_EQ(c.expectedBeforeSource(), k.source);
    // The carried reading looks only at the earlier sheet. It stays 900 in from_the_last_fill,
    // although this shift has its own open and fills.
    EXPECT_EQ(c.carriedOpen(), k.carried);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DieselExpectedBefore,
    ::testing::Values(
        ExpectedCase{"first_sheet_ever", false, false, false, false, std::nullopt, std::nullopt, std::nullopt},
        ExpectedCase{"carried_from_the_close", true, false, false, false, 900, QStringLiteral("Carried from Night"), 900},
        ExpectedCase{"carried_from_the_last_fill", true, true, false, false, 880, QStringLiteral("Carried from Night"),
                     880},
        ExpectedCase{"from_the_last_fill", true, false, true, false, 1180, QStringLiteral("From the last fill, 09:15"),
                     900},
        ExpectedCase{"refiling_the_second", false, false, true, true, 1100,
                     QStringLiteral("From the last fill, 09:15"), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- gates ----

struct PeriodCase {
    const char* name;
    // Given as a start, from which the test also derives the time of the fill.
    QDateTime shown;  // start of the shift on the ruler
    bool accepted;
};

class DieselPeriod : public DieselControllerTest, public ::testing::WithParamInterface<PeriodCase> {};

// Each case files in the shift shown on the ruler. One shift back is still open for late entries,
// and the one before that is closed, with the same text from the command and from periodRefusal().
TEST_P(DieselPeriod, FilesOnTheCurrentAndThePreviousShiftOnly) {
    const PeriodCase& k = GetParam();
    auto& c = make();
    showShift(k.shown);
    // One hour into the shown shift, so the fill is never refused for lying outside its shift and
    // the period alone decides.
    const QDateTime when = k.shown.addSecs(3600);
    EXPECT_EQ(run(c.saveFill(issue(QStringLiteral("ex1"), std::nullopt, std::nullopt, 100, when))), k.accepted);
    if (k.accepted) {
        EXPECT_FALSE(c.periodRefusal());
        EXPECT_EQ(c.liveFills().size(), 1);
        // The fill carries no meter, so there is no pump reading to store and two writes are
        // enough.
        EXPECT_EQ(writer_->writes.size(), 2) << "the sheet, then the fill";
    } else {
        EXPECT_EQ(c.error(), DieselController::kClosedShift);
        EXPECT_EQ(c.periodRefusal(), DieselController::kClosedShift);
        EXPECT_TRUE(writer_->writes.isEmpty());
        // The refusal comes before the sheet is made, so no empty sheet is left for a closed
        // shift.
        EXPECT_TRUE(c.sheets->isEmpty());
    }
}

// With the running shift starting on the 5th at 06:00, the 12-hour shifts before it start on the
// 4th at 18:00 and on the 4th at 06:00.
INSTANTIATE_TEST_SUITE_P(Cases, DieselPeriod,
                         ::testing::Values(PeriodCase{"current", L(5, 6), true},
                                           PeriodCase{"previous", L(4, 18), true},
                                           PeriodCase{"two_back", L(4, 6), false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DieselControllerTest, FilingWithoutCaptureRightsOrAShiftNobodyStartedIsRefused) {
    auto& c = make();
    // The rights are taken away after loading, so the check has to read them when the command runs
    // and not when the page opened.
    grant({});
    EXPECT_FALSE(run(c.saveFill(issue(QStringLiteral("ex1"), std::nullopt, std::nullopt, 100, L(5, 9)))));
    EXPECT_EQ(c.error(), QStringLiteral("Not saved. Filing diesel needs capture rights at NPIT."));

    grant({QStringLiteral("logsheet.capture")});
    // Only the earlier shift is left in the mirror. The controller sees this after the next
    // load(), and without a shift row there is no shift id to file under.
    reader_->rows.shifts = {prev_shift_};
    awaitResult(c.load().then([] { return true; }));
    EXPECT_FALSE(run(c.saveFill(issue(QStringLiteral("ex1"), std::nullopt, std::nullopt, 100, L(5, 9)))));
    EXPECT_EQ(c.error(), QStringLiteral("Nobody has started that shift yet. A clerk or supervisor starts it; starting a "
                                        "shift needs shift.open at this site."));
    EXPECT_TRUE(writer_->writes.isEmpty());
}

TEST_F(DieselControllerTest, ABlockingEntryIssueStopsTheSave) {
    auto& c = make();
    // An after-meter of 90 under a before-meter of 100 would mean a pump running backwards.
    EXPECT_FALSE(run(c.saveFill(issue(QStringLiteral("ex1"), 100, 90, 10, L(5, 9)))));
    EXPECT_EQ(c.error(), QStringLiteral("Not saved. The after-meter must be above the before-meter."));
    // 19:00 is an hour past the end of the day shift. Neither refused draft may leave a sheet
    // behind, as the empty list of writes shows.
    EXPECT_FALSE(run(c.saveFill(issue(QStringLiteral("ex1"), std::nullopt, std::nullopt, 100, L(5, 19)))));
    EXPECT_EQ(c.error(), QStringLiteral("Not saved. That time is outside the shift (06:00 to 18:00)."));
    EXPECT_TRUE(writer_->writes.isEmpty());
}

// ---- fill commands ----

TEST_F(DieselControllerTest, ATanksFirstFillMakesTheSheetWithTheNameBasedIdAndTheSecondReusesIt) {
    auto& c = make();
    ASSERT_TRUE(run(c.saveFill(issue(QStringLiteral("ex1"), std::nullopt, std::nullopt, 100, L(5, 9)))));
    // The id is a version 5 UUID of the shift id and the holder key joined by a bar. The same
    // input gives the same id anywhere, so two devices that each make the sheet offline arrive at
    // one row, not two. Changing this text would part new sheets from those already stored.
    const QString id = uuid::uuidV5(QStringLiteral("shift-now|tank:tank-1"));
    ASSERT_EQ(writer_->sheets().size(), 1);
    EXPECT_EQ(writer_->sheets()[0].id, id);
    EXPECT_EQ(writer_->sheets()[0].tankId, QStringLiteral("tank-1"));
    EXPECT_EQ(writer_->sheets()[0].capturedBy, QStringLiteral("clerk"));
    ASSERT_TRUE(run(c.saveFill(issue(QStringLiteral("ex2"), std::nullopt, std::nullopt, 50, L(5, 10)))));
    EXPECT_EQ(writer_->sheets().size(), 1) << "the second fill reuses the sheet";
    ASSERT_EQ(writer_->movements().size(), 2);
    for (const auto& m : writer_->movements()) {
        // A movement names both its sheet and its shift, and the two must agree with the sheet the
        // fill was filed on.
        EXPECT_EQ(m.sheetId, id);
        EXPECT_EQ(m.shiftId, QStringLiteral("shift-now"));
    }
    EXPECT_EQ(c.sheet()->id, id);
    EXPECT_EQ(idsOf(c.liveFills()), idsOf(writer_->movements()));
}

TEST_F(DieselControllerTest, AFillIsBuiltFromTheDraftByItsKind) {
    auto& c = make();
    DieselFillDraft d = issue(QStringLiteral("ex1"), 1000, 1100, 100, L(5, 9));
    // Text is trimmed before it is stored, and text that is blank after trimming becomes no value:
    // the driver ends as Sipho and the work type as nothing.
    d.driverName = QStringLiteral("  Sipho ");
    d.workType = QStringLiteral("  ");
    d.machineReading = 5400;
    ASSERT_TRUE(run(c.saveFill(d)));
    DieselFillDraft del = delivery(5000, L(5, 9, 30));
    // A delivery goes into the tank, so the machine and the before-meter set here belong to an
    // issue. They must not reach the stored movement even when the form still holds them.
    del.machineId = QStringLiteral("ex1");
    del.meterBefore = 1100;
    ASSERT_TRUE(run(c.saveFill(del)));
    const auto moves = writer_->movements();
    ASSERT_EQ(moves.size(), 2);
    EXPECT_EQ(moves[0].driverName, QStringLiteral("Sipho"));
    EXPECT_FALSE(moves[0].workType);
    EXPECT_EQ(moves[0].machineReading, 5400);
    EXPECT_EQ(moves[0].issuedAt, at(5, 9));
    EXPECT_EQ(moves[1].supplier, QStringLiteral("Engen"));
    EXPECT_FALSE(moves[1].toMachineId);
    EXPECT_FALSE(moves[1].meterBefore);
}

struct SeedCase {
    const char* name;
    // The drafts are built when the cases are registered, before any fixture exists, so they can
    // only use free helpers such as issue, delivery and L.
    DieselFillDraft draft;
    bool signedSheet;
    bool presetOpen;
    // The reading the sheet holds after the save, whether it was seeded by the fill or there
    // before.
    std::optional<double> pumpOpen;
};

class DieselPumpSeed : public DieselControllerTest, public ::testing::WithParamInterface<SeedCase> {};

// A missing pump open is taken from the before-meter of a metered issue, here 1000. A delivery or
// an unmetered issue has no reading to give. A signed header and an open that is already set are
// left alone, but the fill itself is saved in each case.
TEST_P(DieselPumpSeed, TheFirstMeteredIssueOpensThePump) {
    const SeedCase& k = GetParam();
    DieselSheet s = sheetOf(QStringLiteral("shift-now"), QStringLiteral("tank-1"));
    if (k.presetOpen) s.pumpOpen = 990;
    if (k.signedSheet) {
        s.signedAt = at(5, 7);
        s.signedBy = QStringLiteral("boss");
    }
    reader_->rows.sheets = {s};
    auto& c = make();
    ASSERT_TRUE(run(c.saveFill(k.draft)));
    EXPECT_EQ(c.sheet()->pumpOpen, k.pumpOpen);
    // Only metered_issue writes the sheet. In open_already_set the sheet has an open of 990 as
    // well, but it was there before, so no sheet write is expected.
    EXPECT_EQ(writer_->sheets().size(), k.pumpOpen && !k.presetOpen ? 1 : 0);
    // The movement goes last, after any change to its sheet.
    EXPECT_EQ(writer_->writes.last().kind, QStringLiteral("movement"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DieselPumpSeed,
    ::testing::Values(SeedCase{"metered_issue", issue("ex1", 1000, 1100, 100, L(5, 9)), false, false, 1000},
                      SeedCase{"unmetered_issue", issue("ex1", std::nullopt, std::nullopt, 100, L(5, 9)), false, false,
                               std::nullopt},
                      SeedCase{"delivery", delivery(5000, L(5, 9)), false, false, std::nullopt},
                      SeedCase{"signed_sheet", issue("ex1", 1000, 1100, 100, L(5, 9)), true, false, std::nullopt},
                      SeedCase{"open_already_set", issue("ex1", 1000, 1100, 100, L(5, 9)), false, true, 990}),
    [](const auto& info) { return std::string(info.param.name); });

// The new fill is written before the old one is voided. If the second step fails, two fills count
// and the user can see it; the other order could lose the litres altogether.
TEST_F(DieselControllerTest, ARefileWritesTheNewFillThenVoidsTheOld) {
    auto& c = make();
    ASSERT_TRUE(run(c.saveFill(issue(QStringLiteral("ex1"), 1000, 1100, 100, L(5, 9)))));
    const DieselMovement old = c.liveFills().first();
    ASSERT_TRUE(run(c.saveFill(issue(QStringLiteral("ex1"), 1000, 1090, 90, L(5, 9)), QStringLiteral(" wrong litres "),
                               old)));
    const auto moves = writer_->movements();
    // The writer records each write, not each row: the first fill, its replacement, then the first
    // fill again with an end date.
    ASSERT_EQ(moves.size(), 3);
    EXPECT_EQ(moves[1].litres, 90);
    EXPECT_FALSE(moves[1].endDate);
    EXPECT_EQ(moves[2].id, old.id);
    EXPECT_EQ(moves[2].endReason, QStringLiteral("Filed again: wrong litres"));
    // The old fill ends at the instant the new one was captured, so the two can be matched by time
    // as well as by reason.
    EXPECT_EQ(moves[2].endDate, moves[1].capturedAt);
    EXPECT_EQ(idsOf(c.liveFills()), QStringList{moves[1].id});
    EXPECT_EQ(idsOf(c.voidedFills()), QStringList{old.id});

    // A blank reason gives the prefix alone.
    const DieselMovement second = c.liveFills().first();
    ASSERT_TRUE(run(c.saveFill(issue(QStringLiteral("ex1"), 1000, 1080, 80, L(5, 9)), QStringLiteral("  "), second)));
    EXPECT_EQ(writer_->movements().last().endReason, QStringLiteral("Filed again: "));
}

TEST_F(DieselControllerTest, ARefileWhoseVoidFailsKeepsTheNewFillAndSaysTheOldStillCounts) {
    auto& c = make();
    ASSERT_TRUE(run(c.saveFill(issue(QStringLiteral("ex1"), 1000, 1100, 100, L(5, 9)))));
    const DieselMovement old = c.liveFills().first();
    // Only a void writes a movement with an end date, so the replacement passes and just the
    // second step of the refile fails.
    writer_->fails = [](const fakes::FakeDieselWriter::Write& w) { return w.movement && w.movement->endDate; };
    // The command reports success because the new fill is stored. A caller that looks only at the
    // result would miss the error, which tells the user that one step is left to do.
    EXPECT_TRUE(run(c.saveFill(issue(QStringLiteral("ex1"), 1000, 1090, 90, L(5, 9)), QStringLiteral("typo"), old)));
    EXPECT_EQ(c.error(), QStringLiteral("The new fill is saved, but the old one could not be voided and still counts. "
                                        "Void the old fill from its row."));
    EXPECT_EQ(c.liveFills().size(), 2);
}

TEST_F(DieselControllerTest, AFailingWriterLeavesTheListsAndSaysWhat) {
    auto& c = make();
    // The first write, the one that makes the sheet, already fails here, so neither list may show
    // a row that was not stored.
    writer_->fails = [](const fakes::FakeDieselWriter::Write&) { return true; };
    EXPECT_FALSE(run(c.saveFill(issue(QStringLiteral("ex1"), 1000, 1100, 100, L(5, 9)))));
    EXPECT_EQ(c.error(), QStringLiteral("Could not save the fill. Nothing was filed; try again."));
    EXPECT_TRUE(c.sheets->isEmpty());
    EXPECT_TRUE(c.movements->isEmpty());

    writer_->fails = {};
    ASSERT_TRUE(run(c.saveFill(issue(QStringLiteral("ex1"), 1000, 1100, 100, L(5, 9)))));
    const DieselMovement fill = c.liveFills().first();
    // A copy taken before the failing edit, so that the whole sheet can be compared afterwards and
    // not just the pump close.
    const DieselSheet sheet = *c.sheet();
    writer_->fails = [](const fakes::FakeDieselWriter::Write&) { return true; };
    EXPECT_FALSE(run(c.voidFill(fill, QStringLiteral("double entry"))));
    EXPECT_EQ(c.error(), QStringLiteral("Could not void the fill. It still counts; try again."));
    EXPECT_EQ(idsOf(c.liveFills()), QStringList{fill.id});
    EXPECT_FALSE(run(c.setPumpClose(1500)));
    EXPECT_EQ(c.error(), QStringLiteral("Could not save the sheet. Try again."));
    EXPECT_EQ(*c.sheet(), sheet);
}

// A writer that throws instead of giving a future fails the command the
// same way, and the next command still gets its turn.
TEST_F(DieselControllerTest, AWriterThatThrowsAtOnceFailsTheCommandAndHandsTheTurnOn) {
    using Write = fakes::FakeDieselWriter::Write;
    struct Case {
        const char* name;
        // Picks the write that throws, and so how far the save gets before it breaks off.
        std::function<bool(const Write&)> throws;
    };
    const QList<Case> cases{
        {"sheet", [](const Write& w) { return w.kind == QLatin1String("sheet"); }},
        {"pump_seed", [](const Write& w) { return w.sheet && w.sheet->pumpOpen; }},
        {"movement", [](const Write& w) { return w.kind == QLatin1String("movement"); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        writer_->writes.clear();
        // The last round's predicate is cleared before make(), and the new one is set only after
        // the controller has loaded.
        writer_->throwsAtOnce = {};
        // A fresh controller starts each round without a sheet, so the whole path from making the
        // sheet to the movement is run again.
        auto& c = make();
        writer_->throwsAtOnce = k.throws;
        EXPECT_FALSE(run(c.saveFill(issue(QStringLiteral("ex1"), 1000, 1100, 100, L(5, 9)))));
        EXPECT_EQ(c.error(), QStringLiteral("Could not save the fill. Nothing was filed; try again."));
        // Only the movements are checked, since in the movement case the sheet was written before
        // the throw.
        EXPECT_TRUE(c.movements->isEmpty());
        writer_->throwsAtOnce = {};
        // The retry is the real proof that the turn was handed on. A command that kept its place
        // in the queue after the throw would leave this one waiting.
        EXPECT_TRUE(run(c.saveFill(issue(QStringLiteral("ex1"), 1000, 1100, 100, L(5, 9)))));
        EXPECT_EQ(c.liveFills().size(), 1);
    }

    auto& c = make();
    ASSERT_TRUE(run(c.saveFill(issue(QStringLiteral("ex1"), 1000, 1100, 100, L(5, 9)))));
    const DieselMovement fill = c.liveFills().first();
    writer_->throwsAtOnce = [](const Write&) { return true; };
    EXPECT_FALSE(run(c.voidFill(fill, QStringLiteral("double entry"))));
    EXPECT_EQ(c.error(), QStringLiteral("Could not void the fill. It still counts; try again."));
    EXPECT_FALSE(run(c.setPumpClose(1500)));
    EXPECT_EQ(c.error(), QStringLiteral("Could not save the sheet. Try again."));
    writer_->throwsAtOnce = {};
    // After two commands in a row that threw, the same edit goes through, so neither of them
    // blocks the sheet.
    EXPECT_TRUE(run(c.setPumpClose(1500)));
}

TEST_F(DieselControllerTest, AQueuedFillShowsAtOnceMarkedAsWaiting) {
    auto& c = make();
    // The repository answers a write the queue kept as written; the reader
    // then lists its id as queued.
    writer_->fails = {};
    ASSERT_TRUE(run(c.saveFill(issue(QStringLiteral("ex1"), std::nullopt, std::nullopt, 100, L(5, 9)))));
    const QString id = c.liveFills().first().id;
    // The mark comes from the reader's list and not from the write itself, so a fill is unmarked
    // until that list names it.
    EXPECT_FALSE(c.isQueued(id));
    reader_->queuedMovements = {id};
    // Filing another fill makes the controller read the queue again, which is how the first fill
    // gets its mark without a load().
    ASSERT_TRUE(run(c.saveFill(issue(QStringLiteral("ex2"), std::nullopt, std::nullopt, 50, L(5, 9)))));
    EXPECT_TRUE(c.isQueued(id));
    EXPECT_EQ(c.liveFills().size(), 2);
}

TEST_F(DieselControllerTest, VoidingNeedsAReasonARecentShiftAndCaptureRights) {
    auto& c = make();
    ASSERT_TRUE(run(c.saveFill(issue(QStringLiteral("ex1"), std::nullopt, std::nullopt, 100, L(5, 9)))));
    const DieselMovement fill = c.liveFills().first();
    // Taken after the first fill, so the two refused voids can be shown to have written nothing.
    const int before = int(writer_->writes.size());
    // The blank reason is refused while the user still has capture rights, so it is the reason
    // alone that stops it.
    EXPECT_FALSE(run(c.voidFill(fill, QStringLiteral("   "))));
    EXPECT_EQ(c.error(), QStringLiteral("Say why the fill is voided."));
    grant({});
    EXPECT_FALSE(run(c.voidFill(fill, QStringLiteral("double entry"))));
    EXPECT_EQ(c.error(), QStringLiteral("Not voided. That needs capture rights at NPIT."));
    EXPECT_EQ(writer_->writes.size(), before);
    grant({QStringLiteral("logsheet.capture")});
    ASSERT_TRUE(run(c.voidFill(fill, QStringLiteral(" double entry "))));
    EXPECT_FALSE(c.error());
    EXPECT_EQ(writer_->movements().last().endReason, QStringLiteral("double entry"));
    // The end date is the fixture's pinned time in UTC, which allows an exact comparison.
    EXPECT_EQ(writer_->movements().last().endDate, *Instant::fromQDateTime(now_.toUTC()));
    EXPECT_TRUE(c.liveFills().isEmpty()) << "the bump shows the void at once";
    EXPECT_EQ(idsOf(c.voidedFills()), QStringList{fill.id});
}

// ---- header and sign-off ----

TEST_F(DieselControllerTest, HeaderInputIsCheckedBeforeAnythingIsWritten) {
    DieselSheet s = sheetOf(QStringLiteral("shift-now"), QStringLiteral("tank-1"));
    s.pumpOpen = 1000;
    s.refNo = QStringLiteral("R-7");
    reader_->rows.sheets = {s};
    auto& c = make();
    struct Step {
        // Held as a function so that each command starts only at its own step; the futures would
        // otherwise run together and share one error.
        std::function<QFuture<bool>()> command;
        bool ok;
        std::optional<QString> error;
    };
    const QList<Step> steps{
        {[&] { return c.setPumpOpen(-1); }, false, QStringLiteral("A meter cannot be negative.")},
        {[&] { return c.setPumpClose(-0.5); }, false, QStringLiteral("A meter cannot be negative.")},
        {[&] { return c.setDip(L(5, 9), -3); }, false, QStringLiteral("A dip cannot be negative.")},
        {[&] { return c.setPumpClose(999.9); }, false, QStringLiteral("Close must be at or above the open reading (1,000).")},
        {[&] { return c.setRefNo(QString(41, QLatin1Char('x'))); }, false,
         QStringLiteral("The paper reference is longer than 40 characters.")},
        {[&] { return c.setRefNo(QStringLiteral("  R-7 ")); }, true, std::nullopt},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(run(step.command()), step.ok);
        EXPECT_EQ(c.error(), step.error);
        // Cleared by hand so that no step can pass on the message of the one before it.
        c.error = std::nullopt;
    }
    // The last step returned true, yet nothing is written: trimmed, its text is the R-7 the sheet
    // already has, and an unchanged reference needs no write.
    EXPECT_TRUE(writer_->writes.isEmpty());

    ASSERT_TRUE(run(c.setPumpClose(1000))) << "equal readings are allowed";
    // The same rule seen from the other side: with the close at 1000, an open of 1000.5 would make
    // the pump run backwards.
    EXPECT_FALSE(run(c.setPumpOpen(1000.5)));
    EXPECT_EQ(c.error(), QStringLiteral("Open must be at or below the close reading (1,000)."));
    // 40 characters is the longest reference accepted, and the refused one above has 41.
    ASSERT_TRUE(run(c.setRefNo(QString(40, QLatin1Char('y')))));
    EXPECT_EQ(c.sheet()->refNo, QString(40, QLatin1Char('y')));
    ASSERT_TRUE(run(c.setRefNo(QStringLiteral("   "))));
    EXPECT_FALSE(c.sheet()->refNo) << "an empty text clears the reference";
    ASSERT_TRUE(run(c.setDip(L(5, 9, 30), 12000)));
    EXPECT_EQ(c.sheet()->dipL, 12000);
    EXPECT_EQ(c.sheet()->dipAt, at(5, 9, 30));
    // Close, reference, cleared reference and dip make four writes. The refused open adds none.
    EXPECT_EQ(writer_->sheets().size(), 4);
}

// Changing a sheet and making one are separate rights. An approver may correct a sheet that
// exists, even in a closed shift, but making one counts as filing: it needs capture rights and an
// open period.
TEST_F(DieselControllerTest, AnApproverWithoutCaptureChangesAnOlderSheetsPumpsButCannotMakeOne) {
    DieselSheet old = sheetOf(QStringLiteral("shift-old"), QStringLiteral("tank-1"));
    old.pumpOpen = 500;
    reader_->rows.sheets = {old};
    grant({QStringLiteral("logsheet.approve")});
    auto& c = make();
    // Two shifts back, so the period is closed for filing while the old sheet's header can still
    // be changed.
    showShift(L(4, 6));
    ASSERT_TRUE(c.periodRefusal());
    EXPECT_TRUE(c.headerWritable());
    ASSERT_TRUE(run(c.setPumpClose(700)));
    EXPECT_EQ(c.sheet()->pumpClose, 700);

    // The second tank has no sheet in this shift, so the same edit would have to make one and
    // meets the closed period.
    c.selectHolder(kT2);
    EXPECT_FALSE(c.headerWritable());
    EXPECT_FALSE(run(c.setPumpClose(700)));
    EXPECT_EQ(c.error(), DieselController::kClosedShift);
    // Back on the running shift the period is no longer in the way, and what remains is the
    // missing right to file.
    showShift(L(5, 6));
    EXPECT_FALSE(run(c.setPumpOpen(100)));
    EXPECT_EQ(c.error(), QStringLiteral("Not saved. Filing diesel needs capture rights at NPIT."));
    EXPECT_EQ(writer_->sheets().size(), 1);

    grant({});
    EXPECT_FALSE(run(c.setPumpOpen(100)));
    // With neither right the edit is refused in general terms, before the question of making a
    // sheet comes up. The wording therefore differs from the refusal an approver gets above.
    EXPECT_EQ(c.error(), QStringLiteral("Not saved. That needs capture rights at NPIT."));
}

TEST_F(DieselControllerTest, ASignedHeaderIsLocked) {
    DieselSheet s = sheetOf(QStringLiteral("shift-now"), QStringLiteral("tank-1"));
    // signedAt alone locks the header, even with no signer's name on the sheet.
    s.signedAt = at(5, 8);
    reader_->rows.sheets = {s};
    auto& c = make();
    EXPECT_TRUE(c.headerLocked());
    // The dip is valid in time and amount, so only the signature can be the reason for the
    // refusal.
    EXPECT_FALSE(run(c.setDip(L(5, 9), 100)));
    EXPECT_EQ(c.error(), QStringLiteral("Signed. The header is locked."));
    EXPECT_TRUE(writer_->writes.isEmpty());
}

TEST_F(DieselControllerTest, SignRefusesInOrderThenNeedsANoteWhileChecksAreOpen) {
    grant({QStringLiteral("logsheet.capture")});
    auto& c = make();
    struct Step {
        // Removes the cause of the previous refusal, so the steps build on each other and cannot
        // be reordered. Each one uncovers the next check: right, open, close, dip, note.
        std::function<void()> before;
        QString error;
    };
    const QList<Step> steps{
        {[] {}, QStringLiteral("Signing needs logsheet.approve.")},
        {[&] { grant({QStringLiteral("logsheet.capture"), QStringLiteral("logsheet.approve")}); },
         QStringLiteral("Enter the pump open first.")},
        {[&] { ASSERT_TRUE(run(c.setPumpOpen(1000))); }, QStringLiteral("Enter the pump close first.")},
        {[&] { ASSERT_TRUE(run(c.setPumpClose(1300))); }, QStringLiteral("Enter a dip first.")},
        // The pump moved 300 L and nothing is filed: a check is open.
        {[&] { ASSERT_TRUE(run(c.setDip(L(5, 9), 15000))); },
         QStringLiteral("Not signed. Say what you found: checks are open or a fill was not accepted.")},
    };
    for (const auto& step : steps) {
        step.before();
        // The note is blank each time, which matters only once the other checks pass; there it
        // counts as no note.
        EXPECT_FALSE(run(c.sign(QStringLiteral("  "))));
        EXPECT_EQ(c.error(), step.error);
    }
    ASSERT_FALSE(c.flags().isEmpty());
    const int writes = int(writer_->writes.size());
    ASSERT_TRUE(run(c.sign(QStringLiteral(" Pump reset at 10:00 "))));
    // Signature and note go out in a single write, so a sheet cannot end up signed without the
    // note that explains it.
    EXPECT_EQ(writer_->writes.size(), writes + 1);
    EXPECT_EQ(c.sheet()->signedBy, QStringLiteral("clerk"));
    EXPECT_EQ(c.sheet()->notes, QStringLiteral("Pump reset at 10:00"));
    // Signing again succeeds without a note and without a write, so a second tap neither fails nor
    // changes the stored signature.
    EXPECT_TRUE(run(c.sign(QString()))) << "an already signed sheet is signed";
    EXPECT_EQ(writer_->writes.size(), writes + 1);
}

TEST_F(DieselControllerTest, SigningACleanSheetNeedsNoNoteAndAppendsOneOnANewLine) {
    DieselSheet s = sheetOf(QStringLiteral("shift-now"), QStringLiteral("tank-1"));
    s.pumpOpen = 1000;
    s.pumpClose = 1100;
    s.dipL = 15000;
    s.dipAt = at(5, 9);
    s.notes = QStringLiteral("Filter changed");
    reader_->rows.sheets = {s};
    // The fill of 100 L matches the pump's move from 1000 to 1100 and starts at the open, so no
    // check is raised.
    reader_->rows.movements = {fillOf(QStringLiteral("f1"), s, QStringLiteral("ex1"), 1000, 1100, 100, at(5, 8))};
    grant({QStringLiteral("logsheet.capture"), QStringLiteral("logsheet.approve")});
    auto& c = make();
    ASSERT_TRUE(c.flags().isEmpty());
    ASSERT_TRUE(run(c.sign(QStringLiteral("All good"))));
    EXPECT_EQ(c.sheet()->notes, QStringLiteral("Filter changed\nAll good"));
    // No note and a blank note count alike, so the added text starts no empty first line. A blank
    // addition leaves the old text as it was.
    EXPECT_EQ(DieselController::appendNote(std::nullopt, QStringLiteral(" x ")), QStringLiteral("x"));
    EXPECT_EQ(DieselController::appendNote(QStringLiteral("  "), QStringLiteral("x")), QStringLiteral("x"));
    EXPECT_EQ(DieselController::appendNote(QStringLiteral("a"), QStringLiteral(" ")), QStringLiteral("a"));
}

TEST_F(DieselControllerTest, HeaderEditsOfOneSheetRunInTurnOnTheNewestCopy) {
    DieselSheet s = sheetOf(QStringLiteral("shift-now"), QStringLiteral("tank-1"));
    s.pumpOpen = 1000;
    reader_->rows.sheets = {s};
    auto& c = make();
    // Held writes stay unanswered until release(), which gives the test time to start a second
    // edit while the first is under way.
    writer_->hold = true;
    auto close = c.setPumpClose(1300);
    auto dip = c.setDip(L(5, 9), 15000);  // typed before the close's answer
    ASSERT_EQ(writer_->heldCount(), 1u) << "the dip waits for the close";
    writer_->release();
    // The dip's write starts some time after the close is answered, so the test waits for it
    // before releasing again. A release() at once could find nothing held.
    ASSERT_TRUE(test::waitFor([&] { return writer_->heldCount() == 1u; }, 2000));
    writer_->release();
    EXPECT_TRUE(awaitResult(close));
    EXPECT_TRUE(awaitResult(dip));
    const auto written = writer_->sheets();
    ASSERT_EQ(written.size(), 2);
    // Each write carries the whole sheet. A dip built on the copy from before the close would have
    // sent the sheet without its 1300 and undone it.
    EXPECT_EQ(written[1].pumpClose, 1300) << "the dip's write keeps the close";
    EXPECT_EQ(written[1].dipL, 15000);
    EXPECT_EQ(c.sheet()->pumpClose, 1300);
    EXPECT_EQ(c.sheet()->dipL, 15000);
}

TEST_F(DieselControllerTest, APendingReferenceLandsOnTheSheetItWasTypedFor) {
    DieselSheet s = sheetOf(QStringLiteral("shift-now"), QStringLiteral("tank-1"));
    s.pumpOpen = 1000;
    reader_->rows.sheets = {s};
    auto& c = make();
    // Holder and shift are noted while the user is typing, because the ruler may have moved by the
    // time the text is saved.
    const ShiftWindow typedFor = c.window();
    const QString key = *c.holderKey();

    // Saved after the ruler moved to the shift before: it names its shift.
    showShift(L(4, 18));
    ASSERT_TRUE(run(c.setRefNo(QStringLiteral("R-12"), key, typedFor)));
    ASSERT_EQ(writer_->sheets().size(), 1);
    EXPECT_EQ(writer_->sheets()[0].id, s.id);
    EXPECT_EQ(writer_->sheets()[0].refNo, QStringLiteral("R-12"));
    EXPECT_FALSE(c.sheet()) << "the shift shown has no sheet, and none was made";

    // Called while another edit is in flight, it keeps the shift of its call.
    showShift(L(5, 6));
    writer_->hold = true;
    auto close = c.setPumpClose(1300);
    // No holder or shift is passed, so the command has to note them at the call and not when its
    // turn comes, by which time the ruler has moved.
    auto ref = c.setRefNo(QStringLiteral("R-13"));
    showShift(L(4, 18));
    writer_->release();
    ASSERT_TRUE(test::waitFor([&] { return writer_->heldCount() == 1u; }, 2000));
    writer_->release();
    EXPECT_TRUE(awaitResult(close));
    EXPECT_TRUE(awaitResult(ref));
    // R-12, the close and R-13 make three writes. The last one also has the 1300, so the waiting
    // edit was built on the sheet as the close left it.
    ASSERT_EQ(writer_->sheets().size(), 3);
    EXPECT_EQ(writer_->sheets()[2].id, s.id);
    EXPECT_EQ(writer_->sheets()[2].refNo, QStringLiteral("R-13"));
    EXPECT_EQ(writer_->sheets()[2].pumpClose, 1300);
}

// ---- check highlight ----

TEST_F(DieselControllerTest, ShowCheckHighlightsTheNewestFillForItsFullTwoSeconds) {
    auto& c = make();
    // The check on the total names no fill, so there is no row to highlight.
    c.showCheck(DieselFlag{DieselFlagKind::pumpTotal, QStringLiteral("total"), std::nullopt});
    EXPECT_FALSE(c.shownCheck());
    c.showCheck(DieselFlag{DieselFlagKind::chainBreak, QStringLiteral("gap"), QStringLiteral("a")});
    scheduler_.advance(std::chrono::milliseconds(1500));
    c.showCheck(DieselFlag{DieselFlagKind::chainBreak, QStringLiteral("gap"), QStringLiteral("b")});
    // Now 3000 ms in. The first highlight would have ended at 2000 ms, and that older timer must
    // not clear b, which was shown at 1500 ms and lasts until 3500 ms.
    scheduler_.advance(std::chrono::milliseconds(1500));
    EXPECT_EQ(c.shownCheck(), QStringLiteral("b"));
    scheduler_.advance(std::chrono::milliseconds(500));
    EXPECT_FALSE(c.shownCheck());
}

// ---- the shell ----

TEST_F(DieselControllerTest, ASiteChangeElsewhereLoadsOnceWhenTheDieselPageShowsAgain) {
    auto& c = make();
    c.onInit();
    // Counted after onInit(), so that what the controller reads on starting does not enter into
    // the comparison.
    const int shared = reader_->sharedRefreshes;
    const int reads = reader_->siteReads;
    shell_->changeTab(0);  // the dashboard
    shell_->changeFilter(shell_->filter().copyWith({.site = MineSite{QStringLiteral("SPIT"), QStringLiteral("South Pit")}}));
    // While another tab shows, the site change only marks the page as stale. The server is not
    // asked until someone looks at it.
    EXPECT_TRUE(c.stale());
    EXPECT_EQ(reader_->sharedRefreshes, shared);
    shell_->goTo(NavId::diesel);
    // The reload on return needs a turn of the event loop before its effects can be checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(c.stale());
    EXPECT_EQ(reader_->sharedRefreshes, shared + 1);
    shell_->changeTab(0);
    shell_->goTo(NavId::diesel);
    EXPECT_EQ(reader_->sharedRefreshes, shared + 1) << "back without a site change only re-reads the mirror";
    EXPECT_GE(reader_->siteReads, reads);
    c.onClose();
}
