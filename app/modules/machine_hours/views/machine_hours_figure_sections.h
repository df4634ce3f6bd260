#pragma once
// The figure sections over the page controller: the summary or the
// availability section, whichever the controller shows, drawn from its
// cached getters and drawn again when what they read changes. The section
// calls the controller back for the card, the narrowing and the links.
#include <QPointer>
#include <QWidget>

#include "app/modules/machine_hours/controllers/machine_hours_controller.h"
#include "app/modules/machine_hours/views/machine_hours_availability.h"
#include "app/modules/machine_hours/views/machine_hours_summary.h"

namespace qrd {

// What each section draws, read from the controller now.
MhSummaryInputs mhSummaryInputsOf(MachineHoursController& c);
MhAvailabilityInputs mhAvailabilityInputsOf(MachineHoursController& c);
// The extra columns switched on, in the grid's fixed order.
MhExtraColumns mhExtrasOf(const QSet<MoreColumn>& columns);

class MachineHoursFigureSections : public QWidget {
    Q_OBJECT
public:
    explicit MachineHoursFigureSections(MachineHoursController& controller, QWidget* parent = nullptr);
    MachineHoursSummary* summary() const { return summary_; }
    MachineHoursAvailability* availability() const { return availability_; }
    // Draws the section again now (otherwise on the next turn of the event
    // loop after a change).
    void redraw();

private:
    void owe();

    MachineHoursController& c_;
    QPointer<MachineHoursSummary> summary_;
    QPointer<MachineHoursAvailability> availability_;
    bool owed_ = false;
};

}  // namespace qrd
