/*
 * Works out the words, widths and date limits of the filter strip from values passed in, and
 * decides when two states count as equal. Nothing is kept between calls, and the present moment is
 * the state's hour. Date ranges exclude their end: next() adds the extra day and rangeLabel()
 * takes it off again. For the range dialog, rangePickOf() gives the limits, selectable() tests a
 * day against them, appliedRange() turns the picks into a range, and filterOfRange() cuts it by
 * the policy and puts it on the filter.
 */
#include "app/modules/dashboard/views/dashboard_filter_state.h"

#include <QHashFunctions>
#include <algorithm>
#include <cstdlib>

#include "app/core/shell/shell_filter.h"
#include "app/core/shift_window.h"
#include "app/modules/dashboard/dashboard_refresh_preference.h"
#include "app/modules/logsheet/logsheet_rules.h"

namespace qrd {

namespace {

// Monday comes first because QDate::dayOfWeek() runs from 1 for Monday to 7 for Sunday.
const char* const kWeekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Needs a valid date: an invalid QDate has month 0, which would index before the table.
QString monthOf(const QDate& d) { return QString::fromLatin1(kMonths[d.month() - 1]); }
QString dayMonth(const QDate& d) { return QString::number(d.day()) + QLatin1Char(' ') + monthOf(d); }

// Equality and hash both read the roster through this list, so they agree on which parts of a site
// count. Roster order counts too.
QStringList siteSignatures(const QList<Site>& roster) {
    QStringList out;
    out.reserve(roster.size());
    for (const Site& s : roster) out.append(DashboardFilterState::siteSignature(s));
    return out;
}

}  // namespace

QString DashboardFilterState::siteSignature(const Site& site) {
    return site.id + QLatin1Char('|') + site.code + QLatin1Char('|') + site.name + QLatin1Char('|') +
           (site.isActive ? QStringLiteral("true") : QStringLiteral("false"));
}

// The roster is compared by signature, so a change in any other part of a site leaves two states
// equal. A field added here belongs in qHash() only if equal states still hash alike.
bool DashboardFilterState::operator==(const DashboardFilterState& o) const {
    return filter == o.filter && hour == o.hour && spec.dayStartHour() == o.spec.dayStartHour() &&
           spec.shiftHours() == o.spec.shiftHours() && rosterState == o.rosterState && policy == o.policy &&
           sections == o.sections && variants == o.variants && siteSignatures(roster) == siteSignatures(o.roster);
}

// Reads the same fields as operator==, so equal states get equal hashes. Hashing something that
// operator== ignores would break that.
size_t qHash(const DashboardFilterState& s, size_t seed) {
    QtPrivate::QHashCombine combine;
    seed = combine(seed, qHash(s.filter));
    seed = combine(seed, s.hour.microsSinceEpoch());
    seed = combine(seed, s.spec.dayStartHour());
    seed = combine(seed, s.spec.shiftHours());
    seed = combine(seed, int(s.rosterState));
    seed = combine(seed, qHash(s.policy));
    for (const QString& section : s.sections) seed = combine(seed, section);
    for (DashboardVariant v : s.variants) seed = combine(seed, int(v));
    for (const QString& site : siteSignatures(s.roster)) seed = combine(seed, site);
    return seed;
}

QString RefreshStatus::caption() const {
    using logsheet_rules::detail::hhmm;
    // The order of the tests is the priority: a running refresh hides an outage, and an outage
    // hides the time of the last success.
    if (refreshing) return QStringLiteral("updating\u2026");
    if (staleSince) return QStringLiteral("offline since ") + hhmm(staleSince->toLocal());
    if (!refreshedAt) return QStringLiteral("not updated yet");
    return QStringLiteral("updated ") + hhmm(refreshedAt->toLocal());
}

BoardSpacing BoardSpacing::of(FormFactor formFactor) {
    static constexpr BoardSpacing desktop{20, 14}, tablet{16, 12}, mobile{14, 12};
    switch (formFactor) {
        case FormFactor::desktop: return desktop;
        case FormFactor::tablet: return tablet;
        case FormFactor::mobile: return mobile;
    }
    // Reached only by a value outside the enum; the switch returns for each named form factor.
    return desktop;
}

QString BoardSpacing::toString() const {
    return QStringLiteral("BoardSpacing(%1 / %2)").arg(margin).arg(gap);
}

namespace dashboard_filter_bar {

QString dayLabel(const QDate& day) {
    return QString::fromLatin1(kWeekdays[day.dayOfWeek() - 1]) + QLatin1Char(' ') + dayMonth(day);
}

QDate next(const QDate& day) { return day.addDays(1); }

// The end is excluded, so the plain difference is the count: 5 Mar to 10 Mar gives 5.
int daysIn(const DateRange& range) { return int(range.start.daysTo(range.end)); }

QString rangeLabel(const DateRange& range) {
    // From the excluded end back to the last day shown: 5 Mar to 10 Mar reads "5 – 9 Mar".
    const QDate last = range.end.addDays(-1);
    // Covers a single day, and also an empty or reversed range, which shows its start alone.
    if (last <= range.start) return dayMonth(range.start);
    const QString dash = QStringLiteral(" \u2013 ");
    if (last.year() == range.start.year() && last.month() == range.start.month())
        return QString::number(range.start.day()) + dash + QString::number(last.day()) + QLatin1Char(' ') +
               monthOf(last);
    return dayMonth(range.start) + dash + dayMonth(last);
}

QString summary(const DashboardFilterState& state) {
    const DashboardFilter& f = state.filter;
    const ShiftWindow w = f.windowFor(state.spec, state.hour);
    // The date on which the window starts, so a night shift that runs past midnight keeps the date
    // of its first evening.
    const QDate day = w.day.date();
    const QString kindWords = w.kind == ShiftKind::day ? QStringLiteral("Day shift") : QStringLiteral("Night shift");
    const DateGrain grain = dashboard_policy::boardShapeOf(f.variant()).grain;
    QStringList parts;
    switch (f.scope()) {
        case DashboardScope::range:
            // A range scope without a stored range falls back to the window's one day.
            parts << rangeLabel(f.range().value_or(DateRange{day, next(day)}));
            break;
        case DashboardScope::previousShift: parts << QStringLiteral("Previous") << kindWords; break;
        case DashboardScope::shift:
            // "Now" needs both a board that works by shift and a filter without an anchor;
            // otherwise the date is spelled out.
            if (grain == DateGrain::shift && !f.anchor()) parts << QStringLiteral("Now") << kindWords;
            else parts << dayLabel(day) << kindWords;
            break;
        case DashboardScope::today:
        case DashboardScope::yesterday:
            parts << dayLabel(day);
            if (f.shiftType()) parts << shell::label(*f.shiftType()) + QStringLiteral(" shift");
            break;
        case DashboardScope::week: parts << rangeLabel({day, day.addDays(7)}); break;
        case DashboardScope::month: parts << monthOf(day) + QLatin1Char(' ') + QString::number(day.year()); break;
    }
    if (!f.sites().isEmpty()) parts << f.sites().join(QStringLiteral(", "));
    if (f.section()) parts << *f.section();
    return parts.join(QStringLiteral(" \u00b7 "));
}

int extentOf(FormFactor formFactor) { return AppMetrics::control(formFactor) + 17; }

// The same figures as the margins in BoardSpacing::of(), held separately: change both together to
// keep them aligned.
int marginOf(FormFactor formFactor) {
    switch (formFactor) {
        case FormFactor::desktop: return 20;
        case FormFactor::tablet: return 16;
        case FormFactor::mobile: return 14;
    }
    return 20;
}

int gapOf(FormFactor formFactor) { return formFactor == FormFactor::mobile ? 8 : 12; }

StripLayout stripLayout(const StripMeasure& m) {
    StripLayout l;
    l.boardMenu = m.boardMenu ? m.boardLabel + kBoardMenuExtra : 0;
    // The count takes room only when at least one filter narrows the board.
    l.filters = m.summary + kFiltersExtra + (m.narrowing >= 1 ? m.countDigits + kCountExtra : 0);
    l.pill = m.pill ? m.pillLabel + kPillExtra : 0;
    // Reads the layout by reference, so each call reflects the steps taken so far. The caption is
    // left out, as it only gets what remains.
    const auto needed = [&] {
        return (m.boardMenu ? l.boardMenu + m.gap : 0) + l.filters + (m.pill ? m.gap + l.pill : 0) + m.gap +
               kRefreshButton;
    };
    // Example: gap 12, board label 60, summary 150, one count digit of 8, pill label 50. The full
    // strip needs 146 + 252 + 101 + 46 = 545. At width 500 the narrow board menu brings that to
    // 477 and the pill keeps its words; at 470 the pill shrinks too, giving 428.
    if (needed() > m.width && m.boardMenu) {
        l.boardMenu = kBoardMenuNarrow;
        l.boardMenuNarrowed = true;
        if (needed() > m.width && m.pill) {
            l.pill = kPillCompact;
            l.pillCompact = true;
        }
    } else if (needed() > m.width && m.pill) {
        l.pill = kPillCompact;
        l.pillCompact = true;
    }
    // Goes negative when even the narrowed parts don't fit; the caption is then dropped.
    const int room = m.width - needed();
    // The width reserved is that of the sizer text, not of the present caption, so a new status
    // doesn't move the layout.
    l.caption = m.captionSizer > room - kCaptionGap ? 0 : m.captionSizer;
    l.refreshArea = (l.caption > 0 ? l.caption + kCaptionGap : 0) + kRefreshButton;
    return l;
}

bool sectionsMatch(const QString& a, const QString& b) {
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

QStringList sectionOptions(const QStringList& sections, const std::optional<QString>& section) {
    QStringList out = sections;
    // Compared by sectionsMatch(), so "a1 " in the filter adds no second entry beside "A1".
    if (section && std::none_of(sections.begin(), sections.end(),
                                [&](const QString& s) { return sectionsMatch(s, *section); }))
        out.append(*section);
    return out;
}

// A section set in the filter is enough by itself, so the choice stays visible when the window has
// no sections.
bool showsSections(const DashboardFilterState& state) {
    return state.policy.section && (!state.sections.isEmpty() || state.filter.section().has_value());
}

QDate today(const DashboardFilterState& state) { return dashboard_policy::todayOf(state.spec, state.hour); }

DayBounds dayBounds(const DashboardFilterState& state, const QDate& day) {
    DayBounds b;
    b.first = state.policy.floor(state.spec, state.hour);
    // The shown day is kept inside the bounds even when it lies before the policy's floor or,
    // below, after today. With no floor, first stays empty.
    if (b.first && *b.first > day) b.first = day;
    const QDate t = today(state);
    b.last = day > t ? day : t;
    return b;
}

RangePick rangePickOf(const DashboardFilterState& state) {
    RangePick pick;
    const QDate t = today(state);
    pick.days = state.policy.range.value_or(7);
    pick.last = t;
    const std::optional<QDate> floor = state.policy.floor(state.spec, state.hour);
    // Without a policy floor the dialog reaches back two years.
    pick.first = floor.value_or(t.addYears(-2));
    if (const auto& r = state.filter.range()) {
        pick.initial = *r;
    } else {
        // The longest range that ends today: with 7 days on 10 Mar, 4 Mar up to the excluded 11
        // Mar. If the policy's cut leaves nothing, today alone is used.
        const DateRange wanted{t.addDays(-(pick.days - 1)), next(t)};
        pick.initial = state.policy.capRange(state.spec, wanted, state.hour).value_or(DateRange{t, next(t)});
    }
    return pick;
}

bool selectable(const QDate& day, const std::optional<QDate>& pendingStart, const QDate& first, const QDate& last,
                int days) {
    if (day < first || day > last) return false;
    if (!pendingStart) return true;
    // Counted both ways because the second pick may come before the first. With 7 days and 10 Mar
    // pending, 4 to 16 Mar pass, within first and last.
    return std::abs(pendingStart->daysTo(day)) <= days - 1;
}

std::optional<DateRange> appliedRange(const std::optional<QDate>& start, const std::optional<QDate>& end) {
    if (!start || !start->isValid()) return std::nullopt;
    // A missing or invalid end makes a one-day range.
    const QDate e = end && end->isValid() ? *end : *start;
    const QDate from = std::min(*start, e), to = std::max(*start, e);
    // Picks of 9 Mar then 5 Mar give 5 Mar up to the excluded 10 Mar.
    return DateRange{from, next(to)};
}

DashboardFilter filterOfRange(const DashboardFilterState& state, const DateRange& picked) {
    const DateRange cut = state.policy.capRange(state.spec, picked, state.hour).value_or(picked);
    return state.filter.onRange(cut);
}

QList<IntervalEntry> intervalEntries(int seconds) {
    QList<IntervalEntry> out;
    for (int s : {30, 60, 120, 0}) {
        const QString label = s > 0 ? QStringLiteral("Every ") + DashboardRefreshPreference::labelOf(s)
                                    : QStringLiteral("Off \u00b7 on demand");
        // An interval outside the four offered, such as 45, leaves no entry checked.
        out.append({s, label, s == seconds});
    }
    return out;
}

QString refreshTooltip(bool hasIntervalAction) {
    return hasIntervalAction ? QStringLiteral("Refresh now \u00b7 hold for the interval") : QStringLiteral("Refresh now");
}

}  // namespace dashboard_filter_bar
}  // namespace qrd
