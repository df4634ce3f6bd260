// Renders every token family to PNG artefacts a person can look at: the
// colours of both themes, the text styles, and the glyphs.
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "app/components/icons/app_icons.h"
#include "app/components/icons/machine_glyph.h"
#include "app/theme/app_theme.h"
#include "app/theme/painting.h"
#include "app/theme/theme_fixture.h"

namespace qrd {
namespace {

// Filled at once because a new QImage starts with undefined pixels, and the tests paint only parts
// of it.
QImage canvas(int w, int h, const AppThemeData& t) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(t.scheme.surface);
    return image;
}

// Adds nothing to the fixture but a suite name of its own, under which each test below runs once
// per theme.
class TokenSpecimen : public test::EachTheme {};
QRD_IN_EACH_THEME(TokenSpecimen);

TEST_P(TokenSpecimen, Colours) {
    const AppThemeData& t = theme();
    // Sizes the picture from the field lists, so new tokens get a row without a change here: 51
    // colours make 16 + 51 * 24 = 1240 pixels.
    const int rows = int(ColorScheme::fields().size() + AppColors::fields().size());
    QImage image = canvas(420, 16 + rows * 24, t);
    QPainter p(&image);
    int y = 8;
    auto swatch = [&](const char* name, const QColor& c) {
        p.fillRect(QRect(12, y, 40, 20), c);
        p.setPen(t.scheme.outline);
        // A one-pixel outline covers one pixel more than the rectangle's width and height, so 39 x
        // 19 frames the 40 x 20 swatch exactly.
        p.drawRect(QRect(12, y, 39, 19));
        Paint::text(p, QRectF(62, y, 340, 20), QString::fromLatin1(name) + QStringLiteral("  ") + c.name(QColor::HexArgb).toUpper(),
                    t.text.cellFigure, t.scheme.onSurface);
        y += 24;
    };
    for (const auto& f : ColorScheme::fields()) swatch(f.name, t.scheme.*f.member);
    for (const auto& f : AppColors::fields()) swatch(f.name, t.colors.*f.member);
    p.end();
    save(image, QStringLiteral("tokens_colours"));
    // The point (20, 13) lies inside the first swatch, clear of its outline. This relies on
    // primary being the first field of ColorScheme.
    EXPECT_EQ(image.pixelColor(20, 8 + 5).rgba(), t.scheme.primary.rgba());
}

TEST_P(TokenSpecimen, TextStyles) {
    const AppThemeData& t = theme();
    // Adds up the heights before drawing. The step must stay the same as the one in the line
    // lambda, or the last rows fall off the picture.
    double height = 16;
    for (const auto& f : AppTextStyles::fields()) height += (t.text.*f.member).lineHeight + 6;
    for (const auto& f : TextTheme::fields()) height += (t.textTheme.*f.member).lineHeight + 6;
    QImage image = canvas(760, int(height) + 16, t);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    double y = 8;
    auto line = [&](const char* name, const TextStyle& s) {
        Paint::text(p, QRectF(12, y, 150, s.lineHeight), QString::fromLatin1(name), t.text.caption,
                    t.scheme.onSurfaceVariant);
        Paint::text(p, QRectF(170, y, 580, s.lineHeight), QStringLiteral("Loads 1 284 · 11 111 · 88 888 BCM"), s,
                    t.scheme.onSurface);
        y += s.lineHeight + 6;
    };
    for (const auto& f : AppTextStyles::fields()) line(f.name, t.text.*f.member);
    // Sits in the middle of the 6-pixel gap the last row left, parting the app styles from the
    // text theme.
    p.fillRect(QRectF(12, y - 3, 736, 1), t.colors.rule);
    for (const auto& f : TextTheme::fields()) line(f.name, t.textTheme.*f.member);
    p.end();
    save(image, QStringLiteral("tokens_text"));
}

TEST_P(TokenSpecimen, GlyphsAndCards) {
    const AppThemeData& t = theme();
    const int count = int(enumCount<MachineClass>());
    const int cols = 7;
    const int cell = 96;
    // The row count is rounded up, so a part-filled row gets its full height: 15 glyphs in 7
    // columns take (15 + 6) / 7 = 3 rows. The extra 80 pixels hold the strip of input frames
    // below.
    QImage image = canvas(cols * cell + 16, ((count + cols - 1) / cols) * cell + 16 + 80, t);
    QPainter p(&image);
    for (int i = 0; i < count; ++i) {
        // Needs the enum's values to run from 0 without gaps.
        const auto kind = static_cast<MachineClass>(i);
        const QRectF box(8 + (i % cols) * cell, 8 + (i / cols) * cell, cell - 8, cell - 8);
        Paint::card(p, box, t);
        const QImage glyph = renderTintedIcon(MachineGlyph::assetFor(kind), 40, t.scheme.onSurfaceVariant);
        ASSERT_FALSE(glyph.isNull()) << enumName(kind).toStdString();
        p.drawImage(QPointF(box.center().x() - 20, box.top() + 12), glyph);
        Paint::text(p, QRectF(box.left(), box.bottom() - 26, box.width(), 16), enumName(kind), t.text.tag,
                    t.scheme.onSurface, Qt::AlignHCenter);
    }
    const double y = 8 + ((count + cols - 1) / cols) * cell + 8;
    Paint::inputFrame(p, QRectF(8, y, 200, 44), t, Paint::InputState::enabled);
    Paint::inputFrame(p, QRectF(216, y, 200, 44), t, Paint::InputState::focused);
    Paint::inputFrame(p, QRectF(424, y, 200, 44), t, Paint::InputState::error);
    // Moved down 6 pixels to centre the 32-pixel icon on the 44-pixel frames.
    p.drawImage(QPointF(640, y + 6), renderTintedIcon(QStringLiteral("assets/icons/app/fatigue.svg"), 32, t.colors.warn));
    p.end();
    save(image, QStringLiteral("tokens_glyphs"));
}

}  // namespace
}  // namespace qrd
