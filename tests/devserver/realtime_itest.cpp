// The realtime feed: joins, filtered delivery, heartbeats and leaving.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWebSocket>
#include "devserver/backend_client.h"

namespace qrd::test {
namespace {

class Socket {
public:
    explicit Socket(const DevserverInfo& info) {
        QObject::connect(&ws_, &QWebSocket::textMessageReceived, [this](const QString& t) {
            frames_.append(QJsonDocument::fromJson(t.toUtf8()).object());
        });
        QEventLoop loop;
        QObject::connect(&ws_, &QWebSocket::connected, &loop, &QEventLoop::quit);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        ws_.open(QUrl(info.realtimeUrl + "?apikey=" + info.publicKey + "&vsn=1.0.0"));
        loop.exec();
    }
    bool connected() const { return ws_.state() == QAbstractSocket::ConnectedState; }
    void push(const QString& topic, const QString& event, const QJsonObject& payload, const QString& ref) {
        ws_.sendTextMessage(QString::fromUtf8(QJsonDocument(QJsonObject{{"topic", topic}, {"event", event},
            {"payload", payload}, {"ref", ref}, {"join_ref", ref}}).toJson(QJsonDocument::Compact)));
    }
    // The first frame (taken) with that event, waiting up to `ms`.
    std::optional<QJsonObject> await(const QString& event, int ms = 3000) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            for (int i = 0; i < frames_.size(); ++i)
                if (frames_[i]["event"].toString() == event) return frames_.takeAt(i);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return std::nullopt;
    }

private:
    QWebSocket ws_;
    QList<QJsonObject> frames_;
};

QJsonObject joinPayload(const QByteArray& token, const QString& orgId) {
    return QJsonObject{{"access_token", QString::fromUtf8(token)},
                       {"config", QJsonObject{{"postgres_changes", QJsonArray{QJsonObject{
                           {"event", "INSERT"}, {"schema", "public"}, {"table", "hour_comments"},
                           {"filter", "org_id=eq." + orgId}}}}}}};
}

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
    auto recordOf = [](const QJsonObject& frame) { return frame["payload"].toObject()["data"].toObject(); };
    std::optional<QJsonObject> change;
    while (auto next = ours.await("postgres_changes")) {
        if (recordOf(*next)["record"].toObject()["id"].toString() == id) {
            change = next;
            break;
        }
    }
    ASSERT_TRUE(change);
    QJsonObject data = recordOf(*change);
    EXPECT_EQ(data["type"].toString(), "INSERT");
    EXPECT_EQ(data["table"].toString(), "hour_comments");
    EXPECT_EQ(data["record"].toObject()["id"].toString(), id);
    while (auto other = theirs.await("postgres_changes", 800)) {
        EXPECT_NE(recordOf(*other)["record"].toObject()["id"].toString(), id) << "another organisation heard the row";
        EXPECT_EQ(recordOf(*other)["record"].toObject()["org_id"].toString(), kBasalt);
    }
}

TEST(RealtimeTest, AnotherOrganisationHearsNothingOfARowEvenUnfiltered) {
    Backend be;
    QByteArray kestrel = be.tokenFor("tally_clerk", "KESTREL", "NPIT");
    Socket theirs(be.info());
    ASSERT_TRUE(theirs.connected());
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
    while (auto heard = theirs.await("postgres_changes", 1500)) {
        QJsonObject record = (*heard)["payload"].toObject()["data"].toObject()["record"].toObject();
        EXPECT_NE(record["id"].toString(), id) << "another organisation heard the row";
        EXPECT_NE(record["org_id"].toString(), kKestrel);
    }
}

TEST(RealtimeTest, HeartbeatsLeavingAndBadJoinsAreAnswered) {
    Backend be;
    Socket s(be.info());
    s.push("phoenix", "heartbeat", {}, "7");
    auto beat = s.await("phx_reply");
    ASSERT_TRUE(beat);
    EXPECT_EQ((*beat)["ref"].toString(), "7");
    s.push("realtime:bad", "phx_join", QJsonObject{{"config", QJsonObject{{"postgres_changes", QJsonArray{
        QJsonObject{{"event", "*"}, {"schema", "public"}, {"table", "no_such_table"}}}}}}}, "2");
    auto bad = s.await("phx_reply");
    ASSERT_TRUE(bad);
    EXPECT_EQ((*bad)["payload"].toObject()["status"].toString(), "error");
    s.push("realtime:ok", "phx_join", joinPayload(be.tokenFor("tally_clerk"), kKestrel), "3");
    ASSERT_TRUE(s.await("system"));
    s.push("realtime:ok", "access_token", QJsonObject{{"access_token", QString::fromUtf8(be.tokenFor("tally_clerk"))}}, "4");
    s.push("realtime:ok", "phx_leave", {}, "5");
    auto closed = s.await("phx_close");
    ASSERT_TRUE(closed);
    EXPECT_EQ((*closed)["topic"].toString(), "realtime:ok");
}

}  // namespace
}  // namespace qrd::test
