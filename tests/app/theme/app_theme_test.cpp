/*
 * Checks the theme as the rest of the program uses it: fonts, palette, colour tokens, themed
 * widget trees and the look of button variants. Much of it rests on one path: styleText or
 * setSurface is given a token's colour, the theme remembers which token it was, and applyTo or
 * applyToApplication later resolves it in the other theme. Colours are therefore compared with the
 * tokens of the theme in effect, both through palettes and through pixels of grabbed images. The
 * tests on ThemedPage run on a page prepared by their fixture, the others build their own root or
 * window.
 */
#include "app/theme/app_theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "app/theme/app_style.h"
#include "app/theme/button_colours.h"
#include "app/theme/painting.h"
#include "app/theme/theme_fixture.h"
#include "support/artefacts.h"

namespace qrd {
namespace {

TEST(AppTheme, ShipsInterAndItsTabularCopyWithTheLicence) {
    // The result is pinned at 8, so a change in the set of shipped fonts has to be made here too.
    EXPECT_EQ(AppTheme::registerFonts(), 8);
    const QStringList families = QFontDatabase::families();
    EXPECT_TRUE(families.contains(QStringLiteral("Inter")));
    EXPECT_TRUE(families.contains(QStringLiteral("Inter Tabular")));
    EXPECT_TRUE(AppTheme::fontLicence().contains(QStringLiteral("SIL OPEN FONT LICENSE Version 1.1")));
}

TEST(AppTheme, FigureStylesDrawEveryDigitAtOneWidth) {
    AppTheme::registerFonts();
    const AppTextStyles& s = AppTextStyles::forBrightness(Brightness::light);
    const QFontMetricsF figures(s.cellFigure.font());
    const QFontMetricsF plain(TextStyle{400, 12.5, 20, 0, false, {}}.font());
    // QFontInfo names the family really in use, not the one asked for, so a silent fallback to a
    // system font is caught here.
    EXPECT_EQ(QFontInfo(s.cellFigure.font()).family(), QStringLiteral("Inter Tabular"));
    EXPECT_DOUBLE_EQ(figures.horizontalAdvance(QStringLiteral("1111")), figures.horizontalAdvance(QStringLiteral("8888")));
    // The control: in the ordinary style ones and eights differ in width. Without it the equality
    // above would also pass with a font whose digits are all alike.
    EXPECT_NE(plain.horizontalAdvance(QStringLiteral("1111")), plain.horizontalAdvance(QStringLiteral("8888")));
}

TEST(AppTheme, ThePaletteCarriesTheTokensAndTheThemesStyleDrawsWithoutASheet) {
    const AppThemeData t = AppTheme::dark();
    const QPalette p = AppTheme::palette(t);
    EXPECT_EQ(p.color(QPalette::Window), t.scheme.surface);
    EXPECT_EQ(p.color(QPalette::Base), t.scheme.surfaceContainerLowest);
    EXPECT_EQ(p.color(QPalette::PlaceholderText), t.colors.faint);
    // Disabled text has a colour group of its own in the palette; left unset, Qt would pick a
    // colour that is no token.
    EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Text), t.scheme.onSurfaceVariant);
    QWidget root;
    AppTheme::applyTo(&root, Brightness::dark);
    EXPECT_TRUE(AppStyle::isInstalled());
    // Both the application's sheet and the root's must be empty, since a sheet would put Qt's
    // style sheet style in front of the theme's own.
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    EXPECT_TRUE(root.styleSheet().isEmpty()) << "a theme root holds no sheet either";
}

TEST(AppTheme, ColoursAreKeptByTheirTokens) {
    const AppThemeData& light = AppTheme::shared(Brightness::light);
    const AppThemeData& dark = AppTheme::shared(Brightness::dark);
    // A token's colour is known by where it lies, even where two tokens of
    // one theme have the same value (light primary is also ink).
    struct Case {
        // References, not values: colorRef knows a token by its address, and a copy held here
        // would be looked up by value and could land on another token of the same colour.
        const QColor& colour;
        const QColor& inLight;
        const QColor& inDark;
    };
    const Case byPlace[] = {
        {light.colors.faint, light.colors.faint, dark.colors.faint},
        {light.scheme.primary, light.scheme.primary, dark.scheme.primary},
        {light.colors.ink, light.colors.ink, dark.colors.ink},
        {light.scheme.onSurface, light.scheme.onSurface, dark.scheme.onSurface},
        {light.colors.onWarn, light.colors.onWarn, dark.colors.onWarn},
        {dark.scheme.surfaceContainer, light.scheme.surfaceContainer, dark.scheme.surfaceContainer},
    };
    for (const Case& c : byPlace) {
        // One name has to serve both themes. The last row starts from the dark theme's token, so
        // the lookup by place must work for either theme's data.
        const QString ref = AppTheme::colorRef(c.colour);
        EXPECT_EQ(AppTheme::resolveRef(ref, light).rgba(), c.inLight.rgba()) << ref.toStdString();
        EXPECT_EQ(AppTheme::resolveRef(ref, dark).rgba(), c.inDark.rgba()) << ref.toStdString();
    }
    // A copy is known by its value: text among the text roles, with an
    // opacity of its own, and a colour of no token kept as it is.
    const QColor copy = light.scheme.onSurface;
    // The copy has lost its address and shares its value with other roles, so this pins which name
    // wins.
    EXPECT_EQ(AppTheme::colorRef(copy), QStringLiteral("onSurface"));
    const QColor translucent = Paint::withOpacity(light.scheme.onSurface, 0.6);
    // The opacity travels with the name: 0.6 of the light onSurface comes back as 0.6 of the dark
    // one, not as the light colour made translucent.
    EXPECT_EQ(AppTheme::resolveRef(AppTheme::colorRef(translucent), dark).rgba(),
              Paint::withOpacity(dark.scheme.onSurface, 0.6).rgba());
    // This value is no token, so the reference has to carry the colour itself and gives it back
    // unchanged even when resolved in the other theme.
    const QColor none(0x12, 0x34, 0x56);
    EXPECT_EQ(AppTheme::resolveRef(AppTheme::colorRef(none), dark), none);
    // An unknown name and a null string both resolve to an invalid colour, which callers can test
    // with isValid, and not to black or some default token.
    EXPECT_FALSE(AppTheme::resolveRef(QStringLiteral("noSuchToken"), light).isValid());
    EXPECT_FALSE(AppTheme::resolveRef(QString(), light).isValid());
}

// Text, surfaces and roles reach a widget without a sheet of its own, and a
// tree that takes the other theme keeps its widgets, its typed text and its
// focus while every colour follows.
TEST(AppTheme, ARethemedTreeKeepsItsWidgetsAndTakesTheNewColours) {
    const AppThemeData& light = AppTheme::shared(Brightness::light);
    const AppThemeData& dark = AppTheme::shared(Brightness::dark);
    QWidget root;
    root.resize(320, 160);
    AppTheme::applyTo(&root, Brightness::light);
    auto* box = new QVBoxLayout(&root);
    // Label, panel and edit are made without a parent; adding them to the layout gives them to the
    // root, which then owns them.
    auto* label = new QLabel(QStringLiteral("BCM"));
    auto* panel = new QLabel;
    panel->setFixedSize(120, 40);
    auto* edit = new QLineEdit;
    box->addWidget(label);
    box->addWidget(panel);
    box->addWidget(edit);
    // The token itself is passed, not a copy, so the label can follow faint when the root changes
    // theme below.
    AppTheme::styleText(label, light.text.sectionLabel, light.colors.faint);
    AppTheme::setSurface(panel, {light.colors.warnContainer, light.scheme.outlineVariant, 10});
    root.show();
    edit->setFocus();
    edit->setText(QStringLiteral("12 480"));
    for (QWidget* w : root.findChildren<QWidget*>()) EXPECT_TRUE(w->styleSheet().isEmpty()) << w->metaObject()->className();
    EXPECT_EQ(label->font().pointSizeF(), light.text.sectionLabel.font().pointSizeF());
    EXPECT_EQ(label->palette().color(QPalette::WindowText), light.colors.faint);
    auto centre = [](QWidget* w) { return w->grab().toImage().pixelColor(w->width() / 2, w->height() / 2).rgba(); };
    EXPECT_EQ(centre(panel), light.colors.warnContainer.rgba());

    // The list holds pointers, so equality after the switch means the same widgets in the same
    // order, not rebuilt ones that look alike.
    const auto before = root.findChildren<QWidget*>();
    AppTheme::applyTo(&root, Brightness::dark);
    EXPECT_EQ(root.findChildren<QWidget*>(), before);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), dark.colors.faint);
    EXPECT_EQ(centre(panel), dark.colors.warnContainer.rgba());
    EXPECT_EQ(edit->text(), QStringLiteral("12 480"));
    // focusWidget gives the child that last took the focus within this root, so the check doesn't
    // depend on the window being active.
    EXPECT_EQ(root.focusWidget(), edit);

    // A text button whose colour was chosen writes in it, in either theme.
    auto* link = new QPushButton(QStringLiteral("Remove"), &root);
    link->setProperty("variant", QStringLiteral("text"));
    // The root is dark by now, so the dark token is given. The switch to light further down must
    // turn it into the light danger without another call to styleText.
    AppTheme::styleText(link, dark.textTheme.labelLarge, dark.colors.danger);
    // A child made after its parent was shown stays hidden until it is shown itself.
    link->show();
    auto inkOf = [](QWidget* w) {
        const QImage image = w->grab().toImage();
        // The darkest or lightest pixel away from the fill: the text's.
        const QRgb fill = image.pixel(1, 1);
        // Starting from the fill with a distance of 0 means that a button without any visible text
        // returns its fill, which then fails the comparison with the danger colour.
        QRgb ink = fill;
        int far = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // The distance is in lightness, so it works for dark text on a light fill and the
                // reverse: on a fill of 240 a pixel of 100 counts 140 and beats a half-blended one
                // of 170, which counts 70.
                const int d = std::abs(c.lightness() - QColor(fill).lightness());
                if (d > far) far = d, ink = c.rgb();
            }
        return QColor(ink);
    };
    auto near = [](const QColor& a, const QColor& b) {
        // Smoothed glyph edges may leave no pixel of the exact colour, so the channel differences
        // are summed: 10 + 15 + 20 = 45 passes, 20 + 20 + 20 = 60 doesn't.
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 60;
    };
    EXPECT_TRUE(near(inkOf(link), dark.colors.danger)) << inkOf(link).name().toStdString();
    AppTheme::applyTo(&root, Brightness::light);
    EXPECT_TRUE(near(inkOf(link), light.colors.danger)) << inkOf(link).name().toStdString();

    // A role rule follows the sheet of the theme in effect.
    AppTheme::setRole(panel, "none");
    EXPECT_EQ(panel->property("qrdRole").toString(), QStringLiteral("none"));
}

// A switch of the application's theme (the program's window is no theme
// root of its own) gives every kept colour its token's new value, a label's
// and a text button's, there and back, and keeps them through the next one.
TEST(AppTheme, TheApplicationsSwitchGivesEveryKeptColourItsNewValueBothWays) {
    AppTheme::applyToApplication(Brightness::light);
    const AppThemeData& light = AppTheme::shared(Brightness::light);
    // No applyTo on this window: the theme reaches it through the application alone.
    QWidget window;
    auto* box = new QVBoxLayout(&window);
    auto* label = new QLabel(QStringLiteral("BCM"), &window);
    auto* link = new QPushButton(QStringLiteral("Remove"), &window);
    link->setProperty("variant", QStringLiteral("text"));
    box->addWidget(label);
    box->addWidget(link);
    AppTheme::styleText(label, light.text.sectionLabel, light.colors.faint);
    AppTheme::styleText(link, light.textTheme.labelLarge, light.colors.danger);
    window.show();
    // From light this makes three changes, and the last one repeats the first. A colour that was
    // resolved once and then kept as a plain value would fail on the second round.
    for (const Brightness b : {Brightness::dark, Brightness::light, Brightness::dark}) {
        AppTheme::applyToApplication(b);
        const AppThemeData& t = AppTheme::shared(b);
        SCOPED_TRACE(b == Brightness::dark ? "dark" : "light");
        EXPECT_EQ(label->palette().color(QPalette::WindowText), t.colors.faint);
        EXPECT_EQ(link->palette().color(QPalette::ButtonText), t.colors.danger);
        // Styled again after the switch (a later re-polish keeps the colour).
        AppTheme::repolish(label);
        EXPECT_EQ(label->palette().color(QPalette::WindowText), t.colors.faint);
        const QImage shot = label->grab().toImage();
        bool inked = false;
        // The palette may be right while the drawing is not, so the image is searched for one
        // pixel of exactly the new colour, and both loops stop at the first.
        for (int y = 0; y < shot.height() && !inked; ++y)
            for (int x = 0; x < shot.width() && !inked; ++x) inked = shot.pixelColor(x, y).rgb() == t.colors.faint.rgb();
        EXPECT_TRUE(inked) << "the label's text is drawn in the new colour";
    }
    // The application's theme outlives this test and the loop ends in dark, so light is put back
    // for the tests that run after it.
    AppTheme::applyToApplication(Brightness::light);
}

TEST(AppThemeContext, TheNearestThemedAncestorDecides) {
    QWidget root;
    AppTheme::applyTo(&root, Brightness::dark);
    auto* child = new QLabel(&root);
    QWidget loose;
    EXPECT_EQ(AppThemeContext::of(child).brightness, Brightness::dark);
    // The addresses are compared: the context hands out the shared theme's own colours and not a
    // copy, which is what lets colorRef know them by place.
    EXPECT_EQ(&AppThemeContext::appColors(child), &AppTheme::shared(Brightness::dark).colors);
    // With no themed ancestor a widget falls back to the active brightness, whichever that is when
    // this test runs.
    EXPECT_EQ(AppThemeContext::scheme(&loose).brightness, AppThemeContext::active().get());
}

// A page in each theme, grabbed as a person would see it.
class ThemedPage : public test::EachTheme {};
// ThemedPage adds nothing to its base class; page, theme, brightness and save in the tests below
// all come from there.
QRD_IN_EACH_THEME(ThemedPage);

TEST_P(ThemedPage, AWidgetGrabsWithTheBackgroundOfItsTheme) {
    QWidget& p = page(240, 120);
    auto* box = new QVBoxLayout(&p);
    box->addWidget(new QLabel(QStringLiteral("Loads 1 284 BCM 9 630")));
    const QImage image = p.grab().toImage();
    save(image, QStringLiteral("theme_background"));
    EXPECT_EQ(image.pixelColor(2, 2).rgba(), ColorScheme::of(brightness()).surface.rgba());
    // The opposite corner of the 240 by 120 page, again two pixels in: 239 - 2 and 119 - 2.
    // Together the two points show that the background covers the page and not just the part
    // behind the label.
    EXPECT_EQ(image.pixelColor(237, 117).rgba(), ColorScheme::of(brightness()).surface.rgba());
}

TEST_P(ThemedPage, ADisabledDangerButtonLooksLikeEveryOtherDisabledButton) {
    QWidget& p = page(360, 80);
    auto* row = new QHBoxLayout(&p);
    auto* plain = new QPushButton(QStringLiteral("Save"));
    auto* danger = new QPushButton(QStringLiteral("Remove"));
    // The enabled danger button is the control: it shows that the red and its label colour can be
    // found in this very image.
    auto* live = new QPushButton(QStringLiteral("Remove"));
    danger->setProperty("variant", QStringLiteral("danger"));
    live->setProperty("variant", QStringLiteral("danger"));
    plain->setEnabled(false);
    danger->setEnabled(false);
    for (QPushButton* button : {plain, danger, live}) row->addWidget(button);
    const QImage image = p.grab().toImage();
    save(image, QStringLiteral("theme_danger_disabled"));
    const AppThemeData& t = theme();
    auto face = [&image](QPushButton* button) {
        // Half the width across and 4 pixels down is inside the fill but above the label, so no
        // glyph can be hit.
        const QPoint at = button->geometry().topLeft() + QPoint(button->width() / 2, 4);
        return image.pixelColor(at).rgb();
    };
    EXPECT_EQ(face(plain), t.scheme.surfaceContainerHighest.rgb());
    EXPECT_EQ(face(danger), face(plain)) << "a disabled danger button wears no red";
    EXPECT_EQ(face(live), t.colors.danger.rgb()) << "an enabled one does";
    // The label takes the disabled text colour too.
    auto hasColour = [&image](QPushButton* button, QColor colour) {
        const QRect r = button->geometry();
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (image.pixelColor(x, y).rgb() == colour.rgb()) return true;
        return false;
    };
    // The absence means something only because the next line finds the same colour, by the same
    // search, on the enabled button.
    EXPECT_FALSE(hasColour(danger, t.scheme.onError));
    EXPECT_TRUE(hasColour(live, t.scheme.onError));
}

TEST_P(ThemedPage, DisabledOutlinedAndTextButtonsWriteInTheDisabledColour) {
    QWidget& p = page(480, 80);
    auto* row = new QHBoxLayout(&p);
    // Each list ends up with one outlined and one text button, so both variants are compared in
    // both states within one image.
    QList<QPushButton*> off, on;
    for (const char* variant : {"outlined", "text"}) {
        for (bool enabled : {false, true}) {
            auto* button = new QPushButton(QStringLiteral("Set today's plan"));
            button->setProperty("variant", QString::fromLatin1(variant));
            button->setEnabled(enabled);
            row->addWidget(button);
            (enabled ? on : off) << button;
        }
    }
    const QImage image = p.grab().toImage();
    save(image, QStringLiteral("theme_quiet_disabled"));
    const AppThemeData& t = theme();
    auto darkest = [&image, &t](QPushButton* button) {
        // The label's ink: the pixel farthest from the page's surface.
        const QRect r = button->geometry().adjusted(4, 4, -4, -4);
        // Starting at -1 lets the first pixel count even at distance 0, so ink is a real colour of
        // the image even when no label is drawn.
        int best = -1;
        QColor ink;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // The three channel differences are summed, which needs no knowledge of whether
                // the theme is dark or light: the full ink lies farther from the surface than its
                // smoothed edges.
                const int d = std::abs(c.red() - t.scheme.surface.red()) + std::abs(c.green() - t.scheme.surface.green()) +
                              std::abs(c.blue() - t.scheme.surface.blue());
                if (d > best) best = d, ink = c;
            }
        return ink;
    };
    for (QPushButton* button : on)
        EXPECT_EQ(darkest(button).rgb(), t.scheme.onSurface.rgb()) << button->property("variant").toString().toStdString();
    for (QPushButton* button : off)
        EXPECT_EQ(darkest(button).rgb(), t.scheme.onSurfaceVariant.rgb())
            << button->property("variant").toString().toStdString() << ": a disabled button writes in the disabled colour";
}

// Every variant writes its label in buttonContent's colour on its own fill,
// so an icon tinted with it reads as the label does; tonal has a fill of its
// own (the secondary container), not the filled button's.
TEST(AppTheme, EachButtonVariantWritesInItsContentColourOnItsFill) {
    for (auto b : {Brightness::light, Brightness::dark}) {
        const QString name = b == Brightness::light ? QStringLiteral("light") : QStringLiteral("dark");
        const AppThemeData& t = AppTheme::shared(b);
        struct Case {
            const char* variant;
            // An invalid QColor stands for no fill; the check below then expects the surface of
            // the page in its place.
            QColor fill;  // none: the page shows through
        } cases[] = {
            {"", t.scheme.primary},
            {"outlined", QColor()},
            {"text", QColor()},
            {"tonal", t.scheme.secondaryContainer},
            {"danger", t.colors.danger},
        };
        QWidget page;
        page.resize(720, 80);
        AppTheme::applyTo(&page, b);
        auto* row = new QHBoxLayout(&page);
        QList<QPushButton*> buttons;
        for (const Case& k : cases) {
            auto* button = new QPushButton(QStringLiteral("Add loading unit"));
            // The plain button gets no "variant" property at all, so its row tests the default and
            // not an empty value.
            if (*k.variant) button->setProperty("variant", QString::fromLatin1(k.variant));
            row->addWidget(button);
            buttons << button;
        }
        // The page is never shown, so the grab is what lays it out. The geometry of the buttons
        // has to be read after this line.
        const QImage image = page.grab().toImage();
        ASSERT_TRUE(image.save(test::artefactPath(QStringLiteral("theme_button_variants_%1.png").arg(name))));
        // Buttons were added in the order of the cases, so one index serves both lists.
        for (int i = 0; i < buttons.size(); ++i) {
            const Case& k = cases[i];
            SCOPED_TRACE(name.toStdString() + " " + k.variant);
            const QRect r = buttons[i]->geometry();
            const QColor fill = k.fill.isValid() ? k.fill : t.scheme.surface;
            EXPECT_EQ(image.pixelColor(r.center().x(), r.top() + 4).rgb(), fill.rgb()) << "the fill";
            const QColor ink = AppTheme::buttonContent(t, QString::fromLatin1(k.variant));
            bool inked = false;
            // An exact match is asked for, so at least one pixel of a glyph has to be fully
            // covered by the ink; a blend with the fill doesn't count.
            for (int y = r.top(); y <= r.bottom() && !inked; ++y)
                for (int x = r.left(); x <= r.right() && !inked; ++x) inked = image.pixelColor(x, y).rgb() == ink.rgb();
            EXPECT_TRUE(inked) << "the label in " << ink.name().toStdString();
        }
    }
}

}  // namespace
}  // namespace qrd
