// The fleet pages' words for classes, statuses, methods and kinds, each
// enumeration whole and in its declaration order.
#include "app/modules/fleet/machine_vocabulary.h"

#include <gtest/gtest.h>

#include <QSet>

namespace qrd::test {
namespace {

using namespace machine_vocabulary;

// Walks a table that pairs each class with its expected label and description. Position in the
// table stands for the enumerator's value, so the rows have to follow the declaration order of
// MachineClass, and a new class needs its row at the matching place rather than at the end.
TEST(MachineVocabulary, EveryClassHasItsLabelAndLine) {
    struct Case {
        MachineClass kind;
        const char* label;
        const char* description;
    };
    using C = MachineClass;
    const Case cases[] = {
        {C::excavator, "Excavator", "Digs at the face and loads trucks"},
        {C::adt, "ADT", "Articulated dump truck - bends in the middle, hauls in the pit"},
        {C::rdt, "RDT", "Rigid dump truck - one piece, bigger loads, better roads"},
        {C::dozer, "Dozer", "Pushes. Its gain is counted as a rollover"},
        {C::fel, "FEL", "Front-end loader - loads on wheels rather than tracks"},
        {C::grader, "Grader", "Cuts and shapes the haul roads"},
        {C::tlb, "TLB", "Tractor-loader-backhoe - a digger and a loader in one"},
        {C::water_truck, "Water truck", "Wets the roads to keep the dust down"},
        {C::drill, "Drill", "Drills the blast holes"},
        {C::rd, "RD", "Rigid hauler priced on its own load factor"},
        {C::screen, "Screen", "Sizes material on the plant"},
        {C::crusher, "Crusher", "Breaks material down on the plant"},
        {C::diesel_bowser, "Diesel bowser", "Carries diesel to the machines"},
        {C::diesel_truck, "Diesel truck", "Road tanker bringing diesel to site"},
        {C::ldv, "LDV", "Bakkie - light delivery vehicle"},
        {C::other, "Other", "Anything else - you will be asked what it is"},
        {C::lv, "LV", "Light vehicle - the site car or SUV"},
        {C::personnel_carrier, "Personnel carrier", "Crew bus - takes the shift to the face"},
        {C::ambulance, "Ambulance", "On-site ambulance"},
        {C::mine_rescue, "Mine rescue", "Mine rescue vehicle"},
        {C::fire_tender, "Fire tender", "Fire tender"},
        {C::service_truck, "Service truck", "Lube and service truck - goes to the machine"},
        {C::mobile_crane, "Mobile crane", "Lifts"},
        {C::lowbed, "Lowbed", "Moves a dozer or excavator between pits"},
        {C::forklift, "Forklift", "Lifts on forks, on the yard"},
        {C::telehandler, "Telehandler", "Telescopic handler - reach plus lift"},
        {C::roller, "Roller", "Compacts. Carries an hour meter"},
        {C::tipper, "Tipper", "Road tipper, hauling off site"},
    };
    // Stops the test on a mismatch, because with a row too many or too few the position check
    // below would fail for every row after the gap and bury the real cause.
    ASSERT_EQ(std::size(cases), enumCount<MachineClass>()) << "every class, none left out";
    std::size_t at = 0;
    for (const Case& k : cases) {
        // Names the row in a failure, since the loop's expectations are otherwise the same lines
        // for every class.
        SCOPED_TRACE(k.label);
        // The first row must have value 0, the second 1 and so on. The counter moves on even when
        // the expectation fails, so one misplaced row does not shift the check of the rows after
        // it.
        EXPECT_EQ(std::size_t(k.kind), at++) << "in declaration order";
        // Both sides are compared as QString, with the literal decoded as UTF-8, so a label may
        // hold characters outside ASCII without changing the test.
        EXPECT_EQ(classLabel(k.kind), QString::fromUtf8(k.label));
        EXPECT_EQ(classDescription(k.kind), QString::fromUtf8(k.description));
    }
}

// Runs the same check over three small enumerations. Each table is compared with enumCount first,
// so an enumerator added without a row here stops the test before the labels are read.
TEST(MachineVocabulary, StatusesMethodsAndKinds) {
    const std::pair<MachineStatus, const char*> statuses[] = {{MachineStatus::available, "Available"},
                                                              {MachineStatus::in_use, "In use"},
                                                              {MachineStatus::standby, "Standby"},
                                                              {MachineStatus::down, "Down"},
                                                              {MachineStatus::retired, "Retired"}};
    ASSERT_EQ(std::size(statuses), enumCount<MachineStatus>());
    for (const auto& [status, label] : statuses) EXPECT_EQ(statusLabel(status), QString::fromUtf8(label));

    // The value none has a text of its own, "Not set", which the fleet list also shows in the BCM
    // cell of a machine without a method.
    const std::pair<BcmMethod, const char*> methods[] = {{BcmMethod::bucket_factor, "Bucket factor"},
                                                         {BcmMethod::truck_capacity, "Truck capacity"},
                                                         {BcmMethod::hourly_rate, "Hourly rate"},
                                                         {BcmMethod::none, "Not set"}};
    ASSERT_EQ(std::size(methods), enumCount<BcmMethod>());
    for (const auto& [method, label] : methods) EXPECT_EQ(methodLabel(method), QString::fromUtf8(label));

    const std::pair<MaterialKind, const char*> kinds[] = {
        {MaterialKind::coal, "Coal"}, {MaterialKind::waste, "Waste"}, {MaterialKind::rehandle, "Rehandle"}};
    // An ASSERT here ends the whole test, but the statuses and methods above have been checked by
    // then.
    ASSERT_EQ(std::size(kinds), enumCount<MaterialKind>());
    for (const auto& [kind, label] : kinds) EXPECT_EQ(kindLabel(kind), QString::fromUtf8(label));
}

}  // namespace
}  // namespace qrd::test
