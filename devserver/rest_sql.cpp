/*
 * Translates the query string's language of filters, logic trees, select and order into SQL text,
 * and database errors into HTTP statuses. Column names pass through checkedColumn before they
 * enter the text, while compared values go into SqlParams, which hands back a placeholder.
 * whereClause gives each filter to oneFilter or to logicTree, which recurses through treeCondition
 * and ends in oneFilter again. Placeholders are numbered in the order of the add calls, so a piece
 * of SQL is valid only with the SqlParams it was built with. Malformed input is thrown as an
 * ApiError with status 400.
 */
#include "devserver/rest_sql.h"

namespace qrd::devserver {

static ApiError parseError(const QString& message, const QString& details = {}) {
    return ApiError{400, "PGRST100", message, details, {}};
}

QByteArray SqlParams::add(PgValue v) {
    // Checked before the value is stored, so a refused add leaves the list as it was. Numbering
    // starts at 1: the first value added is $1.
    if (qsizetype(values_.size()) >= kMaxParams)
        throw ApiError{400, "PGRST100",
                       QString("The request holds more filter values than the database can take at once (%1); "
                               "split it into smaller requests.").arg(kMaxParams), {}, {}};
    values_.push_back(std::move(v));
    return "$" + QByteArray::number(qsizetype(values_.size()));
}

// One text as a quoted element of a PostgreSQL array literal.
static QString arrayElement(const QString& item) {
    QString e = item;
    // Backslashes are doubled before quotes are escaped; the other way round would double the
    // backslashes just added. Being always quoted, an item such as NULL, an empty text or one with
    // commas and braces stays plain text.
    e.replace('\\', "\\\\");
    e.replace('"', "\\\"");
    return '"' + e + '"';
}

// A double-quoted value of a logic tree without its quotes and escapes.
static QString unquoted(const QString& value) {
    if (value.size() < 2 || !value.startsWith('"') || !value.endsWith('"')) return value;
    QString out;
    for (int i = 1; i + 1 < value.size(); ++i) {
        // An escape must have a character before the closing quote. "a\"b" gives a"b, while in
        // "a\" the backslash is the last inner character and is kept as it is.
        if (value[i] == '\\' && i + 2 < value.size()) ++i;
        out += value[i];
    }
    return out;
}

// Column names cannot be bound as parameters, so this lookup in the relation and the quoting by
// ident stand between a request's text and the SQL. The code 42703 is PostgreSQL's own for an
// undefined column.
QByteArray checkedColumn(const Relation& rel, const QString& column) {
    if (!rel.has(column))
        throw ApiError{400, "42703", QString("column %1.%2 does not exist").arg(rel.name, column), {}, {}};
    return ident(column);
}

// Splits "(a,b,\"c,d\")" into its items; quotes keep commas.
static QStringList listItems(const QString& value) {
    QString v = value.trimmed();
    if (!v.startsWith('(') || !v.endsWith(')'))
        throw parseError("A list filter takes its values in parentheses, such as in.(a,b).", value);
    v = v.mid(1, v.size() - 2);
    QStringList out;
    // "()" is a list of no items, whereas ("") is a list of one empty text.
    if (v.isEmpty()) return out;
    QString cur;
    // wasQuoted remembers that the item had quotes, so its blanks are kept; unquoted items are
    // trimmed. ( a ,"b, c ") gives "a" and "b, c ".
    bool quoted = false, wasQuoted = false;
    for (int i = 0; i < v.size(); ++i) {
        QChar c = v[i];
        if (quoted) {
            if (c == '\\' && i + 1 < v.size()) cur += v[++i];
            else if (c == '"') quoted = false;
            else cur += c;
        } else if (c == '"') {
            quoted = wasQuoted = true;
        } else if (c == ',') {
            out.append(wasQuoted ? cur : cur.trimmed());
            cur.clear();
            wasQuoted = false;
        } else {
            cur += c;
        }
    }
    out.append(wasQuoted ? cur : cur.trimmed());
    return out;
}

// Builds one condition from [not.]op.value. The caller adds the outer parentheses.
static QByteArray oneFilter(const Relation& rel, const QString& column, const QString& expr, SqlParams& params,
                            const QByteArray& qualifier, bool inTree = false) {
    QByteArray col = qualifier + checkedColumn(rel, column);
    QString rest = expr;
    bool negate = false;
    if (rest.startsWith("not.")) {
        negate = true;
        rest = rest.mid(4);
    }
    // Splits at the first dot only, so the value may contain dots: eq.1.5 is the operator eq with
    // the value 1.5.
    int dot = rest.indexOf('.');
    if (dot < 0) throw parseError(QString("The filter on %1 needs an operator, such as eq.value.").arg(column), expr);
    QString op = rest.left(dot);
    QString value = rest.mid(dot + 1);
    // Inside a tree, quotes shield commas and parentheses and are removed here; "in" is left out
    // because listItems reads the quotes itself. Outside a tree they are part of the value.
    if (inTree && op != "in") value = unquoted(value);
    QByteArray sql;
    static const QHash<QString, QByteArray> compare{{"eq", "="}, {"neq", "<>"}, {"gt", ">"},
                                                    {"gte", ">="}, {"lt", "<"}, {"lte", "<="}};
    if (compare.contains(op)) {
        sql = col + ' ' + compare.value(op) + ' ' + params.add(value.toUtf8());
    } else if (op == "like" || op == "ilike") {
        QString pattern = value;
        // The star is accepted as a wildcard beside SQL's own, so % and _ in the value keep their
        // pattern meaning. The cast to text lets the match work on columns of other types.
        pattern.replace('*', '%');
        sql = col + "::text " + op.toLatin1() + ' ' + params.add(pattern.toUtf8());
    } else if (op == "in") {
        // One array parameter however long the list: its element type is the column's.
        QStringList items = listItems(value);
        // An empty list matches no row, and not.in.() therefore becomes "not (false)", which
        // matches all.
        if (items.isEmpty()) {
            sql = "false";
        } else {
            QStringList elements;
            elements.reserve(items.size());
            for (const QString& item : items) elements.append(arrayElement(item));
            sql = col + " = any(" + params.add(('{' + elements.join(',') + '}').toUtf8()) + ')';
        }
    } else if (op == "is") {
        static const QHash<QString, QByteArray> states{{"null", "null"}, {"not_null", "not null"},
                                                       {"true", "true"}, {"false", "false"},
                                                       {"unknown", "unknown"}};
        QString v = value.toLower();
        if (!states.contains(v))
            throw parseError(QString("The filter is.%1 is not one of is.null, is.true, is.false, is.unknown.").arg(value));
        // The state is a keyword that cannot be a parameter, so the text comes from the fixed
        // table above and not from the request.
        sql = col + " is " + states.value(v);
    } else {
        throw parseError(QString("The filter operator %1 is not supported.").arg(op), expr);
    }
    // Negation follows SQL's three-valued logic: where the column is null, both eq.5 and not.eq.5
    // yield null, and the row is left out either way.
    return negate ? "not (" + sql + ')' : sql;
}

// Splits the inside of a logic tree at its top-level commas: parentheses
// nest, double quotes keep commas and parentheses.
static QStringList treeItems(const QString& inside, const QString& whole) {
    QStringList out;
    QString cur;
    int depth = 0;
    bool quoted = false;
    for (int i = 0; i < inside.size(); ++i) {
        QChar c = inside[i];
        if (quoted) {
            // Quotes and backslashes are copied along, since unquoted or listItems interprets them
            // later. The character after a backslash is taken unseen, so an escaped quote does not
            // end the quoted part.
            cur += c;
            if (c == '\\' && i + 1 < inside.size()) cur += inside[++i];
            else if (c == '"') quoted = false;
            continue;
        }
        if (c == '"') quoted = true;
        else if (c == '(') ++depth;
        else if (c == ')' && --depth < 0) break;
        if (c == ',' && depth == 0) {
            out.append(cur.trimmed());
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (depth != 0 || quoted)
        throw parseError("A logic filter has unbalanced parentheses or quotes.", whole);
    out.append(cur.trimmed());
    for (const QString& item : out)
        if (item.isEmpty()) throw parseError("A logic filter holds an empty condition.", whole);
    return out;
}

// Declared ahead because logicTree and treeCondition call each other.
static QByteArray logicTree(const Relation& rel, const QString& op, const QString& list, SqlParams& params,
                            const QByteArray& qualifier, int depth);

// One condition of a logic tree: a nested and(...)/or(...), optionally
// negated with "not.", or "column.op.value".
static QByteArray treeCondition(const Relation& rel, const QString& item, SqlParams& params,
                                const QByteArray& qualifier, int depth) {
    QString s = item;
    bool negate = false;
    // Handles a negated group only; a negated single condition such as a.not.eq.1 is passed on,
    // and oneFilter reads its "not.".
    if (s.startsWith("not.and(") || s.startsWith("not.or(")) {
        negate = true;
        s = s.mid(4);
    }
    if (s.startsWith("and(") || s.startsWith("or(")) {
        int paren = s.indexOf('(');
        // The text from the parenthesis onward is passed with its parentheses, which logicTree
        // requires. The depth grows here, once for each nested group.
        QByteArray sql = logicTree(rel, s.left(paren), s.mid(paren), params, qualifier, depth + 1);
        return negate ? "not (" + sql + ')' : '(' + sql + ')';
    }
    int dot = s.indexOf('.');
    if (dot <= 0)
        throw parseError("A condition of a logic filter has the form column.op.value.", item);
    return '(' + oneFilter(rel, s.left(dot), s.mid(dot + 1), params, qualifier, true) + ')';
}

static QByteArray logicTree(const Relation& rel, const QString& op, const QString& list, SqlParams& params,
                            const QByteArray& qualifier, int depth) {
    // Bounds the recursion, as the nesting is chosen by the request. The outermost group has depth
    // 0.
    if (depth > 32) throw parseError("A logic filter nests deeper than 32 levels.", list);
    QString v = list.trimmed();
    if (!v.startsWith('(') || !v.endsWith(')'))
        throw parseError(QString("The %1 filter takes its conditions in parentheses, such as %1=(a.eq.1,b.eq.2).").arg(op),
                         list);
    QByteArrayList parts;
    for (const QString& item : treeItems(v.mid(1, v.size() - 2), list))
        parts.append(treeCondition(rel, item, params, qualifier, depth));
    // Returned without outer parentheses, which each caller must add because "or" binds more
    // loosely than "and". or=(a.eq.1,b.gt.2) gives (a = $1) or (b > $2).
    return parts.join(op == "or" ? " or " : " and ");
}

// Separate filters are joined with "and". The result starts with a blank, or is empty when there
// are no filters, so callers can append it directly to the table name. The qualifier goes before
// each column and is needed when a second relation in the statement shares the names.
QByteArray whereClause(const Relation& rel, const QList<QPair<QString, QString>>& filters, SqlParams& params,
                       const QByteArray& qualifier) {
    QByteArrayList parts;
    for (const auto& [key, expr] : filters) {
        if (key == "or" || key == "and")
            parts.append('(' + logicTree(rel, key, expr, params, qualifier, 0) + ')');
        else if (key == "not.or" || key == "not.and")
            parts.append("not (" + logicTree(rel, key.mid(4), expr, params, qualifier, 0) + ')');
        else
            parts.append('(' + oneFilter(rel, key, expr, params, qualifier) + ')');
    }
    return parts.isEmpty() ? QByteArray() : " where " + parts.join(" and ");
}

QPair<QString, QString> splitFeedFilter(const QString& filter) {
    // Splits at the first equals sign, so the value may hold others. id=eq.5 gives the pair id and
    // eq.5, the shape that whereClause takes as a filter.
    int eq = filter.indexOf('=');
    if (eq <= 0) throw parseError("A change filter has the form column=op.value.", filter);
    return {filter.left(eq).trimmed(), filter.mid(eq + 1).trimmed()};
}

QByteArray selectList(const Relation& rel, const QString& select) {
    QString s = select.trimmed();
    if (s.isEmpty() || s == "*") return "*";
    QByteArrayList items;
    for (QString item : s.split(',')) {
        item = item.trimmed();
        // Empty items are skipped, so "a,,b" reads two columns and a list of nothing but commas
        // falls back to "*".
        if (item.isEmpty()) continue;
        if (item.contains('(') || item.contains(')'))
            throw parseError("This server does not embed related tables in a read; select the table's own columns.", item);
        if (item == "*") {
            items.append("*");
            continue;
        }
        QString alias, column = item;
        int colon = item.indexOf(':');
        // A single colon separates alias from column: label:name becomes name as label. A double
        // colon is a cast, so name::text is not split here and is refused below. The alias is the
        // request's own word and is not looked up, only quoted.
        if (colon > 0 && item.mid(colon, 2) != "::") {
            alias = item.left(colon).trimmed();
            column = item.mid(colon + 1).trimmed();
        }
        if (column.contains("::")) throw parseError("Casts in a select list are not supported.", item);
        QByteArray col = checkedColumn(rel, column);
        items.append(alias.isEmpty() ? col : col + " as " + ident(alias));
    }
    return items.isEmpty() ? QByteArray("*") : items.join(", ");
}

QByteArray orderClause(const Relation& rel, const QString& order) {
    if (order.trimmed().isEmpty()) return {};
    QByteArrayList terms;
    for (const QString& term : order.split(',')) {
        // The first part is the column and the rest are modifiers, each mapped to fixed SQL words:
        // name.desc.nullslast becomes name desc nulls last.
        QStringList bits = term.trimmed().split('.');
        QByteArray sql = checkedColumn(rel, bits.value(0));
        for (int i = 1; i < bits.size(); ++i) {
            const QString& b = bits[i];
            if (b == "asc") sql += " asc";
            else if (b == "desc") sql += " desc";
            else if (b == "nullsfirst") sql += " nulls first";
            else if (b == "nullslast") sql += " nulls last";
            else throw parseError(QString("The order %1 is not asc, desc, nullsfirst or nullslast.").arg(b), order);
        }
        terms.append(sql);
    }
    return " order by " + terms.join(", ");
}

ApiError fromPg(const PgError& e, bool signedIn) {
    const QByteArray& c = e.code;
    auto within = [&c](std::initializer_list<const char*> classes) {
        for (const char* k : classes)
            if (c.startsWith(k)) return true;
        return false;
    };
    // PostgREST's table of statuses: a raised P0001 is the caller's fault,
    // any other PL/pgSQL failure the server's.
    int status = 400;
    // Whole codes are tested before their classes, and that order matters: 25006 answers 405
    // though class 25 gives 500, 53400 answers 500 though class 53 gives 503, and P0001 answers
    // 400 though class P0 gives 500. A code that matches nothing, such as 22P02 for malformed
    // input, keeps 400.
    if (c == "23505" || c == "23503") status = 409;
    else if (c == "42501") status = signedIn ? 403 : 401;
    else if (c == "42P01" || c == "42883") status = 404;
    else if (c == "25006") status = 405;
    else if (c == "P0001") status = 400;
    else if (c == "53400" || c == "42P17") status = 500;
    else if (within({"08", "53"})) status = 503;
    else if (within({"0L", "0P", "28"})) status = 403;
    else if (within({"09", "25", "2D", "38", "39", "3B", "40", "54", "55", "57", "58", "F0", "HV", "P0", "XX"}))
        status = 500;
    return ApiError{status, c, e.message, e.details, e.hint};
}

}  // namespace qrd::devserver
