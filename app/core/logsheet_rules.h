#pragma once
// Logsheet rules that the core rules share with the logsheet and downtime
// pages. (The logsheet's own rules build on these.)
#include <optional>

#include "app/records/enums.h"

namespace qrd {

enum class DowntimeFamily { engineering, production };

template <>
struct EnumTraits<DowntimeFamily> {
    static constexpr std::string_view typeName = "DowntimeFamily";
    static constexpr std::string_view list = "engineering, production";
};

namespace logsheet_rules {

// Engineering for an engineering stop; production for every other cause.
DowntimeFamily downtimeFamily(DowntimeCategory category);
std::optional<DowntimeFamily> downtimeFamily(std::optional<DowntimeCategory> category);

}  // namespace logsheet_rules
}  // namespace qrd
