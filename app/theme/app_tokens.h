#pragma once
// The design tokens: the colour scheme of each brightness, the program's own
// colours (AppColors) and text styles (AppTextStyles), the toolkit text roles
// and the component metrics. Screens take every colour and text style from
// here, through AppThemeContext, and never name a value of their own.
#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>
#include <array>
#include <optional>

#include "app/core/reactive/observable.h"

namespace qrd {

enum class Brightness { light, dark };

// A field of a token set by name, for tables, tests and the specimen page.
template <class Set, class Value>
struct TokenField {
    const char* name;
    Value Set::*member;
};

// The colour roles of one brightness.
struct ColorScheme {
    Brightness brightness;
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor surface, onSurface;
    QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh,
        surfaceContainerHighest;
    QColor onSurfaceVariant, outline, outlineVariant, scrim, inverseSurface, onInverseSurface;

    static const ColorScheme& of(Brightness b);
    static const std::array<TokenField<ColorScheme, QColor>, 29>& fields();
};

// The program's 22 colours beside the scheme.
struct AppColors {
    QColor good, onGood, goodContainer, onGoodContainer;
    QColor warn, onWarn, warnContainer, onWarnContainer;
    QColor brand, onBrand, bad, onBad;
    QColor hairline, rule, sunken, infoContainer, info;
    QColor ink, danger, positive, text, faint;

    static const AppColors& light();
    static const AppColors& dark();
    static const AppColors& of(Brightness b);
    static const std::array<TokenField<AppColors, QColor>, 22>& fields();

    // The blend used while one theme turns into the other; without another
    // set the receiver itself comes back.
    AppColors lerp(const AppColors* other, double t) const;
    bool operator==(const AppColors& o) const;
};

// One text style: Inter at a weight, a size and a line height, all in
// logical pixels. A figure style (tabular) draws its digits at one width, so
// figures line up in columns.
struct TextStyle {
    int weight = 400;
    double size = 13;
    double lineHeight = 20;
    double letterSpacing = 0;
    bool tabular = false;
    std::optional<QColor> color;
    bool italic = false;
    bool lineThrough = false;

    // The family the style draws with: "Inter", or its tabular-figure copy.
    QString family() const;
    QFont font() const;
    // Line height over size, the leading spread evenly above and below.
    double heightFactor() const { return lineHeight / size; }
    TextStyle withColor(const QColor& c) const;

    static TextStyle lerp(const TextStyle& a, const TextStyle& b, double t);
    bool operator==(const TextStyle& o) const = default;
};

// The family names the theme registers.
inline const QString kInterFamily = QStringLiteral("Inter");
inline const QString kInterTabularFamily = QStringLiteral("Inter Tabular");

// The program's 24 text styles.
struct AppTextStyles {
    TextStyle sectionLabel, cellFigure, totalFigure, code, reading, variance, entryFigure, heroFigure;
    TextStyle unit, kpiFigure, caption, chip, materialChip, pill, compactFigure, bodyFigure;
    TextStyle stamp, detail, tag, bodyStrong, fieldLabel, overline, tinyFigure, factValue;

    // The light set is one shared instance; the dark set differs from it in
    // heroFigure, kpiFigure and entryFigure, which get a light colour.
    static const AppTextStyles& forBrightness(Brightness b);
    static const std::array<TokenField<AppTextStyles, TextStyle>, 24>& fields();

    // A copy in which change(set) replaced some styles; the others are kept.
    template <class F>
    AppTextStyles copyWith(F&& change) const {
        AppTextStyles copy = *this;
        change(copy);
        return copy;
    }
    AppTextStyles lerp(const AppTextStyles* other, double t) const;
    bool operator==(const AppTextStyles& o) const = default;
};

// The toolkit's 15 text roles.
struct TextTheme {
    TextStyle displayLarge, displayMedium, displaySmall, headlineLarge, headlineMedium, headlineSmall;
    TextStyle titleLarge, titleMedium, titleSmall, bodyLarge, bodyMedium, bodySmall;
    TextStyle labelLarge, labelMedium, labelSmall;

    static TextTheme of(Brightness b);
    static const std::array<TokenField<TextTheme, TextStyle>, 15>& fields();
};

// Sizes of the component themes, in logical pixels.
struct ComponentMetrics {
    double cardRadius = 16;
    double dialogRadius = 16;
    QSize filledButtonMin{64, 44};
    QSize outlinedButtonMin{64, 40};
    double buttonRadius = 12;
    double inputRadius = 12;
    int inputPaddingH = 14;
    int inputPaddingV = 13;
    double inputBorder = 1;
    double inputFocusedBorder = 1.4;
    double popupRadius = 14;
    double popupElevation = 6;
    double snackRadius = 14;
    double tooltipRadius = 8;
    double chipRadius = 6;
    double checkboxRadius = 4;
    int scrollBarThickness = 6;
    double scrollThumbRadius = 8;
    int listTileMinVerticalPadding = 10;
    int navIconSize = 22;
};

// A complete theme: what AppTheme builds for one brightness.
struct AppThemeData {
    Brightness brightness;
    ColorScheme scheme;
    AppColors colors;
    AppTextStyles text;
    TextTheme textTheme;
    ComponentMetrics metrics;
    QColor hover, focus, highlight, splash, selection;  // translucent onSurface
};

// The theme in effect at a place of the screen: the nearest widget up the
// parent chain that was given a theme (AppTheme::applyTo), else the
// application's active theme.
namespace AppThemeContext {

const AppThemeData& of(const QWidget* place);
const AppColors& appColors(const QWidget* place);
const AppTextStyles& appText(const QWidget* place);
const ColorScheme& scheme(const QWidget* place);
// The text scale at `place`: 1, or what AppTheme::setTextScale gave the
// widget or one of its parents.
double textScale(const QWidget* place);
// Gives `place` a text scale of its own (1 takes it back): what
// textScale reads, without scaling any font (AppTheme::setTextScale does
// both). Kept as the widget's "qrdTextScale" property too.
void setScaleAt(QWidget* place, double scale);

// The application's active brightness; the theme service sets it through
// AppTheme::applyToApplication, views may watch it.
Observable<Brightness>& active();

}  // namespace AppThemeContext
}  // namespace qrd
