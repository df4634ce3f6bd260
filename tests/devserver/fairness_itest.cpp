// No caller starves the rest: slow bodies that announce much and send little,
// one clerk's large inserts, and a realtime frame far over the limit, each
// beside other callers, against a backend of the suite's own. Memory is the
// server process's resident size (/proc/<pid>/status).
//
// These are not speed measurements. The bounds on answer times here are ten
// times the goals (100 ms median, 300 ms worst), so that a loaded machine
// does not fail them; what the test holds exactly is the order of events
// (another caller answered before the large writes were) and the memory.
// qrd_fairness_bench measures the times themselves, beside a server with
// these limits off.
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QWebSocket>
#include <algorithm>
#include <memory>
#include <vector>

#include "devserver/backend_client.h"
#include "support/private_devserver.h"
#include "support/server_load.h"
#include "support/wait_for.h"

namespace qrd::test {
namespace {

constexpr qint64 kMb = kMegabyte;

class Fairness : public OwnDevserverTest {
protected:
    static void SetUpTestSuite() { startOwn(kPinnedDemo); }

    Backend be{own_->info};

    // The server's resident memory.
    qint64 residentBytes() const { return qrd::test::residentBytes(own_->process.processId()); }

    // A raw connection to the server.
    std::unique_ptr<QTcpSocket> connection() const {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QHostAddress::LocalHost, quint16(QUrl(own_->info.url).port()));
        EXPECT_TRUE(waitFor([&] { return s->state() == QAbstractSocket::ConnectedState; }));
        return s;
    }

    QByteArray head(const QByteArray& method, const QByteArray& path, qint64 length, const QByteArray& token,
                    const QByteArray& key) const {
        return method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + key +
               "\r\nAuthorization: Bearer " + token + "\r\nContent-Type: application/json\r\nContent-Length: " +
               QByteArray::number(length) + "\r\n\r\n";
    }

    QNetworkRequest request(const QString& path, const QByteArray& token) const {
        QNetworkRequest req(QUrl(own_->info.url + path));
        req.setRawHeader("apikey", own_->info.publicKey.toUtf8());
        req.setRawHeader("Authorization", "Bearer " + token);
        req.setRawHeader("Content-Type", "application/json");
        return req;
    }

    // Runs the event loop for a while, keeping the largest resident size seen.
    qint64 peakOver(int ms) const {
        qint64 peak = residentBytes();
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            waitFor([] { return false; }, 50);
            peak = std::max(peak, residentBytes());
        }
        return peak;
    }
};

TEST_F(Fairness, SlowBodiesHoldNoMemoryTheyHaveNotSentAndOthersGoOn) {
    const QByteArray clerk = be.tokenFor("tally_clerk", "KESTREL", "NPIT");
    const QByteArray manager = be.tokenFor("mine_manager");
    ASSERT_EQ(be.get("/rest/v1/sites?select=id", manager).status, 200);
    const qint64 rest = residentBytes();
    ASSERT_GT(rest, 0);

    // 60 connections announce an 8 MB insert each and send 10 bytes of it.
    std::vector<std::unique_ptr<QTcpSocket>> slow;
    for (int i = 0; i < 60; ++i) {
        slow.push_back(connection());
        slow.back()->write(head("POST", "/rest/v1/operators", 8 * kMb, clerk, own_->info.publicKey.toUtf8()) +
                           "[{\"name\":\"");
        slow.back()->flush();
    }
    const qint64 peak = peakOver(3000);
    EXPECT_LT(peak - rest, 100 * kMb) << "the server grew from " << rest / kMb << " MB to " << peak / kMb << " MB";

    // Meanwhile another user reads, and writes a small row.
    Answer read = be.get("/rest/v1/sites?select=id", manager);
    EXPECT_EQ(read.status, 200) << read.body.constData();
    Answer small = be.json("POST", "/rest/v1/operators",
                           QJsonObject{{"org_id", kKestrel}, {"site_id", kNorthPit}, {"name", "Beside the slow ones"}},
                           manager);
    EXPECT_EQ(small.status, 201) << small.body.constData();
    for (const auto& s : slow) EXPECT_EQ(s->state(), QAbstractSocket::ConnectedState) << "a slow body was dropped early";
}

TEST_F(Fairness, AHeadWithoutTheKeyIsAnsweredBeforeItsBodyIsSent) {
    const QByteArray clerk = be.tokenFor("tally_clerk", "KESTREL", "NPIT");
    struct Case {
        const char* what;
        QByteArray key;
        QByteArray status;
    } cases[] = {
        {"no key", "", "HTTP/1.1 401 "},
        {"a wrong key", "not-the-key", "HTTP/1.1 401 "},
    };
    for (const Case& c : cases) {
        auto s = connection();
        QByteArray h = head("POST", "/rest/v1/operators", 8 * kMb, clerk, c.key);
        if (c.key.isEmpty()) h.replace("apikey: \r\n", "");
        s->write(h);
        QByteArray got;
        ASSERT_TRUE(waitFor([&] {
            got += s->readAll();
            return got.contains("\r\n\r\n");
        })) << c.what << ": no answer without the body";
        EXPECT_TRUE(got.startsWith(c.status)) << c.what << ": " << got.left(200).constData();
    }
    // Allowed: with the key, the server waits for the body.
    auto s = connection();
    s->write(head("POST", "/rest/v1/operators", 100, clerk, own_->info.publicKey.toUtf8()));
    waitFor([] { return false; }, 500);
    EXPECT_EQ(s->bytesAvailable(), 0);
    EXPECT_EQ(s->state(), QAbstractSocket::ConnectedState);
}

TEST_F(Fairness, FourLargeInsertsByOneClerkLeaveAnotherUsersReadsAnswered) {
    const QByteArray clerk = be.tokenFor("tally_clerk", "KESTREL", "NPIT");
    const QByteArray manager = be.tokenFor("mine_manager");
    ASSERT_EQ(be.get("/rest/v1/sites?select=id", manager).status, 200);
    std::vector<QByteArray> bodies;
    for (int i = 0; i < 4; ++i) bodies.push_back(operatorRows(7 * kMb, kKestrel, kNorthPit, QString("Bulk %1").arg(i)));

    QNetworkAccessManager nam;
    QElapsedTimer clock;
    clock.start();
    int uploaded = 0, answered = 0;
    qint64 firstInsertAnswered = -1;
    std::vector<int> statuses;
    for (const QByteArray& body : bodies) {
        QNetworkRequest req = request("/rest/v1/operators", clerk);
        req.setRawHeader("Prefer", "return=minimal");
        QNetworkReply* r = nam.post(req, body);
        QObject::connect(r, &QNetworkReply::uploadProgress, r, [&, done = false](qint64 sent, qint64 total) mutable {
            if (!done && total > 0 && sent == total) {
                done = true;
                ++uploaded;
            }
        });
        QObject::connect(r, &QNetworkReply::finished, r, [&, r] {
            if (firstInsertAnswered < 0) firstInsertAnswered = clock.elapsed();
            statuses.push_back(r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
            ++answered;
            r->deleteLater();
        });
    }
    ASSERT_TRUE(waitFor([&] { return uploaded == 4 || answered > 0; }, 60000));

    // Another user reads the sites, one read at a time, until the inserts are in.
    QNetworkAccessManager other;
    std::vector<double> times;
    std::vector<qint64> answeredAt;
    while (answered < 4 && clock.elapsed() < 120000) {
        QElapsedTimer t;
        t.start();
        QNetworkReply* r = other.get(request("/rest/v1/sites?select=id", manager));
        ASSERT_TRUE(waitFor([&] { return r->isFinished(); }, 60000));
        EXPECT_EQ(r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        times.push_back(double(t.elapsed()));
        answeredAt.push_back(clock.elapsed());
        delete r;
        waitFor([] { return false; }, 20);
    }
    ASSERT_EQ(answered, 4);
    for (int s : statuses) EXPECT_EQ(s, 201);
    ASSERT_FALSE(times.empty());
    EXPECT_LT(answeredAt.front(), firstInsertAnswered) << "the first read waited for an insert to finish";
    EXPECT_LT(medianOf(times), 1000) << "median of " << times.size() << " reads";
    EXPECT_LT(worstOf(times), 3000);
    RecordProperty("reads", int(times.size()));
    RecordProperty("read_median_ms", int(medianOf(times)));
    RecordProperty("read_worst_ms", int(worstOf(times)));
}

TEST_F(Fairness, ARealtimeFrameOverTheLimitClosesItsSocketAndHealthChecksGoOn) {
    const QByteArray key = own_->info.publicKey.toUtf8();
    const qint64 rest = residentBytes();
    constexpr qint64 kFrame = 64 * kMb;

    auto s = connection();
    s->write(realtimeHandshake(key));
    QByteArray handshake;
    ASSERT_TRUE(waitFor([&] {
        handshake += s->readAll();
        return handshake.contains("\r\n\r\n");
    }));
    ASSERT_TRUE(handshake.startsWith("HTTP/1.1 101")) << handshake.constData();

    // The frame goes out a megabyte at a time while health checks go on.
    s->write(frameHeader(kFrame));
    const QByteArray piece(kMb, 'x');
    qint64 sent = 0, peak = rest;
    std::vector<double> health;
    QNetworkAccessManager nam;
    QElapsedTimer clock;
    clock.start();
    while (sent < kFrame && s->state() == QAbstractSocket::ConnectedState && clock.elapsed() < 60000) {
        if (s->bytesToWrite() < 4 * kMb) {
            s->write(piece);
            sent += piece.size();
        }
        QElapsedTimer t;
        t.start();
        QNetworkRequest probe(QUrl(own_->info.url + "/auth/v1/health"));
        probe.setRawHeader("apikey", key);
        QNetworkReply* r = nam.head(probe);
        ASSERT_TRUE(waitFor([&] { return r->isFinished(); }, 30000));
        EXPECT_EQ(r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        health.push_back(double(t.elapsed()));
        delete r;
        peak = std::max(peak, residentBytes());
    }
    EXPECT_TRUE(waitFor([&] { return s->state() == QAbstractSocket::UnconnectedState; }, 10000))
        << "the socket stayed open";
    EXPECT_LT(sent, kFrame / 2) << "the server read on into the frame";
    EXPECT_LT(peak - rest, 100 * kMb);
    ASSERT_FALSE(health.empty());
    EXPECT_LT(medianOf(health), 1000);
    RecordProperty("health_median_ms", int(medianOf(health)));

    // A message of the same size in 512 KB frames closes its socket too; one
    // under the limit is read and answered.
    struct Case {
        const char* what;
        qint64 padding;
        bool closes;
    } cases[] = {{"a 64 MB message in frames", kFrame, true}, {"allowed: a 900 KB heartbeat", 900 * 1024, false}};
    for (const Case& c : cases) {
        QWebSocket ws;
        ws.open(QUrl(own_->info.realtimeUrl + "?apikey=" + key + "&vsn=1.0.0"));
        ASSERT_TRUE(waitFor([&] { return ws.state() == QAbstractSocket::ConnectedState; })) << c.what;
        QString heard;
        QObject::connect(&ws, &QWebSocket::textMessageReceived, &ws, [&](const QString& m) { heard = m; });
        ws.sendTextMessage(R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"1"})" +
                           QString(c.padding, ' '));
        if (c.closes) {
            EXPECT_TRUE(waitFor([&] { return ws.state() == QAbstractSocket::UnconnectedState; }, 30000)) << c.what;
        } else {
            EXPECT_TRUE(waitFor([&] { return heard.contains("phx_reply"); }, 30000)) << c.what;
            EXPECT_EQ(ws.state(), QAbstractSocket::ConnectedState) << c.what;
        }
    }
}

}  // namespace
}  // namespace qrd::test
