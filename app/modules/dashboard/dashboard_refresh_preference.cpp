/*
 * Holds one refresh interval in an observable that starts from the environment and is then
 * overlaid by the stored text, if that is usable. The registry lookup makes and starts the
 * instance on first use, `ready` runs the load once, and `set` writes through to the store. Load
 * and `set` share `setByUser_`, which decides whether a stored value may still be applied.
 */
#include "app/modules/dashboard/dashboard_refresh_preference.h"

#include <algorithm>
#include <memory>

#include "app/core/env.h"
#include "app/core/preferences.h"
#include "app/core/reactive/futures.h"
#include "app/core/reactive/guard.h"
#include "app/core/reactive/registry.h"

namespace qrd {

DashboardRefreshPreference::DashboardRefreshPreference(Preferences* store)
    : seconds(Env::current().refreshSeconds), store_(store) {}

DashboardRefreshPreference& DashboardRefreshPreference::find(Registry& registry) {
    if (auto* found = registry.tryFind<DashboardRefreshPreference>()) return *found;
    auto& made = registry.put(std::make_unique<DashboardRefreshPreference>(registry.tryFind<Preferences>()),
                              Lifetime::permanent);
    // Started only after it is registered, so a lookup made during the load would find this
    // instance.
    made.onInit();
    return made;
}

DashboardRefreshPreference& DashboardRefreshPreference::find() { return find(Registry::instance()); }

void DashboardRefreshPreference::onInit() { ready(); }

QFuture<void> DashboardRefreshPreference::ready() {
    if (!loadStarted_) {
        loadStarted_ = true;
        // The store answers at once, so the load is over when it returns.
        load();
        loaded_ = readyFuture();
    }
    return loaded_;
}

void DashboardRefreshPreference::load() {
    try {
        if (!store_) return;
        const std::optional<QString> text = store_->string(key);
        if (!text || setByUser_) return;
        bool whole = false;
        const int stored = text->trimmed().toInt(&whole);
        // " 30 " is read as 30, while "30s" and "-5" leave the current seconds in place.
        if (whole && stored >= 0) seconds.set(stored);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("dashboard refresh preference"), QString::fromUtf8(e.what()));
    }
}

void DashboardRefreshPreference::set(int value) {
    setByUser_ = true;
    seconds.set(std::max(value, 0));
    try {
        // Reads the clamped value back, so `set(-5)` stores "0".
        if (store_) store_->setString(key, QString::number(seconds.get()));
    } catch (...) {
        // Not remembered; the interval still holds for this run.
    }
}

QString DashboardRefreshPreference::labelOf(int seconds) {
    return seconds > 0 ? QString::number(seconds) + QStringLiteral(" s") : QStringLiteral("Off");
}

}  // namespace qrd
