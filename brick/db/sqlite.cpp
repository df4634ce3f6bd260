/*
 * Carries the database layer's calls down to SQLite's C interface. A connection prepares
 * statements, either handed to the caller or kept in a cache by their text; a statement is bound,
 * stepped and then read column by column. SQLite's result codes become SqliteError, with the
 * message taken from the connection before another call can replace it. Statements, transactions
 * and savepoints all lean on the connection's raw handle, so they are meant to end before it
 * closes. Transactions and savepoints are plain SQL sent through exec(), undone by their
 * destructors unless finished first.
 */
#include "brick/db/sqlite.h"

#include <sqlite3.h>

#include <QFile>
#include <fcntl.h>
#include <unistd.h>

namespace qrd {

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The stores hold the user's captures, so like the session file they are
// readable by the user alone (0600): a new one is created so, an old one is
// narrowed. SQLite gives its journal and WAL files the same mode.
void keepOwnerOnly(const QString& path) {
    if (path.isEmpty() || path.startsWith(QLatin1Char(':')) || path.startsWith(QLatin1String("file:"))) return;
#ifdef Q_OS_UNIX
    // Creating the file before SQLite opens it means it never exists with a wider mode. Without
    // O_TRUNC, the contents of an existing file are left alone.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
#endif
    // The mode given to open() counts only when the file is created, so one that was already there
    // is narrowed here.
    if (QFile::exists(path) && QFile::permissions(path) != kOwnerOnly) QFile::setPermissions(path, kOwnerOnly);
}

std::string messageOf(sqlite3* db, int rc) {
    // A null handle has no message of its own, so the general text for the code stands in.
    if (db) return sqlite3_errmsg(db);
    return sqlite3_errstr(rc);
}

// SQLite's words and the statement that failed, so that a log line says
// which one it was.
std::string failedSql(sqlite3* db, int rc, const QString& sql) {
    // simplified() folds line breaks and runs of blanks, so a statement written over several lines
    // still makes one log line.
    return messageOf(db, rc) + " (in \"" + sql.simplified().toStdString() + "\")";
}

}  // namespace

// The statement held so far is finalised before its pointer is overwritten, and the source's
// pointer is cleared so that its destructor does not finalise the same one again. The self-check
// keeps an assignment to itself from finalising the statement it is about to keep.
SqliteStatement& SqliteStatement::operator=(SqliteStatement&& o) noexcept {
    if (this != &o) {
        if (stmt_) sqlite3_finalize(stmt_);
        db_ = o.db_;
        stmt_ = o.stmt_;
        texts_ = std::move(o.texts_);
        o.stmt_ = nullptr;
    }
    return *this;
}

SqliteStatement::~SqliteStatement() {
    if (stmt_) sqlite3_finalize(stmt_);
}

void SqliteStatement::check(int rc) const {
    if (rc != SQLITE_OK) throw SqliteError(rc, messageOf(db_, rc));
}

// Picks the storage class from the QVariant's type: booleans and integers go through the 64-bit
// overload, and a type not listed is stored as whatever toString() gives. SQLite refuses a bind on
// a statement that has been stepped and not reset, and check() turns that into an exception.
SqliteStatement& SqliteStatement::bind(int index, const QVariant& value) {
    if (value.isNull()) return bindNull(index);
    switch (value.typeId()) {
        case QMetaType::Bool:
            return bind(index, static_cast<qint64>(value.toBool() ? 1 : 0));
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Short:
        case QMetaType::UShort:
            return bind(index, static_cast<qint64>(value.toLongLong()));
        case QMetaType::Double:
        case QMetaType::Float:
            return bind(index, value.toDouble());
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            // SQLITE_TRANSIENT makes SQLite take its own copy at once; `bytes` is gone by the time
            // the statement steps. The text overload needs it for the same reason.
            check(sqlite3_bind_blob(stmt_, index, bytes.constData(), static_cast<int>(bytes.size()),
                                    SQLITE_TRANSIENT));
            return *this;
        }
        default:
            return bind(index, value.toString());
    }
}

SqliteStatement& SqliteStatement::bindNull(int index) {
    check(sqlite3_bind_null(stmt_, index));
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, qint64 value) {
    check(sqlite3_bind_int64(stmt_, index, value));
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, double value) {
    check(sqlite3_bind_double(stmt_, index, value));
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, const QString& value) {
    QByteArray utf8 = value.toUtf8();
    check(sqlite3_bind_text(stmt_, index, utf8.constData(), static_cast<int>(utf8.size()),
                            SQLITE_TRANSIENT));
    return *this;
}

bool SqliteStatement::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw SqliteError(rc, failedSql(db_, rc, sql()));
}

QString SqliteStatement::sql() const { return stmt_ ? QString::fromUtf8(sqlite3_sql(stmt_)) : QString(); }

qint64 SqliteStatement::columnInt(int i) const { return sqlite3_column_int64(stmt_, i); }

bool SqliteStatement::columnIsNull(int i) const { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }

QVariantMap SqliteStatement::row() const {
    QVariantMap out;
    const int n = columnCount();
    // Columns of the same name share one entry and the last wins: SELECT 1 AS x, 2 AS x gives only
    // x = 2. Such columns need aliases or reading by index.
    for (int i = 0; i < n; ++i) out.insert(columnName(i), column(i));
    return out;
}

void SqliteStatement::run() {
    while (step()) {
    }
}

// sqlite3_reset() repeats the error of the last step, which step() has already thrown, so its code
// is dropped; this also runs from CachedStatement's destructor, where throwing would end the
// program. Rewinding alone keeps the bindings, hence the second call. The memos in texts_ stay, so
// a later use can still share their strings.
void SqliteStatement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int SqliteStatement::columnCount() const { return sqlite3_column_count(stmt_); }

QString SqliteStatement::columnName(int i) const {
    return QString::fromUtf8(sqlite3_column_name(stmt_, i));
}

// The text is fetched before its length, because fetching may convert the value: an integer 42
// becomes "42", 2 bytes. Passing the length keeps text with embedded zero bytes whole. NULL gives
// a null string.
QString SqliteStatement::columnText(int i) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
    if (!text) return {};
    return QString::fromUtf8(text, sqlite3_column_bytes(stmt_, i));
}

// For text, the cell also points at its column's memo. With rows "abc", "abc", "é", text() decodes
// the first, shares that string for the second, and decodes the third, since 2 bytes do not match
// a memo of 3 characters. The memo is then not ASCII, so the next row is decoded whatever it
// holds.
SqlCell SqliteStatement::cell(int i) const {
    SqlCell c;
    // One look-up of the column's value, then its type and contents read
    // from it (each sqlite3_column_* call looks the column up again). The
    // connection is used from one thread, as every statement here is.
    sqlite3_value* v = sqlite3_column_value(stmt_, i);
    switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER:
            c.kind = SqlCell::Kind::Integer;
            c.integer = sqlite3_value_int64(v);
            break;
        case SQLITE_FLOAT:
            c.kind = SqlCell::Kind::Real;
            c.real = sqlite3_value_double(v);
            break;
        case SQLITE_NULL:
            break;
        case SQLITE_BLOB:
            c.kind = SqlCell::Kind::Blob;
            c.utf8 = static_cast<const char*>(sqlite3_value_blob(v));
            c.bytes = sqlite3_value_bytes(v);
            break;
        default:
            c.kind = SqlCell::Kind::Text;
            c.utf8 = reinterpret_cast<const char*>(sqlite3_value_text(v));
            c.bytes = sqlite3_value_bytes(v);
            // Sized again only when the rows change shape (the statement was
            // prepared anew after a schema change), between rows, when no
            // cell taken before is in use any more.
            if (const auto columns = std::size_t(sqlite3_column_count(stmt_)); texts_.size() != columns) {
                texts_.assign(columns, SqlCell::Memo());
            }
            if (i >= 0 && std::size_t(i) < texts_.size()) c.previous = &texts_[std::size_t(i)];
            break;
    }
    return c;
}

// The type is asked first, as it is no longer defined once a value has been converted, for example
// by columnText() on a number.
QVariant SqliteStatement::column(int i) const {
    switch (sqlite3_column_type(stmt_, i)) {
        case SQLITE_INTEGER:
            return QVariant::fromValue<qint64>(sqlite3_column_int64(stmt_, i));
        case SQLITE_FLOAT:
            return sqlite3_column_double(stmt_, i);
        case SQLITE_NULL:
            return {};
        case SQLITE_BLOB: {
            const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, i));
            return QByteArray(data, sqlite3_column_bytes(stmt_, i));
        }
        default:
            return columnText(i);
    }
}

SqliteDb::SqliteDb(const QString& path) : path_(path) {
    keepOwnerOnly(path);
    QByteArray p = path.toUtf8();
    int rc = sqlite3_open_v2(p.constData(), &db_,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    // SQLite usually hands back a handle even when opening fails, and a constructor that throws
    // gets no destructor call, so the handle is closed here. The message is copied first because
    // it belongs to that handle.
    if (rc != SQLITE_OK) {
        std::string message = messageOf(db_, rc);
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw SqliteError(rc, "Could not open " + p.toStdString() + ": " + message);
    }
    // SqliteError::code() then carries the detailed code: a broken UNIQUE constraint gives 2067
    // rather than plain 19. The low byte is still the general code (2067 = 8 * 256 + 19).
    sqlite3_extended_result_codes(db_, 1);
}

// Cached statements hold the raw handle, not this object, so they stay valid after the move. An
// open SqliteTransaction or SqliteSavepoint refers to the object itself, so a connection must not
// be moved while one is alive.
SqliteDb::SqliteDb(SqliteDb&& o) noexcept
    : db_(o.db_), path_(std::move(o.path_)), cache_(std::move(o.cache_)) {
    o.db_ = nullptr;
}

SqliteDb& SqliteDb::operator=(SqliteDb&& o) noexcept {
    if (this != &o) {
        close();
        db_ = o.db_;
        path_ = std::move(o.path_);
        cache_ = std::move(o.cache_);
        o.db_ = nullptr;
    }
    return *this;
}

SqliteDb::~SqliteDb() { close(); }

// Destroys the cached statements, so no lease from cached() may still be in use. A second call
// does nothing, and path() keeps its value.
void SqliteDb::close() {
    cache_.clear();  // statements first: a connection with live statements stays open
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

qint64 SqliteDb::lastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }

int SqliteDb::changes() const { return sqlite3_changes(db_); }

// SQLite leaves autocommit mode at BEGIN, or at an outermost SAVEPOINT, and returns to it on
// commit or rollback, including a rollback it makes itself after some errors.
bool SqliteDb::inTransaction() const { return db_ && sqlite3_get_autocommit(db_) == 0; }

void SqliteDb::restoreFrom(const QString& file) {
    const QByteArray name = file.toUtf8();
    sqlite3* source = nullptr;
    int rc = sqlite3_open_v2(name.constData(), &source, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    const bool opened = rc == SQLITE_OK;
    if (opened) {
        sqlite3_backup* backup = sqlite3_backup_init(db_, "main", source, "main");
        if (backup) {
            sqlite3_backup_step(backup, -1);
            rc = sqlite3_backup_finish(backup);
        } else {
            rc = sqlite3_errcode(db_);
        }
    }
    // A failed open leaves its message on the source handle, a failed backup on the destination.
    // It has to be read before the source is closed.
    const std::string message = rc == SQLITE_OK ? std::string() : messageOf(opened ? db_ : source, rc);
    sqlite3_close_v2(source);
    if (rc != SQLITE_OK) throw SqliteError(rc, "Could not copy " + name.toStdString() + ": " + message);
}

// Statements run in order up to the first failure; those before it keep their effect unless a
// surrounding transaction is rolled back.
void SqliteDb::exec(const QString& sql) {
    if (!db_) throw SqliteError(SQLITE_MISUSE, "The database connection is closed.");
    char* error = nullptr;
    QByteArray text = sql.toUtf8();
    int rc = sqlite3_exec(db_, text.constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        // The message is allocated by SQLite, so it is copied and then freed before the throw.
        std::string message = error ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        throw SqliteError(rc, message + " (in \"" + sql.simplified().toStdString() + "\")");
    }
}

// Only the first statement in the text is compiled, as the pointer to the rest is not asked for;
// several at once belong in exec().
SqliteStatement SqliteDb::prepare(const QString& sql) {
    if (!db_) throw SqliteError(SQLITE_MISUSE, "The database connection is closed.");
    QByteArray text = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db_, text.constData(), static_cast<int>(text.size()), &stmt,
                                nullptr);
    if (rc != SQLITE_OK) throw SqliteError(rc, failedSql(db_, rc, sql));
    return SqliteStatement(db_, stmt);
}

// The key is the exact text, so a difference in spacing makes a second entry. Two leases on the
// same text at once would share one statement, and the end of either would rewind the other. If
// prepare() throws, nothing is added to the cache.
CachedStatement SqliteDb::cached(const QString& sql) {
    std::string key = sql.toStdString();
    auto it = cache_.find(key);
    if (it == cache_.end()) it = cache_.emplace(key, std::make_unique<SqliteStatement>(prepare(sql))).first;
    return CachedStatement(*it->second);
}

namespace {
QString beginOf(TransactionBehavior behavior) {
    switch (behavior) {
        case TransactionBehavior::immediate: return QStringLiteral("BEGIN IMMEDIATE");
        case TransactionBehavior::exclusive: return QStringLiteral("BEGIN EXCLUSIVE");
        case TransactionBehavior::deferred: break;
    }
    return QStringLiteral("BEGIN DEFERRED");
}

// A savepoint's name cannot be a bound parameter and is joined into the SQL, so only ASCII names
// pass: "sp_1" does, while "1sp", "a b" and an empty name do not.
bool isPlainName(const QString& name) {
    if (name.isEmpty() || name[0].isDigit()) return false;
    for (QChar c : name) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('_')) return false;
    }
    return true;
}
}  // namespace

SqliteTransaction::SqliteTransaction(SqliteDb& db, TransactionBehavior behavior) : db_(db) {
    db_.exec(beginOf(behavior));
}

SqliteTransaction::~SqliteTransaction() {
    // SQLite may have rolled back by itself after an error, and a second ROLLBACK would then fail.
    // Errors are swallowed because the destructor may run while another exception is unwinding.
    if (!done_ && db_.inTransaction()) {
        try {
            db_.exec(QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
    }
}

void SqliteTransaction::commit() {
    db_.exec(QStringLiteral("COMMIT"));
    // Set only once COMMIT has succeeded: if it throws, for example on a busy database, the
    // destructor still rolls back.
    done_ = true;
}

SqliteSavepoint::SqliteSavepoint(SqliteDb& db, QString name) : db_(db), name_(std::move(name)) {
    if (!isPlainName(name_))
        throw SqliteError(SQLITE_MISUSE, "A savepoint is named by letters, digits and underscores only.");
    db_.exec(QStringLiteral("SAVEPOINT ") + name_);
}

SqliteSavepoint::~SqliteSavepoint() {
    if (done_) return;
    try {
        // ROLLBACK TO undoes the changes but leaves the savepoint open, so RELEASE must follow to
        // remove it. SQLite picks the most recent savepoint of a name, so nested ones may share
        // the default name as long as the inner ends first.
        db_.exec(QStringLiteral("ROLLBACK TO ") + name_);
        db_.exec(QStringLiteral("RELEASE ") + name_);
    } catch (...) {
    }
}

void SqliteSavepoint::release() {
    db_.exec(QStringLiteral("RELEASE ") + name_);
    done_ = true;
}

}  // namespace qrd
