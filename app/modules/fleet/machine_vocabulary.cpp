/*
 * Maps the enum values of a machine's class, status and BCM method, and of a material's kind, to
 * the English words shown for them. The class words sit in one internal table that holds label and
 * description side by side, and the two public class functions each take one half. The other
 * functions switch directly to their text. Each switch is followed by a fallback, so a value
 * outside the enum still yields readable words. Nothing is stored, and calls may come in any
 * order.
 */
#include "app/modules/fleet/machine_vocabulary.h"

namespace qrd::machine_vocabulary {

namespace {

// Both pointers refer to string literals, which last as long as the program, so the struct can be
// returned by value without owning anything. Neither may be null or left out, since both are
// turned into a QString.
struct ClassWords {
    const char* label;
    const char* description;
};

// The switch has no default, so a compiler that warns about unhandled enum values can point here
// when a class is added. Until it gets a case, a new class reads as "Other".
ClassWords wordsOf(MachineClass c) {
    using C = MachineClass;
    switch (c) {
        case C::excavator: return {"Excavator", "Digs at the face and loads trucks"};
        case C::adt: return {"ADT", "Articulated dump truck - bends in the middle, hauls in the pit"};
        case C::rdt: return {"RDT", "Rigid dump truck - one piece, bigger loads, better roads"};
        case C::dozer: return {"Dozer", "Pushes. Its gain is counted as a rollover"};
        case C::fel: return {"FEL", "Front-end loader - loads on wheels rather than tracks"};
        case C::grader: return {"Grader", "Cuts and shapes the haul roads"};
        case C::tlb: return {"TLB", "Tractor-loader-backhoe - a digger and a loader in one"};
        case C::water_truck: return {"Water truck", "Wets the roads to keep the dust down"};
        case C::drill: return {"Drill", "Drills the blast holes"};
        case C::rd: return {"RD", "Rigid hauler priced on its own load factor"};
        case C::screen: return {"Screen", "Sizes material on the plant"};
        case C::crusher: return {"Crusher", "Breaks material down on the plant"};
        case C::diesel_bowser: return {"Diesel bowser", "Carries diesel to the machines"};
        case C::diesel_truck: return {"Diesel truck", "Road tanker bringing diesel to site"};
        case C::ldv: return {"LDV", "Bakkie - light delivery vehicle"};
        case C::other: return {"Other", "Anything else - you will be asked what it is"};
        case C::lv: return {"LV", "Light vehicle - the site car or SUV"};
        case C::personnel_carrier: return {"Personnel carrier", "Crew bus - takes the shift to the face"};
        case C::ambulance: return {"Ambulance", "On-site ambulance"};
        case C::mine_rescue: return {"Mine rescue", "Mine rescue vehicle"};
        case C::fire_tender: return {"Fire tender", "Fire tender"};
        case C::service_truck: return {"Service truck", "Lube and service truck - goes to the machine"};
        case C::mobile_crane: return {"Mobile crane", "Lifts"};
        case C::lowbed: return {"Lowbed", "Moves a dozer or excavator between pits"};
        case C::forklift: return {"Forklift", "Lifts on forks, on the yard"};
        case C::telehandler: return {"Telehandler", "Telescopic handler - reach plus lift"};
        case C::roller: return {"Roller", "Compacts. Carries an hour meter"};
        case C::tipper: return {"Tipper", "Road tipper, hauling off site"};
    }
    // Reached only by a value without a case, such as a bad number cast to the enum. It repeats
    // the words of C::other, so change the two together.
    return {"Other", "Anything else - you will be asked what it is"};
}

}  // namespace

// Builds a new QString on each call. The literals are read as UTF-8, so a label may hold accented
// letters if the source is saved that way.
QString classLabel(MachineClass machineClass) { return QString::fromUtf8(wordsOf(machineClass).label); }

QString classDescription(MachineClass machineClass) {
    return QString::fromUtf8(wordsOf(machineClass).description);
}

QString statusLabel(MachineStatus status) {
    switch (status) {
        case MachineStatus::available: return QStringLiteral("Available");
        case MachineStatus::in_use: return QStringLiteral("In use");
        case MachineStatus::standby: return QStringLiteral("Standby");
        case MachineStatus::down: return QStringLiteral("Down");
        case MachineStatus::retired: return QStringLiteral("Retired");
    }
    // An unlisted value reads as "Available", the same status a new draft starts with.
    return QStringLiteral("Available");
}

QString methodLabel(BcmMethod method) {
    switch (method) {
        case BcmMethod::bucket_factor: return QStringLiteral("Bucket factor");
        case BcmMethod::truck_capacity: return QStringLiteral("Truck capacity");
        case BcmMethod::hourly_rate: return QStringLiteral("Hourly rate");
        // "Not set" is a real answer for a machine without a method, and the fallback below gives
        // the same text. Code that must tell them apart has to look at the enum, not the label.
        case BcmMethod::none: return QStringLiteral("Not set");
    }
    return QStringLiteral("Not set");
}

QString kindLabel(MaterialKind kind) {
    switch (kind) {
        case MaterialKind::coal: return QStringLiteral("Coal");
        case MaterialKind::waste: return QStringLiteral("Waste");
        case MaterialKind::rehandle: return QStringLiteral("Rehandle");
    }
    // An unlisted kind reads as "Coal", so a kind added to the enum needs its own case above to be
    // shown under its own name.
    return QStringLiteral("Coal");
}

}  // namespace qrd::machine_vocabulary
