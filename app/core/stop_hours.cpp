/*
 * Turns downtime stops into stopped minutes per machine and per cause. Each stop is first clipped
 * to the asked window; stopHours then splits the clipped stops into one list per machine and one
 * for the whole site, and charge walks a list in priority order, crediting each cause only with
 * the minutes it adds to the union so far. forMachine reads the result later and covers machines
 * that had no stop of their own. The probablyForgotten pair stands apart and compares an open stop
 * with meter segments.
 */
#include "app/core/stop_hours.h"

#include <algorithm>

#include "app/core/logsheet_rules.h"

namespace qrd {

StopInterval StopInterval::of(const Downtime& d) {
    return {
        .machineId = d.machineId,
        .category = d.category,
        .engineering = logsheet_rules::downtimeFamily(d.category) == DowntimeFamily::engineering,
        .start = d.stoppedAt,
        .end = d.resumedAt,
        .live = !d.endDate.has_value(),
    };
}

qint64 CauseMinutes::value(DowntimeCategory category) const {
    for (const auto& [c, m] : entries) {
        if (c == category) return m;
    }
    return 0;
}

bool CauseMinutes::contains(DowntimeCategory category) const {
    return std::any_of(entries.cbegin(), entries.cend(), [category](const auto& e) { return e.first == category; });
}

void CauseMinutes::add(DowntimeCategory category, qint64 minutes) {
    for (auto& e : entries) {
        if (e.first == category) {
            e.second += minutes;
            return;
        }
    }
    entries.append({category, minutes});
}

// An entry in byMachine already has the whole-site stops merged in by stopHours, so
// wholeSiteMinutes must not be added to it again. Without an entry the whole-site stops are the
// machine's only ones, and none of them is engineering, so the same figure fills both otherMinutes
// and siteMinutes.
MachineStopMinutes StopHours::forMachine(const QString& machineId) const {
    const auto it = byMachine.constFind(machineId);
    if (it != byMachine.cend()) return *it;
    if (!chargeWholeSite) return {};
    return {0, wholeSiteMinutes, wholeSiteMinutes, wholeSiteCauses};
}

namespace stop_hours {

std::optional<InstantRange> clipStop(const StopInterval& stop, Instant from, Instant openUntil, Instant to) {
    if (!stop.live) return std::nullopt;
    const Instant start = std::max(stop.start, from);
    const Instant end = std::min(stop.end.value_or(openUntil), to);
    // Drops a stop outside the window, and one that ends at or before its start, so later steps
    // get no empty or reversed range.
    if (end > start) return InstantRange{start, end};
    return std::nullopt;
}

qint64 unionMinutesOf(QList<InstantRange> ranges) {
    if (ranges.isEmpty()) return 0;
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const InstantRange& a, const InstantRange& b) { return a.start < b.start; });
    qint64 total = 0;
    InstantRange run = ranges.first();
    for (qsizetype i = 1; i < ranges.size(); ++i) {
        const InstantRange& r = ranges[i];
        // Strictly later, so ranges that touch share one run and keep their part minutes:
        // 08:00:00-08:10:30 and 08:10:30-08:21:00 give 21, where two separate runs would give 10 +
        // 10.
        if (r.start > run.end) {
            total += run.minutes();
            run = r;
        } else if (r.end > run.end) {
            run.end = r.end;
        }
    }
    return total + run.minutes();
}

Charge charge(QList<StopPair> pairs) {
    // The grouping loop below needs equal causes side by side, and engineeringMinutes needs the
    // engineering causes first.
    std::stable_sort(pairs.begin(), pairs.end(), [](const StopPair& a, const StopPair& b) {
        if (a.first.engineering != b.first.engineering) return a.first.engineering;
        return static_cast<int>(a.first.category) < static_cast<int>(b.first.category);
    });

    Charge out;
    QList<InstantRange> seen;
    seen.reserve(pairs.size());
    qint64 previous = 0;
    qsizetype i = 0;
    while (i < pairs.size()) {
        const bool engineering = pairs[i].first.engineering;
        const DowntimeCategory category = pairs[i].first.category;
        while (i < pairs.size() && pairs[i].first.engineering == engineering && pairs[i].first.category == category) {
            seen.append(pairs[i].second);
            ++i;
        }
        // The union covers every group so far, so its growth is what this cause adds. With
        // engineering 08:00-09:00 and another cause 08:30-10:00 the unions are 60 and 120, and
        // each is charged 60. A cause wholly covered by earlier ones gets no entry.
        const qint64 u = unionMinutesOf(seen);
        if (u > previous) out.causes.add(category, u - previous);
        if (engineering) out.engineeringMinutes = u;
        previous = u;
    }
    out.totalMinutes = previous;
    return out;
}

namespace {

QList<StopPair> clipAll(const QList<StopInterval>& stops, Instant from, Instant now, Instant to) {
    // When `now` is before `from`, an open stop clips to nothing.
    const Instant openUntil = now < to ? now : to;
    QList<StopPair> out;
    out.reserve(stops.size());
    for (const auto& s : stops) {
        if (auto r = clipStop(s, from, openUntil, to)) out.append({s, *r});
    }
    return out;
}

}  // namespace

StopHours stopHours(Instant from, Instant now, const QList<StopInterval>& stops, Instant to, bool chargeWholeSite) {
    const QList<StopPair> clipped = clipAll(stops, from, now, to);

    QMap<QString, QList<StopPair>> own;
    QList<StopPair> wholeSite;
    for (const auto& p : clipped) {
        if (p.first.machineId) {
            own[*p.first.machineId].append(p);
        } else if (!p.first.engineering) {
            wholeSite.append(p);
        }
        // Whole-site engineering stops are charged to nothing.
    }

    StopHours out{.chargeWholeSite = chargeWholeSite};
    for (auto it = own.cbegin(); it != own.cend(); ++it) {
        QList<StopPair> pairs = it.value();
        // Only the copy takes the whole-site stops; it.value() must stay the machine's own,
        // because ownMinutes below is subtracted from the total to give siteMinutes.
        if (chargeWholeSite) pairs.append(wholeSite);
        const Charge c = charge(pairs);
        QList<InstantRange> ownRanges;
        ownRanges.reserve(it.value().size());
        for (const auto& p : it.value()) ownRanges.append(p.second);
        const qint64 ownMinutes = unionMinutesOf(ownRanges);
        out.byMachine.insert(it.key(), MachineStopMinutes{c.engineeringMinutes, c.totalMinutes - c.engineeringMinutes,
                                                          c.totalMinutes - ownMinutes, c.causes});
    }
    const Charge site = charge(wholeSite);
    out.wholeSiteMinutes = site.totalMinutes;
    out.wholeSiteCauses = site.causes;
    return out;
}

// Whole-site engineering stops count here, though stopHours leaves them out, so the two results
// can differ for the same stops.
CauseMinutes causeMinutes(const QList<StopInterval>& stops, Instant from, Instant now, Instant to) {
    return charge(clipAll(stops, from, now, to)).causes;
}

bool probablyForgotten(const StopInterval& stop, const QList<MeterSegment>& segments) {
    if (!stop.live || stop.end) return false;
    return std::any_of(segments.cbegin(), segments.cend(), [&stop](const MeterSegment& s) {
        if (!s.usable()) return false;
        if (stop.machineId && s.to.dial.machineId != *stop.machineId) return false;
        // A segment that began before the stop is passed over, since its advance may predate the
        // stop. Missing tenths count as 0; 10 is not enough, 11 is.
        return s.from.earliestAt() >= stop.start && s.tenths.value_or(0) > 10;
    });
}

bool probablyForgotten(const StopInterval& stop, const QMap<QString, QList<MeterSegment>>& segments) {
    for (const auto& list : segments) {
        if (probablyForgotten(stop, list)) return true;
    }
    return false;
}

}  // namespace stop_hours
}  // namespace qrd
