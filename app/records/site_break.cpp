/*
 * Turns a break's minute counts and weekday bits into display text, and makes the ended copy of a
 * break.
 */
#include "app/records/site_break.h"

#include <QStringList>

namespace qrd {

QString SiteBreak::hhmm(qint64 minute) {
    // C++ remainders keep the sign: -30 stays -30, then adding 1440 gives 1410, which is 23:30.
    const qint64 m = ((minute % 1440) + 1440) % 1440;
    return QStringLiteral("%1:%2")
        .arg(m / 60, 2, 10, QLatin1Char('0'))
        .arg(m % 60, 2, 10, QLatin1Char('0'));
}

QString SiteBreak::window() const {
    return hhmm(startMinute) + QStringLiteral(" - ") + hhmm(startMinute + minutes);
}

QString SiteBreak::daysLabel() const {
    // Bits 0 to 6 sum to 127, bits 0 to 4 to 31, bits 5 and 6 to 96.
    if (days == 127) return QStringLiteral("Every day");
    if (days == 31) return QStringLiteral("Weekdays");
    if (days == 96) return QStringLiteral("Weekends");
    static const char* const names[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    QStringList set;
    for (int bit = 0; bit < 7; ++bit) {
        if (days & (qint64(1) << bit)) set.append(QString::fromLatin1(names[bit]));
    }
    return set.join(QStringLiteral(", "));
}

SiteBreak SiteBreak::copyWith(Instant end) const {
    SiteBreak b = *this;
    b.endDate = end;
    b.primaryKey = std::nullopt;
    return b;
}

}  // namespace qrd
