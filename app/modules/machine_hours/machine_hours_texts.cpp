/*
 * Turns whole-number figures and instants into the texts the machine-hours sections print, and
 * compares grid rows for sorting. The decimal texts share one route: the magnitude is taken
 * unsigned, split into whole and rest, and joined behind the sign. The row helpers treat a missing
 * cell and a null one alike as absent. No state is kept between calls.
 */
#include "app/modules/machine_hours/machine_hours_texts.h"

#include <QDate>
#include <QTime>

#include "app/components/downtime/downtime_bits.h"
#include "app/components/forms/form_rules.h"
#include "app/core/availability_math.h"

namespace qrd {
namespace {

const QChar kMinus(0x2212);

// |n| without overflow, even for the most negative value.
quint64 magnitudeOf(qint64 n) { return n < 0 ? quint64{0} - static_cast<quint64>(n) : static_cast<quint64>(n); }

// The sign, the whole part of |n| / scale, ".", and the rest in `digits` digits.
QString fixedOf(qint64 n, quint64 scale, int digits) {
    // The sign is written apart because the whole part can lose it: −5 hundredths split into 0 and
    // 5 and print as "−0.05".
    const quint64 m = magnitudeOf(n);
    QString out;
    if (n < 0) out += kMinus;
    out += QString::number(m / scale);
    out += QLatin1Char('.');
    // Zeros fill the rest from the left, else 1205 hundredths would read "12.5" and not "12.05".
    out += QStringLiteral("%1").arg(m % scale, digits, 10, QLatin1Char('0'));
    return out;
}

}  // namespace

QString sheetHundredths(qint64 hundredths) { return fixedOf(hundredths, 100, 2); }

QString sheetTenths(qint64 tenths) { return fixedOf(tenths, 10, 1); }

QString sheetPercent(qint64 tenths) { return fixedOf(tenths, 10, 1) + QLatin1Char('%'); }

QString mhHours(qint64 minutes) { return sheetHundredths(hoursHundredths(minutes)); }

// tenths × 10 hundredths: the tenths' text with a second decimal that is
// always 0, which cannot overflow.
QString mhRunHours(qint64 tenths) { return sheetTenths(tenths) + QLatin1Char('0'); }

// Hours do not wrap at a day: 1500 minutes read "25:00".
QString mhLength(qint64 minutes) {
    const quint64 m = magnitudeOf(minutes);
    QString out;
    if (minutes < 0) out += kMinus;
    return out + QString::number(m / 60) + QLatin1Char(':') + QStringLiteral("%1").arg(m % 60, 2, 10, QLatin1Char('0'));
}

QString mhSpan(const Instant& start, const Instant& end) {
    return downtime_bits::stampOf(start.toLocal()) + QStringLiteral(" → ") + downtime_bits::stampOf(end.toLocal());
}

QString mhShiftName(const Instant& start, int dayStartHour) {
    const Instant local = start.toLocal();
    const QDate d = local.date();
    // The hour alone decides: with a day start of 6, a start at 06:40 is Day and one at 05:59 is
    // Night.
    const bool day = local.time().hour() == dayStartHour;
    return QString::number(d.day()) + QLatin1Char(' ') + forms::monthAbbrev(d.month()) + QLatin1Char(' ') +
           (day ? QStringLiteral("Day") : QStringLiteral("Night"));
}

std::optional<qint64> mhCellValue(const MhGridRow& row, const QString& key) {
    const auto it = row.constFind(key);
    if (it == row.constEnd() || !it->isValid() || it->isNull()) return std::nullopt;
    return it->toLongLong();
}

int mhCompareNullsLast(const MhGridRow& a, const MhGridRow& b, const MhSortColumn& sortColumn) {
    const QVariant va = a.value(sortColumn.name);
    const QVariant vb = b.value(sortColumn.name);
    const bool aAbsent = !va.isValid() || va.isNull();
    const bool bAbsent = !vb.isValid() || vb.isNull();
    // Absent cells are settled before the direction is applied, so the negation at the end cannot
    // bring them to the front.
    if (aAbsent && bAbsent) return 0;
    if (aAbsent) return 1;
    if (bAbsent) return -1;
    int natural = 0;
    const QPartialOrdering order = QVariant::compare(va, vb);
    if (order == QPartialOrdering::Less) {
        natural = -1;
    } else if (order == QPartialOrdering::Greater) {
        natural = 1;
    } else if (order == QPartialOrdering::Unordered) {
        // Values of kinds that do not compare (a number beside a text) order by their texts.
        natural = QString::compare(va.toString(), vb.toString());
        natural = natural < 0 ? -1 : (natural > 0 ? 1 : 0);
    }
    return sortColumn.ascending ? natural : -natural;
}

}  // namespace qrd
