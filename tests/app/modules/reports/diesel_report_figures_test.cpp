/*
 * Checks how a diesel sheet's report and a period's summary are worked out from plain in-memory
 * records, without a server or a window. Each test builds a small World, adds sheets, movements
 * and machine hours to it, then asks it for sheetReport or summary and compares the figures. A
 * movement reaches a sheet's report through its sheet id, while the book at a dip and the summary
 * also draw on times, so both the ids and the instants matter. The expected numbers are worked by
 * hand from the litres given in each test, so changing an input means working them again.
 */
#include "app/modules/reports/diesel_report_figures.h"

#include <gtest/gtest.h>

#include "support/fixed_tz.h"
#include "tests/app/modules/reports/diesel_report_fixture.h"

namespace qrd {
namespace {

using namespace diesel_test;
using diesel_report_figures::minimumHours;
using diesel_report_figures::detail::_nameOf;
using diesel_report_figures::detail::_row;

// What a row shows where it has no value to give, so a missing registration and a blank driver
// number read alike.
const QString kDash = QStringLiteral("\u2014");

class DieselReportFigures : public ::testing::Test {
protected:
    // Held for the length of each test, because rows print times of day such as "07:05", which
    // would otherwise depend on the zone of the computer running them.
    test::FixedTz tz_{"Africa/Johannesburg"};

    // The main tank T1, a second tank T2, the bowser DB01 and three machines.
    static World site() {
        // Returned by value, so a test may add to its site or change it without touching another
        // test's.
        World w;
        w.tanks << tank("t1", "T1", "Main tank", 20000) << tank("t2", "T2", "Pit tank", 5000);
        // The spaces around EX01's contractor and registration are deliberate: rows are expected
        // to show "Haulco" and "CA 123". The other machines name no contractor, which is what
        // makes them "Own fleet".
        w.machines << machine("db1", "DB01", MachineClass::diesel_bowser)
                   << machine("ex1", "EX01", MachineClass::excavator, QString("  Haulco "), QString(" CA 123 "))
                   << machine("ad1", "AD01", MachineClass::adt)
                   << machine("lv1", "LV01", MachineClass::lv);
        return w;
    }
};

// Keeps only the wording of the checks, so a failed count can print which ones were found.
QStringList texts(const QList<DieselInsight>& insights) {
    QStringList out;
    for (const auto& i : insights) out << i.text;
    return out;
}

TEST_F(DieselReportFigures, TheSheetsSpanDecidesItsHolderChecks) {
    // The pump moved 100 L and nothing is on the sheet: a check on the holder
    // that names no movement. T2's sheet has the same fault at the same time.
    struct Case {
        const char* name;
        std::optional<Instant> createdAt, dipAt;
        int checks;
    };
    // With neither a creation time nor a dip the sheet has no span in which to look for checks, so
    // its 100 L pump fault goes unlisted. Either time alone is enough to give it one.
    const Case cases[] = {
        {"nothing", std::nullopt, std::nullopt, 0},
        {"only a creation time", at(5, 6), std::nullopt, 1},
        {"only a dip time", std::nullopt, at(5, 17, 30), 1},
    };
    for (const Case& c : cases) {
        World w = site();
        DieselSheet& s = w.tankSheet("s1", "t1");
        s.pumpOpen = 1000;
        s.pumpClose = 1100;
        s.createdAt = c.createdAt;
        s.dipAt = c.dipAt;
        if (c.dipAt) s.dipL = 8000;
        // The first sheet is finished with before this one is added, since growing the list may
        // invalidate a reference into it.
        DieselSheet& other = w.tankSheet("s2", "t2");
        other.pumpOpen = 10;
        other.pumpClose = 60;
        // T2's sheet takes whichever time the case has, so its own 50 L fault (10 to 60) falls at
        // the same moment. Only the holder can then keep it out of T1's checks.
        other.createdAt = c.createdAt ? c.createdAt : c.dipAt;

        const DieselSheetReport r = w.sheetReport("s1");
        EXPECT_TRUE(r.rows.isEmpty()) << c.name;
        ASSERT_EQ(r.checks.size(), c.checks) << c.name << ": " << texts(r.checks).join(" | ").toStdString();
        if (c.checks) {
            EXPECT_EQ(r.checks[0].holderKey, QString("tank:t1")) << c.name;
            EXPECT_FALSE(r.checks[0].movementId.has_value()) << c.name;
        }
    }
}

TEST_F(DieselReportFigures, AFillNamedByACheckCarriesItsSeverityAndAVoidedOneNone) {
    World w = site();
    w.tankSheet("s1", "t1").pumpOpen = 1000;
    w.issue("a", "s1", "ex1", 200, at(5, 7), 1000, 1200);
    // The pump read 1,250 before this fill: 50 L unaccounted for.
    w.issue("b", "s1", "ad1", 100, at(5, 8), 1250, 1350);
    w.issue("v", "s1", "ad1", 400, at(5, 9), 1350, 1750);
    // voided returns a changed copy, which has to be written back over the movement for the void
    // to take effect.
    w.movements.last() = w.movements.last().voided(at(5, 10), "  keyed twice ");
    // Starts at 1,350 although the voided fill before it ended at 1,750. The single check expected
    // below shows that voided fills take no part in comparing pump readings.
    w.issue("w", "s1", "ad1", 30, at(5, 9, 30), 1350, 1380);
    w.movements.last() = w.movements.last().voided(at(5, 10), "   ");

    const DieselSheetReport r = w.sheetReport("s1");
    ASSERT_EQ(r.rows.size(), 4);
    ASSERT_EQ(r.checks.size(), 1) << texts(r.checks).join(" | ").toStdString();
    EXPECT_EQ(r.checks[0].movementId, QString("b"));
    EXPECT_EQ(r.rows[0].severity, std::nullopt);
    EXPECT_EQ(r.rows[1].severity, InsightSeverity::check);
    EXPECT_TRUE(r.rows[2].voided);
    EXPECT_EQ(r.rows[2].voidReason, QString("keyed twice"));
    EXPECT_EQ(r.rows[2].litres, "400");
    EXPECT_TRUE(r.rows[3].voided);
    EXPECT_EQ(r.rows[3].voidReason, std::nullopt) << "a blank reason is none";
    // 200 + 100; the voided 400 and 30 stay listed as rows but are left out of the sum.
    EXPECT_EQ(r.issuedL, 300) << "voided fills add nothing";
    EXPECT_EQ(r.transferredL, 0);
    EXPECT_EQ(r.deliveredL, 0);

    // A check that names a voided fill leaves the row without a severity.
    const SheetRow voided = _row(w.movements[2], w.machineById(), {}, InsightSeverity::check);
    EXPECT_TRUE(voided.voided);
    EXPECT_EQ(voided.severity, std::nullopt);
    EXPECT_EQ(voided.voidReason, QString("keyed twice"));
    // The counterpart of the voided row: the same call on a live fill keeps the severity it is
    // given.
    const SheetRow live = _row(w.movements[0], w.machineById(), {}, InsightSeverity::watch);
    EXPECT_EQ(live.severity, InsightSeverity::watch);
    EXPECT_EQ(live.voidReason, std::nullopt);
}

TEST_F(DieselReportFigures, RowsComeInFillOrderEarliestThenLowerPumpReading) {
    World w = site();
    w.tankSheet("s1", "t1");
    w.issue("late", "s1", "ex1", 10, at(5, 9), 300, 310);
    w.issue("same-high", "s1", "ex1", 10, at(5, 8), 200, 210);
    // A fill without a pump reading sorts ahead of those read at the same instant, so it comes
    // before 100 and 200.
    w.issue("same-none", "s1", "ex1", 10, at(5, 8));
    w.issue("same-low", "s1", "ex1", 10, at(5, 8), 100, 110);
    // Earlier than the rest but on another sheet, so it must not appear in s1's rows.
    w.issue("elsewhere", "s2", "ex1", 10, at(5, 7), 0, 10);
    const DieselSheetReport r = w.sheetReport("s1");
    QStringList order;
    // The reading before the fill differs for each row here, so it serves to tell them apart.
    for (const SheetRow& row : r.rows) order << row.meterBefore;
    EXPECT_EQ(order, (QStringList{kDash, "100", "200", "300"}));
}

TEST_F(DieselReportFigures, PumpReadingsGiveTheMovedLitresAndTheGap) {
    World w = site();
    DieselSheet& s = w.tankSheet("s1", "t1");
    s.pumpOpen = 1000;
    w.issue("a", "s1", "ex1", 200, at(5, 7));
    w.transferToTank("b", "s1", "t2", 50, at(5, 8));
    w.delivery("c", "s1", 3000, at(5, 9), QString("Fuelco"));
    DieselSheetReport r = w.sheetReport("s1");
    EXPECT_EQ(r.pumpOpen, 1000.0);
    EXPECT_EQ(r.pumpMoved, std::nullopt) << "only an opening reading";
    EXPECT_EQ(r.pumpGap(), std::nullopt);
    EXPECT_TRUE(r.hasTransfers());
    EXPECT_TRUE(r.hasDeliveries());

    // 1,262 - 1,000 gives 262 L through the pump. The sheet accounts for 200 issued and 50
    // transferred, which leaves a gap of 12. Counting the 3,000 L delivery as well would turn the
    // gap far negative.
    w.sheets[0].pumpClose = 1262;
    r = w.sheetReport("s1");
    EXPECT_EQ(r.pumpMoved, 262.0);
    EXPECT_EQ(r.pumpGap(), 12.0) << "deliveries do not enter the gap";
    EXPECT_EQ(r.deliveredL, 3000);
}

TEST_F(DieselReportFigures, TheBookAtTheDipRunsFromTheHoldersDipBefore) {
    struct Case {
        const char* name;
        bool previous;               // T1 was dipped at 600 L at 06:00
        bool sameInstant;            // another T1 sheet dipped at 18:00 too
        std::optional<double> book;  // at this sheet's 18:00 dip of 630 L
    };
    // With the 06:00 dip of 600 L, the book at 18:00 is 600 - 120 - 80 + 300 - 50 = 650. Without a
    // dip strictly before this one there is no starting figure, so neither a book nor a variance
    // is given.
    const Case cases[] = {
        {"a first dip", false, false, std::nullopt},
        {"an earlier sheet dipped at the same instant", false, true, std::nullopt},
        {"the worked example", true, false, 650.0},
        {"the worked example beside a same-instant dip", true, true, 650.0},
    };
    for (const Case& c : cases) {
        World w = site();
        if (c.previous) {
            DieselSheet& before = w.tankSheet("s0", "t1");
            before.dipL = 600;
            before.dipAt = at(5, 6);
        }
        if (c.sameInstant) {
            DieselSheet& twin = w.tankSheet("twin", "t1");
            // An absurd figure on purpose: were a dip at the same instant taken as the one before,
            // the book would start from 9,999 L.
            twin.dipL = 9999;
            twin.dipAt = at(5, 18);
        }
        DieselSheet& s = w.tankSheet("s1", "t1");
        s.dipL = 630;
        s.dipAt = at(5, 18);
        // Gives the 700 L fill below a known holder, T2, so that it is left out for belonging to
        // another tank and not for lacking a sheet.
        w.tankSheet("o", "t2");
        // After the 06:00 dip and up to this one: 200 L issued, 300 L
        // delivered, 50 L moved to T2; T2's own sheet does not touch T1.
        w.issue("at-previous", "s1", "ex1", 1000, at(5, 6));
        w.issue("a", "s1", "ex1", 120, at(5, 7));
        w.issue("b", "s1", "ad1", 80, at(5, 9));
        w.delivery("d", "s1", 300, at(5, 10));
        w.transferToTank("t", "s1", "t2", 50, at(5, 11));
        // An end date is enough to make a movement void, so these 500 L do not leave the book.
        w.issue("void", "s1", "ad1", 500, at(5, 12)).endDate = at(5, 13);
        w.issue("other", "o", "ad1", 700, at(5, 12));
        // No sheet with this id exists in the World, so the fill cannot be tied to T1 and its 900
        // L are not taken off.
        w.issue("unloaded-sheet", "gone", "ad1", 900, at(5, 12));
        // One second past the dip, just outside the span that the book covers.
        w.issue("after", "s1", "ad1", 900, at(5, 18, 0, 1));
        const DieselSheetReport r = w.sheetReport("s1");
        EXPECT_EQ(r.bookAtDip, c.book) << c.name;
        // In the worked example 630 - 650 = -20: the tank holds 20 L less than the book says.
        EXPECT_EQ(r.dipVariance, c.book ? std::optional(630 - *c.book) : std::nullopt) << c.name;
    }
}

TEST_F(DieselReportFigures, AMovementAtThePreviousDipIsLeftOutAndOneAtThisDipCounted) {
    World w = site();
    DieselSheet& before = w.tankSheet("s0", "t1");
    before.dipL = 1000;
    before.dipAt = at(5, 6);
    DieselSheet& s = w.tankSheet("s1", "t1");
    s.dipL = 800;
    s.dipAt = at(5, 18);
    w.issue("at-previous", "s0", "ex1", 40, at(5, 6));
    w.issue("at-this", "s1", "ex1", 150, at(5, 18));
    const DieselSheetReport r = w.sheetReport("s1");
    // 1,000 - 150. The span excludes its start and includes its end, so a movement at the instant
    // of a dip counts towards that dip's book and not again towards the next one. Counting the 40
    // L too would give 810.
    EXPECT_EQ(r.bookAtDip, 850.0);
    EXPECT_EQ(r.dipVariance, -50.0);
}

TEST_F(DieselReportFigures, RowsNameWhatTheyCan) {
    World w = site();
    w.tankSheet("s1", "t1");
    DieselMovement& known = w.issue("known", "s1", "ex1", 1250.5, at(5, 7, 5), 12345.5, 13596);
    // An hour meter is shown to one decimal, so 4,521.25 becomes "4,521.3".
    known.machineReading = 4521.25;
    known.workType = "  Haul, ramp ";
    known.driverName = "  Sipho ";
    known.driverCoyNo = "   ";
    w.issue("km", "s1", "lv1", 40, at(5, 7, 6)).machineReading = 88211.6;
    // No machine has this id. The row falls back to the id as its fleet number and to dashes for
    // the class and registration.
    w.issue("ghost", "s1", "m-gone", 60, at(5, 7, 7)).machineReading = 512.4;
    w.issue("nobody", "s1", "", 10, at(5, 7, 8)).toMachineId = std::nullopt;
    w.transferToTank("to-t2", "s1", "t2", 50, at(5, 8));
    w.transferToMachine("to-db", "s1", "db1", 60, at(5, 8, 1));
    w.transferToMachine("to-ad", "s1", "ad1", 70, at(5, 8, 2));
    // Unlike an unknown machine on a fill, an unknown tank is not shown by its id: the row reads
    // "to" and a dash.
    w.transferToTank("to-lost", "s1", "t-gone", 80, at(5, 8, 3));
    w.delivery("fuelco", "s1", 3000, at(5, 9), QString("  Fuelco "));
    w.delivery("nameless", "s1", 2000, at(5, 9, 1), QString("  "));
    const DieselSheetReport r = w.sheetReport("s1");
    ASSERT_EQ(r.rows.size(), 10);

    const SheetRow& k = r.rows[0];
    // Compares the whole row, so the fields not named here, such as the severity and the void
    // reason, must still hold their defaults.
    EXPECT_EQ(k, (SheetRow{.kind = DieselMoveKind::issue, .fleet = "EX01", .reg = "CA 123", .classLabel = "Excavator",
                           .meter = "4,521.3", .contractor = "Haulco", .workType = "Haul, ramp", .time = "07:05",
                           .meterBefore = "12,345.5", .meterAfter = "13,596", .litres = "1,250.5", .driver = "Sipho",
                           .driverNo = kDash}));
    EXPECT_EQ(k.who(), "EX01");
    EXPECT_EQ(r.rows[1].meter, "88,212") << "a kilometre meter is whole";
    EXPECT_EQ(r.rows[1].reg, kDash);
    EXPECT_EQ(r.rows[1].contractor, "Own fleet");

    const SheetRow& ghost = r.rows[2];
    EXPECT_EQ(ghost.fleet, "m-gone");
    EXPECT_EQ(ghost.classLabel, kDash);
    EXPECT_EQ(ghost.reg, kDash);
    EXPECT_EQ(ghost.contractor, "Own fleet");
    EXPECT_EQ(ghost.meter, "512") << "an unknown machine's meter is whole";
    EXPECT_EQ(r.rows[3].fleet, kDash);

    // The first four rows are fills, the earliest by time; transfers and deliveries start at index
    // 4.
    QStringList who;
    for (qsizetype i = 4; i < r.rows.size(); ++i) who << r.rows[i].who();
    EXPECT_EQ(who, (QStringList{"to T2", "to DB01", "to AD01", QStringLiteral("to \u2014"), "from Fuelco",
                                "from supplier"}));
    // A transfer to a machine keeps these columns dashed as well. AD01 appears as the
    // counterparty, not as a machine that was filled.
    for (qsizetype i = 4; i < r.rows.size(); ++i) {
        EXPECT_EQ(r.rows[i].fleet, kDash);
        EXPECT_EQ(r.rows[i].reg, kDash);
        EXPECT_EQ(r.rows[i].contractor, kDash);
    }
    EXPECT_EQ(r.rows[4].classLabel, "Transfer");
    EXPECT_EQ(r.rows[8].classLabel, "Delivery");
    EXPECT_EQ(r.rows[9].counterparty, std::nullopt);
}

TEST_F(DieselReportFigures, UsersAreNamedByTheirNameElseTheirAddress) {
    AppUser named;
    named.id = "u1";
    named.email = "thandi@kestrel.test";
    named.fullName = "  Thandi Mokoena ";
    AppUser blank;
    blank.id = "u2";
    blank.email = "sipho@kestrel.test";
    blank.fullName = "   ";
    AppUser none;
    none.id = "u3";
    none.email = "lerato@kestrel.test";
    const auto names = diesel_report_figures::userNames({named, blank, none});
    EXPECT_EQ(names.value("u1"), "Thandi Mokoena");
    EXPECT_EQ(names.value("u2"), "sipho@kestrel.test");
    EXPECT_EQ(names.value("u3"), "lerato@kestrel.test");

    World w = site();
    w.userNames = names;
    // Put in by hand, because userNames would have used the address in place of a blank name. It
    // reaches the case where the looked-up name itself is blank.
    w.userNames.insert("u-blank", "   ");
    DieselSheet& s = w.tankSheet("s1", "t1");
    s.capturedBy = "u2";
    s.signedBy = "u-stranger";
    s.signedAt = at(5, 18, 20);
    DieselSheetReport r = w.sheetReport("s1");
    EXPECT_EQ(r.capturedBy, QString("sipho@kestrel.test"));
    EXPECT_EQ(r.signedBy, std::nullopt) << "a signer who is not loaded";
    EXPECT_EQ(_nameOf(QString("u-blank"), w.userNames), std::nullopt);
    EXPECT_EQ(_nameOf(std::nullopt, w.userNames), std::nullopt);
    EXPECT_EQ(_nameOf(QString("u1"), w.userNames), QString("Thandi Mokoena"));
}

TEST_F(DieselReportFigures, TheShiftWordIsTheLabelsFirstWord) {
    // Spaces, tabs and line breaks all end the first word, leading ones are skipped, and a label
    // with no word in it falls back to "Shift".
    const std::pair<QString, QString> cases[] = {
        {"Night B", "Night"}, {"  Day  ", "Day"}, {"Day\t\nA", "Day"}, {"", "Shift"}, {"   ", "Shift"}, {"Shift", "Shift"}};
    for (const auto& [label, word] : cases) {
        DieselSheetReport r;
        r.shiftLabel = label;
        EXPECT_EQ(r.shiftWord(), word) << label.toStdString();
    }
}

TEST_F(DieselReportFigures, TheMinimumHoursOfAMedianFollowThePeriod) {
    // These figures fit 60 % of the period, capped at 20 h: 24 h gives 14.4 and 10 h gives 6,
    // while seven days would give 100.8 and stop at 20. An empty period gives 20 and not 0, and
    // one of 59 seconds counts as empty.
    EXPECT_DOUBLE_EQ(minimumHours(at(5, 6), at(6, 6)), 14.4);
    EXPECT_DOUBLE_EQ(minimumHours(at(1, 6), at(8, 6)), 20);
    EXPECT_DOUBLE_EQ(minimumHours(at(5, 6), at(5, 16)), 6);
    EXPECT_DOUBLE_EQ(minimumHours(at(5, 6), at(5, 6)), 20);
    EXPECT_DOUBLE_EQ(minimumHours(at(5, 6), at(5, 6, 0, 59)), 20) << "whole minutes only";

    // Three excavators of 15 h each count towards the median over one day,
    // not over seven.
    World w = site();
    w.tankSheet("s1", "t1");
    for (const QString id : {"e1", "e2", "e3"}) {
        w.machines << machine(id, id.toUpper(), MachineClass::excavator);
        w.issue("f-" + id, "s1", id, 600, at(5, 8));
        // The two shifts add up to 15 h a machine, which passes the 14.4 h needed over one day but
        // not the 20 h needed over seven. The median is then 600 / 15 = 40 L/h.
        w.hours("day", id, 7.5);
        w.hours("night", id, 7.5);
    }
    EXPECT_EQ(w.summary(at(5, 6), at(6, 6)).medians.value(MachineClass::excavator), 40.0);
    EXPECT_TRUE(w.summary(at(1, 6), at(8, 6)).medians.isEmpty());
}

TEST_F(DieselReportFigures, TheSummaryGathersThePeriod) {
    World w = site();
    DieselSheet& s = w.tankSheet("s1", "t1");
    s.dipL = 8000;
    s.dipAt = at(5, 6);
    w.issue("a", "s1", "ex1", 600, at(5, 8));
    w.issue("b", "s1", "ad1", 300, at(5, 9));
    w.issue("c", "s1", "lv1", 40, at(5, 9));
    // The day before the period starts, so its 111 L must not enter the 940 L issued (600 + 300 +
    // 40).
    w.issue("before", "s1", "ad1", 111, at(4, 9));
    w.transferToTank("t", "s1", "t2", 50, at(5, 10));
    w.delivery("d", "s1", 1000, at(5, 11));
    w.hours("shift-s1", "ex1", 12);
    w.hours("shift-s1", "ad1", 0);
    const DieselSummaryReport r = w.summary(at(5, 6), at(6, 6), "Today");
    EXPECT_EQ(r.periodLabel, "Today");
    EXPECT_EQ(r.siteCode, "NPIT");
    EXPECT_EQ(r.totals, (DieselTotals{940, 50, 1000, 3, 3}));
    ASSERT_EQ(r.burns.size(), 3);
    EXPECT_EQ(r.burns[0].fleetNo, "EX01");
    EXPECT_DOUBLE_EQ(r.machineLitres(), 940);
    // 600 L over 12 h, from EX01 alone. Litres of machines without usable hours are kept out,
    // since 940 / 12 would overstate the rate.
    EXPECT_EQ(r.lph(), 50.0);
    QStringList noHours;
    for (const MachineBurn& b : r.noHours()) noHours << b.fleetNo;
    EXPECT_EQ(noHours, (QStringList{"AD01", "LV01"})) << "hours of 0 and no hours";
    EXPECT_EQ(r.machineHours(), 12.0);
    // The tanks T1 and T2 and the bowser DB01, which holds diesel as well as being a machine.
    EXPECT_EQ(r.holders.size(), 3);
    EXPECT_FALSE(r.isEmpty());
    // Haulco for EX01, and one shared group for AD01 and LV01, which have no contractor.
    EXPECT_EQ(r.byContractor.size(), 2);
}

TEST_F(DieselReportFigures, MachineHoursAreNoneWithoutKnownHoursAndZeroWhenTheyAddToZero) {
    World w = site();
    w.tankSheet("s1", "t1");
    w.issue("a", "s1", "ex1", 600, at(5, 8));
    EXPECT_EQ(w.summary(at(5, 6), at(6, 6)).machineHours(), std::nullopt);
    // A recorded 0 differs from no record: the total becomes 0 instead of none. The rate stays
    // none, as there is nothing to divide by, and the machine still counts among those without
    // hours.
    w.hours("shift-s1", "ex1", 0);
    const DieselSummaryReport r = w.summary(at(5, 6), at(6, 6));
    EXPECT_EQ(r.machineHours(), 0.0);
    EXPECT_EQ(r.lph(), std::nullopt);
    EXPECT_EQ(r.noHours().size(), 1);
}

TEST_F(DieselReportFigures, ASummaryIsEmptyOnlyWithoutHoldersMovementsAndChecks) {
    World w;
    EXPECT_TRUE(w.summary(at(5, 6), at(6, 6)).isEmpty());
    w.tanks << tank("t1", "T1", "Main tank");
    const DieselSummaryReport oneTank = w.summary(at(5, 6), at(6, 6));
    EXPECT_FALSE(oneTank.isEmpty()) << "one tank and no movements";
    EXPECT_TRUE(oneTank.burns.isEmpty());

    World delivered;
    // This World has no holders and the delivery's sheet does not exist, yet the movement alone
    // keeps the summary from being empty.
    delivered.delivery("d", "gone", 500, at(5, 8));
    EXPECT_FALSE(delivered.summary(at(5, 6), at(6, 6)).isEmpty());
}

}  // namespace
}  // namespace qrd
