#pragma once
// Declarative layout builders, so a view reads the way the screen looks:
//
//   setLayout(Column{
//       Row{ new SectionTitle("DOWN NOW"), Stretch{}, filterButton_ },
//       openStops_,
//       If(canCapture, [&] { return Row{ Flex{tileA, 1}, Flex{tileB, 1} }.spacing(12); }),
//       Form{ {new QLabel("Site"), siteField_}, {Span{2, notes_}} },
//   }.margins(16).build());
//
// A child is a widget, a layout, another Row or Column, a Grid, a Form, a
// Stretch, a fixed Spacing, a list of children (Items), or one of these
// wrapped in Flex (stretch factor), Aligned (alignment in its cell), Span
// (columns of a grid or form row) or If (only when a condition holds).
//
// A builder builds nothing until it is built: nested builders make their
// layouts only then, each one placed in its parent before its own children
// go in, so that a child reaches the widget it will live in as it is added
// (once a parent holds a widget) rather than being moved there afterwards. A widget or layout handed to a builder that is never
// built (or left out by an If) is deleted with the builder unless something
// else has taken it (given it a parent), so nothing leaks.
#include <QBoxLayout>
#include <QFormLayout>
#include <QGridLayout>
#include <QLayout>
#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <type_traits>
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
class Form;
struct LayoutEntry;

// A list of children that stands where one child would, spliced in place.
using Items = std::vector<LayoutEntry>;

// One child of a Row, a Column, a Grid cell or a Form row.
class LayoutItem {
public:
    LayoutItem(QWidget* widget);  // NOLINT: implicit by design
    LayoutItem(QLayout* layout);  // NOLINT
    LayoutItem(const LayoutBuilder& builder);  // NOLINT
    LayoutItem(const Grid& grid);  // NOLINT
    LayoutItem(const Form& form);  // NOLINT
    LayoutItem(Stretch stretch);  // NOLINT
    LayoutItem(Spacing spacing);  // NOLINT
    LayoutItem(Items items);  // NOLINT
    LayoutItem(std::nullptr_t);  // an empty grid cell

    // Adds the child to a box layout with a stretch factor and alignment.
    void addTo(QBoxLayout* box, int stretch, Qt::Alignment align) const;
    void addTo(QGridLayout* grid, int row, int column, int rowSpan, int columnSpan, Qt::Alignment align) const;
    // The child as one widget or layout (a form's label or field); null when empty.
    QWidget* widget() const;
    QLayout* layout() const;

private:
    friend class LayoutBuilder;
    friend class Grid;
    friend class Form;
    // A nested layout in two steps: made empty (to be placed in its parent)
    // and then filled. A layout handed in is made already filled.
    QLayout* start() const;
    void finish(QLayout* layout) const;

    // A widget or layout handed in; deleted with the last copy of the item
    // unless it was attached or something else took it.
    struct Held {
        QPointer<QWidget> widget;
        QPointer<QLayout> layout;
        bool attached = false;
        ~Held();
    };
    enum class Kind { widget, layout, builder, grid, form, stretch, spacing, items, empty };

    Kind kind_;
    std::shared_ptr<Held> held_;
    std::shared_ptr<const LayoutBuilder> builder_;
    std::shared_ptr<const Grid> grid_;
    std::shared_ptr<const Form> form_;
    std::shared_ptr<const Items> items_;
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
// A grid cell or form row that spans `columns` columns.
struct Span {
    int columns;
    LayoutItem item;
};

struct LayoutEntry {
    LayoutItem item;
    int stretch = 0;
    Qt::Alignment alignment = {};
    int span = 1;
    LayoutEntry(LayoutItem i) : item(std::move(i)) {}  // NOLINT
    LayoutEntry(QWidget* w) : item(w) {}  // NOLINT
    LayoutEntry(QLayout* l) : item(l) {}  // NOLINT
    LayoutEntry(const LayoutBuilder& b) : item(b) {}  // NOLINT
    LayoutEntry(const Grid& g) : item(g) {}  // NOLINT
    LayoutEntry(const Form& f) : item(f) {}  // NOLINT
    LayoutEntry(std::nullptr_t) : item(nullptr) {}  // NOLINT: an empty grid cell
    LayoutEntry(Stretch s) : item(s) {}  // NOLINT
    LayoutEntry(Spacing s) : item(s) {}  // NOLINT
    LayoutEntry(Items items) : item(std::move(items)) {}  // NOLINT
    LayoutEntry(Flex f) : item(std::move(f.item)), stretch(f.factor) {}  // NOLINT
    LayoutEntry(Aligned a) : item(std::move(a.item)), alignment(a.alignment) {}  // NOLINT
    LayoutEntry(Span s) : item(std::move(s.item)), span(s.columns) {}  // NOLINT
};

// `item` when `condition` holds, else nothing. With a callable, the item is
// only made when the condition holds:
//   If(mobile, [&] { return new BottomBar(...); })
inline LayoutEntry If(bool condition, LayoutEntry item) { return condition ? std::move(item) : LayoutEntry(Items{}); }
template <class F>
    requires std::is_invocable_v<F&>
LayoutEntry If(bool condition, F make) {
    if (!condition) return LayoutEntry(Items{});
    return LayoutEntry(make());
}
// `then` when `condition` holds, else `otherwise` (both made only when chosen
// when they are callables).
inline LayoutEntry If(bool condition, LayoutEntry then, LayoutEntry otherwise) {
    return condition ? std::move(then) : std::move(otherwise);
}
template <class F, class G>
    requires std::is_invocable_v<F&> && std::is_invocable_v<G&>
LayoutEntry If(bool condition, F then, G otherwise) {
    if (condition) return LayoutEntry(then());
    return LayoutEntry(otherwise());
}

// The shared part of Row and Column.
class LayoutBuilder {
public:
    using Entry = LayoutEntry;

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
    // Adds the children to a layout that is already installed (a list that
    // a view fills again), leaving its spacing and margins as they are.
    void fill(QBoxLayout* box) const;

protected:
    LayoutBuilder(QBoxLayout::Direction direction, std::initializer_list<Entry> children)
        : direction_(direction), children_(children) {}

private:
    friend class LayoutItem;
    QBoxLayout* start() const;  // the layout with its spacing and margins, empty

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

// Rows of cells; a nullptr cell is left empty, a Span covers several.
//   Grid{ {label1, field1}, {Span{2, note}} }.spacing(8, 12)
class Grid {
public:
    using Cells = std::initializer_list<LayoutEntry>;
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
    friend class LayoutItem;
    QGridLayout* start() const;
    void fill(QGridLayout* grid) const;
    std::vector<std::vector<LayoutEntry>> rows_;
    std::vector<std::pair<int, int>> columnStretch_;
    int hSpacing_ = 0;
    int vSpacing_ = 0;
    QMargins margins_{0, 0, 0, 0};
};

// Label and field rows. A row of one child (or a Span) spans both columns;
// an If that leaves its row out adds no row.
//   Form{ {new QLabel("Email"), email_}, {new QLabel("Password"), password_}, {Span{2, remember_}} }
class Form {
public:
    using Cells = std::initializer_list<LayoutEntry>;
    Form(std::initializer_list<Cells> rows);
    Form& spacing(int horizontal, int vertical) {
        hSpacing_ = horizontal;
        vSpacing_ = vertical;
        return *this;
    }
    Form& margins(int all) {
        margins_ = QMargins(all, all, all, all);
        return *this;
    }
    QFormLayout* build() const;

private:
    friend class LayoutItem;
    QFormLayout* start() const;
    void fill(QFormLayout* form) const;
    std::vector<std::vector<LayoutEntry>> rows_;
    int hSpacing_ = 0;
    int vSpacing_ = 0;
    QMargins margins_{0, 0, 0, 0};
};

// Puts `widgets` at the first places of a box layout, in their order,
// moving only those out of place (a kept widget in its place is not taken
// out, so the layout keeps what it worked out for it).
void placeInOrder(QBoxLayout* layout, const QList<QWidget*>& widgets);

// Lays out at once every layout from `from` up to the last ancestor that
// holds one, the outermost first, so each level takes its new size in one
// pass before the next paint. For a part that showed or hid a child or
// changed a text: Qt passes such a change up one layout a turn of the event
// loop, so a paint between two turns shows the part at its old height.
void relayoutFromTop(QWidget* from);

// Shows or hides `child` and lays its parent out with relayoutFromTop. Qt's
// own pass on a show lays the parents out innermost first, each in the
// space it had: the parent's other children are squeezed (and moved and
// painted) for that moment, then put back once the parent has grown.
void setShownInPlace(QWidget* child, bool shown);

}  // namespace qrd
