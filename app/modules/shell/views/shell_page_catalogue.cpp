#include "app/modules/shell/views/shell_page_catalogue.h"

#include "app/modules/shell/shell_pages.h"
#include "app/modules/shell/views/placeholder_page.h"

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

ShellPageEntry hostedPage(ShellPage page) {
    const HostedPageInfo& info = hostedPageInfo(page);
    return placeholder(info.key, info.title);
}

}  // namespace qrd
