#pragma once
// Reading the update feed's release index, "<feed>/RELEASES": a text file
// that names each release package, and so the versions on offer.
#include <QByteArray>
#include <QFuture>
#include <QString>

class QNetworkAccessManager;

namespace qrd {

struct ReleaseIndexReply {
    int status = 0;     // the HTTP status
    QString text;       // the body, decoded with the system code page
};

// The address of the feed's release index.
QString releaseIndexUrl(const QString& feedUrl);

// GETs the release index; a connection that moves nothing for 10 s is given
// up. The future gives the status and the body, or fails with the network's
// error when no answer came.
QFuture<ReleaseIndexReply> fetchReleaseIndex(QNetworkAccessManager& network, const QString& feedUrl);

inline constexpr int kReleaseIndexTimeoutMs = 10000;

}  // namespace qrd
