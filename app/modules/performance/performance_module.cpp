/*
 * Puts the performance board in two places, as a shell destination and as a full-screen route. One
 * binding object serves both, and each builder asks its own registry or context for the
 * controller. The destination's page gets a way to start presenting; the route's page gets a way
 * to leave instead.
 */
#include "app/modules/performance/performance_module.h"

#include <QVBoxLayout>

#include "app/core/route_names.h"
#include "app/modules/performance/bindings/performance_binding.h"
#include "app/modules/performance/views/performance_view.h"
#include "app/theme/app_theme.h"

namespace qrd::performance {

void install(AppModules& modules, WindowPort* window) {
    PerformanceSeams seams;
    seams.clock = modules.clock;
    auto binding = std::make_shared<PerformanceBinding>(seams);
    modules.shell.destination(
        NavId::performance,
        [window](Registry& r, QWidget* parent) {
            auto& c = r.find<PerformanceController>();
            Registry* registry = &r;
            PerformancePageSeams page;
            page.present = [registry, window, &c](QWidget* context) {
                // The router is looked up at the moment of presenting, not when the page is built.
                // The lookup may find none, and the window may be null too, so both are passed on
                // as pointers.
                presentPerformance(context, {.controller = &c, .router = registry->tryFind<PageRouter>(), .window = window});
            };
            return new PerformanceView(c, false, page, parent);
        },
        binding);
    // The page presented: a plain frame holding the page in its presenting form.
    modules.routes.add(
        Routes::performancePresent,
        [](const RouteContext& context) -> QWidget* {
            auto& c = context.find<PerformanceController>();
            auto* frame = new QWidget;
            frame->setObjectName(QStringLiteral("perf.present.frame"));
            AppTheme::setSurface(frame, {AppThemeContext::scheme(frame).surface, QColor(), 0, 0});
            auto* v = new QVBoxLayout(frame);
            v->setContentsMargins(0, 0, 0, 0);
            PageResult close = context.closer();
            // The closer is captured by value, because leaving happens long after this builder and
            // its context reference are gone.
            v->addWidget(new PerformanceView(c, true, {.present = {}, .leave = [close] {
                                                           if (close) close(QVariant());
                                                       }}));
            return frame;
        },
        binding);
}

}  // namespace qrd::performance
