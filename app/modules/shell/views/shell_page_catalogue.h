#pragma once
// Which widget the content region builds for each destination and each
// hosted page, with the binding that registers its page controller. Feature
// modules fill it from their install(); a page nobody installed is a
// placeholder. The program keeps one in its registry, where the shell finds it.
//
//   modules.shell.host(ShellPage::whatsNew,
//                      [](Registry& r, QWidget* parent) { return new WhatsNewView(r.find<WhatsNewController>(), parent); },
//                      std::make_shared<WhatsNewBinding>());
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

#include "app/core/reactive/registry.h"
#include "app/core/shell/nav.h"
#include "app/modules/shell/shell_page.h"

namespace qrd {

struct ShellPageEntry {
    QString key;    // "dest.logsheet", "hosted.fleet" ...
    QString title;  // the destination's label or the hosted page's title
    std::function<QWidget*(QWidget* parent)> build;
    std::shared_ptr<PageBinding> binding;  // may be empty
    bool placeholder = true;
};

class ShellPageCatalogue {
public:
    // Builds a page; its controller is found in the registry its binding ran in.
    using Build = std::function<QWidget*(Registry& registry, QWidget* parent)>;

    // Installs the page of a destination or of a hosted page (a second
    // install of one page replaces the first).
    void destination(NavId id, Build build, std::shared_ptr<PageBinding> binding = {});
    void host(ShellPage page, Build build, std::shared_ptr<PageBinding> binding = {});

    // The page to show, bound to `registry`; a placeholder when none was
    // installed. `page` is not a hosted page (StateError).
    ShellPageEntry destinationPage(NavId id, Registry& registry) const;
    ShellPageEntry hostedPage(ShellPage page, Registry& registry) const;

private:
    struct Installed {
        Build build;
        std::shared_ptr<PageBinding> binding;
    };
    std::map<NavId, Installed> destinations_;
    std::map<ShellPage, Installed> hosted_;
};

// The page of a destination or hosted page from the catalogue `registry`
// holds (none: the program's registry); placeholders when it holds none.
ShellPageEntry destinationPage(NavId id, Registry* registry = nullptr);
ShellPageEntry hostedPage(ShellPage page, Registry* registry = nullptr);

}  // namespace qrd
