#pragma once
// The system tray and desktop notifications as the tray service sees them.
// One real implementation (QtTrayPort, on QSystemTrayIcon); tests use fakes.
#include <QFuture>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace qrd {

struct TrayMenuRow {
    enum class Kind { item, separator };
    Kind kind = Kind::item;
    QString label;
    bool enabled = true;
    std::function<void()> onClick;  // called on a click of this row only

    static TrayMenuRow separator() { return {Kind::separator, {}, false, {}}; }
};

enum class TrayEvent { click, doubleClick, rightClick };

// One icon in the tray.
class TrayIcon {
public:
    virtual ~TrayIcon() = default;
    // Loads the image from a shipped asset; false when that gives no image.
    virtual bool setImage(const QString& asset) = 0;
    // Replaces the context menu. Throws when the tray gives no menu or row.
    virtual void setMenu(const QList<TrayMenuRow>& rows) = 0;
    virtual void setRowLabel(int row, const QString& label) = 0;
    virtual void setToolTip(const QString& text) = 0;
    virtual void setVisible(bool visible) = 0;
    // The listener of clicks on the icon; an empty function removes it.
    virtual void setListener(std::function<void(TrayEvent)> listener) = 0;
    virtual void dispose() = 0;
};

class TrayPort {
public:
    virtual ~TrayPort() = default;
    // A new icon, or a null pointer when this desktop has no tray. The
    // future may fail or never finish; the caller bounds the wait.
    virtual QFuture<std::shared_ptr<TrayIcon>> createIcon() = 0;
};

class NotifierPort {
public:
    virtual ~NotifierPort() = default;
    // The one-time set-up; may fail or never finish.
    virtual QFuture<void> setUp() = 0;
    // Shows one notification; `onClick` (may be empty) runs when it is
    // clicked. Throws when it cannot be shown.
    virtual void show(const QString& title, const QString& body, std::function<void()> onClick) = 0;
};

}  // namespace qrd
