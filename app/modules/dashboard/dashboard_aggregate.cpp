// The aggregate's frame: its memos, the input weight, the window days and
// kinds, and the shift and day helpers every family of figures shares.
#include "app/modules/dashboard/dashboard_aggregate.h"

#include <cmath>

namespace qrd {

namespace dashboard_math {

double q(double x) {
    if (!std::isfinite(x)) return x;
    return std::round(x * 10) / 10;
}

double sum(const QList<double>& values) {
    double total = 0;
    for (double v : values) total += v;
    return total;
}

// The stored moment is absent until a memo is first filled, so a missing `b` counts as changed and
// forces a refill.
bool sameInstant(const Instant& a, const std::optional<Instant>& b) { return b && a.isSameMoment(*b); }

Instant quarterHourFloor(const Instant& t) {
    constexpr qint64 quarter = 900'000'000;  // microseconds
    const qint64 us = t.microsSinceEpoch();
    qint64 floored = us - us % quarter;
    // The remainder takes the sign of the dividend, so moments before the epoch need one more step
    // down: for -1 the remainder is -1, the line above gives 0, and this makes it -900,000,000.
    if (us % quarter < 0) floored -= quarter;
    return Instant::fromMicrosSinceEpoch(floored, t.isUtc());
}

std::optional<QString> sectionKey(const std::optional<QString>& name) {
    if (!name) return std::nullopt;
    QString key = name->trimmed().toLower();
    // A name of nothing but spaces ends up here too, so it compares as no section at all.
    if (key.isEmpty()) return std::nullopt;
    return key;
}

}  // namespace dashboard_math

namespace {

// Weights of the host's lists in the input weight.
constexpr qint64 kTx = 131;
constexpr qint64 kLines = 7;
constexpr qint64 kStops = 19;
constexpr qint64 kHours = 23;
constexpr qint64 kRollovers = 29;
constexpr qint64 kPlans = 3;
constexpr qint64 kReadings = 17;
constexpr qint64 kFactors = 5;
constexpr qint64 kTruckFactors = 37;
constexpr qint64 kShifts = 8191;
constexpr qint64 kRecentShifts = 4099;
constexpr qint64 kStopShifts = 41;
constexpr qint64 kPostings = 43;
constexpr qint64 kDieselTanks = 47;
constexpr qint64 kDieselSheets = 53;
constexpr qint64 kDieselMoves = 59;
constexpr qint64 kMachines = 11;
constexpr qint64 kMaterials = 13;

// At most this many window days.
constexpr int kMaxWindowDays = 402;

Instant instantOf(const QDateTime& t) { return Instant::fromQDateTime(t).value_or(Instant()); }

}  // namespace

// ---- Memo -----------------------------------------------------------------------------------------

qint64 DashboardAggregate::inputWeight() const {
    // Separate multipliers keep a gain in one list from simply hiding a loss in another: one
    // reading fewer and one factor more leave the row count equal but move the weight by 5 - 17 =
    // -12.
    const AggregateHost& h = host_;
    qint64 weight = h.tx().size() * kTx + h.lines().size() * kLines + h.stops().size() * kStops +
                    h.hours().size() * kHours + h.rollovers().size() * kRollovers + h.plans().size() * kPlans +
                    h.readings().size() * kReadings + h.factors().size() * kFactors +
                    h.truckFactors().size() * kTruckFactors + h.shiftsInWindow().size() * kShifts +
                    h.recentShifts().size() * kRecentShifts + h.dieselTanks().size() * kDieselTanks +
                    h.dieselSheets().size() * kDieselSheets + h.dieselMoves().size() * kDieselMoves +
                    h.machineById().size() * kMachines + h.materialById().size() * kMaterials;
    if (const auto* list = h.stopShifts()) weight += list->size() * kStopShifts;
    if (const auto* list = h.postings()) weight += list->size() * kPostings;
    return weight;
}

QHash<QString, std::any>& DashboardAggregate::mainMap() const {
    const qint64 revision = host_.revision();
    const Instant hour = host_.hourNow();
    const QString key = host_.filterKey();
    if (main_.filterKey != key) {
        main_.map.clear();
        main_.filterKey = key;
        // No revision of 0 or more equals -1, so the check below also runs and stamps the new
        // revision, hour and weight.
        main_.revision = -1;
    }
    const qint64 weight = inputWeight();
    if (main_.revision != revision || !dashboard_math::sameInstant(hour, main_.hour) || main_.weight != weight) {
        main_.map.clear();
        main_.revision = revision;
        main_.hour = hour;
        main_.weight = weight;
    }
    return main_.map;
}

QHash<QString, std::any>& DashboardAggregate::quarterMap() const {
    const qint64 revision = host_.revision();
    const Instant hour = host_.hourNow();
    const Instant quarter = host_.quarterNow();
    const QString key = host_.filterKey();
    const qint64 weight = inputWeight();
    // All stamps are tested before any is written, and they are replaced together with the map, so
    // the entries belong to one set of inputs. On the first read the stored key is absent and
    // differs from any string.
    if (quarter_.filterKey != key || quarter_.revision != revision || quarter_.weight != weight ||
        !dashboard_math::sameInstant(hour, quarter_.hour) || !dashboard_math::sameInstant(quarter, quarter_.quarter)) {
        quarter_.map.clear();
        quarter_.filterKey = key;
        quarter_.revision = revision;
        quarter_.weight = weight;
        quarter_.hour = hour;
        quarter_.quarter = quarter;
    }
    return quarter_.map;
}

// ---- Window days and kinds --------------------------------------------------------------------------

QList<Instant> DashboardAggregate::windowDays() const {
    const QString key = host_.filterKey();
    // The key alone decides reuse, so the host's window and day start hour must not change while
    // `filterKey` stays the same.
    if (daysKey_ == key) return days_;
    const ShiftSpec spec = host_.spec();
    const ShiftWindow w = host_.window();
    const QDate first = spec.productionDayOf(w.start).date();
    QList<Instant> days;
    for (int i = 0; i < kMaxWindowDays; ++i) {
        const QDate date = first.addDays(i);
        // A day that starts exactly at the window end is outside. With a 6 o'clock day start,
        // Monday 06:00 to Wednesday 06:00 gives Monday and Tuesday. The test skips the first day
        // so that an empty window still has one.
        if (i > 0 && ShiftSpec::localAt(date, spec.dayStartHour()) >= w.end) break;
        days.append(Instant::localMidnight(date));
    }
    daysKey_ = key;
    days_ = days;
    return days_;
}

bool DashboardAggregate::isShiftWindow() const { return windowWholeHours() <= host_.spec().shiftHours(); }

bool DashboardAggregate::isMultiDay() const { return windowDays().size() > 1; }

// The floored hour is compared, so a window ending at 18:30 still counts as live at 18:45, while
// one ending at 18:00 stops at 18:00 sharp.
bool DashboardAggregate::isLive() const { return host_.hourNow() < windowEnd(); }

bool DashboardAggregate::started() const {
    if (isShiftWindow()) return shiftRow().has_value();
    return !host_.shiftsInWindow().isEmpty();
}

std::optional<Shift> DashboardAggregate::shiftRow() const {
    // The return type is spelled out because the branches return different types. It is also the
    // type stored under the key, and reading the same key as another type would throw.
    return memoize(QStringLiteral("shiftRow"), [this]() -> std::optional<Shift> {
        if (!isShiftWindow()) return std::nullopt;
        const ShiftWindow w = host_.window();
        const QString site = host_.siteId();
        for (const Shift& s : host_.shiftsInWindow()) {
            if (w.matches(s, site)) return s;
        }
        return std::nullopt;
    });
}

Instant DashboardAggregate::measuredAt() const {
    const Instant quarter = quarterNow();
    const Instant end = windowEnd();
    // With a window end of 18:00, a clock of 17:52 gives 17:45, and 18:20 gives 18:00 rather than
    // 18:15.
    return quarter < end ? quarter : end;
}

Instant DashboardAggregate::productionDateOf(const Instant& instant) const {
    return Instant::localMidnight(host_.spec().productionDayOf(instant.toLocal().toQDateTime()).date());
}

std::optional<Shift> DashboardAggregate::shiftAt(const Instant& instant) const {
    for (const Shift& s : host_.shiftsInWindow()) {
        // The end is exclusive, so the moment where two shifts meet belongs to the later one.
        if (s.startsAt <= instant && instant < s.endsAt) return s;
    }
    return std::nullopt;
}

ShiftWindow DashboardAggregate::dayWindowOf(const QDate& date) const {
    const int h = host_.spec().dayStartHour();
    // The end is taken from the next calendar date, not by adding 24 hours to the start.
    return {ShiftSpec::localAt(date, 0), ShiftKind::day, ShiftSpec::localAt(date, h),
            ShiftSpec::localAt(date.addDays(1), h)};
}

int DashboardAggregate::breakMinutesAt(const Instant& hour) const {
    const QList<SiteBreak>& all = host_.siteBreaks();
    if (all.isEmpty()) return 0;
    const QString site = host_.siteId();
    QList<SiteBreak> inForce;
    for (const SiteBreak& b : all) {
        // Any end date takes a break out, whatever that date is, and `hour` plays no part in this
        // choice.
        if (b.siteId == site && !b.endDate) inForce.append(b);
    }
    return logsheet_rules::breakMinutesOf(inForce, hour, host_.spec());
}

Instant DashboardAggregate::windowStart() const { return instantOf(host_.window().start); }

Instant DashboardAggregate::windowEnd() const { return instantOf(host_.window().end); }

Instant DashboardAggregate::windowDay() const {
    const QDateTime day = host_.window().day;
    // The window's own day wins; only without a valid one is the date worked out from the start.
    return day.isValid() ? Instant::localMidnight(day.toLocalTime().date()) : productionDateOf(windowStart());
}

std::optional<QString> DashboardAggregate::sectionChosen() const { return dashboard_math::sectionKey(host_.section()); }

int DashboardAggregate::windowWholeHours() const {
    const ShiftWindow w = host_.window();
    // Division drops the part hour, so 12 h 59 min counts as 12 and still passes as a shift window
    // where shifts last 12 hours.
    return static_cast<int>(w.start.msecsTo(w.end) / 3'600'000);
}

}  // namespace qrd
