/*
 * Builds the SQL for mirror tables from an adapter's columns and runs it to store, delete and list
 * rows. Writes and deletes go through tableOf, which prepares four statements at an adapter's
 * first use and keeps them in tables_. Storing looks the row up by its unique value first, and the
 * result decides between update and insert. Statements are shared between calls, so each use
 * rewinds its statement when it ends.
 */
#include "brick/mirror_store.h"

#include <QRegularExpression>

namespace qrd::brick {

namespace {

// Names cannot be bound as parameters and are pasted into the SQL text, so this runs before any
// statement is built.
void checkNames(const AdapterBase& a) {
    if (!isPlainIdentifier(a.mirrorTable())) {
        throw StateError(QStringLiteral("The mirror table name %1 is not a plain name.").arg(a.mirrorTable()));
    }
    for (const auto& c : a.mirrorColumns()) {
        if (!isPlainIdentifier(c.column)) {
            throw StateError(QStringLiteral("The mirror column name %1 of %2 is not a plain name.")
                                 .arg(c.column, a.mirrorTable()));
        }
    }
}

}  // namespace

bool isPlainIdentifier(const QString& name) {
    // Static, so the pattern is compiled once. An empty name fails, as does one led by a digit,
    // such as 2nd.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

QString createTableSql(const AdapterBase& a) {
    checkNames(a);
    QStringList defs;
    for (const auto& c : a.mirrorColumns()) {
        if (c.column == QLatin1String("_local_id")) {
            defs.append(QStringLiteral("`_local_id` INTEGER PRIMARY KEY AUTOINCREMENT"));
            continue;
        }
        QString d = QStringLiteral("`%1` %2 NULL").arg(c.column, sqlTypeName(c.type));
        // SQLite allows several NULLs in a UNIQUE column, so rows without a unique value can
        // coexist.
        if (c.unique) d += QStringLiteral(" UNIQUE");
        defs.append(d);
    }
    // IF NOT EXISTS leaves an existing table as it is, even when its columns differ from the
    // adapter's.
    return QStringLiteral("CREATE TABLE IF NOT EXISTS `%1` (%2)").arg(a.mirrorTable(), defs.join(QStringLiteral(", ")));
}

// The cache key is the adapter's address, so an adapter must stay alive and in place while its
// entry exists. The slot is filled last: if a prepare throws, it stays empty and the next call
// starts again.
MirrorStore::Table& MirrorStore::tableOf(const AdapterBase& adapter) {
    auto& slot = tables_[&adapter];
    if (slot) return *slot;
    checkNames(adapter);
    const QString& table = adapter.mirrorTable();
    QStringList quoted, marks, sets;
    for (const auto& c : adapter.mirrorColumns()) {
        // The key is never among the written values; SQLite assigns it on insert. For columns a
        // and b the update reads SET `a` = ?, `b` = ? WHERE `_local_id` = ?.
        if (c.column == QLatin1String("_local_id")) continue;
        quoted << QStringLiteral("`%1`").arg(c.column);
        marks << QStringLiteral("?");
        sets << QStringLiteral("`%1` = ?").arg(c.column);
    }
    auto made = std::make_unique<Table>();
    made->columns = static_cast<int>(quoted.size());
    made->lookup = db_.prepare(adapter.lookupSql());
    made->insert = db_.prepare(QStringLiteral("INSERT INTO `%1` (%2) VALUES (%3)")
                                   .arg(table, quoted.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
    made->update = db_.prepare(
        QStringLiteral("UPDATE `%1` SET %2 WHERE `_local_id` = ?").arg(table, sets.join(QStringLiteral(", "))));
    made->remove = db_.prepare(QStringLiteral("DELETE FROM `%1` WHERE `%2` = ?").arg(table, adapter.uniqueColumn()));
    slot = std::move(made);
    return *slot;
}

namespace {
// Rewinds a statement however its use ends, so it holds no read snapshot.
struct Rewind {
    SqliteStatement& st;
    ~Rewind() { st.reset(); }
};
}  // namespace

qint64 MirrorStore::store(const AdapterBase& adapter, const QList<QVariant>& values, const QVariant& uniqueValue,
                          std::optional<qint64> ownKey) {
    Table& t = tableOf(adapter);
    if (t.columns != values.size()) {
        throw StateError(QStringLiteral("A %1 mirror row has %2 values for %3 columns.")
                             .arg(adapter.mirrorTable()).arg(values.size()).arg(t.columns));
    }
    std::optional<qint64> stored;
    {
        // The enclosing block ends before any write, so the lookup is already rewound by then.
        Rewind r{t.lookup};
        t.lookup.bind(1, uniqueValue);
        if (t.lookup.step()) {
            for (int i = 0; i < t.lookup.columnCount(); ++i) {
                // Found by name, since SELECT * follows the table's column order and not the
                // adapter's.
                if (t.lookup.columnName(i) == QLatin1String("_local_id") && !t.lookup.columnIsNull(i))
                    stored = t.lookup.columnInt(i);
            }
        }
    }
    auto write = [&](SqliteStatement& st, std::optional<qint64> key) {
        Rewind r{st};
        int i = 1;
        for (const auto& v : values) st.bind(i++, v);
        // After the loop i is one past the last value, which is the WHERE parameter of the update:
        // with 3 values the key is bound at 4.
        if (key) st.bind(i, *key);
        st.run();
        return db_.changes() > 0;
    };
    // The unique value wins over ownKey. If it sits in row 3 and the record carries key 7, row 3
    // is updated, where writing row 7 would break the UNIQUE rule.
    if (stored) {
        write(t.update, stored);
        return *stored;
    }
    // Lets a record keep its row when its unique value has changed. If no row has that key,
    // nothing changes and the insert below assigns a new one.
    if (ownKey && write(t.update, ownKey)) return *ownKey;
    write(t.insert, std::nullopt);
    // An INTEGER PRIMARY KEY is SQLite's rowid, so this is the new `_local_id`.
    return db_.lastInsertRowId();
}

bool MirrorStore::remove(const AdapterBase& adapter, const QVariant& uniqueValue) {
    Table& t = tableOf(adapter);
    Rewind r{t.remove};
    t.remove.bind(1, uniqueValue);
    t.remove.run();
    return db_.changes() > 0;
}

QList<QVariantMap> MirrorStore::rows(const AdapterBase& adapter) {
    // This path does not go through tableOf, so it checks the names itself.
    checkNames(adapter);
    SqliteStatement st = db_.prepare(QStringLiteral("SELECT * FROM `%1` ORDER BY `_local_id`").arg(adapter.mirrorTable()));
    QList<QVariantMap> out;
    while (st.step()) out.append(st.row());
    return out;
}

}  // namespace qrd::brick
