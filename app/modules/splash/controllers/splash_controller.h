#pragma once
// The start of every visit to "/splash": claim the mirror for this copy,
// set up the repository, start the long-lived services once each, then leave
// for the sign-in page, the forced password change or the shell. The loader
// shows after 1.2 s, "Still starting…" after 8 s; a failure shows its own text
// with "Try again".
#include <QObject>
#include <QString>
#include <QVariant>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/platform/desktop/instance_lock.h"
#include "app/core/reactive/observable.h"
#include "app/core/reactive/scheduler.h"

namespace qrd {

// One long-lived service the boot starts: registered only when it is not yet.
struct BootService {
    using Done = std::function<void(std::exception_ptr)>;  // null: it started
    QString name;                     // for the log ("DeviceService")
    std::function<bool()> registered; // already in the registry
    std::function<void()> start;      // creates, registers and initialises it
    // In place of `start` for a service whose set-up is awaited: calls done
    // once it has finished (with the failure, if any).
    std::function<void(Done done)> startAsync{};
};

// What the boot works on. A part left empty is skipped, so the services of
// features still being built plug in here as they land.
struct SplashPorts {
    // Whether the repository's set-up has succeeded in this process.
    std::function<bool()> repositoryConfigured;
    // Claims the single-instance lock; false when another copy holds it.
    // Other failures throw and become the boot's error text.
    std::function<bool()> claimMirror;
    // The tray's stand-aside and step-in (when a tray is registered).
    std::function<void()> trayStandAside;
    std::function<void()> trayStepIn;
    // Sets the repository up; throws on failure and leaves nothing half made.
    std::function<void()> configureRepository;
    // Device, sync, session, update and notification services, in that order.
    std::vector<BootService> services;
    // The tray follows the sync and update services.
    std::function<void()> bindTray;
    // Starts deep-link handling (once); true when a start-up link took over
    // the navigation.
    std::function<bool()> startDeepLinks;
    std::function<bool()> signedIn;
    std::function<bool()> mustChangePassword;
    // Replaces every route with the target.
    std::function<void(const QString& path, const QVariant& arguments)> navigate;
    // Starts the mark's hand-over to the title bar.
    std::function<void()> startFlight;
    Scheduler* scheduler = nullptr;  // empty: the system scheduler
};

class SplashController : public QObject {
    Q_OBJECT
public:
    static constexpr int loaderDelayMs = 1200;
    static constexpr int stallDelayMs = 8000;
    static constexpr int introWaitMs = 970;
    static constexpr int firstIntroExtraMs = 400;
    // The refused copy's text is the lock's own.
    static inline const QString& anotherCopyRunning = InstanceLock::anotherCopyRunning;

    explicit SplashController(SplashPorts ports, QObject* parent = nullptr);
    ~SplashController() override;  // the close: timers stop, the first splash is over

    // Starts the two timers, then the boot.
    void onReady();
    // Runs the boot (also "Try again").
    void boot();
    // The mark finished its entrance.
    void markSettled();

    Observable<std::optional<QString>> error;
    Observable<bool> busy{false};
    Observable<bool> settled{false};
    Observable<bool> loaderShown{false};
    Observable<bool> stalled{false};

    // True until the first splash controller of the process closes.
    static bool firstSplash();
    static void resetFirstSplash(bool first = true);  // tests

    // Where the last boot went (empty while none has navigated).
    const QString& target() const { return target_; }

private:
    void fail(const QString& text);
    void fail(std::exception_ptr failure);
    // Starts the services from `index` on, then goes on with the boot.
    void startServices(quint64 run, std::size_t index);
    void afterServices(quint64 run);
    void afterIntro(QString target, QVariant arguments);
    void finishBoot();

    SplashPorts ports_;
    Scheduler& scheduler_;
    std::optional<Scheduler::TimerId> loaderTimer_, stallTimer_, introTimer_;
    std::function<void()> onIntro_;  // armed while a boot waits for the intro
    bool introFired_ = false;
    quint64 run_ = 0;  // the boot in flight; a stale intro wait does nothing
    QString target_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qrd
