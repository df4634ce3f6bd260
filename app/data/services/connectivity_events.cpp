/*
 * Merges Qt's reachability and transport-medium signals into one changed() signal. The first
 * object constructed triggers the backend load, and later ones share its result through tried()
 * and Qt's single instance.
 */
#include "app/data/services/connectivity_events.h"

#include <QNetworkInformation>

#include "app/core/reactive/guard.h"

namespace qrd {

namespace {

bool& tried() {
    static bool once = false;
    return once;
}

// Loads the default backend on the first call only.
QNetworkInformation* systemInformation() {
    if (!tried()) {
        // Set before loading, so a failed load is neither repeated nor logged again.
        tried() = true;
        if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend()) {
            logLine(QStringLiteral("connectivity events"),
                    QStringLiteral("no network information backend loaded; reachability follows its probes only"));
        }
    }
    return QNetworkInformation::instance();
}

}  // namespace

bool SystemConnectivityEvents::backendTried() { return tried(); }

SystemConnectivityEvents::SystemConnectivityEvents(QObject* parent) : ConnectivityEvents(parent) {
    QNetworkInformation* info = systemInformation();
    // Without a backend the object stays valid, but nothing is connected and available_ is not
    // set.
    if (!info) return;
    available_ = true;
    connect(info, &QNetworkInformation::reachabilityChanged, this, [this] { emit changed(); });
    connect(info, &QNetworkInformation::transportMediumChanged, this, [this] { emit changed(); });
}

}  // namespace qrd
