// The reading rules of rows, on a few records where each rule shows.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "app/records/records.h"
#include "brick/mirror_fixture.h"
#include "support/fixed_tz.h"

namespace qrd {
namespace {

using brick::ConversionError;
using brick::sqliteMappings;
using brick::supabaseMappings;

// Checks how rows turn into records and back, using small rows written out by hand. Backend rows
// come as JSON text through json() and mirror rows as maps of SQL values; an adapter reads them,
// and the tests look at the fields, at the refusal, or at the forms written for either store. Many
// tests start from a row that reads and change one column at a time, so that the outcome can be
// laid to that column. Where a date without a time is involved, a FixedTz pins the time zone
// first. Text that does not parse gives json() an empty object.
QJsonObject json(const char* text) { return QJsonDocument::fromJson(text).object(); }

// A row that reads, built anew for each call so that a test may change its own copy. It holds some
// odd values on purpose: a stamp with an offset, one with microseconds, and an end_date that is no
// date.
QJsonObject movementRow() {
    return json(R"({"id":"m1","org_id":"o","site_id":"s","shift_id":"sh","sheet_id":"d",
        "kind":"issue","to_machine_id":"M","to_tank_id":null,"supplier":null,
        "meter_before":10,"meter_after":210.5,"litres":200.5,"machine_reading":null,
        "driver_name":"Sam","driver_coy_no":null,"work_type":null,
        "issued_at":"2026-09-01T07:00:00.000Z","captured_by":"u",
        "captured_at":"2026-09-01T07:01:00+02:00","device_id":null,"end_date":"soon",
        "end_reason":null,"created_at":"2026-09-01T07:02:00.123456Z","updated_at":null})");
}

TEST(BackendRows, ReadByTheRules) {
    const auto& a = supabaseMappings().get<DieselMovement>();
    const auto m = a.fromSupabase(movementRow());
    EXPECT_EQ(m.kind, DieselMoveKind::issue);
    EXPECT_EQ(m.meterBefore, 10.0);  // an integral number is a real too
    EXPECT_EQ(m.litres, 200.5);
    EXPECT_FALSE(m.endDate);  // an optional instant that does not parse is absent
    EXPECT_FALSE(m.toTankId);
    // 07:01 at two hours ahead of UTC is 05:01 UTC.
    EXPECT_EQ(m.capturedAt, Instant::utc(2026, 9, 1, 5, 1));  // +02:00 read as UTC
    // All six digits of the fraction survive, so an instant is finer than a millisecond.
    EXPECT_EQ(m.createdAt->toIso(), "2026-09-01T07:02:00.123456Z");
    // The local key comes from the mirror's `_local_id`, which a backend row does not have.
    EXPECT_FALSE(m.primaryKey);
}

// One change to the row of movementRow() and the refusal it has to cause.
struct BadRow {
    // Shown in the trace when a case fails.
    const char* why;
    const char* column;
    const char* value;  // JSON text; nullptr removes the column
    // Compared in full with the reason of the error, so a change of wording there has to be made
    // here too.
    const char* reason;
};

TEST(BackendRows, MalformedRowsFailAsAWholeWithASentence) {
    const auto& a = supabaseMappings().get<DieselMovement>();
    // Nothing is converted on the way in: the text "200" is no number and the number 7 is no text.
    // A missing column and a null one are told apart, and enumeration names match by case, so
    // "Issue" is unknown while "issue" reads.
    const BadRow cases[] = {
        {"missing required", "sheet_id", nullptr, "is missing"},
        {"null required", "litres", "null", "is null"},
        {"text for a number", "litres", "\"200\"", "holds text where a number is expected"},
        {"number for text", "captured_by", "7", "holds the number 7 where text is expected"},
        {"boolean for text", "org_id", "true",
         "holds a boolean where text is expected"},
        {"required instant junk", "issued_at", "\"soon\"",
         "holds \"soon\", which is no ISO-8601 date"},
        {"unknown kind", "kind", "\"refill\"", "No enum value with that name"},
        {"capital letter", "kind", "\"Issue\"", "No enum value with that name"},
        {"object for text", "supplier", "{}", "holds an object where text is expected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        QJsonObject row = movementRow();
        // A null pointer takes the column out, while the text "null" leaves it in with a JSON
        // null.
        if (c.value) {
            // QJsonDocument parses an array or an object but no bare value, so the value is
            // wrapped: 7 becomes [7], and the first element is the number 7.
            row.insert(c.column, QJsonDocument::fromJson(QByteArray("[") + c.value + "]")
                                     .array()
                                     .at(0));
        } else {
            row.remove(c.column);
        }
        try {
            a.fromSupabase(row);
            // Reached only when the row was read, which is the failure here.
            ADD_FAILURE() << "the row must be refused";
        } catch (const ConversionError& e) {
            EXPECT_EQ(e.record(), "DieselMovement");
            EXPECT_EQ(e.column(), c.column);
            EXPECT_EQ(e.reason(), c.reason);
            // The message is a whole sentence that names the record and the column and ends in a
            // full stop, fit to be shown as it is.
            EXPECT_TRUE(e.message().startsWith("A DieselMovement row cannot be read: column \"" +
                                               QString::fromLatin1(c.column) + "\""));
            EXPECT_TRUE(e.message().endsWith('.'));
        }
        QString error;
        // The same refusal without an exception: the result is empty and the text goes to the
        // caller's string.
        EXPECT_FALSE(a.tryFromSupabase(row, &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(BackendRows, AnIntegerColumnRefusesAFraction) {
    const auto& a = supabaseMappings().get<RoleDef>();
    auto row = json(R"({"code":"tc","name":"Tally","scope":"site","rank":3})");
    // The row is read unchanged first, so the refusals below can only come from the value put in.
    EXPECT_EQ(a.fromSupabase(row).rank, 3);
    row.insert("rank", 3.5);
    EXPECT_THROW(a.fromSupabase(row), ConversionError);
    row.insert("rank", "3");
    EXPECT_THROW(a.fromSupabase(row), ConversionError);
    // An unknown enumeration name is an ArgumentError like enumByName's.
    row.insert("rank", 3);
    row.insert("scope", "everywhere");
    // The unknown kind of a movement above is caught as a ConversionError, so a handler for either
    // type gets hold of such a refusal.
    EXPECT_THROW(a.fromSupabase(row), ArgumentError);
}

TEST(MirrorRows, BooleansAreTrueOnlyForTheIntegerOne) {
    const auto& a = sqliteMappings().get<UserSite>();
    // A null crew stays in the row throughout and has to read as absent whatever is_primary holds.
    QVariantMap row{{"id", "p"}, {"user_id", "u"}, {"site_id", "s"}, {"crew", QVariant()},
                    {"_local_id", qint64(5)}};
    // Only the integer 1 is true. The integer 2, the text "1" and the fraction 1.5 read as false,
    // and none of them is a refusal, unlike a wrong type in a text or number column.
    const std::pair<QVariant, bool> cases[] = {
        {qint64(1), true}, {qint64(2), false}, {qint64(0), false},
        {QVariant(), false}, {QString("1"), false}, {1.5, false},
    };
    for (const auto& [value, expected] : cases) {
        row.insert("is_primary", value);
        const auto s = a.fromSqlite(row);
        EXPECT_EQ(s.isPrimary, expected) << value.toString().toStdString();
        // `_local_id` from the row becomes the record's primaryKey.
        EXPECT_EQ(s.primaryKey, 5);
        EXPECT_FALSE(s.crew);
    }
    const auto& h = sqliteMappings().get<MachineShiftHours>();
    // Three flags hold null, 0 and 2, and meter_break is not in the row at all. None of the four
    // reads as true.
    QVariantMap hours{{"id", "h"}, {"shift_id", "sh"}, {"site_id", "s"}, {"machine_id", "m"},
                      {"opening_known", QVariant()}, {"closing_known", qint64(0)},
                      {"spans_prior", qint64(2)}};
    const auto read = h.fromSqlite(hours);
    EXPECT_FALSE(read.openingKnown);
    EXPECT_EQ(read.closingKnown, false);
    EXPECT_FALSE(read.spansPrior);
    EXPECT_FALSE(read.meterBreak);  // a missing required boolean reads false
    // The same column that read false with 0 reads true with 1, so the checks above are not
    // passing on a flag that never turns true.
    hours.insert("closing_known", qint64(1));
    EXPECT_EQ(h.fromSqlite(hours).closingKnown, true);
}

TEST(MirrorRows, RequiredValuesAndTypesStillHold) {
    const auto& a = sqliteMappings().get<Machine>();
    // Set before the record is built, because its dates are written and read back and should not
    // depend on the zone of the computer.
    test::FixedTz tz("UTC");
    // Kept unchanged as the start of each case; copying it again undoes the change of the case
    // before.
    const auto full = a.toSqlite(test::filledRecord(a));
    auto row = full;
    row.remove("machine_class");
    EXPECT_THROW(a.fromSqlite(row), ConversionError);
    row = full;
    // A fleet number that happens to be all digits still has to be stored as text.
    row.insert("fleet_no", qint64(12));
    EXPECT_THROW(a.fromSqlite(row), ConversionError);
    row = full;
    // Not rounded or cut to 2019: a fraction in an integer column is refused.
    row.insert("year_built", 2019.5);
    EXPECT_THROW(a.fromSqlite(row), ConversionError);
    row = full;
    row.insert("bucket_size_m3", qint64(6));  // an integer in a real column is a real
    EXPECT_EQ(a.fromSqlite(row).bucketSizeM3, 6.0);
    // in_service_on is optional, so text that is no date leaves it empty and does not refuse the
    // row.
    row.insert("in_service_on", "not a date");
    EXPECT_FALSE(a.fromSqlite(row).inServiceOn);
}

TEST(ColumnNames, MachineClassAndSiteActiveDifferBetweenStores) {
    const auto& m = supabaseMappings().get<Machine>();
    // The backend calls the column "class" and the mirror calls it "machine_class". Each form has
    // to use its own name and leave out the other.
    auto row = json(R"({"id":"m","org_id":"o","site_id":"s","fleet_no":"DZ1","class":"dozer",
        "bcm_method":"none","status":"available","active":true})");
    const Machine machine = m.fromSupabase(row);
    EXPECT_EQ(machine.machineClass, MachineClass::dozer);
    EXPECT_EQ(m.toSupabase(machine).value("class"), "dozer");
    EXPECT_FALSE(m.toSupabase(machine).contains("machine_class"));
    EXPECT_EQ(m.toSqlite(machine).value("machine_class"), "dozer");
    EXPECT_FALSE(m.toSqlite(machine).contains("class"));
    row.remove("class");
    row.insert("machine_class", "dozer");
    // The mirror's name means nothing in a backend row, so the required class counts as missing.
    EXPECT_THROW(m.fromSupabase(row), ConversionError);

    const auto& s = supabaseMappings().get<Site>();
    const auto site = s.fromSupabase(json(R"({"id":"s","org_id":"o","code":"P1","name":"Pit",
        "day_start_hour":6,"shift_hours":12,"active":false,"charge_whole_pit_stops":null,
        "updated_at":"2026-09-01T00:00:00Z"})"));
    EXPECT_FALSE(site.isActive);
    EXPECT_FALSE(site.chargeWholePitStops);
    // The field is empty after a null, yet the method answers true: a site that has not said
    // otherwise charges whole pit stops.
    EXPECT_TRUE(site.chargesWholePitStops());
    const auto sent = s.toSupabase(site);
    EXPECT_EQ(sent.value("active"), false);
    // These are read from the backend but not written to it, and the mirror's name is_active must
    // not slip into the backend form.
    EXPECT_FALSE(sent.contains("is_active") || sent.contains("charge_whole_pit_stops") ||
                 sent.contains("updated_at"));
    const auto mirror = s.toSqlite(site);
    // The mirror stores a boolean as an integer, false as 0.
    EXPECT_EQ(mirror.value("is_active"), qint64(0));
    EXPECT_TRUE(mirror.contains("charge_whole_pit_stops"));
    // An empty value is written as a null under its name and not left out, so storing the row can
    // clear what the column held before.
    EXPECT_FALSE(mirror.value("charge_whole_pit_stops").isValid());
    // Read without a fraction and written with three digits, the same instant in the mirror's one
    // form.
    EXPECT_EQ(mirror.value("updated_at"), "2026-09-01T00:00:00.000Z");
    EXPECT_FALSE(s.fromSqlite(mirror).chargeWholePitStops);
}

TEST(NotSentColumns, DieselSheetKeepsThemInTheMirrorOnly) {
    const auto& a = supabaseMappings().get<DieselSheet>();
    DieselSheet sheet{.id = DieselSheet::idFor("sh", "tank:T"), .orgId = "o", .siteId = "s",
                      .shiftId = "sh", .tankId = "T", .capturedBy = "u"};
    const auto sent = a.toSupabase(sheet);
    EXPECT_FALSE(sent.contains("requisition_no"));
    EXPECT_FALSE(sent.contains("created_at"));
    EXPECT_FALSE(sent.contains("updated_at"));
    // An empty field that is sent goes out as a null, while a column that is not sent has no key
    // at all.
    EXPECT_TRUE(sent.value("ref_no").isNull());
    const auto mirror = a.toSqlite(sheet);
    for (const char* c : {"requisition_no", "created_at", "updated_at"}) {
        EXPECT_TRUE(mirror.contains(c)) << c;
        // The key is there and the value is null, as the record has nothing in these three fields.
        EXPECT_FALSE(mirror.value(c).isValid()) << c;
    }
    auto row = sent;
    row.remove("ref_no");
    // The row now names neither ref_no nor requisition_no and still reads, since an absent
    // optional column is no refusal.
    EXPECT_FALSE(a.fromSupabase(row).requisitionNo);
}

TEST(NotSentColumns, SiteFactorsFromTheBackendHaveNoUpdatedAt) {
    // The period has no time and is read as midnight in the local zone, so the zone is fixed
    // before the row is read.
    test::FixedTz tz("Africa/Johannesburg");
    const auto& a = supabaseMappings().get<SiteFactors>();
    const auto f = a.fromSupabase(json(R"({"id":"f","org_id":"o","site_id":"s",
        "period":"2026-09-01","scheduled_hours":24,"fatigue_hours":2,"other_loss_hours":4.7,
        "productive_hours":17,"coal_density":1.5,"source":"custom",
        "updated_at":"2026-09-02T00:00:00Z"})"));
    // The row does carry an updated_at; the adapter passes over it.
    EXPECT_FALSE(f.updatedAt);
    // 24 less 2 less 4.7 would be 17.3, so 17 shows that the figure is taken from the row and not
    // worked out again.
    EXPECT_EQ(f.productiveHours, 17.0);
    EXPECT_EQ(f.period.toIso(), "2026-09-01T00:00:00.000");  // date-only: local midnight
    const auto sent = a.toSupabase(f);
    EXPECT_FALSE(sent.contains("productive_hours") || sent.contains("updated_at"));
    EXPECT_EQ(sent.value("period"), "2026-09-01T00:00:00.000");
    // What was passed over on reading is a null in the mirror.
    EXPECT_FALSE(sqliteMappings().get<SiteFactors>().toSqlite(f).value("updated_at").isValid());
}

TEST(NotSentColumns, OperatorAndDutyRowsOfEqualShape) {
    const auto& op = supabaseMappings().get<Operator>();
    // createdAt is filled in to show that it stays behind even when it has a value.
    const Operator o{.id = "op", .orgId = "o", .siteId = "s", .name = "Ann", .active = true,
                     .createdAt = Instant::utc(2026, 9, 1)};
    QStringList keys = op.toSupabase(o).keys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"active", "id", "name", "notes", "org_id", "site_id"}));
    // Eight columns in the mirror against the six that are sent.
    EXPECT_EQ(sqliteMappings().get<Operator>().toSqlite(o).size(), 8);

    const auto& d = supabaseMappings().get<MachineShiftDuty>();
    const MachineShiftDuty duty{.id = "r", .orgId = "o", .siteId = "s", .shiftId = "sh",
                                .machineId = "m", .dutyId = "d"};
    const auto sent = d.toSupabase(duty);
    const auto mirror = sqliteMappings().get<MachineShiftDuty>().toSqlite(duty);
    // For this record nothing is held back: the ten columns go to both stores.
    EXPECT_EQ(sent.size(), 10);
    // Both lists of keys come in sorted order, so they can be compared as they are.
    EXPECT_EQ(QStringList(mirror.keys()), sent.keys());
    EXPECT_TRUE(sent.value("end_date").isNull());
}

TEST(ReadOnlyRecords, RefuseTheBackendForm) {
    // Listed in the order in which the adapters come, since the comparison below minds the order.
    // A record that starts or stops being sent has to be added or taken out here.
    const QStringList readOnly{"Device", "Duty", "MachineLastReading", "MachineShiftHours",
                               "Org", "ReleaseNote", "RoleDef", "RolePermission",
                               "TruckClassFactor", "UserRoleGrant", "UserSite"};
    QStringList found;
    for (const auto* a : supabaseMappings().adapters()) {
        if (!a->sendsToBackend()) found.append(a->recordType());
    }
    EXPECT_EQ(found, readOnly);
    const auto& t = supabaseMappings().get<TruckClassFactor>();
    // Written out as a try because the wording of the error is checked along with its type.
    try {
        t.toSupabase(TruckClassFactor{.id = "t", .orgId = "o", .siteId = "s"});
        FAIL() << "a truck-class factor has no backend form";
    } catch (const StateError& e) {
        EXPECT_STREQ(e.what(), "TruckClassFactor records are never sent to the backend.");
    }
}

}  // namespace
}  // namespace qrd
