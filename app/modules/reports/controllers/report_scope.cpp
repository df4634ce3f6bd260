/*
 * Works out a report's site, code, shift pattern and shift from what the caller passes in, and
 * keeps no state of its own. siteOf comes first: its result, which may be none, is handed to the
 * three functions after it. Two of those then fall back on the shell, while shiftOf gives none.
 */
#include "app/modules/reports/controllers/report_scope.h"

#include <algorithm>

#include "app/data/services/auth_service.h"
#include "app/modules/reports/reports_catalogue.h"
#include "app/modules/shell/controllers/shell_controller.h"

namespace qrd::report_scope {

std::optional<Site> siteOf(const QList<Site>& sites, const ShellController& shell) {
    // Lowered once here, so the loop lowers just the list's codes.
    const QString code = shell.filter().site().code.toLower();
    for (const Site& s : sites) {
        if (s.code.toLower() == code) return s;
    }
    return std::nullopt;
}

QString siteCodeOf(const std::optional<Site>& site, const ShellController& shell) {
    return site ? site->code : shell.filter().site().name;
}

ShiftSpec specOf(const std::optional<Site>& site, const ShellController& shell) {
    return site ? ShiftSpec::forSite(site->dayStartHour, site->shiftHours) : shell.spec();
}

std::optional<Shift> shiftOf(const QList<Shift>& shifts, const ShiftWindow& window, const std::optional<Site>& site) {
    if (!site) return std::nullopt;
    for (const Shift& row : shifts) {
        if (window.matches(row, site->id)) return row;
    }
    return std::nullopt;
}

bool allowed(Registry& registry, const QString& reportId) {
    const AuthService* auth = registry.tryFind<AuthService>();
    if (!auth) return true;
    const QList<ReportSpec> open = reports_catalogue::reportsFor(auth->permissions());
    // any_of over an empty list gives false, so permissions that open no report refuse this one
    // too.
    return std::any_of(open.begin(), open.end(), [&](const ReportSpec& r) { return r.id == reportId; });
}

}  // namespace qrd::report_scope
