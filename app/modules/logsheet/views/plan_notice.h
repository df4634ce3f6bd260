#pragma once
// The notice that no plan is filed for the day: what stands in for it, and
// the button that files today's plan.
#include <QDate>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/modules/logsheet/controllers/logsheet_controller.h"

namespace qrd {

namespace plan_notice {
QString text(const QDate& productionDay, std::optional<double> capacityThisShift,
             const std::optional<QString>& lockedReason);
}  // namespace plan_notice

class PlanNotice : public QWidget {
public:
    PlanNotice(LogsheetController& controller, std::function<void(QWidget*)> planFlow, QWidget* parent = nullptr);
};

// "Set today's plan": an outlined button that runs the plan flow, enabled
// while the plan may be edited.
QWidget* setTodaysPlanButton(LogsheetController& c, std::function<void(QWidget*)> planFlow);

}  // namespace qrd
