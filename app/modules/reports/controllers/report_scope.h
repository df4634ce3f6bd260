#pragma once
// What every report controller works out alike from the shell and the
// mirror's sites: the site the shell's filter names, its code and shift
// pattern, and whether the signed-in user may open a report.
#include <QList>
#include <QString>
#include <optional>

#include "app/core/reactive/registry.h"
#include "app/core/shift_pattern.h"
#include "app/core/shift_window.h"
#include "app/records/shift.h"
#include "app/records/site.h"

namespace qrd {

class ShellController;

namespace report_scope {

// The first site whose code, in lower case, equals the lower-cased code of
// the shell filter's site; none when none matches.
std::optional<Site> siteOf(const QList<Site>& sites, const ShellController& shell);
// The site's code; without a site, the name of the shell filter's site.
QString siteCodeOf(const std::optional<Site>& site, const ShellController& shell);
// The site's shift pattern; without a site, the shell's.
ShiftSpec specOf(const std::optional<Site>& site, const ShellController& shell);
// The first of the site's shifts that the window matches; none without a site.
std::optional<Shift> shiftOf(const QList<Shift>& shifts, const ShiftWindow& window, const std::optional<Site>& site);
// True without an auth service; otherwise whether the catalogue opens the
// report of this id to the permissions the service holds.
bool allowed(Registry& registry, const QString& reportId);

}  // namespace report_scope

}  // namespace qrd
