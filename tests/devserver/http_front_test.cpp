/*
 * Drives an HttpFront over loopback with raw request bytes and checks what its callbacks receive,
 * what comes back and whether the connection stays open. The fixture gives each test a new front
 * on a free port and one connected client. A request that the front accepts goes to the handler,
 * which records it in `seen` and writes its path back; an upgrade lands in `upgraded` instead.
 * Replies gather in `received`, which a test clears before it counts from zero again. Tests wait
 * through waitFor, since sockets and timers need a running event loop.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <memory>
#include <optional>
#include "devserver/http_front.h"
#include "support/wait_for.h"

namespace qrd::devserver {
namespace {

// Qt sockets and timers need an application object, and a process may hold only one, so the first
// call makes it and later tests share it. argc and argv are static too because QCoreApplication
// refers to them for as long as it lives.
QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "http_front_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

using test::waitFor;

// A front whose handler answers each request with its path (after 100 ms for
// "/slow"), and a plain client that writes raw bytes to it.
class HttpFrontTest : public ::testing::Test {
protected:
    static constexpr qint64 kLimit = 4 * 1024 * 1024;

    void SetUp() override {
        app();
        front = std::make_unique<HttpFront>(
            kLimit,
            [this](const HttpRequest& req, QTcpSocket* socket) {
                // Recorded before the answer is written, so a test that has seen an answer also
                // finds its request here.
                seen.push_back(req);
                // The path is copied as bytes because `req` is only a reference and the "/slow"
                // answer runs after the handler has returned.
                auto answer = [this, socket, path = req.path.toUtf8()] {
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(path.size()) + "\r\n\r\n" +
                                  path);
                    // Follows the write in both the immediate and the delayed case: the front is
                    // told only once the whole answer has been handed to the socket.
                    front->answered(socket);
                };
                // The socket is the timer's context object, so Qt drops the call if the socket is
                // destroyed within the 100 ms and the answer never touches a dead one.
                if (req.path == "/slow") QTimer::singleShot(100, socket, answer);
                else answer();
            },
            [this](std::unique_ptr<QWebSocket> ws) { upgraded.push_back(std::move(ws)); });
        // Port 0 lets the system choose a free port; the one returned is what the clients connect
        // to, and 0 counts as failure.
        port = front->listen(QHostAddress::LocalHost, 0);
        ASSERT_NE(port, 0);
        client.connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(waitFor([&] { return client.state() == QAbstractSocket::ConnectedState; }));
    }

    // Everything the client has been sent, once `count` answers are in or the
    // connection has closed.
    QByteArray answers(int count) {
        // Counts status lines and leaves out the interim ones: a 100 Continue followed by a 200 is
        // 2 - 1 = 1 answer. The count covers everything since `received` was last cleared, so a
        // second call must ask for the total. The result of the wait is ignored; after a timeout
        // the caller's own checks fail on what is there.
        waitFor([&] {
            received += client.readAll();
            return received.count("HTTP/1.1 ") - received.count("HTTP/1.1 100 Continue") >= count ||
                   client.state() != QAbstractSocket::ConnectedState;
        });
        received += client.readAll();
        return received;
    }
    // The tests that call this never disconnect the client themselves beforehand, so reaching this
    // state means the other side ended the connection.
    bool closedByServer() {
        return waitFor([&] { return client.state() == QAbstractSocket::UnconnectedState; });
    }

    std::unique_ptr<HttpFront> front;
    quint16 port = 0;
    std::vector<HttpRequest> seen;
    // Owning the sockets keeps the upgraded connections open, as a QWebSocket closes when it is
    // destroyed.
    std::vector<std::unique_ptr<QWebSocket>> upgraded;
    QTcpSocket client;
    QByteArray received;
};

TEST_F(HttpFrontTest, PipelinedRequestsAreAnsweredInTheOrderTheyCame) {
    // Both requests go out in one write. The first is answered after 100 ms and the second could
    // be at once, so answering in order of readiness would put "/fast" first.
    client.write("GET /slow HTTP/1.1\r\nHost: x\r\n\r\nGET /fast HTTP/1.1\r\nHost: x\r\n\r\n");
    const QByteArray got = answers(2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_LT(got.indexOf("/slow"), got.indexOf("/fast")) << got.constData();
    EXPECT_NE(got.indexOf("/fast"), -1);
}

TEST_F(HttpFrontTest, ReadsTheTargetMethodAndHeadersAsAUrlWould) {
    // A bare + in the query means a space, while %2B means a plus sign. Turning + into a space
    // after percent-decoding would lose that difference and make "+1" into " 1".
    client.write("PATCH /rest/v1/t?name=eq.a+b&x=%2B1 HTTP/1.1\r\nHost: x\r\nX-One:  spaced value \r\n\r\n"
                 "BREW /pot HTTP/1.1\r\n\r\n");
    answers(2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "PATCH");
    EXPECT_EQ(seen[0].path, "/rest/v1/t");
    EXPECT_EQ(seen[0].query.queryItemValue("name", QUrl::FullyDecoded), "eq.a b");
    EXPECT_EQ(seen[0].query.queryItemValue("x", QUrl::FullyDecoded), "+1");
    EXPECT_EQ(seen[0].header("x-one"), "spaced value");
    EXPECT_TRUE(seen[0].remote.isLoopback());
    // A method the front does not know still reaches the handler, under this name, and so does a
    // request without a Host header.
    EXPECT_EQ(seen[1].method, "UNKNOWN");
}

TEST_F(HttpFrontTest, AnAddressUpToTheHeadLimitIsReadWholeAndWhatFollowsItToo) {
    const QByteArray values = QByteArray("x,").repeated(30 * 1024);  // 60 KB of filter values
    const QByteArray request = "GET /long?id=in.(" + values + ") HTTP/1.1\r\nHost: x\r\n\r\n" +
                               "POST /next HTTP/1.1\r\nContent-Length: 4\r\n\r\nbody";
    // Six pieces cover 61440 bytes. The seventh starts 17 bytes before the end of the values and
    // carries the rest of this head and the whole POST, so the bytes after a long head must be
    // kept for the next request.
    for (qsizetype at = 0; at < request.size(); at += 10 * 1024) {
        client.write(request.mid(at, 10 * 1024));
        client.flush();
        // The condition is never true, so this simply lets events run for the full time and the
        // pieces leave separately.
        waitFor([] { return false; }, 5);
    }
    answers(2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].path, "/long");
    // The 5 extra characters are "in.", "(" and ")": 61440 + 5 = 61445.
    EXPECT_EQ(seen[0].query.queryItemValue("id", QUrl::FullyDecoded).size(), values.size() + 5);
    EXPECT_EQ(seen[1].path, "/next");
    EXPECT_EQ(seen[1].body, "body");
}

TEST_F(HttpFrontTest, BodiesArriveWholeHoweverTheyAreCut) {
    struct Case {
        const char* name;
        QByteArray head;
        QList<QByteArray> pieces;
        QByteArray body;
    };
    const QByteArray large(2 * 1024 * 1024 + 17, 'L');  // over the size whose buffer is made ready first
    // The chunked case is cut inside its first chunk: size 5 is "hel" plus "lo", size 6 is "
    // world", and 0 ends the body. The extension and the trailer must not show up in the 11 bytes
    // that result.
    const QList<Case> cases{
        {"by length, in pieces", "POST /a HTTP/1.1\r\nContent-Length: 11\r\n\r\n", {"hello", " ", "world"}, "hello world"},
        {"large, by length", "POST /b HTTP/1.1\r\nContent-Length: " + QByteArray::number(large.size()) + "\r\n\r\n",
         {large.left(1000), large.mid(1000)}, large},
        {"in chunks with an extension and a trailer",
         "POST /c HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n",
         {"5;note=x\r\nhel", "lo\r\n6\r\n world\r\n0\r\nX-Trailer: t\r\n\r\n"}, "hello world"},
        {"nothing", "POST /d HTTP/1.1\r\nContent-Length: 0\r\n\r\n", {}, ""},
    };
    // The cases share one connection, so a body measured wrongly by even a byte would also spoil
    // the head of the next case.
    for (const Case& c : cases) {
        seen.clear();
        received.clear();
        client.write(c.head);
        for (const QByteArray& piece : c.pieces) {
            client.write(piece);
            client.flush();
            waitFor([] { return false; }, 30);
        }
        answers(1);
        ASSERT_EQ(seen.size(), 1u) << c.name;
        // Compared inside EXPECT_TRUE so that a mismatch prints a size and not two megabytes of
        // text.
        EXPECT_TRUE(seen[0].body == c.body) << c.name << ": " << seen[0].body.size() << " bytes";
        EXPECT_EQ(seen[0].refusedBodyBytes, 0) << c.name;
    }
}

TEST_F(HttpFrontTest, ABodyOverTheLimitIsDroppedAndTheConnectionGoesOn) {
    const QByteArray big(kLimit + 1, 'x');
    client.write("POST /big HTTP/1.1\r\nContent-Length: " + QByteArray::number(big.size()) + "\r\n\r\n" + big);
    client.write("POST /chunks HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n");
    // A chunk size is hexadecimal: 4194304 is sent as 400000. This chunk alone just fits the
    // limit; the two bytes of the next one take the body over it.
    client.write(QByteArray::number(kLimit, 16) + "\r\n" + QByteArray(kLimit, 'y') + "\r\n");
    client.write("2\r\nzz\r\n0\r\n\r\n");
    client.write("GET /after HTTP/1.1\r\n\r\n");
    answers(3);
    ASSERT_EQ(seen.size(), 3u);
    // A refused body still reaches the handler as a request, with its full size counted and its
    // body empty. The total is 4194305 here and 4194306 for the chunks.
    EXPECT_EQ(seen[0].refusedBodyBytes, kLimit + 1);
    EXPECT_TRUE(seen[0].body.isEmpty());
    EXPECT_EQ(seen[1].refusedBodyBytes, kLimit + 2);
    EXPECT_TRUE(seen[1].body.isEmpty());
    EXPECT_EQ(seen[2].path, "/after");
    EXPECT_EQ(seen[2].refusedBodyBytes, 0);
}

TEST_F(HttpFrontTest, AHeadRefusedByTheCheckIsAnsweredBeforeItsBodyIsRead) {
    front->setHeadCheck([](const HttpRequest& head) -> std::optional<HttpReply> {
        if (head.path != "/locked") return std::nullopt;
        return ApiError{401, "QRD401", "No key.", {}, {}}.reply();
    });
    // A body within the limit is read past; the connection goes on.
    client.write("POST /locked HTTP/1.1\r\nContent-Length: 1000000\r\n\r\n");
    // None of the body has been written yet, so this answer can only come from the head.
    EXPECT_TRUE(answers(1).startsWith("HTTP/1.1 401 ")) << received.left(80).constData();
    // Exactly these 1000000 bytes must be skipped, or the next request line would be looked for in
    // the wrong place.
    client.write(QByteArray(1000000, 'b'));
    client.write("GET /locked HTTP/1.1\r\n\r\nGET /after HTTP/1.1\r\n\r\n");
    const QByteArray got = answers(3);
    // The first 401 is still in `received`, which was not cleared, so two refusals and one 200
    // make the three answers.
    EXPECT_EQ(got.count("HTTP/1.1 401 "), 2) << got.constData();
    EXPECT_TRUE(got.endsWith("/after")) << got.constData();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "/after");

    // A body over the limit, or one that waits to be told to continue, ends the connection.
    for (const QByteArray& h : {QByteArray("POST /locked HTTP/1.1\r\nContent-Length: ") + QByteArray::number(kLimit + 1) +
                                    "\r\n\r\n",
                                QByteArray("POST /locked HTTP/1.1\r\nContent-Length: 10\r\nExpect: 100-continue\r\n\r\n")}) {
        client.abort();
        received.clear();
        client.connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(waitFor([&] { return client.state() == QAbstractSocket::ConnectedState; }));
        client.write(h);
        EXPECT_TRUE(answers(1).startsWith("HTTP/1.1 401 ")) << h.constData();
        // Telling the client to continue would ask for a body that has already been refused.
        EXPECT_FALSE(received.contains("100 Continue")) << h.constData();
        EXPECT_TRUE(closedByServer()) << h.constData();
    }
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(HttpFrontTest, BodiesPastTheCapWaitForRoomAndGiveUpWith503) {
    // 7/8 of 1048576 is 917504 bytes: one body of 614400 fits, two (1228800) do not.
    constexpr qint64 kCap = 1024 * 1024;  // large bodies may hold 7/8 of it together
    front->setMaxHeldBytes(kCap);
    // Separate connections are needed because requests on a single one wait for each other anyway.
    auto connection = [&] {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QHostAddress::LocalHost, port);
        EXPECT_TRUE(waitFor([&] { return s->state() == QAbstractSocket::ConnectedState; }));
        return s;
    };
    auto post = [](const char* path, qint64 length) {
        return QByteArray("POST ") + path + " HTTP/1.1\r\nContent-Length: " + QByteArray::number(length) + "\r\n\r\n";
    };
    auto paths = [&] {
        QStringList out;
        for (const HttpRequest& r : seen) out << r.path;
        return out;
    };
    const qint64 big = 600 * 1024;
    auto a = connection(), b = connection(), c = connection();
    a->write(post("/a", big) + QByteArray(big / 2, 'a'));
    // Only half of the body has been sent, yet the whole declared length is counted. Waiting for
    // that here makes sure `a` has its room before `b` asks.
    waitFor([&] { return front->heldBytes() == big; });
    b->write(post("/b", big) + QByteArray(big, 'b'));  // no room beside a: it waits, unread
    c->write(post("/c", 1000) + QByteArray(1000, 'c'));  // small: it goes on
    ASSERT_TRUE(waitFor([&] { return paths() == QStringList{"/c"}; })) << paths().join(' ').toStdString();
    // Time for `b` to slip in if it wrongly could; afterwards the held bytes are still those of
    // `a` alone.
    waitFor([] { return false; }, 200);
    EXPECT_EQ(paths(), QStringList{"/c"});
    EXPECT_EQ(front->heldBytes(), big);
    a->write(QByteArray(big - big / 2, 'a'));  // a ends and is answered: b may come
    ASSERT_TRUE(waitFor([&] { return seen.size() == 3; })) << paths().join(' ').toStdString();
    EXPECT_EQ(paths(), (QStringList{"/c", "/a", "/b"}));
    EXPECT_EQ(seen[2].body, QByteArray(big, 'b'));
    EXPECT_EQ(front->heldBytes(), 0);

    // A body that waits too long for room is answered 503; one that stops arriving 408.
    front->setWaits(300, 1500);
    seen.clear();
    auto slow = connection(), late = connection();
    // One byte of 614400 arrives and then nothing, so this body keeps its room until it is given
    // up. The handler's delay for "/slow" plays no part, as the request never gets there.
    slow->write(post("/slow", big) + "x");
    waitFor([&] { return front->heldBytes() == big; });
    late->write(post("/late", big) + QByteArray(big, 'l'));
    QByteArray lateGot, slowGot;
    ASSERT_TRUE(waitFor([&] {
        // The wait of 300 for room ends well before the 1500 for a stalled body, so `late` is
        // refused while `slow` still holds its room.
        lateGot += late->readAll();
        return lateGot.contains("\r\n\r\n");
    }));
    EXPECT_TRUE(lateGot.startsWith("HTTP/1.1 503 ")) << lateGot.constData();
    ASSERT_TRUE(waitFor([&] {
        slowGot += slow->readAll();
        return slowGot.contains("\r\n\r\n");
    }));
    EXPECT_TRUE(slowGot.startsWith("HTTP/1.1 408 ")) << slowGot.constData();
    EXPECT_TRUE(seen.empty());
    // Giving up a stalled body must also return its room, or later large bodies would wait for
    // nothing.
    EXPECT_TRUE(waitFor([&] { return front->heldBytes() == 0; }));
}

TEST_F(HttpFrontTest, AClientThatExpectsToContinueIsToldTo) {
    client.write("POST /e HTTP/1.1\r\nContent-Length: 3\r\nExpect: 100-continue\r\n\r\n");
    ASSERT_TRUE(waitFor([&] {
        received += client.readAll();
        return received.startsWith("HTTP/1.1 100 Continue\r\n\r\n");
    }));
    client.write("abc");
    // The interim reply is already in `received` and is subtracted, so this waits for the real
    // answer.
    answers(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].body, "abc");
}

TEST_F(HttpFrontTest, ARequestThatCannotBeReadIsRefusedAndTheConnectionCloses) {
    constexpr qsizetype kHead = HttpFront::kMaxHeadBytes;
    struct Case {
        QByteArray request;
        const char* status;
    };
    // The two X-Long cases differ in their end: the second never sends the blank line, so it must
    // be refused on size alone. In the last case the chunk declares 1 byte, and "b" stands where
    // its line end is due.
    const QList<Case> cases{
        {"GET /\r\n\r\n", "HTTP/1.1 400 "},
        {"GET / HTTP/2.0\r\n\r\n", "HTTP/1.1 505 "},
        {"GET / HTTP/1.1\r\nno colon here\r\n\r\n", "HTTP/1.1 400 "},
        {"GET / HTTP/1.1\r\nHost: x\r\n folded\r\n\r\n", "HTTP/1.1 400 "},
        {"POST / HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", "HTTP/1.1 400 "},
        {"POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", "HTTP/1.1 400 "},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n", "HTTP/1.1 501 "},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", "HTTP/1.1 400 "},
        {"GET / HTTP/1.1\r\nX-Long: " + QByteArray(kHead, 'a') + "\r\n\r\n", "HTTP/1.1 431 "},
        {"GET / HTTP/1.1\r\nX-Long: " + QByteArray(kHead, 'a'), "HTTP/1.1 431 "},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nab\r\n", "HTTP/1.1 400 "},
    };
    for (const Case& c : cases) {
        // Every refusal ends its connection, so each case starts on a new one with nothing left
        // over in `received`.
        client.abort();
        received.clear();
        client.connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(waitFor([&] { return client.state() == QAbstractSocket::ConnectedState; }));
        client.write(c.request);
        const QByteArray got = answers(1);
        EXPECT_TRUE(got.startsWith(c.status)) << c.request.left(60).constData() << " got " << got.left(80).constData();
        EXPECT_TRUE(got.contains("\"message\"")) << c.request.left(60).constData();
        EXPECT_TRUE(closedByServer()) << c.request.left(60).constData();
    }
    EXPECT_TRUE(seen.empty());
}

TEST_F(HttpFrontTest, AnHttp10RequestOrOneAskingToCloseEndsTheConnectionAfterItsAnswer) {
    client.write("GET /old HTTP/1.0\r\n\r\n");
    EXPECT_NE(answers(1).indexOf("/old"), -1);
    EXPECT_TRUE(closedByServer());

    received.clear();
    client.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(waitFor([&] { return client.state() == QAbstractSocket::ConnectedState; }));
    // "/never" is sent right behind a request that asks to close, so it must not be handled:
    // `seen` ends with "/old" and "/bye" only.
    client.write("GET /bye HTTP/1.1\r\nConnection: close\r\n\r\nGET /never HTTP/1.1\r\n\r\n");
    EXPECT_NE(answers(1).indexOf("/bye"), -1);
    EXPECT_TRUE(closedByServer());
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(HttpFrontTest, AWebSocketUpgradeIsHandedOverWithItsAddress) {
    QWebSocket ws;
    ws.open(QUrl(QString("ws://127.0.0.1:%1/realtime/v1/websocket?vsn=2.0.0").arg(port)));
    // The client's handshake and the front's callback can finish at different moments, so both are
    // awaited before `upgraded[0]` is used.
    ASSERT_TRUE(waitFor([&] { return ws.state() == QAbstractSocket::ConnectedState && !upgraded.empty(); }));
    EXPECT_EQ(upgraded[0]->requestUrl().path(), "/realtime/v1/websocket");
    EXPECT_EQ(upgraded[0]->requestUrl().query(), "vsn=2.0.0");
    QString heard;
    QObject::connect(upgraded[0].get(), &QWebSocket::textMessageReceived, [&](const QString& t) { heard = t; });
    // A message that arrives shows that the socket handed over is a working connection, with
    // nothing of it lost in the handover.
    ws.sendTextMessage("ping");
    EXPECT_TRUE(waitFor([&] { return heard == "ping"; }));
    EXPECT_TRUE(seen.empty());
}

}  // namespace
}  // namespace qrd::devserver
