#include "app/data/db/database_factory_io.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace qrd;

namespace {

QString pragma(SqliteDb& db, const char* name) {
    auto st = db.prepare(QStringLiteral("PRAGMA %1").arg(QLatin1String(name)));
    return st.step() ? st.columnText(0) : QString();
}

TEST(DatabaseFactory, OpeningWaitsForLocksAndUsesWriteAheadLogging) {
    QTemporaryDir dir;
    auto factory = platformDatabaseFactory();
    auto db = factory->open(dir.filePath("a.sqlite"));
    EXPECT_EQ(pragma(db, "busy_timeout"), QStringLiteral("5000"));
    EXPECT_EQ(pragma(db, "journal_mode"), QStringLiteral("wal"));
}

TEST(DatabaseFactory, AFileThatRefusesWriteAheadLoggingIsStillOpened) {
    auto factory = platformDatabaseFactory();
    auto db = factory->open(QStringLiteral(":memory:"));  // keeps its memory journal
    EXPECT_EQ(pragma(db, "busy_timeout"), QStringLiteral("5000"));
    EXPECT_EQ(pragma(db, "journal_mode"), QStringLiteral("memory"));
}

TEST(DatabaseFactory, AFileThatCannotBeOpenedFailsTheOpening) {
    QTemporaryDir dir;
    EXPECT_THROW(platformDatabaseFactory()->open(dir.filePath("missing/folder/a.sqlite")), SqliteError);
}

TEST(DatabaseFactory, RemoveDeletesTheFileWithItsLog) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.sqlite");
    auto factory = platformDatabaseFactory();
    {
        // The inner scope closes this connection before remove. SQLite normally deletes the -wal
        // and -shm files when the last connection closes, so the loop below makes them by hand.
        auto db = factory->open(path);
        db.exec(QStringLiteral("CREATE TABLE t(x)"));
    }
    for (const char* suffix : {"-wal", "-shm"}) {  // as a crash leaves them
        QFile side(path + suffix);
        ASSERT_TRUE(side.open(QIODevice::WriteOnly));
    }
    factory->remove(path);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(QFile::exists(path + "-wal"));
    EXPECT_FALSE(QFile::exists(path + "-shm"));
}

}  // namespace
