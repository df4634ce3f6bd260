/*
 * Works out from the request queue's rows what has not yet left the device, and compares a server
 * row with the mirror's copy column by column. Both queue readers prefer the target stored beside
 * a request and fall back to parsing its URL when that is absent. The comparison runs through
 * sameValue for both sameColumns and firstDiff, so the verdict and the logged reason agree. No
 * state is held here.
 */
#include "app/data/remote_authoritative.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace qrd {

QSet<QString> RemoteAuthoritative::queuedRowIdsIn(const QList<QVariantMap>& requests, const QString& table) {
    QSet<QString> ids;
    for (const auto& r : requests) {
        // Checked for every request, even one that carries its ids, and thrown because an empty
        // answer would read as "nothing is waiting".
        if (!r.contains(QStringLiteral("url")) || !r.contains(QStringLiteral("body"))) {
            QStringList columns = r.keys();
            throw StateError(QStringLiteral("The request queue's rows carry %1 but no \"url\" and \"body\". Until "
                                            "queuedRowIds is taught the new shape it cannot see what is unsent, and "
                                            "reconciliation would delete a row whose write has not left the device.")
                                 .arg(columns.join(QStringLiteral(", "))));
        }
        // The queue keeps each request's target and row ids beside it.
        const auto rowIds = r.constFind(QStringLiteral("row_ids"));
        const auto target = r.constFind(QStringLiteral("target"));
        // Both must be present for the shortcut; with only one of them the URL and body are parsed
        // instead.
        if (rowIds != r.constEnd() && target != r.constEnd()) {
            if (target->toString() != table) continue;
            for (const auto& id : rowIds->toStringList()) ids.insert(id);
            continue;
        }
        const QUrl url(r.value(QStringLiteral("url")).toString());
        if (request_urls::tableOfUrl(url) != table) continue;
        // The id may stand in the URL's filter or in the body, so both are gathered; the set
        // absorbs duplicates.
        if (auto f = request_urls::idOfFilter(url)) ids.insert(*f);
        const QVariant body = r.value(QStringLiteral("body"));
        if (body.typeId() == QMetaType::QString) {
            for (const auto& id : request_urls::idsOfBody(body.toString().toUtf8())) ids.insert(id);
        }
    }
    return ids;
}

QSet<QString> RemoteAuthoritative::queuedRpcsIn(const QList<QVariantMap>& requests) {
    QSet<QString> out;
    for (const auto& r : requests) {
        const auto target = r.constFind(QStringLiteral("target"));
        if (target != r.constEnd()) {
            const QString t = target->toString();
            // The prefix is four characters long: "rpc:end_machine_hour" gives "end_machine_hour".
            // Any other target is skipped without looking at the URL.
            if (t.startsWith(QLatin1String("rpc:"))) out.insert(t.mid(4));
            continue;
        }
        const QVariant url = r.value(QStringLiteral("url"));
        if (url.typeId() != QMetaType::QString) continue;
        if (auto p = request_urls::rpcOfUrl(QUrl(url.toString()))) out.insert(*p);
    }
    return out;
}

namespace {

// Bool is left out on purpose: sameValue has to treat it as 1 or 0 before comparing numbers.
bool isNumber(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
            return true;
        default:
            return false;
    }
}

bool sameValue(const QVariant& a, const QVariant& b) {
    // Nulls are settled first, because a null converted to a number would be 0 and so equal a real
    // 0.
    const bool aNull = !a.isValid() || a.isNull();
    const bool bNull = !b.isValid() || b.isNull();
    if (aNull || bNull) return aNull == bNull;
    // true matches 1 but not 2, as the flag is turned into a number and not the number into a
    // flag.
    if (a.typeId() == QMetaType::Bool && isNumber(b)) return (a.toBool() ? 1.0 : 0.0) == b.toDouble();
    if (b.typeId() == QMetaType::Bool && isNumber(a)) return (b.toBool() ? 1.0 : 0.0) == a.toDouble();
    if (isNumber(a) && isNumber(b)) {
        // Whole numbers are compared as 64-bit integers, since doubles cannot tell
        // 9007199254740993 from 9007199254740992.
        if (a.typeId() != QMetaType::Double && b.typeId() != QMetaType::Double && a.typeId() != QMetaType::Float &&
            b.typeId() != QMetaType::Float)
            return a.toLongLong() == b.toLongLong();
        return a.toDouble() == b.toDouble();
    }
    return a == b;
}

// The type name is shown so that a difference of type alone is visible in the log.
QString describe(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return QStringLiteral("null");
    return QString::fromLatin1(v.typeName()) + QLatin1Char(' ') + v.toString();
}

}  // namespace

bool RemoteAuthoritative::sameColumns(const QVariantMap& fresh, const QVariantMap& old) {
    for (auto it = fresh.constBegin(); it != fresh.constEnd(); ++it) {
        // A column the old row lacks reads as an invalid value, which counts as null: it matches a
        // fresh null and differs from anything else.
        if (!sameValue(it.value(), old.value(it.key()))) return false;
    }
    return true;
}

// The map is sorted by key, so "first" means first by column name. A result looks like "hours:
// double 7.5 vs null"; "none" comes back exactly when sameColumns is true.
QString RemoteAuthoritative::firstDiff(const QVariantMap& fresh, const QVariantMap& old) {
    for (auto it = fresh.constBegin(); it != fresh.constEnd(); ++it) {
        const QVariant o = old.value(it.key());
        if (!sameValue(it.value(), o)) return it.key() + QStringLiteral(": ") + describe(it.value()) +
                                              QStringLiteral(" vs ") + describe(o);
    }
    return QStringLiteral("none");
}

void RemoteAuthoritative::audit(const QString& text) { qDebug().noquote() << QStringLiteral("[sync] ") + text; }

}  // namespace qrd
