/*
 * Checks the plain-text form of the diesel summary and of the day sheet, line by line. The fixture
 * builds report values by hand, so no calculation of the totals stands behind them; a test takes a
 * copy, changes the fields it is about, renders it and compares the lines with literals. Figures
 * within one sample need not agree, which shows what a printed number is taken from. Times are
 * built and printed in one fixed zone, so the expected clock times hold wherever the tests run.
 */
#include "app/modules/reports/diesel_report_text.h"

#include <gtest/gtest.h>

#include "support/fixed_tz.h"
#include "tests/app/modules/reports/diesel_report_fixture.h"

namespace qrd {
namespace {

using namespace diesel_test;
using namespace diesel_report_text;
using diesel_report_text::detail::_sentence;
using diesel_report_text::detail::_stockLine;

const QString kRed = QStringLiteral("\U0001F534");     // 🔴
const QString kYellow = QStringLiteral("\U0001F7E1");  // 🟡
const QString kSign = QStringLiteral("\u270D");        // ✍, no variation selector
const QString kDash = QStringLiteral("\u2014");

// Empty parts are kept by split, so blank lines count in the indexes used below, and an ending
// after the last line would show as an extra empty entry.
QStringList linesOf(const QString& text) { return text.split(QStringLiteral("\n")); }

// Compares line by line, so a difference names its line.
void expectLines(const QString& text, const QStringList& expected) {
    const QStringList lines = linesOf(text);
    for (qsizetype i = 0; i < std::max(lines.size(), expected.size()); ++i) {
        EXPECT_EQ(lines.value(i, "<none>"), expected.value(i, "<none>")) << "line " << i;
    }
}

DieselInsight insight(InsightSeverity severity, const QString& text) {
    DieselInsight i;
    i.severity = severity;
    i.text = text;
    return i;
}

// No rate is stored here, so the expected L/h is worked out from litres and hours: 1,250 L over
// 11.5 h is 108.7, printed as 109. Missing hours mean unknown.
MachineBurn burn(const QString& fleet, double litres, std::optional<double> hours, bool part = false,
                 const QString& contractor = QStringLiteral("Own fleet")) {
    MachineBurn b;
    b.machineId = fleet.toLower();
    b.fleetNo = fleet;
    b.contractor = contractor;
    b.machineClass = MachineClass::adt;
    b.litres = litres;
    b.hours = hours;
    b.partHours = part;
    return b;
}

// A missing book makes the holder "not dipped". The variance is passed in, not derived from book
// and dip; its sign decides between "over" and "short".
HolderLine line(const DieselTank& t, std::optional<double> book, std::optional<double> dip = std::nullopt,
                std::optional<Instant> dipAt = std::nullopt, std::optional<double> variance = std::nullopt) {
    HolderLine l;
    l.holder.tank = t;
    l.stock.bookL = book;
    l.stock.dipL = dip;
    l.stock.dipAt = dipAt;
    l.stock.varianceL = variance;
    return l;
}

class DieselReportText : public ::testing::Test {
protected:
    // Held as a member, so the zone is set before the test body builds or prints an instant. It is
    // two hours ahead of UTC.
    test::FixedTz tz_{"Africa/Johannesburg"};

    // A day with issues, a transfer and a delivery, two holders (one never
    // dipped), a check and a watch, two rated machines and one without
    // hours, two contractors.
    static DieselSummaryReport summary() {
        DieselSummaryReport r;
        r.siteCode = "NPIT";
        r.periodLabel = "Today";
        r.from = at(5, 6);
        r.to = at(6, 6);
        r.asOf = at(5, 19);
        // Litres issued, moved and delivered, then fills and machines. The last two differ, so a
        // text that took the wrong one would fail at "issued to 4 machines".
        r.totals = DieselTotals{2450, 500, 10000, 6, 4};
        Machine bowser = machine("db1", "DB01", MachineClass::diesel_bowser);
        HolderLine undipped;
        undipped.holder.machine = bowser;
        // The book is 12,400 L now and the dip was 12,000 L, yet the variance is 40: it belongs to
        // the book at the time of the dip, not to the current one.
        r.holders = {line(tank("t1", "T1", "Main tank"), 12400, 12000, at(5, 6, 10), 40), undipped};
        r.checks = {insight(InsightSeverity::check, "EX01 took 900 L into a 800 L tank (T1, 07:05)"),
                    insight(InsightSeverity::watch, "T1 dip 120 L short of book")};
        r.burns = {burn("EX01", 1250, 11.5, false, "Haulco"), burn("AD01", 400, 10, true), burn("AD02", 300, std::nullopt)};
        // The groups add up to 1,950 L while the totals say 2,450. The expected shares rest on
        // 1,950, so 1,250 L is 64.1%; over 2,450 it would be 51.0%. Own fleet has no hours here,
        // so its line ends after the share.
        r.byContractor = {GroupBurn{"Haulco", 1, 1250, 11.5, 1250}, GroupBurn{"Own fleet", 2, 700, std::nullopt, std::nullopt}};
        return r;
    }

    // T1's signed day sheet: a fill, a transfer, a delivery and a voided fill.
    static DieselSheetReport sheet() {
        DieselSheetReport r;
        r.siteCode = "NPIT";
        r.shiftLabel = "Day A";
        r.holder.tank = tank("t1", "T1", "Main tank", 20000);
        r.sheet.id = "s1";
        r.sheet.tankId = "t1";
        r.sheet.requisitionNo = 4411;
        r.sheet.refNo = " B-17 ";
        r.sheet.dipL = 630;
        r.sheet.dipAt = at(5, 17, 40);
        r.sheet.signedAt = at(5, 18, 20);
        r.pumpOpen = 1000;
        r.pumpClose = 2262;
        // 2,262 less 1,000. The fills are 1,200 issued plus 50 transferred, 1,250 in all, so 12 L
        // passed the pump without a row. The 3,000 L delivered is not part of this sum.
        r.pumpMoved = 1262;
        r.issuedL = 1200;
        r.transferredL = 50;
        r.deliveredL = 3000;
        r.bookAtDip = 650;
        // Dip less book, 630 - 650, so a negative figure is a shortfall.
        r.dipVariance = -20;
        r.checks = {insight(InsightSeverity::check, "T1 Pump read 1,250 before this fill, but the last reading was 1,200: 50 L unaccounted for.")};
        r.signedBy = "Thandi Mokoena";
        r.asOf = at(5, 19);
        r.shiftDate = Instant::local(2026, 3, 5);
        // Litres and times are finished strings, thousands comma included. The voided 400 L stays
        // in the list but is not in issuedL above.
        r.rows = {
            SheetRow{.kind = DieselMoveKind::issue, .fleet = "EX01", .time = "07:05", .litres = "1,200"},
            SheetRow{.kind = DieselMoveKind::transfer, .fleet = kDash, .time = "08:00", .litres = "50", .counterparty = "T2"},
            SheetRow{.kind = DieselMoveKind::delivery, .fleet = kDash, .time = "09:00", .litres = "3,000", .counterparty = "Fuelco"},
            SheetRow{.kind = DieselMoveKind::issue, .fleet = "AD01", .time = "09:30", .litres = "400", .voided = true,
                     .voidReason = "keyed twice"},
        };
        return r;
    }
};

TEST_F(DieselReportText, TheSummaryReadsLineByLine) {
    // Both passes share one list of expected lines, so the markers may add a glyph and a space and
    // change nothing else.
    for (const bool markers : {false, true}) {
        const auto lead = [&](const QString& glyph) { return markers ? glyph + u' ' : QString(); };
        // The opening lines quote the first check in full and then name the undipped holder; the
        // second check is just counted there. AD01's 400 L over 10.0 part hours still gets a rate,
        // 40 L/h.
        expectLines(dieselSummaryText(summary(), "\n", markers),
                    {
                        "*NPIT DIESEL*",
                        " *Today*",
                        "Diesel: 2,450 L issued to 4 machines, 500 L moved between tanks and bowsers, 10,000 L delivered.",
                        "2 checks open: " + lead(kRed) + "1 CHECK, " + lead(kYellow) +
                            "1 WATCH. EX01 took 900 L into a 800 L tank (T1, 07:05). DB01 not dipped.",
                        "",
                        "*STOCK NOW*",
                        QStringLiteral("T1 Main tank 12,400 L \u00B7 dip 12,000 L 06:10 \u00B7 40 L over at dip"),
                        "DB01 Bowser not dipped",
                        "",
                        "*CHECKS*",
                        lead(kRed) + "EX01 took 900 L into a 800 L tank (T1, 07:05)",
                        lead(kYellow) + "T1 dip 120 L short of book",
                        "",
                        "*TOP 2 BY L/H*",
                        QStringLiteral("EX01 1,250 L \u00B7 11.5 h \u00B7 109 L/h"),
                        QStringLiteral("AD01 400 L \u00B7 10.0 h part \u00B7 40 L/h"),
                        "No hours: AD02 300 L",
                        "",
                        "*BY CONTRACTOR*",
                        QStringLiteral("Haulco 1,250 L \u00B7 64.1% \u00B7 109 L/h"),
                        QStringLiteral("Own fleet 700 L \u00B7 35.9%"),
                    });
    }
}

TEST_F(DieselReportText, LinesAreJoinedByTheLineEndingWithNoneAfterTheLast) {
    const QString windows = dieselSummaryText(summary(), "\r\n", false);
    // Swapping each line feed must give the other text exactly, so the renderer may not fix a line
    // ending of its own.
    EXPECT_EQ(windows, dieselSummaryText(summary(), "\n", false).replace("\n", "\r\n"));
    EXPECT_FALSE(windows.endsWith("\n"));
    EXPECT_TRUE(windows.startsWith("*NPIT DIESEL*\r\n *Today*\r\n"));
    const QString sheetText = dieselSheetText(sheet(), "\r\n", true);
    EXPECT_FALSE(sheetText.endsWith("\n"));
    EXPECT_EQ(sheetText.count("\r\n"), linesOf(dieselSheetText(sheet(), "\n", true)).size() - 1);
    EXPECT_EQ(dieselNarrative(summary(), " | ", false).count(" | "), 1);
}

TEST_F(DieselReportText, TheNarrativeCoversItsEdges) {
    struct Case {
        const char* name;
        DieselTotals totals;
        QList<DieselInsight> checks;
        bool markers;
        QStringList expected;
    };
    // The tally names CHECK before WATCH whatever the list order, while the quoted text is the
    // first entry's: the third case quotes a watch although a check follows. An info entry counts
    // as open but is not in the tally. Trailing spaces go, and a full stop is added unless the
    // text already ends a sentence. A lone delivery still prints "0 L issued to 0 machines" first.
    const Case cases[] = {
        {"one machine, one check", {100, 0, 0, 1, 1}, {insight(InsightSeverity::check, "Dip the tank  ")}, false,
         {"Diesel: 100 L issued to 1 machine.", "1 check open: 1 CHECK. Dip the tank."}},
        {"one check with glyphs", {100, 0, 0, 1, 1}, {insight(InsightSeverity::check, "Dip the tank")}, true,
         {"Diesel: 100 L issued to 1 machine.", "1 check open: " + kRed + " 1 CHECK. Dip the tank."}},
        {"a first check ending in !", {0, 0, 20.5, 0, 0},
         {insight(InsightSeverity::watch, "Dip the tank!"), insight(InsightSeverity::check, "x")}, false,
         {"Diesel: 0 L issued to 0 machines, 20.5 L delivered.", "2 checks open: 1 CHECK, 1 WATCH. Dip the tank!"}},
        {"a question and an info", {0, 7, 0, 0, 0}, {insight(InsightSeverity::info, "Why?")}, true,
         {"Diesel: 0 L issued to 0 machines, 7 L moved between tanks and bowsers.", "1 check open. Why?"}},
        {"nothing at all", {}, {}, true, {"Diesel: nothing captured in this period.", "No checks open."}},
    };
    for (const Case& c : cases) {
        DieselSummaryReport r;
        r.totals = c.totals;
        r.checks = c.checks;
        EXPECT_EQ(dieselNarrative(r, "\n", c.markers), c.expected.join("\n")) << c.name;
    }
}

TEST_F(DieselReportText, ADayWithNothingAndOneUndippedTank) {
    DieselSummaryReport r;
    r.siteCode = "SPIT";
    r.periodLabel = "Yesterday";
    // With no book the tank is named in the opening lines and again under STOCK NOW. Sections
    // without data must leave out their headings and blank lines too.
    r.holders = {line(tank("t1", "T1", "Main tank"), std::nullopt)};
    expectLines(dieselSummaryText(r, "\n", true), {"*SPIT DIESEL*", " *Yesterday*", "Diesel: nothing captured in this period.",
                                                    "No checks open. T1 not dipped.", "", "*STOCK NOW*",
                                                    "T1 Main tank not dipped"});
}

TEST_F(DieselReportText, TheSummarySectionsCoverTheirEdges) {
    // Seven machines without hours; the list stops at six.
    DieselSummaryReport seven;
    for (int i = 1; i <= 7; ++i) seven.burns << burn(QStringLiteral("AD0%1").arg(i), 10 * i, std::nullopt);
    seven.byContractor = {GroupBurn{"Own fleet", 7, 280, std::nullopt, std::nullopt}};
    const QStringList sevenLines = linesOf(dieselSummaryText(seven, "\n", false));
    EXPECT_EQ(sevenLines.last(), "No hours: AD01 10 L, AD02 20 L, AD03 30 L, AD04 40 L, AD05 50 L, AD06 60 L +1 more");
    EXPECT_FALSE(sevenLines.contains("*BY CONTRACTOR*")) << "one contractor gives no section";
    EXPECT_FALSE(sevenLines.join("|").contains("TOP")) << "no machine has hours";

    // Six rated machines: the top five only; then "No hours" follows at once.
    DieselSummaryReport six;
    // Hours of 10/i give rates of 10, 20 up to 60 L/h, rising in list order. The fifth line is
    // still EX05 with 100 L over 2.0 h, so the text keeps the report's order and does not sort:
    // the highest rates have to come first in burns already.
    for (int i = 1; i <= 6; ++i) six.burns << burn(QStringLiteral("EX0%1").arg(i), 100, 10.0 / i);
    // Zero hours are treated like unknown ones: no rate is divided out and the machine joins the
    // "No hours" list.
    six.burns << burn("AD09", 5, 0.0);
    const QStringList sixLines = linesOf(dieselSummaryText(six, "\n", false));
    const qsizetype top = sixLines.indexOf("*TOP 5 BY L/H*");
    // Stops the test when the heading is absent, as indexOf then gives -1 and the indexes below
    // would point at the wrong lines.
    ASSERT_GE(top, 0) << sixLines.join("\n").toStdString();
    EXPECT_EQ(sixLines[top + 5], QStringLiteral("EX05 100 L \u00B7 2.0 h \u00B7 50 L/h"));
    EXPECT_EQ(sixLines[top + 6], "No hours: AD09 5 L");
    EXPECT_EQ(sixLines.size(), top + 7);

    // Contractor shares over no litres are 0.0 %.
    DieselSummaryReport none;
    // The section needs at least two groups. Their litres add up to 0, so the share is 0.0% rather
    // than a division by zero, and neither zero hours nor missing ones give a rate.
    none.byContractor = {GroupBurn{"A", 1, 0, 0.0, 0.0}, GroupBurn{"B", 1, 0, std::nullopt, std::nullopt}};
    const QStringList noneLines = linesOf(dieselSummaryText(none, "\n", false));
    EXPECT_EQ(noneLines.mid(noneLines.size() - 2),
              (QStringList{QStringLiteral("A 0 L \u00B7 0.0%"), QStringLiteral("B 0 L \u00B7 0.0%")}));
}

TEST_F(DieselReportText, TheSheetReadsLineByLine) {
    for (const bool markers : {false, true}) {
        const auto lead = [&](const QString& glyph) { return markers ? glyph + u' ' : QString(); };
        expectLines(dieselSheetText(sheet(), "\n", markers),
                    {
                        "*T1 Main tank* req 4411 / book B-17",
                        "05/03/2026 Day A",
                        QStringLiteral("Pump 1,000 \u2192 2,262 = 1,262 L \u00B7 fills 1,250 L \u00B7 (12 L not on the sheet)"),
                        QStringLiteral("dip 630 L 17:40 \u00B7 book at dip 650 L \u00B7 20 L short at dip"),
                        lead(kRed) + "T1 Pump read 1,250 before this fill, but the last reading was 1,200: 50 L unaccounted for.",
                        "signed Thandi Mokoena 18:20",
                        "",
                        "EX01 1,200 L 07:05",
                        "to T2 50 L 08:00",
                        "from Fuelco 3,000 L 09:00",
                        "~AD01 400 L 09:30~ void: keyed twice",
                    });
    }
}

TEST_F(DieselReportText, ThePumpLineCoversGapsAndMissingReadings) {
    struct Case {
        const char* name;
        std::optional<double> open, close;
        QString expected;
    };
    // Fills are 1,250 L.
    const Case cases[] = {
        {"a gap of 0.4 L", 1000, 2250.4, QStringLiteral("Pump 1,000 \u2192 2,250.4 = 1,250.4 L \u00B7 fills 1,250 L")},
        {"a gap of 0.5 L", 1000, 2250.5,
         QStringLiteral("Pump 1,000 \u2192 2,250.5 = 1,250.5 L \u00B7 fills 1,250 L \u00B7 (0.5 L not on the sheet)")},
        {"a gap of -3 L", 1000, 2247, QStringLiteral("Pump 1,000 \u2192 2,247 = 1,247 L \u00B7 fills 1,250 L \u00B7 (3 L over the pump)")},
        {"no pump readings", std::nullopt, std::nullopt, QStringLiteral("Pump \u2014 \u2192 \u2014 \u00B7 fills 1,250 L")},
        {"only an opening", 1000, std::nullopt, QStringLiteral("Pump 1,000 \u2192 \u2014 \u00B7 fills 1,250 L")},
    };
    for (const Case& c : cases) {
        DieselSheetReport r = sheet();
        r.pumpOpen = c.open;
        r.pumpClose = c.close;
        // Kept in step with the readings, so that the sample's 1,262 L does not stand beside other
        // figures; missing as soon as one reading is.
        r.pumpMoved = c.open && c.close ? std::optional(*c.close - *c.open) : std::nullopt;
        EXPECT_EQ(linesOf(dieselSheetText(r, "\n", false))[2], c.expected) << c.name;
    }
}

TEST_F(DieselReportText, TheBookLineCoversDipsAndTheBook) {
    struct Case {
        const char* name;
        std::optional<double> dip, book, variance, stock;
        std::optional<Instant> dipAt;
        QString expected;
    };
    // With a dip, the line gives it first and then the book at that moment, if known. Without one
    // it turns to the current book, stamped with the time of the report, or to "book not dipped"
    // when there is none. A variance of exactly 0 reads as over.
    const Case cases[] = {
        {"a variance of 0", 650, 650, 0.0, std::nullopt, at(5, 17, 40),
         QStringLiteral("dip 650 L 17:40 \u00B7 book at dip 650 L \u00B7 0 L over at dip")},
        {"a first dip without a time", 630, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "dip 630 L"},
        {"not dipped, never dipped", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
         QStringLiteral("book not dipped \u00B7 not dipped this shift")},
        {"not dipped, a book now", std::nullopt, std::nullopt, std::nullopt, 8000.5, std::nullopt,
         QStringLiteral("book now 8,000.5 L (as of 05/03 19:00) \u00B7 not dipped this shift")},
    };
    for (const Case& c : cases) {
        DieselSheetReport r = sheet();
        r.sheet.dipL = c.dip;
        r.sheet.dipAt = c.dipAt;
        r.bookAtDip = c.book;
        r.dipVariance = c.variance;
        r.stock.bookL = c.stock;
        EXPECT_EQ(linesOf(dieselSheetText(r, "\n", false))[3], c.expected) << c.name;
    }
}

TEST_F(DieselReportText, TheSignatureAndTheFillsCoverTheirEdges) {
    DieselSheetReport r = sheet();
    r.sheet.signedAt = std::nullopt;
    r.sheet.requisitionNo = std::nullopt;
    r.sheet.refNo = "  ";
    r.shiftDate = std::nullopt;
    r.shiftLabel = "Shift";
    // With no checks the signature moves up to index 4, straight after the dip line.
    r.checks.clear();
    r.rows[3].voidReason = std::nullopt;
    const QStringList off = linesOf(dieselSheetText(r, "\n", false));
    EXPECT_EQ(off[0], "*T1 Main tank*");
    EXPECT_EQ(off[1], "Shift");
    EXPECT_EQ(off[4], "unsigned");
    EXPECT_EQ(off.last(), "~AD01 400 L 09:30~ void");
    // The hand glyph goes with an unsigned sheet; the signed line below has none even with markers
    // on.
    EXPECT_EQ(linesOf(dieselSheetText(r, "\n", true))[4], kSign + " unsigned");
    // One UTF-16 unit, which proves that no variation selector follows the sign.
    EXPECT_EQ(kSign.size(), 1);

    // Without rows the blank line goes as well, and the note follows the signature directly.
    r.rows.clear();
    const QStringList empty = linesOf(dieselSheetText(r, "\n", true));
    EXPECT_EQ(empty.mid(empty.size() - 2), (QStringList{kSign + " unsigned", "No fills on this sheet."}));

    r.sheet.signedAt = at(5, 18, 5);
    // The sheet still counts as signed, by its time; the missing name becomes a dash.
    r.signedBy = std::nullopt;
    EXPECT_EQ(linesOf(dieselSheetText(r, "\n", true))[4], QStringLiteral("signed \u2014 18:05"));
}

TEST_F(DieselReportText, TheSmallHelpers) {
    // The sign picks the word and is then dropped. Figures are rounded to one decimal, so 1234.56
    // becomes 1,234.6.
    EXPECT_EQ(varianceWords(-120), "120 L short at dip");
    EXPECT_EQ(varianceWords(0), "0 L over at dip");
    EXPECT_EQ(varianceWords(1234.56), "1,234.6 L over at dip");
    // 22:30 UTC on the 4th is half past midnight on the 5th in this zone, so the day changes too.
    EXPECT_EQ(bookAsOf(Instant::utc(2026, 3, 4, 22, 30)), "05/03 00:30") << "local time";
    EXPECT_EQ(_sentence("Dip the tank \t "), "Dip the tank.");
    EXPECT_EQ(_sentence("Why?"), "Why?");
    EXPECT_EQ(_sentence("Done."), "Done.");
    EXPECT_EQ(_sentence(""), ".");
    EXPECT_EQ(diesel_report_text::detail::_date(Instant::local(2026, 3, 5)), "05/03/2026");
    EXPECT_EQ(diesel_report_text::detail::_lead(kRed, true), kRed + " ");
    EXPECT_EQ(diesel_report_text::detail::_lead(kRed, false), "");
    // With no glyph there is no space either, so a severity without a marker leaves no gap before
    // its text.
    EXPECT_EQ(diesel_report_text::detail::_lead("", true), "");
    // The dip on another day than the reference carries its day and month.
    EXPECT_EQ(_stockLine(line(tank("t1", "T1", "Main tank"), 500, 400, at(4, 18, 5)), at(5, 19)),
              QStringLiteral("T1 Main tank 500 L \u00B7 dip 400 L 04/03 18:05"));
}

}  // namespace
}  // namespace qrd
