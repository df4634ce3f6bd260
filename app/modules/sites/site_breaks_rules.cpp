/*
 * Selects and orders a site's open breaks, and checks break figures either as typed text or as the
 * numbers to be stored, answering with the first failing rule's sentence.
 */
#include "app/modules/sites/site_breaks_rules.h"

#include <algorithm>

namespace qrd::site_breaks {

QList<SiteBreak> openOf(const QList<SiteBreak>& all, const QString& siteId) {
    QList<SiteBreak> out;
    for (const SiteBreak& b : all)
        if (b.siteId == siteId && !b.endDate) out.append(b);
    // Stable, so breaks equal in start and length keep their order from the input list.
    std::stable_sort(out.begin(), out.end(), [](const SiteBreak& a, const SiteBreak& b) {
        if (a.startMinute != b.startMinute) return a.startMinute < b.startMinute;
        return a.minutes < b.minutes;
    });
    return out;
}

std::optional<qint64> typedMinutes(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    // isDigit also accepts digits of other scripts, hence the ASCII limit. Signs fail here too; a
    // number too long for qint64 fails at the conversion.
    for (QChar c : t)
        if (!c.isDigit() || c.unicode() > 127) return std::nullopt;
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return v;
}

std::optional<QString> minutesProblem(const QString& text) {
    const auto minutes = typedMinutes(text);
    if (!minutes || *minutes < 1) return kMinutes;
    if (*minutes > kLongest) return kTooLong;
    return std::nullopt;
}

std::optional<QString> problemOf(qint64 startMinute, qint64 minutes, qint64 days) {
    if (minutes < 1) return kMinutes;
    if (minutes > kLongest) return kTooLong;
    if (startMinute < 0 || startMinute >= 24 * 60) return kStartOutsideDay;
    // A mask of 128 holds no weekday bit and stops here; 129 passes and fails the range check
    // below.
    if ((days & kEveryDay) == 0) return kNoDay;
    if (days < 0 || days > kEveryDay) return kDaysOutsideWeek;
    return std::nullopt;
}

}  // namespace qrd::site_breaks
