#pragma once
// The shell's navigation vocabulary: the ten destinations, their groups, and
// the one table that says in which order they are listed, what they are
// called and which permission makes each of them visible.
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "app/records/enums.h"

namespace qrd {

// Declaration order is only an index; the table sets the display order.
enum class NavId { dashboard, logsheet, tracker, diesel, machineHours, downtime, plan, performance, reports, auditTrail };
enum class NavGroup { capture, analysis };

template <>
struct EnumTraits<NavId> {
    static constexpr std::string_view typeName = "NavId";
    static constexpr std::string_view list =
        "dashboard, logsheet, tracker, diesel, machineHours, downtime, plan, performance, reports, auditTrail";
};
template <>
struct EnumTraits<NavGroup> {
    static constexpr std::string_view typeName = "NavGroup";
    static constexpr std::string_view list = "capture, analysis";
};

struct NavDestination {
    NavId id;
    QString label;         // rail tooltip, drawer and bottom bar
    QString icon;          // fallback icon name when not selected (no asset)
    QString selectedIcon;  // fallback icon name when selected (no asset)
    NavGroup group;
    QString permission;    // what the destination's work calls for; the shell never consults it
    QString visibility;    // what makes the destination visible
    std::optional<QString> asset;  // SVG drawn in place of both icons
    bool orgWide = false;  // shown only to holders of an organisation-wide role

    bool operator==(const NavDestination&) const = default;
};

// The ten destinations in display order.
const QList<NavDestination>& navDestinations();
// The table row of a destination.
const NavDestination& navDestination(NavId id);

// The rail's two extra buttons; their id is never read.
const NavDestination& settingsNavButton();
const NavDestination& whatsNewNavButton();

// What the visibility rule asks of the session.
struct NavAccess {
    std::function<bool(const QString& permission)> can;
    bool orgWide = false;
};

// The rows the user may see, in table order: those whose visibility
// permission the user holds, and of the organisation-wide rows only those
// when the user holds an organisation-wide role. Without access, none.
QList<NavDestination> visibleDestinations(const std::optional<NavAccess>& access);

}  // namespace qrd
