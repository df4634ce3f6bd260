#include "app/modules/shell/views/shell_page_catalogue.h"

#include "app/modules/shell/shell_pages.h"
#include "app/modules/shell/views/placeholder_page.h"
#include "app/modules/whats_new/bindings/whats_new_binding.h"
#include "app/modules/whats_new/controllers/whats_new_controller.h"
#include "app/modules/whats_new/views/whats_new_view.h"

namespace qrd {

namespace {

ShellPageEntry placeholder(const QString& key, const QString& title) {
    return ShellPageEntry{key, title, [title](QWidget* parent) { return new PlaceholderPage(title, parent); }, {},
                          true};
}

}  // namespace

ShellPageEntry destinationPage(NavId id) {
    // The tracker and the plan are one page showing two sections; both are
    // still placeholders, as is every other destination.
    return placeholder(destinationKey(id), navDestination(id).label);
}

ShellPageEntry hostedPage(ShellPage page, Registry* registry) {
    const HostedPageInfo& info = hostedPageInfo(page);
    if (page == ShellPage::whatsNew) {
        Registry* r = registry ? registry : &Registry::instance();
        return ShellPageEntry{info.key, info.title,
                              [r](QWidget* parent) { return new WhatsNewView(r->find<WhatsNewController>(), parent); },
                              std::make_shared<WhatsNewBinding>(), false};
    }
    return placeholder(info.key, info.title);
}

}  // namespace qrd
