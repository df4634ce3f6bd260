/*
 * Checks the figures of an hourly mining report by building small in-memory shifts and comparing
 * the finished report with hand-worked values. Tests fill a World with loads, pairing lines, stood
 * rows, stops and rollovers, may then change its clock, report hour, digger filter or master data,
 * and call report(), so changes must come before that call. Unless a test sets another hour, the
 * report covers 10:00 to 11:00. Table-driven cases get a new World per row, so nothing carries
 * over between them. The last two tests skip World and call the bucketing, labelling and rounding
 * helpers directly.
 */
#include "app/modules/reports/hourly_report_figures.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/fixed_tz.h"
#include "tests/app/modules/reports/hourly_report_fixture.h"

namespace qrd {
namespace {

using namespace hourly_test;
using hourly_report_figures::sharesAsPrinted;
using hourly_report_figures::splitByKind;

// Holds the time zone steady for the tests that work with local times. GoogleTest creates a new
// fixture object per test, so the zone is set before the test body builds its first World and
// stays in place until the body has finished. Without it, expectations such as 22:00 UTC on 4
// March being midnight on 5 March would depend on the machine's own zone.
class HourlyReportFigures : public ::testing::Test {
protected:
    test::FixedTz tz_{"Africa/Johannesburg"};
};

// One small world per row: what it adds to the shift, then what the report
// must say about it.
struct Row {
    // Appears in the failure trace, which is how a failing row is recognised, because the rows of
    // a table share the same runner.
    const char* name;
    // Receives an empty-handed World that still has its default shift, machines, materials and
    // factors, and may edit those as well as add rows.
    std::function<void(World&)> build;
    // Must return void, since the ASSERT_ macros leave a function with a plain return. The report
    // is a temporary that lives until this call ends, so no reference to it may be kept.
    std::function<void(const HourlyReport&)> check;
};

// Runs build, report and check in that order for the given rows. A failed ASSERT_ inside a check
// leaves that lambda alone, not this loop, so later rows still run and report their own failures.
void runRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        World w;
        row.build(w);
        row.check(w.report());
    }
}

// Covers which diggers get a row for the hour, their state, and the trucks, materials and blocks
// shown with them. A pairing line, a stood row or a load in the hour is enough for a row to
// appear.
TEST_F(HourlyReportFigures, DiggersOfTheHour) {
    runRows({
        {"no record in the hour: the shift so far, rollovers and stops are still there",
         [](World& w) {
             // The fourth argument is the hour the load belongs to and the fifth is when it was
             // captured. Hour 9 lies before the reported hour 10, so these 2 loads at 10 BCM give
             // 20 in the shift so far and no digger row.
             w.load(kEx1, kT1, kCoal, at(9), at(9, 10), 2);
             w.rollover(kDz1, 100, 104, 50, at(8));
             w.stop(kEx1, DowntimeCategory::engineering, "Hose", at(9, 10), at(9, 30));
         },
         [](const HourlyReport& r) {
             EXPECT_TRUE(r.empty());
             EXPECT_TRUE(r.diggers.isEmpty());
             // An hour without records has no total, which is different from a total of 0. The
             // stood digger further down does give 0.
             EXPECT_EQ(r.totalBcm, std::nullopt);
             EXPECT_EQ(r.plannedBcm, std::nullopt);
             EXPECT_TRUE(r.shares.isEmpty());
             EXPECT_FALSE(r.filtered);
             // The extra parentheses around the expected list are needed: the preprocessor does
             // not treat braces as grouping, so their commas would otherwise split the macro's
             // arguments.
             EXPECT_EQ(r.progressive, (QList<ProgressiveLine>{{"Coal", 20}}));
             EXPECT_EQ(r.progressiveShares, (QList<KindShare>{{KindBucket::coal, 2, 20, {"Coal"}}}));
             EXPECT_EQ(r.rollovers.size(), 1);
             ASSERT_EQ(r.delays.size(), 1);
             EXPECT_EQ(r.delays[0].fleetNo, "EX01");
         }},
        {"a digger with a line only has no record and counts toward no total",
         [](World& w) {
             // A line pairs a digger with a truck, material and block without recording work. EX02
             // therefore gets a row with its material, trimmed block and rate, yet the planned
             // total stays at 100, the rate of EX01 alone, and not 200.
             w.line(kEx2, kT2, kWaste, at(10), QStringLiteral(" B7 "));
             w.load(kEx1, kT1, kCoal, at(10), at(10, 5), 2);
         },
         [](const HourlyReport& r) {
             ASSERT_EQ(r.diggers.size(), 2);
             const HourlyDigger& d = r.diggers[1];
             EXPECT_EQ(d.fleetNo, "EX02");
             EXPECT_EQ(d.state, DiggerState::noRecord);
             EXPECT_EQ(d.loads, std::nullopt);
             EXPECT_EQ(d.bcm, std::nullopt);
             EXPECT_TRUE(d.trucks.isEmpty());
             EXPECT_TRUE(d.shares.isEmpty());
             EXPECT_EQ(d.material, "Overburden");
             EXPECT_EQ(d.block, "B7");
             EXPECT_EQ(d.plannedRate, 100);
             EXPECT_EQ(r.totalBcm, 20);
             EXPECT_EQ(r.plannedBcm, 100);
         }},
        {"a stood digger with a reason stood, and counts the full planned rate",
         [](World& w) { w.stood(kEx1, at(10), QStringLiteral("  no trucks  ")); },
         [](const HourlyReport& r) {
             ASSERT_EQ(r.diggers.size(), 1);
             const HourlyDigger& d = r.diggers[0];
             EXPECT_EQ(d.state, DiggerState::stood);
             EXPECT_EQ(d.stoodReason, "no trucks");
             // A stood row is a record, so loads and BCM are 0 and not empty. The digger also adds
             // its full rate of 100 to the plan, which lets the hour show the shortfall.
             EXPECT_EQ(d.loads, 0);
             EXPECT_EQ(d.bcm, 0);
             EXPECT_TRUE(d.trucks.isEmpty());
             EXPECT_EQ(r.totalBcm, 0);
             EXPECT_EQ(r.plannedBcm, 100);
             EXPECT_TRUE(r.progressive.isEmpty());
         }},
        {"a stood row with a blank reason gives a loaded digger with no loads",
         [](World& w) {
             // Spaces and a missing reason are treated alike. Either row proves that the digger
             // was recorded, but neither makes it stood, so the state falls to loaded with 0
             // loads.
             w.stood(kEx1, at(10), QStringLiteral("   "));
             w.stood(kEx1, at(10), std::nullopt);
         },
         [](const HourlyReport& r) {
             ASSERT_EQ(r.diggers.size(), 1);
             EXPECT_EQ(r.diggers[0].state, DiggerState::loaded);
             EXPECT_EQ(r.diggers[0].stoodReason, std::nullopt);
             EXPECT_EQ(r.diggers[0].loads, 0);
         }},
        {"the first non-blank reason is kept; loads make a stood digger loaded",
         [](World& w) {
             // Row order matters here: the blank is skipped, "blasting" is taken, and "no
             // operator" comes too late to replace it. EX02 has both a reason and a load; the load
             // decides the state while the reason is still kept.
             w.stood(kEx1, at(10), QStringLiteral(" "));
             w.stood(kEx1, at(10), QStringLiteral("blasting"));
             w.stood(kEx1, at(10), QStringLiteral("no operator"));
             w.stood(kEx2, at(10), QStringLiteral("no trucks"));
             w.load(kEx2, kT1, kCoal, at(10), at(10, 40));
         },
         [](const HourlyReport& r) {
             ASSERT_EQ(r.diggers.size(), 2);
             EXPECT_EQ(r.diggers[0].state, DiggerState::stood);
             EXPECT_EQ(r.diggers[0].stoodReason, "blasting");
             EXPECT_EQ(r.diggers[1].state, DiggerState::loaded);
             EXPECT_EQ(r.diggers[1].stoodReason, "no trucks");
         }},
        {"a truck paired on a line but never loaded is listed with 0 loads",
         [](World& w) {
             // The lines are entered with AD02 ahead of AD01, while the expected list runs by
             // fleet number. AD02 has no load and is still listed with 0, because the pairing
             // alone puts it there.
             w.line(kEx1, kT2, kCoal, at(10));
             w.line(kEx1, kT1, kCoal, at(10));
             w.load(kEx1, kT1, kCoal, at(10), at(10, 5), 3);
         },
         [](const HourlyReport& r) {
             ASSERT_EQ(r.diggers.size(), 1);
             EXPECT_EQ(r.diggers[0].trucks, (QList<TruckLoads>{{"AD01", 3, {}}, {"AD02", 0, {}}}));
             EXPECT_EQ(r.diggers[0].loads, 3);
         }},
        {"a truck at two diggers names the other one at each",
         [](World& w) {
             // The third member of TruckLoads lists the other diggers that the truck worked at in
             // the hour. AD01 loads at both, so each digger names the other, while AD03 stays at
             // EX02 and has an empty list.
             w.load(kEx1, kT1, kCoal, at(10), at(10, 5), 2);
             w.load(kEx2, kT1, kCoal, at(10), at(10, 30));
             w.load(kEx2, kT3, kCoal, at(10), at(10, 35));
         },
         [](const HourlyReport& r) {
             ASSERT_EQ(r.diggers.size(), 2);
             EXPECT_EQ(r.diggers[0].trucks, (QList<TruckLoads>{{"AD01", 2, {"EX02"}}}));
             EXPECT_EQ(r.diggers[1].trucks, (QList<TruckLoads>{{"AD01", 1, {"EX01"}}, {"AD03", 1, {}}}));
         }},
        {"a truck at two diggers still names the one the filter drops",
         [](World& w) {
             w.load(kEx1, kT1, kCoal, at(10), at(10, 5), 2);
             w.load(kEx2, kT1, kCoal, at(10), at(10, 30));
             // The other diggers must be worked out before the filter is applied. If EX02 were
             // dropped first, AD01 would look as though it had spent the hour at EX01 alone.
             w.diggers = QSet<QString>{kEx1};
         },
         [](const HourlyReport& r) {
             ASSERT_EQ(r.diggers.size(), 1);
             EXPECT_EQ(r.diggers[0].trucks, (QList<TruckLoads>{{"AD01", 2, {"EX02"}}}));
             EXPECT_TRUE(r.filtered);
         }},
        {"a truck whose loads at the other digger netted to nothing in one row each is still named",
         [](World& w) {
             w.load(kEx1, kT1, kCoal, at(10), at(10, 5));
             // The two rows net to 1 - 1 = 0 loads, yet the truck was there. Naming the other
             // digger depends on the rows existing and not on their sum, so the 0 at EX02 does not
             // remove the mention at EX01.
             w.load(kEx2, kT1, kCoal, at(10), at(10, 30));
             w.load(kEx2, kT1, kCoal, at(10), at(10, 31), -1);
         },
         [](const HourlyReport& r) {
             ASSERT_EQ(r.diggers.size(), 2);
             EXPECT_EQ(r.diggers[0].trucks, (QList<TruckLoads>{{"AD01", 1, {"EX02"}}}));
             EXPECT_EQ(r.diggers[1].trucks, (QList<TruckLoads>{{"AD01", 0, {"EX01"}}}));
         }},
        {"diggers sort by fleet number; a machine missing from the list shows its id",
         [](World& w) {
             w.load(kEx2, kT1, kCoal, at(10), at(10, 5));
             // Neither id is in the machine list. The id then takes the place of the fleet number,
             // both for display and for sorting, so that the work does not vanish from the report.
             w.load(QStringLiteral("ex-9"), QStringLiteral("truck-9"), kCoal, at(10), at(10, 6));
             w.load(kEx1, kT2, kCoal, at(10), at(10, 7));
         },
         [](const HourlyReport& r) {
             ASSERT_EQ(r.diggers.size(), 3);
             EXPECT_EQ(r.diggers[0].fleetNo, "EX01");
             EXPECT_EQ(r.diggers[1].fleetNo, "EX02");
             EXPECT_EQ(r.diggers[2].fleetNo, "ex-9");
             EXPECT_EQ(r.diggers[2].trucks, (QList<TruckLoads>{{"truck-9", 1, {}}}));
         }},
        {"materials by sort order then name, unknown ids left out; blocks distinct, trimmed, in string order",
         [](World& w) {
             w.materials.append(materialOf(QStringLiteral("mat-shale"), "Shale", MaterialKind::waste, 2));
             w.line(kEx1, kT1, kRehandle, at(10), QStringLiteral("B9"));
             // An unknown material adds no name, but the block on the same line still counts. With
             // the spaces trimmed, "B9" and "B9 " merge into one, the blank block is dropped, and
             // "B10" comes before "B9" because text is compared by character, '1' before '9'.
             w.line(kEx1, kT2, QStringLiteral("mat-gone"), at(10), QStringLiteral(" B10"));
             w.line(kEx1, kT3, QStringLiteral("mat-shale"), at(10), QStringLiteral("B9 "));
             w.line(kEx1, kT3, kWaste, at(10), QStringLiteral(" "));
             w.load(kEx1, kT1, kCoal, at(10), at(10, 5));
         },
         [](const HourlyReport& r) {
             ASSERT_EQ(r.diggers.size(), 1);
             EXPECT_EQ(r.diggers[0].material, "Coal / Overburden / Shale / ROM rehandle");
             EXPECT_EQ(r.diggers[0].block, "B10 / B9");
         }},
        {"a digger with no known material and no block has neither",
         [](World& w) { w.load(kEx1, kT1, QStringLiteral("mat-gone"), at(10), at(10, 5)); },
         [](const HourlyReport& r) {
             ASSERT_EQ(r.diggers.size(), 1);
             EXPECT_EQ(r.diggers[0].material, std::nullopt);
             EXPECT_EQ(r.diggers[0].block, std::nullopt);
             // The load itself is not lost when its material is unknown: it goes to the bucket
             // other with 1 load and 10 BCM, and with no material names to show.
             EXPECT_EQ(r.diggers[0].shares, (QList<KindShare>{{KindBucket::other, 1, 10, {}}}));
         }},
    });
}

// Follows BCM from single load rows through the digger, the hour and the shift so far, and then
// the planned rate that it is compared with.
TEST_F(HourlyReportFigures, BcmAndKinds) {
    runRows({
        {"a load without a stored BCM counts loads times its own factor; a stored BCM wins",
         [](World& w) {
             // Two loads at 12.5 give 25. The next row has a factor of 10, but its stored BCM of 7
             // takes precedence, so the sum is 25 + 7 = 32 and not 35. The helper returns the
             // stored row by reference, which is why bcm can be set on the result.
             w.load(kEx1, kT1, kCoal, at(10), at(10, 5), 2, 12.5);
             w.load(kEx1, kT1, kCoal, at(10), at(10, 6), 1, 10).bcm = 7;
         },
         [](const HourlyReport& r) {
             ASSERT_EQ(r.diggers.size(), 1);
             EXPECT_DOUBLE_EQ(*r.diggers[0].bcm, 32);
             EXPECT_EQ(r.diggers[0].loads, 3);
             EXPECT_DOUBLE_EQ(*r.totalBcm, 32);
             EXPECT_DOUBLE_EQ(r.progressive.value(0).bcm, 32);
         }},
        {"a reversal lowers the loads, the BCM and the shift so far",
         [](World& w) {
             w.load(kEx1, kT1, kCoal, at(10), at(10, 5), 3);
             // A reversal is an ordinary row with a negative count. Here 3 - 1 = 2 loads and 30 -
             // 10 = 20 BCM, and the same net values must reach the truck, the digger, the hour and
             // the shift so far.
             w.load(kEx1, kT1, kCoal, at(10), at(10, 15), -1);
         },
         [](const HourlyReport& r) {
             ASSERT_EQ(r.diggers.size(), 1);
             EXPECT_EQ(r.diggers[0].trucks, (QList<TruckLoads>{{"AD01", 2, {}}}));
             EXPECT_EQ(r.diggers[0].bcm, 20);
             EXPECT_EQ(r.totalBcm, 20);
             EXPECT_EQ(r.progressive, (QList<ProgressiveLine>{{"Coal", 20}}));
             EXPECT_EQ(r.progressiveShares, (QList<KindShare>{{KindBucket::coal, 2, 20, {"Coal"}}}));
         }},
        {"a kind that nets to nothing is left out of every kind list",
         [](World& w) {
             w.load(kEx1, kT1, kCoal, at(10), at(10, 5));
             w.load(kEx1, kT2, kWaste, at(10), at(10, 6));
             // Overburden nets to 0 loads and 10 - 10 = 0 BCM, so its kind disappears from the
             // share lists. The material text is built from the rows worked, which is why it still
             // names Overburden.
             w.load(kEx1, kT2, kWaste, at(10), at(10, 7), -1);
         },
         [](const HourlyReport& r) {
             ASSERT_EQ(r.diggers.size(), 1);
             const QList<KindShare> coal{{KindBucket::coal, 1, 10, {"Coal"}}};
             EXPECT_EQ(r.diggers[0].shares, coal);
             EXPECT_EQ(r.shares, coal);
             EXPECT_EQ(r.progressiveShares, coal);
             // The material line keeps what was worked.
             EXPECT_EQ(r.diggers[0].material, "Coal / Overburden");
         }},
        {"a kind whose loads net to 0 stays while its BCM is 0.005 or more away from zero",
         [](World& w) {
             w.load(kEx1, kT1, kCoal, at(10), at(10, 5), 1, 10);
             // Coal nets to 0 loads and 10 - 9.996 = 0.004 BCM, below the limit of 0.005, so it is
             // dropped. Waste nets to 0 loads and 10 - 9.99 = 0.01 BCM, so it stays despite having
             // no loads.
             w.load(kEx1, kT1, kCoal, at(10), at(10, 6), -1, 10).bcm = -9.996;
             w.load(kEx1, kT2, kWaste, at(10), at(10, 7), 1, 10);
             w.load(kEx1, kT2, kWaste, at(10), at(10, 8), -1, 10).bcm = -9.99;
         },
         [](const HourlyReport& r) {
             ASSERT_EQ(r.diggers.size(), 1);
             ASSERT_EQ(r.diggers[0].shares.size(), 1);
             EXPECT_EQ(r.diggers[0].shares[0].bucket, KindBucket::waste);
             EXPECT_EQ(r.diggers[0].shares[0].loads, 0);
             // Compared with a tolerance because 9.99 has no exact binary form, so the difference
             // is not exactly 0.01.
             EXPECT_NEAR(r.diggers[0].shares[0].bcm, 0.01, 1e-9);
         }},
        {"kinds in bucket order with their materials by sort order; the hour sums the diggers",
         [](World& w) {
             // Sort order 0 puts Shale ahead of Coal in the progressive list and ahead of
             // Overburden within the waste bucket. Buckets keep their own order, so coal still
             // leads the share lists whatever the sort order of its materials.
             w.materials.append(materialOf(QStringLiteral("mat-shale"), "Shale", MaterialKind::waste, 0));
             w.load(kEx1, kT1, kRehandle, at(10), at(10, 5));
             w.load(kEx1, kT1, kWaste, at(10), at(10, 6), 2);
             w.load(kEx2, kT2, QStringLiteral("mat-shale"), at(10), at(10, 7));
             w.load(kEx2, kT2, kCoal, at(10), at(10, 8), 4);
             w.load(kEx2, kT2, QStringLiteral("mat-gone"), at(10), at(10, 9));
         },
         [](const HourlyReport& r) {
             ASSERT_EQ(r.diggers.size(), 2);
             EXPECT_EQ(r.diggers[0].shares, (QList<KindShare>{{KindBucket::waste, 2, 20, {"Overburden"}},
                                                              {KindBucket::rehandle, 1, 10, {"ROM rehandle"}}}));
             // Waste joins both diggers: 2 loads at EX01 and 1 at EX02 make 3 loads and 30 BCM.
             // Across the buckets, 40 + 30 + 10 + 10 gives the hour's total of 90, with the
             // unknown material included.
             EXPECT_EQ(r.shares, (QList<KindShare>{{KindBucket::coal, 4, 40, {"Coal"}},
                                                   {KindBucket::waste, 3, 30, {"Shale", "Overburden"}},
                                                   {KindBucket::rehandle, 1, 10, {"ROM rehandle"}},
                                                   {KindBucket::other, 1, 10, {}}}));
             // This World has no loads from earlier hours, so the shift so far and the hour must
             // agree.
             EXPECT_EQ(r.progressiveShares, r.shares);
             // By sort order, then by label; an unknown material (its id) sorts last.
             EXPECT_EQ(r.progressive, (QList<ProgressiveLine>{{"Shale", 10},
                                                              {"Coal", 40},
                                                              {"Overburden", 20},
                                                              {"ROM rehandle", 10},
                                                              {"mat-gone", 10}}));
             EXPECT_EQ(r.totalBcm, 90);
             EXPECT_EQ(r.plannedBcm, 200);
         }},
        {"the shift so far counts earlier hours, not later ones, and no stood rows",
         [](World& w) {
             // Hours 7 and 10 count, giving (3 + 1) x 10 = 40 BCM. The 5 loads of hour 11 belong
             // to a later hour and are left out, and the stood row of hour 9 adds no line of its
             // own.
             w.load(kEx1, kT1, kCoal, at(7), at(7, 5), 3);
             w.load(kEx1, kT1, kCoal, at(10), at(10, 5), 1);
             w.load(kEx1, kT1, kCoal, at(11), at(11, 5), 5);
             w.stood(kEx2, at(9), QStringLiteral("no trucks"));
         },
         [](const HourlyReport& r) {
             EXPECT_EQ(r.progressive, (QList<ProgressiveLine>{{"Coal", 40}}));
             EXPECT_EQ(r.totalBcm, 10);
         }},
        {"no factors leave the planned rate and the planned total empty",
         [](World& w) {
             // The plan depends on the site factors and is empty without them, not 0. The actual
             // figure survives because the load row carries its own factor.
             w.factors.clear();
             w.load(kEx1, kT1, kCoal, at(10), at(10, 5));
         },
         [](const HourlyReport& r) {
             ASSERT_EQ(r.diggers.size(), 1);
             EXPECT_EQ(r.diggers[0].plannedRate, std::nullopt);
             EXPECT_EQ(r.plannedBcm, std::nullopt);
             EXPECT_EQ(r.totalBcm, 10);
         }},
        {"the planned rate is the one in force on the shift's date",
         [](World& w) {
             // The candidates are copies of the default row that differ in id, start date and
             // rate. For a shift on 5 March, the rate of 140 starts a day too late and 999 belongs
             // to another site, so 120, in force since 4 March, replaces the default of 100.
             SiteFactors later = w.factors[0];
             later.id = QStringLiteral("factors-mid-march");
             later.effectiveFrom = Instant::localMidnight(QDate(2026, 3, 6));
             later.bcmPerHour = 140;
             SiteFactors earlier = w.factors[0];
             earlier.id = QStringLiteral("factors-early-march");
             earlier.effectiveFrom = Instant::localMidnight(QDate(2026, 3, 4));
             earlier.bcmPerHour = 120;
             SiteFactors elsewhere = w.factors[0];
             elsewhere.id = QStringLiteral("factors-south");
             elsewhere.siteId = kOtherSite;
             elsewhere.effectiveFrom = Instant::localMidnight(QDate(2026, 3, 5));
             elsewhere.bcmPerHour = 999;
             w.factors << later << earlier << elsewhere;
             w.load(kEx1, kT1, kCoal, at(10), at(10, 5));
         },
         [](const HourlyReport& r) {
             ASSERT_EQ(r.diggers.size(), 1);
             EXPECT_EQ(r.diggers[0].plannedRate, 120);
             EXPECT_EQ(r.plannedBcm, 120);
         }},
    });
}

// Compares two reports that differ in the digger filter alone, to show which figures follow the
// filter and which stay those of the whole site.
TEST_F(HourlyReportFigures, HidingADigger) {
    const auto build = [](World& w) {
        w.load(kEx1, kT1, kCoal, at(9), at(9, 5), 1);
        w.load(kEx1, kT1, kCoal, at(10), at(10, 5), 2);
        w.load(kEx2, kT2, kWaste, at(9), at(9, 5), 4);
        w.load(kEx2, kT2, kWaste, at(10), at(10, 5), 3);
        w.stop(kEx2, DowntimeCategory::engineering, "Bucket teeth", at(10, 10), at(10, 40));
        w.stop(std::nullopt, DowntimeCategory::blasting, "Blast", at(10, 45), at(10, 55));
    };
    World all;
    build(all);
    World hidden;
    build(hidden);
    // The set holds the ids to keep. Naming kDz1, which has no loads here, adds no row for it.
    hidden.diggers = QSet<QString>{kEx1, kDz1};
    const HourlyReport a = all.report();
    const HourlyReport h = hidden.report();

    ASSERT_EQ(h.diggers.size(), 1);
    EXPECT_EQ(h.diggers[0].fleetNo, "EX01");
    EXPECT_TRUE(h.filtered);
    EXPECT_FALSE(a.filtered);
    // EX01 has 2 loads in the hour and EX02 has 3, so the total falls from 50 to 20. The shift so
    // far follows the filter too: coal keeps (1 + 2) x 10 = 30, while the 70 BCM of Overburden
    // from EX02 goes.
    EXPECT_EQ(h.totalBcm, 20);
    EXPECT_EQ(a.totalBcm, 50);
    EXPECT_EQ(h.plannedBcm, 100);
    EXPECT_EQ(h.shares, (QList<KindShare>{{KindBucket::coal, 2, 20, {"Coal"}}}));
    EXPECT_EQ(h.progressive, (QList<ProgressiveLine>{{"Coal", 30}}));
    EXPECT_EQ(a.progressive, (QList<ProgressiveLine>{{"Coal", 30}, {"Overburden", 70}}));
    EXPECT_EQ(h.progressiveShares, (QList<KindShare>{{KindBucket::coal, 3, 30, {"Coal"}}}));
    // The site's stops stay whole.
    EXPECT_EQ(h.delays, a.delays);
    // One stop belongs to the digger that was filtered out and the other to no machine, and both
    // remain in the site's list.
    EXPECT_EQ(h.delays.size(), 2);
    // The hidden digger's row is the same as without the filter.
    EXPECT_EQ(h.diggers[0], a.diggers[0]);

    // Hiding a digger with no work in the hour filters nothing.
    World idle;
    build(idle);
    // The filter leaves out kDz1, which did load, but in hour 9. The filtered flag reports that a
    // digger row of this hour was dropped, so it stays false.
    idle.diggers = QSet<QString>{kEx1, kEx2};
    idle.load(kDz1, kT3, kCoal, at(9), at(9, 5));
    EXPECT_FALSE(idle.report().filtered);
}

TEST_F(HourlyReportFigures, LoadTimes) {
    runRows({
        {"the first load of the shift lies in an earlier hour: its hour and earliest capture in it",
         [](World& w) {
             // The captures are entered with 8:20 before 8:10, so the expected 8:10 comes from
             // taking the minimum and not the first row found. Loads in hours 9 and 10 do not move
             // it.
             w.load(kEx1, kT1, kCoal, at(8), at(8, 20));
             w.load(kEx1, kT2, kCoal, at(8), at(8, 10));
             w.load(kEx1, kT1, kCoal, at(9), at(9, 1));
             w.load(kEx1, kT1, kCoal, at(10), at(10, 5));
             // A stood row and a reversal are no loads.
             w.stood(kEx1, at(7), QStringLiteral("no trucks"));
             // Hour 7 is earlier than the expected answer, so counting the stood row or this
             // reversal as a load would show up at once as a first load in hour 7.
             w.load(kEx1, kT1, kCoal, at(7), at(7, 30), -1);
         },
         [](const HourlyReport& r) {
             ASSERT_EQ(r.diggers.size(), 1);
             const auto& first = r.diggers[0].firstLoad;
             ASSERT_TRUE(first.has_value());
             EXPECT_EQ(first->hour, at(8));
             EXPECT_TRUE(first->hour.isLocal());
             EXPECT_EQ(first->at, at(8, 10));
             EXPECT_TRUE(first->at->isLocal());
             // The reported hour is not the shift's last one, so no last load is given although
             // loads exist.
             EXPECT_EQ(r.diggers[0].lastLoad, std::nullopt);
         }},
        {"a load captured after its hour had passed gives the hour alone",
         [](World& w) {
             // Both rows belong to hour 9, but 10:02 lies after it and 8:59:59 before it. With no
             // capture inside the hour, the first load keeps the hour and leaves the exact time
             // empty, so a late entry is not shown as the loading time.
             w.load(kEx1, kT1, kCoal, at(9), at(10, 2));
             w.load(kEx1, kT1, kCoal, at(9), at(8, 59, 59));
             w.load(kEx1, kT1, kCoal, at(10), at(10, 5));
         },
         [](const HourlyReport& r) {
             ASSERT_EQ(r.diggers.size(), 1);
             EXPECT_EQ(r.diggers[0].firstLoad, (LoadTime{at(9), std::nullopt}));
         }},
        {"a capture at the very start of its hour is inside it, at its end is not",
         [](World& w) {
             // The hour includes its start and excludes its end. The 11:00 capture is ignored and
             // the 10:00 one is accepted, so the time is 10:00.
             w.load(kEx1, kT1, kCoal, at(10), at(11));
             w.load(kEx1, kT1, kCoal, at(10), at(10));
         },
         [](const HourlyReport& r) {
             ASSERT_EQ(r.diggers.size(), 1);
             EXPECT_EQ(r.diggers[0].firstLoad, (LoadTime{at(10), at(10)}));
         }},
        {"a digger whose loads start in a later hour has no first load yet",
         [](World& w) {
             // The line is what gives EX01 a row in hour 10. Its load is in hour 11, which this
             // report does not look ahead to.
             w.line(kEx1, kT1, kCoal, at(10));
             w.load(kEx1, kT1, kCoal, at(11), at(11, 5));
         },
         [](const HourlyReport& r) {
             ASSERT_EQ(r.diggers.size(), 1);
             EXPECT_EQ(r.diggers[0].firstLoad, std::nullopt);
         }},
    });
}

// A last load is final only once the shift is over, so it depends on both the clock and the
// reported hour. The cases change those two values over the same set of loads.
TEST_F(HourlyReportFigures, LastLoadOnlyOnTheLastHourOfAnEndedShift) {
    const auto build = [](World& w) {
        w.load(kEx1, kT1, kCoal, at(8), at(8, 5));
        w.load(kEx1, kT1, kCoal, at(10), at(10, 5));
        w.load(kEx1, kT1, kCoal, at(17), at(17, 10));
        w.load(kEx1, kT2, kCoal, at(17), at(17, 45));
        w.load(kEx1, kT2, kCoal, at(17), at(18, 5));  // captured after its hour
    };
    struct Case {
        const char* name;
        Instant hour;
        Instant now;
        std::optional<LoadTime> last;
    };
    // The shift ends at 18:00, so hour 17 is its last. At 17:50 it is still running; at exactly
    // 18:00 it already counts as ended. Where a last load is given it is 17:45, because the
    // capture at 18:05 falls outside hour 17.
    const Case cases[] = {
        {"running shift, its last hour", at(17), at(17, 50), std::nullopt},
        {"ended shift, an earlier hour", at(10), at(19), std::nullopt},
        {"ended shift, its last hour", at(17), at(19), LoadTime{at(17), at(17, 45)}},
        {"ended at the clock's instant", at(17), at(18), LoadTime{at(17), at(17, 45)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        build(w);
        w.hour = c.hour;
        w.now = c.now;
        const HourlyReport r = w.report();
        ASSERT_EQ(r.diggers.size(), 1);
        EXPECT_EQ(r.diggers[0].lastLoad, c.last);
        // The first load comes out the same in these cases, as it depends neither on the clock nor
        // on the shift having ended.
        EXPECT_EQ(r.diggers[0].firstLoad, (LoadTime{at(8), at(8, 5)}));
    }
    // The last hour of an ended shift whose latest load lies in an earlier hour.
    World w;
    w.load(kEx1, kT1, kCoal, at(15), at(15, 30));
    // Without this pairing line EX01 would have no row in hour 17 and there would be nowhere to
    // show its last load of hour 15.
    w.line(kEx1, kT1, kCoal, at(17));
    w.hour = at(17);
    w.now = at(20);
    // value(0) returns a default-made digger when the list is empty, so a missing row fails the
    // comparison instead of reading out of range.
    EXPECT_EQ(w.report().diggers.value(0).lastLoad, (LoadTime{at(15), at(15, 30)}));
}

// Checks the running flag and the signed minute count, which are separate: the flag holds from the
// hour's start up to but not including its end, while the count may be negative or go beyond 60.
TEST_F(HourlyReportFigures, TheClockAgainstTheHour) {
    struct Case {
        const char* name;
        Instant now;
        bool running;
        qint64 minutesIn;
    };
    // Part minutes are cut towards zero: 10:25:59 gives 25, and 9:59:30, half a minute early,
    // gives 0 and not -1. That 0 matches the value at 10:00 sharp, so the running flag is what
    // tells the two apart. Past hours keep counting, with 11:20 giving 80.
    const Case cases[] = {
        {"a future hour", at(9, 30), false, -30},
        {"half a minute before the hour", at(9, 59, 30), false, 0},
        {"the hour's first instant", at(10), true, 0},
        {"a running hour", at(10, 25, 59), true, 25},
        {"the hour's end", at(11), false, 60},
        {"a past hour", at(11, 20), false, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        w.now = c.now;
        const HourlyReport r = w.report();
        EXPECT_EQ(r.running, c.running);
        EXPECT_EQ(r.minutesIn, c.minutesIn);
        EXPECT_EQ(r.now, c.now);
        EXPECT_EQ(r.hour, at(10));
        EXPECT_EQ(r.hourEnd, at(11));
    }
}

TEST_F(HourlyReportFigures, Rollovers) {
    // A rollover's BCM is (closing - opening) x factor. An open one has no closing value, so it is
    // listed but not summed, and with none closed the total is empty, not 0. The sign is kept:
    // closing at 119 after opening at 120 gives -1 x 60 = -60.
    runRows({
        {"open and closed rollovers: only the closed ones add up, by machine and then opening",
         [](World& w) {
             w.rollover(kDz2, 300, 302.5, 80, at(9), QStringLiteral("B3"));
             w.rollover(kDz1, 120, std::nullopt, 60, at(10, 30));
             w.rollover(kDz1, 100, 101, 60, at(7));
             // Captured at 11:00 sharp, which no longer belongs to the hour that ends then. The
             // next row is dropped for its shift instead, although its time would fit.
             w.rollover(kDz1, 90, 93, 60, at(11));            // captured after the hour
             w.rollover(kDz2, 50, 51, 60, at(8)).shiftId = QStringLiteral("shift-night");
             w.rollover(QStringLiteral("dozer-9"), 10, 11, 5, at(8));
         },
         [](const HourlyReport& r) {
             EXPECT_EQ(r.rollovers, (QList<RolloverLine>{{"DZ01", 100, 101, 60, std::nullopt},
                                                         {"DZ01", 120, std::nullopt, 60, std::nullopt},
                                                         {"DZ02", 300, 302.5, 80, "B3"},
                                                         {"dozer-9", 10, 11, 5, std::nullopt}}));
             // The three closed rows give 1 x 60 for DZ01, 2.5 x 80 = 200 for DZ02 and 1 x 5 for
             // the machine shown by its id, 265 in total.
             EXPECT_DOUBLE_EQ(*r.rolloverBcm(), 60 + 200 + 5);
         }},
        {"with none closed there is no rollover total",
         [](World& w) { w.rollover(kDz1, 120, std::nullopt, 60, at(9)); },
         [](const HourlyReport& r) {
             EXPECT_EQ(r.rollovers.size(), 1);
             EXPECT_EQ(r.rolloverBcm(), std::nullopt);
         }},
        {"a closing below the opening counts as it stands",
         [](World& w) { w.rollover(kDz1, 120, 119, 60, at(9)); },
         [](const HourlyReport& r) { EXPECT_EQ(r.rolloverBcm(), -60); }},
    });
}

// Two lists come from the same stops. The site list takes those that began in the shift before the
// hour's end, even if they are long over; a digger's own list is narrower.
TEST_F(HourlyReportFigures, Stops) {
    World w;
    w.stop(kEx1, DowntimeCategory::engineering, "Resumed before the hour", at(8), at(9, 59));
    w.stop(kEx1, DowntimeCategory::engineering, "Resumed at the hour's start", at(9), at(10));
    // Several stops begin at 9:30, so the ids are set by hand to fix their order. They are entered
    // as b, c, a and must come out as a, b, c, which entry order could not produce.
    w.stop(kEx1, DowntimeCategory::engineering, "Resumed in the hour", at(9, 30), at(10, 1)).id = QStringLiteral("stop-b");
    w.stop(kEx1, DowntimeCategory::production, "Open", at(10, 50));
    w.stop(kEx1, DowntimeCategory::production, "After the hour", at(11), at(11, 30));
    // This stop is still open, but it began before the shift, and the start decides whether it is
    // listed.
    w.stop(kEx1, DowntimeCategory::production, "Before the shift", at(5, 50), std::nullopt);
    // An end date marks the row as voided; it is not the time when work resumed.
    w.stop(kEx1, DowntimeCategory::production, "Voided", at(10, 20)).endDate = at(10, 30).toUtc();
    w.stop(kT3, DowntimeCategory::production, "Other site", at(10, 20)).siteId = kOtherSite;
    w.stop(std::nullopt, DowntimeCategory::weather, "Lightning", at(9, 30), at(9, 45)).id = QStringLiteral("stop-c");
    // An earlier capture places this stop ahead of the others that began at 9:30, before their ids
    // are compared.
    w.stop(kT2, DowntimeCategory::diesel_filling, "Bowser", at(9, 30), at(9, 40)).capturedAt = at(9, 29).toUtc();
    w.stop(QStringLiteral("gone-1"), DowntimeCategory::dust, "Dust", at(9, 30)).id = QStringLiteral("stop-a");
    // The load gives EX01 a digger row, which is needed to check the digger's own list of stops.
    w.load(kEx1, kT1, kCoal, at(10), at(10, 5));
    const HourlyReport r = w.report();

    QStringList site;
    for (const HourlyDelay& d : r.delays) site << d.description;
    // By start, then by capture, then by id.
    EXPECT_EQ(site, (QStringList{"Resumed before the hour", "Resumed at the hour's start", "Bowser", "Dust",
                                 "Resumed in the hour", "Lightning", "Open"}));
    ASSERT_EQ(r.delays.size(), 7);
    EXPECT_EQ(r.delays[2].fleetNo, "AD02");
    EXPECT_EQ(r.delays[3].fleetNo, "gone-1");
    EXPECT_EQ(r.delays[4].fleetNo, "EX01");
    EXPECT_EQ(r.delays[5], (HourlyDelay{std::nullopt, DowntimeCategory::weather, "Lightning", at(9, 30), at(9, 45)}));
    EXPECT_TRUE(r.delays[5].stoppedAt.isLocal());
    EXPECT_TRUE(r.delays[5].resumedAt->isLocal());

    ASSERT_EQ(r.diggers.size(), 1);
    QStringList own;
    for (const HourlyDelay& d : r.diggers[0].delays) {
        own << d.description;
        EXPECT_EQ(d.fleetNo, "EX01");
    }
    // Its own stops that are open or resumed after the hour began.
    EXPECT_EQ(own, (QStringList{"Resumed in the hour", "Open"}));
}

// One valid load is mixed with rows that differ from it in a single respect: voided, another site
// or another shift. Their counts of 5, 7 and 9 are distinct, so a row that slips through can be
// told from the wrong total.
TEST_F(HourlyReportFigures, RowsOfOtherSitesAndShiftsAndVoidedRowsAreFilteredOut) {
    World w;
    w.load(kEx1, kT1, kCoal, at(10), at(10, 5));
    w.load(kEx1, kT1, kCoal, at(10), at(10, 6), 5).endDate = at(10, 7).toUtc();
    w.load(kEx1, kT1, kCoal, at(10), at(10, 8), 7).siteId = kOtherSite;
    w.load(kEx1, kT1, kCoal, at(10), at(10, 9), 9).shiftId = QStringLiteral("shift-night");
    w.load(kEx2, kT2, kCoal, at(10), at(10, 9), 9).endDate = at(10, 10).toUtc();
    // EX02 has nothing but excluded rows, so it must not appear. A line let through would show it
    // even without a load.
    w.line(kEx2, kT2, kCoal, at(10)).shiftId = QStringLiteral("shift-night");
    w.line(kEx2, kT3, kCoal, at(10)).siteId = kOtherSite;
    w.line(kEx1, kT3, kCoal, at(10)).endDate = at(10, 30).toUtc();
    const HourlyReport r = w.report();

    ASSERT_EQ(r.diggers.size(), 1);
    EXPECT_EQ(r.diggers[0].fleetNo, "EX01");
    EXPECT_EQ(r.diggers[0].trucks, (QList<TruckLoads>{{"AD01", 1, {}}}));
    EXPECT_EQ(r.totalBcm, 10);
    EXPECT_EQ(r.progressive, (QList<ProgressiveLine>{{"Coal", 10}}));
    // Excluding such rows is not the digger filter at work, so the report must not call itself
    // filtered.
    EXPECT_FALSE(r.filtered);
}

// Checks the names and words above the figures, mostly how missing or blank people are handled. In
// the default World, users[0] is the clerk and users[1] the supervisor.
TEST_F(HourlyReportFigures, Heading) {
    struct Case {
        const char* name;
        std::function<void(World&)> build;
        std::optional<QString> crew;
        QString shiftWord;
        std::optional<QString> clerk;
        std::optional<QString> supervisor;
    };
    const Case cases[] = {
        {"crew, clerk by full name, supervisor by first and last name", [](World&) {}, "B", "MORNING",
         "Thandi Mokoena", "Sipho Dlamini"},
        {"a night shift without crew, clerk or supervisor",
         [](World& w) {
             w.shift.shiftType = ShiftKind::night;
             w.shift.crew = std::nullopt;
             w.shift.tallyClerkId = std::nullopt;
             w.shift.supervisorId = std::nullopt;
         },
         std::nullopt, "NIGHT", std::nullopt, std::nullopt},
        {"ids that match no user, and a user without a name",
         [](World& w) {
             w.shift.tallyClerkId = QStringLiteral("user-gone");
             // With the full, first and last names blank or missing there is nothing to print, so
             // the supervisor is empty rather than a string of spaces.
             w.users[1].firstName = QStringLiteral(" ");
             w.users[1].lastName = std::nullopt;
             w.users[1].fullName = QStringLiteral("  ");
         },
         "B", "MORNING", std::nullopt, std::nullopt},
        {"a blank full name falls back to the last name alone; a later row replaces an earlier one",
         [](World& w) {
             // The blank full name is passed over and the missing first name adds no space, which
             // leaves "Dlamini" alone.
             w.users[1].fullName = QStringLiteral(" ");
             w.users[1].firstName = std::nullopt;
             // The copy keeps the clerk's id, so the list then holds two rows for one user and the
             // later one supplies the name.
             AppUser renamed = w.users[0];
             renamed.fullName = QStringLiteral("Thandi Khumalo");
             w.users.append(renamed);
         },
         "B", "MORNING", "Thandi Khumalo", "Dlamini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        c.build(w);
        const HourlyReport r = w.report();
        EXPECT_EQ(r.site, "NPIT");
        EXPECT_EQ(r.date, Instant::localMidnight(QDate(2026, 3, 5)));
        EXPECT_EQ(r.crew, c.crew);
        EXPECT_EQ(r.shiftWord, c.shiftWord);
        EXPECT_EQ(r.clerk, c.clerk);
        EXPECT_EQ(r.supervisor, c.supervisor);
    }
    // A date held in UTC is turned local.
    World utc;
    // The zone is two hours ahead of UTC, so 22:00 on 4 March is midnight on 5 March. Taking the
    // date straight from the UTC value would print the day before.
    utc.shift.shiftDate = Instant::utc(2026, 3, 4, 22);
    EXPECT_EQ(utc.report().date, Instant::localMidnight(QDate(2026, 3, 5)));
    EXPECT_TRUE(utc.report().date.isLocal());
}

TEST(HourlyReportKinds, BucketsLabelsAndShiftWords) {
    const Material coal = materialOf("c", "Coal", MaterialKind::coal, 1);
    const Material waste = materialOf("w", "Waste", MaterialKind::waste, 1);
    const Material rehandle = materialOf("r", "Rehandle", MaterialKind::rehandle, 1);
    EXPECT_EQ(kindBucketOf(&coal), KindBucket::coal);
    EXPECT_EQ(kindBucketOf(&waste), KindBucket::waste);
    EXPECT_EQ(kindBucketOf(&rehandle), KindBucket::rehandle);
    // A null material is a valid argument and stands for an id that matched nothing, which is how
    // such loads reach the bucket other.
    EXPECT_EQ(kindBucketOf(nullptr), KindBucket::other);
    EXPECT_EQ(labelOf(KindBucket::coal), "Coal");
    EXPECT_EQ(labelOf(KindBucket::waste), "Waste");
    EXPECT_EQ(labelOf(KindBucket::rehandle), "Rehandle");
    EXPECT_EQ(labelOf(KindBucket::other), "Other");
    // The day shift is printed as "MORNING", so the word cannot be derived from the enumerator's
    // name.
    EXPECT_EQ(ShiftWords::of(ShiftKind::day), "MORNING");
    EXPECT_EQ(ShiftWords::of(ShiftKind::night), "NIGHT");
}

// Rounding shares one by one can give a sum that differs from the rounded total printed beside
// them. These cases fix which share takes up the difference.
TEST(HourlyReportKinds, SharesAsPrintedAddUpToTheRoundedTotal) {
    const auto shares = [](const QList<double>& bcm) {
        QList<KindShare> out;
        for (qsizetype i = 0; i < bcm.size(); ++i) {
            // The index gives the entries different buckets, load counts and material names, so
            // the loop below can notice a share that was swapped or lost its other fields.
            out.append(KindShare{static_cast<KindBucket>(i), qint64(i + 1), bcm[i], {QStringLiteral("m%1").arg(i)}});
        }
        return out;
    };
    struct Case {
        QList<double> bcm;
        int decimals;
        QList<double> printed;
    };
    // The first case totals 61, but plain rounding gives 10 + 20 + 30 = 60, so 10.4, with the
    // largest fraction, becomes 11. Two halves would round to 2 against a total of 1, so the
    // earlier one takes the unit. Likewise 12.25 and 7.75 would print 12.3 + 7.8 = 20.1, so the
    // later one is held at 7.7 to keep 20.0.
    const Case cases[] = {
        {{10.4, 20.3, 30.3}, 0, {11, 20, 30}},
        {{0.5, 0.5}, 0, {1, 0}},
        {{33.33, 33.33, 33.34}, 1, {33.3, 33.3, 33.4}},
        {{12.25, 7.75}, 1, {12.3, 7.7}},
        {{5}, 0, {5}},
        {{}, 0, {}},
    };
    for (const Case& c : cases) {
        const QList<KindShare> in = shares(c.bcm);
        const QList<KindShare> out = sharesAsPrinted(in, c.decimals);
        ASSERT_EQ(out.size(), in.size());
        for (qsizetype i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].bucket, in[i].bucket);
            EXPECT_EQ(out[i].loads, in[i].loads);
            EXPECT_EQ(out[i].materials, in[i].materials);
            // Values such as 33.3 are not exact in binary, so the comparison allows a tiny
            // difference that is far below a printed digit.
            EXPECT_NEAR(out[i].bcm, c.printed[i], 1e-9);
        }
    }
    // A split needs at least two kinds; with none or one, the breakdown would merely repeat the
    // total.
    EXPECT_FALSE(splitByKind(shares({})));
    EXPECT_FALSE(splitByKind(shares({5})));
    EXPECT_TRUE(splitByKind(shares({5, 6})));
}

}  // namespace
}  // namespace qrd
