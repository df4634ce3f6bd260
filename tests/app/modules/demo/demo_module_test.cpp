// A feature added the way every feature is: its own folder (here this file
// stands in for app/modules/demo/) and one install line in the composition
// root. Nothing of the shell, the routes or the program is edited for it.
#include <QLabel>
#include <QStackedWidget>
#include <gtest/gtest.h>

#include "app/core/route_names.h"
#include "app/modules/app_modules.h"
#include "app/modules/shell/views/shell_view.h"
#include "app/modules/whats_new/whats_new_module.h"
#include "app/routes/app_routes.h"
#include "tests/app/modules/shell/views/shell_view_fixture.h"

namespace qrd {

// ---- the demo feature: controller, binding, page and its install() ----
namespace demo {

struct DemoController {
    QString greeting = QStringLiteral("Hello from the demo page");
};

class DemoBinding final : public PageBinding {
public:
    void dependencies(BindingScope& scope) override { scope.put(std::make_unique<DemoController>()); }
};

class DemoPage : public QLabel {
public:
    DemoPage(DemoController& controller, QWidget* parent) : QLabel(controller.greeting, parent) {}
};

void install(AppModules& modules) {
    auto build = [](Registry& r, QWidget* parent) -> QWidget* { return new DemoPage(r.find<DemoController>(), parent); };
    modules.shell.destination(NavId::logsheet, build, std::make_shared<DemoBinding>());
    modules.routes.add(Routes::specimen, [](const RouteContext& c) -> QWidget* {
        return new DemoPage(c.find<DemoController>(), nullptr);
    }, std::make_shared<DemoBinding>());
}

}  // namespace demo

namespace {

struct DemoModule : test::ShellViewFixture {
    RoutePages routes;
    AppModules modules{registry, routes, registry.put(std::make_unique<ShellPageCatalogue>())};

    void SetUp() override {
        ShellViewFixture::SetUp();
        whats_new::install(modules);
        demo::install(modules);  // the one line a feature adds
    }
};

TEST_F(DemoModule, ItsShellDestinationShowsItsPageWithItsController) {
    ShellView view(*shell, options());
    view.resize(1440, 900);
    view.show();
    settle();
    EXPECT_EQ(view.frame()->page()->objectName(), QStringLiteral("dest.dashboard"));
    EXPECT_FALSE(registry.isRegistered<demo::DemoController>());

    shell->goTo(NavId::logsheet);
    settle();
    auto* page = dynamic_cast<demo::DemoPage*>(view.frame()->page());
    ASSERT_NE(page, nullptr) << view.frame()->page()->objectName().toStdString();
    EXPECT_EQ(page->objectName(), QStringLiteral("dest.logsheet"));
    EXPECT_EQ(page->text(), QStringLiteral("Hello from the demo page"));
    EXPECT_TRUE(registry.isRegistered<demo::DemoController>());

    // The pages installed before it are untouched; those nobody installed
    // stay placeholders.
    shell->show(ShellPage::whatsNew);
    settle();
    EXPECT_EQ(view.frame()->page()->objectName(), QStringLiteral("hosted.whats_new"));
    EXPECT_TRUE(hostedPage(ShellPage::fleet, &registry).placeholder);
    EXPECT_TRUE(destinationPage(NavId::downtime, &registry).placeholder);
    EXPECT_FALSE(destinationPage(NavId::logsheet, &registry).placeholder);
}

TEST_F(DemoModule, ItsRouteOpensItsPageAndTheOthersStayPlaceholders) {
    QStackedWidget stack;
    PageRouter router(&stack, registry);
    AppPages::install(router, routes);
    offAllTo(router, Routes::specimen);
    auto* page = dynamic_cast<demo::DemoPage*>(router.currentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(registry.isRegistered<demo::DemoController>());
    offAllTo(router, Routes::closeMetersOf(QStringLiteral("s1")));
    EXPECT_EQ(dynamic_cast<demo::DemoPage*>(router.currentPage()), nullptr);
    EXPECT_FALSE(registry.isRegistered<demo::DemoController>()) << "its controller leaves with its route";
}

}  // namespace
}  // namespace qrd
