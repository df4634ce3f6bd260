/*
 * Fetches the release index with one GET and hands the outcome over as a future, where a reply
 * with an HTTP status is a result and one without is an exception.
 */
#include "app/data/services/release_index.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QUrl>
#include <memory>
#include <stdexcept>

namespace qrd {

QString releaseIndexUrl(const QString& feedUrl) { return feedUrl + QStringLiteral("/RELEASES"); }

QFuture<ReleaseIndexReply> fetchReleaseIndex(QNetworkAccessManager& network, const QString& feedUrl) {
    // Shared because QPromise can't be copied, and the lambda must keep it alive until the reply
    // finishes.
    auto promise = std::make_shared<QPromise<ReleaseIndexReply>>();
    promise->start();
    QNetworkRequest request{QUrl(releaseIndexUrl(feedUrl))};
    request.setTransferTimeout(kReleaseIndexTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = network.get(request);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, promise] {
        // The reply is still emitting its own signal here, so its deletion has to wait for the
        // event loop.
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // A 404 also lands here as a result with status 404, so callers must check the status
        // before reading the text.
        if (status.isValid()) {
            promise->addResult(ReleaseIndexReply{status.toInt(), QString::fromLocal8Bit(reply->readAll())});
        } else {
            const QString why = reply->errorString().isEmpty() ? QStringLiteral("the feed did not answer")
                                                                : reply->errorString();
            promise->setException(std::make_exception_ptr(std::runtime_error(why.toStdString())));
        }
        promise->finish();
    });
    return promise->future();
}

}  // namespace qrd
