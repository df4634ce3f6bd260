#pragma once
// A tiny HTTP server on loopback (a free port) that serves one update
// feed: GET /feed/RELEASES answers with `status` and `body`; anything else
// is 404. It counts the requests for the release index.
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <stdexcept>

namespace qrd::test {

class ReleaseIndexServer {
public:
    int status = 200;
    QByteArray body;

    ReleaseIndexServer() {
        if (!server_.listen(QHostAddress::LocalHost, 0))
            throw std::runtime_error("The test feed server could not listen on loopback.");
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                auto* buffer = new QByteArray;
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, buffer] {
                    delete buffer;
                    socket->deleteLater();
                });
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    if (!buffer->contains("\r\n\r\n")) return;
                    const QList<QByteArray> requestLine = buffer->left(buffer->indexOf("\r\n")).split(' ');
                    buffer->clear();
                    const QByteArray path = requestLine.size() > 1 ? requestLine[1] : QByteArray();
                    int code = 404;
                    QByteArray payload = "not found";
                    if (path == "/feed/RELEASES") {
                        ++indexRequests;
                        code = status;
                        payload = status == 200 ? body : QByteArray("no index");
                    }
                    QByteArray answer = "HTTP/1.1 " + QByteArray::number(code) + " X\r\n";
                    answer += "Content-Type: text/plain\r\nConnection: close\r\n";
                    answer += "Content-Length: " + QByteArray::number(payload.size()) + "\r\n\r\n" + payload;
                    socket->write(answer);
                    socket->disconnectFromHost();
                });
            }
        });
    }

    // The feed address: the release index is this followed by "/RELEASES".
    QString feedUrl() const { return QStringLiteral("http://127.0.0.1:%1/feed").arg(server_.serverPort()); }

    int indexRequests = 0;

private:
    QTcpServer server_;
};

}  // namespace qrd::test
