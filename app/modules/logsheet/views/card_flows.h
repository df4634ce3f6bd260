#pragma once
// The conversations an excavator card starts and does not hold itself: add
// a truck, pick a material, the block, put a truck on an hour, an hour's
// note, and the menu's meter, change and remove. The flows module
// implements them; the card only starts them (through fire) and never
// waits on them. Tests give the card a recorder.
#include <QFuture>
#include <optional>

#include "app/modules/logsheet/controllers/logsheet_controller.h"

class QWidget;

namespace qrd {

class CardFlows {
public:
    virtual ~CardFlows() = default;
    // context: the control that started the flow (its window holds the dialog).
    virtual QFuture<void> addTruck(QWidget* context, LogsheetController& c, const QString& unitId) = 0;
    // Picks a material and sets it on the unit at the selected hour.
    virtual QFuture<void> pickMaterial(QWidget* context, LogsheetController& c, const ExcavatorGroup& group) = 0;
    virtual QFuture<void> block(QWidget* context, LogsheetController& c, const ExcavatorGroup& group) = 0;
    // True when the truck was put on the hour.
    virtual QFuture<bool> putOnHour(QWidget* context, LogsheetController& c, const QString& unitId,
                                    const Instant& hour, const Machine& truck) = 0;
    virtual QFuture<void> hourNote(QWidget* context, LogsheetController& c, const QString& unitId,
                                   const Instant& hour) = 0;
    virtual QFuture<void> editHours(QWidget* context, LogsheetController& c, const Machine& unit) = 0;
    virtual QFuture<void> changeExcavator(QWidget* context, LogsheetController& c, const ExcavatorGroup& group) = 0;
    virtual QFuture<void> removeExcavator(QWidget* context, LogsheetController& c, const ExcavatorGroup& group) = 0;
};

}  // namespace qrd
