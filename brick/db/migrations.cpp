/*
 * Builds the ordered list of schema migrations that takes a mirror database from empty to its
 * current tables. Each constructor runs a lambda on the spot to fill a vector of operations, and
 * hands that vector with a version number to the Migration base. migrations() then collects one
 * object per version into a single shared list, which applyMigrations works through against the
 * versions a database has recorded. Later steps assume the tables and columns left by earlier
 * ones, so both the order of versions and the order of operations within a step matter. Nothing
 * here opens a database: the operations are only described.
 */
#include "brick/db/migrations.h"

namespace qrd {

using namespace Qt::StringLiterals;
using schema_ops::addColumns;
using schema_ops::createTable;

// clang-format off
Migration20260901134856::Migration20260901134856()
    : Migration(20260901134856, [] {
        // The vector is local to the lambda, and the lambda is called at once by the () after its
        // body, so the base constructor receives a finished list. Once a mirror has recorded this
        // version, an edit here no longer reaches it; a schema change belongs in a new, higher
        // version. An edit also changes the hash that names the list's migrated copy file, so a
        // copy made from the old operations is not picked up for the new ones.
        std::vector<MigrationOp> ops;
        // In a column entry the third value, true, marks the table's key; columns without it are
        // ordinary. Besides the name, an entry carries only a type and that mark, so links such as
        // org_id or default_site_id are plain text here and no relation to Org or Site is
        // declared. A row can therefore be stored before the row it points to has arrived.
        createTable(ops, u"AppUser"_s, {
            {u"id"_s, ColumnType::text, true},
            {u"email"_s, ColumnType::text},
            {u"full_name"_s, ColumnType::text},
            {u"employee_no"_s, ColumnType::text},
            {u"phone"_s, ColumnType::text},
            {u"org_id"_s, ColumnType::text},
            {u"default_site_id"_s, ColumnType::text},
            {u"status"_s, ColumnType::text},
            {u"must_change_password"_s, ColumnType::boolean},
            {u"last_seen_at"_s, ColumnType::dateTime},
            {u"updated_at"_s, ColumnType::dateTime}});
        // This starts with 13 columns and loses is_revoked in the very next version, which leaves
        // 12. The entry stays in this list because the next step needs the column to be there when
        // it drops it; removing it here would break that step on a fresh database.
        createTable(ops, u"Device"_s, {
            {u"id"_s, ColumnType::text, true},
            {u"user_id"_s, ColumnType::text},
            {u"device_uuid"_s, ColumnType::text},
            {u"platform"_s, ColumnType::text},
            {u"name"_s, ColumnType::text},
            {u"model"_s, ColumnType::text},
            {u"manufacturer"_s, ColumnType::text},
            {u"os_version"_s, ColumnType::text},
            {u"app_version"_s, ColumnType::text},
            {u"last_seen_at"_s, ColumnType::dateTime},
            {u"revoked_at"_s, ColumnType::dateTime},
            {u"updated_at"_s, ColumnType::dateTime},
            {u"is_revoked"_s, ColumnType::boolean}});
        // Ids are text throughout, so a value such as org_id in another table has to match this id
        // as a string. code is an ordinary column with no index, so the schema does not keep two
        // rows from sharing one.
        createTable(ops, u"Org"_s, {
            {u"id"_s, ColumnType::text, true},
            {u"code"_s, ColumnType::text},
            {u"name"_s, ColumnType::text},
            {u"updated_at"_s, ColumnType::dateTime}});
        // The table has 9 columns here. Later versions add allow_multi_crew_capture and drop it
        // again, then add charge_whole_pit_stops, plan_coal_unit and plan_recovery, so a fully
        // migrated mirror ends at 9 + 1 - 1 + 1 + 2 = 12.
        createTable(ops, u"Site"_s, {
            {u"id"_s, ColumnType::text, true},
            {u"org_id"_s, ColumnType::text},
            {u"code"_s, ColumnType::text},
            {u"name"_s, ColumnType::text},
            {u"timezone"_s, ColumnType::text},
            {u"day_start_hour"_s, ColumnType::integer},
            {u"shift_hours"_s, ColumnType::integer},
            {u"is_active"_s, ColumnType::boolean},
            {u"updated_at"_s, ColumnType::dateTime}});
        // The indexes come after the tables they name, since an index cannot be created on a table
        // that does not exist yet. The last argument asks for a unique index, and in this list of
        // migrations it is true just for key columns; each lookup index elsewhere passes false and
        // so allows repeated values.
        ops.push_back(MigrationOp::createIndex(u"AppUser"_s, u"id"_s, true));
        ops.push_back(MigrationOp::createIndex(u"Device"_s, u"id"_s, true));
        ops.push_back(MigrationOp::createIndex(u"Org"_s, u"id"_s, true));
        ops.push_back(MigrationOp::createIndex(u"Site"_s, u"id"_s, true));
        // Returning the local vector moves it or builds it in place, so the operations are not
        // copied on the way into the base constructor.
        return ops;
    }()) {}

// Dropping a column discards whatever it held. revoked_at stays in Device, so after this step it
// is the one column left in the table that speaks of revocation, and code reading is_revoked fails
// against a mirror at this version or above.
Migration20260901143049::Migration20260901143049()
    : Migration(20260901143049, [] {
        std::vector<MigrationOp> ops;
        // The column named here must exist at this point in the sequence. It does, because version
        // 20260901134856 created it and the list runs lower versions first. No index was placed on
        // it, so none has to be removed beforehand.
        ops.push_back(MigrationOp::dropColumn(u"Device"_s, u"is_revoked"_s));
        return ops;
    }()) {}

// A mirror whose highest recorded version is 20260901143049 starts its next run here, as
// 20260901165938 is the first number above it. A mirror with nothing recorded counts as -1 and so
// begins at the first version.
Migration20260901165938::Migration20260901165938()
    : Migration(20260901165938, [] {
        std::vector<MigrationOp> ops;
        // The separate name parts join full_name and do not replace it. Nothing here splits an
        // existing full_name into them, so rows stored before this step have no name parts until
        // something else writes them. AppUser goes from 11 columns to 15.
        addColumns(ops, u"AppUser"_s, {{u"first_name"_s, ColumnType::text}, {u"middle_name"_s, ColumnType::text}, {u"last_name"_s, ColumnType::text}, {u"date_of_birth"_s, ColumnType::dateTime}});
        return ops;
    }()) {}

Migration20260901195729::Migration20260901195729()
    : Migration(20260901195729, [] {
        std::vector<MigrationOp> ops;
        // Sizes, factors and rates are real so that fractions survive, while the labels, status
        // among them, are free text with no list of allowed values in the schema. The table has 19
        // columns here and grows through five later versions by 1, 8, 1, 1 and 2, to 32.
        createTable(ops, u"Machine"_s, {
            {u"id"_s, ColumnType::text, true},
            {u"org_id"_s, ColumnType::text},
            {u"site_id"_s, ColumnType::text},
            {u"fleet_no"_s, ColumnType::text},
            {u"machine_class"_s, ColumnType::text},
            {u"make"_s, ColumnType::text},
            {u"model"_s, ColumnType::text},
            {u"bucket_size_m3"_s, ColumnType::real},
            {u"bucket_factor"_s, ColumnType::real},
            {u"capacity_m3"_s, ColumnType::real},
            {u"load_factor"_s, ColumnType::real},
            {u"bcm_method"_s, ColumnType::text},
            {u"hourly_cube_rate"_s, ColumnType::real},
            {u"contractor"_s, ColumnType::text},
            {u"status"_s, ColumnType::text},
            {u"active"_s, ColumnType::boolean},
            {u"source_ref"_s, ColumnType::text},
            {u"notes"_s, ColumnType::text},
            {u"updated_at"_s, ColumnType::dateTime}});
        ops.push_back(MigrationOp::createIndex(u"Machine"_s, u"id"_s, true));
        return ops;
    }()) {}

// created_at arrives one version after the table itself. It could not simply be added to the
// column list above, because a mirror that had already recorded 20260901195729 would skip the
// edited step and never gain the column.
Migration20260901204256::Migration20260901204256()
    : Migration(20260901204256, [] {
        std::vector<MigrationOp> ops;
        addColumns(ops, u"Machine"_s, {{u"created_at"_s, ColumnType::dateTime}});
        return ops;
    }()) {}

Migration20260901212609::Migration20260901212609()
    : Migration(20260901212609, [] {
        std::vector<MigrationOp> ops;
        // This table is keyed by code and has no id column, so role_code in RolePermission,
        // ShiftAssignment and UserRoleGrant carries the same kind of value as this key. Its index
        // further down has to name code as well; id would refer to a column that is not there.
        createTable(ops, u"RoleDef"_s, {
            {u"code"_s, ColumnType::text, true},
            {u"name"_s, ColumnType::text},
            {u"description"_s, ColumnType::text},
            {u"scope"_s, ColumnType::text},
            {u"rank"_s, ColumnType::integer}});
        // Each row pairs one role with one permission under an id of its own. Only id is unique,
        // so the schema does not stop the same pair from being stored twice under two ids.
        createTable(ops, u"RolePermission"_s, {
            {u"id"_s, ColumnType::text, true},
            {u"role_code"_s, ColumnType::text},
            {u"permission_code"_s, ColumnType::text}});
        // The shift's day and its start and end are separate columns, and shift_date uses dateTime
        // because the column types used in these migrations are text, boolean, integer, real and
        // dateTime, with none for a bare date. Code comparing shift_date has to allow for a time
        // part.
        createTable(ops, u"Shift"_s, {
            {u"id"_s, ColumnType::text, true},
            {u"org_id"_s, ColumnType::text},
            {u"site_id"_s, ColumnType::text},
            {u"shift_date"_s, ColumnType::dateTime},
            {u"shift_type"_s, ColumnType::text},
            {u"crew"_s, ColumnType::text},
            {u"starts_at"_s, ColumnType::dateTime},
            {u"ends_at"_s, ColumnType::dateTime},
            {u"status"_s, ColumnType::text},
            {u"tally_clerk_id"_s, ColumnType::text},
            {u"supervisor_id"_s, ColumnType::text},
            {u"weather"_s, ColumnType::text},
            {u"notes"_s, ColumnType::text},
            {u"closed_at"_s, ColumnType::dateTime},
            {u"approved_at"_s, ColumnType::dateTime},
            {u"created_at"_s, ColumnType::dateTime},
            {u"updated_at"_s, ColumnType::dateTime}});
        // A person can appear on a shift more than once, for instance under two values of
        // role_code, because the key is the row's own id and not the pair of shift and user. The
        // table has created_at but no updated_at, so a change to a row leaves no time stamp here.
        createTable(ops, u"ShiftAssignment"_s, {
            {u"id"_s, ColumnType::text, true},
            {u"shift_id"_s, ColumnType::text},
            {u"user_id"_s, ColumnType::text},
            {u"role_code"_s, ColumnType::text},
            {u"crew"_s, ColumnType::text},
            {u"notes"_s, ColumnType::text},
            {u"created_at"_s, ColumnType::dateTime}});
        createTable(ops, u"UserRoleGrant"_s, {
            {u"id"_s, ColumnType::text, true},
            {u"user_id"_s, ColumnType::text},
            {u"role_code"_s, ColumnType::text},
            {u"site_id"_s, ColumnType::text},
            {u"granted_at"_s, ColumnType::dateTime}});
        ops.push_back(MigrationOp::createIndex(u"RoleDef"_s, u"code"_s, true));
        ops.push_back(MigrationOp::createIndex(u"RolePermission"_s, u"id"_s, true));
        ops.push_back(MigrationOp::createIndex(u"Shift"_s, u"id"_s, true));
        ops.push_back(MigrationOp::createIndex(u"ShiftAssignment"_s, u"id"_s, true));
        ops.push_back(MigrationOp::createIndex(u"UserRoleGrant"_s, u"id"_s, true));
        return ops;
    }()) {}

// This column lives for one version only: 20260903030251 drops it. Both steps must stay, since a
// mirror may have stopped between the two, and a fresh one runs the addition and then the removal.
Migration20260901213606::Migration20260901213606()
    : Migration(20260901213606, [] {
        std::vector<MigrationOp> ops;
        addColumns(ops, u"Site"_s, {{u"allow_multi_crew_capture"_s, ColumnType::boolean}});
        return ops;
    }()) {}

Migration20260903030251::Migration20260903030251()
    : Migration(20260903030251, [] {
        std::vector<MigrationOp> ops;
        // The drop is the first operation of the step and concerns Site alone, while the rest
        // creates new tables. Since a migration runs as one transaction, a failure in one of the
        // tables below also brings the dropped column back.
        ops.push_back(MigrationOp::dropColumn(u"Site"_s, u"allow_multi_crew_capture"_s));
        // The lines hold identifiers for the shift, hour, excavator, truck and material, plus a
        // factor of their own. Material has default_factor in a column apart, so changing the
        // default there does not alter lines already stored. The 12 columns here become 16 by the
        // end of the list.
        createTable(ops, u"LogsheetLine"_s, {
            {u"id"_s, ColumnType::text, true},
            {u"org_id"_s, ColumnType::text},
            {u"site_id"_s, ColumnType::text},
            {u"shift_id"_s, ColumnType::text},
            {u"hour_slot"_s, ColumnType::dateTime},
            {u"excavator_id"_s, ColumnType::text},
            {u"truck_id"_s, ColumnType::text},
            {u"material_id"_s, ColumnType::text},
            {u"factor"_s, ColumnType::real},
            {u"created_by"_s, ColumnType::text},
            {u"created_at"_s, ColumnType::dateTime},
            {u"updated_at"_s, ColumnType::dateTime}});
        createTable(ops, u"Material"_s, {
            {u"id"_s, ColumnType::text, true},
            {u"org_id"_s, ColumnType::text},
            {u"site_id"_s, ColumnType::text},
            {u"name"_s, ColumnType::text},
            {u"kind"_s, ColumnType::text},
            {u"default_factor"_s, ColumnType::real},
            {u"active"_s, ColumnType::boolean},
            {u"sort_order"_s, ColumnType::integer},
            {u"created_at"_s, ColumnType::dateTime},
            {u"updated_at"_s, ColumnType::dateTime}});
        // Each row repeats the excavator, truck, material, hour and factor that LogsheetLine also
        // holds, next to line_id, so it can be read without a join and does not change when the
        // line is edited later. bcm is stored as well, and nothing in the schema ties it to loads
        // and factor; whoever writes one must keep the others in step.
        createTable(ops, u"ProductionTransaction"_s, {
            {u"id"_s, ColumnType::text, true},
            {u"org_id"_s, ColumnType::text},
            {u"site_id"_s, ColumnType::text},
            {u"shift_id"_s, ColumnType::text},
            {u"line_id"_s, ColumnType::text},
            {u"hour_slot"_s, ColumnType::dateTime},
            {u"excavator_id"_s, ColumnType::text},
            {u"truck_id"_s, ColumnType::text},
            {u"material_id"_s, ColumnType::text},
            {u"kind"_s, ColumnType::text},
            {u"load_number"_s, ColumnType::integer},
            {u"loads"_s, ColumnType::integer},
            {u"factor"_s, ColumnType::real},
            {u"bcm"_s, ColumnType::real},
            {u"reason"_s, ColumnType::text},
            {u"captured_by"_s, ColumnType::text},
            {u"captured_at"_s, ColumnType::dateTime},
            {u"device_id"_s, ColumnType::text},
            {u"created_at"_s, ColumnType::dateTime}});
        // Users and sites are joined through rows here, so one user can have several sites.
        // is_primary is an ordinary boolean with no constraint behind it, so the schema itself
        // would accept two primary rows for the same user.
        createTable(ops, u"UserSite"_s, {
            {u"id"_s, ColumnType::text, true},
            {u"user_id"_s, ColumnType::text},
            {u"site_id"_s, ColumnType::text},
            {u"crew"_s, ColumnType::text},
            {u"is_primary"_s, ColumnType::boolean},
            {u"created_at"_s, ColumnType::dateTime},
            {u"updated_at"_s, ColumnType::dateTime}});
        ops.push_back(MigrationOp::createIndex(u"LogsheetLine"_s, u"id"_s, true));
        ops.push_back(MigrationOp::createIndex(u"Material"_s, u"id"_s, true));
        ops.push_back(MigrationOp::createIndex(u"ProductionTransaction"_s, u"id"_s, true));
        ops.push_back(MigrationOp::createIndex(u"UserSite"_s, u"id"_s, true));
        return ops;
    }()) {}

Migration20260903101759::Migration20260903101759()
    : Migration(20260903101759, [] {
        std::vector<MigrationOp> ops;
        addColumns(ops, u"LogsheetLine"_s, {{u"block"_s, ColumnType::text}});
        return ops;
    }()) {}

Migration20260903205149::Migration20260903205149()
    : Migration(20260903205149, [] {
        std::vector<MigrationOp> ops;
        // The key is machine_id, which limits this table to one row per machine: a newer reading
        // has to replace the row, as a second insert for the same machine would break the unique
        // index. The full series of readings belongs in MachineMeterReading, where each row has
        // its own id.
        createTable(ops, u"MachineLastReading"_s, {
            {u"machine_id"_s, ColumnType::text, true},
            {u"site_id"_s, ColumnType::text},
            {u"reading"_s, ColumnType::real},
            {u"read_at"_s, ColumnType::dateTime},
            {u"captured_by"_s, ColumnType::text}});
        // Several rows may share a machine and a shift, as only id is unique. read_at, captured_at
        // and created_at are three separate times, so sorting by one need not give the order of
        // another; the index added later is on read_at. Three later versions add operator_id,
        // bcm_factor and service, taking 18 columns to 21.
        createTable(ops, u"MachineMeterReading"_s, {
            {u"id"_s, ColumnType::text, true},
            {u"org_id"_s, ColumnType::text},
            {u"site_id"_s, ColumnType::text},
            {u"shift_id"_s, ColumnType::text},
            {u"machine_id"_s, ColumnType::text},
            {u"kind"_s, ColumnType::text},
            {u"reading"_s, ColumnType::real},
            {u"source"_s, ColumnType::text},
            {u"meter_break"_s, ColumnType::boolean},
            {u"prior_meter_hours"_s, ColumnType::real},
            {u"supersedes"_s, ColumnType::text},
            {u"reason"_s, ColumnType::text},
            {u"read_at"_s, ColumnType::dateTime},
            {u"captured_by"_s, ColumnType::text},
            {u"captured_at"_s, ColumnType::dateTime},
            {u"device_id"_s, ColumnType::text},
            {u"created_at"_s, ColumnType::dateTime},
            {u"updated_at"_s, ColumnType::dateTime}});
        ops.push_back(MigrationOp::createIndex(u"MachineLastReading"_s, u"machine_id"_s, true));
        ops.push_back(MigrationOp::createIndex(u"MachineMeterReading"_s, u"id"_s, true));
        return ops;
    }()) {}

Migration20260903235311::Migration20260903235311()
    : Migration(20260903235311, [] {
        std::vector<MigrationOp> ops;
        // A stop and its end share one row, with stopped_at beside resumed_at and captured_by
        // beside resumed_by. Ending a stop is therefore an update of the same row, not a second
        // insert. Later steps bring the 17 columns to 20 with end_date, end_reason and resolution.
        createTable(ops, u"Downtime"_s, {
            {u"id"_s, ColumnType::text, true},
            {u"org_id"_s, ColumnType::text},
            {u"site_id"_s, ColumnType::text},
            {u"shift_id"_s, ColumnType::text},
            {u"machine_id"_s, ColumnType::text},
            {u"category"_s, ColumnType::text},
            {u"description"_s, ColumnType::text},
            {u"attended_by"_s, ColumnType::text},
            {u"comments"_s, ColumnType::text},
            {u"stopped_at"_s, ColumnType::dateTime},
            {u"resumed_at"_s, ColumnType::dateTime},
            {u"captured_by"_s, ColumnType::text},
            {u"captured_at"_s, ColumnType::dateTime},
            {u"device_id"_s, ColumnType::text},
            {u"resumed_by"_s, ColumnType::text},
            {u"created_at"_s, ColumnType::dateTime},
            {u"updated_at"_s, ColumnType::dateTime}});
        ops.push_back(MigrationOp::createIndex(u"Downtime"_s, u"id"_s, true));
        return ops;
    }()) {}

Migration20260904163101::Migration20260904163101()
    : Migration(20260904163101, [] {
        std::vector<MigrationOp> ops;
        // The table has one id per row along with shift_id and machine_id, but no unique index on
        // that pair, so the schema alone does not guarantee a single row per machine and shift. It
        // starts with 10 columns; later steps add 3 and then 6, which gives 19.
        createTable(ops, u"MachineShiftHours"_s, {
            {u"id"_s, ColumnType::text, true},
            {u"shift_id"_s, ColumnType::text},
            {u"site_id"_s, ColumnType::text},
            {u"machine_id"_s, ColumnType::text},
            {u"opening"_s, ColumnType::real},
            {u"closing"_s, ColumnType::real},
            {u"hours_worked"_s, ColumnType::real},
            {u"meter_break"_s, ColumnType::boolean},
            {u"closed"_s, ColumnType::boolean},
            {u"spans_prior"_s, ColumnType::boolean}});
        // MachineMeterReading was created two versions earlier with an index on its key alone.
        // These four let a search by site, shift, machine or time avoid reading the whole table,
        // at the price of a little more work on each write. Each index covers one column, so a
        // query on machine and time together has no combined index to use.
        ops.push_back(MigrationOp::createIndex(u"MachineMeterReading"_s, u"site_id"_s, false));
        ops.push_back(MigrationOp::createIndex(u"MachineMeterReading"_s, u"shift_id"_s, false));
        ops.push_back(MigrationOp::createIndex(u"MachineMeterReading"_s, u"machine_id"_s, false));
        ops.push_back(MigrationOp::createIndex(u"MachineMeterReading"_s, u"read_at"_s, false));
        ops.push_back(MigrationOp::createIndex(u"MachineShiftHours"_s, u"id"_s, true));
        ops.push_back(MigrationOp::createIndex(u"MachineShiftHours"_s, u"shift_id"_s, false));
        ops.push_back(MigrationOp::createIndex(u"MachineShiftHours"_s, u"site_id"_s, false));
        ops.push_back(MigrationOp::createIndex(u"MachineShiftHours"_s, u"machine_id"_s, false));
        return ops;
    }()) {}

Migration20260905105601::Migration20260905105601()
    : Migration(20260905105601, [] {
        std::vector<MigrationOp> ops;
        // This table changes more than most in the versions that follow: 13 columns here, plus 3,
        // minus 2, plus 1, then one replaced by another of the same name, and lastly plus 3, for
        // 18 in the end. To learn its present shape, follow all of those steps and not this list
        // alone.
        createTable(ops, u"SiteFactors"_s, {
            {u"id"_s, ColumnType::text, true},
            {u"org_id"_s, ColumnType::text},
            {u"site_id"_s, ColumnType::text},
            {u"period"_s, ColumnType::dateTime},
            {u"bcm_per_hour"_s, ColumnType::real},
            {u"productive_hours"_s, ColumnType::real},
            {u"excavator_count"_s, ColumnType::integer},
            {u"coal_density"_s, ColumnType::real},
            {u"rehandle_pct"_s, ColumnType::real},
            {u"blast_gain_pct"_s, ColumnType::real},
            {u"notes"_s, ColumnType::text},
            {u"daily_capacity_bcm"_s, ColumnType::real},
            {u"updated_at"_s, ColumnType::dateTime}});
        ops.push_back(MigrationOp::createIndex(u"SiteFactors"_s, u"id"_s, true));
        ops.push_back(MigrationOp::createIndex(u"SiteFactors"_s, u"site_id"_s, false));
        ops.push_back(MigrationOp::createIndex(u"SiteFactors"_s, u"period"_s, false));
        return ops;
    }()) {}

Migration20260905113618::Migration20260905113618()
    : Migration(20260905113618, [] {
        std::vector<MigrationOp> ops;
        // The three hour columns stand beside productive_hours, which stays a stored column of its
        // own. The schema does not link them, so changing one of them leaves productive_hours as
        // it was until the writer updates it too.
        addColumns(ops, u"SiteFactors"_s, {{u"scheduled_hours"_s, ColumnType::real}, {u"fatigue_hours"_s, ColumnType::real}, {u"other_loss_hours"_s, ColumnType::real}});
        return ops;
    }()) {}

Migration20260905115259::Migration20260905115259()
    : Migration(20260905115259, [] {
        std::vector<MigrationOp> ops;
        // Neither dropped column carries an index, since the ones on this table cover id, site_id
        // and period. That keeps each drop free of an index that would still refer to a missing
        // column. The stored values are lost, and no operation here copies them elsewhere first.
        ops.push_back(MigrationOp::dropColumn(u"SiteFactors"_s, u"excavator_count"_s));
        ops.push_back(MigrationOp::dropColumn(u"SiteFactors"_s, u"daily_capacity_bcm"_s));
        return ops;
    }()) {}

Migration20260905121733::Migration20260905121733()
    : Migration(20260905121733, [] {
        std::vector<MigrationOp> ops;
        // The column is an integer for this one version; the next replaces it with a text column
        // of the same name. The type should not be corrected here, because a mirror that has
        // recorded this version would not run it again and would keep the integer.
        addColumns(ops, u"SiteFactors"_s, {{u"source"_s, ColumnType::integer}});
        return ops;
    }()) {}

Migration20260905123747::Migration20260905123747()
    : Migration(20260905123747, [] {
        std::vector<MigrationOp> ops;
        // Changing the type takes a drop followed by an add, in that order. Added first, the new
        // column would clash with the integer one still in the table. The integers are thrown
        // away, not converted, so rows stored before this step have no source until it is written
        // again.
        ops.push_back(MigrationOp::dropColumn(u"SiteFactors"_s, u"source"_s));
        addColumns(ops, u"SiteFactors"_s, {{u"source"_s, ColumnType::text}});
        return ops;
    }()) {}

Migration20260905203121::Migration20260905203121()
    : Migration(20260905203121, [] {
        std::vector<MigrationOp> ops;
        // A plan row is for one plan_date and one material, and the four indexes below cover the
        // key and the columns for site, material and date. The combination is not unique in the
        // schema, so reading code should not take for granted that a date and material give a
        // single row.
        createTable(ops, u"ProductionPlan"_s, {
            {u"id"_s, ColumnType::text, true},
            {u"org_id"_s, ColumnType::text},
            {u"site_id"_s, ColumnType::text},
            {u"material_id"_s, ColumnType::text},
            {u"plan_date"_s, ColumnType::dateTime},
            {u"planned_bcm"_s, ColumnType::real},
            {u"notes"_s, ColumnType::text},
            {u"updated_at"_s, ColumnType::dateTime}});
        ops.push_back(MigrationOp::createIndex(u"ProductionPlan"_s, u"id"_s, true));
        ops.push_back(MigrationOp::createIndex(u"ProductionPlan"_s, u"site_id"_s, false));
        ops.push_back(MigrationOp::createIndex(u"ProductionPlan"_s, u"material_id"_s, false));
        ops.push_back(MigrationOp::createIndex(u"ProductionPlan"_s, u"plan_date"_s, false));
        return ops;
    }()) {}

// Only indexes are added, so no column or stored row changes. The tables date from earlier
// versions, which is why this step can name them without creating them. SQLite fills a new index
// from the rows already there, so on a large mirror the step takes time in proportion to their
// number.
Migration20260906181512::Migration20260906181512()
    : Migration(20260906181512, [] {
        std::vector<MigrationOp> ops;
        ops.push_back(MigrationOp::createIndex(u"LogsheetLine"_s, u"site_id"_s, false));
        ops.push_back(MigrationOp::createIndex(u"LogsheetLine"_s, u"shift_id"_s, false));
        ops.push_back(MigrationOp::createIndex(u"ProductionTransaction"_s, u"site_id"_s, false));
        ops.push_back(MigrationOp::createIndex(u"ProductionTransaction"_s, u"shift_id"_s, false));
        ops.push_back(MigrationOp::createIndex(u"Shift"_s, u"site_id"_s, false));
        return ops;
    }()) {}

Migration20260906231418::Migration20260906231418()
    : Migration(20260906231418, [] {
        std::vector<MigrationOp> ops;
        // Plan rows stored before this step have no shift_scope, and no default is given with the
        // column. Code that filters on it has to decide what a row without a value means, or it
        // will silently leave the older plans out.
        addColumns(ops, u"ProductionPlan"_s, {{u"shift_scope"_s, ColumnType::text}});
        return ops;
    }()) {}

Migration20260907005800::Migration20260907005800()
    : Migration(20260907005800, [] {
        std::vector<MigrationOp> ops;
        // opened_at joins starts_at, which remains a column of its own, so the two times may
        // differ for the same shift. Shifts stored before this version have no opened_at value
        // from this step.
        addColumns(ops, u"Shift"_s, {{u"opened_at"_s, ColumnType::dateTime}});
        return ops;
    }()) {}

Migration20260907121001::Migration20260907121001()
    : Migration(20260907121001, [] {
        std::vector<MigrationOp> ops;
        // Shift has the same facts under shift_date, starts_at and shift_type. Holding them here
        // too lets the hours be ordered and filtered without joining Shift, but a later change to
        // the shift does not reach these copies by itself.
        addColumns(ops, u"MachineShiftHours"_s, {{u"shift_date"_s, ColumnType::dateTime}, {u"shift_starts_at"_s, ColumnType::dateTime}, {u"shift_type"_s, ColumnType::text}});
        // The index has to follow addColumns, because shift_starts_at exists only from that
        // operation on. Swapping the two would make the step fail, and the run would stop at this
        // version.
        ops.push_back(MigrationOp::createIndex(u"MachineShiftHours"_s, u"shift_starts_at"_s, false));
        return ops;
    }()) {}

Migration20260907133947::Migration20260907133947()
    : Migration(20260907133947, [] {
        std::vector<MigrationOp> ops;
        createTable(ops, u"Operator"_s, {
            {u"id"_s, ColumnType::text, true},
            {u"org_id"_s, ColumnType::text},
            {u"site_id"_s, ColumnType::text},
            {u"name"_s, ColumnType::text},
            {u"active"_s, ColumnType::boolean},
            {u"notes"_s, ColumnType::text},
            {u"created_at"_s, ColumnType::dateTime},
            {u"updated_at"_s, ColumnType::dateTime}});
        // The link runs from a reading to an operator as plain text, so readings stored earlier
        // remain valid without one. The column is added before its index just below, which could
        // not be created otherwise.
        addColumns(ops, u"MachineMeterReading"_s, {{u"operator_id"_s, ColumnType::text}});
        ops.push_back(MigrationOp::createIndex(u"MachineMeterReading"_s, u"operator_id"_s, false));
        ops.push_back(MigrationOp::createIndex(u"Operator"_s, u"id"_s, true));
        ops.push_back(MigrationOp::createIndex(u"Operator"_s, u"site_id"_s, false));
        return ops;
    }()) {}

Migration20260907193511::Migration20260907193511()
    : Migration(20260907193511, [] {
        std::vector<MigrationOp> ops;
        // Keeping a factor with the reading means that reading can hold a value different from
        // those on other readings of the same machine.
        addColumns(ops, u"MachineMeterReading"_s, {{u"bcm_factor"_s, ColumnType::real}});
        return ops;
    }()) {}

Migration20260907194801::Migration20260907194801()
    : Migration(20260907194801, [] {
        std::vector<MigrationOp> ops;
        // Opening and closing hours and the factor are stored in each row, and no result worked
        // out from them has a column. Code that needs a volume has to compute it, and must cope
        // with a row whose closing value has not been filled in.
        createTable(ops, u"Rollover"_s, {
            {u"id"_s, ColumnType::text, true},
            {u"org_id"_s, ColumnType::text},
            {u"site_id"_s, ColumnType::text},
            {u"shift_id"_s, ColumnType::text},
            {u"machine_id"_s, ColumnType::text},
            {u"opening_hours"_s, ColumnType::real},
            {u"closing_hours"_s, ColumnType::real},
            {u"bcm_factor"_s, ColumnType::real},
            {u"block"_s, ColumnType::text},
            {u"notes"_s, ColumnType::text},
            {u"captured_by"_s, ColumnType::text},
            {u"captured_at"_s, ColumnType::dateTime},
            {u"device_id"_s, ColumnType::text},
            {u"created_at"_s, ColumnType::dateTime},
            {u"updated_at"_s, ColumnType::dateTime}});
        ops.push_back(MigrationOp::createIndex(u"Rollover"_s, u"id"_s, true));
        ops.push_back(MigrationOp::createIndex(u"Rollover"_s, u"site_id"_s, false));
        ops.push_back(MigrationOp::createIndex(u"Rollover"_s, u"shift_id"_s, false));
        ops.push_back(MigrationOp::createIndex(u"Rollover"_s, u"machine_id"_s, false));
        return ops;
    }()) {}

Migration20260909185555::Migration20260909185555()
    : Migration(20260909185555, [] {
        std::vector<MigrationOp> ops;
        // version is text, so the database sorts it character by character: "1.10" comes before
        // "1.9". For the newest note, published_at is the column that sorts by time. The index on
        // version is not unique, so two notes may share one.
        createTable(ops, u"ReleaseNote"_s, {
            {u"id"_s, ColumnType::text, true},
            {u"version"_s, ColumnType::text},
            {u"title"_s, ColumnType::text},
            {u"body_md"_s, ColumnType::text},
            {u"published_at"_s, ColumnType::dateTime},
            {u"created_at"_s, ColumnType::dateTime},
            {u"updated_at"_s, ColumnType::dateTime}});
        ops.push_back(MigrationOp::createIndex(u"ReleaseNote"_s, u"id"_s, true));
        ops.push_back(MigrationOp::createIndex(u"ReleaseNote"_s, u"version"_s, false));
        return ops;
    }()) {}

Migration20260910065335::Migration20260910065335()
    : Migration(20260910065335, [] {
        std::vector<MigrationOp> ops;
        // stopped_at and resumed_at each get an index of their own, so a search for stops that
        // overlap a period can narrow by one end or the other. Stops not yet resumed can also be
        // found through the second index, as SQLite stores nulls in an index too.
        ops.push_back(MigrationOp::createIndex(u"Downtime"_s, u"site_id"_s, false));
        ops.push_back(MigrationOp::createIndex(u"Downtime"_s, u"shift_id"_s, false));
        ops.push_back(MigrationOp::createIndex(u"Downtime"_s, u"machine_id"_s, false));
        ops.push_back(MigrationOp::createIndex(u"Downtime"_s, u"stopped_at"_s, false));
        ops.push_back(MigrationOp::createIndex(u"Downtime"_s, u"resumed_at"_s, false));
        // These three complete what 20260906181512 began: site_id and shift_id of LogsheetLine
        // were indexed there and are not repeated. ProductionTransaction gets the same three
        // columns, so a search by hour or machine works alike on both tables.
        ops.push_back(MigrationOp::createIndex(u"LogsheetLine"_s, u"hour_slot"_s, false));
        ops.push_back(MigrationOp::createIndex(u"LogsheetLine"_s, u"excavator_id"_s, false));
        ops.push_back(MigrationOp::createIndex(u"LogsheetLine"_s, u"truck_id"_s, false));
        ops.push_back(MigrationOp::createIndex(u"ProductionTransaction"_s, u"hour_slot"_s, false));
        ops.push_back(MigrationOp::createIndex(u"ProductionTransaction"_s, u"excavator_id"_s, false));
        ops.push_back(MigrationOp::createIndex(u"ProductionTransaction"_s, u"truck_id"_s, false));
        ops.push_back(MigrationOp::createIndex(u"Shift"_s, u"shift_date"_s, false));
        ops.push_back(MigrationOp::createIndex(u"Shift"_s, u"shift_type"_s, false));
        ops.push_back(MigrationOp::createIndex(u"Shift"_s, u"starts_at"_s, false));
        ops.push_back(MigrationOp::createIndex(u"Shift"_s, u"ends_at"_s, false));
        return ops;
    }()) {}

Migration20260910213708::Migration20260910213708()
    : Migration(20260910213708, [] {
        std::vector<MigrationOp> ops;
        // A factor is looked up by machine class and material kind, both text, with no unique
        // index on the pair; two rows for the same class and kind at one site can exist, and the
        // reader has to choose. Only id and site_id are indexed, so a lookup narrows by site first
        // and scans that site's rows.
        createTable(ops, u"TruckClassFactor"_s, {
            {u"id"_s, ColumnType::text, true},
            {u"org_id"_s, ColumnType::text},
            {u"site_id"_s, ColumnType::text},
            {u"machine_class"_s, ColumnType::text},
            {u"material_kind"_s, ColumnType::text},
            {u"factor"_s, ColumnType::real},
            {u"notes"_s, ColumnType::text},
            {u"created_at"_s, ColumnType::dateTime},
            {u"updated_at"_s, ColumnType::dateTime},
            {u"created_by"_s, ColumnType::text},
            {u"updated_by"_s, ColumnType::text}});
        ops.push_back(MigrationOp::createIndex(u"TruckClassFactor"_s, u"id"_s, true));
        ops.push_back(MigrationOp::createIndex(u"TruckClassFactor"_s, u"site_id"_s, false));
        return ops;
    }()) {}

Migration20260915120000::Migration20260915120000()
    : Migration(20260915120000, [] {
        std::vector<MigrationOp> ops;
        // end_date and end_reason let a row be closed and kept in place of being deleted. In
        // Downtime they are separate from resumed_at, so one row can hold the end of the stop and
        // an end of its own. Queries written before this step do not filter on end_date and would
        // still return rows that have one.
        addColumns(ops, u"Downtime"_s, {{u"end_date"_s, ColumnType::dateTime}, {u"end_reason"_s, ColumnType::text}});
        // HourComment is created with end_date and end_reason already in its column list, while
        // the three older tables in this step gain them through addColumns. A comment is tied to
        // an excavator and an hour slot, but that pair is not unique, so several comments may
        // stand for the same hour.
        createTable(ops, u"HourComment"_s, {
            {u"id"_s, ColumnType::text, true},
            {u"org_id"_s, ColumnType::text},
            {u"site_id"_s, ColumnType::text},
            {u"shift_id"_s, ColumnType::text},
            {u"excavator_id"_s, ColumnType::text},
            {u"hour_slot"_s, ColumnType::dateTime},
            {u"comment"_s, ColumnType::text},
            {u"captured_by"_s, ColumnType::text},
            {u"captured_at"_s, ColumnType::dateTime},
            {u"device_id"_s, ColumnType::text},
            {u"end_date"_s, ColumnType::dateTime},
            {u"end_reason"_s, ColumnType::text},
            {u"created_at"_s, ColumnType::dateTime},
            {u"updated_at"_s, ColumnType::dateTime}});
        addColumns(ops, u"LogsheetLine"_s, {{u"end_date"_s, ColumnType::dateTime}, {u"end_reason"_s, ColumnType::text}});
        addColumns(ops, u"ProductionTransaction"_s, {{u"end_date"_s, ColumnType::dateTime}, {u"end_reason"_s, ColumnType::text}});
        ops.push_back(MigrationOp::createIndex(u"HourComment"_s, u"id"_s, true));
        ops.push_back(MigrationOp::createIndex(u"HourComment"_s, u"site_id"_s, false));
        ops.push_back(MigrationOp::createIndex(u"HourComment"_s, u"shift_id"_s, false));
        ops.push_back(MigrationOp::createIndex(u"HourComment"_s, u"excavator_id"_s, false));
        ops.push_back(MigrationOp::createIndex(u"HourComment"_s, u"hour_slot"_s, false));
        return ops;
    }()) {}

Migration20260916195721::Migration20260916195721()
    : Migration(20260916195721, [] {
        std::vector<MigrationOp> ops;
        // The two boolean columns let a row say whether its opening or closing is known at all,
        // which the number cannot do: a reading of 0 could be real or merely absent. Rows from
        // before this version have neither flag set by this step, so a missing flag should not be
        // read as false without thought.
        addColumns(ops, u"MachineShiftHours"_s, {{u"opening_known"_s, ColumnType::boolean}, {u"closing_known"_s, ColumnType::boolean}, {u"opening_source"_s, ColumnType::text}, {u"closing_source"_s, ColumnType::text}, {u"opening_read_at"_s, ColumnType::dateTime}, {u"closing_read_at"_s, ColumnType::dateTime}});
        return ops;
    }()) {}

Migration20260917224750::Migration20260917224750()
    : Migration(20260917224750, [] {
        std::vector<MigrationOp> ops;
        // end_machine_id is text and holds no declared link to Machine. It is the fourth column
        // added to the table since it was created, after block, end_date and end_reason.
        addColumns(ops, u"LogsheetLine"_s, {{u"end_machine_id"_s, ColumnType::text}});
        return ops;
    }()) {}

Migration20260917233539::Migration20260917233539()
    : Migration(20260917233539, [] {
        std::vector<MigrationOp> ops;
        // Two pairs of dates sit side by side: effective_from and effective_to, and apart from
        // them end_date with end_reason. A lookup for a given day has to consider both pairs.
        // Nothing in the schema prevents two rows for one machine from covering the same day.
        createTable(ops, u"MachineFactor"_s, {
            {u"id"_s, ColumnType::text, true},
            {u"org_id"_s, ColumnType::text},
            {u"machine_id"_s, ColumnType::text},
            {u"material_id"_s, ColumnType::text},
            {u"material_kind"_s, ColumnType::text},
            {u"basis"_s, ColumnType::text},
            {u"factor"_s, ColumnType::real},
            {u"notes"_s, ColumnType::text},
            {u"effective_from"_s, ColumnType::dateTime},
            {u"effective_to"_s, ColumnType::dateTime},
            {u"end_date"_s, ColumnType::dateTime},
            {u"end_reason"_s, ColumnType::text},
            {u"created_at"_s, ColumnType::dateTime},
            {u"updated_at"_s, ColumnType::dateTime},
            {u"created_by"_s, ColumnType::text},
            {u"updated_by"_s, ColumnType::text}});
        ops.push_back(MigrationOp::createIndex(u"MachineFactor"_s, u"id"_s, true));
        ops.push_back(MigrationOp::createIndex(u"MachineFactor"_s, u"machine_id"_s, false));
        ops.push_back(MigrationOp::createIndex(u"MachineFactor"_s, u"material_id"_s, false));
        return ops;
    }()) {}

Migration20260921142538::Migration20260921142538()
    : Migration(20260921142538, [] {
        std::vector<MigrationOp> ops;
        // Added without an index, so searching stops by resolution reads every row that other
        // conditions have not already ruled out.
        addColumns(ops, u"Downtime"_s, {{u"resolution"_s, ColumnType::text}});
        return ops;
    }()) {}

Migration20260921181001::Migration20260921181001()
    : Migration(20260921181001, [] {
        std::vector<MigrationOp> ops;
        createTable(ops, u"Duty"_s, {
            {u"id"_s, ColumnType::text, true},
            {u"org_id"_s, ColumnType::text},
            {u"site_id"_s, ColumnType::text},
            {u"name"_s, ColumnType::text},
            {u"sort_order"_s, ColumnType::integer},
            {u"notes"_s, ColumnType::text},
            {u"end_date"_s, ColumnType::dateTime},
            {u"end_reason"_s, ColumnType::text},
            {u"created_at"_s, ColumnType::dateTime},
            {u"updated_at"_s, ColumnType::dateTime}});
        // The duty is attached to a machine for one shift through three text ids. There is an
        // index for shift and one for machine, but none for duty_id, so finding all uses of a duty
        // means scanning the table or narrowing by site first.
        createTable(ops, u"MachineShiftDuty"_s, {
            {u"id"_s, ColumnType::text, true},
            {u"org_id"_s, ColumnType::text},
            {u"site_id"_s, ColumnType::text},
            {u"shift_id"_s, ColumnType::text},
            {u"machine_id"_s, ColumnType::text},
            {u"duty_id"_s, ColumnType::text},
            {u"end_date"_s, ColumnType::dateTime},
            {u"end_reason"_s, ColumnType::text},
            {u"created_at"_s, ColumnType::dateTime},
            {u"updated_at"_s, ColumnType::dateTime}});
        ops.push_back(MigrationOp::createIndex(u"Duty"_s, u"id"_s, true));
        ops.push_back(MigrationOp::createIndex(u"Duty"_s, u"site_id"_s, false));
        ops.push_back(MigrationOp::createIndex(u"MachineShiftDuty"_s, u"id"_s, true));
        ops.push_back(MigrationOp::createIndex(u"MachineShiftDuty"_s, u"site_id"_s, false));
        ops.push_back(MigrationOp::createIndex(u"MachineShiftDuty"_s, u"shift_id"_s, false));
        ops.push_back(MigrationOp::createIndex(u"MachineShiftDuty"_s, u"machine_id"_s, false));
        return ops;
    }()) {}

Migration20260921190234::Migration20260921190234()
    : Migration(20260921190234, [] {
        std::vector<MigrationOp> ops;
        // The start is stored as a count of minutes in an integer and not as a dateTime, so it
        // belongs to no particular date. If counted from midnight, for example, 12:30 would be 12
        // * 60 + 30 = 750; check the point it is counted from in the code that writes it before
        // relying on that.
        createTable(ops, u"SiteBreak"_s, {
            {u"id"_s, ColumnType::text, true},
            {u"org_id"_s, ColumnType::text},
            {u"site_id"_s, ColumnType::text},
            {u"start_minute"_s, ColumnType::integer},
            {u"minutes"_s, ColumnType::integer},
            {u"days"_s, ColumnType::integer},
            {u"end_date"_s, ColumnType::dateTime},
            {u"end_reason"_s, ColumnType::text},
            {u"created_at"_s, ColumnType::dateTime},
            {u"updated_at"_s, ColumnType::dateTime}});
        ops.push_back(MigrationOp::createIndex(u"SiteBreak"_s, u"id"_s, true));
        ops.push_back(MigrationOp::createIndex(u"SiteBreak"_s, u"site_id"_s, false));
        return ops;
    }()) {}

Migration20260922130424::Migration20260922130424()
    : Migration(20260922130424, [] {
        std::vector<MigrationOp> ops;
        // Sites stored before this step get no explicit choice from it. Code reading the flag
        // needs a set behaviour for a missing value, since that is what older rows may return.
        addColumns(ops, u"Site"_s, {{u"charge_whole_pit_stops"_s, ColumnType::boolean}});
        return ops;
    }()) {}

Migration20260922160916::Migration20260922160916()
    : Migration(20260922160916, [] {
        std::vector<MigrationOp> ops;
        // All eight columns are added in one call and so in one transaction: a mirror has either
        // the whole group or none of it. year_built is an integer, while serial_no and
        // registration_no are text, which keeps leading zeros and letters intact.
        addColumns(ops, u"Machine"_s, {{u"year_built"_s, ColumnType::integer}, {u"serial_no"_s, ColumnType::text}, {u"engine_make"_s, ColumnType::text}, {u"engine_model"_s, ColumnType::text}, {u"registration_no"_s, ColumnType::text}, {u"in_service_on"_s, ColumnType::dateTime}, {u"hours_at_acquisition"_s, ColumnType::real}, {u"identity_source"_s, ColumnType::text}});
        return ops;
    }()) {}

Migration20260922164457::Migration20260922164457()
    : Migration(20260922164457, [] {
        std::vector<MigrationOp> ops;
        addColumns(ops, u"Machine"_s, {{u"other_type"_s, ColumnType::text}});
        return ops;
    }()) {}

Migration20260922184949::Migration20260922184949()
    : Migration(20260922184949, [] {
        std::vector<MigrationOp> ops;
        // The capacity is real, as is capacity_l in DieselTank, created by a later version, so the
        // two can be compared without conversion.
        addColumns(ops, u"Machine"_s, {{u"tank_capacity_l"_s, ColumnType::real}});
        return ops;
    }()) {}

Migration20260923172647::Migration20260923172647()
    : Migration(20260923172647, [] {
        std::vector<MigrationOp> ops;
        // Notes stored before this step have no value from it, so a check for mandatory notes
        // should test for true and not for "anything but false".
        addColumns(ops, u"ReleaseNote"_s, {{u"mandatory"_s, ColumnType::boolean}});
        return ops;
    }()) {}

Migration20260923182845::Migration20260923182845()
    : Migration(20260923182845, [] {
        std::vector<MigrationOp> ops;
        // Both to_machine_id and to_tank_id are present, and the schema does not insist that
        // exactly one is filled; the writer has to see to that. meter_before, meter_after and
        // litres are all stored, so for 100.0 and 150.0 the litres are whatever was written, not a
        // computed 50.0. DieselSheet and DieselTank may follow below because no foreign key is
        // declared.
        createTable(ops, u"DieselMovement"_s, {
            {u"id"_s, ColumnType::text, true},
            {u"org_id"_s, ColumnType::text},
            {u"site_id"_s, ColumnType::text},
            {u"shift_id"_s, ColumnType::text},
            {u"sheet_id"_s, ColumnType::text},
            {u"kind"_s, ColumnType::text},
            {u"to_machine_id"_s, ColumnType::text},
            {u"to_tank_id"_s, ColumnType::text},
            {u"supplier"_s, ColumnType::text},
            {u"meter_before"_s, ColumnType::real},
            {u"meter_after"_s, ColumnType::real},
            {u"litres"_s, ColumnType::real},
            {u"machine_reading"_s, ColumnType::real},
            {u"driver_name"_s, ColumnType::text},
            {u"driver_coy_no"_s, ColumnType::text},
            {u"work_type"_s, ColumnType::text},
            {u"issued_at"_s, ColumnType::dateTime},
            {u"captured_by"_s, ColumnType::text},
            {u"captured_at"_s, ColumnType::dateTime},
            {u"device_id"_s, ColumnType::text},
            {u"end_date"_s, ColumnType::dateTime},
            {u"end_reason"_s, ColumnType::text},
            {u"created_at"_s, ColumnType::dateTime},
            {u"updated_at"_s, ColumnType::dateTime}});
        // requisition_no is an integer while ref_no is text, so the first sorts by value (9 before
        // 10) and the second by characters ("10" before "9"). Unlike the movement and tank tables
        // in this step, the sheet has no end_date, so a query over all three cannot filter on that
        // column everywhere.
        createTable(ops, u"DieselSheet"_s, {
            {u"id"_s, ColumnType::text, true},
            {u"org_id"_s, ColumnType::text},
            {u"site_id"_s, ColumnType::text},
            {u"shift_id"_s, ColumnType::text},
            {u"tank_id"_s, ColumnType::text},
            {u"bowser_id"_s, ColumnType::text},
            {u"requisition_no"_s, ColumnType::integer},
            {u"ref_no"_s, ColumnType::text},
            {u"pump_open"_s, ColumnType::real},
            {u"pump_close"_s, ColumnType::real},
            {u"dip_l"_s, ColumnType::real},
            {u"dip_at"_s, ColumnType::dateTime},
            {u"notes"_s, ColumnType::text},
            {u"captured_by"_s, ColumnType::text},
            {u"signed_by"_s, ColumnType::text},
            {u"signed_at"_s, ColumnType::dateTime},
            {u"created_at"_s, ColumnType::dateTime},
            {u"updated_at"_s, ColumnType::dateTime}});
        createTable(ops, u"DieselTank"_s, {
            {u"id"_s, ColumnType::text, true},
            {u"org_id"_s, ColumnType::text},
            {u"site_id"_s, ColumnType::text},
            {u"code"_s, ColumnType::text},
            {u"name"_s, ColumnType::text},
            {u"capacity_l"_s, ColumnType::real},
            {u"end_date"_s, ColumnType::dateTime},
            {u"end_reason"_s, ColumnType::text},
            {u"created_at"_s, ColumnType::dateTime},
            {u"updated_at"_s, ColumnType::dateTime}});
        // The movement table has an index on sheet_id, so the movements of one sheet can be
        // gathered directly. None is placed on to_machine_id or to_tank_id; a search by
        // destination should also give a site or shift to avoid a full scan.
        ops.push_back(MigrationOp::createIndex(u"DieselMovement"_s, u"id"_s, true));
        ops.push_back(MigrationOp::createIndex(u"DieselMovement"_s, u"site_id"_s, false));
        ops.push_back(MigrationOp::createIndex(u"DieselMovement"_s, u"shift_id"_s, false));
        ops.push_back(MigrationOp::createIndex(u"DieselMovement"_s, u"sheet_id"_s, false));
        ops.push_back(MigrationOp::createIndex(u"DieselSheet"_s, u"id"_s, true));
        ops.push_back(MigrationOp::createIndex(u"DieselSheet"_s, u"site_id"_s, false));
        ops.push_back(MigrationOp::createIndex(u"DieselSheet"_s, u"shift_id"_s, false));
        ops.push_back(MigrationOp::createIndex(u"DieselTank"_s, u"id"_s, true));
        ops.push_back(MigrationOp::createIndex(u"DieselTank"_s, u"site_id"_s, false));
        return ops;
    }()) {}

Migration20260923184109::Migration20260923184109()
    : Migration(20260923184109, [] {
        std::vector<MigrationOp> ops;
        addColumns(ops, u"Machine"_s, {{u"speed_loaded_kmh"_s, ColumnType::real}, {u"speed_empty_kmh"_s, ColumnType::real}});
        return ops;
    }()) {}

Migration20260924010709::Migration20260924010709()
    : Migration(20260924010709, [] {
        std::vector<MigrationOp> ops;
        // A target is kept by month, and month is a dateTime, so writers and readers must agree on
        // one instant to stand for a month or an equality test will miss the row. The daily
        // figures stay in ProductionPlan, and the schema does not make their sum equal target_bcm.
        createTable(ops, u"ProductionPlanTarget"_s, {
            {u"id"_s, ColumnType::text, true},
            {u"org_id"_s, ColumnType::text},
            {u"site_id"_s, ColumnType::text},
            {u"month"_s, ColumnType::dateTime},
            {u"material_id"_s, ColumnType::text},
            {u"target_bcm"_s, ColumnType::real},
            {u"notes"_s, ColumnType::text},
            {u"updated_at"_s, ColumnType::dateTime}});
        addColumns(ops, u"Site"_s, {{u"plan_coal_unit"_s, ColumnType::text}, {u"plan_recovery"_s, ColumnType::text}});
        ops.push_back(MigrationOp::createIndex(u"ProductionPlanTarget"_s, u"id"_s, true));
        ops.push_back(MigrationOp::createIndex(u"ProductionPlanTarget"_s, u"site_id"_s, false));
        ops.push_back(MigrationOp::createIndex(u"ProductionPlanTarget"_s, u"month"_s, false));
        ops.push_back(MigrationOp::createIndex(u"ProductionPlanTarget"_s, u"material_id"_s, false));
        return ops;
    }()) {}

Migration20260929101019::Migration20260929101019()
    : Migration(20260929101019, [] {
        std::vector<MigrationOp> ops;
        // period is still in the table, so a row now has that date and effective_from as well.
        // This step does not copy one into the other; for older rows a reader that orders by
        // effective_from has to fall back on something else.
        addColumns(ops, u"SiteFactors"_s, {{u"effective_from"_s, ColumnType::dateTime}, {u"end_date"_s, ColumnType::dateTime}, {u"end_reason"_s, ColumnType::text}});
        return ops;
    }()) {}

Migration20261001201825::Migration20261001201825()
    : Migration(20261001201825, [] {
        std::vector<MigrationOp> ops;
        // This and the next version each add one text column. They remain separate steps because
        // each number is recorded on its own: a mirror may hold 20261001201825 and not yet
        // 20261005153853, and will then run only the latter.
        addColumns(ops, u"MachineMeterReading"_s, {{u"service"_s, ColumnType::text}});
        return ops;
    }()) {}

Migration20261005153853::Migration20261005153853()
    : Migration(20261005153853, [] {
        std::vector<MigrationOp> ops;
        addColumns(ops, u"Material"_s, {{u"description"_s, ColumnType::text}});
        return ops;
    }()) {}

// The shifts still open or running are found by their state, not by walking
// every shift the site has kept.
Migration20261217102000::Migration20261217102000()
    : Migration(20261217102000, [] {
        std::vector<MigrationOp> ops;
        // The index helps a search for a few chosen status values. On a condition such as "status
        // is not closed" SQLite generally does not use an ordinary index, so queries should name
        // the states they want.
        ops.push_back(MigrationOp::createIndex(u"Shift"_s, u"status"_s, false));
        return ops;
    }()) {}
// clang-format on

const std::vector<Migration>& migrations() {
    // A static local is built on the first call and kept until the program ends, and C++ makes
    // other threads wait while that happens. Later calls return the same list without rebuilding
    // it.
    static const std::vector<Migration> all = [] {
        // The elements are plain Migration objects: each derived object is reduced to its base
        // part when it is stored. That loses nothing while the derived classes only pass a version
        // and operations to the base, but a data member or an override added to one of them would
        // not survive in the list.
        std::vector<Migration> list;
// The macro joins the number to the class name, so 20260901134856 becomes
// list.push_back(Migration20260901134856()); with its semicolon included. The #undef after use
// keeps the helper from leaking into later code.
#define QRD_LIST_MIGRATION(v) list.push_back(Migration##v());
        // The list takes its contents and order from this macro, not from the constructors above.
        // A new migration needs its number there too: a class left out is never run, and a number
        // without a class does not compile. New numbers should exceed those already in use, since
        // a mirror at 20261217102000 would pass over a lower one added afterwards.
        QRD_MIGRATION_VERSIONS(QRD_LIST_MIGRATION)
#undef QRD_LIST_MIGRATION
        return list;
    }();
    // The caller gets a reference to the shared list, valid for the life of the program and const,
    // so it can be kept without a copy but not changed.
    return all;
}

}  // namespace qrd
