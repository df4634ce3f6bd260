/*
 * Remembers one holder key per site in a preferences store: both calls pick the store, build the
 * per-site key and turn a thrown std::exception into a log line, so a caller carries on as if
 * nothing were stored.
 */
#include "app/modules/diesel/diesel_holder_preference.h"

#include "app/core/preferences.h"
#include "app/core/reactive/guard.h"
#include "app/core/reactive/registry.h"

namespace qrd {

namespace {

// Null when no store is given and none is registered, so both callers test the result before using
// it.
Preferences* storeOr(Preferences* given) { return given ? given : Registry::instance().tryFind<Preferences>(); }

}  // namespace

QString DieselHolderPreference::keyFor(const QString& siteId) { return QStringLiteral("diesel.holder.") + siteId; }

std::optional<QString> DieselHolderPreference::read(const QString& siteId, Preferences* store) {
    try {
        Preferences* prefs = storeOr(store);
        if (!prefs) return std::nullopt;
        return prefs->string(keyFor(siteId));
    } catch (const std::exception& e) {
        logLine(QStringLiteral("diesel"), QStringLiteral("holder preference not read: ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

void DieselHolderPreference::write(const QString& siteId, const QString& holderKey, Preferences* store) {
    try {
        Preferences* prefs = storeOr(store);
        if (!prefs) return;
        prefs->setString(keyFor(siteId), holderKey);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("diesel"), QStringLiteral("holder preference not kept: ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace qrd
