/*
 * Works out the plan, downtime and hour figures behind a shift's progress, with no state and with
 * the current time passed in. Plan rows are first picked by site and day, then summed per
 * material. Transaction rows fold into hour summaries, which together with the hours covered by
 * stops become the shift summary and its list of owed hours. Days are compared as local midnights
 * and hours by moment, so the zone a value is held in does not split a match.
 */
#include "app/modules/logsheet/pace_math.h"

#include <QLocale>
#include <QSet>
#include <algorithm>

#include "app/core/shift_pattern.h"
#include "app/core/stop_hours.h"

namespace qrd {
namespace {

// A time that cannot be converted becomes a default Instant instead of an error.
Instant asInstant(const QDateTime& t) { return Instant::fromQDateTime(t).value_or(Instant()); }

Instant localMidnightOf(QDate date) { return asInstant(ShiftSpec::localAt(date, 0)); }

// Cuts the stops to the window. A stop still open may run to now but not past the window's end, so
// a finished shift stops gaining minutes. Stops with no part left are dropped, so the result can
// be shorter than the input.
QList<InstantRange> clippedStops(const QList<Downtime>& stops, const ShiftWindow& window, const Instant& now) {
    const Instant start = asInstant(window.start);
    const Instant end = asInstant(window.end);
    const Instant openUntil = now < end ? now : end;
    QList<InstantRange> ranges;
    ranges.reserve(stops.size());
    for (const auto& s : stops) {
        if (auto r = stop_hours::clipStop(StopInterval::of(s), start, openUntil, end)) ranges.append(*r);
    }
    return ranges;
}

}  // namespace

// An absent material gives 0, the same as one planned at 0; contains tells the two apart.
double PlannedStreams::value(const QString& materialId) const {
    for (const auto& [id, bcm] : entries) {
        if (id == materialId) return bcm;
    }
    return 0;
}

bool PlannedStreams::contains(const QString& materialId) const {
    return std::any_of(entries.cbegin(), entries.cend(), [&](const auto& e) { return e.first == materialId; });
}

QStringList PlannedStreams::keys() const {
    QStringList out;
    out.reserve(entries.size());
    for (const auto& e : entries) out.append(e.first);
    return out;
}

double PlannedStreams::total() const {
    double sum = 0;
    for (const auto& e : entries) sum += e.second;
    return sum;
}

// Adds to an existing entry or appends a new one, so a material appears once and keys keeps the
// order of first arrival.
void PlannedStreams::add(const QString& materialId, double bcm) {
    for (auto& [id, value] : entries) {
        if (id == materialId) {
            value += bcm;
            return;
        }
    }
    entries.append({materialId, bcm});
}

namespace pace_math {

// Shifting back by the day's start hour before taking the date puts early hours on the previous
// day: with hours 6, 05:30 on the 2nd becomes 23:30 on the 1st, while 06:00 becomes midnight on
// the 2nd.
Instant productionDayOf(const Instant& instant, int hours) {
    return localMidnightOf(instant.toLocal().addSecs(-qint64(hours) * 3600).date());
}

Instant calendarDayOf(const Instant& instant) {
    // Exactly midnight in UTC is read as a bare date and keeps its own day. Converting it to local
    // time would move it to the day before in zones west of UTC.
    const bool storedDate = instant.isUtc() && instant.time() == QTime(0, 0) && instant.microsecond() == 0;
    return localMidnightOf(storedDate ? instant.date() : instant.toLocal().date());
}

bool sameLocalDay(const Instant& a, const Instant& b) { return calendarDayOf(a).isSameMoment(calendarDayOf(b)); }

PlannedStreams plannedPerStream(const QList<ProductionPlan>& plans) {
    PlannedStreams out;
    for (const auto& p : plans) out.add(p.materialId, p.plannedBcm);
    return out;
}

// Keeps the site's rows for the given days, in their incoming order. Of several rows with the same
// day, material and shift scope the first one wins, so a duplicate cannot double the plan when the
// rows are summed.
QList<ProductionPlan> planRowsFor(const QList<ProductionPlan>& plans, const QList<Instant>& days,
                                  const QString& siteId) {
    QList<Instant> dayKeys;
    dayKeys.reserve(days.size());
    for (const auto& d : days) dayKeys.append(calendarDayOf(d));

    QList<ProductionPlan> kept;
    QSet<QString> keys;
    for (const auto& p : plans) {
        if (p.siteId != siteId) continue;
        const Instant planDay = calendarDayOf(p.planDate);
        const auto match = std::find_if(dayKeys.cbegin(), dayKeys.cend(),
                                        [&](const Instant& d) { return d.isSameMoment(planDay); });
        if (match == dayKeys.cend()) continue;
        // dayKeys runs parallel to days, so the position of the match also finds the caller's own
        // instant.
        const Instant& day = days[match - dayKeys.cbegin()];
        const QString key = QString::number(day.msecsSinceEpoch()) + u'|' + p.materialId + u'|' + enumName(p.shiftScope);
        if (keys.contains(key)) continue;
        keys.insert(key);
        kept.append(p);
    }
    return kept;
}

// Ids are not compared, so a row that is itself in the list counts as taken.
bool planKeyTaken(const QList<ProductionPlan>& plans, const ProductionPlan& row) {
    return std::any_of(plans.cbegin(), plans.cend(), [&](const ProductionPlan& p) {
        return p.siteId == row.siteId && p.materialId == row.materialId && p.shiftScope == row.shiftScope &&
               sameLocalDay(p.planDate, row.planDate);
    });
}

// Text that changes when the id, figure, notes or shift scope changes.
QString planRevisionKey(const ProductionPlan& plan) {
    QString bcm = QString::number(plan.plannedBcm, 'f', QLocale::FloatingPointShortest);
    // Whole figures gain a decimal, so 1200 reads 1200.0; the tests for n and i leave nan and inf
    // as they are.
    if (!bcm.contains(u'.') && !bcm.contains(u'n') && !bcm.contains(u'i')) bcm += QStringLiteral(".0");
    return plan.id + u':' + bcm + u':' + plan.notes.value_or(QStringLiteral("null")) + u':' +
           enumName(plan.shiftScope);
}

qint64 minutesInWindow(const Downtime& stop, const ShiftWindow& window, const Instant& now) {
    const QList<InstantRange> ranges = clippedStops({stop}, window, now);
    return ranges.isEmpty() ? 0 : ranges.first().minutes();
}

// Minutes in which at least one stop stood, overlaps counted once. Without now, an open stop runs
// to the window's end.
qint64 unionMinutes(const QList<Downtime>& stops, const ShiftWindow& window, std::optional<Instant> now) {
    return stop_hours::unionMinutesOf(clippedStops(stops, window, now.value_or(asInstant(window.end))));
}

QList<MachineMeterReading> liveReadingsOf(const QList<MachineMeterReading>& readings) {
    // Superseded ids are gathered in a pass of their own, because a correction may come before or
    // after the reading it replaces. In a chain where B replaces A and C replaces B, C alone
    // stays.
    QSet<QString> superseded;
    for (const auto& r : readings) {
        if (r.supersedes && !r.supersedes->isEmpty()) superseded.insert(*r.supersedes);
    }
    QList<MachineMeterReading> live;
    for (const auto& r : readings) {
        if (!superseded.contains(r.id)) live.append(r);
    }
    return live;
}

// Loads and BCM are net sums, so a reversal takes its load back out. The captured flag is not
// undone by it: a load and its reversal leave 0 loads with captured still true.
HourSummary hourSummaryOf(int breakMinutes, const Instant& hour, std::optional<double> target,
                          const TxRows& rows, bool hasShift, HourState state) {
    HourSummary out{.hour = hour, .hasShift = hasShift, .state = state, .target = target, .breakMinutes = breakMinutes};
    for (const auto& r : rows) {
        out.loads += r.loads;
        out.bcm += r.countedBcm();
        if (r.kind == TransactionKind::stood) {
            out.stood = true;
        } else {
            out.captured = true;
        }
    }
    return out;
}

QList<Instant> owedHoursOf(const QList<HourSummary>& hours, bool hasShift, const QList<Instant>& coveredHours) {
    QList<Instant> owed;
    if (!hasShift) return owed;
    const auto covered = [&](const Instant& hour) {
        return std::any_of(coveredHours.cbegin(), coveredHours.cend(),
                           [&](const Instant& c) { return c.isSameMoment(hour); });
    };
    for (const auto& h : hours) {
        // The net load count decides here, not the captured flag, so an elapsed hour whose loads
        // were all reversed is owed again unless it was stood, had a break or is covered by a
        // stop.
        if (h.state != HourState::elapsed || h.loads > 0 || h.stood || h.breakMinutes > 0) continue;
        if (!covered(h.hour)) owed.append(h.hour);
    }
    // Ascending order is what missingRuns expects when it groups hours into runs.
    std::stable_sort(owed.begin(), owed.end());
    return owed;
}

// Finds the elapsed hours that stops account for. A stop found without naming a machine covers the
// hour at once; otherwise every unit needs a covering stop, though not the same one.
QList<Instant> coveredHoursOf(const QList<Instant>& hours, const Instant& hourNow, const QStringList& unitIds,
                              const QString& siteId, const QList<Downtime>& stops, const Instant& asOf) {
    QList<Instant> out;
    const auto covering = [&](const QString& machineId, const Instant& hour) {
        return logsheet_rules::stopCoveringHour(asOf, hour, machineId, siteId, stops).has_value();
    };
    for (const Instant& h : hours) {
        if (logsheet_rules::hourStateAt(h, hourNow) != HourState::elapsed) continue;
        bool covered = covering(QString(), h);
        // all_of is true for an empty list, so without this test a shift with no units would have
        // its elapsed hours covered.
        if (!covered && !unitIds.isEmpty()) {
            covered = std::all_of(unitIds.cbegin(), unitIds.cend(), [&](const QString& id) { return covering(id, h); });
        }
        if (covered) out.append(h);
    }
    return out;
}

ShiftSummary shiftSummaryOf(std::optional<double> dayPlan, int shiftHours, std::optional<double> hourlyTarget,
                            const QList<HourSummary>& hours, std::optional<double> stillToHaul,
                            std::optional<double> shiftTarget, PlanSource source,
                            const QList<Instant>& coveredHours) {
    ShiftSummary out{.target = shiftTarget,
                     .shiftHours = shiftHours,
                     .source = source,
                     .dayPlan = dayPlan,
                     .stillToHaul = stillToHaul};
    bool hasShift = false;
    for (const auto& h : hours) {
        const bool reached = h.state != HourState::upcoming;
        out.loads += h.loads;
        out.bcm += h.bcm;
        if (h.loads > 0) ++out.hoursWithLoads;
        if (reached) ++out.reached;
        // A capture or stood record answers an hour in any state; a break or a shift record does
        // so once the hour is reached.
        if (h.captured || h.stood || (reached && (h.breakMinutes > 0 || h.hasShift))) ++out.answered;
        hasShift = hasShift || h.hasShift;
    }
    // The current hour counts in full. With a target of 1000 and 120 an hour, 5 reached hours make
    // 600 due, and 9 stop at 1000 instead of 1080.
    if (hourlyTarget && shiftTarget) out.dueNow = std::min(*shiftTarget, *hourlyTarget * out.reached);
    out.owedHours = owedHoursOf(hours, hasShift, coveredHours);
    return out;
}

// Picks where the day's target comes from and derives the hourly rate and the amount due. A filed
// plan goes before capacity, even when its total is 0 and so gives no target. Before the start the
// source is none, but capacity is still filled in.
DayPlanFigures dayPlanFigures(std::optional<double> bcmPerHour, int excavators, bool planFiled, int hoursReached,
                              std::optional<double> productiveHours, bool started, double planTotal,
                              int hourCount) {
    DayPlanFigures out;
    // 100 BCM an hour over 10 productive hours with 3 excavators gives 3000.
    if (bcmPerHour && productiveHours && excavators > 0) out.capacity = *bcmPerHour * *productiveHours * excavators;

    if (!started) {
        out.source = PlanSource::none;
    } else if (planFiled) {
        out.source = PlanSource::filed;
    } else {
        out.source = out.capacity ? PlanSource::capacity : PlanSource::none;
    }

    switch (out.source) {
        case PlanSource::none:
            break;
        case PlanSource::capacity:
            out.target = out.capacity;
            if (bcmPerHour && excavators > 0) out.hourly = *bcmPerHour * excavators;
            break;
        case PlanSource::filed:
            if (planTotal > 0) {
                out.target = planTotal;
                // Productive hours are preferred as the divisor: 2400 over 10 of them is 240 an
                // hour, while falling back to 12 clock hours gives 200.
                if (productiveHours && *productiveHours > 0) {
                    out.hourly = planTotal / *productiveHours;
                } else if (hourCount > 0) {
                    out.hourly = planTotal / hourCount;
                }
            }
            break;
    }
    if (out.hourly && out.target) out.dueNow = std::min(*out.target, *out.hourly * hoursReached);
    return out;
}

namespace detail {

std::optional<MachineMeterReading> latestFor(const QString& shiftId, const QString& machineId, MeterKind meterKind,
                                             const QList<MachineMeterReading>& readings) {
    const MachineMeterReading* best = nullptr;
    for (const auto& r : readings) {
        if (r.shiftId != shiftId || r.machineId != machineId || r.kind != meterKind) continue;
        // On equal capture times the later row in the list wins. Superseded readings are not
        // filtered out here.
        if (!best || !(r.capturedAt < best->capturedAt)) best = &r;
    }
    if (!best) return std::nullopt;
    return *best;
}

}  // namespace detail
}  // namespace pace_math
}  // namespace qrd
