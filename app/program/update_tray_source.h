#pragma once
// What the tray reads of the update service: whether an update is ready,
// and the install behind its "Install update and restart" row.
#include "app/platform/tray_service.h"
#include "app/data/services/update_service.h"

namespace qrd {

class UpdateTraySource final : public TrayUpdateSource {
public:
    explicit UpdateTraySource(UpdateService& service, QObject* parent = nullptr) : TrayUpdateSource(parent), service_(service) {
        service_.ready.watch(this, [this](bool) { emit readyChanged(); }, QStringLiteral("tray menu"));
    }
    bool ready() const override { return service_.ready(); }
    void applyAndRestart() override { service_.applyAndRestart(); }

private:
    UpdateService& service_;
};

}  // namespace qrd
