#pragma once
// The look of a plan standing: its fill, text and accent colours and its
// label, for the KPI row, the cards' target lines and total cells.
#include <QColor>
#include <QString>
#include <QWidget>

#include "app/modules/logsheet/logsheet_rules.h"

namespace qrd {

struct StandingLook {
    QColor fill, text, accent;
    QString label;
    bool operator==(const StandingLook&) const = default;
};

StandingLook standingLook(const QWidget* place, PlanStanding standing);

}  // namespace qrd
