#include "app/routes/app_routes.h"

#include <QFont>
#include <QVBoxLayout>
#include <algorithm>

#include "app/modules/shell/views/placeholder_page.h"

namespace qrd {

namespace {

const QString kMetersPrefix = Routes::closeMetersOf(QString());  // the path before the shift id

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
    if (path.startsWith(kMetersPrefix)) return {Routes::closeMeters, path.mid(kMetersPrefix.size())};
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

double clampedTextScale(double factor) { return std::clamp(factor, 1.0, 1.3); }

std::vector<RouteDef> AppPages::routes(const RoutePages& p) {
    const auto& s = p.textScale;
    return {
        {Routes::splash, scaled(p.splash, QStringLiteral("Starting"), s), p.splashBinding},
        {Routes::shell, scaled(p.shell, QStringLiteral("QRD"), s), p.shellBinding},
        {Routes::specimen, scaled(p.specimen, QStringLiteral("Specimen"), s), p.specimenBinding},
        {Routes::signIn, scaled(p.signIn, QStringLiteral("Sign in"), s), p.signInBinding},
        {Routes::forgotPassword, scaled(p.forgotPassword, QStringLiteral("Forgot password"), s),
         p.forgotPasswordBinding},
        {Routes::otp, scaled(p.otp, QStringLiteral("Enter the code"), s), p.otpBinding},
        {Routes::changePassword, scaled(p.changePassword, QStringLiteral("Change password"), s),
         p.changePasswordBinding},
        {Routes::closeMeters, scaled(p.closeMeters, QStringLiteral("Close meters"), s), p.closeMetersBinding},
    };
}

void AppPages::install(PageRouter& router, const RoutePages& pages) {
    for (RouteDef& route : routes(pages)) router.add(std::move(route));
}

}  // namespace qrd
