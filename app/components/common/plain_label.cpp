/*
 * Builds a label fixed to plain text and styled by AppTheme::styleText.
 */
#include "app/components/common/plain_label.h"

#include "app/components/common/cached_height_label.h"
#include "app/theme/app_theme.h"

namespace qrd {

QLabel* plainLabel(const QString& text, const TextStyle& style, const QColor& color, bool wrap, QWidget* parent) {
    auto* label = new CachedHeightLabel(parent);
    // The default format guesses, and would render text that looks like markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(wrap);
    AppTheme::styleText(label, style, color);
    return label;
}

}  // namespace qrd
