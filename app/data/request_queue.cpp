#include "app/data/request_queue.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/core/reactive/guard.h"
#include "app/data/refused_captures.h"
#include "app/data/request_urls.h"

namespace qrd {

using request_urls::Answer;

namespace {

QByteArray headersToJson(const HttpHeaders& headers) {
    QJsonArray a;
    for (const auto& h : headers)
        a.append(QJsonArray{QString::fromLatin1(h.first), QString::fromUtf8(h.second)});
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

HttpHeaders headersFromJson(const QString& text) {
    HttpHeaders out;
    for (const auto& v : QJsonDocument::fromJson(text.toUtf8()).array()) {
        const QJsonArray pair = v.toArray();
        out.append({pair.at(0).toString().toLatin1(), pair.at(1).toString().toUtf8()});
    }
    return out;
}

}  // namespace

RequestQueue::RequestQueue(SqliteDb db, std::unique_ptr<HttpClient> transport, Scheduler& scheduler,
                           SessionSource* session, QString backendUrl, QString publicKey,
                           RefusalNotes* notes, std::chrono::milliseconds interval)
    : db_(std::move(db)),
      transport_(std::move(transport)),
      scheduler_(scheduler),
      session_(session),
      backendUrl_(std::move(backendUrl)),
      refused_(db_),
      filing_(*transport_, {}, scheduler_, &refused_),
      fresh_(filing_, std::move(publicKey), session, notes),
      interval_(interval) {
    filing_.setFiling([this, alive = std::weak_ptr<bool>(alive_)](const QList<QJsonObject>& rows,
                                                                  std::function<void(QString)> done) {
        if (alive.expired()) return;
        refused_captures::fileThroughSupabase(*this, backendUrl_, rows, std::move(done));
    });
    prepare();
}

RequestQueue::~RequestQueue() {
    stop();
    alive_.reset();
}

void RequestQueue::prepare() {
    db_.exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
    db_.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS http_requests ("
        " id INTEGER PRIMARY KEY AUTOINCREMENT, method TEXT NOT NULL, url TEXT NOT NULL,"
        " headers TEXT NOT NULL, body TEXT, user_id TEXT NOT NULL DEFAULT '',"
        " attempts INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL)"));
    db_.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS http_requests_user ON http_requests (user_id, id)"));
    refused_.prepare();
}

bool RequestQueue::goesStraightThrough(const QUrl& url) {
    const QString path = url.path();
    return path.startsWith(QLatin1String("/auth/v1")) || path.startsWith(QLatin1String("/storage/v1")) ||
           path.startsWith(QLatin1String("/functions/v1"));
}

HttpResult RequestQueue::queuedAnswer() { return HttpResult::answer(501, QByteArray(kQueuedAnswer)); }

void RequestQueue::send(HttpRequest request, Done done) {
    if (!request.isWrite() || goesStraightThrough(request.url)) {
        fresh_.send(std::move(request), std::move(done));
        return;
    }
    // The file never holds a credential: both are stamped when it leaves.
    request.removeHeader("Authorization");
    request.removeHeader("apikey");
    const QString user = session_ ? session_->currentUserId() : QString();
    // A new write is synced to disk before anyone hears of it; the
    // bookkeeping after each send (attempt counts, removal) rides on the
    // write-ahead log's normal syncing: a power cut can at worst send a
    // taken write again, which the server merges on its key.
    db_.exec(QStringLiteral("PRAGMA synchronous = FULL"));
    struct Normal {
        SqliteDb& db;
        ~Normal() {
            try {
                db.exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
            } catch (...) {
            }
        }
    } normal{db_};
    auto& st = db_.cached(QStringLiteral(
        "INSERT INTO http_requests (method, url, headers, body, user_id, created_at) VALUES (?, ?, ?, ?, ?, ?)"));
    st.bind(1, QString::fromLatin1(request.method));
    st.bind(2, request.url.toString(QUrl::FullyEncoded));
    st.bind(3, QString::fromUtf8(headersToJson(request.headers)));
    st.bind(4, request.body.isEmpty() ? QVariant() : QVariant(QString::fromUtf8(request.body)));
    st.bind(5, user);
    st.bind(6, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    st.run();
    st.reset();
    const qint64 id = db_.lastInsertRowId();
    changed();
    if (!running_ || blocked_ || held_) {
        done(queuedAnswer());
        return;
    }
    waiting_.emplace(id, std::move(done));
    pump();
}

std::optional<QueuedRequest> RequestQueue::nextJob() {
    const QString user = session_ ? session_->currentUserId() : QString();
    auto& st = db_.cached(QStringLiteral(
        "SELECT id, method, url, headers, body, user_id, attempts, created_at FROM http_requests"
        " WHERE user_id = ? OR user_id = '' ORDER BY id LIMIT 1"));
    st.bind(1, user);
    std::optional<QueuedRequest> job;
    if (st.step()) {
        QueuedRequest q;
        q.id = st.columnInt(0);
        q.method = st.columnText(1).toLatin1();
        q.url = st.columnText(2);
        q.headers = headersFromJson(st.columnText(3));
        if (!st.columnIsNull(4)) q.body = st.columnText(4).toUtf8();
        q.userId = st.columnText(5);
        q.attempts = int(st.columnInt(6));
        q.createdAt = st.columnText(7);
        job = std::move(q);
    }
    st.reset();
    return job;
}

void RequestQueue::pump() {
    if (!running_ || inFlight_ || pumping_) return;
    pumping_ = true;
    try {
        while (running_ && !inFlight_ && !blocked_ && !held_) {
            auto job = nextJob();
            if (!job) break;
            sendJob(*job);
        }
    } catch (...) {
        pumping_ = false;
        inFlight_ = 0;
        blocked_ = true;
        answerWaiting();
        logLine(QStringLiteral("sync queue error"), Guard::currentDetail());
        return;
    }
    pumping_ = false;
    if (!inFlight_) answerWaiting();
}

void RequestQueue::sendJob(const QueuedRequest& job) {
    inFlight_ = job.id;
    // Counted before it leaves, so a send cut short by a crash is known to
    // have maybe arrived.
    auto& st = db_.cached(QStringLiteral("UPDATE http_requests SET attempts = attempts + 1 WHERE id = ?"));
    st.bind(1, job.id);
    st.run();
    st.reset();
    HttpRequest req;
    req.method = job.method;
    req.url = QUrl(job.url, QUrl::StrictMode);
    req.headers = job.headers;
    req.body = job.body.value_or(QByteArray());
    req.attempt = job.attempts;
    filing_.setWriter(job.userId);
    fresh_.send(req, [this, alive = std::weak_ptr<bool>(alive_), job, req](HttpResult result) {
        if (alive.expired()) return;
        guard(QStringLiteral("sync queue"), [&] { finish(job, req, std::move(result)); });
    });
}

void RequestQueue::finish(const QueuedRequest& job, const HttpRequest& sent, HttpResult result) {
    inFlight_ = 0;
    const Answer answer = request_urls::classify(sent, result);
    const QString what = QString::fromLatin1(sent.method) + QLatin1Char(' ') + sent.url.path();
    HttpResult toCaller = result;
    if (answer == Answer::retry) {
        blocked_ = true;
        if (result.answered()) {
            qDebug().noquote() << QStringLiteral("sync queue reattempt (%1): %2").arg(result.status()).arg(what);
        } else {
            qDebug().noquote() << QStringLiteral("sync queue error: %1 -> %2").arg(what, result.error);
        }
        toCaller = queuedAnswer();
    } else {
        auto& st = db_.cached(QStringLiteral("DELETE FROM http_requests WHERE id = ?"));
        st.bind(1, job.id);
        st.run();
        st.reset();
        if (answer == Answer::done && result.status() >= 200 && result.status() < 300) {
            // A write the server took is no longer a refused one.
            if (auto t = request_urls::tableOfUrl(sent.url)) {
                for (const auto& id : request_urls::idsOfBody(sent.body)) refused_.forget(*t, id);
                if (auto f = request_urls::idOfFilter(sent.url)) refused_.forget(*t, *f);
            }
        }
        if (result.answered() && request_urls::isLostInsertAnswer(sent, *result.response)) {
            qDebug().noquote() << QStringLiteral("sync queue: %1 was already taken").arg(what);
            toCaller = HttpResult::answer(201);
        }
        changed();
        if (shiftTaken_ && request_urls::isExpectedDuplicate(sent, result)) holdForTakenShift(sent);
    }
    if (auto it = waiting_.find(job.id); it != waiting_.end()) {
        Done done = std::move(it->second);
        waiting_.erase(it);
        guard(QStringLiteral("sync queue"), [&] { done(std::move(toCaller)); });
    }
    pump();
}

void RequestQueue::holdForTakenShift(const HttpRequest& sent) {
    const QJsonDocument doc = QJsonDocument::fromJson(sent.body);
    const QJsonObject shift = doc.isArray() ? doc.array().first().toObject() : doc.object();
    if (shift.value(QStringLiteral("id")).toString().isEmpty()) return;
    held_ = true;
    const quint64 hold = ++hold_;
    auto resume = [this, alive = std::weak_ptr<bool>(alive_), hold] {
        if (alive.expired() || !held_ || hold != hold_) return;
        held_ = false;
        pump();
    };
    qDebug().noquote() << QStringLiteral("sync queue: shift %1 was opened elsewhere; waiting for its captures to move")
                              .arg(shift.value(QStringLiteral("id")).toString());
    try {
        shiftTaken_(shift, resume);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("sync queue: taken shift"), QString::fromUtf8(e.what()));
        resume();
    }
}

void RequestQueue::answerWaiting() {
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& [id, done] : waiting) {
        guard(QStringLiteral("sync queue"), [&] { done(queuedAnswer()); });
    }
}

void RequestQueue::start() {
    if (running_) return;
    running_ = true;
    blocked_ = false;
    schedule();
    pump();
}

void RequestQueue::stop() {
    running_ = false;
    if (timer_) scheduler_.cancel(*timer_);
    timer_.reset();
    answerWaiting();
}

void RequestQueue::schedule() {
    timer_ = scheduler_.singleShot(interval_, [this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.expired()) return;
        timer_.reset();
        tick();
    });
}

void RequestQueue::tick() {
    if (!running_) return;
    blocked_ = false;
    schedule();
    pump();
}

void RequestQueue::sessionChanged() {
    blocked_ = false;
    pump();
}

int RequestQueue::pendingCount() {
    auto& st = db_.cached(QStringLiteral("SELECT count(*) FROM http_requests"));
    st.step();
    const int n = int(st.columnInt(0));
    st.reset();
    return n;
}

QList<QVariantMap> RequestQueue::pendingWrites() {
    auto& st = db_.cached(QStringLiteral(
        "SELECT id, method, url, body, user_id, attempts, created_at FROM http_requests ORDER BY id"));
    QList<QVariantMap> out;
    while (st.step()) {
        out.append(QVariantMap{{"id", st.columnInt(0)},
                               {"method", st.columnText(1)},
                               {"url", st.columnText(2)},
                               {"body", st.column(3)},
                               {"user_id", st.columnText(4)},
                               {"attempts", st.columnInt(5)},
                               {"created_at", st.columnText(6)}});
    }
    st.reset();
    return out;
}

int RequestQueue::replaceInWaiting(const QString& from, const QString& to) {
    const QString was = QStringLiteral("\"shift_id\":\"%1\"").arg(from);
    const QString now = QStringLiteral("\"shift_id\":\"%1\"").arg(to);
    auto& st = db_.cached(QStringLiteral(
        "UPDATE http_requests SET body = replace(body, ?1, ?2) WHERE id <> ?3 AND instr(body, ?1) > 0"));
    st.bind(1, was).bind(2, now).bind(3, qint64(inFlight_));
    st.step();
    st.reset();
    return int(db_.changes());
}

QSet<QString> RequestQueue::refusedKeys() { return refused_.keys(); }

std::map<QString, int> RequestQueue::heldByUser() {
    const QString user = session_ ? session_->currentUserId() : QString();
    auto& st = db_.cached(QStringLiteral(
        "SELECT user_id, count(*) FROM http_requests WHERE user_id <> '' AND user_id <> ? GROUP BY user_id"));
    st.bind(1, user);
    std::map<QString, int> out;
    while (st.step()) out[st.columnText(0)] = int(st.columnInt(1));
    st.reset();
    return out;
}

void RequestQueue::changed() { emit pendingCountChanged(pendingCount()); }

}  // namespace qrd
