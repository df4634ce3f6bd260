#pragma once
// The availability section: four tiles over the machines in scope, then one
// grid in which each class row (hours summed over the class, then divided
// once) leads its machine rows, and below it the calculator card. Fed from
// plain values so that it draws the same from a controller or a test.
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

#include "app/components/cards/stat_tile.h"
#include "app/modules/machine_hours/machine_hours_sections.h"
#include "app/modules/machine_hours/views/machine_hours_calculator_card.h"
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

// What the availability section draws.
struct MhAvailabilityInputs {
    bool loading = false;                 // loading, or the figures for the key are pending
    std::optional<GroupFigures> tiles{};  // none: the section shows nothing
    QList<AvailabilityGroup> groups{};
    CheckCounts checks{};
    QString over{};                       // the scope caption (mhAvailabilityOver)
    AvailabilityShow show = AvailabilityShow::all;
    MhExtraColumns extras{};
    std::optional<QString> cardMachineId{};
    std::optional<FleetGroup> cardGroup{};
    bool sortByEngAvail = false;
    std::optional<CalculatorCard> card{};
    int dayStartHour = 6;
    Instant now{};
    std::function<QString(const QString&)> fleetNoOf{};
    MhCardActions cardActions{};
    std::function<void(const QString&)> onOpenMachine{};
    std::function<void(FleetGroup)> onOpenGroup{};
};

// The Check tile's value, unit and footer.
StatTileOptions mhCheckTile(const CheckCounts& counts);
// Whether a card whose top edge lies `top` px below the top of a scrolling
// area `visible` px tall is scrolled into view, and the scroll offset that
// puts it at a tenth of the visible height (none: it stays).
std::optional<int> mhRevealOffset(int scrolled, int top, int visible);

// The section: tiles, the class grid and the calculator card. The collapsed
// classes are the section's own; everything else comes in the inputs.
class MachineHoursAvailability : public QWidget {
    Q_OBJECT
public:
    explicit MachineHoursAvailability(MhAvailabilityInputs inputs, QWidget* parent = nullptr);
    // Rebuilds with new inputs; the collapsed classes stay.
    void setInputs(MhAvailabilityInputs inputs);
    const QList<MachineBucket>& collapsed() const { return collapsed_; }
    MhAvailabilityGrid* grid() const { return grid_; }
    MachineHoursCalculatorCard* card() const { return card_; }
    // Shows or hides the machines of a class.
    void toggle(MachineBucket bucket);
    // After the next frame, scrolls the card into view when it lies low in
    // the scrolling area around the section.
    void reveal();

private:
    void rebuild();
    void tryReveal(bool afterRebuild);
    void openMachine(const QString& id);
    void openGroup(FleetGroup group);

    MhAvailabilityInputs in_;
    QList<MachineBucket> collapsed_;
    QWidget* body_ = nullptr;
    MhAvailabilityGrid* grid_ = nullptr;
    MachineHoursCalculatorCard* card_ = nullptr;
    bool revealOwed_ = false;
};

// The scope caption: "EX01 · 1 machine", "Whole fleet · 12 machines", ...
QString mhAvailabilityOver(const GroupFigures& tiles, const QString& machineFilter,
                           std::optional<MachineBucket> bucketFilter, const QString& oneFleetNo);
// The Check tile's footer: "2 shift checks · 1 open stop (0 probably forgotten)".
QString mhCheckFooter(const CheckCounts& counts);

}  // namespace qrd
