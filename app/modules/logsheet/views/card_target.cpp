/*
 * Shows one unit's progress against its plan as a bar, a standing chip and a line of text.
 * CardTargetFacts::of copies the figures from the controller, lineOf turns them into texts and a
 * standing, and the constructor builds the widgets from both. Later, take runs the same two steps
 * and updates the bar and text in place. It returns false when the widget belongs to another unit
 * or the standing has changed, since the chip is made only in the constructor.
 */
#include "app/modules/logsheet/views/card_target.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/components/cards/plan_bar.h"
#include "app/components/common/cached_height_label.h"
#include "app/components/common/status_pill.h"
#include "app/core/fmt.h"
#include "app/modules/logsheet/logsheet_rules.h"
#include "app/modules/logsheet/views/logsheet_notices.h"
#include "app/modules/logsheet/views/plan_card_host.h"
#include "app/modules/logsheet/views/standing_look.h"
#include "app/theme/app_theme.h"

namespace qrd {

using logsheet_views::plainLabel;

CardTargetFacts CardTargetFacts::of(LogsheetController& c, const QString& unitId) {
    CardTargetFacts f;
    // Only the done figure is asked for by unit; the other calls take no unit.
    f.done = c.shiftBcmFor(unitId);
    f.toNow = c.cardPlanToNow();
    f.target = c.cardTarget();
    f.hourly = c.cardHourly();
    f.shiftTarget = c.shiftTarget();
    f.source = c.planSource();
    f.counted = c.excavatorsCounted();
    f.factors = c.monthFactorsRow();
    return f;
}

namespace card_target {

QString basis(const CardTargetFacts& f) {
    if (f.source == PlanSource::filed) {
        if (f.counted > 1) {
            // Without a shift target, the total is rebuilt from the unit's share: a target of 1200
            // with 3 units counted gives 3600, shown as divided by 3.
            const double plan = f.shiftTarget.value_or(f.target.value_or(0) * f.counted);
            return QStringLiteral("plan ") + Fmt::bcm(plan) + QStringLiteral(" ÷ ") + QString::number(f.counted) +
                   QStringLiteral(" loading units");
        }
        return QStringLiteral("the shift's plan");
    }
    const QString hourly = Fmt::bcm(f.hourly.value_or(0)) + QStringLiteral(" BCM/h");
    if (!f.factors) return hourly;
    // The text shows half of what productiveHours returns, so 20 would read as 10 hours.
    return hourly + QStringLiteral(" × ") + Fmt::planHours(plan_card_host::productiveHours(f.factors->factors) / 2) +
           QStringLiteral(" h");
}

std::optional<CardTargetLine> lineOf(const CardTargetFacts& f) {
    // Both values are required, even for a filed plan, whose basis text does not use the hourly
    // rate.
    if (!f.target || !f.hourly) return std::nullopt;
    CardTargetLine l;
    // A plan to now that is missing or 0 gives no standing and no percentage, which also keeps the
    // division below away from zero. With 450 done of 600 due, the share is 75 percent.
    const bool due = f.toNow && *f.toNow > 0;
    l.standing = due ? logsheet_rules::planStandingOf(f.done, f.toNow) : PlanStanding::none;
    l.done = Fmt::bcm(f.done);
    l.rest = QStringLiteral(" of ") + Fmt::bcm(*f.target) + QStringLiteral(" BCM this shift · ") + basis(f);
    if (due) l.rest += QStringLiteral(" · ") + Fmt::percent(f.done / *f.toNow * 100) + QStringLiteral(" of target to now");
    return l;
}

}  // namespace card_target

CardTarget::CardTarget(LogsheetController& c, const QString& unitId, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("logsheet.target.") + unitId);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    const CardTargetFacts facts = CardTargetFacts::of(c, unitId);
    const auto line = card_target::lineOf(facts);
    // Returning here leaves bar_, text_ and standing_ unassigned, and take relies on that to
    // recognise a widget that shows nothing.
    if (!line) {
        hide();
        return;
    }
    const auto& t = AppThemeContext::of(this);
    PlanBar::Options bar;
    bar.actual = facts.done;
    bar.planToNow = facts.toNow;
    bar.plan = facts.target;
    bar_ = new PlanBar(bar);
    // The layout is already installed on this widget, so adding the bar also makes this its parent
    // and owner.
    v->addWidget(bar_);
    standing_ = line->standing;
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    const StandingLook look = standingLook(this, line->standing);
    if (line->standing != PlanStanding::none) {
        TagChipOptions o;
        o.fill = look.fill;
        o.textColor = look.text;
        o.upperCase = false;
        auto* chip = new TagChip(look.label, o);
        chip->setObjectName(QStringLiteral("logsheet.standing.") + unitId);
        row->addWidget(chip, 0, Qt::AlignTop);
    }
    auto* text = new CachedHeightLabel;
    text->setTextFormat(Qt::RichText);
    text->setWordWrap(true);
    // Caps the label at two lines plus 2 pixels of slack; a line height of 20 gives 42.
    text->setMaximumHeight(int(2 * t.textTheme.bodySmall.lineHeight) + 2);
    AppTheme::styleText(text, t.textTheme.bodySmall, t.scheme.onSurfaceVariant);
    text->setObjectName(QStringLiteral("logsheet.target.text.") + unitId);
    // text_ must be set before showText, which writes through it.
    text_ = text;
    showText(*line);
    row->addWidget(text, 1);
    v->addLayout(row);
}

void CardTarget::showText(const CardTargetLine& line) {
    const auto& t = AppThemeContext::of(this);
    const QColor doneColour =
        line.standing == PlanStanding::none ? t.scheme.onSurface : standingLook(this, line.standing).accent;
    // The figures are the program's own; nothing of a record is shown here.
    text_->setText(QStringLiteral("<span style=\"font-weight:600; color:%1\">%2</span><span style=\"color:%3\">%4</span>")
                       .arg(doneColour.name(), line.done.toHtmlEscaped(), t.scheme.onSurfaceVariant.name(),
                            line.rest.toHtmlEscaped()));
}

bool CardTarget::take(LogsheetController& c, const QString& unitId) {
    // The object name set in the constructor doubles as the record of which unit this widget
    // shows, so both places must build it alike.
    if (objectName() != QStringLiteral("logsheet.target.") + unitId) return false;
    const CardTargetFacts facts = CardTargetFacts::of(c, unitId);
    const auto line = card_target::lineOf(facts);
    // Empty means no line at all, whereas PlanStanding::none means a line without a chip; going
    // from one to the other also makes take return false.
    const std::optional<PlanStanding> standing = line ? std::optional<PlanStanding>(line->standing) : std::nullopt;
    if (standing != standing_) return false;
    // Both sides are empty here, so the bar and text were never built and must not be touched
    // below.
    if (!line) return true;  // still nothing to show
    bar_->setFigures(facts.done, facts.toNow, facts.target);
    showText(*line);
    return true;
}

}  // namespace qrd
