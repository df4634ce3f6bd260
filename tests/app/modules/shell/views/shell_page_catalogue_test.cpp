/*
 * Checks how the shell turns a destination or a hosted page into a key, a title, a way back and a
 * builder for its widget. One test walks the destinations, one sends a controller back from each
 * hosted page in a table, and one installs a real module in a registry and builds its page. An
 * entry is looked up first and its widget made later by build, so where an entry has a binding,
 * the binding has to run in between.
 */
#include "app/modules/shell/views/shell_page_catalogue.h"

#include <QSet>
#include <gtest/gtest.h>
#include <memory>

#include "app/core/state_error.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "app/modules/shell/shell_pages.h"
#include "app/modules/shell/views/placeholder_page.h"
#include "app/modules/whats_new/controllers/whats_new_controller.h"
#include "app/modules/whats_new/views/whats_new_view.h"
#include "app/modules/whats_new/whats_new_module.h"
#include "fakes/fake_shell_ports.h"

namespace qrd {
namespace {

TEST(ShellPages, DestinationKeysAndPlaceholdersCarryTheLabels) {
    EXPECT_EQ(destinationKey(NavId::machineHours), "dest.machineHours");
    // The key need not spell the enumerator: auditTrail has the key "dest.audit".
    EXPECT_EQ(destinationKey(NavId::auditTrail), "dest.audit");
    QSet<QString> keys;
    for (const auto& d : navDestinations()) {
        const ShellPageEntry entry = destinationPage(d.id);
        keys.insert(entry.key);
        EXPECT_EQ(entry.title, d.label);
        // Built without a parent, so the unique_ptr owns the page and deletes it at the end of
        // each round.
        std::unique_ptr<QWidget> page(entry.build(nullptr));
        auto* placeholder = dynamic_cast<PlaceholderPage*>(page.get());
        ASSERT_NE(placeholder, nullptr);
        EXPECT_EQ(placeholder->title(), d.label);
    }
    // The set drops duplicates: ten destinations with one key used twice would give 9. A
    // destination added or removed changes this number too.
    EXPECT_EQ(keys.size(), 10);  // each page has its own key, so a switch builds afresh
}

TEST(ShellPages, HostedPagesHaveTitlesKeysAndWaysBack) {
    struct Case {
        ShellPage page;
        const char* title;
        const char* key;
        ShellPage backTo;
    };
    const Case cases[] = {
        {ShellPage::profile, "Profile", "hosted.profile", ShellPage::destination},
        {ShellPage::settings, "Settings", "hosted.settings", ShellPage::destination},
        {ShellPage::users, "People", "hosted.users", ShellPage::settings},
        {ShellPage::userDetail, "Person", "hosted.user_detail", ShellPage::users},
        {ShellPage::invite, "Invite a person", "hosted.invite", ShellPage::users},
        {ShellPage::fleet, "Fleet", "hosted.fleet", ShellPage::settings},
        {ShellPage::machineDetail, "Machine", "hosted.machine_detail", ShellPage::fleet},
        {ShellPage::machineEditor, "Machine", "hosted.machine_editor", ShellPage::fleet},
        {ShellPage::sites, "Sites", "hosted.sites", ShellPage::settings},
        {ShellPage::materials, "Materials", "hosted.materials", ShellPage::settings},
        {ShellPage::siteDetail, "Site", "hosted.site_detail", ShellPage::sites},
        {ShellPage::siteEditor, "Site", "hosted.site_editor", ShellPage::sites},
        {ShellPage::siteFactors, "Rate and hours", "hosted.site_factors", ShellPage::sites},
        {ShellPage::shiftEditor, "Shift", "hosted.shift_editor", ShellPage::destination},
        {ShellPage::whatsNew, "What's new", "hosted.whats_new", ShellPage::destination},
    };
    // The shift editor goes back to the tracker's shifts section, which
    // needs a user who sees the tracker.
    test::FakePermissions permissions({"site.read"});
    ShellPorts ports;
    ports.permissions = &permissions;
    ports.tickClock = false;
    for (const auto& c : cases) {
        // A new controller for each case, so the page and destination left by one way back do not
        // reach the next.
        ShellController shell(ports);
        shell.page = c.page;
        // Only the address matters: the header has to hand back the very pointer it was given.
        int owner = 0;
        const HostedHeader header = hostedHeaderFor(shell, c.page, &owner);
        EXPECT_EQ(header.title, c.title);
        EXPECT_EQ(header.owner, &owner);
        EXPECT_EQ(hostedPage(c.page).key, c.key);
        header.onBack();
        EXPECT_EQ(shell.page(), c.backTo) << c.key;
        // Several cases go back to ShellPage::destination, which does not tell which destination
        // is shown, so here the tracker and its section are checked as well.
        if (c.page == ShellPage::shiftEditor) {
            EXPECT_EQ(shell.currentDestination(), NavId::tracker);
            EXPECT_EQ(shell.trackerSection(), TrackerSection::shifts);
        }
    }
    // A destination is no hosted page, so asking for its hosted entry throws instead of giving an
    // empty one.
    EXPECT_THROW(hostedPageInfo(ShellPage::destination), StateError);
}

// The what's-new page is the real one: its binding registers the controller
// in the page's registry, and the page reads it from there.
TEST(ShellPages, WhatsNewIsTheRealPageWithItsBinding) {
    // Declared first and so destroyed last, after the scope and the page that use it.
    Registry registry;
    RoutePages routes;
    AppModules modules{registry, routes, registry.put(std::make_unique<ShellPageCatalogue>())};
    whats_new::install(modules);
    BindingScope scope(registry, QStringLiteral("/"));
    const ShellPageEntry entry = hostedPage(ShellPage::whatsNew, &registry);
    EXPECT_FALSE(entry.placeholder);
    ASSERT_NE(entry.binding, nullptr);
    // Has to come before build, because the page looks up its controller in the registry while the
    // binding is what puts it there.
    entry.binding->dependencies(scope);
    std::unique_ptr<QWidget> page(entry.build(nullptr));
    EXPECT_NE(dynamic_cast<WhatsNewView*>(page.get()), nullptr);
    EXPECT_NE(registry.tryFind<WhatsNewController>(), nullptr);
    // Every other hosted page is still a placeholder.
    EXPECT_TRUE(hostedPage(ShellPage::fleet, &registry).placeholder);
}

}  // namespace
}  // namespace qrd
