#pragma once
// The sites page's controller, as far as other pages lead into it: which
// site the site editor shows and which of its panels takes the focus. The
// first page that needs it registers it (the diesel page does, to add a
// tank); the editor itself reads `editing` and `focus`.
//
//   auto& sites = SitesController::ensure(registry);
//   sites.openEditor(site, QStringLiteral("tanks"), NavId::diesel);
#include <QObject>
#include <QString>
#include <optional>

#include "app/core/reactive/observable.h"
#include "app/core/shell/nav.h"
#include "app/records/site.h"

namespace qrd {

class Registry;

class SitesController : public QObject {
public:
    // registry: where the shell is found (none: the program's).
    explicit SitesController(Registry* registry = nullptr);

    // The registered one, else a new one put into the registry.
    static SitesController& ensure(Registry& registry);

    Observable<std::optional<Site>> editing;
    Observable<std::optional<QString>> focus;  // "tanks": the tank panel

    // Puts the site into the editor, remembers the panel to focus and asks
    // the shell for the site editor with `backTo` as its back destination.
    void openEditor(const Site& site, const QString& focusOn, std::optional<NavId> backTo);

private:
    Registry* registry_;
};

}  // namespace qrd
