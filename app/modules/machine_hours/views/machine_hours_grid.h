#pragma once
// The data grid both machine-hours grids use: a QTableView over a model of
// MhGridColumns, the first column frozen while the rest scroll sideways, one
// sort column toggled by a tap on its header (ascending, descending, never
// unsorted), widths dragged into a GridWidths store, and exactly as tall as
// its rows so that the page scrolls, never the grid.
#include <QAbstractTableModel>
#include <QFont>
#include <QFontMetricsF>
#include <QPointer>
#include <QTableView>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/modules/machine_hours/machine_hours_texts.h"
#include "app/modules/machine_hours/views/machine_hours_columns.h"

namespace qrd {

class AppGridTheme;
class GridWidths;

// A header on two lines when it is wider than `room`: broken at the last
// blank that keeps the first line within it, each line elided.
QString mhWrapHeader(const QString& header, const QFontMetricsF& metrics, qreal room);

class MhGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setColumns(const QList<MhGridColumn>& columns);
    const QList<MhGridColumn>& columns() const { return columns_; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(columns_.size()); }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Headers wider than their column wrap onto a second line in this font.
    void setHeaderFont(const QFont& font) { headerFont_ = font; }

    const std::optional<MhSortColumn>& sortColumn() const { return sort_; }
    // A header tap: the same column flips direction, another starts ascending.
    void toggleSort(const QString& key);
    void setSortColumn(std::optional<MhSortColumn> sort);

protected:
    // Re-orders the shown rows after a change of the sort column.
    virtual void resort() = 0;

private:
    QList<MhGridColumn> columns_;
    std::optional<MhSortColumn> sort_;
    QFont headerFont_;
};

class MhGridView : public QWidget {
    Q_OBJECT
public:
    // A tap on a cell: the data row as shown, the column and the x of the tap inside the cell.
    using RowTap = std::function<void(int row, int column, int x)>;
    // `columnsFor` gives the columns of a layout.
    MhGridView(MhGridModel* model, std::function<QList<MhGridColumn>(MhGridWidth::Value)> columnsFor,
               GridWidths* widths, RowTap onRowTap, QWidget* parent = nullptr);

    QTableView* table() const { return table_; }
    QTableView* frozen() const { return frozen_; }
    MhGridWidth::Value layoutClass() const { return layout_; }
    // Re-reads the columns for the current layout (after the model changed).
    void refresh();
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyColumns();
    void placeFrozen();

    MhGridModel* model_;
    std::function<QList<MhGridColumn>(MhGridWidth::Value)> columnsFor_;
    QPointer<GridWidths> widths_;
    RowTap onRowTap_;
    QTableView* table_;
    QTableView* frozen_;
    AppGridTheme* theme_;
    MhGridWidth::Value layout_ = MhGridWidth::wide;
    bool applying_ = false;
    QPoint lastPress_;
};

}  // namespace qrd
