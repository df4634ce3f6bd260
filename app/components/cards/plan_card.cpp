/*
 * Builds a card with a title, an optional plan button, one row for each stream and a caption, and
 * later refreshes the rows and caption without rebuilding the rest. setRows hands new figures to
 * the existing rows by position when their number is unchanged, and otherwise lets buildRows
 * replace the whole body. Each row keeps its last PlanRow, compares the new one with it and redoes
 * only the parts that depend on the change. The plan_card functions turn a PlanRow into texts and
 * progress, with a day plan above 0 as the condition for the bar and the untinted tag.
 */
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

// Mixes in the fields that operator== compares, so equal rows hash alike. has_value goes in
// separately because an unset stillToHaul and one of 0 are unequal rows that value_or(0) alone
// would not tell apart.
size_t qHash(const PlanRow& r, size_t seed) {
    return qHashMulti(seed, r.label, r.kind, r.dayPlan, r.shiftPlan, r.shiftHauled, r.otherShiftHauled,
                      r.stillToHaul.has_value(), r.stillToHaul.value_or(0));
}

namespace plan_card {

// A kind of "coal" reads "coal" with a day plan and "coal · no plan" at 0.
QString tagText(const PlanRow& row) {
    return row.dayPlan > 0 ? row.kind : row.kind + QStringLiteral(" · no plan");
}

QString detailText(const PlanRow& row) {
    if (row.dayPlan > 0) {
        QString s = QStringLiteral("this shift ") + Fmt::bcm(row.shiftHauled) + QStringLiteral(" of ") +
                    Fmt::bcm(row.shiftPlan) + QStringLiteral(" · day ") + Fmt::bcm(row.dayPlan);
        // An unset amount leaves this part out, whereas a set 0 is still written. Without a day
        // plan the amount is not looked at.
        if (row.stillToHaul) s += QStringLiteral(" · ") + Fmt::bcm(*row.stillToHaul) + QStringLiteral(" still to haul today");
        return s;
    }
    return QStringLiteral("hauled ") + Fmt::bcm(row.shiftHauled) + QStringLiteral(" this shift · nothing planned");
}

double progressOf(const PlanRow& row) {
    // Keeps the division from meeting a plan of 0. Otherwise 30 hauled of 40 gives 0.75, and 50 of
    // 40 is held at 1.
    if (row.shiftPlan <= 0) return 0;
    return std::clamp(row.shiftHauled / row.shiftPlan, 0.0, 1.0);
}

bool progressMet(const PlanRow& row) { return row.shiftHauled >= row.shiftPlan; }

}  // namespace plan_card

namespace {
// An invalid colour means the scheme does not set this one, so the plain surface takes its place.
QColor barTrack(const AppThemeData& t) {
    return t.scheme.surfaceContainerHighest.isValid() ? t.scheme.surfaceContainerHighest : t.scheme.surface;
}
}  // namespace

PlanCardRow::PlanCardRow(const PlanRow& row, QWidget* parent) : QWidget(parent), row_(row) {
    setObjectName(QStringLiteral("plan_card.row"));
    const auto& t = AppThemeContext::of(this);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 8, 0, 0);
    v->setSpacing(0);
    line_ = new QHBoxLayout;
    line_->setContentsMargins(0, 0, 0, 0);
    line_->setSpacing(6);
    label_ = cardText(row.label, t.text.compactFigure, t.scheme.onSurface, false);
    label_->setObjectName(QStringLiteral("plan_card.label"));
    // Ignoring the label's own width lets a long name give way to the tag instead of widening the
    // card.
    label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line_->addWidget(label_, 1);
    v->addLayout(line_);
    v->addSpacing(4);
    barSlot_ = new QVBoxLayout;
    barSlot_->setContentsMargins(0, 0, 0, 0);
    v->addLayout(barSlot_);
    v->addSpacing(3);
    detail_ = cardText(plan_card::detailText(row), t.text.detail, t.scheme.onSurfaceVariant, true);
    detail_->setObjectName(QStringLiteral("plan_card.detail"));
    v->addWidget(detail_);
    // These come last since they need line_ and barSlot_ in place; the tag lands to the right of
    // the label because it is added after it.
    placeTag();
    placeBar();
}

void PlanCardRow::take(const PlanRow& row) {
    if (row == row_) return;
    // Must be worked out before row_ is overwritten. A day plan going from 0 to 500 changes the
    // text and so renews the tag with its tint; going from 500 to 600 leaves the tag alone.
    const bool newTag = plan_card::tagText(row) != plan_card::tagText(row_);
    row_ = row;
    if (label_->text() != row.label) label_->setText(row.label);
    detail_->setText(plan_card::detailText(row));
    if (newTag) placeTag();
    placeBar();
}

// The tag, not upper-cased: the kind, tinted as a warning without a day plan.
void PlanCardRow::placeTag() {
    const auto& t = AppThemeContext::of(this);
    // On the first call this is null and nothing happens. Later the deleted widget also leaves the
    // layout, so the new tag is again added straight after the label.
    delete tag_;
    TagChipOptions tag;
    tag.upperCase = false;
    if (row_.dayPlan <= 0) {
        tag.fill = t.colors.warnContainer;
        tag.textColor = t.colors.onWarnContainer;
        tag.dot = t.colors.warn;
    }
    tag_ = new TagChip(plan_card::tagText(row_), tag, this);
    tag_->setObjectName(QStringLiteral("plan_card.tag"));
    line_->addWidget(tag_);
}

// The bar shows only with a day plan.
void PlanCardRow::placeBar() {
    const auto& t = AppThemeContext::of(this);
    if (row_.dayPlan <= 0) {
        delete bar_;
        // Cleared so that a day plan coming back makes a new bar instead of updating a deleted
        // one.
        bar_ = nullptr;
        return;
    }
    const QColor fill = plan_card::progressMet(row_) ? t.colors.good : t.scheme.primary;
    // An existing bar is kept and only takes the new colour and value. barSlot_ holds its place
    // between the label line and the detail line while there is none.
    if (bar_) {
        bar_->setFill(fill);
        bar_->setValue(plan_card::progressOf(row_));
        return;
    }
    bar_ = new ThinBar({.value = plan_card::progressOf(row_), .fill = fill, .track = barTrack(t), .height = 5, .radius = 3},
                       this);
    bar_->setObjectName(QStringLiteral("plan_card.bar"));
    barSlot_->addWidget(bar_);
}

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
            // The callback is chosen once, when the card is built, and the connection holds its
            // own copy. If the caller gave none for this state, the button still shows but is
            // disabled.
            const auto action = o_.planFiled ? o_.onEdit : o_.onSet;
            b->setEnabled(bool(action));
            if (action) connect(b, &QPushButton::clicked, b, [action] { action(); });
        }
        v->addLayout(NoticeRow{.text = title, .action = b, .spacing = -1}.build());
        // Keeps the rows' place between title and caption, so that buildRows can swap the body
        // later. It must exist before the first buildRows call.
        rowsSlot_ = new QVBoxLayout;
        rowsSlot_->setContentsMargins(0, 0, 0, 0);
        v->addLayout(rowsSlot_);
        buildRows();
        v->addSpacing(8);
        caption_ = cardText(o_.caption, t.text.detail, muted, true);
        caption_->setObjectName(QStringLiteral("plan_card.caption"));
        v->addWidget(caption_);
        v->addStretch(1);
        onPanelCard(this, body);
        return 0;
    });
}

void PlanCard::buildRows() {
    const auto& t = AppThemeContext::of(this);
    // Deletes the old rows too, as they are children of this body. rows_ has to be cleared with
    // it, and pointers a caller got from rows() earlier are no longer valid.
    delete rowsBody_;
    rows_.clear();
    // Made under the card, so that the rows are built in the card's theme.
    rowsBody_ = new QWidget(this);
    auto* v = new QVBoxLayout(rowsBody_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    if (o_.rows.isEmpty()) {
        v->addSpacing(4);
        auto* empty = cardText(kEmpty, t.text.detail, t.scheme.onSurfaceVariant, true);
        empty->setObjectName(QStringLiteral("plan_card.empty"));
        v->addWidget(empty);
    }
    for (const PlanRow& row : o_.rows) {
        auto* r = new PlanCardRow(row, rowsBody_);
        // rows_ keeps the order of o_.rows; setRows relies on both having the same index for a
        // stream.
        rows_.append(r);
        v->addWidget(r);
    }
    rowsSlot_->addWidget(rowsBody_);
}

// Rows are matched by position and not by label, so a reordered list of the same length rewrites
// the labels in place.
void PlanCard::setRows(const QList<PlanRow>& rows) {
    if (rows == o_.rows) return;
    const bool sameShape = rows.size() == o_.rows.size();
    // Stored after the sizes are compared and before buildRows, which reads its rows from o_.
    o_.rows = rows;
    if (!sameShape) return buildRows();
    for (int i = 0; i < rows.size(); ++i) rows_[i]->take(rows[i]);
}

void PlanCard::setCaption(const QString& caption) {
    o_.caption = caption;
    if (caption_->text() != caption) caption_->setText(caption);
}

}  // namespace qrd
