#pragma once
// The target line under a loading unit's card header: what the unit hauled
// this shift against its share of the plan, a plan bar, the standing, and
// what the share is based on. Shown only while the sheet has both a shift
// and an hourly target per card. The texts are a free function.
#include <QString>
#include <QWidget>
#include <optional>

#include "app/core/factors_lookup.h"
#include "app/modules/logsheet/controllers/logsheet_controller.h"

class QLabel;

namespace qrd {

struct CardTargetFacts {
    double done = 0;                      // the unit's BCM this shift
    std::optional<double> toNow{};        // its target by now
    std::optional<double> target{};       // its shift target
    std::optional<double> hourly{};       // its hourly target
    std::optional<double> shiftTarget{};  // the shift's whole target
    PlanSource source = PlanSource::none;
    int counted = 0;                      // loading units counted
    std::optional<MonthFactors> factors{};

    static CardTargetFacts of(LogsheetController& c, const QString& unitId);
};

struct CardTargetLine {
    PlanStanding standing = PlanStanding::none;
    QString done{};  // the unit's BCM, drawn semi-bold in the standing's colour
    QString rest{};  // " of <target> BCM this shift · <basis>" and the share of the target to now
    bool operator==(const CardTargetLine&) const = default;
};

namespace card_target {
QString basis(const CardTargetFacts& f);
// None without a shift target and an hourly target.
std::optional<CardTargetLine> lineOf(const CardTargetFacts& f);
}  // namespace card_target

class PlanBar;

class CardTarget : public QWidget {
public:
    CardTarget(LogsheetController& controller, const QString& unitId, QWidget* parent = nullptr);
    // Takes the unit's figures now in place while the line keeps its look (shown
    // or not, its standing); false when it must be made again.
    bool take(LogsheetController& controller, const QString& unitId);

private:
    void showText(const CardTargetLine& line);

    std::optional<PlanStanding> standing_;  // none: the line is not shown
    PlanBar* bar_ = nullptr;
    QLabel* text_ = nullptr;
};

}  // namespace qrd
