/*
 * Supplies fixed report input in two ways. The sheet path fills a World with tanks, machines,
 * sheets and movements and lets World::sheetReport work out the report; the summary path sets the
 * fields of a DieselSummaryReport directly, so its totals, groups and check texts have to be kept
 * in step by hand. Each call builds a new value, so a test may alter its own copy first, for
 * instance to sign a sheet. Tests expect exact figures and wording from here, so a changed number
 * has to be followed into their expected strings.
 */
#pragma once
// The diesel reports the document, PDF and DOCX tests share: tank T1's day
// sheet of 05/03/2026 at North Pit, built through the report's own figures
// (a fill, a transfer whose pump reading breaks the chain, a delivery, a
// voided fill, a 12 L pump gap, dipped 20 L short of the book, not signed),
// and a day's summary with two holders, two checks and three machines.
// Instants are local: pin the zone (Africa/Johannesburg) first.
#include "tests/app/modules/reports/diesel_report_fixture.h"

namespace qrd::diesel_sample {

using diesel_test::at;

// The book runs from the earlier sheet's dip: 18,000 + 3,000 delivered - 1,250 issued = 19,750 L,
// against a dip of 19,730 L.
inline diesel_test::World sheetWorld() {
    using namespace diesel_test;
    World w;
    w.tanks << tank("t1", "T1", "Main tank", 20000) << tank("t2", "T2", "Pit tank", 5000);
    w.machines << machine("ex1", "EX01", MachineClass::excavator, QString("Haulco"), QString("CA 123"))
               << machine("ad1", "AD01", MachineClass::adt);
    w.userNames.insert("u-clerk", "Sipho Dlamini");
    // Each reference taken from the world is last used before the next call that adds an entry of
    // the same kind. Keep that order, as a growing list may move its elements.
    DieselSheet& before = w.tankSheet("s0", "t1");
    before.dipL = 18000;
    before.dipAt = at(4, 18);
    DieselSheet& s = w.tankSheet("s1", "t1");
    s.requisitionNo = 4411;
    s.refNo = " B-17 ";
    s.pumpOpen = 1000;
    // The pump moved 2,262 - 1,000 = 1,262 L, while the fills that count give 1,200 + 50 = 1,250
    // L.
    s.pumpClose = 2262;
    s.dipL = 19730;
    s.dipAt = at(5, 17, 40);
    s.createdAt = at(5, 6);
    DieselMovement& fill = w.issue("a", "s1", "ex1", 1200, at(5, 7, 5), 1000, 2200);
    fill.machineReading = 4521.3;
    fill.workType = "Haul, ramp";
    fill.driverName = "Sipho \"Big\" Dube";
    fill.driverCoyNo = "C-12";
    DieselMovement& transfer = w.transferToTank("b", "s1", "t2", 50, at(5, 8));
    // The fill before ended at 2,200, so 10 L are missing from the chain; the transfer's own 2,210
    // to 2,260 agrees with its 50 L.
    transfer.meterBefore = 2210;
    transfer.meterAfter = 2260;
    w.delivery("c", "s1", 3000, at(5, 9), QString("Fuelco"));
    w.issue("d", "s1", "ad1", 400, at(5, 9, 30), 2260, 2660);
    // voided() hands back the changed movement, which replaces the one just issued, so nothing may
    // be added between these two lines. The voided readings run to 2,660, past the pump's close of
    // 2,262.
    w.movements.last() = w.movements.last().voided(at(5, 10), "keyed twice");
    return w;
}

inline DieselSheetReport sheet() { return sheetWorld().sheetReport("s1", QStringLiteral("Day A")); }

inline const QString kChainText =
    QStringLiteral("T1 Pump read 2,210 before this fill, but the last reading was 2,200: 10 L unaccounted for.");
inline const QString kPumpText =
    QStringLiteral("T1 The pump moved 1,262 L this shift and the fills add up to 1,250 L: 12 L not on the sheet.");

// The machine id is the fleet number in lower case, so "EX01" gives "ex01", not the "ex1" used in
// sheetWorld. Leave `hours` as nullopt for a machine without an hours figure.
inline MachineBurn burn(const QString& fleet, MachineClass cls, double litres, std::optional<double> hours,
                        const QString& contractor = QStringLiteral("Own fleet"), int fills = 1, bool part = false,
                        std::optional<QString> reg = std::nullopt) {
    MachineBurn b;
    b.machineId = fleet.toLower();
    b.fleetNo = fleet;
    b.contractor = contractor;
    b.registrationNo = std::move(reg);
    b.machineClass = cls;
    b.litres = litres;
    b.fills = fills;
    b.hours = hours;
    b.partHours = part;
    return b;
}

inline DieselSummaryReport summary() {
    using namespace diesel_test;
    DieselSummaryReport r;
    r.siteCode = "NPIT";
    r.periodLabel = QStringLiteral("Today \u00B7 05/03/2026");
    r.from = at(5, 6);
    r.to = at(6, 6);
    r.asOf = at(5, 19);
    // These tally with the burns below: 1,250 + 400 + 300 = 1,950 L, from 2 + 1 + 1 = 4 fills on 3
    // machines.
    r.totals = DieselTotals{1950, 50, 3000, 4, 3};
    r.burns = {burn("EX01", MachineClass::excavator, 1250, 11.5, "Haulco", 2, false, QString(" CA 123 ")),
               burn("AD01", MachineClass::adt, 400, 10, "Own fleet", 1, true),
               burn("AD02", MachineClass::adt, 300, std::nullopt)};
    r.medians = {{MachineClass::excavator, 95.0}};
    // Own fleet's 700 L is AD01's 400 plus AD02's 300.
    r.byContractor = {GroupBurn{"Haulco", 1, 1250, 11.5, 1250}, GroupBurn{"Own fleet", 2, 700, std::nullopt, std::nullopt}};
    HolderLine t1;
    t1.holder.tank = tank("t1", "T1", "Main tank", 20000);
    t1.stock.bookL = 12400;
    t1.stock.dipL = 12000;
    t1.stock.dipAt = at(5, 6, 10);
    t1.stock.varianceL = -120;
    // The second holder is a machine instead of a tank, and its stock keeps its default values.
    HolderLine db1;
    db1.holder.machine = machine("db1", "DB01", MachineClass::diesel_bowser);
    r.holders = {t1, db1};
    DieselInsight over;
    over.kind = InsightKind::overTank;
    over.severity = InsightSeverity::check;
    over.subject = "EX01";
    over.text = "EX01 took 900 L into a 800 L tank (T1, 07:05)";
    over.value = 900;
    over.reference = 800;
    over.unit = "L";
    DieselInsight dip;
    dip.kind = InsightKind::dipVariance;
    dip.severity = InsightSeverity::watch;
    dip.subject = "T1";
    dip.text = "T1 dip 120 L short of book";
    dip.value = -120;
    dip.reference = 0;
    dip.unit = "L";
    DieselInsight high;
    high.kind = InsightKind::highBurn;
    high.severity = InsightSeverity::watch;
    high.subject = "EX01";
    // 1,250 L over 11.5 h is 108.7 L/h, shown as 109; against the median of 95 that is about 14%
    // more.
    high.text = "EX01 109 L/h vs 95 L/h excavator median (+14%)";
    high.value = 108.7;
    high.reference = 95;
    high.unit = "L/h";
    r.checks = {over, dip, high};
    return r;
}

}  // namespace qrd::diesel_sample
