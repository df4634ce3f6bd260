#pragma once
// The repository as the sync service sees it, set by hand: the queue's
// running flag and waiting writes, and sweeps that answer at once.
#include <QDateTime>
#include <QList>
#include <optional>

#include "app/data/services/sync_service.h"

namespace qrd::test {

class FakeSyncStore final : public SyncStore {
public:
    bool configured() const override { return true; }
    void startQueue() override { running = true; }
    void stopQueue() override { running = false; }
    int pendingCount() override { return pending; }
    std::optional<QDateTime> oldestPendingAt() override { return oldest; }
    void refreshReference(Done done) override {
        ++sweeps;
        done(sweepError);
    }
    QList<Device> localDevices() override { return devices; }
    QString localOrgIdOf(const QString&) override { return localOrg; }
    QList<RealtimeTable> realtimeTables() override { return tables; }

    bool running = true;
    int pending = 0, sweeps = 0;
    QString sweepError;  // empty: a sweep succeeds
    std::optional<QDateTime> oldest;
    QList<Device> devices;
    QString localOrg;             // the mirror's organisation of the user
    QList<RealtimeTable> tables;  // what realtime is started with
};

}  // namespace qrd::test
