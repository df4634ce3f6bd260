/*
 * Checks how an hourly report is turned into a block list that a writer can print, together with
 * the export file name and the small number, date and time formats behind it. The document tests
 * take a fresh report from report_samples, change a few fields, call hourlyReportDocument and
 * compare the result. Two tests compare the complete document with sampleDocument(), so that
 * function has to stay in step with the sample report. The others pull single facts or blocks out
 * with rateFacts, factNamed or a local loop. Expected facts are compared whole, so an unwanted
 * band fails a test as surely as a wrong figure.
 */
#include "app/modules/reports/export/report_document.h"

#include <gtest/gtest.h>

#include "support/fixed_tz.h"
#include "tests/app/modules/reports/export/report_document_print.h"
#include "tests/app/modules/reports/export/report_samples.h"

namespace qrd {
namespace {

using namespace report_document;
using report_samples::at;

// Text printed for a figure that is missing. It is not the same as a fact without a value: in the
// expected documents "Last load" holds no value at all, while "Total loads" and "Actual rate/h" of
// a digger without a record hold this dash as their text.
const QString kDash = QStringLiteral("\u2014");

// Builds an expected fact. The value stays optional so that a test can tell an absent value from a
// printed dash, and leaving out the band states that the fact must carry none, because facts are
// compared with all their fields.
DocFact fact(const QString& label, std::optional<QString> value, std::optional<PlanBand> band = std::nullopt) {
    return DocFact{.label = label, .value = std::move(value), .band = band};
}

// ---- file names ----

struct NameCase {
    const char* name;
    QString text;
    QString expected;
};

// A run of forbidden characters, controls and white space becomes one space, however it is mixed,
// and the ends are trimmed. In "A / B" three characters fold into one, giving "A B"; a text made
// of nothing else ends up empty.
TEST(SafeFileName, ReplacesForbiddenCharactersAndFoldsWhiteSpace) {
    // The control characters are joined on as QChar values, so the NUL is part of the text and
    // does not end it. In the last case U+0085 turns into a space because Unicode counts it as
    // white space, while U+007F does not count and stays.
    const NameCase cases[] = {
        {"slash and colon", "N1/South:Pit", "N1 South Pit"},
        {"every forbidden character", "a\\b/c:d*e?f\"g<h>i|j", "a b c d e f g h i j"},
        {"control characters", QStringLiteral("a") + QChar(0x01) + "b" + QChar(0x1F) + "c" + QChar(0) + "d",
         "a b c d"},
        {"tab and line feed", "Shift\treport\r\nN1", "Shift report N1"},
        {"slash with spaces round it", "A / B", "A B"},
        {"forbidden characters and spaces only", " /:*?\"<>| \t\\ ", ""},
        {"no-break and ideographic spaces are white space",
         QStringLiteral("N1\u00A0hourly\u3000report\u2003x"), "N1 hourly report x"},
        {"leading and trailing white space", QStringLiteral("\u2002 N1 hourly \u00A0"), "N1 hourly"},
        {"em dash, middle dot, dots and letters outside ASCII stay",
         QStringLiteral("N1 \u2014 Ntabankulu \u00B7 Grube Süd.v2 — Ёлка-шахта"),
         QStringLiteral("N1 \u2014 Ntabankulu \u00B7 Grube Süd.v2 — Ёлка-шахта")},
        {"DEL and characters above the control range stay", QStringLiteral("a\u007Fb\u0085c"),
         QStringLiteral("a\u007Fb c")},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(safeFileName(c.text), c.expected) << c.name;
    }
}

// The name is put together from the site, the date field and the hour field, each read on its own.
TEST(ExportBaseName, SiteDateAndHourAsHeld) {
    // The fields of the instants are written as held: a local value under a
    // far zone and a UTC value give their own clock, not a converted one.
    test::FixedTz tz("Pacific/Auckland");
    struct Case {
        const char* name;
        QString site;
        Instant date;
        Instant hour;
        QString expected;
    };
    // The cases are built after the zone is fixed, so the local instants are made under it. In the
    // second one the date and the hour lie on different days, and the name takes the day from the
    // date and 00h30 from the hour. The site with a slash and a trailing blank must not leave two
    // spaces before "hourly".
    const Case cases[] = {
        {"the documented example", "N1", Instant::utc(2026, 3, 3), Instant::utc(2026, 3, 3, 7), "N1 hourly 2026-03-03 07h00"},
        {"local instants", "N1", Instant::local(2026, 12, 31), Instant::local(2027, 1, 1, 0, 30),
         "N1 hourly 2026-12-31 00h30"},
        {"a year below 1000 is zero-padded", "N1", Instant::utc(987, 6, 9), Instant::utc(987, 6, 9, 23, 5),
         "N1 hourly 0987-06-09 23h05"},
        {"a site code with a slash", "N/1 ", Instant::utc(2026, 3, 3), Instant::utc(2026, 3, 3, 7), "N 1 hourly 2026-03-03 07h00"},
    };
    for (const Case& c : cases) {
        // Only three fields are set; the rest of the report stays at its defaults, so the name
        // must not depend on it.
        HourlyReport report;
        report.site = c.site;
        report.date = c.date;
        report.hour = c.hour;
        EXPECT_EQ(exportBaseName(report), c.expected) << c.name;
    }
}

// ---- the model ----

TEST(DocPlotWithPng, KeepsEveryFieldAndSetsThePicture) {
    // The plot below fills its fields with values that differ from an empty plot, including a
    // missing point in a series and a missing band in the list. A field that withPng forgot to
    // copy would then show up in the comparison.
    const DocTable table{.header = {"Hour", "BCM"}, .rows = {{"06:00", "12"}}, .widths = QList<double>{1, 1}};
    const DocPlot banded{.caption = "BCM by hour",
                         .kind = DocPlotKind::compare,
                         .categories = {"06:00", "07:00"},
                         .series = {DocPlotSeries{.name = "Actual", .values = {12, std::nullopt}},
                                    DocPlotSeries{.name = "Plan", .values = {10, 10}}},
                         .bands = QList<std::optional<PlanBand>>{PlanBand::onPlan, std::nullopt},
                         .unit = "BCM",
                         .table = table};
    // No band list at all is a different state from a list that holds an empty entry, and the copy
    // has to preserve both.
    DocPlot unbanded = banded;
    unbanded.bands.reset();
    const QByteArray picture("\x89PNG picture bytes", 18);

    for (const DocPlot& plot : {banded, unbanded}) {
        const DocPlot withPicture = plot.withPng(picture);
        ASSERT_TRUE(withPicture.png);
        EXPECT_EQ(*withPicture.png, picture);
        // Taking the picture off again and comparing with the source checks the remaining fields
        // in one step, without naming them. It covers a new field too, as long as the equality of
        // DocPlot compares it.
        DocPlot withoutPicture = withPicture;
        withoutPicture.png.reset();
        EXPECT_EQ(withoutPicture, plot) << "every other field is kept";
        EXPECT_EQ(withPicture.bands.has_value(), plot.bands.has_value());
        EXPECT_FALSE(plot.png) << "the plot itself is not changed";
        // A second picture replaces the first.
        EXPECT_EQ(*withPicture.withPng("other").png, QByteArray("other"));
    }
}

// ---- the hourly document's formats ----

TEST(HourlyDocumentFormats, NumbersCountsDatesAndLoadTimes) {
    using namespace report_document::detail;
    // The value is optional because a missing number has its own printed form.
    struct NumCase {
        std::optional<double> value;
        QString expected;
    };
    // Halves round away from zero on both sides: 1234.5 gives 1235, -0.5 gives -1 and 2.5 gives 3,
    // where rounding to even would give 2. Ten million is written out in digits, without an
    // exponent or group separators.
    for (const NumCase& c : std::initializer_list<NumCase>{{1234.5, "1235"}, {-0.5, "-1"}, {0.49, "0"}, {-1234.5, "-1235"},
                                                           {2.5, "3"}, {1e7, "10000000"}, {std::nullopt, kDash}}) {
        // The -999 appears only in the failure message, to mark the case without a value.
        EXPECT_EQ(_num(c.value), c.expected) << (c.value ? *c.value : -999);
    }
    EXPECT_EQ(_count(0), "0");
    EXPECT_EQ(_count(-3), "-3");
    EXPECT_EQ(_count(std::nullopt), kDash);

    // Under this zone a conversion would change the day: 23:59 UTC is already the next day there,
    // and 00:01 local is still the day before in UTC. Both must print the 3rd, as held.
    test::FixedTz tz("Pacific/Auckland");
    EXPECT_EQ(_date(Instant::utc(2026, 3, 3, 23, 59)), "03/03/2026");
    EXPECT_EQ(_date(Instant::local(2026, 3, 3, 0, 1)), "03/03/2026");
    // Day comes before month, and the year is padded to four digits.
    EXPECT_EQ(_date(Instant::utc(999, 1, 2)), "02/01/0999");
    EXPECT_EQ(_hm(Instant::utc(2026, 3, 3, 7, 5)), "07:05");
    EXPECT_EQ(_hm(Instant::local(2026, 3, 3, 23, 59)), "23:59");

    // Unlike _num and _count, an absent load time stays absent and does not become a dash. With an
    // exact time that time is printed; with just the hour, the hour is printed and marked, so that
    // 07:00 is not read as a measured time.
    EXPECT_EQ(_loadTime(std::nullopt), std::nullopt);
    EXPECT_EQ(_loadTime(LoadTime{.hour = at(7), .at = at(7, 42)}), "07:42");
    EXPECT_EQ(_loadTime(LoadTime{.hour = at(7)}), "07:00 (hour only)");
}

// ---- the hourly document ----

// The whole document of the sample report, block for block.
ReportDocument sampleDocument() {
    // The same stop is listed under its digger and again in the shift's list, and both must read
    // alike: 10:10 to 10:25 is 15 minutes.
    const QString hose = "10:10 - 10:25 - 15m";
    // This stop is still open, so it is timed to the end of the reported hour: 09:40 to 11:00 is
    // 1h 20m. The production time in the footer, 11:20, plays no part in it.
    const QString lightning = "since 09:40 - 1h 20m to 11:00, still down";
    // Each digger gives a level 2 heading, its facts, its loads, its rate and a level 3 heading
    // with its stops, in that order; the stops block is kept even when it is empty. EX02 loaded
    // nothing and is banded as behind plan, whereas EX03 has no record and so shows a dash without
    // a band. The 95 of EX01 is near its plan of 100, while the pit's 95 is behind, because the
    // total is set against the pit's own plan. Only the closed rollover counts in the progressive
    // line.
    return ReportDocument{
        .title = "N1 \u2014 Hourly Report",
        .subtitle = "05/03/2026 \u00B7 B \u00B7 MORNING \u00B7 10:00 - 11:00",
        .blocks =
            {
                DocFacts{{fact("Date", "05/03/2026"), fact("Shift", "B \u00B7 MORNING"),
                          fact("Controller", "Thandi Mokoena / Sipho Dlamini"), fact("Hour", "10:00 - 11:00")}},
                // EX01 loaded
                DocHeading{.text = "EX01", .level = 2},
                DocFacts{{fact("First load", "06:12"), fact("Last load", std::nullopt),
                          fact("Material", "Coal / Overburden"), fact("Block", "B4")}},
                DocTable{.header = {"Truck", "Loads"},
                         .rows = {{"AD01", "3"}, {"AD02", "2"}, {"Total loads", "5"}},
                         .boldLast = true},
                DocNote{"AD01 also hauled for EX02 this hour"},
                DocFacts{{fact("Coal", "3 loads = 58 BCM (Coal)"), fact("Waste", "2 loads = 37 BCM (Overburden / Topsoil)")}},
                DocFacts{{fact("Actual rate/h", "95", PlanBand::nearPlan), fact("Planned rate/h", "100")}},
                DocHeading{.text = "Delays per excavator", .level = 3},
                DocBullets{{DocBullet{.text = "Hydraulic hose burst", .detail = hose}}},
                // EX02 stood
                DocHeading{.text = "EX02", .level = 2},
                DocFacts{{fact("First load", "07:00 (hour only)"), fact("Last load", std::nullopt),
                          fact("Material", std::nullopt), fact("Block", std::nullopt), fact("Stood", "No trucks")}},
                DocFacts{{fact("Total loads", "0")}},
                DocFacts{{fact("Actual rate/h", "0", PlanBand::behindPlan), fact("Planned rate/h", "100")}},
                DocHeading{.text = "Delays per excavator", .level = 3},
                DocBullets{},
                // EX03 without a record
                DocHeading{.text = "EX03", .level = 2},
                DocFacts{{fact("First load", std::nullopt), fact("Last load", std::nullopt), fact("Material", std::nullopt),
                          fact("Block", std::nullopt),
                          fact("Record", "Nobody captured this hour \u2014 not a digger that moved nothing")}},
                DocFacts{{fact("Total loads", kDash)}},
                DocFacts{{fact("Actual rate/h", kDash), fact("Planned rate/h", "100")}},
                DocHeading{.text = "Delays per excavator", .level = 3},
                DocBullets{},
                // the pit
                DocHeading{.text = "Totals", .level = 2},
                DocFacts{{fact("TOTAL BCM", "95", PlanBand::behindPlan), fact("TOTAL COAL BCM", "58"),
                          fact("TOTAL WASTE BCM", "37"), fact("Progressive Coal", "413"),
                          fact("Progressive Overburden", "380"), fact("Progressive total coal", "413"),
                          fact("Progressive total waste", "380"), fact("Rollover DZ01", "from 1234.5, end owed"),
                          fact("Rollover DZ02", "10.5 h x 80 = 840"), fact("Progressive rollover", "840")}},
                DocHeading{.text = "Daily day works / delays / breakdowns", .level = 2},
                DocNote{"This shift, to the end of the reported hour."},
                DocBullets{{DocBullet{.lead = "EX01", .text = "Hydraulic hose burst", .detail = hose},
                            DocBullet{.lead = "The pit", .text = "Lightning", .detail = lightning}}},
                DocNote{"A stop that has ended is timed end to end; one still down is timed to the end of the "
                        "reported hour. Availability counts only the minutes inside the period it reports, so this "
                        "column will not add up to the Engineering hours -- the two answer different questions."},
            },
        .footer = "Produced 05/03/2026 11:20 \u00B7 built from this device \u2014 last sync 11:18",
        .baseName = "N1 hourly 2026-03-05 10h00",
    };
}

// The second argument switches the plan bands on. The provenance is handed over with blanks and a
// line feed around it, to show that these do not reach the footer.
TEST(HourlyReportDocument, PastHourBlockForBlock) {
    // Stood and no-record diggers, a pit-wide stop led by "The pit" in the
    // shift's list, the digger's own stops without a lead, kind lines that
    // add up to the rounded total (57.4 + 37.2 prints as 58 + 37), an owed
    // and a closed rollover, and the provenance trimmed into the footer.
    EXPECT_SAME_DOCUMENT(hourlyReportDocument(report_samples::hourlyReport(), true,
                                              "  built from this device \u2014 last sync 11:18 \n"),
                         sampleDocument());
}

TEST(HourlyReportDocument, NoDiggerGivesTheFactsTheNoteTheTotalsAndTheStops) {
    HourlyReport report = report_samples::hourlyReport();
    // The pit's figures are fields of the report and not sums over the diggers, so dropping the
    // diggers alone would leave totals, shares and rollovers in the document. Each has to be
    // emptied by itself.
    report.diggers.clear();
    report.totalBcm.reset();
    report.shares.clear();
    report.progressive.clear();
    report.progressiveShares.clear();
    report.rollovers.clear();
    report.delays.clear();
    report.crew.reset();
    report.clerk.reset();
    report.supervisor.reset();

    // Starting from the full sample keeps the title and the base name in the comparison, since an
    // empty report must not change them.
    ReportDocument expected = sampleDocument();
    expected.subtitle = "05/03/2026 \u00B7 \u2014 \u00B7 MORNING \u00B7 10:00 - 11:00";
    expected.footer = "Produced 05/03/2026 11:20";
    // The totals heading, the shift's list and its first note stay, so a reader sees that they are
    // empty and not forgotten. The progressive and rollover lines disappear along with their data,
    // and so does the closing note on how stops are timed.
    expected.blocks = {
        DocFacts{{fact("Date", "05/03/2026"), fact("Shift", "\u2014 \u00B7 MORNING"), fact("Controller", "\u2014 / \u2014"),
                  fact("Hour", "10:00 - 11:00")}},
        DocNote{"Nothing was captured for 10:00 - 11:00."},
        DocHeading{.text = "Totals", .level = 2},
        DocFacts{{fact("TOTAL BCM", kDash)}},
        DocHeading{.text = "Daily day works / delays / breakdowns", .level = 2},
        DocNote{"This shift, to the end of the reported hour."},
        DocBullets{},
    };
    EXPECT_SAME_DOCUMENT(hourlyReportDocument(report, true, ""), expected);
}

// The facts blocks that carry a digger's rate, in order.
QList<DocFacts> rateFacts(const ReportDocument& doc) {
    // The first fact decides, because the rate leads its block. Two labels are accepted, as a
    // running hour uses "Actual" and a finished one "Actual rate/h".
    QList<DocFacts> out;
    for (const DocBlock& b : doc.blocks) {
        const auto* facts = std::get_if<DocFacts>(&b);
        // The check for an empty list has to come first, since the next condition reads element 0.
        if (facts && !facts->facts.isEmpty() &&
            (facts->facts[0].label == "Actual" || facts->facts[0].label == "Actual rate/h")) {
            out << *facts;
        }
    }
    return out;
}

// Gives the first fact with this label in document order. The result is a copy, so it outlives a
// temporary document passed in. No result means that no such fact exists, which differs from a
// fact that is there without a value.
std::optional<DocFact> factNamed(const ReportDocument& doc, const QString& label) {
    for (const DocBlock& b : doc.blocks) {
        if (const auto* facts = std::get_if<DocFacts>(&b)) {
            for (const DocFact& f : facts->facts) {
                if (f.label == label) return f;
            }
        }
    }
    return std::nullopt;
}

TEST(HourlyReportDocument, RunningHourShowsActualOnlyAndNoBands) {
    HourlyReport report = report_samples::hourlyReport();
    // The three fields have to describe the same moment: the minutes appear in the note and the
    // rate lines, the clock in the footer and the length of open stops. With the hour starting at
    // 10:00, 35 minutes in is 10:35.
    report.running = true;
    report.minutesIn = 35;
    report.now = at(10, 35);
    const ReportDocument doc = hourlyReportDocument(report, true, "");

    // Stops the test here if the document is too short, before block 1 is read.
    ASSERT_GE(doc.blocks.size(), 2);
    EXPECT_EQ(doc.blocks[1], DocBlock(DocNote{"This hour was still running \u2014 35 min in. The figures are a part hour "
                                              "and are not set against the plan."}));
    // The planned rate is gone from each block. The digger without a record keeps an absent value,
    // so the text about minutes is not attached to a figure that does not exist.
    EXPECT_EQ(rateFacts(doc), (QList<DocFacts>{DocFacts{{fact("Actual", "95 BCM, 35 min into the hour")}},
                                               DocFacts{{fact("Actual", "0 BCM, 35 min into the hour")}},
                                               DocFacts{{fact("Actual", std::nullopt)}}}));
    // The total keeps its figure and loses its band, because a part hour is not judged against a
    // whole hour's plan. In the stops that follow, 09:40 to 10:35 is 55 minutes; they are read
    // from the second last block, as the closing note comes last.
    EXPECT_EQ(factNamed(doc, "TOTAL BCM"), fact("TOTAL BCM", "95"));
    // Open stops are timed to the clock while the hour runs.
    EXPECT_EQ(doc.blocks[doc.blocks.size() - 2],
              DocBlock(DocBullets{{DocBullet{.lead = "EX01", .text = "Hydraulic hose burst", .detail = "10:10 - 10:25 - 15m"},
                                   DocBullet{.lead = "The pit", .text = "Lightning", .detail = "since 09:40 - 55m and counting"}}}));
    // The footer follows the report's clock, which this test moved back.
    EXPECT_EQ(doc.footer, "Produced 05/03/2026 10:35");
}

// The document with every band taken off.
ReportDocument withoutBands(ReportDocument doc) {
    // Works on its own copy, so the caller can still compare with the banded document. Clearing
    // the facts is enough here because the hourly sample has no plot block, the other place where
    // bands occur.
    for (DocBlock& b : doc.blocks) {
        if (auto* facts = std::get_if<DocFacts>(&b)) {
            for (DocFact& f : facts->facts) f.band.reset();
        }
    }
    return doc;
}

TEST(HourlyReportDocument, MarkersOffLeavesNoBandAndChangesNothingElse) {
    const HourlyReport report = report_samples::hourlyReport();
    const ReportDocument on = hourlyReportDocument(report, true, "");
    // Without this check the comparison below would also pass on a sample that has no band to
    // remove.
    ASSERT_NE(withoutBands(on), on) << "the sample carries bands with markers on";
    EXPECT_SAME_DOCUMENT(hourlyReportDocument(report, false, ""), withoutBands(on));
}

// The bounds are inclusive: 270 of 300 is exactly 0.9 and still near the plan, 269.9 falls below
// it. A plan of zero gives no ratio to judge and therefore no band, just like a missing plan. The
// diggers are left as they are, which shows that the band uses the report's own total.
TEST(HourlyReportDocument, TotalBandNeedsAPositivePlanAndAFinishedHour) {
    struct Case {
        const char* name;
        std::optional<double> total;
        std::optional<double> plan;
        std::optional<PlanBand> band;
    };
    const Case cases[] = {
        {"at the plan", 300, 300, PlanBand::onPlan},
        {"ninety per cent", 270, 300, PlanBand::nearPlan},
        {"below ninety per cent", 269.9, 300, PlanBand::behindPlan},
        {"no plan", 300, std::nullopt, std::nullopt},
        {"a plan of zero", 300, 0, std::nullopt},
        {"no total", std::nullopt, 300, std::nullopt},
    };
    for (const Case& c : cases) {
        HourlyReport report = report_samples::hourlyReport();
        report.totalBcm = c.total;
        report.plannedBcm = c.plan;
        const auto total = factNamed(hourlyReportDocument(report, true, ""), "TOTAL BCM");
        ASSERT_TRUE(total) << c.name;
        EXPECT_EQ(total->band, c.band) << c.name;
    }
}

TEST(HourlyReportDocument, KindLinesOnlyForTwoKindsOrMoreAndTheyAddUp) {
    // One load checks the singular "1 load". The waste share below names no materials, and its
    // line then ends without brackets.
    const KindShare coal{.bucket = KindBucket::coal, .loads = 1, .bcm = 31.6, .materials = {"Coal"}};
    const KindShare waste{.bucket = KindBucket::waste, .loads = 2, .bcm = 31.7};
    const KindShare rehandle{.bucket = KindBucket::rehandle, .loads = 2, .bcm = 31.7, .materials = {"ROM", "Fines"}};
    struct Case {
        const char* name;
        QList<KindShare> shares;
        QList<DocFact> totals;  // the kind lines of the totals
        std::optional<DocFacts> digger;  // the digger's kind facts
    };
    // Rounding each share by itself would print 32 + 32 + 32 = 96 for a total of 95. Taken down
    // they give 31 + 31 + 31 = 93, and the two units still missing go to the largest fractions,
    // the two of 0.7, so the 31.6 stays at 31. A single kind gets no lines, as it would just
    // repeat the total.
    const Case cases[] = {
        {"one kind", {coal}, {}, std::nullopt},
        {"three kinds: 31.6 + 31.7 + 31.7 prints 31 + 32 + 32 = 95",
         {coal, waste, rehandle},
         {fact("TOTAL COAL BCM", "31"), fact("TOTAL WASTE BCM", "32"), fact("TOTAL REHANDLE BCM", "32")},
         DocFacts{{fact("Coal", "1 load = 31 BCM (Coal)"), fact("Waste", "2 loads = 32 BCM"),
                   fact("Rehandle", "2 loads = 32 BCM (ROM / Fines)")}}},
    };
    for (const Case& c : cases) {
        HourlyReport report = report_samples::hourlyReport();
        // One digger holds the same shares as the pit and the progressive figures, so all three
        // places must print the same split.
        report.diggers = {report.diggers[0]};
        report.diggers[0].shares = c.shares;
        report.diggers[0].bcm = 95;
        report.totalBcm = 95;
        report.shares = c.shares;
        report.progressiveShares = c.shares;
        const ReportDocument doc = hourlyReportDocument(report, true, "");

        QList<DocFact> kindTotals, progressiveTotals;
        std::optional<DocFacts> diggerKinds;
        for (const DocBlock& b : doc.blocks) {
            const auto* facts = std::get_if<DocFacts>(&b);
            if (!facts) continue;
            for (const DocFact& f : facts->facts) {
                // "TOTAL BCM" starts the same way as the kind lines and has to be left out by
                // name.
                if (f.label.startsWith("TOTAL ") && f.label != "TOTAL BCM") kindTotals << f;
                if (f.label.startsWith("Progressive total ")) progressiveTotals << f;
            }
            // The digger's kind block is recognised by its first label, the name of the first
            // share's kind. Element 0 is read without a check, so this relies on facts blocks that
            // are not empty.
            if (facts->facts[0].label == labelOf(c.shares[0].bucket)) diggerKinds = *facts;
        }
        EXPECT_EQ(kindTotals, c.totals) << c.name;
        EXPECT_EQ(diggerKinds, c.digger) << c.name;
        EXPECT_EQ(progressiveTotals.size(), c.totals.size()) << c.name;
        for (int i = 0; i < progressiveTotals.size(); ++i) {
            // The progressive label uses the kind's name in lower case, and the order follows the
            // shares.
            EXPECT_EQ(progressiveTotals[i].label, "Progressive total " + labelOf(c.shares[i].bucket).toLower()) << c.name;
            EXPECT_EQ(progressiveTotals[i].value, c.totals[i].value) << c.name;
        }
    }
}

TEST(HourlyReportDocument, RolloverLines) {
    struct Case {
        const char* name;
        QList<RolloverLine> rollovers;
        QList<DocFact> facts;
    };
    // In the third case 102.25 - 100 is 2.25 hours, printed as 2.3, and the factor 79.6 is printed
    // as 80. The product comes from the unrounded values: 2.25 x 79.6 = 179.1, so 179, where the
    // printed numbers would give 184. In the last case the owed machine adds nothing: 840 + 10 =
    // 850. With no closed line there is no progressive rollover.
    const Case cases[] = {
        {"owed", {RolloverLine{.fleetNo = "DZ01", .openingHours = 1234.5, .bcmFactor = 80}},
         {fact("Rollover DZ01", "from 1234.5, end owed")}},
        {"owed at a whole hour", {RolloverLine{.fleetNo = "DZ01", .openingHours = 1200, .bcmFactor = 80}},
         {fact("Rollover DZ01", "from 1200.0, end owed")}},
        {"closed, factor and product rounded",
         {RolloverLine{.fleetNo = "DZ02", .openingHours = 100, .closingHours = 102.25, .bcmFactor = 79.6}},
         {fact("Rollover DZ02", "2.3 h x 80 = 179"), fact("Progressive rollover", "179")}},
        {"an owed and two closed",
         {RolloverLine{.fleetNo = "DZ01", .openingHours = 50, .bcmFactor = 80},
          RolloverLine{.fleetNo = "DZ02", .openingHours = 100, .closingHours = 110.5, .bcmFactor = 80},
          RolloverLine{.fleetNo = "GR01", .openingHours = 7, .closingHours = 8, .bcmFactor = 10}},
         {fact("Rollover DZ01", "from 50.0, end owed"), fact("Rollover DZ02", "10.5 h x 80 = 840"),
          fact("Rollover GR01", "1.0 h x 10 = 10"), fact("Progressive rollover", "850")}},
    };
    for (const Case& c : cases) {
        HourlyReport report = report_samples::hourlyReport();
        report.rollovers = c.rollovers;
        const ReportDocument doc = hourlyReportDocument(report, true, "");
        QList<DocFact> lines;
        for (const DocBlock& b : doc.blocks) {
            if (const auto* facts = std::get_if<DocFacts>(&b)) {
                for (const DocFact& f : facts->facts) {
                    // Both kinds of line go into one list, so the comparison also checks that the
                    // progressive line follows the machines.
                    if (f.label.startsWith("Rollover ") || f.label == "Progressive rollover") lines << f;
                }
            }
        }
        EXPECT_EQ(lines, c.facts) << c.name;
    }
}

TEST(HourlyReportDocument, FilteredReportSaysSoBeforeTheDiggers) {
    HourlyReport report = report_samples::hourlyReport();
    // Both flags are set so that the two notes compete for the place after the opening facts.
    // Their order is fixed: running first, then filtered, then the first digger.
    report.filtered = true;
    report.running = true;
    const ReportDocument doc = hourlyReportDocument(report, true, "");
    ASSERT_GE(doc.blocks.size(), 4);
    EXPECT_TRUE(std::holds_alternative<DocNote>(doc.blocks[1])) << "the running note first";
    EXPECT_EQ(doc.blocks[2], DocBlock(DocNote{"Some diggers are dropped. TOTAL BCM and the progressive lines are for "
                                              "the diggers shown, not the pit."}));
    EXPECT_EQ(doc.blocks[3], DocBlock(DocHeading{.text = "EX01", .level = 2}));

    // The hour is still running here; with just the filter taken off, the note about dropped
    // diggers has to vanish.
    report.filtered = false;
    for (const DocBlock& b : hourlyReportDocument(report, true, "").blocks) {
        if (const auto* note = std::get_if<DocNote>(&b)) {
            EXPECT_FALSE(note->text.startsWith("Some diggers"));
        }
    }
}

TEST(HourlyReportDocument, FooterTakesTheTrimmedProvenanceWhenThereIsOne) {
    struct Case {
        QString provenance;
        QString footer;
    };
    // Provenance made up of white space counts as none, so the footer does not end in a separator
    // with nothing behind it.
    for (const Case& c : std::initializer_list<Case>{
             {"", "Produced 05/03/2026 11:20"},
             {" \t\n", "Produced 05/03/2026 11:20"},
             {" built from this device ", "Produced 05/03/2026 11:20 \u00B7 built from this device"},
         }) {
        EXPECT_EQ(hourlyReportDocument(report_samples::hourlyReport(), true, c.provenance).footer, c.footer)
            << c.provenance.toStdString();
    }
}

// The hourly builder leaves these fields at their defaults.
TEST(HourlyReportDocument, NoHeadingIsABookmarkAndNoPdfFieldIsSet) {
    const ReportDocument doc = hourlyReportDocument(report_samples::hourlyReport(), true, "x");
    for (const DocBlock& b : doc.blocks) {
        if (const auto* h = std::get_if<DocHeading>(&b)) {
            EXPECT_FALSE(h->bookmark) << h->text.toStdString();
        }
    }
    EXPECT_FALSE(doc.landscape);
    // This tests whether the fields are present, so even an empty text in one of them would fail.
    EXPECT_FALSE(doc.head || doc.stamp || doc.keywords);
    EXPECT_TRUE(doc.attachments.isEmpty());
}

}  // namespace
}  // namespace qrd
