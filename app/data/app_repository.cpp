#include "app/data/app_repository.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QSaveFile>
#include <QStringList>

#include "app/core/perf.h"
#include "app/core/state_error.h"
#include "app/data/remote_authoritative.h"
#include "app/data/request_urls.h"
#include "brick/db/migration_runner.h"
#include "brick/db/migrations.h"

namespace qrd {

namespace {

std::unique_ptr<AppRepository>& slot() {
    static std::unique_ptr<AppRepository> repository;
    return repository;
}

QString stampOf(const EnvValues& env) { return env.appEnv + QLatin1Char(' ') + env.supabaseUrl; }

[[noreturn]] void refuseMirror(const StorePaths& paths, const EnvValues& env, const QString& oldServer) {
    throw StateError(QStringLiteral("This device holds a %1 mirror built against %2, and this build "
                                    "points at %3. Opening it would delete rows the new server does "
                                    "not have and send the rest to it. Move or remove %4 if the data "
                                    "is not wanted, or build against the server it came from.")
                         .arg(env.appEnv, oldServer, env.supabaseUrl, paths.mirror));
}

}  // namespace

void AppRepository::checkGuardStamp(const StorePaths& paths, const EnvValues& env) {
    const QString stamp = stampOf(env);
    QFile guard(paths.guard);
    if (guard.exists()) {
        if (!guard.open(QIODevice::ReadOnly)) {
            throw StateError(QStringLiteral("The guard file %1 could not be read: %2.")
                                 .arg(paths.guard, guard.errorString()));
        }
        const QString stored = QString::fromUtf8(guard.readAll()).trimmed();
        if (stored == stamp) return;
        const QStringList words = stored.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        refuseMirror(paths, env, words.size() >= 2 ? words[1] : QStringLiteral("another server"));
    }
    // Without a guard a store that already exists cannot say which server it
    // was built against; adopting it could send its rows to the wrong one.
    if (QFile::exists(paths.mirror) || QFile::exists(paths.queue)) {
        refuseMirror(paths, env, QStringLiteral("another server"));
    }
    QSaveFile out(paths.guard);
    if (!out.open(QIODevice::WriteOnly) || out.write(stamp.toUtf8() + '\n') < 0 || !out.commit()) {
        throw StateError(QStringLiteral("The guard file %1 could not be written: %2.")
                             .arg(paths.guard, out.errorString()));
    }
}

void AppRepository::configure(RepositorySetup setup) {
    if (slot()) return;
    auto factory = setup.factory ? setup.factory : platformDatabaseFactory();
    const QString directory =
        setup.supportDirectory.isEmpty() ? applicationSupportDirectory() : setup.supportDirectory;
    const EnvValues env = setup.env ? *setup.env : Env::current();
    const StorePaths paths = StorePaths::in(directory, env.appEnv);
    checkGuardStamp(paths, env);

    std::unique_ptr<AppRepository> repository(
        new AppRepository(std::move(setup), std::move(factory), paths, env));
    repository->openStores();
    slot() = std::move(repository);
    slot()->queue_->start();
}

AppRepository::AppRepository(RepositorySetup setup, std::shared_ptr<DatabaseFactory> factory,
                             StorePaths paths, EnvValues env)
    : factory_(std::move(factory)),
      paths_(std::move(paths)),
      env_(std::move(env)),
      preferences_(setup.preferences),
      makeQueue_(std::move(setup.makeQueue)),
      remote_(std::move(setup.remote)),
      migrations_(&migrations()),
      selects_(std::make_unique<Selects>()) {}

AppRepository::~AppRepository() {
    if (queue_) queue_->stop();
    dropStatements();  // before the connection they belong to
}

void AppRepository::openStores() {
    if (makeQueue_) {
        queue_ = makeQueue_(*factory_, paths_.queue);
    } else {
        queue_ = std::make_unique<DormantRequestQueue>(*factory_, paths_.queue);
    }
    mirror_ = factory_->open(paths_.mirror);
    applyMigrations(mirror_, *migrations_);
    queue_->prepare();
    restoreQueuedRows();
    // On a later turn: a refusal may be heard before the write that was
    // refused has reached the mirror.
    queue_->watchRefusals([this](const WriteTarget& target, const QByteArray&, const WriteOutcome& outcome) {
        QMetaObject::invokeMethod(
            &events_, [this, target, outcome] { settleRefusal(target, outcome); }, Qt::QueuedConnection);
    });
}

void AppRepository::settleRefusal(const WriteTarget& target, const WriteOutcome& outcome) {
    if (!remote_ || target.isCall() || target.rowIds.isEmpty()) return;
    // A shift another device opened first is the shift gateway's to adopt.
    if (request_urls::isTakenShift(target, outcome.code)) return;
    const QString table = target.tableName();
    const brick::AdapterBase* remote = brick::supabaseMappings().byBackendTable(table);
    const brick::AdapterBase* local = brick::sqliteMappings().byBackendTable(table);
    if (!remote || !local) return;
    QVariantList ids;
    for (const auto& id : target.rowIds) ids << id;
    Query byId;
    byId.in(remote->uniqueField(), ids);
    const QSet<QString> queuedBefore = queuedRowIds(table);
    const QStringList rowIds = target.rowIds;
    auto unsettled = [table](const QString& why) {
        RemoteAuthoritative::audit(
            QStringLiteral("refused %1 not re-read: %2; the next read of the table mends it").arg(table, why));
    };
    QFuture<QList<QJsonObject>> fetched;
    try {
        fetched = remote_->fetch(*remote, byId);
    } catch (const std::exception& e) {
        return unsettled(QString::fromUtf8(e.what()));
    }
    fetched
        .then(&events_,
              [this, local, table, queuedBefore, rowIds](const QList<QJsonObject>& found) {
                  QList<QVariantMap> rows;
                  QStringList back;
                  for (const auto& row : found) {
                      const QString id = row.value(local->uniqueColumn()).toString();
                      if (id.isEmpty() || !rowIds.contains(id)) continue;
                      try {
                          rows.append(local->mirrorRowFromBackendRow(row));
                      } catch (const std::exception& e) {
                          RemoteAuthoritative::audit(QStringLiteral("refused %1 %2: the server's copy could not be read: %3")
                                                         .arg(table, id, QString::fromUtf8(e.what())));
                          continue;
                      }
                      back << id;
                  }
                  QList<std::optional<qint64>> keys;
                  storeServerRows(*local, rows, keys, queuedBefore, false, QStringLiteral("refusal"));
                  QStringList settled;
                  for (qsizetype i = 0; i < back.size(); ++i) {
                      // A row written again meanwhile waits for that write's answer.
                      if (!keys[i]) continue;
                      cache_.forget(local->recordTypeIndex(), back[i]);
                      settled << back[i];
                  }
                  if (!settled.isEmpty()) emit events_.refusalSettled(local->mirrorTable(), settled);
              })
        .onFailed(&events_, [unsettled](const std::exception& e) { unsettled(QString::fromUtf8(e.what())); })
        .onFailed(&events_, [unsettled] { unsettled(QStringLiteral("the read failed")); });
}

int AppRepository::restoreQueuedRows() {
    QList<QVariantMap> waiting;
    try {
        waiting = queue_->pendingWrites();
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("restoring queued rows: ") + QString::fromUtf8(e.what());
        return 0;
    }
    int restored = 0;
    SqliteTransaction tx(mirror_);
    for (const QVariantMap& w : waiting) {
        // Inserts and upserts carry whole rows; updates by filter, deletes
        // and procedure calls do not.
        if (w.value(QStringLiteral("method")).toString() != QLatin1String("POST")) continue;
        QString table = w.value(QStringLiteral("target")).toString();
        if (table.isEmpty()) table = request_urls::tableOfUrl(QUrl(w.value(QStringLiteral("url")).toString())).value_or(QString());
        if (table.isEmpty() || table.startsWith(QLatin1String("rpc:"))) continue;
        const brick::AdapterBase* local = brick::sqliteMappings().byBackendTable(table);
        const QVariant body = w.value(QStringLiteral("body"));
        if (!local || !local->sendsToBackend() || body.typeId() != QMetaType::QString) continue;
        const QJsonDocument doc = QJsonDocument::fromJson(body.toString().toUtf8());
        QList<QJsonObject> objects;
        if (doc.isObject()) objects << doc.object();
        for (const QJsonValue& v : doc.array()) {
            if (v.isObject()) objects << v.toObject();
        }
        for (const QJsonObject& o : objects) {
            const QVariant id = o.value(local->uniqueColumn()).toVariant();
            if (id.typeId() != QMetaType::QString || local->primaryKeyByUniqueValue(mirror_, id)) continue;
            QVariantMap row;
            try {
                row = local->mirrorRowFromBackendRow(o);
            } catch (const std::exception& e) {
                qWarning().noquote() << QStringLiteral("restoring a queued %1 row: %2").arg(table, QString::fromUtf8(e.what()));
                continue;
            }
            QList<QVariant> values;
            for (const auto& c : local->mirrorColumns()) {
                if (c.column != QLatin1String("_local_id")) values.append(row.value(c.column));
            }
            storeRow(*local, values, id, std::nullopt);
            ++restored;
        }
    }
    tx.commit();
    if (restored > 0) Perf::note(QStringLiteral("mirror restored %1 queued rows").arg(restored));
    return restored;
}

bool AppRepository::isConfigured() { return slot() != nullptr; }

AppRepository& AppRepository::instance() {
    if (!slot()) {
        throw StateError(
            "AppRepository.configure() has not run, or this is a web build where the offline "
            "mirror is unavailable.");
    }
    return *slot();
}

void AppRepository::resetLocalCache() {
    if (!slot()) return;
    slot()->emptyMirror();
}

void AppRepository::emptyMirror() {
    dropStatements();
    mirror_.close();
    factory_->remove(paths_.mirror);
    mirror_ = factory_->open(paths_.mirror);
    clearCache();
    emit events_.mirrorReset();
    applyMigrations(mirror_, *migrations_);
    queue_->prepare();
}

void AppRepository::clearCache() { cache_.clear(); }

void AppRepository::close() { slot().reset(); }

void AppRepository::requireSent(const brick::AdapterBase& adapter, const char* action) const {
    if (!adapter.sendsToBackend()) {
        throw StateError(QStringLiteral("%1 records change on the backend alone and are never %2 "
                                        "through the repository.")
                             .arg(adapter.recordType(), QLatin1String(action)));
    }
}

void AppRepository::logSendFailure(const char* action, const QString& table, const QString& detail) {
    qDebug().noquote() << QStringLiteral("repository: %1 of %2 failed: %3")
                              .arg(QLatin1String(action), table, detail);
}

namespace {

// The marks an `in` of n values is given: the next power of two, the last
// value bound again into the spare ones, so that a few statements serve
// lists of every length.
qsizetype inMarks(qsizetype n) {
    if (n <= 0) return 0;
    qsizetype marks = 1;
    while (marks < n) marks *= 2;
    return marks;
}

// A query's conditions walked once: the values to bind, in the order of
// their marks, and how many marks each condition takes. A condition's marks
// are counted from the values it bound, and its text is made from that count,
// so the text and the binding cannot disagree.
struct BoundWhere {
    QVariantList values;
    QList<qsizetype> marks;  // one a condition

    explicit BoundWhere(const QList<Condition>& where) {
        marks.reserve(where.size());
        for (const auto& c : where) {
            const qsizetype before = values.size();
            switch (c.op) {
                case Condition::Op::isNull:
                case Condition::Op::notNull: break;
                case Condition::Op::in: {
                    const QVariantList list = c.value.toList();
                    const qsizetype n = inMarks(list.size());
                    values.reserve(before + n);
                    values.append(list);
                    while (values.size() - before < n) values.append(list.last());
                    break;
                }
                default: values.append(c.value); break;
            }
            marks.append(values.size() - before);
        }
    }
};

QString marksSql(qsizetype n) {
    QString text;
    text.reserve(n * 3);
    for (qsizetype i = 0; i < n; ++i) text += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    return text;
}

// A condition's piece of the WHERE clause, with the `marks` its values take.
QString conditionSql(const QString& column, Condition::Op op, qsizetype marks, bool unindexed = false) {
    // "+" keeps the column's index out of SQLite's choice.
    const QString col = (unindexed ? QStringLiteral("+`") : QStringLiteral("`")) + column + QLatin1Char('`');
    using Op = Condition::Op;
    switch (op) {
        case Op::isNull: return col + QStringLiteral(" IS NULL");
        case Op::notNull: return col + QStringLiteral(" IS NOT NULL");
        case Op::in:
            if (marks == 0) return QStringLiteral("0");
            return col + QStringLiteral(" IN (") + marksSql(marks) + QLatin1Char(')');
        case Op::equals: return col + QStringLiteral(" = ") + marksSql(marks);
        case Op::notEquals: return col + QStringLiteral(" IS NOT ") + marksSql(marks);
        case Op::less: return col + QStringLiteral(" < ") + marksSql(marks);
        case Op::lessOrEqual: return col + QStringLiteral(" <= ") + marksSql(marks);
        case Op::greater: return col + QStringLiteral(" > ") + marksSql(marks);
        case Op::greaterOrEqual: return col + QStringLiteral(" >= ") + marksSql(marks);
    }
    return {};
}

QString columnOf(const brick::AdapterBase& adapter, const QString& field) {
    for (const auto& c : adapter.mirrorColumns()) {
        if (c.field == field) return c.column;
    }
    throw StateError(QStringLiteral("%1 records have no field named %2.").arg(adapter.recordType(), field));
}

// The select of `columns` from the adapter's mirror table that the query
// describes, with a mark for each of its values.
bool isRange(Condition::Op op) {
    using Op = Condition::Op;
    return op == Op::less || op == Op::lessOrEqual || op == Op::greater || op == Op::greaterOrEqual;
}

// Columns that hold a few values over the whole history (a site, an
// organisation): an index on one of them selects years of rows.
bool isScopeColumn(const QString& column) {
    return column == QLatin1String("site_id") || column == QLatin1String("org_id");
}

QString selectSql(const brick::AdapterBase& adapter, const Query& query, const BoundWhere& bound,
                  const QString& columns, const QSet<QString>& indexed) {
    QString sql = QStringLiteral("SELECT %1 FROM `%2`").arg(columns, adapter.mirrorTable());
    // A condition on an indexed column of its own (a span of time, what is
    // still open, a key, a list of keys, a state) is what bounds a read of
    // history; left to itself SQLite would rather walk the scope's index,
    // which grows with every shift kept, as soon as a list of keys is longer
    // than a handful or the other column's index is no better than the
    // scope's by its count of columns.
    bool narrowed = false;
    for (const Condition& c : query.where) {
        using Op = Condition::Op;
        const QString column = columnOf(adapter, c.field);
        if (isScopeColumn(column)) continue;
        const bool bounding = isRange(c.op) || c.op == Op::isNull || c.op == Op::equals || c.op == Op::in;
        narrowed = narrowed || (bounding && indexed.contains(column));
    }
    QStringList conditions;
    for (qsizetype i = 0; i < query.where.size(); ++i) {
        const Condition& c = query.where[i];
        const QString column = columnOf(adapter, c.field);
        conditions << conditionSql(column, c.op, bound.marks[i], narrowed && isScopeColumn(column));
    }
    if (!conditions.isEmpty()) sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    QStringList order;
    for (const auto& o : query.orderBy) {
        order << QStringLiteral("`%1` %2").arg(columnOf(adapter, o.field),
                                              o.ascending ? QStringLiteral("ASC") : QStringLiteral("DESC"));
    }
    if (order.isEmpty()) {
        // The mirror's row order. Asked of a selection by range, membership
        // or null, the order by the table's own key would make SQLite walk
        // the whole table in key order rather than the condition's index;
        // "+" keeps the key out of the index choice, so the rows selected
        // are found through the index and then sorted.
        bool equalitiesOnly = true;
        for (const Condition& c : query.where) equalitiesOnly = equalitiesOnly && c.op == Condition::Op::equals;
        order << (equalitiesOnly ? QStringLiteral("`_local_id` ASC") : QStringLiteral("+`_local_id` ASC"));
    }
    sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    if (query.limit) sql += QStringLiteral(" LIMIT %1").arg(*query.limit);
    return sql;
}

// What a select's text depends on: the table, the columns asked for, each
// condition's field and operator (and an `in`'s number of values), the
// order and the limit; never the values bound.
struct SelectShape {
    const brick::AdapterBase* adapter = nullptr;
    bool everyColumn = false;  // "*" for rows as maps, else the adapter's select list
    QList<std::tuple<QString, int, qsizetype>> where;
    QList<std::pair<QString, bool>> order;
    int limit = -1;

    SelectShape(const brick::AdapterBase& a, const Query& query, const BoundWhere& bound, bool every)
        : adapter(&a), everyColumn(every), limit(query.limit.value_or(-1)) {
        where.reserve(query.where.size());
        for (qsizetype i = 0; i < query.where.size(); ++i) {
            const Condition& c = query.where[i];
            where.append({c.field, int(c.op), bound.marks[i]});
        }
        for (const auto& o : query.orderBy) order.append({o.field, o.ascending});
    }
    bool operator==(const SelectShape&) const = default;
};

size_t qHash(const SelectShape& s, size_t seed = 0) {
    size_t h = qHashMulti(seed, s.adapter, s.everyColumn, s.limit);
    for (const auto& [field, op, n] : s.where) h = qHashMulti(h, field, op, n);
    for (const auto& [field, ascending] : s.order) h = qHashMulti(h, field, ascending);
    return h;
}

}  // namespace

// The mirror's selects, each prepared once per shape and kept with the
// connection; dropped before the connection closes.
struct AppRepository::Selects {
    QHash<SelectShape, std::shared_ptr<SqliteStatement>> statements;
    QHash<QString, QSet<QString>> indexed;  // by mirror table: columns that lead an index
    std::size_t prepared = 0;
    qint64 rowsRead = 0;
};

CachedStatement AppRepository::selectFor(const brick::AdapterBase& adapter, const Query& query, bool everyColumn) {
    const BoundWhere bound(query.where);
    SelectShape shape(adapter, query, bound, everyColumn);
    auto it = selects_->statements.constFind(shape);
    if (it == selects_->statements.constEnd()) {
        const QString sql =
            selectSql(adapter, query, bound, everyColumn ? QStringLiteral("*") : adapter.mirrorSelectList(),
                      indexedColumns(adapter.mirrorTable()));
        auto st = std::make_shared<SqliteStatement>(mirror_.prepare(sql));
        ++selects_->prepared;
        it = selects_->statements.insert(std::move(shape), std::move(st));
    }
    // The lease rewinds the statement however the read ends.
    CachedStatement lease(**it);
    for (qsizetype i = 0; i < bound.values.size(); ++i) lease->bind(int(i + 1), bound.values[i]);
    return lease;
}

QStringList AppRepository::queryPlan(const brick::AdapterBase& adapter, const Query& query) {
    const BoundWhere bound(query.where);
    SqliteStatement st =
        mirror_.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") +
                        selectSql(adapter, query, bound, adapter.mirrorSelectList(), indexedColumns(adapter.mirrorTable())));
    for (qsizetype i = 0; i < bound.values.size(); ++i) st.bind(int(i + 1), bound.values[i]);
    QStringList steps;
    const int detail = st.columnCount() - 1;
    while (st.step()) steps << st.columnText(detail);
    return steps;
}

const QSet<QString>& AppRepository::indexedColumns(const QString& table) {
    auto it = selects_->indexed.constFind(table);
    if (it != selects_->indexed.constEnd()) return *it;
    QSet<QString> columns;
    SqliteStatement list = mirror_.prepare(QStringLiteral("SELECT name FROM pragma_index_list(?)"));
    list.bind(1, table);
    QStringList names;
    while (list.step()) names << list.columnText(0);
    for (const QString& name : names) {
        SqliteStatement info = mirror_.prepare(QStringLiteral("SELECT name FROM pragma_index_info(?)"));
        info.bind(1, name);
        // Only an index's first column answers a range on it.
        if (info.step()) columns.insert(info.columnText(0));
    }
    return *selects_->indexed.insert(table, columns);
}

std::size_t AppRepository::selectsPrepared() const { return selects_->prepared; }

qint64 AppRepository::rowsRead() const { return selects_->rowsRead; }

void AppRepository::dropStatements() {
    store_.clear();
    selects_->statements.clear();
    selects_->indexed.clear();
}

QList<QVariantMap> AppRepository::selectRows(const brick::AdapterBase& adapter, const Query& query) {
    auto st = selectFor(adapter, query, true);
    QList<QVariantMap> rows;
    const int n = st->columnCount();
    QStringList names;
    for (int i = 0; i < n; ++i) names << st->columnName(i);
    while (st->step()) {
        QVariantMap row;
        for (int i = 0; i < n; ++i) row.insert(names[i], st->column(i));
        rows.append(std::move(row));
    }
    selects_->rowsRead += rows.size();
    return rows;
}

void AppRepository::eachRow(const brick::AdapterBase& adapter, const Query& query,
                            const std::function<void(const SqliteStatement&)>& each) {
    auto st = selectFor(adapter, query, false);
    while (st->step()) {
        ++selects_->rowsRead;
        each(*st);
    }
}

qint64 AppRepository::storeRow(const brick::AdapterBase& adapter, const QList<QVariant>& values,
                               const QVariant& uniqueValue, std::optional<qint64> ownKey) {
    return store_.store(adapter, values, uniqueValue, ownKey);
}

bool AppRepository::deleteRow(const brick::AdapterBase& adapter, const QVariant& uniqueValue) {
    return store_.remove(adapter, uniqueValue);
}

namespace {

// What ask(remote) answers; a failed future when there is no backend or the
// asking throws.
template <class T, class F>
QFuture<T> askBackend(RemoteProvider* remote, F ask) {
    try {
        if (!remote) throw StateError("This repository has no backend to call.");
        return ask(*remote);
    } catch (...) {
        return repository_detail::failed<T>(std::current_exception());
    }
}

}  // namespace

QFuture<QJsonValue> AppRepository::call(const QString& procedure, const QJsonObject& params) {
    return askBackend<QJsonValue>(remote_.get(), [&](RemoteProvider& r) { return r.call(procedure, params); });
}

TableClient& AppRepository::tables() {
    TableClient* client = remote_ ? remote_->tables() : nullptr;
    if (!client) throw StateError("This repository has no backend, so it has no table calls.");
    return *client;
}

ServerFunctions& AppRepository::functions() {
    ServerFunctions* functions = remote_ ? remote_->functions() : nullptr;
    if (!functions) throw StateError("This repository has no backend, so it has no server functions.");
    return *functions;
}

QFuture<WriteOutcome> AppRepository::callQueued(const QString& procedure, const QJsonObject& params) {
    return askBackend<WriteOutcome>(remote_.get(),
                                    [&](RemoteProvider& r) { return r.callQueued(procedure, params); });
}

QSet<QString> AppRepository::queuedRowIds(const QString& table) {
    return RemoteAuthoritative::queuedRowIdsIn(queue_->pendingWrites(), table);
}

namespace {

bool isNull(const QVariant& v) { return !v.isValid() || v.isNull(); }

QString plural(qsizetype n, const char* one, const char* many) {
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

}  // namespace

MirrorResult AppRepository::storeServerRows(const brick::AdapterBase& local, const QList<QVariantMap>& rows,
                                            QList<std::optional<qint64>>& keys, const QSet<QString>& queuedBefore,
                                            bool allIds, const QString& label) {
    const QString idColumn = local.uniqueColumn();
    MirrorResult result;
    keys = QList<std::optional<qint64>>(rows.size(), std::nullopt);
    QHash<QString, QVariantMap> byId;
    auto index = [&](QList<QVariantMap> found) {
        for (auto& row : found) {
            const QVariant id = row.value(idColumn);
            if (id.typeId() != QMetaType::QString) continue;
            result.idsBefore.insert(id.toString());
            byId.insert(id.toString(), std::move(row));
        }
    };
    if (allIds) {
        index(selectRows(local, {}));
    } else {
        QVariantList ids;
        for (const auto& row : rows) {
            const QVariant id = row.value(idColumn);
            if (id.typeId() == QMetaType::QString) ids << id;
        }
        constexpr qsizetype kChunk = 500;
        for (qsizetype i = 0; i < ids.size(); i += kChunk) {
            Query q;
            q.in(local.uniqueField(), ids.mid(i, kChunk));
            index(selectRows(local, q));
        }
    }
    if (rows.isEmpty()) return result;

    QList<QList<QVariant>> values;
    values.reserve(rows.size());
    bool allKeyed = true;
    for (const auto& row : rows) {
        QList<QVariant> v;
        v.reserve(row.size());
        for (const auto& c : local.mirrorColumns()) {
            if (c.column != QLatin1String("_local_id")) v.append(row.value(c.column));
        }
        values.append(std::move(v));
        if (row.value(idColumn).typeId() != QMetaType::QString) allKeyed = false;
    }
    if (!allKeyed) {
        SqliteTransaction tx(mirror_);
        for (qsizetype i = 0; i < rows.size(); ++i)
            keys[i] = storeRow(local, values[i], rows[i].value(idColumn), std::nullopt);
        tx.commit();
        result.changed = int(rows.size());
        emit events_.tableChanged(local.mirrorTable());
        return result;
    }

    const auto* remote = brick::supabaseMappings().byType(local.recordType());
    const QString table = remote ? remote->backendTable() : QString();
    const QList<QVariantMap> waiting = queue_->pendingWrites();

    // A row whose write waits keeps its local copy (or its local absence,
    // for a waiting delete): the server's copy is older than the change that
    // has not reached it. A refused change has been answered: the server's
    // copy is the row.
    QSet<QString> kept;
    if (!table.isEmpty()) {
        const QSet<QString> queued = queuedBefore + RemoteAuthoritative::queuedRowIdsIn(waiting, table);
        for (const auto& row : rows) {
            const QString id = row.value(idColumn).toString();
            if (queued.contains(id)) kept.insert(id);
        }
    }
    // A local end stamp is kept while its "end_machine_hour" call waits.
    QSet<QString> held;
    const QString end = QStringLiteral("end_date");
    if ((table == QLatin1String("logsheet_lines") || table == QLatin1String("production_transactions")) &&
        rows.first().contains(end)) {
        for (const auto& row : rows) {
            if (!isNull(row.value(end))) continue;
            const QString id = row.value(idColumn).toString();
            auto old = byId.constFind(id);
            if (old != byId.constEnd() && !isNull(old->value(end)) && !kept.contains(id)) held.insert(id);
        }
        if (!held.isEmpty() &&
            !RemoteAuthoritative::queuedRpcsIn(waiting).contains(QStringLiteral("end_machine_hour"))) {
            held.clear();
        }
        if (!held.isEmpty()) {
            RemoteAuthoritative::audit(QStringLiteral("%1 held %2: end_machine_hour unsent")
                                           .arg(label, plural(held.size(), "local end stamp", "local end stamps")));
        }
    }
    if (!kept.isEmpty()) {
        RemoteAuthoritative::audit(QStringLiteral("%1.%2 kept %3 whose local writes wait in the queue")
                                       .arg(label, table, plural(kept.size(), "row", "rows")));
    }

    {
        SqliteTransaction tx(mirror_);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const QString id = rows[i].value(idColumn).toString();
            if (kept.contains(id) || held.contains(id)) continue;
            auto old = byId.constFind(id);
            if (old == byId.constEnd()) {
                keys[i] = storeRow(local, values[i], id, std::nullopt);
                ++result.changed;
                continue;
            }
            keys[i] = old->value(QStringLiteral("_local_id")).toLongLong();
            if (RemoteAuthoritative::sameColumns(rows[i], *old)) continue;
            if (result.changed == 0) {
                Perf::note(QStringLiteral("%1.%2 first diff: %3")
                               .arg(label, local.mirrorTable(), RemoteAuthoritative::firstDiff(rows[i], *old)));
            }
            storeRow(local, values[i], id, keys[i]);
            ++result.changed;
        }
        tx.commit();
    }
    // A refused row the server holds is its copy now: the register lets it go.
    if (!table.isEmpty()) {
        const QSet<QString> refused = queue_->refusedKeys();
        if (!refused.isEmpty()) {
            for (qsizetype i = 0; i < rows.size(); ++i) {
                const QString id = rows[i].value(idColumn).toString();
                if (keys[i] && refused.contains(table + QLatin1Char(':') + id)) queue_->forgetRefusal(table, id);
            }
        }
    }
    if (result.changed > 0) emit events_.tableChanged(local.mirrorTable());
    return result;
}

}  // namespace qrd
