/*
 * Checks that machine classes resolve to icon files that load, that an icon is recoloured in one
 * tint, and that an icon is scaled into a box without distortion. The path tests turn an enum
 * value into an asset path and pass it through the resource lookup to the SVG renderer. The colour
 * tests build widgets under a themed root, because the fallback colour comes from the surroundings
 * when none is set.
 */
#include "app/components/icons/machine_glyph.h"

#include <QFile>
#include <QSvgRenderer>
#include <gtest/gtest.h>

#include "app/theme/app_theme.h"

namespace qrd {
namespace {

TEST(MachineGlyph, AssetPathsFollowTheStoredNames) {
    EXPECT_EQ(MachineGlyph::assetFor(MachineClass::water_truck), QStringLiteral("assets/icons/machines/water_truck.svg"));
    MachineGlyph glyph(MachineClass::water_truck, 18);
    EXPECT_EQ(glyph.asset(), QStringLiteral("assets/icons/machines/water_truck.svg"));
    EXPECT_EQ(glyph.sizeHint(), QSize(18, 18));
    // Walks the enum's own names, so a class added later without a loadable icon fails here under
    // its name.
    for (auto name : enumNames<MachineClass>) {
        // The name is passed with its length, so no terminating zero is assumed.
        const auto kind = enumByName<MachineClass>(QString::fromLatin1(name.data(), qsizetype(name.size())));
        QSvgRenderer svg(assetResource(MachineGlyph::assetFor(kind)));
        EXPECT_TRUE(svg.isValid()) << name;
    }
    EXPECT_TRUE(QSvgRenderer(assetResource(QStringLiteral("assets/icons/app/fatigue.svg"))).isValid());
}

TEST(ConIcon, EveryPaintedPixelTakesTheColour) {
    const QColor tint(0x4D, 0x9D, 0xE0);
    const QImage image = renderTintedIcon(MachineGlyph::assetFor(MachineClass::excavator), 48, tint);
    ASSERT_FALSE(image.isNull());
    int painted = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Antialiased edge pixels are partly transparent and are skipped; fully opaque ones
            // must match the tint exactly.
            if (c.alpha() == 255) {
                ++painted;
                EXPECT_EQ(c.rgb(), tint.rgb());
            }
        }
    }
    // Guards against a blank image, which would pass the loop without comparing a single pixel.
    EXPECT_GT(painted, 100);
}

TEST(ConIcon, FitContainCentresTheScaledSource) {
    // The smaller ratio wins: 48/24 = 2 against 48/12 = 4, so the source becomes 48 x 24 and the
    // 24 px left over is split into 12 above and 12 below.
    EXPECT_EQ(fitContain(QSizeF(24, 12), QRectF(0, 0, 48, 48)), QRectF(0, 12, 48, 24));
    EXPECT_EQ(fitContain(QSizeF(24, 24), QRectF(10, 10, 20, 20)), QRectF(10, 10, 20, 20));
    // A tall source is limited by its height: the scale is 40/40 = 1, and the 30 px left over in
    // width puts 15 on each side.
    EXPECT_EQ(fitContain(QSizeF(10, 40), QRectF(0, 0, 40, 40)), QRectF(15, 0, 10, 40));
}

TEST(MachineGlyph, ColoursFallBackToTheThemeAndTheFieldToTheTextColour) {
    QWidget root;
    AppTheme::applyTo(&root, Brightness::dark);
    auto* glyph = new MachineGlyph(MachineClass::dozer, 16, std::nullopt, &root);
    EXPECT_EQ(glyph->effectiveColor(), ColorScheme::of(Brightness::dark).onSurfaceVariant);
    // An explicit colour takes precedence over the theme's.
    glyph->setColor(QColor(Qt::red));
    EXPECT_EQ(glyph->effectiveColor(), QColor(Qt::red));
    auto* field = new FieldGlyph(MachineClass::fel, &root);
    EXPECT_EQ(field->iconSize(), 16);
    EXPECT_EQ(field->effectiveColor(), field->palette().color(QPalette::WindowText));
}

}  // namespace
}  // namespace qrd
