#pragma once
// Plain sqlite3 reads of the mirror file, the yardstick the repository's own
// reads are timed against: every column of every selected row is fetched.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QByteArray>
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

}  // namespace qrd::bench
