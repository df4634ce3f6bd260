#pragma once
// A thin RAII layer over libsqlite3: one open connection, prepared statements
// that finalise themselves, and SqliteError carrying SQLite's own message.
// Values cross the boundary as QVariant: NULL as an invalid QVariant, INTEGER
// as qint64, REAL as double, TEXT as QString; booleans bind as 1 or 0.
#include <sqlite3.h>

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <unordered_map>

namespace qrd {

class SqliteError : public std::runtime_error {
public:
    SqliteError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

class SqliteStatement {
public:
    SqliteStatement() = default;
    SqliteStatement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    SqliteStatement(SqliteStatement&& o) noexcept : db_(o.db_), stmt_(o.stmt_) { o.stmt_ = nullptr; }
    SqliteStatement& operator=(SqliteStatement&& o) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    ~SqliteStatement();

    // Parameters are numbered from 1, as in SQLite.
    SqliteStatement& bind(int index, const QVariant& value);
    SqliteStatement& bindNull(int index);
    SqliteStatement& bind(int index, qint64 value);
    SqliteStatement& bind(int index, double value);
    SqliteStatement& bind(int index, const QString& value);

    // Steps once: true while a row is available, false when done.
    bool step();
    // Steps to the end, for statements that return no rows.
    void run();
    // Clears the bindings and rewinds, ready for the next use.
    void reset();

    int columnCount() const;
    QString columnName(int i) const;
    QVariant column(int i) const;
    qint64 columnInt(int i) const { return sqlite3_column_int64(stmt_, i); }
    QString columnText(int i) const;
    bool columnIsNull(int i) const { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }

    sqlite3_stmt* raw() const { return stmt_; }

private:
    void check(int rc) const;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

class SqliteDb {
public:
    SqliteDb() = default;
    // Opens or creates the file (":memory:" for a private in-memory database).
    explicit SqliteDb(const QString& path);
    SqliteDb(SqliteDb&& o) noexcept;
    SqliteDb& operator=(SqliteDb&& o) noexcept;
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;
    ~SqliteDb();

    bool isOpen() const { return db_ != nullptr; }
    const QString& path() const { return path_; }
    void close();

    // Runs one or more statements without parameters.
    void exec(const QString& sql);
    SqliteStatement prepare(const QString& sql);
    // A prepared statement kept for the life of the connection, rewound on
    // every call; for statements the program runs again and again.
    SqliteStatement& cached(const QString& sql);

    qint64 lastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }
    int changes() const { return sqlite3_changes(db_); }
    bool inTransaction() const { return db_ && sqlite3_get_autocommit(db_) == 0; }
    sqlite3* raw() const { return db_; }

    [[noreturn]] void fail(int rc) const;

private:
    sqlite3* db_ = nullptr;
    QString path_;
    std::unordered_map<std::string, std::unique_ptr<SqliteStatement>> cache_;
};

// BEGIN on construction, ROLLBACK on destruction unless commit() ran.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteDb& db, const char* begin = "BEGIN");
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;
    void commit();

private:
    SqliteDb& db_;
    bool done_ = false;
};

}  // namespace qrd
