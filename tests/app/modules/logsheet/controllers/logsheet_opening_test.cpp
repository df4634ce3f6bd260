// Opening the shift, the previous shift's line-up, the shift that holds the
// sheet and back-filled hours, over the North Pit fixture.
#include <gtest/gtest.h>

#include "logsheet_fixture.h"

using namespace qrd;
using namespace qrd::test;

namespace {

// Adds a fleet, two materials and lines of the night before to the fixture. openWith sets the
// controller's rows by hand, so a line-up under test does not depend on what a load brings.
class Opening : public LogsheetFixture {
public:
    const Instant ten = L(2026, 3, 5, 10);

    void SetUp() override {
        LogsheetFixture::SetUp();
        seedFleet();
    }
    void seedFleet() {
        serve(QList<Machine>{machineOf("ex01", "EX01", MachineClass::excavator),
                             machineOf("ex02", "EX02", MachineClass::excavator),
                             machineOf("dt01", "DT01", MachineClass::adt), machineOf("dt02", "DT02", MachineClass::rdt),
                             machineOf("dt03", "DT03", MachineClass::rdt)});
        // The 12 given for mat-waste is the factor the carry-over test below expects.
        serve(QList<Material>{materialOf("mat-coal", "Coal", 1), materialOf("mat-waste", "Waste", 2, 12)});
    }
    // A line of the night before, at that hour.
    static LogsheetLine night(const char* id, int hour, const char* unit, const char* truck) {
        // The night runs over midnight: hour 20 becomes 4 March 20:00, hour 5 becomes 5 March
        // 05:00.
        const Instant slot = hour >= 18 ? L(2026, 3, 4, hour) : L(2026, 3, 5, hour);
        auto l = line(id, "shift-night-4", slot, unit, truck);
        l.createdAt = slot.addSecs(60).toUtc();
        return l;
    }
    // Left in list order, so the comparisons also check the order of the pairs.
    static QStringList pairsOf(const QList<LogsheetLine>& list) {
        QStringList out;
        for (const auto& l : list) out << l.excavatorId + ":" + l.truckId;
        return out;
    }
    // Opens without the fixture's line and load: only these lines.
    LogsheetController& openWith(const QList<LogsheetLine>& rows) {
        auto& c = open();
        // Assigned after open(), because the load would otherwise replace these rows. They are set
        // in the controller alone, and the bump marks the sheet as changed.
        c.lines = rows;
        c.tx = QList<ProductionTransaction>{};
        c.bump();
        return c;
    }
};

TEST_F(Opening, AStartedShiftStartsWithoutAnyCheck) {
    signIn(kClerk, {{kSite, {"logsheet.capture"}}});  // no shift.open
    auto& c = open();
    ASSERT_TRUE(c.isStarted());
    // Succeeds for a user who may not open a shift, with nothing written: a started shift is
    // recognised before the right is looked at, so a repeated start is not refused.
    EXPECT_TRUE(run(c.startShift()));
    EXPECT_TRUE(writer_->writes.isEmpty());
    EXPECT_FALSE(c.error());
    EXPECT_FALSE(c.mayOpenShift());
    EXPECT_EQ(c.startRefusal(), LogsheetController::kStartRefusal);
}

TEST_F(Opening, OpeningNeedsShiftOpenAtTheSheetsOwnSite) {
    struct Case {
        const char* name;
        QMap<QString, QSet<QString>> rights;
        bool opens;
    } cases[] = {
        {"shift.open at another pit only", {{kSite, {"logsheet.capture"}}, {"site-s", {"shift.open"}}}, false},
        {"shift.open at this pit", {{kSite, {"logsheet.capture", "shift.open"}}}, true},
    };
    for (const auto& k : cases) {
        // Seeded anew for each case with the night alone, so the day shift has yet to be opened.
        // With a day shift in place it would count as started, and the first case could not show a
        // refusal.
        reseed({nightBefore()});
        signIn(kClerk, k.rights);
        auto& c = openWith({});
        ASSERT_FALSE(c.isStarted()) << k.name;
        EXPECT_EQ(c.mayOpenShift(), k.opens) << k.name;
        EXPECT_EQ(run(c.startShift()), k.opens) << k.name;
        EXPECT_EQ(c.isStarted(), k.opens) << k.name;
        if (!k.opens) {
            EXPECT_EQ(c.error(), LogsheetController::kStartRefusal) << k.name;
            EXPECT_FALSE(run(c.startShiftCarryingPairs())) << k.name;
        } else {
            EXPECT_FALSE(c.error()) << k.name;
            EXPECT_EQ(c.shift()->status, ShiftStatus::in_progress) << k.name;
        }
    }
}

TEST_F(Opening, TheLastShiftsPairsAreItsLastHourOncePerPairByFleetNumber) {
    auto again = night("l-a2", 5, "ex01", "dt01");
    again.block = QStringLiteral("B9");
    auto& c = openWith({night("l-old", 4, "ex01", "dt03"), night("l-b", 5, "ex02", "dt03"), night("l-a", 5, "ex01", "dt01"),
                        again});
    ASSERT_TRUE(c.previousShift());
    EXPECT_EQ(c.previousShift()->id, "shift-night-4");
    // The latest hour present is 05:00, so l-old at 04:00 drops out. l-a and l-a2 fold into one
    // pair, and EX01 comes before EX02 although l-b stands ahead of l-a in the list.
    const auto pairs = c.lastShiftPairs();
    EXPECT_EQ(pairsOf(pairs), (QStringList{"ex01:dt01", "ex02:dt03"})) << "04:00's pair is not of the last hour";
    EXPECT_EQ(pairs[0].id, "l-a2") << "the later line of the pair";
    EXPECT_EQ(c.lastShiftPairsLabel(), "2 loading units, 2 trucks");
    // Machines are counted once per side, not per pair: ex01 with dt01 and ex01 with dt02 are two
    // pairs, but one loading unit and two trucks.
    c.lines = QList<LogsheetLine>{night("l-a", 5, "ex01", "dt01"), night("l-c", 5, "ex01", "dt02")};
    EXPECT_EQ(c.lastShiftPairsLabel(), "1 loading unit, 2 trucks");
    c.lines = QList<LogsheetLine>{};
    EXPECT_EQ(c.lastShiftPairsLabel(), "0 loading units, 0 trucks");
}

TEST_F(Opening, StartingWithTheSameMachinesKeepsMaterialAndBlockWithTodaysFactor) {
    reseed({nightBefore()});
    seedFleet();
    signIn(kClerk, {{kSite, {"logsheet.capture", "shift.open"}}});
    auto pair = night("l-n", 5, "ex01", "dt01");
    pair.materialId = QStringLiteral("mat-waste");
    pair.block = QStringLiteral("B3");
    // Unlike the material's 12, so a factor copied from the old line would show up in the check.
    pair.factor = 9.9;
    auto& c = openWith({pair});
    ASSERT_TRUE(run(c.startShiftCarryingPairs())) << c.error().value_or("").toStdString();
    ASSERT_TRUE(c.isStarted());
    const auto saved = c.persistedLinesFor(ten);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].excavatorId, "ex01");
    EXPECT_EQ(saved[0].truckId, "dt01");
    EXPECT_EQ(saved[0].materialId, "mat-waste");
    EXPECT_EQ(saved[0].block, "B3");
    EXPECT_EQ(saved[0].factor, 12) << "today's figure for the truck and material, not the old line's";
    EXPECT_EQ(saved[0].shiftId, c.shift()->id);
    EXPECT_NE(saved[0].id, "l-n");
    EXPECT_TRUE(writer_->ops().contains("saveLine"));
}

TEST_F(Opening, AddingTheLastShiftsPairsSkipsAPairAlreadyOnTheHour) {
    auto on = line("l-on", "shift-day", ten, "ex01", "dt01");
    auto& c = openWith({on, night("l-a", 5, "ex01", "dt01"), night("l-b", 5, "ex02", "dt03")});
    EXPECT_EQ(pairsOf(c.lastShiftPairsMissing()), (QStringList{"ex02:dt03"}));
    // Both pairs are handed over although ex01:dt01 is on the hour, so the method has to leave it
    // out itself: one saveLine is written, not two.
    ASSERT_TRUE(run(c.addLastShiftPairs(c.lastShiftPairs())));
    EXPECT_EQ(writer_->ops(), (QStringList{"saveLine"}));
    EXPECT_EQ(pairsOf(c.persistedLinesFor(ten)), (QStringList{"ex01:dt01", "ex02:dt03"}));
    EXPECT_TRUE(c.lastShiftPairsMissing().isEmpty());
    EXPECT_TRUE(run(c.addLastShiftPairs({}))) << "nothing to add";
}

TEST_F(Opening, AnEndedShiftLeftOpenWithUnendedLinesHoldsTheSheet) {
    struct Case {
        const char* name;
        // Alters one condition of the shift. The first case alters nothing and holds; the others
        // each show one condition that is enough to release the sheet: an end at 11:00, still
        // ahead, a shift sent up, or a line ended at 05:30.
        std::function<void(Shift&)> change;
        bool unendedLine;
        bool holds;
    } cases[] = {
        {"ended, in progress, with a line", [](Shift&) {}, true, true},
        {"still running", [](Shift& s) { s.endsAt = L(2026, 3, 5, 11).toUtc(); }, true, false},
        {"sent up for approval", [](Shift& s) { s.status = ShiftStatus::pending_approval; }, true, false},
        {"without unended lines", [](Shift&) {}, false, false},
    };
    for (const auto& k : cases) {
        auto& c = openWith({});
        Shift before = nightBefore();
        k.change(before);
        c.shifts = QList<Shift>{dayShift(), before};
        auto l = night("l-n", 5, "ex01", "dt01");
        if (!k.unendedLine) l.endDate = L(2026, 3, 5, 5, 30).toUtc();
        c.lines = QList<LogsheetLine>{l};
        const auto holding = c.unclosedBefore();
        EXPECT_EQ(holding.has_value(), k.holds) << k.name;
        if (holding) {
            EXPECT_EQ(holding->id, "shift-night-4") << k.name;
        }
    }
}

TEST_F(Opening, BackFilledHoursStopAtTheFirstUpcomingOneAndSkipHoursWithThePair) {
    auto& c = open();  // line-1: ex01 with dt01 at 09:00, carried into 10:00
    struct Case {
        const char* name;
        const char* unit;
        const char* truck;
        Instant from;
        bool alsoLater;
        // Expected slots, oldest first. From 07:00 with later hours the answer ends at 10:00, as
        // 11:00 is upcoming. For ex01 with dt01 from 08:00 it is 08:00 alone, since 09:00 has the
        // pair and 10:00 carries it. A start at 07:30 or 12:00 gives an empty list, not the
        // nearest slot.
        QList<Instant> hours;
    } cases[] = {
        {"the from hour only", "ex02", "dt02", L(2026, 3, 5, 7), false, {L(2026, 3, 5, 7)}},
        {"also later, up to the current hour", "ex02", "dt02", L(2026, 3, 5, 7), true,
         {L(2026, 3, 5, 7), L(2026, 3, 5, 8), L(2026, 3, 5, 9), L(2026, 3, 5, 10)}},
        {"hours holding the pair are left out", "ex01", "dt01", L(2026, 3, 5, 8), true, {L(2026, 3, 5, 8)}},
        {"a from that is not an hour slot", "ex02", "dt02", L(2026, 3, 5, 7, 30), false, {}},
        {"an upcoming from", "ex02", "dt02", L(2026, 3, 5, 12), true, {}},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(c.backFillHours(k.unit, k.truck, k.from, k.alsoLater), k.hours) << k.name;
    }
}

}  // namespace
