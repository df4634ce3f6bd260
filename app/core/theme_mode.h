#pragma once
// Whether the program follows the system's light or dark setting or is held
// in one of them. Stored by name (enumName): "system", "light", "dark".
#include <QString>
#include <optional>

#include "app/records/enums.h"

namespace qrd {

enum class ThemeMode { system, light, dark };

template <>
struct EnumTraits<ThemeMode> {
    static constexpr std::string_view typeName = "ThemeMode";
    static constexpr std::string_view list = "system, light, dark";
};

}  // namespace qrd
