/*
 * Builds filter values and words their parts for display. The constructor draws a new serial, so
 * copyWith, and clearedHere through it, returns a filter that isSameAs tells apart from its
 * source, while a plain C++ copy keeps the serial. The table behind notUsedHere is shared by the
 * whole process, but the two methods that depend on such a map take it as an argument and do not
 * read the table themselves.
 */
#include "app/core/shell/shell_filter.h"

#include <atomic>

namespace qrd {

namespace shell {

QString label(ShiftStatus status) {
    switch (status) {
        case ShiftStatus::open: return QStringLiteral("Open");
        case ShiftStatus::inProgress: return QStringLiteral("In Progress");
        case ShiftStatus::pendingApproval: return QStringLiteral("Pending Approval");
        case ShiftStatus::approved: return QStringLiteral("Approved");
        case ShiftStatus::closed: return QStringLiteral("Closed");
    }
    // Reached only by a value outside the enumeration. Without a default case, a compiler can warn
    // when a new status has no label.
    return {};
}

QString label(RulerPeriod period) {
    switch (period) {
        case RulerPeriod::shift: return QStringLiteral("Shift");
        case RulerPeriod::day: return QStringLiteral("Day");
        case RulerPeriod::week: return QStringLiteral("Week");
        case RulerPeriod::month: return QStringLiteral("Month");
        case RulerPeriod::custom: return QStringLiteral("Custom");
    }
    return {};
}

QString label(ShiftType type) {
    return type == ShiftType::day ? QStringLiteral("Day") : QStringLiteral("Night");
}

QString label(ShiftCrew crew) {
    switch (crew) {
        case ShiftCrew::a: return QStringLiteral("A");
        case ShiftCrew::b: return QStringLiteral("B");
        case ShiftCrew::c: return QStringLiteral("C");
    }
    return {};
}

}  // namespace shell

namespace {
// The atomic increment gives filters built on different threads different serials; the first one
// is 1.
quint64 nextSerial() {
    static std::atomic<quint64> counter{0};
    return ++counter;
}
}  // namespace

Observable<FilterNotUsed>& notUsedHere() {
    static Observable<FilterNotUsed> table;
    return table;
}

ShellFilter::ShellFilter(MineSite site, RulerPeriod period, ShiftType shiftType, TimeRange window,
                         std::optional<ShiftCrew> crew, std::optional<QString> section,
                         std::optional<shell::ShiftStatus> status)
    : site_(std::move(site)),
      period_(period),
      shiftType_(shiftType),
      crew_(crew),
      window_(std::move(window)),
      section_(std::move(section)),
      status_(status),
      serial_(nextSerial()) {}

// An empty optional keeps the current value, but for crew, section and status empty can also mean
// cleared, hence applyTo instead of value_or.
ShellFilter ShellFilter::copyWith(const ShellFilterChange& change) const {
    return ShellFilter(change.site.value_or(site_), change.period.value_or(period_),
                       change.shiftType.value_or(shiftType_), change.window.value_or(window_),
                       change.crew.applyTo(crew_), change.section.applyTo(section_), change.status.applyTo(status_));
}

// With a crew and a status set, a page that does not apply crew gets 1, not 2.
int ShellFilter::narrowingHere(const FilterNotUsed& notUsed) const {
    int n = 0;
    if (status_) ++n;
    if (section_ && !notUsed.contains(FilterControl::section)) ++n;
    if (crew_ && !notUsed.contains(FilterControl::crew)) ++n;
    return n;
}

ShellFilter ShellFilter::clearedHere(const FilterNotUsed& notUsed) const {
    ShellFilterChange change;
    change.status = std::nullopt;
    // A field left untouched would be kept by copyWith, so clearing needs an explicit nullopt.
    // Where the page does not apply the control, the current value is set again, and an empty one
    // stays empty.
    change.crew = notUsed.contains(FilterControl::crew) ? FilterField<ShiftCrew>(crew_) : std::nullopt;
    change.section = notUsed.contains(FilterControl::section) ? FilterField<QString>(section_) : std::nullopt;
    return copyWith(change);
}

QString ShellFilter::toString() const {
    const QString none = QStringLiteral("null");
    // The multi-argument arg() fills the places in one pass, so a section text that itself
    // contains "%7" is not expanded.
    return QStringLiteral("ShellFilter(site: %1, period: %2, shiftType: %3, crew: %4, window: %5, section: %6, "
                          "status: %7)")
        .arg(site_.code, enumName(period_), enumName(shiftType_), crew_ ? enumName(*crew_) : none,
             window_.toString(), section_.value_or(none), status_ ? enumName(*status_) : none);
}

}  // namespace qrd
