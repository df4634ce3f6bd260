/*
 * Builds the notice shown when a day has no plan: a text on what the shift is measured against
 * instead, and a button that starts the plan flow. The PlanNotice constructor reads the day, the
 * capacity and the lock reason from the controller, passes them to plan_notice::text and sets the
 * button beneath. The text and the button's state are taken once, at construction; nothing here
 * follows later changes in the controller.
 */
#include "app/modules/logsheet/views/plan_notice.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/components/common/notice_row.h"
#include "app/components/icons/app_icons.h"
#include "app/components/shell/shell_icons.h"
#include "app/core/fmt.h"
#include "app/modules/logsheet/views/logsheet_notices.h"
#include "app/modules/logsheet/views/plan_card_host.h"
#include "app/theme/app_theme.h"

namespace qrd {

using logsheet_views::plainLabel;

namespace plan_notice {

QString text(const QDate& day, std::optional<double> capacity, const std::optional<QString>& locked) {
    QString s = QStringLiteral("No plan filed for ") + plan_card_host::dayLabel(day) + QStringLiteral(". ");
    // A capacity of 0 still counts as one, since the test is whether the optional holds a value.
    s += capacity ? QStringLiteral("Capacity ") + Fmt::bcm(*capacity) + QStringLiteral(" stands in for this shift.")
                  : QStringLiteral("Nothing to measure the shift against.");
    if (locked) s += u' ' + *locked;
    return s;
}

}  // namespace plan_notice

QWidget* setTodaysPlanButton(LogsheetController& c, std::function<void(QWidget*)> planFlow) {
    auto* b = new QPushButton(QStringLiteral("Set today's plan"));
    b->setProperty("variant", QStringLiteral("outlined"));
    b->setObjectName(QStringLiteral("logsheet.plan.set"));
    // Needs both an editable plan and a flow to run. With an empty flow and no lock reason the
    // button is disabled without a tooltip.
    b->setEnabled(c.planEditable() && bool(planFlow));
    if (!b->isEnabled()) {
        if (const auto why = c.planLockedReason()) b->setToolTip(*why);
    }
    // The button is the connection's context and is also handed to the flow as the widget to work
    // from.
    QObject::connect(b, &QPushButton::clicked, b, [b, planFlow] {
        if (planFlow) planFlow(b);
    });
    return b;
}

PlanNotice::PlanNotice(LogsheetController& c, std::function<void(QWidget*)> planFlow, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("logsheet.plan.notice"));
    const auto& t = AppThemeContext::of(this);
    const QColor muted = t.scheme.onSurfaceVariant;
    auto* icon = new ConIcon(shellIconAsset(QStringLiteral("flag")), 18, muted);
    auto* column = new QWidget;
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    auto* text = plainLabel(plan_notice::text(plan_card_host::productionDay(c), c.capacityThisShift(), c.planLockedReason()),
                            t.textTheme.bodyMedium, muted, true);
    text->setObjectName(QStringLiteral("logsheet.plan.notice.text"));
    col->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(setTodaysPlanButton(c, std::move(planFlow)));
    buttons->addStretch(1);
    col->addLayout(buttons);
    auto* body = new QWidget;
    body->setLayout(NoticeRow{.icon = icon, .text = column, .spacing = 10, .iconAtTop = true}.build());
    PanelCardOptions o;
    o.inset = 14;
    onPanelCard(this, body, o);
}

}  // namespace qrd
