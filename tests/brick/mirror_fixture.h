#pragma once
// Test helpers for the record layer: an in-memory mirror whose tables are
// built from the adapters' columns, and filled records made from an
// adapter's field list (every optional field set, each field a value of its
// own, so a swapped or forgotten column shows).
#include <QJsonObject>

#include "brick/mirror_store.h"
#include "brick/registry.h"

namespace qrd::test {

class MemoryMirror {
public:
    MemoryMirror() {
        for (const auto* a : brick::sqliteMappings().adapters()) db_.exec(brick::createTableSql(*a));
    }
    MemoryMirror(const MemoryMirror&) = delete;
    MemoryMirror& operator=(const MemoryMirror&) = delete;

    SqliteDb& db() { return db_; }
    // The mirror's one store-by-key routine, as the repository uses it.
    brick::MirrorStore& store() { return store_; }

    qint64 count(const QString& table) {
        SqliteStatement st = db_.prepare(QStringLiteral("SELECT COUNT(*) AS n FROM `%1`").arg(table));
        st.step();
        return st.row().value(QStringLiteral("n")).toLongLong();
    }

private:
    SqliteDb db_{QStringLiteral(":memory:")};
    brick::MirrorStore store_{db_};
};

// The mirror value of the k-th column of a filled row.
inline QVariant sampleValue(const brick::ColumnDef& c, int k) {
    using brick::ColumnType;
    if (!c.enumValues.isEmpty()) {
        const int n = static_cast<int>(c.enumValues.size());
        return c.enumValues[n > 1 ? 1 + (k % (n - 1)) : 0];
    }
    switch (c.type) {
    case ColumnType::Text: return QStringLiteral("%1-value-%2").arg(c.column).arg(k);
    case ColumnType::Integer: return qint64(1000 + k);
    case ColumnType::Real: return 0.25 + k * 1.5;
    case ColumnType::Boolean: return qint64(k % 2 == 0 ? 1 : 0);
    case ColumnType::DateTime: {
        // UTC values with microseconds and local values in turn.
        const Instant i = Instant::utc(2026, 9, 1 + k % 27, k % 24, (k * 7) % 60, (k * 13) % 60,
                                       k % 1000, (k * 37) % 1000);
        return (k % 2 == 0 ? i : i.toLocal()).toIso();
    }
    }
    return {};
}

// A record of type R with every field set, read from a mirror row.
template <class R>
R filledRecord(const brick::RecordAdapter<R>& a) {
    QVariantMap row;
    int k = 0;
    for (const auto& c : a.mirrorColumns()) {
        if (c.column == QLatin1String("_local_id")) continue;
        row.insert(c.column, sampleValue(c, ++k));
    }
    R r = a.fromSqlite(row);
    r.primaryKey = std::nullopt;
    return r;
}

// Every backend column of a record, the never-sent ones included: a row as
// the backend gives it.
template <class R>
QJsonObject fullBackendRow(const brick::RecordAdapter<R>& a, const R& r) {
    QJsonObject row;
    for (const auto& f : a.fields()) {
        if (f.onBackend()) row.insert(f.backendColumn, f.access().toJson(r));
    }
    return row;
}

// The record as it reads back from a row that lacks the given columns.
template <class R>
R withoutFields(const brick::RecordAdapter<R>& a, R r, bool keepNotSent) {
    for (const auto& f : a.fields()) {
        if (!f.onBackend() || (!keepNotSent && !f.sent)) f.access().clear(r);
    }
    return r;
}

}  // namespace qrd::test
