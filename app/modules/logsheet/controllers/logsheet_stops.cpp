// When a machine could not work: the stop that stands against a capture or
// covers a whole hour, resuming a stop from the sheet, the still-on question
// a unit's card asks at the start of an hour, the stood hour filed with a
// reason, and the site's fatigue breaks with the notice the sheet shows.
#include <QPromise>
#include <algorithm>
#include <memory>

#include "app/core/offline_writes.h"
#include "app/core/reactive/futures.h"
#include "app/core/reactive/guard.h"
#include "app/core/uuid.h"
#include "app/data/services/auth_service.h"
#include "app/modules/downtime/downtime_writer.h"
#include "app/modules/logsheet/controllers/logsheet_chain.h"
#include "app/modules/logsheet/controllers/logsheet_controller.h"
#include "app/modules/logsheet/logsheet_rules.h"

namespace qrd {

using logsheet_chain::andThen;
using logsheet_chain::localOf;
using logsheet_chain::reported;

namespace {

// Epoch milliseconds name one moment whatever the zone, so the same slot gives the same cache key
// whether the caller holds it in local or UTC form.
QString slotKeyText(const Instant& hour) { return QString::number(hour.msecsSinceEpoch()); }

}  // namespace

// ---- stops against a capture -------------------------------------------------------

Instant LogsheetController::stopReachFloor() const {
    // Stepping 60 seconds back from the current window's start lands in the window before it, and
    // that window's start is the floor. If the sheet's window began at 06:00, the lookup is for
    // 05:59 and the answer is the start of the shift that held 05:59.
    return localOf(ShiftWindow::containing(spec(), window().start.addSecs(-60)).start);
}

// Memoized by hour and machine. With no site there is nothing to search, and the empty answer
// reads the same as having no conflict.
std::optional<StopConflict> LogsheetController::stopConflict(const QString& machineId, const Instant& hour) {
    const QString key = QStringLiteral("conflict|") + slotKeyText(hour) + u'|' + machineId;
    // The lambda holds the arguments by reference, so it must run before this call returns. It
    // cannot be kept for a later recompute without capturing copies.
    return memoize<std::optional<StopConflict>>(key, [this, &machineId, &hour]() -> std::optional<StopConflict> {
        const auto s = site();
        if (!s) return std::nullopt;
        return logsheet_rules::stopConflictIn(hour, machineId, now(), stopReachFloor(), s->id, downtime());
    });
}

std::optional<Downtime> LogsheetController::stopCovering(const QString& machineId, const Instant& hour) {
    // The prefix keeps this entry apart from the conflict entry for the same hour and machine,
    // which stores a different type.
    const QString key = QStringLiteral("covering|") + slotKeyText(hour) + u'|' + machineId;
    return memoize<std::optional<Downtime>>(key, [this, &machineId, &hour]() -> std::optional<Downtime> {
        const auto s = site();
        if (!s) return std::nullopt;
        // Measured against asOf(), where the conflict check uses now() and a reach floor, so the
        // two can answer differently for the same stop.
        return logsheet_rules::stopCoveringHour(asOf(), hour, machineId, s->id, downtime());
    });
}

// ---- resuming a stop -----------------------------------------------------------------

bool LogsheetController::mayResume(const Downtime& stop, const Instant& time) const {
    if (!me()) return false;
    // Rights are asked at the stop's own site, which need not be the site the sheet is showing.
    // The approver flag does not grant the resume by itself; it is handed to the shift rules
    // below.
    const bool approver = auth_.canAt(QStringLiteral("logsheet.approve"), stop.siteId);
    if (!auth_.canAt(QStringLiteral("logsheet.capture"), stop.siteId) || stop.resumedAt) return false;
    std::optional<Shift> own;
    QList<Shift> atSite;
    // One pass finds the shift the stop was filed under and gathers the shifts of its site. If the
    // filing shift is not in the list, own stays empty and the rules must cope with that.
    for (const Shift& s : shifts()) {
        if (s.id == stop.shiftId) own = s;
        if (s.siteId == stop.siteId) atSite.append(s);
    }
    if (logsheet_rules::shiftAcceptsCaptureFor(own, approver) || logsheet_rules::mayCorrectShiftFor(own, approver))
        return true;
    // The stop's own shift did not allow it, so the last chance is a shift at the site that
    // accepts capture at the moment of resuming. This lets a stop be ended after the shift it
    // began in has closed.
    return logsheet_rules::shiftAtAcceptsCaptureFor(atSite, logsheet_rules::resumeInstant(stop, time), approver);
}

// The returned future tells the caller that the attempt is over, not that it worked. Refusals and
// errors go through fail(), and the future finishes normally in those cases too.
QFuture<void> LogsheetController::resumeDowntime(const Downtime& stop, const Instant& time,
                                                 const std::optional<QString>& resolution) {
    const auto m = me();
    if (!m || stop.resumedAt) return readyFuture();
    if (!mayResume(stop, time)) {
        fail(kResumeRefused);
        return readyFuture();
    }
    const Downtime resumed = logsheet_rules::resumedCopy(stop, time, m->id, resolution);
    QFuture<WriteOutcome> written;
    // update() may throw before it hands back a future. Turning that into a failed future sends
    // both kinds of failure through the one handler below.
    try {
        written = downtimeWriter_->update(resumed);
    } catch (...) {
        written = failedFuture<WriteOutcome>(std::current_exception());
    }
    // QPromise cannot be copied, so it is shared to let the callback hold it after this method has
    // returned.
    auto p = std::make_shared<QPromise<void>>();
    p->start();
    QFuture<void> answer = p->future();
    whenFinished(this, written, [this, p, resumed, stop](QFuture<WriteOutcome> f) {
        bool done = true;
        const QString failed = QStringLiteral("Could not resume ") + fleetNo(stop.machineId.value_or(QString())) +
                               QStringLiteral(". ");
        try {
            // Taken, or kept in the offline queue: it stands in the mirror and will be sent.
            const WriteOutcome outcome = f.result();
            // A refusal arrives as an ordinary result, not as an exception, so it needs its own
            // check or the list would be changed for a write that was turned down.
            if (outcome.wasRefused()) {
                done = false;
                fail(failed + QString::fromUtf8(outcome.error().what()));
            }
        } catch (const std::exception& e) {
            done = false;
            fail(failed + QString::fromUtf8(e.what()));
        } catch (...) {
            done = false;
            fail(failed + Guard::currentDetail());
        }
        // The in-memory list changes only once the write has been accepted. Entries are replaced
        // by id, and a stop that is not in the list is not added.
        if (done) {
            downtime.mutate([&resumed](QList<Downtime>& list) {
                for (Downtime& d : list) {
                    if (d.id == resumed.id) d = resumed;
                }
            });
            bump();
        }
        // Reached on success and failure alike; without it a caller waiting on the answer would
        // hang.
        p->finish();
    });
    return answer;
}

// ---- the still-on question -------------------------------------------------------------

QString LogsheetController::stillOnKey(const QString& unitId, const Instant& hour) const {
    const auto s = site();
    return (s ? s->id : QString()) + u'|' + hourText(hour) + u'|' + unitId;
}

bool LogsheetController::asksStillOn(const ExcavatorGroup& group) {
    const Instant hour = selectedHour();
    const HourState state = stateOf(hour);
    // An upcoming hour is not asked about, and an elapsed one only when the group was carried into
    // it. Other states go on to the checks below.
    if (state == HourState::upcoming || (state == HourState::elapsed && !group.carried)) return false;
    if (!group.thisHour || !group.material || group.rows.isEmpty()) return false;
    if (isLocked() || !canCaptureInto(hour)) return false;
    if (breakClosesHour(hour)) return false;
    // Choosing a material for this unit and hour already settles the question, so it is not put
    // again.
    if (chosenMaterials.contains(unitHourKey(hour, group.excavator.id))) return false;
    return !stillOnAnswered().contains(stillOnKey(group.excavator.id, hour));
}

void LogsheetController::answerStillOn(const QString& unitId) {
    // Built from the selected hour, just as asksStillOn does, so the stored key matches the one
    // looked up there. Answering twice changes nothing because the keys form a set.
    const QString key = stillOnKey(unitId, selectedHour());
    stillOnAnswered.mutate([&key](QSet<QString>& keys) { keys.insert(key); });
}

// ---- stood hours -----------------------------------------------------------------------------

QFuture<void> LogsheetController::stoodAt(const Instant& hour, const QString& unitId, const QString& reason) {
    const auto m = me();
    const QString why = reason.trimmed();
    // A reason of nothing but spaces counts as empty. These cases end quietly with a finished
    // future and no message.
    if (!m || why.isEmpty() || !canCaptureInto(hour)) return readyFuture();
    auto p = std::make_shared<QPromise<void>>();
    p->start();
    QFuture<void> answer = p->future();
    // The hour is materialised first because the search below reads its persisted lines. The
    // arguments and the user id are captured as copies, since the callback may run after the
    // caller's values are gone.
    whenFinished(this, materialise(hour), [this, p, hour, unitId, why, user = m->id](QFuture<void> f) {
        try {
            finishOf(f);
            std::optional<LogsheetLine> line;
            for (const LogsheetLine& l : persistedLinesFor(hour)) {
                if (l.excavatorId == unitId) {
                    line = l;
                    break;
                }
            }
            // The unit has no line in this hour, so one is made from its last known line: truck,
            // material and block. Missing pieces fall back to the first truck in the list and the
            // default material.
            if (!line) {
                const QList<LogsheetLine> last = lastLinesOf(unitId, hour);
                std::optional<Machine> truck = last.isEmpty() ? std::nullopt : machine(last.first().truckId);
                if (!truck) {
                    const QList<Machine> all = trucks();
                    if (!all.isEmpty()) truck = all.first();
                }
                std::optional<Material> stuff = last.isEmpty() ? std::nullopt : material(last.first().materialId);
                if (!stuff) stuff = defaultMaterial();
                // A line needs both a truck and a material. The early return skips the finish at
                // the bottom, so the promise must be finished here.
                if (!truck || !stuff) {
                    fail(kStoodWithoutPair);
                    p->finish();
                    return;
                }
                const std::optional<QString> block = last.isEmpty() ? std::nullopt : last.first().block;
                line = withShift(newLine(hour, unitId, truck->id, stuff->id, block, defaultFactorFor(stuff, truck)));
                // Saved before the transaction is appended, because the row carries this line's
                // id.
                saveLine(*line);
            }
            // The identifying fields are copied from the line, not from the arguments, so the row
            // agrees with the line it hangs on. It has zero loads and carries the reason instead.
            ProductionTransaction row;
            row.id = uuid::uuidV4();
            row.orgId = line->orgId;
            row.siteId = line->siteId;
            row.shiftId = line->shiftId;
            row.lineId = line->id;
            row.hourSlot = line->hourSlot;
            row.excavatorId = line->excavatorId;
            row.truckId = line->truckId;
            row.materialId = line->materialId;
            row.kind = TransactionKind::stood;
            row.loads = 0;
            row.factor = line->factor;
            row.reason = why;
            row.capturedBy = user;
            row.capturedAt = now().toUtc();
            row.deviceId = deviceId();
            append(row);
        } catch (...) {
            fail(QStringLiteral("Could not record the stood hour. ") + Guard::currentDetail());
        }
        p->finish();
    });
    return answer;
}

QFuture<void> LogsheetController::stoodThisHour(const QString& unitId, const QString& reason) {
    return stoodAt(selectedHour(), unitId, reason);
}

// ---- settling missing hours -------------------------------------------------------------------

QFuture<int> LogsheetController::settleHours(const QList<Instant>& hourSlots, const QStringList& excavatorIds,
                                             const QString& reason) {
    // The result counts hours, not units or rows filed. With no units the answer is 0 at once;
    // with no hours the loop below falls straight through to 0.
    if (excavatorIds.isEmpty()) return readyFuture(0);
    auto p = std::make_shared<QPromise<int>>();
    p->start();
    QFuture<int> answer = p->future();
    auto count = std::make_shared<int>(0);
    // Hour by hour, unit by unit, each stood hour awaited before the next.
    auto next = std::make_shared<std::function<void(qsizetype, qsizetype)>>();
    *next = [this, p, count, weak = std::weak_ptr(next), hourSlots, excavatorIds, reason](qsizetype h, qsizetype u) {
        // Each step files one unit and returns; its callback comes back with the next unit. For
        // two hours and three units the calls run (0,0), (0,1), (0,2), (0,3); the last finds no
        // unit left, tallies hour 0 and moves on to (1,0) within the same loop.
        while (h < hourSlots.size()) {
            const Instant hour = hourSlots[h];
            // Tested only before an hour's first unit. A blocked hour is skipped and not counted,
            // while an hour already begun is carried through all its units.
            if (u == 0 && blockFor(hour)) {
                ++h;
                continue;
            }
            if (u < excavatorIds.size()) {
                // The callback ignores how the stood hour went, since stoodAt reports its own
                // failures, and one failure does not stop the run.
                whenFinished(this, stoodAt(hour, excavatorIds[u], reason), [weak, h, u](QFuture<void>) {
                    if (auto step = weak.lock()) (*step)(h, u + 1);
                });
                return;
            }
            // Counted from the hour's summary after all units were tried, so an hour where nothing
            // was filed does not raise the tally unless it already stood.
            if (hourSummary(hour).stood) ++*count;
            ++h;
            u = 0;
        }
        bump();
        p->addResult(*count);
        p->finish();
    };
    (*next)(0, 0);
    // The step function refers to itself weakly to avoid a cycle that would never be freed. This
    // empty callback holds the strong reference until the answer finishes; without it the function
    // would die on return and the next lock would fail.
    whenFinished(this, answer, [next](QFuture<int>) {});
    return answer;
}

// ---- fatigue breaks -----------------------------------------------------------------------------

QList<SiteBreak> LogsheetController::breaksAt(const Instant& hour) const {
    QList<SiteBreak> out;
    const ShiftSpec sheetSpec = spec();
    for (const SiteBreak& b : breaksHere()) {
        int minutes = 0;
        for (const BreakSpan& span : logsheet_rules::detail::breakSpansInHour(b, hour, sheetSpec))
            minutes += span.end - span.start;
        // A break counts here only if part of it falls inside the hour; a span from 30 to 45 gives
        // 15 minutes.
        if (minutes > 0) out.append(b);
    }
    // Stable, so breaks with the same start keep the order they are configured in.
    std::stable_sort(out.begin(), out.end(),
                     [](const SiteBreak& a, const SiteBreak& b) { return a.startMinute < b.startMinute; });
    return out;
}

int LogsheetController::breakMinutesAt(const Instant& hour) const {
    return logsheet_rules::breakMinutesOf(breaksHere(), hour, spec());
}

bool LogsheetController::breakClosesHour(const Instant& hour) {
    // Closing needs the full hour: 60 break minutes close it, 59 leave it open.
    return memoize<bool>(QStringLiteral("breakCloses|") + slotKeyText(hour),
                         [this, &hour] { return breakMinutesAt(hour) > 59; });
}

// Empty means the hour's label already says everything. For the 12:00 hour the clock value is 720,
// so a lone 60-minute break starting at 720 gives nothing, while a 90-minute one starting at 690
// gives its window.
QString LogsheetController::breakWindowsBeyond(const Instant& hour) const {
    const QList<SiteBreak> here = breaksAt(hour);
    if (here.isEmpty()) return {};
    // Break starts are minutes after local midnight, so the hour must be made local before
    // comparing.
    const Instant local = hour.toLocal();
    const int clock = local.time().hour() * 60 + local.time().minute();
    if (here.size() == 1 && here.first().minutes == 60 && here.first().startMinute == clock) return {};
    QStringList windows;
    for (const SiteBreak& b : here) windows << b.window();
    return windows.join(QStringLiteral(" and "));
}

QString LogsheetController::breakNoteFor(const Instant& hour) {
    const QList<SiteBreak> here = breaksAt(hour);
    if (here.isEmpty()) return {};
    QStringList windows;
    for (const SiteBreak& b : here) windows << b.window();
    const QString label = hourLabel(hour);
    // A partly broken hour always shows its windows, as the label alone cannot tell which minutes
    // are meant.
    if (!breakClosesHour(hour)) {
        return label + QStringLiteral(" has a break in it (") + windows.join(QStringLiteral(" and ")) +
               QStringLiteral("), so this hour is not chased for a missing capture and counts as answered. Loads "
                              "captured here still count -- record whatever was hauled.");
    }
    const QString beyond = breakWindowsBeyond(hour);
    QString note = label + QStringLiteral(" is a fatigue break") +
                   (beyond.isEmpty() ? QString() : QStringLiteral(" (") + beyond + u')') +
                   QStringLiteral(", so the sheet has closed it: it is not chased for a missing capture and counts "
                                  "as answered.");
    // The hint to tap a cell is added only when the hour can really be captured into, so a locked
    // sheet does not invite an edit.
    if (canCaptureInto(hour) && !isLocked())
        note += QStringLiteral(" If the crew worked through it, tap a cell to enable editing -- loads captured here "
                               "still count.");
    return note;
}

}  // namespace qrd
