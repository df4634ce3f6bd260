#include "app/components/common/layout_builders.h"

namespace qrd {

LayoutItem::LayoutItem(QWidget* widget) : kind_(widget ? Kind::widget : Kind::empty), widget_(widget) {}
LayoutItem::LayoutItem(QLayout* layout) : kind_(layout ? Kind::layout : Kind::empty), layout_(layout) {}
LayoutItem::LayoutItem(const LayoutBuilder& builder) : kind_(Kind::layout), layout_(builder.build()) {}
LayoutItem::LayoutItem(const Grid& grid) : kind_(Kind::layout), layout_(grid.build()) {}
LayoutItem::LayoutItem(Stretch stretch) : kind_(Kind::stretch), number_(stretch.factor) {}
LayoutItem::LayoutItem(Spacing spacing) : kind_(Kind::spacing), number_(spacing.size) {}
LayoutItem::LayoutItem(std::nullptr_t) : kind_(Kind::empty) {}

void LayoutItem::addTo(QBoxLayout* box, int stretch, Qt::Alignment align) const {
    switch (kind_) {
    case Kind::widget: box->addWidget(widget_, stretch, align); break;
    case Kind::layout: box->addLayout(layout_, stretch); break;
    case Kind::stretch: box->addStretch(number_); break;
    case Kind::spacing: box->addSpacing(number_); break;
    case Kind::empty: break;
    }
}

void LayoutItem::addTo(QGridLayout* grid, int row, int column, int rowSpan, int columnSpan,
                       Qt::Alignment align) const {
    switch (kind_) {
    case Kind::widget: grid->addWidget(widget_, row, column, rowSpan, columnSpan, align); break;
    case Kind::layout: grid->addLayout(layout_, row, column, rowSpan, columnSpan, align); break;
    case Kind::stretch:
    case Kind::spacing:
    case Kind::empty: break;
    }
}

QBoxLayout* LayoutBuilder::build() const {
    auto* box = new QBoxLayout(direction_);
    box->setSpacing(spacing_);
    box->setContentsMargins(margins_);
    if (alignment_) box->setAlignment(*alignment_);
    for (const Entry& child : children_) child.item.addTo(box, child.stretch, child.alignment);
    return box;
}

Grid::Grid(std::initializer_list<Cells> rows) {
    for (const auto& row : rows) rows_.emplace_back(row);
}

Grid& Grid::columnStretch(int column, int factor) {
    columnStretch_.emplace_back(column, factor);
    return *this;
}

QGridLayout* Grid::build() const {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(hSpacing_);
    grid->setVerticalSpacing(vSpacing_);
    grid->setContentsMargins(margins_);
    for (int r = 0; r < int(rows_.size()); ++r) {
        for (int c = 0; c < int(rows_[r].size()); ++c) rows_[r][c].item.addTo(grid, r, c, 1, 1, rows_[r][c].alignment);
    }
    for (auto [column, factor] : columnStretch_) grid->setColumnStretch(column, factor);
    return grid;
}

}  // namespace qrd
