#pragma once
// One copy of the program per computer and environment: the copy that holds
// the lock on byte 0 of "qrd_<env>.lock" owns the local mirror and its unsent
// captures until it exits. A later copy is refused and can hand its arguments
// (a deep link) to the owner through a local socket.
//
// The lock file's layout: byte 0 is the locked byte (never written or read),
// bytes 1-15 are left as they are, bytes 16-31 hold the owner's process id
// in decimal, padded on the right with blanks. Only byte 0 is locked, so any
// process can read the owner's id while the lock is held. The file is never
// truncated or deleted.
#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

namespace qrd {

class InstanceLock : public QObject {
    Q_OBJECT
public:
    // What a refused copy tells its user.
    static const QString anotherCopyRunning;

    // supportDir is the application-support folder (it must exist); env the
    // environment name that goes into the file and socket names.
    InstanceLock(QString supportDir, QString env, QObject* parent = nullptr);
    ~InstanceLock() override;  // releases the lock and stops listening

    // Claims the lock without waiting. True when this process holds it now,
    // also when it already held it through another handle (its own id stands
    // at offset 16). False when another process holds it. Throws
    // std::runtime_error when the file cannot be opened or locked for any
    // other reason.
    bool claim();
    bool held() const { return handle_ >= 0; }
    QString path() const;

    // The owner listens for the arguments of later copies. A socket left by
    // an owner that died (nobody answers on it) is taken over; one a live
    // process answers on is left as it is, and listen() throws. Throws
    // StateError when called without the lock, std::runtime_error when the
    // socket cannot be opened.
    void listen();

    // A refused copy hands its arguments to the owner of the environment's
    // lock. True when the owner confirmed that it received them.
    static bool handOver(const QString& env, const QStringList& args, int timeoutMs = 3000);

    // The local socket name of one environment and the current user.
    static QString serverName(const QString& env);

    // The longest message a later copy may send (bytes).
    static constexpr qsizetype maxMessage = 64 * 1024;

signals:
    // The arguments that a later copy handed over.
    void linkReceived(const QStringList& args);

private:
    void acceptConnection();

    QString dir_;
    QString env_;
    long long handle_ = -1;  // a file descriptor, or a HANDLE on Windows
    QLocalServer* server_ = nullptr;
};

}  // namespace qrd
