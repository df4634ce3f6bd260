// The shift report's document compared as values: the whole document of
// one ended shift, then the frame, facts, sections, bullets and plots that
// change with the report, one small report per row.
#include "app/modules/reports/export/shift_report_document.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/fixed_tz.h"
#include "tests/app/modules/reports/export/report_document_print.h"
#include "tests/app/modules/reports/export/shift_report_sample.h"
#include "tests/app/modules/reports/shift_report_fixture.h"

namespace qrd {
namespace {

using namespace shift_report_document;
using namespace dash_test;
using shift_report_sample::sample;
using C = DowntimeCategory;

// Fills a table cell that has no value, such as the plan of a stream without one.
const QString kDash = QStringLiteral("\u2014");
// The minus sign U+2212, not the hyphen on the keyboard: expected text typed with "-" would not
// match.
const QString kMinus = QStringLiteral("\u2212");

class ShiftReportDocument : public ::testing::Test {
protected:
    // Clock texts are written in the computer's zone, so it is pinned for each test. Johannesburg
    // has no summer time, which keeps the expected hours fixed.
    test::FixedTz tz_{"Africa/Johannesburg"};
};

// A fact without a value is still a fact: its label is in the document and its value is nullopt.
// Leaving out the band means the fact carries no colour band.
DocFact fact(const QString& label, std::optional<QString> value, std::optional<PlanBand> band = std::nullopt) {
    return DocFact{.label = label, .value = std::move(value), .band = band};
}

// Gives the blocks between the first heading with this title and the next heading, whatever that
// one says; the headings are left out. An unknown title gives an empty list, so callers that index
// into the result need the section to exist.
QList<DocBlock> blocksUnder(const ReportDocument& doc, const QString& title) {
    QList<DocBlock> out;
    bool in = false;
    for (const DocBlock& b : doc.blocks) {
        if (const auto* h = std::get_if<DocHeading>(&b)) {
            // Stops at the heading after the section, so a second section with the same title
            // would not be added.
            if (in) break;
            in = h->text == title;
            continue;
        }
        if (in) out << b;
    }
    return out;
}

QStringList headings(const ReportDocument& doc) {
    QStringList out;
    for (const DocBlock& b : doc.blocks) {
        if (const auto* h = std::get_if<DocHeading>(&b)) out << h->text;
    }
    return out;
}

// Takes the first facts block of the document. The Diesel section has a facts block as well, so
// this relies on "At a glance" coming before it.
DocFacts glance(const ReportDocument& doc) {
    for (const DocBlock& b : doc.blocks) {
        if (const auto* f = std::get_if<DocFacts>(&b)) return *f;
    }
    return {};
}

// nullopt means that no fact has this label. A fact that is present but empty comes back as a
// DocFact with no value, and the tests tell the two apart.
std::optional<DocFact> factNamed(const ReportDocument& doc, const QString& label) {
    for (const DocFact& f : glance(doc).facts) {
        if (f.label == label) return f;
    }
    return std::nullopt;
}

QList<DocNote> notes(const ReportDocument& doc) {
    QList<DocNote> out;
    for (const DocBlock& b : doc.blocks) {
        if (const auto* n = std::get_if<DocNote>(&b)) out << *n;
    }
    return out;
}

// The spaces around the provenance are deliberate: the expected footer has it trimmed.
ReportDocument docOf(const ShiftReport& r, const QList<std::optional<QByteArray>>& pngs = {}) {
    return shiftReportDocument(r, pngs, QStringLiteral("  built from this device  "));
}

// ---- The whole document ----------------------------------------------------------------------------

TEST_F(ShiftReportDocument, TheWholeDocumentOfAnEndedShift) {
    const ShiftReport r = sample();
    const QList<DocPlot> plots = shiftReportPlots(r);
    ASSERT_EQ(plots.size(), 4);
    // Bands come from actual over target: 400 of 420 is about 95% and 380 of 420 about 90%, both
    // nearPlan. The table repeats the plotted numbers as text, each hour as a range.
    const DocPlot byHour{
        .caption = "BCM per hour against the plan (dashed); each column in its band",
        .kind = DocPlotKind::hourly,
        .categories = {"06", "07"},
        .series = {DocPlotSeries{"Actual", {400.0, 380.0}}, DocPlotSeries{"Plan", {420.0, 420.0}}},
        .bands = QList<std::optional<PlanBand>>{PlanBand::nearPlan, PlanBand::nearPlan},
        .unit = "BCM",
        .table = DocTable{.header = {"Hour", "BCM", "Plan", "Loads"},
                          .rows = {{"06:00\u201307:00", "400", "420", "40"}, {"07:00\u201308:00", "380", "420", "38"}}}};
    // Coal meets its plan and 2 burden reaches 3,250 of 4,000, about 81%, so it is behind. Fines
    // has no plan: its plan point and its band are nullopt, and its table cell is a dash.
    const DocPlot streams{.caption = "Each stream against its plan",
                          .kind = DocPlotKind::compare,
                          .categories = {"Coal", "Fines", "2 burden"},
                          .series = {DocPlotSeries{"Actual", {1000.0, 50.0, 3250.0}},
                                     DocPlotSeries{"Plan", {1000.0, std::nullopt, 4000.0}}},
                          .bands = QList<std::optional<PlanBand>>{PlanBand::onPlan, std::nullopt, PlanBand::behindPlan},
                          .unit = "BCM",
                          .table = DocTable{.header = {"Stream", "Plan", "Actual"},
                                            .rows = {{"Coal", "1,000", "1,000"}, {"Fines", kDash, "50"},
                                                     {"2 burden", "4,000", "3,250"}}}};
    // The two diggers add up to the 4,250 BCM of the whole shift. There is one series here, so the
    // plan shows through the bands alone.
    const DocPlot diggers{.caption = "BCM by digger, each in its band against its share of the plan",
                          .kind = DocPlotKind::bars,
                          .categories = {"EX01", "EX02"},
                          .series = {DocPlotSeries{"BCM", {3000.0, 1250.0}}},
                          .bands = QList<std::optional<PlanBand>>{PlanBand::onPlan, PlanBand::behindPlan},
                          .unit = "BCM",
                          .table = DocTable{.header = {"Digger", "BCM"}, .rows = {{"EX01", "3,000"}, {"EX02", "1,250"}}}};
    // A share plot has neither bands nor a plan series. Its 120 and 90 minutes make 210, the 3.5 h
    // given as downtime in the facts.
    const DocPlot causes{.caption = "Machine downtime by cause, in minutes",
                         .kind = DocPlotKind::share,
                         .categories = {"Blasting", "Engineering"},
                         .series = {DocPlotSeries{"Minutes", {120.0, 90.0}}},
                         .unit = "min",
                         .table = DocTable{.header = {"Cause", "Minutes"}, .rows = {{"Blasting", "120"}, {"Engineering", "90"}}}};
    EXPECT_EQ(plots[0], byHour);
    EXPECT_EQ(plots[1], streams);
    EXPECT_EQ(plots[2], diggers);
    EXPECT_EQ(plots[3], causes);

    // The headings are all of level 2; "At a glance" is the one that passes false and so gets no
    // bookmark.
    const auto h = [](const char* text, bool bookmark = true) { return DocHeading{.text = text, .level = 2, .bookmark = bookmark}; };
    ReportDocument expected{
        .title = "N1 \u2014 Shift Report",
        .subtitle = "Tue 02/06/2026 \u00B7 Day shift \u00B7 Crew B \u00B7 06:00\u201318:00 \u00B7 Not sent for approval",
        .blocks =
            {h("At a glance", false),
             DocBullets{{DocBullet{.text = "Behind plan: 4,250 BCM of 5,000 (85%), " + kMinus + "750 BCM."},
                         DocBullet{.text = "Most time lost to blasting: 2.0 h of 3.5 h \u2014 longest pit-wide, Blasting (2 h 00)."},
                         DocBullet{.text = "Best digger EX01 at 286 BCM/h; slowest EX02 at 125 BCM/h."},
                         DocBullet{.text = "Hand-over: 1 still down (EX02); 1 closing reading owed; 1 hour with no record."}}},
             DocFacts{{fact("Actual", "4,250 BCM", PlanBand::behindPlan), fact("Plan", "5,000 BCM"),
                       fact("Variance", kMinus + "750 BCM"), fact("Achievement", "85.0%"), fact("Coal", "1,000 BCM"),
                       fact("Waste", "3,250 BCM"), fact("Strip ratio", "3.25 : 1"), fact("Loads", "425"),
                       fact("BCM per hour", "2,125"), fact("Downtime", "3.5 h"), fact("Diesel issued", "1,200 L")}},
             h("Production by hour"), byHour,
             h("Streams against plan"), streams,
             DocTable{.header = {"Stream", "Plan", "Actual", "Variance", "%"},
                      .rows = {{"Coal", "1,000", "1,000", "\u20070", "100%"},
                               {"Fines", kDash, "50", kDash, kDash},
                               {"2 burden", "4,000", "3,250", kMinus + "750", "81%"},
                               {"Total", "5,000", "4,250", kMinus + "750", "85%"}},
                      .boldLast = true,
                      .widths = QList<double>{2.2, 1.0, 1.0, 1.0, 0.8}},
             h("Excavators"), diggers,
             DocTable{.header = {"Digger", "Material", "Loads", "BCM", "Hours", "BCM/h", "Trucks"},
                      .rows = {{"EX01", "Coal, 2 burden", "300", "3,000", "10.5", "286", "3"},
                               {"EX02", kDash, "125", "1,250", kDash, "125*", "1"}},
                      .widths = QList<double>{1.1, 1.8, 0.8, 1.0, 0.8, 0.8, 0.8}},
             DocNote{"* No meter hours at both ends: the rate is over the hours with a load instead."},
             h("Trucks"),
             DocTable{.header = {"Truck", "Class", "Loads", "BCM"},
                      .rows = {{"DT01", "ADT", "200", "2,000"}},
                      .widths = QList<double>{1.2, 1.0, 1.0, 1.0}},
             h("Downtime"), causes,
             DocBullets{{DocBullet{.lead = "Pit-wide", .text = "Blasting", .detail = "08:00 \u2013 10:00 \u00B7 2 h 00"},
                         DocBullet{.lead = "EX02", .text = "Engineering \u2014 Hydraulic hose",
                                   .detail = "16:30 \u2013 19:00 \u00B7 1 h 30"}}},
             DocNote{"At the site rate the stops cost about 350 BCM (engineering 150, operational 200)."},
             h("Machines"),
             DocTable{.header = {"Group", "Available", "Utilised", "Hours"},
                      .rows = {{"Excavators", "92.5%", "80.0%", "21.0"}, {"ADT", kDash, kDash, "8.0"}},
                      .widths = QList<double>{1.4, 1.0, 1.0, 1.0}},
             h("Diesel"),
             DocFacts{{fact("Issued", "1,200 L"), fact("Fills", "3"), fact("Machines fed", "2"), fact("Litres per BCM", "0.28")}},
             h("Hand-over"),
             DocBullets{{DocBullet{.lead = "EX02", .text = "Still down: Engineering \u2014 Hydraulic hose", .detail = "since 16:30"},
                         DocBullet{.lead = "Readings", .text = "Closing owed: DT01"},
                         DocBullet{.lead = "Readings", .text = "Opening owed: EX03, DT01"},
                         DocBullet{.lead = "Hours", .text = "No record for 09:00\u201310:00"}}}},
        .footer = "Produced 03/06/2026 09:05 \u00B7 built from this device",
        .baseName = "N1 shift 2026-06-02 day"};
    // Set after the initialiser because the head repeats the finished subtitle behind the site
    // code.
    expected.head = "N1 \u00B7 " + expected.subtitle;
    expected.stamp = "PROVISIONAL";
    expected.keywords = "N1 shift report 2026-06-02";
    EXPECT_SAME_DOCUMENT(docOf(r), expected);
}

// ---- The frame --------------------------------------------------------------------------------------

TEST_F(ShiftReportDocument, TheStampFollowsTheStatusAndTheClock) {
    // The approved row is running and still has no stamp, so approval wins over the clock. The two
    // ended shifts that await approval are provisional.
    const struct {
        ShiftStatus status;
        bool running;
        std::optional<QString> stamp;
    } cases[] = {
        {ShiftStatus::in_progress, true, "IN PROGRESS"}, {ShiftStatus::open, false, "PROVISIONAL"},
        {ShiftStatus::pending_approval, false, "PROVISIONAL"}, {ShiftStatus::approved, true, std::nullopt},
        {ShiftStatus::closed, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(enumName(c.status).toStdString() + (c.running ? " running" : " ended"));
        ShiftReport r = sample();
        r.shift.status = c.status;
        r.running = c.running;
        EXPECT_EQ(docOf(r).stamp, c.stamp);
    }
}

TEST_F(ShiftReportDocument, SubtitlesAndFileNames) {
    ShiftReport r = sample();
    // The slash, the colon and the outer spaces must not reach the file name, where they become
    // single spaces or go. The title keeps the code exactly as it was given.
    r.siteCode = " N1/South:Pit ";
    r.shift.shiftType = ShiftKind::night;
    // With no crew, the subtitle loses that part together with its separator.
    r.shift.crew.reset();
    // This window runs from 18:00 on the 2nd to 06:00 on the 3rd. The file name and the subtitle
    // both use the day on which it starts.
    r.window = nightShift(2);
    r.shift.status = ShiftStatus::approved;
    const ReportDocument doc = shiftReportDocument(r, {}, "  ");
    EXPECT_EQ(doc.baseName, "N1 South Pit shift 2026-06-02 night");
    EXPECT_EQ(doc.subtitle, "Tue 02/06/2026 \u00B7 Night shift \u00B7 18:00\u201306:00 \u00B7 Approved");
    // With false as the second argument the subtitle ends before the approval status.
    EXPECT_EQ(shiftSubtitle(r, false), "Tue 02/06/2026 \u00B7 Night shift \u00B7 18:00\u201306:00");
    EXPECT_EQ(doc.footer, "Produced 03/06/2026 09:05") << "a blank provenance adds nothing";
    EXPECT_EQ(doc.title, " N1/South:Pit  \u2014 Shift Report");
}

// ---- At a glance -----------------------------------------------------------------------------------

TEST_F(ShiftReportDocument, WithoutAPlanTheFactsCaptionsAndBandsAreEmpty) {
    ShiftReport r = sample();
    // Plans are held in five places: two totals, the streams, the diggers' shares and the hourly
    // targets. A plan left in one of them would bring back a band, a caption or a series.
    r.planBcm.reset();
    r.shiftPlanBcm.reset();
    for (ShiftStream& s : r.streams) s.planBcm.reset();
    for (ShiftDigger& d : r.diggers) d.planShare.reset();
    for (ShiftHour& h : r.hours) h.target.reset();
    const ReportDocument doc = docOf(r);
    EXPECT_EQ(factNamed(doc, "Actual"), fact("Actual", "4,250 BCM"));
    // Without a plan these three facts keep their labels and have no value; they are not dropped.
    EXPECT_EQ(factNamed(doc, "Plan"), fact("Plan", std::nullopt));
    EXPECT_EQ(factNamed(doc, "Variance"), fact("Variance", std::nullopt));
    EXPECT_EQ(factNamed(doc, "Achievement"), fact("Achievement", std::nullopt));
    const QList<DocPlot> plots = shiftReportPlots(r);
    EXPECT_EQ(plots[0].caption, "BCM per hour");
    EXPECT_EQ(plots[0].series.size(), 1) << "no hour has a target: no plan series";
    EXPECT_EQ(plots[2].caption, "BCM by digger");
    // A plot may have no band list at all or a list of empty entries; both pass, since a missing
    // list is read as an empty one.
    for (const DocPlot& p : plots) {
        for (const auto& band : p.bands.value_or(QList<std::optional<PlanBand>>{})) EXPECT_EQ(band, std::nullopt);
    }
    const QList<DocBlock> streams = blocksUnder(doc, "Streams against plan");
    ASSERT_EQ(streams.size(), 2);
    // The Total row keeps the actual figure and shows dashes for the plan, the variance and the
    // percentage.
    EXPECT_EQ(std::get<DocTable>(streams[1]).rows.last(), (QStringList{"Total", kDash, "4,250", kDash, kDash}));
}

TEST_F(ShiftReportDocument, RunningFactsAreToNowAndDiggersCarryNoBand) {
    ShiftReport r = sample();
    r.running = true;
    const ReportDocument doc = docOf(r);
    // On a running shift the labels change, so a lookup under the plain "Actual" has to find
    // nothing.
    EXPECT_TRUE(factNamed(doc, "Actual to now").has_value());
    EXPECT_TRUE(factNamed(doc, "Plan to now").has_value());
    EXPECT_FALSE(factNamed(doc, "Actual").has_value());
    // Index 2 is the digger plot. Its band list is present with one empty entry for each digger,
    // which is not the same as having no list.
    EXPECT_EQ(shiftReportPlots(r)[2].bands, (QList<std::optional<PlanBand>>{std::nullopt, std::nullopt}));
}

TEST_F(ShiftReportDocument, TheNothingCapturedNoteOnlyWithNoLoadsAndNoBcm) {
    const struct {
        qint64 loads;
        double bcm;
        bool note;
    } cases[] = {{0, 0, true}, {0, 5, false}, {3, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.loads << " loads, " << c.bcm << " BCM");
        ShiftReport r = sample();
        r.loads = c.loads;
        r.actualBcm = c.bcm;
        const ReportDocument doc = docOf(r);
        ASSERT_GT(doc.blocks.size(), 4);
        // Blocks 0 to 2 are the heading, the verdict bullets and the facts, so the note can only
        // be in place 3. Without it the next section starts there and get_if gives null.
        const auto* note = std::get_if<DocNote>(&doc.blocks[3]);
        EXPECT_EQ(note != nullptr, c.note) << "right after the facts";
        if (note) {
            EXPECT_EQ(note->text, "Nothing was captured on this shift.");
        }
    }
}

TEST_F(ShiftReportDocument, StripRatioAndRehandle) {
    const struct {
        double coal, waste, rehandle;
        std::optional<QString> ratio;
        bool rehandleShown;
    } cases[] = {{0, 3250, 0, std::nullopt, false}, {1000, 3250, 0, "3.25 : 1", false}, {3, 1, 12.4, "0.33 : 1", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.waste << " over " << c.coal);
        ShiftReport r = sample();
        r.coalBcm = c.coal;
        r.wasteBcm = c.waste;
        r.rehandleBcm = c.rehandle;
        const ReportDocument doc = docOf(r);
        EXPECT_EQ(factNamed(doc, "Strip ratio"), fact("Strip ratio", c.ratio));
        EXPECT_EQ(factNamed(doc, "Rehandle").has_value(), c.rehandleShown);
        if (c.rehandleShown) {
            EXPECT_EQ(factNamed(doc, "Rehandle")->value, "12 BCM");
        }
    }
}

// ---- Sections -------------------------------------------------------------------------------------

TEST_F(ShiftReportDocument, SectionsComeAndGoWithWhatTheShiftHas) {
    // Each row edits a fresh sample and names the headings that should remain, in document order.
    // Downtime and Hand-over stay in the row that clears the trucks, fleet lines and diesel. Fuel
    // that was delivered but not issued is enough to keep the Diesel section.
    const struct {
        const char* name;
        std::function<void(ShiftReport&)> change;
        QStringList headings;
    } cases[] = {
        {"everything", [](ShiftReport&) {},
         {"At a glance", "Production by hour", "Streams against plan", "Excavators", "Trucks", "Downtime", "Machines",
          "Diesel", "Hand-over"}},
        {"no trucks, fleet lines or diesel",
         [](ShiftReport& r) {
             r.trucks.clear();
             r.fleetLines.clear();
             r.diesel = {};
         },
         {"At a glance", "Production by hour", "Streams against plan", "Excavators", "Downtime", "Hand-over"}},
        {"diesel that was only delivered", [](ShiftReport& r) { r.diesel = DieselTotals{.deliveredL = 5000}; },
         {"At a glance", "Production by hour", "Streams against plan", "Excavators", "Trucks", "Downtime", "Machines",
          "Diesel", "Hand-over"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShiftReport r = sample();
        c.change(r);
        const ReportDocument doc = docOf(r);
        EXPECT_EQ(headings(doc), c.headings);
        // The fact at the top and the section further down must appear and vanish together.
        EXPECT_EQ(factNamed(doc, "Diesel issued").has_value(), c.headings.contains("Diesel"));
    }
}

TEST_F(ShiftReportDocument, TheDowntimeSection) {
    ShiftReport r = sample();
    // The steps of this test build on each other: the causes go first, then the losses, then the
    // stops. Without causes the plot is gone, and the bullets and the loss note are the two blocks
    // left.
    r.minutesByCause.clear();  // only pit-wide stops, say
    QList<DocBlock> blocks = blocksUnder(docOf(r), "Downtime");
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_TRUE(std::holds_alternative<DocBullets>(blocks[0])) << "the stops without the share plot";

    // Both losses are set to zero here, which takes away the note and leaves the bullets.
    r.engineeringLossBcm = 0;
    r.operationalLossBcm = 0;
    EXPECT_EQ(blocksUnder(docOf(r), "Downtime").size(), 1) << "no loss, no note";

    // With the stops gone as well, the section does not disappear: its heading stays, with a
    // single note under it.
    r.stops.clear();
    r.stillDown.clear();
    blocks = blocksUnder(docOf(r), "Downtime");
    ASSERT_EQ(blocks.size(), 1);
    EXPECT_EQ(std::get<DocNote>(blocks[0]).text, "No downtime was captured on this shift.");
}

TEST_F(ShiftReportDocument, StopBulletsOpenAndBlank) {
    ShiftReport r = sample();
    // The description is a lone tab, which counts as blank, so the bullet shows the category
    // without a dash and further words. The stop has no end time, so the text says "still down" in
    // its place, and 65 minutes read as "1 h 05".
    const ShiftStop open{.machine = "EX01", .category = C::weather, .description = "\t", .stoppedAt = L(2, 6, 10),
                         .minutes = 65, .open = true};
    r.stops = {open};
    r.stillDown = {open};
    // The owed readings are cleared so that the hand-over holds just the stop and the missing
    // hours.
    r.openingsOwed.clear();
    r.closingsOwed.clear();
    // Two hours that do not touch, listed as two ranges in one bullet.
    r.missingHours = {L(2, 9), L(2, 12)};
    const ReportDocument doc = docOf(r);
    // Index 1 because the causes of the sample are still there, so the share plot comes first.
    EXPECT_EQ(std::get<DocBullets>(blocksUnder(doc, "Downtime")[1]),
              (DocBullets{{DocBullet{.lead = "EX01", .text = "Weather", .detail = "06:10 \u2013 still down \u00B7 1 h 05"}}}));
    EXPECT_EQ(std::get<DocBullets>(blocksUnder(doc, "Hand-over")[0]),
              (DocBullets{{DocBullet{.lead = "EX01", .text = "Still down: Weather", .detail = "since 06:10"},
                           DocBullet{.lead = "Hours", .text = "No record for 09:00\u201310:00, 12:00\u201313:00"}}}));
}

TEST_F(ShiftReportDocument, EmptyVerdictAndHandOverAreEmptyBulletBlocks) {
    ShiftReport r = sample();
    r.stillDown.clear();
    r.closingsOwed.clear();
    r.openingsOwed.clear();
    r.missingHours.clear();
    const ReportDocument doc = docOf(r);
    // An empty hand-over keeps its heading and one bullet block with no items, so there is a block
    // at index 0 to read.
    EXPECT_EQ(std::get<DocBullets>(blocksUnder(doc, "Hand-over")[0]), DocBullets{});
    EXPECT_EQ(blocksUnder(doc, "Hand-over").size(), 1);
    // A report's verdict always has its plan sentence; the block itself is
    // built from whatever the list holds, one plain bullet a sentence.
    EXPECT_EQ(std::get<DocBullets>(doc.blocks[1]).items.size(), r.verdict().size());
    for (const DocBullet& b : std::get<DocBullets>(doc.blocks[1]).items) {
        EXPECT_EQ(b.lead, std::nullopt);
        EXPECT_EQ(b.detail, std::nullopt);
    }
}

TEST_F(ShiftReportDocument, TheFootnoteOnceAndOnlyForRatesOverLoadedHours) {
    const struct {
        const char* name;
        QList<bool> byMeter;
        int footnotes;
    } cases[] = {{"all by meter", {true, true}, 0}, {"one by loaded hours", {true, false}, 1}, {"both", {false, false}, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShiftReport r = sample();
        // The flags are matched to the diggers by position, so each row needs one flag for each
        // digger of the sample.
        for (int i = 0; i < r.diggers.size(); ++i) r.diggers[i].rateByMeter = c.byMeter[i];
        int n = 0;
        // Counts notes by how they begin, since the document has other notes, such as the one on
        // what the stops cost.
        for (const DocNote& note : notes(docOf(r))) n += note.text.startsWith("* No meter hours") ? 1 : 0;
        EXPECT_EQ(n, c.footnotes);
    }
    // The flag alone must not bring the footnote: with no rate in the table there is no star for
    // it to explain.
    ShiftReport unrated = sample();
    for (ShiftDigger& d : unrated.diggers) {
        d.rate.reset();
        d.rateByMeter = false;
    }
    for (const DocNote& note : notes(docOf(unrated))) EXPECT_FALSE(note.text.startsWith("*")) << "no rate, no footnote";
}

// ---- Plot pictures --------------------------------------------------------------------------------

TEST_F(ShiftReportDocument, CapturedPicturesGoToTheirPlots) {
    const ShiftReport r = sample();
    const QByteArray a("first"), c("third");
    // Pictures are matched to plots by position: hours, streams, diggers, causes. An empty entry
    // keeps its place, so the third picture goes to the diggers and not to the streams.
    const ReportDocument doc = docOf(r, {a, std::nullopt, c});
    QList<std::optional<QByteArray>> pictures;
    for (const DocBlock& b : doc.blocks) {
        if (const auto* p = std::get_if<DocPlot>(&b)) pictures << p->png;
    }
    EXPECT_EQ(pictures, (QList<std::optional<QByteArray>>{a, std::nullopt, c, std::nullopt}));

    // A list shorter than the plots is allowed; the plots past its end have no picture.
    const ReportDocument two = docOf(r, {a, QByteArray("second")});
    pictures.clear();
    for (const DocBlock& b : two.blocks) {
        if (const auto* p = std::get_if<DocPlot>(&b)) pictures << p->png;
    }
    EXPECT_EQ(pictures, (QList<std::optional<QByteArray>>{a, QByteArray("second"), std::nullopt, std::nullopt}));
}

// The document of a report asked for again is the one built before; a
// change of any input (a stop's words, the pictures, the provenance, the
// computer's zone) is seen at once, and going back gives the first again.
TEST_F(ShiftReportDocument, AskedAgainItIsTheSameAndAnyChangedInputIsSeen) {
    const ShiftReport r = sample();
    const ReportDocument first = docOf(r);
    // Two calls with equal input must give equal documents, which also means that nothing in the
    // document may depend on the moment of the call.
    EXPECT_EQ(docOf(r), first);

    ShiftReport renamed = r;
    // The second stop is the one on EX02. Its new words must show in the renamed report, and must
    // not leak into the document of the unchanged one built right after it.
    renamed.stops[1].description = QStringLiteral("Burst hose on the boom");
    const QString renamedText = doc_print::documentText(docOf(renamed));
    EXPECT_TRUE(renamedText.contains("Burst hose on the boom")) << renamedText.toStdString();
    EXPECT_FALSE(doc_print::documentText(docOf(r)).contains("Burst hose on the boom"));
    EXPECT_EQ(docOf(r), first);

    // The report is the same here and only the picture list differs, so the result must depend on
    // the pictures too.
    const ReportDocument pictured = docOf(r, {QByteArray("first")});
    EXPECT_NE(pictured, first);
    EXPECT_EQ(std::get<DocPlot>(blocksUnder(pictured, "Production by hour")[0]).png, QByteArray("first"));
    EXPECT_EQ(shiftReportDocument(r, {}, QStringLiteral("from the server")).footer.endsWith("from the server"), true);
    EXPECT_EQ(docOf(r), first);

    {
        // Replaces the fixture's zone until the end of this block. The report itself does not
        // change, yet the footer must, because it prints a clock time and Johannesburg is two
        // hours ahead of UTC.
        test::FixedTz utc("UTC");
        const ReportDocument inUtc = docOf(r);
        EXPECT_NE(inUtc.footer, first.footer) << inUtc.footer.toStdString();
    }
    // The first zone is back by now, so the first document must come back with it.
    EXPECT_EQ(docOf(r), first);
}

// ---- From the board to the document -----------------------------------------------------------------

TEST_F(ShiftReportDocument, AShiftReadThroughTheBoard) {
    // The report is read at 10:30, inside a shift that runs from 06:00 to 18:00, hence the stamp
    // and the "to now" facts.
    shift_test::ShiftCase shift(L(2, 10, 30));
    // These 12 loads come out as 120 BCM, so 10 a load, and they are the only record that covers
    // an hour, the one from 07:00.
    shift.haul(L(2, 7), "EX01", "DT01", 12);
    // A stop of part of an hour does not excuse the hour.
    shift.source.in.stops = {stop("a", std::nullopt, C::weather, L(2, 8), L(2, 8, 40))};
    const ShiftReport r = shift.report();
    const ReportDocument doc = docOf(r);
    EXPECT_EQ(doc.stamp, "IN PROGRESS");
    EXPECT_EQ(doc.subtitle, "Tue 02/06/2026 \u00B7 Day shift \u00B7 Crew B \u00B7 06:00\u201318:00 \u00B7 In progress");
    EXPECT_EQ(factNamed(doc, "Actual to now"), fact("Actual to now", "120 BCM"));
    EXPECT_EQ(std::get<DocBullets>(blocksUnder(doc, "Downtime")[1]),
              (DocBullets{{DocBullet{.lead = "Pit-wide", .text = "Weather", .detail = "08:00 \u2013 08:40 \u00B7 40 min"}}}));
    // The hour from 07:00 has loads and the one from 10:00 is not over yet, so three hours are
    // left. The two that touch, 08:00 and 09:00, are still written as separate ranges.
    EXPECT_EQ(std::get<DocBullets>(blocksUnder(doc, "Hand-over")[0]).items.last(),
              (DocBullet{.lead = "Hours", .text = "No record for 06:00\u201307:00, 08:00\u201309:00, 09:00\u201310:00"}))
        << doc_print::documentText(doc).toStdString();
}

}  // namespace
}  // namespace qrd

namespace qrd {
namespace {

// Clock times across the change to summer time read as the clock on the
// wall showed them.
TEST(ShiftReportDocumentClock, TimesAcrossAZoneChange) {
    // Must be in place before the times below are made, since they are turned into local time at
    // once. This is a plain TEST because the fixture would pin Johannesburg.
    test::FixedTz london{"Europe/London"};  // 2026-03-29 01:00 UTC: 01:00 GMT becomes 02:00 BST
    ShiftReport r = shift_report_sample::sample();
    // Times are given in UTC, which has no gap or repeat, and are then turned into London time.
    const auto utc = [](int h, int m) { return Instant::utc(2026, 3, 29, h, m).toLocal(); };
    // Lies wholly before the change, when London and UTC show the same time: 00:30 to 00:59.
    const ShiftStop before{.machine = "EX01", .category = DowntimeCategory::weather, .stoppedAt = utc(0, 30),
                           .resumedAt = utc(0, 59), .minutes = 29};
    // Starts at the very moment of the change, so 01:00 and 01:45 UTC read as 02:00 and 02:45. The
    // stop is marked open but has an end time, and the expected bullet prints that time and not
    // "still down".
    const ShiftStop after{.machine = "EX02", .category = DowntimeCategory::weather, .stoppedAt = utc(1, 0),
                          .resumedAt = utc(1, 45), .minutes = 45, .open = true};
    r.stops = {before, after};
    r.stillDown = {after};
    r.openingsOwed.clear();
    r.closingsOwed.clear();
    // The first hour begins at 00:00 and ends one real hour later, when the clock already shows
    // 02:00, so it reads 00:00 to 02:00. Adding one to the hour on the clock would give 01:00, a
    // time London skipped that night.
    r.missingHours = {utc(0, 0), utc(1, 0)};
    const ReportDocument doc = shiftReportDocument(r, {}, {});
    EXPECT_EQ(std::get<DocBullets>(blocksUnder(doc, "Downtime")[1]),
              (DocBullets{{DocBullet{.lead = "EX01", .text = "Weather", .detail = "00:30 \u2013 00:59 \u00B7 29 min"},
                           DocBullet{.lead = "EX02", .text = "Weather", .detail = "02:00 \u2013 02:45 \u00B7 45 min"}}}));
    EXPECT_EQ(std::get<DocBullets>(blocksUnder(doc, "Hand-over")[0]),
              (DocBullets{{DocBullet{.lead = "EX02", .text = "Still down: Weather", .detail = "since 02:00"},
                           DocBullet{.lead = "Hours", .text = "No record for 00:00\u201302:00, 02:00\u201303:00"}}}));
}

}  // namespace
}  // namespace qrd
