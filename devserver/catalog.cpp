/*
 * Reads PostgreSQL's system tables to learn which tables, views and functions schema public holds,
 * and keeps them in two hash maps for lookup by exact name. load() must run before the lookups
 * find anything, and again whenever the database is replaced, since nothing here follows later
 * changes. A name that is not in the maps yields a null pointer, which is how a caller learns that
 * it must not go into SQL.
 */
#include "devserver/catalog.h"

namespace qrd::devserver {

// Doubles each quote inside the name before wrapping it, so a"b becomes "a""b" and the name cannot
// end the quoting early.
QByteArray ident(const QString& name) {
    QString q = name;
    q.replace('"', "\"\"");
    return '"' + q.toUtf8() + '"';
}

// Starts from empty maps, so what has been dropped since the last load disappears. Pointers handed
// out by relation() and procedure() point into these maps and do not survive this call.
void Catalog::load(PgConn& db) {
    relations_.clear();
    procedures_.clear();
    PgResult cols = db.exec(R"(
        select c.relname, c.relkind::text, a.attname, format_type(a.atttypid, a.atttypmod)
          from pg_class c
          join pg_namespace n on n.oid = c.relnamespace
          join pg_attribute a on a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped
         where n.nspname = 'public' and c.relkind in ('r', 'v', 'p')
         order by c.relname, a.attnum)");
    // One row per column, in table order. operator[] creates the relation at its first column and
    // finds it again for the rest.
    for (const auto& row : cols.rows) {
        QString rel = QString::fromUtf8(*row[0]);
        Relation& r = relations_[rel];
        r.name = rel;
        r.isView = *row[1] == "v";
        QString col = QString::fromUtf8(*row[2]);
        r.columns.append(col);
        r.types.insert(col, QString::fromUtf8(*row[3]));
    }
    PgResult keys = db.exec(R"(
        select c.relname, a.attname
          from pg_index i
          join pg_class c on c.oid = i.indrelid
          join pg_namespace n on n.oid = c.relnamespace
          join lateral unnest(i.indkey) with ordinality k(attnum, ord) on true
          join pg_attribute a on a.attrelid = c.oid and a.attnum = k.attnum
         where n.nspname = 'public' and i.indisprimary
         order by c.relname, k.ord)");
    // A key over several columns comes as several rows in key order, so appending keeps that
    // order.
    for (const auto& row : keys.rows) {
        auto it = relations_.find(QString::fromUtf8(*row[0]));
        if (it != relations_.end()) it->primaryKey.append(QString::fromUtf8(*row[1]));
    }
    PgResult procs = db.exec(R"(
        select p.proname, p.proretset, p.prorettype = 'void'::regtype, p.pronargs, p.pronargdefaults,
               coalesce((select string_agg(a.name, ',' order by a.ord)
                           from unnest(p.proargnames, coalesce(p.proargmodes::text[],
                                  array_fill('i'::text, array[coalesce(cardinality(p.proargnames), 0)])))
                                with ordinality a(name, mode, ord)
                          where a.mode in ('i', 'b', 'v')), ''),
               coalesce((select string_agg(format_type(t.oid, null), ',' order by t.ord)
                           from unnest(p.proargtypes) with ordinality t(oid, ord)), '')
          from pg_proc p join pg_namespace n on n.oid = p.pronamespace
         where n.nspname = 'public' and p.prokind = 'f')");
    for (const auto& row : procs.rows) {
        Procedure p;
        p.name = QString::fromUtf8(*row[0]);
        p.returnsSet = *row[1] == "t";
        p.returnsVoid = *row[2] == "t";
        int nargs = row[3]->toInt();
        // PostgreSQL lets only trailing arguments have defaults, so 3 arguments with 1 default
        // mean that the first 2 are required.
        p.required = nargs - row[4]->toInt();
        QString names = QString::fromUtf8(*row[5]);
        QString types = QString::fromUtf8(*row[6]);
        p.argNames = names.isEmpty() ? QStringList() : names.split(',');
        // The types were formatted without their modifiers, so a numeric argument arrives as
        // numeric and brings no comma of its own into this split.
        p.argTypes = types.isEmpty() ? QStringList() : types.split(',');
        if (p.argNames.size() != p.argTypes.size()) continue;  // unnamed arguments: not callable by name
        procedures_.insert(p.name, p);
    }
}

const Relation* Catalog::relation(const QString& name) const {
    auto it = relations_.constFind(name);
    return it == relations_.cend() ? nullptr : &*it;
}

const Procedure* Catalog::procedure(const QString& name) const {
    auto it = procedures_.constFind(name);
    return it == procedures_.cend() ? nullptr : &*it;
}

}  // namespace qrd::devserver
