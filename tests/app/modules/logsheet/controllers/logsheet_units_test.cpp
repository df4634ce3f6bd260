// Loading units on an hour over the North Pit fixture with a recording
// writer whose hour end answers as the test says: start, change, removal,
// the local ending, the pickers' choices and the units that count.
#include <gtest/gtest.h>

#include "app/core/state_error.h"
#include "logsheet_fixture.h"

using namespace qrd;
using namespace qrd::test;

namespace {

using Writer = fakes::RecordingLogsheetWriter;

// Shared setup for the unit tests. SetUp serves the machines and materials, a test then serves its
// lines and loads, and open() comes after that. The helpers that read through sheet_ therefore
// belong after open(), while at() and on() build rows and can be used before it.
class Units : public LogsheetFixture {
public:
    // An earlier hour of the same day shift. Nothing is served for 09:00 in the start test, so a
    // unit with lines here shows that its last worked hour counts and not just the hour before.
    const Instant eight = L(2026, 3, 5, 8);
    const Instant ten = L(2026, 3, 5, 10);  // the selected (current) hour

    void SetUp() override {
        LogsheetFixture::SetUp();
        // The pair of retired and down loaders splits two cases that look alike: ex09 must stay
        // out of the choices, while ex04 is still offered with the tag "Down".
        Machine retired = machineOf("ex09", "EX09", MachineClass::excavator);
        retired.status = MachineStatus::retired;
        Machine down = machineOf("ex04", "EX04", MachineClass::excavator);
        down.status = MachineStatus::down;
        serve(QList<Machine>{machineOf("ex01", "EX01", MachineClass::excavator),
                             machineOf("ex02", "EX02", MachineClass::excavator),
                             machineOf("ex03", "EX03", MachineClass::excavator), down, retired,
                             machineOf("dt01", "DT01", MachineClass::adt), machineOf("dt02", "DT02", MachineClass::rdt),
                             machineOf("dt03", "DT03", MachineClass::rdt)});
        serve(QList<Material>{materialOf("mat-coal", "Coal", 1), materialOf("mat-waste", "Waste", 2)});
        // The writer gives this same answer for each hour end it takes. The removal test reads 4
        // loads from one call and 4 + 4 = 8 from two.
        writer_->ended = EndedHour{3, 5, 4, 58};
    }
    // Builds an unended line for one truck under one unit. The creation time is a minute into the
    // hour, so a line at ten is created at 10:01 local. Pass another shift id to put lines of one
    // hour on two shifts.
    LogsheetLine at(const char* id, const Instant& hour, const char* unit, const char* truck,
                    const char* shift = "shift-day") {
        auto l = line(id, shift, hour, unit, truck);
        l.createdAt = hour.addSecs(60).toUtc();
        return l;
    }
    // Ties a load to its line by id, shift, unit, truck and hour together, so a figure looked up
    // by any of these finds the same row. A correction passes a negative count, as tx-c does
    // below.
    ProductionTransaction on(const LogsheetLine& l, const char* id, qint64 loads = 1,
                             TransactionKind kind = TransactionKind::load) {
        auto t = load(id, l.shiftId, l.hourSlot.toLocal());
        t.lineId = l.id;
        t.excavatorId = l.excavatorId;
        t.truckId = l.truckId;
        t.kind = kind;
        t.loads = loads;
        return t;
    }
    // Reads the saved lines of a unit on an hour. Lines that have been ended drop out of this
    // list, which is why the tests treat an empty answer as the unit being off.
    QList<LogsheetLine> savedAt(const Instant& hour, const QString& unit) {
        return sheet_->persistedOf(unit, hour);
    }
    static QStringList trucksOf(const QList<LogsheetLine>& list) {
        QStringList out;
        for (const auto& l : list) out << l.truckId;
        return out;
    }
    static QStringList idsOf(const QList<Machine>& list) {
        QStringList out;
        for (const auto& m : list) out << m.id;
        return out;
    }
};

// Two kinds of start in one run. ex02 worked at 08:00, so its two trucks come to 10:00 with their
// material and block. ex03 has no earlier lines, so nothing is written and just a key in
// startedUnits marks it.
TEST_F(Units, StartingAUnitBringsItsTrucksOfItsLastHourElseItIsABareStart) {
    auto first = at("l-a", eight, "ex02", "dt02");
    first.materialId = QStringLiteral("mat-waste");
    first.block = QStringLiteral("B7");
    auto second = at("l-b", eight, "ex02", "dt03");
    second.materialId = QStringLiteral("mat-waste");
    second.block = QStringLiteral("B7");
    serve(QList<LogsheetLine>{first, second});
    auto& c = open();
    run(c.startExcavator(*c.machine("ex02")));
    const auto started = savedAt(ten, "ex02");
    EXPECT_EQ(trucksOf(started), (QStringList{"dt02", "dt03"}));
    for (const auto& l : started) {
        EXPECT_EQ(l.materialId, "mat-waste");
        EXPECT_EQ(l.block, "B7");
        EXPECT_EQ(l.hourSlot, ten.toUtc());
        // The 08:00 row must stay as the record of its own hour, so the start has to make a new
        // line with its own id and not move the old one.
        EXPECT_NE(l.id, "l-a");
    }
    EXPECT_EQ(trucksOf(savedAt(ten, "ex01")), (QStringList{"dt01"})) << "the hour's carried pair was saved first";
    EXPECT_EQ(c.justStarted(), "ex02");
    // A unit that got lines needs no bare-start key. Its lines already put it on the hour.
    EXPECT_TRUE(c.startedUnits().isEmpty());

    // Counted after ex02's start has made its saves, so the comparison below covers ex03's start
    // alone.
    const qsizetype writes = writer_->writes.size();
    run(c.startExcavator(*c.machine("ex03")));
    EXPECT_EQ(writer_->writes.size(), writes) << "a bare start saves nothing";
    EXPECT_TRUE(c.startedUnits().contains(c.startKey(ten, "ex03")));
    EXPECT_EQ(c.justStarted(), "ex03");
    EXPECT_EQ(c.excavatorsCounted(), 3) << "ex01 and ex02 on lines, ex03 bare";
    QStringList units;
    // ex03 has no line from which a group could be built, so its presence here shows that
    // groupsFor also takes in the bare starts.
    for (const auto& g : c.groupsFor(ten)) units << g.excavator.id;
    EXPECT_TRUE(units.contains("ex03"));
    EXPECT_FALSE(c.error());
}

// A change is an end of the old unit's hour followed by new lines under the other unit. It is
// turned down silently when the old unit has a load on the hour: no write, no error, and the line
// stays where it was.
TEST_F(Units, ChangingAUnitMovesItsTrucksUnlessItHasEntriesLogged) {
    serve(QList<LogsheetLine>{at("l-1", ten, "ex01", "dt01"), at("l-2", ten, "ex01", "dt02"),
                              at("l-3", ten, "ex01", "dt03"), at("l-x", ten, "ex03", "dt01")});
    // The line is built a second time here, which works because the load refers to it by the id
    // l-x and not by object.
    serve(QList<ProductionTransaction>{on(at("l-x", ten, "ex03", "dt01"), "tx-x")});
    auto& c = open();
    run(c.changeExcavator("ex03", *c.machine("ex02")));
    EXPECT_TRUE(writer_->writes.isEmpty()) << "ex03 has a load logged: nothing";
    EXPECT_EQ(trucksOf(savedAt(ten, "ex03")), (QStringList{"dt01"}));

    run(c.changeExcavator("ex01", *c.machine("ex02")));
    // One call ends all three of ex01's lines, and the saves follow it, one for each truck moved.
    // The end comes first, so the trucks are off ex01 before they are saved under ex02.
    EXPECT_EQ(writer_->ops(), (QStringList{"endMachineHour", "saveLine", "saveLine", "saveLine"}));
    EXPECT_TRUE(savedAt(ten, "ex01").isEmpty());
    int ended = 0;
    for (const auto& l : c.lines()) {
        // The new lines under ex02 and the untouched ex03 line are passed over. The count after
        // the loop proves that all three old lines were ended, since the checks inside would also
        // pass on none.
        if (l.excavatorId != "ex01" || !l.endDate) continue;
        ++ended;
        EXPECT_EQ(l.endReason, "Changed to EX02");
        // The end names the unit that came off, while the one that took over appears in the reason
        // text.
        EXPECT_EQ(l.endMachineId, "ex01");
    }
    EXPECT_EQ(ended, 3);
    EXPECT_EQ(trucksOf(savedAt(ten, "ex02")), (QStringList{"dt01", "dt02", "dt03"}));
    EXPECT_EQ(c.justStarted(), "ex02");
    EXPECT_FALSE(c.error());
}

// With no lines to end there is nothing to tell the server about the old unit, so the change comes
// down to swapping one key in startedUnits for another.
TEST_F(Units, ChangingABareStartMovesTheBareStart) {
    auto& c = open();
    run(c.startExcavator(*c.machine("ex03")));
    run(c.changeExcavator("ex03", *c.machine("ex02")));
    EXPECT_FALSE(c.startedUnits().contains(c.startKey(ten, "ex03")));
    EXPECT_TRUE(c.startedUnits().contains(c.startKey(ten, "ex02")));
    EXPECT_FALSE(writer_->ops().contains("endMachineHour"));
}

// Removal makes one hour-end call for each shift that has lines of the unit on the hour, then ends
// the same rows locally. The server's figures are given when all the calls were answered, and the
// local loads and trucks are given in each case.
TEST_F(Units, RemovingAUnitEndsItsLinesOnTheServerAndHere) {
    struct Case {
        const char* name;
        bool twoShifts;
        bool bareOnly;
        // Handed to the writer as its next answers, in call order. An empty list leaves it to
        // answer with the figures set in SetUp.
        std::deque<Writer::Answer> answers;
        int calls;
        std::optional<qint64> serverLoads;  // none: no server figures
    } cases[] = {
        {"one shift", false, false, {}, 1, 4},
        {"lines over two shifts: two calls summed", true, false, {}, 2, 8},
        {"one of two calls kept in the queue", true, false, {Writer::taken(), Writer::queued()}, 2, std::nullopt},
        {"a bare start: no call", false, true, {}, 0, std::nullopt},
    };
    for (const auto& k : cases) {
        // The cases share one fixture, so the writes and the seeded rows are reset each round.
        // Otherwise the call counts below would include those of earlier cases.
        writer_->writes.clear();
        reseed({dayShift(), nightBefore()});
        serve(QList<Machine>{machineOf("ex01", "EX01", MachineClass::excavator),
                             machineOf("dt01", "DT01", MachineClass::adt), machineOf("dt02", "DT02", MachineClass::rdt)});
        QList<LogsheetLine> rows;
        if (!k.bareOnly) {
            rows << at("l-1", ten, "ex01", "dt01");
            if (k.twoShifts) rows << at("l-2", ten, "ex01", "dt02", "shift-night-4");
        }
        serve(rows);
        const auto first = at("l-1", ten, "ex01", "dt01");
        if (!k.bareOnly) serve(QList<ProductionTransaction>{on(first, "tx-a"), on(first, "tx-b")});
        auto& c = open();
        if (k.bareOnly) {
            // The sheet would otherwise carry ex01 with its truck from the seeded night shift.
            // Lines and carried pairs are both emptied so that the bare-start key alone holds the
            // unit on the hour, and the trucks come to 0.
            c.lines.mutate([](QList<LogsheetLine>& list) { list.clear(); });
            c.carriedCache.clear();
            c.startedUnits = QSet<QString>{c.startKey(ten, "ex01")};
            c.bump();
        }
        writer_->failures = k.answers;
        // Taken before the removal, because the ended rows no longer count afterwards. What the
        // clerk was shown must match what the removal reports.
        const Removal preview = c.removalPreview("ex01", ten);
        const auto removed = run(c.removeExcavator("ex01", ten, QStringLiteral("Tracks off")));
        ASSERT_TRUE(removed) << k.name << ": " << c.error().value_or("").toStdString();
        EXPECT_EQ(writer_->ops().count("endMachineHour"), k.calls) << k.name;
        EXPECT_EQ(removed->serverLoads, k.serverLoads) << k.name;
        EXPECT_EQ(removed->loads, preview.loads) << k.name;
        // Both loads hang on l-1, so the second shift's line adds a truck but no loads: 2 loads
        // with 1 truck, or 2 loads with 2 trucks.
        EXPECT_EQ(removed->loads, k.bareOnly ? 0 : 2) << k.name;
        EXPECT_EQ(removed->trucks, k.bareOnly ? 0 : k.twoShifts ? 2 : 1) << k.name;
        EXPECT_EQ(removed->fleetNo, "EX01") << k.name;
        EXPECT_TRUE(c.persistedOf("ex01", ten).isEmpty()) << k.name << ": ended here too, even when queued";
        EXPECT_EQ(c.cellLoads(ten, "ex01", "dt01"), 0) << k.name;
        EXPECT_TRUE(c.startedUnits().isEmpty()) << k.name;
        // Ending a line also ends the loads logged on it, with the same reason. Without that,
        // cellLoads would still find them.
        for (const auto& t : c.tx()) {
            if (t.lineId == "l-1") {
                EXPECT_EQ(t.endReason, "Tracks off") << k.name;
            }
        }
        if (k.twoShifts) {
            // An hour-end write carries the shift's id. The last two writes show the order of the
            // calls: the day shift first, then the night shift, also when the second one is
            // queued.
            EXPECT_EQ(writer_->writes[writer_->writes.size() - 2].id, "shift-day") << k.name;
            EXPECT_EQ(writer_->writes.last().id, "shift-night-4") << k.name;
        }
        EXPECT_FALSE(c.error()) << k.name;
    }
}

// ex03 has neither a line nor a bare start, so the removal gives an empty result and an error
// text, and stops before any call is made.
TEST_F(Units, RemovingAUnitWithNothingOnTheHourSaysSo) {
    auto& c = open();
    const auto removed = run(c.removeExcavator("ex03", ten, QStringLiteral("Not here")));
    EXPECT_FALSE(removed);
    EXPECT_EQ(c.error(), "EX03 has nothing on " + LogsheetController::hourLabel(ten) + ". Nothing was removed.");
    EXPECT_FALSE(writer_->ops().contains("endMachineHour"));
}

// The local ending waits for the server's answer. A refusal therefore leaves nothing to restore,
// unlike a queued call, which counts as accepted and does end the rows here.
TEST_F(Units, AFailedHourEndLeavesTheListsAndIsReported) {
    serve(QList<LogsheetLine>{at("l-1", ten, "ex01", "dt01")});
    auto& c = open();
    writer_->failures = {Writer::refused("42501", "Not allowed.")};
    EXPECT_FALSE(run(c.removeExcavator("ex01", ten, QStringLiteral("Tracks off"))));
    EXPECT_EQ(c.error(), "Could not remove EX01. Not allowed.");
    EXPECT_EQ(c.persistedOf("ex01", ten).size(), 1) << "nothing ended here";
}

// An hour end is addressed to a shift, and with just the night shift seeded none covers 10:00.
// endHour reports this through its future, so waitForFinished is what throws the StateError.
TEST_F(Units, AnHourEndWithoutAShiftRowEndsNothing) {
    reseed({nightBefore()});
    auto& c = open();
    auto f = c.endHour(ten, "ex01", QStringLiteral("Off"));
    settle();
    try {
        f.waitForFinished();
        ADD_FAILURE() << "no failure";
    } catch (const StateError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "No shift for " + LogsheetController::hourLabel(ten) + "; nothing was ended.");
    }
    EXPECT_TRUE(writer_->writes.isEmpty());
}

// The note is picked by precedence. No group gives no note, a stood reason hides everything else,
// and otherwise the truck count comes with the material when there is one. The last check still
// has two rows and Coal, yet reads "Stood this hour".
TEST_F(Units, TheWorkingNoteSaysWhatTheUnitIsDoing) {
    ExcavatorGroup g;
    EXPECT_FALSE(LogsheetController::workingNote(nullptr));
    EXPECT_EQ(LogsheetController::workingNote(&g), "no trucks yet");
    g.rows.append(HourLine{});
    EXPECT_EQ(LogsheetController::workingNote(&g), "1 truck");
    g.rows.append(HourLine{});
    g.material = materialOf("mat-coal", "Coal");
    EXPECT_EQ(LogsheetController::workingNote(&g), "2 trucks · Coal");
    g.stoodReason = QStringLiteral("No trucks");
    EXPECT_EQ(LogsheetController::workingNote(&g), "Stood this hour");
}

// A unit already on the hour stays among the start choices, marked as in play, but is left out of
// the idle list that a change or a new start can draw on.
TEST_F(Units, ChoicesOfferTheSitesUsableLoadersWithWhatTheyDo) {
    auto& c = open();  // ex01 carried at 10:00 with dt01
    const auto choices = c.startChoicesFor(ten);
    QStringList ids;
    for (const auto& m : choices) ids << m.machine.id;
    EXPECT_EQ(ids, (QStringList{"ex01", "ex02", "ex03", "ex04"})) << "the retired loader is never offered";
    EXPECT_TRUE(choices[0].inPlay);
    EXPECT_EQ(choices[0].tag, "Working this hour");
    EXPECT_EQ(choices[0].note, "1 truck · Coal");
    EXPECT_FALSE(choices[1].inPlay);
    EXPECT_FALSE(choices[1].tag);
    EXPECT_FALSE(choices[1].note);
    EXPECT_EQ(choices[3].tag, "Down");
    EXPECT_EQ(idsOf(c.idleExcavatorsFor(ten)), (QStringList{"ex02", "ex03", "ex04"}));
}

TEST_F(Units, TheUnitsOfTheShiftAndTheUnitsCounted) {
    auto& c = open();
    EXPECT_EQ(idsOf(c.excavatorsThisShift()), (QStringList{"ex01"})) << "line-1";
    EXPECT_EQ(c.excavatorsCounted(), 1);
    // An empty list and a list of ended lines mean different things. With no lines at all the
    // usable loaders stand in for the shift's units, but once lines exist and all are ended the
    // answer is empty.
    c.lines = QList<LogsheetLine>{};
    EXPECT_EQ(idsOf(c.excavatorsThisShift()), (QStringList{"ex01", "ex02", "ex03", "ex04"})) << "nothing on yet";
    auto ended = line("l-e", "shift-day", eight);
    ended.endDate = Instant::utc(2026, 3, 5, 7);
    c.lines = QList<LogsheetLine>{ended};
    EXPECT_TRUE(c.excavatorsThisShift().isEmpty()) << "every unit came off";
    // Keys carry the window they were made in. The second key belongs to another window, so ex02
    // is ignored and the count is 1 and not 2.
    c.startedUnits = QSet<QString>{c.startKey(ten, "ex03"), QStringLiteral("other-window|x|ex02")};
    EXPECT_EQ(c.startedExcavators(), QSet<QString>{"ex03"});
    EXPECT_EQ(c.excavatorsCounted(), 1);
}

// Of the six stops, four fall away for ex01: one has resumed, one starts at 19:00 after the
// window's end, one is at another site and one is on a truck. The site-wide stop from 08:00 and
// ex01's own from 09:00 remain.
TEST_F(Units, OpenStopsHoldAMachineOrTheWholeSite) {
    auto& c = open();
    auto stop = [](const char* id, std::optional<QString> machine, const Instant& at) {
        Downtime d;
        d.id = id;
        d.siteId = kSite;
        d.machineId = machine;
        d.stoppedAt = at.toUtc();
        return d;
    };
    auto resumed = stop("d-resumed", QStringLiteral("ex01"), L(2026, 3, 5, 7));
    resumed.resumedAt = L(2026, 3, 5, 7, 30).toUtc();
    auto later = stop("d-later", QStringLiteral("ex01"), L(2026, 3, 5, 19));  // after the window ends
    auto elsewhere = stop("d-south", QStringLiteral("ex01"), L(2026, 3, 5, 7));
    elsewhere.siteId = QStringLiteral("site-s");
    c.downtime = QList<Downtime>{stop("d-own", QStringLiteral("ex01"), L(2026, 3, 5, 9)), resumed, later, elsewhere,
                                 stop("d-site", std::nullopt, L(2026, 3, 5, 8)), stop("d-dt", QStringLiteral("dt01"), eight)};
    QStringList ids;
    for (const auto& d : c.openStopsFor("ex01")) ids << d.id;
    EXPECT_EQ(ids, (QStringList{"d-site", "d-own"})) << "oldest first";
    // With two stops open the older one is named, here the site's, even though the machine has one
    // of its own.
    EXPECT_EQ(c.stopHolding("ex01")->id, "d-site");
    EXPECT_TRUE(c.isDown("ex02")) << "the whole site is stopped";
    c.downtime = QList<Downtime>{};
    EXPECT_FALSE(c.isDown("ex01"));
    EXPECT_TRUE(c.removalPreview("ex01", ten).down == false);
}

// Loads are summed with their sign: 1 + 1 - 1 = 1. A net of zero would not be the same as nothing
// logged, which is asked separately through nothingLoggedFor.
TEST_F(Units, TheHoursFiguresOfAUnit) {
    const auto a = at("l-a", ten, "ex01", "dt01");
    auto corrected = on(a, "tx-c", -1, TransactionKind::correction);
    serve(QList<LogsheetLine>{a});
    serve(QList<ProductionTransaction>{on(a, "tx-a"), on(a, "tx-b", 1), corrected});
    auto& c = open();
    // A row whose BCM the backend gave counts that figure.
    c.tx.mutate([](QList<ProductionTransaction>& rows) {
        for (auto& t : rows) {
            if (t.id == "tx-b") t.bcm = 20;
        }
    });
    c.bump();
    EXPECT_EQ(c.loadsAt("ex01", ten), 1);
    // tx-a has no figure of its own and is worked out as 14.5, tx-b counts its given 20, and the
    // correction takes 14.5 back, which leaves 20.
    EXPECT_DOUBLE_EQ(c.bcmAt("ex01", ten), 14.5 + 20 - 14.5);
    EXPECT_EQ(c.loadsAt("ex02", ten), 0);
    EXPECT_FALSE(c.nothingLoggedFor("ex01", ten));
    EXPECT_TRUE(c.nothingLoggedFor("ex02", ten));
}

}  // namespace
