/*
 * Opens SQLite databases with common connection settings, deletes them with their side files, and
 * probes the library before handing out a factory.
 */
#include "app/data/db/database_factory_io.h"

#include <sqlite3.h>

#include <QDebug>
#include <QFile>

namespace qrd {

void DatabaseFactory::configure(SqliteDb& db) {
    // Set first, so that the journal switch below also waits up to five seconds for a lock.
    db.exec(QStringLiteral("PRAGMA busy_timeout = 5000"));
    try {
        db.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    } catch (const SqliteError& e) {
        qDebug().noquote() << "database: write-ahead logging unavailable: " << e.what();
    }
}

SqliteDb DatabaseFactory::open(const QString& path) {
    SqliteDb db(path);
    configure(db);
    return db;
}

void DatabaseFactory::remove(const QString& path) {
    // The empty suffix is the database itself; a failed delete throws and leaves the later files.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const QString file = path + QLatin1String(suffix);
        if (QFile::exists(file) && !QFile::remove(file)) {
            throw SqliteError(SQLITE_IOERR_DELETE,
                              QStringLiteral("Could not delete %1.").arg(file).toStdString());
        }
    }
}

std::shared_ptr<DatabaseFactory> platformDatabaseFactory() {
    // Runs once per process; if the probe throws, the next call tries again.
    static const bool loaded = [] {
        sqlite3_initialize();
        SqliteDb probe(QStringLiteral(":memory:"));
        probe.close();
        return true;
    }();
    (void)loaded;
    return std::make_shared<DatabaseFactory>();
}

}  // namespace qrd
