#pragma once
// One field of a record: its name, its backend column, its mirror column, its
// type, whether a row must hold it and whether it is sent to the backend,
// with the conversions of its value between the object, the backend row (a
// JSON object) and the mirror row (a map of SQLite values). A record's fields
// are declared once, as a list of these, and every conversion, the mirror
// table's columns and the round-trip tests are driven from that list.
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include "app/core/instant.h"
#include "app/records/enums.h"
#include "brick/db/sql_cell.h"

namespace qrd::brick {

// The declared kinds of a column. An enumeration is a Text column that holds
// the value's name; its FieldDef names the enumeration too.
enum class ColumnType { Text, Integer, Real, Boolean, DateTime };

// The SQL type that the mirror declares for a column of the kind.
QString sqlTypeName(ColumnType type);

// lowerCamelCase to lower_snake_case: each capital becomes an underscore and
// its small letter (dipL to dip_l, bucketSizeM3 to bucket_size_m3).
QString snakeCase(QStringView camel);

// A row that cannot be read as a record. Nothing of the row is kept. The
// message is a whole sentence naming the record, the column and the fault;
// reason() is the fault alone ("No enum value with that name" for an
// unknown enumeration name).
class ConversionError : public ArgumentError {
public:
    ConversionError(const QString& record, const QString& column, const QString& problem,
                    const QString& reason);
    const QString& record() const { return record_; }
    const QString& column() const { return column_; }
    const QString& reason() const { return reason_; }
    QString message() const { return QString::fromStdString(what()); }

private:
    QString record_, column_, reason_;
};

namespace detail {

// Thrown by a value codec; the field adds the record and the column.
struct BadValue {
    QString problem;  // completes "column "x" ...", e.g. "is missing"
    QString reason;   // the fault alone; empty: the problem is the reason
};

QString describeJson(const QJsonValue& v);
QString describeSql(const QVariant& v);
QString describeCell(const SqlCell& c);
[[noreturn]] void failMissing();
[[noreturn]] void failNull();
[[noreturn]] void failJsonType(const QJsonValue& v, const char* wanted);
[[noreturn]] void failSqlType(const SqlCell& c, const char* wanted);
[[noreturn]] void failInstant(const QString& text);
[[noreturn]] void failEnum(const QString& text);

bool sqlIsNull(const QVariant& v);
bool sqlIsInteger(const QVariant& v);

// The cell of a mirror value held in a QVariant, pointing into it: valid
// while the QVariant lives.
SqlCell cellOf(const QVariant& v);

// A present, non-null cell is required here. `v` is nullptr when the column
// is missing from the row.
inline const QJsonValue& needJson(const QJsonValue* v) {
    if (v == nullptr || v->isUndefined()) failMissing();
    if (v->isNull()) failNull();
    return *v;
}
inline const SqlCell& needSql(const SqlCell* c) {
    if (c == nullptr) failMissing();
    if (c->kind == SqlCell::Kind::Null) failNull();
    return *c;
}
inline bool isNull(const SqlCell* c) { return c == nullptr || c->kind == SqlCell::Kind::Null; }

// The instant a Text cell spells, read where the cell holds its text.
inline std::optional<Instant> instantOf(const SqlCell& c) {
    return c.utf16 ? Instant::parseIso(*c.utf16) : Instant::parseIsoUtf8(c.utf8, c.bytes);
}

// The enumeration value whose stored name a Text cell spells exactly.
template <class E>
std::optional<E> enumOf(const SqlCell& c) {
    const auto& names = enumNames<E>;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (c.isAsciiName(names[i])) return static_cast<E>(i);
    }
    return std::nullopt;
}

template <class T>
struct Codec;

template <>
struct Codec<QString> {
    static constexpr ColumnType type = ColumnType::Text;
    static QString fromJson(const QJsonValue* cell) {
        const QJsonValue& v = needJson(cell);
        if (!v.isString()) failJsonType(v, "text");
        return v.toString();
    }
    static QJsonValue toJson(const QString& s) { return s; }
    static QString fromSql(const SqlCell* cell) {
        const SqlCell& c = needSql(cell);
        if (c.kind != SqlCell::Kind::Text) failSqlType(c, "text");
        return c.text();
    }
    static QVariant toSql(const QString& s) { return s; }
};

template <>
struct Codec<qint64> {
    static constexpr ColumnType type = ColumnType::Integer;
    static qint64 fromJson(const QJsonValue* cell) {
        const QJsonValue& v = needJson(cell);
        if (!v.isDouble()) failJsonType(v, "an integer");
        // toInteger gives its default for a fraction or a value out of range.
        const qint64 i = v.toInteger(0);
        if (i == 0 && v.toInteger(1) != 0) failJsonType(v, "an integer");
        return i;
    }
    static QJsonValue toJson(qint64 i) { return i; }
    static qint64 fromSql(const SqlCell* cell) {
        const SqlCell& c = needSql(cell);
        if (c.kind != SqlCell::Kind::Integer) failSqlType(c, "an integer");
        return c.integer;
    }
    static QVariant toSql(qint64 i) { return i; }
};

template <>
struct Codec<double> {
    static constexpr ColumnType type = ColumnType::Real;
    // An integral JSON number is a real too.
    static double fromJson(const QJsonValue* cell) {
        const QJsonValue& v = needJson(cell);
        if (!v.isDouble()) failJsonType(v, "a number");
        return v.toDouble();
    }
    static QJsonValue toJson(double d) { return d; }
    static double fromSql(const SqlCell* cell) {
        const SqlCell& c = needSql(cell);
        if (c.kind == SqlCell::Kind::Real) return c.real;
        if (c.kind != SqlCell::Kind::Integer) failSqlType(c, "a number");
        return static_cast<double>(c.integer);
    }
    static QVariant toSql(double d) { return d; }
};

// Exactly the integer 1 is true in the mirror.
bool sqlIsOne(const QVariant& v);
inline bool sqlIsOne(const SqlCell& c) { return c.kind == SqlCell::Kind::Integer && c.integer == 1; }

template <>
struct Codec<bool> {
    static constexpr ColumnType type = ColumnType::Boolean;
    static bool fromJson(const QJsonValue* cell) {
        const QJsonValue& v = needJson(cell);
        if (!v.isBool()) failJsonType(v, "true or false");
        return v.toBool();
    }
    static QJsonValue toJson(bool b) { return b; }
    // A required boolean never fails in the mirror: anything but 1 is false.
    static bool fromSql(const SqlCell* cell) { return cell != nullptr && sqlIsOne(*cell); }
    static QVariant toSql(bool b) { return qint64(b ? 1 : 0); }
};

template <>
struct Codec<Instant> {
    static constexpr ColumnType type = ColumnType::DateTime;
    static Instant fromText(const QString& text) {
        if (auto i = Instant::parseIso(text)) return *i;
        failInstant(text);
    }
    static Instant fromJson(const QJsonValue* cell) {
        const QJsonValue& v = needJson(cell);
        if (!v.isString()) failJsonType(v, "an ISO-8601 date");
        return fromText(v.toString());
    }
    static QJsonValue toJson(const Instant& i) { return i.toIso(); }
    static Instant fromSql(const SqlCell* cell) {
        const SqlCell& c = needSql(cell);
        if (c.kind != SqlCell::Kind::Text) failSqlType(c, "an ISO-8601 date");
        if (auto i = instantOf(c)) return *i;
        failInstant(c.text());
    }
    static QVariant toSql(const Instant& i) { return i.toIso(); }
};

template <class E>
concept StoredEnum = std::is_enum_v<E> && requires { EnumTraits<E>::typeName; };

template <StoredEnum E>
struct Codec<E> {
    static constexpr ColumnType type = ColumnType::Text;
    static E fromText(const QString& text) {
        if (auto e = tryEnumByName<E>(text)) return *e;
        failEnum(text);
    }
    static E fromJson(const QJsonValue* cell) {
        const QJsonValue& v = needJson(cell);
        if (!v.isString()) failJsonType(v, "an enumeration name");
        return fromText(v.toString());
    }
    static QJsonValue toJson(E e) { return enumName(e); }
    static E fromSql(const SqlCell* cell) {
        const SqlCell& c = needSql(cell);
        if (c.kind != SqlCell::Kind::Text) failSqlType(c, "an enumeration name");
        if (auto e = enumOf<E>(c)) return *e;
        failEnum(c.text());
    }
    static QVariant toSql(E e) { return enumName(e); }
};

template <class T>
struct Codec<std::optional<T>> {
    static constexpr ColumnType type = Codec<T>::type;
    static std::optional<T> fromJson(const QJsonValue* cell) {
        if (cell == nullptr || cell->isUndefined() || cell->isNull()) return std::nullopt;
        if constexpr (std::is_same_v<T, Instant>) {
            // An optional instant that does not parse is read as absent.
            if (!cell->isString()) failJsonType(*cell, "an ISO-8601 date");
            return Instant::parseIso(cell->toString());
        } else {
            return Codec<T>::fromJson(cell);
        }
    }
    static QJsonValue toJson(const std::optional<T>& v) {
        return v ? Codec<T>::toJson(*v) : QJsonValue(QJsonValue::Null);
    }
    static std::optional<T> fromSql(const SqlCell* cell) {
        if (isNull(cell)) return std::nullopt;
        if constexpr (std::is_same_v<T, Instant>) {
            // An optional instant that does not parse is read as absent.
            if (cell->kind != SqlCell::Kind::Text) failSqlType(*cell, "an ISO-8601 date");
            return instantOf(*cell);
        } else {
            return Codec<T>::fromSql(cell);
        }
    }
    static QVariant toSql(const std::optional<T>& v) {
        return v ? Codec<T>::toSql(*v) : QVariant();
    }
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {
    using Inner = T;
};

template <class T>
QStringList enumValuesOf() {
    if constexpr (IsOptional<T>::value) {
        return enumValuesOf<typename IsOptional<T>::Inner>();
    } else if constexpr (StoredEnum<T>) {
        QStringList out;
        for (auto n : enumNames<T>) {
            out.append(QString::fromLatin1(n.data(), static_cast<qsizetype>(n.size())));
        }
        return out;
    } else {
        return {};
    }
}

template <class T>
QString enumTypeOf() {
    if constexpr (IsOptional<T>::value) {
        return enumTypeOf<typename IsOptional<T>::Inner>();
    } else if constexpr (StoredEnum<T>) {
        auto n = EnumTraits<T>::typeName;
        return QString::fromLatin1(n.data(), static_cast<qsizetype>(n.size()));
    } else {
        return QString();
    }
}

// Reads and writes one member of a record through the codec of its type.
template <class R>
struct Access {
    virtual ~Access() = default;
    virtual void fromJson(R& r, const QJsonValue* cell) const = 0;
    virtual QJsonValue toJson(const R& r) const = 0;
    virtual void fromSql(R& r, const SqlCell* cell) const = 0;
    virtual QVariant toSql(const R& r) const = 0;
    virtual void clear(R& r) const = 0;
    virtual bool isSet(const R& r) const = 0;
};

template <class R, class T>
struct MemberAccess final : Access<R> {
    explicit MemberAccess(T R::*m) : member(m) {}
    T R::*member;
    void fromJson(R& r, const QJsonValue* cell) const override {
        r.*member = Codec<T>::fromJson(cell);
    }
    QJsonValue toJson(const R& r) const override { return Codec<T>::toJson(r.*member); }
    void fromSql(R& r, const SqlCell* cell) const override { r.*member = Codec<T>::fromSql(cell); }
    QVariant toSql(const R& r) const override { return Codec<T>::toSql(r.*member); }
    void clear(R& r) const override {
        if constexpr (IsOptional<T>::value) r.*member = std::nullopt;
    }
    bool isSet(const R& r) const override {
        if constexpr (IsOptional<T>::value) return (r.*member).has_value();
        else return true;
    }
};

}  // namespace detail

// One field of record R. Built with field(&R::member, "member") and refined
// with the builder calls below; the columns default to the snake-case name.
template <class R>
class FieldDef {
public:
    QString name;           // the field, lowerCamelCase
    QString backendColumn;  // empty: the backend has no such column (mirror only)
    QString mirrorColumn;
    ColumnType type = ColumnType::Text;
    QString enumType;       // the enumeration's name for an enumeration field
    QStringList enumValues; // its stored names, in declaration order
    bool required = true;   // a row without it fails (booleans in the mirror excepted)
    bool sent = true;       // part of the rows sent to the backend

    // The backend names the column otherwise.
    FieldDef backend(const QString& column) const {
        FieldDef f = *this;
        f.backendColumn = column;
        return f;
    }
    // Read from the backend and kept in the mirror, never sent.
    FieldDef notSent() const {
        FieldDef f = *this;
        f.sent = false;
        return f;
    }
    // Kept in the mirror alone: neither read from nor sent to the backend.
    FieldDef mirrorOnly() const {
        FieldDef f = *this;
        f.backendColumn.clear();
        f.sent = false;
        return f;
    }

    bool onBackend() const { return !backendColumn.isEmpty(); }

    const detail::Access<R>& access() const { return *access_; }

    template <class T>
    static FieldDef make(T R::*member, const char* fieldName) {
        FieldDef f;
        f.name = QString::fromLatin1(fieldName);
        f.backendColumn = snakeCase(f.name);
        f.mirrorColumn = f.backendColumn;
        f.type = detail::Codec<T>::type;
        f.enumType = detail::enumTypeOf<T>();
        f.enumValues = detail::enumValuesOf<T>();
        f.required = !detail::IsOptional<T>::value;
        f.access_ = std::make_shared<detail::MemberAccess<R, T>>(member);
        return f;
    }

private:
    std::shared_ptr<const detail::Access<R>> access_;
};

template <class R, class T>
FieldDef<R> field(T R::*member, const char* name) {
    return FieldDef<R>::make(member, name);
}

}  // namespace qrd::brick

// Declares a field of `Record` (an alias in scope) under its member's own name.
#define QRD_FIELD(member) ::qrd::brick::field(&Record::member, #member)
