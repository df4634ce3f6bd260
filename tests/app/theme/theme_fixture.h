#pragma once
// What the theme tests share: each test runs once in the light theme and
// once in the dark, with the program's fonts registered, a page themed in
// it, and its pictures saved under a name that ends in the theme's.
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include "app/theme/app_theme.h"
#include "support/artefacts.h"

namespace qrd::test {

// "light" or "dark".
inline QString themeName(Brightness b) { return b == Brightness::light ? QStringLiteral("light") : QStringLiteral("dark"); }

class EachTheme : public ::testing::TestWithParam<Brightness> {
protected:
    static void SetUpTestSuite() { AppTheme::registerFonts(); }

    Brightness brightness() const { return GetParam(); }
    const AppThemeData& theme() const { return AppTheme::shared(GetParam()); }
    QString name() const { return themeName(GetParam()); }

    // The page, at w x h and in the test's theme.
    QWidget& page(int w, int h) {
        page_.resize(w, h);
        AppTheme::applyTo(&page_, GetParam());
        return page_;
    }
    // Saves the picture as "<stem>_<theme>.png" among the artefacts.
    void save(const QImage& image, const QString& stem) const {
        ASSERT_TRUE(image.save(artefactPath(QStringLiteral("%1_%2.png").arg(stem, name())))) << stem.toStdString();
    }

private:
    QWidget page_;
};

inline std::string themeNameOf(const ::testing::TestParamInfo<Brightness>& info) {
    return themeName(info.param).toStdString();
}

}  // namespace qrd::test

// The fixture's tests in both themes, named ".../light" and ".../dark".
#define QRD_IN_EACH_THEME(Fixture) \
    INSTANTIATE_TEST_SUITE_P(Themes, Fixture, ::testing::Values(Brightness::light, Brightness::dark), test::themeNameOf)
