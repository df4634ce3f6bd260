#pragma once
// What refused captures would change, grouped for reading before anyone puts
// them back: the refused rows as the "refused_capture_preview" procedure
// answers them (RefusalItem), gathered under their logsheet line or diesel
// sheet (RefusalParent) into cells per truck and hour or per machine, with
// what the server holds now, what the refused rows add and what it would
// then hold, and the other rows (comments, stops, readings, rollovers,
// sheets) as notes in words. All pure; times in the process's local zone.
//
//   const QList<RefusalItem> items = refusalItems(rows);   // throws AuditRowError
//   for (const RefusalParent& p : refusalParents(items)) ...
#include <optional>

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include "app/core/instant.h"

namespace qrd {

// One refused row as the preview procedure answers it.
struct RefusalItem {
    QString table;  // the backend table, or "end_machine_hour" for that call
    bool isNew = true;  // a new row rather than an edit
    bool restored = false;
    std::optional<QString> parent;  // the label of its logsheet line or diesel sheet
    std::optional<QString> child;   // the label of the truck or machine
    std::optional<Instant> hour;    // the hour's start, local
    std::optional<QString> material;
    std::optional<double> now;   // the server's present figure for the row's cell
    std::optional<double> adds;  // what the refused row adds to it
    QJsonObject fields;          // the refused row's values by column
    QJsonObject diff;            // for an edit: column -> {"was", "now"}

    // A row of the wrong shape (no text "id" or "table", a key of the wrong
    // type) throws AuditRowError, and with it the whole preview read fails.
    static RefusalItem fromJson(const QJsonObject& row);

    bool operator==(const RefusalItem&) const = default;
};

// One truck and hour (loads) or one machine (litres) of a parent.
struct RefusalCell {
    std::optional<QString> child;
    std::optional<Instant> hour;
    std::optional<QString> material;
    QString unit;  // "loads" or "L"
    double now = 0;
    double adds = 0;
    bool truckAdded = false;
    bool allRestored = true;
    QList<QString> lines;

    bool operator==(const RefusalCell&) const = default;
};

// A refused row that is not counted in a cell, said in words.
struct RefusalNote {
    QString kind;  // "comment", "stop", "reading", "rollover", "sheet" or "other"
    QString text;
    bool restored = false;

    bool operator==(const RefusalNote&) const = default;
};

// A logsheet line or diesel sheet with its cells and notes in the order made.
struct RefusalParent {
    QString name;
    bool isDiesel = false;
    QList<RefusalCell> cells;
    QList<RefusalNote> notes;

    bool operator==(const RefusalParent&) const = default;
};

// Every row of a preview answer read as RefusalItem::fromJson reads one.
QList<RefusalItem> refusalItems(const QList<QJsonObject>& rows);

// The items grouped, parents in the order first met.
QList<RefusalParent> refusalParents(const QList<RefusalItem>& items);

// "AD01 · 07:00–08:00 · Seam 2 coal": the present parts of the cell.
QString refusalCellLabel(const RefusalCell& cell);

namespace refusal_preview::detail {

// One value of a refused row: "none" when missing, the stamp of an instant
// under a key ending in "_at" or "end_date", a number with one decimal, or
// the text with blanks for "_".
QString _value(const QString& key, const QJsonValue& v);
// An edit's changed columns: "loads 1.0 → 2.0; cause breakdown → weather".
QString _changes(const QJsonObject& diff);
// The word for a changed column: "cause" for "category", else the column
// with blanks for "_".
QString _columnLabel(const QString& column);

}  // namespace refusal_preview::detail
}  // namespace qrd
