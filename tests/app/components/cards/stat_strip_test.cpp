/*
 * Checks how a strip of tiles picks its columns from the width of its board cell, how that width
 * reaches the widgets below the cell, and how a step button follows its action. A widget that asks
 * for the width finds the nearest scope above it and becomes its dependant; a changed width is
 * then announced to the dependants by an event, and the strip lays its tiles out again. The strip
 * tests therefore build the scope first and the strip inside it. The button tests stand apart and
 * need just a themed window.
 */
#include "app/components/cards/stat_strip.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "app/components/cards/board_cell_scope.h"
#include "app/components/cards/step_button.h"
#include "app/theme/app_theme.h"
#include "support/themed_window.h"

namespace qrd {
namespace {

// ---- column choice ---------------------------------------------------------------------------

struct ColumnsCase {
    int count;
    double width;
    double minWidth;
    // The expected answer; the three values above are the arguments of columnsFor in the same
    // order.
    int columns;
    const char* why;
};

// A column count fits when count times minWidth is at most the width: five tiles of 140 need 700,
// so 699 falls back to three (420), 280 gives two and 279 one. The steps between are not tried:
// six tiles of 150 at 899 would have room for five columns but take three. The column count does
// not exceed the tile count, except that no tiles still answer one.
TEST(StatStrip, ColumnsForTriesTheCountThenThreeThenTwo) {
    const ColumnsCase cases[] = {
        {5, 700, 140, 5, "every tile gets its minimum"},
        {5, 699, 140, 3, "one pixel short of five columns"},
        {5, 279, 140, 1, "not even two fit"},
        {5, 280, 140, 2, "two just fit"},
        {4, 560, 150, 3, "room for three of four"},
        {4, 320, 150, 2, "room for two"},
        {2, 1000, 150, 2, "two tiles never take three columns"},
        {2, 299, 150, 1, "two tiles without room for two"},
        {3, 300, 150, 2, "three with room for two"},
        {1, 10, 150, 1, "one tile is one column, whatever the width"},
        {0, 1000, 150, 1, "no tile is one column"},
        {6, 900, 150, 6, "the tracker's six on a wide card"},
        {6, 899, 150, 3, "the tracker's six, narrower"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StatStrip::columnsFor(c.count, c.width, c.minWidth), c.columns) << c.why;
    }
}

// A strip inside a board cell of a width, with tiles of a fixed height.
struct StripBed {
    // The window owns the scope and the strip, so the two pointers below are valid as long as this
    // bed lives.
    test::ThemedWindow win{{900, 400}};
    BoardCellScope* scope = nullptr;
    StatStrip* strip = nullptr;

    StripBed(int tiles, double cellWidth, double minWidth) {
        auto* box = new QVBoxLayout(&win.window);
        scope = new BoardCellScope(nullptr, cellWidth, &win.window);
        box->addWidget(scope);
        // The strip starts without tiles because the tiles are made as its children, and it gets
        // the scope as parent so that it can find the cell width.
        strip = new StatStrip({}, minWidth, 0, scope);
        scope->layout()->addWidget(strip);
        QList<QWidget*> made;
        for (int i = 0; i < tiles; ++i) {
            auto* t = new QWidget(strip);
            t->setObjectName(QStringLiteral("tile.%1").arg(i));
            t->setFixedHeight(40);
            made << t;
        }
        strip->setTiles(made);
        // Lets the pending layout run, so that a test sees the tiles in their places.
        QApplication::processEvents();
    }
    // The grid cell (row, column) the tile stands in.
    std::pair<int, int> cellOf(int index) const {
        // Asks the layout itself and not the pixel positions. Row and column start at -1 and stay
        // so for a tile that the grid does not hold, which no expected cell matches.
        auto* grid = qobject_cast<QGridLayout*>(strip->layout());
        int row = -1, column = -1, rs = 0, cs = 0;
        grid->getItemPosition(grid->indexOf(strip->tile(index)), &row, &column, &rs, &cs);
        return {row, column};
    }
};

// With three columns tile i stands at row i / 3, column i % 3, so tile 3 comes to (1, 0) and the
// two cells after it stay empty.
TEST(StatStrip, TilesFillRowByRowAndTheLastRowLeavesItsCellsEmpty) {
    StripBed bed(4, 450, 140);  // three columns of 150, not four of 112
    EXPECT_EQ(bed.strip->columns(), 3);
    EXPECT_EQ(bed.strip->rows(), 2);
    EXPECT_EQ(bed.cellOf(0), std::make_pair(0, 0));
    EXPECT_EQ(bed.cellOf(2), std::make_pair(0, 2));
    EXPECT_EQ(bed.cellOf(3), std::make_pair(1, 0)) << "the fourth alone on the second row";

    // Three columns of 140 would need 420, two need 280, so 300 gives two full rows of two.
    StripBed two(4, 300, 140);
    EXPECT_EQ(two.strip->columns(), 2);
    EXPECT_EQ(two.strip->rows(), 2);
    EXPECT_EQ(two.cellOf(3), std::make_pair(1, 1));
}

// An empty strip must report zero rows even though columnsFor answers one column for no tiles. The
// lone tile has 50 of the 150 it asks for and still gets its column.
TEST(StatStrip, AnEmptyStripHasNoRowsAndALoneTileOneColumn) {
    StripBed none(0, 900, 150);
    EXPECT_EQ(none.strip->rows(), 0);
    EXPECT_EQ(none.strip->count(), 0);
    StripBed one(1, 50, 150);
    EXPECT_EQ(one.strip->columns(), 1);
}

TEST(StatStrip, ANewCellWidthLaysTheStripOutAgain) {
    // The window is 900 wide but the cell says 1000: the strip goes by the width of the scope and
    // not by its own pixels, so six columns of 150 fit.
    StripBed bed(6, 1000, 150);
    EXPECT_EQ(bed.strip->columns(), 6);
    EXPECT_EQ(bed.scope->dependants(), 1) << "the strip read the width and depends on it";
    // No events are processed between the call and the check, so the new column count must be in
    // force when setCellWidth returns. At 500 three columns need 450; at 290 not even two of 150
    // fit.
    bed.scope->setCellWidth(500);
    EXPECT_EQ(bed.strip->columns(), 3);
    bed.scope->setCellWidth(290);
    EXPECT_EQ(bed.strip->columns(), 1);
    // A smaller minimum also lays the strip out again: two columns now need 256 of the 290, three
    // would need 384.
    bed.strip->setMinTileWidth(128);
    EXPECT_EQ(bed.strip->columns(), 2) << "two of 145 now fit";
}

TEST(StatStrip, AReplacedTileTakesTheOldOnesPlace) {
    StripBed bed(4, 450, 140);
    // Made without a parent on purpose: the strip must adopt the new tile as well as put it into
    // the old one's cell.
    auto* fresh = new QWidget;
    fresh->setFixedHeight(40);
    bed.strip->replaceTile(1, fresh);
    EXPECT_EQ(bed.strip->tile(1), fresh);
    EXPECT_EQ(bed.cellOf(1), std::make_pair(0, 1));
    EXPECT_EQ(fresh->parentWidget(), bed.strip);
}

// Between the columns and between the rows a hairline in the outline's
// variant colour; none at the outer edges.
TEST(StatStrip, HairlinesStandBetweenTheColumnsAndRows) {
    StripBed bed(6, 450, 140);  // three columns, two rows
    // Tiles whose height follows their width, as a board's figure tiles do.
    QList<QWidget*> tiles;
    for (int i = 0; i < 6; ++i) {
        auto* label = new QLabel(QStringLiteral("Shift BCM so far %1").arg(i), bed.strip);
        label->setWordWrap(true);
        tiles << label;
    }
    // Replaces the six plain tiles of the bed. Wrapped labels can change height with their column,
    // so this also covers lines drawn around rows without a fixed height.
    bed.strip->setTiles(tiles);
    ASSERT_EQ(bed.strip->columns(), 3);
    bed.win.window.show();
    QApplication::processEvents();
    const QImage img = bed.strip->grab().toImage();
    const QColor line = AppThemeContext::scheme(bed.strip).outlineVariant;
    const QRect second = bed.strip->tile(1)->geometry();
    // Tile 3 is the first of the second row only with three columns, which the assertion above
    // makes sure of.
    const QRect below = bed.strip->tile(3)->geometry();
    // The line lies in the gap one pixel before the tile. Widget coordinates are used as image
    // pixels, which holds at a device pixel ratio of 1.
    EXPECT_EQ(img.pixelColor(second.left() - 1, second.center().y()), line) << "between the first two columns";
    EXPECT_EQ(img.pixelColor(below.center().x(), below.top() - 1), line) << "between the rows";
    EXPECT_NE(img.pixelColor(0, second.center().y()), line) << "no line at the outer edge";
}

// ---- board cell scope ----------------------------------------------------------------------------

TEST(BoardCellScope, WidthOfFindsTheNearestScopeUpTheParentChain) {
    // The tree is root > outer (800) > middle > inner (300) > leaf, with beside under middle and
    // outside directly under root. So leaf has two scopes above it, beside one and outside none.
    QWidget root;
    auto* outer = new BoardCellScope(nullptr, 800, &root);
    auto* middle = new QWidget(outer);
    auto* inner = new BoardCellScope(nullptr, 300, middle);
    auto* leaf = new QWidget(inner);
    auto* beside = new QWidget(middle);
    auto* outside = new QWidget(&root);
    EXPECT_EQ(BoardCellScope::widthOf(leaf), std::optional<double>(300));
    EXPECT_EQ(BoardCellScope::widthOf(beside), std::optional<double>(800));
    EXPECT_EQ(BoardCellScope::widthOf(outside), std::nullopt);
    EXPECT_EQ(BoardCellScope::nearest(leaf), inner);
    // A reader is counted by its nearest scope alone: leaf belongs to inner and adds nothing to
    // outer, whose one dependant is beside.
    EXPECT_EQ(inner->dependants(), 1);
    EXPECT_EQ(outer->dependants(), 1);
}

// Counts the width events it hears.
class Listener : public QWidget {
public:
    using QWidget::QWidget;
    int heard = 0;

protected:
    bool event(QEvent* e) override {
        // The event type comes from a function and is no compile-time constant, hence a comparison
        // and not a switch case.
        if (e->type() == BoardCellScope::widthEvent()) ++heard;
        return QWidget::event(e);
    }
};

TEST(BoardCellScope, DependantsHearOfANewWidthOnlyWhenItDiffers) {
    QWidget root;
    auto* scope = new BoardCellScope(nullptr, 400, &root);
    auto* dependant = new Listener(scope);
    auto* bystander = new Listener(scope);
    // This read is what makes the widget a dependant. The bystander has the same parent but never
    // asks, so it must hear nothing.
    ASSERT_TRUE(BoardCellScope::widthOf(dependant));
    scope->setCellWidth(400);
    EXPECT_EQ(dependant->heard, 0) << "the same width";
    scope->setCellWidth(360);
    EXPECT_EQ(dependant->heard, 1);
    EXPECT_EQ(bystander->heard, 0) << "a widget that never read the width";
    delete dependant;
    scope->setCellWidth(320);  // a dependant gone is passed over
    // The deleted widget must also leave the count, not just miss the event.
    EXPECT_EQ(scope->dependants(), 0);
}

// ---- step button ------------------------------------------------------------------------------------

TEST(StepButton, WithAnActionItIsEnabledOutlinedAndRunsOnClickEnterAndSpace) {
    test::ThemedWindow win{{200, 100}};
    int ran = 0;
    auto* b = new StepButton("chevron_left", "Previous month", [&] { ++ran; }, "x.prev", &win.window);
    b->show();
    QApplication::processEvents();
    const ColorScheme& s = AppThemeContext::scheme(b);
    EXPECT_EQ(b->objectName(), "x.prev");
    EXPECT_EQ(b->toolTip(), "Previous month");
    EXPECT_TRUE(b->isEnabled());
    EXPECT_EQ(b->borderColor(), s.outline);
    EXPECT_EQ(b->iconColor(), s.onSurface);
    EXPECT_EQ(b->sizeHint(), QSize(44, 44)) << "the secondary control size off the desktop";
    QTest::mouseClick(b, Qt::LeftButton);
    b->setFocus();
    QTest::keyClick(b, Qt::Key_Space);
    QTest::keyClick(b, Qt::Key_Return);
    QTest::qWait(200);  // the animated click of Enter
    // The click and Space act at once, Return only after its animation, so a check before the wait
    // could still read 2.
    EXPECT_EQ(ran, 3);
}

TEST(StepButton, WithoutAnActionItIsFaintKeepsItsTooltipAndDoesNotRespond) {
    test::ThemedWindow win{{200, 100}};
    // An empty function as the action is what disables the button; there is no separate flag to
    // pass.
    auto* b = new StepButton("chevron_right", "Next month", {}, "x.next", &win.window);
    b->show();
    QApplication::processEvents();
    EXPECT_FALSE(b->isEnabled());
    EXPECT_EQ(b->borderColor(), AppThemeContext::scheme(b).outlineVariant);
    EXPECT_EQ(b->iconColor(), AppThemeContext::appColors(b).faint);
    EXPECT_EQ(b->toolTip(), "Next month");
    int ran = 0;
    // The enabled state follows the action both ways: setting one makes the button work, and
    // taking it away below leaves ran at 1 after another click.
    b->setAction([&] { ++ran; });
    EXPECT_TRUE(b->isEnabled());
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(ran, 1);
    b->setAction({});
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace qrd
