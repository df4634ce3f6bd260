#pragma once
// The rows of a table that a page's span of time stands for: those placed
// inside the span by one instant (a stop's start, a shift's start), plus
// further selections of the same scope (the stops still open, the stops that
// ended inside the span, the shifts still open, rows named by id). A read of
// these selections never grows with the table's history, and a reconciliation
// against them touches only rows inside them.
#include <QList>
#include <QString>
#include <QVariantList>

#include "app/core/instant.h"
#include "app/data/query.h"

namespace qrd {

struct TimeWindow {
    Query scope;   // conditions every selection keeps (the site, a stop not taken back)
    QString field; // the instant that places a row in the span
    Instant from;  // the span, from inclusive
    Instant to;    // to exclusive
    QList<Query> also;  // further selections, each within the scope

    // Rows whose `field` lies inside the span, in the order of `field` (the
    // order the mirror's index on it gives).
    Query inside() const {
        Query q = scope;
        q.where_(field, Condition::Op::greaterOrEqual, from.toUtc().toIso())
            .where_(field, Condition::Op::less, to.toUtc().toIso())
            .order(field);
        return q;
    }
    // Adds the rows with `endField` empty (still running) and those whose
    // `endField` falls at or after the span's start while `field` falls
    // before its end: ended inside the span, or running right across it.
    TimeWindow& withRunning(const QString& endField) {
        Query open;
        open.where_(endField, Condition::Op::isNull);
        also.append(open);
        Query ended;
        ended.where_(endField, Condition::Op::greaterOrEqual, from.toUtc().toIso())
            .where_(field, Condition::Op::less, to.toUtc().toIso())
            .order(endField);
        also.append(ended);
        return *this;
    }
    // Adds the rows whose `key` is one of `values` (none: nothing added).
    TimeWindow& withKeys(const QString& key, const QVariantList& values) {
        if (values.isEmpty()) return *this;
        Query q;
        q.in(key, values);
        also.append(q);
        return *this;
    }
    // Adds the rows that one more selection within the scope picks.
    TimeWindow& with(const Query& selection) {
        also.append(selection);
        return *this;
    }
    // Every selection, the scope's conditions first in each.
    QList<Query> selections() const {
        QList<Query> out{inside()};
        for (const Query& a : also) {
            Query q = scope;
            q.where.append(a.where);
            q.orderBy = a.orderBy;
            out.append(q);
        }
        return out;
    }
};

}  // namespace qrd
