/*
 * Maps destinations and hosted pages to the builders that features install, and answers each
 * lookup with an entry ready to build. A page without a usable builder gets a placeholder under
 * the same key and title, so callers need no special case. The free functions find the catalogue
 * in a registry and pass that same registry on to the builders.
 */
#include "app/modules/shell/views/shell_page_catalogue.h"

#include "app/modules/shell/shell_pages.h"
#include "app/modules/shell/views/placeholder_page.h"

namespace qrd {

namespace {

ShellPageEntry placeholder(const QString& key, const QString& title) {
    return ShellPageEntry{key, title, [title](QWidget* parent) { return new PlaceholderPage(title, parent); }, {},
                          true};
}

template <class Map, class Key>
ShellPageEntry entryOf(const Map& installed, const Key& key, const QString& pageKey, const QString& title,
                       Registry& registry) {
    const auto found = installed.find(key);
    // An installation with an empty build function counts as none, and its binding is then left
    // out too.
    if (found == installed.end() || !found->second.build) return placeholder(pageKey, title);
    Registry* r = &registry;
    // The builder is copied, so the entry keeps working if the page is installed again later; the
    // registry is held by pointer and must outlive the entry.
    auto build = found->second.build;
    return ShellPageEntry{pageKey, title, [r, build](QWidget* parent) { return build(*r, parent); },
                          found->second.binding, false};
}

Registry& registryOr(Registry* registry) { return registry ? *registry : Registry::instance(); }

}  // namespace

void ShellPageCatalogue::destination(NavId id, Build build, std::shared_ptr<PageBinding> binding) {
    // Installing the same id again replaces the earlier builder and binding.
    destinations_[id] = Installed{std::move(build), std::move(binding)};
}

void ShellPageCatalogue::host(ShellPage page, Build build, std::shared_ptr<PageBinding> binding) {
    // Called only for its exception: ShellPage::destination throws StateError here, before
    // anything is stored.
    hostedPageInfo(page);  // a destination is no hosted page
    hosted_[page] = Installed{std::move(build), std::move(binding)};
}

ShellPageEntry ShellPageCatalogue::destinationPage(NavId id, Registry& registry) const {
    return entryOf(destinations_, id, destinationKey(id), navDestination(id).label, registry);
}

ShellPageEntry ShellPageCatalogue::hostedPage(ShellPage page, Registry& registry) const {
    const HostedPageInfo& info = hostedPageInfo(page);
    return entryOf(hosted_, page, info.key, info.title, registry);
}

ShellPageEntry destinationPage(NavId id, Registry* registry) {
    Registry& r = registryOr(registry);
    // With no catalogue registered, the lookup still succeeds and yields a placeholder.
    if (const auto* catalogue = r.tryFind<ShellPageCatalogue>()) return catalogue->destinationPage(id, r);
    return placeholder(destinationKey(id), navDestination(id).label);
}

ShellPageEntry hostedPage(ShellPage page, Registry* registry) {
    Registry& r = registryOr(registry);
    if (const auto* catalogue = r.tryFind<ShellPageCatalogue>()) return catalogue->hostedPage(page, r);
    const HostedPageInfo& info = hostedPageInfo(page);
    return placeholder(info.key, info.title);
}

}  // namespace qrd
