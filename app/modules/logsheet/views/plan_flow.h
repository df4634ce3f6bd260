#pragma once
// Opening the day plan form: a dialog at most 520 × 680 on the desktop, a
// bottom sheet 90 % of the window high elsewhere. The form files the plan
// itself; the flow only waits for it to close.
#include <QWidget>

#include "app/modules/logsheet/controllers/logsheet_controller.h"

namespace qrd {

class PlanForm;

// The form it opened (for tests), or null.
PlanForm* setPlanFlow(QWidget* context, LogsheetController& c);

}  // namespace qrd
