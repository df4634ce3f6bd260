/*
 * Holds the literal values of the light and dark token sets and turns a text style into a QFont.
 * The scheme, the program's colours and its text styles are function-local statics, built on first
 * use and handed out by reference, while the toolkit text roles are built anew at each call. Each
 * set also has a table of names and member pointers, and the blends and the colour comparison walk
 * those tables instead of naming fields. A text style may carry no colour, which leaves the choice
 * to whoever draws it, and the blending code takes care to keep that state at both ends.
 */
#include "app/theme/app_tokens.h"

#include <cmath>

#include "app/theme/painting.h"

namespace qrd {

namespace {

// Keeps the alpha byte of 0xAARRGGBB; QColor's own constructor from a QRgb would drop it and make
// the colour opaque.
QColor argb(quint32 v) {
    return QColor::fromRgba(v);
}

using Paint::lerpColor;

// The two recipes of the program's styles.
TextStyle text(int weight, double size, double line, double spacing) {
    // Values go in by position, in the order TextStyle declares its members. The empty colour
    // means that Paint::text uses the colour its caller passes; italic and lineThrough, the last
    // members, keep their defaults of false.
    return TextStyle{weight, size, line, spacing, false, std::nullopt};
}
// Differs from text() only in the tabular flag, which makes font() ask for the tabular copy of
// Inter first.
TextStyle figures(int weight, double size, double line, double spacing) {
    return TextStyle{weight, size, line, spacing, true, std::nullopt};
}

const QColor kDarkDisplay = argb(0xFFECEBE6);

}  // namespace

// ---- colour scheme -------------------------------------------------------

const ColorScheme& ColorScheme::of(Brightness b) {
    // The values are matched to the members purely by position, so this list, the dark one and the
    // declaration in the header must change together. A member inserted in the middle shifts every
    // later colour, and a value left out at the end still compiles but leaves an invalid QColor.
    static const ColorScheme light{
        Brightness::light,
        argb(0xFF222220), argb(0xFFFFFFFF), argb(0xFFF6F5F2), argb(0xFF1C1C19),
        argb(0xFFF2A93B), argb(0xFF1C1C19), argb(0xFFFBEEDC), argb(0xFF7A4E00),
        argb(0xFF2FB457), argb(0xFFFFFFFF), argb(0xFFE3F4E6), argb(0xFF44523F),
        argb(0xFFC8412F), argb(0xFFFFFFFF), argb(0xFFFAE7E3), argb(0xFFB23A2A),
        argb(0xFFEFEEEA), argb(0xFF1C1C19),
        argb(0xFFFFFFFF), argb(0xFFFBFAF8), argb(0xFFFFFFFF), argb(0xFFF6F5F2), argb(0xFFEDECE8),
        argb(0xFF8A8881), argb(0xFFD4D2CA), argb(0xFFE5E3DC), argb(0xFF1C1C19), argb(0xFF222220),
        argb(0xFFF7F6F2),
    };
    // The container colours grow lighter from lowest (191917) to highest (2C2C28) here. The light
    // set does not mirror this: its lowest and middle containers are both white and its highest is
    // the darkest.
    static const ColorScheme dark{
        Brightness::dark,
        argb(0xFF3A3A36), argb(0xFFFFFFFF), argb(0xFF2C2C28), argb(0xFFECEBE6),
        argb(0xFFF2A93B), argb(0xFF1C1C19), argb(0xFF3A2B10), argb(0xFFF8D08A),
        argb(0xFF4CC96E), argb(0xFF0F1A12), argb(0xFF1E3324), argb(0xFFBFE8C8),
        argb(0xFFC8412F), argb(0xFFFFFFFF), argb(0xFF3A1D18), argb(0xFFF5B8AE),
        argb(0xFF141412), argb(0xFFECEBE6),
        argb(0xFF191917), argb(0xFF1A1A18), argb(0xFF1C1C19), argb(0xFF242421), argb(0xFF2C2C28),
        argb(0xFF9C9A92), argb(0xFF3E3E39), argb(0xFF2E2E2A), argb(0xFF000000), argb(0xFFECEBE6),
        argb(0xFF1C1C19),
    };
    return b == Brightness::light ? light : dark;
}

// Lists the colours only; brightness is not a QColor and so has no entry.
const std::array<TokenField<ColorScheme, QColor>, 29>& ColorScheme::fields() {
    using S = ColorScheme;
    // The array size must equal the number of entries: with fewer entries the rest would hold a
    // null name and a null member pointer, which a loop over the table would then use.
    static const std::array<TokenField<S, QColor>, 29> f{{
        {"primary", &S::primary}, {"onPrimary", &S::onPrimary},
        {"primaryContainer", &S::primaryContainer}, {"onPrimaryContainer", &S::onPrimaryContainer},
        {"secondary", &S::secondary}, {"onSecondary", &S::onSecondary},
        {"secondaryContainer", &S::secondaryContainer}, {"onSecondaryContainer", &S::onSecondaryContainer},
        {"tertiary", &S::tertiary}, {"onTertiary", &S::onTertiary},
        {"tertiaryContainer", &S::tertiaryContainer}, {"onTertiaryContainer", &S::onTertiaryContainer},
        {"error", &S::error}, {"onError", &S::onError},
        {"errorContainer", &S::errorContainer}, {"onErrorContainer", &S::onErrorContainer},
        {"surface", &S::surface}, {"onSurface", &S::onSurface},
        {"surfaceContainerLowest", &S::surfaceContainerLowest}, {"surfaceContainerLow", &S::surfaceContainerLow},
        {"surfaceContainer", &S::surfaceContainer}, {"surfaceContainerHigh", &S::surfaceContainerHigh},
        {"surfaceContainerHighest", &S::surfaceContainerHighest}, {"onSurfaceVariant", &S::onSurfaceVariant},
        {"outline", &S::outline}, {"outlineVariant", &S::outlineVariant}, {"scrim", &S::scrim},
        {"inverseSurface", &S::inverseSurface}, {"onInverseSurface", &S::onInverseSurface},
    }};
    return f;
}

// ---- AppColors -----------------------------------------------------------

const AppColors& AppColors::light() {
    static const AppColors c{
        argb(0xFF2FB457), argb(0xFFFFFFFF), argb(0xFFE3F4E6), argb(0xFF44523F),
        argb(0xFFF2A93B), argb(0xFF1C1C19), argb(0xFFFBEEDC), argb(0xFF8A5A12),
        argb(0xFFF2A93B), argb(0xFF1C1C19), argb(0xFFE2614E), argb(0xFFFFFFFF),
        argb(0xFFE5E3DC), argb(0xFFD4D2CA), argb(0xFFF6F5F2), argb(0xFFD3E4F6), argb(0xFF4D9DE0),
        argb(0xFF222220), argb(0xFFBE3826), argb(0xFF18703A), argb(0xFF1C1C19), argb(0xFFB5B3AB),
    };
    return c;
}

const AppColors& AppColors::dark() {
    // Same positional order as the light set. good and positive share one value here, whereas the
    // light set gives positive a darker green than good, so the two tokens are not
    // interchangeable.
    static const AppColors c{
        argb(0xFF4CC96E), argb(0xFF0F1A12), argb(0xFF1E3324), argb(0xFFBFE8C8),
        argb(0xFFF2A93B), argb(0xFF1C1C19), argb(0xFF3A2B10), argb(0xFFF8D08A),
        argb(0xFFF2A93B), argb(0xFF1C1C19), argb(0xFFEF8370), argb(0xFF2A100C),
        argb(0xFF2E2E2A), argb(0xFF3E3E39), argb(0xFF1F1F1C), argb(0xFF24384D), argb(0xFF6FB3EC),
        argb(0xFFECEBE6), argb(0xFFE8897A), argb(0xFF4CC96E), argb(0xFFECEBE6), argb(0xFF6E6D67),
    };
    return c;
}

const AppColors& AppColors::of(Brightness b) { return b == Brightness::light ? light() : dark(); }

// lerp and operator== see only what is listed here. A colour added to the struct but not to this
// table would keep the receiver's value through a blend and be ignored by a comparison.
const std::array<TokenField<AppColors, QColor>, 22>& AppColors::fields() {
    using C = AppColors;
    static const std::array<TokenField<C, QColor>, 22> f{{
        {"good", &C::good}, {"onGood", &C::onGood}, {"goodContainer", &C::goodContainer},
        {"onGoodContainer", &C::onGoodContainer}, {"warn", &C::warn}, {"onWarn", &C::onWarn},
        {"warnContainer", &C::warnContainer}, {"onWarnContainer", &C::onWarnContainer},
        {"brand", &C::brand}, {"onBrand", &C::onBrand}, {"bad", &C::bad}, {"onBad", &C::onBad},
        {"hairline", &C::hairline}, {"rule", &C::rule}, {"sunken", &C::sunken},
        {"infoContainer", &C::infoContainer}, {"info", &C::info}, {"ink", &C::ink},
        {"danger", &C::danger}, {"positive", &C::positive}, {"text", &C::text}, {"faint", &C::faint},
    }};
    return f;
}

AppColors AppColors::lerp(const AppColors* other, double t) const {
    if (!other) return *this;
    AppColors out = *this;
    // Channels are rounded and clamped to 0..255, so a t outside 0..1 cannot wrap. Halfway from
    // light to dark, the red of good goes from 47 to 76: 47 + 29 * 0.5 = 61.5, rounded to 62.
    for (const auto& field : fields()) out.*field.member = lerpColor(this->*field.member, other->*field.member, t);
    return out;
}

bool AppColors::operator==(const AppColors& o) const {
    for (const auto& field : fields()) {
        // Compares the 8-bit channels, so two colours that differ only in how QColor stores them,
        // such as RGB and HSV, count as equal.
        if ((this->*field.member).rgba() != (o.*field.member).rgba()) return false;
    }
    return true;
}

// ---- text styles ---------------------------------------------------------

QString TextStyle::family() const { return tabular ? kInterTabularFamily : kInterFamily; }

// Carries everything but the line height and the colour, which a QFont cannot hold; Paint::text
// applies those itself. The size goes in as points because setPixelSize takes whole pixels only:
// 12.5 px becomes 12.5 * 72 / 96 = 9.375 pt. The size must be above zero, or Qt ignores it.
QFont TextStyle::font() const {
    QFont f;
    // The tabular copy first; plain Inter stands in should the copy be missing.
    f.setFamilies(tabular ? QStringList{kInterTabularFamily, kInterFamily} : QStringList{kInterFamily});
    // The cast relies on Qt 6's weight scale, where 400 is normal and 700 bold.
    f.setWeight(QFont::Weight(weight));
    // Sizes are logical pixels and may be fractional (12.5); 96 dpi is the
    // logical resolution of every screen and image the program draws on.
    f.setPointSizeF(size * 72.0 / 96.0);
    // Absolute spacing adds pixels between letters; as a percentage, 0.3 would squeeze the text to
    // almost nothing.
    f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    f.setItalic(italic);
    f.setStrikeOut(lineThrough);
    // Fits glyphs to the pixel grid in height only, where the platform supports it, so that their
    // widths are not rounded at fractional sizes.
    f.setHintingPreference(QFont::PreferVerticalHinting);
    return f;
}

// The colour set here wins over the one passed to Paint::text.
TextStyle TextStyle::withColor(const QColor& c) const {
    TextStyle s = *this;
    s.color = c;
    return s;
}

TextStyle TextStyle::lerp(const TextStyle& a, const TextStyle& b, double t) {
    auto mix = [t](double x, double y) { return x + (y - x) * t; };
    // tabular, italic and lineThrough cannot be mixed, so they switch over at the middle; t = 0.5
    // already takes those of b.
    TextStyle s = t < 0.5 ? a : b;
    // Snaps to whole hundreds: 400 to 700 at t = 0.5 gives 550, which rounds to 600, while t = 0.4
    // gives 520 and stays at 500. The clamp holds the weight in range when t overshoots; the sizes
    // below are not clamped.
    s.weight = std::clamp(int(std::lround(mix(a.weight, b.weight) / 100.0)) * 100, 100, 900);
    s.size = mix(a.size, b.size);
    s.lineHeight = mix(a.lineHeight, b.lineHeight);
    s.letterSpacing = mix(a.letterSpacing, b.letterSpacing);
    // With no colour on either side the result has none, as copied above.
    if (a.color || b.color) {
        // A missing colour counts as transparent black, so the other side's colour fades in or
        // out. From none to ECEBE6 at t = 0.5, red is 118 and alpha 128.
        const QColor from = a.color.value_or(QColor(0, 0, 0, 0));
        const QColor to = b.color.value_or(QColor(0, 0, 0, 0));
        s.color = lerpColor(from, to, t);
        // At the ends a missing colour must be missing again. Otherwise t = 0 would leave a fully
        // transparent colour, which Paint::text would draw with in place of its caller's colour.
        if (t <= 0 && !a.color) s.color.reset();
        if (t >= 1 && !b.color) s.color.reset();
    }
    return s;
}

const AppTextStyles& AppTextStyles::forBrightness(Brightness b) {
    static const AppTextStyles base{
        text(600, 11, 16, 0.3),        // sectionLabel
        figures(400, 12.5, 20, 0),     // cellFigure
        figures(700, 12.5, 20, 0),     // totalFigure
        figures(600, 12.5, 20, 0.2),   // code
        figures(400, 12.5, 20, 0),     // reading
        figures(600, 12.5, 20, 0),     // variance
        figures(600, 20, 28, -0.4),    // entryFigure
        figures(500, 32, 40, -1.0),    // heroFigure
        text(500, 10.5, 16, 0.2),      // unit
        figures(500, 27, 32, -0.9),    // kpiFigure
        text(400, 11.5, 16, 0),        // caption
        figures(600, 11.5, 16, 0.2),   // chip
        figures(600, 11.5, 16, 0.2),   // materialChip
        text(500, 12.5, 20, 0),        // pill
        figures(500, 11.5, 16, 0),     // compactFigure
        figures(400, 12.5, 20, 0),     // bodyFigure
        figures(400, 11.5, 16, 0),     // stamp
        text(500, 11, 16, 0),          // detail
        text(600, 10, 16, 0.4),        // tag
        text(600, 12.5, 20, 0),        // bodyStrong
        text(700, 10.5, 16, 0.6),      // fieldLabel
        text(700, 11.5, 16, 0.6),      // overline
        figures(500, 10.5, 16, 0),     // tinyFigure
        figures(400, 12.5, 20, 0.2),   // factValue
    };
    // Derived from base, which must therefore be initialised first. Sizes and weights changed
    // there reach the dark set too, and copyWith works on a copy, so base keeps its uncoloured
    // figures.
    static const AppTextStyles dark = base.copyWith([](AppTextStyles& s) {
        s.heroFigure = s.heroFigure.withColor(kDarkDisplay);
        s.kpiFigure = s.kpiFigure.withColor(kDarkDisplay);
        s.entryFigure = s.entryFigure.withColor(kDarkDisplay);
    });
    return b == Brightness::light ? base : dark;
}

const std::array<TokenField<AppTextStyles, TextStyle>, 24>& AppTextStyles::fields() {
    using T = AppTextStyles;
    static const std::array<TokenField<T, TextStyle>, 24> f{{
        {"sectionLabel", &T::sectionLabel}, {"cellFigure", &T::cellFigure}, {"totalFigure", &T::totalFigure},
        {"code", &T::code}, {"reading", &T::reading}, {"variance", &T::variance},
        {"entryFigure", &T::entryFigure}, {"heroFigure", &T::heroFigure}, {"unit", &T::unit},
        {"kpiFigure", &T::kpiFigure}, {"caption", &T::caption}, {"chip", &T::chip},
        {"materialChip", &T::materialChip}, {"pill", &T::pill}, {"compactFigure", &T::compactFigure},
        {"bodyFigure", &T::bodyFigure}, {"stamp", &T::stamp}, {"detail", &T::detail}, {"tag", &T::tag},
        {"bodyStrong", &T::bodyStrong}, {"fieldLabel", &T::fieldLabel}, {"overline", &T::overline},
        {"tinyFigure", &T::tinyFigure}, {"factValue", &T::factValue},
    }};
    return f;
}

// Blending light into dark changes only the three coloured figures, which fade in from no colour;
// the others are equal on both sides.
AppTextStyles AppTextStyles::lerp(const AppTextStyles* other, double t) const {
    if (!other) return *this;
    AppTextStyles out = *this;
    for (const auto& field : fields()) {
        out.*field.member = TextStyle::lerp(this->*field.member, other->*field.member, t);
    }
    return out;
}

TextTheme TextTheme::of(Brightness b) {
    const bool dark = b == Brightness::dark;
    // Empty in the light theme, so the large roles take their caller's colour there.
    const std::optional<QColor> display = dark ? std::optional<QColor>(kDarkDisplay) : std::nullopt;
    // The values equal the light onSurfaceVariant and the dark faint but are written out, so a
    // change to those tokens does not reach these roles.
    const QColor small = dark ? argb(0xFF6E6D67) : argb(0xFF8A8881);
    auto role = [](int w, double size, double line, double spacing, std::optional<QColor> c = std::nullopt) {
        return TextStyle{w, size, line, spacing, false, c};
    };
    // By position again: the first four roles take the display colour, bodySmall and labelSmall
    // the small one, and the remaining nine carry none.
    return TextTheme{
        role(500, 40, 48, -1.2, display),   role(500, 36, 44, -1.1, display),
        role(500, 32, 40, -1.0, display),   role(500, 28, 36, -0.9, display),
        role(500, 26, 32, -0.8),            role(600, 22, 28, -0.5),
        role(600, 20, 28, -0.4),            role(600, 15, 20, -0.2),
        role(600, 13.5, 20, -0.1),          role(400, 14.5, 20, 0),
        role(400, 13, 20, 0),               role(400, 11.5, 16, 0, small),
        role(700, 13.5, 20, 0),             role(600, 12, 16, 0.2),
        role(500, 10.5, 16, 0.2, small),
    };
}

const std::array<TokenField<TextTheme, TextStyle>, 15>& TextTheme::fields() {
    using T = TextTheme;
    static const std::array<TokenField<T, TextStyle>, 15> f{{
        {"displayLarge", &T::displayLarge}, {"displayMedium", &T::displayMedium},
        {"displaySmall", &T::displaySmall}, {"headlineLarge", &T::headlineLarge},
        {"headlineMedium", &T::headlineMedium}, {"headlineSmall", &T::headlineSmall},
        {"titleLarge", &T::titleLarge}, {"titleMedium", &T::titleMedium}, {"titleSmall", &T::titleSmall},
        {"bodyLarge", &T::bodyLarge}, {"bodyMedium", &T::bodyMedium}, {"bodySmall", &T::bodySmall},
        {"labelLarge", &T::labelLarge}, {"labelMedium", &T::labelMedium}, {"labelSmall", &T::labelSmall},
    }};
    return f;
}

}  // namespace qrd
