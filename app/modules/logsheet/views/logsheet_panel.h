#pragma once
// The logsheet's side panel: a card beside the sheet whose body follows the
// selection (a truck: TruckPanel; a loading unit: UnitLogPanel; nothing: the
// ShiftPanel) over the close-out dock. The flows its buttons start (the plan
// form, the meter pad, the pickers, the correction and removal dialogs, the
// meter round and the confirmation) go through PanelFlows, so the program
// hands its own and tests hand recorders.
//
//   auto* panel = new LogsheetPanel(controller, PanelFlows::program());
#include <QFrame>
#include <QFuture>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/modules/logsheet/controllers/logsheet_controller.h"

class QVBoxLayout;

namespace qrd {

struct SheetSlots;

// What the confirmation of a close-out shows.
struct CloseOutConfirm {
    QString title;
    QString body;
    std::optional<QString> early;  // the last-hour warning
    std::optional<QString> crew;   // the not-sent-up warning
    QString action;
};

// The flows the panel, the dock and the shift bar start. Each takes the
// widget that started it; a flow nobody filled does nothing.
struct PanelFlows {
    // The day plan form.
    std::function<void(QWidget*, LogsheetController&)> setPlan;
    // The meter pad for a machine's opening reading.
    std::function<void(QWidget*, LogsheetController&, const QString& machineId)> editHours;
    // A stood reason for every owed hour.
    std::function<void(QWidget*, LogsheetController&)> settleMissingHours;
    // A material, or none when the pick was cancelled.
    std::function<void(QWidget*, LogsheetController&, const std::optional<Material>& current,
                       std::function<void(std::optional<Material>)>)>
        pickMaterial;
    // The unit's block for the hour; done once it closed, whatever was set.
    std::function<void(QWidget*, LogsheetController&, const ExcavatorGroup&, std::function<void()>)> blockFlow;
    // A line's block: the new text, or none when cancelled.
    std::function<void(QWidget*, const std::optional<QString>& current, const QString& fleetNo,
                       std::function<void(std::optional<QString>)>)>
        askBlock;
    // A loading unit from the choices: its id, or none when cancelled.
    std::function<void(QWidget*, const QString& title, const QString& subtitle, const QList<MachineChoice>&,
                       std::function<void(std::optional<QString>)>)>
        pickExcavator;
    std::function<void(QWidget*, LogsheetController&, const HourLine&)> changeTruck;
    std::function<void(QWidget*, LogsheetController&, const HourLine&)> removeTruck;
    // A change of loads and its reason, or none when cancelled.
    std::function<void(QWidget*, qint64 loads, const QString& fleetNo,
                       std::function<void(std::optional<std::pair<qint64, QString>>)>)>
        askCorrection;
    // The meter round of the shift: true once no closing is owed; nothing
    // (an empty value) when it was left any other way.
    std::function<QFuture<QVariant>(QWidget*, const QString& shiftId)> openCloseMeters;
    // The confirmation: true to go ahead.
    std::function<QFuture<bool>(QWidget*, const CloseOutConfirm&)> confirm;
    // A short message why something cannot be done.
    std::function<void(QWidget*, const QString&)> sayWhy;

    // The program's: the meter round on the page router, the confirmation
    // dialog, the meter pad, messages on the snackbar.
    static PanelFlows program();
};

namespace logsheet_panel {

// A compact text button with the key (the secondary control height).
QPushButton* stepButton(const QString& key, const QString& label, QWidget* context);
// Runs the action when the future fails: its error is logged, never thrown on.
void fire(const QString& area, const std::function<QFuture<void>()>& action);

// A body's header: the title, the "READ ONLY" chip when the user only
// reads, and a close button ("Back to the shift") named closeKey.
QWidget* bodyHeader(const QString& title, const QString& titleKey, bool readOnly, const QString& closeKey,
                    std::function<void()> onClose);

}  // namespace logsheet_panel

// A push button that Enter and Return press too, as Space does.
class EnterButton : public QPushButton {
public:
    explicit EnterButton(const QString& text = {}, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

// A vertical scroll area whose content is exactly as wide as its viewport,
// so long words wrap instead of widening the panel.
class PanelScroll : public QScrollArea {
public:
    explicit PanelScroll(const QString& key, QWidget* parent = nullptr);
    // Scrolls `body` and leaves it clear: a scroll area fills its widget with
    // the window colour, which would cover the panel's own fill and its
    // rounded top, leaving the outline's top edge as a stray line.
    void setBody(QWidget* body);

protected:
    void resizeEvent(QResizeEvent* e) override;
};

// A row that takes a tap, Enter, Return or Space, reachable by Tab.
class TapRow : public QFrame {
public:
    explicit TapRow(std::function<void()> onTap, QWidget* parent = nullptr);
    void tap();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    std::function<void()> onTap_;
};

// A view of the controller that builds its content again, once per turn of
// the event loop, whenever something it reads changed; focus comes back to
// the widget of the same name.
class PanelView : public QWidget {
public:
    PanelView(LogsheetController& controller, QWidget* parent = nullptr);
    void refresh();
    void rebuildNow();
    int rebuilds() const { return rebuilds_; }
    LogsheetController& controller() const { return c_; }

protected:
    // The content: a new widget each time.
    virtual QWidget* build() = 0;
    // Watches the controller's sheet lists, clock and selections.
    void watchSheet();
    LogsheetController& c_;

private:
    QVBoxLayout* box_;
    QPointer<QWidget> content_;
    bool scheduled_ = false;
    int rebuilds_ = 0;
};

// The card in the panel column: the body by selection over the dock.
class LogsheetPanel : public QFrame {
public:
    static constexpr int kFadeMs = 240;
    LogsheetPanel(LogsheetController& controller, PanelFlows flows, QWidget* parent = nullptr);
    QWidget* body() const { return body_; }
    // "panel.shift", "panel.unit" or "panel.truck." + id.
    QString bodyKey() const { return bodyKey_; }
    QWidget* dock() const { return dock_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void choose();
    LogsheetController& c_;
    std::shared_ptr<PanelFlows> flows_;
    QVBoxLayout* column_;
    QPointer<QWidget> body_;
    QString bodyKey_;
    QWidget* dock_;
};

// The side panel's and shift bar's slots.
void fillPanelSlots(SheetSlots& pieces);

}  // namespace qrd
