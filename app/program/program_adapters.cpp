/*
 * Thin adapters that let the shell, the tray and the sign-in links use the session, sync and
 * notification services through small interfaces. Reads go straight to the service or through a
 * value computed from its observables, so no second copy is kept in step by hand. Commands go the
 * other way, from a link to the window, the router and the snackbar.
 */
#include "app/program/program_adapters.h"

#include "app/components/common/page_router.h"
#include "app/components/common/snackbar_host.h"
#include "app/platform/desktop/window_port.h"
#include "app/core/reactive/guard.h"
#include "app/data/services/auth_service.h"
#include "app/data/services/notification_service.h"
#include "app/data/services/sync_service.h"
#include "app/routes/app_routes.h"

namespace qrd {

// Without a session the answer is false, whatever grants the service would still report.
bool SessionPermissions::can(const QString& permission) const { return auth_.isSignedIn() && auth_.can(permission); }
bool SessionPermissions::isOrgWide() const { return auth_.isOrgWide(); }

namespace {

std::optional<AccountUser> accountOf(const AuthService& auth) {
    const std::optional<AppUser>& u = auth.user.get();
    if (!u) return std::nullopt;
    return AccountUser{.email = u->email, .fullName = u->fullName, .primaryRoleName = auth.primaryRoleName()};
}

}  // namespace

// accountOf reads the role name as well as the user record, so grants is named as a source beside
// user.
SessionAccount::SessionAccount(AuthService& auth) : user_([&auth] { return accountOf(auth); }, auth.user, auth.grants) {}

SyncStatus::SyncStatus(SyncService& sync) : sync_(sync) {}

const Observable<SyncState>& SyncStatus::state() const { return sync_.state; }

const Observable<int>& SyncStatus::pending() const { return sync_.pending; }

SyncTraySource::SyncTraySource(SyncService& sync, QObject* parent) : TraySyncSource(parent), sync_(sync) {
    // The new value is dropped because changed() carries none; a listener reads state() and
    // pending() again.
    sync_.state.watch(this, [this](SyncState) { emit changed(); }, QStringLiteral("tray sync"));
    sync_.pending.watch(this, [this](int) { emit changed(); }, QStringLiteral("tray sync"));
}

sync::SyncState SyncTraySource::state() const { return sync_.state.get(); }
int SyncTraySource::pending() const { return sync_.pending.get(); }

UnreadNotifications::UnreadNotifications(NotificationService& notifications)
    : count([&notifications] { return notifications.unread(); }, notifications.items) {}

void RouterLinkPort::showWindow() {
    if (!window_) return;
    window_->show();
    window_->focus();
}

void RouterLinkPort::offAllNamed(const QString& route, const QString& argument) {
    if (!router_) return;
    // The queued call captures this copy and not the port, and checks it again when it runs, since
    // the router may be gone by then.
    QPointer<PageRouter> r = router_;
    // Queued, so the page that is replaced is never inside its own handler.
    QMetaObject::invokeMethod(
        r.data(),
        [r, route, argument] {
            if (r) guard(QStringLiteral("sign-in link"), [&] {
                // An empty argument becomes an invalid QVariant, not an empty string.
                offAllTo(*r, route, argument.isEmpty() ? QVariant() : QVariant(argument));
            });
        },
        Qt::QueuedConnection);
}

void RouterLinkPort::snackbar(const QString& title, const QString& message) { Snackbar::show(title, message); }

}  // namespace qrd
