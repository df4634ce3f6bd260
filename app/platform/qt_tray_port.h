#pragma once
// The tray and the desktop notifications on QSystemTrayIcon. Notifications
// are the tray icon's balloon messages, so they need the icon to be up.
#include <QObject>
#include <QPointer>

#include "app/platform/tray_port.h"

class QSystemTrayIcon;

namespace qrd {

class QtTrayIcon;

class QtTrayPort final : public QObject, public TrayPort, public NotifierPort {
    Q_OBJECT
public:
    explicit QtTrayPort(QObject* parent = nullptr);
    ~QtTrayPort() override;

    QFuture<std::shared_ptr<TrayIcon>> createIcon() override;
    QFuture<void> setUp() override;
    void show(const QString& title, const QString& body, std::function<void()> onClick) override;

private:
    std::weak_ptr<QtTrayIcon> current_;
    std::function<void()> onMessageClick_;
};

}  // namespace qrd
