#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QPointer>
#include <QStackedWidget>
#include <cstdio>
#include <memory>

#include "app/components/common/page_router.h"
#include "app/core/desktop/desktop_window.h"
#include "app/core/desktop/qt_screen_port.h"
#include "app/core/desktop/window_bounds_service.h"
#include "app/core/env.h"
#include "app/core/reactive/registry.h"
#include "app/data/app_repository.h"
#include "app/data/services/qt_tray_port.h"
#include "app/data/services/theme_service.h"
#include "app/data/services/tray_service.h"
#include "app/data/settings_preferences.h"
#include "app/data/store_paths.h"
#include "app/components/shell/account_source.h"
#include "app/data/services/auth_service.h"
#include "app/data/services/notification_service.h"
#include "app/modules/auth/bindings/auth_bindings.h"
#include "app/modules/auth/session_auth_actions.h"
#include "app/modules/auth/views/auth_views.h"
#include "app/modules/shell/bindings/shell_binding.h"
#include "app/modules/shell/views/shell_view.h"
#include "app/modules/shell/views/snackbar_message_sink.h"
#include "app/modules/splash/program_links.h"
#include "app/modules/splash/bindings/splash_binding.h"
#include "app/modules/splash/splash_boot.h"
#include "app/modules/splash/views/splash_view.h"
#include "app/routes/app_routes.h"
#include "app/routes/program_start.h"
#include "app/theme/app_theme.h"

using namespace qrd;

namespace {

int run(int argc, char** argv) {
    // The environment first: nothing may read it before it is selected.
    const EnvValues& env = Env::useProd();
    prepareUpdater(env, initUpdaterRuntime);
    Env::requireProd(env);  // a wrong environment ends the start before any window

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QRD"));
    QApplication::setApplicationDisplayName(QStringLiteral("QRD"));
    QApplication::setApplicationVersion(QStringLiteral(QRD_VERSION));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    Registry& registry = Registry::instance();
    QDir().mkpath(applicationSupportDirectory());
    Preferences* prefs = &registry.put<Preferences>(
        std::make_unique<SettingsPreferences>(
            QDir(applicationSupportDirectory()).filePath(QStringLiteral("preferences.ini"))),
        Lifetime::permanent);
    registry.put<MessageSink>(std::make_unique<SnackbarMessageSink>(), Lifetime::permanent);
    auto screens = std::make_unique<QtScreenPort>();
    auto window = std::make_unique<DesktopWindow>();
    window->setWindowTitle(QStringLiteral("QRD"));

    auto& bounds = registry.put<WindowBoundsService>(
        std::make_unique<WindowBoundsService>(window->port(), *screens, *prefs, env.appEnv), Lifetime::permanent);
    window->ensureInitialized([&bounds] { bounds.restore(); });
    bounds.watch();

    auto trayPort = std::make_unique<QtTrayPort>();
    auto& tray = registry.put<TrayService>(
        std::make_unique<TrayService>(window->port(), *trayPort, *trayPort, &bounds), Lifetime::permanent);
    tray.init();

    auto appearance = std::make_unique<PaletteAppearance>();
    auto& theme = registry.put<ThemeService>(std::make_unique<ThemeService>(*prefs, *appearance), Lifetime::permanent);
    theme.init();
    AppTheme::applyToApplication(theme.dark() ? Brightness::dark : Brightness::light);

    auto* stack = new QStackedWidget;
    window->setContent(stack);
    auto router = std::make_unique<PageRouter>(stack, registry);
    QWidget* top = window.get();
    WindowPort* port = &window->port();
    PageRouter* r = router.get();

    ProgramSetup setup{.registry = &registry,
                       .router = r,
                       .window = top,
                       .windowPort = port,
                       .preferences = prefs,
                       .arguments = QCoreApplication::arguments()};

    // The sign-in screens reach the session once the boot has made it.
    registry.put<AuthNavigator>(std::make_unique<PageRouterNavigator>(*r), Lifetime::permanent);
    registry.lazyPut<AuthActions>(
        [&registry] {
            const EnvValues& current = Env::current();
            return std::make_unique<SessionAuthActions>(registry.find<AuthService>(),
                                                        ProgramLinks::of(registry).direct, current.supabaseUrl,
                                                        current.supabaseAnonKey);
        },
        Lifetime::permanent);

    RoutePages pages;
    pages.splash = [](const RouteContext& c) { return new SplashView(c.find<SplashController>()); };
    pages.splashBinding = std::make_shared<SplashBinding>([setup] { return programPorts(setup); });
    pages.shellBinding = std::make_shared<ShellBinding>(std::nullopt, [] { return AppRepository::isConfigured(); });
    pages.shell = [&registry, port, r](const RouteContext& c) {
        ShellViewOptions options;
        options.window = port;
        options.account = registry.tryFind<AccountSource>();
        options.registry = &registry;
        QPointer<PageRouter> router(r);
        options.onSignOut = [&registry, router] {
            auto* auth = registry.tryFind<AuthService>();
            if (!auth) return;
            auth->signOut().then(auth, [router] {
                if (router) offAllTo(*router, Routes::splash);
            });
        };
        return new ShellView(c.find<ShellController>(), std::move(options));
    };
    pages.signIn = [port](const RouteContext& c) { return new AuthSignInView(c.find<AuthSignInController>(), port); };
    pages.signInBinding = std::make_shared<AuthSignInBinding>();
    pages.forgotPassword = [port](const RouteContext& c) {
        return new AuthForgotPasswordView(c.find<AuthForgotPasswordController>(), port);
    };
    pages.forgotPasswordBinding = std::make_shared<AuthForgotPasswordBinding>();
    pages.otp = [port](const RouteContext& c) {
        return new AuthOtpView(AuthBindings::otp(c.scope(), c.arguments()), port);
    };
    pages.changePassword = [port](const RouteContext& c) {
        return new AuthChangePasswordView(AuthBindings::changePassword(c.scope(), c.arguments()), port);
    };
    pages.textScale = [] { return 1.0; };
    AppPages::install(*router, pages);
    router->offAllNamed(Routes::splash);

    const int code = QApplication::exec();
    router.reset();
    registry.clear();
    AppRepository::close();
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
