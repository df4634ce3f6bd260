#pragma once
// What the site pages' end-to-end flows share: the program's site and shell
// controllers, the page of a kind shown now, and a pit by its code.
#include <QWidget>
#include <optional>

#include "app/modules/shell/controllers/shell_controller.h"
#include "app/modules/sites/controllers/sites_controller.h"
#include "support/program_bed.h"

namespace qrd::test {

class SitesFlowBed : public PinnedProgramBed {
protected:
    SitesController& sites() { return Registry::instance().find<SitesController>(); }
    ShellController& shell() { return Registry::instance().find<ShellController>(); }
    // The shown page of that kind, or none.
    template <class P>
    P* page() {
        for (QWidget* w : program_->window().findChildren<QWidget*>())
            if (auto* p = dynamic_cast<P*>(w); p && p->isVisible()) return p;
        return nullptr;
    }
    std::optional<Site> siteByCode(const QString& code) {
        for (const Site& s : sites().sites())
            if (s.code == code) return s;
        return std::nullopt;
    }
};

}  // namespace qrd::test
