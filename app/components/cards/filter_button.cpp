#include "app/components/cards/filter_button.h"

#include <QHBoxLayout>

#include "app/components/shell/shell_icons.h"
#include "app/theme/app_theme.h"

namespace qrd {

FilterButton::FilterButton(Options o, QWidget* parent) : QPushButton(parent), o_(std::move(o)) {
    if (!o_.key.isEmpty()) setObjectName(o_.key);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(o_.label);
    const auto& s = AppThemeContext::scheme(this);
    const auto& tt = AppThemeContext::of(this).textTheme;
    setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 10px; }"
                                 "QPushButton:focus { border-color: %3; }")
                      .arg(s.surfaceContainerLow.name(), s.outlineVariant.name(), s.primary.name()));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    auto* icon = new QLabel(this);
    icon->setPixmap(shellIcon(o_.icon, 18, s.onSurfaceVariant).pixmap(18, 18));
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
        badge_->setFont(tt.labelSmall.font());
        badge_->setStyleSheet(AppTheme::textRule(tt.labelSmall, s.onPrimary) +
                              QStringLiteral(" background: %1; border-radius: 10px; padding: 1px 6px;").arg(s.primary.name()));
        row->addWidget(badge_);
    }
    if (o_.onPressed) connect(this, &QPushButton::clicked, this, [this] { o_.onPressed(); });
}

QSize FilterButton::sizeHint() const { return layout()->sizeHint().expandedTo(QSize(0, 40)); }

}  // namespace qrd
