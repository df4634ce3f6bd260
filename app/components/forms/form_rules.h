#pragma once
// The arithmetic and texts of the form fields, dropdowns and filter
// controls, as free functions: the views call them, tests call them without
// a window.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTime>
#include <array>
#include <optional>

namespace qrd::forms {

// ---- Texts of times and dates -------------------------------------------

// "HH:MM" of a time of day, both parts padded to two digits (7:05 gives 07:05).
QString hhmm(const QTime& time);
// "HH:MM" of the date-time's own hour and minute; no change of time zone.
QString hhmm(const QDateTime& value);
// Year, hyphen, month, hyphen, day; month and day padded (2026-03-05).
QString isoDate(const QDate& date);
// Jan, Feb ... Dec (English, whatever the locale).
QString monthAbbrev(int month);
// The date-time field's text: "05 Mar", and with the time "05 Mar  07:30".
QString dateTimeFieldText(const QDateTime& value, bool withTime);
// The date-time field's earliest date without a given one: 1 January of the
// year two before the value's.
QDate defaultFirstDate(const QDateTime& value);

// ---- Picked values -------------------------------------------------------

// A picked day as the date fields report it: that day at local midnight.
QDateTime atLocalMidnight(const QDate& date);
// The time field's result: the value's own date at the picked hour and
// minute, seconds and below zero. The date never moves.
QDateTime onSameDay(const QDateTime& value, int hour, int minute);
// A date at a time of day, local.
QDateTime atTimeOfDay(const QDate& date, int hour, int minute);
// Whether a day may be picked between optional bounds (inclusive).
bool dayPickable(const QDate& day, const std::optional<QDate>& first, const std::optional<QDate>& last);

// ---- The month calendar --------------------------------------------------

// Six weeks of seven days, weeks starting on Sunday; a day of the shown
// month is its number, a cell outside it is 0.
using MonthGrid = std::array<std::array<int, 7>, 6>;
MonthGrid monthGrid(int year, int month);
// Sun, Mon ... Sat: the weekday header, Sunday first.
QStringList weekdayHeader();

// The calendar popup of the date field, in window coordinates: left at the
// field's left, top 4 px under the field clamped into 0 .. height - 340,
// width the field's clamped into 280 .. 360, height 320.
constexpr int kDatePopupMinWidth = 280;
constexpr int kDatePopupMaxWidth = 360;
constexpr int kDatePopupHeight = 320;
constexpr int kDatePopupBottomRoom = 340;
QRect datePopupRect(const QRect& fieldInWindow, int windowHeight);

// ---- Suggestions ---------------------------------------------------------

// The suggestions a text offers: with an empty trimmed text all of them,
// else those whose lower-cased text starts with the trimmed lower-cased
// text; list order, no limit.
QStringList suggestionMatches(const QStringList& suggestions, const QString& text);

// ---- Dropdowns -----------------------------------------------------------

// What searches match: the lower-cased search text when one is given, else
// the lower-cased "label detail" (an empty detail when there is none).
QString haystackOf(const QString& label, const std::optional<QString>& detail,
                   const std::optional<QString>& search);
// The search query: trimmed and lower-cased.
QString searchQuery(const QString& text);
// Whether an entry with this haystack stays for the query (a substring
// match; an empty query keeps everything).
bool haystackMatches(const QString& haystack, const QString& query);

constexpr int kDefaultSearchFrom = 6;
constexpr int kMenuMaxHeight = 360;
constexpr int kMenuEntryHeight = 46;
constexpr int kSearchBandHeight = 52;
constexpr int kNoMatchesHeight = 18 + 16 + 18;  // the caption line with 18 px above and below
inline bool showsSearch(int optionCount, int searchFrom) { return optionCount >= searchFrom; }
// The menu's height for the entries shown: the search band when there is
// one, the entries (or the "No matches" line), never above 360 px.
int menuHeight(int shownEntries, bool searchable);
// "Search " and the lower-cased label.
QString defaultSearchHint(const QString& label);
// The closed dropdown's text of a selected option: the label, or label,
// two blanks, a middle dot, two blanks and the detail.
QString selectedText(const QString& label, const std::optional<QString>& detail, bool showDetail);
// The closed dropdown's placeholder while nothing is selected.
QString dropdownPlaceholder(int optionCount, const QString& hint);

// Where a menu goes: under the anchor moved up by lift px, never over the
// anchor; above it when there is no room below. Height as asked, cut to
// the room on the side it opens.
QRect menuRect(const QRect& anchorInWindow, const QSize& window, int width, int height, int lift);

// ---- Dropdown with Other -------------------------------------------------

// The value of the Other entry: one NUL character and "other", which no
// typed text equals.
QString otherMarker();
// The choice a text names: the first whose lower-cased form equals the
// trimmed lower-cased text, as written in the list; none for an empty text.
std::optional<QString> matchChoice(const QString& text, const QStringList& choices);
// Other mode: the flag is set, or a non-empty text names no choice.
bool otherMode(bool otherFlag, const QString& text, const QStringList& choices);
// "Other " and the lower-cased label.
QString otherFieldLabel(const QString& label);
// The free-text field's key: the dropdown's key and ".other".
QString otherFieldKey(const QString& fieldKey);

// ---- Filter menu ---------------------------------------------------------

constexpr int kFilterCompactBelow = 520;
inline bool filterCompact(int width) { return width < kFilterCompactBelow; }
// The filter menu is as wide as the available width when compact, else 520.
inline int filterMenuWidth(int width) { return filterCompact(width) ? width : kFilterCompactBelow; }
inline int filterMenuMaxHeight(int panelHeight) { return panelHeight + 40; }

}  // namespace qrd::forms
