// Storing records in the mirror: found by the unique value, else by the
// record's own mirror key, else inserted.
#include "brick/mirror_store.h"

#include <gtest/gtest.h>

#include "app/records/records.h"
#include "brick/mirror_fixture.h"

namespace qrd {
namespace {

using brick::sqliteMappings;

// The helper leaves primaryKey unset, so a tank made here can only be matched to a row by its id.
// Two tanks made by it differ in id and name alone.
DieselTank tank(const char* id, const char* name) {
    return DieselTank{.id = id, .orgId = "o", .siteId = "s", .code = "T1", .name = name};
}

// Whole statements are compared, so the eight leading spaces count too. Only the table and the
// column after WHERE change from record to record; the value itself is bound to the question mark.
TEST(MirrorLookup, StatementsNameTheTableAndTheUniqueColumn) {
    EXPECT_EQ(sqliteMappings().get<DieselTank>().lookupSql(),
              "        SELECT * FROM `DieselTank` WHERE id = ? LIMIT 1");
    EXPECT_EQ(sqliteMappings().get<RoleDef>().lookupSql(),
              "        SELECT * FROM `RoleDef` WHERE code = ? LIMIT 1");
    EXPECT_EQ(sqliteMappings().get<MachineLastReading>().lookupSql(),
              "        SELECT * FROM `MachineLastReading` WHERE machine_id = ? LIMIT 1");
}

TEST(MirrorStore, InsertsUpdatesByUniqueValueAndByOwnKey) {
    test::MemoryMirror mirror;
    const auto& a = sqliteMappings().get<DieselTank>();
    // With no row stored yet the lookup gives an empty result, which is what sends the first store
    // on to an insert.
    EXPECT_FALSE(a.primaryKeyByUniqueColumns(tank("t1", "Main"), mirror.db()));
    const qint64 first = mirror.store().store(a, tank("t1", "Main"));
    const qint64 second = mirror.store().store(a, tank("t2", "Spare"));
    EXPECT_NE(first, second);
    EXPECT_EQ(mirror.count("DieselTank"), 2);

    // A copy without a mirror key lands on the row of its id.
    const auto stored = mirror.store().read(a);
    // The record read back carries its mirror key, but copyWith does not hand it on. The store
    // below can therefore reach the first row only through the id "t1".
    const auto renamed = stored.front().copyWith({.name = "Main tank"});
    EXPECT_FALSE(renamed.primaryKey);
    EXPECT_EQ(mirror.store().store(a, renamed), first);
    EXPECT_EQ(mirror.count("DieselTank"), 2);
    EXPECT_EQ(mirror.store().read(a).front().name, "Main tank");

    // A record whose id is not stored but that carries a mirror key updates
    // that row.
    auto moved = tank("t3", "Moved");
    // The lookup for "t3" finds nothing, so the key decides. The row that held "t2" takes the new
    // id along with the new name, and the count stays at 2.
    moved.primaryKey = second;
    EXPECT_EQ(mirror.store().store(a, moved), second);
    EXPECT_EQ(mirror.count("DieselTank"), 2);
    EXPECT_EQ(mirror.store().read(a).back().id, "t3");

    // A mirror key that names no row inserts.
    auto stray = tank("t4", "Stray");
    stray.primaryKey = 999;
    const qint64 fourth = mirror.store().store(a, stray);
    // The insert does not take over the stray 999 but gets a key of its own, so a caller has to go
    // on with the key that store returns.
    EXPECT_NE(fourth, 999);
    EXPECT_EQ(mirror.count("DieselTank"), 3);
}

TEST(MirrorStore, RolesAreFoundByCodeAndLastReadingsByMachine) {
    test::MemoryMirror mirror;
    const auto& roles = sqliteMappings().get<RoleDef>();
    RoleDef r{.code = "tally_clerk", .name = "Tally clerk", .scope = RoleScope::site, .rank = 5};
    const qint64 key = mirror.store().store(roles, r);
    // An empty lookup result would compare unequal to the key, so this line also proves that the
    // row was found.
    EXPECT_EQ(roles.primaryKeyByUniqueColumns(r, mirror.db()), key);
    r.name = "Clerk";
    EXPECT_EQ(mirror.store().store(roles, r), key);
    EXPECT_EQ(mirror.count("RoleDef"), 1);

    const auto& last = sqliteMappings().get<MachineLastReading>();
    MachineLastReading m{.machineId = "m1", .siteId = "s", .reading = 1200.5,
                         .readAt = Instant::utc(2026, 9, 1, 6), .capturedBy = "u"};
    const qint64 k = mirror.store().store(last, m);
    // Only the reading changes. The machine stays "m1", so the second store has to overwrite
    // 1200.5 with 1210.0 in the same row.
    m.reading = 1210.0;
    EXPECT_EQ(mirror.store().store(last, m), k);
    EXPECT_EQ(mirror.count("MachineLastReading"), 1);
    EXPECT_EQ(mirror.store().read(last).front().reading, 1210.0);
}

TEST(MirrorStore, RowsWithoutAUniqueMarkAreStillFoundByKey) {
    // Tables rebuilt by the migrations lose the UNIQUE mark of their key.
    test::MemoryMirror mirror;
    // Without a UNIQUE mark SQLite itself would accept a second row with the id "s1". The single
    // row counted below therefore depends on the store looking the id up before it writes.
    mirror.db().exec("DROP TABLE `Site`");
    mirror.db().exec("CREATE TABLE `Site` (`_local_id` INTEGER PRIMARY KEY, `id` VARCHAR NULL, "
                   "`org_id` VARCHAR NULL, `code` VARCHAR NULL, `name` VARCHAR NULL, "
                   "`timezone` VARCHAR NULL, `day_start_hour` INTEGER NULL, "
                   "`shift_hours` INTEGER NULL, `is_active` BOOLEAN NULL, "
                   "`updated_at` DATETIME NULL, `charge_whole_pit_stops` BOOLEAN NULL, "
                   "`plan_coal_unit` VARCHAR NULL, `plan_recovery` VARCHAR NULL)");
    const auto& a = sqliteMappings().get<Site>();
    Site s{.id = "s1", .orgId = "o", .code = "P1", .name = "Pit", .dayStartHour = 6,
           .shiftHours = 12, .isActive = true};
    const qint64 key = mirror.store().store(a, s);
    s.isActive = false;
    EXPECT_EQ(mirror.store().store(a, s), key);
    EXPECT_EQ(mirror.count("Site"), 1);
    // A false has to arrive as a value of its own; if it were taken for an absent field, the row
    // would keep the earlier true.
    EXPECT_FALSE(mirror.store().read(a).front().isActive);
}

TEST(MirrorStore, AFailedStatementThrowsAndKeepsWhatWasStored) {
    test::MemoryMirror mirror;
    const auto& a = sqliteMappings().get<DieselTank>();
    mirror.store().store(a, tank("t1", "Main"));
    // Taking the table away makes the next store fail inside SQLite, whatever the record holds.
    mirror.db().exec("DROP TABLE `DieselTank`");
    EXPECT_THROW(mirror.store().store(a, tank("t2", "Spare")), brick::SqliteError);
    mirror.db().exec(brick::createTableSql(a));
    // A savepoint left open by the failure would make this fail.
    mirror.db().exec("BEGIN");
    mirror.db().exec("COMMIT");
    // Dropping a table also drops its AUTOINCREMENT counter, so the first row of the rebuilt table
    // gets key 1. Had "t2" left a row behind, the key would be higher.
    EXPECT_EQ(mirror.store().store(a, tank("t3", "Third")), 1);
}

TEST(MirrorStore, CreateTableFromTheColumns) {
    EXPECT_EQ(brick::createTableSql(sqliteMappings().get<RolePermission>()),
              "CREATE TABLE IF NOT EXISTS `RolePermission` (`_local_id` INTEGER PRIMARY KEY "
              "AUTOINCREMENT, `id` VARCHAR NULL UNIQUE, `role_code` VARCHAR NULL, "
              "`permission_code` VARCHAR NULL)");
    EXPECT_TRUE(brick::isPlainIdentifier("MachineShiftHours"));
    // Table names stand between backticks in the statements and cannot be bound as values. A
    // backtick inside a name would end the quoting early, so such a name does not count as plain.
    EXPECT_FALSE(brick::isPlainIdentifier("x`; DROP TABLE y"));
}

}  // namespace
}  // namespace qrd
