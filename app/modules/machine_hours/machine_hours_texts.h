#pragma once
// The number, time and name texts that every machine-hours section prints,
// so that hours, percentages, spans and shift names read the same
// everywhere (the downtime page's period line uses the number texts too).
//
// Every number is exact integer arithmetic: the sign (U+2212 "−") is written
// first, then the magnitude, so no division or remainder of a negative value
// is ever taken and no double is involved.
#include <QHash>
#include <QString>
#include <QVariant>
#include <optional>

#include "app/core/instant.h"

namespace qrd {

// The dash that stands in for an absent figure.
inline const QString kMhDash = QString(QChar(0x2014));

// `one` when n is 1, else `many`.
inline QString mhPlural(qint64 n, const QString& one, const QString& many) { return n == 1 ? one : many; }

// Hundredths as "12.34": the sign, the whole part, ".", two digits; no
// grouping separators.
QString sheetHundredths(qint64 hundredths);
// Tenths as "12.3".
QString sheetTenths(qint64 tenths);
// Tenths of a percent as "93.8%".
QString sheetPercent(qint64 tenths);

// Whole minutes as hours with two decimals, rounded half up ("1.50").
QString mhHours(qint64 minutes);
// Meter tenths of an hour as hours with two decimals (123 tenths: "12.30").
QString mhRunHours(qint64 tenths);
// Whole minutes as "H:MM" ("2:05").
QString mhLength(qint64 minutes);
// "5 Mar 06:00 → 5 Mar 18:00", both ends in local time.
QString mhSpan(const Instant& start, const Instant& end);
// "5 Mar Day" or "5 Mar Night": the local date of the start, and Day when the
// start's local hour is the site's day start hour.
QString mhShiftName(const Instant& start, int dayStartHour);

// One data-grid row as the sorter sees it: cell values by column name; a
// missing or null value is absent.
using MhGridRow = QHash<QString, QVariant>;

// A row's whole-number value in a column; none when absent or null.
std::optional<qint64> mhCellValue(const MhGridRow& row, const QString& key);

struct MhSortColumn {
    QString name{};
    bool ascending = true;
};

// Compares two rows on the sort column with absent values last in both
// directions: both absent 0, only a's absent 1, only b's absent −1; otherwise
// the values' natural order, negated for a descending sort.
int mhCompareNullsLast(const MhGridRow& a, const MhGridRow& b, const MhSortColumn& sortColumn);

}  // namespace qrd
