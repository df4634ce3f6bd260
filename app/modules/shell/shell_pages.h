#pragma once
// The pages of the content region as data: the key of each destination
// page, and the title, key and way back of each hosted page. The frames
// build from this; the back actions are operations of the shell controller.
#include <QString>

#include "app/core/shell/nav.h"
#include "app/modules/shell/shell_page.h"

namespace qrd {

class ShellController;

struct HostedPageInfo {
    ShellPage page;
    QString title;
    QString key;
    void (ShellController::*back)();
};

// "dest.dashboard", "dest.machineHours", "dest.audit" ...
QString destinationKey(NavId id);

// The hosted page's row; `destination` is not a hosted page (StateError).
const HostedPageInfo& hostedPageInfo(ShellPage page);

// The header a hosted page publishes: its title and its way back, bound to
// the controller.
HostedHeader hostedHeaderFor(ShellController& shell, ShellPage page, const void* owner);

}  // namespace qrd
