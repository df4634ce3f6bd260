#pragma once
// Downtime stops into stopped minutes. Stops are clipped to a window, merged
// so that no minute counts twice, and each minute is charged to one cause in
// a fixed order: engineering first, then the causes in their stored order.
#include <optional>
#include <utility>

#include <QList>
#include <QMap>
#include <QString>

#include "app/core/instant.h"
#include "app/core/meter_segments.h"
#include "app/records/downtime.h"
#include "app/records/enums.h"

namespace qrd {

// One downtime stop as the stop rules see it; no machine for a whole-site stop.
struct StopInterval {
    std::optional<QString> machineId{};
    DowntimeCategory category = DowntimeCategory::engineering;
    bool engineering = false;
    Instant start{};
    std::optional<Instant> end{};  // absent while the stop is open
    bool live = true;              // false for a voided stop

    // From a stored stop: voided when it has an end date, engineering when its
    // cause is of the engineering family.
    static StopInterval of(const Downtime& downtime);

    bool operator==(const StopInterval&) const = default;
};

// [start, end) in instants.
struct InstantRange {
    Instant start{};
    Instant end{};

    // Whole minutes, truncated.
    qint64 minutes() const { return (end - start).count() / 60'000'000; }

    bool operator==(const InstantRange&) const = default;
};

// Minutes by cause, in the order the causes were charged.
struct CauseMinutes {
    QList<std::pair<DowntimeCategory, qint64>> entries{};

    // The minutes of a cause; 0 when it was never charged.
    qint64 value(DowntimeCategory category) const;
    bool contains(DowntimeCategory category) const;
    bool isEmpty() const { return entries.isEmpty(); }
    // Adds minutes to a cause, appending it when it is new.
    void add(DowntimeCategory category, qint64 minutes);

    bool operator==(const CauseMinutes&) const = default;
};

// One machine's stopped minutes over a window.
struct MachineStopMinutes {
    qint64 engineeringMinutes = 0;  // covered by its engineering-family stops
    qint64 otherMinutes = 0;        // covered by every stop charged to it, less engineering
    qint64 siteMinutes = 0;         // what whole-site stops add beyond its own stops
    CauseMinutes causes{};

    bool operator==(const MachineStopMinutes&) const = default;
};

// The stopped minutes of every machine of a site over a window.
struct StopHours {
    bool chargeWholeSite = true;
    QMap<QString, MachineStopMinutes> byMachine{};  // machines with stops of their own
    qint64 wholeSiteMinutes = 0;                    // whole-site stops of non-engineering causes
    CauseMinutes wholeSiteCauses{};

    // A machine without stops of its own carries the whole-site minutes when
    // they are charged to every machine, and nothing otherwise.
    MachineStopMinutes forMachine(const QString& machineId) const;

    bool operator==(const StopHours&) const = default;
};

namespace stop_hours {

using StopPair = std::pair<StopInterval, InstantRange>;

struct Charge {
    qint64 engineeringMinutes = 0;  // union of the engineering stops
    qint64 totalMinutes = 0;        // union of all of them
    CauseMinutes causes{};

    bool operator==(const Charge&) const = default;
};

// The part of a stop inside [from, to), or none; an open stop runs until
// `openUntil`. A voided stop gives none.
std::optional<InstantRange> clipStop(const StopInterval& stop, Instant from, Instant openUntil, Instant to);

// Whole minutes covered by the union of the ranges; ranges that touch merge,
// and each merged run is truncated to whole minutes on its own.
qint64 unionMinutesOf(QList<InstantRange> ranges);

// Charges clipped stops: each minute goes to the first cause, engineering
// stops first, then by cause in stored order.
Charge charge(QList<StopPair> pairs);

// The stopped minutes of the stops over [from, to). Open stops run until
// `now` or `to`, whichever is earlier.
StopHours stopHours(Instant from, Instant now, const QList<StopInterval>& stops, Instant to,
                    bool chargeWholeSite = true);

// The minutes by cause of all the stops together within the window, machine
// and whole-site alike, each minute counted once.
CauseMinutes causeMinutes(const QList<StopInterval>& stops, Instant from, Instant now, Instant to);

// True for a live open stop when, since its start, a usable segment of its
// machine (of any machine for a whole-site stop) advanced more than 1.0 h:
// the meter kept running, so the stop was probably never closed.
bool probablyForgotten(const StopInterval& stop, const QList<MeterSegment>& segments);
bool probablyForgotten(const StopInterval& stop, const QMap<QString, QList<MeterSegment>>& segments);

}  // namespace stop_hours
}  // namespace qrd
