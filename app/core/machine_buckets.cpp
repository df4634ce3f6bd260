/*
 * Sorts machine classes along two separate paths. One leads to a bucket and its label; the other
 * leads to a capture shape, from there to what the work is priced by, and from that to the
 * BcmMethod. The overloads taking an optional return empty for empty and otherwise call the plain
 * ones, so each mapping is decided in one place.
 */
#include "app/core/machine_buckets.h"

namespace qrd {

QString bucketLabel(MachineBucket bucket) {
    switch (bucket) {
        case MachineBucket::loaders:
            // The label differs from the enumerator's name: loaders, which bucketOf fills from
            // excavator and fel, shows as "Excavators".
            return QStringLiteral("Excavators");
        case MachineBucket::adt:
            return QStringLiteral("ADT");
        case MachineBucket::rdt:
            return QStringLiteral("RDT");
        case MachineBucket::rd:
            return QStringLiteral("RD");
        case MachineBucket::dozers:
            return QStringLiteral("Dozers");
        case MachineBucket::support:
            break;
    }
    return QStringLiteral("Support");
}

MachineBucket bucketOf(MachineClass machineClass) {
    switch (machineClass) {
        case MachineClass::excavator:
        case MachineClass::fel:
            return MachineBucket::loaders;
        case MachineClass::adt:
            return MachineBucket::adt;
        case MachineClass::rdt:
            return MachineBucket::rdt;
        case MachineClass::rd:
            return MachineBucket::rd;
        case MachineClass::dozer:
            return MachineBucket::dozers;
        // Every class not named above lands in support, tipper included, although captureShapeOf
        // counts a tipper as haul. The default also means a compiler's switch check will not point
        // out a newly added class.
        default:
            return MachineBucket::support;
    }
}

std::optional<MachineBucket> bucketOf(std::optional<MachineClass> machineClass) {
    if (!machineClass) return std::nullopt;
    // The dereference picks the plain overload; passing the optional itself would call this
    // function again without end.
    return bucketOf(*machineClass);
}

CaptureShape captureShapeOf(MachineClass machineClass) {
    switch (machineClass) {
        case MachineClass::excavator:
        case MachineClass::fel:
            return CaptureShape::face;
        case MachineClass::adt:
        case MachineClass::rdt:
        case MachineClass::rd:
        case MachineClass::tipper:
            return CaptureShape::haul;
        case MachineClass::dozer:
            return CaptureShape::push;
        case MachineClass::ldv:
        case MachineClass::lv:
        case MachineClass::personnel_carrier:
        case MachineClass::ambulance:
        case MachineClass::mine_rescue:
        case MachineClass::fire_tender:
        case MachineClass::service_truck:
        case MachineClass::lowbed:
            return CaptureShape::road;
        case MachineClass::grader:
        case MachineClass::tlb:
        case MachineClass::water_truck:
        case MachineClass::drill:
        case MachineClass::screen:
        case MachineClass::crusher:
        case MachineClass::diesel_bowser:
        case MachineClass::diesel_truck:
        case MachineClass::other:
        case MachineClass::mobile_crane:
        case MachineClass::forklift:
        case MachineClass::telehandler:
        // These classes are listed instead of covered by a default, so a compiler can warn when a
        // class is missing here. A missing one would be taken as plant.
        case MachineClass::roller:
            break;
    }
    return CaptureShape::plant;
}

std::optional<CaptureShape> captureShapeOf(std::optional<MachineClass> machineClass) {
    if (!machineClass) return std::nullopt;
    return captureShapeOf(*machineClass);
}

PricedBy pricedBy(CaptureShape shape) {
    switch (shape) {
        case CaptureShape::haul:
            return PricedBy::perLoad;
        case CaptureShape::face:
        case CaptureShape::push:
            return PricedBy::perHour;
        case CaptureShape::road:
        case CaptureShape::plant:
            break;
    }
    return PricedBy::nothing;
}

std::optional<PricedBy> pricedBy(std::optional<CaptureShape> shape) {
    if (!shape) return std::nullopt;
    return pricedBy(*shape);
}

BcmMethod methodFor(PricedBy pricing) {
    // Only hourly pricing has a method. perLoad gives none just as nothing does, so a none result
    // does not show that the work is unpriced.
    return pricing == PricedBy::perHour ? BcmMethod::hourly_rate : BcmMethod::none;
}

std::optional<BcmMethod> methodFor(std::optional<PricedBy> pricing) {
    if (!pricing) return std::nullopt;
    return methodFor(*pricing);
}

// Goes through the pricing so that shape and method cannot disagree: face gives perHour and then
// hourly_rate, while haul gives perLoad and then none.
BcmMethod methodFor(CaptureShape shape) { return methodFor(pricedBy(shape)); }

std::optional<BcmMethod> methodFor(std::optional<CaptureShape> shape) {
    if (!shape) return std::nullopt;
    return methodFor(*shape);
}

}  // namespace qrd
