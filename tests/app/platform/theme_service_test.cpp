/*
 * Checks how ThemeService combines a stored mode with the system's look into one dark or light
 * answer. init() reads the mode, set() changes and stores it, and the system's changed signal
 * counts only while the mode is system. The first tests use a fake system; the last two change the
 * real application palette to test PaletteAppearance, so each must put the saved palette back for
 * the tests that follow.
 */
#include "app/platform/theme_service.h"

#include <QGuiApplication>
#include <QPalette>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace qrd {
namespace {

class FakeAppearance final : public SystemAppearance {
public:
    bool darkNow = false;
    bool isDark() const override { return darkNow; }
    // Stores before it emits, so a slot that calls isDark() sees the new value. It emits even if
    // nothing changed.
    void set(bool dark) {
        darkNow = dark;
        emit changed();
    }
};

// Reading fails in init() and writing in set(), so one store covers both paths.
class BrokenPreferences final : public Preferences {
public:
    std::optional<QString> string(const QString&) const override { throw std::runtime_error("unreadable"); }
    void setString(const QString&, const QString&) override { throw std::runtime_error("unwritable"); }
    void remove(const QString&) override {}
};

TEST(ThemeService, WithoutAStoredModeItFollowsTheSystem) {
    MemoryPreferences prefs;
    FakeAppearance system;
    ThemeService theme(prefs, system);
    theme.init();
    EXPECT_EQ(theme.mode(), ThemeMode::system);
    EXPECT_FALSE(theme.dark());
    // Created after init(), so only the system's change is counted.
    QSignalSpy dark(&theme, &ThemeService::darkChanged);
    system.set(true);
    EXPECT_TRUE(theme.dark());
    ASSERT_EQ(dark.size(), 1);
    EXPECT_TRUE(dark[0][0].toBool());
}

// A name must match in full and in case: "Dark" gives system, not dark.
TEST(ThemeService, StoredNamesAreReadExactlyAndUnknownOnesGiveSystemUnwritten) {
    struct Case {
        const char* stored;
        ThemeMode mode;
    } cases[] = {{"system", ThemeMode::system}, {"light", ThemeMode::light}, {"dark", ThemeMode::dark},
                 {"Dark", ThemeMode::system},   {"sepia", ThemeMode::system}, {"", ThemeMode::system}};
    for (const auto& c : cases) {
        MemoryPreferences prefs;
        prefs.setString(ThemeService::key, QString::fromUtf8(c.stored));
        FakeAppearance system;
        ThemeService theme(prefs, system);
        theme.init();
        EXPECT_EQ(theme.mode(), c.mode) << c.stored;
        EXPECT_EQ(prefs.string(ThemeService::key), QString::fromUtf8(c.stored));  // not rewritten
    }
}

TEST(ThemeService, ChoosingDarkAppliesAtOnceAndSurvivesARestart) {
    MemoryPreferences prefs;
    FakeAppearance system;
    ThemeService theme(prefs, system);
    theme.init();
    QSignalSpy modes(&theme, &ThemeService::modeChanged);
    QSignalSpy dark(&theme, &ThemeService::darkChanged);
    theme.set(ThemeMode::dark);
    EXPECT_EQ(modes.size(), 1);
    EXPECT_EQ(dark.size(), 1);
    EXPECT_EQ(prefs.string(ThemeService::key), QStringLiteral("dark"));
    system.set(false);  // held dark: the system no longer matters
    EXPECT_EQ(dark.size(), 1);

    ThemeService next(prefs, system);
    next.init();
    EXPECT_EQ(next.mode(), ThemeMode::dark);
    // The system is light here, so dark can only come from the stored mode.
    EXPECT_TRUE(next.dark());
}

TEST(ThemeService, ChoosingTheCurrentModeWritesNothing) {
    MemoryPreferences prefs;
    FakeAppearance system;
    ThemeService theme(prefs, system);
    theme.init();
    QSignalSpy modes(&theme, &ThemeService::modeChanged);
    theme.set(ThemeMode::system);
    EXPECT_EQ(modes.size(), 0);
    // The system mode was assumed, not stored; choosing it again leaves the key absent.
    EXPECT_FALSE(prefs.contains(ThemeService::key));
}

TEST(ThemeService, ABrokenStoreIsIgnored) {
    BrokenPreferences prefs;
    FakeAppearance system;
    ThemeService theme(prefs, system);
    EXPECT_NO_THROW(theme.init());
    EXPECT_EQ(theme.mode(), ThemeMode::system);
    EXPECT_NO_THROW(theme.set(ThemeMode::light));
    EXPECT_EQ(theme.mode(), ThemeMode::light);  // kept for this run
}

TEST(ThemeService, ThePaletteTellsLightFromDark) {
    PaletteAppearance appearance;
    QPalette saved = QGuiApplication::palette();
    QSignalSpy changed(&appearance, &SystemAppearance::changed);
    QPalette dark = saved;
    // The lightness of this colour is (20 + 18) / 2 = 19, far below the 128 used further down.
    dark.setColor(QPalette::Window, QColor(0x14, 0x14, 0x12));
    QGuiApplication::setPalette(dark);
    EXPECT_TRUE(appearance.isDark());
    // At least one, so that a palette change signalled more than once still passes.
    EXPECT_GE(changed.size(), 1);
    QGuiApplication::setPalette(saved);
    // The machine's own palette may be light or dark, so the expected answer is worked out from
    // it.
    EXPECT_EQ(appearance.isDark(), saved.color(QPalette::Window).lightness() < 128);
}

// The program's own dark theme, set while the application is marked as
// taking it, is not a dark system: "system" afterwards is the system's look.
TEST(ThemeService, TheProgramsOwnPaletteIsNotTheSystems) {
    QPalette saved = QGuiApplication::palette();
    QPalette light = saved;
    light.setColor(QPalette::Window, QColor(0xfa, 0xfa, 0xf8));
    QGuiApplication::setPalette(light);
    // Built after the light palette is set, so light is the look it starts from.
    PaletteAppearance appearance;
    MemoryPreferences prefs;
    ThemeService theme(prefs, appearance);
    theme.init();
    theme.set(ThemeMode::dark);
    QSignalSpy changed(&appearance, &SystemAppearance::changed);
    QPalette own = light;
    own.setColor(QPalette::Window, QColor(0x14, 0x14, 0x12));
    qApp->setProperty("qrdApplyingTheme", true);
    QGuiApplication::setPalette(own);
    // An invalid QVariant removes the property, which ends the marked stretch; it has to span the
    // palette call above.
    qApp->setProperty("qrdApplyingTheme", QVariant());
    EXPECT_EQ(changed.size(), 0);
    EXPECT_FALSE(appearance.isDark());
    theme.set(ThemeMode::system);
    EXPECT_FALSE(theme.dark());
    // EXPECT carries on after a failure, so this line is still reached; a failed ASSERT would
    // leave the test early with the palette changed.
    QGuiApplication::setPalette(saved);
}

}  // namespace
}  // namespace qrd
