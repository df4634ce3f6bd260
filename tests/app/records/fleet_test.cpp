// Machines, machine factors, shift hours, operators and duties.
#include <gtest/gtest.h>

#include "app/records/machine.h"
#include "app/records/machine_factor.h"
#include "app/records/machine_shift_duty.h"
#include "app/records/machine_shift_hours.h"
#include "app/records/operator.h"

namespace qrd {
namespace {

// Only the two values that decide whether a machine can be selected vary here. The created and
// updated times differ, so a copy that mixed them up would show.
Machine machine(bool active, MachineStatus status) {
    return Machine{.id = "m", .orgId = "o", .siteId = "s", .fleetNo = "EX01",
                   .machineClass = MachineClass::excavator, .bcmMethod = BcmMethod::none,
                   .status = status, .active = active,
                   .createdAt = Instant::utc(2026, 1, 1), .updatedAt = Instant::utc(2026, 2, 1)};
}

// Either a retired status or a cleared active flag rules a machine out. Being down does not: the
// machine can still be picked while it is stopped.
TEST(Machine, Selectable) {
    EXPECT_FALSE(machine(true, MachineStatus::retired).isSelectable());
    EXPECT_FALSE(machine(false, MachineStatus::available).isSelectable());
    EXPECT_TRUE(machine(true, MachineStatus::down).isSelectable());
}

// Comparing whole records also catches a field that withActive forgot to carry over, which a check
// of the flag alone would miss.
TEST(Machine, WithActiveChangesOnlyTheFlagAndDropsTheMirrorKey) {
    auto m = machine(true, MachineStatus::available);
    m.primaryKey = 12;
    const auto off = m.withActive(false);
    auto expected = m;
    expected.active = false;
    expected.primaryKey = std::nullopt;
    EXPECT_EQ(off, expected);
}

// A factor made from two ids, a machine and a number applies per load, with no limit to a
// material, a kind or a period.
TEST(MachineFactor, FourValuesMakeTheStandingPerLoadDefault) {
    const MachineFactor f{.id = "f", .orgId = "o", .machineId = "m", .factor = 14};
    EXPECT_EQ(f.basis, FactorBasis::per_load);
    EXPECT_FALSE(f.materialId || f.materialKind || f.effectiveFrom || f.effectiveTo || f.endDate);
}

// A reading that is present counts as known while its flag is unset. An explicit false overrides
// the number, so 1201.5 is still stored but no longer known.
TEST(MachineShiftHours, KnownReadings) {
    MachineShiftHours h{.id = "h", .shiftId = "sh", .siteId = "s", .machineId = "m",
                        .closing = 1201.5};
    EXPECT_TRUE(h.isClosingKnown());
    EXPECT_FALSE(h.isOpeningKnown());
    h.closingKnown = false;
    EXPECT_FALSE(h.isClosingKnown());
}

// Folding lowers the case, trims the ends and turns each run of white space into one space, so
// names typed differently can be matched.
TEST(Operator, Fold) {
    EXPECT_EQ(Operator::fold(" John\tSMITH \n"), "john smith");
    // A no-break space followed by an em space also becomes one plain space.
    EXPECT_EQ(Operator::fold(QStringLiteral("Ann\u00a0\u2003Lee")), "ann lee");
    EXPECT_EQ(Operator::fold("   "), "");
    // Accents, hyphens and full stops are kept, so names that differ in them stay different
    // people.
    EXPECT_NE(Operator::fold(QStringLiteral("Jos\u00e9")), Operator::fold("Jose"));
    EXPECT_NE(Operator::fold("Mary-Ann"), Operator::fold("Mary Ann"));
    EXPECT_NE(Operator::fold("J. Smith"), Operator::fold("J Smith"));
    const Operator o{.id = "op", .orgId = "o", .siteId = "s", .name = "John Smith", .active = true};
    EXPECT_EQ(o.folded(), Operator::fold("john   smith"));
}

// An ended duty differs from a live one only by its end date.
Duty duty(const char* id, const char* name, qint64 order, bool ended = false) {
    Duty d{.id = id, .orgId = "o", .siteId = "s", .name = name, .sortOrder = order};
    if (ended) d.endDate = Instant::utc(2026, 9, 1);
    return d;
}

// Both duties left out have sort order 0, so they would come first if the ended row or the other
// site's row slipped through.
TEST(Duty, SiteDutiesOrderBySortOrderThenCodeUnits) {
    QList<Duty> all{duty("1", "stockpile", 2), duty("2", "Roads", 2), duty("3", "dam", 1),
                    duty("4", "old", 0, true)};
    Duty other = duty("5", "elsewhere", 0);
    other.siteId = "t";
    all.append(other);
    QStringList names;
    for (const auto& d : siteDuties(all, "s")) names.append(d.name);
    // Roads and stockpile share order 2. Code units put the capital R (82) before the small s
    // (115), and the dam comes first by its order 1.
    EXPECT_EQ(names, (QStringList{"dam", "Roads", "stockpile"}));
}

// Follows one row through assigned, ended and assigned again. dutyOf skips ended rows and then
// looks up the duty by its id.
TEST(MachineShiftDuty, CopyAndDutyOfAMachine) {
    const QList<Duty> duties{duty("d1", "Roads", 1), duty("d2", "Dam", 2)};
    MachineShiftDuty row{.id = "r", .orgId = "o", .siteId = "s", .shiftId = "sh",
                         .machineId = "m", .dutyId = "d1",
                         .createdAt = Instant::utc(2026, 9, 1, 6)};
    EXPECT_EQ(dutyOf({row}, duties, "m", "sh")->name, "Roads");
    const auto ended = row.copyWith({.endDate = Instant::utc(2026, 9, 1, 9), .endReason = "Cleared"});
    EXPECT_EQ(ended.dutyId, "d1");
    EXPECT_EQ(ended.endReason, "Cleared");
    EXPECT_FALSE(dutyOf({ended}, duties, "m", "sh"));
    // clearEnd removes the date and the reason together; leaving them out of the call would keep
    // both.
    const auto moved = ended.copyWith({.dutyId = "d2", .clearEnd = true});
    EXPECT_FALSE(moved.endDate || moved.endReason);
    EXPECT_EQ(moved.createdAt, row.createdAt);
    // The ended row stands first in the list and must not hide the live one behind it.
    EXPECT_EQ(dutyOf({ended, moved}, duties, "m", "sh")->name, "Dam");
    auto unknown = moved;
    unknown.dutyId = "gone";
    // A live row whose duty id isn't in the list gives no duty instead of failing.
    EXPECT_FALSE(dutyOf({unknown}, duties, "m", "sh"));
}

}  // namespace
}  // namespace qrd
