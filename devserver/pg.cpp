/*
 * Runs SQL over one libpq connection and turns each outcome into a PgResult or a thrown PgError. A
 * connection must be opened first; running anything without one throws 08003. Results are copied
 * out and the libpq result freed before control returns, so callers hold no libpq memory.
 */
#include "devserver/pg.h"

#include <libpq-fe.h>

namespace qrd::devserver {

// The base is initialised first, so m is still whole when its text is copied for what(), and only
// then moved into message.
PgError::PgError(QByteArray c, QString m, QString d, QString h)
    : std::runtime_error(m.toStdString()), code(std::move(c)), message(std::move(m)),
      details(std::move(d)), hint(std::move(h)) {}

PgConn::~PgConn() { close(); }

void PgConn::open(const QByteArray& conninfo) {
    close();
    conn_ = PQconnectdb(conninfo.constData());
    if (PQstatus(conn_) != CONNECTION_OK) {
        // A failed PQconnectdb() still returns an object, which holds the error text: read it
        // before close() frees it.
        QString why = QString::fromUtf8(PQerrorMessage(conn_)).trimmed();
        close();
        throw PgError("08006", "Could not connect to the database: " + why);
    }
    // Drops server notices, which libpq would otherwise print to stderr.
    PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
}

void PgConn::close() {
    if (conn_) PQfinish(conn_);
    conn_ = nullptr;
}

// Takes ownership of res and clears it on success and on a reported error. A null res has no
// SQLSTATE, so 08006 stands in.
static PgResult take(PGresult* res, pg_conn* conn) {
    if (!res) throw PgError("08006", QString::fromUtf8(PQerrorMessage(conn)).trimmed());
    ExecStatusType st = PQresultStatus(res);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        auto field = [res](int f) { const char* v = PQresultErrorField(res, f); return v ? QString::fromUtf8(v) : QString(); };
        QByteArray code = field(PG_DIAG_SQLSTATE).toLatin1();
        QString msg = field(PG_DIAG_MESSAGE_PRIMARY);
        if (msg.isEmpty()) msg = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        PgError err(code.isEmpty() ? QByteArray("XX000") : code, msg, field(PG_DIAG_MESSAGE_DETAIL),
                    field(PG_DIAG_MESSAGE_HINT));
        PQclear(res);
        throw err;
    }
    PgResult out;
    int nf = PQnfields(res), nt = PQntuples(res);
    for (int f = 0; f < nf; ++f) out.columns.append(QByteArray(PQfname(res, f)));
    out.rows.reserve(nt);
    for (int t = 0; t < nt; ++t) {
        std::vector<PgValue> row;
        row.reserve(nf);
        for (int f = 0; f < nf; ++f) {
            // SQL NULL becomes an empty optional, distinct from an empty string, which is a value
            // of length 0.
            if (PQgetisnull(res, t, f)) row.emplace_back();
            else row.emplace_back(QByteArray(PQgetvalue(res, t, f), PQgetlength(res, t, f)));
        }
        out.rows.push_back(std::move(row));
    }
    const char* n = PQcmdTuples(res);
    // An UPDATE of three rows gives "3"; a command without a count, such as CREATE TABLE, gives ""
    // and so 0.
    out.affected = (n && *n) ? QByteArray(n).toLongLong() : 0;
    PQclear(res);
    return out;
}

PgResult PgConn::exec(const QByteArray& sql, const PgParams& params) {
    if (!conn_) throw PgError("08003", "The database connection is not open.");
    std::vector<const char*> values;
    values.reserve(params.size());
    // A null pointer is sent as SQL NULL. The pointers borrow from params, which outlives the
    // call.
    for (const auto& p : params) values.push_back(p ? p->constData() : nullptr);
    PGresult* res = PQexecParams(conn_, sql.constData(), int(params.size()), nullptr,
                                 values.data(), nullptr, nullptr, 0);
    return take(res, conn_);
}

void PgConn::script(const QByteArray& sql) {
    if (!conn_) throw PgError("08003", "The database connection is not open.");
    // PQexec() runs the statements as one transaction unless the script has its own BEGIN or
    // COMMIT, and stops at the first error.
    PGresult* res = PQexec(conn_, sql.constData());
    take(res, conn_);
    while ((res = PQgetResult(conn_)) != nullptr) PQclear(res);
}

}  // namespace qrd::devserver
