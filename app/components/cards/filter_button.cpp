#include "app/components/cards/filter_button.h"

#include <QHBoxLayout>

#include "app/components/icons/app_icons.h"
#include "app/components/shell/shell_icons.h"
#include "app/theme/app_theme.h"

namespace qrd {

FilterButton::FilterButton(Options o, QWidget* parent) : QPushButton(parent), o_(std::move(o)) {
    if (!o_.key.isEmpty()) setObjectName(o_.key);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(o_.label);
    const auto& s = AppThemeContext::scheme(this);
    const auto& tt = AppThemeContext::of(this).textTheme;
    AppTheme::setRole(this, "filterButton");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    // Painted at paint time: a change of theme re-colours it.
    auto* icon = new ConIcon(shellIconAsset(o_.icon), 18, s.onSurfaceVariant, this);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(icon);
    text_ = new QLabel(o_.label, this);
    text_->setObjectName(QStringLiteral("filter.label"));
    text_->setAttribute(Qt::WA_TransparentForMouseEvents);
    AppTheme::styleText(text_, tt.labelLarge, s.onSurface);
    row->addWidget(text_);
    if (showsBadge()) {
        badge_ = new QLabel(QString::number(o_.count), this);
        badge_->setObjectName(QStringLiteral("filter.badge"));
        badge_->setAlignment(Qt::AlignCenter);
        badge_->setMinimumWidth(20);
        badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
        AppTheme::styleText(badge_, tt.labelSmall, s.onPrimary);
        AppTheme::setSurface(badge_, {s.primary, QColor(), 10});
        badge_->setContentsMargins(6, 1, 6, 1);
        row->addWidget(badge_);
    }
    if (o_.onPressed) connect(this, &QPushButton::clicked, this, [this] { o_.onPressed(); });
}

QSize FilterButton::sizeHint() const { return layout()->sizeHint().expandedTo(QSize(0, 40)); }

}  // namespace qrd
