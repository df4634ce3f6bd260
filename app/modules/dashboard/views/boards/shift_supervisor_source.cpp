#include "app/modules/dashboard/views/boards/shift_supervisor_source.h"

#include "app/modules/dashboard/controllers/dashboard_scope_controller.h"

namespace qrd {

AggregateSupervisorSource::AggregateSupervisorSource(const DashboardAggregate& aggregate, Observed observed,
                                                     std::function<std::optional<QString>()> siteCode)
    : a_(aggregate), o_(observed), siteCode_(std::move(siteCode)) {}

std::unique_ptr<AggregateSupervisorSource> AggregateSupervisorSource::of(const DashboardScopeController& c) {
    return std::make_unique<AggregateSupervisorSource>(
        c.aggregate(),
        Observed{.scopeLoading = c.scopeLoading,
                 .revision = c.revision,
                 .filter = c.filter,
                 .nowRx = c.nowRx,
                 .hourNowRx = c.hourNowRx,
                 .quarterNowRx = c.quarterNowRx,
                 .hourYoungRx = c.hourYoungRx},
        [&c]() -> std::optional<QString> {
            const std::optional<Site> site = c.siteRow();
            if (!site || site->code.isEmpty()) return std::nullopt;
            return site->code;
        });
}

}  // namespace qrd
