// The store files (mirror, queue and the refused writes it keeps) hold the
// user's captures: they are readable by the user alone, like the session file.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "brick/db/sqlite.h"

namespace qrd {
namespace {

unsigned modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 07777;
    return st.st_mode & 0777;
}

TEST(StoreFileMode, NewAndOldStoresAndTheirJournalsAreTheUsersAlone) {
    QTemporaryDir dir;
    const QString fresh = dir.filePath("brick_queue_test.sqlite");
    const QString old = dir.filePath("qrd_test_offline.sqlite");
    {
        QFile f(old);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::setPermissions(old, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    for (const QString& path : {fresh, old}) {
        SqliteDb db(path);
        db.exec("PRAGMA journal_mode=WAL");
        db.exec("CREATE TABLE t (x INTEGER)");
        db.exec("INSERT INTO t VALUES (1)");
        EXPECT_EQ(modeOf(path), 0600u) << path.toStdString();
        for (const QString& side : {path + "-wal", path + "-shm"})
            if (QFile::exists(side)) {
                EXPECT_EQ(modeOf(side), 0600u) << side.toStdString();
            }
    }
    // Reopening keeps what was stored.
    SqliteDb again(fresh);
    EXPECT_NO_THROW(again.exec("INSERT INTO t VALUES (2)"));
}

TEST(StoreFileMode, AnInMemoryStoreMakesNoFile) {
    QTemporaryDir dir;
    const QString before = QDir::currentPath();
    QDir::setCurrent(dir.path());
    {
        SqliteDb db(":memory:");
        db.exec("CREATE TABLE t (x INTEGER)");
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    QDir::setCurrent(before);
}

}  // namespace
}  // namespace qrd
