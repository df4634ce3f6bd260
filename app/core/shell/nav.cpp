/*
 * Defines the navigation entries and decides which of them a user sees. row() builds the entries
 * from literals, navDestinations() keeps them in one static table, and navDestination() and
 * visibleDestinations() read that table. The settings and what's new buttons are built the same
 * way but stand outside it, so neither function returns them.
 */
#include "app/core/shell/nav.h"

#include "app/core/state_error.h"

namespace qrd {

namespace {

// Permission and visibility are separate keys, and visibleDestinations tests just the second. A
// null asset becomes an empty optional. Labels are read as UTF-8, while the other texts are read
// as Latin-1 and must stay within it.
NavDestination row(NavId id, const char* label, const char* icon, const char* selectedIcon, NavGroup group,
                   const char* permission, const char* visibility, const char* asset, bool orgWide = false) {
    return NavDestination{id,
                          QString::fromUtf8(label),
                          QString::fromLatin1(icon),
                          QString::fromLatin1(selectedIcon),
                          group,
                          QString::fromLatin1(permission),
                          QString::fromLatin1(visibility),
                          asset ? std::optional<QString>(QString::fromLatin1(asset)) : std::nullopt,
                          orgWide};
}

}  // namespace

const QList<NavDestination>& navDestinations() {
    using G = NavGroup;
    // Row order is the order in which visibleDestinations returns the entries. Where the two keys
    // differ, as for Logsheet with "logsheet.capture" and then "site.read", a user who holds just
    // "site.read" still sees the entry. The closing true on Performance marks it as
    // organisation-wide.
    static const QList<NavDestination> table{
        row(NavId::dashboard, "Dashboard", "space_dashboard_outlined", "space_dashboard_rounded", G::capture,
            "dashboard.read", "dashboard.read", "assets/icons/nav/dashboard.svg"),
        row(NavId::logsheet, "Logsheet", "grid_on_outlined", "grid_on_rounded", G::capture, "logsheet.capture",
            "site.read", "assets/icons/nav/logsheet.svg"),
        row(NavId::downtime, "Downtime", "warning_amber_rounded", "warning_amber_rounded", G::capture,
            "logsheet.capture", "site.read", "assets/icons/nav/downtime.svg"),
        row(NavId::machineHours, "Machine Hours", "timer_outlined", "timer_outlined", G::capture, "site.read",
            "site.read", "assets/icons/nav/machine_hours.svg"),
        row(NavId::diesel, "Diesel", "local_gas_station_outlined", "local_gas_station_rounded", G::capture,
            "logsheet.capture", "logsheet.capture", "assets/icons/nav/diesel.svg"),
        row(NavId::plan, "Plan", "edit_calendar_outlined", "edit_calendar_rounded", G::analysis, "plan.manage",
            "plan.manage", "assets/icons/nav/plan.svg"),
        row(NavId::tracker, "Tracker", "calendar_view_month_outlined", "calendar_view_month_rounded", G::analysis,
            "site.read", "site.read", "assets/icons/nav/tracker.svg"),
        row(NavId::reports, "Reports", "description_outlined", "description_rounded", G::analysis, "report.read",
            "site.read", "assets/icons/nav/reports.svg"),
        row(NavId::performance, "Performance", "speed_rounded", "speed_rounded", G::analysis, "report.read",
            "report.read", "assets/icons/nav/performance.svg", true),
        // The asset is always drawn; the fallback pair is only a placeholder.
        row(NavId::auditTrail, "Audit", "fact_check_outlined", "fact_check_rounded", G::analysis, "audit.read",
            "audit.read", "assets/icons/nav/audit.svg"),
    };
    return table;
}

const NavDestination& navDestination(NavId id) {
    for (const auto& d : navDestinations()) {
        if (d.id == id) return d;
    }
    // The function returns a reference, so it has no way to report a missing row but to throw. A
    // new NavId value needs a row in the table before it is looked up here.
    throw StateError(QStringLiteral("The destination %1 has no row in the navigation table.").arg(enumText(id)));
}

const NavDestination& settingsNavButton() {
    // The id is that of the Dashboard row, so it cannot tell this button from that entry; code
    // that compares ids must treat the button separately.
    static const NavDestination button = row(NavId::dashboard, "Settings", "tune_rounded", "tune_rounded",
                                             NavGroup::analysis, "site.read", "site.read", nullptr);
    return button;
}

const NavDestination& whatsNewNavButton() {
    // Shares NavId::dashboard with the settings button as well, which leaves the label and icon to
    // tell the two apart.
    static const NavDestination button = row(NavId::dashboard, "What's new", "auto_awesome_rounded",
                                             "auto_awesome_rounded", NavGroup::analysis, "site.read", "site.read",
                                             nullptr);
    return button;
}

QList<NavDestination> visibleDestinations(const std::optional<NavAccess>& access) {
    QList<NavDestination> out;
    // Without access data, or with can unset, the list is empty. The test has to come before the
    // loop, which calls can for the rows.
    if (!access || !access->can) return out;
    for (const auto& d : navDestinations()) {
        if (!access->can(d.visibility)) continue;
        // Holding the visibility key is not enough for an organisation-wide row: with
        // "report.read" but no orgWide access, Performance is left out.
        if (d.orgWide && !access->orgWide) continue;
        out.append(d);
    }
    return out;
}

}  // namespace qrd
