#pragma once
// The diesel reports as message text, pasted into the site's messaging
// group: the site's summary over a period (the narrative, stock now, checks,
// the top burners and the contractors) and one holder's sheet for a shift
// (pump, book, checks, signature and every fill). A text between asterisks
// shows bold, one between tildes struck through; with `markers` a coloured
// sign stands before each check and before "unsigned". Lines are joined by
// the caller's line ending, with none after the last line. Pure functions;
// the clock times named local are converted to the computer's zone.
#include <optional>

#include <QString>

#include "app/core/diesel_figures.h"
#include "app/core/instant.h"
#include "app/modules/reports/diesel_report_figures.h"

namespace qrd::diesel_report_text {

QString dieselSummaryText(const DieselSummaryReport& report, const QString& lineEnding, bool markers);
QString dieselSheetText(const DieselSheetReport& report, const QString& lineEnding, bool markers);
// The two narrative lines of a summary: what moved, then the checks open
// and the holders never dipped.
QString dieselNarrative(const DieselSummaryReport& report, const QString& lineEnding, bool markers);

// "120 L short at dip", "0 L over at dip".
QString varianceWords(double litres);
// Local "dd/MM HH:mm", for "as of" remarks.
QString bookAsOf(const Instant& at);

// The pieces of the texts, reachable for tests.
namespace detail {

// "T1 Main tank 12,400 L · dip 12,000 L 06:10 · 40 L over at dip", or
// "T1 Main tank not dipped".
QString _stockLine(const HolderLine& line, const Instant& reference);
// The sheet's dip against its book, or the book now when it was not dipped.
QString _bookLine(const DieselSheetReport& report);
// A pump reading's litres, "—" for none.
QString _meter(const std::optional<double>& reading);
// "dd/MM/yyyy" of the value's own fields.
QString _date(const Instant& date);
// Trailing white space removed, a "." added unless it ends in ".", "!" or "?".
QString _sentence(const QString& text);
// The glyph and a blank with markers on; nothing otherwise.
QString _lead(const QString& glyph, bool markers);
// The glyph of a severity: red for a check, yellow for a watch, none for info.
QString _glyph(InsightSeverity severity);

}  // namespace detail

}  // namespace qrd::diesel_report_text
