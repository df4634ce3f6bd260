#include "app/data/request_queue.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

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

// The target of a write handed over as a bare request (and of the waiting
// requests of an older file): read once from its address and body, when it
// is stored. The repository's own writes name their target themselves.
WriteTarget describe(const QString& method, const QUrl& url, const QByteArray& body) {
    WriteTarget d;
    if (auto table = request_urls::tableOfUrl(url)) {
        d.target = *table;
        d.rowIds = request_urls::idsOfBody(body);
        if (auto f = request_urls::idOfFilter(url)) {
            if (!d.rowIds.contains(*f)) d.rowIds.append(*f);
        }
        d.operation = method;
    } else if (auto p = request_urls::rpcOfUrl(url)) {
        d = WriteTarget::procedure(*p);
    } else {
        d.operation = method;
    }
    return d;
}

QString idsColumn(const QStringList& ids) {
    QJsonArray a;
    for (const auto& id : ids) a.append(id);
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

QVariant targetColumn(const WriteTarget& t) { return t.target.isEmpty() ? QVariant() : QVariant(t.target); }

// What a write that cannot be tried now hears: kept for later.
request_urls::Classified keptAnswer() {
    request_urls::Classified c;
    c.answer = Answer::retry;
    c.outcome = WriteOutcome::queued();
    return c;
}

bool isMerged(const HttpHeaders& headers) { return headerOf(headers, "Prefer").contains("resolution=merge-duplicates"); }

QStringList idsOfColumn(const QString& text) {
    QStringList out;
    for (const auto& v : QJsonDocument::fromJson(text.toUtf8()).array()) out << v.toString();
    return out;
}

// The columns every stored write is read with, in the order queuedOf reads them.
constexpr auto kWriteColumns =
    "id, method, url, headers, body, user_id, attempts, created_at, target, row_ids, operation";

QueuedRequest queuedOf(const SqliteStatement& st) {
    QueuedRequest q;
    q.id = st.columnInt(0);
    q.method = st.columnText(1).toLatin1();
    q.url = st.columnText(2);
    q.headers = headersFromJson(st.columnText(3));
    if (!st.columnIsNull(4)) q.body = st.columnText(4).toUtf8();
    q.userId = st.columnText(5);
    q.attempts = int(st.columnInt(6));
    q.createdAt = st.columnText(7);
    q.target.target = st.columnText(8);
    q.target.rowIds = idsOfColumn(st.columnText(9));
    q.target.operation = st.columnText(10);
    return q;
}

// Queue row ids as a JSON list, for "id IN (SELECT value FROM json_each(?))".
QString idList(const QList<qint64>& ids) {
    QByteArray out = "[";
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i) out += ',';
        out += QByteArray::number(ids[i]);
    }
    out += ']';
    return QString::fromLatin1(out);
}

QList<qint64> idsOf(const QList<QueuedRequest>& run) {
    QList<qint64> ids;
    ids.reserve(run.size());
    for (const auto& w : run) ids.append(w.id);
    return ids;
}

// What a write must be to go out in a run, as the text of its columns: an
// insert or upsert of one row (a JSON object) into a table, its answer not
// asked for as a single object. The server takes a list whose rows name the
// same columns; a write of another shape goes alone.
std::optional<QString> runColumns(const QueuedRequest& w) {
    if (w.method != "POST" || w.target.isCall() || w.target.target.isEmpty() || !w.body) return std::nullopt;
    if (headerOf(w.headers, "Accept").contains("vnd.pgrst.object")) return std::nullopt;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(*w.body, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return doc.object().keys().join(QLatin1Char(','));
}

// Each write's share of a taken run's answer: with return=representation the
// server gives every row, in the order sent; when it gives fewer (duplicates
// it ignored), each write gets the rows that carry its ids.
QList<QByteArray> answerParts(const QList<QueuedRequest>& run, const QByteArray& body) {
    QList<QByteArray> parts(run.size());
    if (body.trimmed().isEmpty()) return parts;
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isArray()) return parts;
    const QJsonArray rows = doc.array();
    for (qsizetype i = 0; i < run.size(); ++i) {
        QJsonArray mine;
        if (rows.size() == run.size()) {
            mine.append(rows[i]);
        } else {
            for (const auto& r : rows)
                if (run[i].target.rowIds.contains(r.toObject().value(QStringLiteral("id")).toString())) mine.append(r);
        }
        parts[i] = QJsonDocument(mine).toJson(QJsonDocument::Compact);
    }
    return parts;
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
      filing_({}, scheduler_, &refused_),
      fresh_(*transport_, std::move(publicKey), session),
      notes_(notes),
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
        " attempts INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL,"
        " target TEXT, row_ids TEXT NOT NULL DEFAULT '[]', operation TEXT NOT NULL DEFAULT '')"));
    addRequestColumns();
    db_.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS http_requests_user ON http_requests (user_id, id)"));
    db_.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS http_requests_target ON http_requests (target)"));
    refused_.prepare();
}

void RequestQueue::addRequestColumns() {
    bool has = false;
    {
        SqliteStatement info = db_.prepare(QStringLiteral("PRAGMA table_info(http_requests)"));
        while (info.step()) has = has || info.columnText(1) == QLatin1String("target");
    }
    if (has) return;
    // A file of an older build: its waiting requests stay as they are and
    // get the new columns filled from their own address and body, all in
    // one transaction, so the file is either wholly old or wholly new.
    SqliteTransaction tx(db_);
    db_.exec(QStringLiteral("ALTER TABLE http_requests ADD COLUMN target TEXT"));
    db_.exec(QStringLiteral("ALTER TABLE http_requests ADD COLUMN row_ids TEXT NOT NULL DEFAULT '[]'"));
    db_.exec(QStringLiteral("ALTER TABLE http_requests ADD COLUMN operation TEXT NOT NULL DEFAULT ''"));
    QList<std::pair<qint64, WriteTarget>> described;
    {
        SqliteStatement rows = db_.prepare(QStringLiteral("SELECT id, method, url, body FROM http_requests"));
        while (rows.step()) {
            described.append({rows.columnInt(0), describe(rows.columnText(1), QUrl(rows.columnText(2)),
                                                          rows.columnText(3).toUtf8())});
        }
    }
    SqliteStatement update =
        db_.prepare(QStringLiteral("UPDATE http_requests SET target = ?, row_ids = ?, operation = ? WHERE id = ?"));
    for (const auto& [id, d] : described) {
        update.bind(1, targetColumn(d)).bind(2, idsColumn(d.rowIds)).bind(3, d.operation).bind(4, id);
        update.run();
        update.reset();
    }
    tx.commit();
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
    WriteTarget target = describe(QString::fromLatin1(request.method), request.url, request.body);
    store(std::move(request), std::move(target),
          [done = std::move(done)](const request_urls::Classified& c, const HttpResult& result) {
              if (c.answer == Answer::retry) return done(queuedAnswer());
              // An insert whose first answer was lost: the server holds it.
              if (c.lostInsert) return done(HttpResult::answer(201));
              done(result);
          });
}

void RequestQueue::submit(HttpRequest request, WriteTarget target, Heard heard) {
    store(std::move(request), std::move(target),
          [heard = std::move(heard)](const request_urls::Classified& c, const HttpResult&) { heard(c.outcome); });
}

void RequestQueue::store(HttpRequest request, WriteTarget target, Answered answered) {
    // The file never holds a credential: both are stamped when it leaves.
    request.removeHeader("Authorization");
    request.removeHeader("apikey");
    const QString user = session_ ? session_->currentUserId() : QString();
    // A new write is synced to disk before anyone hears of it; the
    // bookkeeping after each send (attempt counts, removal) rides on the
    // write-ahead log's normal syncing: a power cut can at worst send a
    // taken write again, which the server merges on its key.
    // Both switches are prepared once: parsing them again for every
    // capture was a good part of its CPU beside the two inserts.
    db_.cached(QStringLiteral("PRAGMA synchronous = FULL"))->run();
    struct Normal {
        SqliteDb& db;
        ~Normal() {
            try {
                db.cached(QStringLiteral("PRAGMA synchronous = NORMAL"))->run();
            } catch (...) {
            }
        }
    } normal{db_};
    auto stLease = db_.cached(QStringLiteral(
        "INSERT INTO http_requests (method, url, headers, body, user_id, created_at, target, row_ids, operation)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    SqliteStatement& st = *stLease;
    st.bind(1, QString::fromLatin1(request.method));
    st.bind(2, request.url.toString(QUrl::FullyEncoded));
    st.bind(3, QString::fromUtf8(headersToJson(request.headers)));
    st.bind(4, request.body.isEmpty() ? QVariant() : QVariant(QString::fromUtf8(request.body)));
    st.bind(5, user);
    st.bind(6, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    st.bind(7, targetColumn(target)).bind(8, idsColumn(target.rowIds)).bind(9, target.operation);
    st.run();
    st.reset();
    const qint64 id = db_.lastInsertRowId();
    if (count_) ++*count_;
    changed();
    if (!running_ || blocked_ || holds_ > 0) {
        answered(keptAnswer(), queuedAnswer());
        return;
    }
    waiting_.emplace(id, std::move(answered));
    pump();
}

std::optional<QueuedRequest> RequestQueue::nextJob() {
    const QString user = session_ ? session_->currentUserId() : QString();
    // The oldest of the user's line and of the writes without a user, each
    // found as the least id in the (user_id, id) index. Asked as one ordered
    // select, SQLite copied every waiting row, bodies and all, into a sorter
    // to return one: most of a drain's CPU on a full queue.
    auto stLease = db_.cached(QStringLiteral(
        "SELECT id, method, url, headers, body, user_id, attempts, created_at, target, row_ids, operation"
        " FROM http_requests WHERE id = (SELECT min(first) FROM ("
        "SELECT min(id) AS first FROM http_requests WHERE user_id = ?1"
        " UNION ALL SELECT min(id) FROM http_requests WHERE user_id = ''))"));
    SqliteStatement& st = *stLease;
    st.bind(1, user);
    std::optional<QueuedRequest> job;
    if (st.step()) job = queuedOf(st);
    st.reset();
    return job;
}

void RequestQueue::pump() {
    if (!running_ || inFlight_ || pumping_) return;
    pumping_ = true;
    try {
        while (running_ && !inFlight_ && !blocked_ && holds_ == 0) {
            // What is left of a refused run goes before anything behind it.
            if (!splits_.empty()) {
                const QList<qint64> part = std::move(splits_.back());
                splits_.pop_back();
                QList<QueuedRequest> run = loadWrites(part);
                if (!run.isEmpty()) sendWrites(std::move(run));
                continue;
            }
            auto job = nextJob();
            if (!job) break;
            sendWrites(runFrom(std::move(*job)));
        }
    } catch (...) {
        pumping_ = false;
        inFlight_ = 0;
        inFlightRun_.clear();
        splits_.clear();
        blocked_ = true;
        answerWaiting();
        logLine(QStringLiteral("sync queue error"), Guard::currentDetail());
        return;
    }
    pumping_ = false;
    if (!inFlight_) answerWaiting();
}

QList<QueuedRequest> RequestQueue::runFrom(QueuedRequest head) {
    QList<QueuedRequest> run;
    const std::optional<QString> columns = runColumns(head);
    run.append(std::move(head));
    if (!columns || bound_.rows <= 1) return run;
    const QueuedRequest first = run.first();  // a copy: the list grows below
    qint64 bytes = first.body->size() + 2;
    QSet<QString> rows(first.target.rowIds.begin(), first.target.rowIds.end());
    // The line goes on in id order: this user's writes and those without a
    // user. The run ends at the first write that cannot join it, so nothing
    // leaves ahead of a write queued before it.
    const QString user = session_ ? session_->currentUserId() : QString();
    auto stLease = db_.cached(QStringLiteral("SELECT %1 FROM http_requests WHERE id > ?1 AND (user_id = ?2 OR user_id = '')"
                                             " ORDER BY id").arg(QLatin1String(kWriteColumns)));
    SqliteStatement& st = *stLease;
    st.bind(1, first.id).bind(2, user);
    while (run.size() < bound_.rows && st.step()) {
        QueuedRequest next = queuedOf(st);
        if (next.userId != first.userId || next.url != first.url || next.headers != first.headers ||
            next.target.target != first.target.target || next.target.operation != first.target.operation)
            break;
        if (runColumns(next) != columns) break;
        // A row written twice goes in two requests: one statement cannot
        // change a row twice.
        bool again = false;
        for (const auto& id : next.target.rowIds) again = again || rows.contains(id);
        if (again) break;
        const qint64 size = next.body->size() + 1;
        if (bytes + size > bound_.bytes) break;
        bytes += size;
        for (const auto& id : next.target.rowIds) rows.insert(id);
        run.append(std::move(next));
    }
    return run;
}

QList<QueuedRequest> RequestQueue::loadWrites(const QList<qint64>& ids) {
    auto stLease = db_.cached(QStringLiteral("SELECT %1 FROM http_requests WHERE id IN (SELECT value FROM json_each(?))"
                                             " ORDER BY id").arg(QLatin1String(kWriteColumns)));
    SqliteStatement& st = *stLease;
    st.bind(1, idList(ids));
    QList<QueuedRequest> out;
    while (st.step()) out.append(queuedOf(st));
    return out;
}

void RequestQueue::sendWrites(QList<QueuedRequest> run) {
    if (run.size() == 1) return sendJob(run.first());
    sendRun(run);
}

void RequestQueue::countAttempts(const QList<qint64>& ids, int by) {
    auto stLease = db_.cached(QStringLiteral(
        "UPDATE http_requests SET attempts = max(attempts + ?1, 0) WHERE id IN (SELECT value FROM json_each(?2))"));
    SqliteStatement& st = *stLease;
    st.bind(1, qint64(by)).bind(2, idList(ids));
    st.run();
}

void RequestQueue::sendRun(const QList<QueuedRequest>& run) {
    const QueuedRequest& head = run.first();
    const QList<qint64> ids = idsOf(run);
    inFlight_ = head.id;
    inFlightRun_ = ids;
    HttpRequest req;
    req.method = head.method;
    req.url = QUrl(head.url, QUrl::StrictMode);
    req.headers = head.headers;
    qint64 size = 2;
    for (const auto& w : run) size += w.body->size() + 1;
    req.body.reserve(size);
    req.body += '[';
    for (qsizetype i = 0; i < run.size(); ++i) {
        if (i) req.body += ',';
        req.body += *run[i].body;
        req.attempt = std::max(req.attempt, run[i].attempts);
    }
    req.body += ']';
    // As for a single write: plain inserts are counted before they leave.
    if (countsBeforeSend(head)) countAttempts(ids, 1);
    fresh_.send(req, [this, alive = std::weak_ptr<bool>(alive_), run, req](HttpResult result) {
        if (alive.expired()) return;
        guard(QStringLiteral("sync queue"), [&] { finishRun(run, req, std::move(result)); });
    });
}

void RequestQueue::finishRun(const QList<QueuedRequest>& run, const HttpRequest& sent, HttpResult result) {
    inFlight_ = 0;
    inFlightRun_.clear();
    const QueuedRequest& head = run.first();
    const QList<qint64> ids = idsOf(run);
    const QString what = QString::fromLatin1(sent.method) + QLatin1Char(' ') + sent.url.path();
    auto hear = [this](qint64 id, const request_urls::Classified& c, const HttpResult& r) {
        auto it = waiting_.find(id);
        if (it == waiting_.end()) return;
        Answered answered = std::move(it->second);
        waiting_.erase(it);
        guard(QStringLiteral("sync queue"), [&] { answered(c, r); });
    };
    const int status = result.status();
    if (!result.answered() || request_urls::isRetryStatus(status)) {
        // Kept whole for the next round.
        blocked_ = true;
        if (result.answered()) {
            qDebug().noquote() << QStringLiteral("sync queue reattempt (%1): %2").arg(status).arg(what);
        } else {
            qDebug().noquote() << QStringLiteral("sync queue error: %1 -> %2").arg(what, result.error);
        }
        if (!countsBeforeSend(head)) countAttempts(ids, 1);
        for (qint64 id : ids) hear(id, keptAnswer(), queuedAnswer());
    } else if (status >= 200 && status < 300) {
        {
            // The run leaves the file, and its rows the refused register, in
            // one commit.
            SqliteTransaction tx(db_);
            auto stLease =
                db_.cached(QStringLiteral("DELETE FROM http_requests WHERE id IN (SELECT value FROM json_each(?))"));
            SqliteStatement& st = *stLease;
            st.bind(1, idList(ids));
            st.run();
            st.reset();
            for (const auto& w : run)
                for (const auto& id : w.target.rowIds) refused_.forget(w.target.target, id);
            tx.commit();
        }
        if (count_) *count_ -= int(run.size());
        changed();
        const QList<QByteArray> parts = answerParts(run, result.response->body);
        HttpHeaders headers;
        for (const auto& h : result.response->headers)
            if (h.first.compare("Content-Range", Qt::CaseInsensitive) != 0) headers.append(h);
        for (qsizetype i = 0; i < run.size(); ++i) {
            request_urls::Classified c;
            c.answer = Answer::done;
            c.outcome = WriteOutcome::taken(status, parts[i]);
            hear(run[i].id, c, HttpResult::answer(status, parts[i], headers));
        }
    } else {
        // The server took none of it: each half goes again on its own, down
        // to single writes, whose answers are read as any write's.
        if (countsBeforeSend(head)) countAttempts(ids, -1);
        qDebug().noquote() << QStringLiteral("sync queue: %1 refused a run of %2 (%3), sent again in halves")
                                  .arg(what)
                                  .arg(run.size())
                                  .arg(status);
        const qsizetype half = ids.size() / 2;
        splits_.push_back(ids.mid(half));
        splits_.push_back(ids.mid(0, half));
    }
    pump();
}

bool RequestQueue::countsBeforeSend(const QueuedRequest& job) {
    return job.method == "POST" && !job.target.isCall() && !job.target.target.isEmpty() && !isMerged(job.headers);
}

void RequestQueue::countAttempt(qint64 id) {
    auto stLease = db_.cached(QStringLiteral("UPDATE http_requests SET attempts = attempts + 1 WHERE id = ?"));
    SqliteStatement& st = *stLease;
    st.bind(1, id);
    st.run();
    st.reset();
}

void RequestQueue::sendJob(const QueuedRequest& job) {
    inFlight_ = job.id;
    HttpRequest req;
    req.method = job.method;
    req.url = QUrl(job.url, QUrl::StrictMode);
    req.headers = job.headers;
    req.body = job.body.value_or(QByteArray());
    req.attempt = job.attempts;
    // A plain insert is counted before it leaves, so that a send cut short
    // by a crash is known to have maybe arrived (its 23505 then means it
    // did). Every other write is the same however often it arrives, and is
    // counted only when it must be tried again: one commit less a send.
    if (countsBeforeSend(job)) countAttempt(job.id);
    fresh_.send(req, [this, alive = std::weak_ptr<bool>(alive_), job, req](HttpResult result) {
        if (alive.expired()) return;
        guard(QStringLiteral("sync queue"), [&] { finish(job, req, std::move(result)); });
    });
}

void RequestQueue::finish(const QueuedRequest& job, const HttpRequest& sent, HttpResult result) {
    inFlight_ = 0;
    // The one place an answer is read: everything below follows from it.
    const request_urls::Classified c =
        request_urls::classify({job.target, isMerged(job.headers), job.attempts}, result);
    const QString what = QString::fromLatin1(sent.method) + QLatin1Char(' ') + sent.url.path();
    if (c.answer == Answer::retry) {
        blocked_ = true;
        if (result.answered()) {
            qDebug().noquote() << QStringLiteral("sync queue reattempt (%1): %2").arg(result.status()).arg(what);
        } else {
            qDebug().noquote() << QStringLiteral("sync queue error: %1 -> %2").arg(what, result.error);
        }
        if (!countsBeforeSend(job)) countAttempt(job.id);
    } else {
        {
            // The request leaves the file and, when the server took it, its
            // rows leave the refused register: one commit.
            SqliteTransaction tx(db_);
            auto stLease = db_.cached(QStringLiteral("DELETE FROM http_requests WHERE id = ?"));
            SqliteStatement& st = *stLease;
            st.bind(1, job.id);
            st.run();
            st.reset();
            if (c.outcome.wasTaken() && !job.target.isCall() && !job.target.target.isEmpty()) {
                for (const auto& id : job.target.rowIds) refused_.forget(job.target.target, id);
            }
            tx.commit();
        }
        if (count_) --*count_;
        if (c.lostInsert) qDebug().noquote() << QStringLiteral("sync queue: %1 was already taken").arg(what);
        if (c.answer == Answer::refused && !c.takenShift) refused(job, sent, *result.response);
        changed();
        // Before the line goes on, so that the watcher may hold it.
        if (c.answer == Answer::refused && (refusalWatch_ || !refusalListeners_.empty())) {
            const QByteArray body = job.body.value_or(QByteArray());
            if (refusalWatch_) {
                guard(QStringLiteral("sync queue: refusal watch"), [&] { refusalWatch_(job.target, body, c.outcome); });
            }
            for (const auto& listener : refusalListeners_) {
                guard(QStringLiteral("sync queue: refusal watch"), [&] { listener(job.target, body, c.outcome); });
            }
        }
    }
    if (auto it = waiting_.find(job.id); it != waiting_.end()) {
        Answered answered = std::move(it->second);
        waiting_.erase(it);
        guard(QStringLiteral("sync queue"), [&] { answered(c, result); });
    }
    pump();
}

void RequestQueue::refused(const QueuedRequest& job, const HttpRequest& sent, const HttpResponse& response) {
    if (job.target.target.isEmpty()) return;
    if (notes_) {
        guard(QStringLiteral("sync"), [&] {
            notes_->noteRejected(QString::fromLatin1(job.method), sent.url.path(),
                                 job.target.rowIds.size() == 1 ? job.target.rowIds.first() : QString(),
                                 response.status, job.target.tableName());
        });
    }
    const QByteArray body = job.body.value_or(QByteArray());
    guard(QStringLiteral("refused capture"), [&] {
        filing_.refused(RefusedSend{job.target, job.method, job.url, body, job.userId}, response);
    });
}

void RequestQueue::resume() {
    if (holds_ == 0) return;
    if (--holds_ == 0) pump();
}

void RequestQueue::watchPending(std::function<void(int)> fn) {
    connect(this, &RequestQueue::pendingCountChanged, this, [fn = std::move(fn)](int n) { fn(n); });
}

void RequestQueue::answerWaiting() {
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& [id, done] : waiting) {
        guard(QStringLiteral("sync queue"), [&] { done(keptAnswer(), queuedAnswer()); });
    }
}

void RequestQueue::start() {
    if (running_) return;
    running_ = true;
    blocked_ = false;
    splits_.clear();
    schedule();
    pump();
}

void RequestQueue::stop() {
    running_ = false;
    splits_.clear();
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
    // After a retry the line starts again from the file, runs whole again.
    if (blocked_) splits_.clear();
    blocked_ = false;
    schedule();
    pump();
}

void RequestQueue::sessionChanged() {
    blocked_ = false;
    splits_.clear();
    pump();
}

int RequestQueue::pendingCount() {
    // Counted once; every later insert and removal passes through this queue.
    if (count_) return *count_;
    auto stLease = db_.cached(QStringLiteral("SELECT count(*) FROM http_requests"));
    SqliteStatement& st = *stLease;
    st.step();
    const int n = int(st.columnInt(0));
    st.reset();
    count_ = n;
    return n;
}

QList<QVariantMap> RequestQueue::pendingWrites() {
    auto stLease = db_.cached(QStringLiteral(
        "SELECT id, method, url, body, user_id, attempts, created_at, target, row_ids, operation"
        " FROM http_requests ORDER BY id"));
    SqliteStatement& st = *stLease;
    QList<QVariantMap> out;
    while (st.step()) {
        out.append(QVariantMap{{"id", st.columnInt(0)},
                               {"method", st.columnText(1)},
                               {"url", st.columnText(2)},
                               {"body", st.column(3)},
                               {"user_id", st.columnText(4)},
                               {"attempts", st.columnInt(5)},
                               {"created_at", st.columnText(6)},
                               {"target", st.column(7)},
                               {"row_ids", idsOfColumn(st.columnText(8))},
                               {"operation", st.columnText(9)}});
    }
    st.reset();
    return out;
}

namespace {

// Points `column` of one JSON object at `to` when it holds `from`.
bool rewriteKey(QJsonObject& o, const QString& column, const QString& from, const QString& to) {
    if (o.value(column) != QJsonValue(from)) return false;
    o.insert(column, to);
    return true;
}

}  // namespace

int RequestQueue::rewriteWaiting(const QString& target, const QString& column, const QString& from,
                                 const QString& to) {
    if (from.isEmpty() || from == to || column.isEmpty()) return 0;
    // Only bodies that hold the id as text are read; each is parsed, so an
    // id inside another value (a comment, a longer id) is never touched.
    auto selectLease = db_.cached(QStringLiteral(
        "SELECT id, body FROM http_requests WHERE id NOT IN (SELECT value FROM json_each(?)) AND target = ?"
        " AND instr(body, ?) > 0"));
    SqliteStatement& select = *selectLease;
    QList<qint64> underWay = inFlightRun_;
    if (inFlight_) underWay.append(inFlight_);
    select.bind(1, idList(underWay)).bind(2, target).bind(3, from);
    QList<std::pair<qint64, QByteArray>> rewritten;
    while (select.step()) {
        QJsonDocument doc = QJsonDocument::fromJson(select.columnText(1).toUtf8());
        bool changed = false;
        if (doc.isObject()) {
            QJsonObject o = doc.object();
            changed = rewriteKey(o, column, from, to);
            doc.setObject(o);
        } else if (doc.isArray()) {
            QJsonArray a = doc.array();
            for (qsizetype i = 0; i < a.size(); ++i) {
                if (!a[i].isObject()) continue;
                QJsonObject o = a[i].toObject();
                if (rewriteKey(o, column, from, to)) {
                    a[i] = o;
                    changed = true;
                }
            }
            doc.setArray(a);
        }
        if (changed) rewritten.append({select.columnInt(0), doc.toJson(QJsonDocument::Compact)});
    }
    select.reset();
    if (rewritten.isEmpty()) return 0;
    SqliteTransaction tx(db_);
    auto updateLease = db_.cached(QStringLiteral("UPDATE http_requests SET body = ? WHERE id = ?"));
    SqliteStatement& update = *updateLease;
    for (const auto& [id, body] : rewritten) {
        update.bind(1, QString::fromUtf8(body)).bind(2, id);
        update.run();
        update.reset();
    }
    tx.commit();
    return int(rewritten.size());
}

int RequestQueue::mergeWaitingInserts(const QString& table, const QSet<QString>& rowIds, const QString& keyColumn) {
    if (table.isEmpty() || rowIds.isEmpty() || keyColumn.isEmpty()) return 0;
    auto selectLease = db_.cached(QStringLiteral(
        "SELECT id, url, headers, row_ids FROM http_requests WHERE id <> ? AND target = ? AND method = 'POST'"));
    SqliteStatement& select = *selectLease;
    select.bind(1, qint64(inFlight_)).bind(2, table);
    struct Merged {
        qint64 id;
        QString url, headers;
    };
    QList<Merged> merged;
    while (select.step()) {
        HttpHeaders headers = headersFromJson(select.columnText(2));
        if (isMerged(headers)) continue;
        bool moved = false;
        for (const auto& id : idsOfColumn(select.columnText(3))) moved = moved || rowIds.contains(id);
        if (!moved) continue;
        QUrl url(select.columnText(1), QUrl::StrictMode);
        QUrlQuery query(url);
        query.removeAllQueryItems(QStringLiteral("on_conflict"));
        query.addQueryItem(QStringLiteral("on_conflict"), keyColumn);
        url.setQuery(query);
        headers.removeIf([](const auto& h) { return h.first.compare("Prefer", Qt::CaseInsensitive) == 0; });
        headers.append({QByteArray("Prefer"), QByteArray("resolution=merge-duplicates,return=minimal")});
        merged.append({select.columnInt(0), url.toString(QUrl::FullyEncoded), QString::fromUtf8(headersToJson(headers))});
    }
    select.reset();
    if (merged.isEmpty()) return 0;
    SqliteTransaction tx(db_);
    auto updateLease = db_.cached(QStringLiteral("UPDATE http_requests SET url = ?, headers = ? WHERE id = ?"));
    SqliteStatement& update = *updateLease;
    for (const auto& m : merged) {
        update.bind(1, m.url).bind(2, m.headers).bind(3, m.id);
        update.run();
        update.reset();
    }
    tx.commit();
    return int(merged.size());
}

// The sync service's register decides: a refusal of an earlier run, kept
// in the refused-writes store for the audit, spares nothing.
QSet<QString> RequestQueue::refusedKeys() { return notes_ ? notes_->refusedKeys() : QSet<QString>{}; }

void RequestQueue::forgetRefusal(const QString& table, const QString& rowId) {
    if (notes_) notes_->clearRefused(table, rowId);
}

std::map<QString, int> RequestQueue::heldByUser() {
    const QString user = session_ ? session_->currentUserId() : QString();
    auto stLease = db_.cached(QStringLiteral(
        "SELECT user_id, count(*) FROM http_requests WHERE user_id <> '' AND user_id <> ? GROUP BY user_id"));
    SqliteStatement& st = *stLease;
    st.bind(1, user);
    std::map<QString, int> out;
    while (st.step()) out[st.columnText(0)] = int(st.columnInt(1));
    st.reset();
    return out;
}

void RequestQueue::changed() { emit pendingCountChanged(pendingCount()); }

}  // namespace qrd
