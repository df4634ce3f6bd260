#pragma once
// The colours of the push buttons by variant, as the theme's style
// paints them, for what a view draws beside a button's label (its icon) or
// in place of the style (a button with a face of its own).
//
//   new QPushButton(shellIcon("add", 18, AppTheme::buttonContent(t, "outlined")), "Add loading unit");
#include <QColor>
#include <QString>

#include "app/theme/app_tokens.h"

namespace qrd::AppTheme {

// The colour a push button of a variant writes its label in: the filled
// default (an empty variant), "outlined", "text", "tonal" or "danger". An
// icon beside the label is tinted the same, so the two read as one.
QColor buttonContent(const AppThemeData& theme, const QString& variant = {});
// The fill and the label colour of a button that cannot be pressed, of any
// variant that has a fill.
QColor disabledFill(const AppThemeData& theme);
QColor disabledContent(const AppThemeData& theme);

}  // namespace qrd::AppTheme
