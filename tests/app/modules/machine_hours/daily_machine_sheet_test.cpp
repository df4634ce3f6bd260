/*
 * Checks how a shift's hours rows, the machine list and a name lookup become one sheet of machines
 * grouped by section. The helpers build small rows that agree on site "s1" and shift "sh1",
 * because a machine of another site or a row of another shift does not reach the sheet. Each test
 * passes them to dailyMachineSheet() and reads the groups, lines and counts back. The later tests
 * also narrow a sheet to the machines that worked and resolve the names in its heading.
 */
#include "app/modules/machine_hours/daily_machine_sheet.h"

#include <gtest/gtest.h>

namespace qrd {
namespace {

// The defaults, active and on the site of theShift(), put a machine on the sheet, so a test spells
// out only what should keep it off.
Machine machine(const QString& id, const QString& fleetNo, MachineClass c, bool active = true,
                const QString& site = QStringLiteral("s1")) {
    Machine m;
    m.id = id;
    m.siteId = site;
    m.fleetNo = fleetNo;
    m.machineClass = c;
    m.active = active;
    return m;
}

// An empty worked value means a row without a figure, which the sheet treats differently from 0.
// Two rows for the same machine and shift get the same id.
MachineShiftHours hoursOf(const QString& machineId, std::optional<double> worked, const QString& shiftId = "sh1") {
    MachineShiftHours h;
    h.id = machineId + shiftId;
    h.shiftId = shiftId;
    h.siteId = QStringLiteral("s1");
    h.machineId = machineId;
    h.hoursWorked = worked;
    return h;
}

// The two user ids match the users made in NamesAndCrew; the other tests pass an empty name
// lookup.
Shift theShift() {
    Shift s;
    s.id = QStringLiteral("sh1");
    s.siteId = QStringLiteral("s1");
    s.crew = CrewCode::B;
    s.supervisorId = QStringLiteral("u1");
    s.tallyClerkId = QStringLiteral("u2");
    return s;
}

// Keeps the order of the lines, so comparing the result checks sorting as well as content.
QStringList fleetNos(const QList<SheetLine>& lines) {
    QStringList out;
    for (const auto& l : lines) out.append(l.machine.fleetNo);
    return out;
}

QStringList titles(const DailyMachineSheet& sheet) {
    QStringList out;
    for (const auto& g : sheet.groups) out.append(titleOf(g.section));
    return out;
}

TEST(DailyMachineSheet, SectionsByClassInSectionOrder) {
    const QList<Machine> machines{
        machine("m1", "FEL2", MachineClass::fel),        machine("m2", "TLB1", MachineClass::tlb),
        machine("m3", "EX9", MachineClass::excavator),   machine("m4", "EX10", MachineClass::excavator),
        machine("m5", "WT1", MachineClass::water_truck), machine("m6", "SC1", MachineClass::screen),
        machine("m7", "LV1", MachineClass::lv),          machine("m8", "ADT1", MachineClass::adt),
        machine("m9", "CR1", MachineClass::mobile_crane),
    };
    const auto sheet = dailyMachineSheet({}, machines, {}, theShift());
    // Classes can share a section: FEL2 and TLB1 are both loaders, and the screen falls under
    // crushers. A section without machines gets no group, so RDT and RD are missing here.
    EXPECT_EQ(titles(sheet), QStringList({"EXCAVATORS", "ADT'S", "LOADERS", "BOWSERS", "CRUSHERS"}));
    EXPECT_EQ(fleetNos(sheet.groups[0].lines), QStringList({"EX10", "EX9"}));  // text order
    EXPECT_EQ(fleetNos(sheet.groups[2].lines), QStringList({"FEL2", "TLB1"}));
    EXPECT_EQ(sheet.machines(), 7);  // the light vehicle and the crane are on no section
    // A class without a section is what leaves LV1 off, so 9 machines give 7 lines.
    EXPECT_FALSE(sectionOf(MachineClass::lv).has_value());
    EXPECT_EQ(sectionOf(MachineClass::diesel_truck), SheetSection::bowsers);
    EXPECT_EQ(titleOf(SheetSection::rdts), QStringLiteral("RDT"));
    EXPECT_EQ(titleOf(SheetSection::rds), QStringLiteral("RD"));
}

TEST(DailyMachineSheet, InactiveAndOtherSiteMachinesAreLeftOff) {
    const QList<Machine> machines{
        machine("m1", "EX1", MachineClass::excavator),
        machine("m2", "EX2", MachineClass::excavator, false),
        machine("m3", "EX3", MachineClass::excavator, true, "s2"),
    };
    // Having hours does not bring a machine back. The row for m3 even carries site "s1", so it is
    // the machine's own site that decides.
    const auto sheet = dailyMachineSheet({hoursOf("m2", 5.0), hoursOf("m3", 5.0)}, machines, {}, theShift());
    EXPECT_EQ(fleetNos(sheet.lines()), QStringList({"EX1"}));
}

TEST(DailyMachineSheet, WorkedAndReadAreTwoDifferentQuestions) {
    const QList<Machine> machines{
        machine("m1", "EX1", MachineClass::excavator),  // a row without a figure
        machine("m2", "EX2", MachineClass::excavator),  // a figure of 0
        machine("m3", "EX3", MachineClass::excavator),  // worked 6.5 h
        machine("m4", "DZ1", MachineClass::dozer),      // no row at all
        machine("m5", "DZ2", MachineClass::dozer),      // a figure of 0
    };
    // Row order matters for m3, whose 1.0 is overwritten by 6.5. The row for m4 belongs to another
    // shift, so DZ1 ends up with none.
    const QList<MachineShiftHours> hours{
        hoursOf("m1", std::nullopt),
        hoursOf("m2", 0.0),
        hoursOf("m3", 1.0),
        hoursOf("m3", 6.5),  // a later row replaces an earlier one
        hoursOf("m5", 0.0),
        hoursOf("m4", 3.0, "other-shift"),
    };
    const auto sheet = dailyMachineSheet(hours, machines, {}, theShift());
    ASSERT_EQ(sheet.groups.size(), 2);
    const auto& ex = sheet.groups[0].lines;
    // A row without a figure counts as worked but not complete; a figure of 0 is the reverse,
    // complete but not worked.
    EXPECT_TRUE(ex[0].worked());
    EXPECT_FALSE(ex[0].complete());
    EXPECT_FALSE(ex[1].worked());
    EXPECT_TRUE(ex[1].complete());
    EXPECT_EQ(ex[2].hours->hoursWorked, 6.5);
    EXPECT_FALSE(sheet.groups[1].lines[0].hours.has_value());
    // Only lines with a figure count as read: EX2 and EX3 here, and DZ2 makes it 3 for the whole
    // sheet of 5.
    EXPECT_EQ(sheet.groups[0].read(), 2);
    EXPECT_EQ(sheet.read(), 3);
    EXPECT_EQ(sheet.machines(), 5);

    // EX1 stays because its figure is still open. DZ1 has no row and DZ2 has 0, so neither is
    // kept. The full sheet is const and stays as it was.
    const auto worked = sheet.workedOnly();
    EXPECT_EQ(fleetNos(worked.lines()), QStringList({"EX1", "EX3"}));
    EXPECT_EQ(titles(worked), QStringList({"EXCAVATORS"}));  // the dozers' group is dropped
    EXPECT_EQ(worked.shift, sheet.shift);
    EXPECT_EQ(worked.machines(), 2);
}

TEST(DailyMachineSheet, NamesAndCrew) {
    AppUser named;
    named.id = QStringLiteral("u1");
    named.fullName = QStringLiteral("Thandi Mokoena");
    named.email = QStringLiteral("thandi@pit.example");
    AppUser blank;
    blank.id = QStringLiteral("u2");
    blank.fullName = QStringLiteral("   ");
    blank.email = QStringLiteral("clerk@pit.example");
    // A full name of nothing but spaces counts as blank, so the second user is shown by email.
    const NameOf nameOf = displayNameIn({named, blank});

    // The heading is filled from the shift even when there are no machines and no hours.
    auto sheet = dailyMachineSheet({}, {}, nameOf, theShift());
    EXPECT_EQ(sheet.supervisor, QStringLiteral("Thandi Mokoena"));
    EXPECT_EQ(sheet.clerk, QStringLiteral("clerk@pit.example"));
    EXPECT_EQ(sheet.crew(), QStringLiteral("B"));
    EXPECT_TRUE(sheet.groups.isEmpty());

    Shift bare = theShift();
    bare.crew.reset();
    bare.supervisorId.reset();
    // An id that matches no user gives no name at all, the same result as the supervisor id that
    // was cleared, and the raw id is not shown instead.
    bare.tallyClerkId = QStringLiteral("nobody");
    sheet = dailyMachineSheet({}, {}, nameOf, bare);
    EXPECT_FALSE(sheet.supervisor.has_value());
    EXPECT_FALSE(sheet.clerk.has_value());
    EXPECT_FALSE(sheet.crew().has_value());
}

}  // namespace
}  // namespace qrd
