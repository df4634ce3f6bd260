#pragma once
// Restores the window where the user left it and stores its placement,
// debounced, one record per environment ("window_placement.<env>"). The
// position is kept in physical pixels and the size in logical pixels.
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "app/platform/desktop/one_shot_timer.h"
#include "app/platform/desktop/window_port.h"
#include "app/core/preferences.h"
#include "app/core/window_placement.h"

namespace qrd {

class WindowBoundsService : public QObject {
    Q_OBJECT
public:
    static constexpr int debounceMs = 400;
    // A restored size that the system changes on first show by more than
    // this many physical pixels is set again.
    static constexpr int showTolerance = 2;

    // startHidden: nullopt reads QRD_START_HIDDEN ("1" starts hidden) once, here.
    WindowBoundsService(WindowPort& window, ScreenPort& screens, Preferences& prefs, QString env,
                        std::optional<bool> startHidden = std::nullopt, Scheduler& scheduler = Scheduler::system(),
                        QObject* parent = nullptr);
    ~WindowBoundsService() override;

    // Places the window from the stored record, fitted to today's displays.
    // Starts watching. Failures other than a missing platform function throw.
    void restore();
    // Follows window events from now on; only the first call counts.
    void watch();
    // Stores the placement at once, cancelling a pending debounce.
    void saveNow();
    // Stops the debounce and the watching.
    void close();

    bool startHidden() const { return startHidden_; }
    bool maximised() const { return maximised_; }
    const std::optional<WindowPlacement>& lastNormal() const { return lastNormal_; }
    QString key() const { return window_placement::preferenceKey(env_); }

private:
    void capture();
    void captureFromEvent();
    void guarded(const std::function<void()>& step);
    void restartDebounce();
    void apply(const QRect& physical);
    void verify();

    WindowPort& window_;
    ScreenPort& screens_;
    Preferences& prefs_;
    QString env_;
    bool startHidden_;
    bool maximised_ = false;
    bool maximiseWhenShown_ = false;
    std::optional<WindowPlacement> lastNormal_;
    std::optional<QRect> pendingTarget_;
    OneShotTimer debounce_;
    std::optional<QString> lastWritten_;
    bool watching_ = false;
    QList<QMetaObject::Connection> connections_;
};

}  // namespace qrd
