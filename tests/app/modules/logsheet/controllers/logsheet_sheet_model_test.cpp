// The sheet's indexes, lookups, load queries and load factors over the
// North Pit fixture.
#include <gtest/gtest.h>

#include "logsheet_fixture.h"

using namespace qrd;
using namespace qrd::test;

namespace {

// Checks what the sheet derives from its rows: load sums, machine and material lists, load
// factors, the hour's groups, unit cards and the caches behind them. Rows reach the controller in
// two ways: served before open(), or assigned to its lists afterwards to test how it follows a
// change. The first fixture sets up the site, and the second builds on it with lines and loads at
// 08:00, an hour before the 09:00 line the base fixture already holds. Proposed lines, cards and
// the row index are cached, so many tests ask twice and compare.
MachineFactor ownFactor(const QString& id, double factor, std::optional<Instant> from = {},
                        std::optional<Instant> to = {}) {
    MachineFactor f;
    f.id = id;
    f.orgId = kOrg;
    f.machineId = QStringLiteral("dt01");
    f.materialId = QStringLiteral("mat-coal");
    f.basis = FactorBasis::per_load;
    f.factor = factor;
    f.effectiveFrom = from;
    f.effectiveTo = to;
    return f;
}

class SheetModel : public LogsheetFixture {
public:
    // Machines are served out of fleet order, so a sorted result cannot come from the input order.
    // DT09 is retired, DT08 inactive and DT77 at another site, one machine for each reason to be
    // left out. The materials follow the same plan, and Waste and Overburden share a sort order so
    // that use or name has to decide between them.
    void SetUp() override {
        LogsheetFixture::SetUp();
        Machine retired = machineOf("dt09", "DT09", MachineClass::adt);
        retired.status = MachineStatus::retired;
        Machine idle = machineOf("dt08", "DT08", MachineClass::rdt);
        idle.active = false;
        serve(QList<Machine>{machineOf("ex02", "EX02", MachineClass::excavator), machineOf("ex01", "EX01", MachineClass::excavator),
                             machineOf("dt02", "DT02", MachineClass::rdt), machineOf("dt01", "DT01", MachineClass::adt),
                             machineOf("dz01", "DZ01", MachineClass::dozer), retired, idle,
                             machineOf("dt77", "DT77", MachineClass::adt, QStringLiteral("site-s"))});
        Material elsewhere = materialOf("mat-south", "South coal");
        elsewhere.siteId = QStringLiteral("site-s");
        Material gone = materialOf("mat-old", "Old waste");
        gone.active = false;
        serve(QList<Material>{materialOf("mat-coal", "Coal", 2), materialOf("mat-waste", "Waste", 1),
                              materialOf("mat-ob", "Overburden", 1), elsewhere, gone});
    }
    // Every row falls at 09:00 on the day shift, so tests vary only the kind, the count and the
    // truck. A reversal needs its minus sign from the caller, because the kind does not set it.
    ProductionTransaction row(const QString& id, TransactionKind kind, qint64 loads, const QString& truck = "dt01") {
        auto t = load(id, QStringLiteral("shift-day"), L(2026, 3, 5, 9));
        t.kind = kind;
        t.loads = loads;
        t.truckId = truck;
        return t;
    }
    // Rows the server holds, ended ones too: the backend alone ends rows, so
    // the write form leaves the end out and it is put back here.
    template <class R>
    void serveWithEnds(const QList<R>& rows) {
        serve(rows, false);
        // The table name comes from the row type's own mapping, which lets one helper serve both
        // lines and transactions.
        const QString table = brick::supabaseMappings().get<R>().backendTable();
        for (QJsonObject& served : remote_->rows[table]) {
            for (const R& r : rows) {
                // Matched by id, so rows the base fixture put in the same table stay as they are.
                if (r.endDate && served.value("id").toString() == r.id) served["end_date"] = r.endDate->toIso();
            }
        }
    }
    // Order is kept, so comparisons check the sorting too.
    static QStringList ids(const QList<Machine>& list) {
        QStringList out;
        for (const auto& m : list) out << m.id;
        return out;
    }
};

TEST_F(SheetModel, LoadQueriesNetTheUnendedRowsOfTheirPairHourOrShift) {
    auto ended = row("tx-ended", TransactionKind::load, 1);
    ended.endDate = Instant::utc(2026, 3, 5, 8, 30);
    // The same truck under another unit: it must count for the truck and stay out of the ex01
    // cell.
    auto other = row("tx-ex02", TransactionKind::load, 1, "dt01");
    other.excavatorId = QStringLiteral("ex02");
    serveWithEnds(QList<ProductionTransaction>{row("tx-2", TransactionKind::load, 1), row("tx-3", TransactionKind::reversal, -1),
                                       row("tx-4", TransactionKind::correction, 3), ended, other,
                                       row("tx-dt02", TransactionKind::load, 1, "dt02")});
    auto& c = open();
    const Instant nine = L(2026, 3, 5, 9);
    // The leading 1 is the load the base fixture holds; then come tx-2, the reversal and the
    // correction, 4 in all. Kinds are not filtered, their signed counts are simply added.
    EXPECT_EQ(c.cellLoads(nine, "ex01", "dt01"), 1 + 1 - 1 + 3) << "the ended row is left out";
    // The cell's 4 and the one load under ex02 make 5.
    EXPECT_EQ(c.truckLoadsAt(nine, "dt01"), 5) << "under any unit";
    EXPECT_EQ(c.cellLoads(L(2026, 3, 5, 10), "ex01", "dt01"), 0);
    // For a unit the sum runs over its trucks: 4 with dt01 and 1 with dt02. The next call passes a
    // truck to the same method and gets 4 under ex01 and 1 under ex02.
    EXPECT_EQ(c.loadsThisShiftFor("ex01"), 5);
    EXPECT_EQ(c.loadsThisShiftFor("dt01"), 5);
    // This counts rows, not loads, so the reversal adds one. The row of ex02 is among them too,
    // since the line id alone decides here.
    EXPECT_EQ(c.rowsFor("line-1").size(), 6);
    EXPECT_EQ(c.rowsAt(nine).size(), 6);
    EXPECT_EQ(c.unendedTx().size(), 6);
    EXPECT_EQ(c.materialName("mat-coal"), "Coal");
    // An unknown id gives a placeholder and not an empty text, so a row that names a missing
    // material or machine can still be shown.
    EXPECT_EQ(c.materialName("nope"), "--");
    EXPECT_EQ(c.fleetNo("dt02"), "DT02");
    EXPECT_EQ(c.fleetNo("nope"), "--");
}

// The rows' index is kept while the rows stand and follows every change of
// them: a row added, a row ended in place (the list's length unchanged).
TEST_F(SheetModel, TheRowIndexStandsWhileTheRowsDoAndFollowsEachChangeOfThem) {
    serve(QList<ProductionTransaction>{row("tx-2", TransactionKind::load, 1), row("tx-3", TransactionKind::load, 1, "dt02")});
    auto& c = open();
    const Instant nine = L(2026, 3, 5, 9);
    // Kept to compare with the index after the bump, which announces a change to ex01 without
    // touching the rows.
    const auto first = c.txIndex();
    c.bump(QStringLiteral("ex01"));
    EXPECT_EQ(c.txIndex(), first) << "a change that leaves the rows alone keeps their index";
    EXPECT_EQ(c.cellLoads(nine, "ex01", "dt01"), 2) << "North Pit's first load and tx-2";

    // No bump follows this change or the next one. The index has to notice the rows' own change,
    // or the sums would stay at their old values.
    c.tx.mutate([&](QList<ProductionTransaction>& all) { all.append(row("tx-4", TransactionKind::correction, 2)); });
    // Gathers the figures that rest on the row index, so one comparison shows whether any of them
    // fell behind.
    struct Seen {
        qint64 cell, truck, unit;
        double unitBcm;
        qsizetype hourRows, lineRows;
        bool operator==(const Seen&) const = default;
    };
    // Reads afresh on each call, so it can be used after every change.
    auto seen = [&] {
        return Seen{c.cellLoads(nine, "ex01", "dt01"), c.truckLoadsAt(nine, "dt01"), c.loadsAt("ex01", nine),
                    c.bcmAt("ex01", nine),         c.rowsAt(nine).size(),        c.rowsFor("line-1").size()};
    };
    // The cell and the truck hold 1 + 1 + 2 = 4. The unit adds dt02's load for 5, which at 14.5 is
    // 72.5 BCM. The hour and the line hold four rows each.
    EXPECT_EQ(seen(), (Seen{4, 4, 5, 5 * 14.5, 4, 4}));
    EXPECT_EQ(c.rowsAt(nine).last().id, "tx-4") << "in list order";

    // Ending tx-2 in place leaves the list as long as it was, so an index checked by length alone
    // would miss it. Each sum drops by 1 and each row count by one.
    c.tx.mutate([](QList<ProductionTransaction>& all) {
        for (ProductionTransaction& t : all) {
            if (t.id == "tx-2") t.endDate = Instant::utc(2026, 3, 5, 8, 30);
        }
    });
    EXPECT_EQ(seen(), (Seen{3, 3, 4, 4 * 14.5, 3, 3})) << "the ended row is left out";
}

TEST_F(SheetModel, ARebookedLoadIsNamedOnlyByACorrectionThatSaysSo) {
    // The number is read only from a correction whose reason starts with a capital Load and
    // digits. Each further case breaks one of these conditions, so loosening the match fails the
    // case that names it.
    struct Case {
        const char* name;
        TransactionKind kind;
        std::optional<QString> reason;
        std::optional<qint64> number;
    } cases[] = {
        {"a re-booking", TransactionKind::correction, "Load 12 was Waste, not Coal", 12},
        {"a lower-case load", TransactionKind::correction, "load 12 was Waste, not Coal", std::nullopt},
        {"a load row", TransactionKind::load, "Load 12 was Waste, not Coal", std::nullopt},
        {"no reason", TransactionKind::correction, std::nullopt, std::nullopt},
        {"not at the start", TransactionKind::correction, "Note: Load 3 was moved", std::nullopt},
        {"more digits than a number holds", TransactionKind::correction, "Load 99999999999999999999 was Coal",
         std::nullopt},
    };
    for (const auto& c : cases) {
        // The parse needs just the kind and the reason, so a bare transaction will do and no sheet
        // is opened. The 20 digits of the last case exceed a 64-bit number, and the result must
        // then be nothing, not a cut-off value.
        ProductionTransaction t;
        t.kind = c.kind;
        t.reason = c.reason;
        EXPECT_EQ(LogsheetController::rebookedLoad(t), c.number) << c.name;
    }
}

TEST_F(SheetModel, TheSitesMachinesAreItsUsableOnesByFleetNumber) {
    auto& c = open();
    EXPECT_EQ(ids(c.excavators()), (QStringList{"ex01", "ex02"}));
    EXPECT_EQ(ids(c.trucks()), (QStringList{"dt01", "dt02"})) << "retired, inactive and other sites' left out";
    // ex01 and dt01 are paired on the base fixture's 09:00 line, so they drop out. What remains is
    // sorted by fleet number across the classes: DT02, DZ01, EX02.
    EXPECT_EQ(ids(c.hoursOnlyFleet()), (QStringList{"dt02", "dz01", "ex02"}))
        << "the dozer, and the loaders and haulers not paired this shift";
}

TEST_F(SheetModel, SiteMaterialsPutTheMostUsedFirstThenSortOrderThenName) {
    auto waste = line("line-w", "shift-day", L(2026, 3, 5, 9), "ex02", "dt02");
    waste.materialId = QStringLiteral("mat-waste");
    // Two ended lines are put on Overburden. If they counted, it would have two uses against one
    // each for Waste and Coal and would come first.
    auto ended = line("line-e", "shift-day", L(2026, 3, 5, 9), "ex02", "dt02");
    ended.materialId = QStringLiteral("mat-ob");
    ended.endDate = Instant::utc(2026, 3, 5, 8);
    auto ended2 = ended;
    ended2.id = QStringLiteral("line-e2");
    serveWithEnds(QList<LogsheetLine>{waste, ended, ended2});
    auto& c = open();
    QStringList names;
    // Waste and Coal tie on use, so sort order 1 goes before 2. Overburden also has sort order 1
    // but no live line, which shows that use is weighed before sort order.
    for (const auto& m : c.siteMaterials()) names << m.name;
    // Coal and Waste are on one live line each; ended lines count for nothing.
    EXPECT_EQ(names, (QStringList{"Waste", "Coal", "Overburden"}));
    // The default is the first of the sorted list, so a change to the sorting also changes what a
    // new line starts with.
    ASSERT_TRUE(c.defaultMaterial());
    EXPECT_EQ(c.defaultMaterial()->name, "Waste");
    const auto hour = c.persistedLinesFor(L(2026, 3, 5, 9));
    ASSERT_EQ(hour.size(), 2) << "the ended lines are not the hour's";
    EXPECT_EQ(hour[0].id, "line-1");
    EXPECT_EQ(hour[1].id, "line-w");
}

TEST_F(SheetModel, UnreadHoldsWhileTheServerIsAwaitedAndTheShiftHoldsNothing) {
    auto& c = open();
    // A running read is enough by itself, even though the base fixture's line and load are already
    // in hand.
    c.scopeLoading = true;
    EXPECT_TRUE(c.unread());
    c.scopeLoading = false;
    // Lines and loads are both emptied, because either one would count as something read for the
    // shift.
    c.lines = QList<LogsheetLine>{};
    c.tx = QList<ProductionTransaction>{};
    c.expectingServer = true;
    EXPECT_TRUE(c.unread());
    c.tx = QList<ProductionTransaction>{load(QStringLiteral("tx-9"), QStringLiteral("shift-day"), L(2026, 3, 5, 9))};
    EXPECT_FALSE(c.unread()) << "a row of the shift arrived";
    c.tx = QList<ProductionTransaction>{load(QStringLiteral("tx-9"), QStringLiteral("shift-other"), L(2026, 3, 5, 9))};
    EXPECT_TRUE(c.unread()) << "a row of another shift does not count";
    // Once no server answer is awaited, an empty shift is taken as truly empty.
    c.expectingServer = false;
    EXPECT_FALSE(c.unread());
}

TEST_F(SheetModel, TheFrozenFigureFollowsTheChainOnTheShiftsDay) {
    // The truck's own figure goes first, then the one for its class, then the material's. The own
    // figures are listed together, so the first two cases differ only in the day in focus.
    struct Case {
        const char* name;
        QList<MachineFactor> own;
        QList<TruckClassFactor> classes;
        Instant focus;
        double figure;
    } cases[] = {
        {"a one-day figure on its day", {ownFactor("f-day", 16, L(2026, 3, 5, 0), L(2026, 3, 5, 0)), ownFactor("f-std", 14)},
         {}, L(2026, 3, 5, 10), 16},
        {"the standing figure the next day", {ownFactor("f-day", 16, L(2026, 3, 5, 0), L(2026, 3, 5, 0)), ownFactor("f-std", 14)},
         {}, L(2026, 3, 6, 10), 14},
        {"a class figure of 0 falls through to the material's", {},
         {TruckClassFactor{"c-0", kOrg, kSite, MachineClass::adt, MaterialKind::coal, 0}}, L(2026, 3, 5, 10), 12},
        {"a class figure above 0", {},
         {TruckClassFactor{"c-1", kOrg, kSite, MachineClass::adt, MaterialKind::coal, 13.5}}, L(2026, 3, 5, 10), 13.5},
    };
    for (const auto& k : cases) {
        auto& c = open();
        pinFocus(k.focus);
        // Lets the change of focus reach the controller before the factors are set and read.
        settle();
        // Both tables are replaced each round, empty ones included, so no figure from the case
        // before can win.
        c.machineFactors = k.own;
        c.truckFactors = k.classes;
        const auto truck = c.machine("dt01");
        ASSERT_TRUE(truck);
        EXPECT_EQ(c.defaultFactorFor(c.material("mat-coal"), truck), k.figure) << k.name;
        // The pick must carry the same figure as the default. The steps list has five entries
        // whichever source wins, so it also covers the sources that gave nothing.
        ASSERT_TRUE(c.factorPickFor(c.material("mat-coal"), *truck)) << k.name;
        EXPECT_EQ(c.factorPickFor(c.material("mat-coal"), *truck)->value, k.figure) << k.name;
        EXPECT_EQ(c.factorStepsFor(c.material("mat-coal"), *truck).size(), 5) << k.name;
        // Releases the pinned hour, so the next round and the checks after the loop do not start
        // from this case's day.
        shell_->scrubTime = std::nullopt;
        settle();
    }
    auto& c = open();
    const auto truck = c.machine("dt01");
    // Without a material the figure falls back to 1.0, but there is no pick and no step to explain
    // it. Callers must handle the missing pick.
    EXPECT_EQ(c.defaultFactorFor(std::nullopt, truck), 1.0) << "no material";
    EXPECT_FALSE(c.factorPickFor(std::nullopt, *truck));
    EXPECT_TRUE(c.factorStepsFor(std::nullopt, *truck).isEmpty());
}

TEST_F(SheetModel, NewFactorRowsDropTheProposalsAndLeaveSavedLinesAsTheyWere) {
    auto& c = open();
    // Puts one made-up entry in each proposal cache. The keys need not match a real hour, because
    // new figures empty the caches whole.
    auto propose = [&c] {
        c.draftLines.insert(QStringLiteral("draft-key"), line("draft", "shift-day", L(2026, 3, 5, 10)));
        c.carriedCache.insert(QStringLiteral("carried-key"), {line("carried", "shift-day", L(2026, 3, 5, 10))});
    };
    c.forgetProposalsOnNewFactors();  // the first look stores the tables' signature
    propose();
    c.forgetProposalsOnNewFactors();
    EXPECT_EQ(c.draftLines.size(), 1) << "the same tables keep the proposals";
    c.machineFactors = QList<MachineFactor>{ownFactor("f-std", 14)};
    c.forgetProposalsOnNewFactors();
    EXPECT_TRUE(c.draftLines.isEmpty());
    EXPECT_TRUE(c.carriedCache.isEmpty());
    // The caches were just emptied, so they are filled again for the second change to have
    // something to drop.
    propose();
    MachineFactor changed = ownFactor("f-std", 15);
    c.machineFactors = QList<MachineFactor>{changed};  // same size: only the signature tells
    c.bump();
    c.forgetProposalsOnNewFactors();
    EXPECT_TRUE(c.draftLines.isEmpty()) << "a changed figure counts as new";
    // Only proposals follow new figures. A saved line holds the factor it was booked with, or past
    // volumes would shift whenever a table changed.
    ASSERT_EQ(c.lines().size(), 1);
    EXPECT_EQ(c.lines().first().factor, 14.5) << "a saved line keeps its figure";
}

// ---- the hour's groups -------------------------------------------------------------

class SheetGroups : public SheetModel {
public:
    // Before the base fixture's 09:00 line, so the groups of this hour hold only what a test
    // serves.
    const Instant eight = L(2026, 3, 5, 8);
    // The minute sets when the line was made, and units are ordered by that. Tests choose it
    // against the fleet numbers to tell the two orders apart.
    LogsheetLine made(const char* id, const char* unit, const char* truck, const char* materialId, int minute) {
        auto l = line(id, "shift-day", eight, unit, truck);
        l.materialId = materialId;
        l.createdAt = L(2026, 3, 5, 8, minute).toUtc();
        return l;
    }
    // Unit, truck and material are copied from the line so that a load cannot disagree with it.
    // The minute is the capture time, which decides what a unit hauled last.
    ProductionTransaction on(const LogsheetLine& l, const char* id, qint64 loads, int minute,
                             TransactionKind kind = TransactionKind::load) {
        auto t = load(id, "shift-day", eight);
        t.lineId = l.id;
        t.excavatorId = l.excavatorId;
        t.truckId = l.truckId;
        t.materialId = l.materialId;
        t.kind = kind;
        t.loads = loads;
        t.capturedAt = L(2026, 3, 5, 8, minute).toUtc();
        return t;
    }
    static QStringList unitsOf(const QList<ExcavatorGroup>& groups) {
        QStringList out;
        for (const auto& g : groups) out << g.excavator.id;
        return out;
    }
};

TEST_F(SheetGroups, UnitsComeInTheOrderTheyStartedAndABareStartFollows) {
    // ex01 starts five minutes after ex02, so sorting by fleet number would give the wrong order.
    const auto late = made("l-late", "ex01", "dt01", "mat-coal", 10);
    const auto early = made("l-early", "ex02", "dt02", "mat-coal", 5);
    const auto lost = made("l-lost", "ex02", "dt99", "mat-coal", 6);  // a truck not in the machines list
    serve(QList<LogsheetLine>{late, early, lost});
    serve(QList<ProductionTransaction>{on(late, "t1", 1, 12), on(late, "t2", 1, 14)});
    // The fleet number EX00 would put this unit first in a sort by fleet, yet a unit without lines
    // has to follow those that have some.
    serve(QList<Machine>{machineOf("ex03", "EX00", MachineClass::excavator)});
    auto& c = open();
    // A bare start has no line to carry its details, so the unit and hour key joins the three
    // places that hold them: the started set, the chosen material and the chosen block.
    const QString bare = c.unitHourKey(eight, "ex03");
    c.startedUnits = QSet<QString>{bare};
    c.chosenMaterials.insert(bare, "mat-waste");
    c.chosenBlocks.insert(bare, "B2");
    c.bump();
    const auto groups = c.groupsFor(eight);
    EXPECT_EQ(unitsOf(groups), (QStringList{"ex02", "ex01", "ex03"})) << "08:05 before 08:10 whatever the fleet numbers";
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0].rows.size(), 1) << "the unknown truck gives no row";
    EXPECT_EQ(groups[1].rows[0].loads, 2);
    // Two loads at the line's 14.5 give 29 BCM.
    EXPECT_EQ(groups[1].rows[0].bcm, 2 * 14.5);
    EXPECT_TRUE(groups[1].rows[0].saved);
    // The start is the time the line was made, 08:10, not the first load at 08:12.
    EXPECT_EQ(groups[1].startedAt, L(2026, 3, 5, 8, 10));
    EXPECT_FALSE(groups[1].carried);
    const ExcavatorGroup& started = groups[2];
    EXPECT_TRUE(started.rows.isEmpty());
    ASSERT_TRUE(started.material);
    EXPECT_EQ(started.material->name, "Waste");
    EXPECT_EQ(started.block, "B2");
    // No line has been made for the unit yet, so there is no time to show.
    EXPECT_FALSE(started.startedAt);
    // The hour has groups, and the gap still reads nothingStarted. It tells which machines the
    // site lacks, so callers should ask for it only when the hour is empty.
    EXPECT_EQ(c.gapFor(eight), SheetGap::nothingStarted);
    // The pair has to match as a whole: dt01 works this hour, but under ex01.
    EXPECT_TRUE(c.onHour(eight, "ex02", "dt02"));
    EXPECT_FALSE(c.onHour(eight, "ex02", "dt01"));
}

TEST_F(SheetGroups, AMaterialChangeFoldsTheOldMaterialUntilItsLoadsNetToNothing) {
    const auto coal = made("l-coal", "ex01", "dt01", "mat-coal", 1);
    const auto waste = made("l-waste", "ex01", "dt02", "mat-waste", 20);
    serve(QList<LogsheetLine>{coal, waste});
    // Coal is loaded at 08:05 and 08:06 and Waste at 08:25, so Waste is the material hauled last
    // and Coal becomes the folded one.
    serve(QList<ProductionTransaction>{on(coal, "c1", 1, 5), on(coal, "c2", 1, 6), on(waste, "w1", 1, 25)});
    auto& c = open();
    auto groups = c.groupsFor(eight);
    ASSERT_EQ(groups.size(), 1);
    ASSERT_TRUE(groups[0].material);
    EXPECT_EQ(groups[0].material->id, "mat-waste") << "the unit shows what it last hauled";
    // Only the current material's trucks stay as rows. dt01 hauled Coal, so it goes with the fold,
    // which keeps the loads and the time of the last one.
    ASSERT_EQ(groups[0].rows.size(), 1);
    EXPECT_EQ(groups[0].rows[0].truck.id, "dt02");
    ASSERT_EQ(groups[0].folded.size(), 1);
    EXPECT_EQ(groups[0].folded[0].material.id, "mat-coal");
    EXPECT_EQ(groups[0].folded[0].loads, 2);
    EXPECT_EQ(groups[0].folded[0].lastAt, L(2026, 3, 5, 8, 6));
    c.tx.mutate([&](QList<ProductionTransaction>& list) {
        // 1 + 1 - 2 leaves Coal at 0. The correction is timed at 08:15, before the Waste load at
        // 08:25, so it cannot make Coal the latest material again.
        list.append(on(coal, "c3", -2, 15, TransactionKind::correction));  // before the last waste load
    });
    c.bump();
    groups = c.groupsFor(eight);
    ASSERT_EQ(groups.size(), 1);
    EXPECT_TRUE(groups[0].folded.isEmpty()) << "corrected away: nothing to fold";
}

TEST_F(SheetGroups, AnHourWithoutSavedLinesShowsTheCarriedPairsAndTheSameProposalsEachTime) {
    auto& c = open();  // line-1 is saved at 09:00; 10:00 is the current hour
    const Instant ten = L(2026, 3, 5, 10);
    // The row comes from line-1 an hour earlier. It is marked carried and unsaved, has no start
    // time and counts no loads, since the 09:00 load stays with its own hour.
    const auto groups = c.groupsFor(ten);
    ASSERT_EQ(groups.size(), 1);
    EXPECT_TRUE(groups[0].carried);
    EXPECT_FALSE(groups[0].startedAt);
    ASSERT_EQ(groups[0].rows.size(), 1);
    EXPECT_FALSE(groups[0].rows[0].saved);
    EXPECT_EQ(groups[0].rows[0].loads, 0);
    EXPECT_EQ(groups[0].rows[0].truck.id, "dt01");
    const auto carried = c.carriedFor(ten);
    ASSERT_EQ(carried.size(), 1);
    EXPECT_NE(carried[0].id, "line-1") << "a new line, not yet saved";
    // Slots are stored in UTC, so the local hour is converted before comparing.
    EXPECT_EQ(carried[0].hourSlot, ten.toUtc());
    // A stable id matters because every redraw asks again. A fresh line each time would make the
    // same pair look like a different row.
    EXPECT_EQ(c.carriedFor(ten)[0].id, carried[0].id) << "the same proposal until the cache is emptied";
    EXPECT_TRUE(c.carriedFor(L(2026, 3, 5, 11)).isEmpty()) << "an upcoming hour carries nothing";
    EXPECT_TRUE(c.groupsFor(L(2026, 3, 5, 6)).isEmpty()) << "the first hour has nothing before it";

    // A new figure while the carried hour is shown: the proposal is made again.
    c.machineFactors = QList<MachineFactor>{ownFactor("f-new", 15)};
    const auto again = c.carriedFor(ten);
    ASSERT_EQ(again.size(), 1);
    EXPECT_NE(again[0].id, carried[0].id);
    EXPECT_EQ(again[0].factor, 15) << "the new figure for the truck and material";
    EXPECT_EQ(c.lines().first().factor, 14.5) << "the saved line keeps its own";
}

TEST_F(SheetGroups, ATrucksDraftLineIsMadeOnceAndKeptUntilTheFiguresChange) {
    const auto l = made("l-ex02", "ex02", "dt02", "mat-waste", 5);
    serve(QList<LogsheetLine>{l});
    auto& c = open();
    const auto truck = c.machine("dt01");
    ASSERT_TRUE(truck);
    // dt01 has no line under ex02 at 08:00, so a draft is made. It takes its material from the
    // unit's saved line with dt02.
    const HourLine first = c.lineFor(eight, "ex02", *truck);
    EXPECT_FALSE(first.saved);
    EXPECT_EQ(first.line.materialId, "mat-waste") << "the unit's material of the hour";
    EXPECT_EQ(first.line.truckId, "dt01");
    EXPECT_EQ(first.line.shiftId, "shift-day");
    // The draft is cached, so asking twice gives one line. Without that, what is shown and what is
    // later saved could be two different lines.
    EXPECT_EQ(c.lineFor(eight, "ex02", *truck).line.id, first.line.id);
    // The draft froze its figure when it was made, so a new factor table has to drop it at the
    // next lookup.
    c.machineFactors = QList<MachineFactor>{ownFactor("f-new", 15)};
    EXPECT_NE(c.lineFor(eight, "ex02", *truck).line.id, first.line.id) << "new figures, a new draft";
    // A pair that is already saved gives back its stored line and no draft.
    const auto saved = c.lineFor(eight, "ex02", *c.machine("dt02"));
    EXPECT_TRUE(saved.saved);
    EXPECT_EQ(saved.line.id, "l-ex02");
}

TEST_F(SheetGroups, TheGapOfAnEmptyHourNamesTheMissingMachines) {
    auto& c = open();
    // An hour that is not reached yet carries nothing, so it is truly empty.
    const Instant upcoming = L(2026, 3, 5, 12);
    EXPECT_EQ(c.gapFor(upcoming), SheetGap::nothingStarted);
    EXPECT_EQ(toString(SheetGap::noTruck), "SheetGap.noTruck");
    // Takes out the haulers and leaves the excavators and the dozer, so trucks are the one thing
    // missing.
    c.machines.mutate([](QList<Machine>& list) { list.removeIf([](const Machine& m) { return isHauler(m); }); });
    EXPECT_EQ(c.gapFor(upcoming), SheetGap::noTruck);
    c.machines = QList<Machine>{machineOf("dt01", "DT01", MachineClass::adt)};
    EXPECT_EQ(c.gapFor(upcoming), SheetGap::noExcavator);
    // An empty list lacks both kinds, and noMachines has to win over the two narrower answers.
    c.machines = QList<Machine>{};
    EXPECT_EQ(c.gapFor(upcoming), SheetGap::noMachines);
}

TEST_F(SheetGroups, AUnitCardListsItsTrucksInTheOrderTheyWerePaired) {
    // dt02 gets two lines under ex01, at 08:00 and 09:00. The earlier one sets its place ahead of
    // dt01, paired at 09:00, and it is listed once.
    auto later = line("l-b", "shift-day", L(2026, 3, 5, 9), "ex01", "dt02");
    later.createdAt = L(2026, 3, 5, 9, 30).toUtc();
    auto earlier = line("l-a", "shift-day", eight, "ex01", "dt02");
    // dt01 also works at 08:00, but under ex02. That pairing must not move it up on ex01's card.
    auto other = line("l-c", "shift-day", eight, "ex02", "dt01");
    serve(QList<LogsheetLine>{later, earlier, other});
    auto& c = open();
    EXPECT_EQ(ids(c.truckRowsFor("ex01")), (QStringList{"dt02", "dt01"}));
    c.selectTruck(QStringLiteral("dt01"));
    EXPECT_TRUE(c.showsSelectedTruck("ex01"));
    // A dozer is never on this card, so selecting it takes the mark away.
    c.selectTruck(QStringLiteral("dz01"));
    EXPECT_FALSE(c.showsSelectedTruck("ex01"));
}

// ---- cards of earlier units and the card cache -----------------------------------

TEST_F(SheetGroups, UnitsThatWorkedEarlierGetCardsWithTheirShiftTotalsAndLastTrucks) {
    // ex02 worked at 08:00 with two trucks; at 09:00 only ex01 (line-1) ran.
    const auto first = made("l-e1", "ex02", "dt02", "mat-waste", 5);
    auto second = made("l-e2", "ex02", "dt01", "mat-waste", 7);
    // Only the later of the two lines names a block, so finding B7 on the card shows that the last
    // line was read.
    second.block = QStringLiteral("B7");
    // ex03 worked only on the night shift, so it must not show among the day shift's earlier
    // units.
    auto night = line("l-night", "shift-night-4", L(2026, 3, 5, 4), "ex03", "dt02");  // another shift
    serve(QList<LogsheetLine>{first, second, night});
    serve(QList<ProductionTransaction>{on(first, "e1", 1, 10), on(first, "e2", 1, 12), on(second, "e3", 1, 14)});
    serve(QList<Machine>{machineOf("ex03", "EX03", MachineClass::excavator)});
    auto& c = open();
    const Instant ten = L(2026, 3, 5, 10);

    const auto earlier = c.earlierThisShift(ten);
    ASSERT_EQ(earlier.size(), 1) << "ex01 is on the hour; ex03's line is of the night before";
    EXPECT_EQ(earlier[0].unit.id, "ex02");
    // Two loads with dt02 and one with dt01, so the total covers all trucks of the unit; 3 at 14.5
    // is 43.5 BCM.
    EXPECT_EQ(earlier[0].loads, 3);
    EXPECT_EQ(earlier[0].bcm, 3 * 14.5);
    EXPECT_EQ(earlier[0].lastHour, eight);

    const auto cards = c.cardsFor(ten);
    // Units of the shown hour go first, then those that only worked earlier. ex01 counts as on the
    // hour because its 09:00 pair is carried to 10:00.
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0].excavator.id, "ex01");
    EXPECT_TRUE(cards[0].thisHour);
    const ExcavatorGroup& card = cards[1];
    EXPECT_EQ(card.excavator.id, "ex02");
    EXPECT_FALSE(card.thisHour);
    // The card offers the trucks of the unit's last hour again, but it has no start time because
    // nothing was started at 10:00.
    EXPECT_TRUE(card.carried);
    EXPECT_EQ(card.shiftLoads, 3);
    EXPECT_EQ(card.lastHour, eight);
    EXPECT_FALSE(card.startedAt);
    ASSERT_TRUE(card.material);
    EXPECT_EQ(card.material->id, "mat-waste");
    EXPECT_EQ(card.block, "B7") << "of the unit's last line";
    ASSERT_EQ(card.rows.size(), 2);
    for (const HourLine& row : card.rows) {
        EXPECT_FALSE(row.saved) << "drafts of the shown hour";
        EXPECT_EQ(row.line.hourSlot, ten.toUtc());
        EXPECT_EQ(row.line.materialId, "mat-waste");
        // Card and lookup must share one draft, so that acting on a row of the card works on the
        // line that is shown.
        EXPECT_EQ(c.lineFor(ten, "ex02", row.truck).line.id, row.line.id) << "the same draft as lineFor gives";
    }
    QStringList last;
    for (const auto& l : c.lastLinesOf("ex02", ten)) last << l.id;
    // In the order the pairs were made, 08:05 before 08:07.
    EXPECT_EQ(last, (QStringList{"l-e1", "l-e2"}));
    EXPECT_TRUE(c.lastLinesOf("ex02", eight).isEmpty()) << "nothing before its first hour";
}

TEST_F(SheetGroups, AOneUnitChangeMovesOnlyThatUnitsCardKeyAndAWholeSheetChangeMovesEvery) {
    auto& c = open();
    // The key stands for all a card depends on: a card may be reused exactly as long as its key
    // stays the same.
    const QString one = c.cardKey("ex01"), two = c.cardKey("ex02");
    EXPECT_EQ(c.cardKey("ex01"), one) << "the same state, the same key";
    // Naming a unit limits the change to its card. Without a name, as in the later bump, every
    // card's key moves.
    c.bump(QStringLiteral("ex01"));
    EXPECT_NE(c.cardKey("ex01"), one);
    EXPECT_EQ(c.cardKey("ex02"), two);
    const QString oneAfter = c.cardKey("ex01");
    c.bump();
    EXPECT_NE(c.cardKey("ex01"), oneAfter);
    EXPECT_NE(c.cardKey("ex02"), two);
    const QString beforeBreak = c.cardKey("ex02");
    SiteBreak lunch;
    lunch.id = QStringLiteral("br-1");
    lunch.siteId = kSite;
    lunch.startMinute = 720;
    lunch.minutes = 30;
    lunch.days = 127;
    // The same times as the live break, but ended. If it were not left out, the break would appear
    // twice in the key.
    SiteBreak ended = lunch;
    ended.id = QStringLiteral("br-2");
    ended.endDate = Instant::utc(2026, 3, 1, 0);
    // No bump follows. The breaks are part of the key itself, so changing them alone is enough to
    // renew the cards.
    c.siteBreaks = QList<SiteBreak>{lunch, ended};
    EXPECT_EQ(c.breaksHere().size(), 1);
    // A break is written as start minute, length and days, here 720, 30 and 127, so a change to
    // any of the three changes the key.
    EXPECT_TRUE(c.cardKey("ex02").endsWith("|720+30/127")) << c.cardKey("ex02").toStdString();
    EXPECT_NE(c.cardKey("ex02"), beforeBreak);
}

TEST_F(SheetGroups, ACardIsBuiltAgainOnlyWhenItsKeyChangesOrTheViewDestroyedIt) {
    auto& c = open();
    int built = 0;
    // Counts its calls, so the test sees whether a card was built or taken from the cache. The
    // objects have no parent, so they have to be deleted by hand.
    auto builder = [&built]() -> QObject* {
        ++built;
        return new QObject;
    };
    QObject* card = c.cardWidget("ex01", builder);
    EXPECT_EQ(c.cardWidget("ex01", builder), card);
    EXPECT_EQ(built, 1);
    c.bump(QStringLiteral("ex02"));
    EXPECT_EQ(c.cardWidget("ex01", builder), card) << "another unit's change";
    EXPECT_EQ(built, 1);
    // This changes the key of ex01, so the builder must run again.
    c.bump(QStringLiteral("ex01"));
    QObject* rebuilt = c.cardWidget("ex01", builder);
    EXPECT_EQ(built, 2);
    // The replaced card is still alive here, because rebuilding does not delete the old one. If
    // the cache did so, this would delete it twice.
    delete card;
    delete rebuilt;  // the view's own doing
    // The key has not changed since the last build, so the cache must notice that its object is
    // gone and must not hand out a dangling pointer.
    QObject* again = c.cardWidget("ex01", builder);
    EXPECT_EQ(built, 3) << "a destroyed card is built again under the same key";
    delete again;
}

}  // namespace
