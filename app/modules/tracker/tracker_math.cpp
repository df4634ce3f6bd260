/*
 * Turns a month's filed plan rows into a grid of figures by day and stream, reworks that grid, and
 * turns changed cells back into rows to write. Rows pass through uniqueRows first, so the grid and
 * the row index agree on which duplicate counts. The editing functions read the stored grid beside
 * the drafts and return a new draft grid. Both spreading functions choose their days themselves
 * and leave the split to one shared helper.
 */
#include "app/modules/tracker/tracker_math.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "app/core/typed_figure.h"
#include "app/core/uuid.h"
#include "app/modules/logsheet/pace_math.h"

namespace qrd {

QString copyModeText(CopyMode mode) { return enumText(mode); }

namespace tracker_math {

namespace {

bool inMonth(const QDate& date, const QDate& month) {
    return date.year() == month.year() && date.month() == month.month();
}

// Both conversions share this test, so a figure converted for display is converted back on the
// same terms. A density above 0 also keeps toStored from dividing by 0.
bool converts(MaterialKind kind, PlanCoalUnit unit, double density) {
    return kind == MaterialKind::coal && unit == PlanCoalUnit::tonnes && density > 0;
}

// The rest over the days (at least one): whole tens each, the last day the
// remainder, so the figures add up to the rest; each day's figure goes into
// perDay.
std::pair<double, double> shareOut(double rest, const QList<int>& days, QMap<int, double>& perDay) {
    const int n = int(days.size());
    // 31000 over 22 days is 1409.09 a day, floored to 1400; the last day takes 31000 - 21 × 1400 =
    // 1600. A small rest, such as 50 over 10 days, falls wholly on the last day.
    const double each = std::floor(rest / n / 10.0) * 10.0;
    const double last = rest - (n - 1) * each;
    for (const int day : days) perDay.insert(day, each);
    // Overwrites what the loop gave the last day, so it must come after it. The list must not be
    // empty; both callers return earlier when it is.
    perDay.insert(days.last(), last);
    return {each, last};
}

}  // namespace

// Scales, rounds and scales back: 1234.56 to 1 decimal goes 12345.6, 12346, 1234.6. A half that
// binary cannot hold exactly may fall short, so 1.005 to 2 decimals gives 1.
double roundTo(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

// ---- dates and grids ----------------------------------------------------------

int daysInMonth(const QDate& month) { return QDate(month.year(), month.month(), 1).daysInMonth(); }

Instant planDateOf(const QDate& month, int day) { return Instant::local(month.year(), month.month(), day); }

QList<std::pair<RowKey, ProductionPlan>> uniqueRows(const QList<ProductionPlan>& rows, const QDate& month) {
    QList<std::pair<RowKey, ProductionPlan>> out;
    QSet<RowKey> seen;
    for (const auto& row : rows) {
        const QDate date = pace_math::calendarDayOf(row.planDate).date();
        if (!inMonth(date, month)) continue;
        const RowKey key{row.materialId, date.day(), row.shiftScope};
        // The scope is part of the key, so a day row and a night row of one date both stay.
        // Dropping a repeated key keeps monthGrid from adding the same figure twice.
        if (seen.contains(key)) continue;
        seen.insert(key);
        out.append({key, row});
    }
    return out;
}

RowIndex rowIndex(const QList<ProductionPlan>& rows, const QDate& month) {
    RowIndex out;
    for (const auto& [key, row] : uniqueRows(rows, month)) out.insert(key, row);
    return out;
}

TrackerGrid monthGrid(const QList<ProductionPlan>& rows, const QDate& month) {
    TrackerGrid out;
    // A new cell starts at 0, so a day row of 300 and a night row of 200 give 500. A row filed as
    // 0 still creates its cell, which figureAt reads like an absent one.
    for (const auto& [key, row] : uniqueRows(rows, month)) out[CellKey{key.day, key.materialId}] += row.plannedBcm;
    return out;
}

double streamTotal(const TrackerGrid& grid, const QString& materialId, int days) {
    double sum = 0;
    for (int d = 1; d <= days; ++d) sum += figureAt(grid, {d, materialId});
    return sum;
}

// ---- units --------------------------------------------------------------------

double toDisplay(MaterialKind kind, PlanCoalUnit unit, double bcm, double density) {
    return converts(kind, unit, density) ? roundTo(bcm * density, 1) : bcm;
}

double toStored(MaterialKind kind, PlanCoalUnit unit, double shown, double density) {
    // At such densities the stored hundredth is fine enough for the shown tenth to survive: 100 t
    // at 1.35 is stored as 74.07 BCM, which is 99.9945 t and shows as 100 again.
    return converts(kind, unit, density) ? roundTo(shown / density, 2) : shown;
}

std::optional<double> typedFigure(const QString& text) { return typed_figure::read(text); }

// ---- editing grids ------------------------------------------------------------------

TrackerGrid applyRules(const TrackerGrid& drafts, const std::optional<QString>& baseId,
                       const std::optional<QString>& blastGainId, std::optional<double> blastGainPct,
                       const QList<int>& days, const TrackerGrid& stored, const QSet<int>& signedDays,
                       const QSet<CellKey>& overridden, const std::optional<QString>& rehandleId,
                       std::optional<double> rehandlePct) {
    TrackerGrid out = drafts;
    // Without a base stream there is nothing for the derived streams to follow.
    if (!baseId) return out;
    for (const int day : days) {
        if (signedDays.contains(day)) continue;
        const CellKey baseKey{day, *baseId};
        // The contains test lets a draft of 0 count as the base figure; otherwise a cleared base
        // would fall back to its filed figure.
        const double base = out.contains(baseKey) ? out.value(baseKey) : figureAt(stored, baseKey);
        auto follow = [&](const std::optional<QString>& streamId, std::optional<double> pct) {
            // Without the last test a stream named as its own base would be replaced by a fraction
            // of itself.
            if (!streamId || !pct || *streamId == *baseId) return;
            const CellKey key{day, *streamId};
            if (overridden.contains(key)) return;
            // A base of 5000 and a fraction of 0.12 give 600. A filed 550 then leads to a draft of
            // 600, while a filed 600 leaves no draft, even if there was one.
            const double rule = roundTo(base * *pct, 2);
            if (std::abs(rule - figureAt(stored, key)) > kSame) {
                out.insert(key, rule);
            } else {
                out.remove(key);  // the filed figure already follows the rule
            }
        };
        // Both rules work from the base read above, not from each other, so blast gain is not
        // taken on rehandle.
        follow(rehandleId, rehandlePct);
        follow(blastGainId, blastGainPct);
    }
    return out;
}

TrackerGrid fillRange(const TrackerGrid& drafts, const QString& materialId, int from, int to,
                      const TrackerGrid& stored, const QSet<int>& signedDays, double value, bool onlyEmpty) {
    TrackerGrid out = drafts;
    for (int day = from; day <= to; ++day) {
        if (signedDays.contains(day)) continue;
        const CellKey key{day, materialId};
        // A draft of 0 counts as filled too, so a day cleared earlier is not filled again.
        if (onlyEmpty && (drafts.contains(key) || figureAt(stored, key) > 0)) continue;
        out.insert(key, value);
    }
    return out;
}

TrackerGrid clearFrom(const TrackerGrid& drafts, const QString& materialId, int from, int to,
                      const TrackerGrid& stored, const QSet<int>& signedDays) {
    TrackerGrid out = drafts;
    for (int day = from; day <= to; ++day) {
        if (signedDays.contains(day)) continue;
        const CellKey key{day, materialId};
        // A filed 800 needs an explicit 0 to cover it, since a cell without a draft falls back to
        // its filed figure. An unfiled day has nothing to cover.
        if (figureAt(stored, key) > 0) {
            out.insert(key, 0);
        } else {
            out.remove(key);
        }
    }
    return out;
}

// ---- spreading ----------------------------------------------------------------------

std::optional<MonthSpread> spreadMonth(const QMap<int, double>& kept, const QDate& month, const QSet<int>& skipped,
                                       const QSet<int>& weekdaysOff, double total) {
    const int length = daysInMonth(month);
    QList<int> working;
    for (int day = 1; day <= length; ++day) {
        if (kept.contains(day) || skipped.contains(day)) continue;
        if (weekdaysOff.contains(QDate(month.year(), month.month(), day).dayOfWeek())) continue;
        working.append(day);
    }
    if (working.isEmpty()) return std::nullopt;
    double keptSum = 0;
    for (const double v : kept) keptSum += v;
    // 31000 less 4000 on kept days leaves 27000, which over 23 working days gives 1170 each and
    // 1260 on the last. If the kept days already exceed the total, the rest is 0 and the month
    // adds up to more than the total.
    const double rest = std::max(0.0, total - keptSum);
    MonthSpread out;
    // The zeros go in first so that shareOut can overwrite the working days; in the other order
    // they would wipe the shares.
    for (int day = 1; day <= length; ++day) {
        if (!kept.contains(day)) out.perDay.insert(day, 0);
    }
    std::tie(out.each, out.last) = shareOut(rest, working, out.perDay);
    out.workingDays = int(working.size());
    return out;
}

std::optional<Respread> respread(int lastClosedDay, const QSet<int>& signedDays, const QList<double>& plannedPerDay,
                                 double actualToDate, double target) {
    double signedSum = 0;
    QList<int> open;
    // Starts after the closed days, whose output is already in actualToDate, and never before day
    // 1, which is index 0 of the list.
    for (int day = std::max(1, lastClosedDay + 1); day <= plannedPerDay.size(); ++day) {
        const double planned = plannedPerDay[day - 1];
        if (signedDays.contains(day)) {
            // Signed days keep their figure, so it comes off the rest: a target of 30000 with
            // 12000 done and 2000 signed leaves 16000, which over 9 open days is 1770 each and
            // 1840 on the last.
            signedSum += planned;
        } else if (planned > 0) {
            open.append(day);  // the rest goes only onto days that already carry plan
        }
    }
    if (open.isEmpty()) return std::nullopt;
    const double rest = std::max(0.0, target - actualToDate - signedSum);
    Respread out;
    std::tie(out.each, out.last) = shareOut(rest, open, out.perDay);
    out.days = int(open.size());
    return out;
}

TrackerGrid copyLastMonth(const TrackerGrid& lastGrid, int lastMonthDays, int days, const QSet<int>& skipDays,
                          CopyMode mode) {
    QSet<QString> streams;
    for (auto it = lastGrid.cbegin(); it != lastGrid.cend(); ++it) streams.insert(it.key().materialId);
    TrackerGrid out;
    for (const QString& stream : streams) {
        if (mode == CopyMode::carryLastValue) {
            std::optional<double> lastFigure;
            // Walks back from the month's end to the last figure above 0, passing over trailing
            // days at 0. A stream with no such figure is skipped.
            for (int d = lastMonthDays; d >= 1 && !lastFigure; --d) {
                const double v = figureAt(lastGrid, {d, stream});
                if (v > 0) lastFigure = v;
            }
            if (!lastFigure) continue;
            for (int d = 1; d <= days; ++d) {
                if (!skipDays.contains(d)) out.insert({d, stream}, *lastFigure);
            }
        } else {
            for (int d = 1; d <= days; ++d) {
                if (skipDays.contains(d)) continue;
                // A day beyond last month's end repeats last month's final day.
                const double v = figureAt(lastGrid, {std::min(d, lastMonthDays), stream});
                // After a month of 28 days, days 29 to 31 read day 28. A figure of 0 gives no cell
                // rather than a cell of 0.
                if (v > 0) out.insert({d, stream}, v);
            }
        }
    }
    return out;
}

// ---- judging a month ----------------------------------------------------------------

MonthPace monthPace(const QList<double>& actualPerDay, int closedDays, const QList<double>& plannedPerDay,
                    double target) {
    const int n = int(plannedPerDay.size());
    const int closed = std::clamp(closedDays, 0, n);
    MonthPace out;
    int plannedClosed = 0;
    int plannedLeft = 0;
    double plannedSumLeft = 0;
    for (int i = 0; i < n; ++i) {
        const double planned = plannedPerDay[i];
        const bool isClosed = i < closed;
        if (isClosed) {
            // Actual on a closed day counts even if the day had no plan; a day past the end of the
            // actual list counts as 0.
            out.actualToDate += i < actualPerDay.size() ? actualPerDay[i] : 0.0;
            out.planToDate += planned;
        }
        if (planned > 0) {
            if (isClosed) {
                ++plannedClosed;
            } else {
                ++plannedLeft;
                plannedSumLeft += planned;
            }
        }
    }
    // Average per closed planned day times all planned days: 12000 over 10 closed days with 12
    // left forecasts 1200 × 22 = 26400. The test also avoids dividing by 0.
    if (plannedClosed > 0) out.forecast = out.actualToDate / plannedClosed * (plannedClosed + plannedLeft);
    // With no planned day left, the shortfall is shared over the remaining calendar days instead.
    // For a target of 30000 with 12000 done and 12 planned days left, 1500 a day is needed; a
    // target already passed needs 0.
    out.calendarDays = plannedLeft == 0;
    out.daysLeft = out.calendarDays ? n - closed : plannedLeft;
    if (out.daysLeft > 0) out.neededPerDay = std::max(0.0, target - out.actualToDate) / out.daysLeft;
    out.monthClosed = out.daysLeft == 0;
    if (plannedLeft > 0) out.plannedPerDayLeft = plannedSumLeft / plannedLeft;
    out.target = target;
    out.varianceToDate = out.actualToDate - out.planToDate;
    return out;
}

DayChecks dayChecks(const TrackerGrid& grid, int day, const QHash<QString, MaterialKind>& kindById) {
    DayChecks out;
    // Walks the known streams, not the grid, so a cell whose stream has no kind in the map is left
    // out of the sums.
    for (auto it = kindById.cbegin(); it != kindById.cend(); ++it) {
        const double v = figureAt(grid, {day, it.key()});
        switch (it.value()) {
            case MaterialKind::coal: out.coal += v; break;
            case MaterialKind::waste: out.waste += v; break;
            case MaterialKind::rehandle: out.rehandle += v; break;
        }
    }
    out.tcm = out.rehandle + out.waste;
    return out;
}

// Subtracts element by element and accumulates nothing; for a cumulative variance both lists must
// already hold running totals.
QList<double> varianceCum(const QList<double>& first, const QList<double>& second) {
    QList<double> out;
    const qsizetype n = std::min(first.size(), second.size());
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i) out.append(second[i] - first[i]);
    return out;
}

double placedForMachineDays(const TrackerGrid& grid, int day, const QSet<QString>& streams) {
    double sum = 0;
    for (const QString& id : streams) sum += figureAt(grid, {day, id});
    return sum;
}

// ---- saving ---------------------------------------------------------------------------

QList<PlanWrite> planWrites(const TrackerGrid& cells, const RowIndex& rowIndex, const QDate& month,
                            const NoteOf& noteOf, const QString& orgId, const QString& siteId) {
    // QHash has no fixed key order, so the keys are sorted to give the writes a stable one.
    QList<CellKey> keys = cells.keys();
    std::sort(keys.begin(), keys.end(), [](const CellKey& a, const CellKey& b) {
        return a.day != b.day ? a.day < b.day : a.materialId < b.materialId;
    });
    QList<PlanWrite> out;
    for (const CellKey& key : keys) {
        const double figure = std::max(0.0, cells.value(key));
        const Instant planDate = planDateOf(month, key.day);
        const auto whole = rowIndex.constFind(RowKey{key.materialId, key.day, PlanScope::both});
        const bool filed = whole != rowIndex.constEnd();
        // noteOf may be empty. In that case, or when the note was not changed, the filed note is
        // kept, so saving a figure does not lose it.
        std::optional<QString> note = noteOf ? noteOf(key) : std::nullopt;
        if (!note && filed) note = whole->notes;
        if (filed) {
            // Compares exactly, not within kSame, so even a tiny change is written, while a cell
            // equal to its filed row gives no write here.
            if (whole->plannedBcm != figure || whole->notes != note) {
                ProductionPlan row = *whole;
                row.planDate = planDate;
                row.plannedBcm = figure;
                row.shiftScope = PlanScope::both;
                row.notes = note;
                out.append({false, row});
            }
        } else if (figure > 0) {
            ProductionPlan row;
            row.id = uuid::uuidV4();
            row.orgId = orgId;
            row.siteId = siteId;
            row.materialId = key.materialId;
            row.planDate = planDate;
            row.plannedBcm = figure;
            row.shiftScope = PlanScope::both;
            row.notes = note;
            out.append({true, row});
        }
        // The tracker files whole days: a day filed per shift moves onto its
        // whole-day row, and its shift rows stay as rows of 0.
        for (const PlanScope scope : {PlanScope::day, PlanScope::night}) {
            // monthGrid adds all three scopes, so shift rows of 300 and 200 left beside a new
            // whole-day 600 would make 1100. Writing them as 0 keeps the day at 600. This runs
            // whether or not a whole-day row was written above.
            const auto split = rowIndex.constFind(RowKey{key.materialId, key.day, scope});
            if (split == rowIndex.constEnd() || !(split->plannedBcm > 0)) continue;
            ProductionPlan row = *split;
            row.planDate = planDate;
            row.plannedBcm = 0;
            out.append({false, row});
        }
    }
    return out;
}

// Uses the same test as the shift loop in planWrites, so the two must change together. A day
// counts once however many streams are split on it.
QSet<int> splitDaysReplaced(const QList<CellKey>& cells, const RowIndex& rowIndex) {
    QSet<int> out;
    for (const CellKey& key : cells) {
        for (const PlanScope scope : {PlanScope::day, PlanScope::night}) {
            const auto split = rowIndex.constFind(RowKey{key.materialId, key.day, scope});
            if (split != rowIndex.constEnd() && split->plannedBcm > 0) out.insert(key.day);
        }
    }
    return out;
}

}  // namespace tracker_math
}  // namespace qrd
