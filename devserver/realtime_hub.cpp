/*
 * Carries database changes to WebSocket subscribers. Notifications arrive on one connection and
 * queue in told_; drain() hands them to deliver(), which puts its questions on a second connection
 * and writes the frames. In the other direction accept() registers a socket, and onMessage() turns
 * its frames into joins, leaves, new tokens and heartbeats. Both directions meet in clients_,
 * whose channels hold the callers and bindings that deliver() reads. No change arrives until
 * listen() has opened both connections.
 */
#include "devserver/realtime_hub.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrlQuery>
#include <libpq-fe.h>
#include "devserver/rest_sql.h"

namespace qrd::devserver {

namespace {

// A key missing from a client's frame reads as undefined, which JSON cannot express; the frames
// sent back carry null in its place.
QJsonValue orNull(const QJsonValue& v) { return v.isUndefined() ? QJsonValue(QJsonValue::Null) : v; }

// QJsonDocument takes only an object or an array at its top, so a plain value travels inside an
// array whose brackets are then cut off: the string hi becomes ["hi"] and then "hi", quotes and
// escapes included.
QByteArray compact(const QJsonValue& v) {
    if (v.isObject()) return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
    if (v.isArray()) return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
    QByteArray wrapped = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

// A PostgreSQL boolean array in its text form ("{t,f,NULL}").
QList<bool> booleans(const PgValue& text) {
    QList<bool> out;
    if (!text) return out;
    QByteArray inner = text->mid(1, text->size() - 2);
    if (inner.isEmpty()) return out;
    // Anything but "t" counts as false, NULL included, so an undecided answer withholds the row.
    for (const QByteArray& v : inner.split(',')) out.append(v == "t");
    return out;
}

// The prefix is 9 characters long: "realtime:orders" becomes "orders", and a topic without it
// passes unchanged.
QString channelName(const QString& topic) { return topic.startsWith("realtime:") ? topic.mid(9) : topic; }

}  // namespace

// Sums over all channels because kMaxBindings caps the socket, not the single channel.
int RealtimeHub::Client::bindingCount() const {
    int n = 0;
    for (const Channel& ch : channels) n += int(ch.bindings.size());
    return n;
}

// The catalog and the auth API are kept by reference and must outlive the hub.
RealtimeHub::RealtimeHub(const Catalog& catalog, AuthApi& auth, const QByteArray& publicKey)
    : catalog_(catalog), auth_(auth), publicKey_(publicKey) {}

RealtimeHub::~RealtimeHub() {
    closeAll();
    stopListening();
}

void RealtimeHub::listen(const QByteArray& conninfo) {
    stopListening();
    checks_.open(conninfo);
    // This runs before the LISTEN: done after it, the delete could take away a stored change whose
    // notification is already on its way here.
    checks_.exec("delete from qrd.feed_overflow");  // changes told while no one listened
    listener_.open(conninfo);
    listener_.exec("listen qrd_changes");
    notifier_ = new QSocketNotifier(PQsocket(listener_.raw()), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &RealtimeHub::onNotifications);
}

// The notifier goes first because it watches the socket that closing listener_ takes away. Changes
// still queued are dropped, and a drain() already scheduled then finds nothing to do. Clearing
// tables_ makes feedTable() read the columns afresh after the next listen().
void RealtimeHub::stopListening() {
    delete notifier_;
    notifier_ = nullptr;
    listener_.close();
    checks_.close();
    tables_.clear();
    told_.clear();
}

void RealtimeHub::onNotifications() {
    if (!listener_.isOpen()) return;
    // Takes in what the socket holds without blocking; PQnotifies() then hands out the
    // notifications found in it until it returns null. Each text is copied before PQfreemem()
    // releases it.
    PQconsumeInput(listener_.raw());
    while (PGnotify* n = PQnotifies(listener_.raw())) {
        told_.append(QByteArray(n->extra));
        PQfreemem(n);
    }
    drain();
}

void RealtimeHub::drain() {
    constexpr qint64 kSliceMs = 5;
    QElapsedTimer slice;
    slice.start();
    // The clock is read between changes, so one slow delivery can overrun the 5 ms. A change
    // leaves the queue before it is handled: if it throws, it is logged and not tried again, and
    // the ones behind it still go out.
    while (!told_.isEmpty() && slice.elapsed() < kSliceMs) {
        const QByteArray text = told_.takeFirst();
        try {
            QJsonObject change = QJsonDocument::fromJson(text).object();
            // Such a notification carries only an id; the change itself lies in qrd.feed_overflow.
            // Reading and deleting it are one statement, run even when no client is connected, so
            // that told rows do not pile up in the table.
            if (change.contains("overflow")) {
                PgValue stored = checks_.exec("delete from qrd.feed_overflow where id = $1 returning change::text",
                                              {QByteArray::number(qint64(change.value("overflow").toDouble()))})
                                     .scalar();
                if (!stored || clients_.isEmpty()) continue;
                change = QJsonDocument::fromJson(*stored).object();
            } else if (clients_.isEmpty()) {
                continue;  // no one to tell
            }
            deliver(change);
        } catch (const std::exception& e) {
            qWarning("realtime: delivering a change: %s", e.what());
        }
    }
    // The zero timer lets the event loop serve others before the next slice. onNotifications()
    // also calls drain() directly, so the flag keeps a second timer from being queued while one is
    // pending.
    if (!told_.isEmpty() && !drainScheduled_) {
        drainScheduled_ = true;
        QTimer::singleShot(0, this, [this] {
            drainScheduled_ = false;
            drain();
        });
    }
}

void RealtimeHub::accept(std::unique_ptr<QWebSocket> socket) {
    QUrlQuery q(socket->requestUrl());
    if (q.queryItemValue("apikey").toUtf8() != publicKey_) {
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, "Invalid API key");
        socket.release()->deleteLater();
        return;
    }
    QWebSocket* ws = socket.get();
    // Connected before the version check, so a socket turned away there is cleaned up here too.
    // The client entry goes first, so deliver() cannot reach a socket on its way out. The socket
    // is the sender of this very signal, so it is left to deleteLater() and not destroyed on the
    // spot.
    connect(ws, &QWebSocket::disconnected, this, [this, ws] {
        clients_.remove(ws);
        for (auto it = sockets_.begin(); it != sockets_.end(); ++it) {
            if (it->get() == ws) {
                it->release()->deleteLater();
                sockets_.erase(it);
                break;
            }
        }
    });
    sockets_.push_back(std::move(socket));

    // The framing the client reads; Phoenix clients that name none read 1.0.0.
    const QString vsn = q.queryItemValue("vsn");
    std::optional<Framing> framing;
    if (vsn.isEmpty() || vsn == "1.0.0") framing = Framing::objects;
    else if (vsn == "2.0.0") framing = Framing::arrays;
    if (!framing) {
        // A client that asked for a framing we do not speak is told so in the
        // default one, then the socket closes.
        const QString why =
            QString("The realtime protocol version %1 is not offered here; ask for 1.0.0 or 2.0.0.").arg(vsn);
        ws->sendTextMessage(QString::fromUtf8(encode(Framing::objects, QJsonValue(), QJsonValue(), "phoenix",
                                                     "phx_error", QJsonObject{{"reason", why}})));
        // This socket sits in sockets_ but never enters clients_, so it gets no changes and its
        // messages are not handled. If the closing handshake is not done after 5 seconds the
        // socket is aborted; the QPointer is null if it was deleted before that.
        ws->close(QWebSocketProtocol::CloseCodeProtocolError, "Unsupported protocol version");
        QPointer<QWebSocket> guard(ws);
        QTimer::singleShot(5000, this, [guard] { if (guard) guard->abort(); });
        return;
    }
    clients_.insert(ws, Client{ws, *framing, {}});
    connect(ws, &QWebSocket::textMessageReceived, this, [this, ws](const QString& text) {
        // Looked up again for each message, because entries of clients_ can move or vanish between
        // two messages.
        auto it = clients_.find(ws);
        if (it == clients_.end()) return;
        try {
            onMessage(*it, text);
        } catch (const std::exception& e) {
            qWarning("realtime: %s", e.what());
        }
    });
}

void RealtimeHub::closeAll() {
    for (auto& s : sockets_) {
        // Without this, close() could emit disconnected and its handler would erase from sockets_
        // while this loop walks it.
        s->disconnect(this);
        s->close();
    }
    clients_.clear();
    sockets_.clear();
}

// The array framing has fixed places, so absent refs are sent as null. The object framing always
// carries "ref", null if need be, but leaves "join_ref" out when there is none.
QByteArray RealtimeHub::encode(Framing framing, const QJsonValue& joinRef, const QJsonValue& ref, const QString& topic,
                               const QString& event, const QJsonValue& payload) const {
    if (framing == Framing::arrays)
        return compact(QJsonArray{orNull(joinRef), orNull(ref), topic, event, payload});
    QJsonObject frame{{"topic", topic}, {"event", event}, {"payload", payload}, {"ref", orNull(ref)}};
    if (!joinRef.isNull() && !joinRef.isUndefined()) frame.insert("join_ref", joinRef);
    return compact(frame);
}

void RealtimeHub::send(Client& client, const QJsonValue& joinRef, const QJsonValue& ref, const QString& topic,
                       const QString& event, const QJsonValue& payload) {
    client.socket->sendTextMessage(QString::fromUtf8(encode(client.framing, joinRef, ref, topic, event, payload)));
}

// Sends the request's own refs back, by which the client pairs the answer with its question.
void RealtimeHub::reply(Client& client, const Frame& frame, const QString& status, const QJsonObject& response) {
    send(client, frame.joinRef, frame.ref, frame.topic, "phx_reply",
         QJsonObject{{"status", status}, {"response", response}});
}

// Each refusal puts its reason in `why`, while success leaves `why` untouched. deliver() relies on
// that to tell whether it was given a reason. A key that reads as a caller but not as a signed-in
// user is refused here as well.
std::optional<Caller> RealtimeHub::userOf(const QByteArray& token, QString& why) const {
    if (token.isEmpty()) {
        why = "Joining a channel needs a signed-in user's access token.";
        return std::nullopt;
    }
    Caller caller;
    try {
        caller = auth_.callerOf(token);
    } catch (const ApiError& e) {
        why = e.message;
        return std::nullopt;
    }
    if (!caller.signedIn()) {
        why = "Joining a channel needs a signed-in user's access token; the public key is not one.";
        return std::nullopt;
    }
    return caller;
}

// Does nothing for a topic the client has not joined. `topic` must not refer to the channel's own
// string, since the channel is erased before the two frames are sent; its joinRef is copied out
// for the same reason. The client first gets the reason, then the phx_close that ends the channel.
void RealtimeHub::shut(Client& client, const QString& topic, const QString& message) {
    auto ch = client.channels.find(topic);
    if (ch == client.channels.end()) return;
    const QString joinRef = ch->joinRef;
    client.channels.erase(ch);
    send(client, joinRef, QJsonValue(), topic, "system",
         QJsonObject{{"channel", channelName(topic)}, {"extension", "system"}, {"message", message},
                     {"status", "error"}});
    send(client, joinRef, joinRef, topic, "phx_close", QJsonObject{});
}

void RealtimeHub::recheck(Client& client) {
    // Collected first and closed afterwards, because shut() erases from the hash this loop walks.
    QList<QPair<QString, QString>> refused;
    for (const Channel& ch : client.channels) {
        QString why;
        if (!userOf(ch.token, why)) refused.append({ch.topic, why});
    }
    for (const auto& [topic, why] : refused) shut(client, topic, why);
}

void RealtimeHub::onMessage(Client& client, const QString& text) {
    QJsonParseError perr{};
    QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &perr);
    Frame frame;
    // Text that is not JSON parses to a null document, which is neither array nor object, so it is
    // dropped without an answer in both framings.
    if (client.framing == Framing::arrays) {
        if (!doc.isArray() || doc.array().size() != 5) return;  // not a frame of this framing
        QJsonArray a = doc.array();
        frame = Frame{a[0], a[1], a[2].toString(), a[3].toString(), a[4].toObject()};
    } else {
        if (!doc.isObject()) return;
        QJsonObject o = doc.object();
        frame = Frame{o.value("join_ref"), o.value("ref"), o.value("topic").toString(), o.value("event").toString(),
                      o.value("payload").toObject()};
    }
    // A heartbeat belongs to no channel, so it is handled before the channel lookup. It also sets
    // the pace at which tokens are checked again; the "ok" goes out before any channel is closed.
    if (frame.topic == "phoenix" && frame.event == "heartbeat") {
        reply(client, frame, "ok", {});
        recheck(client);
        return;
    }
    if (frame.event == "phx_join") {
        join(client, frame);
        return;
    }
    auto ch = client.channels.find(frame.topic);
    if (ch == client.channels.end()) {
        reply(client, frame, "error", {{"reason", "unmatched topic"}});
        return;
    }
    if (frame.event == "phx_leave") {
        QString joinRef = ch->joinRef;
        client.channels.erase(ch);
        reply(client, frame, "ok", {});
        send(client, joinRef, joinRef, frame.topic, "phx_close", QJsonObject{});
    } else if (frame.event == "access_token") {
        QByteArray token = frame.payload.value("access_token").toString().toUtf8();
        QString why;
        std::optional<Caller> caller = userOf(token, why);
        // A refused token closes the channel; it does not fall back to the earlier token. An
        // accepted one replaces caller and token but keeps the bindings, so the next change is
        // weighed with the new claims.
        if (!caller) {
            shut(client, frame.topic, why);
            return;
        }
        ch->caller = *caller;
        ch->token = token;
        reply(client, frame, "ok", {});
    } else {
        reply(client, frame, "error", {{"reason", "unknown event " + frame.event}});
    }
}

// All checks come before the channel is stored, so a refused join leaves an earlier channel of the
// same topic as it was.
void RealtimeHub::join(Client& client, const Frame& frame) {
    const QString topic = frame.topic;
    auto refused = [&](const QString& reason) { reply(client, frame, "error", {{"reason", reason}}); };
    QString why;
    const QByteArray token = frame.payload.value("access_token").toString().toUtf8();
    std::optional<Caller> caller = userOf(token, why);
    if (!caller) return refused(why);

    Channel ch;
    ch.topic = topic;
    ch.token = token;
    // Without a join_ref the frame's own ref stands in. Both are kept as strings, so the number 3
    // becomes "3".
    ch.joinRef = orNull(frame.joinRef).isNull() ? frame.ref.toVariant().toString() : frame.joinRef.toVariant().toString();
    ch.caller = *caller;
    QJsonArray answer;
    const QJsonArray wanted = frame.payload.value("config").toObject().value("postgres_changes").toArray();
    auto earlier = client.channels.constFind(topic);
    // Joining a topic again replaces its channel, so the old one and its bindings do not count.
    // With 100 channels open, rejoining one counts 99 and passes, while a new topic counts 100 and
    // is refused.
    const int channelsElsewhere = int(client.channels.size()) - (earlier != client.channels.cend() ? 1 : 0);
    const int bindingsElsewhere =
        client.bindingCount() - (earlier != client.channels.cend() ? int(earlier->bindings.size()) : 0);
    if (channelsElsewhere >= kMaxChannels)
        return refused(QString("A socket holds at most %1 channels; leave one before joining another.").arg(kMaxChannels));
    // With 190 bindings elsewhere and 15 wanted, 205 is over 200 and the answer names 5 too many.
    if (bindingsElsewhere + wanted.size() > kMaxBindings)
        return refused(QString("A socket listens to at most %1 changes in all its channels; this join asks for %2 "
                               "more than it may.")
                           .arg(kMaxBindings)
                           .arg(bindingsElsewhere + wanted.size() - kMaxBindings));
    for (const QJsonValue& v : wanted) {
        QJsonObject c = v.toObject();
        const QString event = c.value("event").toString("*");
        // Ids come from one counter for the whole hub, so no two bindings share one; a join
        // refused later on still uses up its ids. The event is upper-cased for comparing, while
        // the echo below keeps the client's spelling.
        Binding b{nextBinding_++, event.toUpper(), c.value("table").toString(), c.value("filter").toString()};
        QString schema = c.value("schema").toString("public");
        // An empty table name means changes of any table, so there is no relation to look up and,
        // further down, a filter is refused.
        const Relation* rel = b.table.isEmpty() ? nullptr : catalog_.relation(b.table);
        if (schema != "public" || (!b.table.isEmpty() && !rel))
            return refused(
                QString("Unable to subscribe to changes of %1.%2: no such table.").arg(schema, b.table));
        if (!b.filter.isEmpty()) {
            if (!rel) return refused("A filter needs the table it filters.");
            try {
                // The clause is built only to see whether it throws; its text and parameters are
                // dropped. deliver() puts the filters of all subscribers into one statement, so a
                // bad one let through here would fail the delivery for the others too.
                SqlParams probe;
                whereClause(*rel, {splitFeedFilter(b.filter)}, probe);
            } catch (const ApiError& e) {
                return refused(QString("Unable to subscribe with the filter %1: %2").arg(b.filter, e.message));
            }
        }
        if (b.event != "*" && b.event != "INSERT" && b.event != "UPDATE" && b.event != "DELETE")
            return refused("Unknown change event " + event);
        ch.bindings.append(b);
        // The client matches its listeners by what it sent: echo it as sent.
        QJsonObject echo{{"id", b.id}, {"event", event}, {"schema", schema}};
        if (c.contains("table")) echo.insert("table", b.table);
        if (c.contains("filter")) echo.insert("filter", b.filter);
        answer.append(echo);
    }
    // Replaces an earlier channel of this topic along with its bindings.
    client.channels.insert(topic, ch);
    reply(client, frame, "ok", {{"postgres_changes", answer}});
    send(client, ch.joinRef, QJsonValue(), topic, "system",
         QJsonObject{{"channel", channelName(topic)}, {"extension", "postgres_changes"},
                     {"message", "Subscribed to PostgreSQL"}, {"status", "ok"}});
}

// The columns are read once per table and kept until stopListening(). Positive attnum leaves out
// system columns, and dropped columns are skipped. The reference points into tables_, so use it
// before the next call can insert.
const RealtimeHub::FeedTable& RealtimeHub::feedTable(const QString& table) {
    auto it = tables_.find(table);
    if (it != tables_.end()) return *it;
    FeedTable t;
    PgResult cols = checks_.exec(R"(
        select a.attname, ty.typname
          from pg_attribute a join pg_type ty on ty.oid = a.atttypid
         where a.attrelid = $1::regclass and a.attnum > 0 and not a.attisdropped
         order by a.attnum)",
                                 {ident(table)});
    for (const auto& row : cols.rows)
        t.columns.append(QJsonObject{{"name", QString::fromUtf8(*row[0])}, {"type", QString::fromUtf8(*row[1])}});
    return *tables_.insert(table, t);
}

// Works in stages: gather the bindings that want the change, close expired channels, drop accounts
// no longer served, ask the database once about rights and filters, then write the frames. A table
// the catalog does not know is skipped.
void RealtimeHub::deliver(const QJsonObject& change) {
    const QString table = change.value("table").toString();
    const QString type = change.value("type").toString();
    const Relation* rel = catalog_.relation(table);
    if (!rel) return;
    // The row a subscriber's rights and filters are weighed on: the one
    // written, or for a delete the one removed.
    const QJsonObject row = change.value(type == "DELETE" ? "old_record" : "record").toObject();
    const qint64 now = QDateTime::currentSecsSinceEpoch();

    // Who listens: each binding that wants this change, with the subscriber
    // (role and claims) and the filter it needs, each counted once.
    struct Want {
        QWebSocket* socket;
        Framing framing;
        QString topic;
        int binding;
        // A position in roles, claims and users, and so in the answer `visible`; `filter` is
        // likewise a position in filters and `met`.
        int caller;
        int filter;  // -1: none
    };
    QList<Want> wants;
    QHash<QByteArray, int> callerIndex;
    QJsonArray roles, claims;
    QStringList users;  // the account of each caller (empty: not signed in)
    QHash<QString, int> filterIndex;
    QStringList filters;
    QList<QPair<QWebSocket*, QString>> expired;
    for (Client& client : clients_) {
        for (const Channel& ch : client.channels) {
            // A token whose exp equals the current second already counts as expired. The channel
            // is only noted here, since closing it would change the hash being walked.
            if (ch.caller.claims.contains("exp") && qint64(ch.caller.claims.value("exp").toDouble()) <= now) {
                expired.append({client.socket, ch.topic});
                continue;
            }
            for (const Binding& b : ch.bindings) {
                if ((!b.table.isEmpty() && b.table != table) || (b.event != "*" && b.event != type)) continue;
                // Role and claims together identify a subscriber: three sockets with the same role
                // and claims share one index, and the database is asked about them once.
                QByteArray who = ch.caller.role + '\n' + compact(ch.caller.claims);
                auto c = callerIndex.constFind(who);
                if (c == callerIndex.cend()) {
                    c = callerIndex.insert(who, int(roles.size()));
                    roles.append(QString::fromLatin1(ch.caller.role));
                    claims.append(QString::fromUtf8(compact(ch.caller.claims)));
                    users.append(ch.caller.signedIn() ? ch.caller.claims.value("sub").toString() : QString());
                }
                int f = -1;
                if (!b.filter.isEmpty()) {
                    auto fi = filterIndex.constFind(b.filter);
                    if (fi == filterIndex.cend()) {
                        fi = filterIndex.insert(b.filter, int(filters.size()));
                        filters.append(b.filter);
                    }
                    f = *fi;
                }
                // The bindings of one channel are appended one after another; the frame loop at
                // the end needs them side by side.
                wants.append(Want{client.socket, client.framing, ch.topic, b.id, *c, f});
            }
        }
    }
    // Done before the early return, so expired channels close even when nobody wants this change.
    for (const auto& [socket, topic] : expired) {
        auto client = clients_.find(socket);
        if (client != clients_.end()) shut(*client, topic, "Token has expired; send a fresh access token and join again.");
    }
    if (wants.isEmpty()) return;

    // An account banned, suspended or disabled since it joined hears no more:
    // its channels close with the reason.
    QSet<QString> signedIn(users.cbegin(), users.cend());
    // The empty string stands for callers who are not signed in; they have no account to ask
    // about.
    signedIn.remove(QString());
    const QSet<QString> refused = auth_.gate().refusedAmong(checks_, signedIn.values());
    if (!refused.isEmpty()) {
        QList<Want> kept;
        QList<QPair<QWebSocket*, QString>> shutOut;
        for (const Want& w : wants) {
            // A channel with several bindings is noted once, so it is closed once. Dropping wants
            // keeps their order and leaves roles, claims and users alone, so the indexes still
            // fit.
            if (!refused.contains(users[w.caller])) kept.append(w);
            else if (!shutOut.contains(qMakePair(w.socket, w.topic))) shutOut.append({w.socket, w.topic});
        }
        wants = kept;
        for (const auto& [socket, topic] : shutOut) {
            auto client = clients_.find(socket);
            if (client == clients_.end()) continue;
            QString why;
            // The stored token is read again only for the wording of the refusal. If it still
            // passes, `why` stays empty and the general sentence is sent.
            userOf(client->channels.value(topic).token, why);
            shut(*client, topic, why.isEmpty() ? QStringLiteral("This account may no longer be served.") : why);
        }
        if (wants.isEmpty()) return;
    }

    // One question for the change: whom may it be shown to, and which filters
    // does its row meet.
    SqlParams params;
    const QByteArray name = ident(rel->name);
    QByteArray tableParam = params.add(name);
    QByteArray rowParam = params.add(compact(row));
    QByteArray rolesParam = params.add(compact(roles));
    QByteArray claimsParam = params.add(compact(claims));
    // Each filter becomes one exists() test over the row, rebuilt as a record of its table from
    // the JSON. exists() yields true or false, never null, and the tests stand in the order of
    // `filters`.
    QByteArrayList tests;
    for (const QString& f : filters)
        tests.append("exists (select 1 from jsonb_populate_record(null::" + name + ", " + rowParam + "::jsonb) as " +
                     name + whereClause(*rel, {splitFeedFilter(f)}, params) + ")");
    // The one row that comes back has two boolean arrays: first one answer per caller, in the
    // order of roles and claims, then one per filter. With no filters the second is '{}', which
    // booleans() reads as an empty list.
    QByteArray sql = "select qrd.feed_visible(" + tableParam + "::regclass, " + rowParam +
                     "::jsonb, array(select jsonb_array_elements_text(" + rolesParam +
                     "::jsonb)), array(select jsonb_array_elements_text(" + claimsParam + "::jsonb)))::text, " +
                     (tests.isEmpty() ? QByteArray("'{}'") : "array[" + tests.join(", ") + "]::text");
    PgResult answer = checks_.exec(sql, params.values());
    const QList<bool> visible = booleans(answer.rows[0][0]);
    const QList<bool> met = booleans(answer.rows[0][1]);

    QJsonObject data{{"schema", "public"}, {"table", table}, {"type", type},
                     {"commit_timestamp", change.value("at")}, {"columns", feedTable(table).columns},
                     {"errors", QJsonValue()}};
    // An insert carries only "record", an update both records, and a delete only "old_record".
    if (type != "DELETE") data.insert("record", change.value("record"));
    if (type == "UPDATE") data.insert("old_record", change.value("old_record"));
    if (type == "DELETE") {
        // A deleted row is told by its key, as for a table under row-level
        // security: the rest of it is no longer anyone's to read.
        QJsonObject key;
        // With the primary key id, the removed row {"id":7,"name":"x"} is told as {"id":7}.
        for (const QString& c : rel->primaryKey) key.insert(c, row.value(c));
        data.insert("old_record", key);
    }
    // Turned into text once and pasted into each frame, however many channels receive it.
    const QByteArray dataText = compact(data);

    // One frame per channel, carrying the ids of its bindings that want it.
    for (qsizetype i = 0; i < wants.size();) {
        const Want& head = wants[i];
        QWebSocket* socket = head.socket;
        const Framing framing = head.framing;
        const QString topic = head.topic;
        QByteArrayList ids;
        // This loop alone moves i forward. The head matches itself, so it advances by at least one
        // and the outer loop ends. Bindings 5 and 6 of one channel followed by 7 of another give
        // two frames; if 6 has a filter the row does not meet, the first carries ids [5].
        for (; i < wants.size() && wants[i].socket == socket && wants[i].topic == topic; ++i) {
            const Want& w = wants[i];
            // An answer missing from the list counts as no.
            if (!visible.value(w.caller, false)) continue;
            if (w.filter >= 0 && !met.value(w.filter, false)) continue;
            ids.append(QByteArray::number(w.binding));
        }
        if (ids.isEmpty()) continue;
        const QByteArray payload = "{\"data\":" + dataText + ",\"ids\":[" + ids.join(',') + "]}";
        const QByteArray quotedTopic = compact(topic);
        // The same shape encode() gives a frame without refs, written by hand so the shared text
        // need not be parsed and serialised again for each channel.
        const QByteArray frame = framing == Framing::arrays
            ? "[null,null," + quotedTopic + ",\"postgres_changes\"," + payload + "]"
            : "{\"event\":\"postgres_changes\",\"payload\":" + payload + ",\"ref\":null,\"topic\":" + quotedTopic + "}";
        socket->sendTextMessage(QString::fromUtf8(frame));
    }
}

}  // namespace qrd::devserver
