#pragma once
// What the shell's content region shows, and the headers that the page on
// screen hands to the title bar.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "app/records/enums.h"

namespace qrd {

// `destination` is the current navigation destination; every other value is
// a page hosted over the destinations. Hosted pages do not nest.
enum class ShellPage {
    destination,
    profile,
    settings,
    users,
    userDetail,
    invite,
    fleet,
    machineDetail,
    machineEditor,
    sites,
    materials,
    siteDetail,
    siteEditor,
    siteFactors,
    shiftEditor,
    whatsNew
};

template <>
struct EnumTraits<ShellPage> {
    static constexpr std::string_view typeName = "ShellPage";
    static constexpr std::string_view list =
        "destination, profile, settings, users, userDetail, invite, fleet, machineDetail, machineEditor, sites, "
        "materials, siteDetail, siteEditor, siteFactors, shiftEditor, whatsNew";
};

// Published by a hosted page so that the title bar shows its title and back
// button. `owner` only serves to withdraw it: a page that has gone may not
// remove a newer page's header.
struct HostedHeader {
    QString title;
    std::function<void()> onBack;
    const void* owner = nullptr;
};

// Published by a destination page that has a header row for the title bar.
struct PageHeader {
    QPointer<QWidget> row;
    const void* owner = nullptr;
};

}  // namespace qrd
