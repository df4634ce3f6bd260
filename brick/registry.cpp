/*
 * Builds the full set of record adapters and hands out two shared, read-only copies of it, one for
 * each store. The constructor passes a new instance of each adapter to one lambda, which files it
 * in the list and in three lookup tables: by record type name, by backend table and by C++ type.
 * The registry owns the adapters, so a pointer taken from it is valid for as long as that registry
 * lives.
 */
#include "brick/registry.h"

#include "brick/adapters/app_user_adapter.h"
#include "brick/adapters/device_adapter.h"
#include "brick/adapters/diesel_movement_adapter.h"
#include "brick/adapters/diesel_sheet_adapter.h"
#include "brick/adapters/diesel_tank_adapter.h"
#include "brick/adapters/downtime_adapter.h"
#include "brick/adapters/duty_adapter.h"
#include "brick/adapters/hour_comment_adapter.h"
#include "brick/adapters/logsheet_line_adapter.h"
#include "brick/adapters/machine_adapter.h"
#include "brick/adapters/machine_factor_adapter.h"
#include "brick/adapters/machine_last_reading_adapter.h"
#include "brick/adapters/machine_meter_reading_adapter.h"
#include "brick/adapters/machine_shift_duty_adapter.h"
#include "brick/adapters/machine_shift_hours_adapter.h"
#include "brick/adapters/material_adapter.h"
#include "brick/adapters/operator_adapter.h"
#include "brick/adapters/org_adapter.h"
#include "brick/adapters/production_plan_adapter.h"
#include "brick/adapters/production_plan_target_adapter.h"
#include "brick/adapters/production_transaction_adapter.h"
#include "brick/adapters/release_note_adapter.h"
#include "brick/adapters/role_adapter.h"
#include "brick/adapters/role_permission_adapter.h"
#include "brick/adapters/rollover_adapter.h"
#include "brick/adapters/shift_adapter.h"
#include "brick/adapters/shift_assignment_adapter.h"
#include "brick/adapters/site_adapter.h"
#include "brick/adapters/site_break_adapter.h"
#include "brick/adapters/site_factors_adapter.h"
#include "brick/adapters/truck_class_factor_adapter.h"
#include "brick/adapters/user_role_adapter.h"
#include "brick/adapters/user_site_adapter.h"

namespace qrd::brick {

// A further record type needs its include above and one add() call below, placed by the type's
// name, since adapters() gives the order of these calls.
MappingRegistry::MappingRegistry() {
    auto add = [this](std::unique_ptr<AdapterBase> a) {
        // The tables keep this raw pointer. It outlives the move into owned_, because neither
        // moving a unique_ptr nor growing the vector moves the adapter itself.
        const AdapterBase* p = a.get();
        list_.append(p);
        // Names and tables must be unique: a repeated key replaces the earlier entry in these two
        // hashes, while emplace below keeps the first, so the lookups would disagree.
        byName_.insert(p->recordType(), p);
        byTable_.insert(p->backendTable(), p);
        // get<R>() casts what it finds here without a runtime check, so the index must be that of
        // the adapter's own record type.
        byIndex_.emplace(p->recordTypeIndex(), p);
        owned_.push_back(std::move(a));
    };
        add(std::make_unique<AppUserAdapter>());
        add(std::make_unique<DeviceAdapter>());
        add(std::make_unique<DieselMovementAdapter>());
        add(std::make_unique<DieselSheetAdapter>());
        add(std::make_unique<DieselTankAdapter>());
        add(std::make_unique<DowntimeAdapter>());
        add(std::make_unique<DutyAdapter>());
        add(std::make_unique<HourCommentAdapter>());
        add(std::make_unique<LogsheetLineAdapter>());
        add(std::make_unique<MachineAdapter>());
        add(std::make_unique<MachineFactorAdapter>());
        add(std::make_unique<MachineLastReadingAdapter>());
        add(std::make_unique<MachineMeterReadingAdapter>());
        add(std::make_unique<MachineShiftDutyAdapter>());
        add(std::make_unique<MachineShiftHoursAdapter>());
        add(std::make_unique<MaterialAdapter>());
        add(std::make_unique<OperatorAdapter>());
        add(std::make_unique<OrgAdapter>());
        add(std::make_unique<ProductionPlanAdapter>());
        add(std::make_unique<ProductionPlanTargetAdapter>());
        add(std::make_unique<ProductionTransactionAdapter>());
        add(std::make_unique<ReleaseNoteAdapter>());
        add(std::make_unique<RoleDefAdapter>());
        add(std::make_unique<RolePermissionAdapter>());
        add(std::make_unique<RolloverAdapter>());
        add(std::make_unique<ShiftAdapter>());
        add(std::make_unique<ShiftAssignmentAdapter>());
        add(std::make_unique<SiteAdapter>());
        add(std::make_unique<SiteBreakAdapter>());
        add(std::make_unique<SiteFactorsAdapter>());
        add(std::make_unique<TruckClassFactorAdapter>());
        add(std::make_unique<UserRoleGrantAdapter>());
        add(std::make_unique<UserSiteAdapter>());
}

// The static is built once, even when first calls coincide. If an adapter's constructor throws,
// the error reaches the caller and the next call builds again.
const MappingRegistry& supabaseMappings() {
    static const MappingRegistry registry;
    return registry;
}

// Its adapters are other objects than those of supabaseMappings(), so compare record types across
// the two, not pointers.
const MappingRegistry& sqliteMappings() {
    static const MappingRegistry registry;
    return registry;
}

}  // namespace qrd::brick
