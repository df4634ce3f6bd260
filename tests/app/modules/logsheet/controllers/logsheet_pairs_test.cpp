// The truck, block and material commands of a unit's lines over the North
// Pit fixture with a recording writer.
#include <gtest/gtest.h>

#include "logsheet_fixture.h"

using namespace qrd;
using namespace qrd::test;

namespace {

using Writer = fakes::RecordingLogsheetWriter;

// Runs the sheet's commands against a small fleet of two excavators, two trucks and two materials,
// and checks both sides of each one: what the recording writer was handed, and what the sheet
// shows afterwards. The helpers tie lines and loads together by unit, truck, material and hour, so
// a test only states what differs. Data is served before open(); what a test changes on the sheet
// itself comes after it.
class Pairs : public LogsheetFixture {
public:
    const Instant nine = L(2026, 3, 5, 9);
    const Instant ten = L(2026, 3, 5, 10);  // the selected (current) hour

    void SetUp() override {
        LogsheetFixture::SetUp();
        serve(QList<Machine>{machineOf("ex01", "EX01", MachineClass::excavator),
                             machineOf("ex02", "EX02", MachineClass::excavator),
                             machineOf("dt01", "DT01", MachineClass::adt), machineOf("dt02", "DT02", MachineClass::rdt)});
        serve(QList<Material>{materialOf("mat-coal", "Coal", 1), materialOf("mat-waste", "Waste", 2, 11)});
        // This is the writer's prepared answer to ending a machine's hour. The removal test
        // expects one server line and two server loads from it, so a change here has to be matched
        // there.
        writer_->ended = EndedHour{1, 2, 2, 29};
    }
    // The creation time is the hour plus the given minutes, so minute 5 at 10:00 gives 10:05.
    // Order within an hour matters to the question of where a truck came from; lines built with
    // the default share the same minute.
    LogsheetLine at(const char* id, const Instant& hour, const char* unit, const char* truck, int minute = 1) {
        auto l = line(id, "shift-day", hour, unit, truck);
        l.createdAt = hour.addSecs(60 * minute).toUtc();
        return l;
    }
    // Copies unit, truck, material, shift and hour from the line, so the load agrees with its line
    // on every key the sheet may total by. Set the line's fields first, because later changes to
    // it do not reach the transaction.
    ProductionTransaction on(const LogsheetLine& l, const char* id, qint64 loads = 1,
                             TransactionKind kind = TransactionKind::load) {
        auto t = load(id, l.shiftId, l.hourSlot.toLocal());
        t.lineId = l.id;
        t.excavatorId = l.excavatorId;
        t.truckId = l.truckId;
        t.materialId = l.materialId;
        t.kind = kind;
        t.loads = loads;
        return t;
    }
    // Asks the open sheet for its own view of the pair, so call open() first. The truck has to be
    // in the served fleet, since the lookup is dereferenced unchecked.
    HourLine hourLine(const Instant& hour, const char* unit, const char* truck) {
        return sheet_->lineFor(hour, unit, *sheet_->machine(truck));
    }
    // Keeps the list's order, so comparing against it also checks the order of the lines.
    static QStringList trucksOf(const QList<LogsheetLine>& list) {
        QStringList out;
        for (const auto& l : list) out << l.truckId + "/" + l.materialId;
        return out;
    }
};

TEST_F(Pairs, AddingASavedPairSavesNothingButEndsTheBareStart) {
    serve(QList<LogsheetLine>{at("l-1", ten, "ex01", "dt01")});
    auto& c = open();
    // A bare start is a unit put on the hour without a truck. It is planted by hand here, so that
    // adding a pair which is already saved still has something to clear.
    c.startedUnits = QSet<QString>{c.startKey(ten, "ex01")};
    run(c.addTruck("ex01", *c.machine("dt01")));
    EXPECT_TRUE(writer_->writes.isEmpty());
    EXPECT_TRUE(c.startedUnits().isEmpty());
    // DT02 has no line at 10:00 yet, so this adds exactly one. The writes are not cleared in
    // between, so the single saveLine also shows that DT01's line was not written again.
    run(c.addTruck("ex01", *c.machine("dt02")));
    EXPECT_EQ(writer_->ops(), (QStringList{"saveLine"}));
    EXPECT_EQ(trucksOf(c.persistedOf("ex01", ten)), (QStringList{"dt01/mat-coal", "dt02/mat-coal"}));
    EXPECT_TRUE(c.truckOnHour(ten, "dt02"));
    EXPECT_FALSE(c.truckOnHour(nine, "dt02"));
}

TEST_F(Pairs, PuttingATruckOnLaterHoursFillsEachHourWithoutThePair) {
    auto& c = open();  // ex01 with dt01 at 09:00, carried into 10:00
    // With the flag set and 08:00 as the start, the truck goes on 08:00, 09:00 and the selected
    // 10:00. The 08:00 hour had no pair to begin with, and 09:00 already holds DT01.
    run(c.putOnHour("ex01", *c.machine("dt02"), true, L(2026, 3, 5, 8)));
    for (const Instant& h : {L(2026, 3, 5, 8), nine, ten}) {
        bool found = false;
        // An hour may hold DT01 as well, so the truck is looked for among the lines instead of
        // being expected alone.
        for (const auto& l : c.persistedOf("ex01", h)) found = found || l.truckId == "dt02";
        EXPECT_TRUE(found) << h.toIso().toStdString();
    }
    EXPECT_TRUE(c.persistedOf("ex01", L(2026, 3, 5, 11)).isEmpty()) << "not into the upcoming hour";
    EXPECT_FALSE(c.error());
}

TEST_F(Pairs, TakingAUnitsOnlyTruckOffLeavesABareStartAndClearsTheSelection) {
    const auto only = at("l-1", ten, "ex01", "dt01");
    serve(QList<LogsheetLine>{only});
    // Two loads of one each on the same line, which is where the expected count of 2 loads and 1
    // truck comes from.
    serve(QList<ProductionTransaction>{on(only, "tx-a"), on(only, "tx-b")});
    auto& c = open();
    c.selectTruck(QStringLiteral("dt01"));
    const auto removed = run(c.removeTruck(hourLine(ten, "ex01", "dt01"), QStringLiteral("Flat tyre")));
    ASSERT_TRUE(removed) << c.error().value_or("").toStdString();
    EXPECT_EQ(removed->loads, 2);
    EXPECT_EQ(removed->trucks, 1);
    EXPECT_EQ(removed->serverLoads, 2);
    EXPECT_EQ(removed->serverLines, 1);
    // The removal goes out as one command for the whole hour, not as a write per load or line.
    EXPECT_EQ(writer_->ops(), (QStringList{"endMachineHour"}));
    EXPECT_TRUE(c.persistedOf("ex01", ten).isEmpty());
    // With its last truck gone the unit has no line left to show it, so the start key is what
    // keeps EX01 among the hour's groups below.
    EXPECT_TRUE(c.startedUnits().contains(c.startKey(ten, "ex01")));
    EXPECT_FALSE(c.selectedTruck());
    QStringList units;
    for (const auto& g : c.groupsFor(ten)) units << g.excavator.id;
    EXPECT_EQ(units, (QStringList{"ex01"})) << "still on the hour, without trucks";
}

TEST_F(Pairs, TakingOffATruckThatIsNotUnderTheUnitSaysSoAndCallsNothing) {
    serve(QList<LogsheetLine>{at("l-1", ten, "ex01", "dt01")});
    auto& c = open();
    // EX02 and DT02 are both known machines, but no line joins them at 10:00. The command has to
    // notice that itself and name both in its message.
    EXPECT_FALSE(run(c.removeTruck(hourLine(ten, "ex02", "dt02"), QStringLiteral("Gone"))));
    EXPECT_EQ(c.error(), "DT02 has nothing under EX02 on " + LogsheetController::hourLabel(ten) + ". Nothing was removed.");
    EXPECT_FALSE(writer_->ops().contains("endMachineHour"));
}

TEST_F(Pairs, ATruckSwapNeedsNothingLogged) {
    const auto busy = at("l-1", ten, "ex01", "dt01");
    serve(QList<LogsheetLine>{busy, at("l-2", ten, "ex02", "dt02")});
    serve(QList<ProductionTransaction>{on(busy, "tx-a")});
    auto& c = open();
    // DT01's line carries a load, and a swap would leave that load under a truck that is no longer
    // there, so nothing may be written.
    run(c.changeTruck(hourLine(ten, "ex01", "dt01"), *c.machine("dt02")));
    EXPECT_TRUE(writer_->writes.isEmpty()) << "a load is logged";
    // EX02's line is empty, so its swap goes through even though DT01 also stands under EX01 in
    // this hour. The old line is ended before the new one is saved.
    run(c.changeTruck(hourLine(ten, "ex02", "dt02"), *c.machine("dt01")));
    EXPECT_EQ(writer_->ops(), (QStringList{"endMachineHour", "saveLine"}));
    EXPECT_EQ(trucksOf(c.persistedOf("ex02", ten)), (QStringList{"dt01/mat-coal"}));
    // The ended line stays in the full list with its reason, while persistedOf no longer returns
    // it. That is why it is looked up by id here.
    for (const auto& l : c.lines()) {
        if (l.id == "l-2") {
            EXPECT_EQ(l.endReason, "Changed to DT01");
        }
    }
    // The selection moves to the truck that came in.
    EXPECT_EQ(c.selectedTruck(), "dt01");
}

TEST_F(Pairs, ALinesBlockChangesOnlyWhenTheTrimmedTextDiffers) {
    auto blocked = at("l-1", ten, "ex01", "dt01");
    blocked.block = QStringLiteral("B4");
    serve(QList<LogsheetLine>{blocked});
    auto& c = open();
    // Trimming turns the padded text into B4, which the line already has, so there is nothing to
    // save.
    run(c.setLineBlock(blocked, QStringLiteral("  B4 ")));
    EXPECT_TRUE(writer_->writes.isEmpty()) << "the same block padded";
    // Text of blanks alone trims to nothing and differs from B4. It is stored as no block at all,
    // not as an empty one.
    run(c.setLineBlock(blocked, QStringLiteral("   ")));
    ASSERT_EQ(writer_->ops(), (QStringList{"saveLine"}));
    EXPECT_EQ(writer_->writes[0].id, "l-1") << "the same line, in place";
    EXPECT_FALSE(c.persistedOf("ex01", ten).first().block) << "blanks clear it";
    // Called without run(), so the line has to show the new block as soon as the call returns,
    // before any answer is waited for.
    c.setLineBlock(c.persistedOf("ex01", ten).first(), QStringLiteral(" B5"));
    EXPECT_EQ(c.persistedOf("ex01", ten).first().block, "B5");
}

TEST_F(Pairs, AUnitsBlockOnACarriedHourChangesTheProposalsAndWritesNothing) {
    auto& c = open();  // 10:00 carries ex01 with dt01
    // The 10:00 hour has no saved line of its own, so there is nothing to rewrite. The block is
    // kept with the carried proposals until something is saved.
    run(c.setBlock("ex01", QStringLiteral(" B8 ")));
    EXPECT_TRUE(writer_->writes.isEmpty());
    const auto groups = c.groupsFor(ten);
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].block, "B8");
    EXPECT_EQ(c.carriedFor(ten).first().block, "B8");
    // The first load turns the proposal into a saved line, and the block set earlier has to travel
    // with it, or it would be lost at this point.
    ASSERT_TRUE(run(c.recordLoad(hourLine(ten, "ex01", "dt01"))));
    EXPECT_EQ(c.persistedOf("ex01", ten).first().block, "B8") << "saved with the hour's first write";
}

TEST_F(Pairs, AUnitsBlockOnSavedHoursRewritesItsLinesFromTheSelectedHourOn) {
    serve(QList<LogsheetLine>{at("l-9", nine, "ex01", "dt02"), at("l-10", ten, "ex01", "dt01")});
    auto& c = open();
    // Of the two saved hours only 10:00 is selected, so l-10 is rewritten and l-9 is left alone.
    run(c.setBlock("ex01", QStringLiteral("B2")));
    EXPECT_EQ(writer_->ops(), (QStringList{"saveLine"}));
    EXPECT_EQ(writer_->writes[0].id, "l-10");
    EXPECT_FALSE(c.persistedOf("ex01", nine).first().block) << "an earlier hour keeps its block";
}

TEST_F(Pairs, ANewMaterialAddsLinesAndLeavesTheOldOnesWithTheirLoads) {
    const auto coal = at("l-1", ten, "ex01", "dt01");
    serve(QList<LogsheetLine>{coal});
    serve(QList<ProductionTransaction>{on(coal, "tx-a"), on(coal, "tx-b")});
    auto& c = open();
    // A line keeps its material once made. DT01 gets a second line for waste, and the two coal
    // loads stay booked on l-1.
    run(c.setMaterial("ex01", *c.material("mat-waste")));
    EXPECT_EQ(trucksOf(c.persistedOf("ex01", ten)), (QStringList{"dt01/mat-coal", "dt01/mat-waste"}));
    for (const auto& l : c.persistedOf("ex01", ten)) {
        if (l.materialId == "mat-waste") {
            EXPECT_EQ(l.factor, 11) << "the new material's figure";
        }
    }
    EXPECT_EQ(c.rowsFor("l-1").size(), 2);
    const auto groups = c.groupsFor(ten);
    ASSERT_EQ(groups.size(), 1);
    // The group takes the newly chosen material as its own and folds the coal line beneath it,
    // still with its 2 loads.
    EXPECT_EQ(groups[0].material->id, "mat-waste");
    ASSERT_EQ(groups[0].folded.size(), 1);
    EXPECT_EQ(groups[0].folded[0].loads, 2);
}

TEST_F(Pairs, MovingALinesLoadsBooksThemOnTheTargetWithTheTotalKept) {
    // Without a number and count the whole line moves. Number 2 with count 1 moves one load out of
    // three, leaving 2 behind and 1 on the target. The reason is null where no correction should
    // be sent.
    struct Case {
        const char* name;
        int loads;
        std::optional<qint64> number, count;
        qint64 moved;
        const char* reasonStart;
    } cases[] = {
        {"all the line's loads", 3, std::nullopt, std::nullopt, 3, "Booked on Coal; the loads were Waste"},
        {"one load by its number", 3, 2, 1, 1, "Load 2 was Waste, not Coal"},
        {"one load off a line that nets 0", 0, 1, 1, 0, nullptr},
    };
    for (const auto& k : cases) {
        // The recorded writes would otherwise pile up from case to case and spoil the comparison
        // of operations.
        writer_->writes.clear();
        const auto coal = at("l-1", ten, "ex01", "dt01");
        auto& c = open();
        // The lists are put straight onto the sheet instead of being served, so bump() has to
        // follow before any totals are read.
        c.lines = QList<LogsheetLine>{coal};
        QList<ProductionTransaction> rows;
        // The temporary byte array lives until the end of this whole expression, so the pointer
        // stays valid through the call.
        for (int i = 0; i < k.loads; ++i) rows << on(coal, QByteArray("tx-" + QByteArray::number(i)).constData());
        c.tx = rows;
        c.bump();
        writer_->hold = true;
        EXPECT_TRUE(run(c.moveLineToMaterial(coal, *c.material("mat-waste"), k.number, k.count))) << k.name;
        // With the answers held back, the sheet already shows both corrections. Moving 3 loads
        // takes 3 off coal and adds 3 to waste, so the truck's total stays at 3.
        EXPECT_EQ(c.truckLoadsAt(ten, "dt01"), k.loads) << k.name << ": the hour's total holds before any answer";
        writer_->hold = false;
        while (!writer_->held.empty()) writer_->release();
        settle();
        QString target;
        for (const auto& l : c.persistedOf("ex01", ten)) {
            if (l.materialId == "mat-waste") target = l.id;
        }
        EXPECT_FALSE(target.isEmpty()) << k.name << ": the target line is made";
        EXPECT_EQ(c.cellLoads(ten, "ex01", "dt01"), k.loads) << k.name;
        // The three figures belong together: the target holds what was moved, the old line the
        // rest, and the cell their sum.
        EXPECT_EQ(logsheet_rules::netLoads(c.rowsFor(target)), k.moved) << k.name;
        EXPECT_EQ(logsheet_rules::netLoads(c.rowsFor("l-1")), k.loads - k.moved) << k.name;
        if (k.reasonStart) {
            ASSERT_FALSE(c.rowsFor(target).isEmpty()) << k.name;
            EXPECT_EQ(c.rowsFor(target).last().reason, k.reasonStart) << k.name;
            EXPECT_EQ(writer_->ops(), (QStringList{"saveLine", "appendTransaction", "appendTransaction"})) << k.name;
        } else {
            // A line that nets 0 has nothing to correct, so only the new material's line is made.
            EXPECT_EQ(writer_->ops(), (QStringList{"saveLine"})) << k.name;
        }
        EXPECT_FALSE(c.error()) << k.name;
    }
}

TEST_F(Pairs, AMoveWhoseSecondCorrectionIsRefusedIsReportedAndItsFirstWasAlreadySent) {
    const auto coal = at("l-1", ten, "ex01", "dt01");
    serve(QList<LogsheetLine>{coal});
    serve(QList<ProductionTransaction>{on(coal, "tx-a"), on(coal, "tx-b")});
    auto& c = open();
    // Answers are used up in the order of the writes: the target line, the first correction, then
    // the second, which is the one refused.
    writer_->failures = {Writer::taken(), Writer::taken(), Writer::refused("42501", "Not allowed.")};
    EXPECT_TRUE(run(c.moveLineToMaterial(coal, *c.material("mat-waste"))));
    // The target line and both corrections were handed over in one go: the
    // refusal comes back on its own and names what did not go through.
    EXPECT_EQ(writer_->ops(), (QStringList{"saveLine", "appendTransaction", "appendTransaction"}));
    EXPECT_EQ(c.error(), "Could not save the correction on DT01. Not allowed.");
}

// The second correction of a move refused: the pair is read again and the
// sheet shows what the server holds of it, never the first alone on its say.
TEST_F(Pairs, AMoveWhoseSecondCorrectionIsRefusedShowsWhatTheServerHoldsOfThePair) {
    // The first correction takes 2 loads off the old line and the second would add them to the
    // target. With only the first on the server, both the line and the hour read 2 - 2 = 0; with
    // neither, both stay at 2.
    struct Case {
        const char* name;
        bool serverHoldsFirst;  // the first correction reached the server
        bool readFails;         // the read of the pair fails: both are taken back
        qint64 oldLine, total;
    } cases[] = {
        {"the server holds neither", false, false, 2, 2},
        {"the pair cannot be read", true, true, 2, 2},
        {"the server holds the first", true, false, 0, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const auto coal = at("l-1", ten, "ex01", "dt01");
        // Empties what the previous case served, which may include a first correction that this
        // case must not find.
        replaceServed(QList<ProductionTransaction>{});
        serve(QList<LogsheetLine>{coal});
        serve(QList<ProductionTransaction>{on(coal, "tx-a"), on(coal, "tx-b")});
        auto& c = open();
        writer_->writes.clear();
        writer_->hold = true;
        EXPECT_TRUE(run(c.moveLineToMaterial(coal, *c.material("mat-waste"))));
        ASSERT_EQ(writer_->held.size(), 3u);
        ASSERT_EQ(writer_->ops(), (QStringList{"saveLine", "appendTransaction", "appendTransaction"}));
        // Write 0 is the target line, so write 1 is the correction that was accepted before the
        // refusal.
        const QString firstId = writer_->writes[1].id;
        if (k.serverHoldsFirst) {
            // Serves the sheet's own copy of the correction, so the one read back has the same id
            // as the one sent.
            for (const auto& t : c.tx()) {
                if (t.id == firstId) serve(QList<ProductionTransaction>{t}, false);
            }
        }
        // Set before the answers are released, because the pair is read only once the refusal has
        // come in.
        remote_->failReads = k.readFails;
        writer_->hold = false;
        // Released in sending order: the line, the first correction, then the refusal for the
        // second.
        writer_->release();
        writer_->release();
        writer_->release(Writer::refused("23503", "The line is not on the server."));
        settle();
        settle();
        // Reads have to work again before the next case opens its sheet.
        remote_->failReads = false;
        EXPECT_EQ(c.error(), "Could not save the correction on DT01. The line is not on the server.");
        EXPECT_EQ(logsheet_rules::netLoads(c.rowsFor("l-1")), k.oldLine);
        EXPECT_EQ(c.truckLoadsAt(ten, "dt01"), k.total);
        bool firstShown = false;
        for (const auto& t : c.tx()) firstShown = firstShown || t.id == firstId;
        // The first correction may stay only if the server has it and the read could confirm that.
        // A failed read takes it back even though the server holds it.
        EXPECT_EQ(firstShown, k.serverHoldsFirst && !k.readFails);
    }
}

TEST_F(Pairs, WhereATruckCameFromIsAnotherUnitsEarlierLine) {
    // The four lines run 10:05 EX01, 10:10 EX02, 10:20 EX01 and 10:30 EX02, all with the same
    // truck.
    const auto first = at("l-a", ten, "ex01", "dt01", 5);
    const auto same = at("l-b", ten, "ex02", "dt01", 10);
    const auto later = at("l-c", ten, "ex01", "dt01", 20);
    const auto own = at("l-d", ten, "ex02", "dt01", 30);
    auto& c = open();
    const QList<LogsheetLine> hour{first, same, later, own};
    EXPECT_EQ(c.movedFrom(same, hour), "EX01");
    EXPECT_FALSE(c.movedFrom(first, hour)) << "a later line of another unit does not count";
    // Going back from 10:30, the 10:20 line of EX01 is the source; the 10:10 line belongs to EX02
    // itself and does not count.
    EXPECT_EQ(c.movedFrom(own, hour), "EX01") << "its own unit's earlier line is passed over";
}

TEST_F(Pairs, BlockChoicesPutTheLatestUseFirst) {
    auto seven = at("l-7", L(2026, 3, 5, 7), "ex01", "dt01");
    seven.block = QStringLiteral("B1");
    auto eight = at("l-8", L(2026, 3, 5, 8), "ex01", "dt01");
    eight.block = QStringLiteral(" B2 ");
    auto& c = open();
    // By lines alone B2 at 08:00 would come before B1 at 07:00. The rollover at 09:00 gives B1 a
    // later use and puts it first, still listed once. The padded B2 comes out trimmed.
    c.lines = QList<LogsheetLine>{seven, eight};
    Rollover r;
    r.id = QStringLiteral("r-1");
    r.siteId = kSite;
    r.block = QStringLiteral("B1");
    r.capturedAt = L(2026, 3, 5, 9).toUtc();
    c.rollovers = QList<Rollover>{r};
    EXPECT_EQ(c.blockChoices(), (QStringList{"B1", "B2"})) << "B1 at the rollover's 09:00";
}

TEST_F(Pairs, MoveChoicesAreTheOtherLoadersWithWhatTheyDo) {
    auto& c = open();
    // EX02 itself and both trucks are left out, so EX01 is the only choice. Its note counts the
    // truck it carries into 10:00, though that hour has no saved line.
    const auto choices = c.moveChoicesFor(ten, "ex02");
    ASSERT_EQ(choices.size(), 1);
    EXPECT_EQ(choices[0].machine.id, "ex01");
    EXPECT_TRUE(choices[0].inPlay);
    EXPECT_EQ(choices[0].note, "1 truck · Coal");
    EXPECT_FALSE(choices[0].tag);
}

}  // namespace
