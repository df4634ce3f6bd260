#pragma once
// The server's HTTP/1.1 front: accepts connections, reads each request (its
// head, then a body by Content-Length or in chunks) and hands it on whole,
// and hands WebSocket upgrades to the realtime feed.
//
// No caller holds up the rest:
// - a request's head is at most kMaxHeadBytes (431 past it), and it is
//   checked (the head check: the key) before any of its body is read;
// - a body is read a bounded amount per turn of the event loop, into a
//   buffer that grows as its bytes arrive, never set aside from the length
//   the client announces; a body over the limit is read and dropped, and the
//   request handed on without it so that it is answered 413;
// - what the bodies of unanswered requests hold together is capped: a body
//   that would go past the cap waits (unread, so the client's sending stops)
//   until others are answered, and is refused with 503 when it has waited too
//   long; a body that stops arriving is refused with 408. Small bodies may
//   use a reserve the large ones leave, so ordinary writes go on while large
//   ones wait;
// - a WebSocket frame or message over its limit closes that socket as soon as
//   its header tells its length.
// One request of a connection is handled at a time: the next is read only
// once the answer to the one before it has been written.
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTimer>
#include <QWebSocketServer>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include "devserver/http_types.h"

class QTcpSocket;
class QWebSocket;

namespace qrd::devserver {

class HttpFront : public QObject {
    Q_OBJECT
public:
    // The longest request head (request line and headers) read.
    static constexpr qsizetype kMaxHeadBytes = 64 * 1024;
    // At most this much of a connection is read per turn of the event loop.
    static constexpr qint64 kReadBytes = 256 * 1024;
    // A body this small may use the reserve of the cap that large ones leave.
    static constexpr qint64 kSmallBody = 64 * 1024;

    using RequestHandler = std::function<void(const HttpRequest& request, QTcpSocket* socket)>;
    using SocketHandler = std::function<void(std::unique_ptr<QWebSocket> socket)>;
    // Looks at a request whose head is in and whose body is not yet read: an
    // answer refuses it (its body is never read), nothing lets it go on.
    using HeadCheck = std::function<std::optional<HttpReply>(const HttpRequest& head)>;

    // `onRequest` answers each request through the socket and then calls
    // answered(socket); `onWebSocket` takes each upgraded socket.
    HttpFront(qint64 maxBodyBytes, RequestHandler onRequest, SocketHandler onWebSocket, QObject* parent = nullptr);
    ~HttpFront() override;

    void setHeadCheck(HeadCheck check) { headCheck_ = std::move(check); }
    // The bytes the bodies of unanswered requests may hold together; 0 is no
    // cap. An eighth of it is kept for small bodies.
    void setMaxHeldBytes(qint64 bytes) { maxHeld_ = std::max<qint64>(0, bytes); }
    // How long a body waits for room before it is answered 503, and how long
    // one may stop arriving before it is answered 408.
    void setWaits(int admitMs, int idleMs);
    // The largest WebSocket frame or message taken; 0 is no cap.
    void setMaxFrameBytes(qint64 bytes) { maxFrame_ = std::max<qint64>(0, bytes); }

    // What the bodies of unanswered requests hold now.
    qint64 heldBytes() const { return held_; }

    // The port listened on, or 0 when it could not listen.
    quint16 listen(const QHostAddress& address, quint16 port);
    void close();

    // The answer to the socket's current request has been written: reads the
    // next one, or closes the connection when the request asked for that.
    void answered(QTcpSocket* socket);

private:
    enum class Stage { head, waiting, body, chunkSize, chunkData, chunkEnd, trailer, handling };
    struct Connection {
        QTcpSocket* socket = nullptr;
        Stage stage = Stage::head;
        HttpRequest request;
        qint64 remaining = 0;  // body bytes still to come (all of it, or of this chunk)
        qint64 bodyBytes = 0;  // body bytes read so far
        bool dropping = false; // the body is over the limit: counted, not kept
        bool closeAfter = false;
        bool readScheduled = false;
        bool expectsContinue = false;  // told "100 Continue" once its body may come
        bool answeredEarly = false;    // refused from its head: the body is read past
        qint64 held = 0;       // what this request's body holds of the cap
        qint64 wanted = 0;     // what it waits to hold, in the waiting stage
        Stage admitted = Stage::body;  // where reading goes on once it may
        qint64 since = 0;      // when it began waiting, or last took body bytes (ms of clock_)
    };

    void accept();
    void read(Connection& c);
    // Each returns false when it needs more bytes than have arrived.
    bool readHead(Connection& c);
    bool readBody(Connection& c);
    bool readChunkSize(Connection& c);
    bool readChunkEnd(Connection& c);
    bool readTrailer(Connection& c);
    // Begins a body (or a chunk of one) of `bytes`: dropped past the body
    // limit, else read once the cap has room for it.
    void startBody(Connection& c, qint64 bytes, Stage next);
    bool admit(Connection& c, qint64 bytes);
    void release(Connection& c);
    // Lets the waiting bodies the cap now has room for go on, in the order
    // they came (a small one may pass a large one that does not fit).
    void admitWaiting();
    // Answers the waits and stalls that went on too long.
    void sweep();
    void hand(Connection& c);
    // Answers a request that cannot be read, or is not to be, and ends the connection.
    void refuse(Connection& c, int status, const QString& message);
    void refuse(Connection& c, HttpReply reply);
    void scheduleRead(Connection& c);
    void forget(QTcpSocket* socket);

    qint64 maxBodyBytes_;
    qint64 maxHeld_ = 0;
    qint64 held_ = 0;
    qint64 maxFrame_ = 0;
    int admitWaitMs_ = 10000;
    int bodyIdleMs_ = 30000;
    RequestHandler onRequest_;
    SocketHandler onWebSocket_;
    HeadCheck headCheck_;
    QTcpServer server_;
    QWebSocketServer webSockets_;
    QHash<QTcpSocket*, Connection> connections_;
    std::deque<QTcpSocket*> waiting_;  // bodies waiting for room, oldest first
    QElapsedTimer clock_;
    QTimer sweeper_;
};

}  // namespace qrd::devserver
