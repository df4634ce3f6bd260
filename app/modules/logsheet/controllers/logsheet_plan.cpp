// The day plan and the shift's targets: the day's filed figures and this
// shift's share of them, the capacity of the units on the sheet, proposed
// figures for the plan form, who may file and when the plan is locked,
// filing, where the target comes from and why there is none. Plus the
// material streams of the day that the plan card lists.
#include <QPromise>
#include <algorithm>
#include <cmath>
#include <memory>

#include "app/core/reactive/future_of_call.h"
#include "app/core/reactive/futures.h"
#include "app/core/reactive/guard.h"
#include "app/core/uuid.h"
#include "app/modules/logsheet/controllers/logsheet_chain.h"
#include "app/modules/logsheet/controllers/logsheet_controller.h"

namespace qrd {

using logsheet_chain::localOf;

namespace {

// Adds to the material's entry, making it in order of first appearance.
void addTo(PlannedStreams& streams, const QString& materialId, double bcm) { streams.add(materialId, bcm); }

// Replaces the figure where addTo() would add to it, so a later row for the same material wins.
// The entry keeps its place in the order.
void setIn(PlannedStreams& streams, const QString& materialId, double bcm) {
    for (auto& [id, value] : streams.entries) {
        if (id == materialId) {
            value = bcm;
            return;
        }
    }
    streams.entries.append({materialId, bcm});
}

// A missing shift counts as not signed, so a day whose other shift has no row is not locked by it.
bool signedOff(const std::optional<Shift>& shift) {
    return shift && (shift->status == ShiftStatus::approved || shift->status == ShiftStatus::closed);
}

// To the nearest 10, halves away from zero.
double toNearestTen(double value) { return std::round(value / 10) * 10; }

}  // namespace

// ---- the day's plan ------------------------------------------------------------------------

QList<ProductionPlan> LogsheetController::todaysPlan() {
    // The lambda names its return type because an empty braced list alone gives the compiler
    // nothing to deduce from. Without a site the plan is empty.
    return memoize<QList<ProductionPlan>>(QStringLiteral("todaysPlan"), [this]() -> QList<ProductionPlan> {
        const auto s = site();
        if (!s) return {};
        return pace_math::planRowsFor(plan(), {localOf(window().day)}, s->id);
    });
}

// Sums the rows of every scope for a material. Rows of 600 for day, 400 for night and 1000 for
// both give 2000 for the day.
PlannedStreams LogsheetController::dayPlan() {
    (void)revision();
    return memoize<PlannedStreams>(QStringLiteral("dayPlan"), [this] {
        PlannedStreams out;
        for (const ProductionPlan& p : todaysPlan()) addTo(out, p.materialId, p.plannedBcm);
        return out;
    });
}

// A plan made only of zeros counts as not filed, and planSource() then passes it over.
bool LogsheetController::planFiled() {
    const PlannedStreams day = dayPlan();
    return std::any_of(day.entries.begin(), day.entries.end(), [](const auto& e) { return e.second > 0; });
}

double LogsheetController::dayPlanTotal() { return dayPlan().total(); }

// The figures of one scope as they were filed, zeros included. Unlike dayPlan(), rows of the other
// scopes are left out and a second row for the same material replaces the first.
PlannedStreams LogsheetController::planFiledUnder(PlanScope scope) {
    PlannedStreams out;
    for (const ProductionPlan& p : todaysPlan()) {
        if (p.shiftScope == scope) setIn(out, p.materialId, p.plannedBcm);
    }
    return out;
}

// The first scope with a positive figure wins, tried in the order day, night, both. If day and
// both are each filed, the answer is day.
std::optional<PlanScope> LogsheetController::filedScope() {
    const QList<ProductionPlan> today = todaysPlan();
    for (PlanScope scope : {PlanScope::day, PlanScope::night, PlanScope::both}) {
        if (std::any_of(today.begin(), today.end(),
                        [scope](const ProductionPlan& p) { return p.shiftScope == scope && p.plannedBcm > 0; })) {
            return scope;
        }
    }
    return std::nullopt;
}

// Never answers both: a window is one shift, and shiftPlan() treats rows for both separately.
PlanScope LogsheetController::thisShiftScope() const {
    return window().kind == ShiftKind::day ? PlanScope::day : PlanScope::night;
}

// This shift's part of the day plan: its own rows in full and half of each row filed for both.
// With 1000 for both and 300 for day, the day shift gets 800 and the night shift 500.
PlannedStreams LogsheetController::shiftPlan() {
    return memoize<PlannedStreams>(QStringLiteral("shiftPlan"), [this] {
        const PlanScope mine = thisShiftScope();
        PlannedStreams out;
        for (const ProductionPlan& p : todaysPlan()) {
            const double amount = p.shiftScope == PlanScope::both ? p.plannedBcm / 2
                                  : p.shiftScope == mine          ? p.plannedBcm
                                                                  : 0.0;
            // Rows of the other shift are added as 0 instead of being skipped, so their material
            // still has an entry here. streamsToday() relies on that to tell a planned zero from
            // no plan at all.
            addTo(out, p.materialId, amount);
        }
        return out;
    });
}

double LogsheetController::shiftPlanTotal() { return shiftPlan().total(); }

// Finds the row of the shift that shares this plan day. It builds that shift's window from a
// moment inside it and then looks for the row that matches the window at this site.
std::optional<Shift> LogsheetController::otherShift() const {
    const auto s = site();
    if (!s) return std::nullopt;
    const ShiftWindow w = window();
    // The pairing runs day then night. From a day shift the end of its window lands in the night
    // that follows; from a night shift one minute before its start lands in the day shift before
    // it.
    const QDateTime at = w.kind == ShiftKind::day ? w.end : w.start.addSecs(-60);
    const ShiftWindow other = ShiftWindow::containing(spec(), at);
    const auto mine = shift();
    for (const Shift& row : shifts()) {
        if (mine && row.id == mine->id) continue;
        if (other.matches(row, s->id)) return row;
    }
    return std::nullopt;
}

// What the other shift has moved: the counted figures of its transactions plus the hours run on
// its rollovers times their factor. share() weighs this against the plan.
double LogsheetController::otherShiftBcm() {
    const QHash<QString, Material> byId = materialById();
    double bcm = 0;
    for (const ProductionTransaction& t : otherShiftRows()) {
        if (t.kind == TransactionKind::stood) continue;
        auto m = byId.constFind(t.materialId);
        // The match is by name, ignoring case and outer spaces, so renaming the material would
        // bring its rows into this sum. A row whose material is not found is still counted.
        if (m != byId.constEnd() && m->name.trimmed().toLower() == QLatin1String("dozer gain")) continue;
        bcm += t.countedBcm();
    }
    if (const auto other = otherShift()) {
        for (const Rollover& r : rollovers()) {
            // A rollover without closing hours adds nothing yet. Opening at 100, closing at 108
            // with a factor of 50 adds 400.
            if (r.shiftId != other->id || !r.closingHours) continue;
            bcm += (*r.closingHours - r.openingHours) * r.bcmFactor;
        }
    }
    return bcm;
}

ShiftShare LogsheetController::share() {
    return logsheet_rules::shiftShare(window().kind, shiftPlanTotal(), dayPlanTotal(), otherShiftBcm());
}

// ---- capacity --------------------------------------------------------------------------------

int LogsheetController::excavatorsToday() {
    const auto other = otherShift();
    QStringList ids{shiftId()};
    if (other) ids << other->id;
    const int onLines = int(excavatorsOn(ids).size());
    return onLines > 0 ? onLines : fleetGuess();
}

int LogsheetController::fleetGuess() const {
    const QList<Machine> loaders = excavators();
    // Every status except down counts, so a unit that is merely idle is still part of the guess.
    return int(std::count_if(loaders.begin(), loaders.end(),
                             [](const Machine& m) { return m.status != MachineStatus::down; }));
}

// True exactly when excavatorsToday() answers from the fleet. Both build the same list of shift
// ids, so a change to one must be made in the other.
bool LogsheetController::excavatorsFromFleet() {
    const auto other = otherShift();
    QStringList ids{shiftId()};
    if (other) ids << other->id;
    return excavatorsOn(ids).isEmpty();
}

// Rate per hour times the day's productive hours times the units: 200 an hour, 16 hours and 3
// units give 9600. A missing rate or no unit gives no value instead of 0, so callers can tell
// unknown from nothing.
std::optional<double> LogsheetController::dayCapacity() {
    const auto row = monthFactors();
    if (!row || !row->bcmPerHour) return std::nullopt;
    const int units = excavatorsToday();
    if (units < 1) return std::nullopt;
    return *row->bcmPerHour * row->dayProductiveHours() * units;
}

std::optional<double> LogsheetController::capacityThisShift() {
    const auto row = monthFactors();
    const int units = excavatorsCounted();
    if (!row || !row->bcmPerHour || units <= 0) return std::nullopt;
    // A shift gets half of the day's productive hours, and the units come from
    // excavatorsCounted(), not from the day's count that dayCapacity() uses.
    return *row->bcmPerHour * (row->dayProductiveHours() / 2) * units;
}

// ---- the plan form -----------------------------------------------------------------------------

QList<Material> LogsheetController::planStreams() const {
    const auto s = site();
    if (!s) return {};
    QList<Material> out;
    for (const Material& m : materials()) {
        if (m.active && m.offeredAt(s->id)) out.append(m);
    }
    std::stable_sort(out.begin(), out.end(), [](const Material& a, const Material& b) {
        if (a.sortOrder != b.sortOrder) return a.sortOrder < b.sortOrder;
        return a.name < b.name;
    });
    return out;
}

// Proposes figures from the site's latest earlier plan day. Only when there is no such day does it
// split the day's capacity by how the previous shift's lines were spread over the materials.
PlannedStreams LogsheetController::planDefaults(PlanScope scope) {
    const auto s = site();
    if (!s) return {};
    const QDate today = window().day.date();
    std::optional<QDate> latest;
    for (const ProductionPlan& p : plan()) {
        if (p.siteId != s->id) continue;
        const QDate d = p.planDate.toLocal().date();
        // Strictly before today, so figures already filed for today are never proposed back. The
        // scope is not looked at here, only when the figures are copied below.
        if (d < today && (!latest || *latest < d)) latest = d;
    }
    PlannedStreams out;
    if (latest) {
        const Instant day = Instant::localMidnight(*latest);
        for (const ProductionPlan& p : plan()) {
            if (p.siteId != s->id || p.shiftScope != scope || p.plannedBcm <= 0) continue;
            if (!pace_math::calendarDayOf(p.planDate).isSameMoment(day)) continue;
            setIn(out, p.materialId, p.plannedBcm);
        }
        // An earlier plan day settles the answer, even when it has no positive figure in this
        // scope and the proposal is empty.
        return out;
    }
    const auto capacity = dayCapacity();
    const auto previous = previousShift();
    if (!capacity || !previous) return out;
    QSet<QString> streams;
    for (const Material& m : planStreams()) streams.insert(m.id);
    PlannedStreams counts;
    double all = 0;
    for (const LogsheetLine& l : lines()) {
        // Lines of materials the form does not offer are left out of the total as well, so the
        // shares of the remaining ones still add up to the whole.
        if (!l.isLive() || l.shiftId != previous->id || !streams.contains(l.materialId)) continue;
        addTo(counts, l.materialId, 1);
        all += 1;
    }
    // Without lines to count there is no split, and the division below would be by zero.
    if (all == 0) return out;
    const double base = scope == PlanScope::both ? *capacity : *capacity / 2;
    // With a base of 9600 and 30 of 40 lines on one material, it gets 7200 and the other 2400.
    // Each figure is rounded alone, so the sum can miss the base: 1000 over three equal materials
    // gives 330 each, 990 in all.
    for (const auto& [id, n] : counts.entries) out.entries.append({id, toNearestTen(base * n / all)});
    return out;
}

// ---- who may file, and when ---------------------------------------------------------------------

bool LogsheetController::canPlan() {
    return canCapture() || at(QStringLiteral("plan.manage")) || at(QStringLiteral("site.manage"));
}

bool LogsheetController::planEditable() {
    if (!canPlan()) return false;
    const auto s = shift();
    // A shift not yet started is treated as in progress, so its plan can be filed beforehand.
    const ShiftStatus st = s ? s->status : ShiftStatus::in_progress;
    // Once a shift waits for approval, only someone who may approve it can still change the plan.
    const bool open = st == ShiftStatus::open || st == ShiftStatus::in_progress ||
                      (st == ShiftStatus::pending_approval && at(QStringLiteral("logsheet.approve")));
    if (!open) return false;
    // The two shifts share one day plan, so signing either of them locks it for both.
    return !signedOff(otherShift());
}

// No value means the plan can be edited. The order of the tests matters: the right to plan comes
// first, then the other shift's signature, and what remains is this shift's own status.
std::optional<QString> LogsheetController::planLockedReason() {
    if (!canPlan()) return kPlanNeedsCapture;
    if (planEditable()) return std::nullopt;
    if (!signedOff(otherShift())) return kPlanSigned;
    return QStringLiteral("The ") +
           (window().kind == ShiftKind::day ? QStringLiteral("Night") : QStringLiteral("Day")) +
           QStringLiteral(" shift is signed, so the day's plan is part of its record now.");
}

// ---- filing ---------------------------------------------------------------------------------------

QFuture<bool> LogsheetController::savePlan(const PlannedStreams& figures, PlanScope scope) {
    const auto s = site();
    if (!s || !me()) {
        fail(QStringLiteral("Sign in to file a plan."));
        return readyFuture(false);
    }
    if (!planEditable()) {
        fail(canPlan() ? kPlanSigned : kPlanNeedsCapture);
        return readyFuture(false);
    }
    const Instant day = Instant::utcMidnight(window().day.date());
    // The figures in turn, each write awaited before the next is looked at.
    auto p = std::make_shared<QPromise<bool>>();
    p->start();
    QFuture<bool> answer = p->future();
    // The step is held in a shared function so that the callback of one write can start the next.
    auto next = std::make_shared<std::function<void(qsizetype)>>();
    *next = [this, p, weak = std::weak_ptr(next), figures, scope, site = *s, day](qsizetype i) {
        auto failed = [this, p](const QString& detail) {
            fail(QStringLiteral("Could not save the plan. ") + detail);
            p->addResult(false);
            p->finish();
        };
        // Skipped figures are passed over in this loop. As soon as one needs writing, the step
        // starts that write and returns, and the callback resumes at the next index.
        for (; i < figures.entries.size(); ++i) {
            const auto& [materialId, bcm] = figures.entries[i];
            if (bcm < 0) continue;
            std::optional<ProductionPlan> existing;
            // The plan is read afresh at each step, so it includes rows added by earlier writes of
            // this run. A material listed twice therefore updates its new row instead of getting a
            // second one.
            for (const ProductionPlan& row : plan()) {
                if (row.siteId == site.id && row.materialId == materialId && row.shiftScope == scope &&
                    pace_math::sameLocalDay(row.planDate, day)) {
                    existing = row;
                    break;
                }
            }
            // A zero with no row behind it creates none, but a zero over an existing figure is
            // written, which is how a figure is taken back.
            if (!existing && bcm <= 0) continue;
            // An unchanged figure costs no write, so filing the same form twice sends nothing the
            // second time.
            if (existing && existing->plannedBcm == bcm) continue;
            ProductionPlan row;
            row.id = existing ? existing->id : uuid::uuidV4();
            // The form carries no notes. The whole row is replaced, so the existing ones have to
            // be copied over or they would be lost.
            row.notes = existing ? existing->notes : std::nullopt;
            row.orgId = site.orgId;
            row.siteId = site.id;
            row.materialId = materialId;
            row.planDate = day;
            row.plannedBcm = bcm;
            row.shiftScope = scope;
            QFuture<WriteOutcome> written = futureOfCall([&] { return writer_->savePlan(row, !existing); });
            whenFinished(this, written, [this, p, weak, row, i, failed](QFuture<WriteOutcome> f) {
                try {
                    const WriteOutcome outcome = resultOf(f);
                    // A refusal is thrown so that it takes the same path as a failed write and
                    // reaches the user with its detail.
                    if (outcome.wasRefused()) throw outcome.error();
                } catch (...) {
                    failed(Guard::currentDetail());
                    return;
                }
                // The held list changes only after the write was accepted, so the screen does not
                // show a figure that was refused. The row is replaced by id, or appended when new.
                plan.mutate([&row](QList<ProductionPlan>& list) {
                    for (ProductionPlan& held : list) {
                        if (held.id == row.id) {
                            held = row;
                            return;
                        }
                    }
                    list.append(row);
                });
                if (auto step = weak.lock()) (*step)(i + 1);
            });
            return;
        }
        // Reached when no figure is left to write, including when every one was skipped.
        bump();
        p->addResult(true);
        p->finish();
    };
    (*next)(0);
    // The step holds itself only weakly; the answer keeps it until the end.
    whenFinished(this, answer, [next](QFuture<bool>) {});
    return answer;
}

// ---- the target ---------------------------------------------------------------------------------------

PlanSource LogsheetController::planSource() {
    return memoize<PlanSource>(QStringLiteral("planSource"), [this] {
        if (!shift()) return PlanSource::none;
        if (capacityThisShift()) return PlanSource::capacity;
        if (planFiled()) return PlanSource::filed;
        return PlanSource::none;
    });
}

std::optional<double> LogsheetController::shiftTarget() {
    return memoize<std::optional<double>>(QStringLiteral("shiftTarget"), [this]() -> std::optional<double> {
        switch (planSource()) {
            case PlanSource::capacity: return capacityThisShift();
            case PlanSource::filed: {
                const double figure = share().share;
                // A share of zero or less gives no target instead of a target of 0.
                if (figure > 0) return figure;
                return std::nullopt;
            }
            case PlanSource::none: return std::nullopt;
        }
        return std::nullopt;
    });
}

// The target per hour, from the same source as shiftTarget() so that the two agree. From capacity
// it is the rate times the units, with no hours involved.
std::optional<double> LogsheetController::hourlyTarget() {
    return memoize<std::optional<double>>(QStringLiteral("hourlyTarget"), [this]() -> std::optional<double> {
        const auto row = monthFactors();
        switch (planSource()) {
            case PlanSource::capacity: {
                const int units = excavatorsCounted();
                if (!row || !row->bcmPerHour || units <= 0) return std::nullopt;
                return *row->bcmPerHour * units;
            }
            case PlanSource::filed: {
                const double figure = share().share;
                if (figure <= 0) return std::nullopt;
                const double half = row ? row->dayProductiveHours() / 2 : 0.0;
                // A share of 4000 with 16 productive hours in the day gives 4000 / 8 = 500 an
                // hour. Without productive hours the share is spread over the hours of the sheet
                // instead, so 12 of them give about 333.
                if (half > 0) return figure / half;
                const qsizetype count = hours().size();
                if (count > 0) return figure / double(count);
                return std::nullopt;
            }
            case PlanSource::none: return std::nullopt;
        }
        return std::nullopt;
    });
}

// Names the first thing lacking, in the order the capacity target needs them: a shift, a rate, a
// unit. Empty text means none is lacking. The filed plan is not looked at.
QString LogsheetController::noTargetReason() {
    if (!shift()) return QStringLiteral("this shift has not been started");
    const auto row = monthFactors();
    if (!row || !row->bcmPerHour) return QStringLiteral("no rate set for this site in any month");
    if (excavatorsCounted() == 0) return QStringLiteral("no loading unit is on this sheet yet");
    return {};
}

// ---- the day's streams ---------------------------------------------------------------------------------

QList<StreamToday> LogsheetController::streamsToday() {
    // One row for each material that is planned for the day or was moved by either shift, so
    // unplanned work shows up beside the plan.
    return memoize<QList<StreamToday>>(QStringLiteral("streamsToday"), [this]() -> QList<StreamToday> {
        if (!site()) return {};
        const PlannedStreams day = dayPlan();
        const PlannedStreams mine = shiftPlan();
        const QString id = shiftId();
        PlannedStreams thisShift, otherShiftMap;
        for (const ProductionTransaction& t : tx()) {
            // Only rows without an end date are counted, here and for the other shift below.
            if (!t.endDate && t.shiftId == id) addTo(thisShift, t.materialId, t.countedBcm());
        }
        for (const ProductionTransaction& t : otherShiftRows()) {
            if (!t.endDate) addTo(otherShiftMap, t.materialId, t.countedBcm());
        }
        const QHash<QString, Material> byId = materialById();
        QStringList order;
        // Collects each material once, planned ones first. The sort below is stable, so this order
        // decides between rows that tie on everything else.
        for (const PlannedStreams* m : std::initializer_list<const PlannedStreams*>{&day, &thisShift, &otherShiftMap}) {
            for (const QString& key : m->keys()) {
                if (!order.contains(key)) order << key;
            }
        }
        const ShiftKind kind = window().kind;
        QList<StreamToday> out;
        for (const QString& materialId : order) {
            auto m = byId.constFind(materialId);
            // A material that can no longer be looked up has no name or sort order to show, so its
            // figures are left off the list.
            if (m == byId.constEnd()) continue;
            StreamToday row;
            row.material = *m;
            row.dayPlan = day.value(materialId);
            // A material missing from the shift plan passes no figure, while one planned only for
            // the other shift passes 0.
            const std::optional<double> figure =
                mine.contains(materialId) ? std::optional<double>(mine.value(materialId)) : std::nullopt;
            row.share = logsheet_rules::shiftShare(kind, figure, row.dayPlan, otherShiftMap.value(materialId));
            row.thisShift = thisShift.value(materialId);
            row.otherShift = otherShiftMap.value(materialId);
            out.append(row);
        }
        std::stable_sort(out.begin(), out.end(), [](const StreamToday& a, const StreamToday& b) {
            // Materials with a plan for the day come first, then the rest; within each group the
            // sort order decides, then the name.
            const bool ap = a.dayPlan > 0, bp = b.dayPlan > 0;
            if (ap != bp) return ap;
            if (a.material.sortOrder != b.material.sortOrder) return a.material.sortOrder < b.material.sortOrder;
            return a.material.name < b.material.name;
        });
        return out;
    });
}

}  // namespace qrd
