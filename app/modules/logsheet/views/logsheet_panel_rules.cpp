/*
 * Turns logsheet facts into the wording, marks and icons of a shift panel: status chip, close-out
 * steps, per-unit load log, close-out dock and shift bar. The functions keep no state between
 * calls; times and phases come in as arguments, so equal input gives equal text. steps() builds a
 * list of Step values from one StepFacts, which doneCount, countedSteps and stepsOpen then
 * summarise. unitLog groups transactions by excavator, replays corrections line by line and uses
 * movedLoadsOf to find loads re-booked to another line. entryTitle and entryNote word the
 * resulting entries.
 */
#include "app/modules/logsheet/views/logsheet_panel_rules.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "app/components/downtime/downtime_bits.h"
#include "app/core/fmt.h"
#include "app/modules/logsheet/controllers/logsheet_controller.h"

namespace qrd::logsheet_panel {

namespace {

using logsheet_rules::detail::hhmm;

// Instant differences are counted in microseconds here, so a minute is 60 * 1000000. The 64-bit
// type matters, since an hour in microseconds no longer fits in 32 bits.
constexpr qint64 kMinute = 60LL * 1000000;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kDay = 24 * kHour;

// Indexed by month number minus one, so the order must stay January to December. The names are
// fixed English and do not follow the system locale.
const QStringList kMonths{QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"), QStringLiteral("Apr"),
                          QStringLiteral("May"), QStringLiteral("Jun"), QStringLiteral("Jul"), QStringLiteral("Aug"),
                          QStringLiteral("Sep"), QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};

QString n(qint64 v) { return QString::number(v); }

}  // namespace

// ---- small words ----

QString ago(const Instant& then, const Instant& now) {
    const qint64 d = (now - then).count();
    if (d < 60LL * 1000000) return QStringLiteral("just now");
    if (d < kHour) return n(d / kMinute) + QStringLiteral(" min ago");
    if (d < kDay) return n(d / kHour) + QStringLiteral(" h ago");
    const qint64 days = d / kDay;
    return counted(days, QStringLiteral("day")) + QStringLiteral(" ago, ") + hhmm(then.toLocal());
}

// Up to three names are written out, as in "A, B and C". From four on, the first three stand and
// the rest become a number, so five names give "A, B, C and 2 more". An empty list gives an empty
// string.
QString names(const QStringList& fleetNos) {
    if (fleetNos.isEmpty()) return {};
    if (fleetNos.size() == 1) return fleetNos.first();
    if (fleetNos.size() <= 3)
        return fleetNos.mid(0, fleetNos.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
               fleetNos.last();
    return fleetNos.mid(0, 3).join(QStringLiteral(", ")) + QStringLiteral(" and ") + n(fleetNos.size() - 3) +
           QStringLiteral(" more");
}

// The plural just adds an s, and zero takes it too ("0 hours"). A word with an irregular plural
// cannot be passed in.
QString counted(qint64 count, const QString& word) {
    return n(count) + u' ' + word + (count == 1 ? QString() : QStringLiteral("s"));
}

// At or past the target there is no text at all, so a caller has to handle nullopt. The last
// minute gets its own wording instead of going through downFor.
std::optional<QString> countdown(const Instant& target, const Instant& now) {
    const auto d = target - now;
    if (d.count() <= 0) return std::nullopt;
    const QString tail = QStringLiteral(" · the button opens then");
    if (d.count() < kMinute) return QStringLiteral("in under a minute") + tail;
    return QStringLiteral("in ") + downtime_bits::downFor(d) + tail;
}

// ---- the status chip ----

StatusChip statusChip(std::optional<ShiftStatus> status, bool hasEnded) {
    const ShiftStatus s = status.value_or(ShiftStatus::in_progress);
    switch (s) {
    case ShiftStatus::approved: return {QStringLiteral("Approved"), Tone::success, false};
    case ShiftStatus::pending_approval: return {QStringLiteral("Pending approval"), Tone::warning, false};
    case ShiftStatus::closed: return {QStringLiteral("Closed"), Tone::plain, false};
    case ShiftStatus::open:
    case ShiftStatus::in_progress:
        if (hasEnded) return {QStringLiteral("Ended · not sent up"), Tone::warning, true};
        return {s == ShiftStatus::open ? QStringLiteral("Open") : QStringLiteral("In progress"), Tone::plain, false};
    }
    // Reached only if s holds a value outside the cases above; it falls back to the same chip as a
    // running shift.
    return {QStringLiteral("In progress"), Tone::plain, false};
}

// ---- the steps ----

bool ended(const Instant& hourNow, const Instant& windowEnd) { return !(hourNow < windowEnd); }

QString verb(bool approverWording) {
    return approverWording ? QStringLiteral("approve") : QStringLiteral("send it up");
}

QString heading(bool approverWording) {
    return approverWording ? QStringLiteral("PATH TO APPROVAL") : QStringLiteral("PATH TO SENDING UP");
}

namespace {

// The title follows planFiled alone, while the mark also depends on the source. With a filed
// source, a plan for the day but none for this shift gives the title "Plan filed" with the mark
// optional. This step is never owed, so a lack of plan does not open the list by itself.
Step planStep(const StepFacts& f) {
    Step s;
    s.key = QStringLiteral("plan");
    s.title = f.planFiled ? QStringLiteral("Plan filed") : QStringLiteral("No plan filed");
    if (f.source == PlanSource::filed) s.mark = f.shiftTarget ? StepMark::done : StepMark::optional;
    else s.mark = f.planFiled ? StepMark::done : StepMark::optional;
    const QString day = Fmt::bcm(f.dayTotal);
    const QString nothing = QStringLiteral("Nothing to compare against: ") + f.noTargetReason + u'.';
    // shiftTarget is dereferenced only after the test for its absence in each case. Capacity with
    // a filed plan names both figures, because the shift is then measured on one and shown by
    // material from the other.
    switch (f.source) {
    case PlanSource::none: s.detail = nothing; break;
    case PlanSource::capacity:
        if (!f.shiftTarget) s.detail = nothing;
        else if (f.planFiled)
            s.detail = QStringLiteral("The shift is measured on capacity, ") + Fmt::bcm(*f.shiftTarget) +
                       QStringLiteral(" BCM. The plan, ") + day + QStringLiteral(" for the day, is shown by material.");
        else s.detail = QStringLiteral("Capacity ") + Fmt::bcm(*f.shiftTarget) + QStringLiteral(" BCM stands in for this shift.");
        break;
    case PlanSource::filed:
        if (!f.shiftTarget) s.detail = day + QStringLiteral(" BCM for the day, but no plan filed for this shift.");
        else s.detail = Fmt::bcm(*f.shiftTarget) + QStringLiteral(" BCM this shift · ") + day + QStringLiteral(" for the day");
        break;
    }
    // The action is offered on planEditable alone, whatever the mark, so a finished step can still
    // be edited.
    if (f.planEditable)
        s.action = StepAction{QStringLiteral("logsheet.plan.edit"),
                              f.planFiled ? QStringLiteral("Edit") : QStringLiteral("Set plan")};
    return s;
}

// Owed opening readings leave the step optional, not owed, which keeps them from opening the step
// list through stepsOpen. steps() calls this only with a roster above zero, otherwise the title
// would speak of all 0 readings.
Step openingsStep(const StepFacts& f) {
    Step s;
    s.key = QStringLiteral("openings");
    const bool owed = !f.openingOwed.isEmpty();
    s.mark = owed ? StepMark::optional : StepMark::done;
    if (!owed) {
        s.title = QStringLiteral("All ") + n(f.rosterSize) + QStringLiteral(" opening readings taken");
    } else {
        s.title = n(f.openingsTaken) + QStringLiteral(" of ") + n(f.rosterSize) + QStringLiteral(" opening readings");
        s.detail = QStringLiteral("Hours worked need them; approval does not wait on them.");
    }
    // At most four machines are listed and the remainder becomes a number: six owed give four
    // names and more = 2. The max keeps more at zero when fewer than four are owed.
    s.machines = f.openingOwed.mid(0, 4);
    s.more = std::max<int>(0, int(f.openingOwed.size()) - 4);
    return s;
}

// The order of the tests matters: ended first, then the early close-out window, then waiting. Both
// of the first two count as done, since the shift can be closed out from then on.
Step endStep(const StepFacts& f) {
    Step s;
    s.key = QStringLiteral("end");
    const QString end = hhmm(f.windowEnd);
    if (ended(f.hourNow, f.windowEnd)) {
        s.title = QStringLiteral("Shift ended at ") + end;
        s.mark = StepMark::done;
    } else if (logsheet_rules::inEarlyCloseOut(f.hourNow, f.windowEnd)) {
        s.title = QStringLiteral("Shift ends at ") + end + QStringLiteral(" · can close out now");
        s.mark = StepMark::done;
    } else {
        s.title = QStringLiteral("Shift ends at ") + end + QStringLiteral(" · close out from ") +
                  hhmm(logsheet_rules::closeOutOpensAt(f.windowEnd));
        s.mark = StepMark::waiting;
        // It counts to the opening of close-out, so it goes once that is reached.
        s.countdown = true;
    }
    s.emphasis = f.phase == CloseOutPhase::running;
    return s;
}

// Owed hours win over everything else for the mark, even before the shift has ended. With none
// owed, the step is done only after the end; until then it stays optional because more hours are
// coming. This is the one step that can carry the owed mark, and so the one that opens the list in
// stepsOpen.
Step hoursStep(const StepFacts& f) {
    Step s;
    s.key = QStringLiteral("hours");
    const bool isEnded = ended(f.hourNow, f.windowEnd);
    const qint64 owed = f.owedHours.size();
    if (owed > 0) s.mark = StepMark::owed;
    else s.mark = isEnded ? StepMark::done : StepMark::optional;
    if (owed == 0) {
        s.title = isEnded ? QStringLiteral("Every hour answered") : QStringLiteral("Every hour so far answered");
        // With shiftHours 12 and reached 5 this reads "7 still to come".
        if (!isEnded) s.detail = n(f.shiftHours - f.reached) + QStringLiteral(" still to come");
    } else {
        s.title = counted(owed, QStringLiteral("hour")) + QStringLiteral(" to answer");
        s.detail = QStringLiteral("Each needs its loads or a reason.");
    }
    // The bulk action needs at least two owed hours and a selection that takes captures. A single
    // owed hour is left to its run chip.
    if (owed >= 2 && f.selectedTakesCaptures)
        s.action = StepAction{QStringLiteral("logsheet.settle_all"), QStringLiteral("Answer all")};
    // There is one chip per run of hours, not per hour. Its key ends in the local hour at which
    // the run starts, a number from 0 to 23 without a leading zero.
    for (const HourRun& run : logsheet_rules::missingRuns(f.owedHours)) {
        const Instant start = run.start.toLocal();
        s.runs << RunChip{QStringLiteral("logsheet.open_hour.") + n(start.toQDateTime().time().hour()),
                          hhmm(start) + QStringLiteral("–") + hhmm(run.end.toLocal()), start};
    }
    s.emphasis = f.phase == CloseOutPhase::hoursOwed;
    return s;
}

Step closingsStep(const StepFacts& f) {
    Step s;
    s.key = QStringLiteral("closings");
    const bool isEnded = ended(f.hourNow, f.windowEnd);
    const qint64 owed = f.closingOwed.size();
    // After the end, owed closings get the mark taken rather than owed: they are collected when
    // the button is pressed, so they neither count as done nor open the list. Before the end they
    // are merely optional.
    if (owed == 0) s.mark = StepMark::done;
    else s.mark = isEnded ? StepMark::taken : StepMark::optional;
    if (owed == 0) {
        s.title = QStringLiteral("All ") + n(f.rosterSize) + QStringLiteral(" closing readings taken");
    } else if (isEnded) {
        s.title = counted(owed, QStringLiteral("closing reading")) + QStringLiteral(" to take");
        s.detail = names(f.closingOwed) + QStringLiteral(". The ") +
                   (f.approverWording ? QStringLiteral("Approve") : QStringLiteral("Send")) +
                   QStringLiteral(" button starts this round.");
    } else {
        s.title = QStringLiteral("Closing readings");
        s.detail = QStringLiteral("Taken at the end, when you ") + verb(f.approverWording) + QStringLiteral(" · ") +
                   counted(f.rosterSize, QStringLiteral("machine"));
    }
    s.emphasis = f.phase == CloseOutPhase::closingsOnly;
    return s;
}

// Sorting works on a copy, so the order in the facts is untouched. Fleet numbers compare as text,
// which puts "T10" before "T2". The list must not be empty, which steps() checks before calling.
Step downStep(const StepFacts& f) {
    QList<DownFact> down = f.down;
    std::stable_sort(down.begin(), down.end(), [](const DownFact& a, const DownFact& b) { return a.fleetNo < b.fleetNo; });
    Step s;
    s.key = QStringLiteral("down");
    // The info mark keeps this step out of both doneCount and countedSteps, so machines that are
    // down never change the progress figure.
    s.mark = StepMark::info;
    if (down.size() == 1) {
        s.title = down.first().fleetNo + QStringLiteral(" still down");
        s.detail = downtime_bits::categoryLabel(down.first().category) + QStringLiteral(" · since ") +
                   hhmm(down.first().since.toLocal());
    } else {
        s.title = n(down.size()) + QStringLiteral(" machines still down");
        QStringList fleet;
        for (const DownFact& d : down) fleet << d.fleetNo;
        s.detail = names(fleet);
    }
    return s;
}

}  // namespace

// The order here is the order of the returned list. Plan, end and hours are present for every
// shift; the two reading steps need a roster and the last step needs a machine that is down, so
// the length varies from three to six.
QList<Step> steps(const StepFacts& f) {
    QList<Step> out;
    out << planStep(f);
    if (f.rosterSize > 0) out << openingsStep(f);
    out << endStep(f) << hoursStep(f);
    if (f.rosterSize > 0) out << closingsStep(f);
    if (!f.down.isEmpty()) out << downStep(f);
    return out;
}

int doneCount(const QList<Step>& list) {
    return int(std::count_if(list.begin(), list.end(),
                             [](const Step& s) { return s.mark == StepMark::done; }));
}

// This is the total that goes with doneCount. A list of six steps with one info step counts as
// five.
int countedSteps(const QList<Step>& list) {
    return int(std::count_if(list.begin(), list.end(), [](const Step& s) { return s.mark != StepMark::info; }));
}

// A stored choice wins in both directions, so a list closed by the user stays closed even with
// hours owed. Without one, the list opens when a step is owed.
bool stepsOpen(std::optional<bool> stored, const QList<Step>& list) {
    if (stored) return *stored;
    return std::any_of(list.begin(), list.end(), [](const Step& s) { return s.mark == StepMark::owed; });
}

// ---- the unit log ----

namespace {

// movedLoads over rows given by pointer, oldest first or in any order.
QHash<QString, QString> movedLoadsOf(const QList<const ProductionTransaction*>& rows) {
    // The re-booking corrections, oldest first.
    struct Rebook {
        const ProductionTransaction* row;
        qint64 number;
    };
    QList<Rebook> negatives;
    QList<Rebook> positives;
    for (const ProductionTransaction* r : rows) {
        if (r->kind != TransactionKind::correction) continue;
        const auto number = LogsheetController::rebookedLoad(*r);
        // Corrections without a re-booked load number are ordinary additions or removals and take
        // no part in the matching. A re-booking with zero loads goes into neither list.
        if (!number) continue;
        if (r->loads < 0) negatives << Rebook{r, *number};
        else if (r->loads > 0) positives << Rebook{r, *number};
    }
    // Without a negative there is no old line to move from, so no pair can form.
    if (negatives.isEmpty()) return {};
    const auto older = [](const Rebook& a, const Rebook& b) { return a.row->capturedAt < b.row->capturedAt; };
    // The rows may arrive in any order, so both lists are sorted here. Chains depend on it: B to C
    // played before A to B would find nothing on B and leave the load there.
    std::stable_sort(negatives.begin(), negatives.end(), older);
    std::stable_sort(positives.begin(), positives.end(), older);
    // Each negative with the first unpaired positive of the same reason,
    // truck, hour slot and number.
    using Key = std::tuple<QString, QString, qint64, qint64>;
    // The lists hold indexes into positives, in ascending order and therefore oldest first.
    // positives must not be reordered once these are filled.
    std::map<Key, QList<int>> open;
    for (int i = 0; i < positives.size(); ++i) {
        const auto* p = positives[i].row;
        open[Key{p->reason.value_or(QString()), p->truckId, p->hourSlot.microsSinceEpoch(), positives[i].number}] << i;
    }
    struct Pair {
        QString from, to, truck;
        qint64 number;
    };
    QList<Pair> pairs;
    for (const Rebook& neg : negatives) {
        const auto* r = neg.row;
        auto it = open.find(Key{r->reason.value_or(QString()), r->truckId, r->hourSlot.microsSinceEpoch(), neg.number});
        // A negative with no partner left is skipped, so its load stays on its line in the result.
        if (it == open.end() || it->second.isEmpty()) continue;
        // Taking the index out keeps one positive from serving two negatives when the same load is
        // re-booked twice with the same reason.
        const int i = it->second.takeFirst();
        pairs << Pair{r->lineId, positives[i].row->lineId, r->truckId, neg.number};
    }
    // One pass over the pairs: every load stands on a line, keyed by the
    // line, truck and number; a pair moves whatever stands on its old line.
    using Spot = std::tuple<QString, QString, qint64>;
    std::map<Spot, QStringList> standing;
    QHash<QString, QString> home;
    for (const ProductionTransaction* r : rows) {
        if (r->kind != TransactionKind::load || !r->loadNumber) continue;
        // A spot can hold several ids, when two loads of one truck share a number on a line. They
        // then move together.
        standing[Spot{r->lineId, r->truckId, *r->loadNumber}] << r->id;
        home.insert(r->id, r->lineId);
    }
    for (const Pair& p : pairs) {
        auto it = standing.find(Spot{p.from, p.truck, p.number});
        if (it == standing.end() || it->second.isEmpty()) continue;
        // The ids are lifted out before the old spot is erased, and appended to whatever already
        // stands on the new one. Erasing the old spot keeps a load from standing on two lines at
        // once.
        const QStringList moving = std::move(it->second);
        standing.erase(it);
        standing[Spot{p.to, p.truck, p.number}] << moving;
    }
    QHash<QString, QString> moved;
    for (const auto& [spot, ids] : standing) {
        for (const QString& id : ids) {
            // A load that went from A to B and back to A is home again and gets no entry.
            if (home.value(id) != std::get<0>(spot)) moved.insert(id, std::get<0>(spot));
        }
    }
    return moved;
}

}  // namespace

// The pointers refer to rows only during the call; the result holds strings alone, so it may
// outlive the list.
QHash<QString, QString> movedLoads(const QList<ProductionTransaction>& rows) {
    QList<const ProductionTransaction*> pointers;
    pointers.reserve(rows.size());
    for (const ProductionTransaction& r : rows) pointers << &r;
    return movedLoadsOf(pointers);
}

// The entries returned point into lines and tx, so both lists must outlive the result and stay
// unmodified. The selected unit comes first and the others follow by fleet number. A unit whose
// loads were all taken off still gets a log, with its net count and no entries.
QList<UnitLog> unitLog(const QList<LogsheetLine>& lines, const QList<ProductionTransaction>& tx,
                       const std::optional<QString>& selectedUnit, const QHash<QString, QString>& fleetNos) {
    QHash<QString, const LogsheetLine*> lineById;
    lineById.reserve(lines.size());
    for (const LogsheetLine& l : lines) lineById.insert(l.id, &l);
    // The collected rows per unit, in list order.
    QHash<QString, QList<const ProductionTransaction*>> byUnit;
    QStringList units;
    for (const ProductionTransaction& t : tx) {
        // Stood rows and rows that do not count are left out before anything is summed. Rows whose
        // line is not in lines are dropped next, since their unit cannot be known.
        if (t.kind == TransactionKind::stood || !t.counts()) continue;
        const LogsheetLine* line = lineById.value(t.lineId);
        if (!line) continue;
        auto it = byUnit.find(line->excavatorId);
        if (it == byUnit.end()) {
            units << line->excavatorId;
            it = byUnit.insert(line->excavatorId, {});
        }
        it->append(&t);
    }
    std::stable_sort(units.begin(), units.end(), [&](const QString& a, const QString& b) {
        const bool aFirst = selectedUnit && *selectedUnit == a;
        const bool bFirst = selectedUnit && *selectedUnit == b;
        // Only when neither or both are the selected unit does the fleet number decide. A unit
        // absent from fleetNos compares as an empty string and so comes before the named ones.
        if (aFirst != bFirst) return aFirst;
        return fleetNos.value(a) < fleetNos.value(b);
    });
    QList<UnitLog> out;
    out.reserve(units.size());
    for (const QString& unit : units) {
        QList<const ProductionTransaction*> rows = byUnit.value(unit);
        // The replay below depends on capture order: a removal may only take off loads captured
        // before it. Rows with the same time keep their list order.
        std::stable_sort(rows.begin(), rows.end(), [](const ProductionTransaction* a, const ProductionTransaction* b) {
            return a->capturedAt < b->capturedAt;
        });
        UnitLog log;
        log.unitId = unit;
        // The sum runs over every row, re-bookings included. Two halves on the same unit cancel
        // out as -1 and +1, while a half on another unit counts there.
        for (const ProductionTransaction* r : rows) log.netLoads += r->loads;
        const QHash<QString, QString> moved = movedLoadsOf(rows);
        // The replay per line, in capture order.
        QStringList lineOrder;
        QHash<QString, QList<const ProductionTransaction*>> perLine;
        for (const ProductionTransaction* r : rows) {
            // Re-bookings stay out of the replay, because the negative would take a load off the
            // old line and the positive would add an entry of its own. The move is shown through
            // movedTo instead.
            if (r->kind == TransactionKind::correction && LogsheetController::rebookedLoad(*r)) continue;
            auto it = perLine.find(r->lineId);
            if (it == perLine.end()) {
                lineOrder << r->lineId;
                it = perLine.insert(r->lineId, {});
            }
            it->append(r);
        }
        // The surviving entries, newest first.
        QList<LogEntry>& all = log.entries;
        for (const QString& lineId : lineOrder) {
            QList<const ProductionTransaction*> kept;
            std::optional<std::pair<qint64, QString>> takenOff;
            for (const ProductionTransaction* r : perLine.value(lineId)) {
                if (r->loads >= 0) {
                    kept << r;
                    continue;
                }
                // Each load in a negative row takes one entry off: the latest one of kind load, or
                // the last entry of another kind if no load is left. With load 1, load 2 and an
                // added correction kept, a row of -1 removes load 2. The loop stops once nothing
                // is kept, so a removal larger than the line does no harm to later rows.
                for (qint64 k = 0; k < -r->loads && !kept.isEmpty(); ++k) {
                    int at = -1;
                    for (int i = int(kept.size()) - 1; i >= 0; --i) {
                        if (kept[i]->kind == TransactionKind::load) {
                            at = i;
                            break;
                        }
                    }
                    kept.removeAt(at < 0 ? int(kept.size()) - 1 : at);
                }
                const QString why = r->reason.value_or(QString()).trimmed();
                // The last removal with a reason wins, and one with a blank reason leaves the
                // earlier text in place. The count is stored as a positive number.
                if (!why.isEmpty()) takenOff = std::pair(-r->loads, why);
            }
            const LogsheetLine* line = lineById.value(lineId);
            for (int i = 0; i < kept.size(); ++i) {
                LogEntry e{kept[i], line, nullptr, std::nullopt};
                if (!moved.isEmpty()) {
                    const auto to = moved.constFind(kept[i]->id);
                    if (to != moved.constEnd()) e.movedTo = lineById.value(*to);
                }
                // The note hangs on the line's last surviving entry, as the removed ones are gone
                // from the list. A line with nothing kept has no entry to carry it.
                if (takenOff && i == kept.size() - 1)
                    e.note = counted(takenOff->first, QStringLiteral("load")) + QStringLiteral(" taken off: ") +
                             takenOff->second;
                all.append(std::move(e));
            }
        }
        // Entries were gathered line by line, so they are merged here by time, newest first. all
        // refers to log.entries, so this has to happen before log is moved into the result.
        std::stable_sort(all.begin(), all.end(),
                         [](const LogEntry& a, const LogEntry& b) { return a.tx->capturedAt > b.tx->capturedAt; });
        out.append(std::move(log));
    }
    return out;
}

// The leading separator means the text is made to follow something else on the same line. A load
// without a number reads just " · load".
QString entryTitle(const ProductionTransaction& tx) {
    switch (tx.kind) {
    case TransactionKind::load:
        return QStringLiteral(" · load") + (tx.loadNumber ? u' ' + n(*tx.loadNumber) : QString());
    case TransactionKind::reversal: return QStringLiteral(" · load taken off");
    case TransactionKind::correction:
        return QStringLiteral(" · ") + counted(tx.loads, QStringLiteral("load")) + QStringLiteral(" added");
    case TransactionKind::stood: return QStringLiteral(" · stood");
    }
    return {};
}

QStringList entryNote(const LogEntry& e, const std::optional<QString>& ownMaterial,
                      const std::optional<QString>& shownMaterial) {
    QStringList lines;
    if (e.movedTo)
        lines << QStringLiteral("Changed from ") + ownMaterial.value_or(QStringLiteral("another material")) +
                     QStringLiteral(" to ") + shownMaterial.value_or(QStringLiteral("this material"));
    // A note from the replay takes the place of the entry's own reason; the two are not shown
    // together. A plain load never shows its reason.
    if (e.note) lines << *e.note;
    else if (e.tx->kind != TransactionKind::load) {
        const QString why = e.tx->reason.value_or(QString()).trimmed();
        if (!why.isEmpty()) lines << why;
    }
    return lines;
}

// ---- the truck panel ----

QString meterText(const std::optional<MachineMeterReading>& reading) {
    if (!reading) return QStringLiteral("——");
    if (reading->source == MeterSource::not_read) {
        const QString why = reading->reason.value_or(QString()).trimmed();
        return why.isEmpty() ? QStringLiteral("not read") : why;
    }
    if (!reading->reading) return QStringLiteral("——");
    return Fmt::hourMeter(*reading->reading);
}

// ---- the close-out dock ----

bool notSentUpByCrew(bool canApprove, std::optional<ShiftStatus> status, const Instant& hourNow,
                     const Instant& windowEnd) {
    if (!canApprove || !status) return false;
    if (*status != ShiftStatus::in_progress && *status != ShiftStatus::open) return false;
    return !(hourNow < logsheet_rules::closeOutOpensAt(windowEnd));
}

QList<Advisory> advisories(bool notSentUp, bool shellPresent, shell::SyncState sync, int pending) {
    QList<Advisory> out;
    if (notSentUp)
        out << Advisory{AdvisoryMark::warningDot, QStringLiteral("Not sent up by the crew"),
                        QStringLiteral("Anything still on a crew device is refused once you approve."),
                        QStringLiteral("logsheet.close_out.not_sent_up")};
    // Without a shell there is no sync state to report, so only the crew advisory can appear.
    if (!shellPresent) return out;
    const QString changes = counted(pending, QStringLiteral("change")) + QStringLiteral(" on this device");
    // Offline and sending exclude each other: while offline, pending changes become the detail of
    // the offline advisory. Offline is shown even with nothing pending, whereas sending needs at
    // least one change.
    if (sync == shell::SyncState::offline) {
        Advisory a{AdvisoryMark::offline, QStringLiteral("Offline"), std::nullopt,
                   QStringLiteral("logsheet.close_out.offline")};
        if (pending >= 1) a.detail = changes + QStringLiteral(" not sent yet");
        out << a;
    } else if (pending > 0) {
        out << Advisory{AdvisoryMark::uploading, changes + QStringLiteral(" still sending"), std::nullopt,
                        QStringLiteral("logsheet.close_out.sending")};
    }
    return out;
}

QString dockLabel(bool approve, bool busy) {
    if (busy) return approve ? QStringLiteral("Approving…") : QStringLiteral("Sending…");
    return approve ? QStringLiteral("Approve shift") : QStringLiteral("Send for approval");
}

QString dockIcon(CloseOutPhase phase, bool approve) {
    switch (phase) {
    case CloseOutPhase::running: return QStringLiteral("lock_clock");
    case CloseOutPhase::closingsOnly: return QStringLiteral("timer");
    case CloseOutPhase::ready: return approve ? QStringLiteral("verified") : QStringLiteral("send");
    case CloseOutPhase::offline: return QStringLiteral("cloud_off");
    // Phases without an icon of their own, such as hoursOwed and blocked, show the plain lock.
    default: return QStringLiteral("lock");
    }
}

QString dockHint(CloseOutPhase phase, bool busy, bool approve, const std::optional<QString>& block) {
    // busy is tested first, so a send in progress hides the hint of the phase. Phases other than
    // closingsOnly and ready show the block text, or nothing if there is none.
    if (busy)
        return QStringLiteral("Waiting for this sheet's captures to reach the server, then ") +
               (approve ? QStringLiteral("signing") : QStringLiteral("sending")) + u'.';
    if (phase == CloseOutPhase::closingsOnly) return QStringLiteral("Starts with the closing round, then asks you to confirm.");
    if (phase == CloseOutPhase::ready)
        return approve ? QStringLiteral("Asks you to confirm before it becomes a signed record.")
                       : QStringLiteral("Asks you to confirm before capture locks for the crew.");
    return block.value_or(QString());
}

bool isResolved(CloseOutPhase phase) {
    return phase == CloseOutPhase::approved || phase == CloseOutPhase::closed ||
           phase == CloseOutPhase::awaitingApproval;
}

// Meant for the phases that isResolved accepts: the default branch words whatever else arrives as
// awaiting approval. Approver and time are optional for an approved shift, and the separator
// appears only when both are there.
Resolved resolved(CloseOutPhase phase, const std::optional<QString>& approver,
                  const std::optional<Instant>& approvedAt) {
    switch (phase) {
    case CloseOutPhase::approved: {
        QStringList parts;
        if (approver) parts << QStringLiteral("By ") + *approver;
        if (approvedAt) {
            const QDateTime t = approvedAt->toLocal().toQDateTime();
            // QDate months run from 1 to 12, hence the minus one. The third of March gives "3 Mar"
            // followed by the local time.
            parts << n(t.date().day()) + u' ' + kMonths[t.date().month() - 1] + u' ' + hhmm(approvedAt->toLocal());
        }
        return {QStringLiteral("verified"), QStringLiteral("Shift approved"), parts.join(QStringLiteral(" · ")), true, true};
    }
    case CloseOutPhase::closed: return {QStringLiteral("lock"), QStringLiteral("This shift is closed."), {}, false, false};
    default:
        return {QStringLiteral("hourglass"), QStringLiteral("This shift is already awaiting approval."),
                QStringLiteral("A supervisor approves or corrects it."), false, false};
    }
}

QString confirmTitle(bool approve) {
    return approve ? QStringLiteral("Approve this shift?") : QStringLiteral("Send this shift for approval?");
}

// The label has the first line to itself. readings is taken as how many were read, then out of how
// many: {7, 9} gives "7 of 9 machine hour readings".
QString confirmBody(const QString& shiftLabel, qint64 loads, double bcm, std::pair<int, int> readings, bool approve) {
    return shiftLabel + u'\n' + Fmt::loads(double(loads)) + QStringLiteral(" loads · ") + Fmt::bcm(bcm) +
           QStringLiteral(" BCM · ") + n(readings.first) + QStringLiteral(" of ") + n(readings.second) +
           QStringLiteral(" machine hour readings. ") +
           (approve ? QStringLiteral("It becomes a signed record.")
                    : QStringLiteral("Capture locks for the crew, the next shift opens, and a supervisor approves or "
                                     "corrects it."));
}

QString earlyWarning(const Instant& windowEnd) {
    return QStringLiteral("The shift runs until ") + hhmm(windowEnd.toLocal()) +
           QStringLiteral(". Closing it out now locks it: a load or reading captured after this is refused and shows "
                          "in Audit. Only go ahead if the last loads are in.");
}

QString crewWarning() {
    return QStringLiteral("The crew has not sent this shift up. Anything still waiting on a crew device is refused by "
                          "the server once this is signed.");
}

QString confirmAction(bool approve) { return approve ? QStringLiteral("Approve") : QStringLiteral("Send for approval"); }

// block is joined with just a space, so it has to bring its own closing punctuation.
QString leftUnfinished(const QString& block, bool approve) {
    return block + u' ' + (approve ? QStringLiteral("Approve") : QStringLiteral("Send")) +
           QStringLiteral(" picks up where you left off.");
}

// ---- the shift bar ----

QString toString(BarTone tone) {
    switch (tone) {
    case BarTone::owed: return QStringLiteral("_Tone.owed");
    case BarTone::good: return QStringLiteral("_Tone.good");
    case BarTone::plain: return QStringLiteral("_Tone.plain");
    }
    return {};
}

// Someone who may not close out sees only whether hours are missing, and the phase is ignored. For
// the rest the phase chooses the line. opensAt matters only while running, closingsOwed only for
// closingsOnly, and block only when blocked.
BarLine barLine(bool mayCloseOut, int owedHours, bool approve, CloseOutPhase phase, const Instant& opensAt,
                int closingsOwed, const std::optional<QString>& block) {
    const QString missing = counted(owedHours, QStringLiteral("hour")) + QStringLiteral(" missing");
    if (!mayCloseOut) {
        if (owedHours == 0) return {QStringLiteral("Every hour so far answered"), BarTone::plain};
        return {missing, BarTone::owed};
    }
    const QString v = approve ? QStringLiteral("approve") : QStringLiteral("send");
    const QString time = hhmm(opensAt.toLocal());
    switch (phase) {
    case CloseOutPhase::running:
        // While the shift runs, missing hours go in front of the opening time and turn the tone to
        // owed: two of them give "2 hours missing · send opens" and the time.
        if (owedHours == 0)
            return {(approve ? QStringLiteral("Approve") : QStringLiteral("Send")) + QStringLiteral(" opens ") + time,
                    BarTone::plain};
        return {missing + QStringLiteral(" · ") + v + QStringLiteral(" opens ") + time, BarTone::owed};
    case CloseOutPhase::hoursOwed:
        return {missing + QStringLiteral(" before ") + (approve ? QStringLiteral("approval") : QStringLiteral("sending")),
                BarTone::owed};
    case CloseOutPhase::closingsOnly:
        return {counted(closingsOwed, QStringLiteral("closing reading")) + QStringLiteral(", then ") + v,
                BarTone::plain};
    case CloseOutPhase::ready:
        return {approve ? QStringLiteral("Ready to approve") : QStringLiteral("Ready to send"), BarTone::good};
    case CloseOutPhase::offline:
        return {QStringLiteral("Offline · ") + v + QStringLiteral(" when back online"), BarTone::plain};
    case CloseOutPhase::awaitingApproval: return {QStringLiteral("Awaiting approval"), BarTone::plain};
    case CloseOutPhase::approved: return {QStringLiteral("Approved"), BarTone::good};
    case CloseOutPhase::closed: return {QStringLiteral("Closed"), BarTone::plain};
    // A blocked phase without a text gives an empty line rather than a made-up reason.
    case CloseOutPhase::blocked: return {block.value_or(QString()), BarTone::plain};
    }
    return {};
}

QString barButton(bool approve, bool busy) {
    if (busy) return approve ? QStringLiteral("Approving…") : QStringLiteral("Sending…");
    return approve ? QStringLiteral("Approve") : QStringLiteral("Send");
}

}  // namespace qrd::logsheet_panel
