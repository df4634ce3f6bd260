#pragma once
// The diesel reports as documents: the site's summary over a period
// (portrait, with the litres-per-machine-hour chart, the machines and the
// contractors, the stock now and the checks), and one holder's sheet for a
// shift (landscape, stamped "UNSIGNED" until it is signed, its fills in a
// table with voided ones struck through, carrying its movements as a CSV
// file). Pure functions: no state, no clock, no I/O. Times said to be local
// are converted to the computer's zone; the others are read from the
// instant's own fields.
#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>

#include "app/modules/reports/diesel_report_figures.h"
#include "app/modules/reports/export/report_document.h"

namespace qrd::diesel_report_document {

// `chartPng`, when given, is the captured burn chart; `provenance` closes
// the footer when it is not blank.
ReportDocument dieselSummaryDocument(const DieselSummaryReport& report, const std::optional<QByteArray>& chartPng,
                                     const QString& provenance);
ReportDocument dieselSheetDocument(const DieselSheetReport& report, const QString& provenance);

// The sheet's movements as comma-separated values, a CR LF after every line:
// the header, then every row in sheet order, voided rows included. Number
// columns are plain numbers; a text cell that a spreadsheet would run as a
// formula is led by an apostrophe.
QString dieselCsv(const DieselSheetReport& report);

// The pieces of the documents, reachable for tests.
namespace detail {

// "Produced dd/MM/yyyy HH:mm" of `at` in local time, then " · " and the
// trimmed provenance when there is one.
QString _footer(const Instant& at, const QString& provenance);
// "—" for none; otherwise the number and the unit: hours with one decimal,
// L/h whole, any other litres text (signed and whole with `signedValue`).
QString _figure(const std::optional<double>& value, const QString& unit, bool signedValue = false);
DocTable _checksTable(const QList<DieselInsight>& insights);
QString _sheetSubtitle(const DieselSheetReport& report);
QString _date(const Instant& at);      // dd/MM/yyyy of the instant's own fields
QString _isoDate(const Instant& at);   // yyyy-MM-dd
QString _dateTime(const Instant& at);  // dd/MM/yyyy HH:mm
std::optional<QString> _blankToNull(const std::optional<QString>& text);
std::optional<QString> _l(const std::optional<double>& value);
// Wrapped in double quotes, inner ones doubled, when the cell holds a
// double quote, a comma, a CR or an LF.
QString _quote(const QString& cell);
// The CSV file's name: "diesel_<code>_<date>_<shift>.csv".
QString _csvName(const DieselSheetReport& report);

}  // namespace detail

}  // namespace qrd::diesel_report_document
