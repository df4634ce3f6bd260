/*
 * Stacks a label line over a field and keeps the colours of that line in step with the theme. The
 * constructor builds the layout and styles it once; changeEvent styles it again when the parent or
 * palette changes.
 */
#include "app/components/forms/form_row.h"

#include <QEvent>

#include "app/components/common/layout_builders.h"
#include "app/theme/app_theme.h"
#include "app/theme/painting.h"

namespace qrd {

FormRow::FormRow(const QString& label, QWidget* child, std::optional<QString> hint, QWidget* parent)
    : QWidget(parent), label_(new ElidedLabel(labelText(label))), child_(child) {
    label_->setObjectName(QStringLiteral("form_row.label"));
    label_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    if (hint) {
        hint_ = new ElidedLabel(*hint);
        hint_->setObjectName(QStringLiteral("form_row.hint"));
        hint_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    auto* line = Row{Flex{label_, 0}}.spacing(6).build();
    // The hint alone has a stretch factor, so it takes the width the label leaves.
    if (hint_) line->addWidget(hint_, 1);
    line->addStretch(0);
    auto* column = Column{line, Spacing{6}, child_}.build();
    setLayout(column);
    // Maximum makes the size hint the tallest the row may get, so spare height goes elsewhere.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    restyle();
}

void FormRow::restyle() {
    const AppThemeData& t = AppThemeContext::of(this);
    AppTheme::styleText(label_, t.text.fieldLabel, t.scheme.onSurfaceVariant);
    if (hint_) {
        TextStyle s = t.text.detail;
        s.size = 10;
        AppTheme::styleText(hint_, s, Paint::withOpacity(t.scheme.onSurfaceVariant, 0.65));
    }
}

void FormRow::changeEvent(QEvent* event) {
    // A new parent can bring another theme, since the theme is looked up from this widget.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) restyle();
    QWidget::changeEvent(event);
}

}  // namespace qrd
