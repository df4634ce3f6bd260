/*
 * Brings a mirror database up to the newest migration and records each version it applies.
 * applyMigrations picks the versions above the highest recorded one, sorts them and runs each in
 * its own transaction, calling rebuildTable for changes that ALTER TABLE is not used for. An empty
 * database may instead be filled from a finished copy, whose file name is a hash of the whole
 * list; after a full run such a copy is kept for the next time. The copy folder is process-wide
 * state and must be set before applyMigrations to have an effect.
 */
#include "brick/db/migration_runner.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <sqlite3.h>

namespace qrd {

// The QtInfoMsg threshold keeps the qCDebug lines below silent unless the category is switched on.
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
    // The columns of table_info are cid, name, type, notnull, dflt_value and pk, counted from 0.
    // pk is a position in the key, not a flag, hence the test against 0.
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
        // A constraint over several columns is left out, because rebuildTable writes UNIQUE behind
        // a single column.
        if (cols.size() == 1) out.insert(cols.first());
    }
    return out;
}

struct IndexDef {
    QString name;
    // Kept word for word, so that rebuildTable can run it again after the old table is gone.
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

QString& copyFolder() {
    static QString folder;
    return folder;
}

// Whether nothing but the version table stands in the database.
bool isEmpty(SqliteDb& db) {
    auto st = db.prepare(QStringLiteral(
        "SELECT COUNT(*) FROM sqlite_master WHERE name <> 'MigrationVersions' AND name NOT LIKE 'sqlite_%'"));
    return st.step() && st.columnInt(0) == 0;
}

// Leaves a copy of the freshly migrated `db` as the list's file: its pages
// copied into a file of this process's own, in the plain journal mode so any
// reader can open it, then renamed into place. A copy that cannot be written
// is no failure of the migration.
void keepCopy(SqliteDb& db, const QString& path) {
    // restoreFrom reads by path, so a database in memory or behind a URI has no plain file to copy
    // from.
    if (db.path().isEmpty() || db.path() == QLatin1String(":memory:") || db.path().startsWith(QLatin1String("file:")))
        return;
    const QString part = QStringLiteral("%1.%2.part").arg(path).arg(QCoreApplication::applicationPid());
    try {
        {
            // The inner block ends the life of the copy's connection before the file is renamed.
            SqliteDb copy(part);
            copy.restoreFrom(db.path());
            copy.exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
        }
        // QFile::rename does not overwrite: if another process has already put its copy in place,
        // that one stays and the part file is removed below.
        if (QFile::rename(part, path)) return;
    } catch (const std::exception& e) {
        qCDebug(lcMigrations).noquote() << "Could not keep a migrated copy: " << e.what();
    }
    QFile::remove(part);
}

}  // namespace

void setMigratedCopyFolder(const QString& folder) { copyFolder() = folder; }

QString migratedCopyFolder() { return copyFolder(); }

QString migratedCopyName(const std::vector<Migration>& all) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The SQLite version is part of the name, so a copy made under another library version is not
    // picked up.
    hash.addData(QByteArray(sqlite3_libversion()));
    for (const auto& m : all) {
        hash.addData(QByteArray::number(static_cast<qlonglong>(m.version())));
        for (const auto& op : m.up()) {
            // The separator keeps neighbouring fields apart: without it, table "ab" with column
            // "c" would hash like "a" with "bc". The statement goes in too, so a change in the SQL
            // wording alone gives a new name.
            const QString fields = QStringList{QString::number(static_cast<int>(op.kind)), op.table, op.column,
                                               QString::number(static_cast<int>(op.type)),
                                               QString::number(op.unique ? 1 : 0), op.indexName, op.statement()}
                                       .join(QChar(0x1f));
            hash.addData(fields.toUtf8());
            hash.addData(QByteArray(1, '\x1e'));
        }
        hash.addData(QByteArray(1, '\x1d'));
    }
    // 32 hex digits are the first 16 of the 32 bytes of the hash.
    return QStringLiteral("migrated-%1.sqlite").arg(QString::fromLatin1(hash.result().toHex().left(32)));
}

MigrationError::MigrationError(std::int64_t version, const QString& statement,
                               const std::string& cause)
    : std::runtime_error("Migration " + std::to_string(version) + " failed at \"" +
                         statement.toStdString() + "\": " + cause),
      version_(version),
      statement_(statement) {}

std::int64_t lastAppliedMigration(SqliteDb& db) {
    // Even this query writes: it creates the version table on first use, which is why isEmpty
    // leaves that table out of its count.
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS MigrationVersions(version INTEGER PRIMARY KEY)"));
    auto st = db.prepare(QStringLiteral("SELECT MAX(version) FROM MigrationVersions"));
    // MAX over no rows still yields one row, holding NULL, so the null test is what tells a fresh
    // database apart. The result is then -1, below any real version.
    if (st.step() && !st.columnIsNull(0)) return st.columnInt(0);
    return -1;
}

// Recreates a table without dropColumn, or with uniqueColumn made UNIQUE; pass an empty name for
// the part not wanted. The caller must have foreign keys off, since the old table is dropped on
// the way. Dropping b from t(_local_id, a, b) renames t to temp_t, creates t with _local_id and a,
// copies those two columns over and drops temp_t.
void rebuildTable(SqliteDb& db, const QString& table, const QString& dropColumn,
                  const QString& uniqueColumn) {
    const auto columns = columnsOf(db, table);
    QSet<QString> unique = uniqueColumnsOf(db, table);
    // A set, so a column that is already unique does not get the word twice.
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

    // Without the legacy mode, renaming the table would also rewrite foreign keys in other tables
    // to point at the temp_ name, which is dropped a few steps later.
    db.exec(QStringLiteral("PRAGMA legacy_alter_table = ON"));
    try {
        // A savepoint rather than BEGIN, because applyMigrations already has a transaction open
        // and SQLite does not nest those.
        db.exec(QStringLiteral("SAVEPOINT rebuild_table"));
        try {
            db.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quoted(table), quoted(temp)));
            db.exec(QStringLiteral("CREATE TABLE %1 (%2)")
                        .arg(quoted(table), definitions.join(QStringLiteral(", "))));
            db.exec(QStringLiteral("INSERT INTO %1(%2) SELECT %2 FROM %3")
                        .arg(quoted(table), columnList, quoted(temp)));
            // Must come before the indexes are recreated: they moved along with the renamed table,
            // and their names are free only once it is dropped.
            db.exec(QStringLiteral("DROP TABLE %1").arg(quoted(temp)));
            for (const auto& index : indexes) {
                // An index that covers the dropped column goes with it, even if it has other
                // columns too.
                if (index.columns.contains(dropColumn)) continue;
                db.exec(index.sql);
            }
            db.exec(QStringLiteral("RELEASE rebuild_table"));
        } catch (...) {
            // ROLLBACK TO undoes the work but leaves the savepoint open; RELEASE then removes it,
            // so the outer transaction can go on.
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

// Returns how many migrations the database gained, counting those that came with a copy; 0 means
// it was up to date. On a failure it throws MigrationError, and the migrations committed before
// that one stay, so a later call goes on from there.
int applyMigrations(SqliteDb& db, const std::vector<Migration>& all) {
    db.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    const std::int64_t last = lastAppliedMigration(db);

    std::vector<const Migration*> pending;
    for (const auto& m : all) {
        // Compared with the highest version alone: with 5 recorded and a list of 3, 5 and 8, only
        // 8 is pending, whether or not 3 ever ran.
        if (m.version() > last) pending.push_back(&m);
    }
    std::sort(pending.begin(), pending.end(),
              [](const Migration* a, const Migration* b) { return a->version() < b->version(); });

    // Stays empty unless the run starts from an empty database with a folder set; the last step
    // uses it to tell whether to keep a copy.
    QString copy;
    if (last < 0 && !pending.empty() && !copyFolder().isEmpty() && isEmpty(db)) {
        copy = QDir(copyFolder()).filePath(migratedCopyName(all));
        if (QFile::exists(copy)) {
            try {
                db.restoreFrom(copy);
                db.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
                // The copy counts only if its highest version is the last pending one; anything
                // else falls through to the removal below.
                if (lastAppliedMigration(db) == pending.back()->version()) return static_cast<int>(pending.size());
            } catch (const std::exception& e) {
                qCDebug(lcMigrations).noquote() << "Could not take the migrated copy: " << e.what();
            }
            // A copy that could not be taken whole is dropped, and the list
            // runs over what the database now holds (a new copy is kept when
            // that is still nothing).
            QFile::remove(copy);
            // Starting over reads the last version and the pending list again, as the restore may
            // have changed both.
            return applyMigrations(db, all);
        }
    }

    int applied = 0;
    for (const Migration* m : pending) {
        const bool rebuilds = std::any_of(m->up().begin(), m->up().end(),
                                          [](const MigrationOp& op) { return op.rebuildsTable(); });
        // Foreign keys cannot be switched inside a transaction: a migration
        // that rebuilds a table switches them off around itself.
        if (rebuilds) db.exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
        // Holds the statement being worked on, so that the error can name it.
        QString current;
        try {
            // The schema change and its version row share one transaction, so a version is never
            // recorded without its change.
            SqliteTransaction tx(db);
            for (const auto& op : m->up()) {
                current = op.statement();
                using K = MigrationOp::Kind;
                if (op.kind == K::dropColumn) {
                    qCDebug(lcMigrations).noquote()
                        << "Running migration (" << m->version() << "): " << current;
                    // The ALTER text is only logged for this kind; the rebuild does the work.
                    rebuildTable(db, op.table, op.column, {});
                } else {
                    run(db, current, m->version());
                    if (op.kind == K::insertColumn && op.unique) {
                        // The column was just added as a plain one; the rebuild puts UNIQUE on it.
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
                // The transaction object is already destroyed here, so the switch is outside it. A
                // failure of the switch is swallowed to let the original error through.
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
    // Comes after the last commit, so the copy holds the complete list.
    if (!copy.isEmpty()) keepCopy(db, copy);
    return applied;
}

}  // namespace qrd
