#pragma once
// The theme builder: one builder makes the light and the dark theme from a
// brightness, and applies a theme to the application or to one widget tree
// as a QPalette, a font and the theme's style (app_style.h), which draws
// every component from the tokens at paint time.
//
// No widget holds a style sheet, and the application holds none: a text
// style reaches a widget as its font and palette (styleText), a component's
// look as a property the style reads (setRole, "variant", "card"), and a
// plain fill or border is painted at paint time (setSurface). Colours are
// kept by the token that gave them, so a change of brightness re-themes every
// open widget in place (retheme) with a palette and a repaint.
#include <QPalette>
#include <QString>
#include <QWidget>
#include <optional>

#include "app/theme/app_tokens.h"

namespace qrd::AppTheme {

AppThemeData build(Brightness b);
inline AppThemeData light() { return build(Brightness::light); }
inline AppThemeData dark() { return build(Brightness::dark); }

// The built theme of a brightness, made once and shared (what
// AppThemeContext hands out).
const AppThemeData& shared(Brightness b);

QPalette palette(const AppThemeData& theme);

// Registers the shipped Inter faces (plain and tabular-figure copies) with
// the font database; safe to call more than once. Returns how many faces
// are registered.
int registerFonts();

// Installs a theme for the whole application and makes it the active one.
void applyToApplication(Brightness b);
// Gives one widget tree its own theme (the specimen page, tests).
void applyTo(QWidget* root, Brightness b);

// Gives a label (or any text widget) a text style and colour: the style's
// font and the colour in the palette's text roles. The colour is kept by its
// token and follows a change of theme.
void styleText(QWidget* widget, const TextStyle& style, const QColor& color);
// Only the colour of the text (the palette's text roles), kept by its token.
void setInk(QWidget* widget, const QColor& color);

// A colour by the theme token that gives it: "primary", "faint", or with an
// opacity of its own "onSurface@0.600"; a colour of no token is kept as
// "#aarrggbb". The theme of `place` is searched first, then the other one.
QString colorRef(const QColor& color, const QWidget* place = nullptr);
// The colour a reference stands for in a theme; an unknown name is invalid.
QColor resolveRef(const QString& ref, const AppThemeData& theme);
// A token's colour by name (a ColorScheme or AppColors field).
std::optional<QColor> tokenColor(const AppThemeData& theme, QStringView name);

// A plain fill and border painted behind a widget's own content at paint
// time, in place of a background rule of its own. Invalid colours paint
// nothing; `edges` draws the border on those sides only (a rule line).
struct Surface {
    QColor fill;
    QColor border;
    double radius = 0;
    double borderWidth = 1;
    Qt::Edges edges = Qt::TopEdge | Qt::BottomEdge | Qt::LeftEdge | Qt::RightEdge;
};
void setSurface(QWidget* widget, const Surface& surface);

// Names the look the theme's style gives a widget ("qrdRole", one of the
// rules of style_rules.cpp or a part app_style.cpp draws), and re-polishes
// it when it was already shown.
void setRole(QWidget* widget, const char* role);
// Re-polishes a widget after a property the style reads changed.
void repolish(QWidget* widget);

// Draws every text under root at `scale` times its style's size (a page
// presented on a wall): the fonts of root and of each widget under it that
// has one of its own are scaled once, also those of widgets put in later or
// given a new font later. Painted text follows through scaled() below.
void setTextScale(QWidget* root, double scale);
// The font of a style as drawn at `place`: scaled by the text scale there.
QFont scaled(const QWidget* place, const TextStyle& style);
QFont scaled(const QWidget* place, QFont font);
// The style with its size and line height at the text scale of `place`.
TextStyle scaledStyle(const QWidget* place, TextStyle style);

// Takes the current theme into every widget under root (every widget of the
// application when null): the colours kept by styleText, setInk and
// setSurface are looked up again and everything is repainted.
void retheme(QWidget* root = nullptr);

// The licence text of the shipped font.
QString fontLicence();

}  // namespace qrd::AppTheme
