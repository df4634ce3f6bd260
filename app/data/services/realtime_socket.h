#pragma once
// The WebSocket under the realtime link, as a seam: QtRealtimeSocket puts a
// QWebSocket behind it; tests drive a fake (tests/fakes/fake_realtime_socket.h).
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class QWebSocket;

namespace qrd {

class RealtimeSocket {
public:
    struct Handlers {
        std::function<void()> opened;
        std::function<void(const QString&)> text;
        std::function<void()> closed;  // also when an open attempt failed
    };
    virtual ~RealtimeSocket() = default;
    virtual void setHandlers(Handlers handlers) = 0;
    virtual void open(const QUrl& url) = 0;
    virtual void send(const QString& text) = 0;
    virtual void close() = 0;
};

class QtRealtimeSocket final : public RealtimeSocket {
public:
    QtRealtimeSocket();
    ~QtRealtimeSocket() override;
    void setHandlers(Handlers handlers) override { handlers_ = std::move(handlers); }
    void open(const QUrl& url) override;
    void send(const QString& text) override;
    void close() override;

private:
    void reportClosed();
    std::unique_ptr<QWebSocket> ws_;
    bool open_ = false;  // opened or opening, and its close not yet told
    Handlers handlers_;
};

}  // namespace qrd
