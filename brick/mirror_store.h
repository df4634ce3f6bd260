#pragma once
// Records in the local mirror: the one routine that stores a row by its key
// (update the row that holds its unique value, else the row of its own
// mirror key, else insert), the delete by key, and reading a table back.
// Each table's statements are prepared once and kept; every value is bound,
// and table and column names come from the adapters alone and are checked
// before use.
#include <memory>
#include <optional>
#include <unordered_map>

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include "brick/db/sqlite.h"
#include "brick/record_adapter.h"

namespace qrd::brick {

// A mirror statement that failed is the program's one SQLite error, with
// SQLite's result code and the failing statement.
using SqliteError = qrd::SqliteError;

// True for a name that may stand between backticks in a statement.
bool isPlainIdentifier(const QString& name);

// CREATE TABLE for a record's mirror table from its adapter's columns:
// `_local_id` INTEGER PRIMARY KEY, then every column nullable, the unique
// column UNIQUE.
QString createTableSql(const AdapterBase& adapter);

class MirrorStore {
public:
    explicit MirrorStore(SqliteDb& db) : db_(db) {}
    MirrorStore(const MirrorStore&) = delete;
    MirrorStore& operator=(const MirrorStore&) = delete;

    // Writes a converted mirror row (the adapter's columns in order, without
    // `_local_id`): updates the row found by the unique value, else the row
    // `ownKey` names, else inserts. Returns the row's `_local_id`.
    qint64 store(const AdapterBase& adapter, const QList<QVariant>& values, const QVariant& uniqueValue,
                 std::optional<qint64> ownKey);
    // Deletes the row that holds the unique value; true when there was one.
    bool remove(const AdapterBase& adapter, const QVariant& uniqueValue);
    // Every row of a mirror table, in `_local_id` order.
    QList<QVariantMap> rows(const AdapterBase& adapter);
    // Drops the prepared statements (before the connection closes).
    void clear() { tables_.clear(); }

    template <class R>
    qint64 store(const RecordAdapter<R>& adapter, const R& record) {
        return store(adapter, adapter.mirrorValues(record), adapter.toSqlite(record).value(adapter.uniqueColumn()),
                     record.primaryKey);
    }
    template <class R>
    QList<R> read(const RecordAdapter<R>& adapter) {
        QList<R> out;
        for (const auto& row : rows(adapter)) out.append(adapter.fromSqlite(row));
        return out;
    }

private:
    struct Table {
        SqliteStatement lookup, insert, update, remove;
        int columns = 0;
    };
    Table& tableOf(const AdapterBase& adapter);

    SqliteDb& db_;
    std::unordered_map<const AdapterBase*, std::unique_ptr<Table>> tables_;
};

}  // namespace qrd::brick
