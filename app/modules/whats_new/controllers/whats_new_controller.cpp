/*
 * Loads release notes in two passes, local first and remote after it, and passes on what the
 * update service says about versions. Each successful pass replaces the whole list in sorted
 * order, so local notes can show while the remote read is still running. Every load takes a new
 * generation number, and answers belonging to an older one change nothing.
 */
#include "app/modules/whats_new/controllers/whats_new_controller.h"

#include <QPromise>
#include <algorithm>
#include <memory>

#include "app/components/forms/form_rules.h"
#include "app/core/reactive/futures.h"
#include "app/core/reactive/guard.h"
#include "app/core/state_error.h"
#include "app/data/release_note_source.h"
#include "app/data/services/update_service.h"

namespace qrd {

WhatsNewController::WhatsNewController(ReleaseNoteSource* source, UpdateService* updates, QObject* parent)
    : QObject(parent), source_(source), updates_(updates) {}

void WhatsNewController::onInit() { load(); }

QList<ReleaseNote> WhatsNewController::sorted(QList<ReleaseNote> notes) {
    // Stable, so notes that compare equal keep the order the source gave them.
    std::stable_sort(notes.begin(), notes.end(),
                     [](const ReleaseNote& a, const ReleaseNote& b) { return ReleaseNote::compare(a, b) < 0; });
    return notes;
}

QString WhatsNewController::subtitleOf(const ReleaseNote& note) {
    if (!note.publishedAt) return QStringLiteral("Version %1 - draft").arg(note.version);
    // Day 7 is padded to 07.
    const QDate d = note.publishedAt->date();
    return QStringLiteral("Version %1 - %2 %3 %4")
        .arg(note.version)
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(forms::monthAbbrev(d.month()))
        .arg(d.year(), 4, 10, QLatin1Char('0'));
}

std::optional<QString> WhatsNewController::installed() const {
    if (!updates_) return std::nullopt;
    return updates_->installed();
}

std::optional<QString> WhatsNewController::waiting() const {
    if (!updates_ || !updates_->ready()) return std::nullopt;
    return updates_->offered();
}

void WhatsNewController::fail(const QString& why) {
    // Notes already held outrank a failure: if the local read gave 3 notes and the remote one
    // fails, the 3 stay and no error is set.
    if (notes().isEmpty()) error = std::optional<QString>(why);
}

QFuture<void> WhatsNewController::load() {
    // With generation_ at 4 this load becomes 5; another call makes it 6, and load 5 then fails
    // the current() test.
    const quint64 generation = ++generation_;
    loading = true;
    error = std::nullopt;
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> done = promise->future();
    // A later load supersedes this one: its answers are dropped.
    auto current = [this, generation] { return generation == generation_; };
    // A superseded load still finishes its promise, so its caller is not left waiting, but it
    // leaves loading alone because that now belongs to the newer load.
    auto finish = [this, promise, current] {
        if (current()) loading = false;
        promise->finish();
    };
    auto failed = [this, finish, current](const QString& why) {
        if (current()) fail(why);
        finish();
    };

    QFuture<QList<ReleaseNote>> local;
    try {
        if (!source_ || !source_->configured()) throw StateError(ReleaseNoteSource::kNotConfigured);
        local = source_->readLocal();
    } catch (...) {
        failed(Guard::currentDetail());
        return done;
    }
    whenFinished(this, local, [this, current, failed, finish](QFuture<QList<ReleaseNote>> l) {
        if (!current()) return finish();
        try {
            notes = sorted(resultOf(l));
        } catch (...) {
            return failed(Guard::currentDetail());
        }
        QFuture<QList<ReleaseNote>> again;
        try {
            // Reached only after the local read succeeded; if that list was empty, a failure here
            // does become the error.
            again = source_->readRemote();
        } catch (...) {
            return failed(Guard::currentDetail());
        }
        whenFinished(this, again, [this, current, failed, finish](QFuture<QList<ReleaseNote>> r) {
            if (!current()) return finish();
            try {
                notes = sorted(resultOf(r));
            } catch (...) {
                return failed(Guard::currentDetail());
            }
            finish();
        }, QStringLiteral("whats new"));
    }, QStringLiteral("whats new"));
    return done;
}

QFuture<void> WhatsNewController::installAndRestart() {
    if (!updates_) return readyFuture();
    return updates_->applyAndRestart();
}

}  // namespace qrd
