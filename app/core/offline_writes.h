#pragma once
// The failures a backend call can end with, and how a writer tells a write
// that waits in the request queue (and so counts as done) from one that
// failed and must be reverted.
#include <QByteArray>
#include <QJsonValue>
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

// What became of one write, decided once where the server's answer (or its
// absence) arrives: the server took it, the queue kept it to send later
// (counts as done), or the server refused it with its code and message.
struct WriteOutcome {
    enum class Kind { taken, queued, refused };
    Kind kind = Kind::taken;
    int status = 0;   // the server's HTTP status; 501 when kept in the queue
    QString code;     // refused: the backend's code ("23505"...)
    QString message;  // refused: the backend's words
    QString details;
    QByteArray answer;  // taken: the server's answer body (a procedure's result)

    static WriteOutcome taken(int status, QByteArray answer = {}) {
        WriteOutcome o;
        o.status = status;
        o.answer = std::move(answer);
        return o;
    }
    static WriteOutcome queued() {
        WriteOutcome o;
        o.kind = Kind::queued;
        o.status = 501;
        o.code = QStringLiteral("501");
        o.message = QString::fromLatin1(kQueuedAnswer);
        return o;
    }
    static WriteOutcome refused(int status, QString code, QString message, QString details = {}) {
        WriteOutcome o;
        o.kind = Kind::refused;
        o.status = status;
        o.code = std::move(code);
        o.message = std::move(message);
        o.details = std::move(details);
        return o;
    }
    // The answer body as JSON: a procedure's result (any JSON value), null
    // when the body is empty or the write was not taken.
    QJsonValue answerJson() const;
    bool wasTaken() const { return kind == Kind::taken; }
    bool wasQueued() const { return kind == Kind::queued; }
    bool wasRefused() const { return kind == Kind::refused; }
    // The error that stands for a write that was not taken: the backend's
    // refusal, or the queue's 501 for one it kept.
    BackendError error() const { return BackendError(code, message, status, details); }
};

namespace offline_writes {

// True when the error means the write waits in the queue and will be sent
// later: the queue's 501 "unknown internal error", a socket error or an HTTP
// client error. False for everything else, refusals included.
bool writeWasQueued(const std::exception& error);
bool writeWasQueued(const std::exception_ptr& error);
// The same for a write's outcome: true when the queue kept it.
inline bool writeWasQueued(const WriteOutcome& outcome) { return outcome.wasQueued(); }

}  // namespace offline_writes
}  // namespace qrd
