#pragma once
// What a queued request meets on its way out and back: FreshTokenClient
// stamps the key and the current session's token at the moment the request
// leaves (the queue stores neither); once the queue has classified the
// answer as a refusal, it tells the sync service (RefusalNotes) and hands it
// to RefusalFilingClient, which files refused captures with the backend and
// keeps every refusal in the device's refused-writes register.
#include <QDateTime>
#include <QSet>
#include <QString>
#include <functional>

#include "app/data/http_client.h"
#include "app/data/offline_request_queue.h"
#include "app/data/refused_writes.h"
#include "app/data/session_source.h"

namespace qrd {

class Scheduler;

// Where refusals are told (the sync service implements it).
class RefusalNotes {
public:
    virtual ~RefusalNotes() = default;
    // A write to the backend's REST interface was refused. table is empty
    // for a procedure call, rowId when the request names no one row.
    virtual void noteRejected(const QString& method, const QString& path, const QString& rowId, int status,
                              const QString& table) = 0;
    // "table:row id" of every refused row the register holds now: the rows
    // reconciliation spares. The register lasts for the run only.
    virtual QSet<QString> refusedKeys() const { return {}; }
    // The row is no longer refused (the server's copy is back on the device).
    virtual void clearRefused(const QString& table, const QString& rowId) { (void)table, (void)rowId; }
};

class FreshTokenClient final : public HttpClient {
public:
    FreshTokenClient(HttpClient& inner, QString publicKey, SessionSource* session = nullptr)
        : inner_(inner), publicKey_(std::move(publicKey)), session_(session) {}
    // A 401 tells the session, so that it renews the token.
    void send(HttpRequest request, Done done) override;

    // The request with the key and the freshest token on it.
    HttpRequest stamped(HttpRequest request) const;

private:
    HttpClient& inner_;
    QString publicKey_;
    SessionSource* session_;
};

// One refused write as the queue stored it.
struct RefusedSend {
    const WriteTarget& target;
    const QByteArray& method;
    const QString& url;
    const QByteArray& body;
    const QString& writer;  // who made the write
};

class RefusalFilingClient final {
public:
    using Filing = std::function<void(const QList<QJsonObject>& rows, std::function<void(QString error)> done)>;
    using Clock = std::function<QDateTime()>;

    // filing may be empty (nothing is filed); refused may be null (nothing
    // is kept on the device).
    RefusalFilingClient(Filing filing, Scheduler& scheduler, RefusedWriteStore* refused = nullptr,
                        Clock clock = {});
    void setFiling(Filing filing) { filing_ = std::move(filing); }
    // The server refused this write: it joins the register and its
    // refused-capture rows are filed on a later turn, unawaited.
    void refused(const RefusedSend& send, const HttpResponse& response);

private:
    Filing filing_;
    Scheduler& scheduler_;
    RefusedWriteStore* refused_;
    Clock clock_;
};

}  // namespace qrd
