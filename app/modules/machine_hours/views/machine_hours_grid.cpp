/*
 * Shows one model in two table views: the full table, and a copy reduced to the first column that
 * lies over its left edge while the rest scrolls. The width of the widget picks a layout, the
 * layout gives the columns, and applyColumns() passes them to the model and their widths to both
 * views. Header taps go to the model, whose reset leads back to applyColumns(), so columns, sort
 * arrows and height follow every reset. The applying_ flag breaks the loop this would make and
 * keeps widths set by code out of the store.
 */
#include "app/modules/machine_hours/views/machine_hours_grid.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QHeaderView>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/components/data/app_data_grid.h"
#include "app/components/data/grid_widths.h"

namespace qrd {

namespace {

// The grid's style sheet draws the item panels itself and so drops the
// model's background brush (the card's row, class rows, flag cells); this
// paints it first.
class BackgroundFirst final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QVariant brush = index.data(Qt::BackgroundRole);
        if (brush.canConvert<QBrush>()) painter->fillRect(option.rect, brush.value<QBrush>());
        QStyledItemDelegate::paint(painter, option, index);
    }
};

}  // namespace

// A header that fits, or that has no blank to break at, comes back unchanged, so a single word
// that is too wide is not elided here.
QString mhWrapHeader(const QString& header, const QFontMetricsF& metrics, qreal room) {
    if (metrics.horizontalAdvance(header) <= room || !header.contains(' ')) return header;
    // The break that keeps the first line longest while it fits.
    qsizetype cut = -1;
    // The first blank is taken even when the text before it is too wide, so there is a cut in
    // every case; later blanks replace it only while they fit. With room for "Engine hours",
    // "Engine hours total" cuts at 6, then at 12, and gives "Engine hours" over "total".
    for (qsizetype i = header.indexOf(' '); i >= 0; i = header.indexOf(' ', i + 1)) {
        if (metrics.horizontalAdvance(header.left(i)) <= room || cut < 0) cut = i;
    }
    const QString second = metrics.elidedText(header.mid(cut + 1), Qt::ElideRight, room);
    return metrics.elidedText(header.left(cut), Qt::ElideRight, room) + '\n' + second;
}

void MhGridModel::setColumns(const QList<MhGridColumn>& columns) {
    // Equal columns cause no reset, so a refresh that changes nothing leaves the views
    // undisturbed.
    if (columns == columns_) return;
    beginResetModel();
    columns_ = columns;
    endResetModel();
}

QVariant MhGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columns_.size()) return {};
    const auto& c = columns_[section];
    switch (role) {
        // The text gets 24 px less than the column: at a width of 120 it wraps beyond 96. The
        // width is the one given to setColumns(), not the one a drag has just made.
        case Qt::DisplayRole: return mhWrapHeader(c.header, QFontMetricsF(headerFont_), c.width - 24);
        case Qt::ToolTipRole: return c.tooltip.isEmpty() ? QVariant() : QVariant(c.tooltip);
        case Qt::UserRole: return c.key;
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::Alignment((c.alignRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
        default: return {};
    }
}

void MhGridModel::toggleSort(const QString& key) {
    if (sort_ && sort_->name == key) {
        setSortColumn(MhSortColumn{key, !sort_->ascending});
    } else {
        setSortColumn(MhSortColumn{key, true});
    }
}

// An empty sort is accepted and hides the arrow. The reset makes the view apply its columns again.
// resort() runs inside it, so an implementation must reorder its rows without starting a reset of
// its own.
void MhGridModel::setSortColumn(std::optional<MhSortColumn> sort) {
    sort_ = std::move(sort);
    beginResetModel();
    resort();
    endResetModel();
}

MhGridView::MhGridView(MhGridModel* model, std::function<QList<MhGridColumn>(MhGridWidth::Value)> columnsFor,
                       GridWidths* widths, RowTap onRowTap, QWidget* parent)
    : QWidget(parent), model_(model), columnsFor_(std::move(columnsFor)), widths_(widths),
      onRowTap_(std::move(onRowTap)) {
    table_ = new QTableView;
    table_->setObjectName(QStringLiteral("mh.grid.table"));
    table_->setModel(model_);
    table_->setItemDelegate(new BackgroundFirst(table_));
    // Built before the frozen view, which copies its properties, fonts and header height from the
    // table further down.
    theme_ = new AppGridTheme(table_, true, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(theme_);
    // The widget is made tall enough for its rows, so no vertical bar is needed. The sideways bar
    // stays on so that the room it takes does not come and go with the column widths.
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    table_->setWordWrap(false);
    table_->horizontalHeader()->setSectionsClickable(true);
    table_->horizontalHeader()->setStretchLastSection(false);
    table_->setFocusPolicy(Qt::StrongFocus);
    new SidewaysWheel(table_);

    // The frozen first column: a second view of the same model over the left edge.
    frozen_ = new QTableView(table_);
    frozen_->setObjectName(QStringLiteral("mh.grid.frozen"));
    frozen_->setModel(model_);
    frozen_->setItemDelegate(new BackgroundFirst(frozen_));
    // The frozen column takes the table's look: the properties the theme's
    // rules match and its own colours.
    for (const QByteArray& name : table_->dynamicPropertyNames()) {
        if (!name.startsWith("qrdSurface")) frozen_->setProperty(name.constData(), table_->property(name.constData()));
    }
    // A palette is copied only if the table has one of its own; otherwise the frozen view inherits
    // it as the table's child.
    if (table_->testAttribute(Qt::WA_SetPalette)) frozen_->setPalette(table_->palette());
    frozen_->setFont(table_->font());
    frozen_->horizontalHeader()->setFont(table_->horizontalHeader()->font());
    // Header and row heights must equal the table's, or the frozen cells would not line up with
    // the rows they belong to.
    frozen_->horizontalHeader()->setFixedHeight(table_->horizontalHeader()->height());
    frozen_->horizontalHeader()->setDefaultAlignment(table_->horizontalHeader()->defaultAlignment());
    frozen_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    frozen_->horizontalHeader()->setHighlightSections(false);
    frozen_->verticalHeader()->setVisible(false);
    frozen_->verticalHeader()->setDefaultSectionSize(table_->verticalHeader()->defaultSectionSize());
    frozen_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    frozen_->setShowGrid(false);
    frozen_->setSelectionMode(QAbstractItemView::NoSelection);
    frozen_->setFocusPolicy(Qt::NoFocus);
    frozen_->setFrameShape(QFrame::NoFrame);
    frozen_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_->setWordWrap(false);
    // The frozen view is a sibling of the viewport, so it stays still when the viewport scrolls,
    // and it must lie above it to cover the real first column.
    table_->viewport()->stackUnder(frozen_);
    table_->installEventFilter(this);
    table_->viewport()->installEventFilter(this);
    frozen_->viewport()->installEventFilter(this);

    connect(table_->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int index, int, int size) {
        if (index == 0) {
            frozen_->setColumnWidth(0, size);
            placeFrozen();
        }
    });
    const auto tapHeader = [this](int section) {
        if (section < 0 || section >= model_->columns().size()) return;
        // This refers into the model's own list. toggleSort() resets the model, which runs
        // applyColumns() at once and may replace that list, so `c` must not be read after the
        // call.
        const auto& c = model_->columns()[section];
        if (!c.sortable) return;
        model_->toggleSort(c.key);
        const auto order = model_->sortColumn()->ascending ? Qt::AscendingOrder : Qt::DescendingOrder;
        // A tap reaches only one of the two headers, so the arrow is set on both.
        for (auto* view : {table_, frozen_}) {
            view->horizontalHeader()->setSortIndicatorShown(true);
            view->horizontalHeader()->setSortIndicator(section, order);
        }
    };
    connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, this, tapHeader);
    connect(frozen_->horizontalHeader(), &QHeaderView::sectionClicked, this, tapHeader);
    // clicked() carries no position, so the x comes from the last press seen by eventFilter(). For
    // a cell starting at 200, a press at 230 gives 30. If the press lies outside the cell, its
    // middle is used: 60 for a width of 120.
    const auto tapRow = [this](QTableView* view, const QModelIndex& index) {
        if (!index.isValid() || !onRowTap_) return;
        const QPoint at = lastPress_;
        const QRect cell = view->visualRect(index);
        onRowTap_(index.row(), index.column(), cell.contains(at) ? at.x() - cell.left() : cell.width() / 2);
    };
    connect(table_, &QTableView::clicked, this, [this, tapRow](const QModelIndex& i) { tapRow(table_, i); });
    connect(frozen_, &QTableView::clicked, this, [this, tapRow](const QModelIndex& i) { tapRow(frozen_, i); });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        // applyColumns() can itself reset the model through setColumns(); without this check it
        // would call itself again.
        if (!applying_) applyColumns();
    });
    if (widths_) {
        // Only a drag by the user is stored; the layout's own widths are not.
        connect(table_->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int index, int, int size) {
            if (applying_ || !widths_ || index >= model_->columns().size()) return;
            widths_->set(model_->columns()[index].key, size);
        });
    }
    applyColumns();
}

void MhGridView::refresh() { applyColumns(); }

QSize MhGridView::sizeHint() const { return {QWidget::sizeHint().width(), mhGridHeight(model_->rowCount())}; }

void MhGridView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const auto next = MhGridWidth::of(e->size().width());
    // Columns are chosen anew only when the layout class changes; other resizes just move the
    // frozen view.
    if (next != layout_) {
        layout_ = next;
        applyColumns();
    }
    placeFrozen();
}

bool MhGridView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_ && event->type() == QEvent::Resize) placeFrozen();
    if (event->type() == QEvent::MouseButtonPress &&
        (watched == table_->viewport() || watched == frozen_->viewport())) {
        // Kept in the coordinates of the viewport that was pressed, the same ones visualRect() of
        // that view uses.
        lastPress_ = static_cast<QMouseEvent*>(event)->position().toPoint();
    }
    return QWidget::eventFilter(watched, event);
}

void MhGridView::applyColumns() {
    applying_ = true;
    // The font goes first: setting it signals nothing, and the header texts wrapped after
    // setColumns() are measured with it.
    model_->setHeaderFont(table_->horizontalHeader()->font());
    model_->setColumns(columnsFor_(layout_));
    const auto& columns = model_->columns();
    for (int c = 0; c < columns.size(); ++c) {
        table_->setColumnWidth(c, int(columns[c].width));
        // The frozen view has the whole model behind it, so every column but the first is hidden,
        // again for each new set of columns.
        frozen_->setColumnHidden(c, c != 0);
    }
    if (!columns.isEmpty()) frozen_->setColumnWidth(0, int(columns[0].width));
    // Sorting is allowed per column; the indicator follows the model's sort.
    const auto& sort = model_->sortColumn();
    // The sorted column is found by key because its position can differ between layouts. If the
    // current layout lacks it, no arrow shows, but the model stays sorted.
    int indicator = -1;
    for (int c = 0; sort && c < columns.size(); ++c) {
        if (columns[c].key == sort->name) indicator = c;
    }
    for (auto* view : {table_, frozen_}) {
        view->horizontalHeader()->setSortIndicatorShown(indicator >= 0);
        if (indicator >= 0) {
            view->horizontalHeader()->setSortIndicator(indicator, sort->ascending ? Qt::AscendingOrder
                                                                                  : Qt::DescendingOrder);
        }
    }
    // The row count may have changed with the reset that led here, so the height is set anew.
    setFixedHeight(mhGridHeight(model_->rowCount()));
    applying_ = false;
    placeFrozen();
}

void MhGridView::placeFrozen() {
    if (model_->columns().isEmpty()) {
        frozen_->hide();
        return;
    }
    frozen_->show();
    const int fw = table_->frameWidth();
    // Starts inside the frame and spans header plus viewport, leaving the sideways scroll bar
    // uncovered. With a frame of 1, a header of 40 and a viewport of 300, it sits at (1, 1) and is
    // 340 tall.
    frozen_->setGeometry(fw, fw, table_->columnWidth(0),
                         table_->viewport()->height() + table_->horizontalHeader()->height());
}

}  // namespace qrd
