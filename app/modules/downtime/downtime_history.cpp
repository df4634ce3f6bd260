/*
 * Builds one machine's downtime history over a counted window. The minute totals come from the
 * stop_hours calculation, while the listed spans are cut to the window here, marked as counting or
 * not, and grouped by shift day with the newest first. That mark ties the parts together: the
 * counters and each day's minutes both rely on it, so it has to be set before the spans are
 * grouped.
 */
#include "app/modules/downtime/downtime_history.h"

#include <algorithm>

#include "app/core/logsheet_rules.h"
#include "app/core/stop_hours.h"

namespace qrd {
namespace {

Instant instantOf(const QDateTime& at) { return Instant::fromQDateTime(at).value_or(Instant()); }

bool isEngineering(const Downtime& stop) {
    return logsheet_rules::downtimeFamily(stop.category) == DowntimeFamily::engineering;
}

}  // namespace

// Merges the counting spans before measuring, so 07:00 to 08:00 and 07:30 to 08:30 give 90
// minutes, not 120.
qint64 DowntimeDay::minutes() const {
    QList<InstantRange> ranges;
    for (const auto& span : spans) {
        if (span.counts) ranges << InstantRange{instantOf(span.start), instantOf(span.end)};
    }
    return stop_hours::unionMinutesOf(ranges);
}

namespace downtime_history {

// Cuts a stop to the window: for 06:00 to 18:00, a stop from 05:30 to 06:45 gives 06:00 to 06:45,
// 45 minutes, with beganBefore set. An open stop runs to now or the window's end, whichever is
// earlier. Nothing is returned when no time is left inside.
std::optional<StopSpan> spanOf(const Downtime& stop, const QDateTime& start, const QDateTime& end,
                               const QDateTime& now, const ShiftSpec& spec) {
    const QDateTime s = stop.stoppedAt.toLocal().toQDateTime();
    const std::optional<QDateTime> r =
        stop.resumedAt ? std::optional(stop.resumedAt->toLocal().toQDateTime()) : std::nullopt;
    const QDateTime from = s <= start ? start : s;
    const QDateTime to = r ? *r : (now < end ? now : end);
    const QDateTime spanEnd = to < end ? to : end;
    if (!(from < spanEnd)) return std::nullopt;
    StopSpan span;
    span.stop = stop;
    span.start = from;
    span.end = spanEnd;
    span.minutes = from.msecsTo(spanEnd) / 60000;
    span.beganBefore = s < start;
    // Tells whether the stop outlasted the window, not whether it is open: an open stop gives
    // false while now is before the window's end.
    span.stillDown = r ? *r > end : !(now < end);
    // Uses the cut start, so a stop from before the window is listed under the window's first
    // shift.
    span.window = ShiftWindow::containing(spec, from);
    return span;
}

MachineDowntime machineDowntime(const CountedWindow& window, const QString& machineId, const QDateTime& now,
                                const QList<Downtime>& stops, const ShiftSpec& spec) {
    MachineDowntime history;
    history.machineId = machineId;
    if (window.isEmpty()) return history;

    QList<StopInterval> intervals;
    intervals.reserve(stops.size());
    for (const auto& stop : stops) intervals << StopInterval::of(stop);
    const StopHours hours = stop_hours::stopHours(instantOf(window.start), instantOf(now), intervals,
                                                  instantOf(window.end), true);
    const MachineStopMinutes mine = hours.forMachine(machineId);
    history.engineeringMinutes = mine.engineeringMinutes;
    history.otherMinutes = mine.otherMinutes;
    history.wholeSiteMinutes = mine.siteMinutes;
    for (const auto& [category, minutes] : mine.causes.entries) history.byCause.insert(category, minutes);

    QList<StopSpan> spans;
    for (const auto& stop : stops) {
        const bool own = stop.machineId == machineId;
        // Whole-site stops have no machine id and stay in; only other machines' stops are dropped.
        if (!own && stop.machineId) continue;
        auto span = spanOf(stop, window.start, window.end, now, spec);
        if (!span) continue;
        // Voided stops and whole-site engineering stops are still listed but do not count.
        span->counts = !stop.endDate && (own || !isEngineering(stop));
        spans << *span;
    }
    // Sorts on the real stop time, since stops cut at the window's start would all tie on their
    // span start.
    std::stable_sort(spans.begin(), spans.end(),
                     [](const StopSpan& a, const StopSpan& b) { return b.stop.stoppedAt < a.stop.stoppedAt; });

    for (const auto& span : spans) {
        auto day = std::find_if(history.days.begin(), history.days.end(),
                                [&](const DowntimeDay& d) { return d.day == span.window.day; });
        if (day == history.days.end()) day = history.days.insert(history.days.end(), DowntimeDay{span.window.day, {}});
        day->spans << span;
        // A whole-site engineering span falls through both branches and raises no counter.
        if (span.stop.endDate) {
            ++history.voidedCount;
        } else if (span.counts) {
            ++history.stopCount;
            if (!span.stop.resumedAt) ++history.openCount;
            // On equal minutes the first one met stays, which is the newer stop.
            if (!history.longest || span.minutes > history.longest->minutes) history.longest = span;
        }
    }
    std::stable_sort(history.days.begin(), history.days.end(),
                     [](const DowntimeDay& a, const DowntimeDay& b) { return b.day < a.day; });
    return history;
}

}  // namespace downtime_history
}  // namespace qrd
