#pragma once
// Opens the program's SQLite files. Every connection waits up to 5 s for a
// lock instead of failing at once, and uses write-ahead logging where the file
// allows it, so readers go on while a writer works.
#include <QString>
#include <memory>

#include "brick/db/sqlite.h"

namespace qrd {

class DatabaseFactory {
public:
    virtual ~DatabaseFactory() = default;
    // Opens or creates the file. Fails when the file cannot be opened or the
    // busy timeout cannot be set; a refused switch to write-ahead logging
    // leaves the file in its current journal mode.
    virtual SqliteDb open(const QString& path);
    // Deletes the file with its write-ahead log and shared-memory files.
    virtual void remove(const QString& path);

    // The configuration every opening gets.
    static void configure(SqliteDb& db);
};

// Loads the SQLite library once and returns a factory for the store files.
std::shared_ptr<DatabaseFactory> platformDatabaseFactory();

}  // namespace qrd
