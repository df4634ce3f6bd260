#pragma once
// This computer as the backend knows it: a stable device id (the file
// `device_id`), a description of the machine and the program, and the
// calls that register this device and list or revoke the user's devices.
#include <QFuture>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "app/data/http_client.h"
#include "app/records/device.h"
#include "app/data/services/auth_service.h"

namespace qrd {

class Preferences;

// What the machine and the package say about themselves.
class DeviceInfo {
public:
    virtual ~DeviceInfo() = default;
    virtual DevicePlatform platform() const = 0;
    virtual QString machineId() const = 0;     // empty when the machine has none
    virtual QString hostName() const = 0;
    virtual QString productName() const = 0;   // the operating system's name
    virtual QString productVersion() const = 0;
    virtual std::optional<QString> manufacturer() const = 0;
    virtual QString packageName() const = 0;
    virtual QString version() const = 0;
    virtual QString buildNumber() const = 0;
};

// The running system: on Linux /etc/machine-id, the host name, the
// distribution's name and version, and the board vendor when readable.
class SystemDeviceInfo final : public DeviceInfo {
public:
    DevicePlatform platform() const override;
    QString machineId() const override;
    QString hostName() const override;
    QString productName() const override;
    QString productVersion() const override;
    std::optional<QString> manufacturer() const override;
    QString packageName() const override;
    QString version() const override;
    QString buildNumber() const override;
};

struct DeviceDescription {
    DevicePlatform platform = DevicePlatform::unknown;
    QString name;
    QString model;
    std::optional<QString> manufacturer;
    QString osVersion;
    QString appVersion;
    bool operator==(const DeviceDescription&) const = default;
};

struct DeviceSetup {
    QString supportDirectory;  // where `device_id` lives
    QString backendUrl;
    QString publicKey;
    HttpClient* rest = nullptr;         // the request queue in the program
    const SessionSource* session = nullptr;
    Preferences* preferences = nullptr;  // for the older place of the id
    const DeviceInfo* info = nullptr;    // empty: the running system
    // Straight to the server, for what must happen now or never (signing a
    // device out); none: `rest`.
    HttpClient* direct = nullptr;
};

class DeviceService final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kLegacyKey = "qrd.device_uuid";

    explicit DeviceService(DeviceSetup setup, QObject* parent = nullptr);
    ~DeviceService() override;

    // Loads or makes the device id, then describes the machine.
    void init();
    // Throws StateError before init().
    const QString& deviceUuid() const;
    const DeviceDescription& description() const;
    bool isThisDevice(const Device& device) const;

    // Registers this device for the signed-in user. A refusal or an error
    // answer is logged and gives none; a request that never got an answer
    // fails the future.
    QFuture<std::optional<Device>> registerDevice();
    // The user's devices, most recently seen first; empty without a
    // configured repository.
    QFuture<QList<Device>> myDevices(bool fromServer = false);
    // Signs the device row with this id out, straight to the server and
    // never kept for later: offline it fails at once. Failures reach the caller.
    QFuture<void> revoke(const QString& deviceRowId);

    // The session set-up's registration step (SessionHooks::registerDevice).
    std::function<void(SessionHooks::Done)> registrationHook();

    static Device fromRow(const QJsonObject& row);
    static DeviceDescription describe(const DeviceInfo& info);

private:
    QString loadOrCreateId();
    void call(const QString& rpc, const QJsonObject& params, std::function<void(HttpResult)> then,
              HttpClient* client = nullptr);

    DeviceSetup setup_;
    std::unique_ptr<DeviceInfo> ownInfo_;
    std::optional<QString> id_;
    DeviceDescription description_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qrd
