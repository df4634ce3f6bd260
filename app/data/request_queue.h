#pragma once
// The persistent queue of HTTP writes, in its own SQLite file. A write is
// stored (durably, before anything else happens to it), then sent through
// the request chain in strict order: the queue works through each user's
// line oldest first and stops at the first write it must retry, so no write
// overtakes one it may depend on. Each write records who made it and leaves
// only under that user's session; the file holds no token and no key.
//
// Consecutive inserts and upserts of one user to one table, alike in address,
// headers and columns, leave as one request whose body is the list of their
// rows (a run, up to RunBound). The server takes or refuses a run whole: a
// taken run leaves the file in one transaction; a refused one is sent again
// in halves, down to single writes, so that only the refused rows are
// refused and the rest land. Deletes, updates by filter and procedure calls
// always go alone.
//
// Authentication, storage and server-function calls, and every read, go
// straight through the chain without being stored.
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QVariantMap>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/core/reactive/scheduler.h"
#include "app/data/http_client.h"
#include "app/data/offline_request_queue.h"
#include "app/data/refused_writes.h"
#include "app/data/request_chain.h"
#include "app/data/request_urls.h"
#include "app/data/session_source.h"

namespace qrd {

struct QueuedRequest {
    qint64 id = 0;
    QByteArray method;
    QString url;
    HttpHeaders headers;
    std::optional<QByteArray> body;
    QString userId;
    int attempts = 0;
    QString createdAt;
    // Kept beside the request when it is stored.
    WriteTarget target;
};

// How large one run may grow: its rows, and the bytes of its body.
struct RunBound {
    int rows = 500;
    qint64 bytes = 1 << 20;
};

class RequestQueue final : public QObject, public OfflineRequestQueue, public HttpClient, public WriteSender {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kInterval{5000};

    // The queue over its file, sending through the chain below it: a
    // RefusalFilingClient over the transport, under a FreshTokenClient.
    // Refusals are filed through the queue itself, to backendUrl.
    RequestQueue(SqliteDb db, std::unique_ptr<HttpClient> transport, Scheduler& scheduler,
                 SessionSource* session, QString backendUrl, QString publicKey,
                 RefusalNotes* notes = nullptr, std::chrono::milliseconds interval = kInterval);
    ~RequestQueue() override;

    // OfflineRequestQueue
    void prepare() override;
    void start() override;
    void stop() override;
    int pendingCount() override;
    QList<QVariantMap> pendingWrites() override;
    QSet<QString> refusedKeys() override;

    // WriteSender: the write is stored with its target, then heard once
    // with the outcome of its first attempt. A write that cannot be tried
    // now (queue stopped, line stopped at a retry, another user's session)
    // is heard at once as kept in the queue.
    void submit(HttpRequest request, WriteTarget target, Heard heard) override;
    // HttpClient: a write is described from its address and body and
    // submitted; its caller hears the server's answer when it was taken or
    // refused, else (kept for later) the queue's 501 "unknown internal
    // error". Reads and the straight-through paths are sent at once.
    void send(HttpRequest request, Done done) override;

    HttpClient& rest() override { return *this; }
    void sessionChanged() override;
    // Where refusals are told (the sync service).
    void setNotes(RefusalNotes* notes) { notes_ = notes; }

    // The chain under the queue without it: sends at once, stores nothing,
    // notes and files no refusal (for reads such as remote read calls).
    HttpClient& direct() { return fresh_; }

    void hold() override { ++holds_; }
    void resume() override;
    bool holding() const { return holds_ > 0; }
    int rewriteWaiting(const QString& target, const QString& column, const QString& from, const QString& to) override;
    int mergeWaitingInserts(const QString& table, const QSet<QString>& rowIds, const QString& keyColumn) override;
    void setRefusalWatch(RefusalWatch watch) override { refusalWatch_ = std::move(watch); }
    void watchRefusals(RefusalWatch watch) override { refusalListeners_.push_back(std::move(watch)); }
    void forgetRefusal(const QString& table, const QString& rowId) override;
    void watchPending(std::function<void(int count)> fn) override;
    std::weak_ptr<void> lifetime() override { return alive_; }

    bool running() const { return running_; }
    // Rows 1 sends every write on its own.
    void setRunBound(RunBound bound) { bound_ = bound; }
    RunBound runBound() const { return bound_; }
    // Writes that wait for a user who is not signed in, by user id.
    std::map<QString, int> heldByUser();
    // Every refusal the device has seen, filed or not, with the body it
    // carried: what the audit restores from. Reads never consult it.
    RefusedWriteStore& refused() { return refused_; }
    SqliteDb& db() { return db_; }

    static bool goesStraightThrough(const QUrl& url);
    static HttpResult queuedAnswer();

signals:
    void pendingCountChanged(int count);

private:
    // Hears the first attempt of a stored write: its outcome and the answer
    // as it came (the queue's 501 when kept).
    using Answered = std::function<void(const request_urls::Classified&, const HttpResult&)>;
    void store(HttpRequest request, WriteTarget target, Answered answered);
    std::optional<QueuedRequest> nextJob();
    void pump();
    void sendJob(const QueuedRequest& job);
    void finish(const QueuedRequest& job, const HttpRequest& sent, HttpResult result);
    void refused(const QueuedRequest& job, const HttpRequest& sent, const HttpResponse& response);
    // Runs: the head of the line and the writes that may go out with it.
    QList<QueuedRequest> runFrom(QueuedRequest head);
    QList<QueuedRequest> loadWrites(const QList<qint64>& ids);
    void sendWrites(QList<QueuedRequest> run);
    void sendRun(const QList<QueuedRequest>& run);
    void finishRun(const QList<QueuedRequest>& run, const HttpRequest& sent, HttpResult result);
    void countAttempts(const QList<qint64>& ids, int by);
    void answerWaiting();
    void tick();
    void schedule();
    void changed();
    void addRequestColumns();
    static bool countsBeforeSend(const QueuedRequest& job);
    void countAttempt(qint64 id);

    SqliteDb db_;
    std::unique_ptr<HttpClient> transport_;
    Scheduler& scheduler_;
    SessionSource* session_;
    QString backendUrl_;
    RefusedWriteStore refused_;
    RefusalFilingClient filing_;
    FreshTokenClient fresh_;
    RefusalNotes* notes_;
    std::chrono::milliseconds interval_;

    bool running_ = false;
    bool blocked_ = false;  // the line stopped at a write to retry; cleared by the next tick
    bool pumping_ = false;
    int holds_ = 0;  // hold() calls not yet resumed
    RefusalWatch refusalWatch_;
    std::vector<RefusalWatch> refusalListeners_;
    qint64 inFlight_ = 0;
    QList<qint64> inFlightRun_;  // every write of the request under way
    RunBound bound_;
    // Parts of a refused run still to be sent, the next at the back.
    std::vector<QList<qint64>> splits_;
    std::optional<int> count_;  // the requests in the file, once counted
    std::optional<Scheduler::TimerId> timer_;
    std::map<qint64, Answered> waiting_;  // callers still to hear of their write's first attempt
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qrd
