/*
 * Names the SQL type and the snake-case column of a record field, sorts mirror values by kind, and
 * words the errors for values that cannot be read. The codecs in the header take a QJsonValue or
 * an SqlCell, and cellOf makes such a cell from a QVariant. When a value does not fit, a codec
 * calls one of the fail functions, which throws BadValue with the problem but no record or column.
 * ConversionError adds those two and builds the whole sentence.
 */
#include "brick/field.h"

namespace qrd::brick {

QString sqlTypeName(ColumnType type) {
    switch (type) {
    case ColumnType::Text: return QStringLiteral("VARCHAR");
    case ColumnType::Integer: return QStringLiteral("INTEGER");
    case ColumnType::Real: return QStringLiteral("DOUBLE");
    case ColumnType::Boolean: return QStringLiteral("BOOLEAN");
    case ColumnType::DateTime: return QStringLiteral("DATETIME");
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new kind is left out.
    return QStringLiteral("VARCHAR");
}

// Works one character at a time, so a run of capitals is split (someID gives some_i_d) and a
// leading capital yields a leading underscore. Digits pass through unchanged.
QString snakeCase(QStringView camel) {
    QString out;
    out.reserve(camel.size() + 4);
    for (QChar c : camel) {
        if (c.isUpper()) {
            out += QLatin1Char('_');
            out += c.toLower();
        } else {
            out += c;
        }
    }
    return out;
}

namespace {
QString sentence(const QString& record, const QString& column, const QString& problem,
                 const QString& reason) {
    // The three texts go in through one arg call, which substitutes in a single pass. Chained
    // calls would treat a "%1" inside a quoted row value as a placeholder.
    QString s = QStringLiteral("A %1 row cannot be read: column \"%2\" %3")
                    .arg(record, column, problem);
    if (!reason.isEmpty()) s += QStringLiteral(". ") + reason;
    return s + QLatin1Char('.');
}
}  // namespace

// An empty reason leaves the second sentence out of the message, and the problem then serves as
// reason(). A missing column "size" gives: column "size" is missing. An unknown enumeration name
// adds the reason as a sentence of its own.
ConversionError::ConversionError(const QString& record, const QString& column,
                                 const QString& problem, const QString& reason)
    : ArgumentError(sentence(record, column, problem, reason).toStdString()),
      record_(record), column_(column), reason_(reason.isEmpty() ? problem : reason) {}

namespace detail {

QString describeJson(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("a boolean");
    case QJsonValue::Double: return QStringLiteral("the number %1").arg(v.toDouble());
    case QJsonValue::String: return QStringLiteral("text");
    case QJsonValue::Array: return QStringLiteral("a list");
    case QJsonValue::Object: return QStringLiteral("an object");
    case QJsonValue::Undefined: return QStringLiteral("nothing");
    }
    return QStringLiteral("an unknown value");
}

QString describeSql(const QVariant& v) {
    // Null comes first because an invalid QVariant has no type name for the default branch to
    // print.
    if (sqlIsNull(v)) return QStringLiteral("null");
    if (sqlIsInteger(v)) return QStringLiteral("an integer");
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: return QStringLiteral("a real");
    case QMetaType::QString: return QStringLiteral("text");
    case QMetaType::QByteArray: return QStringLiteral("a blob");
    case QMetaType::Bool: return QStringLiteral("a boolean");
    default: return QStringLiteral("a value of type %1").arg(QString::fromLatin1(v.typeName()));
    }
}

void failMissing() { throw BadValue{QStringLiteral("is missing"), {}}; }
void failNull() { throw BadValue{QStringLiteral("is null"), {}}; }
void failJsonType(const QJsonValue& v, const char* wanted) {
    throw BadValue{QStringLiteral("holds %1 where %2 is expected")
                       .arg(describeJson(v), QString::fromLatin1(wanted)),
                   {}};
}
QString describeCell(const SqlCell& c) {
    switch (c.kind) {
    case SqlCell::Kind::Null: return QStringLiteral("null");
    case SqlCell::Kind::Integer: return QStringLiteral("an integer");
    case SqlCell::Kind::Real: return QStringLiteral("a real");
    case SqlCell::Kind::Text: return QStringLiteral("text");
    case SqlCell::Kind::Blob: return QStringLiteral("a blob");
    case SqlCell::Kind::Other: break;
    }
    // Only the Other kind gets here. cellOf sets the variant pointer for that kind, so the message
    // can still name the Qt type.
    return c.variant ? describeSql(*c.variant) : QStringLiteral("an unknown value");
}

void failSqlType(const SqlCell& c, const char* wanted) {
    throw BadValue{QStringLiteral("holds %1 where %2 is expected")
                       .arg(describeCell(c), QString::fromLatin1(wanted)),
                   {}};
}
void failInstant(const QString& text) {
    // Only the first 64 characters are quoted, which keeps a long cell from flooding the message.
    throw BadValue{QStringLiteral("holds \"%1\", which is no ISO-8601 date").arg(text.left(64)), {}};
}
void failEnum(const QString& text) {
    throw BadValue{QStringLiteral("holds \"%1\"").arg(text.left(64)),
                   QStringLiteral("No enum value with that name")};
}

bool sqlIsNull(const QVariant& v) { return !v.isValid() || v.isNull(); }

bool sqlIsInteger(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
        return true;
    default:
        return false;
    }
}

// Null and integer are settled before the switch, which then handles the remaining types. Integer
// widths all end up as one qint64, and float widens to double.
SqlCell cellOf(const QVariant& v) {
    SqlCell c;
    if (sqlIsNull(v)) return c;
    if (sqlIsInteger(v)) {
        c.kind = SqlCell::Kind::Integer;
        c.integer = v.toLongLong();
        return c;
    }
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        c.kind = SqlCell::Kind::Real;
        c.real = v.toDouble();
        break;
    case QMetaType::QString:
        c.kind = SqlCell::Kind::Text;
        // Points at the string inside the QVariant without copying it, so changing or destroying v
        // leaves the cell dangling.
        c.utf16 = static_cast<const QString*>(v.constData());
        break;
    case QMetaType::QByteArray: {
        const auto* bytes = static_cast<const QByteArray*>(v.constData());
        c.kind = SqlCell::Kind::Blob;
        c.utf8 = bytes->constData();
        // The length travels with the pointer because a blob may contain zero bytes.
        c.bytes = bytes->size();
        break;
    }
    default:
        c.kind = SqlCell::Kind::Other;
        c.variant = &v;
        break;
    }
    return c;
}

// A QVariant holding a bool does not count, even when true, since sqlIsInteger rejects that type.
// Codec<bool>::toSql writes a qint64 1 or 0 to match.
bool sqlIsOne(const QVariant& v) { return sqlIsInteger(v) && v.toLongLong() == 1; }

}  // namespace detail
}  // namespace qrd::brick
