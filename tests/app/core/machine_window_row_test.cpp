/*
 * Checks the value semantics and the text form of a machine's window row and of the intent that
 * links to the machine hours. Rows compare their meters in whole tenths of an hour, so noise in a
 * double does not make two rows differ, and the hash has to follow the same rule. The exact
 * strings pin how missing values are written.
 */
#include "app/core/machine_window_row.h"

#include <gtest/gtest.h>

#include "app/core/machine_hours_link.h"

namespace qrd {
namespace {

MachineWindowRow sample() {
    MachineWindowRow r;
    r.machineId = QStringLiteral("m1");
    r.bucket = MachineBucket::loaders;
    r.fleetNo = QStringLiteral("EX-01");
    r.opening = 1234.5;
    r.openingEnd = MeterEnd::read;
    r.closing = 1246.0;
    r.closingEnd = MeterEnd::owed;
    r.hours = 11.5;
    r.shiftCount = 2;
    r.noHoursShifts = 1;
    r.loads = 140;
    return r;
}

TEST(MachineWindowRow, MetersCompareInTenths) {
    auto a = sample();
    auto b = sample();
    // Both round to 12345 tenths, so the rows are equal though the doubles are not. The next pair
    // rounds to 12346 and 12344 and differs.
    a.opening = 1234.52;
    b.opening = 1234.48;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    a.opening = 1234.56;
    b.opening = 1234.44;
    EXPECT_NE(a, b);
    b = sample();
    b.opening.reset();
    EXPECT_NE(sample(), b);
    b = sample();
    b.openPushes = 1;
    EXPECT_NE(sample(), b);
    EXPECT_EQ(MachineWindowRow::q(-0.05), -1);  // halves away from zero
    EXPECT_EQ(MachineWindowRow::q(std::nullopt), std::nullopt);
}

TEST(MachineWindowRow, TextForm) {
    EXPECT_EQ(sample().toString(),
              "MachineWindowRow(m1 EX-01 loaders: 1234.5(read) -> 1246(owed), hours 11.5, shifts 2/1/0/0, "
              "break false, loads 140, pushes -/0)");
    // With just an id set, the text shows the defaults: bucket support, both meter ends none and
    // the shift counts 0. A missing fleet number prints as ? and a missing number as -.
    MachineWindowRow bare;
    bare.machineId = QStringLiteral("m2");
    EXPECT_EQ(bare.toString(),
              "MachineWindowRow(m2 ? support: -(none) -> -(none), hours -, shifts 0/0/0/0, break false, loads -, "
              "pushes -/0)");
}

TEST(MachineHoursIntent, EqualityAndText) {
    MachineHoursIntent a{MachineHoursSection::availability, QStringLiteral("m1"), MachineBucket::adt, std::nullopt};
    MachineHoursIntent b = a;
    EXPECT_EQ(a, b);
    b.bucket = MachineBucket::rdt;
    EXPECT_NE(a, b);
    EXPECT_EQ(a.toString(), "MachineHoursIntent(section: availability, machineId: m1, bucket: adt, range: null)");
    EXPECT_EQ(MachineHoursIntent{}.toString(),
              "MachineHoursIntent(section: null, machineId: null, bucket: null, range: null)");
}

}  // namespace
}  // namespace qrd
