/*
 * Turns schema operations into SQL text and derives the undo list of a migration. The factories
 * fill an operation's fields, leaving those its kind does not use at neutral values, and
 * statement() reads them back by kind. Nothing here touches a database: the lists are plain data
 * that another part runs in order. The builders append to a caller's list, so a table's creation
 * must come before its columns.
 */
#include "brick/db/migration.h"

namespace qrd {

namespace {

QString quoted(const QString& name) { return QLatin1Char('`') + name + QLatin1Char('`'); }

}  // namespace

QString sqlDefinition(ColumnType type) {
    switch (type) {
        case ColumnType::text: return QStringLiteral("VARCHAR");
        case ColumnType::integer: return QStringLiteral("INTEGER");
        case ColumnType::real: return QStringLiteral("DOUBLE");
        case ColumnType::boolean: return QStringLiteral("BOOLEAN");
        case ColumnType::dateTime: return QStringLiteral("DATETIME");
    }
    // Reached only for a value outside the enum; having no default case lets the compiler warn
    // about a new type left out above.
    return QStringLiteral("VARCHAR");
}

QString indexName(const QString& table, const QString& column) {
    return QStringLiteral("index_%1_on_%2").arg(table, column);
}

QString MigrationOp::statement() const {
    switch (kind) {
        case Kind::insertTable:
            return QStringLiteral(
                       "CREATE TABLE IF NOT EXISTS %1 (`_local_id` INTEGER PRIMARY KEY AUTOINCREMENT)")
                .arg(quoted(table));
        // The unique flag does not show in this text, because SQLite cannot add a UNIQUE column
        // with ALTER TABLE; rebuildsTable() reports that case.
        case Kind::insertColumn:
            return QStringLiteral("ALTER TABLE %1 ADD %2 %3 NULL")
                .arg(quoted(table), quoted(column), sqlDefinition(type));
        case Kind::dropColumn:
            return QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(quoted(table), quoted(column));
        case Kind::createIndex:
            // The qrd:: prefix is needed, since the member indexName hides the free function
            // inside this class. For table shifts and column site_id the name is
            // index_shifts_on_site_id.
            return QStringLiteral("CREATE %1INDEX IF NOT EXISTS %2 on %3(%4)")
                .arg(unique ? QStringLiteral("UNIQUE ") : QString(), qrd::indexName(table, column),
                     quoted(table), quoted(column));
        case Kind::dropTable:
            return QStringLiteral("DROP TABLE IF EXISTS %1").arg(quoted(table));
        case Kind::dropIndex:
            return QStringLiteral("DROP INDEX IF EXISTS %1").arg(indexName);
    }
    return {};
}

MigrationOp MigrationOp::insertTable(const QString& table) {
    return {Kind::insertTable, table, {}, ColumnType::text, false, {}};
}

MigrationOp MigrationOp::insertColumn(const QString& table, const QString& column, ColumnType type,
                                      bool unique) {
    return {Kind::insertColumn, table, column, type, unique, {}};
}

MigrationOp MigrationOp::dropColumn(const QString& table, const QString& column) {
    return {Kind::dropColumn, table, column, ColumnType::text, false, {}};
}

MigrationOp MigrationOp::createIndex(const QString& table, const QString& column, bool unique) {
    // The name is stored although statement() works it out again: down() hands it to dropIndex,
    // which knows no table or column.
    return {Kind::createIndex, table, column, ColumnType::text, unique, qrd::indexName(table, column)};
}

MigrationOp MigrationOp::dropTable(const QString& table) {
    return {Kind::dropTable, table, {}, ColumnType::text, false, {}};
}

MigrationOp MigrationOp::dropIndex(const QString& name) {
    return {Kind::dropIndex, {}, {}, ColumnType::text, false, name};
}

Migration::Migration(std::int64_t version, std::vector<MigrationOp> up)
    : version_(version), up_(std::move(up)) {}

// Drop operations in the up list match none of the three passes and so leave nothing in the
// result.
std::vector<MigrationOp> Migration::down() const {
    using K = MigrationOp::Kind;
    std::vector<MigrationOp> out;
    for (const auto& op : up_) {
        if (op.kind == K::insertTable) out.push_back(MigrationOp::dropTable(op.table));
    }
    for (const auto& op : up_) {
        if (op.kind == K::insertColumn) out.push_back(MigrationOp::dropColumn(op.table, op.column));
    }
    for (const auto& op : up_) {
        if (op.kind == K::createIndex) out.push_back(MigrationOp::dropIndex(op.indexName));
    }
    return out;
}

namespace schema_ops {

void createTable(std::vector<MigrationOp>& ops, const QString& table,
                 std::initializer_list<ColumnSpec> columns) {
    // The table starts with _local_id alone; two column specs therefore give three operations, one
    // insertTable and two insertColumn.
    ops.push_back(MigrationOp::insertTable(table));
    addColumns(ops, table, columns);
}

void addColumns(std::vector<MigrationOp>& ops, const QString& table,
                std::initializer_list<ColumnSpec> columns) {
    for (const auto& c : columns) {
        ops.push_back(MigrationOp::insertColumn(table, c.name, c.type, c.unique));
    }
}

}  // namespace schema_ops

}  // namespace qrd
