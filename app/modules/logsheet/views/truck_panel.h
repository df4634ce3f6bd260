#pragma once
// The side panel's body for a selected truck: the unit it is under on the
// selected hour, its meter card, its loads hour by hour over the shift and
// the actions on it for the selected hour.
#include <memory>

#include "app/modules/logsheet/views/logsheet_panel.h"

namespace qrd {

class TruckPanel : public PanelView {
public:
    TruckPanel(LogsheetController& controller, QString truckId, std::shared_ptr<PanelFlows> flows,
               QWidget* parent = nullptr);
    const QString& truckId() const { return truckId_; }

protected:
    QWidget* build() override;

private:
    QWidget* meterCard(const Machine& truck);
    QWidget* hoursCard(const Machine& truck);
    QString truckId_;
    std::shared_ptr<PanelFlows> flows_;
};

}  // namespace qrd
