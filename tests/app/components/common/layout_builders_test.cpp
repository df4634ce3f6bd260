#include "app/components/common/layout_builders.h"

#include <QLabel>
#include <QSpacerItem>
#include <gtest/gtest.h>

namespace qrd {
namespace {

TEST(LayoutBuilders, AColumnOfRowsBuildsTheNestedLayouts) {
    QWidget page;
    auto* title = new QLabel(QStringLiteral("DOWN NOW"));
    auto* filter = new QLabel(QStringLiteral("filter"));
    auto* list = new QLabel(QStringLiteral("stops"));
    auto* a = new QLabel(QStringLiteral("a"));
    auto* b = new QLabel(QStringLiteral("b"));
    page.setLayout(Column{
        Row{title, Stretch{}, filter},
        list,
        Spacing{12},
        Row{Flex{a, 2}, Flex{b, 1}}.spacing(8),
    }.margins(16).spacing(4).build());

    auto* column = qobject_cast<QBoxLayout*>(page.layout());
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->direction(), QBoxLayout::TopToBottom);
    EXPECT_EQ(column->count(), 4);
    EXPECT_EQ(column->contentsMargins(), QMargins(16, 16, 16, 16));
    EXPECT_EQ(column->spacing(), 4);

    auto* head = qobject_cast<QBoxLayout*>(column->itemAt(0)->layout());
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->direction(), QBoxLayout::LeftToRight);
    EXPECT_EQ(head->itemAt(0)->widget(), title);
    EXPECT_NE(head->itemAt(1)->spacerItem(), nullptr);
    EXPECT_EQ(head->itemAt(2)->widget(), filter);
    EXPECT_EQ(column->itemAt(1)->widget(), list);
    EXPECT_EQ(column->itemAt(2)->spacerItem()->sizeHint().height(), 12);

    auto* tiles = qobject_cast<QBoxLayout*>(column->itemAt(3)->layout());
    EXPECT_EQ(tiles->stretch(0), 2);
    EXPECT_EQ(tiles->stretch(1), 1);
    EXPECT_EQ(tiles->spacing(), 8);
    EXPECT_EQ(a->parentWidget(), &page);  // installed children belong to the page
}

TEST(LayoutBuilders, AGridPlacesItsCellsAndLeavesEmptyOnesOut) {
    QWidget page;
    auto* l1 = new QLabel;
    auto* f1 = new QLabel;
    auto* f2 = new QLabel;
    page.setLayout(Grid{{l1, f1}, {nullptr, f2}}.spacing(8, 12).columnStretch(1, 1).build());
    auto* grid = qobject_cast<QGridLayout*>(page.layout());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->itemAtPosition(0, 0)->widget(), l1);
    EXPECT_EQ(grid->itemAtPosition(0, 1)->widget(), f1);
    EXPECT_EQ(grid->itemAtPosition(1, 0), nullptr);
    EXPECT_EQ(grid->itemAtPosition(1, 1)->widget(), f2);
    EXPECT_EQ(grid->horizontalSpacing(), 8);
    EXPECT_EQ(grid->verticalSpacing(), 12);
    EXPECT_EQ(grid->columnStretch(1), 1);
}

}  // namespace
}  // namespace qrd
