/*
 * Keeps the profile page's state in observables and runs its operations as chains of futures.
 * onInit() fills the form from the session's user, watches that user for changes and starts
 * load(); from then on edits flow through recomputeDirty() and stored values through fill().
 * load(), saveProfile() and revoke() put a failure into the shared error text and still finish
 * their futures normally, while signOut() hands its failure to the caller. Each of those three
 * clears error when it starts, so the text belongs to the latest operation that touched it.
 */
#include "app/modules/profile/controllers/profile_controller.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPromise>

#include "app/components/common/page_router.h"
#include "app/core/reactive/futures.h"
#include "app/core/reactive/guard.h"
#include "app/core/reactive/registry.h"
#include "app/core/route_names.h"
#include "app/core/state_error.h"
#include "app/data/services/auth_service.h"
#include "app/data/services/device_service.h"

namespace qrd {

namespace {

using Promise = std::shared_ptr<QPromise<void>>;

// Shared because QPromise can't be copied, while the callbacks that finish it are copied into each
// other and into std::function.
Promise started() {
    auto p = std::make_shared<QPromise<void>>();
    p->start();
    return p;
}

// The failure's text; call only inside a catch block.
QString failureText() {
    try {
        // Throws the current exception again just to sort it by type, so the catch blocks of the
        // operations can all stay a plain catch-all.
        throw;
    } catch (const UserFacingError& e) {
        return e.sentence();
    } catch (...) {
        return Guard::currentDetail();
    }
}

}  // namespace

// A given seam wins; otherwise a default is built on the registry. store_ and devices_ are the
// pointers the code uses, and ownStore_ and ownDevices_ are set only when this object made the
// default and must keep it alive.
ProfileController::ProfileController(ProfileSeams seams, QObject* parent) : QObject(parent), seams_(std::move(seams)) {
    Registry& registry = seams_.registry ? *seams_.registry : Registry::instance();
    auth_ = &registry.find<AuthService>();
    store_ = seams_.store;
    if (!store_) {
        ownStore_ = std::make_unique<RepositoryProfileStore>();
        store_ = ownStore_.get();
    }
    devices_ = seams_.devices;
    if (!devices_) {
        ownDevices_ = std::make_unique<ServiceProfileDevices>(registry.find<DeviceService>());
        devices_ = ownDevices_.get();
    }
    if (!seams_.navigate) {
        if (auto* router = registry.tryFind<PageRouter>()) {
            // The router may be destroyed before this controller; the QPointer then turns null and
            // the navigation does nothing.
            QPointer<PageRouter> r(router);
            seams_.navigate = [r](const QString& route, bool replacing) {
                if (!r) return;
                if (replacing) r->offAllNamed(route);
                else r->toNamed(route);
            };
        }
    }
}

ProfileController::~ProfileController() = default;

const Observable<std::optional<AppUser>>& ProfileController::user() const { return auth_->user; }

QDateTime ProfileController::now() const { return seams_.clock ? seams_.clock() : QDateTime::currentDateTime(); }

bool ProfileController::isThisDevice(const Device& device) const { return devices_->isThisDevice(device); }

void ProfileController::onInit() {
    // Filled before the editors are connected, so the first texts don't each trigger a comparison;
    // fill() makes one at its end.
    fill();
    for (TextController* editor : {&fullName, &employeeNo, &phone})
        connect(editor, &TextController::textChanged, this, [this] { recomputeDirty(); });
    // A save, the session's reload of the row, a sign-out or another
    // sign-in: the form shows the user as stored, edits and all discarded.
    auth_->user.watch(this, [this](const std::optional<AppUser>&) { fill(); }, QStringLiteral("profile user"));
    load();
}

void ProfileController::onClose() {
    for (TextController* editor : {&fullName, &employeeNo, &phone}) editor->disconnect(this);
}

profile_rules::DetailTexts ProfileController::form() const {
    return {fullName.text(), employeeNo.text(), phone.text()};
}

// Once the editors are connected, each setText() can compare a half-filled form and set dirty for
// a moment. The last call settles it, and also covers the case where no text changed but the user
// did.
void ProfileController::fill() {
    const profile_rules::DetailTexts texts = profile_rules::textsOf(auth_->user());
    fullName.setText(texts.fullName);
    employeeNo.setText(texts.employeeNo);
    phone.setText(texts.phone);
    recomputeDirty();
}

void ProfileController::recomputeDirty() { dirty = profile_rules::isDirty(auth_->user(), form()); }

void ProfileController::readMirror() {
    // The snapshot is moved out piece by piece: when sites is new, org and postings still hold
    // their earlier values.
    ProfileMirror m = store_->local();
    sites = std::move(m.sites);
    org = std::move(m.org);
    postings = std::move(m.postings);
}

// Devices are read twice with a configured store: first with fromServer false, to show something
// early, then with true after the refresh. Without one, only the first read happens and the load
// ends there. The returned future finishes in each of these cases, and after a reported failure.
QFuture<void> ProfileController::load() {
    Promise p = started();
    QFuture<void> out = p->future();
    busy = true;
    error = std::nullopt;
    // busy drops before the promise finishes, so whoever waits on the future finds the page idle.
    auto finish = [this, p] {
        busy = false;
        p->finish();
    };
    auto failed = [this, finish](const QString& detail) {
        error = kLoadFailed;
        logLine(QStringLiteral("profile load"), detail);
        finish();
    };
    // Each step's future, then the next step; a failure ends the load.
    auto devicesThen = [this, failed](bool fromServer, std::function<void()> next) {
        whenFinished(this, devices_->myDevices(fromServer), [this, failed, next](QFuture<QList<Device>> f) {
            try {
                devices = resultOf(f);
            } catch (...) {
                failed(failureText());
                return;
            }
            next();
        }, QStringLiteral("profile load"));
    };
    try {
        if (!store_->configured()) {
            devicesThen(false, finish);
            return out;
        }
        readMirror();
        devicesThen(false, [this, failed, finish, devicesThen] {
            busy = false;  // the page shows what the mirror holds
            // The returned future stays open from here until the refresh and the second device
            // read have ended, although busy is already false.
            whenFinished(this, store_->refresh(), [this, failed, finish, devicesThen](QFuture<void> f) {
                try {
                    finishOf(f);
                    readMirror();
                } catch (...) {
                    // What was read from the mirror and the first device list stay in place; only
                    // the error text is added.
                    failed(failureText());
                    return;
                }
                devicesThen(true, finish);
            }, QStringLiteral("profile load"));
        });
    } catch (...) {
        failed(failureText());
    }
    return out;
}

// saving is the lock: it is set before anything is sent and cleared on both the success and the
// failure path. An early return gives a finished future and leaves an earlier error text standing.
QFuture<void> ProfileController::saveProfile() {
    const std::optional<AppUser> current = auth_->user();
    if (!current || !dirty() || saving()) return readyFuture();
    saving = true;
    error = std::nullopt;
    Promise p = started();
    QFuture<void> out = p->future();
    // Taken once, before sending, so the session later gets exactly the values that were sent,
    // whatever the editors hold by then.
    const AppUser updated = profile_rules::withDetails(*current, form());
    // The form is not refilled here, so the user's edits survive a failed save and can be sent
    // again.
    auto failed = [this, p](const QString& detail) {
        error = kSaveFailed + detail;
        saving = false;
        p->finish();
    };
    QFuture<void> sent;
    try {
        // Thrown to reach the catch below, so it is shown in the same way as a failure of
        // saveDetails() itself.
        if (!store_->configured())
            throw StateError(QStringLiteral(
                "AppRepository.configure() has not run, or this is a web build where the offline mirror is "
                "unavailable."));
        sent = store_->saveDetails(updated);
    } catch (...) {
        failed(failureText());
        return out;
    }
    whenFinished(this, sent, [this, p, failed, updated](QFuture<void> f) {
        try {
            finishOf(f);
        } catch (...) {
            failed(failureText());
            return;
        }
        // The form shows the trimmed values, also when the record compares
        // equal to the one before (and so tells nobody).
        auth_->user = std::optional<AppUser>(updated);
        // With "Ann Body " typed over a stored "Ann Body", the name sent equals the old one; if no
        // watcher ran, the extra space would stay in the editor and keep dirty true.
        fill();
        saving = false;
        p->finish();
    }, QStringLiteral("profile save"));
    return out;
}

QString ProfileController::crewLabel() const { return profile_rules::crewLabel(auth_->user(), postings(), sites()); }

// The device is read only before the first callback and never captured: the reference may point
// into the devices list, which a later read replaces.
QFuture<void> ProfileController::revoke(const Device& device) {
    if (revoking()) return readyFuture();
    revoking = std::optional<QString>(device.id);
    error = std::nullopt;
    Promise p = started();
    QFuture<void> out = p->future();
    // revoking is cleared before the promise finishes, so a caller waiting on the future can start
    // the next revoke at once.
    auto finish = [this, p] {
        revoking = std::nullopt;
        p->finish();
    };
    auto failed = [this, finish](const QString& detail) {
        error = kRevokeFailed;
        logLine(QStringLiteral("revoke"), detail);
        finish();
    };
    QFuture<void> sent;
    try {
        sent = devices_->revoke(device.id);
    } catch (...) {
        failed(failureText());
        return out;
    }
    whenFinished(this, sent, [this, failed, finish](QFuture<void> f) {
        try {
            finishOf(f);
        } catch (...) {
            failed(failureText());
            return;
        }
        // revoking stays set until the new list is in, which keeps a second revoke from starting
        // on the old one.
        QFuture<QList<Device>> read;
        try {
            read = devices_->myDevices(true);
        } catch (...) {
            failed(failureText());
            return;
        }
        whenFinished(this, read, [this, failed, finish](QFuture<QList<Device>> r) {
            try {
                devices = resultOf(r);
            } catch (...) {
                failed(failureText());
                return;
            }
            finish();
        }, QStringLiteral("revoke"));
    }, QStringLiteral("revoke"));
    return out;
}

QFuture<void> ProfileController::signOut() {
    Promise p = started();
    QFuture<void> out = p->future();
    QFuture<void> done;
    try {
        done = auth_->signOut();
    } catch (...) {
        // A throw becomes a failed future, so both kinds of failure take the one path below and
        // the sign-in screen still opens.
        done = failedFuture<void>(std::current_exception());
    }
    // The sign-in screen ends the page (and may end this controller): what
    // follows must not need either.
    auto navigate = seams_.navigate;
    // The application is the context instead of this, and the callback captures only the promise
    // and the copied function.
    whenFinished(QCoreApplication::instance(), done, [p, navigate](QFuture<void> f) {
        if (navigate) navigate(Routes::signIn, true);
        try {
            finishOf(f);
        } catch (...) {
            // The exception has to be set before finish(), since a finished promise takes no more
            // results.
            p->setException(std::current_exception());
        }
        p->finish();
    }, QStringLiteral("profile sign-out"));
    return out;
}

void ProfileController::changePassword() { navigate(Routes::changePassword, false); }

// With neither a seam nor a registered router, a request to open a route is dropped silently.
void ProfileController::navigate(const QString& route, bool replacing) {
    if (seams_.navigate) seams_.navigate(route, replacing);
}

}  // namespace qrd
