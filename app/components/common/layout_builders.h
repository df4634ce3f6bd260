#pragma once
// Declarative layout builders, so a view reads the way the screen looks:
//
//   setLayout(Column{
//       Row{ new SectionTitle("DOWN NOW"), Stretch{}, filterButton_ },
//       openStops_,
//       Row{ Flex{tileA, 1}, Flex{tileB, 1} }.spacing(12),
//   }.margins(16).build());
//
// A child is a widget, a layout, another Row or Column, a Grid, a Stretch,
// a fixed Spacing, or one of these wrapped in Flex (stretch factor) or
// Aligned (alignment in its cell).
#include <QBoxLayout>
#include <QGridLayout>
#include <QLayout>
#include <QMargins>
#include <QWidget>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

namespace qrd {

struct Stretch {
    int factor = 1;
};
struct Spacing {
    int size;
};

class LayoutBuilder;
class Grid;

// One child of a Row, a Column or a Grid cell.
class LayoutItem {
public:
    LayoutItem(QWidget* widget);  // NOLINT: implicit by design
    LayoutItem(QLayout* layout);  // NOLINT
    LayoutItem(const LayoutBuilder& builder);  // NOLINT
    LayoutItem(const Grid& grid);  // NOLINT
    LayoutItem(Stretch stretch);  // NOLINT
    LayoutItem(Spacing spacing);  // NOLINT
    LayoutItem(std::nullptr_t);  // an empty grid cell

    // Adds the child to a box layout with a stretch factor and alignment.
    void addTo(QBoxLayout* box, int stretch, Qt::Alignment align) const;
    void addTo(QGridLayout* grid, int row, int column, int rowSpan, int columnSpan, Qt::Alignment align) const;

private:
    enum class Kind { widget, layout, stretch, spacing, empty };
    Kind kind_;
    QWidget* widget_ = nullptr;
    QLayout* layout_ = nullptr;
    int number_ = 0;
};

// A child with a stretch factor.
struct Flex {
    LayoutItem item;
    int factor = 1;
};
// A child aligned inside its cell.
struct Aligned {
    LayoutItem item;
    Qt::Alignment alignment;
};

// The shared part of Row and Column.
class LayoutBuilder {
public:
    struct Entry {
        LayoutItem item;
        int stretch = 0;
        Qt::Alignment alignment = {};
        Entry(LayoutItem i) : item(std::move(i)) {}  // NOLINT
        Entry(QWidget* w) : item(w) {}  // NOLINT
        Entry(QLayout* l) : item(l) {}  // NOLINT
        Entry(const LayoutBuilder& b) : item(b) {}  // NOLINT
        Entry(const Grid& g) : item(g) {}  // NOLINT
        Entry(std::nullptr_t) : item(nullptr) {}  // NOLINT: an empty grid cell
        Entry(Stretch s) : item(s) {}  // NOLINT
        Entry(Spacing s) : item(s) {}  // NOLINT
        Entry(Flex f) : item(std::move(f.item)), stretch(f.factor) {}  // NOLINT
        Entry(Aligned a) : item(std::move(a.item)), alignment(a.alignment) {}  // NOLINT
    };

    virtual ~LayoutBuilder() = default;
    LayoutBuilder& spacing(int px) {
        spacing_ = px;
        return *this;
    }
    LayoutBuilder& margins(int all) { return margins(all, all, all, all); }
    LayoutBuilder& margins(int horizontal, int vertical) { return margins(horizontal, vertical, horizontal, vertical); }
    LayoutBuilder& margins(int left, int top, int right, int bottom) {
        margins_ = QMargins(left, top, right, bottom);
        return *this;
    }
    LayoutBuilder& align(Qt::Alignment alignment) {
        alignment_ = alignment;
        return *this;
    }

    // Makes the layout; its children are re-parented when it is installed.
    QBoxLayout* build() const;

protected:
    LayoutBuilder(QBoxLayout::Direction direction, std::initializer_list<Entry> children)
        : direction_(direction), children_(children) {}

private:
    QBoxLayout::Direction direction_;
    std::vector<Entry> children_;
    int spacing_ = 0;
    QMargins margins_{0, 0, 0, 0};
    std::optional<Qt::Alignment> alignment_;
};

class Column : public LayoutBuilder {
public:
    Column(std::initializer_list<Entry> children) : LayoutBuilder(QBoxLayout::TopToBottom, children) {}
};

class Row : public LayoutBuilder {
public:
    Row(std::initializer_list<Entry> children) : LayoutBuilder(QBoxLayout::LeftToRight, children) {}
};

// Rows of cells; a nullptr cell is left empty.
//   Grid{ {label1, field1}, {label2, field2} }.spacing(8, 12)
class Grid {
public:
    using Cells = std::initializer_list<LayoutBuilder::Entry>;
    Grid(std::initializer_list<Cells> rows);
    Grid& spacing(int horizontal, int vertical) {
        hSpacing_ = horizontal;
        vSpacing_ = vertical;
        return *this;
    }
    Grid& margins(int all) {
        margins_ = QMargins(all, all, all, all);
        return *this;
    }
    // Stretch factor of a column (0 by default).
    Grid& columnStretch(int column, int factor);
    QGridLayout* build() const;

private:
    std::vector<std::vector<LayoutBuilder::Entry>> rows_;
    std::vector<std::pair<int, int>> columnStretch_;
    int hSpacing_ = 0;
    int vSpacing_ = 0;
    QMargins margins_{0, 0, 0, 0};
};

}  // namespace qrd
