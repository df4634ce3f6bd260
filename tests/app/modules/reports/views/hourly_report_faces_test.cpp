/*
 * Checks the texts and rows behind the hourly report's notes, header, digger cards, totals and
 * delays, without drawing anything. Reports are made by hand: bare() gives a finished hour without
 * diggers, running() the same hour still open, and the tests add the fields they need. Rows are
 * compared whole, as key, label, value and a flag, so order, wording and rounding are all fixed by
 * the expectations. Missing values, the band glyph and the difference between a past and a running
 * hour are tested across several of these parts.
 */
#include "app/modules/reports/views/hourly_report_faces.h"

#include <gtest/gtest.h>

#include "app/modules/reports/hourly_report_text.h"

namespace qrd {
namespace {

namespace hf = hourly_report_faces;
using Rows = QList<hf::FigureRow>;

Instant at(int hour, int minute = 0) { return Instant::local(2026, 3, 5, hour, minute); }

// One past hour of North Pit's day shift, nothing captured.
HourlyReport bare() {
    HourlyReport r;
    r.site = QStringLiteral("NPIT");
    r.date = Instant::localMidnight(QDate(2026, 3, 5));
    r.shiftWord = QStringLiteral("MORNING");
    r.hour = at(10);
    r.hourEnd = at(11);
    r.now = at(11, 20);
    // Counted from the start of the hour, not capped at its end: 10:00 to 11:20 is 80 minutes.
    r.minutesIn = 80;
    return r;
}

// The clock, the running flag and the minutes must agree, so all three are changed together: 10:25
// is 25 minutes into the hour that began at 10:00. A test that changes only one of them describes
// a mixed state.
HourlyReport running() {
    HourlyReport r = bare();
    r.now = at(10, 25);
    r.running = true;
    r.minutesIn = 25;
    return r;
}

// The load count is fixed at 12 and does not follow from the volume, so tests that care about
// trucks or shares must pick figures that add up to it.
HourlyDigger loaded(const QString& fleetNo, std::optional<double> bcm, std::optional<double> plan) {
    HourlyDigger d;
    d.fleetNo = fleetNo;
    d.state = DiggerState::loaded;
    d.loads = 12;
    d.bcm = bcm;
    d.plannedRate = plan;
    return d;
}

TEST(HourlyReportFaces, TheNotesOfAnEmptyARunningAndAFilteredHour) {
    // Starts with a space because it is joined directly to the sentence that counts the dropped
    // diggers.
    const QString tail = " TOTAL BCM and the progressive lines are for the diggers shown, not the pit.";
    const QString emptyText = "Nothing captured for 10:00 - 11:00. Step back an hour, or check the day and shift above.";
    HourlyReport oneDigger = bare();
    oneDigger.diggers = {loaded("EX01", 100, 100)};
    HourlyReport filtered = oneDigger;
    filtered.filtered = true;
    // Running, without diggers and filtered at once, so that all three notes appear and their
    // order is checked: empty, running, filtered.
    HourlyReport everything = running();
    everything.filtered = true;
    struct Case {
        const char* name;
        HourlyReport report;
        // Passed beside the report because the report holds only a filtered flag. The number
        // chooses the wording: 1 gives "One digger is dropped." and 3 gives "3 diggers are
        // dropped."
        int dropped;
        QList<hf::Note> notes;
    };
    const QList<Case> cases{
        {"no digger", bare(), 0, {{"reports.hourly.note.empty", emptyText}}},
        {"a digger, a past hour", oneDigger, 0, {}},
        {"one dropped", filtered, 1, {{"reports.hourly.note.filtered", "One digger is dropped." + tail}}},
        {"three dropped", filtered, 3, {{"reports.hourly.note.filtered", "3 diggers are dropped." + tail}}},
        {"running, nothing captured, filtered",
         everything,
         2,
         {{"reports.hourly.note.empty", emptyText},
          {"reports.hourly.note.running",
           "This hour is still running \u2014 25 min in. The figure is a part hour and is not set against the plan."},
          {"reports.hourly.note.filtered", "2 diggers are dropped." + tail}}},
    };
    for (const Case& c : cases) EXPECT_EQ(hf::notes(c.report, c.dropped), c.notes) << c.name;
    EXPECT_EQ(hf::totalsSubtitle(filtered), std::optional<QString>("For the diggers shown, not the pit."));
    EXPECT_EQ(hf::totalsSubtitle(oneDigger), std::nullopt);
}

TEST(HourlyReportFaces, TheBandGlyphAtItsEdgesAndWhereItIsLeftOff) {
    struct Case {
        const char* name;
        QString text;
        bool markers;
        std::optional<double> actual, plan;
        QString shown;
    };
    // The glyph follows actual divided by plan: green from 100 %, yellow from 90 % up to that, red
    // below. Both limits belong to the better band, so 90 of 100 is yellow and 89.9 is red. With
    // no plan, or a plan of zero, there is nothing to divide by and the text comes back unchanged.
    const QList<Case> cases{
        {"on plan exactly", "100.0", true, 100, 100, "100.0 \U0001F7E2"},
        {"above plan", "120.0", true, 120, 100, "120.0 \U0001F7E2"},
        {"90 % exactly", "90.0", true, 90, 100, "90.0 \U0001F7E1"},
        {"under 90 %", "89.9", true, 89.9, 100, "89.9 \U0001F534"},
        {"markers off", "90.0", false, 90, 100, "90.0"},
        {"no plan", "90.0", true, 90, std::nullopt, "90.0"},
        {"a plan of zero", "90.0", true, 90, 0, "90.0"},
        {"no actual", "", true, std::nullopt, 100, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(hf::withBand(c.text, c.markers, c.actual, c.plan), c.shown) << c.name;
}

TEST(HourlyReportFaces, TheHeaderRowsAndTheLoadTimes) {
    HourlyReport r = bare();
    // Crew, clerk and supervisor are still unset, and each leaves a dash in its place, so the four
    // rows keep their number and order whatever is known.
    EXPECT_EQ(hf::headerRows(r), (Rows{{"", "Date", "05/03/2026", true},
                                       {"", "Shift", "\u2014 \u00B7 MORNING", false},
                                       {"", "Controller", "\u2014 / \u2014", false},
                                       {"", "Hour", "10:00 - 11:00", true}}));
    r.crew = "B";
    r.clerk = "Thandi Mokoena";
    r.supervisor = "<b>Sipho</b>";  // a record text, kept as it is
    EXPECT_EQ(hf::headerRows(r)[1].value, "B \u00B7 MORNING");
    EXPECT_EQ(hf::headerRows(r)[2].value, "Thandi Mokoena / <b>Sipho</b>");

    // The first member is the hour and the second the exact time, if one was captured. With it the
    // text is 10:07; without it the hour is printed and marked, as in "09:00 (hour only)".
    const LoadTime exact{at(10), at(10, 7)};
    const LoadTime hourly{at(9), std::nullopt};
    EXPECT_EQ(hf::loadTimeText(exact), "10:07");
    EXPECT_EQ(hf::loadTimeText(hourly), "09:00 (hour only)");
    EXPECT_EQ(hf::loadTimeText(std::nullopt), "");
    EXPECT_TRUE(hf::hourOnly(hourly));
    EXPECT_FALSE(hf::hourOnly(exact));
    // No load time at all does not count as hour only, because there is no hour to mark.
    EXPECT_FALSE(hf::hourOnly(std::nullopt));
}

TEST(HourlyReportFaces, ADiggerCardOfEachStateInAPastAndARunningHour) {
    // The figures are made to agree: the trucks' 7 and 5 loads give the 12 in total, and the
    // shares 10.04 and 84.96 add up to 95 BCM. The shares also show rounding to one decimal, to
    // 10.0 and 85.0.
    HourlyDigger ex = loaded("EX01", 95, 100);
    ex.firstLoad = LoadTime{at(6), at(6, 12)};
    ex.material = "Coal / Interburden";
    ex.block = "B7";
    ex.trucks = {{"AD01", 7, {"EX02"}}, {"AD02", 5, {}}};
    ex.shares = {{KindBucket::coal, 1, 10.04, {"Coal"}}, {KindBucket::waste, 2, 84.96, {}}};
    HourlyDigger stood;
    stood.fleetNo = "EX03";
    stood.state = DiggerState::stood;
    // These zeros are a captured result. EX04 below sets neither loads nor volume, and the cards
    // must keep the two apart.
    stood.loads = 0;
    stood.bcm = 0;
    stood.stoodReason = "No trucks";
    HourlyDigger none;
    none.fleetNo = "EX04";
    none.state = DiggerState::noRecord;

    EXPECT_EQ(hf::diggerTag(ex), std::nullopt);
    EXPECT_EQ(hf::diggerTag(stood), std::optional<QString>("STOOD"));
    EXPECT_EQ(hf::diggerTag(none), std::optional<QString>("NO RECORD"));

    // No last load is set, yet its row stays with an empty value, so the rows do not move from
    // card to card.
    EXPECT_EQ(hf::diggerRowsAbove(ex), (Rows{{"", "First load", "06:12", true},
                                             {"", "Last load", "", false},
                                             {"", "Material", "Coal / Interburden", false},
                                             {"", "Block", "B7", false}}));
    EXPECT_EQ(hf::truckRows(ex), (Rows{{"", "AD01", "7", true}, {"", "AD02", "5", true}}));
    // Only AD01 names another digger, so AD02 adds no line.
    EXPECT_EQ(hf::alsoHauled(ex), QStringList{"AD01 also hauled for EX02 this hour"});
    // The kind rows carry a key made of the fleet number and the kind, which keeps them distinct
    // between cards. The waste share lists no materials, so its text ends after the volume. 95
    // against a plan of 100 falls in the yellow band.
    EXPECT_EQ(hf::diggerRowsBelow(bare(), ex, true),
              (Rows{{"", "Total loads", "12", true},
                    {"reports.hourly.kind.EX01.coal", "Coal", "1 load \u00B7 10.0 BCM \u00B7 Coal", true},
                    {"reports.hourly.kind.EX01.waste", "Waste", "2 loads \u00B7 85.0 BCM", true},
                    {"", "Actual rate/h", "95.0 \U0001F7E1", true},
                    {"", "Planned rate/h", "100.0", true}}));
    // The markers off: no glyph; the running hour: the part hour's actual.
    EXPECT_EQ(hf::diggerRowsBelow(bare(), ex, false)[3].value, "95.0");
    // While the hour runs, the actual and planned rate rows give way to a single row with the
    // volume so far. It has no glyph even with markers on, since a part hour is not judged against
    // a full hour's plan.
    const Rows part = hf::diggerRowsBelow(running(), ex, true);
    EXPECT_EQ(part.last(), (hf::FigureRow{"", "Actual", "95.0 BCM, 25 min into the hour", true}));
    EXPECT_EQ(part.size(), 4) << "no rate rows while the hour runs";

    EXPECT_EQ(hf::diggerRowsAbove(stood).last(), (hf::FigureRow{"", "Stood", "No trucks", false}));
    EXPECT_EQ(hf::diggerRowsAbove(none).last(),
              (hf::FigureRow{"", "Record", "Nobody captured this hour \u2014 not a digger that moved nothing", false}));
    EXPECT_TRUE(hf::truckRows(none).isEmpty());
    const Rows noneBelow = hf::diggerRowsBelow(bare(), none, true);
    // A count that was never captured comes back as an empty string, not as "0".
    EXPECT_EQ(noneBelow.first(), (hf::FigureRow{"", "Total loads", "", true})) << "a dash";
    EXPECT_EQ(noneBelow[1].value, "") << "no actual";
    EXPECT_EQ(hf::diggerRowsBelow(running(), none, true).last().value, "") << "a dash while running too";
}

TEST(HourlyReportFaces, TheTotalsWithKindsProgressiveLinesAndRollovers) {
    HourlyReport r = bare();
    r.diggers = {loaded("EX01", 95, 100)};
    // 1,234.5 against the plan of 1,200 is about 103 %, hence the green glyph. The coal and waste
    // shares below add up to this total.
    r.totalBcm = 1234.5;
    r.plannedBcm = 1200;
    r.shares = {{KindBucket::coal, 3, 234.5, {}}, {KindBucket::waste, 9, 1000, {}}};
    r.progressive = {{"Coal", 2000}, {"Overburden", 8000}};
    r.progressiveShares = {{KindBucket::coal, 20, 2000, {}}};  // one kind: no kind rows
    // DZ02 has both readings, so its hours are 402.5 - 400 = 2.5, and times 60 that gives 150.
    // DZ01 has no end reading, so it shows what is owed and adds nothing to the progressive
    // rollover of 150.0.
    r.rollovers = {{"DZ01", 812.4, std::nullopt, 55, std::nullopt}, {"DZ02", 400, 402.5, 60, "B2"}};
    EXPECT_EQ(hf::totalsRows(r, true),
              (Rows{{"", "Total BCM", "1,234.5 \U0001F7E2", true},
                    {"reports.hourly.total.coal", "Total coal BCM", "234.5", true},
                    {"reports.hourly.total.waste", "Total waste BCM", "1,000.0", true},
                    {"", "Progressive Coal", "2,000.0", true},
                    {"", "Progressive Overburden", "8,000.0", true},
                    {"reports.hourly.rollover.0", "Rollover DZ01", "from 812.4, end owed", true},
                    {"reports.hourly.rollover.1", "Rollover DZ02", "2.5 h \u00D7 60.0 = 150.0", true},
                    {"reports.hourly.rollover.total", "Progressive rollover", "150.0", true}}));
    // A running hour's total carries no glyph, markers on or not.
    HourlyReport part = r;
    // Only the flag is changed and the clock still stands past the hour, so it is the flag that
    // removes the glyph.
    part.running = true;
    EXPECT_EQ(hf::totalsRows(part, true).first().value, "1,234.5");
    EXPECT_EQ(hf::totalsRows(r, false).first().value, "1,234.5");
    // Two progressive kinds get their rows; no closed rollover, no total.
    r.progressiveShares = {{KindBucket::coal, 20, 2000, {}}, {KindBucket::rehandle, 5, 500, {}}};
    r.rollovers = {{"DZ01", 812.4, std::nullopt, 55, std::nullopt}};
    const Rows rows = hf::totalsRows(r, true);
    // The kind rows follow the total, its two kinds and the two progressive materials, which fill
    // positions 0 to 4.
    EXPECT_EQ(rows[5], (hf::FigureRow{"reports.hourly.progressive.coal", "Progressive total coal", "2,000.0", true}));
    EXPECT_EQ(rows[6],
              (hf::FigureRow{"reports.hourly.progressive.rehandle", "Progressive total rehandle", "500.0", true}));
    EXPECT_EQ(rows.last().key, "reports.hourly.rollover.0");
    // Without a total the row is still there, with an empty value and no glyph.
    EXPECT_EQ(hf::totalsRows(bare(), true).first(), (hf::FigureRow{"", "Total BCM", "", true}));
}

TEST(HourlyReportFaces, ADelaysEntryAndWhereItsSpanStands) {
    const HourlyReport r = bare();
    // A delay without a fleet number belongs to the whole pit. This one ended at 09:40, before the
    // reported hour began.
    const HourlyDelay pit{std::nullopt, DowntimeCategory::weather, "Lightning", at(9, 10), at(9, 40)};
    const HourlyDelay ex{"EX01", DowntimeCategory::engineering, "Hydraulic hose", at(10, 5), std::nullopt};
    // The first flag turns the glyph on and the second the machine name; the checks below switch
    // them off one at a time.
    const hf::DelayEntry whole = hf::delayEntry(pit, r, true, true);
    EXPECT_EQ(whole.machine, "The pit");
    EXPECT_FALSE(whole.glyph.isEmpty()) << "weather has a glyph";
    EXPECT_EQ(whole.description, "Lightning");
    // Compared with the shared text helper instead of a literal, so the entry cannot word a span
    // differently from it.
    EXPECT_EQ(whole.span, hourly_report_text::stopSpan(pit, hourly_report_text::stopsAsOf(r), r.hour, false));
    EXPECT_EQ(hf::delayEntry(pit, r, false, true).glyph, "") << "markers off";
    EXPECT_EQ(hf::delayEntry(ex, r, true, false).machine, "") << "without the machine column";
    EXPECT_EQ(hf::delayEntry(ex, r, true, true).machine, "EX01");
    // The open stop is measured to the end of the reported hour, not to the clock at 11:20: from
    // 10:05 to 11:00 is 55 minutes.
    EXPECT_EQ(hf::delayEntry(ex, r, true, true).span, "since 10:05 - 55m to 11:00, still down");
    // 520 is the smallest width at which the span still stands beside the entry.
    EXPECT_TRUE(hf::spanBeside(520));
    EXPECT_FALSE(hf::spanBeside(519));
}

}  // namespace
}  // namespace qrd
