/*
 * Turns a tree of described children into real Qt layouts, and re-lays out widgets already on
 * screen. Building makes the outer layout empty, then walks its children; each child adds itself
 * to the parent layout, and a nested builder goes through the same two steps: it is made and
 * placed first, filled second. Copies of an item share one ownership record, which decides whether
 * a widget or layout handed in is deleted with the description or left alone. The free functions
 * at the end reorder, show or hide widgets in existing layouts.
 */
#include "app/components/common/layout_builders.h"

namespace qrd {

// Runs when the last copy of the item goes. The pointers clear themselves if the object was
// deleted elsewhere, and a parent means something else owns it, so only an unclaimed object is
// deleted.
LayoutItem::Held::~Held() {
    if (attached) return;
    if (layout && !layout->parent()) delete layout.data();
    if (widget && !widget->parent()) delete widget.data();
}

// A null pointer becomes an empty child with no record, so code that reads held_ must check kind_
// first.
LayoutItem::LayoutItem(QWidget* widget) : kind_(widget ? Kind::widget : Kind::empty) {
    if (!widget) return;
    held_ = std::make_shared<Held>();  // made in place: a moved-from copy would delete it
    held_->widget = widget;
}
LayoutItem::LayoutItem(QLayout* layout) : kind_(layout ? Kind::layout : Kind::empty) {
    if (!layout) return;
    held_ = std::make_shared<Held>();
    held_->layout = layout;
}
// The copy keeps only the LayoutBuilder part of a Row or Column; nothing is lost, as the direction
// and children live there. The copied children still share their ownership records with the
// originals.
LayoutItem::LayoutItem(const LayoutBuilder& builder)
    : kind_(Kind::builder), builder_(std::make_shared<const LayoutBuilder>(builder)) {}
LayoutItem::LayoutItem(const Grid& grid) : kind_(Kind::grid), grid_(std::make_shared<const Grid>(grid)) {}
LayoutItem::LayoutItem(const Form& form) : kind_(Kind::form), form_(std::make_shared<const Form>(form)) {}
LayoutItem::LayoutItem(Stretch stretch) : kind_(Kind::stretch), number_(stretch.factor) {}
LayoutItem::LayoutItem(Spacing spacing) : kind_(Kind::spacing), number_(spacing.size) {}
LayoutItem::LayoutItem(Items items) : kind_(Kind::items), items_(std::make_shared<const Items>(std::move(items))) {}
LayoutItem::LayoutItem(std::nullptr_t) : kind_(Kind::empty) {}

// Builder, grid and form kinds make a new layout on each call, while a layout handed in is
// returned itself and marked as taken. Other kinds give null, which callers read as no layout.
QLayout* LayoutItem::start() const {
    switch (kind_) {
    case Kind::builder: return builder_->start();
    case Kind::grid: return grid_->start();
    case Kind::form: return form_->start();
    case Kind::layout:
        held_->attached = true;
        return held_->layout;
    default: return nullptr;
    }
}

// The casts are unchecked: the layout must come from start() on this same item.
void LayoutItem::finish(QLayout* layout) const {
    switch (kind_) {
    case Kind::builder: builder_->fill(static_cast<QBoxLayout*>(layout)); break;
    case Kind::grid: grid_->fill(static_cast<QGridLayout*>(layout)); break;
    case Kind::form: form_->fill(static_cast<QFormLayout*>(layout)); break;
    default: break;
    }
}

// Asking counts as taking: from here on the item no longer deletes the widget, so the caller has
// to give it a parent.
QWidget* LayoutItem::widget() const {
    if (kind_ != Kind::widget) return nullptr;
    held_->attached = true;
    return held_->widget;
}

QLayout* LayoutItem::layout() const {
    QLayout* l = start();
    if (l) finish(l);
    return l;
}

void LayoutItem::addTo(QBoxLayout* box, int stretch, Qt::Alignment align) const {
    switch (kind_) {
    case Kind::widget:
        held_->attached = true;
        if (held_->widget) box->addWidget(held_->widget, stretch, align);
        break;
    case Kind::layout:
    case Kind::builder:
    case Kind::grid:
    case Kind::form:
        if (QLayout* l = start()) {
            // Placing comes before filling, so widgets added by finish() can go straight to the
            // parent widget when the box is already installed.
            box->addLayout(l, stretch);
            finish(l);
        }
        break;
    case Kind::stretch: box->addStretch(number_); break;
    case Kind::spacing: box->addSpacing(number_); break;
    case Kind::items:
        // Each entry brings its own stretch and alignment; those passed in for the list are not
        // used. An empty list, as a failed If gives, adds nothing.
        for (const LayoutEntry& e : *items_) e.item.addTo(box, e.stretch, e.alignment);
        break;
    case Kind::empty: break;
    }
}

void LayoutItem::addTo(QGridLayout* grid, int row, int column, int rowSpan, int columnSpan,
                       Qt::Alignment align) const {
    switch (kind_) {
    case Kind::widget:
        held_->attached = true;
        if (held_->widget) grid->addWidget(held_->widget, row, column, rowSpan, columnSpan, align);
        break;
    case Kind::layout:
    case Kind::builder:
    case Kind::grid:
    case Kind::form:
        if (QLayout* l = start()) {
            grid->addLayout(l, row, column, rowSpan, columnSpan, align);
            finish(l);
        }
        break;
    case Kind::items:  // a cell holds one child: the first of the list
        if (!items_->empty()) items_->front().item.addTo(grid, row, column, rowSpan, columnSpan, align);
        break;
    // These leave the cell empty, but Grid::fill still steps past its span.
    case Kind::stretch:
    case Kind::spacing:
    case Kind::empty: break;
    }
}

QBoxLayout* LayoutBuilder::build() const {
    QBoxLayout* box = start();
    fill(box);
    return box;
}

QBoxLayout* LayoutBuilder::start() const {
    auto* box = new QBoxLayout(direction_);
    box->setSpacing(spacing_);
    box->setContentsMargins(margins_);
    if (alignment_) box->setAlignment(*alignment_);
    return box;
}

// Appends after whatever the box already holds; it clears nothing.
void LayoutBuilder::fill(QBoxLayout* box) const {
    for (const Entry& child : children_) child.item.addTo(box, child.stretch, child.alignment);
}

Grid::Grid(std::initializer_list<Cells> rows) {
    // The rows are copied into vectors because an initializer list's storage does not outlive the
    // constructor call's full expression.
    for (const auto& row : rows) rows_.emplace_back(row);
}

Grid& Grid::columnStretch(int column, int factor) {
    columnStretch_.emplace_back(column, factor);
    return *this;
}

QGridLayout* Grid::build() const {
    QGridLayout* grid = start();
    fill(grid);
    return grid;
}

QGridLayout* Grid::start() const {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(hSpacing_);
    grid->setVerticalSpacing(vSpacing_);
    grid->setContentsMargins(margins_);
    return grid;
}

void Grid::fill(QGridLayout* grid) const {
    for (int r = 0; r < int(rows_.size()); ++r) {
        int column = 0;
        // The column advances by each span: in a row of A with span 2 and then B, A covers columns
        // 0 and 1 and B starts at 2.
        for (const LayoutEntry& cell : rows_[r]) {
            cell.item.addTo(grid, r, column, 1, cell.span, cell.alignment);
            column += cell.span;
        }
    }
    for (auto [column, factor] : columnStretch_) grid->setColumnStretch(column, factor);
}

Form::Form(std::initializer_list<Cells> rows) {
    for (const auto& row : rows) rows_.emplace_back(row);
}

QFormLayout* Form::build() const {
    QFormLayout* form = start();
    fill(form);
    return form;
}

QFormLayout* Form::start() const {
    auto* form = new QFormLayout;
    form->setHorizontalSpacing(hSpacing_);
    form->setVerticalSpacing(vSpacing_);
    form->setContentsMargins(margins_);
    return form;
}

void Form::fill(QFormLayout* form) const {
    for (const auto& row : rows_) {
        if (row.size() == 0) continue;
        const LayoutItem& first = row.begin()->item;
        if (row.size() == 1 || row.begin()->span >= 2) {
            // One child across both columns; an If that left it out adds no row.
            if (QWidget* w = first.widget()) {
                form->addRow(w);
            } else if (QLayout* l = first.start()) {
                form->addRow(l);
                first.finish(l);
            }
            continue;
        }
        // At least two entries exist here, since shorter rows have been handled above; a third or
        // later one is not read.
        const LayoutItem& second = (row.begin() + 1)->item;
        // Only a widget can be the label; without one, the field takes the whole row.
        QWidget* label = first.widget();
        if (QWidget* field = second.widget()) {
            if (label) form->addRow(label, field);
            else form->addRow(field);
        } else if (QLayout* fieldLayout = second.start()) {
            if (label) form->addRow(label, fieldLayout);
            else form->addRow(fieldLayout);
            second.finish(fieldLayout);
        } else if (label) {
            // The field came out empty, for instance through an If, so the label spans both
            // columns.
            form->addRow(label);
        }
    }
}

// After step i, places 0 to i hold the first i + 1 widgets. With A, B, C in the layout and C, A, B
// wanted, C is taken from 2 and inserted at 0, after which A and B already match. Widgets not
// listed end up behind.
void placeInOrder(QBoxLayout* layout, const QList<QWidget*>& widgets) {
    for (int i = 0; i < widgets.size(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item && item->widget() == widgets[i]) continue;
        const int at = layout->indexOf(widgets[i]);
        // Deletes only the layout's item for the widget, not the widget itself; insertWidget makes
        // a new item, with stretch 0 and no alignment.
        if (at >= 0) delete layout->takeAt(at);
        layout->insertWidget(i, widgets[i]);
    }
}

void relayoutFromTop(QWidget* from) {
    QList<QWidget*> chain;
    // Runs from the innermost widget outwards, ending at a window or at the first widget without a
    // layout.
    for (QWidget* w = from; w && w->layout(); w = w->isWindow() ? nullptr : w->parentWidget()) chain.append(w);
    // Each level's hints are stale in the level above it until told.
    for (QWidget* w : chain) w->updateGeometry();
    // A level given a new size lays itself out (and the levels under it);
    // the rest take their turn here.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->layout()->activate();
}

void setShownInPlace(QWidget* child, bool shown) {
    QWidget* parent = child->parentWidget();
    QLayout* layout = parent ? parent->layout() : nullptr;
    // A hidden parent is not being painted, so its layout can wait for the usual pass.
    if (!layout || !parent->isVisible()) {
        child->setVisible(shown);
        return;
    }
    const bool enabled = layout->isEnabled();
    // A disabled layout ignores activation, so showing the child cannot squeeze its siblings into
    // the old space. The earlier state must be restored before relayoutFromTop, or this level
    // would be skipped.
    layout->setEnabled(false);
    child->setVisible(shown);
    layout->setEnabled(enabled);
    relayoutFromTop(parent);
}

}  // namespace qrd
