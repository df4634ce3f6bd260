// The diesel page's sizes and texts: the fill grid's column widths, the
// gauge's colour and tooltip, the percent line, the Gap figure and the
// signed chip.
#include "app/modules/diesel/diesel_page_rules.h"

#include <gtest/gtest.h>

using namespace qrd;
using namespace qrd::diesel_page;

namespace {

QList<double> minimums() {
    QList<double> out;
    for (const DieselCol& c : dieselCols()) out << c.minWidth;
    return out;
}

// The shares must add up to ten and the minimums to kDieselGridMin; changing one column's width or
// share means adjusting another, or the constant.
TEST(DieselColumns, TheMinimumsSumToTheGridMinimumAndTheSharesToTen) {
    ASSERT_EQ(dieselCols().size(), 11);
    double sum = 0;
    int flex = 0;
    for (const DieselCol& c : dieselCols()) {
        sum += c.minWidth;
        flex += c.flex;
    }
    EXPECT_EQ(sum, kDieselGridMin);
    EXPECT_EQ(flex, 10);
    QStringList numeric;
    for (const DieselCol& c : dieselCols()) {
        if (c.numeric) numeric << c.label;
    }
    EXPECT_EQ(numeric, (QStringList{"HR/ODO", "BEFORE", "AFTER", "LITRES"}));
}

TEST(DieselColumns, GrowByTheirSharesAboveTheMinimumAndNeverShrinkBelowIt) {
    EXPECT_EQ(dieselColWidths(824), minimums());
    EXPECT_EQ(dieselColWidths(600), minimums()) << "below the minimum the grid scrolls sideways";
    // Traced for 924: the minimums take 824, the 100 left over is split into ten shares of 10
    // each, and the widths listed here add up to exactly 924.
    const QList<double> grown{52, 104, 74, 96, 72, 74, 110, 110, 68, 100, 64};
    EXPECT_EQ(dieselColWidths(924), grown);
}

// The bands include their lower limit: 0.15 is already warning and 0.25 already success. A full
// tank, 1.0, is still success, while more than full or less than empty is an error.
TEST(DieselGauge, ColourFollowsTheFillLevel) {
    struct Case {
        double fraction;
        GaugeTone tone;
    };
    for (const Case& k : {Case{0.149, GaugeTone::error}, Case{0.15, GaugeTone::warning},
                          Case{0.249, GaugeTone::warning}, Case{0.25, GaugeTone::success},
                          Case{1.0, GaugeTone::success}, Case{1.001, GaugeTone::error}, Case{-0.1, GaugeTone::error}}) {
        EXPECT_EQ(gaugeTone(k.fraction), k.tone) << k.fraction;
    }
}

// Over the tank size the excess replaces the room, as 1,050 less 1,000 gives 50 L over; exactly
// full still reads as room for 0 L. Without a dip that part is left out, and a dip of 999.96 is
// rounded to 1,000.
TEST(DieselGauge, DescribesTheStockAgainstTheTank) {
    EXPECT_EQ(describeGauge(900, 1000, std::nullopt), QStringLiteral("900 of 1,000 L · room for 100 L"));
    EXPECT_EQ(describeGauge(1050, 1000, 800),
              QStringLiteral("1,050 of 1,000 L · 50 L over the tank size · last dip 800 L"));
    EXPECT_EQ(describeGauge(1000, 1000, 999.96), QStringLiteral("1,000 of 1,000 L · room for 0 L · last dip 1,000 L"));
}

TEST(DieselHolderCard, PercentFullWarnsBelowAQuarterAndOverTheTank) {
    EXPECT_EQ(percentFull(240, 1000), (PercentFull{QStringLiteral("24% full"), true}));
    EXPECT_EQ(percentFull(250, 1000), (PercentFull{QStringLiteral("25% full"), false}));
    EXPECT_EQ(percentFull(1000, 1000), (PercentFull{QStringLiteral("100% full"), false}));
    EXPECT_EQ(percentFull(1040, 1000), (PercentFull{QStringLiteral("104% full"), true}));
    // 245 of 1,000 is 24.5 percent, which the text rounds up to 25. The warning flag is not
    // checked for this value.
    EXPECT_EQ(percentFull(245, 1000).text, QStringLiteral("25% full")) << "halves away from zero";
    EXPECT_EQ(checksText(1), QStringLiteral("1 check"));
    EXPECT_EQ(checksText(2), QStringLiteral("2 checks"));
}

// A gap of 0.4 is shown as 0 and ties, but a gap of exactly half a litre is already a check. No
// gap at all gives a dash and no badge. Negative figures carry the minus sign U+2212, not a
// hyphen.
TEST(DieselGapFigure, TiesUnderHalfALitreAndIsSignedAbove) {
    EXPECT_EQ(gapFigure(std::nullopt), (GapFigure{QStringLiteral("—"), QStringLiteral("pumped less issued"), Badge::none}));
    EXPECT_EQ(gapFigure(0.4), (GapFigure{QStringLiteral("0"), QStringLiteral("the pump and the fills agree"), Badge::ties}));
    EXPECT_EQ(gapFigure(0), gapFigure(0.4));
    EXPECT_EQ(gapFigure(12.5), (GapFigure{QStringLiteral("+12.5"), QStringLiteral("pumped, on no line"), Badge::check}));
    EXPECT_EQ(gapFigure(12).value, QStringLiteral("+12"));
    EXPECT_EQ(gapFigure(-0.5),
              (GapFigure{QStringLiteral("\u22120.5"), QStringLiteral("more on the sheet than pumped"), Badge::check}));
    EXPECT_EQ(gapFigure(1234).value, QStringLiteral("+1,234"));
}

// With no fills since the signature the chip gives the name and the time as hours and minutes;
// from one fill on, the count replaces both and the flag turns true.
TEST(DieselSheetBar, TheSignedChipSaysWhoSignedOrThatFillsCameAfter) {
    const QDateTime at(QDate(2026, 3, 5), QTime(17, 42));
    EXPECT_EQ(signedChip(0, QStringLiteral("T. Nkosi"), at),
              (SignedChip{QStringLiteral("Signed · T. Nkosi · 17:42"), false}));
    EXPECT_EQ(signedChip(1, QStringLiteral("T. Nkosi"), at), (SignedChip{QStringLiteral("Signed · 1 fill since"), true}));
    EXPECT_EQ(signedChip(3, QStringLiteral("T. Nkosi"), at), (SignedChip{QStringLiteral("Signed · 3 fills since"), true}));
}

}  // namespace
