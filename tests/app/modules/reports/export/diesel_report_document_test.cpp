// The diesel documents compared as values: the whole sheet and summary of
// the samples, then the parts that change with the report, one small report
// per row; and the sheet's CSV, its bytes pinned.
#include "app/modules/reports/export/diesel_report_document.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include "support/fixed_tz.h"
#include "tests/app/modules/reports/export/diesel_report_sample.h"
#include "tests/app/modules/reports/export/report_document_print.h"

namespace qrd {
namespace {

using namespace diesel_report_document;
using namespace diesel_test;
using diesel_sample::burn;

const QString kDash = QStringLiteral("\u2014");
const QString kDot = QStringLiteral(" \u00B7 ");
const QString kProvenance = QStringLiteral("  built from this device  ");

class DieselReportDocument : public ::testing::Test {
protected:
    // In force for the whole test body; 16:20 UTC, for one, must print as 18:20.
    test::FixedTz tz_{"Africa/Johannesburg"};
};

// A fact with a missing value is still part of the document, which differs from a fact that is
// absent. Tests below rely on that difference.
DocFact fact(const QString& label, std::optional<QString> value) {
    return DocFact{.label = label, .value = std::move(value), .band = std::nullopt};
}

DocHeading heading(const QString& text, bool bookmark = true) {
    return DocHeading{.text = text, .level = 2, .bookmark = bookmark};
}

// Collects what stands between the named heading and the next one, neither included. A title that
// does not occur gives the same empty list as a heading with nothing under it, so callers should
// compare against content they expect.
QList<DocBlock> blocksUnder(const ReportDocument& doc, const QString& title) {
    QList<DocBlock> out;
    bool in = false;
    for (const DocBlock& b : doc.blocks) {
        if (const auto* h = std::get_if<DocHeading>(&b)) {
            // Any heading ends the section, whatever its level. Leaving here also keeps a later
            // heading with the same title from adding its blocks.
            if (in) break;
            in = h->text == title;
            continue;
        }
        if (in) out << b;
    }
    return out;
}

QStringList notesOf(const QList<DocBlock>& blocks) {
    QStringList out;
    for (const DocBlock& b : blocks) {
        if (const auto* n = std::get_if<DocNote>(&b)) out << n->text;
    }
    return out;
}

// Picks the blocks of one type in document order. Many callers take .value(0), which gives a
// default-made block when there is none, so a missing table fails a comparison instead of being
// read out of range.
template <typename T>
QList<T> all(const QList<DocBlock>& blocks) {
    QList<T> out;
    for (const DocBlock& b : blocks) {
        if (const auto* x = std::get_if<T>(&b)) out << *x;
    }
    return out;
}

// Returns the first fact with this label from the facts blocks. An empty result means the label is
// absent; a fact whose own value is empty means the label is shown with nothing known. Callers
// that go straight to ->value need the label to exist.
std::optional<DocFact> factNamed(const ReportDocument& doc, const QString& label) {
    for (const DocFacts& facts : all<DocFacts>(doc.blocks)) {
        for (const DocFact& f : facts.facts) {
            if (f.label == label) return f;
        }
    }
    return std::nullopt;
}

// Sixteen columns, with CRLF after the last row too. Numbers carry no thousands comma, and unknown
// cells are empty where the printed table has a dash. A cell with a comma or a quote is quoted and
// its inner quotes are doubled. The To column holds the receiving tank of a transfer and the
// supplier of a delivery.
const QString kCsv = QStringLiteral(
    "Time,Kind,Fleet,Reg,Type,Hr/Odo,Company,Work,Pump open,Pump close,Litres,Driver,Coy no,To,Voided,Void reason\r\n"
    "07:05,issue,EX01,CA 123,Excavator,4521.3,Haulco,\"Haul, ramp\",1000,2200,1200,\"Sipho \"\"Big\"\" Dube\",C-12,,no,\r\n"
    "08:00,transfer,,,Transfer,,,,2210,2260,50,,,T2,no,\r\n"
    "09:00,delivery,,,Delivery,,,,,,3000,,,Fuelco,no,\r\n"
    "09:30,issue,AD01,,ADT,,Own fleet,,2260,2660,400,,,,yes,keyed twice\r\n");

TEST_F(DieselReportDocument, TheSheetDocumentWhole) {
    const DieselSheetReport r = diesel_sample::sheet();
    const QString subtitle = QStringLiteral("05/03/2026 \u00B7 Day \u00B7 Tank T1 Main tank \u00B7 Req 4411 \u00B7 Book B-17");
    ReportDocument e;
    e.landscape = true;
    e.title = QStringLiteral("NPIT \u2014 Contractor Shift Diesel Issues");
    e.subtitle = subtitle;
    e.head = e.title + kDot + subtitle;
    e.stamp = "UNSIGNED";
    e.keywords = "diesel, NPIT, T1, req 4411, book B-17";
    e.footer = QStringLiteral("Produced 05/03/2026 19:00 \u00B7 built from this device");
    // The shift is "Day" in the subtitle and file names but "Day A" in the Shift fact below. The
    // attachment's name uses lower case for the shift and underscores for spaces.
    e.baseName = "NPIT diesel T1 2026-03-05 Day";
    e.attachments = {DocAttachment{.name = "diesel_T1_2026-03-05_day.csv",
                                   .bytes = kCsv.toUtf8(),
                                   .mime = "text/csv",
                                   .description = "Diesel movements, T1, requisition 4411"}};
    const QString s = kDash;
    // The total of 1,250 L is 1,200 issued plus 50 transferred; the delivery and the voided 400 L
    // do not count. Row indexes start at 0: struck 3 is the voided AD01 row, and mark 1 is the
    // transfer, whose pump opens at 2,210 after EX01 closed at 2,200. Widths have one entry per
    // column, 13 here. Unknown cells show a dash, but the unused cells of the total row are empty.
    e.blocks = {
        DocFacts{.facts = {fact("Holder", "Tank T1 Main tank"), fact("Requisition", "4411"), fact("Book no.", "B-17"),
                           fact("Shift", QStringLiteral("05/03/2026 \u00B7 Day A")), fact("Issued by", "Sipho Dlamini"),
                           fact("Signed by", "Not signed")}},
        DocTable{.header = {"Fleet", "Reg", "Type", "Hr/Odo", "Company", "Work", "Time", "Pump open", "Pump close",
                            "Litres", "Driver", "Coy no", "To / from"},
                 .rows = {{"EX01", "CA 123", "Excavator", "4,521.3", "Haulco", "Haul, ramp", "07:05", "1,000", "2,200",
                           "1,200", "Sipho \"Big\" Dube", "C-12", s},
                          {s, s, "Transfer", s, s, s, "08:00", "2,210", "2,260", "50", s, s, "to T2"},
                          {s, s, "Delivery", s, s, s, "09:00", s, s, "3,000", s, s, "from Fuelco"},
                          {"AD01", s, "ADT", s, "Own fleet", s, "09:30", "2,260", "2,660", "400", s, s, s},
                          {"Total", "", "", "", "", "", "", "", "", "1,250", "", "", ""}},
                 .boldLast = true,
                 .widths = QList<double>{1.4, 1.1, 1.0, 0.9, 1.2, 0.8, 0.6, 1.1, 1.1, 0.8, 1.2, 0.8, 0.9},
                 .struck = {3},
                 .marks = {{1, DocMark::check}}},
        DocNote{.text = "Voided and struck through: AD01 09:30 (keyed twice)."},
        DocFacts{.facts = {fact("Pump start", "1,000"), fact("Pump end", "2,262"),
                           fact("Pumped", "1,262 L (12 L not on the sheet)"), fact("Issued", "1,200 L"),
                           fact("Transfers out", "50 L"), fact("Delivered in", "3,000 L"),
                           fact("Dip", "19,730 L at 17:40"), fact("Book at dip", "19,750 L"),
                           fact("Variance at dip", "20 L short at dip")}},
        heading("Checks", false),
        DocTable{.header = {"Check", "Subject", "Figure", "Expected", "Note"},
                 .rows = {{"CHECK", "T1", s, s, diesel_sample::kChainText},
                          {"CHECK", "T1", s, s, diesel_sample::kPumpText}},
                 .widths = QList<double>{0.8, 0.8, 0.9, 0.9, 4.0},
                 .marks = {{0, DocMark::check}, {1, DocMark::check}}},
        DocFacts{.facts = {fact("Issuer signature", "______________________"),
                           fact("Site manager signature", "______________________")}},
    };
    EXPECT_SAME_DOCUMENT(dieselSheetDocument(r, kProvenance), e);
}

TEST_F(DieselReportDocument, TheSummaryDocumentWhole) {
    const DieselSummaryReport r = diesel_sample::summary();
    const QByteArray png("picture");
    ReportDocument e;
    e.title = QStringLiteral("NPIT \u2014 Diesel Summary");
    e.subtitle = QStringLiteral("Today \u00B7 05/03/2026");
    e.head = QStringLiteral("NPIT \u2014 Diesel Summary \u00B7 Today \u00B7 05/03/2026");
    e.keywords = "diesel, NPIT, summary";
    e.footer = QStringLiteral("Produced 05/03/2026 19:00 \u00B7 built from this device");
    e.baseName = "NPIT diesel summary 2026-03-05";
    const QString s = kDash;
    // The bar holds the unrounded rate, 1250 / 11.5, while the table beside it prints 109. AD01
    // has no class median and is flagged for its part hours.
    const QList<BurnBar> bars{BurnBar{"EX01", 1250 / 11.5, 95.0, false}, BurnBar{"AD01", 40, std::nullopt, true}};
    // The total hours of 21.5 include AD01's 10.0 part hours, but the total rate does not: it is
    // 1,250 / 11.5 = 109, where 1,950 / 21.5 would give 91. Own fleet shows no hours or rate,
    // though its 700 L count for its share, 35.9% of 1,950. EX01's row carries a watch mark even
    // though the list at the end also has a CHECK for it. The figure of -120 L is written with the
    // minus sign U+2212, not a hyphen.
    e.blocks = {
        DocNote{.text = "Diesel: 1,950 L issued to 3 machines, 50 L moved between tanks and bowsers, 3,000 L delivered. "
                        "3 checks open: 1 CHECK, 2 WATCH. EX01 took 900 L into a 800 L tank (T1, 07:05). DB01 not dipped."},
        DocFacts{.facts = {fact("Issued", "1,950 L"), fact("Machines", "3"), fact("Delivered", "3,000 L"),
                           fact("Transfers", "50 L"), fact("Fills", "4"), fact("Litres / machine hour", "109 L/h")}},
        heading("By machine"),
        DocChart{.caption = QStringLiteral("Litres per machine hour \u2014 dash = class median"),
                 .bars = bars,
                 .table = DocTable{.header = {"Fleet", "L/h", "Class median"},
                                   .rows = {{"EX01", "109", "95"}, {"AD01", "40 part", s}}},
                 .png = png},
        DocTable{.header = {"Fleet", "Reg", "Class", "Contractor", "Fills", "Litres", "Hours", "L/h", "Class median"},
                 .rows = {{"EX01", "CA 123", "Excavator", "Haulco", "2", "1,250", "11.5", "109", "95"},
                          {"AD01", s, "ADT", "Own fleet", "1", "400", "10.0 part", "40", s},
                          {"AD02", s, "ADT", "Own fleet", "1", "300", s, s, s},
                          {"Total", "", "", "3 machines", "4", "1,950", "21.5", "109", ""}},
                 .boldLast = true,
                 .widths = QList<double>{1.0, 1.1, 1.0, 1.4, 0.6, 0.9, 0.9, 0.7, 0.9},
                 .marks = {{0, DocMark::watch}}},
        DocNote{.text = "1 machine has litres but no known hours, so no L/h: AD02."},
        DocNote{.text = "\"part\" hours: some of the machine's shifts have no known hours, so its L/h is an upper bound "
                        "and it is left out of the median and the totals' L/h."},
        heading("By contractor"),
        DocTable{.header = {"Contractor", "Machines", "Litres", "Hours", "L/h", "Share"},
                 .rows = {{"Haulco", "1", "1,250", "11.5", "109", "64.1%"},
                          {"Own fleet", "2", "700", s, s, "35.9%"},
                          {"Total", "3", "1,950", "21.5", "109", "100.0%"}},
                 .boldLast = true,
                 .widths = QList<double>{2.0, 1.0, 1.0, 1.0, 0.8, 0.8}},
        heading("Stock now"),
        DocNote{.text = QStringLiteral("Now, from each holder's last dip \u2014 whatever the period.")},
        DocTable{.header = {"Holder", "Capacity", "Book", "Last dip", "Dip at", "Variance at dip"},
                 .rows = {{"T1 Main tank", "20,000 L", "12,400 L", "12,000 L", "05/03/2026 06:10", "120 L short at dip"},
                          {"DB01 Bowser", s, "not dipped", s, s, s}},
                 .widths = QList<double>{2.0, 1.0, 1.0, 1.0, 1.2, 1.1}},
        heading("Checks"),
        DocTable{.header = {"Check", "Subject", "Figure", "Expected", "Note"},
                 .rows = {{"CHECK", "EX01", "900 L", "800 L", "EX01 took 900 L into a 800 L tank (T1, 07:05)"},
                          {"WATCH", "T1", QStringLiteral("\u2212120 L"), "0 L", "T1 dip 120 L short of book"},
                          {"WATCH", "EX01", "109 L/h", "95 L/h", "EX01 109 L/h vs 95 L/h excavator median (+14%)"}},
                 .widths = QList<double>{0.8, 0.8, 0.9, 0.9, 4.0},
                 .marks = {{0, DocMark::check}, {1, DocMark::watch}, {2, DocMark::watch}}},
    };
    EXPECT_SAME_DOCUMENT(dieselSummaryDocument(r, png, kProvenance), e);
}

TEST_F(DieselReportDocument, TheSummaryNamesItsPeriod) {
    struct Case {
        Instant from, to;
        const char* name;
    };
    // The end of the period is exclusive: a range up to 06:00 on the 6th has the 5th as its last
    // day. Starting on the 5th, that is one day and the name holds a single date; from the 1st to
    // the 8th it reads 03-01 to 03-07.
    const Case cases[] = {
        {at(5, 6), at(6, 6), "NPIT diesel summary 2026-03-05"},
        {at(1, 6), at(8, 6), "NPIT diesel summary 2026-03-01 to 2026-03-07"},
        {at(4, 6), at(6, 6), "NPIT diesel summary 2026-03-04 to 2026-03-05"},
    };
    for (const Case& c : cases) {
        DieselSummaryReport r = diesel_sample::summary();
        r.siteCode = "NPIT";
        r.from = c.from;
        r.to = c.to;
        EXPECT_EQ(dieselSummaryDocument(r, std::nullopt, "").baseName, c.name);
    }
    DieselSummaryReport unsafe = diesel_sample::summary();
    // Slash and colon are not allowed in Windows file names; each becomes a space in the base
    // name.
    unsafe.siteCode = "N/P:IT";
    EXPECT_EQ(dieselSummaryDocument(unsafe, std::nullopt, "").baseName, "N P IT diesel summary 2026-03-05");
    EXPECT_EQ(dieselSummaryDocument(unsafe, std::nullopt, "   ").footer, "Produced 05/03/2026 19:00");
}

TEST_F(DieselReportDocument, NoBurnsSayTheSameInBothSections) {
    DieselSummaryReport r = diesel_sample::summary();
    // The report carries machines and contractor groups as separate lists, so both have to be
    // emptied.
    r.burns.clear();
    r.byContractor.clear();
    const ReportDocument doc = dieselSummaryDocument(r, std::nullopt, "");
    const QString none = "No machine took diesel in this period.";
    EXPECT_EQ(blocksUnder(doc, "By machine"), (QList<DocBlock>{DocNote{.text = none}}));
    EXPECT_EQ(blocksUnder(doc, "By contractor"), (QList<DocBlock>{DocNote{.text = none}}));
}

TEST_F(DieselReportDocument, TheChartTakesTwelveBarsAndTheTableEveryMachine) {
    struct Case {
        const char* name;
        int rated, unrated;
        int charted;
        QStringList notes;
    };
    // The chart stops at 12 bars and a note counts the rest, while the table goes on. With exactly
    // 12 there is no note, and with no known hours there is no chart at all.
    const Case cases[] = {
        {"13 machines with hours", 13, 0, 12, {"The chart shows the 12 highest; 1 more are in the table below."}},
        {"12 machines with hours", 12, 0, 12, {}},
        {"no machine with hours", 0, 3, 0, {"3 machines have litres but no known hours, so no L/h: AD01, AD02, AD03."}},
        {"one without L/h", 2, 1, 2, {"1 machine has litres but no known hours, so no L/h: AD01."}},
        {"two without L/h", 2, 2, 2, {"2 machines have litres but no known hours, so no L/h: AD01, AD02."}},
    };
    for (const Case& c : cases) {
        DieselSummaryReport r = diesel_sample::summary();
        r.burns.clear();
        for (int i = 0; i < c.rated; ++i) {
            // Litres fall by one per machine over the same 10 hours, so the rates fall from 100
            // L/h and the list is already in descending order.
            r.burns << burn(QStringLiteral("EX%1").arg(i + 1, 2, 10, QChar('0')), MachineClass::excavator, 1000 - i, 10);
        }
        for (int i = 0; i < c.unrated; ++i) {
            // The first unrated machine has unknown hours and those after it have 0.0; the notes
            // must name both kinds alike.
            r.burns << burn(QStringLiteral("AD%1").arg(i + 1, 2, 10, QChar('0')), MachineClass::adt, 10, i ? 0.0 : std::optional<double>());
        }
        const QList<DocBlock> section = blocksUnder(dieselSummaryDocument(r, std::nullopt, ""), "By machine");
        const auto charts = all<DocChart>(section);
        ASSERT_EQ(charts.size(), c.charted ? 1 : 0) << c.name;
        if (c.charted) {
            EXPECT_EQ(charts[0].bars.size(), c.charted) << c.name;
            EXPECT_EQ(charts[0].table.rows.size(), c.charted) << c.name;
            EXPECT_EQ(charts[0].png, std::nullopt) << c.name;
        }
        const auto tables = all<DocTable>(section);
        ASSERT_EQ(tables.size(), 1) << c.name;
        // One row more than there are machines, for the total.
        EXPECT_EQ(tables[0].rows.size(), c.rated + c.unrated + 1) << c.name;
        EXPECT_EQ(notesOf(section), c.notes) << c.name;
    }
}

TEST_F(DieselReportDocument, WithoutMediansTheChartExplainsNoDash) {
    DieselSummaryReport r = diesel_sample::summary();
    // Without medians the caption must drop its explanation of the dash, as no bar has a median to
    // show.
    r.medians.clear();
    const QList<DocBlock> section = blocksUnder(dieselSummaryDocument(r, std::nullopt, ""), "By machine");
    const DocChart chart = all<DocChart>(section).value(0);
    EXPECT_EQ(chart.caption, "Litres per machine hour");
    for (const QStringList& row : chart.table.rows) EXPECT_EQ(row[2], kDash);
    const DocTable table = all<DocTable>(section).value(0);
    // The last row is left out because the total has an empty median cell, not a dash.
    for (const QStringList& row : table.rows.mid(0, table.rows.size() - 1)) EXPECT_EQ(row[8], kDash);
}

TEST_F(DieselReportDocument, SharesOverNoLitres) {
    DieselSummaryReport r = diesel_sample::summary();
    r.burns = {burn("EX01", MachineClass::excavator, 0, 5, "A"), burn("EX02", MachineClass::excavator, 0, std::nullopt, "B")};
    r.byContractor = {GroupBurn{"A", 1, 0, 5.0, 0.0}, GroupBurn{"B", 1, 0, std::nullopt, std::nullopt}};
    const DocTable t = all<DocTable>(blocksUnder(dieselSummaryDocument(r, std::nullopt, ""), "By contractor")).value(0);
    ASSERT_EQ(t.rows.size(), 3);
    // Zero litres over 5 known hours is a real rate of 0, so it prints as 0 and not as a dash.
    EXPECT_EQ(t.rows[0], (QStringList{"A", "1", "0", "5.0", "0", "0.0%"}));
    EXPECT_EQ(t.rows[1][5], "0.0%");
    // A contractor's share of nothing is 0.0%, but the total row shows a dash, not the usual
    // 100.0%.
    EXPECT_EQ(t.rows[2], (QStringList{"Total", "2", "0", "5.0", "0", kDash}));
}

TEST_F(DieselReportDocument, StockNowWithoutHoldersAndWithAnUndippedOne) {
    DieselSummaryReport r = diesel_sample::summary();
    r.holders.clear();
    EXPECT_EQ(blocksUnder(dieselSummaryDocument(r, std::nullopt, ""), "Stock now"),
              (QList<DocBlock>{DocNote{.text = QStringLiteral("Now, from each holder's last dip \u2014 whatever the period.")},
                               DocNote{.text = "No tanks or bowsers at this pit yet."}}));
    r.checks.clear();
    EXPECT_EQ(blocksUnder(dieselSummaryDocument(r, std::nullopt, ""), "Checks"),
              (QList<DocBlock>{DocNote{.text = "No checks in this period."}}));
}

TEST_F(DieselReportDocument, SignedAndUnsignedSheets) {
    // In this sample sheets[0] is an earlier sheet whose dip starts the book, and sheets[1] is s1,
    // the one reported. Tests below depend on that order when they change or remove a sheet by
    // index.
    World w = diesel_sample::sheetWorld();
    const ReportDocument unsigned_ = dieselSheetDocument(w.sheetReport("s1"), "");
    EXPECT_EQ(unsigned_.stamp, QString("UNSIGNED"));
    EXPECT_EQ(factNamed(unsigned_, "Signed by")->value, QString("Not signed"));
    EXPECT_TRUE(factNamed(unsigned_, "Issuer signature").has_value());

    w.userNames.insert("u-super", "Thandi Mokoena");
    w.sheets[1].signedBy = "u-super";
    // Shown as 18:20 local time. Signing removes the stamp and both blank signature lines.
    w.sheets[1].signedAt = Instant::utc(2026, 3, 5, 16, 20);
    const ReportDocument signed_ = dieselSheetDocument(w.sheetReport("s1"), "");
    EXPECT_EQ(signed_.stamp, std::nullopt);
    EXPECT_EQ(factNamed(signed_, "Signed by")->value, QStringLiteral("Thandi Mokoena \u00B7 05/03/2026 18:20"));
    EXPECT_FALSE(factNamed(signed_, "Issuer signature").has_value());
    EXPECT_FALSE(factNamed(signed_, "Site manager signature").has_value());

    // A signer with no entry in userNames becomes a dash; the sheet still counts as signed and
    // keeps its time.
    w.sheets[1].signedBy = "u-gone";
    EXPECT_EQ(factNamed(dieselSheetDocument(w.sheetReport("s1"), ""), "Signed by")->value,
              QStringLiteral("\u2014 \u00B7 05/03/2026 18:20"));
}

TEST_F(DieselReportDocument, IssuesOnlyHaveTwelveColumnsAndAnyTransferThirteen) {
    World w = diesel_sample::sheetWorld();
    // Leaves EX01 and the voided AD01, so the "To / from" column has nothing to show and is
    // dropped together with its width.
    w.movements.removeIf([](const DieselMovement& m) { return m.kind != DieselMoveKind::issue; });
    const DocTable issues = all<DocTable>(dieselSheetDocument(w.sheetReport("s1"), "").blocks).value(0);
    EXPECT_EQ(issues.header.size(), 12);
    EXPECT_EQ(issues.widths->size(), 12);
    for (const QStringList& row : issues.rows) EXPECT_EQ(row.size(), 12);
    EXPECT_EQ(issues.rows.last()[9], "1,200");

    // The end date is what makes this transfer voided. At 12:00 it comes after the issues of 07:05
    // and 09:30 and so has index 2, which is why struck holds 1 and 2.
    w.transferToTank("t", "s1", "t2", 10, at(5, 12)).endDate = at(5, 13);
    const DocTable withTransfer = all<DocTable>(dieselSheetDocument(w.sheetReport("s1"), "").blocks).value(0);
    EXPECT_EQ(withTransfer.header.size(), 13) << "a voided transfer counts too";
    EXPECT_EQ(withTransfer.rows[0][12], kDash);
    EXPECT_EQ(withTransfer.rows[2][12], "to T2");
    EXPECT_EQ(withTransfer.struck, (QSet<int>{1, 2}));
}

TEST_F(DieselReportDocument, TheSheetsFactsFollowThePumpAndTheDip) {
    struct Case {
        const char* name;
        std::optional<double> close;
        QString pumped;
    };
    // Fills add up to 1,250 L from an opening of 1,000.
    const Case cases[] = {
        {"a gap of 0.4 L", 2250.4, "1,250.4 L"},
        {"a gap of +12 L", 2262, "1,262 L (12 L not on the sheet)"},
        {"a gap of -12 L", 2238, "1,238 L (12 L more than the pump moved)"},
    };
    for (const Case& c : cases) {
        World w = diesel_sample::sheetWorld();
        // The pump opened at 1,000, so a close of 2,238 means 1,238 L moved, 12 less than the
        // fills. The 0.4 L gap is too small to be mentioned. A negative gap is worded differently
        // here than in the text report, which says "over the pump".
        w.sheets[1].pumpClose = c.close;
        EXPECT_EQ(factNamed(dieselSheetDocument(w.sheetReport("s1"), ""), "Pumped")->value, c.pumped) << c.name;
    }
    World open = diesel_sample::sheetWorld();
    // With no closing reading the labels stay and their values are empty; nothing is worked out
    // from the opening alone.
    open.sheets[1].pumpClose = std::nullopt;
    const ReportDocument onlyOpen = dieselSheetDocument(open.sheetReport("s1"), "");
    EXPECT_EQ(factNamed(onlyOpen, "Pumped")->value, std::nullopt);
    EXPECT_EQ(factNamed(onlyOpen, "Pump end")->value, std::nullopt);

    // Undipped: the book now as of the report's moment, or "Not dipped".
    World undipped = diesel_sample::sheetWorld();
    // The book then runs on from the earlier sheet's dip to the moment of the report, which is
    // part of the label. The "Book at dip" label disappears along with the dip.
    undipped.sheets[1].dipL = std::nullopt;
    undipped.sheets[1].dipAt = std::nullopt;
    const ReportDocument d = dieselSheetDocument(undipped.sheetReport("s1"), "");
    EXPECT_EQ(factNamed(d, "Dip")->value, QString("Not dipped"));
    EXPECT_EQ(factNamed(d, "Book now (as of 05/03 19:00)")->value, QString("19,750 L"));
    EXPECT_FALSE(factNamed(d, "Book at dip").has_value());
    // Now no dip is left to start the book from, so words take the place of a figure.
    undipped.sheets[0].dipL = std::nullopt;
    EXPECT_EQ(factNamed(dieselSheetDocument(undipped.sheetReport("s1"), ""), "Book now (as of 05/03 19:00)")->value,
              QString("Not dipped"));

    // Dipped without a time and without an earlier dip.
    World first = diesel_sample::sheetWorld();
    // Takes away the earlier dip and keeps the one on s1. A first dip has no book to be compared
    // with, so both labels stay without values; the current book is not offered either, since the
    // sheet itself was dipped.
    first.sheets.removeFirst();
    const ReportDocument f = dieselSheetDocument(first.sheetReport("s1"), "");
    EXPECT_EQ(factNamed(f, "Dip")->value, QString("19,730 L at 17:40"));
    EXPECT_EQ(factNamed(f, "Book at dip")->value, std::nullopt);
    EXPECT_EQ(factNamed(f, "Variance at dip")->value, std::nullopt);
    EXPECT_FALSE(factNamed(f, "Book now (as of 05/03 19:00)").has_value());
}

TEST_F(DieselReportDocument, ASheetWithoutFillsOrChecks) {
    World w = diesel_sample::sheetWorld();
    w.movements.clear();
    w.sheets.removeFirst();  // no earlier dip, so no variance to check
    w.sheets[0].pumpClose = std::nullopt;
    w.sheets[0].requisitionNo = std::nullopt;
    w.sheets[0].refNo = "   ";
    // After the id come the shift label, the shift date and the moment of the report. A blank
    // label becomes "Shift" in the subtitle and file names, but the Shift fact repeats it as
    // given. Without a date the names fall back on the 6th, the day of the report, and the
    // subtitle leaves the date out.
    const DieselSheetReport r = w.sheetReport("s1", "  ", std::nullopt, at(6, 9));
    const ReportDocument doc = dieselSheetDocument(r, "");
    EXPECT_EQ(doc.subtitle, QStringLiteral("Shift \u00B7 Tank T1 Main tank"));
    EXPECT_EQ(doc.keywords, QString("diesel, NPIT, T1"));
    EXPECT_EQ(doc.baseName, "NPIT diesel T1 2026-03-06 Shift") << "the day it was built, without a shift date";
    EXPECT_EQ(doc.attachments[0].name, "diesel_T1_2026-03-06_shift.csv");
    EXPECT_EQ(doc.attachments[0].description, "Diesel movements, T1");
    EXPECT_EQ(factNamed(doc, "Requisition")->value, std::nullopt);
    EXPECT_EQ(factNamed(doc, "Book no.")->value, std::nullopt);
    EXPECT_EQ(factNamed(doc, "Shift")->value, QString("  "));
    EXPECT_TRUE(all<DocTable>(doc.blocks).isEmpty());
    EXPECT_EQ(notesOf(doc.blocks), (QStringList{"No fills on this sheet.", "No checks on this sheet."}));
    EXPECT_EQ(dieselCsv(r), QStringLiteral("Time,Kind,Fleet,Reg,Type,Hr/Odo,Company,Work,Pump open,Pump close,Litres,"
                                           "Driver,Coy no,To,Voided,Void reason\r\n"));
}

TEST_F(DieselReportDocument, TheVoidedNoteNamesEveryVoidedRow) {
    World w = diesel_sample::sheetWorld();
    // With no supplier and no void reason the note says "from supplier" and has no brackets, while
    // the CSV leaves both cells empty.
    w.delivery("v2", "s1", 500, at(5, 11)).endDate = at(5, 12);
    const ReportDocument doc = dieselSheetDocument(w.sheetReport("s1"), "");
    EXPECT_TRUE(notesOf(doc.blocks).contains("Voided and struck through: AD01 09:30 (keyed twice); from supplier 11:00."));
    EXPECT_TRUE(dieselCsv(w.sheetReport("s1")).endsWith("11:00,delivery,,,Delivery,,,,,,500,,,,yes,\r\n"));
}

TEST_F(DieselReportDocument, TheChecksTableWordsEachSeverity) {
    DieselInsight info;
    info.severity = InsightSeverity::info;
    info.kind = InsightKind::meterBackwards;
    info.subject = "EX01";
    info.text = "x";
    info.value = 1200.25;
    info.reference = 1300;
    info.unit = "h";
    DieselInsight up = info;
    up.kind = InsightKind::dipVariance;
    up.severity = InsightSeverity::watch;
    up.unit = "L";
    up.value = 140;
    up.reference = std::nullopt;
    // Info is worded NOTE and gets no mark, so marks holds just row 1. Hours print with one
    // decimal even when whole, and 1200.25 rounds up to 1,200.3. A dip variance shows its plus
    // sign, and a missing reference becomes a dash.
    const DocTable t = diesel_report_document::detail::_checksTable({info, up});
    EXPECT_EQ(t.rows[0], (QStringList{"NOTE", "EX01", "1,200.3 h", "1,300.0 h", "x"}));
    EXPECT_EQ(t.rows[1], (QStringList{"WATCH", "EX01", "+140 L", kDash, "x"}));
    EXPECT_EQ(t.marks, (QMap<int, DocMark>{{1, DocMark::watch}}));
    EXPECT_EQ(diesel_report_document::detail::_figure(1234.5, "L"), "1,234.5 L");
    // With the sign asked for, zero gets a figure space (U+2007) in the place of plus or minus.
    EXPECT_EQ(diesel_report_document::detail::_figure(0.0, "L", true), QStringLiteral("\u20070 L"));
}

TEST_F(DieselReportDocument, TheCsvBytesArePinned) {
    const DieselSheetReport r = diesel_sample::sheet();
    const QString csv = dieselCsv(r);
    EXPECT_EQ(csv, kCsv);
    const QByteArray bytes = dieselSheetDocument(r, "").attachments.value(0).bytes;
    EXPECT_EQ(bytes, csv.toUtf8());
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF")) << "no byte-order mark";
    // The digest guards the literal as well: changing the CSV code and kCsv together would still
    // fail here. A wanted change of format needs both kCsv and the digest updated.
    EXPECT_EQ(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(), QByteArray("0c8adb55a9a24d1ce8dd921741f7b5a3e8a2dcdab16e8679742b34b52d703576"));
}

TEST_F(DieselReportDocument, CsvCellsAreQuotedAndNumbersPlain) {
    World w = diesel_sample::sheetWorld();
    // The class decides how the reading is written: whole for lv, -12 here, but with a decimal for
    // adt, -40.0 in the next test.
    w.machines[0].machineClass = MachineClass::lv;
    DieselMovement& m = w.issue("big", "s1", "ex1", 1234.5, at(5, 12), -1250.5, 12000);
    m.machineReading = -12;
    m.driverName = "line\nbreak";
    const QString csv = dieselCsv(w.sheetReport("s1"));
    EXPECT_TRUE(csv.contains("\r\n12:00,issue,EX01,CA 123,LV,-12,Haulco,,-1250.5,12000,1234.5,\"line\nbreak\",,,no,\r\n"))
        << csv.toStdString();
    EXPECT_TRUE(csv.endsWith("\r\n"));
    // The header, the four sample rows and the new one. The line feed in the driver's name is no
    // CRLF and stays as it is inside the quotes.
    EXPECT_EQ(csv.count("\r\n"), 6);

    EXPECT_EQ(diesel_report_document::detail::_quote("plain"), "plain");
    EXPECT_EQ(diesel_report_document::detail::_quote("a,b"), "\"a,b\"");
    EXPECT_EQ(diesel_report_document::detail::_quote("say \"hi\""), "\"say \"\"hi\"\"\"");
    // A lone CR forces quotes just as a comma or a quote does, while the empty cell below stays
    // bare.
    EXPECT_EQ(diesel_report_document::detail::_quote("cr\rhere"), "\"cr\rhere\"");
    EXPECT_EQ(diesel_report_document::detail::_quote(""), "");
}

TEST_F(DieselReportDocument, CsvTextCellsThatASpreadsheetWouldRunAreDefused) {
    // Captured texts are trimmed, so a tab or a CR leads only a fleet
    // number, a raw machine id or a holder code.
    World w = diesel_sample::sheetWorld();
    // Spreadsheets can take a cell that starts with =, +, - or @ as a formula, so such text gets
    // an apostrophe in front. The values set below cover these starts as well as a tab and a CR.
    w.machines[1].fleetNo = "\tAD01";
    w.machines[1].registrationNo = "-CA 9";
    w.machines[1].contractor = "@Haul";
    w.tanks[1].code = "=T2";
    // m refers to the movement just added, so its fields are set before the next one goes in: a
    // growing list may move its elements.
    DieselMovement& m = w.issue("f", "s1", "ad1", 12, at(5, 12), -3, -1.5);
    // The apostrophe goes on first and the quoting follows, so it ends up inside the outer quotes.
    m.workType = "=HYPERLINK(\"http://x\",\"y\")";
    m.driverName = "+27 82";
    m.driverCoyNo = "-C1";
    m.machineReading = -40;
    w.delivery("g", "s1", 5, at(5, 13), QString("-Fuelco"));
    w.issue("h", "s1", "ad1", 1, at(5, 14));
    w.movements.last() = w.movements.last().voided(at(5, 15), "=1+1");
    // The row finds no machine for this id, so the fleet cell shows the id itself, and
    // registration and type stay empty. The CR also forces quotes.
    w.issue("i", "s1", "\rX9", 1, at(5, 15));
    const QStringList lines = dieselCsv(w.sheetReport("s1")).split("\r\n");
    // Header, four sample rows, four new ones and the empty part after the last CRLF. The lone CR
    // in the last row does not split it.
    ASSERT_EQ(lines.size(), 10);
    EXPECT_EQ(lines[2], "08:00,transfer,,,Transfer,,,,2210,2260,50,,,'=T2,no,");
    EXPECT_EQ(lines[5], "12:00,issue,'\tAD01,'-CA 9,ADT,-40.0,'@Haul,\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",-3,-1.5,12,"
                        "'+27 82,'-C1,,no,")
        << "number cells keep their minus sign";
    EXPECT_EQ(lines[6], "13:00,delivery,,,Delivery,,,,,,5,,,'-Fuelco,no,");
    EXPECT_EQ(lines[7], "14:00,issue,'\tAD01,'-CA 9,ADT,,'@Haul,,,,1,,,,yes,'=1+1");
    EXPECT_EQ(lines[8], "15:00,issue,\"'\rX9\",,,,Own fleet,,,,1,,,,no,");
    EXPECT_EQ(lines[9], "");
    // Only those cells change, by the one byte.
    EXPECT_EQ(dieselCsv(diesel_sample::sheet()), kCsv);
}

TEST_F(DieselReportDocument, AHolderCodeWithASpaceAndABlankShift) {
    World w = diesel_sample::sheetWorld();
    // One code in three forms: the attachment name turns space and slash into underscores, the
    // base name turns the slash into a space, and the description keeps the code as typed. The
    // empty shift label becomes "Shift", as a blank one does.
    w.tanks[0].code = "T 1/a";
    const DieselSheetReport r = w.sheetReport("s1", "");
    const ReportDocument doc = dieselSheetDocument(r, "");
    EXPECT_EQ(doc.attachments[0].name, "diesel_T_1_a_2026-03-05_shift.csv");
    EXPECT_EQ(doc.baseName, "NPIT diesel T 1 a 2026-03-05 Shift");
    EXPECT_EQ(doc.attachments[0].description, "Diesel movements, T 1/a, requisition 4411");
}

}  // namespace
}  // namespace qrd
