/*
 * Turns the refused rows of one preview answer into parents with cells and notes, ready to be
 * shown. Each JSON row is first checked and read into a RefusalItem; a wrong type under a checked
 * key throws AuditRowError, so a caller gets all the rows or none. The grouping then walks the
 * items once, finds or makes each item's parent, and lets the item's table decide whether it goes
 * into a cell or is said as a note. Parents, cells and notes stand in the order their first rows
 * came in. No state is carried from one call to the next.
 */
#include "app/modules/audit/refusal_preview.h"

#include <QHash>
#include <QTime>

#include "app/core/fmt.h"
#include "app/modules/audit/audit_figures.h"
#include "app/modules/audit/audit_finding.h"

namespace qrd {

namespace {

const QString kEnDash = QString(QChar(0x2013));
const QString kArrow = QString(QChar(0x2192));
const QString kMidDot = QStringLiteral(" \u00B7 ");

// A missing key, which QJsonObject gives as undefined, and an explicit null count alike as
// nothing.
bool present(const QJsonValue& v) { return !v.isUndefined() && !v.isNull(); }

// Throws in every case, so the readers below may convert a value right after their check. A text
// under "now" gives "... answer has now that is not a number."
[[noreturn]] void wrongShape(const char* key, const char* wanted) {
    throw AuditRowError(QStringLiteral("A row of the server's refused_capture_preview answer has %1 that is not %2.")
                            .arg(QString::fromLatin1(key), QString::fromLatin1(wanted))
                            .toStdString());
}

// A text the row must hold under the key.
QString requiredText(const QJsonObject& row, const char* key) {
    // A missing key is no string either, so absent, null and wrongly typed values all throw here,
    // while an empty text passes.
    const QJsonValue v = row.value(QLatin1String(key));
    if (!v.isString()) wrongShape(key, "a text");
    return v.toString();
}

// A text the row may hold under the key; any other value than a text or
// nothing makes the row of the wrong shape.
std::optional<QString> optionalText(const QJsonObject& row, const char* key) {
    const QJsonValue v = row.value(QLatin1String(key));
    if (!present(v)) return std::nullopt;
    if (!v.isString()) wrongShape(key, "a text");
    return v.toString();
}

// A number sent as a text, such as "2", is not converted: it throws like any other wrong type.
std::optional<double> optionalNumber(const QJsonObject& row, const char* key) {
    const QJsonValue v = row.value(QLatin1String(key));
    if (!present(v)) return std::nullopt;
    if (!v.isDouble()) wrongShape(key, "a number");
    return v.toDouble();
}

// Nothing becomes an empty object, so callers can ask it for any column and simply get an
// undefined value.
QJsonObject optionalObject(const QJsonObject& row, const char* key) {
    const QJsonValue v = row.value(QLatin1String(key));
    if (!present(v)) return {};
    if (!v.isObject()) wrongShape(key, "an object");
    return v.toObject();
}

// A value of a refused row as text: a text as it is, a number or flag as Qt
// writes it; none for nothing, a list or a map.
std::optional<QString> textOf(const QJsonValue& v) {
    if (v.isString()) return v.toString();
    // A flag becomes "true" or "false", and the whole number 3 becomes "3", without decimals.
    if (v.isDouble() || v.isBool()) return v.toVariant().toString();
    return std::nullopt;
}

// The text is taken by value because replace works in place; the caller's own string stays as it
// was.
QString blanks(QString text) { return text.replace(QLatin1Char('_'), QLatin1Char(' ')); }

// Hours run from 00 to 23 in local time. The range built on this for the last hour of a day reads
// 23:00–00:00.
QString clock(const Instant& at) { return at.toLocal().time().toString(QStringLiteral("HH:mm")); }

// "07:00–08:00".
QString hourRange(const Instant& at) { return clock(at) + kEnDash + clock(at.addSecs(3600)); }

// A text that is no instant gives none instead of an error, and each caller has its own way on:
// _value shows the raw text, and a stop's time leaves that side blank.
std::optional<Instant> instantOf(const QJsonValue& v) {
    if (!v.isString()) return std::nullopt;
    const auto at = Instant::parseIso(v.toString());
    if (!at) return std::nullopt;
    return at->toLocal();
}

// ": " and the row's "end_reason" when it has one.
QString reasonTail(const QJsonObject& fields) {
    const auto reason = textOf(fields.value(QLatin1String("end_reason")));
    return reason ? QStringLiteral(": ") + *reason : QString();
}

// An edit that carries an end date is a removal; only its presence counts, not which date it is. A
// new row with an end date is still treated as new.
bool removedEdit(const RefusalItem& item) {
    return !item.isNew && present(item.fields.value(QLatin1String("end_date")));
}

// The kind is part of the key, so a diesel sheet and a logsheet line that share a label stay two
// parents.
struct ParentKey {
    bool diesel;
    QString name;
    bool operator==(const ParentKey&) const = default;
};
// Mixes the same two fields that operator== compares, so equal keys hash alike. QHash needs both
// functions and finds this one through the key's namespace.
size_t qHash(const ParentKey& k, size_t seed = 0) { return qHashMulti(seed, k.diesel, k.name); }

}  // namespace

namespace refusal_preview::detail {

// The tests run from the most special to the plainest. A time column whose text cannot be read as
// an instant falls through and is shown as text, and a list or map ends as an empty text.
QString _value(const QString& key, const QJsonValue& v) {
    if (!present(v)) return QStringLiteral("none");
    if (key.endsWith(QLatin1String("_at")) || key == QLatin1String("end_date")) {
        if (const auto at = instantOf(v)) return audit_figures::auditStamp(*at);
    }
    if (v.isDouble()) return Fmt::fixed(v.toDouble(), 1);
    return blanks(textOf(v).value_or(QString()));
}

QString _columnLabel(const QString& column) {
    // Made once, at the first call. Only entries whose word differs from the column matter to the
    // result, as a column not listed falls back to its own name: "shift_note" reads "shift note".
    static const QHash<QString, QString> labels{
        {QStringLiteral("loads"), QStringLiteral("loads")},
        {QStringLiteral("reading"), QStringLiteral("reading")},
        {QStringLiteral("litres"), QStringLiteral("litres")},
        {QStringLiteral("comment"), QStringLiteral("comment")},
        {QStringLiteral("category"), QStringLiteral("cause")},
        {QStringLiteral("description"), QStringLiteral("description")},
        {QStringLiteral("stopped_at"), QStringLiteral("stopped")},
        {QStringLiteral("resumed_at"), QStringLiteral("resumed")},
        {QStringLiteral("end_date"), QStringLiteral("removed")},
        {QStringLiteral("end_reason"), QStringLiteral("reason")},
        {QStringLiteral("material_id"), QStringLiteral("material")},
        {QStringLiteral("truck_id"), QStringLiteral("truck")},
        {QStringLiteral("excavator_id"), QStringLiteral("digger")},
        {QStringLiteral("machine_id"), QStringLiteral("machine")},
        {QStringLiteral("factor"), QStringLiteral("factor")},
        {QStringLiteral("opening_hours"), QStringLiteral("opening")},
        {QStringLiteral("closing_hours"), QStringLiteral("closing")},
        {QStringLiteral("hour_slot"), QStringLiteral("hour")},
    };
    const auto it = labels.constFind(column);
    return it != labels.cend() ? *it : blanks(column);
}

// The parts come in the sorted order of the column names, as QJsonObject keeps its keys, not in
// the order the server wrote them.
QString _changes(const QJsonObject& diff) {
    QList<QString> parts;
    for (auto it = diff.begin(); it != diff.end(); ++it) {
        // An entry that is not an object has no "was" and "now" to show and is passed over. An
        // object lacking one of them shows "none" there: {"litres": {"now": 40}} reads "litres
        // none → 40.0".
        if (!it.value().isObject()) continue;
        const QJsonObject change = it.value().toObject();
        parts.append(_columnLabel(it.key()) + QLatin1Char(' ') + _value(it.key(), change.value(QLatin1String("was"))) +
                     QLatin1Char(' ') + kArrow + QLatin1Char(' ') + _value(it.key(), change.value(QLatin1String("now"))));
    }
    return parts.join(QStringLiteral("; "));
}

}  // namespace refusal_preview::detail

using refusal_preview::detail::_changes;
using refusal_preview::detail::_value;

RefusalItem RefusalItem::fromJson(const QJsonObject& row) {
    // The id is checked for but not kept; a row without one is refused as a whole.
    requiredText(row, "id");
    RefusalItem item;
    item.table = requiredText(row, "table");
    // Anything but "edit" makes a new row, a missing "change" included.
    item.isNew = optionalText(row, "change") != QStringLiteral("edit");
    // Unlike the other keys this one is not checked for its type: whatever is not exactly true
    // reads as not restored.
    item.restored = row.value(QLatin1String("restored")) == QJsonValue(true);
    // Read only for the type check; the text itself is dropped.
    optionalText(row, "restore_error");
    item.parent = optionalText(row, "parent");
    item.child = optionalText(row, "child");
    if (const auto hour = optionalText(row, "hour")) {
        // A text that is no instant leaves the hour empty without an error, and the row then falls
        // into a cell that has no hour.
        if (const auto at = Instant::parseIso(*hour)) item.hour = at->toLocal();
    }
    item.material = optionalText(row, "material");
    item.now = optionalNumber(row, "now");
    item.adds = optionalNumber(row, "adds");
    item.fields = optionalObject(row, "fields");
    item.diff = optionalObject(row, "diff");
    return item;
}

QList<RefusalItem> refusalItems(const QList<QJsonObject>& rows) {
    QList<RefusalItem> out;
    out.reserve(rows.size());
    for (const QJsonObject& row : rows) out.append(RefusalItem::fromJson(row));
    return out;
}

// Both hashes hold positions and not pointers, because appending to the lists may move what they
// hold. A cell is found by two positions: its parent's in the result, then its own among that
// parent's cells.
QList<RefusalParent> refusalParents(const QList<RefusalItem>& items) {
    QList<RefusalParent> parents;
    QHash<ParentKey, qsizetype> parentAt;
    // A cell by its parent's name, truck or machine, hour, material and
    // unit: where it sits among its parent's cells.
    QHash<QString, std::pair<qsizetype, qsizetype>> cellAt;

    for (const RefusalItem& item : items) {
        // The table's prefix decides the kind, so "diesel_movements" and "diesel_sheets" both go
        // under a diesel parent.
        const bool diesel = item.table.startsWith(QLatin1String("diesel"));
        const QString name = item.parent.value_or(diesel ? QStringLiteral("Diesel") : QStringLiteral("Other"));
        auto pit = parentAt.constFind({diesel, name});
        if (pit == parentAt.cend()) {
            // The size before the append is the position the new parent will get: with two parents
            // already there, the third is stored as 2.
            pit = parentAt.insert({diesel, name}, parents.size());
            parents.append(RefusalParent{name, diesel, {}, {}});
        }
        const qsizetype parentIndex = *pit;

        // Finds or makes the item's cell for a unit. The reference holds only until another cell
        // or parent is appended, so each branch below asks for one cell and is done with it before
        // the next item.
        const auto cell = [&](const QString& unit) -> RefusalCell& {
            // The parent's kind is not in this key, but the unit keeps the kinds apart: "L" is
            // asked for by diesel movements alone. The control character between the parts keeps
            // "A" with "B1" from reading the same as "AB" with "1".
            const QString key = QStringList{name, item.child.value_or(QString()),
                                            item.hour ? item.hour->toLocal().toIso() : QString(),
                                            item.material.value_or(QString()), unit}
                                    .join(QChar(0x1F));
            auto it = cellAt.constFind(key);
            if (it == cellAt.cend()) {
                RefusalCell made;
                made.child = item.child;
                made.hour = item.hour;
                made.material = item.material;
                made.unit = unit;
                // The cell's position is read before the append below, so it is the place the new
                // cell takes.
                it = cellAt.insert(key, {parentIndex, parents[parentIndex].cells.size()});
                parents[parentIndex].cells.append(std::move(made));
            }
            return parents[it->first].cells[it->second];
        };
        const auto count = [&item](RefusalCell& c) {
            // Rows of one cell each repeat the server's figure, so the largest is kept, while what
            // they add is summed: two rows with now 5, adding 2 and 3, give now 5 and adds 5.
            if (item.now && *item.now > c.now) c.now = *item.now;
            // A restored row adds nothing more: of rows adding 2 and 3 where the first is
            // restored, the cell adds 3.
            if (!item.restored) c.adds += item.adds.value_or(0);
            // Starts true, and a single row not yet restored turns it false for good.
            c.allRestored = c.allRestored && item.restored;
        };
        const auto note = [&](const QString& kind, const QString& text) {
            parents[parentIndex].notes.append(RefusalNote{kind, text, item.restored});
        };
        const auto field = [&item](const char* key) { return item.fields.value(QLatin1String(key)); };
        const QString hours = item.hour ? hourRange(*item.hour) : QString();

        if (item.table == QLatin1String("production_transactions") || item.table == QLatin1String("diesel_movements")) {
            const bool litres = item.table == QLatin1String("diesel_movements");
            RefusalCell& c = cell(litres ? QStringLiteral("L") : QStringLiteral("loads"));
            count(c);
            // Only a removal needs words; other rows show through the cell's figures. One load
            // taken off with the reason "wrong truck" reads "1 load removed: wrong truck".
            if (removedEdit(item)) {
                const auto n = audit_figures::detail::_n(field(litres ? "litres" : "loads"));
                c.lines.append(Fmt::fixed(n.value_or(0), 0) + (litres ? QStringLiteral(" L") : QStringLiteral(" load")) +
                               QStringLiteral(" removed") + reasonTail(item.fields));
            }
        } else if (item.table == QLatin1String("end_machine_hour")) {
            RefusalCell& c = cell(QStringLiteral("loads"));
            count(c);
            c.lines.append(QStringLiteral("Taken off this hour") + reasonTail(item.fields));
        } else if (item.table == QLatin1String("logsheet_lines")) {
            // The row's own figures are not counted here, since it concerns the truck's place in
            // the hour and not its loads. That is why the restored state is joined by hand below
            // instead of through count.
            RefusalCell& c = cell(QStringLiteral("loads"));
            if (item.isNew) c.truckAdded = true;
            else if (removedEdit(item)) c.lines.append(QStringLiteral("Truck taken off this hour") + reasonTail(item.fields));
            c.allRestored = c.allRestored && item.restored;
        } else if (item.table == QLatin1String("hour_comments")) {
            if (item.isNew) {
                note(QStringLiteral("comment"), QStringLiteral("Comment, ") + hours + QStringLiteral(": \"") +
                                                    textOf(field("comment")).value_or(QString()) + QLatin1Char('"'));
            } else {
                note(QStringLiteral("comment"), QStringLiteral("Comment, ") + hours + QStringLiteral(", changed: ") +
                                                    _changes(item.diff));
            }
        } else if (item.table == QLatin1String("downtime")) {
            // Whichever of the two is present and not empty: category "tyre_change" with
            // description "left rear" gives "tyre change: left rear".
            QList<QString> causeParts;
            if (const auto category = textOf(field("category")); category && !category->isEmpty())
                causeParts.append(blanks(*category));
            if (const auto description = textOf(field("description")); description && !description->isEmpty())
                causeParts.append(*description);
            const QString cause = causeParts.join(QStringLiteral(": "));
            QString time;
            // Without a stop time the note carries no time at all. A missing "resumed_at" reads
            // "07:10–still down", while one that is there but cannot be read leaves the end blank.
            if (present(field("stopped_at"))) {
                const auto stopped = instantOf(field("stopped_at"));
                const auto resumed = instantOf(field("resumed_at"));
                time = QLatin1Char(' ') + (stopped ? clock(*stopped) : QString()) + kEnDash +
                       (present(field("resumed_at")) ? (resumed ? clock(*resumed) : QString()) : QStringLiteral("still down"));
            }
            // A new row is asked for first, then a removal, then any other edit, so a removal
            // reads "withdrawn" with its reason and does not list its end date as a change.
            if (item.isNew) note(QStringLiteral("stop"), QStringLiteral("Stop") + time + kMidDot + cause);
            else if (removedEdit(item))
                note(QStringLiteral("stop"), QStringLiteral("Stop") + time + QStringLiteral(" withdrawn") + reasonTail(item.fields));
            else note(QStringLiteral("stop"), QStringLiteral("Stop") + time + QStringLiteral(" changed: ") + _changes(item.diff));
        } else if (item.table == QLatin1String("machine_meter_readings")) {
            QString kind = textOf(field("kind")).value_or(QStringLiteral("meter"));
            // An empty kind has no first letter to raise, hence the check. The kind "opening" with
            // 1234.5 gives "Opening reading 1234.5 h".
            if (!kind.isEmpty()) kind[0] = kind[0].toUpper();
            const auto reading = audit_figures::detail::_n(field("reading"));
            QString text = kind + QStringLiteral(" reading ") +
                           (reading ? Fmt::fixed(*reading, 1) + QStringLiteral(" h") : QStringLiteral("not read"));
            if (item.now) text += QStringLiteral(" (the server has ") + Fmt::fixed(*item.now, 1) + QStringLiteral(" h)");
            note(QStringLiteral("reading"), text);
        } else if (item.table == QLatin1String("rollovers")) {
            // Going through _value gives the hours one decimal and a missing figure the word
            // "none".
            QString text = QStringLiteral("Rollover: opening ") + _value(QStringLiteral("opening_hours"), field("opening_hours")) +
                           QStringLiteral(" h, closing ") + _value(QStringLiteral("closing_hours"), field("closing_hours")) +
                           QStringLiteral(" h");
            if (const auto block = textOf(field("block"))) text += QStringLiteral(", block ") + *block;
            if (const auto notes = textOf(field("notes"))) text += kMidDot + *notes;
            note(QStringLiteral("rollover"), text);
        } else if (item.table == QLatin1String("diesel_sheets")) {
            note(QStringLiteral("sheet"), item.isNew ? QStringLiteral("The diesel sheet itself")
                                                     : QStringLiteral("Diesel sheet changed: ") + _changes(item.diff));
        } else {
            // A table not named above still gets a note under its own name: a new "shift_notes"
            // row reads "A new shift notes row".
            note(QStringLiteral("other"), item.isNew ? QStringLiteral("A new ") + blanks(item.table) + QStringLiteral(" row")
                                                     : blanks(item.table) + QStringLiteral(" changed: ") + _changes(item.diff));
        }
    }
    return parents;
}

// A part that is missing leaves no separator behind, and a cell with none of the three gives an
// empty text.
QString refusalCellLabel(const RefusalCell& cell) {
    QList<QString> parts;
    if (cell.child) parts.append(*cell.child);
    if (cell.hour) parts.append(hourRange(*cell.hour));
    if (cell.material) parts.append(*cell.material);
    return parts.join(kMidDot);
}

}  // namespace qrd
