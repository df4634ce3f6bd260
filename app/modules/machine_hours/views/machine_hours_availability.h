#pragma once
// The availability section: four tiles over the machines in scope, then one
// grid in which each class row (hours summed over the class, then divided
// once) leads its machine rows, and below it the calculator card. Fed from
// plain values so that it draws the same from a controller or a test.
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

#include "app/modules/machine_hours/machine_hours_sections.h"
#include "app/modules/machine_hours/views/machine_hours_grid.h"
#include "app/modules/machine_hours/views/machine_hours_rows.h"

namespace qrd {

class GridWidths;

// The ten columns, then the extra ones switched on, in their fixed order:
// SMR start and end, in-shift and between shifts, stops and open, TAP with a
// meter, shift checks (the flags by that order).
using MhExtraColumns = std::array<bool, 5>;
QList<MhColumn> mhAvailabilityColumnsFor(const MhExtraColumns& extras);

// What the grid marks and calls.
struct MhAvailabilityGridInputs {
    QList<AvailabilityGroup> groups{};
    QList<MachineBucket> collapsed{};
    MhExtraColumns extras{};
    std::optional<QString> cardMachineId{};
    std::optional<FleetGroup> cardGroup{};
    bool sortByEngAvail = false;
    std::function<void(MachineBucket)> onToggle{};
    std::function<void(const QString&)> onOpenMachine{};
    std::function<void(FleetGroup)> onOpenGroup{};
};

class MhAvailabilitySource final : public MhGridModel {
    Q_OBJECT
public:
    explicit MhAvailabilitySource(QObject* parent = nullptr) : MhGridModel(parent) {}

    void setInputs(const MhAvailabilityGridInputs& in, bool phone);
    const QList<MhAvRow>& shown() const { return shown_; }
    // The highlighted row: the card's machine, else with no card machine the card's class.
    bool highlighted(const MhAvRow& row) const;

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(shown_.size()); }
    QVariant data(const QModelIndex& index, int role) const override;

protected:
    void resort() override;

private:
    QList<MhAvRow> rows_;
    QList<MhAvRow> shown_;
    QList<MachineBucket> collapsed_;
    std::optional<QString> cardMachineId_;
    std::optional<FleetGroup> cardGroup_;
    bool phone_ = false;
};

class MhAvailabilityGrid : public QWidget {
    Q_OBJECT
public:
    explicit MhAvailabilityGrid(MhAvailabilityGridInputs in, QWidget* parent = nullptr);
    MhAvailabilitySource* source() const { return source_; }
    MhGridView* view() const { return view_; }

private:
    MhAvailabilityGridInputs in_;
    MhAvailabilitySource* source_;
    GridWidths* widths_;
    MhGridView* view_;
};

// The scope caption: "EX01 · 1 machine", "Whole fleet · 12 machines", ...
QString mhAvailabilityOver(const GroupFigures& tiles, const QString& machineFilter,
                           std::optional<MachineBucket> bucketFilter, const QString& oneFleetNo);
// The Check tile's footer: "2 shift checks · 1 open stop (0 probably forgotten)".
QString mhCheckFooter(const CheckCounts& counts);

}  // namespace qrd
