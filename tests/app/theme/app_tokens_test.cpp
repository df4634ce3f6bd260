/*
 * Holds the theme's tokens against expected values written out by hand. Two constant tables list
 * the colours and the text styles, and the tests walk each token set's fields() list, whose
 * entries pair a name with a member pointer, so one loop can read a whole struct. Colour rows are
 * looked up by name and may stand in any order, while style rows are matched by index and must
 * follow the order of AppTextStyles::fields(). The later tests cover what the tables leave out:
 * text theme colours, blending between sets, interaction colours and component metrics.
 */
#include "app/theme/app_tokens.h"

#include <gtest/gtest.h>

#include "app/theme/app_theme.h"

namespace qrd {
namespace {

// One expected token: the set it belongs to, its field name, and its value in each theme. The set
// matters because the two structs are separate types with their own field lists.
struct ColourRow {
    const char* set;  // "scheme" or "app"
    const char* name;
    // Packed as 0xAARRGGBB, the layout of QRgb, so it compares directly with QColor::rgba(). An
    // opaque colour therefore needs the leading FF.
    quint32 light;
    quint32 dark;
};

// Every colour token of both themes, as the design gives it.
const ColourRow kColours[] = {
    {"scheme", "primary", 0xFF222220, 0xFF3A3A36},
    {"scheme", "onPrimary", 0xFFFFFFFF, 0xFFFFFFFF},
    {"scheme", "primaryContainer", 0xFFF6F5F2, 0xFF2C2C28},
    {"scheme", "onPrimaryContainer", 0xFF1C1C19, 0xFFECEBE6},
    {"scheme", "secondary", 0xFFF2A93B, 0xFFF2A93B},
    {"scheme", "onSecondary", 0xFF1C1C19, 0xFF1C1C19},
    {"scheme", "secondaryContainer", 0xFFFBEEDC, 0xFF3A2B10},
    {"scheme", "onSecondaryContainer", 0xFF7A4E00, 0xFFF8D08A},
    {"scheme", "tertiary", 0xFF2FB457, 0xFF4CC96E},
    {"scheme", "onTertiary", 0xFFFFFFFF, 0xFF0F1A12},
    {"scheme", "tertiaryContainer", 0xFFE3F4E6, 0xFF1E3324},
    {"scheme", "onTertiaryContainer", 0xFF44523F, 0xFFBFE8C8},
    {"scheme", "error", 0xFFC8412F, 0xFFC8412F},
    {"scheme", "onError", 0xFFFFFFFF, 0xFFFFFFFF},
    {"scheme", "errorContainer", 0xFFFAE7E3, 0xFF3A1D18},
    {"scheme", "onErrorContainer", 0xFFB23A2A, 0xFFF5B8AE},
    {"scheme", "surface", 0xFFEFEEEA, 0xFF141412},
    {"scheme", "onSurface", 0xFF1C1C19, 0xFFECEBE6},
    {"scheme", "surfaceContainerLowest", 0xFFFFFFFF, 0xFF191917},
    {"scheme", "surfaceContainerLow", 0xFFFBFAF8, 0xFF1A1A18},
    {"scheme", "surfaceContainer", 0xFFFFFFFF, 0xFF1C1C19},
    {"scheme", "surfaceContainerHigh", 0xFFF6F5F2, 0xFF242421},
    {"scheme", "surfaceContainerHighest", 0xFFEDECE8, 0xFF2C2C28},
    {"scheme", "onSurfaceVariant", 0xFF8A8881, 0xFF9C9A92},
    {"scheme", "outline", 0xFFD4D2CA, 0xFF3E3E39},
    {"scheme", "outlineVariant", 0xFFE5E3DC, 0xFF2E2E2A},
    {"scheme", "scrim", 0xFF1C1C19, 0xFF000000},
    {"scheme", "inverseSurface", 0xFF222220, 0xFFECEBE6},
    {"scheme", "onInverseSurface", 0xFFF7F6F2, 0xFF1C1C19},
    {"app", "good", 0xFF2FB457, 0xFF4CC96E},
    {"app", "onGood", 0xFFFFFFFF, 0xFF0F1A12},
    {"app", "goodContainer", 0xFFE3F4E6, 0xFF1E3324},
    {"app", "onGoodContainer", 0xFF44523F, 0xFFBFE8C8},
    {"app", "warn", 0xFFF2A93B, 0xFFF2A93B},
    {"app", "onWarn", 0xFF1C1C19, 0xFF1C1C19},
    {"app", "warnContainer", 0xFFFBEEDC, 0xFF3A2B10},
    {"app", "onWarnContainer", 0xFF8A5A12, 0xFFF8D08A},
    {"app", "brand", 0xFFF2A93B, 0xFFF2A93B},
    {"app", "onBrand", 0xFF1C1C19, 0xFF1C1C19},
    {"app", "bad", 0xFFE2614E, 0xFFEF8370},
    {"app", "onBad", 0xFFFFFFFF, 0xFF2A100C},
    {"app", "hairline", 0xFFE5E3DC, 0xFF2E2E2A},
    {"app", "rule", 0xFFD4D2CA, 0xFF3E3E39},
    {"app", "sunken", 0xFFF6F5F2, 0xFF1F1F1C},
    {"app", "infoContainer", 0xFFD3E4F6, 0xFF24384D},
    {"app", "info", 0xFF4D9DE0, 0xFF6FB3EC},
    {"app", "ink", 0xFF222220, 0xFFECEBE6},
    {"app", "danger", 0xFFBE3826, 0xFFE8897A},
    {"app", "positive", 0xFF18703A, 0xFF4CC96E},
    {"app", "text", 0xFF1C1C19, 0xFFECEBE6},
    {"app", "faint", 0xFFB5B3AB, 0xFF6E6D67},
};

// Finds a colour by its field name with a linear scan, reading it through the member pointer. An
// unknown name gives nullopt instead of some default colour, so a misspelt row fails the test and
// cannot match by chance.
template <class Set>
std::optional<QRgb> lookup(const Set& set, const char* name) {
    for (const auto& f : Set::fields()) {
        // The QLatin1String wrappers compare characters; == on two plain char pointers would
        // compare addresses.
        if (QLatin1String(f.name) == QLatin1String(name)) return (set.*f.member).rgba();
    }
    return std::nullopt;
}

TEST(AppTokens, EveryColourOfBothThemesHasItsValue) {
    int scheme = 0, app = 0;
    for (const auto& row : kColours) {
        SCOPED_TRACE(row.name);
        const bool isScheme = QLatin1String(row.set) == QLatin1String("scheme");
        (isScheme ? scheme : app)++;
        for (auto [b, want] : {std::pair{Brightness::light, row.light}, std::pair{Brightness::dark, row.dark}}) {
            auto got = isScheme ? lookup(ColorScheme::of(b), row.name) : lookup(AppColors::of(b), row.name);
            // ASSERT, not EXPECT: the next line dereferences the optional, which must not happen
            // when the name was not found.
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(*got, want) << QString::number(*got, 16).toStdString();
            // The built theme carries the same values.
            const AppThemeData theme = AppTheme::build(b);
            // Compares two optionals. Two empty ones would also be equal, but the assertion above
            // has already ruled that out for got.
            EXPECT_EQ(isScheme ? lookup(theme.scheme, row.name) : lookup(theme.colors, row.name), got);
        }
    }
    // The loop only proves that each row has a field. The counts cover the other direction: a
    // token added to a struct without a row here makes fields() longer than the tally and fails.
    EXPECT_EQ(scheme, int(ColorScheme::fields().size()));
    EXPECT_EQ(app, int(AppColors::fields().size()));
    EXPECT_EQ(AppColors::fields()[0].name, std::string("good"));    // field order as designed
    // Index 21 is the last of the 22 app colours, so adding or removing one means changing this
    // line as well as the table.
    EXPECT_EQ(AppColors::fields()[21].name, std::string("faint"));
}

struct StyleRow {
    const char* name;
    bool tabular;
    int weight;
    // The line is an absolute height in the same unit as the size, not a factor, and the spacing
    // may be negative to tighten large figures.
    double size, line, spacing;
};

// Rows are matched to AppTextStyles::fields() by index, so a style inserted or moved there must be
// inserted or moved at the same place here.
const StyleRow kStyles[] = {
    {"sectionLabel", false, 600, 11, 16, 0.3},   {"cellFigure", true, 400, 12.5, 20, 0},
    {"totalFigure", true, 700, 12.5, 20, 0},     {"code", true, 600, 12.5, 20, 0.2},
    {"reading", true, 400, 12.5, 20, 0},         {"variance", true, 600, 12.5, 20, 0},
    {"entryFigure", true, 600, 20, 28, -0.4},    {"heroFigure", true, 500, 32, 40, -1.0},
    {"unit", false, 500, 10.5, 16, 0.2},         {"kpiFigure", true, 500, 27, 32, -0.9},
    {"caption", false, 400, 11.5, 16, 0},        {"chip", true, 600, 11.5, 16, 0.2},
    {"materialChip", true, 600, 11.5, 16, 0.2},  {"pill", false, 500, 12.5, 20, 0},
    {"compactFigure", true, 500, 11.5, 16, 0},   {"bodyFigure", true, 400, 12.5, 20, 0},
    {"stamp", true, 400, 11.5, 16, 0},           {"detail", false, 500, 11, 16, 0},
    {"tag", false, 600, 10, 16, 0.4},            {"bodyStrong", false, 600, 12.5, 20, 0},
    {"fieldLabel", false, 700, 10.5, 16, 0.6},   {"overline", false, 700, 11.5, 16, 0.6},
    {"tinyFigure", true, 500, 10.5, 16, 0},      {"factValue", true, 400, 12.5, 20, 0.2},
};

TEST(AppTokens, TheTwentyFourTextStylesInTheirOrder) {
    const auto& fields = AppTextStyles::fields();
    // Must stop the test on a mismatch, since the loop runs to fields.size() and would read past
    // the end of a shorter kStyles.
    ASSERT_EQ(std::size(kStyles), fields.size());
    const AppTextStyles& light = AppTextStyles::forBrightness(Brightness::light);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(kStyles[i].name);
        EXPECT_EQ(std::string(fields[i].name), kStyles[i].name);
        const TextStyle& s = light.*fields[i].member;
        EXPECT_EQ(s.tabular, kStyles[i].tabular);
        EXPECT_EQ(s.weight, kStyles[i].weight);
        EXPECT_DOUBLE_EQ(s.size, kStyles[i].size);
        EXPECT_DOUBLE_EQ(s.lineHeight, kStyles[i].line);
        EXPECT_DOUBLE_EQ(s.letterSpacing, kStyles[i].spacing);
        // The light styles carry no colour of their own; whoever draws the text supplies it.
        EXPECT_FALSE(s.color.has_value());
        EXPECT_EQ(s.family(), s.tabular ? QStringLiteral("Inter Tabular") : QStringLiteral("Inter"));
        EXPECT_EQ(s.font().weight(), QFont::Weight(kStyles[i].weight));
    }
    // The factor is line height over size: 40 / 32 = 1.25.
    EXPECT_DOUBLE_EQ(light.heroFigure.heightFactor(), 40.0 / 32.0);
}

TEST(AppTokens, TheDarkSetDiffersInExactlyThreeStyles) {
    const AppTextStyles& light = AppTextStyles::forBrightness(Brightness::light);
    EXPECT_EQ(&light, &AppTextStyles::forBrightness(Brightness::light));  // one shared set
    const AppTextStyles& dark = AppTextStyles::forBrightness(Brightness::dark);
    QStringList differing;
    for (const auto& f : AppTextStyles::fields()) {
        // Compares whole styles, so a difference in any part that TextStyle's == looks at, colour
        // included, puts the name on the list.
        if (!(light.*f.member == dark.*f.member)) differing << QString::fromLatin1(f.name);
    }
    // The list is filled in field order and QStringList compares in order, so these names must
    // stand as they do in kStyles.
    EXPECT_EQ(differing, (QStringList{"entryFigure", "heroFigure", "kpiFigure"}));
    EXPECT_EQ(dark.heroFigure.color->rgba(), 0xFFECEBE6u);
}

// Unlike the light app styles, some text theme styles carry a colour, and which ones do depends on
// the brightness: headlineLarge has one in the dark and none in the light. The expected values
// repeat colours from the table above, such as 0xFF8A8881, the light onSurfaceVariant.
TEST(AppTokens, TextThemeColoursByBrightness) {
    const TextTheme light = TextTheme::of(Brightness::light);
    const TextTheme dark = TextTheme::of(Brightness::dark);
    EXPECT_FALSE(dark.headlineMedium.color.has_value());
    EXPECT_EQ(dark.headlineLarge.color->rgba(), 0xFFECEBE6u);
    EXPECT_EQ(dark.displayLarge.color->rgba(), 0xFFECEBE6u);
    EXPECT_FALSE(light.headlineLarge.color.has_value());
    EXPECT_EQ(light.bodySmall.color->rgba(), 0xFF8A8881u);
    EXPECT_EQ(dark.labelSmall.color->rgba(), 0xFF6E6D67u);
    EXPECT_DOUBLE_EQ(light.displayMedium.heightFactor(), 44.0 / 36.0);
    EXPECT_EQ(light.labelLarge.weight, 700);
}

TEST(AppTokens, LerpWithoutAnOtherSetReturnsTheReceiverAndMeetsBothEnds) {
    const AppColors& l = AppColors::light();
    const AppColors& d = AppColors::dark();
    // With no other set the fraction is ignored, so even 0.7 gives back the receiver.
    EXPECT_TRUE(l.lerp(nullptr, 0.7) == l);
    EXPECT_TRUE(l.lerp(&d, 0) == l);
    EXPECT_TRUE(l.lerp(&d, 1) == d);
    const QColor mid = l.lerp(&d, 0.5).bad;
    // The halfway red is rounded up: 0xE2 is 226 and 0xEF is 239, their mean is 232.5, and (226 +
    // 239 + 1) / 2 gives 233.
    EXPECT_EQ(mid.red(), (0xE2 + 0xEF + 1) / 2);

    const AppTextStyles& tl = AppTextStyles::forBrightness(Brightness::light);
    const AppTextStyles& td = AppTextStyles::forBrightness(Brightness::dark);
    EXPECT_EQ(tl.lerp(nullptr, 0.3), tl);
    EXPECT_EQ(tl.lerp(&td, 0), tl);
    EXPECT_EQ(tl.lerp(&td, 1), td);
    const TextStyle between = TextStyle::lerp(tl.caption, tl.heroFigure, 0.5);
    // Sizes blend linearly and are not rounded: halfway from 11.5 to 32 is 21.75.
    EXPECT_DOUBLE_EQ(between.size, (11.5 + 32) / 2);
}

// Each tuple gives a theme's expected opacities in the order hover, focus, highlight, splash,
// selection; the inner loop pairs them with the colours in that same order.
TEST(AppTokens, InteractionColoursAreTranslucentOnSurface) {
    for (auto [b, hover, focus, highlight, splash, selection] :
         {std::tuple{Brightness::light, 0.04, 0.08, 0.05, 0.08, 0.20},
          std::tuple{Brightness::dark, 0.08, 0.14, 0.10, 0.14, 0.28}}) {
        const AppThemeData t = AppTheme::build(b);
        for (auto [c, alpha] : {std::pair{t.hover, hover}, std::pair{t.focus, focus}, std::pair{t.highlight, highlight},
                                std::pair{t.splash, splash}, std::pair{t.selection, selection}}) {
            // QColor::rgb() reports full opacity whatever the alpha, so this compares the hue
            // alone and the alpha is checked separately below.
            EXPECT_EQ(c.rgb(), t.scheme.onSurface.rgb());
            EXPECT_NE(c.rgb(), t.scheme.primary.rgb());
            // The tolerance leaves room for an alpha rounded to 8 bits: 0.05 x 255 = 12.75 becomes
            // 13, which reads back as about 0.051.
            EXPECT_NEAR(c.alphaF(), alpha, 0.003);
        }
    }
}

TEST(AppTokens, ComponentMetrics) {
    // Copies the metrics out, so the checks do not depend on how long the theme returned by
    // light() lives. Only the light theme is read here.
    const ComponentMetrics m = AppTheme::light().metrics;
    EXPECT_EQ(m.cardRadius, 16);
    EXPECT_EQ(m.filledButtonMin, QSize(64, 44));
    EXPECT_EQ(m.buttonRadius, 12);
    EXPECT_EQ(m.inputRadius, 12);
    EXPECT_EQ(m.inputPaddingH, 14);
    EXPECT_EQ(m.inputPaddingV, 13);
    EXPECT_DOUBLE_EQ(m.inputFocusedBorder, 1.4);
    EXPECT_EQ(m.popupRadius, 14);
    EXPECT_EQ(m.scrollBarThickness, 6);
}

}  // namespace
}  // namespace qrd
