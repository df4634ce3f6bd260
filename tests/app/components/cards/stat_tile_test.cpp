/*
 * Checks what a stat tile builds from its options and how its text is cut to a number of lines.
 * The options decide which parts exist at all, so many checks look a child up by its object name
 * or type and expect it to be there or not. A later setValue changes the figure inside the
 * existing parts, and a loading tile takes no figure.
 */
#include "app/components/cards/stat_tile.h"

#include <QApplication>
#include <gtest/gtest.h>

#include "app/components/common/section_card.h"
#include "app/components/common/skeleton.h"

namespace qrd {
namespace {

// The line limits of the options must reach the two text widgets, and framed is what brings the
// card.
TEST(StatTile, LabelInCapitalsValueAndSubLine) {
    StatTile tile({.label = "Engineering availability", .value = "84.3%", .sub = "Production fleet · 5 machines",
                   .framed = true, .labelLines = 2, .subLines = 3, .key = "mh.summary.tile.eng"});
    EXPECT_EQ(tile.objectName(), "mh.summary.tile.eng");
    EXPECT_EQ(tile.labelText(), "ENGINEERING AVAILABILITY");
    EXPECT_EQ(tile.valueText(), "84.3%");
    EXPECT_EQ(tile.subText(), std::optional<QString>("Production fleet · 5 machines"));
    ASSERT_NE(tile.findChild<PanelCard*>(), nullptr);
    auto* label = tile.findChild<LineLimitedText*>("stat.label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->maxLines(), 2);
    EXPECT_EQ(tile.findChild<LineLimitedText*>("stat.sub")->maxLines(), 3);
    EXPECT_EQ(tile.findChild<SkeletonCard*>(), nullptr);
}

TEST(StatTile, AnEmptySubLineIsAbsentAndUnframedTilesHaveNoCard) {
    // The sub line is given but empty, which must count the same as not given: no label is made
    // that would take up height.
    StatTile tile({.label = "Check", .value = "2", .unit = "EXCEEDS", .sub = ""});
    EXPECT_EQ(tile.subText(), std::nullopt);
    EXPECT_EQ(tile.findChild<LineLimitedText*>("stat.sub"), nullptr);
    EXPECT_EQ(tile.findChild<PanelCard*>(), nullptr);
}

TEST(StatTile, TheSkeletonKeepsTheLabelAndDrawsPlaceholders) {
    // No value is given. The label is known before the figures and stays, while the value line is
    // not built and skeletonSubLines sets the number of bars.
    StatTile tile({.label = "Utilisation", .framed = true, .loading = true, .skeletonSubLines = 2});
    EXPECT_TRUE(tile.loading());
    EXPECT_NE(tile.findChild<SkeletonCard*>(), nullptr);
    EXPECT_EQ(tile.findChild<LineLimitedText*>("stat.label")->text(), "UTILISATION");
    EXPECT_EQ(tile.findChildren<SkeletonLine*>().size(), 2);
    EXPECT_EQ(tile.findChild<QWidget*>("stat.value"), nullptr);
}

TEST(LineLimitedText, CutsTheLastAllowedLineWithAnEllipsis) {
    LineLimitedText text("one two three four five six seven eight nine ten eleven twelve", 2);
    // The width is measured from four of the twelve words, so the text needs more than the two
    // lines allowed whatever the font is.
    const int width = QFontMetrics(text.font()).horizontalAdvance("one two three four");
    const auto lines = text.shownLines(width);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << lines[1].toStdString();
    EXPECT_EQ(text.heightForWidth(width), 2 * QFontMetrics(text.font()).lineSpacing());
    // A short text takes one line.
    LineLimitedText shortText("OK", 3);
    EXPECT_EQ(shortText.shownLines(200), QStringList({"OK"}));
}

}  // namespace
}  // namespace qrd

namespace qrd {
namespace {

TEST(StatTile, ANewFigureIsShownInPlace) {
    StatTile tile({.label = "Waste plan", .value = "1,000", .unit = "BCM", .key = "x.waste"});
    // Kept to compare the pointer after the change: the tile must update this widget and not build
    // a new one.
    QWidget* line = tile.findChild<QWidget*>("stat.value");
    ASSERT_NE(line, nullptr);
    tile.setValue("1,200", QString("t"));
    EXPECT_EQ(tile.valueText(), "1,200");
    EXPECT_EQ(tile.options().unit, std::optional<QString>("t"));
    EXPECT_EQ(tile.findChild<QWidget*>("stat.value"), line) << "the same value line";
    StatTile skeleton({.label = "Waste plan", .loading = true});
    skeleton.setValue("5", std::nullopt);
    EXPECT_EQ(skeleton.valueText(), "") << "a skeleton shows no figure";
}

}  // namespace
}  // namespace qrd
