#pragma once
// What the tray reads of the sync service: its state and the number of
// writes waiting, and a change of either.
#include "app/data/services/sync_service.h"
#include "app/data/services/tray_service.h"

namespace qrd {

class SyncTraySource final : public TraySyncSource {
public:
    explicit SyncTraySource(SyncService& service, QObject* parent = nullptr) : TraySyncSource(parent), service_(service) {
        service_.state.watch(this, [this](SyncState) { emit changed(); }, QStringLiteral("tray menu"));
        service_.pending.watch(this, [this](int) { emit changed(); }, QStringLiteral("tray menu"));
    }
    sync::SyncState state() const override { return service_.state.get(); }
    int pending() const override { return service_.pending.get(); }

private:
    SyncService& service_;
};

}  // namespace qrd
