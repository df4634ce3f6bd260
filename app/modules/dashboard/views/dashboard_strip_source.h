#pragma once
// The two values the filter strip reads, kept current from the dashboard's
// scope controller: the filter state whenever the filter, the hour, the
// sites, the store revision, the pending reference rows or the interval
// change, and the refresh status whenever the last read, the running flag or
// the time since the server went away change. An observable value tells its
// watchers only of a real change, so the strip moves only when what it
// shows does.
//
//   DashboardStripSource source(controller);
//   auto* bar = source.makeBar(parent);   // apply, refresh now and the interval wired
#include <QObject>
#include <QWidget>

#include "app/core/reactive/observable.h"
#include "app/modules/dashboard/views/dashboard_filter_state.h"

namespace qrd {

class DashboardFilterBar;
class DashboardScopeController;

class DashboardStripSource : public QObject {
    Q_OBJECT
public:
    explicit DashboardStripSource(DashboardScopeController& controller, QObject* parent = nullptr);

    Observable<DashboardFilterState> state;
    Observable<RefreshStatus> status;

    static DashboardFilterState stateOf(const DashboardScopeController& controller);
    static RefreshStatus statusOf(const DashboardScopeController& controller);

    // A bar over the two values, the controller's apply and refresh, the
    // interval in force and, off the tally clerk's board, its setter.
    DashboardFilterBar* makeBar(QWidget* parent = nullptr);
    DashboardScopeController& controller() const { return controller_; }

private:
    void republishState();
    void republishStatus();

    DashboardScopeController& controller_;
};

// The strip element a dashboard page keeps for its life: the bar over the
// source's two values, built anew only when the refresh interval changes or
// the board switches to or from the tally clerk's (whose bar has no interval
// action); every other change goes into the bar in place.
class DashboardStripElement : public QWidget {
    Q_OBJECT
public:
    explicit DashboardStripElement(DashboardScopeController& controller, QWidget* parent = nullptr);

    DashboardFilterBar* bar() const { return bar_; }
    DashboardStripSource& source() { return source_; }
    // How often the bar was built (tests, bench).
    int builds() const { return builds_; }
    QSize sizeHint() const override;

private:
    void buildIfChanged();

    DashboardStripSource source_;
    DashboardFilterBar* bar_ = nullptr;
    int interval_ = -1;
    bool clerk_ = false;
    int builds_ = 0;
};

}  // namespace qrd
