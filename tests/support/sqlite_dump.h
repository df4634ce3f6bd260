#pragma once
// Small readers over a SQLite file for tests: the schema as text, the rows of
// a one-column query.
#include <QStringList>

#include "brick/db/sqlite.h"

namespace qrd::testing {

// Every schema entry (type, name, table, statement), sorted by name.
inline QStringList schemaOf(SqliteDb& db) {
    auto st = db.prepare(QStringLiteral(
        "SELECT type, name, tbl_name, IFNULL(sql, '') FROM sqlite_master ORDER BY name"));
    QStringList out;
    while (st.step()) {
        out << QStringLiteral("%1|%2|%3|%4").arg(st.columnText(0), st.columnText(1),
                                                 st.columnText(2), st.columnText(3));
    }
    return out;
}

inline QStringList column0(SqliteDb& db, const QString& sql) {
    auto st = db.prepare(sql);
    QStringList out;
    while (st.step()) out << st.columnText(0);
    return out;
}

inline qint64 count(SqliteDb& db, const QString& sql) {
    auto st = db.prepare(sql);
    return st.step() ? st.columnInt(0) : -1;
}

}  // namespace qrd::testing
