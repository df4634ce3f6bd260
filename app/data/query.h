#pragma once
// A selection of records by their fields (never by column names): conditions
// joined by "and", an order and a limit. The repository turns it into SQL
// for the mirror with every value bound; a remote source turns it into the
// backend's filters.
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <optional>

namespace qrd {

struct Condition {
    enum class Op { equals, notEquals, less, lessOrEqual, greater, greaterOrEqual, in, isNull, notNull };
    QString field;
    Op op = Op::equals;
    QVariant value;  // a QVariantList for `in`; unused for the null tests
};

struct OrderBy {
    QString field;
    bool ascending = true;
};

struct Query {
    QList<Condition> where;
    QList<OrderBy> orderBy;
    std::optional<int> limit;

    bool isEmpty() const { return where.isEmpty() && orderBy.isEmpty() && !limit; }

    Query& eq(const QString& field, const QVariant& value) {
        where.append({field, Condition::Op::equals, value});
        return *this;
    }
    Query& in(const QString& field, const QVariantList& values) {
        where.append({field, Condition::Op::in, values});
        return *this;
    }
    Query& where_(const QString& field, Condition::Op op, const QVariant& value = {}) {
        where.append({field, op, value});
        return *this;
    }
    Query& order(const QString& field, bool ascending = true) {
        orderBy.append({field, ascending});
        return *this;
    }
    Query& limitTo(int n) {
        limit = n;
        return *this;
    }
};

}  // namespace qrd
