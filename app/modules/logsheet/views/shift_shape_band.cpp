/*
 * Picks between three layouts of the chart and the plan card from two inputs, whether a chart
 * snapshot exists and how wide the band is. A resize calls rebuild directly, a chart change goes
 * through again_ and rearrange, and rebuild replaces the body only when the layout's name changes.
 */
#include "app/modules/logsheet/views/shift_shape_band.h"

#include <QBoxLayout>
#include <QResizeEvent>

#include "app/modules/logsheet/views/chart_host.h"
#include "app/modules/logsheet/views/plan_card_host.h"

namespace qrd {

ShiftShapeBand::ShiftShapeBand(LogsheetController& controller, std::function<void(QWidget*)> planFlow, QWidget* parent)
    : QWidget(parent), c_(controller), planFlow_(std::move(planFlow)) {
    setObjectName(QStringLiteral("logsheet.shape"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    rebuild(width());
    // Only a snapshot appearing or going changes the arrangement; the hosts
    // follow the figures themselves.
    c_.chart.watch(this, [this](const auto&) { again_.ask(); });
}

void ShiftShapeBand::rearrange() {
    // Equal sides mean the layout already fits: a snapshot with "row" or "stack", or none with
    // "plan".
    if (c_.chart().has_value() == (arrangement_ != QStringLiteral("plan"))) return;
    arrangement_.clear();
    rebuild(width());
}

void ShiftShapeBand::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    rebuild(e->size().width());
}

void ShiftShapeBand::rebuild(int width) {
    const QString want = !c_.chart() ? QStringLiteral("plan")
                         : width >= kSideBySide ? QStringLiteral("row")
                                                : QStringLiteral("stack");
    // Widths on the same side of the limit stop here: 800 to 900 stays "row". 760 is already
    // "row", 759 is "stack".
    if (want == arrangement_ && body_) return;
    arrangement_ = want;
    // Deleting the old body also takes it out of the layout, so there is one body at a time.
    delete body_;
    body_ = new QWidget;
    if (want == QStringLiteral("plan")) {
        auto* v = new QVBoxLayout(body_);
        v->setContentsMargins(0, 0, 0, 0);
        v->addWidget(new PlanCardHost(c_, planFlow_));
    } else if (want == QStringLiteral("row")) {
        auto* h = new QHBoxLayout(body_);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(12);
        h->addWidget(new HourlyChartHost(c_, true, 0), 3);
        h->addWidget(new PlanCardHost(c_, planFlow_), 2);
    } else {
        auto* v = new QVBoxLayout(body_);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        v->addWidget(new HourlyChartHost(c_, false, 10));
        v->addWidget(new PlanCardHost(c_, planFlow_));
    }
    layout()->addWidget(body_);
}

}  // namespace qrd
