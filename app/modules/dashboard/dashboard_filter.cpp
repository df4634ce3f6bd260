/*
 * Holds what a board is set to show, its sites, section and stretch of time, and turns that choice
 * into a shift window, a key and saved JSON. A change makes a new filter through the constructor,
 * which sorts the sites and fills in the board's default scope. Without an anchor the window
 * follows the clock; with one it stays at that instant. Stepping and validation work by resolving
 * candidate windows with windowFor() and comparing them with today, the running shift and the
 * policy's floor. Validation settles board and sites first, because the policy and shift pattern
 * used by its later steps depend on them.
 */
#include "app/modules/dashboard/dashboard_filter.h"

#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonValue>
#include <algorithm>

namespace qrd {

namespace {

using dashboard_filter::defaultScopeFor;

QStringList sortedSites(QStringList sites) {
    // Sorting comes first because unique drops only neighbours that are equal. Sites picked as B,
    // A, B become A, B, so the order of picking affects neither the key nor which site counts as
    // the first.
    std::sort(sites.begin(), sites.end());
    sites.erase(std::unique(sites.begin(), sites.end()), sites.end());
    return sites;
}

QDateTime localOf(const Instant& t) { return t.toLocal().toQDateTime(); }

// A time that cannot be converted becomes a default Instant instead of an error.
Instant instantOf(const QDateTime& t) { return Instant::fromQDateTime(t).value_or(Instant()); }

// A local date at midnight as the key writes it: ISO-8601 without a zone.
QString dateText(const QDate& d) { return Instant::localMidnight(d).toIso(); }

// From date A to date B, each at the day start hour; production day A, kind day.
ShiftWindow span(const ShiftSpec& spec, const QDate& a, const QDate& b) {
    // The end date is not included: with a day start of 06:00, 3 March to 5 March runs from 06:00
    // on the 3rd to 06:00 on the 5th, which is the production days 3 and 4. Week, month and range
    // windows all come from here, so they carry their first day as the production day.
    return {ShiftSpec::localAt(a, 0), ShiftKind::day, ShiftSpec::localAt(a, spec.dayStartHour()),
            ShiftSpec::localAt(b, spec.dayStartHour())};
}

// The production day of X, or its one shift of the type.
ShiftWindow dayWindow(const ShiftSpec& spec, const QDate& x, const std::optional<ShiftType>& type) {
    if (!type) return span(spec, x, x.addDays(1));
    // The day start hour is used as the reference because it lies within production day X, so a
    // night shift that runs past midnight is still found as the one belonging to X.
    const TimeRange r = spec.shiftOf(ShiftSpec::localAt(x, spec.dayStartHour()), *type);
    return {ShiftSpec::localAt(x, 0), shiftKindOf(*type), r.start, r.end};
}

}  // namespace

// ---- The filter -----------------------------------------------------------------------------------

DashboardFilter::DashboardFilter(Fields f)
    : variant_(f.variant),
      sites_(sortedSites(std::move(f.sites))),
      section_(std::move(f.section)),
      scope_(f.scope.value_or(defaultScopeFor(f.variant))),
      shiftType_(f.shiftType),
      range_(f.range),
      anchor_(f.anchor) {}

DashboardFilter DashboardFilter::copyWith(const Change& c) const {
    // Variant, sites and scope can be replaced but not cleared. For section, shift type, range and
    // anchor a field left out keeps its value, while an explicit nullopt clears it, so the two
    // must not be mixed up. Nothing here checks that the new scope suits the new variant;
    // validatedFilter() does.
    return DashboardFilter({.variant = c.variant.value_or(variant_),
                            .sites = c.siteIds.value_or(sites_),
                            .section = c.section.applyTo(section_),
                            .scope = c.scope.value_or(scope_),
                            .shiftType = c.shiftType.applyTo(shiftType_),
                            .range = c.range.applyTo(range_),
                            .anchor = c.anchor.applyTo(anchor_)});
}

QString DashboardFilter::key() const {
    // Absent parts stay as empty text, so each part keeps its place between the bars and a missing
    // section cannot be read as a missing shift type. The anchor is not in the key, so code that
    // must tell two anchored filters apart has to compare it as well.
    return QStringList{enumName(variant_),
                       sites_.join(u'+'),
                       section_.value_or(QString()),
                       enumName(scope_),
                       shiftType_ ? enumName(*shiftType_) : QString(),
                       range_ ? dateText(range_->start) : QString(),
                       range_ ? dateText(range_->end) : QString()}
        .join(u'|');
}

QJsonObject DashboardFilter::toJson() const {
    // Only the sites and the section are saved. Scope, shift type, range and anchor are not, so a
    // restored board opens on its default window.
    return {{QStringLiteral("sites"), QJsonArray::fromStringList(sites_)},
            {QStringLiteral("section"), section_ ? QJsonValue(*section_) : QJsonValue(QJsonValue::Null)}};
}

DashboardFilter DashboardFilter::fromJson(DashboardVariant variant, const QJsonObject& object) {
    // Takes what it can use: a `sites` value that is not an array gives no sites, entries that are
    // not strings are skipped, and a section that is not a string means none. The variant comes
    // from the caller, not from the JSON.
    QStringList sites;
    if (const QJsonValue list = object.value(QStringLiteral("sites")); list.isArray()) {
        for (const QJsonValue& v : list.toArray()) {
            if (v.isString()) sites.append(v.toString());
        }
    }
    std::optional<QString> section;
    if (const QJsonValue s = object.value(QStringLiteral("section")); s.isString()) section = s.toString();
    return DashboardFilter({.variant = variant, .sites = sites, .section = section});
}

DashboardFilter DashboardFilter::live() const {
    // Keeps board, sites and section and drops the rest, so the constructor puts back the default
    // scope. This is the form the steps below return when a move lands on the present, so that the
    // board follows the clock again.
    return DashboardFilter({.variant = variant_, .sites = sites_, .section = section_});
}

DashboardFilter DashboardFilter::onDay(const QDate& day, const Instant& now, const ShiftSpec& spec) const {
    std::optional<Instant> anchor;
    // Today gets no anchor and so rolls over with the clock; another day is pinned at its day
    // start hour, which lies inside that production day. The shift type is kept, so a board
    // narrowed to nights stays so.
    if (day != dashboard_filter::today(spec, now)) anchor = instantOf(ShiftSpec::localAt(day, spec.dayStartHour()));
    return copyWith({.scope = DashboardScope::today, .range = std::nullopt, .anchor = anchor});
}

QDate DashboardFilter::dayOf(const ShiftSpec& spec, const Instant& now) const {
    // Goes by the production day, not the calendar date: with a day start of 06:00, 02:00 on 5
    // March belongs to 4 March.
    return spec.productionDayOf(localOf(anchor_.value_or(now))).date();
}

ShiftWindow DashboardFilter::windowFor(const ShiftSpec& spec, const Instant& now) const {
    // The anchor stands in for the present, so the relative scopes, previous shift and yesterday
    // among them, count from it when it is set.
    const QDateTime r = localOf(anchor_.value_or(now));
    const QDate d = dayOf(spec, now);
    switch (scope_) {
        case DashboardScope::shift: {
            // With no shift type chosen, the one running at the reference instant is used, so an
            // unanchored filter moves on at the change of shift.
            const ShiftType type = shiftType_.value_or(spec.typeAt(r));
            const TimeRange shift = spec.shiftOf(r, type);
            return {ShiftSpec::localAt(d, 0), shiftKindOf(type), shift.start, shift.end};
        }
        case DashboardScope::previousShift:
            // One minute before a shift's start always lies in the shift before, whatever the
            // shift length.
            return ShiftWindow::containing(spec, spec.startOfShift(r).addSecs(-60));
        case DashboardScope::today: return dayWindow(spec, d, shiftType_);
        case DashboardScope::yesterday: return dayWindow(spec, d.addDays(-1), shiftType_);
        case DashboardScope::week: {
            // Qt numbers Monday as 1, so a Wednesday, 3, goes back two days and a Monday none.
            const QDate monday = d.addDays(-(d.dayOfWeek() - 1));
            return span(spec, monday, monday.addDays(7));
        }
        case DashboardScope::month: {
            const QDate first(d.year(), d.month(), 1);
            return span(spec, first, first.addMonths(1));
        }
        case DashboardScope::range: {
            // A range scope without a range shows the single production day of the reference.
            const DateRange chosen = range_.value_or(DateRange{d, d.addDays(1)});
            return span(spec, chosen.start, chosen.end);
        }
    }
    // Reached only by a scope value outside the enum; it then shows the one production day.
    return span(spec, d, d.addDays(1));
}

// ---- Moving the window ---------------------------------------------------------------------------------

namespace {

// Whole days between the two dates (as midnights in UTC, so a change of
// daylight saving never shifts the count).
qint64 daysBetween(const QDate& a, const QDate& b) { return a.daysTo(b); }

// The longest range a step keeps the length of.
constexpr qint64 kMaxRangeDays = 1048576;

}  // namespace

std::optional<DashboardFilter> DashboardFilter::stepped(int n, const Instant& now, const BoardPolicy& policy,
                                                        const ShiftSpec& spec) const {
    // Moves the window n steps, back when n is negative. An empty result means the step is not
    // possible, because it would pass the policy's floor or enter the future. Where a step lands
    // on the present, the result drops its anchor.
    if (n == 0) return *this;
    const QDate todayDate = dashboard_filter::today(spec, now);
    const std::optional<QDate> floor = policy.floor(spec, now);
    const QDateTime nowLocal = localOf(now);

    if (scope_ == DashboardScope::range) {
        const DateRange r = range_.value_or(DateRange{todayDate, todayDate.addDays(1)});
        // An empty or reversed range counts as one day, and the upper bound keeps the product with
        // n well inside 64 bits.
        const qint64 length = std::clamp<qint64>(daysBetween(r.start, r.end), 1, kMaxRangeDays);
        const QDate tomorrow = todayDate.addDays(1);
        const qint64 by = qint64(n) * length;
        if (n < 0) {
            // A range already starting at the floor cannot go back. One that would pass it is held
            // there at full length: 10 to 17 March moved back a week with a floor of 5 March gives
            // 5 to 12 March, not 3 to 10.
            if (floor && !(r.start > *floor)) return std::nullopt;
            QDate start = r.start.addDays(by);
            if (floor && start < *floor) start = *floor;
            return onRange(DateRange{start, start.addDays(length)});
        }
        // Range ends are exclusive, so a range that includes today ends tomorrow and cannot go
        // further. With today 20 March, 10 to 17 March moved on a week would end on the 24th; it
        // is held at the 21st and becomes 14 to 21 March.
        if (!(r.end < tomorrow)) return std::nullopt;
        QDate end = r.end.addDays(by);
        if (end > tomorrow) end = tomorrow;
        return onRange(DateRange{end.addDays(-length), end});
    }

    if (scope_ == DashboardScope::previousShift ||
        (scope_ == DashboardScope::shift && policy.grain == DateGrain::shift)) {
        ShiftWindow w = windowFor(spec, now);
        for (int i = 0; i < std::abs(n); ++i) {
            // Walks shift by shift instead of adding hours. A window's end is the first instant of
            // the next shift, and a minute before its start is in the previous one.
            w = ShiftWindow::containing(spec, n < 0 ? w.start.addSecs(-60) : w.end);
        }
        // Tested before the future and the floor, so the running shift can always be reached.
        if (w == ShiftWindow::containing(spec, nowLocal)) return live();
        if (w.start > nowLocal) return std::nullopt;
        if (floor && w.day.date() < *floor) return std::nullopt;
        // A step from the previous-shift scope ends as a plain shift with type and anchor set,
        // since "previous" would move on at the next change of shift.
        return copyWith({.scope = DashboardScope::shift,
                         .shiftType = w.kind == ShiftKind::day ? ShiftType::day : ShiftType::night,
                         .range = std::nullopt,
                         .anchor = instantOf(w.start)});
    }

    if (scope_ == DashboardScope::today || scope_ == DashboardScope::yesterday) {
        // Starts from the day actually shown, so one step forward from yesterday gives today.
        const QDate day = windowFor(spec, now).day.date().addDays(n);
        if (day > todayDate) return std::nullopt;
        if (floor && day < *floor) return std::nullopt;
        const DashboardFilter f = onDay(day, now, spec);
        const DashboardFilter liveForm = live();
        // The live form is used only when it shows exactly the same window. With a shift type
        // chosen, or on a board whose default is not today, the windows can differ and the day
        // filter is kept.
        if (f.windowFor(spec, now) == liveForm.windowFor(spec, now)) return liveForm;
        return f;
    }

    // A shift on a day-grain board, a week or a month: the anchor moves.
    const Instant a = anchor_.value_or(now);
    Instant moved = a;
    switch (scope_) {
        case DashboardScope::week: moved = a.addSecs(qint64(n) * 7 * 24 * 3600); break;
        case DashboardScope::month: {
            const QDateTime t = localOf(a);
            const QDate d = t.date();
            // Holding the day to 28 gives a date that exists in every month, so 31 March moved
            // back one becomes 28 February. The time of day is kept on purpose: 02:00 on 1 April
            // belongs to production month March, and moved back to 02:00 on 1 March it belongs to
            // February.
            const QDate first = QDate(d.year(), d.month(), std::clamp(d.day(), 1, 28)).addMonths(n);
            moved = instantOf(QDateTime(first, QTime(t.time().hour(), t.time().minute()), Qt::LocalTime));
            break;
        }
        default:
            // With a shift type chosen the step is a whole day, to the same shift of the
            // neighbouring day; without one it is a single shift length.
            moved = shiftType_ ? a.addSecs(qint64(n) * 24 * 3600) : a.addSecs(qint64(n) * spec.shiftHours() * 3600);
            break;
    }
    const DashboardFilter unanchored = copyWith({.anchor = std::nullopt});
    const DashboardFilter f = copyWith({.anchor = moved});
    const ShiftWindow w1 = f.windowFor(spec, now);
    // When the moved window is the present one, the anchor is dropped but scope and shift type
    // stay, unlike live().
    if (w1 == unanchored.windowFor(spec, now)) return unanchored;
    if (w1.start > nowLocal) return std::nullopt;
    // A week or month is judged by its first day, so one that begins before the floor is refused.
    if (floor && w1.day.date() < *floor) return std::nullopt;
    return f;
}

DashboardFilter DashboardFilter::onShift(const QDate& day, ShiftType shiftType, const ShiftSpec& spec) const {
    // Anchored even when the day is today, unlike onDay(), because a named shift must not change
    // with the clock.
    return copyWith({.scope = DashboardScope::shift,
                     .shiftType = shiftType,
                     .range = std::nullopt,
                     .anchor = instantOf(ShiftSpec::localAt(day, spec.dayStartHour()))});
}

DashboardFilter DashboardFilter::onRange(const DateRange& range) const {
    // The two dates fix the window by themselves, so shift type and anchor are cleared.
    return copyWith(
        {.scope = DashboardScope::range, .shiftType = std::nullopt, .range = range, .anchor = std::nullopt});
}

int DashboardFilter::activeNarrowing() const {
    // Counts a shift type, a window other than the default, and a section. Only day-grain boards
    // count the shift type, and not on a range, which ignores it. A day-grain board on its default
    // window, narrowed to nights and one section, gives 2.
    const bool dayGrain = dashboard_policy::boardShapeOf(variant_).grain == DateGrain::day;
    int n = 0;
    if (dayGrain && scope_ != DashboardScope::range && shiftType_) ++n;
    if (!isDefaultWindow()) ++n;
    if (section_) ++n;
    return n;
}

bool DashboardFilter::isDefaultWindow() const { return !anchor_ && scope_ == defaultScopeFor(variant_); }

QString DashboardFilter::toString() const {
    return QStringLiteral("DashboardFilter(") + key() + QStringLiteral(", anchor: ") +
           (anchor_ ? anchor_->toIso() : QStringLiteral("null")) + u')';
}

bool DashboardFilter::operator==(const DashboardFilter& other) const {
    // The key leaves the anchor out, so it is compared here as well.
    return anchor_ == other.anchor_ && key() == other.key();
}

size_t qHash(const DashboardFilter& filter, size_t seed) {
    // Built from the same two parts that operator== compares. A part added to one has to be
    // reflected in the other, since equal filters must hash alike to be found in a QHash.
    const std::optional<Instant>& a = filter.anchor();
    return qHashMulti(seed, filter.key(), a.has_value(), a ? a->microsSinceEpoch() : 0, a && a->isUtc());
}

// ---- Scopes and validation --------------------------------------------------------------------------

namespace dashboard_filter {

QString label(DashboardScope scope) {
    switch (scope) {
        case DashboardScope::shift: return QStringLiteral("Shift");
        case DashboardScope::previousShift: return QStringLiteral("Previous");
        case DashboardScope::today: return QStringLiteral("Today");
        case DashboardScope::yesterday: return QStringLiteral("Yesterday");
        case DashboardScope::week: return QStringLiteral("Week");
        case DashboardScope::month: return QStringLiteral("Month");
        case DashboardScope::range: return QStringLiteral("Range");
    }
    return {};
}

DashboardScope defaultScopeFor(DashboardVariant variant) {
    // Each default must also be among the scopes scopesFor() accepts for the board, because
    // validatedFilter() falls back on it without testing it again.
    switch (variant) {
        case DashboardVariant::executive: return DashboardScope::month;
        case DashboardVariant::mineManager:
        case DashboardVariant::siteSupervisor: return DashboardScope::today;
        case DashboardVariant::admin: return DashboardScope::week;
        case DashboardVariant::productionManager:
        case DashboardVariant::shiftSupervisor:
        case DashboardVariant::engineering:
        case DashboardVariant::tallyClerk: return DashboardScope::shift;
    }
    return DashboardScope::shift;
}

QList<DashboardScope> scopeSegmentsFor(DashboardVariant variant) {
    using S = DashboardScope;
    switch (variant) {
        case DashboardVariant::executive: return {S::month, S::yesterday, S::range};
        case DashboardVariant::mineManager:
        case DashboardVariant::siteSupervisor: return {S::today, S::yesterday};
        case DashboardVariant::productionManager:
        case DashboardVariant::engineering: return {S::shift, S::today, S::week, S::month, S::range};
        case DashboardVariant::shiftSupervisor:
        case DashboardVariant::tallyClerk: return {S::shift, S::previousShift};
        case DashboardVariant::admin: return {S::today, S::week, S::month, S::range};
    }
    return {};
}

QList<DashboardScope> scopesFor(DashboardVariant variant, const BoardPolicy& policy) {
    using S = DashboardScope;
    // What validation accepts, which can be wider than the segments offered: the mine manager's
    // board has no range segment, yet takes a range when the policy allows one.
    switch (variant) {
        case DashboardVariant::mineManager:
            return policy.range ? QList<S>{S::today, S::yesterday, S::range} : QList<S>{S::today, S::yesterday};
        case DashboardVariant::shiftSupervisor:
        case DashboardVariant::tallyClerk: return {S::shift, S::previousShift};
        default: return scopeSegmentsFor(variant);
    }
}

QDate today(const ShiftSpec& spec, const Instant& now) { return dashboard_policy::todayOf(spec, now); }

bool isMultiSite(DashboardVariant variant) {
    return variant == DashboardVariant::executive || variant == DashboardVariant::admin;
}

DashboardFilter validatedFilter(const DashboardFilter& filter, const QList<DashboardVariant>& allowedVariants,
                                const Instant& now, const PolicyOf& policyOf, const SitesOf& sitesOf,
                                const SpecOf& specOf) {
    using S = DashboardScope;

    // 1. A board the user may open.
    DashboardVariant variant = filter.variant();
    // An empty list of allowed boards leaves the choice as it is.
    if (!allowedVariants.isEmpty() && !allowedVariants.contains(variant)) variant = allowedVariants.first();

    // 2. One site on a single-site board.
    const bool multiSite = isMultiSite(variant);
    QStringList sites = filter.sites();
    if (!multiSite && sites.size() > 1) sites = QStringList{sites.first()};

    // 3. Only sites open to the board; a single-site board falls back on the first of them.
    if (const std::optional<QStringList> open = sitesOf(variant)) {
        QStringList kept;
        for (const QString& code : sites) {
            if (open->contains(code)) kept.append(code);
        }
        // Only a single-site board is given a site in place of those removed; a multi-site board
        // keeps its empty list.
        if (kept.isEmpty() && !multiSite && !open->isEmpty()) kept = QStringList{open->first()};
        sites = kept;
    }

    // 4. The policy and the shift pattern of the first site.
    const std::optional<QString> site = sites.isEmpty() ? std::nullopt : std::optional<QString>(sites.first());
    const BoardPolicy policy = policyOf(variant, site);
    const ShiftSpec spec = specOf(site);
    const QDate todayDate = today(spec, now);

    // 5.
    DashboardFilter f = filter.copyWith({.variant = variant, .siteIds = sites});

    // 6. A scope the board accepts.
    if (!scopesFor(variant, policy).contains(f.scope())) {
        // Shift type, range and anchor belonged to the refused scope, so they go with it.
        f = f.copyWith({.scope = defaultScopeFor(variant),
                        .shiftType = std::nullopt,
                        .range = std::nullopt,
                        .anchor = std::nullopt});
    }

    // 7. A range only on the range scope, cut to the policy.
    if (f.scope() == S::range) {
        DashboardFilter::Change change{.shiftType = std::nullopt, .anchor = std::nullopt};
        const DateRange wanted = f.range().value_or(DateRange{todayDate, todayDate.addDays(1)});
        if (const auto capped = policy.capRange(spec, wanted, now)) change.range = *capped;
        f = f.copyWith(change);
    } else if (f.range()) {
        f = f.copyWith({.range = std::nullopt});
    }

    // 8. Anchors held to the board's grain, never in the future.
    const QDateTime nowLocal = localOf(now);
    if (policy.grain == DateGrain::shift) {
        if (f.scope() == S::previousShift) {
            f = f.copyWith({.shiftType = std::nullopt, .anchor = std::nullopt});
        } else if (f.scope() == S::shift && (f.anchor() || f.shiftType())) {
            // Type and anchor are resolved to one real shift. A future or running shift becomes
            // the live form; a past one is stored with its own type and exact start, so filters
            // that reach the same shift by different anchors end up equal.
            const ShiftWindow w = f.windowFor(spec, now);
            if (w.start > nowLocal || w == ShiftWindow::containing(spec, nowLocal)) {
                f = f.live();
            } else {
                f = f.copyWith({.shiftType = shiftTypeOf(w.kind), .anchor = instantOf(w.start)});
            }
        }
    } else if (f.anchor() && (f.scope() == S::today || f.scope() == S::yesterday)) {
        const QDate d = f.windowFor(spec, now).day.date();
        // The day shown and the anchor's day differ on the yesterday scope. If today is 20 March
        // and the anchor lies on the 21st, the day shown is the 20th, which is allowed, but the
        // anchor is in the future, so the filter is rewritten as a plain today.
        const QDate anchoredDay = f.dayOf(spec, now);
        if (d > todayDate) {
            f = f.live();
        } else if (anchoredDay == todayDate) {
            f = f.copyWith({.anchor = std::nullopt});
        } else if (anchoredDay > todayDate) {
            f = f.onDay(d, now, spec);
        }
    }

    // 9. Nothing behind the policy's floor.
    if (const auto floor = policy.floor(spec, now);
        floor && f.scope() != S::range && f.windowFor(spec, now).day.date() < *floor) {
        f = f.live();
    }

    // 10. A section only where the policy and the scope allow one.
    const bool sectionScope = f.scope() == S::shift || f.scope() == S::previousShift || f.scope() == S::today ||
                              f.scope() == S::yesterday || f.scope() == S::range;
    // Comes last because earlier steps can change the scope, and live() carries the section along.
    // Week and month windows never keep a section.
    if (f.section() && !(policy.section && sectionScope)) f = f.copyWith({.section = std::nullopt});
    return f;
}

}  // namespace dashboard_filter
}  // namespace qrd
