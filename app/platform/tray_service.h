#pragma once
// Keeps the program alive in the system tray: the icon with its status line
// and menu, the close button turned into hiding the window, the desktop
// notifications of the whole program, and the orderly quit.
#include <QFuture>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

#include "app/platform/desktop/one_shot_timer.h"
#include "app/platform/desktop/window_port.h"
#include "app/core/sync_state.h"
#include "app/core/tray_texts.h"
#include "app/data/services/quit_guards.h"
#include "app/platform/tray_port.h"

namespace qrd {

class WindowBoundsService;

// What the tray reads of the sync service.
class TraySyncSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual sync::SyncState state() const = 0;
    virtual int pending() const = 0;
signals:
    void changed();  // the state or the pending count
};

// What the tray reads of and asks from the update service.
class TrayUpdateSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool ready() const = 0;
    virtual void applyAndRestart() = 0;
signals:
    void readyChanged();
};


// The answer to the window's close button.
enum class CloseAction { none, hide, minimize, quit };

// The destinations that the tray menu opens.
enum class TrayDestination { logsheet, machineHours, downtime };

class TrayService : public QObject {
    Q_OBJECT
public:
    static constexpr int trayTimeoutMs = 8000;
    static constexpr int notifierTimeoutMs = 4000;
    static constexpr int placementSaveLimitMs = 2000;
    static inline const QString iconAsset = QStringLiteral("assets/icons/tray/app.ico");

    // `bounds` (may be null) stores the window placement on quit; `hardExit`
    // ends the program when the window cannot be destroyed.
    TrayService(WindowPort& window, TrayPort& tray, NotifierPort& notifier, WindowBoundsService* bounds = nullptr,
                Scheduler& scheduler = Scheduler::system(), std::function<void()> hardExit = {}, QObject* parent = nullptr);
    ~TrayService() override;

    // Page controllers add a guard while their page is open and remove the
    // same record when it closes.
    QList<std::shared_ptr<QuitGuard>> quitGuards;

    // Takes over the close button, brings up the icon (not waited for; at
    // most 8 s) and the notifier (at most 4 s).
    void init();
    // The icon follows the sync and update services from now on; each is
    // bound once, and either may be null (not there yet).
    void bindServices(TraySyncSource* sync, TrayUpdateSource* updates);
    // Another copy holds the single-instance lock: the icon goes and the
    // close button quits.
    void standAside();
    // The lock is ours again: the icon comes back.
    void stepIn();
    // Shows a desktop notification; clicking it shows the window and runs
    // `onClick`. Dropped when the notifier is not up.
    void toast(const QString& title, const QString& body, std::function<void()> onClick = {});
    // "Quit QRD": asks every quit guard in turn, then quits.
    void askQuit();
    // Ends the program without asking.
    void quit();
    // The window's close button.
    void onWindowClose();
    // The end of the service.
    void close();

    CloseAction closeAction() const;
    QString statusText() const;
    bool trayReady() const { return icon_ && menuBuilt_; }
    bool notifierReady() const { return notifierReady_; }
    bool quitting() const { return quitting_; }
    bool standingAside() const { return standingAside_; }
    // The bring-up time-outs still held (by a bring-up not yet answered).
    int heldWaits() const {
        return int(std::count_if(waits_.begin(), waits_.end(), [](const auto& w) { return !w.expired(); }));
    }

    static QString stillRunningBody(int pending) { return tray_texts::stillRunningBody(pending); }

signals:
    // A menu row asked for a page; the shell opens it when the user may see it.
    void openRequested(TrayDestination destination);

private:
    void bringUp(int timeoutMs, const QString& timeoutLine, const QString& failurePrefix);
    std::shared_ptr<OneShotTimer> newWait();
    void finishBringUp(const std::shared_ptr<TrayIcon>& icon);
    void render();
    QList<TrayMenuRow> menuRows(bool updateReady);
    void onTrayEvent(TrayEvent e);
    void showWindow();
    void open(TrayDestination d);
    void hideToTray();
    void walkGuards(std::shared_ptr<QList<std::shared_ptr<QuitGuard>>> guards, int from);
    void takeIconDown();
    int pendingWrites() const;

    WindowPort& window_;
    TrayPort& tray_;
    NotifierPort& notifier_;
    WindowBoundsService* bounds_;
    Scheduler& scheduler_;
    std::function<void()> hardExit_;

    bool notifierReady_ = false;
    bool toldRunning_ = false;
    bool quitting_ = false;
    bool standingAside_ = false;
    std::shared_ptr<TrayIcon> icon_;
    bool menuBuilt_ = false;
    bool menuReady_ = false;
    std::optional<QString> lastKey_;
    TraySyncSource* sync_ = nullptr;
    TrayUpdateSource* updates_ = nullptr;
    QList<QMetaObject::Connection> watchers_;
    QMetaObject::Connection closeListener_;
    std::vector<std::weak_ptr<OneShotTimer>> waits_;
};

}  // namespace qrd
