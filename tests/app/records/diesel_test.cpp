// Diesel tanks, sheets and movements.
#include <gtest/gtest.h>

#include "app/core/uuid.h"
#include "app/records/diesel_movement.h"
#include "app/records/diesel_sheet.h"
#include "app/records/diesel_tank.h"

namespace qrd {
namespace {

// A sheet held by tank T with no bowser. Tests that need the other kind of holder clear tankId and
// set bowserId themselves.
DieselSheet sheet() {
    return DieselSheet{.id = "sh", .orgId = "o", .siteId = "s", .shiftId = "shift", .tankId = "T",
                       .refNo = "R-1", .pumpOpen = 10, .dipL = 500, .notes = "n",
                       .capturedBy = "u", .signedBy = "v"};
}

// Both destinations are filled in for every kind, so the tests can show which one is read and that
// kinds other than transfer ignore them as transfer targets.
DieselMovement move(DieselMoveKind kind) {
    return DieselMovement{.id = "m", .orgId = "o", .siteId = "s", .shiftId = "shift",
                          .sheetId = "sh", .kind = kind, .toMachineId = "M", .toTankId = "T2",
                          .litres = 200, .issuedAt = Instant::utc(2026, 9, 1, 7),
                          .capturedBy = "u", .capturedAt = Instant::utc(2026, 9, 1, 7, 5)};
}

// The holder key carries its kind as a prefix, so a tank and a machine that share an id stay
// apart.
TEST(DieselSheet, HolderKeyAndNameBasedId) {
    auto s = sheet();
    EXPECT_EQ(s.holderKey(), "tank:T");
    s.tankId = std::nullopt;
    s.bowserId = "B";
    EXPECT_EQ(s.holderKey(), "machine:B");
    const QString id = DieselSheet::idFor("shift", "machine:B");
    // The id is a version 5 UUID of "shift|holder key". The same shift and holder therefore give
    // the same id each time, with no lookup needed.
    EXPECT_EQ(id, uuid::uuidV5("shift|machine:B"));
    EXPECT_EQ(id.size(), 36);
    // In the 36-character text form, index 14 is the version digit: 8 + 1 + 4 + 1 characters come
    // before it.
    EXPECT_EQ(id[14], QLatin1Char('5'));
    EXPECT_EQ(id, DieselSheet::idFor("shift", "machine:B"));
    EXPECT_NE(id, DieselSheet::idFor("shift", "tank:B"));
}

// An empty value in copyWith means "keep", so it can't also mean "clear". Clearing the reference
// needs its own flag.
TEST(DieselSheet, CopyKeepsWhatIsNotGivenAndClearsOnlyTheReference) {
    auto s = sheet();
    s.primaryKey = 9;
    s.requisitionNo = 77;
    const auto kept = s.copyWith({});
    auto expected = s;
    // The copy drops primaryKey and keeps everything else, so the expected value must drop it too
    // before comparing.
    expected.primaryKey = std::nullopt;
    EXPECT_EQ(kept, expected);
    const auto changed = s.copyWith({.pumpClose = 99.5, .refNo = "R-2"});
    EXPECT_EQ(changed.pumpClose, 99.5);
    EXPECT_EQ(changed.refNo, "R-2");
    EXPECT_EQ(changed.pumpOpen, 10);
    // When both are given, clearRef wins over the new refNo.
    const auto cleared = s.copyWith({.refNo = "ignored", .clearRef = true});
    EXPECT_FALSE(cleared.refNo);
    EXPECT_EQ(cleared.dipL, 500);
    EXPECT_EQ(cleared.requisitionNo, 77);
}

TEST(DieselTank, CopyWithCapacity) {
    DieselTank t{.id = "t", .orgId = "o", .siteId = "s", .code = "T1", .name = "Main",
                 .capacityL = 30000};
    // The clear flag beats a capacity given in the same call, as it does for a sheet's reference.
    EXPECT_FALSE(t.copyWith({.capacityL = 5, .clearCapacity = true}).capacityL);
    EXPECT_EQ(t.copyWith({}).capacityL, 30000);
    EXPECT_EQ(t.copyWith({.name = "Spare"}).name, "Spare");
}

TEST(DieselMovement, TransferTargetsAndBookChanges) {
    auto transfer = move(DieselMoveKind::transfer);
    // With both targets set, the tank is taken before the machine.
    EXPECT_EQ(transfer.transferTo(), "tank:T2");
    transfer.toTankId = std::nullopt;
    EXPECT_EQ(transfer.transferTo(), "machine:M");
    EXPECT_FALSE(move(DieselMoveKind::issue).transferTo());
    EXPECT_FALSE(move(DieselMoveKind::delivery).transferTo());

    // The first argument is the holder whose book is asked about, the second the holder of the
    // sheet. A delivery adds its litres to the sheet's holder, while an issue or a transfer takes
    // them away.
    EXPECT_EQ(move(DieselMoveKind::delivery).bookChange("tank:T", "tank:T"), 200);
    EXPECT_EQ(move(DieselMoveKind::issue).bookChange("tank:T", "tank:T"), -200);
    EXPECT_EQ(transfer.bookChange("tank:T", "tank:T"), -200);
    // toTankId was cleared above, so the transfer now goes to machine M: tank T loses 200 and M
    // gains 200.
    EXPECT_EQ(transfer.bookChange("machine:M", "tank:T"), 200);
    // Fuel issued to a machine is not booked as stock of that machine, unlike a transfer to it.
    EXPECT_EQ(move(DieselMoveKind::issue).bookChange("machine:M", "tank:T"), 0);
}

// Voiding returns a copy with the end date and reason set and the mirror key dropped; the litres
// and targets stay readable.
TEST(DieselMovement, VoidedKeepsEverythingAndMovesNothing) {
    auto m = move(DieselMoveKind::transfer);
    m.createdAt = Instant::utc(2026, 9, 1, 8);
    m.primaryKey = 3;
    const Instant at = Instant::utc(2026, 9, 1, 9);
    const auto v = m.voided(at, "Filed again: typo");
    auto expected = m;
    expected.endDate = at;
    expected.endReason = "Filed again: typo";
    expected.primaryKey = std::nullopt;
    EXPECT_EQ(v, expected);
    // Before voiding, this transfer would give -200 for T and 200 for T2. The end date brings both
    // sides to 0, so the two books stay in step.
    EXPECT_EQ(v.bookChange("tank:T", "tank:T"), 0);
    EXPECT_EQ(v.bookChange("tank:T2", "tank:T"), 0);
}

}  // namespace
}  // namespace qrd
