/*
 * Gathers the rules of the form fields as plain functions: date and time texts, the month grid,
 * popup placement, and matching of typed text. They keep no state and touch no widget; a caller
 * passes in values and rectangles and gets the result back. Text is matched without regard to
 * case, by trimming and lower-casing the query first.
 */
#include "app/components/forms/form_rules.h"

#include <algorithm>

namespace qrd::forms {

namespace {
// Pads to two digits, so 7 gives "07"; longer numbers aren't cut.
QString pad2(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }
}  // namespace

// Written digit by digit: report texts ask for it hundreds of times a read.
QString hhmm(const QTime& time) {
    const int h = time.hour(), m = time.minute();
    // An invalid QTime has hour and minute -1, which the digit arithmetic below would turn into
    // wrong characters; this path gives "-1:-1".
    if (h < 0 || m < 0) return pad2(h) + QLatin1Char(':') + pad2(m);
    const QChar text[] = {QChar(u'0' + h / 10), QChar(u'0' + h % 10), QChar(u':'), QChar(u'0' + m / 10),
                          QChar(u'0' + m % 10)};
    return QString(text, 5);
}

QString hhmm(const QDateTime& value) { return hhmm(value.time()); }

QString isoDate(const QDate& date) {
    return QString::number(date.year()) + QLatin1Char('-') + pad2(date.month()) + QLatin1Char('-') + pad2(date.day());
}

QString monthAbbrev(int month) {
    static const char* const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // An invalid date has month 0, which would read before the table, so it gives an empty text.
    if (month < 1 || month > 12) return {};
    return QString::fromLatin1(names[month - 1]);
}

QString dateTimeFieldText(const QDateTime& value, bool withTime) {
    QString text = pad2(value.date().day()) + QLatin1Char(' ') + monthAbbrev(value.date().month());
    if (withTime) text += QStringLiteral("  ") + hhmm(value);
    return text;
}

QDate defaultFirstDate(const QDateTime& value) { return QDate(value.date().year() - 2, 1, 1); }

QDateTime atLocalMidnight(const QDate& date) { return QDateTime(date, QTime(0, 0), Qt::LocalTime); }

QDateTime atTimeOfDay(const QDate& date, int hour, int minute) {
    return QDateTime(date, QTime(hour, minute), Qt::LocalTime);
}

QDateTime onSameDay(const QDateTime& value, int hour, int minute) {
    return atTimeOfDay(value.date(), hour, minute);
}

// Both ends count as pickable, and a missing bound leaves that side open.
bool dayPickable(const QDate& day, const std::optional<QDate>& first, const std::optional<QDate>& last) {
    if (first && day < *first) return false;
    if (last && day > *last) return false;
    return true;
}

MonthGrid monthGrid(int year, int month) {
    MonthGrid grid{};
    const QDate firstDay(year, month, 1);
    // Qt numbers Monday 1 .. Sunday 7; a Sunday-first week puts Sunday in column 0.
    const int lead = firstDay.dayOfWeek() % 7;
    const int days = firstDay.daysInMonth();
    for (int d = 1; d <= days; ++d) {
        // A month that starts on a Wednesday has lead 3: day 1 falls in row 0, column 3, and day
        // 31 in cell 33, row 4, column 5. Cells without a day stay 0. The highest cell possible is
        // 6 + 30 = 36, in a sixth row.
        const int cell = lead + d - 1;
        grid[cell / 7][cell % 7] = d;
    }
    return grid;
}

QStringList weekdayHeader() {
    return {QStringLiteral("Sun"), QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"),
            QStringLiteral("Thu"), QStringLiteral("Fri"), QStringLiteral("Sat")};
}

// QRect::bottom() is the last row inside the field, so 1 is added before the 4 px gap: a field at
// 100, 40 high, puts the popup at 144. Near the window's bottom it moves up and may cover the
// field.
QRect datePopupRect(const QRect& field, int windowHeight) {
    const int width = std::clamp(field.width(), kDatePopupMinWidth, kDatePopupMaxWidth);
    // A window shorter than the popup's room starts the popup at the top.
    const int top = std::max(0, std::min(field.bottom() + 1 + 4, windowHeight - kDatePopupBottomRoom));
    return {field.left(), top, width, kDatePopupHeight};
}

QStringList suggestionMatches(const QStringList& suggestions, const QString& text) {
    const QString query = text.trimmed().toLower();
    // Blank text offers every suggestion; otherwise only those that begin with it, in their given
    // order.
    if (query.isEmpty()) return suggestions;
    QStringList out;
    for (const QString& s : suggestions) {
        if (s.toLower().startsWith(query)) out.append(s);
    }
    return out;
}

QString haystackOf(const QString& label, const std::optional<QString>& detail, const std::optional<QString>& search) {
    // A search text replaces label and detail rather than adding to them.
    if (search) return search->toLower();
    return (label + QLatin1Char(' ') + detail.value_or(QString())).toLower();
}

QString searchQuery(const QString& text) { return text.trimmed().toLower(); }

// Compares as is, so both sides must already be lower-cased, as haystackOf and searchQuery do.
bool haystackMatches(const QString& haystack, const QString& query) {
    return query.isEmpty() || haystack.contains(query);
}

int menuHeight(int shownEntries, bool searchable) {
    // With no entries the body keeps room for the no-matches line.
    const int body = shownEntries > 0 ? shownEntries * kMenuEntryHeight : kNoMatchesHeight;
    return std::min(kMenuMaxHeight, body + (searchable ? kSearchBandHeight : 0));
}

QString defaultSearchHint(const QString& label) { return QStringLiteral("Search ") + label.toLower(); }

QString selectedText(const QString& label, const std::optional<QString>& detail, bool showDetail) {
    if (detail && showDetail) return label + QStringLiteral("  \u00B7  ") + *detail;
    return label;
}

QString dropdownPlaceholder(int optionCount, const QString& hint) {
    return optionCount == 0 ? QStringLiteral("Nothing to choose from") : hint;
}

// Prefers below, and goes above only when the height doesn't fit there and above has more room.
// Example: an anchor at 500, 48 high, lift 6, in a 700 px window has 158 below and 506 above, so a
// 300 px menu goes above at 206 and ends at 506. On the side chosen, the height is cut to the
// room.
QRect menuRect(const QRect& anchor, const QSize& window, int width, int height, int lift) {
    const int belowTop = anchor.bottom() + 1 - lift;
    const int roomBelow = window.height() - belowTop;
    const int roomAbove = anchor.top() + lift;
    const int left = std::max(0, std::min(anchor.left(), window.width() - width));
    if (roomBelow >= height || roomBelow >= roomAbove) {
        return {left, belowTop, width, std::max(0, std::min(height, roomBelow))};
    }
    const int h = std::min(height, roomAbove);
    return {left, anchor.top() + lift - h, width, h};
}

// The leading null character keeps the marker apart from a choice that simply reads "other".
QString otherMarker() { return QString(QChar(u'\0')) + QStringLiteral("other"); }

// Needs the whole text to match, and returns the choice in its own spelling, not as typed.
std::optional<QString> matchChoice(const QString& text, const QStringList& choices) {
    const QString key = text.trimmed().toLower();
    if (key.isEmpty()) return std::nullopt;
    for (const QString& c : choices) {
        if (c.toLower() == key) return c;
    }
    return std::nullopt;
}

// Text that matches no choice turns the mode on without the flag; blank text doesn't.
bool otherMode(bool otherFlag, const QString& text, const QStringList& choices) {
    return otherFlag || (!text.trimmed().isEmpty() && !matchChoice(text, choices));
}

QString otherFieldLabel(const QString& label) { return QStringLiteral("Other ") + label.toLower(); }

QString otherFieldKey(const QString& fieldKey) { return fieldKey + QStringLiteral(".other"); }

}  // namespace qrd::forms
