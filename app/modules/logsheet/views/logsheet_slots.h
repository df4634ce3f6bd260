#pragma once
// The places of the logsheet page that other parts of the page fill: the
// card of a loading unit, the KPI row and shift shape band, the add-unit
// row, the rollover and support bands, the side panel, the mobile shift bar,
// the stood and plan actions; and the few sheet facts they decide on. Each
// has a stand-in (standIns()) until its own view lands; tests pass their own.
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/core/breakpoints.h"
#include "app/modules/logsheet/controllers/logsheet_controller.h"

namespace qrd {

struct SheetSlots {
    // ---- sheet facts ----
    // The hour's summary (whether it has a shift, its state, and whether a
    // load or a stood row answers it).
    std::function<HourSummary(LogsheetController&, const Instant&)> hourSummary{};
    // The fatigue-break note of the hour, none without one.
    std::function<std::optional<QString>(LogsheetController&, const Instant&)> breakNoteFor{};
    // Rollovers filed on the shift, and machines that could roll over.
    std::function<bool(LogsheetController&)> hasRollovers{};
    std::function<bool(LogsheetController&)> hasRolloverChoices{};
    // The user may file a plan and none is filed.
    std::function<bool(LogsheetController&)> planMissing{};
    // The user may file today's plan.
    std::function<bool(LogsheetController&)> planEditable{};

    // ---- views ----
    std::function<QWidget*(LogsheetController&, const ExcavatorGroup&, FormFactor)> card{};
    // Shows a changed group on a card that `card` made, in place; false: the
    // card must be made anew. None: cards are always made anew.
    std::function<bool(QWidget* card, LogsheetController&, const ExcavatorGroup&, FormFactor)> refreshCard{};
    std::function<QWidget*(LogsheetController&, bool narrow)> kpiRow{};
    std::function<QWidget*(LogsheetController&, FormFactor)> shiftShapeBand{};
    std::function<QWidget*(LogsheetController&, const QList<Machine>&)> newPairRow{};
    std::function<QWidget*(LogsheetController&)> rolloverBand{};
    std::function<QWidget*(LogsheetController&)> supportBand{};
    std::function<QWidget*(LogsheetController&)> planNotice{};
    std::function<QWidget*(LogsheetController&)> panel{};
    std::function<QWidget*(LogsheetController&)> shiftBar{};
    // "Set today's plan" on the not-started face; none: no button.
    std::function<QWidget*(LogsheetController&)> planButton{};
    // ---- actions ----
    std::function<void(QWidget* context, LogsheetController&)> recordStood{};

    // What the page shows until the real views land: plain stand-in cards and
    // bands, figures worked out from the sheet's rows.
    static SheetSlots standIns();
};

}  // namespace qrd
