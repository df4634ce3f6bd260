/*
 * Gives tests control over what the page's store and device list answer, and when. A call is
 * logged or counted first; a scripted failure is checked next, then a hold, and otherwise the
 * answer is ready at once. A held call adds a Held to a deque and returns its future, so the test
 * can inspect the page mid-call before finishing it. The two row builders at the end fill in just
 * the fields the tests name.
 */
#pragma once
// The profile page's seams as the tests script them: a mirror held in
// memory whose refresh and save answer at once or wait for the test, and a
// device list whose reads and sign-outs do the same.
#include <QPromise>
#include <deque>
#include <memory>

#include "app/core/offline_writes.h"
#include "app/core/reactive/futures.h"
#include "app/modules/profile/controllers/profile_ports.h"

namespace qrd::test {

// A future the test finishes later: release() or fail(error).
class Held {
public:
    // The promise is started here so that its future counts as running until the test finishes it.
    // QPromise cannot be copied, so the shared pointer lets copies of a Held finish the same
    // future.
    Held() : p_(std::make_shared<QPromise<void>>()) { p_->start(); }
    QFuture<void> future() const { return p_->future(); }
    void release() { p_->finish(); }
    void fail(std::exception_ptr e) {
        // Storing the exception does not finish the future; finish() must follow, or whoever waits
        // on it would wait on.
        p_->setException(e);
        p_->finish();
    }

private:
    std::shared_ptr<QPromise<void>> p_;
};

class FakeProfileStore final : public ProfileStore {
public:
    bool isConfigured = true;
    ProfileMirror mirror;          // what local() reads
    ProfileMirror afterRefresh;    // what the mirror holds once refresh() ran
    bool refreshFails = false;
    bool holdRefresh = false;
    std::deque<Held> refreshes;
    int refreshCount = 0;
    int localReads = 0;
    QList<AppUser> saved;
    std::optional<std::exception_ptr> saveFails;
    bool holdSave = false;
    std::deque<Held> saves;

    bool configured() const override { return isConfigured; }
    ProfileMirror local() override {
        ++localReads;
        return mirror;
    }
    QFuture<void> refresh() override {
        ++refreshCount;
        if (refreshFails)
            return failedFuture<void>(std::make_exception_ptr(std::runtime_error("the server did not answer")));
        // The mirror changes before the hold is looked at, so local() already gives the new rows
        // while a held refresh is pending. A failing refresh returns earlier and leaves the mirror
        // as it was.
        mirror = afterRefresh;
        if (holdRefresh) {
            refreshes.emplace_back();
            return refreshes.back().future();
        }
        return readyFuture();
    }
    QFuture<void> saveDetails(const AppUser& updated) override {
        // Logged before the failure check, so a failed save counts in saved too. The mirror is not
        // touched: a test that wants the new details in it must put them there.
        saved.append(updated);
        if (saveFails) return failedFuture<void>(*saveFails);
        if (holdSave) {
            saves.emplace_back();
            return saves.back().future();
        }
        return readyFuture();
    }
};

class FakeProfileDevices final : public ProfileDevices {
public:
    QList<Device> local;
    QList<Device> server;
    QString thisDeviceUuid = QStringLiteral("uuid-here");
    QList<bool> reads;  // fromServer of each read
    bool readFails = false;
    QStringList revoked;
    std::optional<std::exception_ptr> revokeFails;
    bool holdRevoke = false;
    std::deque<Held> revokes;

    QFuture<QList<Device>> myDevices(bool fromServer) override {
        reads.append(fromServer);
        if (readFails)
            return failedFuture<QList<Device>>(std::make_exception_ptr(std::runtime_error("devices unreadable")));
        return readyFuture(fromServer ? server : local);
    }
    bool isThisDevice(const Device& d) const override { return d.deviceUuid == thisDeviceUuid; }
    QFuture<void> revoke(const QString& id) override {
        revoked.append(id);
        if (revokeFails) return failedFuture<void>(*revokeFails);
        if (holdRevoke) {
            revokes.emplace_back();
            return revokes.back().future();
        }
        return readyFuture();
    }
};

inline Site siteRow(const QString& id, const QString& code) {
    Site s;
    s.id = id;
    s.code = code;
    return s;
}

inline Device deviceRow(const QString& id, const QString& uuid, std::optional<QString> name,
                        std::optional<QString> model = std::nullopt) {
    Device d;
    d.id = id;
    d.deviceUuid = uuid;
    d.name = std::move(name);
    d.model = std::move(model);
    return d;
}

}  // namespace qrd::test
