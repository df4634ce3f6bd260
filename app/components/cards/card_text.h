#pragma once
// A label of the card kit: its text as written (never markup), in a text
// style and colour.
#include <QLabel>

#include "app/components/common/plain_label.h"
#include "app/theme/app_theme.h"

namespace qrd {

inline QLabel* cardText(const QString& text, const TextStyle& style, const QColor& colour, bool wrap = false) {
    return plainLabel(text, style, colour, wrap);
}

}  // namespace qrd
