#include "devserver/http_front.h"

#include <QPointer>
#include <QTcpSocket>
#include <QUrl>
#include <QWebSocket>
#include <cstring>

namespace qrd::devserver {

namespace {

constexpr qsizetype kMaxChunkLine = 1024;

// Where the line that starts at `from` ends (the index of its '\n'), or -1.
qsizetype lineEnd(const QByteArray& bytes, qsizetype from = 0) { return bytes.indexOf('\n', from); }

// Where the head that `bytes` starts with ends (the index just past its last
// header line), searching from `from`, or -1; `headBytes` takes its length
// with the blank line.
qsizetype headEnd(const QByteArray& bytes, qsizetype from, qsizetype& headBytes) {
    for (qsizetype at = bytes.indexOf('\n', from); at >= 0; at = bytes.indexOf('\n', at + 1)) {
        if (at + 1 < bytes.size() && bytes[at + 1] == '\n') {
            headBytes = at + 2;
            return at + 1;
        }
        if (at + 2 < bytes.size() && bytes[at + 1] == '\r' && bytes[at + 2] == '\n') {
            headBytes = at + 3;
            return at + 1;
        }
    }
    return -1;
}

QByteArray withoutCr(QByteArray line) {
    if (line.endsWith('\r')) line.chop(1);
    return line;
}

QByteArray methodName(const QByteArray& token) {
    static const QByteArrayList known{"GET", "PUT", "DELETE", "POST", "HEAD", "OPTIONS", "PATCH", "CONNECT", "TRACE"};
    return known.contains(token) ? token : QByteArray("UNKNOWN");
}

bool hasToken(const QByteArray& list, const char* token) {
    for (const QByteArray& t : list.split(','))
        if (t.trimmed().compare(token, Qt::CaseInsensitive) == 0) return true;
    return false;
}

}  // namespace

HttpFront::HttpFront(qint64 maxBodyBytes, RequestHandler onRequest, SocketHandler onWebSocket, QObject* parent)
    : QObject(parent), maxBodyBytes_(maxBodyBytes), onRequest_(std::move(onRequest)),
      onWebSocket_(std::move(onWebSocket)), webSockets_(QStringLiteral("qrd-devserver"), QWebSocketServer::NonSecureMode) {
    buffers_.setMaxThreadCount(2);
    connect(&server_, &QTcpServer::newConnection, this, &HttpFront::accept);
    connect(&webSockets_, &QWebSocketServer::newConnection, this, [this] {
        while (webSockets_.hasPendingConnections())
            onWebSocket_(std::unique_ptr<QWebSocket>(webSockets_.nextPendingConnection()));
    });
}

HttpFront::~HttpFront() { close(); }

quint16 HttpFront::listen(const QHostAddress& address, quint16 port) {
    if (!server_.listen(address, port)) return 0;
    return server_.serverPort();
}

void HttpFront::close() {
    server_.close();
    for (Connection& c : connections_) {
        c.socket->disconnect(this);
        c.socket->abort();
        c.socket->deleteLater();
    }
    connections_.clear();
}

void HttpFront::accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket->setReadBufferSize(kReadBytes);
        Connection c;
        c.socket = socket;
        c.serial = nextSerial_++;
        connections_.insert(socket, c);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            auto it = connections_.find(socket);
            if (it != connections_.end()) read(*it);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (connections_.remove(socket)) socket->deleteLater();
        });
    }
}

void HttpFront::read(Connection& c) {
    for (;;) {
        bool more = false;
        switch (c.stage) {
        case Stage::handling:
        case Stage::buffer: return;
        case Stage::head: {
            QTcpSocket* socket = c.socket;
            more = readHead(c);
            // An upgraded socket is no longer this front's.
            if (!connections_.contains(socket)) return;
            break;
        }
        case Stage::body:
            if (readBody(c)) hand(c);
            return;
        case Stage::chunkSize: more = readChunkSize(c); break;
        case Stage::chunkData:
            more = readBody(c);
            if (more) c.stage = Stage::chunkEnd;
            break;
        case Stage::chunkEnd: more = readChunkEnd(c); break;
        case Stage::trailer:
            more = readTrailer(c);
            if (more) {
                hand(c);
                return;
            }
            break;
        }
        if (!more) return;
        if (c.stage == Stage::handling) return;
    }
}

qint64 HttpFront::available(const Connection& c) { return c.pending.size() + c.socket->bytesAvailable(); }

QByteArray HttpFront::peek(Connection& c, qint64 bytes) {
    if (c.pending.isEmpty()) return c.socket->peek(bytes);
    QByteArray out = c.pending.left(bytes);
    if (out.size() < bytes) out += c.socket->peek(bytes - out.size());
    return out;
}

qint64 HttpFront::take(Connection& c, char* into, qint64 bytes) {
    qint64 got = 0;
    if (!c.pending.isEmpty()) {
        got = std::min<qint64>(bytes, c.pending.size());
        if (into) std::memcpy(into, c.pending.constData(), size_t(got));
        c.pending.remove(0, got);
        c.scanned = 0;
        if (got == bytes) return got;
    }
    const qint64 more = into ? c.socket->read(into + got, bytes - got) : c.socket->skip(bytes - got);
    return more > 0 ? got + more : got;
}

bool HttpFront::readHead(Connection& c) {
    QTcpSocket* socket = c.socket;
    // Empty lines before a request are skipped, as HTTP allows.
    for (QByteArray ch = peek(c, 1); ch == "\r" || ch == "\n"; ch = peek(c, 1)) take(c, nullptr, 1);
    const QString tooLong = QString("The request's head is longer than the %1 bytes this server reads.").arg(maxHeadBytes_);
    qsizetype end = -1, headBytes = 0;
    QByteArray seen;
    bool inSocket = false;  // the head is still all in the socket, unread
    if (c.pending.isEmpty()) {
        seen = socket->peek(kShortHead + 4);
        end = headEnd(seen, 0, headBytes);
        if (end < 0 && seen.size() <= kShortHead) return false;  // the rest is on its way
        inSocket = end >= 0;
    }
    if (!inSocket) {
        // A long head is gathered as it comes, each byte looked at once.
        c.pending += socket->readAll();
        end = headEnd(c.pending, c.scanned, headBytes);
        if (end < 0) {
            c.scanned = std::max<qsizetype>(0, c.pending.size() - 3);
            if (c.pending.size() > maxHeadBytes_) refuse(c, 431, tooLong);
            return false;
        }
        seen = c.pending.left(headBytes);
    }
    if (headBytes > maxHeadBytes_) {
        refuse(c, 431, tooLong);
        return false;
    }

    QByteArrayList lines = seen.left(end).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    const QByteArrayList requestLine = withoutCr(lines.value(0)).split(' ');
    if (requestLine.size() != 3 || requestLine[0].isEmpty() || requestLine[1].isEmpty()) {
        refuse(c, 400, "The request line must name a method, a target and the HTTP version.");
        return false;
    }
    const QByteArray& version = requestLine[2];
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        refuse(c, 505, "This server speaks HTTP/1.1 and HTTP/1.0 only.");
        return false;
    }
    HeaderList headers;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = withoutCr(lines[i]);
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || line.startsWith(' ') || line.startsWith('\t')) {
            refuse(c, 400, "A request header must be a name, a colon and a value on one line.");
            return false;
        }
        headers.append(qMakePair(line.left(colon).trimmed(), line.mid(colon + 1).trimmed()));
    }

    HttpRequest& req = c.request;
    req = HttpRequest{};
    req.method = methodName(requestLine[0]);
    req.headers = headers;
    req.remote = socket->peerAddress();
    // The target's path and query, read as a URL would read them.
    QByteArray target = requestLine[1];
    if (target.startsWith("http://") || target.startsWith("https://")) {
        const QUrl absolute = QUrl::fromEncoded(target);
        target = absolute.path(QUrl::FullyEncoded).toUtf8();
        if (absolute.hasQuery()) target += '?' + absolute.query(QUrl::FullyEncoded).toUtf8();
    }
    if (const qsizetype hash = target.indexOf('#'); hash >= 0) target.truncate(hash);
    QUrl url;
    const qsizetype mark = target.indexOf('?');
    url.setPath(QString::fromUtf8(mark < 0 ? target : target.left(mark)), QUrl::TolerantMode);
    if (mark >= 0) url.setQuery(QString::fromUtf8(target.mid(mark + 1)), QUrl::TolerantMode);
    req.path = url.path();
    // A "+" in a query string is a space (form encoding, as PostgREST reads
    // it); a plus itself travels as %2B.
    QString query = url.query(QUrl::FullyEncoded);
    query.replace('+', QStringLiteral("%20"));
    req.query = QUrlQuery(query);

    const QByteArray connection = req.header("Connection");
    c.closeAfter = version == "HTTP/1.0" ? !hasToken(connection, "keep-alive") : hasToken(connection, "close");

    if (inSocket && req.method == "GET" && req.header("Upgrade").compare("websocket", Qt::CaseInsensitive) == 0) {
        // The handshake is the WebSocket server's to read: the socket goes
        // over with its bytes unread.
        socket->disconnect(this);
        connections_.remove(socket);
        socket->setReadBufferSize(0);
        webSockets_.handleConnection(socket);
        Q_EMIT socket->readyRead();
        return false;
    }

    take(c, nullptr, headBytes);
    const QByteArray coding = req.header("Transfer-Encoding");
    const bool chunked = !coding.isEmpty();
    if (chunked && !hasToken(coding, "chunked")) {
        refuse(c, 501, "This server reads request bodies whole or in chunks, not in the coding " +
                           QString::fromLatin1(coding) + ".");
        return false;
    }
    qint64 length = 0;
    if (!chunked && req.hasHeader("Content-Length")) {
        bool ok = false;
        const QByteArray given = req.header("Content-Length");
        length = given.toLongLong(&ok);
        for (const auto& [k, v] : headers)
            if (k.compare("Content-Length", Qt::CaseInsensitive) == 0 && v != given) ok = false;
        if (!ok || length < 0) {
            refuse(c, 400, "The Content-Length header must be one whole number of bytes.");
            return false;
        }
    }
    if (chunked) c.closeAfter = c.closeAfter || req.hasHeader("Content-Length");
    if ((chunked || length > 0) && req.header("Expect").compare("100-continue", Qt::CaseInsensitive) == 0)
        socket->write(QByteArray("HTTP/1.1 100 Continue\r\n\r\n"));
    c.bodyBytes = 0;
    c.dropping = false;
    if (chunked) {
        c.stage = Stage::chunkSize;
    } else if (length >= kLargeBody && length <= maxBodyBytes_) {
        prepareBuffer(c, length);
    } else if (length > 0) {
        startBody(c, length);
        c.stage = Stage::body;
    } else {
        hand(c);
    }
    return true;
}

void HttpFront::startBody(Connection& c, qint64 bytes) {
    if (!c.dropping && c.bodyBytes + bytes > maxBodyBytes_) {
        c.dropping = true;
        c.request.body = QByteArray();
    }
    if (!c.dropping) c.request.body.resize(c.bodyBytes + bytes);
    c.remaining = bytes;
}

void HttpFront::prepareBuffer(Connection& c, qint64 bytes) {
    // Memory fresh from the system is mapped in page by page as it is first
    // written, which on a busy machine costs more than the copy itself: that
    // happens here, not on the thread that serves every connection.
    c.stage = Stage::buffer;
    QTcpSocket* socket = c.socket;
    const quint64 serial = c.serial;
    buffers_.start([this, socket, serial, bytes] {
        QByteArray buffer(bytes, Qt::Uninitialized);
        for (qint64 at = 0; at < bytes; at += 4096) buffer.data()[at] = 0;
        QMetaObject::invokeMethod(this, [this, socket, serial, buffer = std::move(buffer)]() mutable {
            auto it = connections_.find(socket);
            if (it == connections_.end() || it->serial != serial || it->stage != Stage::buffer) return;
            it->request.body = std::move(buffer);
            it->remaining = it->request.body.size();
            it->stage = Stage::body;
            read(*it);
        }, Qt::QueuedConnection);
    });
}

bool HttpFront::readBody(Connection& c) {
    while (c.remaining > 0) {
        const qint64 n = std::min<qint64>(c.remaining, available(c));
        if (n <= 0) return false;
        const qint64 got = take(c, c.dropping ? nullptr : c.request.body.data() + c.bodyBytes, n);
        if (got <= 0) return false;
        c.bodyBytes += got;
        c.remaining -= got;
    }
    return true;
}

bool HttpFront::readChunkSize(Connection& c) {
    const QByteArray seen = peek(c, kMaxChunkLine);
    const qsizetype end = lineEnd(seen);
    if (end < 0) {
        if (seen.size() >= kMaxChunkLine) refuse(c, 400, "A chunk of the request body has no readable size.");
        return false;
    }
    QByteArray line = withoutCr(seen.left(end));
    if (const qsizetype ext = line.indexOf(';'); ext >= 0) line.truncate(ext);
    bool ok = false;
    const qint64 size = line.trimmed().toLongLong(&ok, 16);
    if (!ok || size < 0) {
        refuse(c, 400, "A chunk of the request body has no readable size.");
        return false;
    }
    take(c, nullptr, end + 1);
    if (size == 0) {
        c.stage = Stage::trailer;
    } else {
        startBody(c, size);
        c.stage = Stage::chunkData;
    }
    return true;
}

bool HttpFront::readChunkEnd(Connection& c) {
    const QByteArray seen = peek(c, 2);
    if (seen.isEmpty() || seen == "\r") return false;  // the rest is still on its way
    if (seen.startsWith('\n')) {
        take(c, nullptr, 1);
    } else if (seen == "\r\n") {
        take(c, nullptr, 2);
    } else {
        refuse(c, 400, "A chunk of the request body does not end where its size says.");
        return false;
    }
    c.stage = Stage::chunkSize;
    return true;
}

bool HttpFront::readTrailer(Connection& c) {
    for (;;) {
        const QByteArray seen = peek(c, kShortHead);
        const qsizetype end = lineEnd(seen);
        if (end < 0) {
            if (seen.size() >= kShortHead) refuse(c, 431, "A trailer field of the request is too long.");
            return false;
        }
        take(c, nullptr, end + 1);
        if (withoutCr(seen.left(end)).isEmpty()) return true;  // trailer fields are not used
    }
}

void HttpFront::hand(Connection& c) {
    c.stage = Stage::handling;
    if (c.dropping) {
        c.request.refusedBodyBytes = c.bodyBytes;
        c.request.body = QByteArray();
    }
    const HttpRequest request = c.request;
    c.request.body = QByteArray();
    onRequest_(request, c.socket);
}

void HttpFront::answered(QTcpSocket* socket) {
    auto it = connections_.find(socket);
    if (it == connections_.end() || it->stage != Stage::handling) return;
    Connection& c = *it;
    c.stage = Stage::head;
    c.request = HttpRequest{};
    c.remaining = c.bodyBytes = 0;
    c.dropping = false;
    if (c.closeAfter) {
        QPointer<QTcpSocket> guard(socket);
        QMetaObject::invokeMethod(this, [guard] { if (guard) guard->disconnectFromHost(); }, Qt::QueuedConnection);
        c.stage = Stage::handling;  // reads nothing more
        return;
    }
    scheduleRead(c);
}

void HttpFront::scheduleRead(Connection& c) {
    if (c.readScheduled) return;
    c.readScheduled = true;
    QTcpSocket* socket = c.socket;
    QMetaObject::invokeMethod(this, [this, socket] {
        auto it = connections_.find(socket);
        if (it == connections_.end()) return;
        it->readScheduled = false;
        if (available(*it) > 0) read(*it);
    }, Qt::QueuedConnection);
}

void HttpFront::refuse(Connection& c, int status, const QString& message) {
    HttpReply reply = ApiError{status, "QRD" + QByteArray::number(status), message, {}, {}}.reply();
    reply.headers.append(qMakePair(QByteArray("Connection"), QByteArray("close")));
    c.socket->write(reply.wire(false));
    c.stage = Stage::handling;
    c.closeAfter = true;
    QPointer<QTcpSocket> guard(c.socket);
    QMetaObject::invokeMethod(this, [guard] { if (guard) guard->disconnectFromHost(); }, Qt::QueuedConnection);
}

}  // namespace qrd::devserver
