#pragma once
// The server's HTTP/1.1 front: accepts connections, reads each request (its
// head, then a body by Content-Length or in chunks) and hands it on whole,
// and hands WebSocket upgrades to the realtime feed untouched.
//
// A body is read straight into its own buffer as its bytes arrive, a bounded
// amount per read, so a large upload never holds up the thread's other
// connections for long; the buffer of a large body is made ready (its memory
// mapped in) on a thread of its own first. A body over the limit is read and
// dropped, and the request handed on without it so that it is answered 413.
// One request of a connection is handled at a time: the next is read only
// once the answer to the one before it has been written.
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QThreadPool>
#include <QWebSocketServer>
#include <functional>
#include <memory>
#include "devserver/http_types.h"

class QTcpSocket;
class QWebSocket;

namespace qrd::devserver {

class HttpFront : public QObject {
    Q_OBJECT
public:
    // The largest request head (request line and headers) read: long enough
    // for a filter of tens of thousands of values in the address.
    static constexpr qsizetype kMaxHeadBytes = 16 * 1024 * 1024;
    // A head up to this long is looked at before any of it is taken from the
    // socket, so that a WebSocket handshake goes over unread.
    static constexpr qsizetype kShortHead = 64 * 1024;
    // At most this much of a connection is read per turn of the event loop.
    static constexpr qint64 kReadBytes = 256 * 1024;
    // A body at least this large gets its buffer made ready off this thread.
    static constexpr qint64 kLargeBody = 1024 * 1024;

    using RequestHandler = std::function<void(const HttpRequest& request, QTcpSocket* socket)>;
    using SocketHandler = std::function<void(std::unique_ptr<QWebSocket> socket)>;

    // `onRequest` answers each request through the socket and then calls
    // answered(socket); `onWebSocket` takes each upgraded socket.
    HttpFront(qint64 maxBodyBytes, RequestHandler onRequest, SocketHandler onWebSocket, QObject* parent = nullptr);
    ~HttpFront() override;

    // The longest head read (kMaxHeadBytes unless set); a longer one is 431.
    void setMaxHeadBytes(qsizetype bytes) { maxHeadBytes_ = bytes; }

    // The port listened on, or 0 when it could not listen.
    quint16 listen(const QHostAddress& address, quint16 port);
    void close();

    // The answer to the socket's current request has been written: reads the
    // next one, or closes the connection when the request asked for that.
    void answered(QTcpSocket* socket);

private:
    enum class Stage { head, buffer, body, chunkSize, chunkData, chunkEnd, trailer, handling };
    struct Connection {
        QTcpSocket* socket = nullptr;
        quint64 serial = 0;    // tells this connection from a later one at the same address
        Stage stage = Stage::head;
        HttpRequest request;
        qint64 remaining = 0;  // body bytes still to come (all of it, or of this chunk)
        qint64 bodyBytes = 0;  // body bytes read so far
        bool dropping = false; // the body is over the limit: counted, not kept
        bool closeAfter = false;
        bool readScheduled = false;
        // Bytes taken from the socket but not yet used: a long head is
        // gathered here, with what came after it.
        QByteArray pending;
        qsizetype scanned = 0;  // how much of `pending` holds no head's end
    };

    // The connection's input: its pending bytes, then the socket's.
    static qint64 available(const Connection& c);
    static QByteArray peek(Connection& c, qint64 bytes);
    static qint64 take(Connection& c, char* into, qint64 bytes);  // `into` null: dropped

    void accept();
    void read(Connection& c);
    // Each returns false when it needs more bytes than have arrived.
    bool readHead(Connection& c);
    bool readBody(Connection& c);
    bool readChunkSize(Connection& c);
    bool readChunkEnd(Connection& c);
    bool readTrailer(Connection& c);
    void startBody(Connection& c, qint64 bytes);
    // Makes the buffer of a large body ready on the pool, then reads into it.
    void prepareBuffer(Connection& c, qint64 bytes);
    void hand(Connection& c);
    // Answers a request that cannot be read with 400 and ends the connection.
    void refuse(Connection& c, int status, const QString& message);
    void scheduleRead(Connection& c);

    qint64 maxBodyBytes_;
    qsizetype maxHeadBytes_ = kMaxHeadBytes;
    RequestHandler onRequest_;
    SocketHandler onWebSocket_;
    QTcpServer server_;
    QWebSocketServer webSockets_;
    QHash<QTcpSocket*, Connection> connections_;
    quint64 nextSerial_ = 1;
    QThreadPool buffers_;  // last: waits for its tasks before the rest goes
};

}  // namespace qrd::devserver
