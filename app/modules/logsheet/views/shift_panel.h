#pragma once
// The side panel's body with nothing selected: the window and crew, the
// shift's status, the loading units of the selected hour ("THIS HOUR") and
// the steps still owed on the way to closing the shift out, with the
// buttons that start their flows.
#include <memory>

#include "app/modules/logsheet/views/logsheet_panel.h"
#include "app/modules/logsheet/views/logsheet_panel_rules.h"

namespace qrd {

class ShiftPanel : public PanelView {
public:
    ShiftPanel(LogsheetController& controller, std::shared_ptr<PanelFlows> flows, QWidget* parent = nullptr);
    // The facts of the steps, read off the controller.
    static logsheet_panel::StepFacts factsOf(LogsheetController& c);

protected:
    QWidget* build() override;

private:
    QWidget* hourUnits();
    QWidget* stepRow(const logsheet_panel::Step& step, bool last, const logsheet_panel::StepFacts& facts);
    std::shared_ptr<PanelFlows> flows_;
};

}  // namespace qrd
