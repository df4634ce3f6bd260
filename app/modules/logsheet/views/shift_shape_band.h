#pragma once
// The hourly chart beside (at 760 px and wider) or above the day's plan
// card; the plan card alone until the first chart snapshot exists.
#include <QWidget>
#include <functional>

#include "app/modules/logsheet/controllers/logsheet_controller.h"
#include "app/modules/logsheet/views/next_turn.h"

namespace qrd {

class HourlyChartHost;
class PlanCardHost;

class ShiftShapeBand : public QWidget {
public:
    static constexpr int kSideBySide = 760;
    ShiftShapeBand(LogsheetController& controller, std::function<void(QWidget*)> planFlow, QWidget* parent = nullptr);
    // "plan": the plan card alone; "row": side by side; "stack": one above the other.
    QString arrangement() const { return arrangement_; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void rebuild(int width);
    void rearrange();
    LogsheetController& c_;
    std::function<void(QWidget*)> planFlow_;
    QWidget* body_ = nullptr;
    QString arrangement_;
    NextTurn again_{this, [this] { rearrange(); }};
};

}  // namespace qrd
