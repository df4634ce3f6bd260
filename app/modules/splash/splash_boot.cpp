/*
 * Fills the splash controller's ports with lambdas over the instance lock, the repository, the
 * tray service, the window and the router. Building the ports claims and configures nothing; that
 * happens when the controller calls them during a boot. The lock sits in a function-local static
 * and so outlives each splash page, which lets a second claim by its holder succeed at once. The
 * tray is looked up at call time, so one registered later is still found.
 */
#include "app/modules/splash/splash_boot.h"

#include <QDir>
#include <memory>

#include "app/components/common/page_router.h"
#include "app/core/desktop/instance_lock.h"
#include "app/core/env.h"
#include "app/core/reactive/guard.h"
#include "app/core/reactive/registry.h"
#include "app/data/app_repository.h"
#include "app/data/backend_link.h"
#include "app/data/services/tray_service.h"
#include "app/data/store_paths.h"
#include "app/modules/splash/views/mark_flight.h"
#include "app/routes/app_routes.h"

namespace qrd {

namespace {
std::unique_ptr<InstanceLock>& lockSlot() {
    static std::unique_ptr<InstanceLock> lock;
    return lock;
}
}  // namespace

InstanceLock* heldInstanceLock() {
    auto& lock = lockSlot();
    // After a refused claim the slot contains a lock object that is not held, so held() is asked
    // as well.
    return lock && lock->held() ? lock.get() : nullptr;
}

bool claimMirror() {
    auto& lock = lockSlot();
    if (lock && lock->held()) return true;
    const QString dir = applicationSupportDirectory();
    if (!QDir().mkpath(dir))
        throw StateError(QStringLiteral("The folder %1 for this computer's data could not be created.").arg(dir));
    // The object is kept after a refusal, so a retry claims again with the folder and environment
    // of the first try.
    if (!lock) lock = std::make_unique<InstanceLock>(dir, Env::appEnv());
    if (!lock->claim()) return false;
    guard(QStringLiteral("instance lock"), [&] { lock->listen(); });
    return true;
}

void configureRepository() {
    try {
        AppRepository::configure(withBackend(RepositorySetup{}, Env::current(), BackendLink{}));
    } catch (...) {
        // boot() skips the set-up whenever isConfigured() is true, so it must not stay true after
        // a failure.
        if (AppRepository::isConfigured()) AppRepository::close();
        throw;
    }
}

std::vector<BootService> bootServices(Registry&) {
    // Device, sync, session, update and notification services join here as
    // they become part of the program, each as
    //   {"DeviceService", [&] { return registry.isRegistered<DeviceService>(); },
    //    [&] { registry.put(std::make_unique<DeviceService>(...)).init(); }},
    return {};
}

SplashPorts programPorts(PageRouter& router, QWidget* window, Registry& registry) {
    SplashPorts ports;
    ports.repositoryConfigured = [] { return AppRepository::isConfigured(); };
    ports.claimMirror = [] { return claimMirror(); };
    ports.trayStandAside = [&registry] {
        if (auto* tray = registry.tryFind<TrayService>()) tray->standAside();
    };
    ports.trayStepIn = [&registry] {
        if (auto* tray = registry.tryFind<TrayService>()) tray->stepIn();
    };
    ports.configureRepository = [] { configureRepository(); };
    ports.services = bootServices(registry);
    ports.bindTray = [&registry] {
        // The sync and update services bind here once they are registered.
        if (auto* tray = registry.tryFind<TrayService>()) tray->bindServices(nullptr, nullptr);
    };
    ports.startDeepLinks = [] { return false; };
    ports.signedIn = [] { return false; };
    ports.mustChangePassword = [] { return false; };
    // A QPointer, since the flight may be asked for after the window is gone.
    QPointer<QWidget> win(window);
    ports.startFlight = [win] {
        if (win) MarkFlight::start(win);
    };
    // The router is tested when navigate is called and again in the queued call, since it may be
    // destroyed in between.
    QPointer<PageRouter> r(&router);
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
