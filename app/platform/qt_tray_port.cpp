/*
 * Puts the tray icon and its balloon messages on QSystemTrayIcon. createIcon() gives the icon to
 * the caller and keeps only a weak reference, which show() uses later, so messages need the caller
 * to keep the icon alive and visible. The futures returned here are already finished.
 */
#include "app/platform/qt_tray_port.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPromise>
#include <QSystemTrayIcon>
#include <stdexcept>

#include "app/core/state_error.h"

namespace qrd {

class QtTrayIcon final : public TrayIcon {
public:
    QtTrayIcon() : icon_(new QSystemTrayIcon) {
        QObject::connect(icon_, &QSystemTrayIcon::activated, icon_, [this](QSystemTrayIcon::ActivationReason why) {
            if (!listener_) return;
            if (why == QSystemTrayIcon::Trigger) listener_(TrayEvent::click);
            if (why == QSystemTrayIcon::DoubleClick) listener_(TrayEvent::doubleClick);
            if (why == QSystemTrayIcon::Context) listener_(TrayEvent::rightClick);
        });
    }
    ~QtTrayIcon() override { dispose(); }

    bool setImage(const QString& asset) override {
        QIcon image(QStringLiteral(":/") + asset);
        // An icon made from a file name can be non-null with no image behind it, so its sizes are
        // checked too.
        if (image.isNull() || image.availableSizes().isEmpty()) return false;
        icon_->setIcon(image);
        return true;
    }
    void setMenu(const QList<TrayMenuRow>& rows) override {
        // The new menu is built completely before the old one is touched; a row that fails leaves
        // the old menu in use.
        auto* menu = new QMenu;
        for (const TrayMenuRow& row : rows) {
            if (row.kind == TrayMenuRow::Kind::separator) {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(row.label);
            if (!action) {
                delete menu;
                throw StateError(QStringLiteral("no menu row: ") + row.label);
            }
            action->setEnabled(row.enabled);
            // With the menu as context, the row's connection ends when the menu is deleted.
            if (row.onClick) QObject::connect(action, &QAction::triggered, menu, row.onClick);
        }
        icon_->setContextMenu(menu);  // the right click opens it
        // Deleted only after the icon has the new menu, so the icon is not left with a deleted
        // one.
        delete menu_;
        menu_ = menu;
    }
    void setRowLabel(int row, const QString& label) override {
        // Separators are actions too and count as rows in this index.
        if (!menu_ || row >= menu_->actions().size()) throw StateError("no menu");
        menu_->actions().at(row)->setText(label);
    }
    void setToolTip(const QString& text) override { icon_->setToolTip(text); }
    void setVisible(bool visible) override { icon_->setVisible(visible); }
    void setListener(std::function<void(TrayEvent)> listener) override { listener_ = std::move(listener); }
    void dispose() override {
        // A second call does nothing, which lets the destructor follow an explicit dispose().
        if (!icon_) return;
        icon_->hide();
        delete icon_;
        icon_ = nullptr;
        delete menu_;
        menu_ = nullptr;
    }
    QSystemTrayIcon* native() const { return icon_; }

private:
    QSystemTrayIcon* icon_;
    QMenu* menu_ = nullptr;
    std::function<void(TrayEvent)> listener_;
};

QtTrayPort::QtTrayPort(QObject* parent) : QObject(parent) {}

QtTrayPort::~QtTrayPort() = default;

QFuture<std::shared_ptr<TrayIcon>> QtTrayPort::createIcon() {
    QPromise<std::shared_ptr<TrayIcon>> promise;
    promise.start();
    std::shared_ptr<QtTrayIcon> icon;
    // Without a tray the future still succeeds, with a null pointer as its result.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        icon = std::make_shared<QtTrayIcon>();
        current_ = icon;
        // The callback is looked up at the time of the click, so it belongs to the message shown
        // last.
        connect(icon->native(), &QSystemTrayIcon::messageClicked, this, [this] {
            if (onMessageClick_) onMessageClick_();
        });
    }
    promise.addResult(std::shared_ptr<TrayIcon>(icon));
    promise.finish();
    return promise.future();
}

QFuture<void> QtTrayPort::setUp() {
    QPromise<void> promise;
    promise.start();
    if (!QSystemTrayIcon::supportsMessages()) {
        // The failure travels in the future and is rethrown to whoever waits on it; setUp() itself
        // does not throw it.
        promise.setException(std::make_exception_ptr(std::runtime_error("this desktop shows no tray messages")));
    }
    promise.finish();
    return promise.future();
}

void QtTrayPort::show(const QString& title, const QString& body, std::function<void()> onClick) {
    auto icon = current_.lock();
    // native() is null once the icon is disposed, even while someone still holds the object.
    if (!icon || !icon->native() || !icon->native()->isVisible()) {
        throw std::runtime_error("no tray icon to show it from");
    }
    // One callback is kept: a second message replaces the first one's, and an empty function
    // clears it.
    onMessageClick_ = std::move(onClick);
    icon->native()->showMessage(title, body, QSystemTrayIcon::Information);
}

}  // namespace qrd
