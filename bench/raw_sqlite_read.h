#pragma once
// Plain sqlite3 reads of the mirror file, the yardstick the repository's own
// reads are timed against: every column of every selected row is fetched.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "brick/registry.h"

namespace qrd::bench {

// Rows read, or −1 when the statement does not prepare.
inline qint64 readAll(sqlite3* db, const QByteArray& sql, const QStringList& params) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) return -1;
    for (int i = 0; i < params.size(); ++i) {
        const QByteArray v = params[i].toUtf8();
        sqlite3_bind_text(st, i + 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    }
    qint64 n = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const int cols = sqlite3_column_count(st);
        for (int c = 0; c < cols; ++c) benchmark::DoNotOptimize(sqlite3_column_text(st, c));
        ++n;
    }
    sqlite3_finalize(st);
    return n;
}

// The mirror column of a record's field; empty for a field it lacks.
inline QString mirrorColumn(const brick::AdapterBase& a, const char* field) {
    for (const auto& c : a.mirrorColumns()) {
        if (c.field == QLatin1String(field)) return c.column;
    }
    return {};
}

// "SELECT * FROM <the record's mirror table>", with "WHERE <field's column> = ?"
// when a field is given.
template <class R>
QByteArray selectBy(const char* field) {
    const auto& a = brick::sqliteMappings().get<R>();
    QString sql = QStringLiteral("SELECT * FROM \"%1\"").arg(a.mirrorTable());
    if (field) sql += QStringLiteral(" WHERE \"%1\" = ?").arg(mirrorColumn(a, field));
    return sql.toUtf8();
}

// The rows of every read, each with its parameters, from the mirror file
// opened read-only; the benchmark's loop runs the reads.
inline void timeRawReads(benchmark::State& state, const QString& mirrorFile,
                         const QList<std::pair<QByteArray, QStringList>>& reads) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(mirrorFile.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    qint64 rows = 0;
    for (auto _ : state) {
        rows = 0;
        for (const auto& [sql, params] : reads) rows += readAll(db, sql, params);
    }
    state.counters["rows"] = double(rows);
    sqlite3_close(db);
}

}  // namespace qrd::bench
