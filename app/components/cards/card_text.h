#pragma once
// A label of the card kit: its text as written (never markup), in a text
// style and colour.
#include <QLabel>
#include <QVariant>
#include <algorithm>

#include "app/components/common/plain_label.h"
#include "app/theme/app_theme.h"

namespace qrd {

// Sets a label's text and holds the label at its size (never below the
// height it was given): a new text of the same size, as tabular figures
// mostly are, repaints the label without laying its row out again.
inline void holdText(QLabel* label, const QString& text) {
    if (label->text() == text && label->minimumSize() == label->maximumSize()) return;
    QVariant least = label->property("qrdLeastHeight");
    if (!least.isValid()) {
        least = label->minimumHeight();
        label->setProperty("qrdLeastHeight", least);
    }
    label->setText(text);
    QSize hint = label->sizeHint();
    hint.setHeight(std::max(hint.height(), least.toInt()));
    if (label->minimumSize() != hint || label->maximumSize() != hint) label->setFixedSize(hint);
}

inline QLabel* cardText(const QString& text, const TextStyle& style, const QColor& colour, bool wrap = false) {
    return plainLabel(text, style, colour, wrap);
}

}  // namespace qrd
