// Load capture: a tap on the sheet becomes one stored row. Every row names a
// saved line, so the hour's carried and draft lines are saved first; a
// mistake is answered by a further row (a reversal or a correction), never
// by editing one. The load number is worked out and the row shown with
// nothing awaited in between, so quick taps number in turn.
#include <QPromise>
#include <algorithm>
#include <memory>

#include "app/core/reactive/futures.h"
#include "app/core/reactive/guard.h"
#include "app/core/uuid.h"
#include "app/modules/logsheet/controllers/logsheet_chain.h"
#include "app/modules/logsheet/controllers/logsheet_controller.h"
#include "app/modules/logsheet/logsheet_rules.h"

namespace qrd {

using logsheet_chain::andThen;
using logsheet_chain::rowOn;

namespace {

// Finishes when every write has; fails with the first that could not be
// handed over, else answers the first refusal, else queued when one waits.
QFuture<WriteOutcome> allOf(QObject* context, const QList<QFuture<WriteOutcome>>& writes) {
    // Shared pointers, because the callbacks can run after this function has returned.
    auto p = std::make_shared<QPromise<WriteOutcome>>();
    p->start();
    QFuture<WriteOutcome> answer = p->future();
    auto left = std::make_shared<qsizetype>(writes.size());
    // Runs when the last write is done and walks the list in its own order, not the order of
    // finishing. An exception ends the walk at once, so it beats even a refusal found earlier in
    // the list. Of several refusals the first is kept, of several queued writes the last. One
    // taken, one queued and one refused together answer refused.
    auto finish = [p, writes] {
        std::optional<WriteOutcome> refused, queued;
        for (const auto& w : writes) {
            try {
                const WriteOutcome o = resultOf(w);
                if (o.wasRefused() && !refused) refused = o;
                if (o.wasQueued()) queued = o;
            } catch (...) {
                p->setException(std::current_exception());
                p->finish();
                return;
            }
        }
        p->addResult(refused ? *refused : queued ? *queued : WriteOutcome::taken(201));
        p->finish();
    };
    // With no writes no callback would ever fire, and the future would stay open.
    if (writes.isEmpty()) finish();
    for (const auto& w : writes) {
        whenFinished(context, w, [left, finish](QFuture<WriteOutcome>) {
            if (--*left == 0) finish();
        });
    }
    return answer;
}

// Called only from catch blocks, where there is a current exception to describe.
QString textOfCurrent() { return Guard::currentDetail(); }

}  // namespace

// ---- saving the hour's lines --------------------------------------------------------

QList<LogsheetLine> LogsheetController::persistedOf(const QString& unitId, const Instant& hour) const {
    QList<LogsheetLine> out = persistedLinesFor(hour);
    out.removeIf([&unitId](const LogsheetLine& l) { return l.excavatorId != unitId; });
    return out;
}

QFuture<void> LogsheetController::materialise(const Instant& hour) {
    // The body runs once the shift is there, so the check for saved lines sees what was stored
    // during the wait. One saved line in the hour is enough to leave the hour alone.
    return andThen<void>(this, ensureShift(), [this, hour](const Shift&) {
        if (!persistedLinesFor(hour).isEmpty()) return;
        QList<LogsheetLine> carried = carriedFor(hour);
        if (carried.isEmpty()) return;
        QSet<QString> ids;
        for (LogsheetLine& l : carried) {
            l = withShift(l);
            ids.insert(l.id);
        }
        // What the way back needs, taken before anything changes: the rows in lines, and the
        // drafts with their keys, that share an id with a carried line.
        QList<LogsheetLine> before;
        for (const LogsheetLine& l : lines()) {
            if (ids.contains(l.id)) before.append(l);
        }
        QHash<QString, LogsheetLine> taken;
        for (auto it = draftLines.constBegin(); it != draftLines.constEnd(); ++it) {
            if (ids.contains(it->id)) taken.insert(it.key(), *it);
        }
        auto touchAll = [this, carried] {
            for (const LogsheetLine& l : carried) touchCard(l.excavatorId);
        };
        // Gets the change to show, the failure text, the writes and the way back. Its result is
        // not waited for, so the returned future does not tell whether the writes went through.
        showThenSend(
            [this, carried, ids, touchAll] {
                // Removing by id before appending keeps a carried line from standing in the list
                // twice.
                lines.mutate([&](QList<LogsheetLine>& list) {
                    list.removeIf([&ids](const LogsheetLine& l) { return ids.contains(l.id); });
                    list.append(carried);
                });
                draftLines.removeIf([&ids](const QHash<QString, LogsheetLine>::iterator it) { return ids.contains(it->id); });
                touchAll();
            },
            QStringLiteral("Could not write the pairs for ") + hourLabel(hour) + u'.',
            [this, carried] {
                QList<QFuture<WriteOutcome>> writes;
                for (const LogsheetLine& l : carried) writes.append(writer_->saveLine(l));
                return allOf(this, writes);
            },
            [this, ids, before, taken, touchAll] {
                // Only the carried ids are taken out and put back, so lines changed meanwhile
                // under other ids are left alone.
                lines.mutate([&](QList<LogsheetLine>& list) {
                    list.removeIf([&ids](const LogsheetLine& l) { return ids.contains(l.id); });
                    list.append(before);
                });
                for (auto it = taken.constBegin(); it != taken.constEnd(); ++it) draftLines.insert(it.key(), *it);
                touchAll();
            });
    });
}

QFuture<LogsheetLine> LogsheetController::ensureLine(const HourLine& hourLine) {
    const Instant hour = hourLine.line.hourSlot.toLocal();
    // Runs after materialise, so a carried line is found by its id. The second search, by
    // excavator, truck and material, keeps a draft with an id of its own from making a second line
    // for the same three. Only when both fail is the wanted line saved, and that write is not
    // awaited: the caller gets the line at once.
    return andThen<LogsheetLine>(this, materialise(hour), [this, hour, wanted = hourLine.line]() -> LogsheetLine {
        for (const LogsheetLine& l : lines()) {
            if (l.id == wanted.id && l.isLive()) return l;
        }
        for (const LogsheetLine& l : persistedLinesFor(hour)) {
            if (l.excavatorId == wanted.excavatorId && l.truckId == wanted.truckId && l.materialId == wanted.materialId)
                return l;
        }
        const LogsheetLine line = withShift(wanted);
        saveLine(line);
        return line;
    });
}

// ---- loads, corrections and undo -------------------------------------------------


QFuture<std::optional<CaptureNotice>> LogsheetController::recordLoad(const HourLine& hourLine) {
    const Instant hour = hourLine.line.hourSlot.toLocal();
    const auto user = me();
    // Answered with nothing at once, and no step is queued.
    if (!user || !canCaptureInto(hour)) return readyFuture<std::optional<CaptureNotice>>(std::nullopt);
    auto p = std::make_shared<QPromise<std::optional<CaptureNotice>>>();
    p->start();
    QFuture<std::optional<CaptureNotice>> answer = p->future();
    // The user is read at the tap and carried along, so a row that waits its turn still bears who
    // tapped. Returning p's future holds the next capture until this row is appended or has
    // failed.
    afterCaptures([this, p, hour, hourLine, userId = user->id] {
        whenFinished(this, ensureLine(hourLine), [this, p, hour, truck = hourLine.truck, userId](QFuture<LogsheetLine> f) {
            std::optional<CaptureNotice> notice;
            try {
                const LogsheetLine line = resultOf(f);
                // Numbered and shown in one go: the next tap counts this row.
                const qint64 n = logsheet_rules::nextLoadNumber(tx(), line.hourSlot, line.truckId);
                append(rowOn(line, TransactionKind::load, 1, n, userId, now(), deviceId_));
                notice = CaptureNotice{QStringLiteral("Load ") + QString::number(n) + QStringLiteral(" · ") +
                                           truck.fleetNo + QStringLiteral(" · ") + materialName(line.materialId),
                                       lineFor(hour, line.excavatorId, truck)};
            } catch (...) {
                fail(QStringLiteral("Could not record the load. ") + textOfCurrent());
            }
            // Reached after a failure too, with an empty notice; otherwise the queue would stop
            // here.
            p->addResult(notice);
            p->finish();
        });
        return QFuture<void>(p->future());
    });
    return answer;
}

QFuture<void> LogsheetController::correct(const HourLine& hourLine, qint64 loads, const QString& reason) {
    const Instant hour = hourLine.line.hourSlot.toLocal();
    const auto user = me();
    const QString why = reason.trimmed();
    // A count of zero or a reason of spaces only leaves no row.
    if (!user || loads == 0 || why.isEmpty() || !canCaptureInto(hour)) return readyFuture();
    auto p = std::make_shared<QPromise<void>>();
    p->start();
    QFuture<void> done = p->future();
    afterCaptures([this, p, hourLine, loads, why, userId = user->id] {
        whenFinished(this, ensureLine(hourLine), [this, p, loads, why, userId](QFuture<LogsheetLine> f) {
            try {
                const LogsheetLine line = resultOf(f);
                const qint64 next = logsheet_rules::nextLoadNumber(tx(), line.hourSlot, line.truckId);
                // A removal names the truck's latest load, 1 when it has none.
                const qint64 number = loads > 0 ? next : std::max<qint64>(next - 1, 1);
                ProductionTransaction row =
                    rowOn(line, TransactionKind::correction, loads, number, userId, now(), deviceId_);
                row.reason = why;
                append(row);
            } catch (...) {
                fail(QStringLiteral("Could not save the correction. ") + textOfCurrent());
            }
            p->finish();
        });
        return p->future();
    });
    return done;
}

QFuture<void> LogsheetController::undoLast(const HourLine& hourLine) {
    const Instant hour = hourLine.line.hourSlot.toLocal();
    const auto user = me();
    if (!user || !canCaptureInto(hour)) return readyFuture();
    auto p = std::make_shared<QPromise<void>>();
    p->start();
    QFuture<void> done = p->future();
    // ensureLine is not called, so an undo never saves a line; when the id has no rows, nothing is
    // stored.
    afterCaptures([this, p, lineId = hourLine.line.id, userId = user->id] {
        try {
            // Read inside the queued step, so a load tapped just before this undo has had its turn
            // first.
            QList<ProductionTransaction> rows = rowsFor(lineId).toList();
            // Stable, so that of two rows with the same capture time the later in the list still
            // counts as the later.
            std::stable_sort(rows.begin(), rows.end(),
                             [](const ProductionTransaction& a, const ProductionTransaction& b) {
                                 return a.capturedAt < b.capturedAt;
                             });
            std::optional<ProductionTransaction> last;
            for (const ProductionTransaction& t : rows) {
                // Rows of other kinds are passed over; only a load can be taken back.
                if (t.kind == TransactionKind::load) last = t;
            }
            // Nothing to take back: the line nets to nothing, or holds
            // corrections only.
            if (logsheet_rules::netLoads(rows) > 0 && last) {
                // Counted over tx() for the truck and hour, not over this line's rows. When next
                // is 6, the reversal bears 5.
                const qint64 number = logsheet_rules::nextLoadNumber(tx(), last->hourSlot, last->truckId) - 1;
                append(logsheet_rules::reversalOf(*last, now().toUtc(), userId, deviceId_, uuid::uuidV4(), number));
            }
        } catch (...) {
            fail(QStringLiteral("Could not undo the load. ") + textOfCurrent());
        }
        p->finish();
        return p->future();
    });
    return done;
}

void LogsheetController::afterCaptures(std::function<QFuture<void>()> step) {
    // Queues steps one behind the other. captures_ is swapped for this step's own future before
    // any waiting, so the step queued next waits for this one. Two quick taps after load 5 thus
    // get 6 and 7, even when the first has to wait for its line. The step must return a future
    // that finishes, or every later capture waits for good.
    auto p = std::make_shared<QPromise<void>>();
    p->start();
    const QFuture<void> before = captures_;
    captures_ = p->future();
    whenFinished(this, before, [this, p, step = std::move(step)](QFuture<void>) {
        // Ready from the start, so p can still finish when the step throws before giving a future.
        // The last callback ignores how the step ended, so a failed capture does not hold up the
        // next.
        QFuture<void> done = readyFuture();
        guard(QStringLiteral("logsheet capture"), [&] { done = step(); });
        whenFinished(this, done, [p](QFuture<void>) { p->finish(); });
    });
}

}  // namespace qrd
