#pragma once
// The summary section: three figure tiles, the "MACHINES BY CLASS" grid with
// one row per fleet group, and where the hours went. Fed from plain values
// so that it draws the same from a controller or a test.
#include <QWidget>
#include <functional>
#include <optional>

#include "app/modules/machine_hours/machine_hours_figures.h"
#include "app/modules/machine_hours/views/machine_hours_grid.h"
#include "app/modules/machine_hours/views/machine_hours_rows.h"

namespace qrd {

class GridWidths;

// The summary grid's data source: the rows as built, and as shown (sorted).
class MhSummarySource final : public MhGridModel {
    Q_OBJECT
public:
    explicit MhSummarySource(QObject* parent = nullptr) : MhGridModel(parent) {}

    // Rebuilds the rows when the list differs; the sort column stays.
    void setRows(const QList<GroupFigures>& groups);
    const QList<MhSummaryRow>& shown() const { return shown_; }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(shown_.size()); }
    QVariant data(const QModelIndex& index, int role) const override;

protected:
    void resort() override;

private:
    QList<GroupFigures> groups_;
    QList<MhSummaryRow> rows_;
    QList<MhSummaryRow> shown_;
};

class MhSummaryGrid : public QWidget {
    Q_OBJECT
public:
    MhSummaryGrid(const QList<GroupFigures>& rows, std::function<void(FleetGroup)> onOpen, QWidget* parent = nullptr);
    void setRows(const QList<GroupFigures>& rows);
    MhSummarySource* source() const { return source_; }
    MhGridView* view() const { return view_; }
    GridWidths* widths() const { return widths_; }

private:
    MhSummarySource* source_;
    GridWidths* widths_;
    MhGridView* view_;
    std::function<void(FleetGroup)> onOpen_;
};

// What the summary section draws.
struct MhSummaryInputs {
    bool loading = false;                 // loading, or the figures for the key are pending
    std::optional<GroupFigures> tiles{};  // none: the section shows nothing
    QList<GroupFigures> rows{};
    std::function<void(FleetGroup)> onOpen{};
};

// The tiles' sub-lines.
QString mhSummaryScopeLine(const GroupFigures& tiles);   // "Production fleet · 5 machines"
QString mhSummaryUtilLine(const GroupFigures& tiles);    // "meter for 2 of 5"
// The bar line of one group: "TH 36.00 h · 3 machines".
QString mhHoursBarLine(const GroupFigures& g);

class MachineHoursSummary : public QWidget {
    Q_OBJECT
public:
    explicit MachineHoursSummary(MhSummaryInputs inputs, QWidget* parent = nullptr);
    MhSummaryGrid* grid() const { return grid_; }

private:
    MhSummaryGrid* grid_ = nullptr;
};

// "WHERE THE HOURS WENT": one bar per group of its five parts.
class MhWhereTheHoursWent : public QWidget {
    Q_OBJECT
public:
    explicit MhWhereTheHoursWent(const QList<GroupFigures>& groups, QWidget* parent = nullptr);
};

}  // namespace qrd
