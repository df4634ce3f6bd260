#pragma once
// What the profile page reads and writes beyond the session, as small
// interfaces: the local mirror with its three refreshes and the save of the
// user's own details, and the user's devices. The program's own versions
// work over the repository and the device service; tests pass fakes.
#include <QFuture>
#include <QList>
#include <optional>

#include "app/records/app_user.h"
#include "app/records/device.h"
#include "app/records/org.h"
#include "app/records/site.h"
#include "app/records/user_site.h"

namespace qrd {

class DeviceService;

struct ProfileMirror {
    QList<Site> sites;
    std::optional<Org> org;  // the mirror's first organisation
    QList<UserSite> postings;
};

class ProfileStore {
public:
    virtual ~ProfileStore() = default;
    // Whether there is a local mirror at all.
    virtual bool configured() const = 0;
    virtual ProfileMirror local() = 0;
    // Sites, organisations and postings from the server into the mirror,
    // the three side by side; done when all three are.
    virtual QFuture<void> refresh() = 0;
    // Sends the user's full name, employee number and phone, and nothing
    // else of the row, as an update of their own row through the request
    // queue (kept there while offline: that counts as done); the mirror's
    // copy takes the three values at once. A refusal fails the future with
    // the server's words.
    virtual QFuture<void> saveDetails(const AppUser& updated) = 0;
};

class ProfileDevices {
public:
    virtual ~ProfileDevices() = default;
    virtual QFuture<QList<Device>> myDevices(bool fromServer) = 0;
    virtual bool isThisDevice(const Device& device) const = 0;
    // Straight to the server; never stored for later.
    virtual QFuture<void> revoke(const QString& deviceRowId) = 0;
};

// Over the configured repository.
class RepositoryProfileStore final : public ProfileStore {
public:
    bool configured() const override;
    ProfileMirror local() override;
    QFuture<void> refresh() override;
    QFuture<void> saveDetails(const AppUser& updated) override;
};

// Over the device service.
class ServiceProfileDevices final : public ProfileDevices {
public:
    explicit ServiceProfileDevices(DeviceService& service) : service_(service) {}
    QFuture<QList<Device>> myDevices(bool fromServer) override;
    bool isThisDevice(const Device& device) const override;
    QFuture<void> revoke(const QString& deviceRowId) override;

private:
    DeviceService& service_;
};

}  // namespace qrd
