/*
 * Turns REST requests into SQL and the database's answers back into HTTP replies. serve refuses
 * NUL characters, then routes the path to rpc or table, and table picks read, insert, update or
 * remove by the method. Those handlers parse the request and assemble the SQL text first, then run
 * it through runAs, the writes by way of change. The table statements gather their rows inside the
 * database, so what comes back is one JSON text with a row count. Refusals reach the caller of
 * serve in two ways, as a finished reply or as a thrown ApiError, and it must handle both.
 */
#include "devserver/rest_api.h"

#include <QJsonArray>
#include <QSet>

namespace qrd::devserver {

// Calls must not nest on one connection: PostgreSQL has no inner transaction for a second begin,
// and the inner commit would end the outer work. The begin stands outside the try, so a failed
// begin is not followed by a rollback.
void runAs(PgConn& db, const Caller& caller, const std::function<void()>& work, bool readOnly) {
    db.exec(readOnly ? "begin read only" : "begin");
    try {
        // The third argument true makes each setting local to the transaction, so role, claims and
        // timeout lapse at commit or rollback and the next request on this connection does not
        // inherit them. They must be set before work() runs, or its statements would run with the
        // connection's own role.
        db.exec("select set_config('role', $1, true), set_config('request.jwt.claims', $2, true), "
                "set_config('statement_timeout', '15s', true)",
                {caller.role, QJsonDocument(caller.claims).toJson(QJsonDocument::Compact)});
        work();
        // The commit stays inside the try because it can fail too, for instance on a deferred
        // constraint; that error then reaches the caller like one from work().
        db.exec("commit");
    } catch (...) {
        // A failing rollback is swallowed so that the rethrown error is the one that stopped the
        // work, not the follow-up.
        try { db.exec("rollback"); } catch (...) {}
        throw;
    }
}

namespace {

// Preferences that match no branch are ignored. A count= of whatever kind sets the same flag and
// leads to an exact count, and of several resolution= entries the last one wins. The 11 skipped
// characters are the length of "resolution=".
Prefer preferOf(const HttpRequest& req) {
    Prefer p;
    for (const QByteArray& raw : req.header("Prefer").split(',')) {
        QByteArray v = raw.trimmed();
        if (v == "return=representation") p.representation = true;
        else if (v.startsWith("count=")) p.count = true;
        else if (v.startsWith("resolution=")) p.resolution = QString::fromLatin1(v.mid(11));
    }
    return p;
}

// Keys that steer the request instead of filtering it. A key that is not listed here goes on to
// whereClause as a column name, so a new steering parameter has to be added or reads, updates and
// deletes refuse it as an unknown column.
const QSet<QString>& reserved() {
    static const QSet<QString> r{"select", "order", "limit", "offset", "on_conflict", "columns"};
    return r;
}

// Returns a list of pairs and not a map so that repeated keys survive: id=gt.1&id=lt.9 gives two
// filters, which whereClause joins with "and".
QList<QPair<QString, QString>> filtersOf(const HttpRequest& req) {
    QList<QPair<QString, QString>> out;
    for (const auto& [k, v] : req.query.queryItems(QUrl::FullyDecoded))
        if (!reserved().contains(k)) out.append({k, v});
    return out;
}

bool wantsObject(const HttpRequest& req) {
    return req.header("Accept").contains("application/vnd.pgrst.object+json");
}

// A GET or HEAD reads only: its transaction is read-only, so neither a read
// nor a procedure called with GET can write (a write answers 405, 25006).
bool readsOnly(const HttpRequest& req) { return req.method == "GET" || req.method == "HEAD"; }

// Shared by rows, which finds the wrong number after a read, and by change, which throws it inside
// the transaction to undo the write.
ApiError notSingular(qint64 rows) {
    return ApiError{406, "PGRST116", "Cannot coerce the result to a single JSON object",
                    QString("The result contains %1 rows").arg(rows), {}};
}

// "from-to/total" of a Content-Range header; "*" for an empty span or an
// uncounted total.
QByteArray contentRange(qint64 from, qint64 rows, qint64 total) {
    QByteArray span = rows > 0 ? QByteArray::number(from) + '-' + QByteArray::number(from + rows - 1) : QByteArray("*");
    return span + '/' + (total >= 0 ? QByteArray::number(total) : QByteArray("*"));
}

// The fallback is returned unchecked when the key is absent. A key that is present but empty does
// not parse as a number and is refused, while zero is accepted, so limit=0 reads no rows.
qint64 intParam(const HttpRequest& req, const QString& key, qint64 fallback) {
    if (!req.query.hasQueryItem(key)) return fallback;
    bool ok = false;
    qint64 v = req.query.queryItemValue(key).toLongLong(&ok);
    if (!ok || v < 0)
        throw ApiError{400, "PGRST100", QString("The %1 must be a whole number of zero or more.").arg(key), {}, {}};
    return v;
}

// The body as a list of objects, with the columns they name (all checked).
QJsonArray bodyRows(const Relation& rel, const HttpRequest& req, QStringList& columns) {
    QJsonParseError perr{};
    QJsonDocument doc = QJsonDocument::fromJson(req.body, &perr);
    if (perr.error != QJsonParseError::NoError)
        throw ApiError{400, "PGRST102", "The request body is not valid JSON.", perr.errorString(), {}};
    QJsonArray rows;
    if (doc.isObject()) rows.append(doc.object());
    else if (doc.isArray()) rows = doc.array();
    else throw ApiError{400, "PGRST102", "The request body must be an object or a list of objects.", {}, {}};
    // The columns become the union over all rows, each listed once, since PostgreSQL refuses a
    // column named twice in an insert. [{"a":1},{"b":2}] gives a and b. The names later enter the
    // SQL text as identifiers, which is why an unknown key is refused here.
    for (const QJsonValue& v : rows) {
        if (!v.isObject()) throw ApiError{400, "PGRST102", "Every element of the body must be an object.", {}, {}};
        for (const QString& key : v.toObject().keys()) {
            if (!rel.has(key))
                throw ApiError{400, "PGRST204",
                               QString("Could not find the '%1' column of '%2' in the schema cache").arg(key, rel.name),
                               {}, {}};
            if (!columns.contains(key)) columns.append(key);
        }
    }
    return rows;
}

// An UPDATE or DELETE without a filter would touch every row it may see: refused
// as the hosted service refuses it.
ApiError unfiltered(const char* verb) {
    return ApiError{400, "21000", QString("%1 requires a WHERE clause").arg(verb), {}, {}};
}

QByteArray joined(const QStringList& cols, const QByteArray& prefix = {}) {
    QByteArrayList out;
    for (const QString& c : cols) out.append(prefix + ident(c));
    return out.join(", ");
}

}  // namespace

std::optional<ApiError> nulRefusal(const HttpRequest& req) {
    for (const auto& [k, v] : req.query.queryItems(QUrl::FullyDecoded))
        if (k.contains(QChar(0)) || v.contains(QChar(0)))
            return ApiError{400, "22021", "A request parameter holds a NUL character, which the database cannot store.",
                            QString("In the parameter %1.").arg(QString(k).remove(QChar(0))), {}};
    const QByteArray& b = req.body;
    bool nul = b.contains('\0');
    // The JSON escape \u0000, unless its backslash is itself escaped.
    for (qsizetype at = b.indexOf("\\u0000"); !nul && at >= 0; at = b.indexOf("\\u0000", at + 1)) {
        qsizetype slashes = 0;
        for (qsizetype i = at; i >= 0 && b[i] == '\\'; --i) ++slashes;
        nul = slashes % 2 == 1;
    }
    if (nul)
        return ApiError{400, "22P05", "The request body holds a NUL character (\\u0000), which the database cannot store.",
                        "\\u0000 cannot be converted to text.", {}};
    return std::nullopt;
}

HttpReply RestApi::serve(const QString& path, const HttpRequest& req, const Caller& caller) {
    // Comes before routing, so tables and procedures are both covered and the handlers need no
    // check of their own.
    if (auto refused = nulRefusal(req)) return refused->reply();
    if (path.startsWith("rpc/")) {
        // HEAD is refused for procedures although readsOnly knows it; a HEAD request is served for
        // tables and views.
        if (req.method != "POST" && req.method != "GET")
            return ApiError{405, "PGRST101", "Remote procedures are called with POST or GET.", {}, {}}.reply();
        return rpc(path.mid(4), req, caller);
    }
    if (path.contains('/')) return ApiError{404, "PGRST125", "Invalid path specified in request URL", {}, {}}.reply();
    return table(path, req, caller);
}

HttpReply RestApi::table(const QString& name, const HttpRequest& req, const Caller& caller) {
    const Relation* rel = catalog_.relation(name);
    if (!rel)
        return ApiError{404, "PGRST205", QString("Could not find the table 'public.%1' in the schema cache").arg(name),
                        {}, {}}.reply();
    if (req.method == "GET" || req.method == "HEAD") return read(*rel, req, caller);
    if (req.method == "POST") return insert(*rel, req, caller);
    if (req.method == "PATCH") return update(*rel, req, caller);
    if (req.method == "DELETE") return remove(*rel, req, caller);
    return ApiError{405, "PGRST117", QString("Unsupported HTTP method: %1").arg(QString::fromLatin1(req.method)), {}, {}}.reply();
}

// Shapes the reply for rows that are already JSON text. Without representation the body is
// dropped, and a 200 becomes 204 while a 201 stays 201. That path skips the single-object check,
// which change has by then made inside the transaction.
HttpReply RestApi::rows(int status, const QByteArray& json, const HttpRequest& req, bool representation) {
    if (!representation) return HttpReply::empty(status == 200 ? 204 : status);
    if (wantsObject(req)) {
        QJsonArray arr = QJsonDocument::fromJson(json).array();
        if (arr.size() != 1) return notSingular(arr.size()).reply();
        HttpReply r = HttpReply::json(status, QJsonDocument(arr.first().toObject()).toJson(QJsonDocument::Compact));
        // Relies on the content type being the first header that HttpReply::json sets; a change of
        // that order would overwrite another header.
        r.headers[0].second = "application/vnd.pgrst.object+json; charset=utf-8";
        return r;
    }
    return HttpReply::json(status, json);
}

// The statement must yield one row of two columns, the JSON array as text and the number of rows
// touched, because both are read by position. The reply is built after runAs has returned, so a
// success is reported once the commit has gone through.
HttpReply RestApi::change(int status, const QByteArray& sql, const SqlParams& params, const HttpRequest& req,
                          const Caller& caller, const Prefer& prefer) {
    QByteArray json;
    qint64 n = 0;
    try {
        runAs(db_, caller, [&] {
            PgResult r = db_.exec(sql, params.values());
            json = r.scalar().value_or("[]");
            // Throwing from within the work makes runAs roll back, so the refused write leaves no
            // trace. The same check after runAs would come too late, as the change would be
            // committed.
            n = r.rows[0][1]->toLongLong();
            // A single object asked of a write that touched another number of
            // rows is refused, and the write with it.
            if (wantsObject(req) && n != 1) throw notSingular(n);
        });
    } catch (const PgError& e) {
        return fromPg(e, caller.signedIn()).reply();
    }
    HttpReply reply = rows(status, json, req, prefer.representation);
    // An insert tells no span; an update or delete spans the rows it touched.
    QByteArray range = status == 201 ? contentRange(0, 0, prefer.count ? n : -1)
                                     : contentRange(0, n, prefer.count ? n : -1);
    reply.headers.append(qMakePair(QByteArray("Content-Range"), range));
    return reply;
}

HttpReply RestApi::read(const Relation& rel, const HttpRequest& req, const Caller& caller) {
    Prefer prefer = preferOf(req);
    SqlParams params;
    QByteArray cols = selectList(rel, req.query.queryItemValue("select", QUrl::FullyDecoded));
    QByteArray where = whereClause(rel, filtersOf(req), params);
    QByteArray order = orderClause(rel, req.query.queryItemValue("order", QUrl::FullyDecoded));
    qint64 offset = intParam(req, "offset", 0);
    qint64 limit = intParam(req, "limit", settings_.maxRows);
    QByteArray range = req.header("Range");
    // A Range header replaces the offset but can only narrow the limit. "10-19" gives offset 10
    // and at most 10 rows, or 5 with limit=5. "20-" has no second number, so it moves the offset
    // and leaves the limit. A header whose first part is not a number changes neither.
    if (!range.isEmpty()) {
        QList<QByteArray> ends = range.split('-');
        bool okA = false, okB = false;
        qint64 a = ends.value(0).trimmed().toLongLong(&okA), b = ends.value(1).trimmed().toLongLong(&okB);
        if (okA && okB && b < a)
            return ApiError{416, "PGRST103", "Requested range not satisfiable",
                            "The lower boundary must be lower than or equal to the upper boundary in the Range header.",
                            {}}.reply();
        if (okA) offset = a;
        if (okA && okB) limit = std::min(limit, b - a + 1);
    }
    // A request may ask for less than maxRows but not for more: with maxRows 1000, limit=5000
    // becomes 1000.
    if (settings_.maxRows > 0) limit = std::min<qint64>(limit, settings_.maxRows);
    QByteArray from = " from " + ident(rel.name) + where;
    // Limit and offset sit in the inner select so that they act on rows; beside the aggregates
    // they would act on the single result row. The count(*) is therefore the size of this page,
    // not the total. json_agg over no rows is null, which the coalesce turns into an empty array.
    QByteArray sql = "select coalesce(json_agg(_r), '[]'::json)::text, count(*) from (select " + cols + from + order +
                     " limit " + QByteArray::number(limit) + " offset " + QByteArray::number(offset) + ") _r";
    QByteArray json;
    qint64 n = 0, total = -1;
    try {
        runAs(db_, caller, [&] {
            PgResult r = db_.exec(sql, params.values());
            json = r.scalar().value_or("[]");
            n = r.rows[0][1]->toLongLong();
            // Reuses the same where text with the same params, so the placeholder numbers still
            // fit. The order, limit and offset are left out, which makes this the total of all
            // matching rows.
            if (prefer.count) total = db_.exec("select count(*)" + from, params.values()).scalar()->toLongLong();
        }, true);
    } catch (const PgError& e) {
        return fromPg(e, caller.signedIn()).reply();
    }
    // With a counted total: past the end is 416, a part of the rows 206.
    if (total >= 0 && offset > total)
        return ApiError{416, "PGRST103", "Requested range not satisfiable",
                        QString("An offset of %1 was requested, but there are only %2 rows.").arg(offset).arg(total),
                        {}}.reply();
    HttpReply reply = rows(total >= 0 && n < total ? 206 : 200, json, req, true);
    reply.headers.append(qMakePair(QByteArray("Content-Range"), contentRange(offset, n, total)));
    // The query runs as for GET, so a HEAD reply has the same status and headers and merely
    // withholds the body.
    if (req.method == "HEAD") reply.hasBody = false;
    return reply;
}

HttpReply RestApi::insert(const Relation& rel, const HttpRequest& req, const Caller& caller) {
    Prefer prefer = preferOf(req);
    QStringList columns;
    QJsonArray input = bodyRows(rel, req, columns);
    QByteArray cols = selectList(rel, req.query.queryItemValue("select", QUrl::FullyDecoded));
    // An empty list is answered without touching the database. It stands after bodyRows and
    // selectList so that a bad body or select is still refused.
    if (input.isEmpty()) return rows(201, "[]", req, prefer.representation);
    SqlParams params;
    // The whole body travels as one parameter however many rows it has. json_populate_recordset
    // converts it by the table's own row type, and a key missing from one row but named in another
    // is inserted as null, not as the column's default.
    QByteArray source = params.add(QJsonDocument(input).toJson(QJsonDocument::Compact));
    QByteArray sql = "with _w as (insert into " + ident(rel.name) + " (" + joined(columns) + ") select " +
                     joined(columns) + " from json_populate_recordset(null::" + ident(rel.name) + ", " + source +
                     "::json)";
    // Whatever value resolution has makes this an upsert. The conflict target is on_conflict or
    // else the primary key; a relation without a primary key needs on_conflict, or the request is
    // refused.
    if (!prefer.resolution.isEmpty()) {
        QStringList target;
        QString onConflict = req.query.queryItemValue("on_conflict", QUrl::FullyDecoded);
        if (onConflict.isEmpty()) target = rel.primaryKey;
        else for (const QString& c : onConflict.split(',')) target.append(c.trimmed());
        for (const QString& c : target) checkedColumn(rel, c);
        if (target.isEmpty())
            throw ApiError{400, "PGRST100", "An upsert needs on_conflict= naming a unique key of the table.", {}, {}};
        sql += " on conflict (" + joined(target) + ")";
        QStringList updated;
        // The key columns are left out of the update. {"id":1,"name":"x"} with the key id sets
        // name from excluded.name. With only key columns in the body there is nothing to set, so
        // it becomes "do nothing"; rows skipped that way are not returned and not counted.
        for (const QString& c : columns) if (!target.contains(c)) updated.append(c);
        if (prefer.resolution == "ignore-duplicates" || updated.isEmpty()) {
            sql += " do nothing";
        } else {
            QByteArrayList sets;
            for (const QString& c : updated) sets.append(ident(c) + " = excluded." + ident(c));
            sql += " do update set " + sets.join(", ");
        }
    }
    sql += " returning *) select coalesce(json_agg(_r), '[]'::json)::text, count(*) from (select " + cols + " from _w) _r";
    return change(201, sql, params, req, caller, prefer);
}

HttpReply RestApi::update(const Relation& rel, const HttpRequest& req, const Caller& caller) {
    Prefer prefer = preferOf(req);
    QStringList columns;
    QJsonArray input = bodyRows(rel, req, columns);
    // A list holding one object is accepted as well as a bare object.
    if (input.size() != 1)
        throw ApiError{400, "PGRST102", "An update takes one object of the columns to change.", {}, {}};
    QByteArray cols = selectList(rel, req.query.queryItemValue("select", QUrl::FullyDecoded));
    QList<QPair<QString, QString>> filters = filtersOf(req);
    if (filters.isEmpty()) throw unfiltered("UPDATE");
    // An empty object changes nothing and is answered at once, since an update needs at least one
    // column to set. The filter check stands before it, so {} without a filter is still refused.
    if (columns.isEmpty()) return rows(200, "[]", req, prefer.representation);
    SqlParams params;
    QByteArray source = params.add(QJsonDocument(input.first().toObject()).toJson(QJsonDocument::Compact));
    QByteArray t = ident(rel.name);
    // The record _p has the same column names as the table, so the filters are qualified with the
    // table's name; bare names would be ambiguous. "returning" names the table for the same
    // reason, or the columns of _p would come back too. Columns absent from the body are null in
    // _p but are not in the set list, so they keep their values.
    QByteArray where = whereClause(rel, filters, params, t + '.');
    QByteArrayList sets;
    for (const QString& c : columns) sets.append(ident(c) + " = _p." + ident(c));
    QByteArray sql = "with _w as (update " + t + " set " + sets.join(", ") + " from json_populate_record(null::" + t +
                     ", " + source + "::json) _p" + where + " returning " + t +
                     ".*) select coalesce(json_agg(_r), '[]'::json)::text, count(*) from (select " + cols + " from _w) _r";
    return change(200, sql, params, req, caller, prefer);
}

HttpReply RestApi::remove(const Relation& rel, const HttpRequest& req, const Caller& caller) {
    Prefer prefer = preferOf(req);
    QByteArray cols = selectList(rel, req.query.queryItemValue("select", QUrl::FullyDecoded));
    QList<QPair<QString, QString>> filters = filtersOf(req);
    if (filters.isEmpty()) throw unfiltered("DELETE");
    SqlParams params;
    // No qualifier is needed here, as the delete has one table in scope.
    QByteArray where = whereClause(rel, filters, params);
    QByteArray sql = "with _w as (delete from " + ident(rel.name) + where +
                     " returning *) select coalesce(json_agg(_r), '[]'::json)::text, count(*) from (select " + cols +
                     " from _w) _r";
    return change(200, sql, params, req, caller, prefer);
}

HttpReply RestApi::rpc(const QString& name, const HttpRequest& req, const Caller& caller) {
    const Procedure* proc = catalog_.procedure(name);
    QJsonObject args;
    if (req.method == "GET") {
        // Every query parameter is an argument here, so select or limit are not special. When a
        // key is repeated, the later value replaces the earlier one.
        for (const auto& [k, v] : req.query.queryItems(QUrl::FullyDecoded)) args.insert(k, v);
    } else if (!req.body.trimmed().isEmpty()) {
        QJsonParseError perr{};
        QJsonDocument doc = QJsonDocument::fromJson(req.body, &perr);
        if (perr.error != QJsonParseError::NoError || !doc.isObject())
            return ApiError{400, "PGRST102", "The parameters of a remote procedure are one JSON object.",
                            perr.errorString(), {}}.reply();
        args = doc.object();
    }
    auto notFound = [&] {
        QString keys = args.keys().join(", ");
        QString fn = "public." + name;
        QString sig = keys.isEmpty() ? fn + " without parameters" : fn + '(' + keys + ')';
        QString searched = keys.isEmpty() ? fn + " without parameters" : fn + " with parameters " + keys;
        return ApiError{404, "PGRST202", QString("Could not find the function %1 in the schema cache").arg(sig),
                        QString("Searched for the function %1 or with a single unnamed json/jsonb parameter, but no "
                                "matches were found in the schema cache.").arg(searched),
                        {}}.reply();
    };
    // A procedure, an argument or a required argument that does not match all answer the same 404,
    // as a call is looked up by its name together with its argument names.
    if (!proc) return notFound();
    for (const QString& key : args.keys())
        if (!proc->argNames.contains(key)) return notFound();
    // The first `required` names must be given. Later ones may be missing and are then left out of
    // the call, so that the database applies their defaults.
    for (int i = 0; i < proc->required; ++i)
        if (!args.contains(proc->argNames[i])) return notFound();

    SqlParams params;
    QByteArrayList callArgs;
    for (int i = 0; i < proc->argNames.size(); ++i) {
        const QString& arg = proc->argNames[i];
        if (!args.contains(arg)) continue;
        QJsonValue v = args.value(arg);
        // Stays unset for a JSON null, which matches none of the branches below.
        PgValue text;
        if (v.isString()) text = v.toString().toUtf8();
        else if (v.isBool()) text = QByteArray(v.toBool() ? "true" : "false");
        else if (v.isDouble()) text = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
        else if (v.isArray()) text = QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
        else if (v.isObject()) text = QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
        QByteArray type = proc->argTypes[i].toUtf8();
        QByteArray p = params.add(text);
        // A JSON array has no direct cast to a PostgreSQL array, so its elements are unpacked
        // first. A string given for an array type, as in a GET, is cast as it stands and has to be
        // an array literal such as {a,b}. The type name comes from the catalog, not from the
        // request.
        QByteArray expr = type.endsWith("[]") && v.isArray()
                              ? "array(select jsonb_array_elements_text(" + p + "::jsonb))::" + type
                              : p + "::" + type;
        callArgs.append(ident(arg) + " => " + expr);
    }
    QByteArray call = "public." + ident(name) + '(' + callArgs.join(", ") + ')';
    // A void result is compared with null just to have the function run and return something
    // selectable; its value is dropped and the answer is 204.
    QByteArray sql = proc->returnsSet ? "select coalesce(json_agg(_r), '[]'::json)::text from " + call + " _r"
                     : proc->returnsVoid ? "select " + call + " is null"
                                         : "select to_json(" + call + ")::text";
    PgValue json;
    try {
        runAs(db_, caller, [&] { json = db_.exec(sql, params.values()).scalar(); }, readsOnly(req));
    } catch (const PgError& e) {
        return fromPg(e, caller.signedIn()).reply();
    }
    if (proc->returnsVoid) return HttpReply::empty(204);
    // to_json of a null result is itself null, and is answered as the JSON word null.
    return HttpReply::json(200, json.value_or("null"));
}

}  // namespace qrd::devserver
