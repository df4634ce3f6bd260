#pragma once
// How far back and how wide a board's dates may go, and whether it narrows by
// section: each role has a policy, each board a shape, and `policyFor` merges
// the policies of the grants that count for a board (at a site, or over all
// the user's sites) into one `BoardPolicy`.
#include <QDate>
#include <QList>
#include <QString>
#include <optional>

#include "app/core/access_grants.h"
#include "app/core/instant.h"
#include "app/core/shift_pattern.h"
#include "app/modules/dashboard/dashboard_variant.h"

namespace qrd {

// Whether a policy's sites are all of the organisation's or the posted ones.
enum class SiteMode { org, posted };
// The unit a board's date choice moves by.
enum class DateGrain { day, shift };

template <>
struct EnumTraits<SiteMode> {
    static constexpr std::string_view typeName = "SiteMode";
    static constexpr std::string_view list = "org, posted";
};
template <>
struct EnumTraits<DateGrain> {
    static constexpr std::string_view typeName = "DateGrain";
    static constexpr std::string_view list = "day, shift";
};

// Calendar dates from `start` to `end`, the end excluded (the day after the
// last day shown).
struct DateRange {
    QDate start;
    QDate end;

    bool operator==(const DateRange&) const = default;
};

// One role's policy.
struct RolePolicy {
    SiteMode siteMode = SiteMode::posted;
    std::optional<int> lookBack{};  // days
    std::optional<int> range{};     // days

    bool operator==(const RolePolicy&) const = default;
};

// What a board offers.
struct BoardShape {
    DateGrain grain = DateGrain::day;
    bool ranges = false;    // a date range
    bool sections = false;  // a section narrowing

    bool operator==(const BoardShape&) const = default;
};

struct BoardPolicy {
    bool open = false;  // the user may see the board
    SiteMode siteMode = SiteMode::posted;
    DateGrain grain = DateGrain::day;
    // How many production days back, today included, the board may show;
    // none: no limit.
    std::optional<int> lookBack{};
    // The longest date range in days; none: no range scope.
    std::optional<int> range{};
    bool section = false;  // a section narrowing is allowed

    // The earliest production day the board may show: `lookBack` - 1 days
    // before today's production day; none without a look-back.
    std::optional<QDate> floor(const ShiftSpec& spec, const Instant& now) const;
    // The range cut to the policy: ending with today at the latest, at least
    // one day, at most `range` days, starting no earlier than the floor; none
    // when the policy has no range.
    std::optional<DateRange> capRange(const ShiftSpec& spec, const DateRange& range, const Instant& now) const;

    // "BoardPolicy(open: true, posted, day, lookBack: null, range: 7, section: true)".
    QString toString() const;

    bool operator==(const BoardPolicy&) const = default;
};

size_t qHash(const BoardPolicy& policy, size_t seed = 0);

namespace dashboard_policy {

// The policy of a role code; none for a code the table does not know.
std::optional<RolePolicy> rolePolicyOf(const QString& role);

// Mine manager: day, ranges, sections. Shift supervisor: shift, sections.
// Tally clerk: shift. Every other variant: day, sections.
BoardShape boardShapeOf(DashboardVariant variant);

// The merged policy of the grants that count for the variant, at the site
// when one is given (the widest wins), else over all the user's sites (the
// narrowest wins). A board the user may not open, or one no grant counts
// for, gets a closed policy: posted, two days back, no range.
BoardPolicy policyFor(DashboardVariant variant, const QList<RoleGrant>& grants, const std::optional<QString>& siteId);

// The calendar date of the production day that holds `now`.
QDate todayOf(const ShiftSpec& spec, const Instant& now);

}  // namespace dashboard_policy
}  // namespace qrd
