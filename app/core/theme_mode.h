#pragma once
// Whether the program follows the system's light or dark setting or is held
// in one of them. Stored by name: "system", "light", "dark".
#include <QString>
#include <optional>

namespace qrd {

enum class ThemeMode { system, light, dark };

inline QString themeModeName(ThemeMode m) {
    switch (m) {
        case ThemeMode::light:
            return QStringLiteral("light");
        case ThemeMode::dark:
            return QStringLiteral("dark");
        case ThemeMode::system:
            break;
    }
    return QStringLiteral("system");
}

// The mode of that exact name, or nullopt.
inline std::optional<ThemeMode> themeModeByName(const QString& name) {
    for (ThemeMode m : {ThemeMode::system, ThemeMode::light, ThemeMode::dark}) {
        if (themeModeName(m) == name) return m;
    }
    return std::nullopt;
}

}  // namespace qrd
