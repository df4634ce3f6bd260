// The plan against what was moved: the month's actuals as the backend sums
// them, which days are closed, the month band of pace figures, and the
// respread of what a stream is behind over its planned days still open.
// The band compares the filed plan and targets, never the drafts; the
// respread reads the drafts, so that one already drafted is seen.
#include <algorithm>
#include <cmath>

#include "app/modules/tracker/controllers/tracker_controller.h"

namespace qrd {

using tracker_math::figureAt;
using tracker_math::kSame;

// ---- actuals and closed days ------------------------------------------------------------------

TrackerGrid TrackerController::actual() const {
    TrackerGrid out;
    const QDate first = month();
    // Rows are filtered one at a time, so a malformed row costs only its own cell. A second row
    // for the same day and stream replaces the first; nothing is added up here.
    for (const QVariantMap& row : monthRows()) {
        const QVariant stream = row.value(QStringLiteral("material_id"));
        const QVariant day = row.value(QStringLiteral("day"));
        // Only texts name a stream and a day.
        if (stream.typeId() != QMetaType::QString || day.typeId() != QMetaType::QString) continue;
        const QDate date = QDate::fromString(day.toString(), Qt::ISODate);
        // The grid is keyed by day number alone, so a row from another month would land on the
        // same day of this one.
        if (!date.isValid() || date.year() != first.year() || date.month() != first.month()) continue;
        const QVariant bcm = row.value(QStringLiteral("actual_bcm"));
        double figure = 0;
        // A missing or null figure leaves the 0 in place and the cell is still entered, unlike a
        // figure that cannot be read, whose row is skipped.
        if (bcm.isValid() && !bcm.isNull()) {
            bool number = false;
            figure = bcm.toDouble(&number);
            // A figure that is no number says nothing of the day.
            const bool text = bcm.typeId() == QMetaType::QString || bcm.typeId() == QMetaType::Bool;
            if (!number || text || !std::isfinite(figure)) continue;
        }
        out.insert({date.day(), stream.toString()}, figure);
    }
    return out;
}

// Asks the site's spec which production day the present moment belongs to, rather than taking the
// calendar date. Gives nothing when that day lies outside the month shown.
std::optional<int> TrackerController::today() const {
    const QDate day = spec().productionDayOf(now()).date();
    if (day.year() != month().year() || day.month() != month().month()) return std::nullopt;
    return day.day();
}

// Today itself counts as open: when today is the 12th, 11 days are closed. Without a today in the
// month shown, an earlier month is closed in full and a later one not at all.
int TrackerController::closedDays() const {
    if (const auto t = today()) return *t - 1;
    const QDate day = spec().productionDayOf(now()).date();
    return month() < QDate(day.year(), day.month(), 1) ? days() : 0;
}

QHash<QString, MaterialKind> TrackerController::kindOf() const {
    QHash<QString, MaterialKind> out;
    for (const Material& m : materials()) out.insert(m.id, m.kind);
    return out;
}

// The list is zero-based while days start at 1, so day 1 sits at index 0.
QList<double> TrackerController::perDay(const TrackerGrid& grid, const QString& id) const {
    QList<double> out;
    out.reserve(days());
    for (int day = 1; day <= days(); ++day) out << figureAt(grid, {day, id});
    return out;
}

// ---- the month band -------------------------------------------------------------------------------

MonthBandRow TrackerController::bandRow(const QString& key, const QString& label, const QList<QString>& ids,
                                        const TrackerGrid& actuals) const {
    const int closed = std::clamp(closedDays(), 0, days());
    QList<double> planned(days(), 0.0);
    QList<double> moved(days(), 0.0);
    double target = 0;
    MonthBandRow row{key, label, false, {}, QStringLiteral("BCM")};
    for (const QString& id : ids) {
        for (int day = 1; day <= days(); ++day) {
            // Each stream is converted to its shown unit before it is added, because streams of
            // one group may convert differently.
            planned[day - 1] += shownOf(id, figureAt(stored(), {day, id}));
            moved[day - 1] += shownOf(id, figureAt(actuals, {day, id}));
        }
        const auto filed = targets().constFind(id);
        // A stream with no filed target counts with the month total of its filed plan, so a group
        // can mix filed targets and plan totals.
        target += shownOf(id, filed != targets().cend() ? *filed : tracker_math::streamTotal(stored(), id, days()));
        // One stream with a filed target is enough to set this for the whole row.
        row.own = row.own || filed != targets().cend();
        // A single stream shown in tonnes turns the label of the whole row to t.
        if (inTonnes(id)) row.unit = QStringLiteral("t");
    }
    row.pace = tracker_math::monthPace(moved, closed, planned, target);
    return row;
}

QList<MonthBandRow> TrackerController::monthBand(const QList<Material>& streams) const {
    const TrackerGrid actuals = actual();
    QList<MonthBandRow> out;
    for (const Material& m : streams) out << bandRow(m.id, m.name, {m.id}, actuals);
    // The groups take all of the site's streams of their kinds, shown or not.
    QList<QString> waste, coal, tcm;
    for (const Material& m : materials()) {
        if (m.kind == MaterialKind::waste) waste << m.id;
        if (m.kind == MaterialKind::coal) coal << m.id;
        // Everything but coal goes in here, so a waste stream counts in both the Waste and the TCM
        // row.
        if (m.kind != MaterialKind::coal) tcm << m.id;
    }
    out << bandRow(QStringLiteral("waste"), QStringLiteral("Waste"), waste, actuals);
    out << bandRow(QStringLiteral("coal"), QStringLiteral("Coal"), coal, actuals);
    out << bandRow(QStringLiteral("tcm"), QStringLiteral("TCM"), tcm, actuals);
    return out;
}

// ---- respread -------------------------------------------------------------------------------------

std::optional<Respread> TrackerController::respreadFor(const QString& id) const {
    const int closed = std::clamp(closedDays(), 0, days());
    // The effective plan includes the drafts, so a respread already drafted is what gets measured
    // here.
    QList<double> planned = perDay(effective(), id);
    for (double& v : planned) v = shownOf(id, v);
    const TrackerGrid actuals = actual();
    double actualSum = 0;
    // Only closed days count as moved; anything already recorded for today is left out.
    for (int day = 1; day <= closed; ++day) actualSum += figureAt(actuals, {day, id});
    return tracker_math::respread(closed, signedDays(), planned, shownOf(id, actualSum), shownOf(id, targetOf(id)));
}

// Turns the respread, worked out in shown units, back into stored figures by day. The sums are
// taken again from unconverted figures, so the total handed to storedExact carries no conversion.
std::optional<QMap<int, double>> TrackerController::respreadStored(const QString& id) const {
    const auto r = respreadFor(id);
    if (!r) return std::nullopt;
    const int closed = std::clamp(closedDays(), 0, days());
    const TrackerGrid now = effective();
    const TrackerGrid actuals = actual();
    double signedSum = 0;
    for (const int day : signedDays()) {
        // Signed days that have closed are passed over, since what was moved on them is already in
        // the sum of actuals.
        if (day > closed && day <= days()) signedSum += figureAt(now, {day, id});
    }
    double actualSum = 0;
    for (int day = 1; day <= closed; ++day) actualSum += figureAt(actuals, {day, id});
    // The last argument is what remains for the open, unsigned days: a target of 1000 with 400
    // moved and 100 planned on signed open days leaves 500.
    return storedExact(id, r->perDay, targetOf(id) - actualSum - signedSum);
}

QList<BehindStream> TrackerController::behindStreams() const {
    QList<BehindStream> out;
    if (!respreadOn() || !monthRead()) return out;
    const int closed = std::clamp(closedDays(), 0, days());
    if (closed == 0) return out;  // nothing has closed to be behind on
    const TrackerGrid actuals = actual();
    for (const Material& m : materials()) {
        double plan = 0;
        double moved = 0;
        for (int day = 1; day <= closed; ++day) {
            plan += figureAt(stored(), {day, m.id});
            moved += figureAt(actuals, {day, m.id});
        }
        // Plan and actuals are compared in stored units, and a shortfall within kSame does not
        // count as behind.
        if (moved >= plan - kSame) continue;
        BehindStream b;
        b.materialId = m.id;
        b.name = m.name;
        b.behind = shownOf(m.id, plan) - shownOf(m.id, moved);
        // A stream with no respread is still listed as behind, with these fields left at their
        // defaults.
        if (const auto r = respreadFor(m.id)) {
            b.days = r->days;
            // With a single day to spread over, that day's figure is the last one, so it is shown
            // in place of the even share.
            b.each = r->days == 1 ? r->last : r->each;
            const TrackerGrid now = effective();
            double sum = 0;
            for (auto it = r->perDay.cbegin(); it != r->perDay.cend(); ++it) {
                sum += shownOf(m.id, figureAt(now, {it.key(), m.id}));
            }
            // The average planned now, drafts included, over the days the respread would change,
            // for comparison with the new daily figure.
            b.now = r->days > 0 ? sum / r->days : 0;
        }
        out << b;
    }
    return out;
}

// Works the respread out afresh from the current drafts and compares it cell by cell. A cell
// without a value counts as 0, and a respread with no days to change counts as applied.
bool TrackerController::respreadApplied(const QString& id) const {
    const auto figures = respreadStored(id);
    if (!figures) return false;
    for (auto it = figures->cbegin(); it != figures->cend(); ++it) {
        if (std::abs(valueAt({it.key(), id}).value_or(0.0) - it.value()) > kSame) return false;
    }
    return true;
}

bool TrackerController::respreadPending(const QString& id) const {
    if (!respreadApplied(id)) return false;
    if (dirtyTargets().contains(id)) return true;
    // Can be dereferenced unchecked below, because respreadApplied has already returned false for
    // a stream without figures.
    const auto figures = respreadStored(id);
    return std::any_of(figures->keyBegin(), figures->keyEnd(), [&](int day) { return isDirty({day, id}); });
}

void TrackerController::respreadStream(const QString& id) {
    if (!canEdit() || !respreadOn()) return;
    const auto figures = respreadStored(id);
    if (!figures) return;
    // Taken before any draft changes, as it may have to be filed below as the stream's own target.
    const double targetBefore = targetOf(id);
    // All changes are made on this copy and reach the controller together in the commit at the
    // end.
    DraftState d = draftState();
    TrackerGrid next = d.drafts;
    for (auto it = figures->cbegin(); it != figures->cend(); ++it) next.insert({it.key(), id}, it.value());
    overrideDerived(d, id, 1, days());
    assignDraft(d, next);
    // A stream without a target keeps the month total it had before as its target.
    if (!hasTarget(id)) setTargetDraft(d, id, targetBefore);
    // Only a respread of the base stream runs the rules, and only for the days it wrote.
    if (id == baseId()) rules(d, figures->keys());
    commit(d);
}

void TrackerController::respreadAll() {
    for (const BehindStream& b : behindStreams()) {
        // The list was built before the first respread, but this check reads the current drafts,
        // so a stream brought into line by an earlier pass of the loop is skipped.
        if (b.days < 1 || respreadApplied(b.materialId)) continue;
        respreadStream(b.materialId);
    }
}

}  // namespace qrd
