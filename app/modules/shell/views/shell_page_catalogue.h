#pragma once
// Which widget the content region builds for each destination and each
// hosted page, with the binding that registers its page controller. A
// feature that lands replaces its placeholder row here.
#include <QString>
#include <QWidget>
#include <functional>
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

ShellPageEntry destinationPage(NavId id);
// `destination` is not a hosted page (StateError). A page's controller is
// found in `registry` (none: the program's registry) once its binding ran.
ShellPageEntry hostedPage(ShellPage page, Registry* registry = nullptr);

}  // namespace qrd
