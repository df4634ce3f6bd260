/*
 * Gives components their colours and text styles through AppThemeContext, which picks between two
 * constant palettes and two constant sets of type. The choice of palette rests on one property of
 * the application object, read again at each call. The tables are built on first use and handed
 * out by reference, so a lookup copies nothing and the reference may be kept. A kept reference
 * stays with its palette, though, and a component has to ask again to see a change of mode.
 */
#pragma once
// Stand-in for the theme tokens until the theme lands on this branch: the
// components read their colours and text styles only through this header, so
// the swap to the real tokens is one include.
#include <QApplication>
#include <QColor>
#include <QFont>
#include <QWidget>

namespace qrd::tokens_standin {

// Filled by position in schemeFor, so the order of the fields is part of the contract: moving or
// inserting one shifts each later colour in both palettes without a compile error.
struct ColorScheme {
    bool dark = false;
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor error, errorContainer;
    QColor surface, onSurface, surfaceContainerLowest, surfaceContainerLow, surfaceContainer,
        surfaceContainerHigh, surfaceContainerHighest, onSurfaceVariant, outline, outlineVariant,
        inverseSurface, onInverseSurface;
};

// Also filled by position, in colorsFor. A new field belongs at the same place in both lists.
struct AppColors {
    QColor good, onGood, goodContainer, onGoodContainer, warn, onWarn, warnContainer,
        onWarnContainer, brand, onBrand, bad, onBad, hairline, rule, sunken, infoContainer, info,
        ink, danger, positive, text, faint;
};

// lineHeight travels beside the font because QFont has no line height of its own; code that lays
// out text has to apply it.
struct TextStyle {
    QFont font;
    qreal lineHeight = 0;  // logical px
    QColor color;          // invalid: no colour of its own
};

struct AppTextStyles {
    TextStyle sectionLabel, cellFigure, tag, caption, detail, factValue, variance, bodyStrong;
};

struct TextTheme {
    TextStyle titleMedium, titleSmall, titleLarge, bodyMedium, bodySmall, labelSmall;
};

// Sizes are given in pixels at 96 dpi. The spacing is absolute, added between letters in pixels,
// not a percentage of the font's own.
inline TextStyle makeStyle(int weight, qreal size, qreal line, qreal spacing, QColor color = {}) {
    QFont f(QStringLiteral("Inter"));
    f.setPixelSize(qRound(size));
    // Three quarters turns pixels into points at 96 dpi and keeps fractions: 12.5 becomes 9.375
    // points. A font holds one kind of size, so this last call decides it.
    f.setPointSizeF(size * 0.75);
    f.setWeight(QFont::Weight(weight));
    f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return TextStyle{f, line, color};
}

// Both palettes are static locals, made once at the first call whichever one is asked for. The
// leading flag in each records which palette a caller holds.
inline const ColorScheme& schemeFor(bool dark) {
    static const ColorScheme light{false,
        QColor(0xFF222220u), QColor(0xFFFFFFFFu), QColor(0xFFF6F5F2u), QColor(0xFF1C1C19u),
        QColor(0xFFC8412Fu), QColor(0xFFFAE7E3u),
        QColor(0xFFEFEEEAu), QColor(0xFF1C1C19u), QColor(0xFFFFFFFFu), QColor(0xFFFBFAF8u),
        QColor(0xFFFFFFFFu), QColor(0xFFF6F5F2u), QColor(0xFFEDECE8u), QColor(0xFF8A8881u),
        QColor(0xFFD4D2CAu), QColor(0xFFE5E3DCu), QColor(0xFF222220u), QColor(0xFFF7F6F2u)};
    static const ColorScheme darkScheme{true,
        QColor(0xFF3A3A36u), QColor(0xFFFFFFFFu), QColor(0xFF2C2C28u), QColor(0xFFECEBE6u),
        QColor(0xFFC8412Fu), QColor(0xFF3A1D18u),
        QColor(0xFF141412u), QColor(0xFFECEBE6u), QColor(0xFF191917u), QColor(0xFF1A1A18u),
        QColor(0xFF1C1C19u), QColor(0xFF242421u), QColor(0xFF2C2C28u), QColor(0xFF9C9A92u),
        QColor(0xFF3E3E39u), QColor(0xFF2E2E2Au), QColor(0xFFECEBE6u), QColor(0xFF1C1C19u)};
    return dark ? darkScheme : light;
}

// The same arrangement as schemeFor, so the two agree when given the same flag.
inline const AppColors& colorsFor(bool dark) {
    static const AppColors light{QColor(0xFF2FB457u), QColor(0xFFFFFFFFu), QColor(0xFFE3F4E6u),
        QColor(0xFF44523Fu), QColor(0xFFF2A93Bu), QColor(0xFF1C1C19u), QColor(0xFFFBEEDCu),
        QColor(0xFF8A5A12u), QColor(0xFFF2A93Bu), QColor(0xFF1C1C19u), QColor(0xFFE2614Eu),
        QColor(0xFFFFFFFFu), QColor(0xFFE5E3DCu), QColor(0xFFD4D2CAu), QColor(0xFFF6F5F2u),
        QColor(0xFFD3E4F6u), QColor(0xFF4D9DE0u), QColor(0xFF222220u), QColor(0xFFBE3826u),
        QColor(0xFF18703Au), QColor(0xFF1C1C19u), QColor(0xFFB5B3ABu)};
    static const AppColors darkColors{QColor(0xFF4CC96Eu), QColor(0xFF0F1A12u), QColor(0xFF1E3324u),
        QColor(0xFFBFE8C8u), QColor(0xFFF2A93Bu), QColor(0xFF1C1C19u), QColor(0xFF3A2B10u),
        QColor(0xFFF8D08Au), QColor(0xFFF2A93Bu), QColor(0xFF1C1C19u), QColor(0xFFEF8370u),
        QColor(0xFF2A100Cu), QColor(0xFF2E2E2Au), QColor(0xFF3E3E39u), QColor(0xFF1F1F1Cu),
        QColor(0xFF24384Du), QColor(0xFF6FB3ECu), QColor(0xFFECEBE6u), QColor(0xFFE8897Au),
        QColor(0xFF4CC96Eu), QColor(0xFFECEBE6u), QColor(0xFF6E6D67u)};
    return dark ? darkColors : light;
}

// One set for both modes. None of these styles names a colour, so the user of a style has to bring
// the ink.
inline const AppTextStyles& appTextStyles() {
    static const AppTextStyles s{makeStyle(600, 11, 16, 0.3), makeStyle(400, 12.5, 20, 0),
        makeStyle(600, 10, 16, 0.4), makeStyle(400, 11.5, 16, 0), makeStyle(500, 11, 16, 0),
        makeStyle(400, 12.5, 20, 0.2), makeStyle(600, 12.5, 20, 0), makeStyle(600, 12.5, 20, 0)};
    return s;
}

// Only the last two styles, bodySmall and labelSmall, carry a colour, and it is the same in light
// and dark.
inline const TextTheme& textTheme() {
    static const TextTheme t{makeStyle(600, 15, 20, -0.2), makeStyle(600, 13.5, 20, -0.1),
        makeStyle(600, 20, 28, -0.4), makeStyle(400, 13, 20, 0),
        makeStyle(400, 11.5, 16, 0, QColor(0xFF8A8881u)),
        makeStyle(500, 10.5, 16, 0.2, QColor(0xFF8A8881u))};
    return t;
}

// The widget is not looked at, so the mode is one for the whole program and null is fine here.
// Without an application object or without the property the answer is light.
inline bool isDark(const QWidget*) { return qApp && qApp->property("qrd.dark").toBool(); }

// The widget parameter keeps each call tied to the place that asks, though the lookups shown here
// give the same answer for every widget.
struct AppThemeContext {
    static const AppColors& appColors(const QWidget* w) { return colorsFor(isDark(w)); }
    static const AppTextStyles& appText(const QWidget*) { return appTextStyles(); }
    static const ColorScheme& scheme(const QWidget* w) { return schemeFor(isDark(w)); }
    static const TextTheme& text(const QWidget*) { return textTheme(); }
};

}  // namespace qrd::tokens_standin

namespace qrd {
using tokens_standin::AppColors;
using tokens_standin::AppTextStyles;
using tokens_standin::AppThemeContext;
using tokens_standin::ColorScheme;
using tokens_standin::TextStyle;
using tokens_standin::TextTheme;
}  // namespace qrd
