#pragma once
// A thin RAII layer over libsqlite3: one open connection, prepared statements
// that finalise themselves, transactions and savepoints that roll back
// unless committed, and SqliteError carrying SQLite's own message and the
// statement that failed. Values cross the boundary as QVariant: NULL as an
// invalid QVariant, INTEGER as qint64, REAL as double, TEXT as QString, BLOB
// as QByteArray; booleans bind as 1 or 0. The SQLite header stays out of
// this one: callers see only these types.
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "brick/db/sql_cell.h"

struct sqlite3;
struct sqlite3_stmt;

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
    SqliteStatement(SqliteStatement&& o) noexcept : db_(o.db_), stmt_(o.stmt_), texts_(std::move(o.texts_)) {
        o.stmt_ = nullptr;
    }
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

    // Steps once: true while a row is available, false when done. A failure
    // names the statement.
    bool step();
    // Steps to the end, for statements that return no rows.
    void run();
    // Clears the bindings and rewinds, ready for the next use.
    void reset();

    int columnCount() const;
    QString columnName(int i) const;
    QVariant column(int i) const;
    qint64 columnInt(int i) const;
    QString columnText(int i) const;
    bool columnIsNull(int i) const;
    // Column i of the current row where SQLite holds it: no copy, valid
    // until the next step or reset. Its text() shares the string column i
    // gave before when the text is the same.
    SqlCell cell(int i) const;
    // The current row as a map from column name to value.
    QVariantMap row() const;
    // The statement's text.
    QString sql() const;

private:
    void check(int rc) const;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    // The last text decoded from each column, for cell().
    mutable std::vector<SqlCell::Memo> texts_;
};

// A statement the connection keeps prepared, lent for one use: it is
// rewound (bindings cleared) when the lease ends, however the use ended.
class CachedStatement {
public:
    explicit CachedStatement(SqliteStatement& st) : st_(&st) {}
    CachedStatement(CachedStatement&& o) noexcept : st_(o.st_) { o.st_ = nullptr; }
    CachedStatement(const CachedStatement&) = delete;
    CachedStatement& operator=(const CachedStatement&) = delete;
    CachedStatement& operator=(CachedStatement&&) = delete;
    ~CachedStatement() {
        if (st_) st_->reset();
    }
    SqliteStatement* operator->() const { return st_; }
    SqliteStatement& operator*() const { return *st_; }

private:
    SqliteStatement* st_;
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
    // A prepared statement kept for the life of the connection, for the
    // statements the program runs again and again; rewound when the lease
    // ends.
    CachedStatement cached(const QString& sql);

    qint64 lastInsertRowId() const;
    int changes() const;
    bool inTransaction() const;

    // Replaces the whole database with the one in `file`, opened read-only
    // (SQLite's online backup); the journal mode of this file stays.
    void restoreFrom(const QString& file);

private:
    sqlite3* db_ = nullptr;
    QString path_;
    std::unordered_map<std::string, std::unique_ptr<SqliteStatement>> cache_;
};

// How a transaction takes its locks (SQLite's BEGIN DEFERRED, IMMEDIATE,
// EXCLUSIVE): deferred takes the write lock at the first write, immediate
// at once, so that a writer never meets a busy lock halfway through.
enum class TransactionBehavior { deferred, immediate, exclusive };

// BEGIN on construction, ROLLBACK on destruction unless commit() ran.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteDb& db, TransactionBehavior behavior = TransactionBehavior::deferred);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;
    void commit();

private:
    SqliteDb& db_;
    bool done_ = false;
};

// A savepoint: nests inside a transaction or another savepoint (or opens
// one of its own); rolled back to and released on destruction unless
// release() ran, so a failure undoes only its own part.
class SqliteSavepoint {
public:
    explicit SqliteSavepoint(SqliteDb& db, QString name = QStringLiteral("qrd_savepoint"));
    ~SqliteSavepoint();
    SqliteSavepoint(const SqliteSavepoint&) = delete;
    SqliteSavepoint& operator=(const SqliteSavepoint&) = delete;
    void release();

private:
    SqliteDb& db_;
    QString name_;
    bool done_ = false;
};

}  // namespace qrd
