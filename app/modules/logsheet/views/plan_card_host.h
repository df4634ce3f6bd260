#pragma once
// The day's plan by material on the logsheet: the controller's streams of
// the day as plan rows, the button to the plan flow, and the capacity
// sentence under them (capacityLine, a free function over plain figures).
#include <QDate>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/components/cards/plan_card.h"
#include "app/core/factors_lookup.h"
#include "app/modules/logsheet/controllers/logsheet_controller.h"

namespace qrd {

// What the capacity sentence reads of the sheet.
struct CapacityFacts {
    std::optional<MonthFactors> factors{};
    std::optional<double> capacityThisShift{};
    int excavatorsCounted = 0;
    std::optional<double> dayCapacity{};
    int excavatorsToday = 0;

    static CapacityFacts of(LogsheetController& c);
};

namespace plan_card_host {
// "3 Feb": the day of the month and the three-letter English month.
QString dayLabel(const QDate& day);
// The production day of the focused shift window.
QDate productionDay(LogsheetController& c);
// The site's productive hours of a day: the row's own, else scheduled less
// fatigue and other losses, never below 0.
double productiveHours(const SiteFactors& f);
QString capacityLine(const CapacityFacts& f);
QList<PlanRow> rowsOf(const QList<StreamToday>& streams, bool nightShift);
}  // namespace plan_card_host

class PlanCardHost : public QWidget {
public:
    // `planFlow` opens the plan form from the card's button.
    PlanCardHost(LogsheetController& controller, std::function<void(QWidget*)> planFlow, QWidget* parent = nullptr);
    PlanCard* card() const { return card_; }

private:
    PlanCard* card_ = nullptr;
};

}  // namespace qrd
