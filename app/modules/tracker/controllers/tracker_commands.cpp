// The tracker's drafting: what a planner types becomes drafts of figures,
// notes and targets, and marks of derived cells typed over. Nothing here
// writes to the store; a save files the drafts. Every command works on a copy
// of the drafting state and commits it once, so each map a view watches is
// replaced at most once per command, and `edited` names the cells it changed.
#include <algorithm>
#include <cmath>

#include "app/core/factors_lookup.h"
#include "app/modules/tracker/controllers/tracker_controller.h"

namespace qrd {

using tracker_math::figureAt;
using tracker_math::kSame;

namespace {

QString daysWord(int n) { return n == 1 ? QStringLiteral("day") : QStringLiteral("days"); }

QList<int> dayRange(int from, int to) {
    QList<int> out;
    for (int d = from; d <= to; ++d) out << d;
    return out;
}

}  // namespace

// ---- stream roles and units ---------------------------------------------------------------

QSet<QString> TrackerController::derivedIds() const {
    // A site may lack either stream; the set is then smaller or empty, and the callers treat no
    // cell of the missing stream as derived.
    QSet<QString> out;
    if (const auto r = rehandleId()) out.insert(*r);
    if (const auto b = blastGainId()) out.insert(*b);
    return out;
}

// The rules multiply the base stream by the site's percentages, so they need both that stream and
// factors in force; without either, `rules` leaves the drafts as they are.
bool TrackerController::rulesOn() const { return baseId().has_value() && factors().has_value(); }

MaterialKind TrackerController::kindOfId(const QString& id) const {
    for (const Material& m : materials()) {
        if (m.id == id) return m.kind;
    }
    // An id outside the loaded streams counts as waste, so `inTonnes` is false for it and `unitOf`
    // answers BCM.
    return MaterialKind::waste;
}

bool TrackerController::inTonnes(const QString& id) const {
    return kindOfId(id) == MaterialKind::coal && coalInTonnes();
}

QString TrackerController::unitOf(const QString& id) const {
    return inTonnes(id) ? QStringLiteral("t") : QStringLiteral("BCM");
}

// Stored figures are in BCM. This and `storedOf` are the two directions of one conversion, and
// both need the stream's kind, the site's coal unit and the density; comparisons and drafts stay
// on the stored side.
double TrackerController::shownOf(const QString& id, double bcm) const {
    return tracker_math::toDisplay(kindOfId(id), coalUnit(), bcm, density());
}

double TrackerController::storedOf(const QString& id, double shown) const {
    return tracker_math::toStored(kindOfId(id), coalUnit(), shown, density());
}

double TrackerController::coalShown(double bcm) const {
    return tracker_math::toDisplay(MaterialKind::coal, coalUnit(), bcm, density());
}

// ---- queries ----------------------------------------------------------------------------------

TrackerGrid TrackerController::effective() const {
    // Drafts are laid over the filed grid. A draft of 0 stays in the result as 0: filed 500 with a
    // draft of 0 reads 0, not 500.
    TrackerGrid out = stored();
    for (auto it = drafts().cbegin(); it != drafts().cend(); ++it) out.insert(it.key(), it.value());
    return out;
}

// The draft wins over the filed figure. No value means that neither map holds the cell, which
// differs from a figure of 0.
std::optional<double> TrackerController::valueAt(const CellKey& key) const {
    if (const auto d = drafts().constFind(key); d != drafts().cend()) return *d;
    if (const auto s = stored().constFind(key); s != stored().cend()) return *s;
    return std::nullopt;
}

bool TrackerController::hasFiledRow(const CellKey& key) const {
    // The lookup uses the whole-day scope `both`, so a row filed under another scope does not
    // count here. A row whose figure is 0 does count.
    return filedRows_.contains(RowKey{key.materialId, key.day, PlanScope::both});
}

// A target draft has three states. With 10000 filed: no draft gives 10000, a draft of 12000 gives
// 12000, and a draft without a value means the target was cleared, so the sum of the stream's
// days, drafts included, stands in.
double TrackerController::targetOf(const QString& id) const {
    std::optional<double> target;
    if (const auto d = targetDrafts().constFind(id); d != targetDrafts().cend()) {
        target = *d;
    } else if (const auto t = targets().constFind(id); t != targets().cend()) {
        target = *t;
    }
    return target ? *target : tracker_math::streamTotal(effective(), id, days());
}

bool TrackerController::hasTarget(const QString& id) const {
    // A draft that holds no value hides the filed target, so a cleared target reads as absent
    // before it is saved.
    if (const auto d = targetDrafts().constFind(id); d != targetDrafts().cend()) return d->has_value();
    return targets().contains(id);
}

QList<Material> TrackerController::shown() const {
    QList<Material> out;
    for (const Material& m : materials()) {
        if (shownIds().contains(m.id)) out << m;
    }
    return out;
}

QList<Material> TrackerController::hidden() const {
    QList<Material> out;
    for (const Material& m : materials()) {
        if (!shownIds().contains(m.id)) out << m;
    }
    return out;
}

std::optional<double> TrackerController::perExcDay() const {
    return factors() ? factors()->perExcavatorDay() : std::nullopt;
}

int TrackerController::daysPlanned() const {
    QSet<int> planned;
    const TrackerGrid grid = effective();
    for (auto it = grid.cbegin(); it != grid.cend(); ++it) {
        // A day counts once however many streams have a figure on it, and a figure of 0 does not
        // make it planned.
        if (it.value() > 0) planned.insert(it.key().day);
    }
    return int(planned.size());
}

// ---- the drafting state --------------------------------------------------------------------------

TrackerController::DraftState TrackerController::draftState() const {
    // The values follow the field order of `DraftState`. The copy is what a command changes; the
    // watched maps stay untouched until `commit`.
    return {drafts(), noteDrafts(), overridden(), targetDrafts(), shownIds(), notice()};
}

// The changes are worked out against the live maps, so both comparisons and the set differences
// must run before the assignments below; afterwards before and after would be equal and `edited`
// would name nothing.
void TrackerController::commit(const DraftState& next) {
    TrackerEdit change;
    auto compare = [&change](const auto& before, const auto& after) {
        // The first pass finds entries that were changed or removed, the second those that were
        // added. Together they name the cells that differ between the two maps.
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            const auto other = after.constFind(it.key());
            if (other == after.cend() || !(*other == it.value())) change.cells.insert(it.key());
        }
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            if (!before.contains(it.key())) change.cells.insert(it.key());
        }
    };
    compare(drafts(), next.drafts);
    compare(noteDrafts(), next.notes);
    // Both differences are needed: the first holds the marks taken away, the second the marks
    // newly set.
    change.cells += (overridden() - next.overridden) + (next.overridden - overridden());
    change.targets = targetDrafts() != next.targets;

    // Each map once; a map that did not change tells nobody.
    drafts = next.drafts;
    noteDrafts = next.notes;
    overridden = next.overridden;
    targetDrafts = next.targets;
    shownIds = next.shown;
    notice = next.notice;
    // A change of the notice or of the shown streams alone is no edit. `edited` is told last, when
    // the maps already hold the new state.
    if (!change.cells.isEmpty() || change.targets) edited.mutate([&change](TrackerEdit& e) { e = change; });
}

// In a 30-day month, day 0 becomes 1 and day 35 becomes 30, so a range command works on what lies
// inside the month.
int TrackerController::dayIn(int day) const { return std::clamp(day, 1, days()); }

// Takes a whole grid as the new drafts but keeps just the figures that differ from the filed ones
// by more than `kSame`, or whose cell has a note draft. A figure brought back to its filed value
// therefore stops being a draft.
void TrackerController::assignDraft(DraftState& d, const TrackerGrid& grid) const {
    TrackerGrid out;
    for (auto it = grid.cbegin(); it != grid.cend(); ++it) {
        if (std::abs(it.value() - figureAt(stored(), it.key())) > kSame || d.notes.contains(it.key())) {
            out.insert(it.key(), it.value());
        }
    }
    d.drafts = out;
}

// The single-cell counterpart of `assignDraft`. A changed note keeps the cell's figure as a draft
// even when it equals the filed one, so `d.notes` must be up to date before this is called.
void TrackerController::put(DraftState& d, const CellKey& key, double value) const {
    const auto note = d.notes.constFind(key);
    if (note != d.notes.cend() && *note != filedNote(key).value_or(QString())) {
        d.drafts.insert(key, value);
    } else if (std::abs(value - figureAt(stored(), key)) <= kSame) {
        d.drafts.remove(key);
    } else {
        d.drafts.insert(key, value);
    }
}

// Marks the derived cells of the range as typed over, so that a later `rules` call leaves them
// alone. Signed days are passed over because their figures do not change; a stream that is not
// derived gets no marks.
void TrackerController::overrideDerived(DraftState& d, const QString& id, int from, int to) const {
    if (!derivedIds().contains(id)) return;
    for (int day = from; day <= to; ++day) {
        if (!signedDays().contains(day)) d.overridden.insert({day, id});
    }
}

// Works on the state passed in, not on the live maps, so new base figures and new marks must
// already be in `d`. Signed days and the overridden cells are handed over with it, and the result
// passes through `assignDraft`, which drops figures equal to the filed ones.
void TrackerController::rules(DraftState& d, const QList<int>& days) const {
    if (!rulesOn()) return;
    const SiteFactors& f = *factors();
    assignDraft(d, tracker_math::applyRules(d.drafts, baseId(), blastGainId(), f.blastGainPct, days, stored(),
                                            signedDays(), d.overridden, rehandleId(), f.rehandlePct));
}

int TrackerController::lockedIn(int from, int to) const {
    int n = 0;
    for (int day = from; day <= to; ++day) n += signedDays().contains(day) ? 1 : 0;
    return n;
}

// Replaces the notice already in `d`, also with none when n is 0, so a command that has its own
// message must add it after this call. Two locked days read "2 signed days left as filed."
void TrackerController::reportLocked(DraftState& d, int n) {
    d.notice = n > 0 ? std::optional<QString>(QStringLiteral("%1 signed %2 left as filed.").arg(n).arg(daysWord(n)))
                     : std::nullopt;
}

// No value means clearing the target, and a negative one is taken as 0. A value that matches the
// filed target removes the draft instead of storing one, so typing the old target back leaves
// nothing to save.
void TrackerController::setTargetDraft(DraftState& d, const QString& id, std::optional<double> value) const {
    if (value && *value < 0) value = 0.0;
    const auto filed = targets().constFind(id);
    if (tracker_math::sameTarget(value, filed == targets().cend() ? std::nullopt : std::optional<double>(*filed))) {
        d.targets.remove(id);
    } else {
        d.targets.insert(id, value);
    }
}

QMap<int, double> TrackerController::storedExact(const QString& id, const QMap<int, double>& shownValues,
                                                 double exactTotal) const {
    QMap<int, double> out;
    std::optional<int> latest;
    for (auto it = shownValues.cbegin(); it != shownValues.cend(); ++it) {
        out.insert(it.key(), storedOf(id, it.value()));
        if (it.value() > 0) latest = it.key();
    }
    if (!latest) return out;
    // The latest day takes what the others leave of the exact total, so that
    // days rounded one by one in tonnes still add up to the BCM.
    double others = 0;
    for (auto it = out.cbegin(); it != out.cend(); ++it) {
        if (it.key() != *latest) others += it.value();
    }
    const double rest = tracker_math::roundTo(exactTotal - others, 2);
    // When the other days already exceed the exact total the rest is negative, and the latest day
    // keeps its own converted figure.
    if (rest >= 0) out.insert(*latest, rest);
    return out;
}

// ---- commands ------------------------------------------------------------------------------------

bool TrackerController::setCell(const CellKey& key, const QString& note, double value) {
    // A refused entry returns false before the state is copied, so drafts and notice stay as they
    // were.
    if (signedDays().contains(key.day) || key.day < 1 || key.day > days()) return false;
    if (!canEdit()) return false;
    DraftState d = draftState();
    d.notice = std::nullopt;
    d.shown.insert(key.materialId);
    // A note on an empty cell that has no filed row is dropped.
    if (note != filedNote(key).value_or(QString()) && (value > 0 || hasFiledRow(key))) {
        d.notes.insert(key, note);
    } else {
        d.notes.remove(key);
    }
    // A typed derived figure stops following the rule.
    if (derivedIds().contains(key.materialId)) d.overridden.insert(key);
    // The figure goes in after the note, since `put` looks at the note draft to decide whether an
    // unchanged figure must stay.
    put(d, key, std::max(0.0, value));
    // The derived streams depend on the base figure of the same day, so one day is enough here.
    if (key.materialId == baseId()) rules(d, {key.day});
    commit(d);
    return true;
}

void TrackerController::fill(const QString& id, int from, int to, double value, bool skipSet) {
    if (!canEdit()) return;
    from = dayIn(from);
    to = dayIn(to);
    DraftState d = draftState();
    d.shown.insert(id);
    overrideDerived(d, id, from, to);
    // The marks of `overrideDerived` are set first and the rules run afterwards on the filled
    // figures; in the other order the derived streams would be worked out from the old base.
    assignDraft(d, tracker_math::fillRange(d.drafts, id, from, to, stored(), signedDays(), std::max(0.0, value),
                                           skipSet));
    if (id == baseId()) rules(d, dayRange(from, to));
    reportLocked(d, lockedIn(from, to));
    commit(d);
}

void TrackerController::clearFrom(const QString& id, int from, int to) {
    if (!canEdit()) return;
    from = dayIn(from);
    to = dayIn(to);
    // Counts the unsigned days whose filed figure is above 0. Clearing mere drafts takes nothing
    // away from the filed plan and gives no "Cleared" message.
    int cleared = 0;
    for (int day = from; day <= to; ++day) {
        if (!signedDays().contains(day) && figureAt(stored(), {day, id}) > 0) ++cleared;
    }
    DraftState d = draftState();
    overrideDerived(d, id, from, to);
    assignDraft(d, tracker_math::clearFrom(d.drafts, id, from, to, stored(), signedDays()));
    if (id == baseId()) rules(d, dayRange(from, to));
    reportLocked(d, lockedIn(from, to));
    if (cleared > 0) {
        QString name = QStringLiteral("the stream");
        for (const Material& m : materials()) {
            if (m.id == id) name = m.name;
        }
        // The text about signed days was set just before, so it is appended here, as in "Cleared 3
        // days of Waste; save to file it. 1 signed day left as filed."
        QString text = QStringLiteral("Cleared %1 %2 of %3; save to file it.").arg(cleared).arg(daysWord(cleared), name);
        if (d.notice) text += u' ' + *d.notice;
        d.notice = text;
    }
    commit(d);
}

void TrackerController::spread(const QString& id, const QSet<int>& skipped, const QSet<int>& weekdaysOff,
                               double total) {
    if (!canEdit()) return;
    // Signed days keep their figures, so they are gathered twice: in the shown unit for the spread
    // itself, and as a BCM sum for the exact remainder below.
    const TrackerGrid now = effective();
    QMap<int, double> kept;
    double signedSum = 0;
    for (const int day : signedDays()) {
        kept.insert(day, shownOf(id, figureAt(now, {day, id})));
        signedSum += figureAt(now, {day, id});
    }
    const auto spreadOut = tracker_math::spreadMonth(kept, month(), skipped, weekdaysOff, total);
    if (!spreadOut) return;  // no working day: the form says so
    DraftState d = draftState();
    d.shown.insert(id);
    overrideDerived(d, id, 1, days());
    const double exact = storedOf(id, total);
    // The typed total covers the whole month, while the open days get what the signed ones leave:
    // an exact total of 10000 BCM with 2500 on signed days leaves 7500 to share out.
    const QMap<int, double> perDay = storedExact(id, spreadOut->perDay, exact - signedSum);
    TrackerGrid next = d.drafts;
    for (int day = 1; day <= days(); ++day) {
        if (signedDays().contains(day)) continue;
        const CellKey key{day, id};
        const double figure = perDay.value(day, 0.0);
        // An empty day not worked stays empty; a filed one is filed as 0.
        if (!(figure > 0) && !(figureAt(stored(), key) > 0)) {
            next.remove(key);
        } else {
            next.insert(key, figure);
        }
    }
    assignDraft(d, next);
    // The typed total also becomes the target, in BCM, so `targetOf` returns it even if single
    // days are changed later.
    setTargetDraft(d, id, exact);
    if (id == baseId()) rules(d, dayRange(1, days()));
    reportLocked(d, int(signedDays().size()));
    commit(d);
}

void TrackerController::setTarget(const QString& id, std::optional<double> shown) {
    if (!canEdit()) return;
    DraftState d = draftState();
    // The typed target is in the stream's shown unit and is drafted in BCM; no value passes
    // through as a clearing.
    setTargetDraft(d, id, shown ? std::optional<double>(storedOf(id, *shown)) : std::nullopt);
    commit(d);
}

void TrackerController::resetToRule(const CellKey& key) {
    // No rights check: the save that would file it checks them.
    if (signedDays().contains(key.day)) return;
    DraftState d = draftState();
    d.overridden.remove(key);
    // With the mark gone the rule may write this cell again. If the rules are off, the mark goes
    // and the figure stays.
    rules(d, {key.day});
    commit(d);
}

// Showing a stream drafts no figure, so `commit` sends no `edited` for it and the unsaved count
// does not move.
void TrackerController::addStream(const QString& id) {
    DraftState d = draftState();
    d.shown.insert(id);
    commit(d);
}

// ---- copy of last month ----------------------------------------------------------------------------

bool TrackerController::hasLastMonth() const {
    // A month filed with nothing but zeros counts as having nothing to copy.
    return std::any_of(lastMonthGrid_.cbegin(), lastMonthGrid_.cend(), [](double v) { return v > 0; });
}

TrackerGrid TrackerController::copied(CopyMode mode, const QSet<int>& skipDays) const {
    return tracker_math::copyLastMonth(lastMonthGrid_, tracker_math::daysInMonth(prevMonth()), days(), skipDays,
                                       mode);
}

// Counts the cells whose present figure, draft or filed, would be replaced by a different one.
// With 100 in the cell, a copy of 120 counts and a copy of 100 does not; an empty cell does not
// count either.
int TrackerController::copyReplaces(CopyMode mode) const {
    int n = 0;
    const TrackerGrid copy = copied(mode, signedDays());
    for (auto it = copy.cbegin(); it != copy.cend(); ++it) {
        const double now = valueAt(it.key()).value_or(0.0);
        if (now > 0 && std::abs(now - it.value()) > kSame) ++n;
    }
    return n;
}

void TrackerController::copyLastMonth(CopyMode mode, bool onlyEmpty) {
    if (!canEdit()) return;
    DraftState d = draftState();
    if (!hasLastMonth()) {
        d.notice = QStringLiteral("Nothing was planned in %1 to copy.")
                       .arg(factors_lookup::monthLabel(Instant::localMidnight(prevMonth())));
        commit(d);
        return;
    }
    TrackerGrid copy = copied(mode, signedDays());
    if (onlyEmpty) {
        for (auto it = copy.begin(); it != copy.end();) {
            // `erase` already returns the following entry, so the loop has no step of its own;
            // advancing again would skip one.
            it = valueAt(it.key()).value_or(0.0) > 0 ? copy.erase(it) : std::next(it);
        }
    }
    QSet<int> skippedSigned;
    // A second copy that leaves out no day shows which signed days would have received a figure.
    // The notice counts those days, not the signed days for which last month offered nothing.
    const TrackerGrid everyDay = copied(mode, {});
    for (auto it = everyDay.cbegin(); it != everyDay.cend(); ++it) {
        if (signedDays().contains(it.key().day)) skippedSigned.insert(it.key().day);
    }

    TrackerGrid next = d.drafts;
    for (auto it = copy.cbegin(); it != copy.cend(); ++it) next.insert(it.key(), it.value());
    // A copied derived figure that the rule would not give is kept as typed over.
    const std::optional<QString> base = baseId();
    const std::optional<QString> rehandle = rehandleId();
    const std::optional<QString> blastGain = blastGainId();
    const std::optional<SiteFactors>& f = factors();
    for (auto it = copy.cbegin(); it != copy.cend(); ++it) {
        const QString& id = it.key().materialId;
        if (id != rehandle && id != blastGain) continue;
        // The rule is tested against the copied base figure. With a base of 1000 and a percentage
        // of 0.1 the rule gives 100: a copied 100 follows it, while a copied 120 is marked so that
        // the `rules` call below does not replace it.
        const double baseFigure = base ? copy.value({it.key().day, *base}, 0.0) : 0.0;
        const std::optional<double> pct = !f ? std::nullopt : (id == rehandle ? f->rehandlePct : f->blastGainPct);
        if (!pct || std::abs(it.value() - tracker_math::roundTo(baseFigure * *pct, 2)) > 0.01) {
            d.overridden.insert(it.key());
        }
    }
    for (auto it = copy.cbegin(); it != copy.cend(); ++it) d.shown.insert(it.key().materialId);
    assignDraft(d, next);
    // The marks must be complete by now, and the copied base figures must be in `d.drafts`,
    // because the rules read both.
    rules(d, dayRange(1, days()));
    reportLocked(d, int(skippedSigned.size()));
    commit(d);
}

}  // namespace qrd
