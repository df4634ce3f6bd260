#pragma once
// The side panel's body for a selected loading unit: the shift's captures
// grouped by unit (the selected one first), newest first, with where moved
// loads went and why loads were taken off. Where the hour still takes
// captures the material and block words change the line; a row moves the
// sheet to its hour.
#include <memory>

#include "app/modules/logsheet/views/logsheet_panel.h"
#include "app/modules/logsheet/views/logsheet_panel_rules.h"

namespace qrd {

class UnitLogPanel : public PanelView {
public:
    UnitLogPanel(LogsheetController& controller, std::shared_ptr<PanelFlows> flows, QWidget* parent = nullptr);
    // The log as the panel shows it, from the shift's saved lines and rows,
    // which it holds for its entries to point into.
    struct ShownLog {
        QList<LogsheetLine> lines;
        QList<ProductionTransaction> rows;
        QList<logsheet_panel::UnitLog> units;
    };
    static ShownLog logOf(LogsheetController& c);

protected:
    QWidget* build() override;

private:
    QWidget* entryRow(const logsheet_panel::LogEntry& entry, bool editable);
    std::shared_ptr<PanelFlows> flows_;
};

}  // namespace qrd
