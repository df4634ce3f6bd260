#pragma once
// The page of the route "/": the shell in its wide frame (tablet and
// desktop: title bar with the ruler or a header row, rail, content region,
// details panel) or its mobile frame (compact title bar, the ruler in a band,
// content, bottom navigation), switching with the width it is given.
//
//   auto* view = new ShellView(Registry::instance().find<ShellController>(),
//                              withUpdates({.window = &desktopWindow.port()}, updateService));
// (withUpdates in shell_update_slots.h fills the update gate, strip and badge.)
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/components/forms/field_parts.h"
#include "app/components/shell/time_ruler.h"
#include "app/components/shell/title_bar_controls.h"
#include "app/core/breakpoints.h"
#include "app/core/reactive/registry.h"
#include "app/core/reactive/workers.h"
#include "app/modules/shell/controllers/shell_controller.h"

namespace qrd {

class AccountSource;
class AppTitleBar;
class AppEndDrawer;
class ShellHeaderHost;
class WindowPort;

// What the shell frame takes from services that may not be registered.
struct ShellViewOptions {
    WindowPort* window = nullptr;
    AccountSource* account = nullptr;
    // Wraps the frame (the mandatory-update gate); none: the frame itself.
    std::function<QWidget*(QWidget* frame)> gate{};
    // The update strip under the title bar; none: no strip.
    std::function<QWidget*(bool compact)> updateStrip{};
    // The rail's badge: an update ready to install; none: no badge.
    std::function<bool()> updateWaiting{};
    // Tells when updateWaiting may have changed, so the rail follows it.
    const ObservableSignal* updateWaitingChanged = nullptr;
    const Observable<int>* unread = nullptr;  // none: 0
    std::function<void()> onAlerts{};
    std::function<void()> onSignOut{};
    // "Quit QRD" in the title bar's menus while no tray icon is up.
    QuitOffer quit{};
    RulerClock clock{};
    Scheduler* scheduler = nullptr;
    Registry* registry = nullptr;
};

class ShellFrame;

class ShellView : public QWidget {
    Q_OBJECT
public:
    explicit ShellView(ShellController& shell, ShellViewOptions options = {}, QWidget* parent = nullptr);
    ~ShellView() override;

    FormFactor formFactor() const { return factor_; }
    bool mobile() const { return factor_ == FormFactor::mobile; }
    ShellFrame* frame() const { return frame_; }
    // The rail's badge: an update ready to install.
    bool updateWaiting() const { return options_.updateWaiting && options_.updateWaiting(); }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void build();
    ShellController& shell_;
    ShellViewOptions options_;
    FormFactor factor_ = FormFactor::desktop;
    bool built_ = false;
    QWidget* gate_ = nullptr;
    ShellFrame* frame_ = nullptr;
    std::unique_ptr<BindingScope> scope_;
};

// One frame (wide or mobile). Each part follows its own observables.
class ShellFrame : public QWidget {
    Q_OBJECT
public:
    ShellFrame(ShellController& shell, const ShellViewOptions& options, bool compact, BindingScope& scope,
               QWidget* parent = nullptr);
    ~ShellFrame() override;

    AppTitleBar* titleBar() const { return titleBar_; }
    RulerBar* rulerBar() const { return ruler_; }
    QWidget* rail() const { return rail_; }
    AppEndDrawer* endDrawer() const { return drawer_; }
    QWidget* page() const { return page_; }
    QWidget* bottomBar() const { return bottomBar_; }
    QWidget* hostedRow() const { return hostedRow_; }
    void openNavDrawer();
    // The mobile frame's details panel as a drawer from the right edge,
    // opened by a swipe in from that edge while a destination shows; its
    // close (or a press beside it) closes it. None on the wide frame.
    void openEndDrawer();
    QWidget* openedEndDrawer() const;
    // How far from the right edge a swipe may start, and how far it must go.
    static constexpr int kEdgeSwipeZone = 20;
    static constexpr int kEdgeSwipeDistance = 32;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateTitle();
    void updateBottom();
    void updateRail();
    void updateDrawer();
    void updateContent();
    void updateBottomBar();
    std::optional<RulerMarks> marks() const;
    void changeSite(const MineSite& site);
    QWidget* buildHostedRow(const HostedHeader& header, QWidget* pageRow);

    ShellController& shell_;
    ShellViewOptions options_;
    bool compact_;
    BindingScope& scope_;
    Workers workers_;
    AppTitleBar* titleBar_ = nullptr;
    RulerBar* ruler_ = nullptr;
    QWidget* rulerBand_ = nullptr;
    QWidget* railHost_ = nullptr;
    QWidget* rail_ = nullptr;
    AppEndDrawer* drawer_ = nullptr;
    ShellHeaderHost* host_ = nullptr;
    QPointer<QWidget> page_;
    QString pageKey_;
    QWidget* bottomBarHost_ = nullptr;
    QWidget* bottomBar_ = nullptr;
    QPointer<QWidget> hostedRow_;
    QPointer<QWidget> placedPageRow_;
    QPointer<OverlayLayer> endDrawerLayer_;
    std::optional<QPoint> swipeFrom_;  // a press in the right edge zone, in frame coordinates
};

}  // namespace qrd
