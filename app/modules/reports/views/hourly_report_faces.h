#pragma once
// The texts of the hourly report's two faces, free of widgets: the notes
// above the message, and the rows of the figures face's header, digger,
// totals and delay entries, each as its label and value as shown. A value
// left empty is drawn as a dash.
//
//   for (const auto& row : hourly_report_faces::totalsRows(report, markers))
//       card->addRow(row.label, row.value);
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "app/modules/reports/hourly_report_figures.h"

namespace qrd::hourly_report_faces {

// A note above the message: its element key and its text.
struct Note {
    QString key;
    QString text;
    bool operator==(const Note&) const = default;
};
// The notes that apply, in order: nothing captured, a running hour, dropped
// diggers (`dropped` of them, when the report is filtered).
QList<Note> notes(const HourlyReport& report, int dropped);

// One row of a figures card: its element key (empty when it has none), its
// label as given (the row draws it in capitals), its value (empty: a dash)
// and whether it takes the tabular figures.
struct FigureRow {
    QString key;
    QString label;
    QString value;
    bool tabular = false;
    bool operator==(const FigureRow&) const = default;
};

// The plan glyph after the text ("🟢" from the plan on, "🟡" from 90 % of
// it, "🔴" below); the text alone when it is empty, the markers are off, a
// figure is missing or the plan is not above zero.
QString withBand(const QString& text, bool markers, std::optional<double> actual, std::optional<double> plan);

// "14:05", or "14:00 (hour only)" for a load known only by its hour; empty
// without a load.
QString loadTimeText(const std::optional<LoadTime>& load);
// True for a load known only by its hour: its row carries a help mark.
bool hourOnly(const std::optional<LoadTime>& load);
inline const QString kHourOnlyHelp =
    QStringLiteral("Nobody was capturing while that hour happened, so the app knows the hour but not the minute.");

// The header card's rows: Date, Shift, Controller, Hour.
QList<FigureRow> headerRows(const HourlyReport& report);

// A digger card's tag: "STOOD", "NO RECORD", or none for one that loaded.
std::optional<QString> diggerTag(const HourlyDigger& digger);
// A digger card's rows above its trucks (loads, material, block, why it
// stood or that nobody captured it) ...
QList<FigureRow> diggerRowsAbove(const HourlyDigger& digger);
// ... its trucks: each truck with its loads ...
QList<FigureRow> truckRows(const HourlyDigger& digger);
// ... with the lines of trucks that also hauled for another digger ...
QStringList alsoHauled(const HourlyDigger& digger);
// ... and the rows under them: total loads, the kinds, and the actual
// against the plan (or the part hour's actual while the hour runs).
QList<FigureRow> diggerRowsBelow(const HourlyReport& report, const HourlyDigger& digger, bool markers);

// The totals card's subtitle, when the report leaves diggers out.
std::optional<QString> totalsSubtitle(const HourlyReport& report);
// Its rows: Total BCM, the kinds, the progressive lines and kinds, the
// rollovers and their total.
QList<FigureRow> totalsRows(const HourlyReport& report, bool markers);

// One delay as listed: the machine column ("The pit" for a stop of the whole
// pit; empty without the column), the cause glyph (empty with the markers
// off), the description, and the stop's span.
struct DelayEntry {
    QString machine;
    QString glyph;
    QString description;
    QString span;
    bool operator==(const DelayEntry&) const = default;
};
DelayEntry delayEntry(const HourlyDelay& delay, const HourlyReport& report, bool markers, bool machineColumn);
// From this width on the span stands beside the description; below it, under it.
inline constexpr int kSpanBesideFrom = 520;
inline bool spanBeside(int width) { return width >= kSpanBesideFrom; }

}  // namespace qrd::hourly_report_faces
