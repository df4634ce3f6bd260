/*
 * Works out the layout of the site list and the text of its cards from plain values. gridOf needs
 * nothing but the page width, while the line and fact builders read a SiteCard that is already
 * filled: they neither filter by site nor sort, so the breaks must arrive in day order, as
 * siteCard leaves them. Missing figures get words or a dash of their own, so the rows of a card
 * stay in place.
 */
#include "app/modules/sites/site_list_rules.h"

#include <algorithm>

#include "app/core/factors_lookup.h"
#include "app/core/fmt.h"

namespace qrd::site_list {

std::pair<int, int> gridOf(int pageWidth) {
    const int w = std::max(0, pageWidth - 40);
    // Adding one gap to the width makes each column cost 300 + 12 px, as n cards have only n - 1
    // gaps. A 652 px page leaves 612, and 624 / 312 gives 2 columns of 300; one pixel less gives a
    // single column of 611.
    const int columns = w <= 300 ? 1 : std::clamp((w + 12) / 312, 1, 4);
    return {columns, (w - (columns - 1) * 12) / columns};
}

QString countText(int visible) { return QString::number(visible) + QStringLiteral(" sites"); }

QList<Line> shiftLines(const SiteCard& card) {
    const SiteShiftLabels labels = card.shifts.labels();
    return {{QStringLiteral("Day"), labels.dayLabel}, {QStringLiteral("Night"), labels.nightLabel}};
}

QList<Line> fatigueLines(const SiteCard& card) {
    QList<Line> out;
    for (const SiteBreak& b : card.breaks) {
        QString value = b.window();
        if (b.days != 127) value += QStringLiteral(" \u00b7 ") + b.daysLabel();
        // The list is still empty when the first break is added, which is what gives that line
        // alone the label.
        out.append({out.isEmpty() ? QStringLiteral("Fatigue") : QString(), value});
    }
    if (out.isEmpty()) out.append({QStringLiteral("Fatigue"), QStringLiteral("None"), true});
    return out;
}

std::optional<QString> coverageText(const SiteCard& card) {
    if (card.shifts.shiftHours() == 12) return std::nullopt;
    return QStringLiteral("These two shifts cover ") + QString::number(2 * card.shifts.shiftHours()) +
           QStringLiteral(" of the 24 hours");
}

QList<Fact> factsOf(const SiteCard& card) {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    QList<Fact> out;
    const int n = card.machines;
    out.append({QStringLiteral("Fleet"),
                n == 0   ? QStringLiteral("No machines posted")
                : n == 1 ? QStringLiteral("1 machine")
                         : QString::number(n) + QStringLiteral(" machines"),
                n == 0 ? Tone::danger : Tone::ink});
    const std::optional<MonthFactors>& f = card.factors;
    // A missing rate stays in plain ink; when there are no factors at all, the Source fact below
    // takes the danger tone.
    out.append({QStringLiteral("Rate"),
                f && f->factors.bcmPerHour ? Fmt::bcm(*f->factors.bcmPerHour) + QStringLiteral(" BCM /h")
                                           : QStringLiteral("\u2014")});
    // Carried is tested before the source, so factors carried from another month name that month,
    // whatever their source was.
    if (!f) {
        out.append({QStringLiteral("Source"), QStringLiteral("Not set up"), Tone::danger});
    } else if (f->carried) {
        out.append({QStringLiteral("Source"), QStringLiteral("Carried from ") + factors_lookup::monthLabel(f->month()),
                    Tone::warn});
    } else {
        QString source;
        switch (f->factors.source) {
            case FactorSource::tracker: source = QStringLiteral("Tracker default"); break;
            case FactorSource::fleet: source = QStringLiteral("From the fleet"); break;
            case FactorSource::custom: {
                // Converted to local time before the date is taken: midnight on the 1st in a zone
                // two hours ahead of UTC is still the day before in UTC.
                const QDate day = f->factors.startsOn().toQDateTime().toLocalTime().date();
                source = QStringLiteral("Set from ") + QString::number(day.day()) + QLatin1Char(' ') +
                         QString::fromLatin1(months[day.month() - 1]);
                break;
            }
        }
        out.append({QStringLiteral("Source"), source});
    }
    return out;
}

}  // namespace qrd::site_list
