#pragma once
// The failures a backend call can end with, and how a writer tells a write
// that waits in the request queue (and so counts as done) from one that
// failed and must be reverted.
#include <QString>
#include <exception>
#include <stdexcept>

namespace qrd {

// The backend answered with an error: its code ("23505", "42703", "501"...),
// its message and details, and the HTTP status.
class BackendError : public std::runtime_error {
public:
    BackendError(QString code, QString message, int status = 0, QString details = {})
        : std::runtime_error((message.isEmpty() ? code : message).toStdString()),
          code_(std::move(code)), message_(std::move(message)), details_(std::move(details)),
          status_(status) {}
    const QString& code() const { return code_; }
    const QString& message() const { return message_; }
    const QString& details() const { return details_; }
    int status() const { return status_; }

private:
    QString code_, message_, details_;
    int status_;
};

// The request never got an answer: the connection failed (socket) or the
// HTTP client gave up (aborted, timed out, protocol error).
class TransportError : public std::runtime_error {
public:
    enum class Kind { socket, httpClient };
    TransportError(Kind kind, const QString& detail)
        : std::runtime_error(detail.toStdString()), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// The queue's own answer to a write it kept: status 501 with this body.
inline constexpr const char* kQueuedAnswer = "unknown internal error";

namespace offline_writes {

// True when the error means the write waits in the queue and will be sent
// later: the queue's 501 "unknown internal error", a socket error or an HTTP
// client error. False for everything else, refusals included.
bool writeWasQueued(const std::exception& error);
bool writeWasQueued(const std::exception_ptr& error);

}  // namespace offline_writes
}  // namespace qrd
