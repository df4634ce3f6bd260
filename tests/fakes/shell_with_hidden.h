#pragma once
// A shell whose visible destinations leave some out whatever the
// permissions say, for visibility combinations permissions cannot make
// (machine hours and reports share their permission) or a destination a
// test simply wants hidden.
#include <QList>

#include "app/modules/shell/controllers/shell_controller.h"

namespace qrd::test {

class ShellWithHidden final : public ShellController {
public:
    ShellWithHidden(ShellPorts ports, QList<NavId> hidden) : ShellController(std::move(ports)), hidden_(hidden) {}
    QList<NavDestination> destinations() const override {
        auto all = ShellController::destinations();
        all.removeIf([this](const NavDestination& d) { return hidden_.contains(d.id); });
        return all;
    }

private:
    QList<NavId> hidden_;
};

}  // namespace qrd::test
