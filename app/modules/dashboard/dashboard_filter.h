#pragma once
// What a dashboard board shows: the board, the sites, an optional logsheet
// section and a time scope with the window it yields. A filter never changes
// once built; `copyWith` makes a changed copy. `validatedFilter` turns any
// requested filter into the nearest one the user's boards, sites and role
// policy allow. Nothing here reads a clock: `now` and the site's spec are
// passed in.
//
//   const DashboardFilter f({.variant = DashboardVariant::mineManager, .sites = {"NPIT"}});
//   const ShiftWindow w = f.copyWith({.scope = DashboardScope::yesterday}).windowFor(spec, hourNow);
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "app/core/instant.h"
#include "app/core/shell/shell_filter.h"
#include "app/core/shift_pattern.h"
#include "app/core/shift_window.h"
#include "app/modules/dashboard/dashboard_policy.h"
#include "app/modules/dashboard/dashboard_variant.h"

namespace qrd {

// In this order (the window rules rely on it).
enum class DashboardScope { shift, previousShift, today, yesterday, week, month, range };

template <>
struct EnumTraits<DashboardScope> {
    static constexpr std::string_view typeName = "DashboardScope";
    static constexpr std::string_view list = "shift, previousShift, today, yesterday, week, month, range";
};

// How far the board's site list stands, in this order: no site open yet
// while the reference rows are pending, no site rows at all, site rows of
// which none is open to the user on this board, at least one open.
enum class RosterState { loading, none, closed, ready };

template <>
struct EnumTraits<RosterState> {
    static constexpr std::string_view typeName = "RosterState";
    static constexpr std::string_view list = "loading, none, closed, ready";
};

class DashboardFilter {
public:
    // Everything a filter holds; a scope left out is the variant's default.
    struct Fields {
        DashboardVariant variant = DashboardVariant::mineManager;
        QStringList sites{};
        std::optional<QString> section{};
        std::optional<DashboardScope> scope{};
        std::optional<ShiftType> shiftType{};
        std::optional<DateRange> range{};
        std::optional<Instant> anchor{};
    };

    // What `copyWith` changes. Variant, sites and scope cannot be emptied:
    // none keeps them. Section, shift type, range and anchor are kept when
    // left out and cleared by an explicit none (`.anchor = std::nullopt`).
    struct Change {
        std::optional<DashboardVariant> variant{};
        std::optional<QStringList> siteIds{};
        FilterField<QString> section{};
        std::optional<DashboardScope> scope{};
        FilterField<ShiftType> shiftType{};
        FilterField<DateRange> range{};
        FilterField<Instant> anchor{};
    };

    // The sites are kept sorted and without repeats.
    explicit DashboardFilter(Fields fields);

    DashboardVariant variant() const { return variant_; }
    // Site codes; empty: no site chosen.
    const QStringList& sites() const { return sites_; }
    const std::optional<QString>& section() const { return section_; }
    DashboardScope scope() const { return scope_; }
    // Narrows a day scope to one shift, or picks the shift of a shift scope.
    const std::optional<ShiftType>& shiftType() const { return shiftType_; }
    // For the range scope.
    const std::optional<DateRange>& range() const { return range_; }
    // The moment the window is worked out around instead of now; none: live.
    const std::optional<Instant>& anchor() const { return anchor_; }

    DashboardFilter copyWith(const Change& change) const;

    // "<variant>|<sites joined by +>|<section>|<scope>|<shift type>|<range
    // start>|<range end>", an absent part empty, the range's dates as local
    // date-times without a zone. The anchor is not part of it.
    QString key() const;

    // The stored form: {"sites": [...], "section": text or null}.
    QJsonObject toJson() const;
    // A filter of the variant with the object's "sites" (its texts, sorted,
    // without repeats) when it is an array and "section" when it is a text,
    // on the variant's default scope. Members of another type are left out.
    static DashboardFilter fromJson(DashboardVariant variant, const QJsonObject& object);

    // The same board, sites and section on the variant's default scope, with
    // no shift type, range or anchor.
    DashboardFilter live() const;
    // On the scope today of the day's date: the range cleared, the shift type
    // kept, anchored at the day start unless the day is today's production day.
    DashboardFilter onDay(const QDate& day, const Instant& now, const ShiftSpec& spec) const;
    // The production day of the anchor, or of `now` without one.
    QDate dayOf(const ShiftSpec& spec, const Instant& now) const;
    // The window of the scope around the anchor (or `now`).
    ShiftWindow windowFor(const ShiftSpec& spec, const Instant& now) const;

    // ---- moving the window ----
    //
    // `now` is the current hour instant, `policy` the board's and `spec` the
    // site's shift pattern. Every move answers none rather than go past the
    // next production day or behind the policy's floor.

    // The window moved by `n` periods (negative: earlier), or none when it
    // cannot move that way. A range moves by its own length; a shift on a
    // shift-grain board (or the previous shift) walks shift by shift and
    // lands on the live filter at the running shift; a day moves a
    // production day; a week seven days; a month a calendar month (the day
    // of the month held to at most the 28th).
    std::optional<DashboardFilter> stepped(int n, const Instant& now, const BoardPolicy& policy,
                                           const ShiftSpec& spec) const;
    // On the shift of the type on that day: anchored at the day start, the
    // range cleared.
    DashboardFilter onShift(const QDate& day, ShiftType shiftType, const ShiftSpec& spec) const;
    // On the range scope over those dates; anchor and shift type cleared.
    DashboardFilter onRange(const DateRange& range) const;

    // How many narrowings the filter bar counts, 0 to 3: a shift type on a
    // day-grain board (outside a range), a window other than the default one,
    // a section.
    int activeNarrowing() const;
    // No anchor, and the board's default scope.
    bool isDefaultWindow() const;

    // "DashboardFilter(<key>, anchor: <anchor or null>)".
    QString toString() const;

    // Equal keys and equal anchors (the same instant held in the same kind of zone).
    bool operator==(const DashboardFilter& other) const;

private:
    DashboardVariant variant_;
    QStringList sites_;
    std::optional<QString> section_;
    DashboardScope scope_;
    std::optional<ShiftType> shiftType_;
    std::optional<DateRange> range_;
    std::optional<Instant> anchor_;
};

size_t qHash(const DashboardFilter& filter, size_t seed = 0);

namespace dashboard_filter {

// "Shift", "Previous", "Today", "Yesterday", "Week", "Month", "Range".
QString label(DashboardScope scope);

// Executive: month. Mine manager, site supervisor: today. Admin: week.
// Every other board: shift.
DashboardScope defaultScopeFor(DashboardVariant variant);
// The scopes a board offers, in display order.
QList<DashboardScope> scopeSegmentsFor(DashboardVariant variant);
// The scopes validation accepts: the offered ones, the mine manager's range
// only when its policy has a range length.
QList<DashboardScope> scopesFor(DashboardVariant variant, const BoardPolicy& policy);
// The calendar date of the production day that holds `now`.
QDate today(const ShiftSpec& spec, const Instant& now);

// Executive and admin boards show several sites; the others one.
bool isMultiSite(DashboardVariant variant);

// The board's policy at a site code (none: no site).
using PolicyOf = std::function<BoardPolicy(DashboardVariant, const std::optional<QString>&)>;
// The codes of the active sites open to the user on a board; none while no
// site list is loaded.
using SitesOf = std::function<std::optional<QStringList>(DashboardVariant)>;
// The spec of a site code (the shell's when none matches).
using SpecOf = std::function<ShiftSpec(const std::optional<QString>&)>;

// The allowed filter nearest to the requested one: an allowed board, its
// sites, an offered scope, the range cut by the policy, anchors held to the
// board's grain, nothing in the future or behind the policy's floor, and a
// section only where the policy and the scope allow one.
DashboardFilter validatedFilter(const DashboardFilter& filter, const QList<DashboardVariant>& allowedVariants,
                                const Instant& now, const PolicyOf& policyOf, const SitesOf& sitesOf,
                                const SpecOf& specOf);

}  // namespace dashboard_filter
}  // namespace qrd
