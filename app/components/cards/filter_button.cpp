/*
 * Lays an icon, a label, a count badge and an arrow out by hand inside a push button, so the
 * button's own text stays unused. The constructor builds the row once, and the setters then change
 * it in place, each returning early when nothing differs. The badge alone is made and dropped
 * later, by placeBadge, which works by position in the row: anything inserted ahead of the badge
 * must move that position too. Width comes from the row and height from the control metric, so
 * both follow the content and the window.
 */
#include "app/components/cards/filter_button.h"

#include <QEvent>
#include <QHBoxLayout>

#include "app/components/common/form_factor.h"
#include "app/components/common/status_pill.h"
#include "app/components/icons/app_icons.h"
#include "app/components/shell/shell_icons.h"
#include "app/theme/app_theme.h"

namespace qrd {

FilterButton::FilterButton(Options o, QWidget* parent) : QPushButton(parent), o_(std::move(o)) {
    if (!o_.key.isEmpty()) setObjectName(o_.key);
    setCursor(Qt::PointingHandCursor);
    setAutoDefault(true);  // Enter presses it as Space does
    setAccessibleName(o_.label);
    // A shown label needs no tooltip. setLabel and setShowLabel keep the same rule, so the three
    // must change together.
    if (!o_.showLabel) setToolTip(o_.label);
    const auto& s = AppThemeContext::scheme(this);
    const auto& t = AppThemeContext::of(this);
    AppTheme::setRole(this, "filterButton");
    auto* row = new QHBoxLayout(this);
    // 12 inside the 1 px border.
    row->setContentsMargins(13, 0, 13, 0);
    // Every gap is an item of its own: 13 + 16 + 8 + 6 + 18 + 13 makes the 74 of kFixedWidth.
    row->setSpacing(0);
    // Painted at paint time: a change of theme re-colours it.
    auto* icon = new ConIcon(shellIconAsset(o_.icon), 16, s.onSurfaceVariant, this);
    icon->setObjectName(QStringLiteral("filter.icon"));
    // The children let the mouse through, so a press on the icon, words, badge or arrow reaches
    // the button.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    // The label and its gap are always there; a hidden label keeps no room.
    labelGap_ = new QSpacerItem(o_.showLabel ? 8 : 0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    row->addItem(labelGap_);
    text_ = new ElidedLabel(o_.label, this);
    text_->setObjectName(QStringLiteral("filter.label"));
    text_->setTextFormat(Qt::PlainText);
    text_->setAttribute(Qt::WA_TransparentForMouseEvents);
    text_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    AppTheme::styleText(text_, t.text.compactFigure, s.onSurface);
    row->addWidget(text_, 0, Qt::AlignVCenter);
    text_->setVisible(o_.showLabel);
    placeBadge();
    row->addSpacing(6);
    auto* arrow = new ConIcon(shellIconAsset(QStringLiteral("expand")), 18, t.colors.faint, this);
    arrow->setObjectName(QStringLiteral("filter.arrow"));
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(arrow, 0, Qt::AlignVCenter);
    if (o_.onPressed) connect(this, &QPushButton::clicked, this, [this] { o_.onPressed(); });
}

// Brings the badge in line with o_.count, so the count must be stored first. The badge and its gap
// come and go as a pair.
void FilterButton::placeBadge() {
    auto* row = static_cast<QHBoxLayout*>(layout());
    const int at = 3;  // after the icon and the label with its gap
    if (!showsBadge()) {
        if (badge_) {
            delete badge_;
            badge_ = nullptr;
            // Deleting the badge has already taken its own item out of the row, so the gap is what
            // now stands at this index.
            delete row->takeAt(at);  // its gap
        }
        return;
    }
    if (badge_) {
        badge_->setText(QString::number(o_.count));
        return;
    }
    const auto& t = AppThemeContext::of(this);
    badge_ = new QLabel(QString::number(o_.count), this);
    badge_->setObjectName(QStringLiteral("filter.badge"));
    badge_->setAlignment(Qt::AlignCenter);
    badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
    AppTheme::styleText(badge_, t.textTheme.labelSmall, t.scheme.onPrimary);
    AppTheme::setSurface(badge_, {t.scheme.primary, QColor(), 8});
    badge_->setContentsMargins(6, 1, 6, 1);
    row->insertSpacing(at, 8);
    row->insertWidget(at + 1, badge_, 0, Qt::AlignVCenter);
}

void FilterButton::setLabel(const QString& label) {
    if (label == o_.label) return;
    o_.label = label;
    setAccessibleName(label);
    text_->setText(label);
    if (!o_.showLabel) setToolTip(label);
}

void FilterButton::setShowLabel(bool show) {
    if (show == o_.showLabel) return;
    o_.showLabel = show;
    labelGap_->changeSize(show ? 8 : 0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    text_->setVisible(show);
    setToolTip(show ? QString() : o_.label);
    // A spacer changed in size does not tell its layout, so the row would keep its old measure
    // without this.
    layout()->invalidate();
    updateGeometry();
}

void FilterButton::setCount(int count) {
    if (count == o_.count) return;
    o_.count = count;
    placeBadge();
}

QSize FilterButton::sizeHint() const { return {layout()->sizeHint().width(), AppMetrics::control(this)}; }

// Equal to the hint, so a layout does not squeeze the button below its natural width.
QSize FilterButton::minimumSizeHint() const { return sizeHint(); }

bool FilterButton::event(QEvent* event) {
    // The control height follows the window's form factor.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) updateGeometry();
    return QPushButton::event(event);
}

}  // namespace qrd
