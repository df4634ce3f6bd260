/*
 * Checks the route table, how pages and bindings attach to it, and the updater's preparation at
 * start. The router tests install the table into a PageRouter over a bare stack, then move through
 * it and look at the page, the arguments and the registry.
 */
#include "app/routes/app_routes.h"

#include <gtest/gtest.h>

#include <QStackedWidget>

#include "app/modules/shell/views/placeholder_page.h"
#include "app/program/program_start.h"
#include "support/log_capture.h"

namespace qrd {
namespace {

// The id goes into the path without any escaping, so spaces and slashes stay as they are, and an
// empty id leaves the closing slash.
TEST(Routes, CloseMetersOfKeepsTheIdAsItStands) {
    EXPECT_EQ(Routes::closeMetersOf("abc"), "/close-meters/abc");
    EXPECT_EQ(Routes::closeMetersOf(""), "/close-meters/");
    EXPECT_EQ(Routes::closeMetersOf("a b/c"), "/close-meters/a b/c");
}

TEST(Routes, NineRoutesInTheirOrder) {
    const auto routes = AppPages::routes({});
    QStringList names;
    for (const RouteDef& r : routes) names << r.name;
    EXPECT_EQ(names, (QStringList{"/splash", "/", "/specimen", "/auth/sign-in", "/auth/forgot-password",
                                  "/auth/otp", "/auth/change-password", "/close-meters/:id",
                                  "/performance/present"}));
}

// Values outside the range move to the nearest end, and those inside pass unchanged.
TEST(Routes, TextScaleIsHeldBetweenOneAndOnePointThree) {
    EXPECT_DOUBLE_EQ(clampedTextScale(0.8), 1.0);
    EXPECT_DOUBLE_EQ(clampedTextScale(1.5), 1.3);
    EXPECT_DOUBLE_EQ(clampedTextScale(1.2), 1.2);
}

TEST(Routes, MissingPagesArePlaceholdersAndMeterRoundsGetTheirShiftId) {
    Registry registry;
    QStackedWidget stack;
    PageRouter router(&stack, registry);
    QVariant seen;
    RoutePages pages;
    // The builder notes the arguments it is given, which shows what a page would receive.
    pages.add(Routes::closeMeters, [&](const RouteContext& c) {
        seen = c.arguments();
        return new QWidget;
    });
    AppPages::install(router, pages);
    offAllTo(router, Routes::signIn);
    // No page was added for sign-in, so the table fills the gap with a placeholder and the route
    // can still be opened.
    EXPECT_NE(dynamic_cast<PlaceholderPage*>(router.currentPage()), nullptr);
    pushTo(router, Routes::closeMetersOf("shift-7"));
    // The current route is the pattern it was registered under, not the path that was pushed; the
    // id arrives as the arguments.
    EXPECT_EQ(router.current.get(), Routes::closeMeters);
    EXPECT_EQ(seen.toString(), "shift-7");
    EXPECT_EQ(router.depth(), 2);
    pushTo(router, Routes::closeMetersOf(""));
    // An empty id still matches the route and arrives as an empty string.
    EXPECT_EQ(seen.toString(), "");
}

// A controller lives as long as its route is open, so state from an earlier visit can't leak into
// the next.
TEST(Routes, LeavingARouteRemovesItsControllerAndEnteringBuildsAFreshOne) {
    struct Counter { int id; };
    Registry registry;
    QStackedWidget stack;
    PageRouter router(&stack, registry);
    int built = 0;
    RoutePages pages;
    pages.add(Routes::otp, {}, std::make_shared<FunctionBinding>([&](BindingScope& s) {
                  s.put<Counter>(std::make_unique<Counter>(Counter{++built}));
              }));
    AppPages::install(router, pages);
    // Sign-in has to lie underneath, so that back() has a route to return to.
    offAllTo(router, Routes::signIn);
    pushTo(router, Routes::otp);
    EXPECT_TRUE(registry.isRegistered<Counter>());
    router.back();
    EXPECT_FALSE(registry.isRegistered<Counter>());
    pushTo(router, Routes::otp);
    // The counter lives outside the registry, so 2 proves the binding ran again for the second
    // visit.
    EXPECT_EQ(registry.find<Counter>().id, 2);
}

// The updater counts as ready only when a feed is set and the start function returns without
// throwing.
TEST(ProgramStart, UpdaterRuntime) {
    EnvValues env;
    env.appEnv = "prod";
    {
        test::LogCapture log;
        bool called = false;
        EXPECT_FALSE(prepareUpdater(env, [&] { called = true; }));
        EXPECT_FALSE(called);  // no feed: nothing is started
        EXPECT_TRUE(log.lines().isEmpty());
    }
    env.updateFeedUrl = "https://updates.example.org/qrd";
    {
        test::LogCapture log;
        // The exception is caught and becomes one log line and a false result, so a missing
        // library doesn't stop the program from starting.
        EXPECT_FALSE(prepareUpdater(env, [] { throw std::runtime_error("library not found"); }));
        EXPECT_EQ(log.lines(), QStringList{"velopack unavailable: library not found"});
    }
    EXPECT_TRUE(prepareUpdater(env, [] {}));
}

}  // namespace
}  // namespace qrd
