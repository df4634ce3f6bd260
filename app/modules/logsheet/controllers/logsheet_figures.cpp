// The sheet's figures: the summaries of an hour and of the shift, a unit's
// BCM over the shift, the BCM by material kind, a unit's share of the
// targets, the hourly chart's data and the running totals the shell's time
// ruler shows as marks.
#include <QtMath>
#include <algorithm>
#include <cmath>

#include "app/core/fmt.h"
#include "app/modules/logsheet/controllers/logsheet_chain.h"
#include "app/modules/logsheet/controllers/logsheet_controller.h"
#include "app/modules/shell/controllers/shell_controller.h"

namespace qrd {

using logsheet_chain::localOf;

namespace {

// Milliseconds since the epoch stand for an hour slot in the tallies. kindTally writes its
// per-hour maps under this key and kindSplit reads them back with it, so both must go through the
// same function or the lookup finds nothing.
qint64 slotKey(const Instant& hour) { return hour.msecsSinceEpoch(); }

// A missing kind and a value outside the three cases both come out as "other", so a figure of
// unknown kind still gets a word.
QString kindWord(const std::optional<MaterialKind>& kind) {
    if (!kind) return QStringLiteral("other");
    switch (*kind) {
        case MaterialKind::coal: return QStringLiteral("coal");
        case MaterialKind::waste: return QStringLiteral("waste");
        case MaterialKind::rehandle: return QStringLiteral("rehandle");
    }
    return QStringLiteral("other");
}

// Halves away from zero.
qint64 roundedPercent(double value) { return qint64(std::round(value)); }

}  // namespace

// ---- hour and shift ----------------------------------------------------------------

HourSummary LogsheetController::hourSummary(const Instant& hour) {
    // The hour is part of the memo key, so each hour keeps its own result. A key without it would
    // hand the first hour's summary to all the others.
    return memoize<HourSummary>(QStringLiteral("hour|") + QString::number(slotKey(hour)), [this, hour] {
        return pace_math::hourSummaryOf(breakMinutesAt(hour), hour, hourlyTarget(), rowsAt(hour), shift().has_value(),
                                        stateOf(hour));
    });
}

ShiftSummary LogsheetController::shiftSummary() {
    (void)revision();
    return memoize<ShiftSummary>(QStringLiteral("shiftSummary"), [this] {
        const PlanSource source = planSource();
        QList<HourSummary> summaries;
        // Each hour goes through hourSummary, so the shift's figures rest on the same memoised
        // values as the chart and the ruler's marks.
        for (const Instant& h : hours()) summaries.append(hourSummary(h));
        const ShiftWindow w = window();
        // Whole hours only, since the division drops a remainder: 12 h is 43200 s and gives 12,
        // while 11.5 h is 41400 s and gives 11.
        const int shiftHours = int(w.start.secsTo(w.end) / 3600);
        std::optional<double> dayPlan, stillToHaul;
        // Both figures stay empty unless the plan was filed, so with any other source
        // shiftSummaryOf receives no day plan and nothing still to haul, rather than zeros.
        if (source == PlanSource::filed) {
            dayPlan = dayPlanTotal();
            stillToHaul = share().remainder;
        }
        return pace_math::shiftSummaryOf(dayPlan, shiftHours, hourlyTarget(), summaries, stillToHaul, shiftTarget(),
                                         source, coveredHours());
    });
}

QList<Instant> LogsheetController::coveredHours() {
    return memoize<QList<Instant>>(QStringLiteral("coveredHours"), [this] {
        const auto s = site();
        // Without a site there are no covered hours. With one, the ids of this shift's excavators
        // are weighed against the stops by coveredHoursOf.
        if (!s) return QList<Instant>{};
        QStringList units;
        for (const Machine& u : excavatorsThisShift()) units.append(u.id);
        return pace_math::coveredHoursOf(hours(), hourNow(), units, s->id, downtime(), asOf());
    });
}

double LogsheetController::shiftBcmFor(const QString& unitId) {
    (void)revision();
    const QString id = shiftId();
    double bcm = 0;
    for (const ProductionTransaction& t : tx()) {
        // Rows with an end stamp are out, as in kindTally. The sum is not memoised, so each call
        // walks the whole transaction list.
        if (!t.endDate && t.shiftId == id && t.excavatorId == unitId) bcm += t.countedBcm();
    }
    return bcm;
}

// ---- material kinds ------------------------------------------------------------------

QMap<std::optional<MaterialKind>, KindTally> LogsheetController::kindTally(const std::optional<QString>& unitId) {
    (void)revision();
    // The star stands for all units together, which keeps that tally apart from the tally of a
    // single unit in the memo.
    const QString key = QStringLiteral("kinds|") + (unitId ? *unitId : QStringLiteral("*"));
    return memoize<QMap<std::optional<MaterialKind>, KindTally>>(key, [this, unitId] {
        QMap<std::optional<MaterialKind>, KindTally> out;
        const QString id = shiftId();
        const QHash<QString, Material> byId = materialById();
        for (const ProductionTransaction& t : tx()) {
            if (t.endDate || t.shiftId != id || t.kind == TransactionKind::stood) continue;
            if (unitId && t.excavatorId != *unitId) continue;
            // A material that the lookup doesn't hold leaves the kind empty, so its loads are
            // still counted, under the entry that kindSplit prints as "other".
            std::optional<MaterialKind> kind;
            auto m = byId.constFind(t.materialId);
            if (m != byId.constEnd()) kind = m->kind;
            // The first row of a kind creates its entry. A kind with no rows is therefore absent
            // from the map, and readers have to look it up without assuming it is there.
            KindTally& tally = out[kind];
            const qint64 slot = slotKey(t.hourSlot);
            const double bcm = t.countedBcm();
            tally.loads += t.loads;
            tally.bcm += bcm;
            tally.loadsByHour[slot] += t.loads;
            tally.bcmByHour[slot] += bcm;
        }
        return out;
    });
}

QString LogsheetController::kindSplit(const std::optional<QString>& excavatorId, const std::optional<Instant>& hour) {
    const auto tally = kindTally(excavatorId);
    // The order of the words is fixed here because the map can't give it: an empty optional sorts
    // before every kind, which would put "other" first.
    const std::optional<MaterialKind> order[] = {MaterialKind::coal, MaterialKind::waste, MaterialKind::rehandle,
                                                 std::nullopt};
    QStringList words;
    QList<double> values;
    for (const auto& kind : order) {
        auto it = tally.constFind(kind);
        if (it == tally.constEnd()) continue;
        // With an hour given, a kind that has nothing in that slot reads as 0 and is then dropped
        // below. Without one, the shift's total is used.
        const double value = hour ? it->bcmByHour.value(slotKey(*hour), 0.0) : it->bcm;
        // Anything under 0.05 would print as 0.0 at one decimal, so it is left out and doesn't
        // count as a kind of its own.
        if (std::abs(value) < 0.05) continue;
        words << kindWord(kind);
        values << value;
    }
    // A split needs at least two kinds. With one or none the text is empty, as it would only
    // repeat the total.
    if (values.size() < 2) return {};
    // The values are rounded together and not one at a time, so words and values must stay index
    // for index in step.
    const QList<double> rounded = Fmt::sharesAddingUp(values, 1);
    QStringList parts;
    for (qsizetype i = 0; i < words.size(); ++i) parts << words[i] + u' ' + Fmt::fixed(rounded[i], 1);
    return parts.join(QStringLiteral(" · "));
}

// ---- one unit's share of the targets ------------------------------------------------

std::optional<double> LogsheetController::cardHourly() {
    return memoize<std::optional<double>>(QStringLiteral("cardHourly"), [this]() -> std::optional<double> {
        const auto target = hourlyTarget();
        const int units = excavatorsCounted();
        // No target or no counted excavator gives no figure instead of a division by zero. A
        // target of 900 over 3 units gives 900 / 3 = 300 for each.
        if (!target || units <= 0) return std::nullopt;
        return *target / units;
    });
}

std::optional<double> LogsheetController::cardTarget() {
    return memoize<std::optional<double>>(QStringLiteral("cardTarget"), [this]() -> std::optional<double> {
        const auto target = shiftTarget();
        const int units = excavatorsCounted();
        // The same guard as in cardHourly, here on the target of the whole shift. cardPlanToNow
        // needs both results and is empty when either one is.
        if (!target || units <= 0) return std::nullopt;
        return *target / units;
    });
}

std::optional<double> LogsheetController::cardPlanToNow() {
    return memoize<std::optional<double>>(QStringLiteral("cardPlanToNow"), [this]() -> std::optional<double> {
        const auto target = cardTarget();
        const auto hourly = cardHourly();
        if (!target || !hourly) return std::nullopt;
        int reached = 0;
        for (const Instant& h : hours()) {
            if (stateOf(h) != HourState::upcoming) ++reached;
        }
        // Each hour that is no longer upcoming counts in full, and the unit's shift share is the
        // ceiling: 300 an hour over 11 hours is 3300, but with a share of 3000 the result is 3000.
        return std::min(*target, *hourly * reached);
    });
}

// ---- the hourly chart -------------------------------------------------------------------

QList<Machine> LogsheetController::chartUnits() {
    return memoize<QList<Machine>>(QStringLiteral("chartUnits"), [this] {
        const auto s = site();
        if (!s) return QList<Machine>{};
        // The window's saved lines in one pass over the list, hour by hour
        // and in list order within the hour.
        const QList<Instant> hourList = hours();
        // Maps an hour to its position in the window, so that sorting the lines into hours takes
        // one lookup per line and no search through the hours.
        QHash<qint64, qsizetype> slotAt;
        for (qsizetype i = 0; i < hourList.size(); ++i) slotAt.insert(hourList[i].msecsSinceEpoch(), i);
        // The buckets hold pointers into the lines list, so nothing may change that list between
        // here and the end of the loops that read them.
        QList<QList<const LogsheetLine*>> byHour(hourList.size());
        for (const LogsheetLine& l : lines()) {
            if (l.siteId != s->id || !l.isLive()) continue;
            auto at = slotAt.constFind(l.hourSlot.msecsSinceEpoch());
            // A line whose hour lies outside the window finds no position and is passed over.
            if (at != slotAt.constEnd()) byHour[*at].append(&l);
        }
        QSet<QString> seen;
        QList<Machine> out;
        const QHash<QString, Machine> byId = machineById();
        for (const auto& hourLines : byHour) {
            for (const LogsheetLine* l : hourLines) {
                if (seen.contains(l->excavatorId)) continue;
                seen.insert(l->excavatorId);
                auto m = byId.constFind(l->excavatorId);
                if (m != byId.constEnd()) out.append(*m);
            }
        }
        // The stable sort keeps machines with equal fleet numbers in the order in which the hours
        // first named them, so the choices don't swap places between two calls.
        std::stable_sort(out.begin(), out.end(),
                         [](const Machine& a, const Machine& b) { return a.fleetNo < b.fleetNo; });
        return out;
    });
}

void LogsheetController::stepChartUnit(int step) {
    // The first choice is the empty one, no single unit, so the list is never empty and the
    // remainder below never divides by zero.
    QList<std::optional<QString>> choices{std::nullopt};
    for (const Machine& m : chartUnits()) choices.append(m.id);
    // A unit that has left the chart is not found and gives -1, which is raised to 0, so stepping
    // starts again from the empty choice.
    const qsizetype at = std::max<qsizetype>(0, choices.indexOf(chartUnit()));
    const qsizetype n = choices.size();
    // The remainder of a negative number is negative in C++, hence the second round. Stepping back
    // from 0 with 3 choices: -1 % 3 is -1, plus 3 is 2, and 2 % 3 is 2, the last choice.
    const qsizetype next = ((at + step) % n + n) % n;
    chartUnit = choices[next];
}

void LogsheetController::refreshChart() {
    ++chartRebuilds_;
    if (!site()) {
        chart = std::nullopt;
        return;
    }
    // The chart gets a finished snapshot, not live lookups, so it shows new figures only once this
    // method runs again. loadScope calls it after its bump.
    ChartSnapshot snapshot;
    for (const Instant& h : hours()) snapshot.hours.append(hourSummary(h));
    snapshot.shift = shiftSummary();
    chart = snapshot;
}

// ---- the ruler's marks -------------------------------------------------------------------

QList<MarkLabel> LogsheetController::marksFor(const QList<HourSummary>& summaries, std::optional<double> target) {
    QList<MarkLabel> marks;
    QList<double> sums;
    const qsizetype n = summaries.size();
    if (n == 0) return marks;
    // A third of the hours, rounded up, which gives at most three marks and a step of at least 1.
    // 12 hours: 14 / 3 = 4, marks at 4, 8 and 12. 10 hours: step 4, marks at 4, 8 and 10.
    const qsizetype step = (n + 2) / 3;
    double running = 0;
    for (qsizetype i = 1; i <= n; ++i) {
        const HourSummary& slot = summaries[i - 1];
        running += slot.bcm;
        // The last hour is due even when it is off the step. Upcoming hours get no mark, nor does
        // a total that is still zero.
        const bool due = (i % step == 0 || i == n) && slot.state != HourState::upcoming && running > 0;
        if (!due) continue;
        // Nothing was hauled since the last mark, so that mark gives way to the later one and the
        // same total isn't shown twice. Exact comparison holds here, as adding 0 leaves a double
        // unchanged.
        if (!sums.isEmpty() && sums.last() == running) {
            sums.removeLast();
            marks.removeLast();
        }
        QString text;
        // The test for a positive target also keeps the division below from dividing by zero. 450
        // of 1200 is 37.5, which is shown as 38%.
        if (target && *target > 0) {
            text = Fmt::compact(running) + QStringLiteral(" of ") + Fmt::compact(*target) + QStringLiteral(" · ") +
                   QString::number(roundedPercent(running / *target * 100)) + u'%';
        } else {
            text = Fmt::compact(running) + QStringLiteral(" BCM");
        }
        sums.append(running);
        marks.append(MarkLabel{slot.hour.toQDateTime(), text});
    }
    return marks;
}

void LogsheetController::publishMarks() {
    if (!site()) return;
    QList<HourSummary> summaries;
    for (const Instant& h : hours()) summaries.append(hourSummary(h));
    const QList<MarkLabel> marks = marksFor(summaries, shiftTarget());
    // The shell's lists are written only when they would differ, so a repeated call with the same
    // figures changes nothing there.
    if (shell_.markLabels() != marks) shell_.markLabels = marks;
    if (!shell_.markHours().isEmpty()) shell_.markHours = QList<QDateTime>{};
}

}  // namespace qrd
