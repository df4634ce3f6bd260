#pragma once
// The adapter of one record type: its backend table, its mirror table, its
// unique field and its fields, with the conversions between a record, a
// backend row and a mirror row. Adapters are stateless; the conversions are
// driven by the record's one list of FieldDefs.
//
// Conversions from a row throw ConversionError (field.h) and build no partial
// record; tryFromSupabase/tryFromSqlite give the failure as a value instead.
// Converting one of the never-sent records for the backend throws StateError.
#include <optional>
#include <typeindex>

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "app/core/state_error.h"
#include "brick/db/sqlite.h"
#include "brick/field.h"

namespace qrd::brick {

// A column of the backend or the mirror as the adapter declares it.
struct ColumnDef {
    QString field;       // the record's field ("primaryKey" for the mirror key)
    QString column;      // the column's name
    ColumnType type = ColumnType::Text;
    QString enumType;    // the enumeration's name, for an enumeration field
    QStringList enumValues;  // its stored names
    bool sent = true;    // backend columns: part of the rows sent
    bool unique = false; // the record's unique column

    // The type as the mirror's column map names it: text, integer, real,
    // boolean, date-time, or the enumeration's name.
    QString typeLabel() const;
};

// What every adapter shares, whatever its record type.
class AdapterBase {
public:
    virtual ~AdapterBase() = default;

    const QString& recordType() const { return recordType_; }
    const QString& backendTable() const { return backendTable_; }
    const QString& mirrorTable() const { return mirrorTable_; }
    const QString& uniqueField() const { return uniqueField_; }
    const QString& uniqueColumn() const { return uniqueColumn_; }
    // False for the record types that only the backend changes.
    bool sendsToBackend() const { return sends_; }

    // One entry per field that the backend has, in declaration order.
    const QList<ColumnDef>& backendColumns() const { return backendColumns_; }
    // The backend columns that a sent row carries, in declaration order.
    QStringList sentColumns() const;
    // `_local_id` first, then one entry per field, in declaration order.
    const QList<ColumnDef>& mirrorColumns() const { return mirrorColumns_; }

    // The statement that finds a stored row by the unique column.
    QString lookupSql() const;
    // The mirror columns in the order of mirrorColumns(), quoted and joined
    // for a SELECT: what RecordAdapter::fromSqliteValues reads.
    QString mirrorSelectList() const;
    // The `_local_id` of the mirror row whose unique column holds `value`,
    // or nullopt. Errors of the query are thrown as SqliteError.
    std::optional<qint64> primaryKeyByUniqueValue(SqliteDb& db, const QVariant& value) const;

    // Validates a backend row through the record and gives its mirror row:
    // what a pull from the backend stores. Throws ConversionError.
    virtual QVariantMap mirrorRowFromBackendRow(const QJsonObject& row) const = 0;
    virtual std::type_index recordTypeIndex() const = 0;

protected:
    AdapterBase(QString recordType, QString backendTable, QString uniqueField, bool sends)
        : recordType_(std::move(recordType)), backendTable_(std::move(backendTable)),
          mirrorTable_(recordType_), uniqueField_(std::move(uniqueField)), sends_(sends) {}

    QString recordType_, backendTable_, mirrorTable_, uniqueField_, uniqueColumn_;
    bool sends_;
    QList<ColumnDef> backendColumns_, mirrorColumns_;
};

// Whether toSupabase exists for the record type.
enum class BackendWrites { Sent, NeverSent };

template <class R>
class RecordAdapter : public AdapterBase {
public:
    using Record = R;

    RecordAdapter(QString recordType, QString backendTable, QString uniqueField,
                  BackendWrites writes, QList<FieldDef<R>> fields)
        : AdapterBase(std::move(recordType), std::move(backendTable), std::move(uniqueField),
                      writes == BackendWrites::Sent),
          fields_(std::move(fields)) {
        mirrorColumns_.append({QStringLiteral("primaryKey"), QStringLiteral("_local_id"),
                               ColumnType::Integer, {}, {}, false, false});
        for (qsizetype i = 0; i < fields_.size(); ++i) {
            const auto& f = fields_[i];
            const bool unique = f.name == uniqueField_;
            if (unique) {
                uniqueColumn_ = f.mirrorColumn;
                unique_ = i;
            }
            mirrorColumns_.append(
                {f.name, f.mirrorColumn, f.type, f.enumType, f.enumValues, f.sent, unique});
            if (f.onBackend()) {
                backendColumns_.append(
                    {f.name, f.backendColumn, f.type, f.enumType, f.enumValues, f.sent, unique});
            }
        }
        if (unique_ < 0) {
            throw StateError(QStringLiteral("The %1 adapter has no field named %2 for its key.")
                                 .arg(recordType_, uniqueField_));
        }
    }

    const QList<FieldDef<R>>& fields() const { return fields_; }

    // A record from a backend row; it carries no mirror key.
    R fromSupabase(const QJsonObject& row) const {
        R r{};
        for (const auto& f : fields_) {
            if (!f.onBackend()) continue;  // mirror-only fields stay absent
            const auto it = row.constFind(f.backendColumn);
            const QJsonValue cell = it == row.constEnd() ? QJsonValue(QJsonValue::Undefined) : *it;
            try {
                f.access().fromJson(r, it == row.constEnd() ? nullptr : &cell);
            } catch (const detail::BadValue& bad) {
                throw ConversionError(recordType_, f.backendColumn, bad.problem, bad.reason);
            }
        }
        r.primaryKey = std::nullopt;
        return r;
    }

    // The backend row of a record: every sent column, absent values as null.
    QJsonObject toSupabase(const R& r) const {
        if (!sends_) {
            throw StateError(QStringLiteral("%1 records are never sent to the backend.")
                                 .arg(recordType_));
        }
        QJsonObject row;
        for (const auto& f : fields_) {
            if (f.onBackend() && f.sent) row.insert(f.backendColumn, f.access().toJson(r));
        }
        return row;
    }

    // A record from a mirror row, its mirror key taken from `_local_id`.
    R fromSqlite(const QVariantMap& row) const {
        R r{};
        for (const auto& f : fields_) {
            const auto it = row.constFind(f.mirrorColumn);
            if (it == row.constEnd()) {
                fromSqlCell(r, f, nullptr);
            } else {
                const SqlCell cell = detail::cellOf(*it);
                fromSqlCell(r, f, &cell);
            }
        }
        const auto key = row.constFind(QStringLiteral("_local_id"));
        setKey(r, key == row.constEnd() ? SqlCell{} : detail::cellOf(*key));
        return r;
    }

    // A record from the values of one mirror row in the order of
    // mirrorColumns(): `_local_id` first, then one per field, as a select of
    // mirrorSelectList() gives them. What fromSqlite does, without a map
    // per row and a lookup by name per field.
    R fromSqliteValues(const QList<QVariant>& values) const {
        checkWidth(values.size());
        R r{};
        for (qsizetype i = 0; i < fields_.size(); ++i) {
            const SqlCell cell = detail::cellOf(values[i + 1]);
            fromSqlCell(r, fields_[i], &cell);
        }
        setKey(r, detail::cellOf(values[0]));
        return r;
    }

    // A record from the current row of a statement that selected
    // mirrorSelectList(), each value read where the statement holds it:
    // what fromSqliteValues does without a QVariant per value or a string
    // for a value that is not kept as text.
    R fromSqliteRow(const SqliteStatement& st) const {
        checkWidth(st.columnCount());
        R r{};
        for (qsizetype i = 0; i < fields_.size(); ++i) {
            const SqlCell cell = st.cell(int(i + 1));
            fromSqlCell(r, fields_[i], &cell);
        }
        setKey(r, st.cell(0));
        return r;
    }

    // The mirror row of a record: every column but `_local_id`.
    QVariantMap toSqlite(const R& r) const {
        QVariantMap row;
        for (const auto& f : fields_) row.insert(f.mirrorColumn, f.access().toSql(r));
        return row;
    }

    // The mirror values in the order of mirrorColumns() without `_local_id`.
    QList<QVariant> mirrorValues(const R& r) const {
        QList<QVariant> out;
        out.reserve(fields_.size());
        for (const auto& f : fields_) out.append(f.access().toSql(r));
        return out;
    }

    // The row number of the stored row that holds the record's unique value.
    std::optional<qint64> primaryKeyByUniqueColumns(const R& r, SqliteDb& db) const {
        return primaryKeyByUniqueValue(db, fields_[unique_].access().toSql(r));
    }

    std::optional<R> tryFromSupabase(const QJsonObject& row, QString* error = nullptr) const {
        try {
            return fromSupabase(row);
        } catch (const ConversionError& e) {
            if (error) *error = e.message();
            return std::nullopt;
        }
    }
    std::optional<R> tryFromSqlite(const QVariantMap& row, QString* error = nullptr) const {
        try {
            return fromSqlite(row);
        } catch (const ConversionError& e) {
            if (error) *error = e.message();
            return std::nullopt;
        }
    }

    QVariantMap mirrorRowFromBackendRow(const QJsonObject& row) const override {
        return toSqlite(fromSupabase(row));
    }
    std::type_index recordTypeIndex() const override { return typeid(R); }

private:
    void checkWidth(qsizetype values) const {
        if (values != fields_.size() + 1) {
            throw StateError(QStringLiteral("A %1 mirror row came with %2 values where %3 columns were asked for.")
                                 .arg(recordType_)
                                 .arg(values)
                                 .arg(fields_.size() + 1));
        }
    }
    void fromSqlCell(R& r, const FieldDef<R>& f, const SqlCell* cell) const {
        try {
            f.access().fromSql(r, cell);
        } catch (const detail::BadValue& bad) {
            throw ConversionError(recordType_, f.mirrorColumn, bad.problem, bad.reason);
        }
    }
    static void setKey(R& r, const SqlCell& key) {
        if (key.kind == SqlCell::Kind::Integer) {
            r.primaryKey = key.integer;
        } else {
            r.primaryKey = std::nullopt;
        }
    }

    QList<FieldDef<R>> fields_;
    qsizetype unique_ = -1;
};

}  // namespace qrd::brick
