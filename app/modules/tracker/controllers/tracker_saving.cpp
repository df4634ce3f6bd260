// Filing the month: the drafted cells as whole-day rows (a day filed per
// shift moves onto its whole-day row, its shift rows kept as rows of 0), then
// the drafted targets, one write at a time in a fixed order. A failure stops
// the writes and keeps the drafts of what was not written. A write the
// offline queue keeps counts as saved.
//
// The editors stay usable while the writes are awaited, so the save keeps
// what it wrote for each cell and target and drops a draft only when it
// still says the same; a cell of a day signed since it was drafted is left
// as filed.
#include <QPromise>
#include <cmath>
#include <functional>
#include <stdexcept>

#include "app/core/offline_writes.h"
#include "app/core/reactive/future_of_call.h"
#include "app/core/reactive/futures.h"
#include "app/core/reactive/guard.h"
#include "app/core/uuid.h"
#include "app/modules/logsheet/pace_math.h"
#include "app/modules/tracker/controllers/tracker_controller.h"

namespace qrd {

using tracker_math::figureAt;
using tracker_math::kSame;

namespace {

// Writes sent one after another, each once the one before it finished.
struct WriteSequence {
    int count = 0;
    int next = 0;  // the write being sent; when stopped, the one that failed
    std::function<QFuture<void>(int index)> send;
    std::function<void(const std::exception& error, int index)> failed;  // index: the write that failed
    std::function<void()> done;
};

// Whether the write went through; on a failure the sequence hears of it.
bool passed(WriteSequence& s, const QFuture<void>& sent) {
    try {
        finishOf(sent);
        ++s.next;
        return true;
    } catch (const std::exception& e) {
        s.failed(e, s.next);
    } catch (...) {
        s.failed(std::runtime_error("The write failed for a reason the program does not know."), s.next);
    }
    return false;
}

void sendInOrder(QObject* context, const std::shared_ptr<WriteSequence>& s) {
    // Writes that finish at once are handled in this loop, not by recursion.
    while (s->next < s->count) {
        QFuture<void> sent = futureOfCall([&] { return s->send(s->next); });
        if (!sent.isFinished()) {
            whenFinished(
                context, sent,
                [context, s](QFuture<void> f) {
                    if (passed(*s, f)) sendInOrder(context, s);
                },
                QStringLiteral("tracker save"));
            return;
        }
        if (!passed(*s, sent)) return;
    }
    s->done();
}

QString rightsSentence(const Site& site) {
    return QStringLiteral("Not saved: plan rights at ") + site.code + QStringLiteral(" are needed.");
}

}  // namespace

struct TrackerController::SaveRun {
    Site site;
    QDate month;
    int resets = 0;                        // draftResets_ when the save began
    QList<PlanWrite> writes;
    // What is filed for each written cell: its figure and its note.
    TrackerGrid figures;
    QHash<CellKey, QString> notes;
    // The cells whose note was drafted, and every draft, when the save began.
    QSet<CellKey> notesDrafted;
    TrackerGrid draftsBefore;
    QSet<CellKey> unsaved;                 // the failed write's cells and those after it
    bool planFailed = false;
    QStringList targetIds;
    QMap<QString, std::optional<double>> targetValues;
    QMap<QString, ProductionPlanTarget> targetRows;
    std::shared_ptr<QPromise<bool>> answer = std::make_shared<QPromise<bool>>();
};

bool TrackerController::refused(const std::exception& error) {
    const auto* backend = dynamic_cast<const BackendError*>(&error);
    if (!backend) return false;
    const QString& code = backend->code();
    return code == QLatin1String("42501") || code == QLatin1String("403") || code == QLatin1String("401");
}

int TrackerController::splitDays() const {
    QList<CellKey> cells;
    for (const CellKey& key : dirtyKeys()) {
        if (!signedDays().contains(key.day)) cells << key;  // a signed day is left as filed
    }
    return int(tracker_math::splitDaysReplaced(cells, filedRows_).size());
}

QFuture<bool> TrackerController::save() {
    const std::optional<Site> chosen = site();
    if (!canEdit() || !chosen) {
        error = QStringLiteral("Not saved. Filing the month needs plan rights at ") +
                (chosen ? chosen->code : QStringLiteral("this site")) + u'.';
        return readyFuture(false);
    }
    const QList<CellKey> dirty = dirtyKeys();
    const QStringList dirtyIds = dirtyTargets();
    if (dirty.isEmpty() && dirtyIds.isEmpty()) return readyFuture(true);

    auto run = std::make_shared<SaveRun>();
    run->site = *chosen;
    run->month = month();
    run->resets = draftResets_;
    run->answer->start();

    // A day signed since its cells were drafted keeps the plan its shift was
    // judged by: its drafts go, and the notice says how many days.
    TrackerGrid keptDrafts = drafts();
    QHash<CellKey, QString> keptNotes = noteDrafts();
    QSet<CellKey> marks = remoteChanged();
    QSet<int> signedLeft;
    for (const CellKey& key : dirty) {
        if (signedDays().contains(key.day)) {
            signedLeft.insert(key.day);
            keptDrafts.remove(key);
            keptNotes.remove(key);
            marks.remove(key);
            continue;
        }
        run->figures.insert(key, keptDrafts.contains(key) ? keptDrafts.value(key) : figureAt(stored(), key));
        const auto note = keptNotes.constFind(key);
        run->notes.insert(key, note != keptNotes.cend() ? *note : filedNote(key).value_or(QString()));
        if (note != keptNotes.cend()) run->notesDrafted.insert(key);
    }
    drafts = keptDrafts;
    noteDrafts = keptNotes;
    remoteChanged = marks;
    run->draftsBefore = keptDrafts;

    const QHash<CellKey, QString> typedNotes = keptNotes;
    run->writes = tracker_math::planWrites(
        run->figures, filedRows_, run->month,
        [&typedNotes](const CellKey& key) {
            const auto note = typedNotes.constFind(key);
            return note == typedNotes.cend() ? std::nullopt : std::optional<QString>(*note);
        },
        run->site.orgId, run->site.id);
    run->targetIds = dirtyIds;
    for (const QString& id : dirtyIds) run->targetValues.insert(id, targetDrafts().value(id));
    run->targetRows = targetRows_;

    saving = true;
    error = std::nullopt;
    DraftState d = draftState();
    reportLocked(d, int(signedLeft.size()));
    notice = d.notice;

    auto plans = std::make_shared<WriteSequence>();
    plans->count = int(run->writes.size());
    plans->send = [this, run](int i) { return store_->savePlan(run->writes[i].row, run->writes[i].isNew); };
    plans->failed = [this, run](const std::exception& e, int failedAt) {
        logLine(QStringLiteral("tracker save"), QString::fromUtf8(e.what()));
        run->planFailed = true;
        for (qsizetype i = failedAt; i < run->writes.size(); ++i) {
            const ProductionPlan& row = run->writes[i].row;
            const QDate date = pace_math::calendarDayOf(row.planDate).date();
            if (date.year() == run->month.year() && date.month() == run->month.month()) {
                run->unsaved.insert({date.day(), row.materialId});
            }
        }
        error = refused(e) ? rightsSentence(run->site)
                           : QStringLiteral("Saved %1 of %2 rows. The rest are still in your changes; try Save again.")
                                 .arg(failedAt)
                                 .arg(run->writes.size());
        finishSave(run);
    };
    plans->done = [this, run] { writeTargets(run); };
    sendInOrder(this, plans);
    return run->answer->future();
}

void TrackerController::writeTargets(const std::shared_ptr<SaveRun>& run) {
    auto sequence = std::make_shared<WriteSequence>();
    sequence->count = int(run->targetIds.size());
    // A target that was written: its draft goes when it still says what was
    // filed; one changed meanwhile stays, and one set back to the target on
    // file before the save is drafted again.
    auto settleDraft = [this, run](const QString& id, std::optional<double> wrote) {
        if (run->resets != draftResets_) return;
        QMap<QString, std::optional<double>> next = targetDrafts();
        const auto now = next.constFind(id);
        if (now != next.cend()) {
            if (tracker_math::sameTarget(*now, wrote)) next.remove(id);
        } else {
            const auto filed = targets().constFind(id);
            const std::optional<double> wanted = filed == targets().cend() ? std::nullopt : std::optional<double>(*filed);
            if (!tracker_math::sameTarget(wanted, wrote)) next.insert(id, wanted);
        }
        targetDrafts = next;
    };
    sequence->send = [this, run, settleDraft](int i) -> QFuture<void> {
        const QString& id = run->targetIds[i];
        const std::optional<double> value = run->targetValues.value(id);
        const auto filed = run->targetRows.constFind(id);
        const bool hasRow = filed != run->targetRows.cend();
        if (!hasRow && !value) {
            settleDraft(id, value);
            return readyFuture();
        }
        ProductionPlanTarget row;
        row.id = hasRow ? filed->id : uuid::uuidV4();
        row.orgId = hasRow && !filed->orgId.isEmpty() ? filed->orgId : run->site.orgId;
        row.siteId = run->site.id;
        row.month = Instant::localMidnight(run->month);
        row.materialId = id;
        row.targetBcm = value;
        if (hasRow) {
            row.notes = filed->notes;
            row.primaryKey = filed->primaryKey;
        }
        return store_->saveTarget(row, !hasRow).then(this, [settleDraft, id, value] { settleDraft(id, value); });
    };
    sequence->failed = [this, run](const std::exception& e, int) {
        logLine(QStringLiteral("tracker save target"), QString::fromUtf8(e.what()));
        error = refused(e) ? rightsSentence(run->site)
                           : QStringLiteral("The days are saved; a month target is not. Try Save again.");
        finishSave(run);
    };
    sequence->done = [this, run] { finishSave(run); };
    sendInOrder(this, sequence);
}

void TrackerController::finishSave(const std::shared_ptr<SaveRun>& run) {
    // Drafts dropped while the save ran (a discard, another month) stay dropped.
    if (run->resets == draftResets_) {
        TrackerGrid nextDrafts = drafts();
        QHash<CellKey, QString> nextNotes = noteDrafts();
        QSet<CellKey> marks = remoteChanged();
        for (auto it = run->figures.cbegin(); it != run->figures.cend(); ++it) {
            const CellKey& key = it.key();
            if (run->unsaved.contains(key)) continue;
            marks.remove(key);
            const QString wrote = run->notes.value(key);
            if (nextNotes.contains(key) || run->notesDrafted.contains(key)) {
                // The note the cell has now; a note draft that went meanwhile
                // was typed back to the note filed before the save.
                const QString wanted =
                    nextNotes.contains(key) ? nextNotes.value(key) : filedNote(key).value_or(QString());
                if (wanted == wrote) {
                    nextNotes.remove(key);
                } else {
                    nextNotes.insert(key, wanted);
                }
            }
            // The figure the cell has now: its draft, else the figure filed
            // before the save (its draft went because it was typed back to it).
            if (nextDrafts.contains(key) || run->draftsBefore.contains(key)) {
                const double wanted = nextDrafts.contains(key) ? nextDrafts.value(key) : figureAt(stored(), key);
                // A cell whose note stays drafted keeps its figure drafted with it.
                if (std::abs(wanted - it.value()) <= kSame && !nextNotes.contains(key)) {
                    nextDrafts.remove(key);
                } else {
                    nextDrafts.insert(key, wanted);
                }
            }
        }
        // Drafts that equalled the filed figure go too, unless changed meanwhile.
        for (auto it = run->draftsBefore.cbegin(); it != run->draftsBefore.cend(); ++it) {
            const CellKey& key = it.key();
            if (run->figures.contains(key) || run->unsaved.contains(key)) continue;
            const auto now = nextDrafts.constFind(key);
            if (now != nextDrafts.cend() && std::abs(*now - it.value()) <= kSame) nextDrafts.remove(key);
        }
        drafts = nextDrafts;
        noteDrafts = nextNotes;
        remoteChanged = marks;
    }
    // The read that follows marks no saved cell as changed underneath.
    lastRead_ = std::nullopt;
    try {
        readLocal();
        pendingWrites = store_->queued();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("tracker re-read after save"), QString::fromUtf8(e.what()));
    }
    saving = false;
    run->answer->addResult(!run->planFailed && dirtyCount() == 0);
    run->answer->finish();
}

}  // namespace qrd
