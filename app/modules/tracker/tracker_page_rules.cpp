#include "app/modules/tracker/tracker_page_rules.h"

#include <QTextDocument>
#include <algorithm>
#include <array>
#include <cmath>

#include "app/core/factors_lookup.h"
#include "app/core/fmt.h"
#include "app/core/instant.h"

namespace qrd {

TrackerGridMetrics TrackerGridMetrics::of(bool compact, int rowHeight) {
    TrackerGridMetrics m;
    if (compact) {
        m.dayWidth = 68;
        m.streamWidth = 88;
        m.checkWidth = 80;
        m.excWidth = 56;
    }
    m.rowHeight = rowHeight;
    m.headHeight = 52;
    return m;
}

namespace tracker_page {

QString figure(std::optional<double> value) {
    if (!value) return {};
    const double v = *value;
    if (std::isfinite(v) && v == std::floor(v)) return Fmt::loads(v);
    return Fmt::bcm(v);
}

QString dayLabel(const QDate& month, int day) {
    static constexpr std::array<const char*, 7> names = {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"};
    const QDate date(month.year(), month.month(), day);
    const int weekday = date.isValid() ? date.dayOfWeek() : 1;
    return QString::fromLatin1(names[std::size_t(weekday - 1)]) + u' ' +
           QStringLiteral("%1").arg(day, 2, 10, QLatin1Char('0'));
}

QString monthLabel(const QDate& month) { return factors_lookup::monthLabel(Instant::localMidnight(month)); }

QDate monthOfRow(const SiteFactors& factors) {
    const QDate d = factors.period.toLocal().date();
    return QDate(d.year(), d.month(), 1);
}

QString stripRatio(double wasteBcm, double coalBcm) {
    if (!(coalBcm > 0)) return QStringLiteral("—");
    return Fmt::fixed(wasteBcm / coalBcm, 2);
}

QString excFigure(double bcm, std::optional<double> perExcDay, bool total) {
    if (!perExcDay || !(*perExcDay > 0)) return QStringLiteral("—");
    const double e = bcm / *perExcDay;
    if (e == 0 && !total) return {};
    return Fmt::fixed(e, 1);
}

QString unitLine(const std::optional<SiteFactors>& factors, const QDate& month, bool carried) {
    const auto perDay = factors ? factors->perExcavatorDay() : std::nullopt;
    if (!factors || !perDay) return QStringLiteral("No rate for ") + monthLabel(month);
    QString line = QStringLiteral("1 exc-day = %1 × %2 = %3 BCM")
                       .arg(Fmt::planHours(factors->bcmPerHour.value_or(0)),
                            Fmt::planHours(factors->dayProductiveHours()), Fmt::loads(*perDay));
    if (carried) line += QStringLiteral(" · ") + monthLabel(monthOfRow(*factors)) + QStringLiteral(" figures");
    return line;
}

int headPanelHeight(int sites) { return std::clamp(44 * sites + 150, 200, 380); }

QString siteTitle(const QString& code, const QString& name) {
    if (name.isEmpty() || name == code) return code;
    return code + QStringLiteral(" · ") + name;
}

QString countOf(int n, const QString& one, const QString& many) {
    return QString::number(n) + u' ' + (n == 1 ? one : many);
}

QString saveLabel(int dirty) {
    return dirty > 0 ? QStringLiteral("Save plan (%1)").arg(dirty) : QStringLiteral("Save plan");
}

QString planCaption(const QDate& month, bool coalInTonnes) {
    QString caption = QStringLiteral("PLAN · ") + monthLabel(month).toUpper() + QStringLiteral(" · BCM");
    if (coalInTonnes) caption += QStringLiteral(" · COAL IN TONNES");
    return caption;
}

std::optional<QString> ruleTip(const QString& name, std::optional<double> share, const QString& baseName) {
    if (!share) return std::nullopt;
    return QStringLiteral("%1: %2% of %3").arg(name, Fmt::planHours(*share * 100), baseName);
}

bool targetMismatch(double target, double planTotal) { return std::abs(target - planTotal) > 0.05; }

QString panelHeadline(int daysPlanned, const std::optional<QString>& siteName, const QDate& month) {
    if (daysPlanned == 0) return QStringLiteral("Nothing planned for ") + monthLabel(month);
    return siteName.value_or(QStringLiteral("--")) + QStringLiteral(" · ") + monthLabel(month);
}

QString unsavedLine(int dirty) {
    if (dirty <= 0) return QStringLiteral("No unsaved changes");
    return countOf(dirty, QStringLiteral("unsaved change"), QStringLiteral("unsaved changes"));
}

QString splitLine(int splitDays) {
    return QStringLiteral("Saving replaces the Day/Night split on %1 with a whole-day plan.")
        .arg(countOf(splitDays, QStringLiteral("day"), QStringLiteral("days")));
}

QString queuedLine(int pending) {
    return countOf(pending, QStringLiteral("change waiting to send"), QStringLiteral("changes waiting to send"));
}

QString daysText(int n) { return countOf(n, QStringLiteral("day"), QStringLiteral("days")); }

QString plainTip(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    return QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>");
}

}  // namespace tracker_page
}  // namespace qrd
