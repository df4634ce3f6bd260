#include "app/program/program.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QPointer>
#include <QStackedWidget>
#include <cstdio>
#include <memory>

#include "app/components/common/page_router.h"
#include "app/components/common/snackbar_host.h"
#include "app/platform/desktop/desktop_window.h"
#include "app/platform/desktop/local_zone.h"
#include "app/platform/desktop/qt_screen_port.h"
#include "app/platform/desktop/window_bounds_service.h"
#include "app/core/env.h"
#include "app/core/reactive/registry.h"
#include "app/data/app_repository.h"
#include "app/platform/qt_tray_port.h"
#include "app/platform/theme_service.h"
#include "app/platform/tray_service.h"
#include "app/data/settings_preferences.h"
#include "app/data/store_paths.h"
#include "app/components/shell/account_source.h"
#include "app/data/services/auth_service.h"
#include "app/data/services/notification_service.h"
#include "app/modules/auth/session_auth_actions.h"
#include "app/modules/app_modules.h"
#include "app/modules/audit/audit_module.h"
#include "app/modules/auth/auth_module.h"
#include "app/modules/auth/bindings/auth_bindings.h"
#include "app/modules/close_meters/close_meters_module.h"
#include "app/modules/performance/performance_module.h"
#include "app/modules/diesel/diesel_module.h"
#include "app/modules/machine_hours/machine_hours_module.h"
#include "app/modules/materials/materials_module.h"
#include "app/modules/dashboard/dashboard_module.h"
#include "app/modules/downtime/downtime_module.h"
#include "app/modules/fleet/fleet_module.h"
#include "app/modules/home/home_module.h"
#include "app/modules/logsheet/logsheet_module.h"
#include "app/modules/notifications/notifications_panel.h"
#include "app/modules/profile/profile_module.h"
#include "app/modules/reports/reports_module.h"
#include "app/modules/settings/settings_module.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "app/modules/shell/shell_module.h"
#include "app/modules/shell/views/shell_update_slots.h"
#include "app/modules/shifts/shifts_module.h"
#include "app/modules/sites/sites_module.h"
#include "app/modules/tracker/tracker_module.h"
#include "app/modules/splash/splash_module.h"
#include "app/modules/users/users_module.h"
#include "app/modules/whats_new/whats_new_module.h"
#include "app/modules/shell/views/snackbar_message_sink.h"
#include "app/program/program_adapters.h"
#include "app/program/program_links.h"
#include "app/program/splash_boot.h"
#include "app/routes/app_routes.h"
#include "app/program/program_start.h"
#include "app/theme/app_theme.h"
#include "app/theme/app_tokens.h"

namespace qrd {

namespace {

// What the shell frame takes from the program's services at the moment it
// is built.
ShellViewOptions shellOptions(Registry& registry, WindowPort* port, PageRouter* r, QWidget* top) {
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
    // Without a tray host (a stock GNOME desktop) the close button only
    // minimises and the tray's menu is not there: the title bar then
    // offers the tray's quit, guards and all.
    if (auto* tray = registry.tryFind<TrayService>()) {
        QPointer<TrayService> t(tray);
        options.quit = QuitOffer{[t] { return t && !t->trayReady() && !t->quitting(); },
                                 [t] {
                                     if (t) t->askQuit();
                                 }};
    }
    if (auto* unread = registry.tryFind<UnreadNotifications>()) options.unread = &unread->count.observable();
    QPointer<QWidget> window(top);
    // The rows' ages read the program's clock, as the shell's does.
    options.onAlerts = [&registry, window] {
        if (!window) return;
        showNotifications(window, &registry, [&registry] {
            auto* shell = registry.tryFind<ShellController>();
            return shell ? shell->localNow() : QDateTime::currentDateTime();
        });
    };
    return withUpdates(std::move(options), registry);
}

}  // namespace

struct Program::Parts {
    std::unique_ptr<QtScreenPort> screens;
    std::unique_ptr<DesktopWindow> window;
    std::unique_ptr<QtTrayPort> trayPort;
    std::unique_ptr<PaletteAppearance> appearance;
    QPointer<PageRouter> router;  // the registry's, so pages can open routes
};

void Program::prepareApplication() {
    QApplication::setApplicationName(QStringLiteral("QRD"));
    QApplication::setApplicationDisplayName(QStringLiteral("QRD"));
    QApplication::setApplicationVersion(QStringLiteral(QRD_VERSION));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

Program::Program(QStringList arguments, std::function<QDateTime()> clock) : parts_(std::make_unique<Parts>()) {
    Parts& p = *parts_;
    Registry& registry = Registry::instance();
    const QDir supportDir(applicationSupportDirectory());  // made when missing
    Preferences* prefs = &registry.put<Preferences>(
        std::make_unique<SettingsPreferences>(supportDir.filePath(QStringLiteral("preferences.ini"))),
        Lifetime::permanent);
    registry.put<MessageSink>(std::make_unique<SnackbarMessageSink>(), Lifetime::permanent);
    p.screens = std::make_unique<QtScreenPort>();
    p.window = std::make_unique<DesktopWindow>();
    p.window->setWindowTitle(QStringLiteral("QRD"));

    auto& bounds = registry.put<WindowBoundsService>(
        std::make_unique<WindowBoundsService>(p.window->port(), *p.screens, *prefs, Env::appEnv()), Lifetime::permanent);
    p.window->ensureInitialized([&bounds] { bounds.restore(); });
    bounds.watch();

    p.trayPort = std::make_unique<QtTrayPort>();
    auto& tray = registry.put<TrayService>(
        std::make_unique<TrayService>(p.window->port(), *p.trayPort, *p.trayPort, &bounds), Lifetime::permanent);
    tray.init();

    p.appearance = std::make_unique<PaletteAppearance>();
    auto& theme = registry.put<ThemeService>(std::make_unique<ThemeService>(*prefs, *p.appearance), Lifetime::permanent);
    theme.init();
    // The window's own fill (round its frame) in the theme's surface: it
    // paints no widget of the theme's. It follows every re-theming of the
    // running program, the design specimen's unstored one too.
    DesktopWindow* window = p.window.get();
    const auto applyTheme = [](bool dark) { AppTheme::applyToApplication(dark ? Brightness::dark : Brightness::light); };
    applyTheme(theme.dark());
    AppThemeContext::active().subscribe(
        window, [window](Brightness b) { window->setBackground(AppTheme::shared(b).scheme.surface); },
        QStringLiteral("window fill"));
    // A change of mode (or of the system's look under "system") re-themes the
    // open window in place.
    QObject::connect(&theme, &ThemeService::darkChanged, &theme, applyTheme);

    auto* stack = new QStackedWidget;
    p.window->setContent(stack);
    // Messages of every page (and the guard's reports) show over the window.
    new SnackbarHost(p.window.get());
    p.router = &registry.put<PageRouter>(std::make_unique<PageRouter>(stack, registry), Lifetime::permanent);
    QWidget* top = p.window.get();
    WindowPort* port = &p.window->port();
    PageRouter* r = p.router.data();

    ProgramSetup setup{.registry = &registry,
                       .router = r,
                       .window = top,
                       .windowPort = port,
                       .preferences = prefs,
                       .arguments = std::move(arguments)};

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

    // The features, each through its module's install().
    RoutePages pages;
    auto& catalogue = registry.put<ShellPageCatalogue>(std::make_unique<ShellPageCatalogue>(), Lifetime::permanent);
    AppModules modules{registry, pages, catalogue, std::move(clock)};
    splash::install(modules, [setup] { return programPorts(setup); });
    shell::install(modules, {.options = [&registry, port, r, top] { return shellOptions(registry, port, r, top); },
                             .repositoryConfigured = [] { return AppRepository::isConfigured(); }});
    auth::install(modules, port);
    whats_new::install(modules);
    dashboard::install(modules);
    logsheet::install(modules);
    downtime::install(modules);
    diesel::install(modules);
    sites::install(modules);
    shifts::install(modules);
    tracker::install(modules);
    materials::install(modules);
    fleet::install(modules);
    close_meters::install(modules, port);
    machine_hours::install(modules);
    reports::install(modules);
    performance::install(modules, port);
    users::install(modules);
    settings::install(modules);
    profile::install(modules);
    home::install(modules);
    audit::install(modules);
    pages.textScale = [] { return 1.0; };
    AppPages::install(*p.router, pages);
    p.router->offAllNamed(Routes::splash);
}

Program::~Program() {
    // The pages close before the services they read.
    Registry::instance().remove<PageRouter>({}, true);
    Registry::instance().clear();
    AppRepository::close();
}

DesktopWindow& Program::window() { return *parts_->window; }
PageRouter& Program::router() { return *parts_->router; }

int runProgram(int argc, char** argv, const std::function<const EnvValues&()>& select) {
    // The process's zone before anything can start a thread (setenv is not
    // thread-safe); then the environment: nothing may read it before it is selected.
    readLocalZoneOnce();
    const EnvValues& env = select();
    prepareUpdater(env, initUpdaterRuntime);
    Env::requireProd(env);  // a wrong environment ends the start before any window

    QApplication app(argc, argv);
    Program::prepareApplication();
    int code = 0;
    {
        Program program(QCoreApplication::arguments());
        code = QApplication::exec();
    }
    return code;
}

}  // namespace qrd
