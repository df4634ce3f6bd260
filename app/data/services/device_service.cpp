/*
 * Gives this computer a lasting id and a description, and makes the device calls to the backend.
 * init() must run first, because the id and the description throw until it has. registerDevice()
 * and revoke() both go through call(), which builds the request and passes the answer back to a
 * shared promise that settles the caller's future. Listing devices takes another path, through the
 * repository or a refresh from the server.
 */
#include "app/data/services/device_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QSaveFile>
#include <QSysInfo>

#include "app/core/device_seed.h"
#include "app/core/preferences.h"
#include "app/core/reactive/guard.h"
#include "app/core/state_error.h"
#include "app/core/uuid.h"
#include "app/data/app_repository.h"
#include "app/data/remote_authoritative.h"

namespace qrd {

namespace {

// A file that cannot be opened reads as empty, the same as one with a blank first line, so callers
// test only for empty.
QString firstLine(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readLine()).trimmed();
}

// A missing key, a JSON null and a value that is not a string all give none; an empty string is
// kept as a value.
std::optional<QString> optText(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

// Text that does not parse counts as no time, so one bad timestamp does not lose the whole row.
std::optional<Instant> optInstant(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString()) return std::nullopt;
    try {
        return Instant::parseIso(v.toString());
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

DevicePlatform SystemDeviceInfo::platform() const {
#if defined(Q_OS_WIN)
    return DevicePlatform::windows;
#elif defined(Q_OS_MACOS)
    return DevicePlatform::macos;
#elif defined(Q_OS_LINUX)
    return DevicePlatform::linux;
#else
    return DevicePlatform::unknown;
#endif
}

QString SystemDeviceInfo::machineId() const {
#if defined(Q_OS_LINUX)
    QString id = firstLine(QStringLiteral("/etc/machine-id"));
    if (id.isEmpty()) id = firstLine(QStringLiteral("/var/lib/dbus/machine-id"));
    return id;
#else
    return QString::fromUtf8(QSysInfo::machineUniqueId());
#endif
}

QString SystemDeviceInfo::hostName() const { return QSysInfo::machineHostName(); }
QString SystemDeviceInfo::productName() const { return QSysInfo::prettyProductName(); }
QString SystemDeviceInfo::productVersion() const { return QSysInfo::productVersion(); }

std::optional<QString> SystemDeviceInfo::manufacturer() const {
    const QString vendor = firstLine(QStringLiteral("/sys/class/dmi/id/sys_vendor"));
    return vendor.isEmpty() ? std::nullopt : std::optional<QString>(vendor);
}

QString SystemDeviceInfo::packageName() const { return QStringLiteral("qrd"); }

QString SystemDeviceInfo::version() const {
    const QString v = QCoreApplication::applicationVersion();
    // Without an application version, describe() sends "0.0.0+0" as the program's version.
    return v.isEmpty() ? QStringLiteral("0.0.0") : v;
}

QString SystemDeviceInfo::buildNumber() const { return QStringLiteral("0"); }

DeviceService::DeviceService(DeviceSetup setup, QObject* parent) : QObject(parent), setup_(std::move(setup)) {
    while (setup_.backendUrl.endsWith(u'/')) setup_.backendUrl.chop(1);
    if (!setup_.info) {
        // `ownInfo_` owns the default and `setup_.info` only points at it. A DeviceInfo passed in
        // by the caller is not owned and must still be there when init() runs.
        ownInfo_ = std::make_unique<SystemDeviceInfo>();
        setup_.info = ownInfo_.get();
    }
}

DeviceService::~DeviceService() { *alive_ = false; }

void DeviceService::init() {
    // If this throws, `id_` stays empty and the accessors go on throwing, so a description is not
    // handed out without an id.
    id_ = loadOrCreateId();
    description_ = describe(*setup_.info);
}

const QString& DeviceService::deviceUuid() const {
    if (!id_) throw StateError("DeviceService.init() has not run");
    return *id_;
}

const DeviceDescription& DeviceService::description() const {
    if (!id_) throw StateError("DeviceService.init() has not run");
    return description_;
}

bool DeviceService::isThisDevice(const Device& device) const { return device.deviceUuid == deviceUuid(); }

// Tries the sources in order of how well they keep the identity: the id file, the older id in the
// preferences, a seed from the package name and machine id, and last a random UUID. Whatever is
// found is written to the file, so later starts stop at the first step.
QString DeviceService::loadOrCreateId() {
    const QString path = QDir(setup_.supportDirectory).filePath(QStringLiteral("device_id"));
    {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) {
            const QString held = QString::fromUtf8(f.readAll()).trimmed();
            // A file that is empty or holds only blanks counts as no id, and the search goes on.
            if (!held.isEmpty()) return held;
        }
    }
    std::optional<QString> id;
    if (setup_.preferences) {
        if (auto legacy = setup_.preferences->string(QLatin1String(kLegacyKey)); legacy && !legacy->isEmpty())
            id = *legacy;
    }
    if (!id) id = deviceSeed(setup_.info->packageName(), setup_.info->machineId());
    if (!id) id = uuid::uuidV4();
    // QSaveFile does not create directories, so on a first start the directory has to be made
    // before the file is opened.
    QDir().mkpath(setup_.supportDirectory);
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a write that
    // breaks off does not leave half an id under the real name.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(id->toUtf8()) < 0 || !f.commit())
        throw StateError(QStringLiteral("The device id cannot be written to %1: %2.").arg(path, f.errorString()));
    // Removed only after the commit. When the write fails, the throw above leaves the old id in
    // the preferences, and the next start can find it again.
    if (setup_.preferences) setup_.preferences->remove(QLatin1String(kLegacyKey));
    return *id;
}

DeviceDescription DeviceService::describe(const DeviceInfo& info) {
    DeviceDescription d;
    d.platform = info.platform();
    d.name = info.hostName();
    d.model = info.productName();
    d.manufacturer = info.manufacturer();
    d.osVersion = info.productName() + u' ' + info.productVersion();
    d.appVersion = info.version() + u'+' + info.buildNumber();
    return d;
}

// Missing text gives empty strings in the plain fields and none in the optional ones. A platform
// name that this build does not know becomes `unknown` instead of failing the row.
Device DeviceService::fromRow(const QJsonObject& o) {
    Device d;
    d.id = o.value("id").toString();
    d.userId = o.value("user_id").toString();
    d.deviceUuid = o.value("device_uuid").toString();
    d.platform = tryEnumByName<DevicePlatform>(o.value("platform").toString()).value_or(DevicePlatform::unknown);
    d.name = optText(o, "name");
    d.model = optText(o, "model");
    d.manufacturer = optText(o, "manufacturer");
    d.osVersion = optText(o, "os_version");
    d.appVersion = optText(o, "app_version");
    d.lastSeenAt = optInstant(o, "last_seen_at");
    d.revokedAt = optInstant(o, "revoked_at");
    return d;
}

void DeviceService::call(const QString& rpc, const QJsonObject& params, std::function<void(HttpResult)> then,
                         HttpClient* client) {
    // Without a client of its own the call uses `rest`; that also covers revoke() when `direct` is
    // not set. With neither, it throws to the caller before anything is sent.
    if (!client) client = setup_.rest;
    if (!client) throw StateError("DeviceService has no client for the backend.");
    HttpRequest req;
    req.method = "POST";
    req.url = QUrl(setup_.backendUrl + QStringLiteral("/rest/v1/rpc/") + rpc);
    req.setHeader("apikey", setup_.publicKey.toUtf8());
    if (setup_.session && !setup_.session->accessToken().isEmpty())
        req.setHeader("Authorization", "Bearer " + setup_.session->accessToken().toUtf8());
    req.setHeader("Content-Type", "application/json");
    req.body = QJsonDocument(params).toJson(QJsonDocument::Compact);
    // An answer that comes after the service is gone is dropped without calling `then`. The
    // promise held in `then` is never finished in that case, and destroying it cancels the future.
    std::weak_ptr<bool> alive = alive_;
    client->send(std::move(req), [alive, then = std::move(then)](HttpResult r) {
        if (alive.expired()) return;
        guard(QStringLiteral("device"), [&] { then(std::move(r)); });
    });
}

namespace {
// Takes the backend's "message" first, then the raw body, and last the bare status: an empty 502
// answer gives "HTTP 502". The result is therefore never empty.
QString errorMessage(const HttpResult& r) {
    const QJsonObject o = QJsonDocument::fromJson(r.response ? r.response->body : QByteArray()).object();
    QString m = o.value("message").toString();
    if (m.isEmpty() && r.response) m = QString::fromUtf8(r.response->body);
    return m.isEmpty() ? QStringLiteral("HTTP %1").arg(r.status()) : m;
}
}  // namespace

QFuture<std::optional<Device>> DeviceService::registerDevice() {
    auto p = std::make_shared<QPromise<std::optional<Device>>>();
    p->start();
    // Before init() this throws straight out of registerDevice() and not through the future, which
    // is why registrationHook() also has a catch block around the call.
    const DeviceDescription& d = description();
    const QJsonObject params{{"p_device_uuid", deviceUuid()},
                             {"p_platform", enumName(d.platform)},
                             {"p_name", d.name},
                             {"p_model", d.model},
                             {"p_manufacturer", d.manufacturer ? QJsonValue(*d.manufacturer) : QJsonValue()},
                             {"p_os_version", d.osVersion},
                             {"p_app_version", d.appVersion}};
    call(QStringLiteral("register_device"), params, [p](HttpResult r) {
        if (!r.answered()) {
            p->setException(std::make_exception_ptr(TransportError(r.failure, r.error)));
        } else if (r.status() >= 200 && r.status() < 300) {
            // The answer is read as a single row object. If it is anything else, object() is empty
            // and the Device has empty ids.
            p->addResult(std::optional<Device>(fromRow(QJsonDocument::fromJson(r.response->body).object())));
        } else {
            logLine(QStringLiteral("device registration failed"), errorMessage(r));
            p->addResult(std::optional<Device>());
        }
        p->finish();
    });
    return p->future();
}

// A refusal by the server still ends in done(nullptr), because registerDevice() gives an empty
// result for it; only a request without an answer or a throw reaches `done` as an exception. The
// function holds a bare `this`, so it must not be called after the service is gone.
std::function<void(SessionHooks::Done)> DeviceService::registrationHook() {
    return [this](SessionHooks::Done done) {
        try {
            registerDevice()
                .then(this, [done](const std::optional<Device>&) { done(nullptr); })
                .onFailed(this, [done] { done(std::current_exception()); });
        } catch (...) {
            done(std::current_exception());
        }
    };
}

// Unlike registerDevice(), an error answer fails the future here, as a BackendError with the
// server's code, message, status and details, so the caller can tell that the device was not
// signed out.
QFuture<void> DeviceService::revoke(const QString& deviceRowId) {
    auto p = std::make_shared<QPromise<void>>();
    p->start();
    call(QStringLiteral("revoke_device"), QJsonObject{{"p_device_id", deviceRowId}}, [p](HttpResult r) {
        if (!r.answered()) {
            p->setException(std::make_exception_ptr(TransportError(r.failure, r.error)));
        } else if (r.status() < 200 || r.status() >= 300) {
            const QJsonObject o = QJsonDocument::fromJson(r.response->body).object();
            p->setException(std::make_exception_ptr(
                BackendError(o.value("code").toString(), errorMessage(r), r.status(), o.value("details").toString())));
        }
        p->finish();
    }, setup_.direct);
    return p->future();
}

QFuture<QList<Device>> DeviceService::myDevices(bool fromServer) {
    if (!AppRepository::isConfigured()) return repository_detail::ready(QList<Device>{});
    QFuture<QList<Device>> read =
        fromServer ? RemoteAuthoritative().refresh<Device>([](const Device& d) { return d.id; })
                   : AppRepository::instance().get<Device>(ReadPolicy::awaitRemoteWhenNoneExist);
    // Both ways of reading end here, so the order does not depend on where the rows came from.
    return read.then([](const QList<Device>& devices) { return sortedBySeen(devices); });
}

}  // namespace qrd
