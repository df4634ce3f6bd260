#include "brick/mirror_store.h"

#include <sqlite3.h>

#include <QRegularExpression>

namespace qrd::brick {

namespace {

[[noreturn]] void fail(sqlite3* db, int code, const QString& what) {
    throw SqliteError(code, QStringLiteral("The mirror could not %1: %2.")
                                .arg(what, QString::fromUtf8(sqlite3_errmsg(db)))
                                .toStdString());
}

void checkNames(const AdapterBase& a) {
    if (!isPlainIdentifier(a.mirrorTable())) {
        throw StateError(QStringLiteral("The mirror table name %1 is not a plain name.")
                             .arg(a.mirrorTable()));
    }
    for (const auto& c : a.mirrorColumns()) {
        if (!isPlainIdentifier(c.column)) {
            throw StateError(QStringLiteral("The mirror column name %1 of %2 is not a plain name.")
                                 .arg(c.column, a.mirrorTable()));
        }
    }
}

// A savepoint that rolls back unless it is released.
class Savepoint {
public:
    explicit Savepoint(sqlite3* db) : db_(db) { execute(db_, QStringLiteral("SAVEPOINT qrd_store")); }
    ~Savepoint() {
        if (!done_) {
            sqlite3_exec(db_, "ROLLBACK TO qrd_store", nullptr, nullptr, nullptr);
            sqlite3_exec(db_, "RELEASE qrd_store", nullptr, nullptr, nullptr);
        }
    }
    void release() {
        execute(db_, QStringLiteral("RELEASE qrd_store"));
        done_ = true;
    }

private:
    sqlite3* db_;
    bool done_ = false;
};

}  // namespace

Statement::Statement(sqlite3* db, const QString& sql) : db_(db) {
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(db_, utf8.constData(), static_cast<int>(utf8.size()),
                                      &stmt_, nullptr);
    if (rc != SQLITE_OK) fail(db_, rc, QStringLiteral("prepare \"%1\"").arg(sql.trimmed()));
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

void Statement::bind(int index, const QVariant& v) {
    int rc = SQLITE_OK;
    if (detail::sqlIsNull(v)) {
        rc = sqlite3_bind_null(stmt_, index);
    } else if (detail::sqlIsInteger(v) || v.typeId() == QMetaType::Bool) {
        rc = sqlite3_bind_int64(stmt_, index, v.toLongLong());
    } else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
        rc = sqlite3_bind_double(stmt_, index, v.toDouble());
    } else if (v.typeId() == QMetaType::QByteArray) {
        const QByteArray b = v.toByteArray();
        rc = sqlite3_bind_blob64(stmt_, index, b.constData(), static_cast<sqlite3_uint64>(b.size()),
                                 SQLITE_TRANSIENT);
    } else {
        const QByteArray t = v.toString().toUtf8();
        rc = sqlite3_bind_text64(stmt_, index, t.constData(), static_cast<sqlite3_uint64>(t.size()),
                                 SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    if (rc != SQLITE_OK) fail(db_, rc, QStringLiteral("bind a value"));
}

bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(db_, rc, QStringLiteral("run \"%1\"").arg(QString::fromUtf8(sqlite3_sql(stmt_)).trimmed()));
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int Statement::columnCount() const { return sqlite3_column_count(stmt_); }

QVariantMap Statement::row() const {
    QVariantMap out;
    const int n = sqlite3_column_count(stmt_);
    for (int i = 0; i < n; ++i) {
        const QString name = QString::fromUtf8(sqlite3_column_name(stmt_, i));
        switch (sqlite3_column_type(stmt_, i)) {
        case SQLITE_INTEGER:
            out.insert(name, static_cast<qint64>(sqlite3_column_int64(stmt_, i)));
            break;
        case SQLITE_FLOAT:
            out.insert(name, sqlite3_column_double(stmt_, i));
            break;
        case SQLITE_TEXT: {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
            out.insert(name, QString::fromUtf8(t, sqlite3_column_bytes(stmt_, i)));
            break;
        }
        case SQLITE_BLOB: {
            const auto* b = static_cast<const char*>(sqlite3_column_blob(stmt_, i));
            out.insert(name, QByteArray(b, sqlite3_column_bytes(stmt_, i)));
            break;
        }
        default:
            out.insert(name, QVariant());
        }
    }
    return out;
}

void execute(sqlite3* db, const QString& sql) {
    Statement st(db, sql);
    while (st.step()) {
    }
}

bool isPlainIdentifier(const QString& name) {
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
        if (c.unique) d += QStringLiteral(" UNIQUE");
        defs.append(d);
    }
    return QStringLiteral("CREATE TABLE IF NOT EXISTS `%1` (%2)")
        .arg(a.mirrorTable(), defs.join(QStringLiteral(", ")));
}

qint64 storeMirrorRow(sqlite3* db, const AdapterBase& a, const QList<QVariant>& values,
                      const QVariant& uniqueValue, std::optional<qint64> ownKey) {
    checkNames(a);
    QStringList cols;
    for (const auto& c : a.mirrorColumns()) {
        if (c.column != QLatin1String("_local_id")) cols.append(c.column);
    }
    if (cols.size() != values.size()) {
        throw StateError(QStringLiteral("A %1 mirror row has %2 values for %3 columns.")
                             .arg(a.mirrorTable()).arg(values.size()).arg(cols.size()));
    }
    Savepoint sp(db);
    auto update = [&](qint64 key) {
        QStringList sets;
        for (const auto& c : cols) sets.append(QStringLiteral("`%1` = ?").arg(c));
        Statement st(db, QStringLiteral("UPDATE `%1` SET %2 WHERE `_local_id` = ?")
                             .arg(a.mirrorTable(), sets.join(QStringLiteral(", "))));
        int i = 1;
        for (const auto& v : values) st.bind(i++, v);
        st.bind(i, key);
        st.step();
        return sqlite3_changes(db) > 0;
    };
    std::optional<qint64> stored = a.primaryKeyByUniqueValue(db, uniqueValue);
    if (stored) {
        update(*stored);
    } else if (ownKey && update(*ownKey)) {
        stored = ownKey;
    } else {
        QStringList marks;
        for (qsizetype i = 0; i < cols.size(); ++i) marks.append(QStringLiteral("?"));
        QStringList quoted;
        for (const auto& c : cols) quoted.append(QStringLiteral("`%1`").arg(c));
        Statement st(db, QStringLiteral("INSERT INTO `%1` (%2) VALUES (%3)")
                             .arg(a.mirrorTable(), quoted.join(QStringLiteral(", ")),
                                  marks.join(QStringLiteral(", "))));
        int i = 1;
        for (const auto& v : values) st.bind(i++, v);
        st.step();
        stored = sqlite3_last_insert_rowid(db);
    }
    sp.release();
    return *stored;
}

QList<QVariantMap> readMirrorRows(sqlite3* db, const AdapterBase& a) {
    checkNames(a);
    Statement st(db, QStringLiteral("SELECT * FROM `%1` ORDER BY `_local_id`").arg(a.mirrorTable()));
    QList<QVariantMap> out;
    while (st.step()) out.append(st.row());
    return out;
}

}  // namespace qrd::brick
