// The realtime feed: joins, filtered delivery, heartbeats and leaving, in both
// framings; deletes, rows as written, the caps and the token a join needs.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWebSocket>
#include "devserver/backend_client.h"
#include "support/private_devserver.h"
#include "support/wait_for.h"

namespace qrd::test {
namespace {

// Each text frame is kept twice: raw_ holds the text as it came, and frames_ holds an object with
// named fields whichever framing was used. Tests can so read both versions alike, and await
// removes frames from frames_ while raw_ stays complete.
class Socket {
public:
    // `vsn` empty: the URL names no version.
    explicit Socket(const DevserverInfo& info, const QString& vsn = "1.0.0") : arrays_(vsn == "2.0.0") {
        // The handlers are connected before open, so a frame sent straight after the handshake is
        // not missed. They capture this, which ties the object to its address.
        QObject::connect(&ws_, &QWebSocket::textMessageReceived, [this](const QString& t) {
            raw_.append(t);
            QJsonDocument d = QJsonDocument::fromJson(t.toUtf8());
            // A 2.0.0 frame is an array whose meaning lies in the positions; naming them here
            // gives the same object as a 1.0.0 frame. For instance
            // ["1","1","realtime:ok","phx_reply",{}] becomes an object whose event is phx_reply.
            if (d.isArray()) {
                QJsonArray a = d.array();
                frames_.append(QJsonObject{{"join_ref", a[0]}, {"ref", a[1]}, {"topic", a[2]}, {"event", a[3]},
                                           {"payload", a[4]}});
            } else {
                frames_.append(d.object());
            }
        });
        QObject::connect(&ws_, &QWebSocket::disconnected, [this] { closed_ = true; });
        QEventLoop loop;
        QObject::connect(&ws_, &QWebSocket::connected, &loop, &QEventLoop::quit);
        // The wait ends on connecting or after five seconds, whichever comes first, and the
        // constructor reports no failure. A test that needs the connection checks connected() or
        // fails at its first await.
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        ws_.open(QUrl(info.realtimeUrl + "?apikey=" + info.publicKey + (vsn.isEmpty() ? "" : "&vsn=" + vsn)));
        loop.exec();
    }
    bool connected() const { return ws_.state() == QAbstractSocket::ConnectedState; }
    bool closed() const { return closed_; }
    const QStringList& raw() const { return raw_; }
    // Sends in the framing chosen at construction: arrays for 2.0.0 and objects for any other
    // version, the unsupported 3.0.0 included. The same ref is sent as join_ref too, even for
    // messages after the join.
    void push(const QString& topic, const QString& event, const QJsonObject& payload, const QString& ref) {
        QByteArray text = arrays_ ? QJsonDocument(QJsonArray{ref, ref, topic, event, payload}).toJson(QJsonDocument::Compact)
                                  : QJsonDocument(QJsonObject{{"topic", topic}, {"event", event}, {"payload", payload},
                                                              {"ref", ref}, {"join_ref", ref}})
                                        .toJson(QJsonDocument::Compact);
        ws_.sendTextMessage(QString::fromUtf8(text));
    }
    // The first frame (taken) with that event, waiting up to `ms`.
    std::optional<QJsonObject> await(const QString& event, int ms = 3000) {
        // The search goes by event alone, not by topic or ref, and frames of other events stay
        // queued in their order. An unread reply is thus handed to the next wait for phx_reply, so
        // a test must read the replies it caused before it relies on a later one. Nothing in time
        // gives an empty optional.
        std::optional<QJsonObject> frame;
        waitFor([&] {
            for (int i = 0; i < frames_.size(); ++i)
                if (frames_[i]["event"].toString() == event) {
                    frame = frames_.takeAt(i);
                    return true;
                }
            return false;
        }, ms);
        return frame;
    }
    // The join's answer: its reply's status (and the reason of a refusal).
    QString join(const QString& topic, const QJsonObject& payload, const QString& ref, QString* reason = nullptr) {
        push(topic, "phx_join", payload, ref);
        // Takes the oldest unread reply, so no earlier one may be waiting. On a timeout the text
        // "no reply" is returned, which equals neither "ok" nor "error", and `reason` is left as
        // it was.
        auto r = await("phx_reply");
        if (!r) return "no reply";
        QJsonObject p = (*r)["payload"].toObject();
        if (reason) *reason = p["response"].toObject()["reason"].toString();
        return p["status"].toString();
    }
    void waitClosed(int ms = 3000) {
        QElapsedTimer t;
        t.start();
        // The predicate gives up by itself after `ms`; the extra second keeps waitFor's own limit
        // from ending the wait first. Nothing is returned either way, so the caller asks closed()
        // afterwards.
        waitFor([&] { return closed_ || t.elapsed() >= ms; }, ms + 1000);
    }

private:
    QWebSocket ws_;
    bool arrays_;
    bool closed_ = false;
    QStringList raw_;
    QList<QJsonObject> frames_;
};

// One entry of a join's postgres_changes list. Without a filter the key is left out and the entry
// covers the whole table; the event "*" covers inserts, updates and deletes.
QJsonObject changeOf(const QString& event, const QString& table, const QString& filter = {}) {
    QJsonObject c{{"event", event}, {"schema", "public"}, {"table", table}};
    if (!filter.isEmpty()) c.insert("filter", filter);
    return c;
}

QJsonObject joinPayload(const QByteArray& token, const QJsonArray& changes) {
    QJsonObject p{{"config", QJsonObject{{"postgres_changes", changes}}}};
    // A null token leaves the key out altogether, while an empty but non-null one would be sent as
    // an empty text. JoiningNeedsAUsersToken uses the null form for its "no token" case.
    if (!token.isNull()) p.insert("access_token", QString::fromUtf8(token));
    return p;
}

QJsonObject joinPayload(const QByteArray& token, const QString& orgId) {
    return joinPayload(token, QJsonArray{changeOf("INSERT", "hour_comments", "org_id=eq." + orgId)});
}

QJsonObject dataOf(const QJsonObject& frame) { return frame["payload"].toObject()["data"].toObject(); }

// The next change of the row `id` on the socket, skipping the rows that other
// tests write at the same time.
std::optional<QJsonObject> changeOfRow(Socket& s, const QString& id, int ms = 3000) {
    // Changes of other rows are dropped for good as they are passed over, so two rows cannot be
    // looked for one after the other on the same socket. The limit holds for each wait anew, so
    // steady traffic from other tests can make the search last longer than `ms`.
    while (auto next = s.await("postgres_changes", ms)) {
        QJsonObject data = dataOf(*next);
        // A delete has no record, just old_record, so the id is looked for where that kind of
        // change carries it.
        QString rowId = data[data["type"] == "DELETE" ? "old_record" : "record"].toObject()["id"].toString();
        if (rowId == id) return data;
    }
    return std::nullopt;
}

// A tally clerk, a running shift at the clerk's own site and one machine of
// that site, to hang rows on.
struct Place {
    QByteArray token;
    QString clerk;
    // Holds id, org_id and site_id, as selected in clerksPlace; rollover copies all three.
    QJsonObject shift;
    QString machine;
};

// Everything is looked up with the clerk's own token, so the place is one the clerk can read. The
// checks are EXPECT because ASSERT returns without a value and does not compile in a function that
// returns one.
Place clerksPlace(Backend& be) {
    const QJsonObject account = be.info().account("tally_clerk");
    Place p{be.token(account["email"].toString()), account["id"].toString(), {}, {}};
    QJsonArray sites = be.get("/rest/v1/sites?select=id&code=eq." + account["site"].toString(), p.token).rows();
    EXPECT_EQ(sites.size(), 1);
    const QString site = sites[0].toObject()["id"].toString();
    // Newest first with a limit of one, so several open or running shifts still give a single row,
    // and the check below fails when there is none.
    QJsonArray shifts = be.get("/rest/v1/shifts?select=id,org_id,site_id&site_id=eq." + site +
                                   "&status=in.(open,in_progress)&order=starts_at.desc&limit=1", p.token).rows();
    EXPECT_EQ(shifts.size(), 1);
    QJsonArray machines = be.get("/rest/v1/machines?select=id&site_id=eq." + site + "&limit=1", p.token).rows();
    EXPECT_EQ(machines.size(), 1);
    p.shift = shifts[0].toObject();
    p.machine = machines[0].toObject()["id"].toString();
    return p;
}

// The caller picks the id, to follow the row's changes by it, and the notes, to tell whether the
// row came through as written. Organisation, site and shift come from one shift row and so agree
// with each other.
QJsonObject rollover(const Place& at, const QString& id, const QString& notes) {
    return QJsonObject{{"id", id}, {"org_id", at.shift["org_id"]}, {"site_id", at.shift["site_id"]},
                       {"shift_id", at.shift["id"]}, {"machine_id", at.machine}, {"opening_hours", 1200.5},
                       {"bcm_factor", 2.5}, {"notes", notes}, {"captured_by", at.clerk},
                       {"captured_at", "2026-09-01T10:00:00.000Z"}};
}

// Two organisations listen with the same kind of filter and one row is written. That ours receives
// it shows the change went out, which gives weight to the silence on theirs.
TEST(RealtimeTest, AnInsertReachesTheSubscribedFilterOnly) {
    Backend be;
    QByteArray kestrel = be.tokenFor("tally_clerk", "KESTREL", "NPIT");
    QByteArray basalt = be.tokenFor("tally_clerk", "BASALT");
    Socket ours(be.info()), theirs(be.info());
    ASSERT_TRUE(ours.connected());
    ours.push("realtime:qrd:t1:capture", "phx_join", joinPayload(kestrel, kKestrel), "1");
    theirs.push("realtime:qrd:t2:capture", "phx_join", joinPayload(basalt, kBasalt), "1");
    auto reply = ours.await("phx_reply");
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["payload"].toObject()["status"].toString(), "ok");
    auto system = ours.await("system");
    ASSERT_TRUE(system);
    EXPECT_EQ((*system)["payload"].toObject()["status"].toString(), "ok");
    ASSERT_TRUE(theirs.await("system"));

    // An hour of the running shift, which still takes captures.
    QJsonObject running = be.get("/rest/v1/shifts?select=id,starts_at&status=eq.in_progress&site_id=eq." + kNorthPit,
                                 kestrel).rows()[0].toObject();
    QJsonObject line{{"shift_id", running["id"]}, {"hour_slot", running["starts_at"]},
                     {"excavator_id", be.get("/rest/v1/machines?select=id&class=eq.excavator&site_id=eq." + kNorthPit,
                                             kestrel).rows()[0].toObject()["id"]}};
    QString id = newId();
    Answer a = be.json("POST", "/rest/v1/hour_comments", QJsonObject{{"id", id}, {"org_id", kKestrel},
        {"site_id", kNorthPit}, {"shift_id", line["shift_id"]}, {"excavator_id", line["excavator_id"]},
        {"hour_slot", line["hour_slot"]}, {"comment", "Road wet"}, {"captured_by", be.info().account("tally_clerk", "KESTREL", "NPIT")["id"]},
        {"captured_at", "2026-09-01T10:00:00.000Z"}}, kestrel);
    ASSERT_EQ(a.status, 201) << a.body.constData();
    // Other tests write hour comments of this organisation at the same time:
    // this test follows its own row.
    std::optional<QJsonObject> data = changeOfRow(ours, id);
    ASSERT_TRUE(data);
    EXPECT_EQ((*data)["type"].toString(), "INSERT");
    EXPECT_EQ((*data)["table"].toString(), "hour_comments");
    EXPECT_EQ((*data)["record"].toObject()["id"].toString(), id);
    // Drains the socket until 800 ms pass without a change. Basalt rows written by other tests may
    // turn up here; this row, or a row of any other organisation, is a failure.
    while (auto other = theirs.await("postgres_changes", 800)) {
        EXPECT_NE(dataOf(*other)["record"].toObject()["id"].toString(), id) << "another organisation heard the row";
        EXPECT_EQ(dataOf(*other)["record"].toObject()["org_id"].toString(), kBasalt);
    }
}

TEST(RealtimeTest, AnotherOrganisationHearsNothingOfARowEvenUnfiltered) {
    Backend be;
    QByteArray kestrel = be.tokenFor("tally_clerk", "KESTREL", "NPIT");
    Socket theirs(be.info());
    ASSERT_TRUE(theirs.connected());
    // With no filter and the event "*", the subscription itself asks for all of the table's
    // changes, so what keeps the Kestrel row away has to be the server's own check of who is
    // listening.
    QJsonObject everything{{"access_token", QString::fromUtf8(be.tokenFor("tally_clerk", "BASALT"))},
                           {"config", QJsonObject{{"postgres_changes", QJsonArray{QJsonObject{
                               {"event", "*"}, {"schema", "public"}, {"table", "hour_comments"}}}}}}};
    theirs.push("realtime:qrd:t3:capture", "phx_join", everything, "1");
    ASSERT_TRUE(theirs.await("system"));
    QJsonObject running = be.get("/rest/v1/shifts?select=id,starts_at&status=eq.in_progress&site_id=eq." + kNorthPit,
                                 kestrel).rows()[0].toObject();
    QString machine = be.get("/rest/v1/machines?select=id&class=eq.excavator&site_id=eq." + kNorthPit, kestrel)
                          .rows()[0].toObject()["id"].toString();
    QString id = newId();
    Answer a = be.json("POST", "/rest/v1/hour_comments", QJsonObject{{"id", id}, {"org_id", kKestrel},
        {"site_id", kNorthPit}, {"shift_id", running["id"]}, {"excavator_id", machine},
        {"hour_slot", running["starts_at"]}, {"comment", "Not for Basalt"},
        {"captured_by", be.info().account("tally_clerk", "KESTREL", "NPIT")["id"]},
        {"captured_at", "2026-09-01T10:00:00.000Z"}}, kestrel);
    ASSERT_EQ(a.status, 201) << a.body.constData();
    // No Kestrel socket listens here, so nothing tells when the change went out. The loop ends
    // after 1500 ms of silence, and each frame that does come is checked to be of no Kestrel row.
    while (auto heard = theirs.await("postgres_changes", 1500)) {
        QJsonObject record = (*heard)["payload"].toObject()["data"].toObject()["record"].toObject();
        EXPECT_NE(record["id"].toString(), id) << "another organisation heard the row";
        EXPECT_NE(record["org_id"].toString(), kKestrel);
    }
}

TEST(RealtimeTest, HeartbeatsLeavingAndBadJoinsAreAnswered) {
    Backend be;
    Socket s(be.info());
    // A heartbeat goes to the topic phoenix, needs no join and no token, and its reply carries the
    // ref back.
    s.push("phoenix", "heartbeat", {}, "7");
    auto beat = s.await("phx_reply");
    ASSERT_TRUE(beat);
    EXPECT_EQ((*beat)["ref"].toString(), "7");
    QByteArray token = be.tokenFor("tally_clerk");
    EXPECT_EQ(s.join("realtime:bad", joinPayload(token, QJsonArray{changeOf("*", "no_such_table")}), "2"), "error");
    s.push("realtime:ok", "phx_join", joinPayload(token, kKestrel), "3");
    ASSERT_TRUE(s.await("system"));
    s.push("realtime:ok", "access_token", QJsonObject{{"access_token", QString::fromUtf8(token)}}, "4");
    s.push("realtime:ok", "phx_leave", {}, "5");
    auto closed = s.await("phx_close");
    ASSERT_TRUE(closed);
    EXPECT_EQ((*closed)["topic"].toString(), "realtime:ok");
}

// Version 2.0.0 frames are arrays [join_ref, ref, topic, event, payload], both
// ways; version 1.0.0 (also when the URL names none) frames are objects.
TEST(RealtimeTest, EachProtocolVersionGetsItsOwnFraming) {
    Backend be;
    Place at = clerksPlace(be);
    const QByteArray token = at.token;
    // The empty string must behave as 1.0.0 does, so both fall into the object branch of the
    // checks below.
    for (QString vsn : {"2.0.0", "1.0.0", ""}) {
        SCOPED_TRACE(vsn.toStdString());
        Socket s(be.info(), vsn);
        ASSERT_TRUE(s.connected());
        s.push("phoenix", "heartbeat", {}, "7");
        auto beat = s.await("phx_reply");
        ASSERT_TRUE(beat);
        EXPECT_EQ((*beat)["ref"].toString(), "7");
        EXPECT_EQ((*beat)["payload"].toObject()["status"].toString(), "ok");
        const QString topic = "realtime:qrd:" + newId() + ":capture";
        ASSERT_EQ(s.join(topic, joinPayload(token, QJsonArray{changeOf("*", "rollovers", "org_id=eq." + kKestrel)}), "9"),
                  "ok");
        ASSERT_TRUE(s.await("system"));
        const QString id = newId();
        Answer a = be.json("POST", "/rest/v1/rollovers", rollover(at, id, "framing " + vsn), token);
        ASSERT_EQ(a.status, 201) << a.body.constData();
        ASSERT_TRUE(changeOfRow(s, id));
        // By now the socket has received the heartbeat's reply, the join's reply, the system frame
        // and a change, so the framing is checked on each of these kinds and not on a reply alone.
        for (const QString& text : s.raw()) {
            QJsonDocument d = QJsonDocument::fromJson(text.toUtf8());
            if (vsn == "2.0.0") {
                ASSERT_TRUE(d.isArray()) << text.toStdString();
                EXPECT_EQ(d.array().size(), 5) << text.toStdString();
            } else {
                EXPECT_TRUE(d.isObject()) << text.toStdString();
            }
        }
        // The heartbeat was the first message sent, so its reply is expected as the first frame,
        // and the topic at index 2 confirms the order of the fields.
        QJsonDocument first = QJsonDocument::fromJson(s.raw().first().toUtf8());
        if (vsn == "2.0.0") {
            EXPECT_EQ(first.array()[2].toString(), "phoenix");
        }
    }
}

TEST(RealtimeTest, AnUnknownProtocolVersionIsRefusedWithAnErrorFrame) {
    Backend be;
    // The connection is still made, as the refusal comes as a frame over it, and the server closes
    // it afterwards. This socket sends nothing; the version in the URL is enough to be refused.
    Socket s(be.info(), "3.0.0");
    auto error = s.await("phx_error");
    ASSERT_TRUE(error);
    EXPECT_TRUE((*error)["payload"].toObject()["reason"].toString().contains("3.0.0"));
    s.waitClosed();
    EXPECT_TRUE(s.closed());
}

// The feed carries each row as it was written: a row deleted right after its
// insert tells of both, in order, every time. A delete tells the row's key;
// another organisation's subscriber, filtered or not, hears none of it.
TEST(RealtimeTest, InsertsUpdatesAndDeletesArriveWithTheirRows) {
    Backend be;
    Place at = clerksPlace(be);
    const QByteArray token = at.token;
    Socket ours(be.info(), "2.0.0"), theirs(be.info());
    ASSERT_EQ(ours.join("realtime:qrd:rows:capture",
                        joinPayload(token, QJsonArray{changeOf("*", "rollovers", "org_id=eq." + kKestrel)}), "1"),
              "ok");
    ASSERT_EQ(theirs.join("realtime:qrd:other:capture",
                          joinPayload(be.tokenFor("tally_clerk", "BASALT"), QJsonArray{changeOf("*", "rollovers")}), "1"),
              "ok");
    QSet<QString> ids;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const QString id = newId();
        ids.insert(id);
        ASSERT_EQ(be.json("POST", "/rest/v1/rollovers", rollover(at, id, "round " + QString::number(round)), token).status, 201);
        if (round % 4 == 0) {
            ASSERT_EQ(be.json("PATCH", "/rest/v1/rollovers?id=eq." + id, QJsonObject{{"closing_hours", 1210.0}}, token).status, 204);
        }
        // All of a round's writes are done before its first change is read, so the row is already
        // gone when its insert is looked at. A feed that read the row back at that point would
        // have nothing to send.
        ASSERT_EQ(be.send("DELETE", "/rest/v1/rollovers?id=eq." + id, {}, {{"Authorization", "Bearer " + token}}).status, 204);

        // changeOfRow gives the changes of this id in order of arrival, so checking the types one
        // after the other also checks their order.
        auto inserted = changeOfRow(ours, id);
        ASSERT_TRUE(inserted);
        EXPECT_EQ((*inserted)["type"].toString(), "INSERT");
        EXPECT_EQ((*inserted)["record"].toObject()["notes"].toString(), "round " + QString::number(round));
        EXPECT_FALSE(inserted->contains("old_record"));
        if (round % 4 == 0) {
            auto updated = changeOfRow(ours, id);
            ASSERT_TRUE(updated);
            EXPECT_EQ((*updated)["type"].toString(), "UPDATE");
            EXPECT_EQ((*updated)["record"].toObject()["closing_hours"].toDouble(), 1210.0);
            EXPECT_EQ((*updated)["old_record"].toObject(), (QJsonObject{{"id", id}}));
        }
        auto deleted = changeOfRow(ours, id);
        ASSERT_TRUE(deleted);
        EXPECT_EQ((*deleted)["type"].toString(), "DELETE");
        EXPECT_EQ((*deleted)["old_record"].toObject(), (QJsonObject{{"id", id}}));
        EXPECT_FALSE(deleted->contains("record"));
        if (round == 0) {
            QHash<QString, QString> types;
            for (const QJsonValue& c : (*inserted)["columns"].toArray())
                types.insert(c["name"].toString(), c["type"].toString());
            EXPECT_EQ(types.value("id"), "uuid");
            EXPECT_EQ(types.value("captured_at"), "timestamptz");
            EXPECT_EQ(types.value("opening_hours"), "float8");
            EXPECT_EQ(types.value("notes"), "text");
        }
    }
    // Anything this socket heard during the twenty rounds has been queueing, so the loop goes
    // through it now and stops after 800 ms of silence.
    while (auto other = theirs.await("postgres_changes", 800)) {
        QJsonObject data = dataOf(*other);
        QString rowId = data[data["type"] == "DELETE" ? "old_record" : "record"].toObject()["id"].toString();
        EXPECT_FALSE(ids.contains(rowId)) << "another organisation heard " << data["type"].toString().toStdString();
    }
}

// A row too long for one database notification is announced all the same,
// and its write is taken.
TEST(RealtimeTest, ALongRowIsAnnouncedWhole) {
    Backend be;
    Place at = clerksPlace(be);
    const QByteArray token = at.token;
    Socket s(be.info());
    ASSERT_EQ(s.join("realtime:qrd:long:capture",
                     joinPayload(token, QJsonArray{changeOf("INSERT", "rollovers", "org_id=eq." + kKestrel)}), "1"),
              "ok");
    const QString id = newId();
    // The text has 25 characters, and 25 times 400 makes 10,000, above the 8000 bytes that a
    // PostgreSQL NOTIFY payload must stay below by default.
    const QString notes = QString("Ten thousand characters. ").repeated(400);
    Answer a = be.json("POST", "/rest/v1/rollovers", rollover(at, id, notes), token);
    ASSERT_EQ(a.status, 201) << a.body.constData();
    auto inserted = changeOfRow(s, id);
    ASSERT_TRUE(inserted);
    EXPECT_EQ((*inserted)["record"].toObject()["notes"].toString(), notes);
    be.send("DELETE", "/rest/v1/rollovers?id=eq." + id, {}, {{"Authorization", "Bearer " + token}});
}

TEST(RealtimeTest, JoiningNeedsAUsersToken) {
    Backend be;
    Socket s(be.info());
    const QJsonArray changes{changeOf("INSERT", "rollovers")};
    struct Case {
        const char* name;
        QByteArray token;
    } cases[] = {{"no token", QByteArray()},
                 {"the public key", be.info().publicKey.toUtf8()},
                 {"not a token", "not-a-token"}};
    int ref = 1;
    // Three refused joins on one socket, each on its own topic, must not keep the valid join after
    // them from succeeding.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString reason;
        EXPECT_EQ(s.join("realtime:qrd:anon:" + QString::number(ref), joinPayload(c.token, changes),
                         QString::number(ref), &reason),
                  "error");
        EXPECT_FALSE(reason.isEmpty());
        ++ref;
    }
    EXPECT_EQ(s.join("realtime:qrd:user", joinPayload(be.tokenFor("tally_clerk"), changes), "9"), "ok");
    // A token that no longer holds closes the channel it is sent to.
    s.push("realtime:qrd:user", "access_token", QJsonObject{{"access_token", "not-a-token"}}, "10");
    auto system = s.await("system");
    ASSERT_TRUE(system);
    // The join's own system frame, with status ok, was not read and may come first; in that case
    // the next one is taken. If the first is already the error, it is kept.
    system = (*system)["payload"].toObject()["status"] == "ok" ? s.await("system") : system;
    ASSERT_TRUE(system);
    EXPECT_EQ((*system)["payload"].toObject()["status"].toString(), "error");
    ASSERT_TRUE(s.await("phx_close"));
}

TEST(RealtimeTest, ChannelsAndBindingsPerSocketAreCapped) {
    Backend be;
    QByteArray token = be.tokenFor("tally_clerk");
    Socket s(be.info());
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(s.join("realtime:cap:" + QString::number(i), joinPayload(token, QJsonArray{changeOf("INSERT", "rollovers")}),
                         QString::number(i + 1)),
                  "ok")
            << i;
    }
    QString reason;
    // The list of changes is empty, so the refusal comes from the number of channels and not from
    // that of bindings. The reason is expected to name the limit.
    EXPECT_EQ(s.join("realtime:cap:100", joinPayload(token, QJsonArray{}), "200", &reason), "error");
    EXPECT_TRUE(reason.contains("100")) << reason.toStdString();
    // Joining a topic again replaces its channel: not one more.
    EXPECT_EQ(s.join("realtime:cap:0", joinPayload(token, QJsonArray{changeOf("UPDATE", "rollovers")}), "201"), "ok");

    Socket t(be.info());
    QJsonArray many;
    for (int i = 0; i < 201; ++i) many.append(changeOf("INSERT", "rollovers"));
    EXPECT_EQ(t.join("realtime:many", joinPayload(token, many), "1", &reason), "error");
    EXPECT_TRUE(reason.contains("200")) << reason.toStdString();
    // 201 bindings are refused and 200 are taken on the same socket and topic, so the limit is
    // inclusive and a refused join uses up none of it.
    many.removeLast();
    EXPECT_EQ(t.join("realtime:many", joinPayload(token, many), "2"), "ok");
}

// An account banned after it joined hears nothing more: the next change it
// would have heard closes its channel with the reason, and so does its next
// heartbeat. On a backend of its own, as it bans a demo account.
TEST(RealtimeTest, ABannedAccountIsCutOffAtTheNextChangeAndHeartbeat) {
    PrivateDevserver server;
    ASSERT_TRUE(server.start(kPinnedDemo));
    Backend be(server.info);
    Place at = clerksPlace(be);
    // The watcher gets banned and the clerk does the writing, so the insert after the ban is still
    // accepted with 201.
    const QJsonObject watcher = be.info().account("shift_supervisor");
    const QByteArray token = be.token(watcher["email"].toString());
    const QJsonArray changes{changeOf("INSERT", "rollovers", "org_id=eq." + kKestrel)};
    Socket onChange(be.info()), onBeat(be.info(), "2.0.0");
    ASSERT_EQ(onChange.join("realtime:qrd:ban:capture", joinPayload(token, changes), "1"), "ok");
    // This one hears of no rollover, so only its heartbeat can cut it off.
    ASSERT_EQ(onBeat.join("realtime:qrd:ban:notes",
                          joinPayload(token, QJsonArray{changeOf("INSERT", "notifications", "user_id=eq." + watcher["id"].toString())}),
                          "1"),
              "ok");
    // These frames belong to the joins. Taking them now makes the next system frame on each socket
    // the one that tells of the ban.
    ASSERT_TRUE(onChange.await("system"));
    ASSERT_TRUE(onBeat.await("system"));
    ASSERT_EQ(be.admin("POST", "/account", QJsonObject{{"email", watcher["email"]}, {"banned", true}}).status, 204);

    const QString id = newId();
    ASSERT_EQ(be.json("POST", "/rest/v1/rollovers", rollover(at, id, "after the ban"), at.token).status, 201);
    auto system = onChange.await("system");
    ASSERT_TRUE(system);
    EXPECT_EQ((*system)["payload"].toObject()["status"].toString(), "error");
    EXPECT_TRUE(onChange.await("phx_close"));
    EXPECT_FALSE(onChange.await("postgres_changes", 500)) << "a banned account heard a change";

    onBeat.push("phoenix", "heartbeat", {}, "5");
    ASSERT_TRUE(onBeat.await("phx_reply"));
    system = onBeat.await("system");
    ASSERT_TRUE(system);
    EXPECT_EQ((*system)["payload"].toObject()["status"].toString(), "error");
    EXPECT_TRUE(onBeat.await("phx_close"));
    QString reason;
    // The socket can still carry a join, and the token is the one accepted before, yet the join is
    // refused because the account is now banned.
    EXPECT_EQ(onBeat.join("realtime:qrd:ban:again", joinPayload(token, changes), "6", &reason), "error");
}

}  // namespace
}  // namespace qrd::test
