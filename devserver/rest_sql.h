#pragma once
// Turns the REST interface's query language (filters, select lists, order)
// into parameterised SQL. Column names are checked against the catalogue and
// quoted; values only ever travel as parameters.
#include <QJsonObject>
#include <QList>
#include <QPair>
#include "devserver/catalog.h"
#include "devserver/http_types.h"
#include "devserver/pg.h"

namespace qrd::devserver {

// Who is asking: the database role and the token's claims.
struct Caller {
    QByteArray role = "anon";
    QJsonObject claims;
    bool signedIn() const { return role == "authenticated"; }
};

// The values of one statement, bound as parameters. PostgreSQL binds at most
// kMaxParams; one more is refused with 400 before the statement is sent.
class SqlParams {
public:
    static constexpr qsizetype kMaxParams = 65535;
    QByteArray add(PgValue v);
    const PgParams& values() const { return values_; }
private:
    PgParams values_;
};

// A column of `rel` or the 42703 refusal that names it.
QByteArray checkedColumn(const Relation& rel, const QString& column);

// "where ..." (or empty) from filters given as column and "op.value" pairs,
// and logic trees given as "or", "and", "not.or" or "not.and" and a
// parenthesised list of conditions ("(a.eq.1,and(b.gt.2,c.is.null))").
// `qualifier` (such as the quoted table name and a dot) goes before each column.
QByteArray whereClause(const Relation& rel, const QList<QPair<QString, QString>>& filters, SqlParams& params,
                       const QByteArray& qualifier = {});

// One filter in the change feed's form "column=op.value".
QPair<QString, QString> splitFeedFilter(const QString& filter);

QByteArray selectList(const Relation& rel, const QString& select);
QByteArray orderClause(const Relation& rel, const QString& order);

// The interface's status for a database error (signed-out callers get 401
// where a signed-in one would get 403).
ApiError fromPg(const PgError& e, bool signedIn);

}  // namespace qrd::devserver
