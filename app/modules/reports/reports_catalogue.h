#pragma once
// The reports the program knows, built and announced, each with its title,
// a line on what it holds, how often it is sent and the permissions that open
// it. A constant table: the reports page lists what a user may open, and
// each report page asks it whether its own report is open to the user.
#include <optional>

#include <QList>
#include <QSet>
#include <QString>

#include "app/records/enums.h"

namespace qrd {

// When a report is sent; the reports page groups its entries in this order.
enum class ReportCadence { everyHour, everyShift, everyDay, overAPeriod, everyMonth };

template <>
struct EnumTraits<ReportCadence> {
    static constexpr std::string_view typeName = "ReportCadence";
    static constexpr std::string_view list = "everyHour, everyShift, everyDay, overAPeriod, everyMonth";
};

// "Every hour", "Every shift", "Every day", "Over a period", "Every month".
QString labelOf(ReportCadence cadence);

// One entry of the catalogue.
struct ReportSpec {
    QString id{};     // the key the report pages and the shell's report intent use
    QString title{};
    QString blurb{};  // one line on what the report holds
    ReportCadence cadence = ReportCadence::everyHour;
    QSet<QString> permissions{};  // holding any one of them opens the report
    bool built = false;           // false for a report announced but not yet there
    std::optional<QString> note{};  // shown in place of the open action; none for built reports

    bool operator==(const ReportSpec&) const = default;
};

namespace reports_catalogue {

inline const ReportSpec kHourly{
    .id = QStringLiteral("hourly"),
    .title = QStringLiteral("Hourly Report"),
    .blurb = QStringLiteral("The hour just captured, one digger at a time, written to be pasted into WhatsApp"),
    .cadence = ReportCadence::everyHour,
    .permissions = {QStringLiteral("logsheet.capture"), QStringLiteral("report.read")},
    .built = true,
    .note = std::nullopt,
};
inline const ReportSpec kUtilisation{
    .id = QStringLiteral("utilisation"),
    .title = QStringLiteral("Availability & Utilisation"),
    .blurb = QStringLiteral("The owner's calculator for every machine, class and fleet"),
    .cadence = ReportCadence::overAPeriod,
    .permissions = {QStringLiteral("report.read")},
    .built = true,
    .note = std::nullopt,
};
inline const ReportSpec kMeters{
    .id = QStringLiteral("meters"),
    .title = QStringLiteral("Meter Record"),
    .blurb = QStringLiteral("Openings, closings, and what is still owed, machine by machine"),
    .cadence = ReportCadence::overAPeriod,
    .permissions = {QStringLiteral("site.read"), QStringLiteral("logsheet.capture"), QStringLiteral("report.read")},
    .built = true,
    .note = std::nullopt,
};
inline const ReportSpec kDieselSheet{
    .id = QStringLiteral("diesel-sheet"),
    .title = QStringLiteral("Shift Diesel Issues"),
    .blurb = QStringLiteral("The paper sheet for one tank or bowser, with the meter and pump checks"),
    .cadence = ReportCadence::everyShift,
    .permissions = {QStringLiteral("logsheet.capture"), QStringLiteral("report.read")},
    .built = true,
    .note = std::nullopt,
};
inline const ReportSpec kDieselSummary{
    .id = QStringLiteral("diesel-summary"),
    .title = QStringLiteral("Diesel Summary"),
    .blurb = QStringLiteral("Litres, stock, L/h by machine and contractor, and what to check"),
    .cadence = ReportCadence::overAPeriod,
    .permissions = {QStringLiteral("report.read")},
    .built = true,
    .note = std::nullopt,
};
inline const ReportSpec kShift{
    .id = QStringLiteral("shift"),
    .title = QStringLiteral("Shift Report"),
    .blurb = QStringLiteral("What the shift moved, what stopped it, what it hands over"),
    .cadence = ReportCadence::everyShift,
    .permissions = {QStringLiteral("report.read")},
    .built = true,
    .note = std::nullopt,
};
inline const ReportSpec kDaily{
    .id = QStringLiteral("daily"),
    .title = QStringLiteral("Daily Production"),
    .blurb = QStringLiteral("The production day, both shifts, against plan"),
    .cadence = ReportCadence::everyDay,
    .permissions = {QStringLiteral("report.read")},
    .built = false,
    .note = QStringLiteral("Phase 3"),
};
inline const ReportSpec kDowntime{
    .id = QStringLiteral("downtime"),
    .title = QStringLiteral("Downtime Report"),
    .blurb = QStringLiteral("What stopped, why, how long, and which machines repeat"),
    .cadence = ReportCadence::overAPeriod,
    .permissions = {QStringLiteral("report.read")},
    .built = false,
    .note = QStringLiteral("Phase 4"),
};
inline const ReportSpec kMonthly{
    .id = QStringLiteral("monthly"),
    .title = QStringLiteral("Monthly Production"),
    .blurb = QStringLiteral("Plan against actual, cumulative, by stream"),
    .cadence = ReportCadence::everyMonth,
    .permissions = {QStringLiteral("report.read")},
    .built = false,
    .note = QStringLiteral("a month needs a server view; the device reads raw rows and stops at 7 days"),
};

// The nine entries, in catalogue order.
const QList<ReportSpec>& all();

// The entries, in catalogue order, that any of the held permissions opens
// (names compared exactly, letter case included); announced ones too.
QList<ReportSpec> reportsFor(const QSet<QString>& held);

}  // namespace reports_catalogue

}  // namespace qrd
