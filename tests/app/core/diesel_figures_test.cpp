/*
 * Checks the diesel reporting figures, from raw movements up to sorted warnings. Movements in a
 * time window are totalled and grouped into a MachineBurn per machine, and those burns feed the
 * class medians, site and contractor rates and chart bars. Holder lines and dieselInsights combine
 * sheets, dips and movements with the same records. The small builders below fill in only the
 * fields the tests need, and tests adjust the rest before the call. Voided movements add no
 * litres, but they still count as activity on a sheet.
 */
#include "app/core/diesel_figures.h"

#include <gtest/gtest.h>

#include "support/fixed_tz.h"

namespace qrd {
namespace {

using namespace diesel_figures;

Instant at(int day, int hour, int minute = 0) { return Instant::utc(2026, 3, day, hour, minute); }

// The window is one UTC day and its end is exclusive. Insight tests pass kDay.end as the first
// argument and kDay.start as the window start.
const DieselWindow kDay{at(5, 0), at(6, 0)};

Machine machine(const QString& id, const QString& fleet, MachineClass cls,
                std::optional<QString> contractor = std::nullopt) {
    Machine m;
    m.id = id;
    m.siteId = "S1";
    m.fleetNo = fleet;
    m.machineClass = cls;
    m.active = true;
    m.contractor = contractor;
    return m;
}

// Builds an issue by default. Tests that need a transfer or delivery change the kind afterwards,
// and for a delivery they also clear toMachineId, because an empty string is still a set value.
DieselMovement issueTo(const QString& id, const QString& machineId, double litres, Instant when,
                       const QString& sheet = "s1") {
    DieselMovement m;
    m.id = id;
    m.sheetId = sheet;
    m.kind = DieselMoveKind::issue;
    m.toMachineId = machineId;
    m.litres = litres;
    m.issuedAt = when;
    return m;
}

DieselSheet tankSheet(const QString& id, const QString& tankId) {
    DieselSheet s;
    s.id = id;
    s.tankId = tankId;
    return s;
}

DieselHolder tankHolder(const QString& id, const QString& code, std::optional<double> capacity = std::nullopt) {
    DieselTank t;
    t.id = id;
    t.siteId = "S1";
    t.code = code;
    t.name = code;
    t.capacityL = capacity;
    return DieselHolder{t, std::nullopt};
}

// The fleet number doubles as the machine id. Null hours mean that none are known, and part marks
// hours that cover only some of the work, which keeps the burn out of rates and medians.
MachineBurn burn(const QString& fleet, MachineClass cls, double litres, std::optional<double> hours,
                 bool part = false) {
    MachineBurn b;
    b.machineId = fleet;
    b.fleetNo = fleet;
    b.contractor = "Own fleet";
    b.machineClass = cls;
    b.litres = litres;
    b.hours = hours;
    b.partHours = part;
    return b;
}

TEST(DieselFigures, TotalsCountOnlyLiveMovementsInTheWindow) {
    DieselMovement transfer = issueTo("t", "b1", 70, at(5, 9));
    transfer.kind = DieselMoveKind::transfer;
    DieselMovement delivery = issueTo("d", "", 5000, at(5, 10));
    delivery.kind = DieselMoveKind::delivery;
    delivery.toMachineId = std::nullopt;
    const QList<DieselMovement> moves{
        issueTo("a", "m1", 100, at(5, 7)),  issueTo("b", "m1", 50, at(5, 8)),
        issueTo("c", "m2", 30, at(5, 8)),   issueTo("v", "m3", 999, at(5, 8)).voided(at(5, 9), "x"),
        issueTo("late", "m4", 10, at(6, 0)), transfer, delivery,
    };
    // Issues add up to 100 + 50 + 30 = 180 L in 3 fills to 2 machines. The transfer and the
    // delivery have their own totals and do not raise those counts, and the issue at exactly 00:00
    // the next day is outside the window.
    EXPECT_EQ(dieselTotals(moves, kDay), (DieselTotals{180, 70, 5000, 3, 2}));
}

TEST(DieselFigures, BurnByMachineFillsInTheMachineAndSorts) {
    const QHash<QString, Machine> machines{
        {"m1", machine("m1", "AD01", MachineClass::adt, QString("  Haulco "))},
        {"m2", machine("m2", "AD02", MachineClass::adt, QString("   "))},
        {"m3", machine("m3", "EX01", MachineClass::excavator)},
    };
    const QList<DieselMovement> moves{
        issueTo("1", "m1", 200, at(5, 7)), issueTo("2", "m2", 300, at(5, 7)), issueTo("3", "m3", 900, at(5, 7)),
        issueTo("4", "ghost", 50, at(5, 7)), issueTo("5", "m1", 100, at(5, 8)),
        issueTo("v", "m2", 5000, at(5, 8)).voided(at(5, 9), "x"),
    };
    const QHash<QString, double> hours{{"m1", 10}, {"m2", 10}};
    // The last argument names the machines whose hours are incomplete. AD02 still gets its 300 /
    // 10 = 30 L/h, but is marked as part hours so that later steps can leave it out.
    const auto burns = burnByMachine(moves, kDay, hours, machines, {"m2"});
    ASSERT_EQ(burns.size(), 4);
    // With an L/h first (m1 30, m2 30 — equal: by fleet number), then by litres.
    EXPECT_EQ(burns[0].fleetNo, "AD01");
    EXPECT_EQ(burns[0].contractor, "Haulco");
    EXPECT_EQ(burns[0].fills, 2);
    EXPECT_EQ(burns[0].lph(), 30.0);
    EXPECT_EQ(burns[1].fleetNo, "AD02");
    EXPECT_EQ(burns[1].contractor, "Own fleet");
    EXPECT_TRUE(burns[1].partHours);
    EXPECT_EQ(burns[2].fleetNo, "EX01");
    EXPECT_FALSE(burns[2].lph().has_value());
    EXPECT_EQ(burns[3].fleetNo, "ghost");  // no machine: the id, own fleet, no class
    EXPECT_EQ(burns[3].contractor, "Own fleet");
    EXPECT_FALSE(burns[3].machineClass.has_value());
}

TEST(DieselFigures, HoursFromRowsCountGoodRowsAndMarkDoubtfulOnes) {
    const auto row = [](const QString& shift, const QString& machineId, std::optional<double> h) {
        MachineShiftHours r;
        r.shiftId = shift;
        r.machineId = machineId;
        r.hoursWorked = h;
        return r;
    };
    // The limit depends on the shift: 13.0 h passes in a 12-hour shift and 13.1 h does not, which
    // fits one hour of slack. A shift missing from the map falls back to the last argument, so
    // 12.9 h passes for "e". Machine "c" keeps its good 10 h and is marked doubtful for the 14 h
    // row, so a machine can be in both results.
    const auto out = hoursFromRows({row("s12", "a", 13.0), row("s12", "b", 13.1), row("s12", "c", 10),
                                    row("s12", "c", 14), row("s8", "d", 9.5), row("unknown", "e", 12.9),
                                    row("s12", "f", std::nullopt), row("s12", "g", -1)},
                                   {{"s12", 12.0}, {"s8", 8.0}}, 12.0);
    EXPECT_EQ(out.hours.value("a"), 13.0);
    EXPECT_FALSE(out.hours.contains("b"));
    EXPECT_EQ(out.hours.value("c"), 10.0);
    EXPECT_FALSE(out.hours.contains("d"));  // 9.5 h in an 8-hour shift
    EXPECT_EQ(out.hours.value("e"), 12.9);
    EXPECT_EQ(out.doubtful, (QSet<QString>{"b", "c", "d", "f", "g"}));
}

TEST(DieselFigures, ClassMediansNeedThreeQualifyingMachines) {
    // The ADTs that qualify burn 10, 12 and 30 L/h, so the median is 12. Letting in either 900 L
    // machine would move it, and the two dozers are one short of a median.
    const QList<MachineBurn> odd{burn("A", MachineClass::adt, 100, 10), burn("B", MachineClass::adt, 120, 10),
                                 burn("C", MachineClass::adt, 300, 10),
                                 burn("P", MachineClass::adt, 900, 10, true),   // part hours: left out
                                 burn("S", MachineClass::adt, 900, 5),          // too few hours
                                 burn("D1", MachineClass::dozer, 100, 10), burn("D2", MachineClass::dozer, 200, 10)};
    auto medians = classMedianLph(odd, 6);
    EXPECT_EQ(medians.value(MachineClass::adt), 12.0);
    EXPECT_FALSE(medians.contains(MachineClass::dozer));

    const QList<MachineBurn> even{burn("A", MachineClass::fel, 100, 10), burn("B", MachineClass::fel, 120, 10),
                                  burn("C", MachineClass::fel, 140, 10), burn("D", MachineClass::fel, 300, 10)};
    // With an even count the two middle rates are averaged: 10, 12, 14 and 30 give (12 + 14) / 2 =
    // 13.
    EXPECT_EQ(classMedianLph(even, 0).value(MachineClass::fel), 13.0);
}

TEST(DieselFigures, SiteAndContractorBurnUseWholeHoursOnly) {
    MachineBurn a = burn("A", MachineClass::adt, 100, 10);
    a.contractor = "Haulco";
    MachineBurn b = burn("B", MachineClass::adt, 300, 10, true);
    b.contractor = "Haulco";
    MachineBurn c = burn("C", MachineClass::adt, 500, std::nullopt);
    MachineBurn d = burn("D", MachineClass::adt, 50, 5);
    // Litres and hours must come from the same machines: only A and D have whole hours, so the
    // rate is (100 + 50) / (10 + 5). Adding the litres of B or C without usable hours would
    // inflate it.
    EXPECT_EQ(siteLph({a, b, c, d}), 150.0 / 15.0);
    EXPECT_FALSE(siteLph({b, c}).has_value());
    const auto groups = burnByContractor({a, b, c, d});
    ASSERT_EQ(groups.size(), 2);
    // The fields separate all litres from those backed by whole hours. "Own fleet" burned 500 + 50
    // = 550 L, but only D's 50 L over 5 h can go into a rate.
    EXPECT_EQ(groups[0], (GroupBurn{"Own fleet", 2, 550, 5.0, 50.0}));
    EXPECT_EQ(groups[1], (GroupBurn{"Haulco", 2, 400, 10.0, 100.0}));
    // Without any whole hours both rate fields stay null rather than 0, so that unknown is not
    // read as zero.
    EXPECT_EQ(burnByContractor({c}), (QList<GroupBurn>{GroupBurn{"Own fleet", 1, 500, std::nullopt, std::nullopt}}));
}

TEST(DieselFigures, BurnBarsOnlyForMachinesWithHours) {
    // B has zero hours and gets no bar, which also avoids a division by zero. C has 100 / 8 = 12.5
    // L/h, shown rounded as "13 part", and no median because its class is not in the map.
    const auto bars = burnBars({burn("A", MachineClass::adt, 100, 10), burn("B", MachineClass::adt, 90, 0),
                                burn("C", MachineClass::fel, 100, 8, true)},
                               {{MachineClass::adt, 9.0}});
    ASSERT_EQ(bars.size(), 2);
    EXPECT_EQ(bars[0], (BurnBar{"A", 10, 9.0, false}));
    EXPECT_EQ(bars[1].valueText(), "13 part");
    EXPECT_FALSE(bars[1].medianLph.has_value());
}

TEST(DieselFigures, HolderLinesTakeTheSheetWithTheLatestActivity) {
    const DieselHolder t1 = tankHolder("t1", "T1", 1000);
    const DieselHolder t2 = tankHolder("t2", "T2");
    DieselSheet old = tankSheet("old", "t1");
    old.createdAt = at(4, 6);
    DieselSheet voidedOnly = tankSheet("new", "t1");
    voidedOnly.createdAt = at(4, 5);
    DieselSheet silent = tankSheet("silent", "t1");  // no known activity: never replaces
    old.dipL = 800;
    old.dipAt = at(4, 6);
    const QList<DieselMovement> moves{issueTo("v", "m1", 10, at(5, 9), "new").voided(at(5, 10), "x")};
    // Activity is the later of creation and movements, whatever the list order: "new" was created
    // before "old" but has a fill on the following day. The stock is still worked out over the
    // sheets of the holder, so the 800 L dip on "old" gives the book even though "new" is the
    // sheet shown.
    const auto lines = holderLines({t1, t2}, {old, voidedOnly, silent}, moves);
    ASSERT_EQ(lines.size(), 2);
    ASSERT_TRUE(lines[0].sheet.has_value());
    EXPECT_EQ(lines[0].sheet->id, "new");  // a voided fill still counts as activity
    EXPECT_EQ(lines[0].stock.bookL, 800.0);
    EXPECT_EQ(lines[0].fraction(), 0.8);
    EXPECT_TRUE(lines[0].dipBefore(at(5, 0)));
    EXPECT_FALSE(lines[1].sheet.has_value());
    EXPECT_FALSE(lines[1].dipBefore(at(5, 0)));
    EXPECT_FALSE(lines[1].fraction().has_value());

    // Equality looks at the shown fields only.
    HolderLine same = lines[0];
    same.stock.inL = 123;
    EXPECT_EQ(same, lines[0]);
    same.stock.dipAt = at(4, 6).toLocal();  // the same moment in another zone
    EXPECT_EQ(same, lines[0]);
    same.stock.bookL = 801;
    EXPECT_NE(same, lines[0]);
}

TEST(DieselFigures, ClassLabelsAndSentences) {
    EXPECT_EQ(classLabel(MachineClass::water_truck), "Water truck");
    EXPECT_EQ(classLabel(MachineClass::ldv), "LDV");
    EXPECT_EQ(classLabel(std::nullopt), "Other");
    EXPECT_EQ(classInSentence("ADT"), "ADT");
    // Only a label written as a normal word loses its capital; an abbreviation such as ADT has to
    // stay as it is.
    EXPECT_EQ(classInSentence("Water truck"), "water truck");
}

TEST(DieselFigures, DipWhenShowsTheDayOnlyWhenItDiffers) {
    // The zone has to be set before any local time is built, since both the local instants and the
    // printed text depend on it.
    const test::FixedTz tz("Africa/Johannesburg");
    const Instant dip = Instant::local(2026, 3, 4, 22, 15);
    EXPECT_EQ(dipWhen(dip, Instant::local(2026, 3, 5, 9, 0)), "04/03 22:15");
    EXPECT_EQ(dipWhen(dip, Instant::local(2026, 3, 4, 23, 59)), "22:15");
    // A UTC instant is read in local time: 20:15Z is 22:15 in Johannesburg.
    EXPECT_EQ(dipWhen(Instant::utc(2026, 3, 4, 20, 15), Instant::utc(2026, 3, 4, 21, 0)), "22:15");
}

// Fixes the local zone to UTC for each insight test, because insight texts print local times. A
// movement at 09:05 UTC then reads "09:05" on any machine that runs the tests.
class DieselInsights : public ::testing::Test {
protected:
    test::FixedTz tz_{"UTC"};
};

TEST_F(DieselInsights, AVoidedIssueCountsNowhere) {
    Machine m = machine("m1", "AD01", MachineClass::adt);
    m.tankCapacityL = 400;
    // 999 L into a 400 L tank would raise an over-tank insight if the issue were live, so the
    // empty result shows that voiding reaches the insights as well as the totals.
    const QList<DieselMovement> moves{issueTo("v", "m1", 999, at(5, 9)).voided(at(5, 10), "x")};
    EXPECT_EQ(dieselTotals(moves, kDay), DieselTotals{});
    EXPECT_TRUE(burnByMachine(moves, kDay, {}, {{"m1", m}}, {}).isEmpty());
    EXPECT_TRUE(dieselInsights(kDay.end, {}, {{"m1", m}}, moves, {}, kDay.start).isEmpty());
}

TEST_F(DieselInsights, OverTankAndMetersGoingBack) {
    Machine m = machine("m1", "AD01", MachineClass::adt);
    m.tankCapacityL = 400;
    Machine lv = machine("m2", "LV01", MachineClass::lv);  // not an hour-metered class
    const DieselHolder t1 = tankHolder("t1", "T1");
    DieselSheet s = tankSheet("s1", "t1");
    // 421 L is reported and 419 L is not, so a 400 L tank has some slack before a fill counts as
    // too much, in line with a 5% margin (420 L).
    DieselMovement over = issueTo("over", "m1", 421, at(5, 9, 5));
    DieselMovement under = issueTo("under", "m1", 419, at(5, 10));
    DieselMovement r1 = issueTo("r1", "m1", 10, at(4, 9));  // before the window: only a reference
    r1.machineReading = 1000;
    DieselMovement r2 = issueTo("r2", "m1", 10, at(5, 11));
    r2.machineReading = 999.95;  // within 0.1: not backwards
    DieselMovement r3 = issueTo("r3", "m1", 10, at(5, 12));
    r3.machineReading = 950;
    DieselMovement l1 = issueTo("l1", "m2", 10, at(5, 11));
    l1.machineReading = 500;
    DieselMovement l2 = issueTo("l2", "m2", 10, at(5, 12));
    l2.machineReading = 100;
    // The movements go in out of time order on purpose. Readings have to be compared by issue
    // time, or r3 at 950 would come before the 1000 it is measured against.
    const auto insights = dieselInsights(kDay.end, {t1}, {{"m1", m}, {"m2", lv}},
                                         {over, under, r3, r1, r2, l1, l2}, {s}, kDay.start);
    ASSERT_EQ(insights.size(), 2);
    EXPECT_EQ(insights[0].kind, InsightKind::overTank);
    EXPECT_EQ(insights[0].text, "AD01 took 421 L into a 400 L tank (T1, 09:05)");
    EXPECT_EQ(insights[0].holderKey, QString("tank:t1"));
    EXPECT_EQ(insights[0].value, 421.0);
    EXPECT_EQ(insights[0].reference, 400.0);
    EXPECT_EQ(insights[1].kind, InsightKind::meterBackwards);
    EXPECT_EQ(insights[1].text, QString::fromUtf8("AD01 hour meter 1,000.0 → 950.0 since its last fill"));
    EXPECT_EQ(insights[1].movementId, QString("r3"));
    EXPECT_EQ(insights[1].unit, "h");
}

TEST_F(DieselInsights, DipVariancesInTheWindowOnly) {
    const DieselHolder t1 = tankHolder("t1", "T1");
    DieselSheet first = tankSheet("a", "t1");
    first.dipL = 1000;
    first.dipAt = at(5, 6);
    DieselSheet second = tankSheet("b", "t1");
    second.dipL = 850;
    second.dipAt = at(5, 18);
    // The second dip is held against the first: 850 - 1000 = -150, with the sign telling short
    // from over. No movements are passed, so the book between the two dips does not change.
    auto insights = dieselInsights(kDay.end, {t1}, {}, {}, {first, second}, kDay.start);
    ASSERT_EQ(insights.size(), 1);
    EXPECT_EQ(insights[0].kind, InsightKind::dipVariance);
    EXPECT_EQ(insights[0].severity, InsightSeverity::watch);
    EXPECT_EQ(insights[0].text, "T1 dip 150 L short of book");
    EXPECT_EQ(insights[0].value, -150.0);

    second.dipL = 1100;  // exactly 100 over: nothing
    EXPECT_TRUE(dieselInsights(kDay.end, {t1}, {}, {}, {first, second}, kDay.start).isEmpty());
    second.dipL = 1101;
    EXPECT_EQ(dieselInsights(kDay.end, {t1}, {}, {}, {first, second}, kDay.start)[0].text, "T1 dip 101 L over book");
    // A dip in an earlier window says nothing now.
    EXPECT_TRUE(dieselInsights(at(7, 0), {t1}, {}, {}, {first, second}, at(6, 0)).isEmpty());
}

TEST_F(DieselInsights, OverCapacityOnceForAHolderWithThreeActiveSheets) {
    const DieselHolder t1 = tankHolder("t1", "T1", 1000);
    DieselSheet dip = tankSheet("s0", "t1");
    dip.dipL = 900;
    dip.dipAt = at(4, 6);
    QList<DieselSheet> sheets{dip};
    QList<DieselMovement> moves;
    // Puts three deliveries of 100 L on three sheets of the same tank, at 07:00, 08:00 and 09:00.
    // With the 900 L dip of the day before the book reaches 1,200 L.
    for (int i = 1; i <= 3; ++i) {
        const QString id = QString("s%1").arg(i);
        sheets << tankSheet(id, "t1");
        DieselMovement d = issueTo("d" + id, "", 100, at(5, 6 + i), id);
        d.kind = DieselMoveKind::delivery;
        d.toMachineId = std::nullopt;
        moves << d;
    }
    const auto insights = dieselInsights(kDay.end, {t1}, {}, moves, sheets, kDay.start);
    ASSERT_EQ(insights.size(), 1);
    EXPECT_EQ(insights[0].kind, InsightKind::sheetFlag);
    EXPECT_EQ(insights[0].text, "T1 The book puts 1,200 L in a 1,000 L tank. A dip will say which figure is wrong.");
    // The insight carries the time of the first delivery in the window, although the book stood at
    // exactly 1,000 L then and only passed the capacity later.
    EXPECT_EQ(insights[0].at, at(5, 7));
}

TEST_F(DieselInsights, HighBurnAgainstTheClassMedian) {
    InsightOptions options;
    options.medians = {{MachineClass::adt, 20.0}, {MachineClass::water_truck, 10.0}};
    options.minHours = 10;
    // A27 is 35% above its median and reported, A26 at 30% is not. W is also 35% above but by just
    // 3.5 L/h, so the percentage alone does not decide. P has part hours and S has 9 h, below
    // minHours, so their high rates are ignored.
    options.burns = {burn("A27", MachineClass::adt, 270, 10), burn("A26", MachineClass::adt, 260, 10),
                     burn("W", MachineClass::water_truck, 135, 10), burn("P", MachineClass::adt, 900, 10, true),
                     burn("S", MachineClass::adt, 900, 9)};
    auto insights = dieselInsights(kDay.end, {}, {}, {}, {}, kDay.start, options);
    ASSERT_EQ(insights.size(), 1);
    EXPECT_EQ(insights[0].text, "A27 27 L/h vs 20 L/h ADT median (+35%)");
    EXPECT_EQ(insights[0].unit, "L/h");

    options.medians = {{MachineClass::water_truck, 10.0}};
    options.burns = {burn("W", MachineClass::water_truck, 200, 10)};
    EXPECT_EQ(dieselInsights(kDay.end, {}, {}, {}, {}, kDay.start, options)[0].text,
              "W 20 L/h vs 10 L/h water truck median (+100%)");
    // Without burns or medians there is no high burn.
    options.medians = {};
    EXPECT_TRUE(dieselInsights(kDay.end, {}, {}, {}, {}, kDay.start, options).isEmpty());
}

TEST(DieselFigures, ByWorst) {
    const auto insight = [](InsightKind kind, InsightSeverity sev, const QString& subject, std::optional<Instant> when,
                            std::optional<double> value = std::nullopt, std::optional<double> ref = std::nullopt) {
        DieselInsight i;
        i.kind = kind;
        i.severity = sev;
        i.subject = subject;
        i.at = when;
        i.value = value;
        i.reference = ref;
        return i;
    };
    QList<DieselInsight> list{
        insight(InsightKind::dipVariance, InsightSeverity::watch, "T1", at(5, 6)),
        insight(InsightKind::highBurn, InsightSeverity::watch, "H1", std::nullopt, 30, 20),
        insight(InsightKind::highBurn, InsightSeverity::watch, "H2", std::nullopt, 50, 20),
        insight(InsightKind::sheetFlag, InsightSeverity::check, "B", std::nullopt),
        insight(InsightKind::sheetFlag, InsightSeverity::check, "Z", at(5, 8)),
        insight(InsightKind::overTank, InsightSeverity::check, "A", at(5, 8)),
        insight(InsightKind::overTank, InsightSeverity::check, "Y", at(5, 7)),
    };
    // byWorst must be a strict ordering for the sort to be valid, and a stable sort keeps items it
    // ranks equal in their input order.
    std::stable_sort(list.begin(), list.end(), byWorst);
    QStringList order;
    for (const auto& i : list) order << i.subject;
    // Check items come before watch items. Among the checks the earlier time leads and B, which
    // has no time, is last. High burns precede the dip variance even though they have no time, and
    // H2 at 50 against 20 precedes H1 at 30 against 20.
    EXPECT_EQ(order, (QStringList{"Y", "A", "Z", "B", "H2", "H1", "T1"}));
}

}  // namespace
}  // namespace qrd
