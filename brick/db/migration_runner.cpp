#include "brick/db/migration_runner.h"

#include <QLoggingCategory>
#include <QSet>
#include <QStringList>
#include <algorithm>

namespace qrd {

Q_LOGGING_CATEGORY(lcMigrations, "qrd.brick.migrations", QtInfoMsg)

namespace {

QString quoted(const QString& name) { return QLatin1Char('`') + name + QLatin1Char('`'); }

struct ColumnInfo {
    QString name;
    QString type;
    bool notNull = false;
    QVariant defaultValue;
    bool primaryKey = false;
};

std::vector<ColumnInfo> columnsOf(SqliteDb& db, const QString& table) {
    auto st = db.prepare(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table));
    std::vector<ColumnInfo> out;
    while (st.step()) {
        ColumnInfo c;
        c.name = st.columnText(1);
        c.type = st.columnText(2);
        c.notNull = st.columnInt(3) != 0;
        c.defaultValue = st.column(4);
        c.primaryKey = st.columnInt(5) != 0;
        out.push_back(std::move(c));
    }
    return out;
}

// Single-column UNIQUE constraints of the table (the indexes SQLite made for
// them, origin "u").
QSet<QString> uniqueColumnsOf(SqliteDb& db, const QString& table) {
    QSet<QString> out;
    auto list = db.prepare(QStringLiteral("PRAGMA index_list(\"%1\")").arg(table));
    QStringList constraintIndexes;
    while (list.step()) {
        if (list.columnText(3) == QLatin1String("u")) constraintIndexes << list.columnText(1);
    }
    for (const auto& index : constraintIndexes) {
        auto info = db.prepare(QStringLiteral("PRAGMA index_info(\"%1\")").arg(index));
        QStringList cols;
        while (info.step()) cols << info.columnText(2);
        if (cols.size() == 1) out.insert(cols.first());
    }
    return out;
}

struct IndexDef {
    QString name;
    QString sql;
    QStringList columns;
};

// The indexes created by statement (not those standing for constraints).
std::vector<IndexDef> indexesOf(SqliteDb& db, const QString& table) {
    std::vector<IndexDef> out;
    auto st = db.prepare(QStringLiteral(
        "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ? AND sql IS NOT NULL"));
    st.bind(1, table);
    while (st.step()) out.push_back({st.columnText(0), st.columnText(1), {}});
    for (auto& index : out) {
        auto info = db.prepare(QStringLiteral("PRAGMA index_info(\"%1\")").arg(index.name));
        while (info.step()) index.columns << info.columnText(2);
    }
    return out;
}

// table_info gives a default as the text of its SQL expression.
QString literal(const QVariant& v) { return v.isNull() ? QStringLiteral("NULL") : v.toString(); }

void run(SqliteDb& db, const QString& sql, std::int64_t version) {
    qCDebug(lcMigrations).noquote() << "Running migration (" << version << "): " << sql;
    db.exec(sql);
}

}  // namespace

MigrationError::MigrationError(std::int64_t version, const QString& statement,
                               const std::string& cause)
    : std::runtime_error("Migration " + std::to_string(version) + " failed at \"" +
                         statement.toStdString() + "\": " + cause),
      version_(version),
      statement_(statement) {}

std::int64_t lastAppliedMigration(SqliteDb& db) {
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS MigrationVersions(version INTEGER PRIMARY KEY)"));
    auto st = db.prepare(QStringLiteral("SELECT MAX(version) FROM MigrationVersions"));
    if (st.step() && !st.columnIsNull(0)) return st.columnInt(0);
    return -1;
}

void rebuildTable(SqliteDb& db, const QString& table, const QString& dropColumn,
                  const QString& uniqueColumn) {
    const auto columns = columnsOf(db, table);
    QSet<QString> unique = uniqueColumnsOf(db, table);
    if (!uniqueColumn.isEmpty()) unique.insert(uniqueColumn);
    const auto indexes = indexesOf(db, table);

    QStringList definitions;
    QStringList kept;
    for (const auto& c : columns) {
        if (c.name == dropColumn) continue;
        QString def = quoted(c.name);
        if (!c.type.isEmpty()) def += QLatin1Char(' ') + c.type;
        if (c.notNull) def += QStringLiteral(" NOT NULL");
        if (!c.defaultValue.isNull()) def += QStringLiteral(" DEFAULT ") + literal(c.defaultValue);
        if (c.primaryKey) def += QStringLiteral(" PRIMARY KEY");
        if (unique.contains(c.name)) def += QStringLiteral(" UNIQUE");
        definitions << def;
        kept << quoted(c.name);
    }
    const QString temp = QStringLiteral("temp_") + table;
    const QString columnList = kept.join(QStringLiteral(", "));

    db.exec(QStringLiteral("PRAGMA legacy_alter_table = ON"));
    try {
        db.exec(QStringLiteral("SAVEPOINT rebuild_table"));
        try {
            db.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quoted(table), quoted(temp)));
            db.exec(QStringLiteral("CREATE TABLE %1 (%2)")
                        .arg(quoted(table), definitions.join(QStringLiteral(", "))));
            db.exec(QStringLiteral("INSERT INTO %1(%2) SELECT %2 FROM %3")
                        .arg(quoted(table), columnList, quoted(temp)));
            db.exec(QStringLiteral("DROP TABLE %1").arg(quoted(temp)));
            for (const auto& index : indexes) {
                if (index.columns.contains(dropColumn)) continue;
                db.exec(index.sql);
            }
            db.exec(QStringLiteral("RELEASE rebuild_table"));
        } catch (...) {
            db.exec(QStringLiteral("ROLLBACK TO rebuild_table"));
            db.exec(QStringLiteral("RELEASE rebuild_table"));
            throw;
        }
    } catch (...) {
        db.exec(QStringLiteral("PRAGMA legacy_alter_table = OFF"));
        throw;
    }
    db.exec(QStringLiteral("PRAGMA legacy_alter_table = OFF"));
}

int applyMigrations(SqliteDb& db, const std::vector<Migration>& all) {
    db.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    const std::int64_t last = lastAppliedMigration(db);

    std::vector<const Migration*> pending;
    for (const auto& m : all) {
        if (m.version() > last) pending.push_back(&m);
    }
    std::sort(pending.begin(), pending.end(),
              [](const Migration* a, const Migration* b) { return a->version() < b->version(); });

    int applied = 0;
    for (const Migration* m : pending) {
        const bool rebuilds = std::any_of(m->up().begin(), m->up().end(),
                                          [](const MigrationOp& op) { return op.rebuildsTable(); });
        // Foreign keys cannot be switched inside a transaction: a migration
        // that rebuilds a table switches them off around itself.
        if (rebuilds) db.exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
        QString current;
        try {
            SqliteTransaction tx(db);
            for (const auto& op : m->up()) {
                current = op.statement();
                using K = MigrationOp::Kind;
                if (op.kind == K::dropColumn) {
                    qCDebug(lcMigrations).noquote()
                        << "Running migration (" << m->version() << "): " << current;
                    rebuildTable(db, op.table, op.column, {});
                } else {
                    run(db, current, m->version());
                    if (op.kind == K::insertColumn && op.unique) {
                        rebuildTable(db, op.table, {}, op.column);
                    }
                }
            }
            current = QStringLiteral("INSERT INTO MigrationVersions(version) VALUES(?)");
            auto insert = db.prepare(current);
            insert.bind(1, static_cast<qint64>(m->version()));
            insert.run();
            tx.commit();
        } catch (const std::exception& e) {
            if (rebuilds) {
                try {
                    db.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
                } catch (...) {
                }
            }
            throw MigrationError(m->version(), current, e.what());
        }
        if (rebuilds) db.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        ++applied;
    }
    return applied;
}

}  // namespace qrd
