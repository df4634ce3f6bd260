#pragma once
// What a feature module's install() fills: the pages of the program's routes,
// the shell's destination and hosted pages, and the registry. A feature is
// its folder app/modules/<feature>/ and one install line in the program's
// composition root (app/program/program.cpp):
//
//   whats_new::install(modules);
//
// where whats_new::install registers its binding, its page and its shell
// destination:
//
//   void install(AppModules& modules) {
//       modules.shell.host(ShellPage::whatsNew, [](Registry& r, QWidget* parent) { ... },
//                          std::make_shared<WhatsNewBinding>());
//   }
#include <QDateTime>
#include <QString>
#include <functional>
#include <map>
#include <memory>

#include "app/components/common/page_router.h"
#include "app/core/reactive/registry.h"
#include "app/modules/shell/views/shell_page_catalogue.h"

namespace qrd {

// Builds the page of a route that has not been built yet.
using PageBuilder = std::function<QWidget*(const RouteContext&)>;

// The page and binding a module hands in for one of the program's routes
// (app/core/route_names.h); the route table shows a placeholder page for a
// route nobody filled.
struct RoutePage {
    PageBuilder build;
    std::shared_ptr<PageBinding> binding;
};

class RoutePages {
public:
    // Fills a route (a second fill of one route replaces the first).
    void add(const QString& route, PageBuilder build, std::shared_ptr<PageBinding> binding = {}) {
        pages_[route] = RoutePage{std::move(build), std::move(binding)};
    }
    // The route's page; an empty one when nobody filled it.
    RoutePage of(const QString& route) const {
        const auto found = pages_.find(route);
        return found == pages_.end() ? RoutePage{} : found->second;
    }

    // The user's text scale factor (1.0 when the platform gives none).
    std::function<double()> textScale;

private:
    std::map<QString, RoutePage> pages_;
};

struct AppModules {
    Registry& registry;
    RoutePages& routes;
    ShellPageCatalogue& shell;
    // The local time the shell and the page controllers read; none: the
    // system clock. The end-to-end tests pin it to the demo mine's instant.
    std::function<QDateTime()> clock{};
};

}  // namespace qrd
