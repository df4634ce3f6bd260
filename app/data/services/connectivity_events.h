#pragma once
// The machine's connectivity events (a network coming or going), so the
// backend's reachability is probed at once instead of at its next interval.
#include <QObject>

namespace qrd {

class ConnectivityEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // The machine's connectivity may have changed.
    void changed();
};

// The events of QNetworkInformation's default backend (NetworkManager or
// GLib on Linux). Where none loads there are no events, and that is logged
// once per run; the probes' own interval still finds every change.
class SystemConnectivityEvents final : public ConnectivityEvents {
    Q_OBJECT
public:
    explicit SystemConnectivityEvents(QObject* parent = nullptr);
    bool available() const { return available_; }
    // Whether this run has tried to load the backend already (the first
    // construction tries, and says so when none loads; later ones do not).
    static bool backendTried();

private:
    bool available_ = false;
};

}  // namespace qrd
