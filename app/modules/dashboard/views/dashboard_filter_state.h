#pragma once
// The two values the dashboard page hands its filter strip, and the rules
// the strip, its panel, its refresh control and its range dialog follow.
// Everything here is plain: no widget, no clock (the state's hour is the
// present moment for every window, step and limit worked out from it).
//
//   const DashboardFilterState s{.filter = dash.filter(), .hour = dash.hourNow(), ...};
//   dashboard_filter_bar::summary(s);           // "Now · Day shift · NPIT"
//   RefreshStatus{.staleSince = t}.caption();  // "offline since 07:40"
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "app/core/breakpoints.h"
#include "app/core/instant.h"
#include "app/core/shift_pattern.h"
#include "app/modules/dashboard/dashboard_filter.h"
#include "app/modules/dashboard/dashboard_policy.h"
#include "app/modules/dashboard/dashboard_variant.h"
#include "app/records/site.h"

namespace qrd {

// Everything the strip and its panel show.
struct DashboardFilterState {
    DashboardFilter filter{DashboardFilter::Fields{}};
    // The dashboard clock floored to the hour (local).
    Instant hour{};
    ShiftSpec spec{};
    // The sites open to the user on this board, in roster order.
    QList<Site> roster{};
    RosterState rosterState = RosterState::none;
    // The sections met in the current window.
    QStringList sections{};
    // The boards the user may switch between, the home board first.
    QList<DashboardVariant> variants{};
    BoardPolicy policy{};

    // "<id>|<code>|<name>|<active>": what of a site the strip shows.
    static QString siteSignature(const Site& site);

    bool operator==(const DashboardFilterState& other) const;
};

size_t qHash(const DashboardFilterState& state, size_t seed = 0);

// How fresh the board's figures are.
struct RefreshStatus {
    // The end of the last complete refresh from the server.
    std::optional<Instant> refreshedAt{};
    bool refreshing = false;
    // Since when the server could not be reached.
    std::optional<Instant> staleSince{};

    // "updating…", "offline since HH:mm", "not updated yet" or "updated HH:mm",
    // the first that holds.
    QString caption() const;
    bool offline() const { return !refreshing && staleSince.has_value(); }

    bool operator==(const RefreshStatus&) const = default;
};

// The page margin (beside the board and the strip) and the gap between a
// board's cards, between the lines of a row and between a split's columns.
struct BoardSpacing {
    double margin = 20;
    double gap = 14;

    static BoardSpacing of(FormFactor formFactor);
    // "BoardSpacing(<margin> / <gap>)".
    QString toString() const;
    bool operator==(const BoardSpacing&) const = default;
};

namespace dashboard_filter_bar {

// "Mon 5 Mar".
QString dayLabel(const QDate& day);
// The label of a range whose end is excluded: "5 Mar", "5 – 9 Mar" or
// "28 Feb – 3 Mar"; never a year.
QString rangeLabel(const DateRange& range);
// The calendar day after.
QDate next(const QDate& day);
// Whole days from the range's start date to its end date.
int daysIn(const DateRange& range);

// What the filters button reads: the period, the site code when one is
// named, the section as stored; joined by " · ".
QString summary(const DashboardFilterState& state);

// The height the page keeps for the strip: the control height plus 17.
int extentOf(FormFactor formFactor);
// The page margin the filters drop-down keeps from the screen's edges.
int marginOf(FormFactor formFactor);
// The space between the strip's elements.
int gapOf(FormFactor formFactor);

// ---- the strip's width steps ----

inline constexpr int kBoardMenuExtra = 74;     // beside the board's label
inline constexpr int kBoardMenuNarrow = 66;    // the button without its label
inline constexpr int kFiltersExtra = 74;       // beside the summary
inline constexpr int kCountExtra = 20;         // beside the count's digits
inline constexpr int kPillExtra = 39;          // beside "GO LIVE"
inline constexpr int kPillCompact = 40;        // the icon alone
inline constexpr int kRefreshButton = 34;
inline constexpr int kCaptionGap = 8;
inline const QString kCaptionSizer = QStringLiteral("offline since 00:00");

// The measured widths the layout needs (whole pixels, rounded up).
struct StripMeasure {
    int width = 0;              // the strip's
    int gap = 12;
    bool boardMenu = false;     // two boards or more
    int boardLabel = 0;         // the current board's label
    int summary = 0;
    int narrowing = 0;          // the count on the filters button
    int countDigits = 0;        // the count written in digits
    bool pill = false;          // off the default window
    int pillLabel = 0;          // "GO LIVE" in the pill's style
    int captionSizer = 0;       // "offline since 00:00" in the caption's style
};

// The widths the strip gives its elements; 0: not shown.
struct StripLayout {
    int boardMenu = 0;
    bool boardMenuNarrowed = false;
    int filters = 0;            // natural width: the button may shrink below it
    int pill = 0;
    bool pillCompact = false;
    int caption = 0;
    int refreshArea = 0;        // caption (with its gap) and the refresh button

    bool operator==(const StripLayout&) const = default;
};

// The board menu gives up its label first, then the pill its words, then
// the caption goes.
StripLayout stripLayout(const StripMeasure& m);

// ---- the panel ----

// Sections match trimmed and case-blind.
bool sectionsMatch(const QString& a, const QString& b);
// The window's sections in order, then the filter's section when none of them matches it.
QStringList sectionOptions(const QStringList& sections, const std::optional<QString>& section);
// The section group shows where the policy allows sections and there is a section to show.
bool showsSections(const DashboardFilterState& state);
// Today's production day of the state's hour.
QDate today(const DashboardFilterState& state);

// The first and last pickable days of the day field showing `day`.
struct DayBounds {
    std::optional<QDate> first{};
    QDate last{};
    bool operator==(const DayBounds&) const = default;
};
DayBounds dayBounds(const DashboardFilterState& state, const QDate& day);

// ---- the range dialog ----

// What the range dialog opens with.
struct RangePick {
    DateRange initial{};
    QDate first{};   // the first pickable day
    QDate last{};    // today
    int days = 7;    // the longest range
    bool operator==(const RangePick&) const = default;
};
RangePick rangePickOf(const DashboardFilterState& state);
// With a first day picked, only days within `days - 1` of it either way.
bool selectable(const QDate& day, const std::optional<QDate>& pendingStart, const QDate& first, const QDate& last,
                int days);
// The range "Apply" gives for a picked start and end: from the earlier to
// the day after the later; none without a start.
std::optional<DateRange> appliedRange(const std::optional<QDate>& start, const std::optional<QDate>& end);
// The filter a picked range applies against the state current when the
// dialog closed: the range cut by its policy (kept as picked when the cut
// leaves nothing).
DashboardFilter filterOfRange(const DashboardFilterState& state, const DateRange& picked);

// ---- the refresh control ----

struct IntervalEntry {
    int seconds = 0;
    QString label;
    bool current = false;
    bool operator==(const IntervalEntry&) const = default;
};
// 30, 60, 120 s and off, the interval in force checked.
QList<IntervalEntry> intervalEntries(int seconds);
QString refreshTooltip(bool hasIntervalAction);

}  // namespace dashboard_filter_bar
}  // namespace qrd
