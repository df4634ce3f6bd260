#pragma once
// The clients a queued request passes on its way out, outermost first:
// FreshTokenClient stamps the key and the current session's token at the
// moment the request leaves (the queue stores neither) and tells the sync
// service of refusals; RefusalFilingClient files refused captures with the
// backend and keeps every refusal in the device's refused-writes register.
#include <QDateTime>
#include <QString>
#include <functional>

#include "app/data/http_client.h"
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
};

class FreshTokenClient final : public HttpClient {
public:
    FreshTokenClient(HttpClient& inner, QString publicKey, SessionSource* session = nullptr,
                     RefusalNotes* notes = nullptr)
        : inner_(inner), publicKey_(std::move(publicKey)), session_(session), notes_(notes) {}
    void setNotes(RefusalNotes* notes) { notes_ = notes; }
    void send(HttpRequest request, Done done) override;

    // The request with the key and the freshest token on it.
    HttpRequest stamped(HttpRequest request) const;

private:
    HttpClient& inner_;
    QString publicKey_;
    SessionSource* session_;
    RefusalNotes* notes_;
};

class RefusalFilingClient final : public HttpClient {
public:
    using Filing = std::function<void(const QList<QJsonObject>& rows, std::function<void(QString error)> done)>;
    using Clock = std::function<QDateTime()>;

    // filing may be empty (nothing is filed); refused may be null (nothing
    // is kept on the device).
    RefusalFilingClient(HttpClient& inner, Filing filing, Scheduler& scheduler,
                        RefusedWriteStore* refused = nullptr, Clock clock = {});
    void setFiling(Filing filing) { filing_ = std::move(filing); }
    // Who made the write now being sent (the queue tells it).
    void setWriter(QString userId) { writer_ = std::move(userId); }
    void send(HttpRequest request, Done done) override;

    static std::optional<QString> targetOf(const QUrl& url);

private:
    void refused(const HttpRequest& request, const HttpResponse& response);

    HttpClient& inner_;
    Filing filing_;
    Scheduler& scheduler_;
    RefusedWriteStore* refused_;
    Clock clock_;
    QString writer_;
};

}  // namespace qrd
