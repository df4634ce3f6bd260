#pragma once
// Thin adapters between the long-lived services and the screens and desktop
// parts that watch them: the shell's permission, sync and account sources,
// the tray's sync source, and where sign-in links land.
#include <QObject>
#include <QPointer>
#include <functional>

#include "app/components/common/page_router.h"
#include "app/components/shell/account_source.h"
#include "app/data/services/deep_link_service.h"
#include "app/data/services/notification_service.h"
#include "app/platform/tray_service.h"
#include "app/modules/shell/shell_ports.h"

namespace qrd {

class AuthService;
class NotificationService;
class SyncService;
class WindowPort;

// The signed-in user's rights, from the session service.
class SessionPermissions final : public PermissionSource {
public:
    explicit SessionPermissions(AuthService& auth) : auth_(auth) {}
    bool can(const QString& permission) const override;
    bool isOrgWide() const override;

private:
    AuthService& auth_;
};

// The signed-in user as the account menu shows them.
class SessionAccount final : public QObject, public AccountSource {
    Q_OBJECT
public:
    explicit SessionAccount(AuthService& auth);
    const Observable<std::optional<AccountUser>>& user() const override { return user_; }

private:
    Computed<std::optional<AccountUser>> user_;  // from the user and their roles
};

// The sync service's state as the shell draws it, and its pending count.
class SyncStatus final : public QObject, public SyncStatusSource {
    Q_OBJECT
public:
    explicit SyncStatus(SyncService& sync);
    const Observable<sync::SyncState>& state() const override;
    const Observable<int>& pending() const override;

private:
    SyncService& sync_;
};

// The sync service as the tray reads it.
class SyncTraySource final : public TraySyncSource {
    Q_OBJECT
public:
    explicit SyncTraySource(SyncService& sync, QObject* parent = nullptr);
    sync::SyncState state() const override;
    int pending() const override;

private:
    SyncService& sync_;
};

// Desktop notifications shown by the tray.
class TrayToasts final : public ToastPort {
public:
    explicit TrayToasts(TrayService& tray) : tray_(tray) {}
    void toast(const QString& title, const QString& body, std::function<void()> onClick) override {
        tray_.toast(title, body, std::move(onClick));
    }

private:
    TrayService& tray_;
};

// The number of unread notifications, for the title bar's badge.
class UnreadNotifications final : public QObject {
    Q_OBJECT
public:
    explicit UnreadNotifications(NotificationService& notifications);
    Computed<int> count;
};

// Sign-in links land on the router, in the window, with a snackbar.
class RouterLinkPort final : public DeepLinkPort {
public:
    RouterLinkPort(PageRouter& router, WindowPort* window) : router_(&router), window_(window) {}
    void showWindow() override;
    void offAllNamed(const QString& route, const QString& argument) override;
    void snackbar(const QString& title, const QString& message) override;

private:
    QPointer<PageRouter> router_;
    WindowPort* window_;
};

}  // namespace qrd
