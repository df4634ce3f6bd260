#pragma once
// The rows of the server's five performance rollups, one value type each,
// read from one JSON object of the procedure's answer. Numbers are read
// leniently (performance_figures::num: a missing or unreadable number is 0)
// and never fail; a "day" that is no date or an "hour_slot" that is no
// instant fails the row with a sentence (PerfRowError), and with it the
// whole answer.
#include <optional>
#include <stdexcept>

#include <QJsonObject>
#include <QString>

#include "app/core/instant.h"

namespace qrd {

// A row of a rollup that this program cannot read.
class PerfRowError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One site's plan and actual BCM for one production day ("perf_days").
struct PerfDayRow {
    QString siteId;
    Instant day;  // local midnight of "day" (yyyy-mm-dd)
    double wastePlanned = 0;
    double wasteActual = 0;
    double coalPlanned = 0;
    double coalActual = 0;
    double rehandlePlanned = 0;
    double rehandleActual = 0;

    static PerfDayRow fromJson(const QJsonObject& json);
    bool operator==(const PerfDayRow&) const = default;
};

// What one site moved of one material kind in one clock hour ("perf_hours").
struct PerfHourRow {
    QString siteId;
    Instant hourSlot;      // "hour_slot", an ISO-8601 instant, in local time
    QString materialKind;  // "coal", "rehandle"; any other kind counts as waste
    double bcm = 0;
    int loads = 0;  // rounded to the nearest whole load, halves away from zero

    static PerfHourRow fromJson(const QJsonObject& json);
    bool operator==(const PerfHourRow&) const = default;
};

// One machine's work at one site over the range ("perf_machines").
struct PerfMachineRow {
    QString siteId;
    QString machineId;
    bool loader = false;  // "role" is exactly "loader"; any other role hauls
    int loads = 0;
    double bcm = 0;
    std::optional<double> hours;  // meter hours; none when "hours" is absent or null

    static PerfMachineRow fromJson(const QJsonObject& json);
    bool operator==(const PerfMachineRow&) const = default;
};

// One site's downtime of one category, machine-bound stops apart
// ("perf_downtime"). The server also counts the stops; no figure uses them.
struct PerfDowntimeRow {
    QString siteId;
    QString category;           // a downtime category key ("engineering", ...)
    bool machineBound = false;  // only the JSON boolean true
    double minutes = 0;

    static PerfDowntimeRow fromJson(const QJsonObject& json);
    bool operator==(const PerfDowntimeRow&) const = default;
};

// Litres of one movement kind at one site, per machine where there is one
// ("perf_diesel").
struct PerfDieselRow {
    QString siteId;
    std::optional<QString> machineId;  // none when absent or null
    QString kind;                      // "issue" and "delivery" count; others are ignored
    double litres = 0;

    static PerfDieselRow fromJson(const QJsonObject& json);
    bool operator==(const PerfDieselRow&) const = default;
};

}  // namespace qrd
