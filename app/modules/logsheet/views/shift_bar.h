#pragma once
// The mobile logsheet's shift bar under the sheet column: the shift's BCM
// and loads, where its close-out stands and, when the user may, the button
// that sends or approves it; a tap on the bar opens the shift panel over the
// close-out dock in a bottom sheet. It also opens the truck and loading-unit
// views in their own bottom sheets when the selection changes (one at a
// time), and closes its own sheet when that selection is cleared.
#include <QPointer>
#include <memory>

#include "app/components/common/modal_sheet.h"
#include "app/components/forms/field_parts.h"
#include "app/modules/logsheet/views/logsheet_panel.h"

namespace qrd {

class ShiftBar : public PanelView {
public:
    static constexpr double kSelectionSheet = 0.8;
    static constexpr double kShiftSheet = 0.85;
    ShiftBar(LogsheetController& controller, PanelFlows flows, QWidget* parent = nullptr);
    ~ShiftBar() override;
    // The open selection sheet, if any.
    ModalSheet* selectionSheet() const { return selection_; }
    ModalSheet* shiftSheet() const { return shiftSheet_; }
    bool sheetOpen() const { return sheetOpen_; }
    void openShiftPanel();
    // The on-screen keyboard's height over the bar: the bar hides while it is up.
    void setKeyboardInset(int inset);

protected:
    QWidget* build() override;
    void keyPressEvent(QKeyEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    void onTruck(const std::optional<QString>& truckId);
    void onUnit(const std::optional<QString>& unitId);
    void openSelection(QWidget* content, std::function<bool()> stillSelected, std::function<void()> clear);
    std::shared_ptr<PanelFlows> flows_;
    QPointer<ModalSheet> selection_;
    QPointer<ModalSheet> shiftSheet_;
    bool sheetOpen_ = false;
    int keyboardInset_ = 0;
};

}  // namespace qrd
