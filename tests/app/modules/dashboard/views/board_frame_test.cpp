// The board frame: the row's width classes, spans, lines and widths, its
// line heights with and without equal heights and least heights, the
// split's columns and its interleaved stack; then the widgets, which must
// tell every card the width they placed it at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <cmath>
#include <limits>

#include "app/components/cards/board_cell_scope.h"
#include "app/modules/dashboard/views/board_frame.h"
#include "app/modules/dashboard/views/dashboard_filter_state.h"
#include "support/themed_window.h"

namespace qrd {
namespace {

namespace bf = board_frame;
using WC = bf::WidthClass;
// Checks the board's layout twice: first as plain arithmetic through board_frame's planning
// functions, then through real widgets. A width picks a class and a column count, the spans are
// placed on lines, and the lines' heights add up to the row's height. BoardRow and BoardSplit
// apply that to their cells, whose scopes tell each card its width. The widget tests therefore
// expect the same numbers as the rule tests, rounded to whole pixels only where Qt geometry
// demands it. NaN stands for a width that cannot be used.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Placed {
    int line;
    double x;
    double width;
};

// One call of rowPlan and its expected outcome. The want list has one entry for each cell in the
// order given, because placement never reorders cells.
struct RowCase {
    const char* name;
    QList<bf::CellSpan> cells;
    double width;
    // Decides the column count only when the width is narrow; the wide and medium cases pass 1 and
    // still get 12 and 6.
    int narrowColumns;
    WC widthClass;
    int columns;
    QList<Placed> want;
};

bf::CellSpan span(int wide, int medium, std::optional<double> minHeight = std::nullopt) {
    return {.wideSpan = wide, .mediumSpan = medium, .minHeight = minHeight};
}

TEST(BoardFrameRules, RowLinesAndWidths) {
    const QList<bf::CellSpan> fourThrees{span(3, 3), span(3, 3), span(3, 3), span(3, 3)};
    // With a gap of 14, 1000 px leaves (1000 - 11 * 14) / 12 = 70.5 a column, so a span of 3 is 3
    // * 70.5 + 2 * 14 = 239.5 and the next cell starts at 253.5. At 700 px the six columns are
    // (700 - 5 * 14) / 6 = 105 wide, and a span of 3 is 343, so four cells take two lines. A span
    // above the column count is cut down to it.
    const QList<RowCase> cases{
        {"four quarters at 1000 px", fourThrees, 1000, 1, WC::wide, 12,
         {{0, 0, 239.5}, {0, 253.5, 239.5}, {0, 507, 239.5}, {0, 760.5, 239.5}}},
        {"two lines of halves at 700 px", fourThrees, 700, 1, WC::medium, 6,
         {{0, 0, 343}, {0, 357, 343}, {1, 0, 343}, {1, 357, 343}}},
        {"exactly 880 px is wide", {span(6, 3), span(6, 3)}, 880, 1, WC::wide, 12,
         {{0, 0, (880 - 154) / 12.0 * 6 + 70}, {0, (880 - 154) / 12.0 * 6 + 84, 880 - ((880 - 154) / 12.0 * 6 + 84)}}},
        {"exactly 560 px is medium", {span(12, 3), span(12, 3)}, 560, 1, WC::medium, 6,
         {{0, 0, 273}, {0, 287, 273}}},
        {"559.9 px is narrow: one cell a line", {span(6, 3), span(6, 3)}, 559.9, 1, WC::narrow, 1,
         {{0, 0, 559.9}, {1, 0, 559.9}}},
        {"a span of 0 counts as 1", {span(0, 0), span(11, 5)}, 1000, 1, WC::wide, 12,
         {{0, 0, 70.5}, {0, 84.5, 1000 - 84.5}}},
        {"a span over the count is clamped and takes a line", {span(20, 9), span(4, 2)}, 1000, 1, WC::wide, 12,
         {{0, 0, 1000}, {1, 0, 70.5 * 4 + 42}}},
        {"a line that is not full keeps its widths", {span(4, 2), span(4, 2)}, 1000, 1, WC::wide, 12,
         {{0, 0, 324}, {0, 338, 324}}},
        {"two narrow columns pair the cells", {span(12, 6), span(1, 1), span(7, 2)}, 400, 2, WC::narrow, 2,
         {{0, 0, 193}, {0, 207, 193}, {1, 0, 193}}},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        const bf::RowPlan plan = bf::rowPlan(c.cells, c.width, 14, c.narrowColumns);
        EXPECT_EQ(plan.widthClass, c.widthClass);
        EXPECT_EQ(plan.columns, c.columns);
        // Must hold before the loop, which reads plan.cells by the expected list's index.
        ASSERT_EQ(plan.cells.size(), c.want.size());
        for (qsizetype i = 0; i < c.want.size(); ++i) {
            EXPECT_EQ(plan.cells[i].line, c.want[i].line) << i;
            EXPECT_NEAR(plan.cells[i].x, c.want[i].x, 1e-9) << i;
            EXPECT_NEAR(plan.cells[i].width, c.want[i].width, 1e-9) << i;
        }
    }
}

TEST(BoardFrameRules, TheColumnWidthOfTheExamples) {
    EXPECT_DOUBLE_EQ(bf::rowPlan({span(3, 3)}, 1000, 14, 1).columnWidth, 70.5);
    EXPECT_DOUBLE_EQ(bf::rowPlan({span(3, 3)}, 700, 14, 1).columnWidth, 105);
}

TEST(BoardFrameRules, WidthClassesAtTheirEdges) {
    // Both limits belong to the upper class: 560 is medium and 880 is wide. Zero, negative and NaN
    // widths fall to narrow, so a widget without a usable size still gets a layout.
    const struct {
        double width;
        WC want;
    } cases[] = {{kNaN, WC::narrow}, {0, WC::narrow},     {559.9, WC::narrow}, {560, WC::medium},
                 {879.9, WC::medium}, {880, WC::wide},    {-5, WC::narrow},    {1e6, WC::wide}};
    for (const auto& c : cases) EXPECT_EQ(bf::widthClassOf(c.width), c.want) << c.width;
    // A width that is not a number lays out on the narrow columns.
    EXPECT_EQ(bf::rowPlan({span(6, 3)}, kNaN, 14, 2).columns, 2);
    // The split follows the same rule and falls back to one column.
    EXPECT_TRUE(bf::splitPlan(kNaN, 14, 7).stacked);
}

TEST(BoardFrameRules, LineHeightsAndLeastHeights) {
    // The least height applies only where a cell shares its line. A single cell asking for 300
    // keeps its own 120, while next to a neighbour it lifts the line to 300. Gaps count between
    // lines only: 100 + 14 + 60 = 174.
    const struct {
        const char* name;
        QList<bf::CellSpan> cells;
        QList<double> heights;
        QList<double> wantLines;
        double wantRow;
    } cases[] = {
        {"a line of one ignores its least height", {span(12, 6, 300)}, {120}, {120}, 120},
        {"a line of two keeps each least height", {span(6, 3, 300), span(6, 3)}, {120, 80}, {300}, 300},
        {"the tallest cell sets the line", {span(6, 3), span(6, 3, 50)}, {120, 180}, {180}, 180},
        {"lines stacked with the gap", {span(12, 6), span(6, 3), span(6, 3)}, {100, 40, 60}, {100, 60}, 174},
        {"an empty row has no height", {}, {}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bf::RowPlan plan = bf::rowPlan(c.cells, 1000, 14, 1);
        // Takes the measured heights in cell order; the least heights come along inside the plan.
        const QList<double> lines = bf::lineHeights(plan, c.heights);
        EXPECT_EQ(lines, c.wantLines);
        EXPECT_DOUBLE_EQ(bf::rowHeight(lines, 14), c.wantRow);
    }
}

TEST(BoardFrameRules, SplitColumnsAndInterleave) {
    // The left side takes 7 of the 12 columns with their inner gaps: 7 * 70.5 + 6 * 14 = 577.5.
    // The right side has the other 5, 352.5 + 56 = 408.5, and starts one gap after the left, at
    // 591.5.
    EXPECT_EQ(bf::splitPlan(1000, 14, 7), (bf::SplitPlan{.stacked = false, .left = 577.5, .right = 408.5, .rightX = 591.5}));
    EXPECT_FALSE(bf::splitPlan(880, 14, 7).stacked);
    // One pixel under the wide limit both parts get the full width and the right one starts at 0.
    EXPECT_EQ(bf::splitPlan(879, 14, 7), (bf::SplitPlan{.stacked = true, .left = 879, .right = 879, .rightX = 0}));
    // Takes one from each list in turn, left first, and appends what remains of the longer list in
    // its own order.
    const struct {
        QStringList a, b, want;
    } cases[] = {
        {{"l1", "l2", "l3"}, {"r1"}, {"l1", "r1", "l2", "l3"}},
        {{"l1"}, {"r1", "r2", "r3"}, {"l1", "r1", "r2", "r3"}},
        {{}, {"r1"}, {"r1"}},
        {{}, {}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(BoardSplit::interleave(c.a, c.b), c.want) << c.want.join(',').toStdString();
}

TEST(BoardFrameRules, SpacingEqualityAndText) {
    EXPECT_EQ((BoardSpacing{20, 14}), BoardSpacing::of(FormFactor::desktop));
    EXPECT_NE((BoardSpacing{20, 12}), BoardSpacing::of(FormFactor::desktop));
    EXPECT_EQ(BoardSpacing::of(FormFactor::tablet).toString(), "BoardSpacing(16 / 12)");
    EXPECT_EQ(BoardSpacing::of(FormFactor::mobile).toString(), "BoardSpacing(14 / 12)");
}

// ---- the widgets ----

// A card of a fixed height that remembers the width its scope told it.
class FixedCard : public QWidget {
public:
    explicit FixedCard(int height) : height_(height) {}
    QSize sizeHint() const override { return {100, height_}; }
    // A least width of 0 lets a cell be made as narrow as the plan wants, so the card never
    // distorts the widths under test.
    QSize minimumSizeHint() const override { return {0, height_}; }
    // Empty when no scope has told a width. The tests read it with a fallback of -1, which no
    // expected width equals.
    std::optional<double> told() { return BoardCellScope::widthOf(this); }

private:
    int height_;
};

class BoardFrameWidgets : public ::testing::Test {
protected:
    test::ThemedWindow w_{{1000, 800}};
};

TEST_F(BoardFrameWidgets, EveryCellIsToldTheWidthItWasGiven) {
    const struct {
        const char* name;
        int width;
        bool equal;
        QList<double> wantTold;
        QList<int> wantHeights;
        int wantRowHeight;
        int endsFirstLine;  // the last cell of the first (full) line
    } cases[] = {
        {"wide, equal heights", 1000, true, {239.5, 239.5, 239.5, 239.5}, {160, 160, 160, 160}, 160, 3},
        {"wide, own heights", 1000, false, {239.5, 239.5, 239.5, 239.5}, {100, 160, 60, 80}, 160, 3},
        {"medium, two lines", 700, true, {343, 343, 343, 343}, {160, 160, 80, 80}, 254, 1},
        {"narrow, one a line", 500, false, {500, 500, 500, 500}, {100, 160, 60, 80}, 100 + 160 + 60 + 80 + 3 * 14, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<FixedCard*> cards{new FixedCard(100), new FixedCard(160), new FixedCard(60), new FixedCard(80)};
        QList<BoardCell> cells;
        // A span of 3 puts four cards on a wide line of 12 and two on a medium line of 6; on a
        // narrow row each card has its own line.
        for (FixedCard* card : cards) cells.append({card, 3, 3});
        auto* row = new BoardRow(cells, 14, 1, c.equal, &w_.window);
        // Asked before the row has any geometry, so the height must follow from the given width
        // alone. At 700 px with equal heights it is 160 + 14 + 80 = 254.
        EXPECT_EQ(row->heightForWidth(c.width), c.wantRowHeight);
        row->setGeometry(0, 0, c.width, row->heightForWidth(c.width));
        row->show();
        // Lets pending layout events run, since the told widths and scope heights are read right
        // after.
        QCoreApplication::processEvents();
        for (qsizetype i = 0; i < cards.size(); ++i) {
            EXPECT_DOUBLE_EQ(cards[i]->told().value_or(-1), c.wantTold[i]) << i;
            EXPECT_DOUBLE_EQ(row->scopes()[i]->cellWidth(), c.wantTold[i]) << i;
            // With equal heights a short card's scope is stretched to its line's tallest card;
            // otherwise it keeps the card's own height, though the row is still as high as the
            // line.
            EXPECT_EQ(row->scopes()[i]->height(), c.wantHeights[i]) << i;
        }
        // A full line ends exactly at the row's right edge.
        EXPECT_EQ(row->scopes()[c.endsFirstLine]->geometry().right() + 1, c.width);
        // The window outlives the loop, so this row is removed before the next case adds its own
        // to the same parent.
        delete row;
    }
}

TEST_F(BoardFrameWidgets, TheSplitStacksInterleavedOrSideBySide) {
    QList<FixedCard*> left{new FixedCard(100), new FixedCard(50), new FixedCard(70)};
    auto* right = new FixedCard(200);
    auto* split = new BoardSplit({left[0], left[1], left[2]}, {right}, 14, 7, &w_.window);
    split->setGeometry(0, 0, 1000, split->heightForWidth(1000));
    split->show();
    QCoreApplication::processEvents();
    // Side by side, the taller column sets the height: 100 + 50 + 70 plus two gaps is 248, against
    // 200 on the right.
    EXPECT_EQ(split->heightForWidth(1000), 100 + 50 + 70 + 28);
    EXPECT_DOUBLE_EQ(left[0]->told().value_or(-1), 577.5);
    EXPECT_DOUBLE_EQ(right->told().value_or(-1), 408.5);
    // The planned 591.5 becomes the whole pixel 592, yet the right edge must still land on 1000.
    // QRect's right() is the last pixel inside, hence the + 1 below.
    EXPECT_EQ(split->rightScopes()[0]->x(), 592);
    EXPECT_EQ(split->rightScopes()[0]->geometry().right() + 1, 1000);

    // The same widget is resized across the limit, so it must move its existing cells rather than
    // rely on how it was first built.
    split->setGeometry(0, 0, 600, split->heightForWidth(600));
    QCoreApplication::processEvents();
    EXPECT_EQ(split->heightForWidth(600), 100 + 200 + 50 + 70 + 3 * 14);
    QList<int> tops;
    for (BoardCellScope* s : split->readingOrder()) {
        EXPECT_DOUBLE_EQ(s->cellWidth(), 600);
        tops << s->y();
    }
    // In reading order the right card comes second: 0, then 100 + 14 = 114, then 114 + 200 + 14 =
    // 328, then 328 + 50 + 14 = 392.
    EXPECT_EQ(tops, (QList<int>{0, 114, 328, 392}));
    EXPECT_EQ(split->readingOrder()[1], split->rightScopes()[0]);
}

TEST_F(BoardFrameWidgets, ACardThatGrowsMovesTheLinesBelow) {
    auto* a = new QLabel(QStringLiteral("one"));
    auto* b = new FixedCard(40);
    // Both cells span the full width and so take a line each, which leaves the second one's top
    // dependent on the first one's height.
    auto* row = new BoardRow({{a, 12, 6}, {b, 12, 6}}, 14, 1, false, &w_.window);
    row->setGeometry(0, 0, 1000, row->heightForWidth(1000));
    row->show();
    QCoreApplication::processEvents();
    const int before = row->scopes()[1]->y();
    a->setText(QStringLiteral("one\ntwo\nthree\nfour"));
    // The label's scope lays out first, then the row.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_GT(row->scopes()[1]->y(), before);
    // before + 40 was the row's whole height at the start, so heightForWidth must measure the
    // label anew and not return a stored value.
    EXPECT_GT(row->heightForWidth(1000), before + 40);
}

}  // namespace
}  // namespace qrd
