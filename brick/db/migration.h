#pragma once
// Mirror schema changes as data. A migration is a version (14 digits) and the
// operations that it applies; its undo list is derived from them. Each
// operation knows the one statement that stands for it; adding a unique column
// and dropping a column also rebuild the table (see migration_runner).
#include <QList>
#include <QString>
#include <cstdint>
#include <vector>

namespace qrd {

// Column types of the mirror and their SQL definitions.
enum class ColumnType { text, integer, real, boolean, dateTime };
QString sqlDefinition(ColumnType type);

struct MigrationOp {
    enum class Kind { insertTable, insertColumn, dropColumn, createIndex, dropTable, dropIndex };
    Kind kind;
    QString table;
    QString column;  // insertColumn, dropColumn, createIndex (its one column)
    ColumnType type = ColumnType::text;
    bool unique = false;  // insertColumn: the record's key column; createIndex: a unique index
    QString indexName;    // dropIndex

    // The statement as it is logged and, apart from rebuilds, run.
    QString statement() const;
    // Whether applying the operation rebuilds its table.
    bool rebuildsTable() const {
        return kind == Kind::dropColumn || (kind == Kind::insertColumn && unique);
    }

    static MigrationOp insertTable(const QString& table);
    static MigrationOp insertColumn(const QString& table, const QString& column, ColumnType type,
                                    bool unique = false);
    static MigrationOp dropColumn(const QString& table, const QString& column);
    static MigrationOp createIndex(const QString& table, const QString& column, bool unique);
    static MigrationOp dropTable(const QString& table);
    static MigrationOp dropIndex(const QString& name);
};

// "index_<table>_on_<column>"
QString indexName(const QString& table, const QString& column);

struct ColumnSpec {
    QString name;
    ColumnType type;
    bool unique = false;
};

class Migration {
public:
    Migration(std::int64_t version, std::vector<MigrationOp> up);
    virtual ~Migration() = default;

    std::int64_t version() const { return version_; }
    const std::vector<MigrationOp>& up() const { return up_; }
    // Drops the tables the up list creates, then the columns it adds (those of
    // its new tables included), then the indexes it creates, each in up order.
    // A column that the up list drops is not restored.
    std::vector<MigrationOp> down() const;

private:
    std::int64_t version_;
    std::vector<MigrationOp> up_;
};

// Builders for the migration lists.
namespace schema_ops {
void createTable(std::vector<MigrationOp>& ops, const QString& table,
                 std::initializer_list<ColumnSpec> columns);
void addColumns(std::vector<MigrationOp>& ops, const QString& table,
                std::initializer_list<ColumnSpec> columns);
}  // namespace schema_ops

}  // namespace qrd
