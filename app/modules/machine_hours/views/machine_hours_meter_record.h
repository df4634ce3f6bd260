#pragma once
// The meter record section's body: the coverage of the period's shifts (one
// cell a shift, toned by how complete its closings are), and either the
// record of machine-shifts in a sortable table or, under Holes, the list of
// what is missing, each hole saying who may put it right and how.
#include <QAbstractTableModel>
#include <QTableView>
#include <QFuture>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/modules/machine_hours/machine_hours_record.h"
#include "app/modules/machine_hours/machine_hours_texts.h"
#include "app/modules/machine_hours/views/machine_hours_bits.h"

namespace qrd {

class GridWidths;
class MachineHoursController;

// Opens a route and finishes when that page is left. The program's one
// opens it on the page router; tests fake it.
class RouteOpening {
public:
    virtual ~RouteOpening() = default;
    virtual QFuture<void> openUntilLeft(const QString& route) = 0;
};

// The router's: the page opened on top, finished once the router is back
// below it (or the router is gone).
std::shared_ptr<RouteOpening> pageRouterOpening();

// ---- hours table ------------------------------------------------------------

// One column of the hours table.
struct MhHoursColumn {
    QString key;
    QString header;
    qreal width = 0;

    bool operator==(const MhHoursColumn&) const = default;
};

// The seven columns at their widths: a stored width wins; the note column
// fills what the others leave while nothing is stored, else is 280 wide.
QList<MhHoursColumn> mhHoursColumns(bool narrow, const GridWidths& widths, qreal available);
// The height of the box that holds the table.
inline int mhRecordHeight(int rows) { return rows * 40 + 38 + 10; }
// "5 Mar 06:00 D"; "—" without a start.
QString mhShiftText(const std::optional<QDateTime>& start, bool night);

// The rows as the table shows them: the seven cells of each row, worked
// out once when the rows are set.
class MhHoursSource : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit MhHoursSource(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
    // Rebuilt from the controller's rows; the very same list leaves it as it is.
    void setRows(const QList<MachineShiftHours>& rows, MachineHoursController& c);
    void setColumns(const QList<MhHoursColumn>& columns);
    const QList<MhHoursColumn>& columns() const { return columns_; }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(shown_.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(columns_.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // A header tap: the same column flips, another starts ascending.
    void toggleSort(const QString& key);
    const std::optional<MhSortColumn>& sortColumn() const { return sort_; }
    int rebuilds() const { return rebuilds_; }

    struct Row {
        MhGridRow values;      // by column key, for sorting
        QString machine, type, shift, hours, note;
        MeterCell opening, closing;
    };
    const QList<Row>& shown() const { return shown_; }

private:
    void resort();
    QList<MachineShiftHours> source_;
    QList<Row> rows_;
    QList<Row> shown_;
    QList<MhHoursColumn> columns_;
    std::optional<MhSortColumn> sort_;
    int rebuilds_ = 0;
};

// ---- the section ----------------------------------------------------------

// The record (or, under Holes, the list of holes), drawn from the
// controller and drawn again when what it reads changes.
class MhMeterRecord : public MhRedrawn {
    Q_OBJECT
public:
    MhMeterRecord(MachineHoursController& controller, std::shared_ptr<RouteOpening> routes, QWidget* parent = nullptr);
    QTableView* table() const { return table_; }
    MhHoursSource* source() const { return source_; }

protected:
    void draw() override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* hole(const MeterHole& hole, QWidget* parent);
    void settle(const MeterHole& hole);
    void placeTable();

    MachineHoursController& c_;
    std::shared_ptr<RouteOpening> routes_;
    QPointer<QTableView> table_;
    QPointer<QWidget> tableBox_;
    MhHoursSource* source_;
};

// The period's shifts as toned cells with the legend under them.
class MhCoverage : public MhRedrawn {
    Q_OBJECT
public:
    explicit MhCoverage(MachineHoursController& controller, QWidget* parent = nullptr);

protected:
    void draw() override;

private:
    MachineHoursController& c_;
};

}  // namespace qrd
