/*
 * Builds the table of named pages and opens paths on the router. Each page builder is wrapped so
 * that a widget always comes out, with a titled placeholder where no builder was given, and with
 * its font enlarged by the clamped text scale. Opening a path goes through resolveRoute first,
 * which turns a close-meters path into that route's name with the shift as its argument, so the
 * router is asked for the name that install() registered.
 */
#include "app/routes/app_routes.h"

#include <QFont>
#include <QVBoxLayout>
#include <algorithm>

#include "app/modules/shell/views/placeholder_page.h"

namespace qrd {

namespace {

// Wraps a page so its text follows the clamped scale; a missing page is an
// empty box.
PageBuilder scaled(PageBuilder build, QString title, std::function<double()> textScale) {
    return [build = std::move(build), title = std::move(title),
            textScale = std::move(textScale)](const RouteContext& context) -> QWidget* {
        QWidget* page = build ? build(context) : new PlaceholderPage(title);
        if (!page) {
            page = new QWidget;
            page->setFixedSize(0, 0);
        }
        // The scale is asked for on each build, so a page opened later takes the current factor;
        // without a function it counts as 1.0.
        const double scale = clampedTextScale(textScale ? textScale() : 1.0);
        if (scale != 1.0) {
            QFont font = page->font();
            font.setPointSizeF(font.pointSizeF() * scale);
            page->setFont(font);
        }
        return page;
    };
}

}  // namespace

ResolvedRoute resolveRoute(const QString& path, const QVariant& arguments) {
    // The shift found in the path replaces the caller's arguments.
    if (const auto shift = Routes::closeMetersShiftOf(path)) return {Routes::closeMeters, *shift};
    return {path, arguments};
}

void offAllTo(PageRouter& router, const QString& path, const QVariant& arguments) {
    const ResolvedRoute r = resolveRoute(path, arguments);
    router.offAllNamed(r.name, r.arguments);
}

void pushTo(PageRouter& router, const QString& path, const QVariant& arguments) {
    const ResolvedRoute r = resolveRoute(path, arguments);
    router.toNamed(r.name, r.arguments);
}

void pushTo(PageRouter& router, const QString& path, const QVariant& arguments, PageResult onResult) {
    const ResolvedRoute r = resolveRoute(path, arguments);
    router.toNamed(r.name, r.arguments, std::move(onResult));
}

// A factor of 0.8 gives 1.0, and 1.5 gives 1.3.
double clampedTextScale(double factor) { return std::clamp(factor, 1.0, 1.3); }

std::vector<RouteDef> AppPages::routes(const RoutePages& p) {
    const auto& s = p.textScale;
    auto route = [&](const QString& name, const QString& title) {
        RoutePage page = p.of(name);
        return RouteDef{name, scaled(std::move(page.build), title, s), std::move(page.binding)};
    };
    return {
        route(Routes::splash, QStringLiteral("Starting")),
        route(Routes::shell, QStringLiteral("QRD")),
        route(Routes::specimen, QStringLiteral("Specimen")),
        route(Routes::signIn, QStringLiteral("Sign in")),
        route(Routes::forgotPassword, QStringLiteral("Forgot password")),
        route(Routes::otp, QStringLiteral("Enter the code")),
        route(Routes::changePassword, QStringLiteral("Change password")),
        route(Routes::closeMeters, QStringLiteral("Close meters")),
        route(Routes::performancePresent, QStringLiteral("Performance")),
    };
}

void AppPages::install(PageRouter& router, const RoutePages& pages) {
    // The temporary vector lives through the loop, so its routes can be moved out of it.
    for (RouteDef& route : routes(pages)) router.add(std::move(route));
}

}  // namespace qrd
