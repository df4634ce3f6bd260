#include "app/theme/app_theme.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "app/theme/button_colours.h"
#include "app/theme/theme_fixture.h"
#include "support/artefacts.h"

namespace qrd {
namespace {

TEST(AppTheme, ShipsInterAndItsTabularCopyWithTheLicence) {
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
    EXPECT_EQ(QFontInfo(s.cellFigure.font()).family(), QStringLiteral("Inter Tabular"));
    EXPECT_DOUBLE_EQ(figures.horizontalAdvance(QStringLiteral("1111")), figures.horizontalAdvance(QStringLiteral("8888")));
    EXPECT_NE(plain.horizontalAdvance(QStringLiteral("1111")), plain.horizontalAdvance(QStringLiteral("8888")));
}

TEST(AppTheme, ThePaletteAndStyleSheetCarryTheTokens) {
    const AppThemeData t = AppTheme::dark();
    const QPalette p = AppTheme::palette(t);
    EXPECT_EQ(p.color(QPalette::Window), t.scheme.surface);
    EXPECT_EQ(p.color(QPalette::Base), t.scheme.surfaceContainerLowest);
    EXPECT_EQ(p.color(QPalette::PlaceholderText), t.colors.faint);
    EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Text), t.scheme.onSurfaceVariant);
    const QString qss = AppTheme::styleSheet(t);
    EXPECT_TRUE(qss.contains(QStringLiteral("border-radius: 16px"))) << "cards";
    EXPECT_TRUE(qss.contains(QStringLiteral("min-height: 44px"))) << "filled buttons";
    EXPECT_TRUE(qss.contains(QStringLiteral("width: 6px"))) << "scroll bars";
    EXPECT_TRUE(qss.contains(t.scheme.primary.name())) << "filled button background";
}

TEST(AppThemeContext, TheNearestThemedAncestorDecides) {
    QWidget root;
    AppTheme::applyTo(&root, Brightness::dark);
    auto* child = new QLabel(&root);
    QWidget loose;
    EXPECT_EQ(AppThemeContext::of(child).brightness, Brightness::dark);
    EXPECT_EQ(&AppThemeContext::appColors(child), &AppTheme::shared(Brightness::dark).colors);
    EXPECT_EQ(AppThemeContext::scheme(&loose).brightness, AppThemeContext::active().get());
}

// A page in each theme, grabbed as a person would see it.
class ThemedPage : public test::EachTheme {};
QRD_IN_EACH_THEME(ThemedPage);

TEST_P(ThemedPage, AWidgetGrabsWithTheBackgroundOfItsTheme) {
    QWidget& p = page(240, 120);
    auto* box = new QVBoxLayout(&p);
    box->addWidget(new QLabel(QStringLiteral("Loads 1 284 BCM 9 630")));
    const QImage image = p.grab().toImage();
    save(image, QStringLiteral("theme_background"));
    EXPECT_EQ(image.pixelColor(2, 2).rgba(), ColorScheme::of(brightness()).surface.rgba());
    EXPECT_EQ(image.pixelColor(237, 117).rgba(), ColorScheme::of(brightness()).surface.rgba());
}

TEST_P(ThemedPage, ADisabledDangerButtonLooksLikeEveryOtherDisabledButton) {
    QWidget& p = page(360, 80);
    auto* row = new QHBoxLayout(&p);
    auto* plain = new QPushButton(QStringLiteral("Save"));
    auto* danger = new QPushButton(QStringLiteral("Remove"));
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
    EXPECT_FALSE(hasColour(danger, t.scheme.onError));
    EXPECT_TRUE(hasColour(live, t.scheme.onError));
}

TEST_P(ThemedPage, DisabledOutlinedAndTextButtonsWriteInTheDisabledColour) {
    QWidget& p = page(480, 80);
    auto* row = new QHBoxLayout(&p);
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
        int best = -1;
        QColor ink;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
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
            if (*k.variant) button->setProperty("variant", QString::fromLatin1(k.variant));
            row->addWidget(button);
            buttons << button;
        }
        const QImage image = page.grab().toImage();
        ASSERT_TRUE(image.save(test::artefactPath(QStringLiteral("theme_button_variants_%1.png").arg(name))));
        for (int i = 0; i < buttons.size(); ++i) {
            const Case& k = cases[i];
            SCOPED_TRACE(name.toStdString() + " " + k.variant);
            const QRect r = buttons[i]->geometry();
            const QColor fill = k.fill.isValid() ? k.fill : t.scheme.surface;
            EXPECT_EQ(image.pixelColor(r.center().x(), r.top() + 4).rgb(), fill.rgb()) << "the fill";
            const QColor ink = AppTheme::buttonContent(t, QString::fromLatin1(k.variant));
            bool inked = false;
            for (int y = r.top(); y <= r.bottom() && !inked; ++y)
                for (int x = r.left(); x <= r.right() && !inked; ++x) inked = image.pixelColor(x, y).rgb() == ink.rgb();
            EXPECT_TRUE(inked) << "the label in " << ink.name().toStdString();
        }
    }
}

}  // namespace
}  // namespace qrd
