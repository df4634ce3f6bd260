/*
 * Keeps the program reachable through a tray icon when its window is closed, and carries out the
 * quit. init() takes over the window's close request, starts the icon's bring-up and then the
 * notification set-up, each with a time-out on the scheduler. A close request becomes hiding,
 * minimising or quitting, depending on the icon and on whether the service stands aside. A quit
 * chosen in the menu first walks the quit guards; quit() then saves the placement, takes the icon
 * down and destroys the window. render() redraws the menu and tooltip from the bound sources.
 */
#include "app/platform/tray_service.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFutureWatcher>
#include <cstdlib>
#include <stdexcept>

#include "app/platform/desktop/window_bounds_service.h"
#include "app/core/state_error.h"

namespace qrd {

namespace {

void logLine(const QString& line) { qDebug().noquote() << line; }

QString text(const std::exception& e) { return QString::fromUtf8(e.what()); }

// Runs `fn` with the finished future on the context's thread.
template <class T, class F>
void whenFinished(QObject* context, QFuture<T> future, F fn) {
    // As a child of the context the watcher goes with it, and `fn` does not run after that.
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, fn]() mutable {
        // Deleted later, because the watcher is the sender of the signal being handled.
        watcher->deleteLater();
        fn(watcher->future());
    });
    // Set after the connection is made, so that a future that has already finished is still
    // reported.
    watcher->setFuture(future);
}

}  // namespace

// An empty `hardExit` falls back to ending the process with exit code 0; quit() calls it when the
// window cannot be destroyed.
TrayService::TrayService(WindowPort& window, TrayPort& tray, NotifierPort& notifier, WindowBoundsService* bounds,
                         Scheduler& scheduler, std::function<void()> hardExit, QObject* parent)
    : QObject(parent),
      window_(window),
      tray_(tray),
      notifier_(notifier),
      bounds_(bounds),
      scheduler_(scheduler),
      hardExit_(hardExit ? std::move(hardExit) : [] { std::exit(0); }) {}

TrayService::~TrayService() { close(); }

void TrayService::init() {
    closeListener_ = connect(&window_, &WindowPort::closeRequested, this, &TrayService::onWindowClose);
    try {
        window_.setPreventClose(true);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("prevent close: ") + text(e));
    }
    bringUp(trayTimeoutMs, QStringLiteral("tray setup timed out after 8s"), QStringLiteral("tray unavailable: "));

    // Shared by the time-out and the completion handler, which both run after init() has returned.
    auto timedOut = std::make_shared<bool>(false);
    auto wait = newWait();
    wait->start(notifierTimeoutMs, [timedOut] {
        *timedOut = true;
        logLine(QStringLiteral("notifications timed out; tray continues without them"));
    });
    QFuture<void> setUp;
    try {
        setUp = notifier_.setUp();
    } catch (const std::exception& e) {
        // Stopped here so that a failure is not followed by a time-out line as well.
        wait->stop();
        logLine(QStringLiteral("notifications unavailable: ") + text(e));
        return;
    }
    whenFinished(this, setUp, [this, timedOut, wait](QFuture<void> f) {
        if (*timedOut) return;  // too late: the run goes on without notifications
        wait->stop();
        try {
            f.waitForFinished();  // rethrows the set-up's failure
            // A cancelled future need not throw from the wait above, so it is turned into a
            // failure here.
            if (f.isCanceled()) throw std::runtime_error("set-up cancelled");
            notifierReady_ = true;
        } catch (const std::exception& e) {
            logLine(QStringLiteral("notifications unavailable: ") + text(e));
        }
    });
}

void TrayService::bringUp(int timeoutMs, const QString& timeoutLine, const QString& failurePrefix) {
    auto wait = newWait();
    wait->start(timeoutMs, [timeoutLine] { logLine(timeoutLine); });
    QFuture<std::shared_ptr<TrayIcon>> created;
    try {
        created = tray_.createIcon();
    } catch (const std::exception& e) {
        wait->stop();
        logLine(failurePrefix + text(e));
        return;
    }
    // A bring-up that outlives its time-out is not cancelled: it may still
    // put the icon up later.
    whenFinished(this, created, [this, wait, failurePrefix](QFuture<std::shared_ptr<TrayIcon>> f) {
        wait->stop();
        try {
            f.waitForFinished();  // rethrows the bring-up's failure
            // result() needs a result to be there; a future without one is treated as a failure
            // first.
            if (f.isCanceled() || f.resultCount() == 0) throw std::runtime_error("tray set-up cancelled");
            finishBringUp(f.result());
        } catch (const std::exception& e) {
            logLine(failurePrefix + text(e));
        }
    });
}

std::shared_ptr<OneShotTimer> TrayService::newWait() {
    // A time-out lives as long as the bring-up that holds it; the list only
    // lets close() stop the ones still running.
    std::erase_if(waits_, [](const std::weak_ptr<OneShotTimer>& w) { return w.expired(); });
    auto wait = std::make_shared<OneShotTimer>(scheduler_);
    waits_.push_back(wait);
    return wait;
}

void TrayService::finishBringUp(const std::shared_ptr<TrayIcon>& icon) {
    // A null icon means the desktop has no tray. The throw ends in the log line of bringUp(), and
    // `icon_` stays as it was.
    if (!icon) throw StateError("no tray");
    // Tried before the current icon is replaced, so a missing image costs only the new icon.
    if (!icon->setImage(iconAsset)) {
        icon->dispose();
        throw StateError("tray icon asset missing");
    }
    // A stand-aside (or a quit) that came first wins.
    if (standingAside_ || quitting_) {
        icon->dispose();
        return;
    }
    // This also forgets the menu state, so render() below builds a full menu for the new icon.
    if (icon_) takeIconDown();
    icon_ = icon;
    icon_->setListener([this](TrayEvent e) { onTrayEvent(e); });
    render();
    // Shown last, when its listener, menu and tooltip have been set.
    icon_->setVisible(true);
}

int TrayService::pendingWrites() const { return sync_ ? sync_->pending() : 0; }

QString TrayService::statusText() const {
    // No source is passed on as "no status", which differs from a source with nothing pending.
    if (!sync_) return tray_texts::status(std::nullopt);
    return tray_texts::status(tray_texts::SyncStatus{sync_->state(), sync_->pending()});
}

void TrayService::bindServices(TraySyncSource* sync, TrayUpdateSource* updates) {
    // The first source stays bound and a later one is ignored, until the first is destroyed or
    // close() lets it go.
    if (sync && !sync_) {
        sync_ = sync;
        watchers_ << connect(sync_, &TraySyncSource::changed, this, [this] { render(); });
        // Clears the pointer before it can dangle; the status text falls back at the next
        // render().
        watchers_ << connect(sync_, &QObject::destroyed, this, [this] { sync_ = nullptr; });
    }
    if (updates && !updates_) {
        updates_ = updates;
        watchers_ << connect(updates_, &TrayUpdateSource::readyChanged, this, [this] { render(); });
        watchers_ << connect(updates_, &QObject::destroyed, this, [this] { updates_ = nullptr; });
    }
    render();
}

// The status must stay the first row, since render() relabels row 0 in place. It is disabled
// because it only informs.
QList<TrayMenuRow> TrayService::menuRows(bool updateReady) {
    QList<TrayMenuRow> rows{
        {TrayMenuRow::Kind::item, statusText(), false, {}},
        TrayMenuRow::separator(),
        {TrayMenuRow::Kind::item, QStringLiteral("Open QRD"), true, [this] { showWindow(); }},
        {TrayMenuRow::Kind::item, QStringLiteral("Logsheet"), true, [this] { open(TrayDestination::logsheet); }},
        {TrayMenuRow::Kind::item, QStringLiteral("Machine availability"), true,
         [this] { open(TrayDestination::machineHours); }},
        {TrayMenuRow::Kind::item, QStringLiteral("Downtime"), true, [this] { open(TrayDestination::downtime); }},
        TrayMenuRow::separator(),
    };
    if (updateReady) {
        rows << TrayMenuRow{TrayMenuRow::Kind::item, QStringLiteral("Install update and restart"), true, [this] {
                                // Looked up at the click: the source may have gone since the menu
                                // was built.
                                if (updates_) updates_->applyAndRestart();
                            }};
        rows << TrayMenuRow::separator();
    }
    rows << TrayMenuRow{TrayMenuRow::Kind::item, QStringLiteral("Quit QRD"), true, [this] { askQuit(); }};
    return rows;
}

void TrayService::render() {
    if (!icon_ || quitting_) return;
    const QString status = statusText();
    const bool ready = updates_ ? updates_->ready() : false;
    // The status text and the update flag are all that the menu and tooltip depend on, so an equal
    // key means nothing to redraw.
    const QString key = status + QLatin1Char('|') + (ready ? QStringLiteral("true") : QStringLiteral("false"));
    if (menuBuilt_ && lastKey_ == key) return;
    lastKey_ = key;
    try {
        // The rows change only when the update entry comes or goes. Otherwise a new text in the
        // first row is enough.
        if (menuBuilt_ && ready == menuReady_) {
            icon_->setRowLabel(0, status);
        } else {
            icon_->setMenu(menuRows(ready));
            menuReady_ = ready;
            menuBuilt_ = true;
        }
    } catch (const std::exception& e) {
        // Forgetting the key makes the next render() try again instead of taking the menu as up to
        // date.
        lastKey_.reset();
        logLine(QStringLiteral("tray menu: ") + text(e));
    }
    try {
        icon_->setToolTip(QStringLiteral("QRD\n") + status);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("tray tooltip: ") + text(e));
    }
}

void TrayService::onTrayEvent(TrayEvent e) {
    if (quitting_) return;
    // A right click is left to the context menu, which the tray icon opens itself.
    if (e == TrayEvent::click || e == TrayEvent::doubleClick) showWindow();
}

void TrayService::showWindow() {
    try {
        window_.show();
        window_.focus();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("tray show: ") + text(e));
    }
}

void TrayService::open(TrayDestination d) {
    // The window comes up before the signal goes out, so the destination opens in a window that
    // has been asked to show.
    showWindow();
    emit openRequested(d);
}

// The order of the checks decides. A quit under way overrides the rest; standing aside comes next,
// since it has taken the icon down. Hiding needs an icon to bring the window back with, so without
// one the window is minimised.
CloseAction TrayService::closeAction() const {
    if (quitting_) return CloseAction::none;
    if (standingAside_) return CloseAction::quit;
    if (trayReady()) return CloseAction::hide;
    return CloseAction::minimize;
}

void TrayService::onWindowClose() {
    if (quitting_) return;
    try {
        switch (closeAction()) {
            case CloseAction::none:
                break;
            case CloseAction::quit:
                quit();
                break;
            case CloseAction::hide:
                hideToTray();
                break;
            case CloseAction::minimize:
                window_.minimise();
                break;
        }
    } catch (const std::exception& e) {
        logLine(QStringLiteral("close: ") + text(e));
    }
}

void TrayService::hideToTray() {
    window_.hide();
    // The message appears once per run. A hide before notifications are ready does not use it up,
    // so a later hide can still show it.
    if (toldRunning_ || !notifierReady_) return;
    // Set before the attempt, so a message that fails is not tried again at the next hide.
    toldRunning_ = true;
    try {
        notifier_.show(QStringLiteral("QRD is still running"), stillRunningBody(pendingWrites()), {});
    } catch (const std::exception& e) {
        logLine(QStringLiteral("tray notification: ") + text(e));
    }
}

void TrayService::toast(const QString& title, const QString& body, std::function<void()> onClick) {
    if (!notifierReady_) return;
    try {
        // A click brings the window up first and then runs the caller's function, whose exceptions
        // are logged here and do not reach the notifier.
        notifier_.show(title, body, [this, onClick = std::move(onClick)] {
            showWindow();
            if (!onClick) return;
            try {
                onClick();
            } catch (const std::exception& e) {
                logLine(QStringLiteral("tray toast: ") + text(e));
            }
        });
    } catch (const std::exception& e) {
        logLine(QStringLiteral("tray toast: ") + text(e));
    }
}

void TrayService::askQuit() {
    if (quitting_) return;
    // A copy: guards that come or go during the walk do not disturb it.
    walkGuards(std::make_shared<QList<std::shared_ptr<QuitGuard>>>(quitGuards), 0);
}

// Asks one guard at a time and resumes from the answer. With pending counts 0, 3 and 0, the walk
// skips index 0, asks about 3 at index 1 and returns; a yes resumes at index 2, which is skipped,
// and quit() runs. A no, a failed question or a cancelled one ends the walk and the program stays
// open.
void TrayService::walkGuards(std::shared_ptr<QList<std::shared_ptr<QuitGuard>>> guards, int from) {
    for (int i = from; i < guards->size(); ++i) {
        const auto& guard = guards->at(i);
        QFuture<bool> answer;
        try {
            const int n = guard->pending ? guard->pending() : 0;
            if (n == 0) continue;
            // The window may be hidden in the tray, and the question needs it in view.
            showWindow();
            answer = guard->confirm(n);
        } catch (const std::exception& e) {
            // A guard that cannot say what it would lose holds the quit back.
            logLine(QStringLiteral("quit guard: ") + text(e));
            return;
        }
        whenFinished(this, answer, [this, guards, i](QFuture<bool> f) {
            bool agreed = false;
            try {
                f.waitForFinished();  // rethrows the question's failure
                // Only a result that is there and true counts as a yes.
                agreed = !f.isCanceled() && f.resultCount() > 0 && f.result();
            } catch (const std::exception& e) {
                logLine(QStringLiteral("quit guard: ") + text(e));
            }
            // Another path may have started the quit while the question was open.
            if (agreed && !quitting_) walkGuards(guards, i + 1);
        });
        return;
    }
    quit();
}

void TrayService::quit() {
    if (quitting_) return;
    // Set first: from here on close requests, tray clicks and render() are ignored, and an icon
    // that arrives late is disposed of. It is not reset, so quit() takes effect once.
    quitting_ = true;
    if (bounds_) {
        // The placement save is synchronous here, so its 2 s limit cannot be
        // exceeded by waiting.
        try {
            // Saved while the window still exists and before it is hidden, as the placement is
            // read from the window. A failure is logged and does not stop the quit.
            bounds_->saveNow();
        } catch (const std::exception& e) {
            logLine(QStringLiteral("window placement: ") + text(e));
        }
    }
    try {
        window_.hide();
    } catch (const std::exception&) {
    }
    takeIconDown();
    try {
        window_.setPreventClose(false);
    } catch (const std::exception&) {
    }
    try {
        window_.destroy();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("quit: ") + text(e));
        // The last resort: without it a window that cannot be destroyed would leave the program
        // running, hidden and without an icon.
        hardExit_();
    }
}

void TrayService::standAside() {
    if (standingAside_ || quitting_) return;
    // Set before the icon goes, so that a bring-up still running finds the flag in finishBringUp()
    // and disposes of its icon.
    standingAside_ = true;
    takeIconDown();
}

void TrayService::stepIn() {
    if (!standingAside_ || quitting_) return;
    // Cleared before the bring-up, which would otherwise throw its new icon away.
    standingAside_ = false;
    bringUp(trayTimeoutMs, QStringLiteral("tray after standing aside: timed out after 8s"),
            QStringLiteral("tray after standing aside: "));
}

void TrayService::takeIconDown() {
    // The member is emptied before the steps that can throw, so the service counts the icon as
    // gone even when taking it down fails. The menu state is reset with it, because the next icon
    // starts without a menu.
    std::shared_ptr<TrayIcon> icon = std::move(icon_);
    icon_.reset();
    menuBuilt_ = false;
    menuReady_ = false;
    lastKey_.reset();
    if (!icon) return;
    try {
        // Removed first, so no click reaches the service while the icon is going.
        icon->setListener({});
        icon->setVisible(false);
        icon->dispose();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("tray take down: ") + text(e));
    }
}

// Runs from the destructor too, so it must bear being called twice. The sources are disconnected
// and forgotten before the icon is taken down, and the remaining time-outs are stopped last.
void TrayService::close() {
    for (const auto& c : watchers_) disconnect(c);
    watchers_.clear();
    sync_ = nullptr;
    updates_ = nullptr;
    takeIconDown();
    disconnect(closeListener_);
    for (const auto& w : waits_) {
        // A completion handler can still hold the timer, so it is stopped here and not left to go
        // with the list.
        if (auto timer = w.lock()) timer->stop();
    }
}

}  // namespace qrd
