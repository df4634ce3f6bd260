#pragma once
// The reports destination's page of the two machine-hours reports
// ("Availability & Utilisation" and "Meter Record"): the machine-hours page
// under a header of its own, narrowed to the report's sections. It makes and
// registers the machine-hours controller when none is registered (that
// controller outlives it) and empties the controller's hosted sections when
// it closes, so the machine-hours destination shows the daily report again:
// only while they still hold the sections this page set, since a page that
// replaced it (built before this one ends) sets its own.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/core/machine_hours_link.h"

class QToolButton;

namespace qrd {

class ElidedLabel;
class MachineHoursController;
class MachineHoursView;
class Registry;
class RouteOpening;

class MachineHoursReportView : public QWidget {
    Q_OBJECT
public:
    MachineHoursReportView(QList<MachineHoursSection> sections, QString title, std::function<void()> onBack,
                           QWidget* parent = nullptr, Registry* registry = nullptr,
                           std::shared_ptr<RouteOpening> routes = {});
    ~MachineHoursReportView() override;

    MachineHoursController& controller() const;
    MachineHoursView* page() const { return page_; }
    QToolButton* back() const { return back_; }
    ElidedLabel* title() const { return title_; }

private:
    Registry& registry_;
    QList<MachineHoursSection> sections_;
    quint64 serial_;  // which page of the run set the controller's sections
    ElidedLabel* title_ = nullptr;
    MachineHoursView* page_ = nullptr;
    QToolButton* back_ = nullptr;
};

}  // namespace qrd
