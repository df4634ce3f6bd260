/*
 * Runs a development backend on top of its own PostgreSQL cluster: HTTP requests, web sockets,
 * sign-in, REST and function calls, and admin switches for tests. A request enters at
 * handleRequest(), may meet a fault rule, and goes on to dispatch(). Sign-in and admin requests
 * are answered there and then on the server's thread over db_, while REST and function calls wait
 * in waiting_ for a pooled connection, run on a worker and post their answer back. The working
 * database is a copy of a template loaded from the SQL folder, so reset() can replace it without
 * running the SQL again. start() has to succeed before requests are served, and stop() and reset()
 * wait for the workers before they close connections.
 */
#include "devserver/dev_server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include "devserver/clock.h"
#include "devserver/functions_api.h"
#include "devserver/jwt.h"
#include "devserver/secrets.h"
#include "devserver/template_cache.h"

namespace qrd::devserver {

namespace {

// The answer of `handler`, or of the error it throws.
HttpReply answerOf(const std::function<HttpReply()>& handler) {
    // Turns a throw into an answer, so that one failing request does not take the event loop or a
    // worker down. A database error keeps its own code, details and hint under status 500, while
    // other standard exceptions carry just their text under QRD500.
    try {
        return handler();
    } catch (const ApiError& e) {
        return e.reply();
    } catch (const PgError& e) {
        return ApiError{500, e.code, e.message, e.details, e.hint}.reply();
    } catch (const std::exception& e) {
        return ApiError{500, "QRD500", QString::fromUtf8(e.what()), {}, {}}.reply();
    }
}

// Cuts the connection without an answer, on the next turn of the event loop, so the socket is not
// torn down while code further up the call stack is still using it. The timer hangs on the socket
// and dies with it.
void deferAbort(QTcpSocket* socket) {
    QPointer<QTcpSocket> s(socket);
    QTimer::singleShot(0, socket, [s] { if (s) s->abort(); });
}

}  // namespace

// auth_ keeps references to db_ and settings_, not copies, so a lifetime or limit changed through
// the admin switches counts for the next sign-in request.
DevServer::DevServer(Settings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), cluster_(QRD_PG_BIN_DIR),
      auth_(db_, settings_) {
    // A task starts only once it holds a pooled connection, so more threads than connections would
    // have nothing to do.
    workers_.setMaxThreadCount(settings_.dbConnections);
    pool_.setShare(settings_.callerConnections);
    // A connection back (on a worker) may start a request that waits for one.
    pool_.setOnReturn([this] { QMetaObject::invokeMethod(this, [this] { startWaiting(); }, Qt::QueuedConnection); });
    hub_ = std::make_unique<RealtimeHub>(catalog_, auth_, settings_.publicKey);
    front_ = std::make_unique<HttpFront>(
        settings_.maxBodyBytes, [this](const HttpRequest& req, QTcpSocket* socket) { handleRequest(req, socket); },
        [this](std::unique_ptr<QWebSocket> ws) {
            // The hub takes over ownership of an accepted socket. One at another path is closed
            // and then destroyed when ws goes out of scope.
            if (ws->requestUrl().path() == "/realtime/v1/websocket") hub_->accept(std::move(ws));
            else ws->close(QWebSocketProtocol::CloseCodePolicyViolated, "No socket at this path.");
        });
    // The key is checked as soon as a request's head is in, before its body
    // is read or any memory is set aside for it.
    front_->setHeadCheck([this](const HttpRequest& head) { return keyRefusal(head); });
    front_->setMaxHeldBytes(settings_.maxPendingBytes);
    front_->setMaxFrameBytes(settings_.maxFrameBytes);
}

// Queued tasks and callbacks use this object, so they must be finished or dropped before its
// members go.
DevServer::~DevServer() { stop(); }

// Built from the port the listener reported, not the one in the settings, so it is meaningful only
// after start().
QString DevServer::url() const { return QString("http://%1:%2").arg(settings_.host).arg(port_); }

// The order is the load order: the top-level files by name, then those in rpc by name, then
// demo.sql if the demo is on. demo.sql is held back from the first loop because its name would
// otherwise put it among the files it has to follow. A missing rpc folder just adds nothing.
QStringList DevServer::sqlFiles() const {
    QDir dir(settings_.sqlDir);
    if (!dir.exists())
        throw std::runtime_error(("The SQL folder " + settings_.sqlDir + " does not exist.").toStdString());
    QStringList files;
    for (const QString& f : dir.entryList({"*.sql"}, QDir::Files, QDir::Name))
        if (f != "demo.sql") files.append(dir.filePath(f));
    for (const QString& f : QDir(dir.filePath("rpc")).entryList({"*.sql"}, QDir::Files, QDir::Name))
        files.append(dir.filePath("rpc/" + f));
    if (settings_.demo) files.append(dir.filePath("demo.sql"));
    return files;
}

// Each file is a transaction of its own. The first one that fails leaves nothing behind and ends
// the loading, while the files before it stay committed.
void DevServer::loadSql(PgConn& db) {
    for (const QString& path : sqlFiles()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(("Could not read " + path + ".").toStdString());
        try {
            // The line break before commit matters: without it, a file ending in a -- comment
            // would turn the commit into part of that comment.
            db.script("begin;\n" + file.readAll() + "\ncommit;");
        } catch (const PgError& e) {
            // The failed script can leave its transaction open. An error of the rollback itself is
            // swallowed so that the one reported is the error that broke the file.
            try { db.exec("rollback"); } catch (...) {}
            throw std::runtime_error(("Loading " + path + " failed: " + e.message +
                                      (e.details.isEmpty() ? QString() : " (" + e.details + ")")).toStdString());
        }
    }
}

// Builds the database that createDatabase() copies. PostgreSQL refuses to copy a template while
// another session is connected to it, so both connections are local to this method and must not be
// kept beyond it.
void DevServer::createTemplate() {
    PgConn admin;
    admin.open(cluster_.conninfo("postgres"));
    admin.exec("create database qrd_template");
    PgConn tmpl;
    tmpl.open(cluster_.conninfo("qrd_template"));
    // The SQL takes the pinned instant into the template's qrd.clock, and
    // lays the demo mine out in the zone asked for.
    tmpl.exec("select set_config('qrd.demo_now', $1, false), set_config('qrd.demo_zone', $2, false)",
              {settings_.demoNow.toUtf8(), settings_.demoZone.toUtf8()});
    // This has to use the same connection as the set_config call above. Those values belong to the
    // session, and with false as the third argument they outlast the single transactions of the
    // files.
    loadSql(tmpl);
}

// Names a cached cluster by a hash of what goes into the template, so a changed SQL file, clock or
// zone gives another key. No key means that start() builds from scratch, which is also the outcome
// when a file cannot be read.
std::optional<QByteArray> DevServer::templateKey() const {
    // The demo mine laid out at the wall clock differs from start to start.
    if (settings_.demo && settings_.demoNow.isEmpty()) return std::nullopt;
    QCryptographicHash digest(QCryptographicHash::Sha256);
    digest.addData(QByteArrayLiteral(QRD_PG_BIN_DIR "\n"));
    digest.addData(settings_.demoNow.toUtf8() + '\n' + settings_.demoZone.toUtf8() + '\n');
    for (const QString& path : sqlFiles()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        // The path is taken relative to the SQL folder, so moving the folder keeps the key while
        // renaming a file changes it. Whether the demo is on shows here too, through demo.sql
        // being in the list or not.
        digest.addData(QDir(settings_.sqlDir).relativeFilePath(path).toUtf8() + '\0');
        const QByteArray text = file.readAll();
        // The size in front fixes where each text ends. Without it, text moved across the border
        // between two files could feed the same bytes to the hash.
        digest.addData(QByteArray::number(text.size()) + '\0' + text);
    }
    // 32 of the 64 hex digits, which is 128 bits of the hash.
    return digest.result().toHex().left(32);
}

// Connects to the database postgres because a session cannot drop the database it is in. The force
// option ends sessions still connected to qrd, which would otherwise make the drop fail.
void DevServer::createDatabase() {
    PgConn admin;
    admin.open(cluster_.conninfo("postgres"));
    admin.exec("drop database if exists qrd with (force)");
    admin.exec("create database qrd template qrd_template strategy file_copy");
}

// Each step needs the one before it: the copy needs the template, the connections need the copy,
// and the catalog needs a connection. Listening for HTTP comes last, so no request arrives before
// there is a database to answer from.
void DevServer::start() {
    const std::optional<QByteArray> key = settings_.clusterCache.isEmpty() ? std::nullopt : templateKey();
    if (key) {
        // createTemplate() is passed along as the way to fill a cluster. After either branch the
        // cluster must be running with qrd_template in it, since createDatabase() connects
        // straight away.
        startFromCache(cluster_, settings_.clusterCache, *key, [this] { createTemplate(); });
    } else {
        cluster_.start();
        createTemplate();
    }
    createDatabase();
    db_.open(cluster_.conninfo("qrd"));
    pool_.open(cluster_.conninfo("qrd"), settings_.dbConnections);
    catalog_.load(db_);
    hub_->listen(cluster_.conninfo("qrd"));
    QHostAddress address(settings_.host);
    if (address.isNull())
        throw std::runtime_error(("The host " + settings_.host + " is not an IP address.").toStdString());
    port_ = front_->listen(address, quint16(settings_.port));
    if (port_ == 0)
        throw std::runtime_error(QString("Could not listen on %1:%2; is the port in use?")
                                     .arg(settings_.host).arg(settings_.port).toStdString());
}

// Goes from the outside in: no new requests, then no waiting ones, then the running ones finish,
// and only then are the connections and the cluster taken away from under them.
void DevServer::stop() {
    if (front_) front_->close();
    // Emptied before the wait, because each finishing task queues another startWaiting(), which
    // must find nothing left to start. The dropped requests get no answer.
    waiting_.clear();
    workers_.waitForDone();
    pool_.close();
    if (hub_) {
        hub_->closeAll();
        hub_->stopListening();
    }
    db_.close();
    cluster_.stop();
}

// Puts a fresh copy of the template in place while the HTTP listener stays open. Data, a clock
// pinned by setClock(), fault rules and the health switch go back to their starting state, but
// values changed through /settings stay as they are.
void DevServer::reset() {
    // Running tasks hold pooled connections and read catalog_, so they must end before the pool
    // closes and load() empties the maps. The wait blocks the server's thread, but workers only
    // post their answers to it and do not wait for it, so this cannot lock up.
    workers_.waitForDone();
    pool_.close();
    hub_->stopListening();
    db_.close();
    createDatabase();
    db_.open(cluster_.conninfo("qrd"));
    pool_.open(cluster_.conninfo("qrd"), settings_.dbConnections);
    catalog_.load(db_);
    hub_->listen(cluster_.conninfo("qrd"));
    faults_.clear();
    healthUp_ = true;
    // Requests that were waiting when the reset came are kept, and now run against the new
    // database.
    startWaiting();
}

// Asks the database rather than the system, so the result is the time the SQL functions see,
// pinned or not, written in UTC with milliseconds.
QString DevServer::clockNow() {
    return QString::fromUtf8(db_.exec("select to_char(qrd.now() at time zone 'UTC', "
                                      "'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')")
                                 .scalar().value_or(QByteArray()));
}

// Tells three cases apart: a string pins the clock, an explicit null releases it, and anything
// else is refused. A missing "now" is undefined rather than null in Qt's JSON, so an empty body
// gets the 400 and does not release the clock by accident.
HttpReply DevServer::setClock(const QJsonObject& body) {
    QJsonValue now = body.value("now");
    PgValue pinned;
    if (now.isString()) {
        std::optional<QDateTime> at = parseInstant(now.toString());
        if (!at)
            return ApiError{400, "QRD400", "The clock takes an ISO-8601 instant with its offset, such as "
                                           "2026-03-05T10:40:00+02:00, or null for the wall clock.", {}, {}}.reply();
        // Normalised to UTC, so 2026-03-05T10:40:00+02:00 is stored from the text
        // 2026-03-05T08:40:00.000Z. For null, pinned stays without a value and reaches the update
        // as SQL null.
        pinned = at->toUTC().toString(Qt::ISODateWithMs).toUtf8();
    } else if (!now.isNull()) {
        return ApiError{400, "QRD400", "The clock needs \"now\": an instant, or null for the wall clock.", {}, {}}.reply();
    }
    db_.exec("update qrd.clock set pinned = $1::timestamptz", {pinned});
    return HttpReply::json(200, QJsonObject{{"now", clockNow()}, {"pinned", pinned.has_value()}});
}

HttpReply DevServer::dump(bool digestOnly, const QStringList& only) {
    // Every table of schema public by name, each row as JSON in key order: two
    // databases with the same rows give the same text. The digest asks less
    // of the database: each table's rows in their own text form, in key
    // order, hashed where they are, and the tables' digests hashed together
    // here; it tells whether anything changed on this server. A caller that
    // reads one table names it and is spared the whole database's text.
    const PgValue wanted = only.isEmpty() ? PgValue() : PgValue(only.join(QLatin1Char(',')).toUtf8());
    // The second column is the text of an order by clause: the quoted key columns, or the whole
    // row as JSON for a table without a primary key, so the order never depends on how rows lie on
    // disk. Requested names that match no table are left out without an error.
    PgResult tables = db_.exec(R"(
        select c.relname, coalesce((select string_agg(format('%I', a.attname), ', ' order by k.ord)
                                      from pg_index i
                                      cross join lateral unnest(i.indkey) with ordinality k(attnum, ord)
                                      join pg_attribute a on a.attrelid = i.indrelid and a.attnum = k.attnum
                                     where i.indrelid = c.oid and i.indisprimary), 'to_jsonb(t)::text')
          from pg_class c join pg_namespace n on n.oid = c.relnamespace
         where n.nspname = 'public' and c.relkind = 'r'
           and ($1::text is null or c.relname = any (string_to_array($1::text, ',')))
         order by c.relname)",
                               {wanted});
    QByteArray out;
    QCryptographicHash digest(QCryptographicHash::Sha256);
    for (const auto& row : tables.rows) {
        QByteArray table = *row[0];
        // Both queries return one value. An empty table aggregates to null, which coalesce turns
        // into an empty text, so the table still takes part in the result.
        const QByteArray rows = digestOnly
            ? "select coalesce(encode(sha256(convert_to(string_agg(t::text, E'\\n' order by " + *row[1] +
                  "), 'UTF8')), 'hex'), '') from " + ident(QString::fromUtf8(table)) + " t"
            : "select coalesce(string_agg(to_jsonb(t)::text, E'\\n' order by " + *row[1] + "), '') from " +
                  ident(QString::fromUtf8(table)) + " t";
        QByteArray text = db_.exec(rows).scalar().value_or(QByteArray());
        if (digestOnly) {
            // The table's name goes into the hash with its rows, so the same rows under another
            // table give another digest.
            digest.addData(table + ':' + text + '\n');
            continue;
        }
        out += "-- " + table + '\n';
        if (!text.isEmpty()) out += text + '\n';
    }
    if (digestOnly) return HttpReply::json(200, QJsonObject{{"digest", QString::fromLatin1(digest.result().toHex())}});
    HttpReply reply;
    reply.body = out;
    reply.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/plain; charset=utf-8")));
    return reply;
}

// Runs one SQL file on top of whatever the database holds now; it does not reset first. A bad name
// gives 400, a missing file 404, and an unreadable or failing one 500.
HttpReply DevServer::loadFixture(const QString& name) {
    // The name becomes a file name: letters, digits, '_' and '-' only, so it
    // never leaves the fixtures folder.
    static const QRegularExpression plain("^[A-Za-z0-9_-]{1,80}$");
    if (!plain.match(name).hasMatch())
        return ApiError{400, "QRD400", "A fixture is named by letters, digits, '_' and '-'.", {}, {}}.reply();
    QFile file(QDir(settings_.sqlDir).filePath("fixtures/" + name + ".sql"));
    if (!file.exists()) return ApiError{404, "QRD404", "There is no fixture " + name + ".", {}, {}}.reply();
    if (!file.open(QIODevice::ReadOnly))
        return ApiError{500, "QRD500", "Could not read the fixture " + name + ".", {}, {}}.reply();
    try {
        // Everything runs in one transaction on db_, and the rollback below frees that connection
        // for the requests after it. The line break before commit keeps a closing -- comment from
        // swallowing it.
        db_.script("begin;\n" + file.readAll() + "\ncommit;");
    } catch (const PgError& e) {
        try { db_.exec("rollback"); } catch (...) {}
        return ApiError{500, e.code, "The fixture " + name + " failed and changed nothing: " + e.message, e.details,
                        e.hint}.reply();
    }
    return HttpReply::json(200, QJsonObject{{"fixture", name}});
}

// Lists accounts present in both users and auth.users; the inner join leaves out one that lacks
// either row. Roles are joined by commas, and a missing role, organisation or site becomes an
// empty string. An infinite ban date counts as banned, and a null or past one as not banned.
QJsonArray DevServer::accounts() {
    QJsonArray out;
    PgResult r = db_.exec(R"(
        select u.email, coalesce(string_agg(distinct ur.role_code, ','), ''), coalesce(o.code, ''),
               coalesce(s.code, ''), u.status, u.must_change_password,
               coalesce(a.banned_until > now(), false), u.id::text, coalesce(u.org_id::text, '')
          from users u join auth.users a on a.id = u.id
          left join user_roles ur on ur.user_id = u.id
          left join orgs o on o.id = u.org_id
          left join sites s on s.id = u.default_site_id
         group by u.id, u.email, o.code, s.code, u.status, u.must_change_password, a.banned_until
         order by u.email)");
    for (const auto& row : r.rows) {
        out.append(QJsonObject{{"email", QString::fromUtf8(*row[0])}, {"roles", QString::fromUtf8(*row[1])},
                               {"org", QString::fromUtf8(*row[2])}, {"site", QString::fromUtf8(*row[3])},
                               {"status", QString::fromUtf8(*row[4])}, {"must_change_password", *row[5] == "t"},
                               {"banned", *row[6] == "t"}, {"id", QString::fromUtf8(*row[7])},
                               {"org_id", QString::fromUtf8(*row[8])}});
    }
    return out;
}

// Empty for a missing token and for one that does not verify, and it refuses neither. It serves to
// match fault rules and to share out connections; whether the account may act is decided later by
// the account gate on the worker.
QString DevServer::subjectOf(const HttpRequest& req) const {
    const QByteArray token = req.bearer();
    if (token.isEmpty()) return {};
    auto claims = verifyJwt(token, settings_.jwtSecret, QDateTime::currentSecsSinceEpoch());
    return claims ? claims->value("sub").toString() : QString();
}

// The front has to hear of each answer written to one of its sockets, so replies in this class go
// through here instead of writing to the socket directly.
void DevServer::write(QTcpSocket* socket, const HttpReply& reply, bool head) {
    socket->write(reply.wire(head));
    front_->answered(socket);
}

// The order of the checks carries meaning: an oversized body, admin paths, the health switch,
// fault rules, and then the normal route. Each earlier case returns, so a request meets at most
// one of them.
void DevServer::handleRequest(const HttpRequest& req, QTcpSocket* socket) {
    bool head = req.method == "HEAD";
    if (req.refusedBodyBytes > 0) {
        write(socket, ApiError{413, "QRD413",
                               QString("The request body of %1 bytes is larger than the %2 bytes this server takes.")
                                   .arg(req.refusedBodyBytes).arg(settings_.maxBodyBytes), {}, {}}.reply(), head);
        return;
    }
    // A REST answer comes back after this method has returned, and the client may have gone by
    // then. The guard turns null in that case and the answer is dropped.
    auto respond = [this, head](QTcpSocket* s, const HttpRequest& r) {
        QPointer<QTcpSocket> guard(s);
        dispatch(r, [this, guard, head](const HttpReply& reply) { if (guard) write(guard, reply, head); });
    };
    // Handled before the fault rules, so a rule that matches everything cannot block the admin
    // call that removes it.
    if (req.path.startsWith("/__admin")) {
        respond(socket, req);
        return;
    }
    // With the health switch off, this one path has its connection cut, as if the service were
    // unreachable, while other requests are still served.
    if (!healthUp_ && req.path == "/auth/v1/health") {
        deferAbort(socket);
        return;
    }
    std::optional<FaultRule> fault = faults_.take(req, subjectOf(req));
    if (!fault) {
        respond(socket, req);
        return;
    }
    FaultRule f = *fault;
    QPointer<QTcpSocket> guard(socket);
    // A drop wins over a forced status, and with either of them the request never runs. Otherwise
    // it runs as usual, and f.loseAnswer cuts the connection only afterwards, which leaves the
    // client with a change that was made but never confirmed.
    auto act = [this, f, req, guard, head] {
        if (!guard) return;
        if (f.drop) {
            deferAbort(guard);
        } else if (f.status > 0) {
            HttpReply r = HttpReply::json(f.status, f.body.isEmpty()
                ? QJsonDocument(QJsonObject{{"code", "QRD500"}, {"message", "Forced by a fault switch."},
                                            {"details", QJsonValue()}, {"hint", QJsonValue()}}).toJson(QJsonDocument::Compact)
                : f.body);
            write(guard, r, head);
        } else {
            dispatch(req, [this, f, guard, head](const HttpReply& reply) {  // committed
                if (!guard) return;
                if (f.loseAnswer) deferAbort(guard);
                else write(guard, reply, head);
            });
        }
    };
    // The delay comes before the request runs, not between its work and its answer. If the client
    // leaves during the wait, act() finds the guard null and nothing is run.
    if (f.delayMs > 0) QTimer::singleShot(f.delayMs, this, act);
    else act();
}

// Returns the refusal, or nothing if the request may go on. The header wins over the query
// parameter of the same name. Paths outside the three gated prefixes pass without a key; the admin
// switches ask for their own token instead.
std::optional<HttpReply> DevServer::keyRefusal(const HttpRequest& req) const {
    QByteArray apikey = req.header("apikey");
    if (apikey.isEmpty()) apikey = req.query.queryItemValue("apikey").toUtf8();
    bool gated = req.path.startsWith("/rest/v1") || req.path.startsWith("/auth/v1") ||
                 req.path.startsWith("/functions/v1");
    if (gated && apikey.isEmpty()) return HttpReply::json(401, QJsonObject{{"message", "No API key found in request"}});
    if (gated && apikey != settings_.publicKey) return HttpReply::json(401, QJsonObject{{"message", "Invalid API key"}});
    return std::nullopt;
}

// Calls done exactly once on the server's thread, except for queued requests that stop() discards.
// For sign-in and admin paths that happens before this method returns, for REST and function calls
// some time later, so callers must not count on either.
void DevServer::dispatch(const HttpRequest& req, std::function<void(const HttpReply&)> done) {
    const bool rest = req.path.startsWith("/rest/v1/");
    const bool function = req.path.startsWith("/functions/v1/");
    if (!rest && !function) return done(process(req));
    if (auto refused = keyRefusal(req)) return done(*refused);
    const QByteArray bearer = req.bearer();
    // The worker gets its own copies: the admin switches may change the
    // settings meanwhile. stop() and reset() wait for the workers, so `this`
    // outlives every task. Whether the caller's account may still act is
    // asked there too, on the pooled connection, not on this thread.
    waiting_.push_back({callerKey(req), [this, req, bearer, function, settings = settings_, done = std::move(done)](
                                            PgPool::Lease db) {
        // The whole job sits inside answerOf(), because an exception must not escape from a pool
        // thread. A token that does not hold makes callerOf() throw, and the client then gets its
        // 401 without the request being served.
        HttpReply reply = answerOf([&] {
            const Caller caller = auth_.gate().callerOf(*db, bearer);
            // Cuts off the prefix: /functions/v1/ is 14 characters long and /rest/v1/ is 9, so
            // /rest/v1/sites is served as sites.
            if (function) return FunctionsApi(*db, settings).serve(req.path.mid(14), req, caller);
            return RestApi(*db, catalog_, settings).serve(req.path.mid(9), req, caller);
        });
        // Sockets belong to the server's thread, so the worker only posts the reply there. The
        // lease is this task's own parameter and goes back to the pool when the task ends.
        QMetaObject::invokeMethod(this, [done, reply] { done(reply); }, Qt::QueuedConnection);
    }});
    startWaiting();
}

// Walks the queue in order of arrival and starts each request whose caller can get a connection.
// With a share of 2, a caller's third request stays in place while another caller's first one
// behind it goes ahead. It is called on the server's thread only, so waiting_ needs no lock.
void DevServer::startWaiting() {
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        std::optional<PgPool::Lease> lease = pool_.tryAcquire(it->caller);
        if (!lease) {
            ++it;  // that caller holds its share (or nothing is free): the next one may go
            continue;
        }
        // The thread pool takes a copyable function, while a lease is handed on by moving. The
        // shared pointer bridges the two, and the task moves the lease out when it runs.
        auto held = std::make_shared<PgPool::Lease>(std::move(*lease));
        workers_.start([held, run = std::move(it->run)] { run(std::move(*held)); });
        it = waiting_.erase(it);
    }
}

// A signed-in user has one share across all devices, and signed-out callers at one address have
// one between them. The prefixes keep the two kinds of key apart.
QString DevServer::callerKey(const HttpRequest& req) const {
    const QString subject = subjectOf(req);
    return subject.isEmpty() ? "address:" + req.remote.toString() : "user:" + subject;
}

// Answers what dispatch() does not send to a worker. It runs on the server's thread over db_, so a
// slow statement here holds up other requests. Admin paths come before the key check because they
// have a token of their own.
HttpReply DevServer::process(const HttpRequest& req) {
    return answerOf([&] {
        if (req.path.startsWith("/__admin")) return admin(req);
        if (auto refused = keyRefusal(req)) return *refused;
        if (req.path.startsWith("/auth/v1/")) return auth_.handle(req.path.mid(9), req);
        return ApiError{404, "QRD404", "Nothing answers " + req.path + " here.", {}, {}}.reply();
    });
}

// A caller must be on this machine and hold the admin token, given in x-admin-token or as the
// bearer token. The header is looked at first.
HttpReply DevServer::admin(const HttpRequest& req) {
    if (!req.remote.isLoopback())
        return ApiError{403, "QRD403", "The admin switches answer loopback callers only.", {}, {}}.reply();
    QByteArray token = req.header("x-admin-token");
    if (token.isEmpty()) token = req.bearer();
    if (!sameSecret(token, settings_.adminToken))
        return ApiError{401, "QRD401", "The admin switches need the admin token.", {}, {}}.reply();
    QString p = req.path.mid(QString("/__admin").size());
    // A missing body, or one that is not a JSON object, becomes an empty object, so each switch
    // below falls back to its own default or refusal.
    QJsonObject body = QJsonDocument::fromJson(req.body).object();
    const QByteArray& m = req.method;
    if (p == "/info" && m == "GET")
        return HttpReply::json(200, QJsonObject{{"url", url()}, {"public_key", QString::fromLatin1(settings_.publicKey)},
                                                {"health", healthUp_}, {"realtime_clients", hub_->clientCount()},
                                                {"max_rows", settings_.maxRows},
                                                {"recovery_code_length", settings_.recoveryCodeLength},
                                                {"now", clockNow()}});
    if (p == "/clock" && m == "POST") return setClock(body);
    // The mere presence of digest selects the short form, whatever its value. The table parameter
    // may be repeated to name several tables.
    if (p == "/dump" && m == "GET")
        return dump(req.query.hasQueryItem("digest"), req.query.allQueryItemValues(QStringLiteral("table")));
    if (p == "/fixture" && m == "POST") return loadFixture(body.value("name").toString());
    if (p == "/faults" && m == "GET") return HttpReply::json(200, QJsonDocument(faults_.list()).toJson(QJsonDocument::Compact));
    if (p == "/faults" && m == "POST") {
        int id = faults_.add(FaultRule::fromJson(body));
        return HttpReply::json(201, QJsonObject{{"id", id}});
    }
    if (p == "/faults" && m == "DELETE") {
        faults_.clear();
        return HttpReply::empty(204);
    }
    // The prefix is 8 characters long, so /faults/7 gives the id 7. Text that is not a number gets
    // the same 404 as an unknown id.
    if (p.startsWith("/faults/") && m == "DELETE") {
        bool ok = false;
        int id = p.mid(8).toInt(&ok);
        if (!ok || !faults_.remove(id)) return ApiError{404, "QRD404", "There is no fault with that id.", {}, {}}.reply();
        return HttpReply::empty(204);
    }
    if (p == "/health" && m == "POST") {
        // Without a boolean "up" in the body the service counts as up, so an empty post ends an
        // outage.
        healthUp_ = body.value("up").toBool(true);
        return HttpReply::json(200, QJsonObject{{"up", healthUp_}});
    }
    if (p == "/recovery-code" && m == "GET") {
        QString email = req.query.queryItemValue("email", QUrl::FullyDecoded);
        // Picks the newest unused code. An expired one is still returned, and expires_at lets the
        // caller tell.
        PgResult r = db_.exec("select code, to_char(expires_at at time zone 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"') "
                              "from auth.one_time_codes where lower(email) = lower($1) and kind = 'recovery' "
                              "and used_at is null order by created_at desc, id desc limit 1", {email.toUtf8()});
        if (r.rows.empty()) return ApiError{404, "QRD404", "No unused recovery code for that address.", {}, {}}.reply();
        return HttpReply::json(200, QJsonObject{{"email", email}, {"code", QString::fromLatin1(*r.rows[0][0])},
                                                {"expires_at", QString::fromLatin1(*r.rows[0][1])}});
    }
    if (p == "/outbox" && m == "GET") {
        // The mail kept for one address (every mail without ?to=), oldest first.
        const QString to = req.query.queryItemValue("to", QUrl::FullyDecoded);
        // The filter depends on whether the parameter is present, not on its content: without it,
        // SQL null switches the condition off, while an empty to= looks for an empty address. No
        // mail gives an empty array, not null.
        PgResult r = db_.exec("select coalesce(jsonb_agg(jsonb_build_object('id', id, 'to', to_email, 'subject', subject, "
                              "'body', body, 'created_at', to_char(created_at at time zone 'UTC', "
                              "'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"')) order by id), '[]')::text "
                              "from auth.outbox where $1::text is null or lower(to_email) = lower($1)",
                              {req.query.hasQueryItem("to") ? PgValue(to.toUtf8()) : PgValue()});
        return HttpReply::json(200, r.scalar().value_or("[]"));
    }
    if (p == "/expire-codes" && m == "POST") {
        QString email = body.value("email").toString();
        // Covers recovery and invitation codes alike by moving their end to one second ago. An
        // address without codes also gets the 204.
        db_.exec("update auth.one_time_codes set expires_at = now() - interval '1 second' where lower(email) = lower($1)",
                 {email.toUtf8()});
        return HttpReply::empty(204);
    }
    if (p == "/settings" && m == "POST") {
        struct Knob { const char* key; int* value; };
        // Each entry points straight into settings_, so a change holds from the next request on.
        // REST and function requests already queued keep the copy they were given. Keys missing
        // from the body are left alone but still reported, so an empty object reads the current
        // values.
        const Knob knobs[] = {{"access_token_ttl", &settings_.accessTokenTtl},
                              {"recovery_code_ttl", &settings_.recoveryCodeTtl},
                              {"invite_code_ttl", &settings_.inviteCodeTtl},
                              {"max_rows", &settings_.maxRows},
                              {"sign_in_attempts", &settings_.signInAttempts},
                              {"sign_in_attempts_per_client", &settings_.signInAttemptsPerClient},
                              {"refresh_reuse_interval", &settings_.refreshReuseInterval},
                              {"recovery_mail_interval", &settings_.recoveryMailInterval},
                              {"recovery_mails_per_client", &settings_.recoveryMailsPerClient}};
        QJsonObject out;
        for (const Knob& k : knobs) {
            if (body.contains(k.key)) *k.value = body.value(k.key).toInt();
            out.insert(k.key, *k.value);
        }
        return HttpReply::json(200, out);
    }
    if (p == "/account" && m == "POST") {
        // Bans, suspends or restores a demo account, as an administrator would.
        QString email = body.value("email").toString();
        // Without "banned" the second parameter is null, neither case matches and the date is
        // written back unchanged. The update still returns the id, which proves that the account
        // exists and gives the status change below its key.
        PgResult r = db_.exec("update auth.users set banned_until = case when $2 = 'true' then 'infinity'::timestamptz "
                              "when $2 = 'false' then null else banned_until end "
                              "where lower(email) = lower($1) returning id::text",
                              {email.toUtf8(), body.contains("banned") ? PgValue{body.value("banned").toBool() ? "true" : "false"}
                                                                      : PgValue{}});
        if (r.rows.empty()) return ApiError{404, "QRD404", "There is no account with that address.", {}, {}}.reply();
        if (body.contains("status"))
            db_.exec("update public.users set status = $2 where id = $1::uuid",
                     {*r.rows[0][0], body.value("status").toString().toUtf8()});
        return HttpReply::empty(204);
    }
    if (p == "/reset" && m == "POST") {
        // Runs to the end before the answer is written, so a caller that has its 204 can use the
        // new database at once.
        reset();
        return HttpReply::empty(204);
    }
    return ApiError{404, "QRD404", "There is no admin switch " + QString::fromLatin1(m) + " " + p + ".", {}, {}}.reply();
}

}  // namespace qrd::devserver
