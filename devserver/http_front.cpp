/*
 * Accepts TCP connections, turns their bytes into whole HTTP requests for a handler, and passes
 * WebSocket handshakes to a QWebSocketServer. Each connection carries a stage; read() steps it
 * from head through body or chunks to hand(), which gives the request away, and answered() brings
 * it back to the head stage. Bodies draw on one shared count, held_: startBody() asks admit() for
 * room, a body that gets none queues in waiting_, and release() or forget() gives room back and
 * lets admitWaiting() restart the queue. A periodic sweep() ends waits and stalls that last too
 * long. The handler must call answered() after writing its answer, or the connection reads no
 * further request and its share of held_ stays taken.
 */
#include "devserver/http_front.h"

#include <QPointer>
#include <QTcpSocket>
#include <QUrl>
#include <QWebSocket>
#include <algorithm>

namespace qrd::devserver {

namespace {

// The size line of a chunk, extensions included, must end within this many bytes, or the request
// is refused.
constexpr qsizetype kMaxChunkLine = 1024;

// Where the line that starts at `from` ends (the index of its '\n'), or -1.
qsizetype lineEnd(const QByteArray& bytes, qsizetype from = 0) { return bytes.indexOf('\n', from); }

// Where the head that `bytes` starts with ends (the index just past its last
// header line), or -1; `headBytes` takes its length with the blank line.
qsizetype headEnd(const QByteArray& bytes, qsizetype& headBytes) {
    // Both a bare "\n" and "\r\n" may end a line. For "GET / HTTP/1.1\r\nHost: a\r\n\r\n" the "\n"
    // at 24 is followed by "\r\n", so the function returns 25 and sets headBytes to 27. When no
    // blank line is found, headBytes is left as it was.
    for (qsizetype at = bytes.indexOf('\n'); at >= 0; at = bytes.indexOf('\n', at + 1)) {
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

// The match is on exact case, so "get" becomes "UNKNOWN" and is still handed on rather than
// refused here.
QByteArray methodName(const QByteArray& token) {
    static const QByteArrayList known{"GET", "PUT", "DELETE", "POST", "HEAD", "OPTIONS", "PATCH", "CONNECT", "TRACE"};
    return known.contains(token) ? token : QByteArray("UNKNOWN");
}

// Compares whole comma-separated items without regard to case: "Keep-Alive, Upgrade" has the token
// "upgrade" but not "keep".
bool hasToken(const QByteArray& list, const char* token) {
    for (const QByteArray& t : list.split(','))
        if (t.trimmed().compare(token, Qt::CaseInsensitive) == 0) return true;
    return false;
}

}  // namespace

HttpFront::HttpFront(qint64 maxBodyBytes, RequestHandler onRequest, SocketHandler onWebSocket, QObject* parent)
    : QObject(parent), maxBodyBytes_(maxBodyBytes), onRequest_(std::move(onRequest)),
      onWebSocket_(std::move(onWebSocket)), webSockets_(QStringLiteral("qrd-devserver"), QWebSocketServer::NonSecureMode) {
    clock_.start();
    sweeper_.setInterval(250);
    // The sweep runs every 250 ms, so a 503 or 408 can come about that much later than the wait
    // set for it.
    connect(&sweeper_, &QTimer::timeout, this, &HttpFront::sweep);
    connect(&server_, &QTcpServer::newConnection, this, &HttpFront::accept);
    connect(&webSockets_, &QWebSocketServer::newConnection, this, [this] {
        while (webSockets_.hasPendingConnections()) {
            std::unique_ptr<QWebSocket> ws(webSockets_.nextPendingConnection());
            // Before any frame is read: a longer one is refused from its header.
            if (maxFrame_ > 0) {
                ws->setMaxAllowedIncomingFrameSize(quint64(maxFrame_));
                ws->setMaxAllowedIncomingMessageSize(quint64(maxFrame_));
            }
            onWebSocket_(std::move(ws));
        }
    });
}

HttpFront::~HttpFront() { close(); }

// Takes milliseconds and raises zero or negative values to 1.
void HttpFront::setWaits(int admitMs, int idleMs) {
    admitWaitMs_ = std::max(1, admitMs);
    bodyIdleMs_ = std::max(1, idleMs);
}

// With port 0 the system picks a free port, and the return value tells which. The sweeper starts
// only once listening has succeeded.
quint16 HttpFront::listen(const QHostAddress& address, quint16 port) {
    if (!server_.listen(address, port)) return 0;
    sweeper_.start();
    return server_.serverPort();
}

void HttpFront::close() {
    server_.close();
    sweeper_.stop();
    for (Connection& c : connections_) {
        // Disconnecting comes before abort(): otherwise the disconnected signal would run
        // forget(), which erases from connections_ while this loop walks it.
        c.socket->disconnect(this);
        c.socket->abort();
        c.socket->deleteLater();
    }
    connections_.clear();
    waiting_.clear();
    held_ = 0;
}

void HttpFront::accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // A full read buffer makes Qt stop reading from the network, which in turn stops the
        // sender; this is how a waiting body is held back. The buffer must stay larger than
        // kMaxHeadBytes + 1, or readHead() could never see a whole head of the greatest length.
        socket->setReadBufferSize(kReadBytes);
        Connection c;
        c.socket = socket;
        connections_.insert(socket, c);
        // The lambdas look the connection up by its socket instead of keeping a reference, since
        // the entry may be gone by the time they run.
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            auto it = connections_.find(socket);
            if (it != connections_.end()) read(*it);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { forget(socket); });
    }
}

// Runs when a peer disconnects. The held amount is copied out and the entry erased before
// admitWaiting() runs, so the freed room goes to connections that still exist. The socket is
// deleted later because its own signal is what called this.
void HttpFront::forget(QTcpSocket* socket) {
    auto it = connections_.find(socket);
    if (it == connections_.end()) return;
    it->stage = Stage::handling;
    const qint64 held = it->held;
    it->held = 0;
    connections_.erase(it);
    socket->deleteLater();
    held_ -= held;
    if (held > 0) admitWaiting();
}

// Runs the stages until one needs more bytes, or the request is with the handler or waiting for
// room. After a body or trailer is handed on it returns at once, because the handler may already
// have answered or ended the connection; answered() schedules the read of any next request.
void HttpFront::read(Connection& c) {
    for (;;) {
        bool more = false;
        switch (c.stage) {
        case Stage::handling:
        case Stage::waiting: return;
        case Stage::head: {
            // The pointer is copied first because readHead() can remove the entry that c refers
            // to, after which c must not be touched.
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
        // A step can succeed and still end the turn: readChunkSize() returns true even when
        // startBody() has put the connection in the waiting stage.
        if (c.stage == Stage::handling || c.stage == Stage::waiting) return;
    }
}

bool HttpFront::readHead(Connection& c) {
    QTcpSocket* socket = c.socket;
    // Empty lines before a request are skipped, as HTTP allows.
    for (QByteArray ch = socket->peek(1); ch == "\r" || ch == "\n"; ch = socket->peek(1)) socket->skip(1);
    // The head is looked at before any of it is taken from the socket, so
    // that a WebSocket handshake goes over unread.
    const QByteArray seen = socket->peek(kMaxHeadBytes + 1);
    qsizetype headBytes = 0;
    const qsizetype end = headEnd(seen, headBytes);
    // One byte more than the limit is peeked, so a head still incomplete at 65537 bytes is known
    // to be too long, while one of exactly 65536 bytes passes.
    if ((end < 0 && seen.size() > kMaxHeadBytes) || headBytes > kMaxHeadBytes) {
        refuse(c, 431, QString("The request's head is longer than the %1 bytes this server reads.").arg(kMaxHeadBytes));
        return false;
    }
    if (end < 0) return false;  // the rest is on its way

    QByteArrayList lines = seen.left(end).split('\n');
    // The part up to `end` closes with a newline, so split() leaves an empty last item that would
    // otherwise be refused as a header without a colon.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    const QByteArrayList requestLine = withoutCr(lines.value(0)).split(' ');
    // Splitting at single spaces must give exactly three parts, so a doubled space makes a fourth
    // and is refused.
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
        // Refuses a line without a colon, one with an empty name, and one that begins with a space
        // or tab, which is the old way of continuing a header over several lines.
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
    // This must happen while the query is still encoded: "a+b%2Bc" becomes "a%20b%2Bc", so the
    // written plus stays apart from the space.
    query.replace('+', QStringLiteral("%20"));
    req.query = QUrlQuery(query);

    const QByteArray connection = req.header("Connection");
    // HTTP/1.0 closes unless the client asks for keep-alive; HTTP/1.1 stays open unless the client
    // asks for close.
    c.closeAfter = version == "HTTP/1.0" ? !hasToken(connection, "keep-alive") : hasToken(connection, "close");

    if (req.method == "GET" && req.header("Upgrade").compare("websocket", Qt::CaseInsensitive) == 0) {
        // The handshake is the WebSocket server's to read: the socket goes
        // over with its bytes unread. Its buffer holds the largest frame
        // taken; a larger one is refused from its header.
        socket->disconnect(this);
        connections_.remove(socket);
        socket->setReadBufferSize(maxFrame_ > 0 ? maxFrame_ + kMaxHeadBytes : 0);
        webSockets_.handleConnection(socket);
        // The handshake bytes have already arrived and may bring no further signal, so it is
        // raised by hand to make the WebSocket server read them.
        Q_EMIT socket->readyRead();
        return false;
    }

    socket->skip(headBytes);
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
        // Repeated Content-Length headers must match byte for byte: "5" twice is taken, "5" with
        // "05" is refused, since differing lengths leave the end of the body in doubt.
        for (const auto& [k, v] : headers)
            if (k.compare("Content-Length", Qt::CaseInsensitive) == 0 && v != given) ok = false;
        if (!ok || length < 0) {
            refuse(c, 400, "The Content-Length header must be one whole number of bytes.");
            return false;
        }
    }
    // When both headers are sent the chunks decide and the length is ignored; the connection then
    // ends after the answer, so no later request depends on where this body ended.
    if (chunked) c.closeAfter = c.closeAfter || req.hasHeader("Content-Length");
    const bool hasBody = chunked || length > 0;
    const bool expectsContinue = hasBody && req.header("Expect").compare("100-continue", Qt::CaseInsensitive) == 0;
    c.bodyBytes = 0;
    c.dropping = false;
    if (headCheck_) {
        if (std::optional<HttpReply> refusal = headCheck_(req)) {
            // A refused request is answered at once and its body never kept.
            // A body of a known length within the limit is read past (so the
            // connection goes on and the answer is not lost to a reset);
            // any other ends the connection after the answer.
            c.stage = Stage::handling;
            // A client that asked for "100 Continue" may never send its body after a refusal, and
            // a chunked body has no length known ahead, so neither can be counted on to be read
            // past.
            if (hasBody && (chunked || expectsContinue || length > maxBodyBytes_)) {
                refuse(c, *refusal);
                return false;
            }
            socket->write(refusal->wire(req.method == "HEAD"));
            if (!hasBody) {
                answered(socket);
                // answered() has put the stage back to head, or to handling when the connection is
                // to close; only in the first case does read() go on to a next request.
                return connections_.contains(socket) && c.stage == Stage::head;
            }
            c.answeredEarly = true;
            // Dropping makes readBody() skip the bytes, so they take no room from the cap; hand()
            // then sees answeredEarly and does not call the handler.
            c.dropping = true;
            c.remaining = length;
            c.since = clock_.elapsed();
            c.stage = Stage::body;
            return true;
        }
    }
    c.expectsContinue = expectsContinue;
    if (chunked) {
        // Each chunk is made room for as its size arrives.
        if (c.expectsContinue) socket->write(QByteArray("HTTP/1.1 100 Continue\r\n\r\n"));
        c.expectsContinue = false;
        c.stage = Stage::chunkSize;
    } else if (length > 0) {
        startBody(c, length, Stage::body);
    } else {
        hand(c);
    }
    return true;
}

// Called once for a body of known length and once for each chunk. With a limit of 100, a chunk of
// 60 is kept; a following one of 50 makes 110, so the 60 are let go with their room and the rest
// is only counted. Dropping lasts until the request is answered.
void HttpFront::startBody(Connection& c, qint64 bytes, Stage next) {
    c.remaining = bytes;
    if (!c.dropping && c.bodyBytes + bytes > maxBodyBytes_) {
        c.dropping = true;
        c.request.body = QByteArray();
        held_ -= c.held;
        const bool freed = c.held > 0;
        c.held = 0;
        if (freed) admitWaiting();
    }
    const bool large = bytes > kSmallBody;
    // A large body does not overtake a large one already waiting, even if it would fit, so a
    // stream of newcomers cannot keep the older one out.
    const bool behindLarge = large && std::any_of(waiting_.begin(), waiting_.end(), [this](QTcpSocket* s) {
        auto it = connections_.find(s);
        return it != connections_.end() && it->stage == Stage::waiting && it->wanted > kSmallBody;
    });
    if (c.dropping || (!behindLarge && admit(c, bytes))) {
        if (c.expectsContinue) c.socket->write(QByteArray("HTTP/1.1 100 Continue\r\n\r\n"));
        c.expectsContinue = false;
        c.stage = next;
        c.since = clock_.elapsed();
        return;
    }
    c.wanted = bytes;
    c.admitted = next;
    c.stage = Stage::waiting;
    c.since = clock_.elapsed();
    waiting_.push_back(c.socket);
}

// Takes room for `bytes` on top of what the connection already holds, or changes nothing and
// returns false. With a cap of 8 MiB, large bodies may fill 7 MiB: at 6.5 MiB held, one of 1 MiB
// waits while one of 64 KiB goes on.
bool HttpFront::admit(Connection& c, qint64 bytes) {
    // With nothing held, any body goes (alone), so one larger than the cap
    // is not kept waiting for ever.
    if (maxHeld_ > 0 && held_ > 0) {
        const qint64 room = bytes <= kSmallBody ? maxHeld_ : maxHeld_ - maxHeld_ / 8;
        if (held_ + bytes > room) return false;
    }
    c.held += bytes;
    held_ += bytes;
    return true;
}

void HttpFront::release(Connection& c) {
    if (c.held == 0) return;
    held_ -= c.held;
    c.held = 0;
    admitWaiting();
}

void HttpFront::admitWaiting() {
    bool largeBlocked = false;
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        auto found = connections_.find(*it);
        // Connections that closed or were refused while waiting leave their sockets in the queue;
        // they are cleared out here.
        if (found == connections_.end() || found->stage != Stage::waiting) {
            it = waiting_.erase(it);
            continue;
        }
        Connection& w = *found;
        const bool large = w.wanted > kSmallBody;
        // Once one large body does not fit, later large ones are passed over without trying, but
        // small ones still get their chance. If 3 MiB, 1 MiB and 10 KiB wait and there is room for
        // 2 MiB, only the 10 KiB body goes on.
        if ((large && largeBlocked) || !admit(w, w.wanted)) {
            largeBlocked = largeBlocked || large;
            ++it;
            continue;
        }
        it = waiting_.erase(it);
        if (w.expectsContinue) w.socket->write(QByteArray("HTTP/1.1 100 Continue\r\n\r\n"));
        w.expectsContinue = false;
        w.stage = w.admitted;
        w.since = clock_.elapsed();
        // Reading is put off to the event loop: done here, it could finish a request, release its
        // room and re-enter this function while the loop still holds its iterator.
        scheduleRead(w);
    }
}

void HttpFront::sweep() {
    const qint64 now = clock_.elapsed();
    // refuse() queues the disconnect instead of closing at once, so no entry is erased from
    // connections_ during this loop. It may admit other waiting bodies, whose `since` is then
    // fresh and passes the checks below.
    for (Connection& c : connections_) {
        if (c.stage == Stage::waiting && now - c.since > admitWaitMs_) {
            refuse(c, 503, "The server is busy reading other requests; send this one again in a moment.");
        } else if (c.stage != Stage::head && c.stage != Stage::handling && c.stage != Stage::waiting &&
                   now - c.since > bodyIdleMs_) {
            refuse(c, 408, "The request's body stopped arriving before its end.");
        }
    }
}

// Takes what has arrived of the current body or chunk and returns true once `remaining` is zero.
// Each read that brings bytes renews `since`, so the idle limit measures silence, not the length
// of the whole transfer.
bool HttpFront::readBody(Connection& c) {
    while (c.remaining > 0) {
        const qint64 n = std::min<qint64>(c.remaining, c.socket->bytesAvailable());
        if (n <= 0) return false;
        qint64 got = 0;
        if (c.dropping) {
            got = c.socket->skip(n);
        } else {
            // The buffer grows with what has come, at most to what is made
            // room for (the announced length, or the chunks so far).
            QByteArray& body = c.request.body;
            const qint64 at = body.size();
            // Capacity doubles but stops at the announced end: with 200000 bytes in a full buffer
            // of that size, 100000 arriving and 1000000 expected in all, it grows to 400000.
            if (at + n > body.capacity())
                body.reserve(std::min(at + c.remaining, std::max(at + n, 2 * qint64(body.capacity()))));
            body.resize(at + n);
            got = c.socket->read(body.data() + at, n);
            // read() may give fewer bytes than asked, or fail with -1; the buffer is cut back so
            // that it holds no bytes that never came.
            body.resize(at + std::max<qint64>(got, 0));
        }
        if (got <= 0) return false;
        c.bodyBytes += got;
        c.remaining -= got;
        c.since = clock_.elapsed();
    }
    return true;
}

// The line is only peeked at until its end is there, so a partial one is looked at afresh next
// time. Sizes are hexadecimal and anything after ";" is ignored: "1a;x=y" is a chunk of 26 bytes.
// Size 0 marks the last chunk and leads to the trailer.
bool HttpFront::readChunkSize(Connection& c) {
    const QByteArray seen = c.socket->peek(kMaxChunkLine);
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
    c.socket->skip(end + 1);
    c.since = clock_.elapsed();
    if (size == 0) {
        c.stage = Stage::trailer;
    } else {
        startBody(c, size, Stage::chunkData);
    }
    return true;
}

bool HttpFront::readChunkEnd(Connection& c) {
    const QByteArray seen = c.socket->peek(2);
    // A lone "\r" may be the first half of the line end, so it is neither taken nor refused yet.
    if (seen.isEmpty() || seen == "\r") return false;  // the rest is still on its way
    if (seen.startsWith('\n')) {
        c.socket->skip(1);
    } else if (seen == "\r\n") {
        c.socket->skip(2);
    } else {
        refuse(c, 400, "A chunk of the request body does not end where its size says.");
        return false;
    }
    c.stage = Stage::chunkSize;
    return true;
}

// Skips lines up to the empty one that ends a chunked request; the size limit applies to each
// line, not to all of them together.
bool HttpFront::readTrailer(Connection& c) {
    for (;;) {
        const QByteArray seen = c.socket->peek(kMaxHeadBytes);
        const qsizetype end = lineEnd(seen);
        if (end < 0) {
            if (seen.size() >= kMaxHeadBytes) refuse(c, 431, "A trailer field of the request is too long.");
            return false;
        }
        c.socket->skip(end + 1);
        c.since = clock_.elapsed();
        if (withoutCr(seen.left(end)).isEmpty()) return true;  // trailer fields are not used
    }
}

// The stage is set before the handler runs, because answered() ignores a connection in any other
// stage and the handler may answer within the call.
void HttpFront::hand(Connection& c) {
    c.stage = Stage::handling;
    if (c.answeredEarly) {  // the refusal is written; the body it left is read past
        c.answeredEarly = false;
        answered(c.socket);
        return;
    }
    if (c.dropping) {
        c.request.refusedBodyBytes = c.bodyBytes;
        c.request.body = QByteArray();
    }
    // The handler gets its own copy, since answered() resets c.request. QByteArray shares its
    // data, so the body's bytes are not duplicated. After the call c may no longer exist and is
    // not used.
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
    // The body's room is given back only now, not when the request was handed on, so the cap also
    // covers requests still being worked on.
    release(c);
    if (c.closeAfter) {
        QPointer<QTcpSocket> guard(socket);
        // Queued, so that the disconnected signal cannot erase the entry while callers further up
        // still use it; the QPointer covers a socket deleted in the meantime. disconnectFromHost()
        // first lets the written answer go out.
        QMetaObject::invokeMethod(this, [guard] { if (guard) guard->disconnectFromHost(); }, Qt::QueuedConnection);
        c.stage = Stage::handling;  // reads nothing more
        return;
    }
    scheduleRead(c);
}

// Needed because bytes already in the buffer may raise no new readyRead. The flag folds several
// requests for a read into one, and the entry is looked up again when the call runs.
void HttpFront::scheduleRead(Connection& c) {
    if (c.readScheduled) return;
    c.readScheduled = true;
    QTcpSocket* socket = c.socket;
    QMetaObject::invokeMethod(this, [this, socket] {
        auto it = connections_.find(socket);
        if (it == connections_.end()) return;
        it->readScheduled = false;
        if (it->socket->bytesAvailable() > 0) read(*it);
    }, Qt::QueuedConnection);
}

void HttpFront::refuse(Connection& c, int status, const QString& message) {
    HttpReply reply = ApiError{status, "QRD" + QByteArray::number(status), message, {}, {}}.reply();
    if (status == 503) reply.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("1")));
    refuse(c, std::move(reply));
}

void HttpFront::refuse(Connection& c, HttpReply reply) {
    reply.headers.append(qMakePair(QByteArray("Connection"), QByteArray("close")));
    c.socket->write(reply.wire(c.request.method == "HEAD"));
    // The stage changes before release(), so that admitWaiting() sees a refused connection as no
    // longer waiting and does not let it go on.
    c.stage = Stage::handling;
    c.closeAfter = true;
    c.request.body = QByteArray();
    release(c);
    QPointer<QTcpSocket> guard(c.socket);
    QMetaObject::invokeMethod(this, [guard] { if (guard) guard->disconnectFromHost(); }, Qt::QueuedConnection);
}

}  // namespace qrd::devserver
