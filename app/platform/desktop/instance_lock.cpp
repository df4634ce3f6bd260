/*
 * Keeps two copies of the program from sharing one support folder and passes command-line
 * arguments from a second copy to the first. claim() takes an exclusive lock on one byte of a file
 * and records the owner's process id beside it. Only a holder may call listen(), which opens a
 * local socket; a copy that failed to claim can call handOver() to send its arguments there. The
 * two have different scopes: the lock belongs to a folder and environment, the socket name to an
 * environment and user. The platform sections offer the same few file functions over a handle
 * stored as a number.
 */
#include "app/platform/desktop/instance_lock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <stdexcept>

#include "app/core/state_error.h"

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace qrd {

const QString InstanceLock::anotherCopyRunning = QStringLiteral(
    "Another copy of QRD is already running on this computer, and two copies cannot share its unsent captures. "
    "Use that copy, or choose Quit QRD from its tray icon and press Try again.");

namespace {

// The process id lies away from the locked byte 0, because a Windows lock denies other handles
// access to the locked range, and a second copy must still be able to read the id.
constexpr qint64 pidOffset = 16;
constexpr int pidLength = 16;

// Padding to the full width overwrites whatever a former owner left: 4242 becomes four digits and
// twelve spaces, so no digits of a longer id remain behind it.
QByteArray paddedPid(qint64 pid) {
    QByteArray text = QByteArray::number(pid);
    return text.leftJustified(pidLength, ' ', true);
}

std::runtime_error failure(const QString& what) { return std::runtime_error(what.toStdString()); }

#ifdef Q_OS_WIN

// Busy is an ordinary answer; any other failure to lock is thrown.
enum class LockOutcome { locked, busy };

long long openFile(const QString& path) {
    // Full sharing lets a second copy open the file too, so that the conflict shows up as a busy
    // lock and not as a failed open.
    HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(path.utf16()), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        throw failure(QStringLiteral("The lock file %1 could not be opened (error %2).").arg(path).arg(GetLastError()));
    }
    return reinterpret_cast<long long>(h);
}

void closeFile(long long handle) { CloseHandle(reinterpret_cast<HANDLE>(handle)); }

LockOutcome lockFirstByte(long long handle, const QString& path) {
    // The zeroed structure sets the start of the range to offset 0. The immediate flag makes the
    // call return instead of waiting for the owner to exit.
    OVERLAPPED ov{};
    if (LockFileEx(reinterpret_cast<HANDLE>(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                   &ov)) {
        return LockOutcome::locked;
    }
    DWORD err = GetLastError();
    if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING) return LockOutcome::busy;
    throw failure(QStringLiteral("The lock file %1 could not be locked (error %2).").arg(path).arg(err));
}

void writeAt(long long handle, qint64 offset, const QByteArray& bytes, const QString& path) {
    OVERLAPPED ov{};
    ov.Offset = DWORD(offset);
    DWORD written = 0;
    if (!WriteFile(reinterpret_cast<HANDLE>(handle), bytes.constData(), DWORD(bytes.size()), &written, &ov) ||
        written != DWORD(bytes.size())) {
        throw failure(QStringLiteral("The lock file %1 could not be written (error %2).").arg(path).arg(GetLastError()));
    }
    FlushFileBuffers(reinterpret_cast<HANDLE>(handle));
}

// A failed read gives an empty array, which claim() treats as an unknown owner.
QByteArray readAt(long long handle, qint64 offset, int length) {
    QByteArray bytes(length, '\0');
    OVERLAPPED ov{};
    ov.Offset = DWORD(offset);
    DWORD got = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(handle), bytes.data(), DWORD(length), &got, &ov)) got = 0;
    bytes.truncate(int(got));
    return bytes;
}

#else

enum class LockOutcome { locked, busy };

long long openFile(const QString& path) {
    // The file is created when missing but never truncated, which would erase the owner's id.
    // Close-on-exec matters because a child that inherited the descriptor would keep an
    // open-file-description lock alive after this copy had ended.
    int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw failure(QStringLiteral("The lock file %1 could not be opened: %2.")
                          .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    return fd;
}

void closeFile(long long handle) { ::close(int(handle)); }

LockOutcome lockFirstByte(long long handle, const QString& path) {
    // Zeroing the structure is required: an open-file-description lock is refused unless l_pid is
    // 0.
    struct flock fl{};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
#ifdef F_OFD_SETLK
    // An open-file-description lock belongs to this handle, not to the
    // process: closing some other descriptor of the same file (a library
    // reading it, say) never drops it.
    const int cmd = F_OFD_SETLK;
#else
    const int cmd = F_SETLK;
#endif
    if (::fcntl(int(handle), cmd, &fl) == 0) return LockOutcome::locked;
    // POSIX allows either code for a lock that someone else holds.
    if (errno == EAGAIN || errno == EACCES) return LockOutcome::busy;
    throw failure(QStringLiteral("The lock file %1 could not be locked: %2.")
                      .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
}

void writeAt(long long handle, qint64 offset, const QByteArray& bytes, const QString& path) {
    ssize_t n = ::pwrite(int(handle), bytes.constData(), size_t(bytes.size()), off_t(offset));
    if (n != ssize_t(bytes.size())) {
        throw failure(QStringLiteral("The lock file %1 could not be written: %2.")
                          .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
}

QByteArray readAt(long long handle, qint64 offset, int length) {
    QByteArray bytes(length, '\0');
    ssize_t n = ::pread(int(handle), bytes.data(), size_t(length), off_t(offset));
    // A new file has nothing at this offset, so the result is empty; an error gives the same.
    bytes.truncate(n > 0 ? int(n) : 0);
    return bytes;
}

#endif

// True when a process listens on the local socket `name`.
bool answers(const QString& name) {
    QLocalSocket probe;
    probe.connectToServer(name);
    // Waits at most one second, so a silent name delays listen() by no more than that here.
    const bool connected = probe.waitForConnected(1000);
    probe.abort();
    return connected;
}

// Tries USER, then USERNAME, then a fixed word, so the socket name has a user part even when both
// variables are empty.
QString userName() {
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty()) user = qEnvironmentVariable("USERNAME");
    if (user.isEmpty()) user = QStringLiteral("user");
    return user;
}

}  // namespace

InstanceLock::InstanceLock(QString supportDir, QString env, QObject* parent)
    : QObject(parent), dir_(std::move(supportDir)), env_(std::move(env)) {}

InstanceLock::~InstanceLock() {
    // Listening ends before the lock is released, so the next owner does not find this copy still
    // answering. Closing the handle is what drops the lock.
    if (server_) server_->close();
    if (handle_ >= 0) closeFile(handle_);
}

QString InstanceLock::path() const {
    return QDir(dir_).filePath(QStringLiteral("qrd_") + env_ + QStringLiteral(".lock"));
}

// Returns false only when the lock is busy and the recorded id is not our own; failures to open,
// lock or write are thrown. Calling it again while held changes nothing.
bool InstanceLock::claim() {
    if (held()) return true;
    const QString file = path();
    long long handle = openFile(file);
    try {
        const qint64 pid = QCoreApplication::applicationPid();
        if (lockFirstByte(handle, file) == LockOutcome::locked) {
            writeAt(handle, pidOffset, paddedPid(pid), file);
            handle_ = handle;
            return true;
        }
        // A busy lock with our own process id means that another handle in this process has it,
        // which counts as held. Trimming removes the padding before the comparison.
        QByteArray owner = readAt(handle, pidOffset, pidLength).trimmed();
        if (!owner.isEmpty() && owner == QByteArray::number(pid)) {
            handle_ = handle;
            return true;
        }
    } catch (...) {
        // Until handle_ takes it over, the handle belongs to this function and must be closed on
        // every way out.
        closeFile(handle);
        throw;
    }
    closeFile(handle);
    return false;
}

// Both listen() and handOver() build the name here, so the two sides agree. Environment dev and
// user "ann lee" give qrd-dev-ann_lee.
QString InstanceLock::serverName(const QString& env) {
    // Socket names become file names on some systems: keep them plain.
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_.-]"));
    QString name = QStringLiteral("qrd-") + env + QLatin1Char('-') + userName();
    return name.replace(unsafe, QStringLiteral("_"));
}

void InstanceLock::listen() {
    if (!held()) throw StateError("Only the copy that holds the lock can listen for other copies; claim the lock first.");
    // A second call is harmless, as the server already runs.
    if (server_) return;
    const QString name = serverName(env_);
    // A socket of that name that a live process answers on belongs to
    // another running copy (of another support folder, since the lock is
    // ours) and is left to it: listening with access options would put a
    // new socket over it. One nobody answers on was left by an owner that
    // died, and is taken over.
    if (answers(name))
        throw failure(QStringLiteral("The link socket %1 could not be opened: another running copy listens on it.")
                          .arg(name));
    QLocalServer::removeServer(name);
    auto* server = new QLocalServer(this);
    // Restricts the socket to the current user; it must be set before listen() to take effect.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name)) {
        QString why = server->errorString();
        delete server;
        throw failure(QStringLiteral("The link socket %1 could not be opened: %2.").arg(name, why));
    }
    // Stored only after success, so a failed attempt leaves server_ null and listen() can be tried
    // again.
    server_ = server;
    connect(server_, &QLocalServer::newConnection, this, &InstanceLock::acceptConnection);
}

void InstanceLock::acceptConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // readyRead can come with part of a line, so the handler returns and waits for more. A
            // sender that passes maxMessage without ending its line is cut off, which bounds what
            // is buffered.
            if (socket->bytesAvailable() > maxMessage && !socket->canReadLine()) {
                socket->abort();
                return;
            }
            if (!socket->canReadLine()) return;
            QByteArray line = socket->readLine(maxMessage + 1).trimmed();
            QJsonParseError err{};
            QJsonDocument doc = QJsonDocument::fromJson(line, &err);
            // Only a JSON array made up entirely of strings is accepted. Aborting sends no reply,
            // so the sender's handOver() returns false.
            if (err.error != QJsonParseError::NoError || !doc.isArray()) {
                socket->abort();
                return;
            }
            QStringList args;
            for (const QJsonValue& v : doc.array()) {
                if (!v.isString()) {
                    socket->abort();
                    return;
                }
                args << v.toString();
            }
            // The reply goes out before the signal, so the sender does not wait for whatever the
            // receivers do with the arguments.
            socket->write("ok\n");
            socket->flush();
            socket->disconnectFromServer();
            emit linkReceived(args);
        });
    }
}

// The timeout applies to each wait separately, so the whole call can take longer than timeoutMs.
// False does not prove that nothing arrived, since the reply may merely have been late.
bool InstanceLock::handOver(const QString& env, const QStringList& args, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(serverName(env));
    if (!socket.waitForConnected(timeoutMs)) return false;
    // Compact JSON escapes line breaks inside strings, so the added newline is the only one and
    // marks the end of the message. The size limit counts it too.
    QByteArray message = QJsonDocument(QJsonArray::fromStringList(args)).toJson(QJsonDocument::Compact) + '\n';
    if (message.size() > maxMessage) return false;
    socket.write(message);
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs)) return false;
    }
    return socket.readLine().trimmed() == "ok";
}

}  // namespace qrd
