/*
 * Wires the splash controller to the running program through closures over one ProgramSetup. The
 * services find each other in the registry, while ProgramLinks holds relays that are handed out
 * early and given their service later. The order therefore matters: the repository must be
 * configured before any service starts, since they reach the backend through its queue, and device
 * and sync must be registered before the session start, which looks both up. Sign-in links in turn
 * need the session service. The instance lock stands apart, in a static slot of its own.
 */
#include "app/program/splash_boot.h"

#include <QCoreApplication>
#include <QPointer>
#include <memory>

#include "app/components/common/page_router.h"
#include "app/platform/desktop/instance_lock.h"
#include "app/platform/desktop/window_bounds_service.h"
#include "app/core/env.h"
#include "app/core/reactive/guard.h"
#include "app/core/reactive/registry.h"
#include "app/data/app_repository.h"
#include "app/data/backend_link.h"
#include "app/data/services/auth_service.h"
#include "app/data/services/deep_link_service.h"
#include "app/data/services/device_service.h"
#include "app/data/services/notification_service.h"
#include "app/data/services/server_reachability.h"
#include "app/data/services/sync_service.h"
#include "app/platform/tray_service.h"
#include "app/data/services/update_service.h"
#include "app/program/update_tray_source.h"
#include "app/data/store_paths.h"
#include "app/program/program_adapters.h"
#include "app/program/program_links.h"
#include "app/modules/notifications/notifications_panel.h"
#include "app/modules/splash/views/mark_flight.h"
#include "app/routes/app_routes.h"

namespace qrd {

namespace {

// A function-local static outside the registry: it is made on first use, shared by claimMirror and
// heldInstanceLock, and outlasts the services.
std::unique_ptr<InstanceLock>& lockSlot() {
    static std::unique_ptr<InstanceLock> lock;
    return lock;
}

// The deep-link service with the port and session it works through.
struct DeepLinks {
    // Members are destroyed in reverse order, so the service goes first, while the port and
    // session it was built on still exist. Keep it declared last.
    std::unique_ptr<RouterLinkPort> port;
    std::unique_ptr<LinkSession> session;
    std::unique_ptr<DeepLinkService> service;
};

// What the notification service reads through and shows with.
struct NotificationParts {
    std::unique_ptr<SupabaseNotificationSource> source;
    std::unique_ptr<TrayToasts> toasts;
    std::function<void()> unlisten;
    // The session relay outlives these parts, so its listener is taken off here; left on, it would
    // call follow() on a notification service that is gone. The function is empty when the start
    // failed before listening began.
    ~NotificationParts() {
        if (unlisten) unlisten();
    }
};

template <class T>
std::function<bool()> registeredIn(Registry* registry) {
    // Looks in the registry at each call, not when the list of services is built, so it sees a
    // service registered in the meantime.
    return [registry] { return registry->isRegistered<T>(); };
}

// Works only between configureRepository and the closing of the repository, because the client
// belongs to the repository's queue.
HttpClient& rest() { return AppRepository::instance().queue().rest(); }

void startDevice(const ProgramSetup& s) {
    ProgramLinks& links = ProgramLinks::of(*s.registry);
    const EnvValues& env = Env::current();
    auto device = std::make_unique<DeviceService>(DeviceSetup{
        .supportDirectory = applicationSupportDirectory(),
        .backendUrl = env.supabaseUrl,
        .publicKey = env.supabaseAnonKey,
        .rest = &rest(),
        .session = &links.session,
        .preferences = s.preferences,
        .info = nullptr,
        .direct = &links.direct,
    });
    // Initialised before it is registered: if init() throws, the service is dropped, the registry
    // still has no DeviceService, and another attempt can start from nothing.
    device->init();
    s.registry->put(std::move(device), Lifetime::permanent);
}

// A throw from init() drops the sync service before it is registered, but the realtime service put
// before it stays. That is why the registry is asked for one first: a second attempt takes up the
// same realtime service instead of putting another.
void startSync(const ProgramSetup& s) {
    ProgramLinks& links = ProgramLinks::of(*s.registry);
    const EnvValues& env = Env::current();
    SyncService::Deps deps;
    // The repository is configured before any service starts and closed
    // only after the registry has let every service go.
    links.syncStore = std::make_unique<RepositorySyncStore>(AppRepository::instance());
    deps.store = links.syncStore.get();
    deps.session = &links.session;
    // One realtime service for the run, in the registry, so that the pages'
    // controllers follow their tables through it as the sync service does.
    // Put before the sync service, which holds it, so it goes after it.
    RealtimeService& realtime = s.registry->isRegistered<RealtimeService>()
                                    ? s.registry->find<RealtimeService>()
                                    : s.registry->put(std::make_unique<RealtimeService>(links.phoenix(), links.session),
                                                      Lifetime::permanent);
    deps.realtime = [&realtime]() -> RealtimeService* { return &realtime; };
    // The URL and key are copied into the factory, while the links are captured by reference,
    // which holds because ProgramLinks goes after the sync service.
    deps.makeReachability = [&links, url = env.supabaseUrl, key = env.supabaseAnonKey] {
        auto reachability =
            std::make_unique<ServerReachability>(ServerReachability::healthCheck(links.probe, url, key));
        // The events live as long as the probe they drive.
        reachability->follow(*new SystemConnectivityEvents(reachability.get()));
        return reachability;
    };
    // Read from the environment at each call, unlike the URL and key above, which are fixed when
    // the factory is made.
    deps.refreshPeriod = [] { return std::chrono::seconds(Env::current().refreshSeconds); };
    auto sync = std::make_unique<SyncService>(std::move(deps));
    sync->init();
    SyncService& placed = s.registry->put(std::move(sync), Lifetime::permanent);
    // The backend link was given this relay in configureRepository, before there was a sync
    // service; only from here does it have a target.
    links.refusals.target = &placed;
    s.registry->put<SyncStatusSource>(std::make_unique<SyncStatus>(placed), Lifetime::permanent);
}

// Ends asynchronously: `done` is called when the future from init() settles, not when this
// function returns. Device and sync must already be registered, as the hooks hold references to
// both.
void startSession(const ProgramSetup& s, BootService::Done done) {
    Registry& registry = *s.registry;
    ProgramLinks& links = ProgramLinks::of(registry);
    const EnvValues& env = Env::current();
    DeviceService& device = registry.find<DeviceService>();
    SyncService& sync = registry.find<SyncService>();
    SessionHooks hooks;
    hooks.registerDevice = device.registrationHook();
    // The string argument is unused; syncing starts under this device's uuid. The hook reports
    // success as soon as startForUser returns.
    hooks.startSync = [&sync, &device](const QString&, SessionHooks::Done started) {
        sync.startForUser(device.deviceUuid());
        started(nullptr);
    };
    hooks.stopSync = [&sync] { sync.stopForUser(); };
    hooks.sessionChanged = [&links] { links.session.sessionChanged(); };
    auto auth = std::make_unique<AuthService>(AuthSetup{
        .backendUrl = env.supabaseUrl,
        .publicKey = env.supabaseAnonKey,
        .auth = &links.direct,
        .rest = &rest(),
        .preferences = s.preferences,
        .store = &links.sessionStore,
        .scheduler = nullptr,
        .nowSecs = {},
        .hooks = std::move(hooks),
    });
    AuthService& placed = registry.put(std::move(auth), Lifetime::permanent);
    // The queue and the device and sync services were all built on this relay before the session
    // service existed. It is attached ahead of init(), so the relay already has the service behind
    // it while init() runs.
    links.session.attach(&placed);
    QObject::connect(&sync, &SyncService::revoked, &placed, [&placed] { placed.deviceRevoked(); });
    registry.put<PermissionSource>(std::make_unique<SessionPermissions>(placed), Lifetime::permanent);
    registry.put<AccountSource>(std::make_unique<SessionAccount>(placed), Lifetime::permanent);
    // Either value of the bool counts as a finished start; only an exception reaches `done` as an
    // error. With the service as context, neither handler runs once it is destroyed.
    placed.init()
        .then(&placed, [done](bool) { done(nullptr); })
        .onFailed(&placed, [done] { done(std::current_exception()); });
}

void startUpdates(const ProgramSetup& s) {
    Registry& registry = *s.registry;
    ProgramLinks& links = ProgramLinks::of(registry);
    UpdateService::Setup setup;
    setup.feedUrl = Env::updateFeedUrl();
    setup.packageVersion = QCoreApplication::applicationVersion();
    setup.runtime = &links.updater;
    // The setup takes a plain pointer, so ProgramLinks owns the source and keeps it alive until
    // the update service is gone.
    links.releaseNotes = std::make_unique<RepositoryReleaseNoteSource>(AppRepository::instance());
    setup.notes = links.releaseNotes.get();
    // The tray is looked up when the guards are asked for, so one registered later still counts;
    // without a tray the list is empty.
    setup.quitGuards = [registry = &registry] {
        auto* tray = registry->tryFind<TrayService>();
        return tray ? tray->quitGuards : QuitGuardList{};
    };
    setup.savePlacement = [registry = &registry] {
        if (auto* bounds = registry->tryFind<WindowBoundsService>()) bounds->saveNow();
    };
    setup.window = s.window;
    UpdateService& updates = registry.put(std::make_unique<UpdateService>(std::move(setup)), Lifetime::permanent);
    registry.put(std::make_unique<UpdateTraySource>(updates), Lifetime::permanent);
    guard(QStringLiteral("updates"), [&] { updates.init(); });
}

void startNotifications(const ProgramSetup& s) {
    Registry& registry = *s.registry;
    ProgramLinks& links = ProgramLinks::of(registry);
    const EnvValues& env = Env::current();
    auto parts = std::make_unique<NotificationParts>();
    parts->source = std::make_unique<SupabaseNotificationSource>(
        rest(), links.session, env.supabaseUrl, env.supabaseAnonKey, &links.phoenix(), &links.direct);
    // Without a tray the toasts stay null, and the notification service is built with a null port.
    if (auto* tray = registry.tryFind<TrayService>()) parts->toasts = std::make_unique<TrayToasts>(*tray);
    auto service = std::make_unique<NotificationService>(*parts->source, parts->toasts.get());
    // Opening a notification (from the panel or the desktop's) brings the
    // window forward and shows what the notification points at.
    QPointer<QWidget> window(s.window);
    // The window is held weakly: once it is destroyed the raising is skipped, but the target is
    // still opened.
    service->onOpen = [window, registry = &registry](const AppNotification& n) {
        if (window) {
            window->show();
            window->raise();
            window->activateWindow();
        }
        openNotificationTarget(n, registry);
    };
    // The parts go in before the service, which holds references into them, so that the service is
    // let go first.
    NotificationParts& placedParts = registry.put(std::move(parts), Lifetime::permanent);
    NotificationService& notes = registry.put(std::move(service), Lifetime::permanent);
    registry.put(std::make_unique<UnreadNotifications>(notes), Lifetime::permanent);
    notes.init(registry.tryFind<SyncService>());
    // An empty user id means nobody is signed in and is passed on as an absent user.
    auto follow = [&notes, &links] {
        const QString user = links.session.currentUserId();
        notes.follow(user.isEmpty() ? std::nullopt : std::optional<QString>(user));
    };
    // Called once by hand, because a user who signed in before the listener below was added would
    // otherwise not be followed until the next sign-in.
    follow();
    placedParts.unlisten = links.session.listen([follow](AuthEvent event) {
        if (event == AuthEvent::signedIn || event == AuthEvent::signedOut) follow();
    });
}

// Returns whether the service routed a link from the program's own arguments. A second call finds
// the parts registered and returns false without reading the arguments again.
bool startDeepLinks(const ProgramSetup& s) {
    Registry& registry = *s.registry;
    if (registry.isRegistered<DeepLinks>()) return false;
    auto links = std::make_unique<DeepLinks>();
    links->port = std::make_unique<RouterLinkPort>(*s.router, s.windowPort);
    links->session = linkSessionOf(registry.find<AuthService>());
    links->service = std::make_unique<DeepLinkService>(*links->session, *links->port);
    DeepLinkService& service = *links->service;
    registry.put(std::move(links), Lifetime::permanent);
    // Only the process holding the lock receives the arguments of later copies; without it, just
    // this program's own arguments are read.
    if (InstanceLock* lock = heldInstanceLock())
        QObject::connect(lock, &InstanceLock::linkReceived, &service,
                         [&service](const QStringList& args) { service.acceptArguments(args); });
    service.init(s.arguments);
    return service.routed();
}

}  // namespace

// A refused claim leaves an unheld lock in the slot, so held() is checked as well as the pointer.
InstanceLock* heldInstanceLock() {
    auto& lock = lockSlot();
    return lock && lock->held() ? lock.get() : nullptr;
}

bool claimMirror(const QStringList& arguments) {
    auto& lock = lockSlot();
    // A repeated claim by the owner succeeds at once, without claiming or listening a second time.
    // A refused lock stays in the slot and is tried again on the next call.
    if (lock && lock->held()) return true;
    if (!lock) lock = std::make_unique<InstanceLock>(applicationSupportDirectory(), Env::appEnv());
    if (!lock->claim()) {
        // A sign-in link goes to the copy that owns the mirror.
        if (DeepLinkService::linkIn(arguments))
            guard(QStringLiteral("instance lock"), [&] { InstanceLock::handOver(Env::appEnv(), arguments); });
        return false;
    }
    guard(QStringLiteral("instance lock"), [&] { lock->listen(); });
    return true;
}

void configureRepository(const ProgramSetup& setup) {
    ProgramLinks& links = ProgramLinks::of(*setup.registry);
    try {
        BackendLink link;
        link.session = &links.session;
        link.notes = &links.refusals;
        AppRepository::configure(withBackend(RepositorySetup{}, Env::current(), std::move(link)));
        // Looks the repository up at each change instead of keeping a reference, so a change that
        // comes after it was closed does nothing.
        links.session.onChanged = [] {
            if (AppRepository::isConfigured()) AppRepository::instance().queue().sessionChanged();
        };
    } catch (...) {
        if (AppRepository::isConfigured()) AppRepository::close();
        throw;
    }
}

// Each closure copies the setup, so the caller's struct may go, but the objects its pointers name
// must live on. The session entry leaves the plain start empty and gives one that takes a Done,
// since it finishes later.
std::vector<BootService> bootServices(const ProgramSetup& setup) {
    Registry* registry = setup.registry;
    return {
        {QStringLiteral("DeviceService"), registeredIn<DeviceService>(registry), [setup] { startDevice(setup); }},
        {QStringLiteral("SyncService"), registeredIn<SyncService>(registry), [setup] { startSync(setup); }},
        {QStringLiteral("AuthService"), registeredIn<AuthService>(registry), {},
         [setup](BootService::Done done) { startSession(setup, std::move(done)); }},
        {QStringLiteral("UpdateService"), registeredIn<UpdateService>(registry), [setup] { startUpdates(setup); }},
        {QStringLiteral("NotificationService"), registeredIn<NotificationService>(registry),
         [setup] { startNotifications(setup); }},
    };
}

SplashPorts programPorts(const ProgramSetup& setup) {
    Registry* registry = setup.registry;
    SplashPorts ports;
    ports.repositoryConfigured = [] { return AppRepository::isConfigured(); };
    ports.claimMirror = [args = setup.arguments] { return claimMirror(args); };
    ports.trayStandAside = [registry] {
        if (auto* tray = registry->tryFind<TrayService>()) tray->standAside();
    };
    ports.trayStepIn = [registry] {
        if (auto* tray = registry->tryFind<TrayService>()) tray->stepIn();
    };
    ports.configureRepository = [setup] { configureRepository(setup); };
    ports.services = bootServices(setup);
    ports.bindTray = [registry] {
        auto* tray = registry->tryFind<TrayService>();
        if (!tray) return;
        // The first binding makes the source and later ones find it in the registry. If the sync
        // or update service never started, the tray is given null for that source.
        TraySyncSource* syncSource = registry->tryFind<SyncTraySource>();
        if (!syncSource) {
            if (auto* sync = registry->tryFind<SyncService>())
                syncSource = &registry->put(std::make_unique<SyncTraySource>(*sync), Lifetime::permanent);
        }
        tray->bindServices(syncSource, registry->tryFind<UpdateTraySource>());
    };
    ports.startDeepLinks = [setup] { return startDeepLinks(setup); };
    ports.signedIn = [registry] {
        auto* auth = registry->tryFind<AuthService>();
        return auth && auth->isSignedIn();
    };
    ports.mustChangePassword = [registry] {
        auto* auth = registry->tryFind<AuthService>();
        return auth && auth->mustChangePassword.get();
    };
    QPointer<QWidget> win(setup.window);
    ports.startFlight = [win] {
        if (win) MarkFlight::start(win);
    };
    // Checked twice, when the call is queued and again when it runs, because the router may be
    // destroyed in between.
    QPointer<PageRouter> r(setup.router);
    ports.navigate = [r](const QString& path, const QVariant& arguments) {
        // Queued: the splash page and its controller go away with the
        // route, so they must not be inside one of their own handlers then.
        if (r)
            QMetaObject::invokeMethod(
                r.data(), [r, path, arguments] { if (r) guard(QStringLiteral("splash navigate"), [&] { offAllTo(*r, path, arguments); }); },
                Qt::QueuedConnection);
    };
    return ports;
}

}  // namespace qrd
