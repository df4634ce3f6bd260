#pragma once
// Records in the local mirror: finding a stored row by its unique value,
// storing a record (update the row that holds its unique value, else the row
// of its own mirror key, else insert), and reading a table back. Every
// statement is prepared with its values bound; table and column names come
// from the adapters alone and are checked before use.
#include <optional>

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include "brick/db/sqlite.h"
#include "brick/record_adapter.h"

namespace qrd::brick {

// A mirror statement that failed is the program's one SQLite error, with
// SQLite's result code.
using SqliteError = qrd::SqliteError;

// A prepared statement, finalised with its scope.
class Statement {
public:
    Statement(sqlite3* db, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds QVariant values: invalid/null as NULL, integers, reals, text,
    // booleans as 1 or 0, blobs.
    void bind(int index, const QVariant& value);
    // Steps once: true while a row is at hand, false when done.
    bool step();
    void reset();
    // The current row as a map from column name to value (NULL as an
    // invalid QVariant, INTEGER as qint64, REAL as double, TEXT as QString).
    QVariantMap row() const;
    int columnCount() const;

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Runs one statement without results.
void execute(sqlite3* db, const QString& sql);

// True for a name that may stand between backticks in a statement.
bool isPlainIdentifier(const QString& name);

// CREATE TABLE for a record's mirror table from its adapter's columns:
// `_local_id` INTEGER PRIMARY KEY, then every column nullable, the unique
// column UNIQUE.
QString createTableSql(const AdapterBase& adapter);

// Writes a converted mirror row in one savepoint: updates the row found by
// the unique value, else the row `ownKey` names, else inserts. Returns the
// row's `_local_id`.
qint64 storeMirrorRow(sqlite3* db, const AdapterBase& adapter, const QList<QVariant>& values,
                      const QVariant& uniqueValue, std::optional<qint64> ownKey);

// Every row of a mirror table, in `_local_id` order.
QList<QVariantMap> readMirrorRows(sqlite3* db, const AdapterBase& adapter);

template <class R>
qint64 storeRecord(sqlite3* db, const RecordAdapter<R>& adapter, const R& record) {
    const QVariantMap row = adapter.toSqlite(record);
    return storeMirrorRow(db, adapter, adapter.mirrorValues(record),
                          row.value(adapter.uniqueColumn()), record.primaryKey);
}

template <class R>
QList<R> readRecords(sqlite3* db, const RecordAdapter<R>& adapter) {
    QList<R> out;
    for (const auto& row : readMirrorRows(db, adapter)) out.append(adapter.fromSqlite(row));
    return out;
}

}  // namespace qrd::brick
