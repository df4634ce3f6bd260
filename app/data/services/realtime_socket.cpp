/*
 * Passes QWebSocket's signals to the handlers, each run through guard, and reports one close per
 * open() however many signals announce it.
 */
#include "app/data/services/realtime_socket.h"

#include <QWebSocket>

#include "app/core/reactive/guard.h"

namespace qrd {

QtRealtimeSocket::QtRealtimeSocket() : ws_(std::make_unique<QWebSocket>()) {
    QObject::connect(ws_.get(), &QWebSocket::connected, ws_.get(), [this] {
        if (handlers_.opened) guard(QStringLiteral("realtime"), [&] { handlers_.opened(); });
    });
    QObject::connect(ws_.get(), &QWebSocket::textMessageReceived, ws_.get(), [this](const QString& text) {
        if (handlers_.text) guard(QStringLiteral("realtime"), [&] { handlers_.text(text); });
    });
    QObject::connect(ws_.get(), &QWebSocket::disconnected, ws_.get(), [this] { reportClosed(); });
    // A failed attempt may end here without a disconnected signal; if both arrive, the second
    // finds open_ false and does nothing.
    QObject::connect(ws_.get(), qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), ws_.get(), [this](QAbstractSocket::SocketError) {
        if (ws_->state() == QAbstractSocket::UnconnectedState) reportClosed();
    });
}

void QtRealtimeSocket::reportClosed() {
    if (!open_) return;
    // Cleared before the handler runs, so a handler that calls open() again keeps the flag it
    // sets.
    open_ = false;
    if (handlers_.closed) guard(QStringLiteral("realtime"), [&] { handlers_.closed(); });
}

QtRealtimeSocket::~QtRealtimeSocket() {
    // Signals are cut first, as abort() can emit disconnected and would call a handler during
    // destruction.
    ws_->disconnect();
    ws_->abort();
}

void QtRealtimeSocket::open(const QUrl& url) {
    open_ = true;
    ws_->open(url);
}
void QtRealtimeSocket::send(const QString& text) { ws_->sendTextMessage(text); }
void QtRealtimeSocket::close() { ws_->close(); }

}  // namespace qrd
