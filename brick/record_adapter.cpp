/*
 * Answers questions about an adapter's columns and finds a row's mirror key from its unique value;
 * MirrorStore prepares the same lookup SQL for its writes.
 */
#include "brick/record_adapter.h"

#include "brick/db/sqlite.h"

namespace qrd::brick {

QString ColumnDef::typeLabel() const {
    // Enumeration fields have the Text kind, so testing the switch first would label them "text".
    if (!enumType.isEmpty()) return enumType;
    switch (type) {
    case ColumnType::Text: return QStringLiteral("text");
    case ColumnType::Integer: return QStringLiteral("integer");
    case ColumnType::Real: return QStringLiteral("real");
    case ColumnType::Boolean: return QStringLiteral("boolean");
    case ColumnType::DateTime: return QStringLiteral("date-time");
    }
    return QStringLiteral("text");
}

QStringList AdapterBase::sentColumns() const {
    QStringList out;
    for (const auto& c : backendColumns_) {
        if (c.sent) out.append(c.column);
    }
    return out;
}

QString AdapterBase::lookupSql() const {
    return QStringLiteral("        SELECT * FROM `%1` WHERE %2 = ? LIMIT 1")
        .arg(mirrorTable_, uniqueColumn_);
}

// Prepares a statement of its own on each call. No matching row, or a `_local_id` that is absent,
// null or not an integer, gives nullopt.
std::optional<qint64> AdapterBase::primaryKeyByUniqueValue(SqliteDb& db, const QVariant& value) const {
    SqliteStatement st = db.prepare(lookupSql());
    st.bind(1, value);
    if (!st.step()) return std::nullopt;
    if (st.columnCount() == 0) return std::nullopt;
    const QVariant key = st.row().value(QStringLiteral("_local_id"));
    if (!detail::sqlIsInteger(key)) return std::nullopt;
    return key.toLongLong();
}

}  // namespace qrd::brick
