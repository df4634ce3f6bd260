/*
 * Turns the server's JSON into findings and restore answers, and stops with an AuditRowError where
 * a value cannot be used. A row goes through AuditFindingReader::read, which hands each column to
 * a small helper; the helpers that insist on a form end in refuse(), which words the sentence and
 * throws. Severity, tab and the restore counts are lenient instead and fall back to a default. The
 * reader keeps the days it has already worked out, so one reader should serve all the rows of an
 * answer.
 */
#include "app/modules/audit/audit_finding.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>
#include <limits>

namespace qrd {

// There is no default case, so a compiler can warn when a tab is added without a label; the empty
// text is reached only by a value outside the enum. The shown word may differ from the server's:
// "process" is shown as "Procedure".
QString label(AuditTab tab) {
    switch (tab) {
        case AuditTab::overview: return QStringLiteral("Overview");
        case AuditTab::figures: return QStringLiteral("Figures");
        case AuditTab::process: return QStringLiteral("Procedure");
        case AuditTab::books: return QStringLiteral("Books");
    }
    return {};
}

QString label(AuditShow show) {
    switch (show) {
        case AuditShow::open: return QStringLiteral("Open");
        case AuditShow::explained: return QStringLiteral("Explained");
        case AuditShow::all: return QStringLiteral("All");
    }
    return {};
}

namespace {

// How a value is named in a sentence: a text in quotes (its first 40
// characters), anything else by its kind or as JSON writes it.
QString quoted(const QJsonValue& value) {
    if (value.isString()) {
        const QString text = value.toString();
        // A text of 40 characters stays whole; one of 41 is cut to 40 and gets an ellipsis.
        return QLatin1Char('"') + (text.size() > 40 ? text.left(40) + QChar(0x2026) : text) + QLatin1Char('"');
    }
    if (value.isNull()) return QStringLiteral("null");
    if (value.isObject()) return QStringLiteral("an object");
    if (value.isArray()) return QStringLiteral("a list");
    // Numbers and booleans end up here. An undefined value would give an empty text, which is why
    // refuse() words a missing column separately.
    return value.toVariant().toString();
}

// Never returns, and the callers rely on it: instantOf() dereferences its value right after the
// check, and dayOf() ends without a return.
[[noreturn]] void refuse(QLatin1String column, const QJsonValue& value, QLatin1String form) {
    // All the parts go into one arg() call, which fills the places in a single pass, so a "%3"
    // inside the server's own value is not taken for a placeholder.
    const QString said = value.isUndefined()
                             ? QStringLiteral("The finding has no \"%1\"; it needs %2.").arg(column, form)
                             : QStringLiteral("The finding's \"%1\" reads %2, which is not %3.")
                                   .arg(column, quoted(value), form);
    throw AuditRowError(said.toStdString());
}

QString requiredText(const QJsonValue& v, QLatin1String column) {
    if (!v.isString()) refuse(column, v, QLatin1String("a text"));
    return v.toString();
}

// An optional text column: absent or null is none; another type fails.
std::optional<QString> optionalText(const QJsonValue& v, QLatin1String column) {
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isString()) refuse(column, v, QLatin1String("a text"));
    return v.toString();
}

// A value that is not a text and a text that does not parse meet in the same refusal. The result
// is moved to local time: 14:05Z is held as 16:05 where the clock is two hours ahead.
Instant instantOf(const QJsonValue& v, QLatin1String column) {
    const auto at = v.isString() ? Instant::parseIso(v.toString()) : std::nullopt;
    if (!at) refuse(column, v, QLatin1String("an ISO-8601 instant, such as 2026-03-09T14:05:00Z"));
    return at->toLocal();
}

// An unknown name is filed under overview instead of throwing, so one new tab name from the server
// does not fail the whole read.
AuditTab tabOf(const QString& text) {
    if (text == QLatin1String("figures")) return AuditTab::figures;
    if (text == QLatin1String("process")) return AuditTab::process;
    if (text == QLatin1String("books")) return AuditTab::books;
    return AuditTab::overview;
}

// A whole number of a reply: a number cut towards zero and held within an
// int; anything else 0.
int cutToInt(const QJsonValue& v) {
    if (!v.isDouble()) return 0;
    // Cut first, clamp second, convert last: converting a double outside the range of int is
    // undefined. So 2.9 gives 2, -2.7 gives -2 and 3000000000 gives 2147483647.
    const double d = std::trunc(v.toDouble());
    if (!std::isfinite(d)) return 0;
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    return int(std::clamp(d, lo, hi));
}

// Objects and lists are written as compact JSON, so an entry of "errors" is kept whole whatever
// its shape.
QString textOfEntry(const QJsonValue& v) {
    if (v.isString()) return v.toString();
    if (v.isObject()) return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    if (v.isArray()) return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    if (v.isNull() || v.isUndefined()) return QStringLiteral("null");
    return v.toVariant().toString();
}

}  // namespace

// The reader lives for this one row, so no day is shared between calls; for many rows keep one
// reader.
AuditFinding AuditFinding::fromJson(const QJsonObject& row) { return AuditFindingReader().read(row); }

AuditFinding AuditFindingReader::read(const QJsonObject& row) {
    // A missing column comes back as undefined, not null, and refuse() tells the two apart in its
    // sentence.
    const auto column = [&row](const char* name) { return row.value(QLatin1String(name)); };
    const QJsonValue key = column("key"), tab = column("tab"), code = column("code"), severity = column("severity"),
                     siteId = column("site_id"), shiftId = column("shift_id"), day = column("day"),
                     shiftType = column("shift_type"), at = column("at"), data = column("data"), note = column("note"),
                     notedBy = column("noted_by"), notedAt = column("noted_at");

    AuditFinding f;
    // The columns are checked in this order and the first bad one throws, so the sentence names
    // one column even when several are wrong.
    f.key = requiredText(key, QLatin1String("key"));
    f.tab = tabOf(requiredText(tab, QLatin1String("tab")));
    f.code = requiredText(code, QLatin1String("code"));
    // Only the exact text "serious" counts; a missing, misspelt or non-text severity is minor and
    // does not throw.
    f.severity = severity.isString() && severity.toString() == QLatin1String("serious") ? AuditSeverity::serious
                                                                                          : AuditSeverity::minor;
    f.siteId = requiredText(siteId, QLatin1String("site_id"));
    f.shiftId = optionalText(shiftId, QLatin1String("shift_id"));
    f.day = dayOf(day);
    f.shiftType = optionalText(shiftType, QLatin1String("shift_type"));
    f.at = instantOf(at, QLatin1String("at"));

    // Absent or null leaves the empty object the finding starts with; a list, text or number is
    // refused.
    if (data.isObject()) f.data = data.toObject();
    else if (!data.isUndefined() && !data.isNull()) refuse(QLatin1String("data"), data, QLatin1String("an object"));

    f.note = optionalText(note, QLatin1String("note"));
    f.notedBy = optionalText(notedBy, QLatin1String("noted_by"));
    if (!notedAt.isUndefined() && !notedAt.isNull()) f.notedAt = instantOf(notedAt, QLatin1String("noted_at"));
    return f;
}

Instant AuditFindingReader::dayOf(const QJsonValue& day) {
    if (day.isString()) {
        const QString text = day.toString();
        // Only valid dates are stored, so a hit needs no further check. The first row of
        // "2026-03-09" is parsed and stored; the later ones find it here.
        if (const auto known = days_.constFind(text); known != days_.cend()) return *known;
        const QDate date = QDate::fromString(text, Qt::ISODate);
        if (date.isValid()) return *days_.insert(text, Instant::localMidnight(date));
    }
    refuse(QLatin1String("day"), day, QLatin1String("a date written as yyyy-mm-dd, such as 2026-03-09"));
}

AuditFinding AuditFinding::explain(const std::optional<QString>& newNote, const std::optional<Instant>& newNotedAt,
                                   const std::optional<QString>& newNotedBy) const {
    // All three fields are replaced even when none is given, so passing no note makes the copy
    // open again.
    AuditFinding copy = *this;
    copy.note = newNote;
    copy.notedAt = newNotedAt;
    copy.notedBy = newNotedBy;
    return copy;
}

AuditRestore AuditRestore::fromJson(const QJsonValue& reply) {
    if (!reply.isObject()) {
        throw AuditRowError(QStringLiteral("The restore answered %1 where it should answer an object.")
                                .arg(quoted(reply))
                                .toStdString());
    }
    const QJsonObject o = reply.toObject();
    AuditRestore r;
    r.restored = cutToInt(o.value(QLatin1String("restored")));
    r.failed = cutToInt(o.value(QLatin1String("failed")));
    const QJsonValue errors = o.value(QLatin1String("errors"));
    // Anything but a list leaves the errors empty without refusing the answer, as a missing count
    // leaves 0.
    if (errors.isArray()) {
        for (const QJsonValue& e : errors.toArray()) r.errors.append(textOfEntry(e));
    }
    return r;
}

}  // namespace qrd
