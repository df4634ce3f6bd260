/*
 * Sorts a downtime category into one of two families, and passes an empty optional through as
 * empty.
 */
#include "app/core/logsheet_rules.h"

namespace qrd::logsheet_rules {

DowntimeFamily downtimeFamily(DowntimeCategory category) {
    switch (category) {
        case DowntimeCategory::engineering:
            return DowntimeFamily::engineering;
        case DowntimeCategory::diesel_filling:
        case DowntimeCategory::production:
        case DowntimeCategory::meeting:
        case DowntimeCategory::relocation:
        case DowntimeCategory::late_start_up:
        case DowntimeCategory::blasting:
        case DowntimeCategory::weather:
        case DowntimeCategory::dust:
            // With each cause listed and no default, a compiler can warn about an enumerator the
            // switch lacks; such a value would still end as production.
            break;
    }
    return DowntimeFamily::production;
}

std::optional<DowntimeFamily> downtimeFamily(std::optional<DowntimeCategory> category) {
    if (!category) return std::nullopt;
    return downtimeFamily(*category);
}

}  // namespace qrd::logsheet_rules
