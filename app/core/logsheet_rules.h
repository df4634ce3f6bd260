#pragma once
// Logsheet rules and words that the core rules share with the logsheet,
// downtime and dashboard pages and the card kit. (The logsheet's own rules
// build on these.)
#include <optional>

#include "app/records/enums.h"

namespace qrd {

enum class DowntimeFamily { engineering, production };

// Where an hour slot stands against the clock. Code that maps it onto
// another scale goes by this order.
enum class HourState { elapsed, current, upcoming };

// How an actual figure stands against its target; looks are picked by this order.
enum class PlanStanding { none, behind, close, onPlan };

template <>
struct EnumTraits<DowntimeFamily> {
    static constexpr std::string_view typeName = "DowntimeFamily";
    static constexpr std::string_view list = "engineering, production";
};
template <>
struct EnumTraits<HourState> {
    static constexpr std::string_view typeName = "HourState";
    static constexpr std::string_view list = "elapsed, current, upcoming";
};
template <>
struct EnumTraits<PlanStanding> {
    static constexpr std::string_view typeName = "PlanStanding";
    static constexpr std::string_view list = "none, behind, close, onPlan";
};

namespace logsheet_rules {

// Engineering for an engineering stop; production for every other cause.
DowntimeFamily downtimeFamily(DowntimeCategory category);
std::optional<DowntimeFamily> downtimeFamily(std::optional<DowntimeCategory> category);

}  // namespace logsheet_rules
}  // namespace qrd
