/*
 * Turns one HttpRequest into a QNetworkAccessManager call and its finished reply into one
 * HttpResult. The header helpers compare names without regard to case, so callers may spell them
 * as they like. send copies headers, timeout and redirect policy onto the Qt request, then waits
 * for the reply's finished signal. A reply that carries an HTTP status counts as an answer, a 404
 * or 500 included; without one the result is a transport failure, sorted by isSocketFailure.
 */
#include "app/data/http_client.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace qrd {

// An empty result can mean a missing header or one with an empty value; hasHeader tells the two
// apart.
QByteArray headerOf(const HttpHeaders& headers, const QByteArray& name) {
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    }
    return {};
}

QByteArray HttpRequest::header(const QByteArray& name) const { return headerOf(headers, name); }

bool HttpRequest::hasHeader(const QByteArray& name) const {
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

// Replaces the value of the first match in place and keeps that entry's position and spelling of
// the name; a new name goes to the end.
void HttpRequest::setHeader(const QByteArray& name, const QByteArray& value) {
    for (auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            h.second = value;
            return;
        }
    }
    headers.append({name, value});
}

void HttpRequest::removeHeader(const QByteArray& name) {
    headers.removeIf([&](const auto& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
}

bool HttpRequest::isWrite() const {
    return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE";
}

NetworkHttpClient::NetworkHttpClient(int timeoutMs)
    : nam_(std::make_unique<QNetworkAccessManager>()), timeoutMs_(timeoutMs) {}

NetworkHttpClient::~NetworkHttpClient() {
    // Answers still on their way are dropped with the manager, unheard.
    for (auto* reply : nam_->findChildren<QNetworkReply*>()) reply->disconnect();
}

namespace {

// Timeouts, cancelled transfers and TLS handshake errors are not in this list, so they are
// reported as httpClient.
bool isSocketFailure(QNetworkReply::NetworkError e) {
    switch (e) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::UnknownNetworkError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyConnectionClosedError:
        case QNetworkReply::ProxyNotFoundError:
            return true;
        default:
            return false;
    }
}

}  // namespace

void NetworkHttpClient::send(HttpRequest request, Done done) {
    QNetworkRequest req(request.url);
    for (const auto& h : request.headers) req.setRawHeader(h.first, h.second);
    req.setTransferTimeout(timeoutMs_);
    // Qt 6 would follow redirects by default; with the manual policy a 302 comes back to the
    // caller as an answer with status 302.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // A write takes the overload with a body even when that body is empty, as for a DELETE.
    QNetworkReply* reply = request.body.isEmpty() && !request.isWrite()
                               ? nam_->sendCustomRequest(req, request.method)
                               : nam_->sendCustomRequest(req, request.method, request.body);
    // The reply is also the context object, so disconnecting or destroying it drops this handler
    // and the callback it holds.
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done = std::move(done)] {
        // Deletion is deferred because the reply is still emitting its signal and is read below.
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // The status is tested before error(), since Qt reports 4xx and 5xx answers as errors too.
        if (!status.isValid() || status.toInt() == 0) {
            const auto kind = isSocketFailure(reply->error()) ? TransportError::Kind::socket
                                                              : TransportError::Kind::httpClient;
            done(HttpResult::thrown(kind, reply->errorString()));
            return;
        }
        HttpResponse r;
        r.status = status.toInt();
        r.body = reply->readAll();
        r.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        for (const auto& pair : reply->rawHeaderPairs()) r.headers.append(pair);
        done(HttpResult{std::move(r), {}, {}});
    });
}

}  // namespace qrd
