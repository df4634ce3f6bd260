#pragma once
// The HTTP seam under the request queue: one request in, one answer or one
// transport failure out. NetworkHttpClient puts QNetworkAccessManager behind
// it; tests script a fake (tests/fakes/fake_http_client.h).
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/offline_writes.h"

class QNetworkAccessManager;

namespace qrd {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;
// The value of the first header of that name (any case), or empty.
QByteArray headerOf(const HttpHeaders& headers, const QByteArray& name);

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers;
    QByteArray body;
    // How many times the queue sent this request before; never on the wire.
    int attempt = 0;

    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    void setHeader(const QByteArray& name, const QByteArray& value);
    void removeHeader(const QByteArray& name);
    // POST, PUT, PATCH or DELETE.
    bool isWrite() const;
};

struct HttpResponse {
    int status = 0;
    HttpHeaders headers;
    QByteArray body;
    QString reason;
};

// An answer, or why there was none (the request "threw").
struct HttpResult {
    std::optional<HttpResponse> response;
    TransportError::Kind failure = TransportError::Kind::socket;
    QString error;

    static HttpResult answer(int status, QByteArray body = {}, HttpHeaders headers = {}) {
        return HttpResult{HttpResponse{status, std::move(headers), std::move(body), {}}, {}, {}};
    }
    static HttpResult thrown(TransportError::Kind kind, QString error) {
        return HttpResult{std::nullopt, kind, std::move(error)};
    }
    bool answered() const { return response.has_value(); }
    int status() const { return response ? response->status : 0; }
};

class HttpClient {
public:
    using Done = std::function<void(HttpResult)>;
    virtual ~HttpClient() = default;
    // Sends the request and calls done exactly once, possibly before send
    // returns.
    virtual void send(HttpRequest request, Done done) = 0;
};

// The program's client over QNetworkAccessManager, on the calling thread.
class NetworkHttpClient final : public HttpClient {
public:
    explicit NetworkHttpClient(int timeoutMs = 30000);
    ~NetworkHttpClient() override;
    void send(HttpRequest request, Done done) override;

private:
    std::unique_ptr<QNetworkAccessManager> nam_;
    int timeoutMs_;
};

}  // namespace qrd
