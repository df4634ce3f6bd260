/*
 * Drives a PageRouter over a QStackedWidget and checks that pages, route arguments and registered
 * controllers stay in step. The sign-in route is a plain label; the code route has a binding that
 * registers a controller, which the page builder then finds and gives the route's argument.
 * Closing that page must remove the controller and end its worker. Shell sits in the registry for
 * the whole test, so changing its clock shows whether a closed page still listens.
 */
#include "app/components/common/page_router.h"

#include <QLabel>
#include <gtest/gtest.h>

#include "app/core/reactive/workers.h"
#include "fakes/fake_scheduler.h"

namespace qrd {
namespace {

// A long-lived service the page controller watches.
struct Shell {
    Observable<int> clock;
};

struct OtpController {
    explicit OtpController(Shell& shell, Scheduler& s, QString email, int* heard)
        : workers(s), email(std::move(email)) {
        // The count is kept in the fixture, which outlives the controller, so a worker left
        // running after its page closed would still show up there.
        workers.ever(shell.clock, [heard](const int&) { ++*heard; });
    }
    Workers workers;  // cancelled with the page
    QString email;
};

struct OtpBinding final : PageBinding {
    Scheduler* scheduler;
    int* heard;
    OtpBinding(Scheduler* s, int* h) : scheduler(s), heard(h) {}
    void dependencies(BindingScope& scope) override {
        // The controller reads its route argument from the scope's page.
        scope.lazyPut<OtpController>([this, &scope] {
            // The lambda holds scope by reference, so it must not run once the scope is gone. The
            // email starts empty and is filled in by the page builder.
            return std::make_unique<OtpController>(scope.find<Shell>(), *scheduler, QString(), heard);
        });
    }
};

struct PageRouterTest : ::testing::Test {
    // The order of these members matters: they are destroyed from last to first, so the stack goes
    // before the registry and the scheduler that its pages' controllers use.
    test::FakeScheduler clock;
    Registry registry;
    QStackedWidget stack;
    PageRouter* router = new PageRouter(&stack, registry);
    int heard = 0;

    void SetUp() override {
        registry.put(std::make_unique<Shell>());
        router->add({QStringLiteral("/auth/sign-in"),
                     [](const RouteContext&) { return new QLabel(QStringLiteral("sign in")); },
                     nullptr});
        router->add({QStringLiteral("/auth/otp"),
                     [](const RouteContext& c) {
                         // This works only because the route's binding is run before its page is
                         // built. The text is taken from the controller, so it shows that the
                         // argument got that far.
                         auto& controller = c.find<OtpController>();
                         controller.email = c.arguments().toString();
                         return new QLabel(QStringLiteral("code sent to ") + controller.email);
                     },
                     std::make_shared<OtpBinding>(&clock, &heard)});
    }
    // Both routes of the fixture make a QLabel; for a page of another type the cast would give
    // null.
    QString shownText() const { return qobject_cast<QLabel*>(stack.currentWidget())->text(); }
};

TEST_F(PageRouterTest, ARouteWithArgumentsOpensItsPage) {
    router->offAllNamed(QStringLiteral("/auth/sign-in"));
    router->toNamed(QStringLiteral("/auth/otp"), QStringLiteral("ana@example.org"));
    EXPECT_EQ(router->current.get(), QStringLiteral("/auth/otp"));
    EXPECT_EQ(router->arguments().toString(), QStringLiteral("ana@example.org"));
    EXPECT_EQ(shownText(), QStringLiteral("code sent to ana@example.org"));
    EXPECT_EQ(router->depth(), 2);
    EXPECT_EQ(stack.count(), 2);
}

TEST_F(PageRouterTest, TheBindingRegistersTheControllerAndClosingRemovesIt) {
    router->offAllNamed(QStringLiteral("/auth/sign-in"));
    EXPECT_FALSE(registry.isRegistered<OtpController>());
    router->toNamed(QStringLiteral("/auth/otp"), QStringLiteral("a@b.c"));
    EXPECT_TRUE(registry.isRegistered<OtpController>());

    // Assigning to the observable tells its listeners, so a count of 1 shows that the controller
    // was built and is listening, not merely registered.
    registry.find<Shell>().clock = 1;
    EXPECT_EQ(heard, 1);

    EXPECT_TRUE(router->back());
    EXPECT_FALSE(registry.isRegistered<OtpController>());
    EXPECT_EQ(router->current.get(), QStringLiteral("/auth/sign-in"));
    EXPECT_EQ(shownText(), QStringLiteral("sign in"));
    EXPECT_EQ(stack.count(), 1);

    registry.find<Shell>().clock = 2;  // the page is closed: nobody hears it
    EXPECT_EQ(heard, 1);
    EXPECT_FALSE(router->back());  // the last page stays
}

TEST_F(PageRouterTest, OffNamedReplacesAndOffAllClearsTheStack) {
    router->offAllNamed(QStringLiteral("/auth/sign-in"));
    router->toNamed(QStringLiteral("/auth/otp"), QStringLiteral("x"));
    // Only the top page is replaced: sign-in and code become sign-in and sign-in, so the depth
    // stays 2 while the code page's controller goes.
    router->offNamed(QStringLiteral("/auth/sign-in"));
    EXPECT_EQ(router->depth(), 2);
    EXPECT_FALSE(registry.isRegistered<OtpController>());
    // Both pages are dropped and one is opened, so the depth falls from 2 to 1 and the controller
    // is made anew with the argument y.
    router->offAllNamed(QStringLiteral("/auth/otp"), QStringLiteral("y"));
    EXPECT_EQ(router->depth(), 1);
    EXPECT_EQ(stack.count(), 1);
    EXPECT_EQ(shownText(), QStringLiteral("code sent to y"));
}

TEST_F(PageRouterTest, UnknownAndDoubleRoutesAreProgrammingErrors) {
    router->offAllNamed(QStringLiteral("/auth/sign-in"));
    EXPECT_THROW(router->toNamed(QStringLiteral("/nowhere")), StateError);
    EXPECT_EQ(router->depth(), 1);  // nothing changed
    // SetUp has already added this path, so adding it a second time is refused.
    EXPECT_THROW(router->add({QStringLiteral("/auth/otp"), [](const RouteContext&) { return new QWidget; }, nullptr}),
                 StateError);
}

}  // namespace
}  // namespace qrd
