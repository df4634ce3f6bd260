// One table-driven test over every record type: a filled record survives the
// trip through the backend row and through the mirror row unchanged.
#include <gtest/gtest.h>

#include "app/records/records.h"
#include "brick/mirror_fixture.h"
#include "support/fixed_tz.h"

namespace qrd {
namespace {

// The base class depends on R, so the test bodies have to reach these members through this->. The
// adapter is a reference to the one in the registry, not a copy, and tz_ lives as long as the test
// body runs.
template <class R>
class RecordRoundTrip : public ::testing::Test {
protected:
    test::FixedTz tz_{"Africa/Johannesburg"};
    const brick::RecordAdapter<R>& adapter = brick::sqliteMappings().get<R>();
};

using AllRecords = ::testing::Types<
    AppUser, Device, DieselMovement, DieselSheet, DieselTank, Downtime, Duty, HourComment,
    LogsheetLine, Machine, MachineFactor, MachineLastReading, MachineMeterReading,
    MachineShiftDuty, MachineShiftHours, Material, Operator, Org, ProductionPlan,
    ProductionPlanTarget, ProductionTransaction, ReleaseNote, RoleDef, RolePermission, Rollover,
    Shift, ShiftAssignment, Site, SiteBreak, SiteFactors, TruckClassFactor, UserRoleGrant,
    UserSite>;
// Each test below runs once for each type in the list. The list is kept by hand, so a new record
// type is not covered until it is added there.
TYPED_TEST_SUITE(RecordRoundTrip, AllRecords);

// The other tests lean on this one. A field left unset would come back absent and equal even if
// its column were lost, and two fields sharing a column would overwrite each other in the row.
TYPED_TEST(RecordRoundTrip, FixtureSetsEveryFieldWithDistinctColumns) {
    const auto r = test::filledRecord(this->adapter);
    QSet<QString> mirror, backend;
    for (const auto& f : this->adapter.fields()) {
        EXPECT_TRUE(f.access().isSet(r)) << f.name.toStdString();
        EXPECT_FALSE(mirror.contains(f.mirrorColumn)) << f.mirrorColumn.toStdString();
        mirror.insert(f.mirrorColumn);
        if (f.onBackend()) {
            EXPECT_FALSE(backend.contains(f.backendColumn)) << f.backendColumn.toStdString();
            backend.insert(f.backendColumn);
        }
    }
}

TYPED_TEST(RecordRoundTrip, MirrorRowReadsBackAsTheSameRecord) {
    const auto& a = this->adapter;
    const auto r = test::filledRecord(a);
    QVariantMap row = a.toSqlite(r);
    // The map holds one entry per column name, so a size equal to the field count shows that no
    // column was left out or written twice.
    EXPECT_EQ(row.size(), a.fields().size());
    EXPECT_FALSE(row.contains(QStringLiteral("_local_id")));
    // toSqlite leaves the mirror key out; a row read from the table has one, so the test adds it
    // by hand.
    row.insert(QStringLiteral("_local_id"), qint64(41));
    auto expected = r;
    expected.primaryKey = 41;
    EXPECT_EQ(a.fromSqlite(row), expected);
}

TYPED_TEST(RecordRoundTrip, MirrorValuesInColumnOrderReadBackAsTheSameRecord) {
    const auto& a = this->adapter;
    const auto r = test::filledRecord(a);
    // Values are matched by position here, with the key first and the fields after it. One value
    // too many or too few would shift the later ones into the wrong fields.
    QList<QVariant> values{qint64(41)};
    values.append(a.mirrorValues(r));
    auto expected = r;
    expected.primaryKey = 41;
    EXPECT_EQ(a.fromSqliteValues(values), expected);
    // A list of n columns has n - 1 commas: RolePermission has 3 fields and the key, so 4 columns
    // and 3 commas.
    EXPECT_EQ(a.mirrorSelectList().count(QLatin1Char(',')) + 1, a.mirrorColumns().size());
    EXPECT_TRUE(a.mirrorSelectList().startsWith(QStringLiteral("`_local_id`, ")));
}

TYPED_TEST(RecordRoundTrip, BackendRowReadsBackAsTheSameRecord) {
    const auto& a = this->adapter;
    const auto r = test::filledRecord(a);
    // Reading a row as the backend gives it keeps every backend field and
    // leaves the mirror-only ones absent.
    const auto read = a.fromSupabase(test::fullBackendRow(a, r));
    // With true, columns that are read but not sent are kept in the expected record; with false,
    // further down, they are taken out as well.
    EXPECT_EQ(read, test::withoutFields(a, r, true));
    EXPECT_FALSE(read.primaryKey.has_value());
    if (!a.sendsToBackend()) {
        // A record the backend only hands out refuses to be turned into a row to send, and the
        // checks after this need such a row.
        EXPECT_THROW(a.toSupabase(r), StateError);
        return;
    }
    const QJsonObject sent = a.toSupabase(r);
    QStringList keys = sent.keys();
    QStringList expectedKeys = a.sentColumns();
    // QJsonObject gives its keys sorted while sentColumns has an order of its own, so both are
    // sorted and only the set of names is compared.
    keys.sort();
    expectedKeys.sort();
    EXPECT_EQ(keys, expectedKeys);
    EXPECT_EQ(a.fromSupabase(sent), test::withoutFields(a, r, false));
    // Sending what was just read has to give the same JSON again, so a value may not change its
    // written form on the way through the record.
    EXPECT_EQ(a.toSupabase(a.fromSupabase(sent)), sent);
}

TYPED_TEST(RecordRoundTrip, StoredRecordReadsBackAndACopyTakesItsRow) {
    const auto& a = this->adapter;
    test::MemoryMirror mirror;
    const auto r = test::filledRecord(a);
    const qint64 key = mirror.store().store(a, r);
    EXPECT_EQ(a.primaryKeyByUniqueColumns(r, mirror.db()), key);
    // The record r is const, so storing it cannot have put a key into it; the key is known from
    // the return value alone.
    auto copy = r;  // same unique value, no mirror key
    EXPECT_EQ(mirror.store().store(a, copy), key);
    EXPECT_EQ(mirror.count(a.mirrorTable()), 1);
    const auto rows = mirror.store().read(a);
    ASSERT_EQ(rows.size(), 1);
    auto expected = r;
    expected.primaryKey = key;
    EXPECT_EQ(rows.front(), expected);
}

}  // namespace
}  // namespace qrd
