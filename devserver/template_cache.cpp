/*
 * Starts a database cluster from the copy saved for its key, or, when there is none, starts it
 * empty, fills it and saves the copy. The copy is looked for twice, first without a lock and then
 * under the key's file lock, so a start that had to wait finds what the first one saved. Each hit
 * or save stamps a "used" file inside the copy, and pruning goes by that file's modification time.
 */
#include "devserver/template_cache.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>
#include "devserver/pg_cluster.h"

namespace qrd::devserver {

namespace {

// An exclusive lock on a file, held while it lives (and dropped by the
// system when the process dies).
class FileLock {
public:
    explicit FileLock(const QString& path) {
        // O_CLOEXEC keeps the descriptor out of programs this process executes; one that inherited
        // it would go on holding the lock after this object closed its own.
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0)
            throw std::runtime_error(("Could not lock " + path + ": " + QString::fromLocal8Bit(std::strerror(errno)) +
                                      ".").toStdString());
    }
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor a second time.
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ = -1;
};

constexpr qint64 kUnusedFor = 2 * 24 * 3600;  // seconds

void touch(const QString& path) {
    // Writing sets the modification time, which is what pruneUnused reads; the text is not read
    // here.
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8());
}

void pruneUnused(const QDir& cache, const QString& keep) {
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-kUnusedFor);
    for (const QString& entry : cache.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (entry == keep) continue;
        const QFileInfo used(cache.filePath(entry + "/used"));
        if (used.exists() && used.lastModified() >= before) continue;
        // A folder with no stamp, such as a partial copy left by a start that died, is judged by
        // its own modification time.
        if (!used.exists() && QFileInfo(cache.filePath(entry)).lastModified() >= before) continue;
        QDir(cache.filePath(entry)).removeRecursively();
        QFile::remove(cache.filePath(entry + ".lock"));
    }
}

}  // namespace

void startFromCache(PgCluster& cluster, const QString& cacheDir, const QByteArray& key,
                    const std::function<void()>& fill) {
    if (!QDir().mkpath(cacheDir))
        throw std::runtime_error(("Could not create the cluster cache " + cacheDir + ".").toStdString());
    QFile::setPermissions(cacheDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QDir cache(cacheDir);
    const QString name = QString::fromLatin1(key);
    const QString saved = cache.filePath(name);
    if (!QFileInfo::exists(saved)) {
        FileLock lock(saved + ".lock");
        if (!QFileInfo::exists(saved)) {
            cluster.start();
            fill();
            // Saved under a name of its own and then renamed: a start never
            // sees a half-copied cluster.
            const QString partial = saved + ".partial-" + QString::number(getpid());
            // Process ids come round again, so a leftover under the same name is cleared first.
            QDir(partial).removeRecursively();
            cluster.saveTo(partial);
            if (::rename(QFile::encodeName(partial).constData(), QFile::encodeName(saved).constData()) != 0)
                throw std::runtime_error(("Could not keep the saved cluster as " + saved + ".").toStdString());
            touch(saved + "/used");
            pruneUnused(cache, name);
            return;
        }
    }
    touch(saved + "/used");
    cluster.start(saved);
}

}  // namespace qrd::devserver
