/*
 * Checks the functions that turn tracker figures, dates and counts into the page's texts and
 * layout sizes. Expected results are literals, so a change in wording, rounding, dash or minus
 * sign shows up as a failed comparison. The unit line test builds its factors with the helpers of
 * tracker_records.h, which read dates in the local zone, so it fixes the zone first. The tooltip
 * test goes a step further: it renders the tip in a text document and reads back what a user would
 * see.
 */
#include "app/modules/tracker/tracker_page_rules.h"

#include <QTextDocument>
#include <gtest/gtest.h>

#include "support/fixed_tz.h"
#include "tests/app/modules/tracker/tracker_records.h"

namespace qrd {
namespace {

using namespace tracker_page;

TEST(TrackerPageRules, FiguresWriteWholeValuesBareAndOthersToOneDecimal) {
    // 0.25 is exact in binary and so a true tie at one decimal; the expected 0.3 rounds it away
    // from zero. 12.04 is not whole, so it keeps a decimal even where that decimal is 0. Negative
    // figures carry U+2212, not the ASCII hyphen.
    const struct {
        std::optional<double> value;
        QString text;
    } cases[] = {
        {std::nullopt, ""},      {0.0, "0"},          {1200.0, "1,200"},        {1234567.0, "1,234,567"},
        {1200.5, "1,200.5"},     {0.25, "0.3"},       {-1500.0, "\u22121,500"}, {-0.4, "\u22120.4"},
        {12.04, "12.0"},
    };
    // The message prints the failing input; -999 marks the case without a value, as no other case
    // uses it.
    for (const auto& c : cases) EXPECT_EQ(figure(c.value), c.text) << c.value.value_or(-999);
}

TEST(TrackerPageRules, DayLabelsCarryTheWeekdayAndTwoDigits) {
    // The second argument is a day of the month that the date begins: 1 March 2026 is a Sunday, so
    // day 5 is a Thursday.
    EXPECT_EQ(dayLabel(QDate(2026, 3, 1), 1), "Su 01");
    EXPECT_EQ(dayLabel(QDate(2026, 3, 1), 5), "Th 05");
    EXPECT_EQ(dayLabel(QDate(2026, 6, 1), 3), "We 03") << "a month that begins on a Monday";
    EXPECT_EQ(dayLabel(QDate(2026, 2, 1), 28), "Sa 28");
}

TEST(TrackerPageRules, TheCompactPanelIsFortyFourASiteAndHeldBetweenTwoAndThreeEightyHundred) {
    // Three sites give 150 + 3 × 44 = 282. One site would give 194 and is raised to 200; ten would
    // give 590 and are cut to 380.
    EXPECT_EQ(headPanelHeight(1), 200);
    EXPECT_EQ(headPanelHeight(3), 282);
    EXPECT_EQ(headPanelHeight(10), 380);
    EXPECT_EQ(headPanelHeight(0), 200);
    // Each breakpoint is tried on both sides, and the limit itself belongs to the wider layout.
    EXPECT_FALSE(wideHead(599));
    EXPECT_TRUE(wideHead(600));
    EXPECT_EQ(sideMargin(599), 12);
    EXPECT_EQ(sideMargin(600), 20);
    EXPECT_FALSE(docksPanel(999));
    EXPECT_TRUE(docksPanel(1000));
    EXPECT_EQ(statMinWidth(299), 128);
    EXPECT_EQ(statMinWidth(300), 150);
}

TEST(TrackerPageRules, TheStripRatioAndTheExcavatorDays) {
    EXPECT_EQ(stripRatio(5000, 1250), "4.00");
    EXPECT_EQ(stripRatio(5000, 0), "—") << "no coal";
    EXPECT_EQ(stripRatio(0, 0), "—");
    EXPECT_EQ(excFigure(10800, 10800.0, false), "1.0");
    EXPECT_EQ(excFigure(0, 10800.0, false), "") << "a day of nothing reads empty";
    EXPECT_EQ(excFigure(0, 10800.0, true), "0.0") << "the month's total always reads";
    EXPECT_EQ(excFigure(5000, std::nullopt, false), "—");
    EXPECT_EQ(excFigure(5000, 0.0, true), "—") << "a rate of 0 is no rate";
}

TEST(TrackerPageRules, TheUnitLineNamesTheRateOrItsAbsence) {
    test::FixedTz tz{"Africa/Johannesburg"};
    const QDate march(2026, 3, 1);
    SiteFactors f = test::factorsFrom("f", test::dayOf2026(3, 1));
    f.fatigueHours = 1.5;
    f.otherLossHours = 0.25;
    // The hours are worked out from the losses: 24 − 1.5 − 0.25 = 22.25, and 450 × 22.25 =
    // 10,012.5, written as 10,013.
    EXPECT_EQ(unitLine(f, march, false), "1 exc-day = 450 × 22.25 = 10,013 BCM");
    f.productiveHours = 20;
    // Productive hours that are given win over the sum: the two losses are still set, yet 20 is
    // used.
    EXPECT_EQ(unitLine(f, march, false), "1 exc-day = 450 × 20 = 9,000 BCM");
    SiteFactors feb = test::factorsFrom("f2", test::dayOf2026(2, 1));
    EXPECT_EQ(unitLine(feb, march, true), "1 exc-day = 450 × 24 = 10,800 BCM · Feb 2026 figures");
    SiteFactors noRate = f;
    noRate.bcmPerHour = std::nullopt;
    // The copy still has its productive hours, so the missing rate alone turns the line into the
    // refusal.
    EXPECT_EQ(unitLine(noRate, march, false), "No rate for Mar 2026");
    EXPECT_EQ(unitLine(std::nullopt, march, false), "No rate for Mar 2026");
    EXPECT_EQ(monthOfRow(feb), QDate(2026, 2, 1));
}

TEST(TrackerPageRules, SaveAndPanelLinesCountInWords) {
    EXPECT_EQ(saveLabel(0), "Save plan");
    EXPECT_EQ(saveLabel(4), "Save plan (4)");
    EXPECT_EQ(unsavedLine(0), "No unsaved changes");
    EXPECT_EQ(unsavedLine(1), "1 unsaved change");
    EXPECT_EQ(unsavedLine(3), "3 unsaved changes");
    EXPECT_EQ(splitLine(1), "Saving replaces the Day/Night split on 1 day with a whole-day plan.");
    EXPECT_EQ(splitLine(2), "Saving replaces the Day/Night split on 2 days with a whole-day plan.");
    EXPECT_EQ(queuedLine(1), "1 change waiting to send");
    EXPECT_EQ(queuedLine(5), "5 changes waiting to send");
    // A count of 0 decides the headline before the site's name is looked at.
    EXPECT_EQ(panelHeadline(0, QString("South Pit"), QDate(2025, 3, 1)), "Nothing planned for Mar 2025");
    EXPECT_EQ(panelHeadline(4, QString("South Pit"), QDate(2025, 3, 1)), "South Pit · Mar 2025");
    EXPECT_EQ(panelHeadline(4, std::nullopt, QDate(2025, 3, 1)), "-- · Mar 2025");
    EXPECT_EQ(daysText(1), "1 day");
    EXPECT_EQ(daysText(4), "4 days");
}

TEST(TrackerPageRules, TheCaptionAndTheRuleTip) {
    EXPECT_EQ(planCaption(QDate(2026, 3, 1), false), "PLAN · MAR 2026 · BCM");
    EXPECT_EQ(planCaption(QDate(2026, 3, 1), true), "PLAN · MAR 2026 · BCM · COAL IN TONNES");
    EXPECT_EQ(ruleTip("Rehandle", 0.125, "2 Burden"), std::optional<QString>("Rehandle: 12.5% of 2 Burden"));
    EXPECT_EQ(ruleTip("Blast gain", 0.03, "2 Burden"), std::optional<QString>("Blast gain: 3% of 2 Burden"));
    EXPECT_EQ(ruleTip("Blast gain", std::nullopt, "2 Burden"), std::nullopt);
    // The tolerance lies between these two: a difference of 0.05 still counts as a match, 0.06
    // does not.
    EXPECT_FALSE(targetMismatch(1000, 1000.05));
    EXPECT_TRUE(targetMismatch(1000, 1000.06));
    EXPECT_EQ(siteTitle("SPIT", "South Pit"), "SPIT · South Pit");
    EXPECT_EQ(siteTitle("SPIT", "SPIT"), "SPIT");
}

// Record texts that Qt would take for markup still read as typed in a tooltip.
TEST(TrackerPageRules, RecordTextsInTooltipsAreNeverMarkup) {
    for (const QString& text : {QStringLiteral("<b>x</b>"), QStringLiteral("<img src=\"file:///etc/passwd\">"),
                               QStringLiteral("Seam <i>2</i>: 12% of 2 Burden"), QStringLiteral("Plain & simple"),
                               QStringLiteral("a < b")}) {
        const QString tip = plainTip(text);
        // Text that Qt shows as plain must come back unchanged, because escaping it would put the
        // entity itself on screen, such as "&amp;" in "Plain & simple".
        if (!Qt::mightBeRichText(text)) {
            EXPECT_EQ(tip, text) << "plain text stays as it is";
            continue;
        }
        QTextDocument shown;
        // The document interprets the tip as HTML, so tags left unescaped would vanish from its
        // plain text and the comparison would fail.
        shown.setHtml(tip);
        EXPECT_EQ(shown.toPlainText(), text) << tip.toStdString();
        EXPECT_EQ(tip.count(QStringLiteral("<img")), 0);
    }
}

}  // namespace
}  // namespace qrd
