/*
 * Keeps refused writes in one SQLite table, adding a record per refusal and dropping a row's
 * records once they no longer apply. prepare must have run on the database before the other
 * methods, since their statements name its table. Each method borrows a cached statement and
 * resets it when done, so that the next user starts from the beginning and no read stays open.
 */
#include "app/data/refused_writes.h"

namespace qrd {

// Running it again changes nothing, but a table that already exists also keeps its old columns: a
// column added to this text would not reach it.
void RefusedWriteStore::prepare() {
    db_.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS refused_writes ("
        " id INTEGER PRIMARY KEY AUTOINCREMENT, target TEXT NOT NULL, row_id TEXT, method TEXT NOT NULL,"
        " url TEXT NOT NULL, status INTEGER NOT NULL, error TEXT, body TEXT, user_id TEXT,"
        " refused_at TEXT NOT NULL, filed INTEGER NOT NULL DEFAULT 0)"));
}

// The id in the given write is ignored, as SQLite assigns one. A row refused twice gets two
// records.
void RefusedWriteStore::record(const RefusedWrite& w) {
    auto stLease = db_.cached(QStringLiteral(
        "INSERT INTO refused_writes (target, row_id, method, url, status, error, body, user_id,"
        " refused_at, filed) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    SqliteStatement& st = *stLease;
    st.bind(1, w.target);
    // An empty row id is stored as NULL, which keeps the record out of keys() and out of reach of
    // forget().
    st.bind(2, w.rowId.isEmpty() ? QVariant() : QVariant(w.rowId));
    st.bind(3, w.method);
    st.bind(4, w.url);
    st.bind(5, qint64(w.status));
    // The test is for null, not empty: an empty but non-null text is stored as such.
    st.bind(6, w.error.isNull() ? QVariant() : QVariant(w.error));
    st.bind(7, w.body.isNull() ? QVariant() : QVariant(w.body));
    st.bind(8, w.userId);
    st.bind(9, w.refusedAt);
    st.bind(10, qint64(w.filed ? 1 : 0));
    st.run();
    st.reset();
}

// Removes every record of the row, however many refusals it had.
void RefusedWriteStore::forget(const QString& target, const QString& rowId) {
    auto stLease = db_.cached(QStringLiteral("DELETE FROM refused_writes WHERE target = ? AND row_id = ?"));
    SqliteStatement& st = *stLease;
    st.bind(1, target);
    st.bind(2, rowId);
    st.run();
    st.reset();
}

QList<RefusedWrite> RefusedWriteStore::all() {
    auto stLease = db_.cached(QStringLiteral(
        "SELECT id, target, row_id, method, url, status, error, body, user_id, refused_at, filed"
        " FROM refused_writes ORDER BY id"));
    SqliteStatement& st = *stLease;
    QList<RefusedWrite> out;
    while (st.step()) {
        // Columns count from 0 here, while binds count from 1. The SELECT's order must match the
        // field order of RefusedWrite, because the values are placed by position.
        out.append(RefusedWrite{st.columnInt(0), st.columnText(1), st.columnText(2), st.columnText(3),
                                st.columnText(4), int(st.columnInt(5)), st.columnText(6), st.columnText(7),
                                st.columnText(8), st.columnText(9), st.columnInt(10) != 0});
    }
    st.reset();
    return out;
}

int RefusedWriteStore::count() {
    auto stLease = db_.cached(QStringLiteral("SELECT count(*) FROM refused_writes"));
    SqliteStatement& st = *stLease;
    // An aggregate without grouping gives exactly one row, so an empty table reads as 0.
    st.step();
    const int n = int(st.columnInt(0));
    st.reset();
    return n;
}

// Two refusals of row "a1" in "shifts" give the single key "shifts:a1", so this set can be smaller
// than count().
QSet<QString> RefusedWriteStore::keys() {
    auto stLease = db_.cached(QStringLiteral(
        "SELECT DISTINCT target, row_id FROM refused_writes WHERE row_id IS NOT NULL"));
    SqliteStatement& st = *stLease;
    QSet<QString> out;
    while (st.step()) out.insert(st.columnText(0) + QLatin1Char(':') + st.columnText(1));
    st.reset();
    return out;
}

}  // namespace qrd
