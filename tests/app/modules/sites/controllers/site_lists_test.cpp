// The sites controller's fatigue breaks and diesel tanks over the test
// repository and a backend in memory: their order, saving and ending with
// what is sent and kept, the tank code clash, the block on ending a tank,
// the rights at each pit, the checks every call passes, and each failure's
// sentence.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/modules/sites/site_breaks_rules.h"
#include "app/modules/sites/site_tanks_rules.h"
#include "tests/app/modules/sites/sites_fixture.h"

namespace qrd::test::sites_pages {
namespace {

// This is the exact sentence a write ends with once the repository is closed.
// WithoutARepositoryNothingIsKeptAndTheWriteFails appends it to each call's own prefix, so a
// changed word or full stop here fails that test.
const QString kNoStore = QStringLiteral(
    "AppRepository.configure() has not run, or this is a web build where the offline mirror is unavailable.");

class SiteListsTest : public SitesTest {
protected:
    // The running day shift of North Pit (06:00 to 18:00 on the 14th) and the
    // night before it, with the tank sheets given, as a re-read leaves them.
    void sheets(const QList<DieselSheet>& rows) {
        // A sheet names its shift by id alone, so the shifts have to be in the controller too
        // before it can tell a sheet of the running shift from one of the night before.
        c_->tankShifts = QList<Shift>{shiftRow("sh-run", Instant::local(2026, 7, 14, 6)),
                                      shiftRow("sh-prev", Instant::local(2026, 7, 13, 18), ShiftKind::night)};
        // The assignment replaces the whole list, so a loop over cases can call this again and no
        // sheet of the case before is left to block the next one.
        c_->tankSheets = rows;
    }
};

// ---- breaks -----------------------------------------------------------------------

TEST_F(SiteListsTest, OpenBreaksRunByStartThenByLength) {
    // The ended break starts at minute 60, ahead of every other break at North Pit, so if the
    // filter on the end date were lost it would stand first in the answer.
    SiteBreak ended = breakRow("br-old", 60, 30);
    ended.endDate = Instant::utc(2026, 6, 1);
    // The rows go in out of order. Minute 720 is 12:00, and the two breaks there are named for
    // their ends: 30 minutes gives 12:30 and 15 gives 12:15. Sorted by start and then length they
    // come out as 120, 690, 720 for 15, 720 for 30. South Pit's break at minute 0 would lead if
    // the pits were mixed.
    c_->breaks = QList<SiteBreak>{breakRow("b-1230", 720, 30), breakRow("b-1215", 720, 15), breakRow("b-0200", 120, 30),
                                  breakRow("b-1130", 690, 60), ended, breakRow("b-south", 0, 30, 127, kSouth)};
    EXPECT_EQ(idsOf(c_->breaksFor(kNorth)), (QStringList{"b-0200", "b-1130", "b-1215", "b-1230"}))
        << "a break at 02:00 comes before 11:30 whatever the day start; the shorter of two at 12:00 first";
    EXPECT_EQ(idsOf(c_->breaksFor(kSouth)), QStringList{"b-south"});
}

// The second argument of saveBreak decides between the two paths: nullopt makes a new row with an
// id and a creation stamp of its own, while a stored break lends its id and creation stamp to the
// row that replaces it.
TEST_F(SiteListsTest, ANewBreakIsStampedNowAndAnEditKeepsItsIdAndCreation) {
    const Site north = site(kNorth);
    ASSERT_TRUE(await(c_->saveBreak(north, std::nullopt, 690, 60, 127)));
    ASSERT_EQ(sent<SiteBreak>().size(), 1);
    const SiteBreak fresh = sent<SiteBreak>().first();
    EXPECT_EQ(fresh.orgId, kOrg);
    EXPECT_EQ(fresh.siteId, kNorth);
    EXPECT_EQ(fresh.startMinute, 690);
    EXPECT_EQ(fresh.minutes, 60);
    EXPECT_EQ(fresh.days, 127);
    EXPECT_FALSE(fresh.endDate.has_value());
    ASSERT_TRUE(fresh.createdAt.has_value()) << "a new break carries its creation instant";
    EXPECT_EQ(*fresh.createdAt, Instant::utc(2026, 7, 14, 8, 0));
    EXPECT_FALSE(fresh.updatedAt.has_value()) << "the backend stamps the change";
    // A UUID written with hyphens and without braces has 36 characters: 32 hex digits and 4
    // hyphens. The id itself differs from run to run, so its length is what can be checked.
    EXPECT_EQ(fresh.id.size(), 36);
    EXPECT_TRUE(idsOf(c_->breaksFor(kNorth)).contains(fresh.id)) << "the list is read again from the mirror";

    const SiteBreak stored = breakRow("br-n", 720, 60);
    ASSERT_TRUE(await(c_->saveBreak(north, stored, 600, 30, 31)));
    const SiteBreak edited = sent<SiteBreak>().last();
    EXPECT_EQ(edited.id, "br-n");
    EXPECT_EQ(edited.createdAt, stored.createdAt) << "an edit keeps its creation stamp";
    EXPECT_EQ(edited.startMinute, 600);
    EXPECT_EQ(edited.minutes, 30);
    EXPECT_EQ(edited.days, 31);
    EXPECT_EQ(held<SiteBreak>("br-n")->startMinute, 600);
    // The pit had one break, br-n, before the test. The new break makes two, and the edit must
    // replace br-n in place; an edit stored as a further row would make three.
    EXPECT_EQ(c_->breaksFor(kNorth).size(), 2);
    EXPECT_FALSE(c_->error().has_value());
    EXPECT_FALSE(c_->saving());
}

// Removing is a write like an edit: the same row goes to the backend with an end date, and the
// panel then filters it out. Code that looks for past breaks in the mirror depends on the row
// still being there.
TEST_F(SiteListsTest, RemovingABreakStampsItsEndInUtcAndKeepsTheRow) {
    const SiteBreak stored = c_->breaksFor(kNorth).first();
    ASSERT_TRUE(await(c_->endBreak(stored)));
    const SiteBreak ended = sent<SiteBreak>().last();
    ASSERT_TRUE(ended.endDate.has_value());
    EXPECT_EQ(*ended.endDate, Instant::utc(2026, 7, 14, 8, 0));
    EXPECT_TRUE(ended.endDate->isUtc());
    EXPECT_EQ(ended.createdAt, stored.createdAt);
    EXPECT_EQ(ended.startMinute, stored.startMinute);
    EXPECT_TRUE(c_->breaksFor(kNorth).isEmpty()) << "it leaves the panel";
    ASSERT_TRUE(held<SiteBreak>("br-n").has_value()) << "and stays in the mirror";
    EXPECT_TRUE(held<SiteBreak>("br-n")->endDate.has_value());
}

TEST_F(SiteListsTest, ABreakWriteAnswersWithItsOutcome) {
    enum class Op { save, end };
    struct Case {
        const char* name;
        Op op;
        std::optional<BackendError> refusal;
        bool offline;
        bool done;
        std::optional<QString> error;
    };
    // A write kept by the queue counts as done, with no error. On a save, code 23505 is turned
    // into the duplicate sentence and any other refusal shows the backend's message bare; a
    // refused removal puts kRemoveFailed in front of that message.
    const Case cases[] = {
        {"kept by the queue", Op::save, std::nullopt, true, true, std::nullopt},
        {"a removal kept by the queue", Op::end, std::nullopt, true, true, std::nullopt},
        {"the same break twice", Op::save, BackendError("23505", "duplicate key value", 409), false, false,
         site_breaks::kDuplicate},
        {"another refusal", Op::save, BackendError("23514", "minutes must be above 0", 400), false, false,
         QStringLiteral("minutes must be above 0")},
        {"a removal refused", Op::end, BackendError("42501", "not allowed", 403), false, false,
         site_breaks::kRemoveFailed + QStringLiteral("not allowed")},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Both switches are set for every case, also back to their resting values, so a refusal or
        // an offline state can't carry over into the next case.
        remote_->refuseWith = k.refusal;
        remote_->failSends = k.offline;
        const QStringList before = idsOf(c_->breaksFor(kNorth));
        ++n;
        // The counter gives each case a start of its own, 60, 120 and so on up to 300, so a save
        // can't meet a break that an earlier case stored. The removals are handed a row that the
        // controller's list does not hold.
        QFuture<bool> f = k.op == Op::save ? c_->saveBreak(site(kNorth), std::nullopt, 60 * n, 20, 31)
                                           : c_->endBreak(breakRow(QStringLiteral("br-x%1").arg(n), 60 * n, 20));
        EXPECT_EQ(await(f), k.done);
        EXPECT_EQ(c_->error(), k.error);
        EXPECT_FALSE(c_->saving());
        if (!k.done) { EXPECT_EQ(idsOf(c_->breaksFor(kNorth)), before) << "no re-read after a failure"; }
        // The list is counted for saves alone: the queued removal ends br-x2, which was never in
        // the list, so its length would say nothing about that case.
        if (k.done && k.op == Op::save) { EXPECT_EQ(c_->breaksFor(kNorth).size(), before.size() + 1); }
    }
}

TEST_F(SiteListsTest, EveryBreakCallPassesTheDialogsChecks) {
    struct Case {
        qint64 start, minutes, days;
        std::optional<QString> refusal;
    };
    // The pairs sit on both sides of each limit: 1 to 240 minutes, a start from 0 to 1439, and
    // days as a mask of seven bits, 1 to 127. The value 128 has none of the seven day bits set, so
    // it is refused as no day at all; 255 has all seven and one bit beyond them, so it is refused
    // as outside the week.
    const Case cases[] = {
        {690, 0, 127, site_breaks::kMinutes},         {690, -5, 127, site_breaks::kMinutes},
        {690, 1, 127, std::nullopt},                  {690, 240, 127, std::nullopt},
        {690, 241, 127, site_breaks::kTooLong},       {-1, 60, 127, site_breaks::kStartOutsideDay},
        {1440, 60, 127, site_breaks::kStartOutsideDay}, {1439, 60, 127, std::nullopt},
        {690, 60, 0, site_breaks::kNoDay},            {690, 60, 128, site_breaks::kNoDay},
        {690, 60, 255, site_breaks::kDaysOutsideWeek}, {690, 60, 1, std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(QStringLiteral("%1 for %2 on %3").arg(k.start).arg(k.minutes).arg(k.days).toStdString());
        // The record of sends is emptied for each case, since the check below reads an empty
        // record as proof that this one call sent nothing.
        remote_->upserts.clear();
        EXPECT_EQ(await(c_->saveBreak(site(kNorth), std::nullopt, k.start, k.minutes, k.days)), !k.refusal);
        EXPECT_EQ(c_->error(), k.refusal);
        EXPECT_EQ(remote_->upserts.isEmpty(), k.refusal.has_value()) << "nothing is stored on a refusal";
        EXPECT_FALSE(c_->saving());
    }
}

// ---- tanks ------------------------------------------------------------------------

TEST_F(SiteListsTest, OpenTanksRunInPlainCodeOrder) {
    DieselTank ended = tankRow("tk-old", "A0");
    ended.endDate = Instant::utc(2026, 5, 1);
    c_->tanks = QList<DieselTank>{tankRow("tk-t2", "T2"), tankRow("tk-a", "a"), tankRow("tk-t10", "T10"),
                                  tankRow("tk-z", "Z"), ended, tankRow("tk-s", "B1", 1, kSouth)};
    EXPECT_EQ(idsOf(c_->tanksFor(kNorth)), (QStringList{"tk-t10", "tk-t2", "tk-z", "tk-a"}));
}

TEST_F(SiteListsTest, TheCodeClashIgnoresCaseAndBlanksButNotItselfAnotherPitOrAnEndedTank) {
    DieselTank ended = tankRow("tk-old", "T9");
    ended.endDate = Instant::utc(2026, 5, 1);
    // The rows are added to the list in place, which keeps the pit's own T1, tk-n1; the first two
    // cases below need it there to clash with or to be edited.
    c_->tanks.mutate([&](QList<DieselTank>& all) {
        all.append(ended);
        all.append(tankRow("tk-s7", "S7", 1, kSouth));
    });
    const Site north = site(kNorth);
    struct Case {
        const char* typed;
        std::optional<QString> editing;
        std::optional<QString> clash;
    };
    // The typed code is trimmed and compared without case among the open tanks of the same pit. T1
    // passes when tk-n1 itself is being edited, T9 belongs to an ended tank and S7 to the other
    // pit. Blanks are no clash here; saveTank refuses them with a sentence of its own.
    const Case cases[] = {
        {" t1 ", std::nullopt, QStringLiteral("T1 is already a tank at NPIT.")},
        {"T1", QStringLiteral("tk-n1"), std::nullopt},
        {"t9", std::nullopt, std::nullopt},
        {"S7", std::nullopt, std::nullopt},
        {"   ", std::nullopt, std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed);
        EXPECT_EQ(c_->tankCodeClash(north, QString::fromLatin1(k.typed), k.editing), k.clash);
    }
    remote_->upserts.clear();
    // Saving works out the same clash again before it sends anything, so a caller that skipped
    // tankCodeClash is still stopped.
    EXPECT_FALSE(await(c_->saveTank(north, std::nullopt, " t1 ", "Second", 1000)));
    EXPECT_EQ(c_->error(), QStringLiteral("T1 is already a tank at NPIT.")) << "names the stored code";
    EXPECT_TRUE(remote_->upserts.isEmpty());
    EXPECT_FALSE(c_->saving());
}

TEST_F(SiteListsTest, SavingATankKeepsChangesOrClearsItsCapacity) {
    const Site north = site(kNorth);
    ASSERT_TRUE(await(c_->saveTank(north, std::nullopt, "  T2 ", " Diesel bay ", 20000)));
    const DieselTank fresh = sent<DieselTank>().last();
    EXPECT_EQ(fresh.code, "T2");
    EXPECT_EQ(fresh.name, "Diesel bay");
    EXPECT_EQ(fresh.capacityL, 20000);
    EXPECT_EQ(fresh.orgId, kOrg);
    EXPECT_EQ(fresh.siteId, kNorth);
    EXPECT_FALSE(fresh.endDate.has_value());
    EXPECT_EQ(idsOf(c_->tanksFor(kNorth)), (QStringList{"tk-n1", fresh.id}));

    // The record is taken once, before the loop, so each case edits from the same original and the
    // id and creation stamp are compared with what was there before the first edit.
    const DieselTank stored = c_->tanksFor(kNorth).first();
    struct Case {
        const char* name;
        std::optional<double> capacity;
    };
    // T1 starts with 60000 litres, so the first case sends the same figure again. An empty
    // capacity means the tank has none set; it must reach both the backend and the mirror as empty
    // and must not be read as leaving the old figure alone.
    const Case cases[] = {{"kept", 60000}, {"changed", 55000}, {"cleared", std::nullopt}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(await(c_->saveTank(north, stored, "T1", "North main tank", k.capacity)));
        const DieselTank edited = sent<DieselTank>().last();
        EXPECT_EQ(edited.id, stored.id);
        EXPECT_EQ(edited.capacityL, k.capacity);
        EXPECT_EQ(edited.name, "North main tank");
        EXPECT_EQ(held<DieselTank>(stored.id)->capacityL, k.capacity);
        EXPECT_EQ(held<DieselTank>(stored.id)->createdAt, stored.createdAt) << "its stamps stay as stored";
        EXPECT_EQ(site_tanks::capacityText(c_->tanksFor(kNorth).first().capacityL),
                  k.capacity ? site_tanks::capacityText(k.capacity) : QStringLiteral("capacity not set"));
    }
}

TEST_F(SiteListsTest, OnlyTheRunningShiftsUnsignedSheetBlocksTheEnd) {
    const Site north = site(kNorth);
    const DieselTank t1 = c_->tanksFor(kNorth).first();
    struct Case {
        const char* name;
        QList<DieselSheet> sheets;
        bool blocked;
    };
    // Three things must hold together for a block: the sheet belongs to the running shift, it is
    // this tank's, and it is unsigned. Each of the three single-sheet cases that pass breaks
    // exactly one of them.
    const Case cases[] = {
        {"unsigned this shift", {sheetRow("d-1", "sh-run", "tk-n1", false)}, true},
        {"signed this shift", {sheetRow("d-2", "sh-run", "tk-n1", true)}, false},
        {"unsigned last shift", {sheetRow("d-3", "sh-prev", "tk-n1", false)}, false},
        {"another tank's sheet", {sheetRow("d-4", "sh-run", "tk-other", false)}, false},
        {"no sheet", {}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        sheets(k.sheets);
        const auto block = c_->tankEndBlock(t1, north);
        EXPECT_EQ(block.has_value(), k.blocked);
        if (k.blocked) {
            EXPECT_EQ(*block, "T1 has an open sheet this shift. Sign it first.");
            remote_->upserts.clear();
            // The reason given is a valid one, so the block is what stops this call. The refused
            // call also leaves T1 open for the cases after it.
            EXPECT_FALSE(await(c_->endTank(t1, north, "Moved to South Pit")));
            EXPECT_EQ(c_->error(), *block);
            EXPECT_TRUE(remote_->upserts.isEmpty());
            EXPECT_FALSE(c_->saving());
        }
    }
}

// tankEndBlock answers from what the controller already holds and does not ask the server itself.
// readRunningSheet has to finish first, or a sheet opened on another computer goes unnoticed.
TEST_F(SiteListsTest, TheRunningShiftsSheetIsReadFromTheServerBeforeTheBlockIsWorkedOut) {
    const Site north = site(kNorth);
    const DieselTank t1 = c_->tanksFor(kNorth).first();
    // Another computer opened the running shift and its T1 sheet; an older
    // unsigned sheet of last night stays out of it.
    serveOnly(QList<Shift>{shiftRow("sh-run", Instant::local(2026, 7, 14, 6)),
                           shiftRow("sh-prev", Instant::local(2026, 7, 13, 18), ShiftKind::night)});
    serveOnly(QList<DieselSheet>{sheetRow("d-run", "sh-run", "tk-n1", false),
                                 sheetRow("d-prev", "sh-prev", "tk-n1", false)});
    EXPECT_FALSE(c_->tankEndBlock(t1, north).has_value()) << "this computer has not read them";
    // With reads failing, the future must still finish and the answer stay as it was, so that a
    // computer without a connection can go on to end the tank.
    remote_->failReads = true;
    testing::awaited(c_->readRunningSheet(t1, north));
    EXPECT_FALSE(c_->tankEndBlock(t1, north).has_value()) << "without the server the mirror stands";
    remote_->failReads = false;
    testing::awaited(c_->readRunningSheet(t1, north));
    EXPECT_EQ(c_->tankEndBlock(t1, north), "T1 has an open sheet this shift. Sign it first.");
    // The running shift has to arrive along with its sheet: a sheet whose shift is not in
    // tankShifts can't be recognised as belonging to the running one.
    EXPECT_EQ(idsOf(c_->tankShifts()).contains("sh-run"), true);
}

TEST_F(SiteListsTest, AControllerMadeWithoutAClockReadsTheShells) {
    // As the diesel page and the binding make it in the program.
    SitesController made(&registry_);
    EXPECT_EQ(made.now(), now_);
    // The clock is moved after the controller was made. A time copied in the constructor would
    // still give the old hour, so this shows that now() asks the clock at each call.
    now_ = now_.addSecs(3600);
    EXPECT_EQ(made.now(), now_);
}

// Ending trims the reason, refuses one that is blank before anything is sent, and then sends the
// whole row with its code and capacity unchanged. The row stays in the mirror with its end date,
// while its code becomes free for a new tank.
TEST_F(SiteListsTest, EndingATankStampsItsEndAndReasonAndDropsItFromThePanel) {
    const Site north = site(kNorth);
    const DieselTank t1 = c_->tanksFor(kNorth).first();
    remote_->upserts.clear();
    EXPECT_FALSE(await(c_->endTank(t1, north, "   ")));
    EXPECT_EQ(c_->error(), site_tanks::kNoReason) << "a reason of blanks";
    EXPECT_TRUE(remote_->upserts.isEmpty());

    ASSERT_TRUE(await(c_->endTank(t1, north, "  Moved to South Pit  ")));
    const DieselTank ended = sent<DieselTank>().last();
    EXPECT_EQ(ended.endDate, Instant::utc(2026, 7, 14, 8, 0));
    EXPECT_EQ(ended.endReason, "Moved to South Pit");
    EXPECT_EQ(ended.code, "T1");
    EXPECT_EQ(ended.capacityL, 60000);
    EXPECT_TRUE(c_->tanksFor(kNorth).isEmpty());
    EXPECT_TRUE(held<DieselTank>("tk-n1")->endDate.has_value());
    EXPECT_FALSE(c_->error().has_value());
    EXPECT_FALSE(c_->tankCodeClash(north, "T1", std::nullopt).has_value()) << "the code may be used again";
}

TEST_F(SiteListsTest, ATankWriteAnswersWithItsOutcome) {
    enum class Op { save, end };
    struct Case {
        const char* name;
        Op op;
        const char* code;
        std::optional<BackendError> refusal;
        bool offline;
        bool done;
        std::optional<QString> error;
    };
    // T8 passes the controller's own clash check, as no tank it holds has that code, and the
    // server then refuses it. The answer is the same clash sentence, built from the trimmed code.
    // The queued end stands last because it takes T1 off the list.
    const Case cases[] = {
        {"a save kept by the queue", Op::save, " T7 ", std::nullopt, true, true, std::nullopt},
        {"a duplicate the server knows of", Op::save, " T8 ", BackendError("23505", "duplicate key value", 409), false,
         false, QStringLiteral("T8 is already a tank at NPIT.")},
        {"another refusal", Op::save, "T9", BackendError("42501", "new row violates row-level security", 403), false,
         false, QStringLiteral("new row violates row-level security")},
        {"an end refused", Op::end, "", BackendError("42501", "not allowed", 403), false, false,
         site_tanks::kEndFailed + QStringLiteral("not allowed")},
        {"an end kept by the queue", Op::end, "", std::nullopt, true, true, std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        remote_->refuseWith = k.refusal;
        remote_->failSends = k.offline;
        const QList<DieselTank> before = c_->tanks();
        const Site north = site(kNorth);
        QFuture<bool> f = k.op == Op::save ? c_->saveTank(north, std::nullopt, k.code, "Seven", std::nullopt)
                                           : c_->endTank(c_->tanksFor(kNorth).first(), north, "Gone");
        EXPECT_EQ(await(f), k.done);
        EXPECT_EQ(c_->error(), k.error);
        EXPECT_FALSE(c_->saving());
        if (!k.done) { EXPECT_EQ(c_->tanks(), before) << "the list is unchanged"; }
        if (k.done && k.op == Op::save) {
            QStringList codes;
            for (const DieselTank& t : c_->tanksFor(kNorth)) codes << t.code;
            EXPECT_TRUE(codes.contains("T7")) << "a queued write counts as done and shows";
        }
    }
}

TEST_F(SiteListsTest, EveryTankCallPassesTheDialogsChecks) {
    const QString c20(20, QLatin1Char('C'));
    const QString n60(60, QLatin1Char('n'));
    struct Case {
        QString code, name;
        std::optional<double> capacity;
        std::optional<QString> refusal;
    };
    // Lengths are measured after trimming: the code of 20 letters with a blank on each side is 22
    // characters as typed and still passes, while 21 letters fail. NaN answers false to every
    // comparison and infinity is above zero, so a plain test for zero or less would let both
    // through. T6 can be used again because the refused cases stored nothing.
    const Case cases[] = {
        {"  ", "Bay", 100, site_tanks::kCodeEmpty},
        {c20 + "C", "Bay", 100, site_tanks::kCodeLong},
        {" " + c20 + " ", "Bay", 100, std::nullopt},
        {"T3", "  ", 100, site_tanks::kNameEmpty},
        {"T4", n60 + "n", 100, site_tanks::kNameLong},
        {"T5", n60, 100, std::nullopt},
        {"T6", "Bay", 0, site_tanks::kCapacity},
        {"T6", "Bay", -5, site_tanks::kCapacity},
        {"T6", "Bay", std::numeric_limits<double>::quiet_NaN(), site_tanks::kCapacity},
        {"T6", "Bay", std::numeric_limits<double>::infinity(), site_tanks::kCapacity},
        {"T6", "Bay", std::nullopt, std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE((k.code + "/" + k.name).toStdString());
        remote_->upserts.clear();
        EXPECT_EQ(await(c_->saveTank(site(kNorth), std::nullopt, k.code, k.name, k.capacity)), !k.refusal);
        EXPECT_EQ(c_->error(), k.refusal);
        EXPECT_EQ(remote_->upserts.isEmpty(), k.refusal.has_value());
    }
}

TEST_F(SiteListsTest, WithoutARepositoryNothingIsKeptAndTheWriteFails) {
    const QList<DieselTank> tanksBefore = c_->tanks();
    const QList<SiteBreak> breaksBefore = c_->breaks();
    const Site north = site(kNorth);
    // The tank is picked while the repository is still open. Closing it does not empty the
    // controller's lists, which is why the first break can still be read from them further down.
    const DieselTank t1 = c_->tanksFor(kNorth).first();
    AppRepository::close();
    EXPECT_FALSE(await(c_->saveTank(north, std::nullopt, "T2", "Bay", 20000)));
    EXPECT_EQ(c_->error(), site_tanks::kSaveFailed + kNoStore);
    EXPECT_EQ(c_->tanks(), tanksBefore) << "a tank held only in memory would vanish at the next read";
    EXPECT_FALSE(await(c_->endTank(t1, north, "Gone")));
    EXPECT_EQ(c_->error(), site_tanks::kEndFailed + kNoStore);
    EXPECT_FALSE(await(c_->saveBreak(north, std::nullopt, 690, 60, 127)));
    EXPECT_EQ(c_->error(), site_breaks::kSaveFailed + kNoStore);
    EXPECT_FALSE(await(c_->endBreak(c_->breaksFor(kNorth).first())));
    EXPECT_EQ(c_->error(), site_breaks::kRemoveFailed + kNoStore);
    EXPECT_EQ(c_->breaks(), breaksBefore);
    EXPECT_FALSE(c_->saving());
}

// ---- rights -----------------------------------------------------------------------

TEST_F(SiteListsTest, BreakAndTankWritesAskTheirRightAtThePit) {
    enum class Op { saveBreak, endBreak, saveTank, endTank };
    struct Case {
        const char* name;
        SitePermissions perms;
        Op op;
        QString at;
        std::optional<QString> refusal;
    };
    const SitePermissions northMasterdata{{kNorth, {kMasterdata}}};
    const SitePermissions northSiteManage{{kNorth, {kSiteManage}}};
    // Breaks accept either right, masterdata or site.manage, while tanks accept masterdata alone.
    // In both, the right has to be held at the pit that is written to: masterdata at North Pit
    // gives nothing at South Pit.
    const Case cases[] = {
        {"masterdata at the pit: a break", northMasterdata, Op::saveBreak, kNorth, std::nullopt},
        {"masterdata at the pit: a tank", northMasterdata, Op::saveTank, kNorth, std::nullopt},
        {"masterdata at the pit: ending a tank", northMasterdata, Op::endTank, kNorth, std::nullopt},
        {"masterdata at the other pit: a break", northMasterdata, Op::saveBreak, kSouth, site_breaks::kNeedsRight},
        {"masterdata at the other pit: removing a break", northMasterdata, Op::endBreak, kSouth,
         site_breaks::kNeedsRight},
        {"masterdata at the other pit: a tank", northMasterdata, Op::saveTank, kSouth, site_tanks::kNeedsRight},
        {"masterdata at the other pit: ending a tank", northMasterdata, Op::endTank, kSouth, site_tanks::kNeedsRight},
        {"site.manage at the pit: a break", northSiteManage, Op::saveBreak, kNorth, std::nullopt},
        {"site.manage at the pit: removing a break", northSiteManage, Op::endBreak, kNorth, std::nullopt},
        {"site.manage at the pit: a tank", northSiteManage, Op::saveTank, kNorth, site_tanks::kNeedsRight},
        {"site.manage at the pit: ending a tank", northSiteManage, Op::endTank, kNorth, site_tanks::kNeedsRight},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        grant(k.perms);
        remote_->upserts.clear();
        const Site pit = site(k.at);
        ++n;
        QFuture<bool> f;
        switch (k.op) {
            // The case number keeps starts and codes apart, for example minute 10 in the first
            // case and code R2 in the second, so no case is refused as a duplicate in place of the
            // right under test.
            case Op::saveBreak: f = c_->saveBreak(pit, std::nullopt, 10 * n, 15, 31); break;
            case Op::endBreak: f = c_->endBreak(c_->breaksFor(k.at).first()); break;
            case Op::saveTank: f = c_->saveTank(pit, std::nullopt, QStringLiteral("R%1").arg(n), "Bay", 1000); break;
            case Op::endTank: f = c_->endTank(c_->tanksFor(k.at).first(), pit, "Gone"); break;
        }
        EXPECT_EQ(await(f), !k.refusal);
        EXPECT_EQ(c_->error(), k.refusal);
        EXPECT_EQ(remote_->upserts.isEmpty(), k.refusal.has_value()) << "a refusal writes nothing";
        EXPECT_FALSE(c_->saving());
        if (k.op == Op::endTank && !k.refusal) {
            // Put the tank back for the cases after.
            DieselTank back = sent<DieselTank>().last();
            back.endDate.reset();
            back.endReason.reset();
            c_->_putTank(back);
        }
        // The list is set back to one break for each pit, which also drops the breaks that earlier
        // cases saved.
        if (k.op == Op::endBreak && !k.refusal) c_->breaks = QList<SiteBreak>{breakRow("br-n", 720, 60),
                                                                               breakRow("br-s", 720, 60, 127, kSouth)};
    }
    grant(northSiteManage);
    EXPECT_TRUE(c_->canManageBreaks(kNorth));
    EXPECT_FALSE(c_->canManageBreaks(kSouth));
    EXPECT_FALSE(c_->canManageTanksAt(kNorth));
    // A right granted under kOrgWide holds at each pit, so South Pit opens up although no entry
    // names it.
    grant({{kOrgWide, {kMasterdata}}});
    EXPECT_TRUE(c_->canManageBreaks(kSouth));
    EXPECT_TRUE(c_->canManageTanksAt(kSouth));
}

TEST_F(SiteListsTest, AListWriteAskedWhileAnotherRunsChangesNothing) {
    // Held sends keep the first write unfinished, so the controller stays busy while the other
    // four calls are made.
    remote_->holdSends = true;
    auto first = c_->saveBreak(site(kNorth), std::nullopt, 100, 20, 31);
    ASSERT_FALSE(first.isFinished());
    // The marker shows that a call turned away for being busy neither sets an error nor clears the
    // one on screen, which belongs to something else.
    c_->error = QStringLiteral("left as it was");
    const auto sends = remote_->upserts.size();
    const Site north = site(kNorth);
    for (QFuture<bool> f : {c_->saveBreak(north, std::nullopt, 200, 20, 31), c_->endBreak(c_->breaksFor(kNorth).first()),
                            c_->saveTank(north, std::nullopt, "T8", "Bay", 1), c_->endTank(c_->tanksFor(kNorth).first(), north, "x")}) {
        ASSERT_TRUE(f.isFinished());
        EXPECT_FALSE(f.result());
    }
    EXPECT_EQ(remote_->upserts.size(), sends);
    EXPECT_EQ(c_->error(), QStringLiteral("left as it was"));
    // The hold is lifted before the release, so any send after the released one would go straight
    // through instead of waiting again.
    remote_->holdSends = false;
    remote_->releaseSend();
    EXPECT_TRUE(await(first));
}

// A dialog's answer has closed its dialog: asked while another write runs, it
// waits its turn and is written then, in the order asked, each once.
TEST_F(SiteListsTest, ADialogsWriteAskedWhileAnotherRunsIsWrittenAfterIt) {
    remote_->holdSends = true;
    const Site north = site(kNorth);
    auto first = c_->saveBreak(north, std::nullopt, 100, 20, 31);
    ASSERT_FALSE(first.isFinished());
    const auto sends = remote_->upserts.size();
    QObject context;
    // afterWrites takes a function, not a started write, because saveTank called now would answer
    // false at once. The function runs later and captures by reference, so north and the fixture
    // have to live until its future has finished.
    QFuture<bool> tank =
        c_->afterWrites(&context, [&] { return c_->saveTank(north, std::nullopt, "T8", "Bay", 1000); });
    QFuture<bool> breakAfter =
        c_->afterWrites(&context, [&] { return c_->saveBreak(north, std::nullopt, 300, 15, 31); });
    // The event loop is given a turn so that a waiting write that wrongly started early would have
    // its chance to be sent and be caught by the checks below.
    QCoreApplication::processEvents();
    EXPECT_FALSE(tank.isFinished());
    EXPECT_FALSE(breakAfter.isFinished());
    EXPECT_EQ(remote_->upserts.size(), sends) << "nothing leaves beside the running write";
    remote_->holdSends = false;
    remote_->releaseSend();
    EXPECT_TRUE(await(first));
    EXPECT_TRUE(await(tank));
    EXPECT_TRUE(await(breakAfter));
    ASSERT_EQ(remote_->upserts.size(), sends + 2);
    // The count was taken after the first write had already been sent, so index sends is the first
    // of the two that waited. The tank was asked before the break and must be sent before it.
    EXPECT_EQ(remote_->upserts[sends].first, QStringLiteral("diesel_tanks"));
    EXPECT_EQ(remote_->upserts[sends + 1].first, QStringLiteral("site_breaks"));
    QStringList codes;
    for (const DieselTank& t : c_->tanksFor(kNorth)) codes << t.code;
    EXPECT_TRUE(codes.contains("T8"));
    EXPECT_FALSE(c_->saving());
    EXPECT_EQ(c_->error(), std::nullopt);

    // With nothing running the write goes at once.
    auto now = c_->afterWrites(&context, [&] { return c_->saveBreak(north, std::nullopt, 400, 15, 31); });
    // The count is read before the future is awaited, which proves that the write left within the
    // call itself and not in a later turn of the event loop.
    EXPECT_EQ(remote_->upserts.size(), sends + 3);
    EXPECT_TRUE(await(now));
}

// ---- the pure rules ---------------------------------------------------------------

TEST(SiteBreakRules, TheTypedLengthOnBothSidesOfItsLimits) {
    struct Case {
        const char* typed;
        std::optional<QString> problem;
    };
    // The text must be a whole number once trimmed. The last entry has 20 digits, more than a
    // 64-bit integer can hold, so it counts as no number and gets the same sentence as abc, not
    // the one for a length above 240.
    const Case cases[] = {{"", site_breaks::kMinutes},     {"  ", site_breaks::kMinutes},
                          {"abc", site_breaks::kMinutes},  {"0", site_breaks::kMinutes},
                          {"-3", site_breaks::kMinutes},   {"1.5", site_breaks::kMinutes},
                          {"1", std::nullopt},             {" 60 ", std::nullopt},
                          {"240", std::nullopt},           {"241", site_breaks::kTooLong},
                          {"99999999999999999999", site_breaks::kMinutes}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed);
        EXPECT_EQ(site_breaks::minutesProblem(QString::fromLatin1(k.typed)), k.problem);
    }
}

TEST(SiteTankRules, TheCapacityTypedAndTheRowsTexts) {
    struct Case {
        const char* typed;
        std::optional<QString> problem;
    };
    // An empty field is allowed and means that no capacity is set. Commas between thousands are
    // accepted, and 0.04 is refused with the same sentence as 0 although it is above zero.
    const Case cases[] = {{"", std::nullopt},        {"10,000", std::nullopt}, {"1234.56", std::nullopt},
                          {"0", site_tanks::kCapacity}, {"0.04", site_tanks::kCapacity}, {"..", site_tanks::kCapacity}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed);
        EXPECT_EQ(site_tanks::capacityProblem(QString::fromLatin1(k.typed)), k.problem);
    }
    EXPECT_EQ(site_tanks::capacityText(10000), "10,000 L");
    EXPECT_EQ(site_tanks::capacityText(1234.6), "1,234.6 L");
    EXPECT_EQ(site_tanks::capacityText(std::nullopt), "capacity not set");
    EXPECT_EQ(site_tanks::titleOf(tankRow("t", "T1")), "T1 \u00b7 T1 main tank");
}

}  // namespace
}  // namespace qrd::test::sites_pages
