/*
 * Checks the diesel book: which tanks and bowsers hold fuel, how much each should contain, and
 * where a sheet contradicts itself. A holder is known by a key, "tank:" or "machine:" plus an id,
 * which ties its sheets, dips and movements together. stockOf starts from the latest dip and
 * applies the later movements, and checkSheet then compares that stock, the pump readings and the
 * ordered fills to raise flags. Without a dip there is no book, so the checks that rely on stock
 * stay silent.
 */
#include "app/core/diesel_ledger.h"

#include <gtest/gtest.h>

namespace qrd {
namespace {

using namespace diesel_ledger;

// The minus sign U+2212, not the ASCII hyphen. The formatted litres use it, so an expected text
// typed with a hyphen would not match.
const QString kMinus = QString(QChar(0x2212));

Instant at(int hour, int minute = 0) { return Instant::utc(2026, 3, 5, hour, minute); }

DieselTank tank(const QString& id, const QString& code, const QString& site = "S1",
                std::optional<double> capacity = std::nullopt) {
    DieselTank t;
    t.id = id;
    t.siteId = site;
    t.code = code;
    t.name = "Tank " + code;
    t.capacityL = capacity;
    return t;
}

Machine machine(const QString& id, const QString& fleet, MachineClass cls, bool active = true,
                const QString& site = "S1") {
    Machine m;
    m.id = id;
    m.siteId = site;
    m.fleetNo = fleet;
    m.machineClass = cls;
    m.active = active;
    return m;
}

// Splits a holder key back into an id by dropping the prefix. A key that does not start with
// "tank:" is taken to start with "machine:" and loses 8 characters, so other keys must not be
// passed.
DieselSheet sheetOf(const QString& id, const QString& holderKey) {
    DieselSheet s;
    s.id = id;
    if (holderKey.startsWith("tank:")) s.tankId = holderKey.mid(5);
    else s.bowserId = holderKey.mid(8);
    return s;
}

// Leaves both destinations and the meter readings unset. A transfer therefore needs toMachineId or
// toTankId set afterwards before it can count as litres into a holder.
DieselMovement move(const QString& id, const QString& sheet, DieselMoveKind kind, double litres, Instant when) {
    DieselMovement m;
    m.id = id;
    m.sheetId = sheet;
    m.kind = kind;
    m.litres = litres;
    m.issuedAt = when;
    return m;
}

DieselMovement transferToMachine(const QString& id, const QString& sheet, const QString& to, double litres,
                                 Instant when) {
    DieselMovement m = move(id, sheet, DieselMoveKind::transfer, litres, when);
    m.toMachineId = to;
    return m;
}

TEST(DieselLedger, HoldersAreTheLiveTanksThenTheActiveBowsersInCodeOrder) {
    DieselTank ended = tank("t3", "T0");
    ended.endDate = at(1);
    // Each entry that must be left out has a code that would sort to the front of its group (T0,
    // T1, B00, A01, B01), so a missing filter shows up at once in the order of the keys.
    const QList<DieselTank> tanks{tank("t1", "T2"), tank("t2", "T10"), ended, tank("t4", "T1", "S2")};
    const QList<Machine> machines{machine("b1", "b01", MachineClass::diesel_bowser),
                                  machine("b2", "B02", MachineClass::diesel_truck),
                                  machine("b3", "B00", MachineClass::diesel_bowser, false),
                                  machine("x1", "A01", MachineClass::adt),
                                  machine("b4", "B01", MachineClass::diesel_bowser, true, "S2")};
    QStringList keys;
    for (const auto& h : holdersAt("S1", tanks, machines)) keys << h.key();
    // T10 before T2 and upper-case B before lower-case b: plain character codes.
    EXPECT_EQ(keys, (QStringList{"tank:t2", "tank:t1", "machine:b2", "machine:b1"}));
}

TEST(DieselLedger, HolderNamesCodesAndCapacities) {
    struct Case {
        std::optional<QString> make, model;
        const char* name;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, "Bowser"},
        {QString("  "), QString(" "), "Bowser"},
        {QString("CAT"), QString("   "), "CAT"},
        {QString("CAT"), QString("777"), "CAT 777"},
        {std::nullopt, QString("Actros "), "Actros "},  // the parts themselves are not trimmed
    };
    for (const auto& c : cases) {
        Machine m = machine("b1", "DB01", MachineClass::diesel_bowser);
        m.make = c.make;
        m.model = c.model;
        m.tankCapacityL = 9000;
        // A holder is either a tank or a machine, with the other slot empty. For a machine, code
        // and capacity come from the fleet number and tankCapacityL, and the name from make and
        // model.
        const DieselHolder h{std::nullopt, m};
        EXPECT_EQ(h.name(), QString(c.name));
        EXPECT_EQ(h.code(), "DB01");
        EXPECT_EQ(h.capacityL(), 9000.0);
    }
    const DieselHolder t{tank("t1", "T1", "S1", 20000), std::nullopt};
    EXPECT_EQ(t.name(), "Tank T1");
    EXPECT_EQ(t.code(), "T1");
    EXPECT_EQ(t.capacityL(), 20000.0);
}

TEST(DieselLedger, FillsOfASheetLeaveOutVoidedOnesAndOrderByTimeThenBeforeMeter) {
    const DieselSheet s = sheetOf("s1", "tank:t1");
    DieselMovement a = move("a", "s1", DieselMoveKind::issue, 10, at(9));
    a.meterBefore = 200;
    DieselMovement b = move("b", "s1", DieselMoveKind::issue, 10, at(9));
    b.meterBefore = 100;
    DieselMovement c = move("c", "s1", DieselMoveKind::delivery, 10, at(9));  // no meter: counts as 0
    DieselMovement d = move("d", "s1", DieselMoveKind::issue, 10, at(8));
    DieselMovement voided = move("v", "s1", DieselMoveKind::issue, 10, at(7)).voided(at(10), "wrong");
    DieselMovement other = move("o", "s2", DieselMoveKind::issue, 10, at(7));
    QStringList ids;
    // Deliveries are part of the list too. At 09:00 the order comes from the before-meter: c
    // counts as 0, then b at 100 and a at 200, while d goes first because it is earlier.
    for (const auto& m : fillsOf(s, {a, b, c, d, voided, other})) ids << m.id;
    EXPECT_EQ(ids, (QStringList{"d", "c", "b", "a"}));
}

TEST(DieselLedger, TheBookFollowsTheLatestDip) {
    // Tank T1 dipped at 06:00 at 10,000 L; a delivery, an issue, a transfer to
    // bowser B1 and a voided issue after it.
    DieselSheet t1 = sheetOf("st1", "tank:t1");
    t1.dipL = 10000;
    t1.dipAt = at(6);
    const DieselSheet b1 = sheetOf("sb1", "machine:b1");
    const QList<DieselMovement> moves{
        move("m1", "st1", DieselMoveKind::delivery, 5000, at(8)),
        move("m2", "st1", DieselMoveKind::issue, 300, at(9)),
        move("m3", "st1", DieselMoveKind::issue, 200, at(9, 30)).voided(at(11), "typo"),
        transferToMachine("m4", "st1", "b1", 1000, at(10)),
    };
    // Book is dip plus in minus out: 10,000 + 5,000 - (300 + 1,000) = 13,700. The voided 200 L is
    // ignored, and there is no variance because a single dip has no earlier one to be compared
    // with.
    const HolderStock stock = stockOf("tank:t1", {t1, b1}, moves);
    EXPECT_EQ(stock.bookL, 13700.0);
    EXPECT_EQ(stock.inL, 5000.0);
    EXPECT_EQ(stock.outL, 1300.0);
    EXPECT_EQ(stock.dipL, 10000.0);
    EXPECT_FALSE(stock.varianceL.has_value());

    // B1 was never dipped: no book although litres went in.
    const HolderStock bowser = stockOf("machine:b1", {t1, b1}, moves);
    EXPECT_FALSE(bowser.bookL.has_value());
    EXPECT_FALSE(bowser.dipAt.has_value());
    EXPECT_EQ(bowser.inL, 0.0);
    EXPECT_EQ(bowser.outL, 0.0);

    // Once B1 is dipped, transfers after the dip count as in.
    DieselSheet dipped = b1;
    dipped.dipL = 50;
    dipped.dipAt = at(9);
    const HolderStock after = stockOf("machine:b1", {t1, dipped}, moves);
    // The 1,000 L transfer sits on the tank's sheet but names B1 as its destination, so all sheets
    // have to be passed in, not just those of the bowser. It came an hour after the 50 L dip,
    // which makes 1,050.
    EXPECT_EQ(after.inL, 1000.0);
    EXPECT_EQ(after.bookL, 1050.0);
}

TEST(DieselLedger, BookEdgeCases) {
    DieselSheet s = sheetOf("s1", "tank:t1");
    s.dipL = 800;
    s.dipAt = at(6);
    // A dip with no later movement: the book is the dip.
    EXPECT_EQ(stockOf("tank:t1", {s}, {}).bookL, 800.0);
    // A movement at the very instant of the dip counts before it.
    EXPECT_EQ(stockOf("tank:t1", {s}, {move("m", "s1", DieselMoveKind::issue, 50, at(6))}).bookL, 800.0);
    // A movement on a sheet that was not passed in is ignored, even a transfer into the holder.
    DieselMovement in = move("m", "elsewhere", DieselMoveKind::transfer, 70, at(7));
    in.toTankId = "t1";
    EXPECT_EQ(stockOf("tank:t1", {s}, {in}).bookL, 800.0);
    // A transfer recorded on a holder's own sheet to that same holder nets to 0.
    DieselMovement self = move("m", "s1", DieselMoveKind::transfer, 70, at(7));
    self.toTankId = "t1";
    // The sheet's holder loses 70 L and the destination gains 70 L, and here both are T1. Counting
    // one side only would move the book by 70 L with no fuel having entered or left.
    EXPECT_EQ(effectOn("tank:t1", self, QString("tank:t1")), 0.0);
    EXPECT_EQ(stockOf("tank:t1", {s}, {self}).bookL, 800.0);
    // Without the sheet's key only a transfer into the holder counts.
    EXPECT_EQ(effectOn("tank:t1", self, std::nullopt), 70.0);
}

TEST(DieselLedger, TheVarianceComparesTheLatestDipWithTheBookAtThatMoment) {
    DieselSheet first = sheetOf("s1", "tank:t1");
    first.dipL = 1000;
    first.dipAt = at(6);
    DieselSheet second = sheetOf("s2", "tank:t1");
    second.dipL = 1380;
    second.dipAt = at(18);
    const QList<DieselMovement> moves{
        move("d", "s1", DieselMoveKind::delivery, 500, at(8)),
        move("i", "s1", DieselMoveKind::issue, 100, at(18)),       // at the dip: inside the interval
        move("v", "s1", DieselMoveKind::issue, 900, at(9)).voided(at(10), "x"),
        move("late", "s2", DieselMoveKind::issue, 30, at(19)),
    };
    // The sheets are passed newest first, so the dips must be ordered by time and not by their
    // place in the list.
    const HolderStock stock = stockOf("tank:t1", {second, first}, moves);
    EXPECT_EQ(stock.dipAt, at(18));
    // The book at the second dip is 1,400 L, so the variance is -20: the tank held less than
    // expected. The issue at exactly 18:00 belongs before that dip, so it counts here and not
    // again in the new book of 1,380 - 30 = 1,350.
    EXPECT_EQ(stock.varianceL, 1380.0 - (1000.0 + 500.0 - 100.0));
    EXPECT_EQ(stock.bookL, 1350.0);
    EXPECT_EQ(stock.outL, 30.0);
}

// A negative litres argument, the default, means to take the litres from the two meter readings,
// so the fill agrees with the pump unless a test asks otherwise.
DieselMovement fill(const QString& id, double before, double after, Instant when, double litres = -1) {
    DieselMovement m = move(id, "s1", DieselMoveKind::issue, litres < 0 ? after - before : litres, when);
    m.meterBefore = before;
    m.meterAfter = after;
    return m;
}

TEST(DieselLedger, ChainBreaksFromTheSmallestGapThatCounts) {
    struct Case {
        double before;
        int flags;
        const char* word;
    };
    // The last reading is 100, so the gaps are 0.04, 0.06 and -0.06 L. Gaps under about 0.05 L
    // pass as rounding. A positive gap means fuel left without a fill, a negative one that the
    // same litres were entered twice.
    const Case cases[] = {{100.04, 0, ""}, {100.06, 1, "unaccounted for"}, {99.94, 1, "counted twice"}};
    for (const auto& c : cases) {
        DieselSheet s = sheetOf("s1", "tank:t1");
        s.pumpOpen = 0;
        // The pump close, the capacity and the stock are all left empty, so a chain break is the
        // only flag that can come up.
        const auto flags = checkSheet(s, {fill("a", 0, 100, at(7)), fill("b", c.before, c.before + 10, at(8))},
                                      std::nullopt, HolderStock{});
        ASSERT_EQ(flags.size(), c.flags) << c.before;
        if (c.flags) {
            EXPECT_EQ(flags[0].kind, DieselFlagKind::chainBreak);
            EXPECT_EQ(flags[0].movementId, QString("b"));
            EXPECT_TRUE(flags[0].text.endsWith(QString(c.word) + ".")) << flags[0].text.toStdString();
        }
    }
    // The first fill is held against the pump open; the running reading stays
    // when a fill has no after-meter.
    DieselSheet s = sheetOf("s1", "tank:t1");
    s.pumpOpen = 1000;
    DieselMovement noAfter = fill("a", 1000, 1050, at(7));
    noAfter.meterAfter = std::nullopt;
    // Fill a starts at the pump open, so it raises nothing itself. With no after-meter it cannot
    // move the running reading, and b at 1,200 is still compared with 1,000.
    const auto flags = checkSheet(s, {noAfter, fill("b", 1200, 1250, at(8))}, std::nullopt, HolderStock{});
    ASSERT_EQ(flags.size(), 1);
    EXPECT_EQ(flags[0].text, "Pump read 1,200 before this fill, but the last reading was 1,000: 200 L unaccounted for.");
}

TEST(DieselLedger, PumpTotalCapacityAndNegativeStock) {
    DieselSheet s = sheetOf("s1", "tank:t1");
    s.pumpOpen = 1000;
    s.pumpClose = 1100.51;
    // Both differences are just over half a litre: the pump moved 100.51 L against 100 L of fills,
    // and the book is 5,000.6 L in a 5,000 L tank. The flag about the pump comes before the one
    // about the holder.
    const auto flags = checkSheet(s, {fill("a", 1000, 1100, at(7))}, 5000.0, HolderStock{5000.6, 4000, at(6)});
    ASSERT_EQ(flags.size(), 2);
    EXPECT_EQ(flags[0].kind, DieselFlagKind::pumpTotal);
    EXPECT_EQ(flags[0].text,
              "The pump moved 100.5 L this shift and the fills add up to 100 L: 0.5 L not on the sheet.");
    EXPECT_EQ(flags[1].kind, DieselFlagKind::overCapacity);
    EXPECT_EQ(flags[1].text, "The book puts 5,000.6 L in a 5,000 L tank. A dip will say which figure is wrong.");

    s.pumpClose = 1100.49;
    // Half a litre of slack applies to both checks: 0.49 L on the pump and exactly 0.5 L over the
    // capacity raise nothing.
    EXPECT_TRUE(checkSheet(s, {fill("a", 1000, 1100, at(7))}, 5000.0, HolderStock{5000.5, 4000, at(6)}).isEmpty());

    s.pumpClose = 1090;
    // Here the pump moved 90 L against 100 L of fills, so the difference runs the other way and
    // the text changes with it. The book of -40 L raises its own flag, whereas -0.5 L below is
    // within the slack.
    const auto less = checkSheet(s, {fill("a", 1000, 1100, at(7))}, std::nullopt, HolderStock{-40, 10, at(6)});
    ASSERT_EQ(less.size(), 2);
    EXPECT_TRUE(less[0].text.endsWith("10 L more than the pump moved."));
    EXPECT_EQ(less[1].kind, DieselFlagKind::negativeStock);
    EXPECT_EQ(less[1].text, "More has gone out than the last dip and deliveries account for (" + kMinus +
                                "40 L). Dip the tank.");
    EXPECT_TRUE(checkSheet(sheetOf("s1", "tank:t1"), {}, std::nullopt, HolderStock{-0.5, 0, at(6)}).isEmpty());
    // Never dipped: neither holder check.
    EXPECT_TRUE(checkSheet(sheetOf("s1", "tank:t1"), {}, 10.0, HolderStock{}).isEmpty());
}

TEST(DieselLedger, ASheetOfDeliveriesOnlyHasNoChainBreak) {
    DieselSheet s = sheetOf("s1", "tank:t1");
    s.pumpOpen = 0;
    s.pumpClose = 2;
    DieselMovement d = move("d", "s1", DieselMoveKind::delivery, 5000, at(7));
    d.meterBefore = 900;  // not held against the pump
    const auto flags = checkSheet(s, {d}, std::nullopt, HolderStock{});
    // If the delivery were treated as a fill, its 900 against a pump open of 0 would add a chain
    // break. The one flag comes from the pump, which moved 2 L with no issue on the sheet.
    ASSERT_EQ(flags.size(), 1);
    EXPECT_EQ(flags[0].kind, DieselFlagKind::pumpTotal);
}

TEST(DieselLedger, NextMeterBeforeIsTheLastAfterMeterElseThePumpOpen) {
    DieselSheet s = sheetOf("s1", "tank:t1");
    EXPECT_FALSE(nextMeterBefore(s, {}).has_value());
    s.pumpOpen = 500;
    EXPECT_EQ(nextMeterBefore(s, {}), 500.0);
    DieselMovement last = fill("b", 600, 650, at(9));
    last.meterAfter = std::nullopt;
    // The later fill has no after-meter, so the search goes back to the 600 of the fill before it.
    // The pump open of 500 is used only when no fill supplies a reading.
    EXPECT_EQ(nextMeterBefore(s, {fill("a", 500, 600, at(8)), last}), 600.0);
}

TEST(DieselLedger, LitresText) {
    // Whole litres print without decimals and with a comma for thousands, other amounts with one
    // decimal.
    EXPECT_EQ(litresText(1200), "1,200");
    EXPECT_EQ(litresText(12.34), "12.3");
    EXPECT_EQ(litresText(-40), kMinus + "40");
    EXPECT_EQ(litresText(0.04), "0.0");  // any fraction keeps one decimal
}

}  // namespace
}  // namespace qrd
