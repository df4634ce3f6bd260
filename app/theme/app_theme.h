#pragma once
// The theme builder: one builder makes the light and the dark theme from a
// brightness, and applies a theme to the application or to one widget tree
// as a QPalette and one style sheet built from the tokens.
#include <QPalette>
#include <QString>
#include <QWidget>

#include "app/theme/app_tokens.h"

namespace qrd::AppTheme {

AppThemeData build(Brightness b);
inline AppThemeData light() { return build(Brightness::light); }
inline AppThemeData dark() { return build(Brightness::dark); }

// The built theme of a brightness, made once and shared (what
// AppThemeContext hands out).
const AppThemeData& shared(Brightness b);

QPalette palette(const AppThemeData& theme);
QString styleSheet(const AppThemeData& theme);

// Registers the shipped Inter faces (plain and tabular-figure copies) with
// the font database; safe to call more than once. Returns how many faces
// are registered.
int registerFonts();

// Installs a theme for the whole application and makes it the active one.
void applyToApplication(Brightness b);
// Gives one widget tree its own theme (the specimen page, tests).
void applyTo(QWidget* root, Brightness b);

// Gives a label (or any text widget) a text style and colour. A style sheet
// rule is used, so the application's sheet does not override it.
void styleText(QWidget* widget, const TextStyle& style, const QColor& color);
QString textRule(const TextStyle& style, const QColor& color);

// The licence text of the shipped font.
QString fontLicence();

}  // namespace qrd::AppTheme
