/*
 * Fills the page's slot table with callbacks that hold no controller of their own: each one is
 * handed the controller when it is called. Some only read facts from it, the others create a new
 * widget on it. The shift shape band, the plan notice and the plan button share one recipe for
 * opening the plan flow.
 */
#include "app/modules/logsheet/views/figure_slots.h"

#include "app/modules/logsheet/views/kpi_row.h"
#include "app/modules/logsheet/views/pickers.h"
#include "app/modules/logsheet/views/plan_flow.h"
#include "app/modules/logsheet/views/plan_notice.h"
#include "app/modules/logsheet/views/rollover_band.h"
#include "app/modules/logsheet/views/shift_shape_band.h"

namespace qrd {

void fillFigureSlots(SheetSlots& s, RolloverPicker picker) {
    s.hourSummary = [](LogsheetController& c, const Instant& hour) { return c.hourSummary(hour); };
    s.breakNoteFor = [](LogsheetController& c, const Instant& hour) -> std::optional<QString> {
        const QString note = c.breakNoteFor(hour);
        // An empty note becomes no value, so a caller need only test whether there is one.
        if (note.isEmpty()) return std::nullopt;
        return note;
    };
    s.hasRollovers = [](LogsheetController& c) { return !c.rolloversOnShift().isEmpty(); };
    s.hasRolloverChoices = [](LogsheetController& c) { return !c.rolloverChoices().isEmpty(); };
    s.planMissing = [](LogsheetController& c) { return c.canPlan() && !c.planFiled(); };
    s.planEditable = [](LogsheetController& c) { return c.planEditable(); };
    // Copied into the slots because this local ends with the function. The inner callback keeps a
    // reference to the controller, which must therefore outlive the widget given it.
    const auto planFlowOf = [](LogsheetController& c) {
        return [&c](QWidget* context) { setPlanFlow(context, c); };
    };
    s.kpiRow = [](LogsheetController& c, bool narrow) -> QWidget* { return new KpiRow(c, narrow); };
    s.shiftShapeBand = [planFlowOf](LogsheetController& c, FormFactor) -> QWidget* {
        return new ShiftShapeBand(c, planFlowOf(c));
    };
    s.planNotice = [planFlowOf](LogsheetController& c) -> QWidget* { return new PlanNotice(c, planFlowOf(c)); };
    s.planButton = [planFlowOf](LogsheetController& c) -> QWidget* { return setTodaysPlanButton(c, planFlowOf(c)); };
    s.rolloverBand = [picker](LogsheetController& c) -> QWidget* { return new RolloverBand(c, picker); };
}

RolloverPicker rolloverMachinePicker() {
    return [](QWidget* context, const RolloverPick& pick) {
        // Designated initialisers must stay in the order in which the fields are declared.
        return logsheet_pickers::pickMachine(context, {.choices = pick.choices,
                                                       .emptyText = pick.emptyText,
                                                       .keyPrefix = pick.keyPrefix,
                                                       .subtitle = pick.subtitle,
                                                       .title = pick.title});
    };
}

}  // namespace qrd
