/*
 * Checks that text and JSON preferences written to a file are found by a second object on the same
 * path, and what the in-memory store does with text that is not JSON.
 */
#include "app/data/settings_preferences.h"

#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace qrd {
namespace {

TEST(SettingsPreferences, ValuesSurviveAReopenAndRemoveForgets) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prefs.ini"));
    {
        // The inner block destroys the first object before the second one opens the file, so the
        // values must come from disk.
        SettingsPreferences prefs(path);
        prefs.setString(QStringLiteral("theme_mode"), QStringLiteral("dark"));
        prefs.setString(QStringLiteral("window_placement.prod"), QStringLiteral("a/b"));
        prefs.setJson(QStringLiteral("qrd.roles"), QJsonObject{{QStringLiteral("x"), 1}});
    }
    SettingsPreferences again(path);
    EXPECT_EQ(again.string(QStringLiteral("theme_mode")), QStringLiteral("dark"));
    EXPECT_EQ(again.string(QStringLiteral("window_placement.prod")), QStringLiteral("a/b"));
    EXPECT_EQ(again.json(QStringLiteral("qrd.roles"))->toObject().value(QStringLiteral("x")).toInt(), 1);
    again.remove(QStringLiteral("theme_mode"));
    EXPECT_FALSE(again.contains(QStringLiteral("theme_mode")));
    EXPECT_EQ(again.json(QStringLiteral("missing")), std::nullopt);
}

TEST(MemoryPreferences, JsonOfATextThatIsNotJsonIsAbsent) {
    MemoryPreferences prefs;
    prefs.setString(QStringLiteral("k"), QStringLiteral("{not json"));
    EXPECT_EQ(prefs.json(QStringLiteral("k")), std::nullopt);
    // A bare string is stored as JSON text, so plan is kept with its quotes.
    prefs.setJson(QStringLiteral("k"), QJsonValue(QStringLiteral("plan")));
    EXPECT_EQ(prefs.string(QStringLiteral("k")), QStringLiteral("\"plan\""));
}

}  // namespace
}  // namespace qrd
