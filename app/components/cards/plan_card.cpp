#include "app/components/cards/plan_card.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/components/cards/card_text.h"
#include "app/components/common/notice_row.h"
#include "app/components/common/status_pill.h"
#include "app/components/common/thin_bar.h"
#include "app/core/fmt.h"
#include "app/core/perf.h"
#include "app/theme/app_theme.h"
#include "app/theme/painting.h"

namespace qrd {

size_t qHash(const PlanRow& r, size_t seed) {
    return qHashMulti(seed, r.label, r.kind, r.dayPlan, r.shiftPlan, r.shiftHauled, r.otherShiftHauled,
                      r.stillToHaul.has_value(), r.stillToHaul.value_or(0));
}

namespace plan_card {

QString tagText(const PlanRow& row) {
    return row.dayPlan > 0 ? row.kind : row.kind + QStringLiteral(" · no plan");
}

QString detailText(const PlanRow& row) {
    if (row.dayPlan > 0) {
        QString s = QStringLiteral("this shift ") + Fmt::bcm(row.shiftHauled) + QStringLiteral(" of ") +
                    Fmt::bcm(row.shiftPlan) + QStringLiteral(" · day ") + Fmt::bcm(row.dayPlan);
        if (row.stillToHaul) s += QStringLiteral(" · ") + Fmt::bcm(*row.stillToHaul) + QStringLiteral(" still to haul today");
        return s;
    }
    return QStringLiteral("hauled ") + Fmt::bcm(row.shiftHauled) + QStringLiteral(" this shift · nothing planned");
}

double progressOf(const PlanRow& row) {
    if (row.shiftPlan <= 0) return 0;
    return std::clamp(row.shiftHauled / row.shiftPlan, 0.0, 1.0);
}

bool progressMet(const PlanRow& row) { return row.shiftHauled >= row.shiftPlan; }

}  // namespace plan_card

PlanCard::PlanCard(Options o, QWidget* parent) : QWidget(parent), o_(std::move(o)) {
    setObjectName(QStringLiteral("plan_card"));
    Perf::slow("slow.build.PlanCard", [this] {
        const auto& t = AppThemeContext::of(this);
        const QColor muted = t.scheme.onSurfaceVariant;
        auto* body = new QWidget;
        auto* v = new QVBoxLayout(body);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        auto* title = cardText(o_.title, t.text.caption, muted, false);
        title->setObjectName(QStringLiteral("plan_card.title"));
        QPushButton* b = nullptr;
        if (o_.canPlan) {
            b = new QPushButton(o_.planFiled ? QStringLiteral("Edit") : QStringLiteral("Set plan"));
            b->setProperty("variant", QStringLiteral("text"));
            b->setObjectName(QStringLiteral("plan_card.action"));
            const auto action = o_.planFiled ? o_.onEdit : o_.onSet;
            b->setEnabled(bool(action));
            if (action) connect(b, &QPushButton::clicked, b, [action] { action(); });
        }
        v->addLayout(NoticeRow{.text = title, .action = b, .spacing = -1}.build());
        if (o_.rows.isEmpty()) {
            v->addSpacing(4);
            auto* empty = cardText(kEmpty, t.text.detail, muted, true);
            empty->setObjectName(QStringLiteral("plan_card.empty"));
            v->addWidget(empty);
        }
        const QColor track = t.scheme.surfaceContainerHighest.isValid() ? t.scheme.surfaceContainerHighest
                                                                        : t.scheme.surface;
        for (int i = 0; i < o_.rows.size(); ++i) {
            const PlanRow& row = o_.rows[i];
            v->addSpacing(8);
            auto* line = new QHBoxLayout;
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(6);
            auto* label = cardText(row.label, t.text.compactFigure, t.scheme.onSurface, false);
            label->setObjectName(QStringLiteral("plan_card.label"));
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            line->addWidget(label, 1);
            TagChipOptions tag;
            tag.upperCase = false;
            if (row.dayPlan <= 0) {
                tag.fill = t.colors.warnContainer;
                tag.textColor = t.colors.onWarnContainer;
                tag.dot = t.colors.warn;
            }
            auto* chip = new TagChip(plan_card::tagText(row), tag);
            chip->setObjectName(QStringLiteral("plan_card.tag"));
            line->addWidget(chip);
            v->addLayout(line);
            v->addSpacing(4);
            if (row.dayPlan > 0) {
                auto* bar = new ThinBar({.value = plan_card::progressOf(row),
                                         .fill = plan_card::progressMet(row) ? t.colors.good : t.scheme.primary,
                                         .track = track,
                                         .height = 5,
                                         .radius = 3});
                bar->setObjectName(QStringLiteral("plan_card.bar"));
                v->addWidget(bar);
            }
            v->addSpacing(3);
            auto* detail = cardText(plan_card::detailText(row), t.text.detail, muted, true);
            detail->setObjectName(QStringLiteral("plan_card.detail"));
            v->addWidget(detail);
        }
        v->addSpacing(8);
        auto* caption = cardText(o_.caption, t.text.detail, muted, true);
        caption->setObjectName(QStringLiteral("plan_card.caption"));
        v->addWidget(caption);
        v->addStretch(1);
        onPanelCard(this, body);
        return 0;
    });
}

}  // namespace qrd
