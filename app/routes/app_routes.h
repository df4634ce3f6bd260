#pragma once
// The program's named routes: the start, the sign-in flow, the shell, the
// design specimen, the end-of-shift meter round and the performance board
// presented full screen. Signed-in navigation
// happens inside the shell and uses none of these.
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

#include "app/components/common/page_router.h"
#include "app/core/route_names.h"
#include "app/modules/app_modules.h"

namespace qrd {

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
// The same; onResult hears what the page closed with ("/close-meters/<id>"
// closes with true when no closing reading is owed).
void pushTo(PageRouter& router, const QString& path, const QVariant& arguments, PageResult onResult);

// The text scale a page is laid out with: the user's factor held to 1.0-1.3.
double clampedTextScale(double factor);

class AppPages {
public:
    // The nine routes in their fixed order.
    static std::vector<RouteDef> routes(const RoutePages& pages);
    // Adds them to a router.
    static void install(PageRouter& router, const RoutePages& pages);
};

}  // namespace qrd
