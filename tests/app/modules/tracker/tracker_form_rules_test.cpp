// The texts of the cell editor, the plan forms and the month view, as tables.
#include <gtest/gtest.h>

#include "app/modules/tracker/tracker_page_rules.h"
#include "support/fixed_tz.h"

namespace qrd {
namespace {

using namespace tracker_page;

// Figures are rounded to at most two decimals and trailing zeros are dropped, so 10 / 3 gives
// 3.33, 2.999 gives 3 and 0.004 gives 0. Even 1234567.25 gets no comma, unlike the captions below,
// which group their thousands.
TEST(TrackerFormRules, PlainFiguresFillAFieldWithoutGrouping) {
    const struct {
        double x;
        const char* text;
    } cases[] = {{1200, "1200"}, {0, "0"}, {12.5, "12.5"}, {10.0 / 3, "3.33"}, {2.999, "3"}, {0.1, "0.1"},
                 {1234567.25, "1234567.25"}, {0.004, "0"}};
    for (const auto& c : cases) EXPECT_EQ(plainFigure(c.x), c.text) << c.x;
}

// The third argument is the rate in the shown unit and fits the rate times the density: 1,200 ×
// 1.5 = 1,800 and 10,800 × 1.3 = 14,040. Tonnes and density are printed only for a plan in t.
// Without a rate both units get the same sentence, whatever the other numbers are.
TEST(TrackerFormRules, TheRateCaptionInEachUnit) {
    EXPECT_EQ(rateCaption("BCM", std::nullopt, 0, 1.5), "No rate this month, so the figure is in BCM only.");
    EXPECT_EQ(rateCaption("t", std::nullopt, 0, 1.5), "No rate this month, so the figure is in t only.");
    EXPECT_EQ(rateCaption("BCM", 1200, 1200, 1.5), "1 exc-day = 1,200 BCM.");
    EXPECT_EQ(rateCaption("t", 1200, 1800, 1.5), "1 exc-day = 1,200 BCM (1,800 t). Filed as BCM at 1.5 t per BCM.");
    EXPECT_EQ(rateCaption("t", 10800, 14040, 1.3), "1 exc-day = 10,800 BCM (14,040 t). Filed as BCM at 1.3 t per BCM.");
}

// What a figure field says under itself: a text that is no figure stops the
// action; one with a comma or blank shows what it files.
TEST(TrackerFormRules, FigureNotesNameWhatIsWrongOrWhatATextReadsAs) {
    // No row sets both problem and reading, and blanks or plain figures leave both empty. A comma
    // is dropped, not taken as a decimal point, so 12,5 reads as 125. The text quoted in a problem
    // is trimmed first. -4 does parse as a number and is refused with a message of its own.
    const struct {
        const char* text;
        const char* unit;
        std::optional<QString> problem;
        std::optional<QString> reading;
    } cases[] = {
        {"", "t", std::nullopt, std::nullopt},
        {"   ", "t", std::nullopt, std::nullopt},
        {"125", "t", std::nullopt, std::nullopt},
        {"12.5", "t", std::nullopt, std::nullopt},
        {"12,5", "t", std::nullopt, QStringLiteral("Reads as 125 t")},
        {"1,200", "BCM", std::nullopt, QStringLiteral("Reads as 1200 BCM")},
        {"1 200.5", "BCM", std::nullopt, QStringLiteral("Reads as 1200.5 BCM")},
        {"2,5", "exc-days", std::nullopt, QStringLiteral("Reads as 25 exc-days")},
        {"1.2.3", "t", QStringLiteral("1.2.3 is not a figure."), std::nullopt},
        {" abc ", "BCM", QStringLiteral("abc is not a figure."), std::nullopt},
        {",", "BCM", QStringLiteral(", is not a figure."), std::nullopt},
        {"-4", "BCM", QStringLiteral("A plan cannot be below 0."), std::nullopt},
    };
    for (const auto& c : cases) {
        const FigureNote note = figureNote(QString::fromUtf8(c.text), QString::fromUtf8(c.unit));
        EXPECT_EQ(note.problem, c.problem) << c.text;
        EXPECT_EQ(note.reading, c.reading) << c.text;
    }
}

TEST(TrackerFormRules, SpreadPreviewLines) {
    test::FixedTz tz("Africa/Johannesburg");
    // Two days of 330 and a last one of 340 make the 1,000 that the lines below end on.
    MonthSpread three;
    three.workingDays = 3;
    three.each = 330;
    three.last = 340;
    // With a single working day, each and last are equal, and the line then leaves out its
    // last-day part.
    MonthSpread one;
    one.workingDays = 1;
    one.each = 500;
    one.last = 500;
    // A missing figure gives no line at all, while a figure without a spread gives a message. The
    // third argument is the number of shifts: 2 adds the share of one shift, 330 / 2 = 165, and 1
    // leaves it out.
    EXPECT_EQ(spreadPreview(std::nullopt, three, 2, 0, "BCM"), std::nullopt) << "no figure, no line";
    EXPECT_EQ(spreadPreview(1000, std::nullopt, 2, 0, "BCM"), "No working day left to put it on.");
    EXPECT_EQ(spreadPreview(1000, three, 2, 0, "BCM"), "3 working days × 330 BCM (165 a shift), last day 340 = 1,000.");
    EXPECT_EQ(spreadPreview(1000, three, 1, 0, "BCM"), "3 working days × 330 BCM, last day 340 = 1,000.");
    EXPECT_EQ(spreadPreview(500, one, 2, 0, "t"), "1 working days × 500 t (250 a shift) = 500.");
    // A count of signed days above 0 appends a second sentence; the sum in the first one stays as
    // it was.
    EXPECT_EQ(spreadPreview(1000, three, 1, 2, "BCM"),
              "3 working days × 330 BCM, last day 340 = 1,000. 2 signed days keep their figure and count toward it.");
    EXPECT_EQ(spreadPreview(1000, three, 1, 1, "BCM"),
              "3 working days × 330 BCM, last day 340 = 1,000. 1 signed day keep their figure and count toward it.");
}

TEST(TrackerFormRules, FormTexts) {
    test::FixedTz tz("Africa/Johannesburg");
    const QDate march(2025, 3, 1);
    // The old target is optional: with nullopt the text ends after the general advice, with a
    // value one more sentence names what is replaced.
    EXPECT_EQ(spreadIntro("2 Burden", march, std::nullopt, "BCM"),
              "This becomes 2 Burden's target for Mar 2025, and each working day gets its share. Adjust any day "
              "afterwards; the target stays.");
    EXPECT_EQ(spreadIntro("Seam 2 coal", march, 4500.5, "t"),
              "This becomes Seam 2 coal's target for Mar 2025, and each working day gets its share. Adjust any day "
              "afterwards; the target stays. Replaces the target of 4,500.5 t.");
    // The flag tells whether a target was set. Without one, the plan total is worded as the target
    // itself; with one, it is only what the days add up to.
    EXPECT_EQ(targetExplanation(false, 12000, "BCM"),
              "No target set: the plan total, 12,000 BCM, stands as the target. Changing it moves no day.");
    EXPECT_EQ(targetExplanation(true, 9000, "t"), "The days add up to 9,000 t. Changing the target moves no day.");
    // Zero figures give no line rather than a line saying 0, so the result has to be tested before
    // it is shown.
    EXPECT_EQ(copyReplacesLine(0, march), std::nullopt);
    EXPECT_EQ(copyReplacesLine(1, march), "This replaces a figure already in Mar 2025.");
    EXPECT_EQ(copyReplacesLine(12, march), "This replaces up to 12 figures already in Mar 2025.");
    EXPECT_EQ(noteStaysLine("Tu 04"), "The note stays on Tu 04; it is not copied to the range.");
}

TEST(TrackerFormRules, MonthTexts) {
    test::FixedTz tz("Africa/Johannesburg");
    const QDate march(2026, 3, 1);
    EXPECT_EQ(monthCaption(march, false), "PLAN AGAINST ACTUAL · MAR 2026 · BCM");
    EXPECT_EQ(monthCaption(march, true), "PLAN AGAINST ACTUAL · MAR 2026 · BCM · COAL IN TONNES");
    EXPECT_EQ(paceCaption(march), "PACE TO TARGET · MAR 2026");
    EXPECT_EQ(monthUnsavedLine(1), "Plan columns show the filed plan; 1 unsaved change is on the Plan tab.");
    EXPECT_EQ(monthUnsavedLine(4), "Plan columns show the filed plan; 4 unsaved changes are on the Plan tab.");
    // A missing ratio is a dash, which keeps it apart from a real 0; a whole ratio still shows two
    // decimals.
    EXPECT_EQ(ratioText(std::nullopt), "—");
    EXPECT_EQ(ratioText(4.0), "4.00");
}

TEST(TrackerFormRules, VariancesOfTheGridAndTheBandRoundAtTheirOwnSteps) {
    // The grid keeps the sign of a small shortfall, so -0.3 shows as a minus zero and counts as
    // behind, while -0.004 is plain 0. The band judges the rounded figure: -0.4 becomes 0 and is
    // not behind, -0.6 becomes -1 and is. The texts use U+2212, the real minus sign, so a hyphen
    // would not match.
    const struct {
        double value;
        const char* grid;
        bool gridBehind;
        const char* band;
        bool bandBehind;
    } cases[] = {
        {-0.004, "0", false, "0", false},
        {-0.3, "\u22120", true, "0", false},
        {-0.4, "\u22120", true, "0", false},
        {-0.6, "\u22121", true, "\u22121", true},
        {-1.6, "\u22122", true, "\u22122", true},
        {0.3, "+0", false, "0", false},
        {1234.4, "+1,234", false, "+1,234", false},
        {-12500, "\u221212,500", true, "\u221212,500", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gridVariance(c.value), c.grid) << c.value;
        EXPECT_EQ(gridBehind(c.value), c.gridBehind) << c.value;
        EXPECT_EQ(bandVariance(c.value), c.band) << c.value;
        EXPECT_EQ(bandBehind(c.value), c.bandBehind) << c.value;
    }
}

TEST(TrackerFormRules, NeededPerDaySaysOverWhichDaysAndWhenItAsksMoreThanThePlan) {
    test::FixedTz tz("Africa/Johannesburg");
    const QDate march(2026, 3, 1);
    // Only the closed flag is set here; it decides the whole cell, and no figure is needed.
    MonthPace closed;
    closed.monthClosed = true;
    EXPECT_EQ(neededCell(closed, march), (NeededCell{"Closed", "No day left in Mar 2026", false}));

    MonthPace one;
    one.daysLeft = 1;
    one.neededPerDay = 1200.4;
    one.plannedPerDayLeft = 1000;
    EXPECT_EQ(neededCell(one, march), (NeededCell{"1,200", "Over the 1 planned day left. Plan asks 1,000 a day", true}));

    // The copy keeps the planned 1,000 a day. Needing 1000.4 shows as 1,000 and is not flagged,
    // whereas 1200.4 above is, so a gap too small to be seen raises no warning.
    MonthPace many = one;
    many.daysLeft = 6;
    many.neededPerDay = 1000.4;
    EXPECT_EQ(neededCell(many, march), (NeededCell{"1,000", "Over the 6 planned days left. Plan asks 1,000 a day", false}));

    // With no planned day left, the star ties the figure to its explanation in the tooltip. No
    // planned figure is set, so there is nothing to compare with and the flag stays false.
    MonthPace calendar;
    calendar.calendarDays = true;
    calendar.daysLeft = 3;
    calendar.neededPerDay = 400;
    EXPECT_EQ(neededCell(calendar, march),
              (NeededCell{"400*", "* No planned day is left: shared over the 3 calendar days left", false}));
    calendar.daysLeft = 1;
    EXPECT_EQ(neededCell(calendar, march).tooltip, "* No planned day is left: shared over the 1 calendar day left");
}

}  // namespace
}  // namespace qrd
