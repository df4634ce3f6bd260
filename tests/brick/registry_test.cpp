/*
 * Holds both mapping registries against one hand-written table that gives, for each record type,
 * its backend table, unique column, field count and the columns the two stores treat differently.
 * The first test pairs that table with the registries by position and the second looks adapters up
 * by type name, so a new record needs a row at its alphabetical place and a higher count than 33.
 * The remaining tests search the columns for names that differ between the stores and check the
 * type labels. Only the descriptions of the mappings are read; no record is stored or sent.
 */
#include "brick/registry.h"

#include <gtest/gtest.h>

#include "app/records/records.h"

namespace qrd {
namespace {

using brick::sqliteMappings;
using brick::supabaseMappings;

struct Row {
    const char* record;
    const char* table;
    const char* unique;  // mirror column
    // The mirror key is not counted: DieselTank has 10 fields and so 11 mirror columns.
    int fields;
    // Speaks for the adapter as a whole. Device is false here and still has an empty notSent,
    // because its single columns are not marked as unsent.
    bool sent;
    // Both lists are compared in order, so the names have to stand in the order of the adapter's
    // columns.
    QStringList notSent;     // backend columns read but never sent
    QStringList mirrorOnly;  // mirror columns the backend lacks
};

// The rows have to stay in alphabetical order of the record name, since the first test compares
// row i with adapter i. The list is built on the first call and shared by reference afterwards.
const QList<Row>& adapterTable() {
    static const QList<Row> rows{
        {"AppUser", "users", "id", 15, true, {}, {}},
        {"Device", "devices", "id", 12, false, {}, {}},
        {"DieselMovement", "diesel_movements", "id", 24, true, {"created_at", "updated_at"}, {}},
        {"DieselSheet", "diesel_sheets", "id", 18, true,
         {"requisition_no", "created_at", "updated_at"}, {}},
        {"DieselTank", "diesel_tanks", "id", 10, true, {"created_at", "updated_at"}, {}},
        {"Downtime", "downtime", "id", 20, true, {"created_at", "updated_at"}, {}},
        {"Duty", "duties", "id", 10, false, {}, {}},
        {"HourComment", "hour_comments", "id", 14, true, {"created_at", "updated_at"}, {}},
        {"LogsheetLine", "logsheet_lines", "id", 16, true,
         {"end_date", "end_reason", "end_machine_id"}, {}},
        {"Machine", "machines", "id", 32, true, {}, {}},
        {"MachineFactor", "machine_factors", "id", 16, true,
         {"created_at", "updated_at", "created_by", "updated_by"}, {}},
        {"MachineLastReading", "v_machine_last_reading", "machine_id", 5, false, {}, {}},
        {"MachineMeterReading", "machine_meter_readings", "id", 21, true,
         {"created_at", "updated_at"}, {}},
        {"MachineShiftDuty", "machine_shift_duties", "id", 10, true, {}, {}},
        {"MachineShiftHours", "v_machine_shift_hours", "id", 19, false, {}, {}},
        {"Material", "materials", "id", 11, true, {}, {}},
        {"Operator", "operators", "id", 8, true, {"created_at", "updated_at"}, {}},
        {"Org", "orgs", "id", 4, false, {}, {}},
        {"ProductionPlan", "production_plan", "id", 9, true, {}, {"updated_at"}},
        {"ProductionPlanTarget", "production_plan_target", "id", 8, true, {}, {"updated_at"}},
        {"ProductionTransaction", "production_transactions", "id", 21, true,
         {"bcm", "end_date", "end_reason"}, {}},
        {"ReleaseNote", "release_notes", "id", 8, false, {}, {}},
        {"RoleDef", "roles", "code", 5, false, {}, {}},
        {"RolePermission", "role_permissions", "id", 3, false, {}, {}},
        {"Rollover", "rollovers", "id", 15, true, {"created_at", "updated_at"}, {}},
        {"Shift", "shifts", "id", 18, true, {}, {}},
        {"ShiftAssignment", "shift_assignments", "id", 7, true, {}, {}},
        {"Site", "sites", "id", 12, true, {"charge_whole_pit_stops", "updated_at"}, {}},
        {"SiteBreak", "site_breaks", "id", 10, true, {}, {}},
        {"SiteFactors", "site_factors", "id", 18, true, {"productive_hours"}, {"updated_at"}},
        {"TruckClassFactor", "truck_class_factors", "id", 11, false, {}, {}},
        {"UserRoleGrant", "user_roles", "id", 5, false, {}, {}},
        {"UserSite", "user_sites", "id", 7, false, {}, {}},
    };
    return rows;
}

TEST(MappingRegistry, BothStoresListTheRecordsAlphabeticallyWithSeparateAdapters) {
    // The sizes are asserted first because the loop indexes both registries and the table up to
    // 32; a shorter list would be read past its end.
    ASSERT_EQ(supabaseMappings().size(), 33);
    ASSERT_EQ(sqliteMappings().size(), 33);
    for (qsizetype i = 0; i < 33; ++i) {
        const auto* b = supabaseMappings().adapters()[i];
        const auto* m = sqliteMappings().adapters()[i];
        EXPECT_EQ(b->recordType(), QString::fromLatin1(adapterTable()[i].record));
        EXPECT_EQ(m->recordType(), b->recordType());
        // The names are equal but the objects are not: each registry owns its own adapter for a
        // record.
        EXPECT_NE(b, m);
        if (i > 0) {
            // A strict comparison of neighbours proves the order and also rules out a type
            // registered twice.
            EXPECT_LT(supabaseMappings().adapters()[i - 1]->recordType(), b->recordType());
        }
    }
    // Addresses are compared, so lookup by type and lookup by name have to end at the very same
    // adapter and not at an equal one.
    EXPECT_EQ(&supabaseMappings().get<Machine>(), supabaseMappings().byType("Machine"));
    EXPECT_EQ(sqliteMappings().byBackendTable("v_machine_shift_hours")->recordType(),
              "MachineShiftHours");
    // An unknown name is answered with a null pointer and not with an exception, so callers have
    // to check before using the result.
    EXPECT_EQ(sqliteMappings().byType("Nothing"), nullptr);
}

TEST(MappingRegistry, EachAdapterMatchesItsTable) {
    for (const auto& row : adapterTable()) {
        SCOPED_TRACE(row.record);
        const auto* a = sqliteMappings().byType(QString::fromLatin1(row.record));
        // The pointer is used right below, so a missing adapter ends the test here. Rows after it
        // are then not checked.
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->backendTable(), QString::fromLatin1(row.table));
        EXPECT_EQ(a->mirrorTable(), QString::fromLatin1(row.record));
        EXPECT_EQ(a->uniqueColumn(), QString::fromLatin1(row.unique));
        EXPECT_EQ(a->mirrorColumns().size(), row.fields + 1);
        EXPECT_EQ(a->mirrorColumns().front().field, "primaryKey");
        EXPECT_EQ(a->mirrorColumns().front().column, "_local_id");
        EXPECT_EQ(a->sendsToBackend(), row.sent);
        QStringList notSent, mirrorOnly;
        for (const auto& c : a->backendColumns()) {
            if (!c.sent) notSent.append(c.column);
        }
        for (const auto& c : a->mirrorColumns()) {
            // The mirror key has no backend field to match, so it starts as true; otherwise it
            // would turn up in mirrorOnly for every record.
            bool onBackend = c.column == QLatin1String("_local_id");
            // Fields are compared and not column names, because a column may be named differently
            // on each side. By name, Machine's machine_class would wrongly pass for mirror-only,
            // since the backend calls it class.
            for (const auto& b : a->backendColumns()) onBackend |= b.field == c.field;
            if (!onBackend) mirrorOnly.append(c.column);
        }
        EXPECT_EQ(notSent, row.notSent);
        EXPECT_EQ(mirrorOnly, row.mirrorOnly);
        // Every field is either on the backend or mirror-only. ProductionPlan has 8 backend
        // columns and updated_at, which makes 9; columns that are read but not sent count as
        // backend columns.
        EXPECT_EQ(a->backendColumns().size() + mirrorOnly.size(), row.fields);
    }
}

// Columns are paired by field, and each pair with different names is noted as
// record.mirror=backend. Comparing the full list catches a new difference as well as one that has
// gone.
TEST(MappingRegistry, OnlyTwoColumnsAreNamedOtherwiseOnTheBackend) {
    QStringList renamed;
    for (const auto* a : sqliteMappings().adapters()) {
        const auto& mirror = a->mirrorColumns();
        for (const auto& b : a->backendColumns()) {
            for (const auto& m : mirror) {
                if (m.field == b.field && m.column != b.column) {
                    renamed.append(a->recordType() + "." + m.column + "=" + b.column);
                }
            }
        }
    }
    EXPECT_EQ(renamed, (QStringList{"Machine.machine_class=class", "Site.is_active=active"}));
}

TEST(MappingRegistry, MirrorColumnTypesNameTheEnumerations) {
    const auto* m = sqliteMappings().byType("Machine");
    QStringList labels;
    for (const auto& c : m->mirrorColumns()) {
        if (c.column == "_local_id" || c.column == "machine_class" || c.column == "active" ||
            c.column == "year_built" || c.column == "in_service_on" || c.column == "make" ||
            c.column == "bucket_size_m3") {
            labels.append(c.column + ":" + c.typeLabel());
        }
    }
    // The labels come in the mirror's column order, not in the order of the condition above: make
    // stands before active. A column renamed or dropped would leave the list one entry short.
    EXPECT_EQ(labels, (QStringList{"_local_id:integer", "machine_class:MachineClass", "make:text",
                                   "bucket_size_m3:real", "active:boolean", "year_built:integer",
                                   "in_service_on:date-time"}));
}

}  // namespace
}  // namespace qrd
