/*
 * Runs the start sequence as a chain: boot() claims and configures, startServices() walks the
 * service list, afterServices() picks the target route and waits for the intro, and afterIntro()
 * navigates. Each boot takes a new number from run_, and the later steps compare it so that an
 * older boot cannot carry on. Exceptions from each stage end in fail(), which publishes the text
 * and clears busy. The owner calls onReady() once and markSettled() when the mark is done, and
 * follows progress through the observables.
 */
#include "app/modules/splash/controllers/splash_controller.h"

#include <exception>

#include "app/core/reactive/guard.h"
#include "app/core/route_names.h"

namespace qrd {

namespace {
bool gFirstSplash = true;
}

// ports_ is declared before scheduler_, so it is already filled when the scheduler is picked from
// it.
SplashController::SplashController(SplashPorts ports, QObject* parent)
    : QObject(parent), ports_(std::move(ports)), scheduler_(ports_.scheduler ? *ports_.scheduler : Scheduler::system()) {}

SplashController::~SplashController() {
    // The pending callbacks capture this, so they must not outlive the controller.
    for (auto* t : {&loaderTimer_, &stallTimer_, &introTimer_}) {
        if (*t) scheduler_.cancel(**t);
    }
    gFirstSplash = false;
}

bool SplashController::firstSplash() { return gFirstSplash; }
void SplashController::resetFirstSplash(bool first) { gFirstSplash = first; }

// Call this once per controller; a retry goes straight to boot() and leaves both timers as they
// are.
void SplashController::onReady() {
    loaderTimer_ = scheduler_.singleShot(std::chrono::milliseconds(loaderDelayMs), [this] {
        loaderTimer_.reset();
        loaderShown.set(true);
    });
    stallTimer_ = scheduler_.singleShot(std::chrono::milliseconds(stallDelayMs), [this] {
        stallTimer_.reset();
        stalled.set(true);
    });
    boot();
}

void SplashController::markSettled() {
    settled.set(true);
    // Only the first call releases a waiting boot; introFired_ then lets later boots skip the
    // wait.
    if (introFired_) return;
    introFired_ = true;
    if (onIntro_) {
        // Moved to a local because the callback itself clears onIntro_, which would destroy the
        // function while it runs.
        auto fn = std::move(onIntro_);
        onIntro_ = {};
        fn();  // may navigate away and close this controller
    }
}

void SplashController::fail(const QString& text) {
    logLine(QStringLiteral("start"), text);
    error.set(text);
    busy.set(false);
}

void SplashController::finishBoot() { busy.set(false); }

void SplashController::fail(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        fail(QString::fromUtf8(e.what()));
    } catch (...) {
        fail(QStringLiteral("An unknown failure stopped the start."));
    }
}

void SplashController::boot() {
    const quint64 run = ++run_;
    error.set(std::nullopt);
    busy.set(true);
    try {
        // A retry after a failed service finds the repository configured and skips both the claim
        // and the set-up.
        if (!(ports_.repositoryConfigured && ports_.repositoryConfigured())) {
            const bool claimed = ports_.claimMirror ? ports_.claimMirror() : true;
            if (!claimed) {
                logLine(QStringLiteral("start"), anotherCopyRunning);
                error.set(anotherCopyRunning);
                if (ports_.trayStandAside) ports_.trayStandAside();
                finishBoot();
                return;
            }
            if (ports_.trayStepIn) ports_.trayStepIn();
            if (ports_.configureRepository) ports_.configureRepository();
        }
        startServices(run, 0);
    } catch (...) {
        fail(std::current_exception());
    }
}

// Walks on from index; a service with startAsync ends the walk, and its callback resumes it at the
// next entry. With A, B (async) and C, the loop starts A, hands off at index 1 and returns, and
// B's callback then calls startServices(run, 2).
void SplashController::startServices(quint64 run, std::size_t index) {
    try {
        for (; index < ports_.services.size(); ++index) {
            const BootService& service = ports_.services[index];
            if (service.registered && service.registered()) continue;
            if (service.startAsync) {
                // The rest of the boot goes on when the service has started;
                // a boot begun meanwhile ("Try again") owns what follows.
                const std::size_t next = index + 1;
                service.startAsync([this, alive = std::weak_ptr<bool>(alive_), run, next](std::exception_ptr failure) {
                    // alive is tested first, because run_ may not be read once the controller is
                    // destroyed.
                    if (alive.expired() || run != run_) return;
                    if (failure) fail(failure);
                    else startServices(run, next);
                });
                return;
            }
            if (service.start) service.start();
        }
        afterServices(run);
    } catch (...) {
        fail(std::current_exception());
    }
}

void SplashController::afterServices(quint64 run) {
    try {
        if (ports_.bindTray) ports_.bindTray();
        // A start-up link has already taken the navigation, so no target is picked and the intro
        // is not waited for.
        if (ports_.startDeepLinks && ports_.startDeepLinks()) {
            finishBoot();
            return;
        }
        QString target;
        QVariant arguments;
        if (!(ports_.signedIn && ports_.signedIn())) {
            target = Routes::signIn;
        } else if (ports_.mustChangePassword && ports_.mustChangePassword()) {
            target = Routes::changePassword;
            arguments = Routes::forced;
        } else {
            target = Routes::shell;
        }
        // The intro: the mark's entrance, or at most 970 ms (1370 ms on the
        // first splash of the process).
        auto proceed = [this, run, target, arguments] {
            if (run != run_) return;
            if (introTimer_) {
                scheduler_.cancel(*introTimer_);
                introTimer_.reset();
            }
            onIntro_ = {};
            afterIntro(target, arguments);
        };
        // A boot that gets here after the mark has settled leaves at once.
        if (introFired_) {
            proceed();
            return;
        }
        // Whichever comes first, markSettled() or the timer, runs proceed, which disarms the
        // other.
        onIntro_ = proceed;
        const int wait = introWaitMs + (gFirstSplash ? firstIntroExtraMs : 0);
        introTimer_ = scheduler_.singleShot(std::chrono::milliseconds(wait), [this, proceed] {
            introTimer_.reset();
            proceed();
        });
    } catch (const std::exception& e) {
        fail(QString::fromUtf8(e.what()));
    } catch (...) {
        fail(QStringLiteral("An unknown failure stopped the start."));
    }
}

void SplashController::afterIntro(QString target, QVariant arguments) {
    try {
        if (target == Routes::shell && ports_.startFlight) ports_.startFlight();
        target_ = target;
        busy.set(false);
        // Navigating closes this controller: nothing of it may be touched after.
        if (ports_.navigate) ports_.navigate(target, arguments);
    } catch (const std::exception& e) {
        fail(QString::fromUtf8(e.what()));
    } catch (...) {
        fail(QStringLiteral("An unknown failure stopped the start."));
    }
}

}  // namespace qrd
