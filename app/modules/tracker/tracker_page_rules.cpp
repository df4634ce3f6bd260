/*
 * Builds the short texts and small decisions of the tracker page: cell figures, captions,
 * warnings, tooltips and column sizes. No state is kept between calls. Longer lines are put
 * together from shared pieces, mainly figure, monthLabel and countOf, so a change to one of those
 * shows in many places. The needed cell and the spread preview present the results of the month
 * arithmetic and depend on which optional values are absent.
 */
#include "app/modules/tracker/tracker_page_rules.h"

#include <QTextDocument>
#include <algorithm>
#include <array>
#include <cmath>

#include "app/core/factors_lookup.h"
#include "app/core/fmt.h"
#include "app/core/instant.h"
#include "app/core/typed_figure.h"

namespace qrd {

// Compact mode narrows four widths; otherwise the struct's defaults stand. The row height comes
// from the caller, while the head is 52 in both modes.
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
    // Infinity equals its own floor, so without isfinite it would pass as a whole number.
    if (std::isfinite(v) && v == std::floor(v)) return Fmt::loads(v);
    return Fmt::bcm(v);
}

QString dayLabel(const QDate& month, int day) {
    static constexpr std::array<const char*, 7> names = {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"};
    const QDate date(month.year(), month.month(), day);
    // Qt gives weekday 0 for an invalid date such as 30 February, which would index the names at
    // -1; falling back to 1 labels it "Mo 30".
    const int weekday = date.isValid() ? date.dayOfWeek() : 1;
    return QString::fromLatin1(names[std::size_t(weekday - 1)]) + u' ' +
           QStringLiteral("%1").arg(day, 2, 10, QLatin1Char('0'));
}

QString monthLabel(const QDate& month) { return factors_lookup::monthLabel(Instant::localMidnight(month)); }

QDate monthOfRow(const SiteFactors& factors) {
    // Goes to local time before reading the month: east of UTC, local midnight on the 1st is still
    // the previous month in UTC.
    const QDate d = factors.period.toLocal().date();
    return QDate(d.year(), d.month(), 1);
}

QString stripRatio(double wasteBcm, double coalBcm) {
    // Written as a negation so that a NaN coal figure also gives the dash. 9000 of waste over 2000
    // of coal is a ratio of 4.5.
    if (!(coalBcm > 0)) return QStringLiteral("—");
    return Fmt::fixed(wasteBcm / coalBcm, 2);
}

QString excFigure(double bcm, std::optional<double> perExcDay, bool total) {
    if (!perExcDay || !(*perExcDay > 0)) return QStringLiteral("—");
    const double e = bcm / *perExcDay;
    // A day at 0 stays blank, but a total shows its 0. 3000 BCM at 1200 per excavator day is 2.5.
    if (e == 0 && !total) return {};
    return Fmt::fixed(e, 1);
}

QString unitLine(const std::optional<SiteFactors>& factors, const QDate& month, bool carried) {
    const auto perDay = factors ? factors->perExcavatorDay() : std::nullopt;
    if (!factors || !perDay) return QStringLiteral("No rate for ") + monthLabel(month);
    QString line = QStringLiteral("1 exc-day = %1 × %2 = %3 BCM")
                       .arg(Fmt::planHours(factors->bcmPerHour.value_or(0)),
                            Fmt::planHours(factors->dayProductiveHours()), Fmt::loads(*perDay));
    // Names the month the factors belong to, not the month on the page.
    if (carried) line += QStringLiteral(" · ") + monthLabel(monthOfRow(*factors)) + QStringLiteral(" figures");
    return line;
}

// One site gives 194, raised to 200; three give 282; six give 414, cut to 380.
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

// Looser than kSame: 30000.04 against 30000 still matches, 30000.1 does not.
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

QString plainFigure(double x) {
    if (!std::isfinite(x)) return QStringLiteral("0");
    // Below 9e15 a double holds whole numbers exactly and they fit a qint64, so the cast loses
    // nothing.
    if (x == std::floor(x) && std::abs(x) < 9e15) return QString::number(qint64(x));
    // Trailing zeros then come off: 12.50 becomes 12.5 and 12.999 becomes 13. The point stops the
    // loop, so zeros of the whole part stay. -0.001 ends as -0, which is turned into 0.
    QString t = QString::number(x, 'f', 2);
    while (t.endsWith(u'0')) t.chop(1);
    if (t.endsWith(u'.')) t.chop(1);
    if (t == QStringLiteral("-0")) t = QStringLiteral("0");
    return t;
}

QString rateCaption(const QString& unit, std::optional<double> perBcm, double perShown, double density) {
    if (!perBcm) return QStringLiteral("No rate this month, so the figure is in ") + unit + QStringLiteral(" only.");
    const QString head = QStringLiteral("1 exc-day = ") + Fmt::loads(*perBcm) + QStringLiteral(" BCM");
    // Only the tonnes caption uses perShown and density; for another unit they are ignored.
    if (unit != QStringLiteral("t")) return head + u'.';
    return head + QStringLiteral(" (") + Fmt::loads(perShown) + QStringLiteral(" t). Filed as BCM at ") +
           Fmt::planHours(density) + QStringLiteral(" t per BCM.");
}

FigureNote figureNote(const QString& text, const QString& unit) {
    const QString typed = text.trimmed();
    // An empty field is neither an error nor a reading, so it gets no note.
    if (typed.isEmpty()) return {};
    const auto v = typed_figure::read(text);
    if (!v) return {typed + QStringLiteral(" is not a figure."), std::nullopt};
    if (*v < 0) return {QStringLiteral("A plan cannot be below 0."), std::nullopt};
    // Tests the trimmed text, so spaces around a figure do not count. "1,200" gets its reading of
    // 1200 spelled out, since the comma is not taken as a decimal point; a plain "1200" gets no
    // note.
    const bool marks = std::any_of(typed.cbegin(), typed.cend(), [](QChar ch) { return ch == u',' || ch.isSpace(); });
    if (!marks) return {};
    return {std::nullopt, QStringLiteral("Reads as ") + plainFigure(*v) + u' ' + unit};
}

QString noteStaysLine(const QString& dayLabel) {
    return QStringLiteral("The note stays on ") + dayLabel + QStringLiteral("; it is not copied to the range.");
}

QString spreadIntro(const QString& streamName, const QDate& month, std::optional<double> replacedTarget,
                    const QString& unit) {
    QString s = QStringLiteral("This becomes ") + streamName + QStringLiteral("'s target for ") + monthLabel(month) +
                QStringLiteral(", and each working day gets its share. Adjust any day afterwards; the target stays.");
    if (replacedTarget) {
        s += QStringLiteral(" Replaces the target of ") + figure(*replacedTarget) + u' ' + unit + u'.';
    }
    return s;
}

std::optional<QString> spreadPreview(std::optional<double> total, const std::optional<MonthSpread>& spread,
                                     int shiftsADay, int signedDays, const QString& unit) {
    if (!total) return std::nullopt;
    if (!spread) return QStringLiteral("No working day left to put it on.");
    QString s = QString::number(spread->workingDays) + QStringLiteral(" working days × ") + figure(spread->each) +
                u' ' + unit;
    if (shiftsADay == 2) s += QStringLiteral(" (") + figure(spread->each / 2) + QStringLiteral(" a shift)");
    // The last day is named only when it differs: 31000 over 22 days shows 1400 and then 1600.
    // With two shifts the 1400 is also given as 700 a shift.
    if (std::abs(spread->last - spread->each) >= tracker_math::kSame) {
        s += QStringLiteral(", last day ") + figure(spread->last);
    }
    // The total includes what kept days hold, so with signed days it can exceed the shares listed
    // before it; the closing part accounts for the difference.
    s += QStringLiteral(" = ") + figure(*total);
    if (signedDays > 0) {
        s += QStringLiteral(". ") + countOf(signedDays, QStringLiteral("signed day"), QStringLiteral("signed days")) +
             QStringLiteral(" keep their figure and count toward it");
    }
    return s + u'.';
}

QString targetExplanation(bool hadTarget, double planTotal, const QString& unit) {
    const QString x = figure(planTotal) + u' ' + unit;
    if (hadTarget) return QStringLiteral("The days add up to ") + x + QStringLiteral(". Changing the target moves no day.");
    return QStringLiteral("No target set: the plan total, ") + x +
           QStringLiteral(", stands as the target. Changing it moves no day.");
}

std::optional<QString> copyReplacesLine(int n, const QDate& month) {
    if (n <= 0) return std::nullopt;
    if (n == 1) return QStringLiteral("This replaces a figure already in ") + monthLabel(month) + u'.';
    return QStringLiteral("This replaces up to %1 figures already in ").arg(n) + monthLabel(month) + u'.';
}

QString paceCaption(const QDate& month) { return QStringLiteral("PACE TO TARGET · ") + monthLabel(month).toUpper(); }

QString monthCaption(const QDate& month, bool coalInTonnes) {
    QString caption = QStringLiteral("PLAN AGAINST ACTUAL · ") + monthLabel(month).toUpper() + QStringLiteral(" · BCM");
    if (coalInTonnes) caption += QStringLiteral(" · COAL IN TONNES");
    return caption;
}

// Does not use countOf, because the verb changes with the count as well.
QString monthUnsavedLine(int n) {
    return QStringLiteral("Plan columns show the filed plan; ") + QString::number(n) +
           (n == 1 ? QStringLiteral(" unsaved change is") : QStringLiteral(" unsaved changes are")) +
           QStringLiteral(" on the Plan tab.");
}

namespace {
// Zero would take the minus sign, so both callers handle values near 0 first. The minus is U+2212,
// not a hyphen, which matters when the text is compared or parsed.
QString signedWhole(double value) {
    return (value > 0 ? QStringLiteral("+") : QString(QChar(0x2212))) + Fmt::fixed(std::abs(value), 0);
}
}  // namespace

QString gridVariance(double value) {
    if (std::abs(value) < 0.005) return QStringLiteral("0");
    return signedWhole(value);
}

QString bandVariance(double value) {
    // A value under a half would round to a signed zero, so it is written as a plain 0.
    if (std::abs(value) < 0.5) return QStringLiteral("0");
    return signedWhole(value);
}

QString ratioText(std::optional<double> ratio) {
    if (!ratio) return QStringLiteral("—");
    return Fmt::fixed(*ratio, 2);
}

NeededCell neededCell(const MonthPace& pace, const QDate& month) {
    NeededCell out;
    // Must come first: a closed month has no needed figure, and the tooltips below would speak of
    // 0 days left.
    if (pace.monthClosed) {
        out.text = QStringLiteral("Closed");
        out.tooltip = QStringLiteral("No day left in ") + monthLabel(month);
        return out;
    }
    out.text = pace.neededPerDay ? figure(std::round(*pace.neededPerDay)) : QStringLiteral("—");
    if (pace.calendarDays) out.text += u'*';
    const QString days = pace.daysLeft == 1 ? QStringLiteral("day") : QStringLiteral("days");
    out.tooltip = pace.calendarDays
                      ? QStringLiteral("* No planned day is left: shared over the %1 calendar %2 left").arg(pace.daysLeft).arg(days)
                      : QStringLiteral("Over the %1 planned %2 left").arg(pace.daysLeft).arg(days);
    if (pace.plannedPerDayLeft) {
        out.tooltip += QStringLiteral(". Plan asks ") + figure(std::round(*pace.plannedPerDayLeft)) + QStringLiteral(" a day");
    }
    // Compares the unrounded figures with half a unit of slack: against a plan of 1400, 1400.4 is
    // not tinted and 1400.6 is. When monthPace falls back to calendar days it leaves
    // plannedPerDayLeft empty, so nothing is tinted.
    out.tinted = pace.neededPerDay && pace.plannedPerDayLeft && *pace.neededPerDay > *pace.plannedPerDayLeft + 0.5;
    return out;
}

QString plainTip(const QString& text) {
    // Qt renders a tooltip as rich text when it looks like markup, so a name holding a tag would
    // lose it. Such text is escaped and wrapped to show literally; other text passes unchanged,
    // since escaping it would show the entities themselves.
    if (!Qt::mightBeRichText(text)) return text;
    return QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>");
}

}  // namespace tracker_page
}  // namespace qrd
