#pragma once
// How often the dashboard refreshes itself, in whole seconds (0: only on
// demand), remembered on this computer under "dash.refreshSeconds". One
// instance lives for the run in the registry; the dashboard's scope
// controller watches its `seconds`.
//
// `seconds` starts at the build environment's refresh period. The stored
// value is read once, on start; a value the user sets before that read ends
// is kept. Failures of the store never reach the user: a failed read is
// logged and leaves the value, a failed write is ignored.
#include <QFuture>
#include <QString>

#include "app/core/reactive/observable.h"

namespace qrd {

class Preferences;
class Registry;

class DashboardRefreshPreference {
public:
    static inline const QString key = QStringLiteral("dash.refreshSeconds");

    // Reads and writes `store` (none: nothing is read or kept). Reading
    // `Env::current()` before an environment is selected is a state error.
    explicit DashboardRefreshPreference(Preferences* store);
    DashboardRefreshPreference(const DashboardRefreshPreference&) = delete;
    DashboardRefreshPreference& operator=(const DashboardRefreshPreference&) = delete;

    // The registered instance; a new one over the registry's preferences is
    // put permanently and started when there is none.
    static DashboardRefreshPreference& find(Registry& registry);
    static DashboardRefreshPreference& find();

    Observable<int> seconds;

    // Starts the load of the stored value.
    void onInit();
    // The load, started on the first call and shared by every later one.
    QFuture<void> ready();
    // Shows the value at once, negatives as 0, and stores it.
    void set(int value);

    // "<n> s" above 0, else "Off".
    static QString labelOf(int seconds);

private:
    void load();

    Preferences* store_;
    bool setByUser_ = false;
    bool loadStarted_ = false;
    QFuture<void> loaded_;
};

}  // namespace qrd
