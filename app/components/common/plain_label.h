#pragma once
// A label that shows its text as written, never as markup (record texts such
// as fleet numbers, names and sentences quoting them), in a text style and a
// colour. The style goes in as the label's own style-sheet rule, so the
// application's sheet cannot draw it at the body size instead.
#include <QColor>
#include <QLabel>
#include <QString>
#include <QWidget>

#include "app/theme/app_tokens.h"

namespace qrd {

QLabel* plainLabel(const QString& text, const TextStyle& style, const QColor& color, bool wrap = true,
                   QWidget* parent = nullptr);

}  // namespace qrd
