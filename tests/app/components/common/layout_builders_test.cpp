/*
 * Checks the Column, Row, Grid and Form builders against the Qt layouts they produce. Most tests
 * hand a tree of widgets and nested builders to build(), install the result on a QWidget and read
 * it back by cast, index and item position; two use fill() on a layout that is already installed.
 * Where ownership matters, widgets are watched through QPointer, which turns null once the object
 * is deleted. The last test pins the order in which layouts and children go in, using a label that
 * records its own parent changes and two helpers that walk the layout tree.
 */
#include "app/components/common/layout_builders.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QSpacerItem>
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <set>

namespace qrd {
namespace {

TEST(LayoutBuilders, AColumnOfRowsBuildsTheNestedLayouts) {
    QWidget page;
    auto* title = new QLabel(QStringLiteral("DOWN NOW"));
    auto* filter = new QLabel(QStringLiteral("filter"));
    auto* list = new QLabel(QStringLiteral("stops"));
    auto* a = new QLabel(QStringLiteral("a"));
    auto* b = new QLabel(QStringLiteral("b"));
    // The four children become four items in the order written: the head row at 0, the list at 1,
    // the 12 pixel spacer at 2 and the tiles row at 3. The index checks below depend on that
    // order.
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

    // A nested builder ends up as a child layout, so it is reached through the item's layout() and
    // not its widget(). The Stretch inside it is a spacer item with an index of its own, which
    // puts filter at 2.
    auto* head = qobject_cast<QBoxLayout*>(column->itemAt(0)->layout());
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->direction(), QBoxLayout::LeftToRight);
    EXPECT_EQ(head->itemAt(0)->widget(), title);
    EXPECT_NE(head->itemAt(1)->spacerItem(), nullptr);
    EXPECT_EQ(head->itemAt(2)->widget(), filter);
    EXPECT_EQ(column->itemAt(1)->widget(), list);
    EXPECT_EQ(column->itemAt(2)->spacerItem()->sizeHint().height(), 12);

    // The Flex numbers become stretch factors, so a and b share the width 2 to 1. The row's
    // spacing of 8 is its own and does not follow the column's 4.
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
    // The horizontal gap comes first and the vertical one second. The nullptr makes no item but
    // still uses up its column, so f2 lands at row 1, column 1.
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

// Builders build nothing until built: a builder that is never installed
// makes no layout and deletes the widgets handed to it that nobody else
// took; one that is built hands them over.
TEST(LayoutBuilders, ABuilderNeverInstalledLeaksNothing) {
    // One item for each kind of ownership: loose and nested have no parent, owned already has one,
    // and handed is a layout that sits on no widget.
    QPointer<QLabel> loose = new QLabel(QStringLiteral("loose"));
    QPointer<QLabel> nested = new QLabel(QStringLiteral("nested"));
    QWidget owner;
    QPointer<QLabel> owned = new QLabel(QStringLiteral("owned"), &owner);
    QPointer<QBoxLayout> handed = new QHBoxLayout;
    {
        // The block ends the builder's life without a call to build(), so its destructor has to
        // delete what has no other owner, down into the nested Row. The QPointers only observe,
        // which is why raw pointers are passed on.
        Column column{loose.data(), Row{nested.data(), Stretch{}}, owned.data(), handed.data(), Grid{{new QLabel}}, Form{{new QLabel}}};
    }
    EXPECT_TRUE(loose.isNull());
    EXPECT_TRUE(nested.isNull());
    EXPECT_TRUE(handed.isNull());
    EXPECT_FALSE(owned.isNull()) << "a widget another parent holds is left alone";

    QWidget page;
    QPointer<QLabel> kept = new QLabel(QStringLiteral("kept"));
    {
        // This builder dies at the end of its block too, but after build() its widgets belong to
        // the page. If the destructor still deleted them, kept would be null below.
        Column column{Row{kept.data()}};
        page.setLayout(column.build());
    }
    EXPECT_FALSE(kept.isNull());
    EXPECT_EQ(kept->parentWidget(), &page);
}

TEST(LayoutBuilders, IfAddsItsItemOnlyWhenItsConditionHoldsAndMakesItOnlyThen) {
    struct Case {
        bool condition;
        int children;
        int made;
    };
    // When the condition is true, the plain label, eager and the made label give 3 items and one
    // call of the lambda. When it is false only the plain label is left, the lambda does not run
    // and eager is deleted.
    for (const Case c : {Case{true, 3, 1}, Case{false, 1, 0}}) {
        QWidget page;
        int made = 0;
        // This label exists before the condition is looked at, so an If that leaves it out has to
        // delete it. The lambda form further down has nothing to delete, because nothing is made.
        QPointer<QLabel> eager = new QLabel(QStringLiteral("eager"));
        page.setLayout(Column{
            new QLabel(QStringLiteral("always")),
            If(c.condition, eager.data()),
            If(c.condition, [&] {
                ++made;
                return new QLabel(QStringLiteral("made"));
            }),
        }.build());
        EXPECT_EQ(page.layout()->count(), c.children) << c.condition;
        EXPECT_EQ(made, c.made);
        EXPECT_EQ(eager.isNull(), !c.condition) << "an item left out is not leaked";
    }
    QWidget page;
    // The condition is false, so the second lambda runs. Its Items go straight into the Row as
    // label, spacer and label, which makes 3 items and not one nested layout.
    page.setLayout(Row{If(false, [] { return new QLabel(QStringLiteral("then")); },
                          [] { return Items{new QLabel(QStringLiteral("one")), Spacing{4}, new QLabel(QStringLiteral("two"))}; })}
                       .build());
    EXPECT_EQ(page.layout()->count(), 3) << "Items stand in place of one child";
}

TEST(LayoutBuilders, FormRowsAndSpans) {
    QWidget page;
    auto* emailLabel = new QLabel(QStringLiteral("Email"));
    auto* email = new QLabel(QStringLiteral("field"));
    auto* note = new QLabel(QStringLiteral("note"));
    auto* wide = new QLabel(QStringLiteral("wide"));
    // Four rows are written and three are made: the second holds nothing but a false If, so the
    // Span row moves up to index 1. The last row has no label, so its nested Row takes the
    // spanning role.
    page.setLayout(Form{
        {emailLabel, email},
        {If(false, new QLabel(QStringLiteral("gone")))},
        {Span{2, note}},
        {nullptr, Row{wide}},
    }.spacing(8, 12).build());
    auto* form = qobject_cast<QFormLayout*>(page.layout());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->rowCount(), 3) << "the row an If left out is not there";
    EXPECT_EQ(form->itemAt(0, QFormLayout::LabelRole)->widget(), emailLabel);
    EXPECT_EQ(form->itemAt(0, QFormLayout::FieldRole)->widget(), email);
    EXPECT_EQ(form->itemAt(1, QFormLayout::SpanningRole)->widget(), note);
    EXPECT_NE(form->itemAt(2, QFormLayout::SpanningRole)->layout(), nullptr);
    EXPECT_EQ(form->horizontalSpacing(), 8);
    EXPECT_EQ(form->verticalSpacing(), 12);

    QWidget gridPage;
    auto* across = new QLabel(QStringLiteral("across"));
    auto* after = new QLabel(QStringLiteral("after"));
    // The span covers columns 0 and 1, so the next cell starts at column 2 although it is written
    // second.
    gridPage.setLayout(Grid{{Span{2, across}, after}}.build());
    auto* grid = qobject_cast<QGridLayout*>(gridPage.layout());
    int row, column, rowSpan, columnSpan;
    grid->getItemPosition(grid->indexOf(across), &row, &column, &rowSpan, &columnSpan);
    EXPECT_EQ(columnSpan, 2);
    grid->getItemPosition(grid->indexOf(after), &row, &column, &rowSpan, &columnSpan);
    EXPECT_EQ(column, 2);
}

TEST(LayoutBuilders, FillAddsToAnInstalledLayoutAndKeepsItsSettings) {
    QWidget page;
    auto* box = new QVBoxLayout(&page);
    box->setContentsMargins(20, 16, 20, 32);
    box->setSpacing(3);
    // The box already has its own margins and spacing, so the builder's margins(0) must not reach
    // it; only the children are added.
    Column{new QLabel(QStringLiteral("a")), Spacing{12}, Stretch{1}}.margins(0).fill(box);
    EXPECT_EQ(box->count(), 3);
    EXPECT_EQ(box->contentsMargins(), QMargins(20, 16, 20, 32));
    EXPECT_EQ(box->spacing(), 3);
}

// The layouts under `layout`, itself included.
std::set<const QLayout*> layoutsUnder(const QLayout* layout) {
    std::set<const QLayout*> out;
    // Widget and spacer items return null from layout(), so the recursion below can pass each item
    // on unchecked. A page without a layout gives the empty set in the same way.
    if (!layout) return out;
    out.insert(layout);
    for (int i = 0; i < layout->count(); ++i) {
        const std::set<const QLayout*> inner = layoutsUnder(layout->itemAt(i)->layout());
        out.insert(inner.begin(), inner.end());
    }
    return out;
}

// The layout under `layout` that holds `w` as an item.
const QLayout* holderOf(const QLayout* layout, const QWidget* w) {
    // Only the direct items of each layout are compared, so the result is the layout that holds
    // the widget itself and not one further up. A widget in no layout gives null.
    for (const QLayout* l : layoutsUnder(layout)) {
        for (int i = 0; i < l->count(); ++i) {
            if (l->itemAt(i)->widget() == w) return l;
        }
    }
    return nullptr;
}

// A label that notes, when it is given its parent, which layouts its page
// holds by then, and how often it is given a parent and polished.
class Probe : public QLabel {
public:
    // The label starts without a parent, so the first parenting counted is the one the builder
    // causes.
    explicit Probe(const QWidget* page) : QLabel(QStringLiteral("probe")), page_(page) {}
    std::set<const QLayout*> layoutsAtParenting;
    int parentings = 0;
    int polishes = 0;

protected:
    bool event(QEvent* e) override {
        // ParentChange is also sent when a widget loses its parent; the second test leaves those
        // out. The layouts are read at this very moment, so one attached to the page later would
        // be absent from the set.
        if (e->type() == QEvent::ParentChange && parentWidget()) {
            ++parentings;
            layoutsAtParenting = layoutsUnder(page_->layout());
        }
        if (e->type() == QEvent::Polish) ++polishes;
        // The event is only noted here and still goes to QLabel, which has its own work to do on
        // it.
        return QLabel::event(e);
    }

private:
    const QWidget* page_;
};

TEST(LayoutBuilders, NestedLayoutsArePlacedBeforeTheirChildrenGoIn) {
    // Added to a page already shown, each child reaches the page as it goes
    // into a layout that the page already holds: it is parented once and
    // polished once, never made loose and moved in with its layout.
    QWidget page;
    auto* box = new QVBoxLayout(&page);
    page.resize(400, 300);
    page.show();
    // Runs the events of showing the page first, so that what the probes record comes from the
    // fill below.
    QCoreApplication::processEvents();
    auto* inRow = new Probe(&page);
    auto* inGridRow = new Probe(&page);
    auto* inFormRow = new Probe(&page);
    auto* label = new QLabel(QStringLiteral("Where"));
    Column{
        Row{new QLabel(QStringLiteral("first")), inRow},
        Grid{{new QLabel(QStringLiteral("cell")), Row{inGridRow}}},
        Form{{label, Row{inFormRow}}},
    }.fill(box);
    // Qt shows a child added to a visible parent through a queued call, so visibility and the
    // polish count can only be checked after events have run.
    QCoreApplication::processEvents();
    for (Probe* probe : {inRow, inGridRow, inFormRow}) {
        const QLayout* holder = holderOf(box, probe);
        ASSERT_NE(holder, nullptr);
        EXPECT_TRUE(probe->layoutsAtParenting.count(holder)) << "its layout was in the page before it went in";
        EXPECT_EQ(probe->parentWidget(), &page);
        EXPECT_EQ(probe->parentings, 1);
        EXPECT_EQ(probe->polishes, 1);
        EXPECT_TRUE(probe->isVisible());
    }
    EXPECT_EQ(label->parentWidget(), &page);
}

}  // namespace
}  // namespace qrd
