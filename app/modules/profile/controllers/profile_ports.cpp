#include "app/modules/profile/controllers/profile_ports.h"

#include <QJsonObject>
#include <QFuture>

#include "app/core/reactive/futures.h"
#include "app/data/app_repository.h"
#include "app/data/remote_authoritative.h"
#include "app/data/services/device_service.h"
#include "app/data/table_client.h"

namespace qrd {

namespace {

const QString kUsers = QStringLiteral("users");

QJsonValue jsonOf(const std::optional<QString>& v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); }

template <class R>
QFuture<void> refreshed() {
    return RemoteAuthoritative().refresh<R>([](const R& r) { return r.id; }).then([](const QList<R>&) {});
}

}  // namespace

bool RepositoryProfileStore::configured() const { return AppRepository::isConfigured(); }

ProfileMirror RepositoryProfileStore::local() {
    AppRepository& repo = AppRepository::instance();
    ProfileMirror m;
    m.sites = repo.getLocal<Site>();
    const QList<Org> orgs = repo.getLocal<Org>();
    if (!orgs.isEmpty()) m.org = orgs.first();
    m.postings = repo.getLocal<UserSite>();
    return m;
}

QFuture<void> RepositoryProfileStore::refresh() {
    QList<QFuture<void>> all{refreshed<Site>(), refreshed<Org>(), refreshed<UserSite>()};
    return QtFuture::whenAll(all.begin(), all.end()).then([](const QList<QFuture<void>>& done) {
        for (const QFuture<void>& f : done) finishOf(f);  // the first failure, once all three ended
    });
}

QFuture<void> RepositoryProfileStore::saveDetails(const AppUser& updated) {
    AppRepository& repo = AppRepository::instance();  // unconfigured: the state error
    // The mirror first: once the queue holds a write of the row, a store
    // of it is left alone until the write is answered.
    RemoteAuthoritative(repo).mirror(QList<AppUser>{updated});
    const QJsonObject values{{QStringLiteral("full_name"), jsonOf(updated.fullName)},
                             {QStringLiteral("employee_no"), jsonOf(updated.employeeNo)},
                             {QStringLiteral("phone"), jsonOf(updated.phone)}};
    const QString id = updated.id;
    return repo.tables()
        .update(kUsers, values, {TableFilter::equals(QStringLiteral("id"), id)})
        .then([id](const WriteOutcome& outcome) {
            if (!outcome.wasRefused()) return;  // taken, or kept in the queue
            // The mirror shows the row as the server holds it again.
            if (AppRepository::isConfigured()) RemoteAuthoritative().refreshRow<AppUser>(id);
            throw outcome.error();
        });
}

QFuture<QList<Device>> ServiceProfileDevices::myDevices(bool fromServer) { return service_.myDevices(fromServer); }

bool ServiceProfileDevices::isThisDevice(const Device& device) const { return service_.isThisDevice(device); }

QFuture<void> ServiceProfileDevices::revoke(const QString& deviceRowId) { return service_.revoke(deviceRowId); }

}  // namespace qrd
