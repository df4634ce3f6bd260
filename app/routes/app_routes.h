#pragma once
// The program's named routes: the start, the sign-in flow, the shell, the
// design specimen and the end-of-shift meter round. Signed-in navigation
// happens inside the shell and uses none of these.
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

#include "app/components/common/page_router.h"

namespace qrd {

struct Routes {
    static inline const QString splash = QStringLiteral("/splash");
    static inline const QString shell = QStringLiteral("/");
    static inline const QString specimen = QStringLiteral("/specimen");
    static inline const QString signIn = QStringLiteral("/auth/sign-in");
    static inline const QString forgotPassword = QStringLiteral("/auth/forgot-password");
    static inline const QString otp = QStringLiteral("/auth/otp");
    static inline const QString changePassword = QStringLiteral("/auth/change-password");
    static inline const QString closeMeters = QStringLiteral("/close-meters/:id");

    // "/close-meters/" followed by the shift id as it stands (not encoded).
    static QString closeMetersOf(const QString& id) { return QStringLiteral("/close-meters/") + id; }
};

// A path as the router opens it: the route's name and its argument (the
// meter round's shift id; for other routes the caller's argument).
struct ResolvedRoute {
    QString name;
    QVariant arguments;
};
ResolvedRoute resolveRoute(const QString& path, const QVariant& arguments = {});

// Opens a path on the router, replacing every route or pushed on top.
void offAllTo(PageRouter& router, const QString& path, const QVariant& arguments = {});
void pushTo(PageRouter& router, const QString& path, const QVariant& arguments = {});

// The text scale a page is laid out with: the user's factor held to 1.0-1.3.
double clampedTextScale(double factor);

// Builds a page of a route that has not been built yet.
using PageBuilder = std::function<QWidget*(const RouteContext&)>;

// Pages and bindings that features hand in as they land; a route whose page
// is missing shows a placeholder page.
struct RoutePages {
    PageBuilder splash, shell, specimen, signIn, forgotPassword, otp, changePassword, closeMeters;
    std::shared_ptr<PageBinding> splashBinding, shellBinding, specimenBinding, signInBinding,
        forgotPasswordBinding, otpBinding, changePasswordBinding, closeMetersBinding;
    // The user's text scale factor (1.0 when the platform gives none).
    std::function<double()> textScale;
};

class AppPages {
public:
    // The eight routes in their fixed order.
    static std::vector<RouteDef> routes(const RoutePages& pages);
    // Adds them to a router.
    static void install(PageRouter& router, const RoutePages& pages);
};

}  // namespace qrd
