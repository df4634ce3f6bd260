#pragma once
// A label of the card kit: its text as written (never markup), in a text
// style and colour.
#include <QLabel>

#include "app/theme/app_theme.h"

namespace qrd {

inline QLabel* cardText(const QString& text, const TextStyle& style, const QColor& colour, bool wrap = false) {
    auto* l = new QLabel;
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    l->setWordWrap(wrap);
    AppTheme::styleText(l, style, colour);
    return l;
}

}  // namespace qrd
