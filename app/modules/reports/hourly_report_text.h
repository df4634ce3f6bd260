#pragma once
// The hourly report as message text, pasted into the site's messaging
// group: a heading, one block per digger, the hour's and the shift's totals,
// the rollover machines and the stops. A text between asterisks shows bold.
// Also the plan band of a figure and the wording of a stop's span and cause,
// which the report document and the report page reuse. Pure functions; every
// time is written from its own fields.
#include <optional>

#include <QString>
#include <QStringList>

#include "app/core/instant.h"
#include "app/modules/reports/hourly_report_figures.h"

namespace qrd {

// Where a figure stands against its plan: at 100 % or more, at 90 % or
// more, below 90 %.
enum class PlanBand { onPlan, nearPlan, behindPlan };

template <>
struct EnumTraits<PlanBand> {
    static constexpr std::string_view typeName = "PlanBand";
    static constexpr std::string_view list = "onPlan, nearPlan, behindPlan";
};

namespace hourly_report_text {

// None when either value is missing or the plan is not above zero.
std::optional<PlanBand> planBand(std::optional<double> actual, std::optional<double> plan);

// The glyph of the stop's cause: by category for engineering, diesel
// filling, weather and blasting, then a stand-by in the description; empty
// when none fits.
QString causeGlyph(const HourlyDelay& stop);

// "07:05 - 07:50 - 45m" for a resumed stop; an open one reads "since 07:05 -
// 45m and counting" while the hour runs, else "since 07:05 - 45m to 08:00,
// still down". A time on another calendar day than `reference` carries its
// day and month ("3 Dec 22:15").
QString stopSpan(const HourlyDelay& stop, const Instant& asOf, const Instant& reference, bool running);

// What open stops are measured to: `now` before the hour's end, else the end.
Instant stopsAsOf(const HourlyReport& report);

// The message line by line; `markers` adds the plan and cause glyphs.
QStringList hourlyReportLines(const HourlyReport& report, bool markers);

// The lines joined with `lineEnding`; none follows the last line.
QString renderHourlyReport(const HourlyReport& report, const QString& lineEnding, bool markers);

}  // namespace hourly_report_text

}  // namespace qrd
