/*
 * Adapts the auth service, the sync service, the router and the window to small interfaces. The
 * account and sync adapters watch the services' observables and pass changes on, while permissions
 * are asked of auth afresh on each call. The link port changes routes through a queued call on the
 * router.
 */
#include "app/modules/splash/program_adapters.h"

#include "app/components/common/page_router.h"
#include "app/components/common/snackbar_host.h"
#include "app/core/desktop/window_port.h"
#include "app/core/reactive/guard.h"
#include "app/data/services/auth_service.h"
#include "app/data/services/sync_service.h"
#include "app/routes/app_routes.h"

namespace qrd {

// A signed-out session is refused before its permissions are looked up.
bool SessionPermissions::can(const QString& permission) const { return auth_.isSignedIn() && auth_.can(permission); }
bool SessionPermissions::isOrgWide() const { return auth_.isOrgWide(); }

SessionAccount::SessionAccount(AuthService& auth) : auth_(auth) {
    // Sets the account from the current user at once, without waiting for a change.
    refresh();
    auth_.user.watch(this, [this](const auto&) { refresh(); }, QStringLiteral("account"));
    // The role name comes from auth_ and not from the user record, so a change of grants refreshes
    // the account too.
    auth_.grants.watch(this, [this](const auto&) { refresh(); }, QStringLiteral("account"));
}

void SessionAccount::refresh() {
    const std::optional<AppUser>& u = auth_.user.get();
    if (!u) {
        user_.set(std::nullopt);
        return;
    }
    user_.set(AccountUser{.email = u->email, .fullName = u->fullName, .primaryRoleName = auth_.primaryRoleName()});
}

SyncStatus::SyncStatus(SyncService& sync) : sync_(sync), phase_(syncPhaseOf(sync.state.get())) {
    sync_.state.watch(this, [this](SyncState s) { phase_.set(syncPhaseOf(s)); }, QStringLiteral("sync status"));
}

const Observable<int>& SyncStatus::pending() const { return sync_.pending; }

SyncTraySource::SyncTraySource(SyncService& sync, QObject* parent) : TraySyncSource(parent), sync_(sync) {
    // Both observables end in one signal without a value; listeners read state() and pending() for
    // the details.
    sync_.state.watch(this, [this](SyncState) { emit changed(); }, QStringLiteral("tray sync"));
    sync_.pending.watch(this, [this](int) { emit changed(); }, QStringLiteral("tray sync"));
}

sync::SyncState SyncTraySource::state() const { return sync_.state.get(); }
int SyncTraySource::pending() const { return sync_.pending.get(); }

void RouterLinkPort::showWindow() {
    if (!window_) return;
    window_->show();
    window_->focus();
}

void RouterLinkPort::offAllNamed(const QString& route, const QString& argument) {
    if (!router_) return;
    QPointer<PageRouter> r = router_;
    // Queued, so the page that is replaced is never inside its own handler.
    QMetaObject::invokeMethod(
        r.data(),
        [r, route, argument] {
            // Tested again here, because the router may be destroyed between queueing and running.
            if (r) guard(QStringLiteral("sign-in link"), [&] {
                // An empty argument goes on as an invalid QVariant, not as an empty string.
                offAllTo(*r, route, argument.isEmpty() ? QVariant() : QVariant(argument));
            });
        },
        Qt::QueuedConnection);
}

void RouterLinkPort::snackbar(const QString& title, const QString& message) { Snackbar::show(title, message); }

}  // namespace qrd
