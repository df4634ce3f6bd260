// The shift report page's texts, read from its pure functions: the formats,
// the tiles, the tables with their total rows, downtime and its stops, the
// hand-over with its colours, the verdict's dots and the tile columns. One
// report with something in every section, and small changes of it per row.
#include "app/modules/reports/views/shift_report_sections.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/core/fmt.h"
#include "app/core/machine_buckets.h"
#include "support/fixed_tz.h"
#include "tests/app/modules/reports/export/shift_report_sample.h"

namespace qrd {
namespace {

using namespace shift_report_sections;
using namespace dash_test;
using shift_report_sample::sample;
using C = DowntimeCategory;

// A dash stands for a figure that is not known, such as a missing plan or rate, and is kept apart
// from "0", which is a real count or volume of nothing.
const QString kDash = QStringLiteral("\u2014");
// Variances use the true minus sign U+2212 rather than the ASCII hyphen, so an expected value
// typed with "-" would not match.
const QString kMinus = QStringLiteral("\u2212");
// A figure space is as wide as a digit. The streams table puts it where a sign would stand when
// the variance is exactly zero.
const QString kFigureSpace = QStringLiteral("\u2007");

class ShiftReportSections : public ::testing::Test {
protected:
    // Held as a fixture member so it exists before each test body starts and outlives it; the
    // expected clock times below depend on the zone.
    test::FixedTz tz_{"Africa/Johannesburg"};
};

// A shift with no stream, digger, truck, stop, fleet line, diesel or owed thing.
ShiftReport bare() {
    ShiftReport r;
    r.siteCode = "N1";
    r.shift = shiftOf("s1", dayShift(2));
    r.window = dayShift(2);
    r.asOf = L(3, 9);
    return r;
}

TEST_F(ShiftReportSections, TheTimeDurationAndHourSlotFormats) {
    EXPECT_EQ(clock(L(2, 7, 5)), "07:05");
    EXPECT_EQ(clock(L(2, 18)), "18:00");
    EXPECT_EQ(hourSlot(L(2, 9)), QStringLiteral("09:00\u201310:00"));
    // The slot's end wraps past midnight to 00:00 rather than reading 24:00.
    EXPECT_EQ(hourSlot(L(2, 23)), QStringLiteral("23:00\u201300:00"));
    // Below 60 the text is plain minutes; from 60 on it is hours and two-digit minutes, so 65
    // gives "1 h 05" and 125 = 2 x 60 + 5 gives "2 h 05". The pairs 59 and 60 pin the switch.
    const QList<std::pair<qint64, const char*>> durations{
        {0, "0 min"}, {45, "45 min"}, {59, "59 min"}, {60, "1 h 00"}, {65, "1 h 05"}, {125, "2 h 05"}, {600, "10 h 00"}};
    for (const auto& [minutes, text] : durations) EXPECT_EQ(duration(minutes), text) << minutes;
}

TEST_F(ShiftReportSections, TheCauseLabels) {
    const QList<std::pair<C, const char*>> cases{
        {C::engineering, "Engineering"}, {C::diesel_filling, "Refuelling"}, {C::production, "Production"},
        {C::meeting, "Meeting / briefing"}, {C::relocation, "Relocation"}, {C::late_start_up, "Late start up"},
        {C::blasting, "Blasting"}, {C::weather, "Weather"}, {C::dust, "Dust"}};
    for (const auto& [category, label] : cases) {
        ShiftReport r = bare();
        // The stop has no description, so the line's text is the bare cause label with no dash
        // after it.
        r.stops = {ShiftStop{.category = category, .stoppedAt = L(2, 8), .resumedAt = L(2, 9), .minutes = 60}};
        EXPECT_EQ(stopLines(r).first().what, label);
    }
}

TEST_F(ShiftReportSections, TheSixTilesOfAnEndedShift) {
    const QList<Tile> t = tiles(sample());
    ASSERT_EQ(t.size(), 6);
    // The variance is 4,250 - 5,000 = -750 and the bar's fraction 4,250 / 5,000 = 0.85, the same
    // ratio the next tile prints as 85.0%.
    EXPECT_EQ(t[0], (Tile{.label = "Actual", .value = "4,250", .unit = "BCM", .variance = -750, .fraction = 0.85,
                          .footer = "of 5,000 planned"}));
    EXPECT_EQ(t[1], (Tile{.label = "Achievement", .value = "85.0%", .footer = "of the shift plan"}));
    EXPECT_EQ(t[2], (Tile{.label = QStringLiteral("Coal \u00B7 waste"), .value = QStringLiteral("1,000 \u00B7 3,250"),
                          .unit = "BCM", .footer = "strip ratio 3.25 : 1"}));
    // Checked field by field because the footer depends on the hourly rate, which has its own test
    // below.
    EXPECT_EQ(t[3].label, "Loads");
    EXPECT_EQ(t[3].value, "425");
    EXPECT_EQ(t[3].unit, std::nullopt);
    // The hours are the minutes of both stops together: 120 of blasting and 90 of engineering make
    // 210, or 3.5 h. A stop still down counts in both footer numbers.
    EXPECT_EQ(t[4], (Tile{.label = "Downtime", .value = "3.5", .unit = "h", .footer = QStringLiteral("2 stops \u00B7 1 still down")}));
    EXPECT_EQ(t[5], (Tile{.label = "Diesel", .value = "1,200", .unit = "L", .footer = "0.28 L per BCM"}));
}

TEST_F(ShiftReportSections, TheTilesChangeWithTheShift) {
    struct Case {
        const char* what;
        std::function<void(ShiftReport&)> change;
        int tile;
        Tile expected;
    };
    // Each case names the tile it affects by index. The pairs to keep apart are zero and missing:
    // a plan of 0 still gives a variance but no fraction, as nothing can be divided by it, while
    // no plan gives neither. Likewise diesel that was only moved or delivered reads "0", and the
    // dash is left for no diesel at all. With no coal or no BCM the ratio footer gives way, since
    // its divisor would be zero.
    const QList<Case> cases{
        {"no plan", [](ShiftReport& r) { r.planBcm.reset(); r.shiftPlanBcm.reset(); }, 0,
         Tile{.label = "Actual", .value = "4,250", .unit = "BCM", .footer = "no plan filed"}},
        {"a plan of zero: a variance, no bar", [](ShiftReport& r) { r.planBcm = 0; }, 0,
         Tile{.label = "Actual", .value = "4,250", .unit = "BCM", .variance = 4250, .footer = "of 0 planned"}},
        {"no plan: no achievement", [](ShiftReport& r) { r.planBcm.reset(); }, 1,
         Tile{.label = "Achievement", .value = kDash, .footer = "of the shift plan"}},
        {"running", [](ShiftReport& r) { r.running = true; }, 1,
         Tile{.label = "Achievement", .value = "85.0%", .footer = "to now"}},
        {"rehandle", [](ShiftReport& r) { r.rehandleBcm = 120; }, 2,
         Tile{.label = QStringLiteral("Coal \u00B7 waste"), .value = QStringLiteral("1,000 \u00B7 3,250"), .unit = "BCM",
              .footer = "rehandle 120 BCM"}},
        {"no coal", [](ShiftReport& r) { r.coalBcm = 0; }, 2,
         Tile{.label = QStringLiteral("Coal \u00B7 waste"), .value = QStringLiteral("0 \u00B7 3,250"), .unit = "BCM",
              .footer = "no coal"}},
        {"one stop, still down",
         [](ShiftReport& r) {
             // Keeps only the second stop, the one still open, and cuts the cause totals to its 90
             // minutes so that both agree: 90 / 60 = 1.5 h. The stillDown list already holds just
             // that stop.
             r.stops = {r.stops[1]};
             r.minutesByCause = {{C::engineering, 90}};
         },
         4, Tile{.label = "Downtime", .value = "1.5", .unit = "h", .footer = QStringLiteral("1 stop \u00B7 1 still down")}},
        {"no stops",
         [](ShiftReport& r) {
             // The stops, the still-down list and the minutes by cause are separate fields, so all
             // three are emptied to describe a shift without downtime.
             r.stops.clear();
             r.stillDown.clear();
             r.minutesByCause.clear();
         },
         4, Tile{.label = "Downtime", .value = "0.0", .unit = "h", .footer = "no stops"}},
        {"diesel moved by transfers only", [](ShiftReport& r) { r.diesel = DieselTotals{.transferredL = 500}; }, 5,
         Tile{.label = "Diesel", .value = "0", .unit = "L"}},
        {"diesel delivered only", [](ShiftReport& r) { r.diesel = DieselTotals{.deliveredL = 8000}; }, 5,
         Tile{.label = "Diesel", .value = "0", .unit = "L"}},
        {"no diesel", [](ShiftReport& r) { r.diesel = {}; }, 5, Tile{.label = "Diesel", .value = kDash, .footer = "none issued"}},
        {"diesel but no BCM", [](ShiftReport& r) { r.actualBcm = 0; }, 5, Tile{.label = "Diesel", .value = "1,200", .unit = "L"}},
    };
    for (const Case& c : cases) {
        // A fresh sample for each case, so one change never carries over into the next.
        ShiftReport r = sample();
        c.change(r);
        EXPECT_EQ(tiles(r)[c.tile], c.expected) << c.what;
    }
    // While the shift runs the first tile's label changes too, which the table above does not
    // cover.
    ShiftReport running = sample();
    running.running = true;
    EXPECT_EQ(tiles(running)[0].label, "Actual to now");
}

TEST_F(ShiftReportSections, TheLoadsTileFooterIsTheRateWhenKnown) {
    ShiftReport r = sample();  // two hours begun
    ASSERT_TRUE(r.bcmPerHour());
    // 4,250 BCM over the two hours begun gives 2,125.
    EXPECT_EQ(tiles(r)[3].footer, "2,125 BCM an hour");
    ShiftReport before = sample();
    // With every hour still upcoming there is no begun hour to divide by, so there is no rate and
    // the footer is absent rather than zero.
    for (ShiftHour& h : before.hours) h.state = HourState::upcoming;
    ASSERT_FALSE(before.bcmPerHour());
    EXPECT_EQ(tiles(before)[3].footer, std::nullopt);
}

TEST_F(ShiftReportSections, TheStreamsTableAgainstPlanWithItsTotal) {
    ShiftReport r = sample();
    // The four rows cover on plan, above, below and no plan. Their actuals add up to 4,550 and
    // their plans to 4,400, the shift figures set below, so the total row agrees with its rows.
    r.streams = {ShiftStream{.name = "Coal", .planBcm = 1000, .actualBcm = 1000},
                 ShiftStream{.name = "2 burden", .planBcm = 3000, .actualBcm = 3250},
                 ShiftStream{.name = "Parting", .planBcm = 400, .actualBcm = 250},
                 ShiftStream{.name = "Fines", .actualBcm = 50}};
    // The sample's planBcm stays at 5,000, so a total of 4,400 shows that the total row does not
    // read that field.
    r.shiftPlanBcm = 4400;
    r.actualBcm = 4550;
    const Table t = streamsTable(r);
    EXPECT_EQ(t.header, (QStringList{"Stream", "Plan", "Actual", "Var", "%"}));
    // Relative weights, not pixels; columnWidths turns them into pixels for a given table width.
    EXPECT_EQ(t.widths, (QList<double>{2.0, 1.0, 1.0, 1.0, 0.8}));
    EXPECT_TRUE(t.total);
    ASSERT_EQ(t.rows.size(), 5);
    EXPECT_EQ(t.rows[0], (QStringList{"Coal", "1,000", "1,000", kFigureSpace + "0", "100%"})) << "exactly on plan";
    EXPECT_EQ(t.rows[1], (QStringList{"2 burden", "3,000", "3,250", "+250", "108%"})) << "above plan";
    EXPECT_EQ(t.rows[2], (QStringList{"Parting", "400", "250", kMinus + "150", "63%"})) << "below plan, 62.5 rounds up";
    EXPECT_EQ(t.rows[3], (QStringList{"Fines", kDash, "50", kDash, kDash})) << "no plan";
    // The total's actual includes the 50 BCM of the unplanned stream, so the variance is 4,550 -
    // 4,400 = +150 and the share 103.4%, shown as 103%.
    EXPECT_EQ(t.rows[4], (QStringList{"Total", "4,400", "4,550", "+150", "103%"}));
}

TEST_F(ShiftReportSections, WithoutAPlanEveryRowAndTheTotalShowDashes) {
    ShiftReport r = sample();
    r.planBcm.reset();
    r.shiftPlanBcm.reset();
    // The plan lives in three places, two on the report and one on each stream; one left set could
    // still fill a cell.
    for (ShiftStream& s : r.streams) s.planBcm.reset();
    for (const QStringList& row : streamsTable(r).rows) {
        // Columns 1, 3 and 4 are plan, variance and percentage, the ones that need a plan. The
        // actual in column 2 stays a number and is not checked here.
        EXPECT_EQ(row[1], kDash) << row.join(u'|').toStdString();
        EXPECT_EQ(row[3], kDash);
        EXPECT_EQ(row[4], kDash);
    }
}

TEST_F(ShiftReportSections, TheExcavatorsTrucksAndMachinesTables) {
    ShiftReport r = sample();
    r.diggers.append(ShiftDigger{.name = "EX03", .loads = 0, .bcm = 0});
    const Table d = diggersTable(r);
    EXPECT_EQ(d.header, (QStringList{"Digger", "Loads", "BCM", "Hours", "BCM/h", "Trucks"}));
    EXPECT_FALSE(d.total);
    ASSERT_EQ(d.rows.size(), 3);
    // 3,000 BCM over 10.5 recorded hours is 285.7, shown as 286.
    EXPECT_EQ(d.rows[0], (QStringList{"EX01", "300", "3,000", "10.5", "286", "3"})) << "a rate over recorded hours";
    // The star marks a rate that does not rest on recorded hours, which is why the Hours cell
    // beside it is a dash.
    EXPECT_EQ(d.rows[1], (QStringList{"EX02", "125", "1,250", kDash, "125*", "1"})) << "a rate over the hours with loads";
    EXPECT_EQ(d.rows[2], (QStringList{"EX03", "0", "0", kDash, kDash, "0"})) << "no rate";

    // A truck without a class gets an empty cell, not a dash, and 29.6 BCM rounds to 30.
    r.trucks.append(ShiftTruck{.name = "machine-9", .loads = 3, .bcm = 29.6});
    const Table t = trucksTable(r);
    EXPECT_EQ(t.header, (QStringList{"Truck", "Class", "Loads", "BCM"}));
    EXPECT_EQ(t.rows, (QList<QStringList>{{"DT01", "ADT", "200", "2,000"}, {"machine-9", "", "3", "30"}}));

    const auto m = machinesTable(r);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->header, (QStringList{"Group", "Available", "Utilised", "Hours"}));
    // A group without percentages keeps its row and its hours, with dashes for the two shares.
    EXPECT_EQ(m->rows, (QList<QStringList>{{bucketLabel(MachineBucket::loaders), "92.5%", "80.0%", "21.0"},
                                           {bucketLabel(MachineBucket::adt), kDash, kDash, "8.0"}}));
    // Without fleet lines there is no table at all, unlike the digger and truck tables, which come
    // back with their header and no rows.
    r.fleetLines.clear();
    EXPECT_EQ(machinesTable(r), std::nullopt);
}

TEST_F(ShiftReportSections, TheDieselRowsOfTheMachinesCard) {
    EXPECT_EQ(dieselRows(sample()), (QList<KeyValue>{{"Issued", "1,200 L"}, {"Fills", "3 into 2 machines"}, {"Per BCM", "0.28 L"}}));
    ShiftReport one = sample();
    // One machine takes the singular; zero, as in the transfers case below, takes the plural.
    one.diesel = DieselTotals{.issuedL = 300, .issues = 1, .machines = 1};
    EXPECT_EQ(dieselRows(one)[1], (KeyValue{"Fills", "1 into 1 machine"}));
    ShiftReport transfers = sample();
    transfers.diesel = DieselTotals{.transferredL = 500};
    // Transfers alone still give the Issued and Fills rows, but nothing issued means no Per BCM
    // row.
    EXPECT_EQ(dieselRows(transfers), (QList<KeyValue>{{"Issued", "0 L"}, {"Fills", "0 into 0 machines"}}));
    ShiftReport none = sample();
    none.diesel = {};
    EXPECT_TRUE(dieselRows(none).isEmpty());
}

TEST_F(ShiftReportSections, DowntimeItsStopsAndWhatTheyCost) {
    const ShiftReport r = sample();
    EXPECT_EQ(downtimeSubtitle(r), "3.5 h of machine time lost, longest first");
    const QList<StopLine> lines = stopLines(r);
    ASSERT_EQ(lines.size(), 2);
    // The blasting stop lasted 120 minutes and the engineering one 90, so blasting leads, as the
    // subtitle's "longest first" says.
    EXPECT_EQ(lines[0], (StopLine{.machine = "Pit-wide", .what = "Blasting",
                                  .when = QStringLiteral("08:00 \u2013 10:00 \u00B7 2 h 00"), .open = false}))
        << "a blank description adds nothing";
    EXPECT_EQ(lines[1].what, QStringLiteral("Engineering \u2014 Hydraulic hose"));
    EXPECT_TRUE(lines[1].open);
    // The total is the sum of the two losses in brackets: 150 + 200 = 350.
    EXPECT_EQ(costSentence(r), "At the site rate the stops cost about 350 BCM (engineering 150, operational 200).");

    ShiftReport down = bare();
    // An open stop has no resume time, so "still down" takes the place of the end time and the
    // length comes from the stored minutes.
    down.stops = {ShiftStop{.machine = "EX02", .category = C::engineering, .description = "Hose", .stoppedAt = L(2, 16, 30),
                            .minutes = 45, .open = true}};
    down.stillDown = down.stops;
    EXPECT_EQ(stopLines(down).first().when, QStringLiteral("16:30 \u2013 still down \u00B7 45 min"));
    EXPECT_TRUE(stopLines(down).first().open);

    ShiftReport none = bare();
    EXPECT_EQ(downtimeSubtitle(none), "No downtime was captured on this shift");
    EXPECT_TRUE(stopLines(none).isEmpty());
    EXPECT_EQ(costSentence(none), std::nullopt);
    // One loss above zero is enough for the sentence, and the other is then printed as 0. With
    // neither there is no sentence.
    none.operationalLossBcm = 12;
    EXPECT_EQ(costSentence(none), "At the site rate the stops cost about 12 BCM (engineering 0, operational 12).");
}

TEST_F(ShiftReportSections, TheHandOverInItsOrderAndColours) {
    ShiftReport r = sample();
    // The sample already has a stop still down and readings owed; adding two missing hours gives
    // the list all four kinds of item.
    r.missingHours = {L(2, 9), L(2, 10)};
    const QList<HandOverItem> items = handOver(r);
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0], (HandOverItem{"build", QStringLiteral("EX02 still down \u2014 Engineering, Hydraulic hose (since 16:30)"),
                                      Tone::alert}))
        << "the stop still down comes first";
    EXPECT_EQ(items[1], (HandOverItem{"speedometer", "Closing reading owed: DT01", Tone::alert}));
    // An opening reading owed gets the quieter secondary tone, while the other three items are
    // alerts.
    EXPECT_EQ(items[2], (HandOverItem{"speedometer", "Opening reading owed: EX03, DT01", Tone::secondary}));
    EXPECT_EQ(items[3], (HandOverItem{"clock", QStringLiteral("No record for 09:00\u201310:00, 10:00\u201311:00"), Tone::alert}));

    ShiftReport pit = bare();
    // Only stillDown is filled, so the hand-over reads that list and not stops. A description of
    // one space counts as blank and leaves no comma after the cause, and a stop naming no machine
    // reads "Pit-wide".
    pit.stillDown = {ShiftStop{.category = C::weather, .description = " ", .stoppedAt = L(2, 7)}};
    EXPECT_EQ(handOver(pit).first().text, QStringLiteral("Pit-wide still down \u2014 Weather (since 07:00)"));

    // With nothing owed the list holds one positive item rather than being empty.
    EXPECT_EQ(handOver(bare()),
              (QList<HandOverItem>{{"check_circle",
                                    "Nothing handed over: no machine down, no reading owed, every hour answered.",
                                    Tone::positive}}));
}

TEST_F(ShiftReportSections, TheStatusChipAndTheVerdictsDots) {
    // Approved and closed share one text, and only they are positive. The running flag splits
    // in_progress in two: the same status reads differently once the shift has ended.
    const QList<std::tuple<ShiftStatus, bool, const char*, bool>> statuses{
        {ShiftStatus::approved, false, "APPROVED", true},
        {ShiftStatus::closed, false, "APPROVED", true},
        {ShiftStatus::pending_approval, false, "AWAITING APPROVAL", false},
        {ShiftStatus::in_progress, false, "NOT SENT FOR APPROVAL", false},
        {ShiftStatus::in_progress, true, "IN PROGRESS", false},
    };
    for (const auto& [status, running, text, positive] : statuses) {
        ShiftReport r = sample();
        r.shift.status = status;
        r.running = running;
        EXPECT_EQ(statusText(r), text);
        EXPECT_EQ(statusPositive(r), positive) << text;
    }

    // The actual stays at 4,250 while the plan moves: 4,500 is 94% reached and cautions, 4,000 is
    // passed and is positive, 5,000 is 85% reached and alerts. Without a plan there is nothing to
    // judge, so the dot is secondary.
    const QList<std::pair<std::optional<double>, Tone>> bands{
        {4500, Tone::caution}, {4000, Tone::positive}, {5000, Tone::alert}, {std::nullopt, Tone::secondary}};
    for (const auto& [plan, tone] : bands) {
        ShiftReport r = sample();
        r.planBcm = plan;
        const QList<VerdictLine> lines = verdictLines(r);
        // Guards lines[0] below and makes sure the loop over the remaining lines has at least one
        // to check.
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines[0].dot, tone) << plan.value_or(-1);
        EXPECT_TRUE(lines[0].lead);
        for (const VerdictLine& l : lines.mid(1)) {
            EXPECT_EQ(l.dot, Tone::outline);
            EXPECT_FALSE(l.lead);
        }
        QStringList texts;
        for (const VerdictLine& l : lines) texts << l.text;
        // The view adds only dots and the lead flag; the sentences and their order must stay those
        // of verdict().
        EXPECT_EQ(texts, r.verdict());
    }
    ShiftReport running = sample();
    running.running = true;
    EXPECT_EQ(verdictTitle(running), "The shift so far");
    EXPECT_EQ(verdictTitle(sample()), "The shift in brief");
}

TEST_F(ShiftReportSections, ThePeopleOfTheHeading) {
    ShiftReport r = sample();
    EXPECT_EQ(people(r), std::nullopt);
    r.clerkName = "Thandi Mokoena";
    EXPECT_EQ(people(r), "Clerk Thandi Mokoena");
    r.supervisorName = "Sipho <b>Dlamini</b>";
    // people() returns the name with its angle brackets unchanged, neither escaped nor stripped.
    EXPECT_EQ(people(r), QStringLiteral("Clerk Thandi Mokoena \u00B7 Supervisor Sipho <b>Dlamini</b>")) << "as typed";
    r.clerkName.reset();
    // With one name left the separating dot goes too.
    EXPECT_EQ(people(r), "Supervisor Sipho <b>Dlamini</b>");
}

TEST_F(ShiftReportSections, TheTileColumnsAtEachWidthAndOnePixelUnder) {
    // The steps lie at 1100 and 700 pixels, each inclusive. Below 700 the count stays at two, even
    // at width 0.
    const QList<std::pair<int, int>> cases{{1440, 6}, {1100, 6}, {1099, 3}, {700, 3}, {699, 2}, {396, 2}, {0, 2}};
    for (const auto& [width, columns] : cases) EXPECT_EQ(tileColumns(width), columns) << width;
}

TEST_F(ShiftReportSections, TableColumnsTakeWholeSharesAndNeed86PxEach) {
    // The weights add up to 5.8, so 580 pixels give 100 for each 1.0.
    const QList<int> w = columnWidths({2.0, 1.0, 1.0, 1.0, 0.8}, 580);
    EXPECT_EQ(w, (QList<int>{200, 100, 100, 100, 80}));
    // Rounding down gives 89, 62, 69, 62, 62 and 55, which is 399 of 401. The two pixels left over
    // must be handed out, and the first column gets one of them.
    const QList<int> odd = columnWidths({1.3, 0.9, 1.0, 0.9, 0.9, 0.8}, 401);
    int sum = 0;
    for (int x : odd) sum += x;
    EXPECT_EQ(sum, 401) << "every pixel given out";
    EXPECT_EQ(odd[0], 90) << "130 of 580 weights, and a spare pixel";
    EXPECT_EQ(columnWidths({1.0, 1.0}, 0), (QList<int>{0, 0}));
    // The least width is 5 x 86 = 430. A wider space is used in full, as with four columns at 900,
    // where the minimum would be 344.
    EXPECT_EQ(tableWidth(5, 400), 430) << "under 86 px a column the table keeps 430 px and scrolls";
    EXPECT_EQ(tableWidth(5, 430), 430);
    EXPECT_EQ(tableWidth(4, 900), 900);
}

TEST_F(ShiftReportSections, AShiftWithNoStreamDiggerOrStop) {
    const ShiftReport r = bare();
    const Table streams = streamsTable(r);
    // The actual is a known zero, while the plan and the two figures that depend on it are
    // unknown.
    EXPECT_EQ(streams.rows, (QList<QStringList>{{"Total", kDash, "0", kDash, kDash}})) << "only the total row";
    EXPECT_TRUE(diggersTable(r).rows.isEmpty());
    EXPECT_TRUE(trucksTable(r).rows.isEmpty());
    EXPECT_EQ(downtimeSubtitle(r), "No downtime was captured on this shift");
    EXPECT_EQ(tiles(r)[4].footer, "no stops");
}

}  // namespace
}  // namespace qrd
