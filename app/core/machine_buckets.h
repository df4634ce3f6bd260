#pragma once
// Fleet groups of machine classes, and how each class is captured and priced.
#include <QString>
#include <optional>

#include "app/records/enums.h"

namespace qrd {

// In listing and sorting order.
enum class MachineBucket { loaders, adt, rdt, rd, dozers, support };
enum class CaptureShape { face, haul, push, road, plant };
enum class PricedBy { perLoad, perHour, nothing };

template <>
struct EnumTraits<MachineBucket> {
    static constexpr std::string_view typeName = "MachineBucket";
    static constexpr std::string_view list = "loaders, adt, rdt, rd, dozers, support";
};
template <>
struct EnumTraits<CaptureShape> {
    static constexpr std::string_view typeName = "CaptureShape";
    static constexpr std::string_view list = "face, haul, push, road, plant";
};
template <>
struct EnumTraits<PricedBy> {
    static constexpr std::string_view typeName = "PricedBy";
    static constexpr std::string_view list = "perLoad, perHour, nothing";
};

// "Excavators", "ADT", "RDT", "RD", "Dozers", "Support".
QString bucketLabel(MachineBucket bucket);

MachineBucket bucketOf(MachineClass machineClass);
std::optional<MachineBucket> bucketOf(std::optional<MachineClass> machineClass);

CaptureShape captureShapeOf(MachineClass machineClass);
std::optional<CaptureShape> captureShapeOf(std::optional<MachineClass> machineClass);

// Hauling is credited per load, face and push work per hour, the rest not at all.
PricedBy pricedBy(CaptureShape shape);
std::optional<PricedBy> pricedBy(std::optional<CaptureShape> shape);

// The default BCM method of a way of pricing: hourly rate for per-hour work,
// none otherwise.
BcmMethod methodFor(PricedBy pricing);
std::optional<BcmMethod> methodFor(std::optional<PricedBy> pricing);
// The default BCM method of a capture shape: that of the way it is priced.
BcmMethod methodFor(CaptureShape shape);
std::optional<BcmMethod> methodFor(std::optional<CaptureShape> shape);

inline bool isLoaderClass(std::optional<MachineClass> machineClass) {
    return bucketOf(machineClass) == MachineBucket::loaders;
}
// Articulated and rigid dump trucks and road haulers. A tipper hauls per load
// but belongs to the support fleet, so it is not a hauler.
inline bool isHaulerClass(std::optional<MachineClass> machineClass) {
    const auto b = bucketOf(machineClass);
    return b == MachineBucket::adt || b == MachineBucket::rdt || b == MachineBucket::rd;
}

// For any machine record with a `machineClass`.
template <class MachineRecord>
bool isLoader(const MachineRecord& machine) {
    return isLoaderClass(machine.machineClass);
}
template <class MachineRecord>
bool isHauler(const MachineRecord& machine) {
    return isHaulerClass(machine.machineClass);
}

}  // namespace qrd
