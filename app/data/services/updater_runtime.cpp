/*
 * Compares the highest version in the feed's release index with the running one, and answers each
 * install request with a failed future.
 */
#include "app/data/services/updater_runtime.h"

#include <QNetworkAccessManager>
#include <stdexcept>

#include "app/core/reactive/futures.h"
#include "app/core/release_version.h"
#include "app/data/services/release_index.h"

namespace qrd {

ReleaseIndexRuntime::ReleaseIndexRuntime(QString installedVersion)
    : installed_(std::move(installedVersion)), network_(std::make_unique<QNetworkAccessManager>()) {}

ReleaseIndexRuntime::~ReleaseIndexRuntime() = default;

QFuture<bool> ReleaseIndexRuntime::isUpdateAvailable(const QString& feedUrl) {
    // Copied so that the continuation does not depend on this object when the reply arrives.
    const QString installed = installed_;
    return fetchReleaseIndex(*network_, feedUrl).then([installed](const ReleaseIndexReply& reply) {
        if (reply.status != 200) {
            throw std::runtime_error(
                QStringLiteral("The update feed answered %1 for its release index.").arg(reply.status).toStdString());
        }
        const auto offered = release_version::highestOffered(reply.text);
        // No version in the index means no update, and neither does an equal one: 2.1.0 against
        // 2.1.0 compares as 0.
        return offered.has_value() && release_version::compare(*offered, installed) > 0;
    });
}

QFuture<void> ReleaseIndexRuntime::updateAndRestart(const QString&) {
    return failedFuture<void>(std::make_exception_ptr(std::runtime_error(kCannotApply.toStdString())));
}

}  // namespace qrd
