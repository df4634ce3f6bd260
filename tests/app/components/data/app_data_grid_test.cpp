/*
 * Checks the pieces around a data grid: its loading skeleton, cells, chips, bulk action bar,
 * notice and sideways wheel scrolling. Most tests build one widget, resize or click it and read
 * back its text, colour or layout, finding inner parts by object name, so those names are part of
 * what is tested. The wheel test sends events to a real table view, because the result depends on
 * how the helper and the view's own handling share an event.
 */
#include "app/components/data/app_data_grid.h"

#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace qrd {
namespace {

TEST(GridSkeleton, SixColumnsIn500By300ShowThreeColumnsAndSixRows) {
    GridSkeleton s(6);
    s.resize(500, 300);
    s.show();
    EXPECT_EQ(s.shownColumns(), 3);
    EXPECT_EQ(s.shownRows(), 6);
    // The row widgets are counted by object name and must agree with shownRows().
    EXPECT_EQ(s.findChildren<QWidget*>("grid.skeleton.row").size(), 6);
    s.resize(500, 100);
    EXPECT_EQ(s.shownRows(), 1);
    s.resize(900, 300);
    EXPECT_EQ(s.shownColumns(), 6);
}

TEST(GridCell, EmptyTextShowsDashes) { EXPECT_EQ(GridCell("").text(), "--"); }

TEST(GridCell, RecordTextsAreNeverMarkup) {
    // A fleet number typed with tags shows its tags.
    GridCell cell("<b>EX01</b>");
    EXPECT_EQ(cell.textFormat(), Qt::PlainText);
    EXPECT_EQ(cell.text(), "<b>EX01</b>");
    GridCell plain("EX01");
    // Shown as characters, the tags make the text wider; read as markup, both cells would measure
    // about the same.
    EXPECT_GT(cell.sizeHint().width(), plain.sizeHint().width() + 10);
}

TEST(ChipOverflow, TwoOfFiveAndTheMoreChip) {
    ChipOverflow chips({"a", "b", "c", "d", "e"}, Qt::gray, Qt::black, 2, "None");
    auto* more = chips.findChild<GridChip*>("chipOverflow.more");
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->text(), "+3");
    EXPECT_EQ(more->toolTip(), "c\nd\ne");
    // Two labels and the "+3" chip make three: the overflow chip is counted with the others.
    EXPECT_EQ(chips.chips().size(), 3);
    ChipOverflow empty({}, Qt::gray, Qt::black, 2, "No roles");
    ASSERT_NE(empty.findChild<GridCell*>(), nullptr);
    EXPECT_EQ(empty.findChild<GridCell*>()->text(), "No roles");
}

TEST(GridBulkBar, NothingForNoneAndActionsUnderTheTextWhenNarrow) {
    GridBulkBar none(0, {}, {});
    EXPECT_EQ(none.size(), QSize(0, 0));
    auto* action = new QPushButton("Retire");
    int cleared = 0;
    GridBulkBar bar(3, [&] { ++cleared; }, {action});
    bar.show();
    // 14 and 10 are taken up at the sides, which leaves 600 for the content, just enough for one
    // row. One pixel less moves the action below the text.
    bar.resize(14 + 600 + 10, 60);
    EXPECT_TRUE(bar.actionsOnOneRow());
    bar.resize(14 + 599 + 10, 60);
    EXPECT_FALSE(bar.actionsOnOneRow());
    EXPECT_GT(action->y(), 8);
    QTest::mouseClick(bar.findChild<QPushButton*>("grid.bulkBar.clear"), Qt::LeftButton);
    EXPECT_EQ(cleared, 1);
}

TEST(GridNotice, DismissButtonOnlyWithAnAction) {
    GridNotice plain("Read only");
    EXPECT_EQ(plain.findChild<QToolButton*>("gridNotice.dismiss"), nullptr);
    int dismissed = 0;
    GridNotice notice("Read only", [&] { ++dismissed; });
    auto* b = notice.findChild<QToolButton*>("gridNotice.dismiss");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->toolTip(), "Dismiss");
    b->click();
    EXPECT_EQ(dismissed, 1);
}

TEST(VarianceCell, ColourArrowAndText) {
    VarianceCell down(-7.5, "BCM", true);
    EXPECT_EQ(down.text(), QString::fromUtf8("\u22127.5"));
    EXPECT_EQ(down.color(), QColor(0xFFC8412Fu));
    EXPECT_TRUE(down.showsArrow());
    EXPECT_FALSE(down.arrowPointsUp());
    VarianceCell zero(0, {}, true);
    // U+2007 is a space as wide as a digit; it takes the place of the sign, so a zero keeps a
    // leading character as signed values do.
    EXPECT_EQ(zero.text(), QString::fromUtf8("\u20070.0"));
    EXPECT_FALSE(zero.showsArrow());
    EXPECT_EQ(zero.color(), QColor(0xFF8A8881u));
    VarianceCell up(12, {}, true);
    EXPECT_EQ(up.text(), "+12.0");
    EXPECT_TRUE(up.arrowPointsUp());
    EXPECT_EQ(up.color(), QColor(0xFF2FB457u));
}

TEST(SidewaysWheel, ShiftScrollsSidewaysAndStopsAtTheEnd) {
    QStandardItemModel model(3, 30);
    QTableView view;
    view.setModel(&model);
    // In this mode the bar's value counts pixels, so the 160 expected below is a distance and not
    // a number of columns.
    view.setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.resize(300, 200);
    view.show();
    new SidewaysWheel(&view);
    QScrollBar* bar = view.horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    auto wheel = [&](Qt::KeyboardModifiers mods) {
        // An angle delta of -120 is one notch down. The event goes to the viewport, where a table
        // view receives its wheel events, and sendEvent returns after it is handled, so the bar
        // can be read at once.
        QWheelEvent e(QPointF(50, 50), view.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.viewport(), &e);
    };
    bar->setValue(0);
    wheel(Qt::NoModifier);
    EXPECT_EQ(bar->value(), 0);
    wheel(Qt::ShiftModifier);
    EXPECT_EQ(bar->value(), 160);
    bar->setValue(bar->maximum());
    wheel(Qt::ShiftModifier);
    EXPECT_EQ(bar->value(), bar->maximum());
    // A platform that turns Shift+wheel into a sideways delta: moved once, not
    // again by the view's own handling.
    bar->setValue(0);
    QWheelEvent sideways(QPointF(50, 50), view.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(-120, 0),
                         Qt::NoButton, Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &sideways);
    EXPECT_EQ(bar->value(), 160);
}

}  // namespace
}  // namespace qrd
