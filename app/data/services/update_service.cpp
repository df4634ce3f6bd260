/*
 * Keeps the update state in step with the feed and carries out the install. A check first asks the
 * runtime whether an update exists; only after a yes does it read the release index for the
 * version and the release notes for a mandatory one, and the results go into the observables.
 * Checks come from init(), the periodic worker and the window's show event, and callers during a
 * running check share its future. An install asks the quit guards first and tests the state again
 * after their answer.
 */
#include "app/data/services/update_service.h"

#include <QEvent>
#include <QNetworkAccessManager>
#include <QPromise>
#include <stdexcept>

#include "app/core/reactive/futures.h"
#include "app/core/reactive/guard.h"
#include "app/core/release_version.h"
#include "app/core/state_error.h"
#include "app/data/release_note_source.h"
#include "app/data/services/release_index.h"
#include "app/data/services/updater_runtime.h"

namespace qrd {
namespace {

// Turns a throw made while starting an operation into a failed future, so callers handle both
// kinds of failure in the one catch of their continuation. Without it, a throw in ask() would skip
// finish and leave checking set to true.
template <class T>
QFuture<T> startOrFail(const std::function<QFuture<T>()>& start) {
    try {
        return start();
    } catch (...) {
        return failedFuture<T>(std::current_exception());
    }
}

}  // namespace

UpdateService::UpdateService(Setup setup, QObject* parent)
    : QObject(parent),
      feedUrl_(std::move(setup.feedUrl)),
      packageVersion_(std::move(setup.packageVersion)),
      runtime_(setup.runtime),
      notes_(setup.notes),
      scheduler_(setup.scheduler ? *setup.scheduler : Scheduler::system()),
      clock_(std::move(setup.now)),
      quitGuards_(std::move(setup.quitGuards)),
      savePlacement_(std::move(setup.savePlacement)),
      window_(setup.window),
      network_(std::make_unique<QNetworkAccessManager>()),
      workers_(std::make_unique<Workers>(scheduler_, QStringLiteral("update check"))) {
    installed = std::optional<QString>(release_version::installedOf(packageVersion_));
    // ask() and applyAndRestart() use runtime_ without a null test and rely on enabled() alone, so
    // a feed without a runtime must stop construction here.
    if (enabled() && !runtime_) {
        throw StateError(QStringLiteral(
            "UpdateService was given an update feed but no updater runtime; pass the runtime that start-up initialised."));
    }
}

UpdateService::~UpdateService() { onClose(); }

QDateTime UpdateService::now() const { return clock_ ? clock_() : QDateTime::currentDateTime(); }

UpdateService& UpdateService::init() {
    if (!enabled()) return *this;
    // The returned future is dropped; the outcome reaches the views through the observables.
    check();
    workers_->every(kCheckPeriod, [this] { check(); });
    if (window_) window_->installEventFilter(this);
    return *this;
}

void UpdateService::onClose() {
    workers_->cancel();
    if (window_) window_->removeEventFilter(this);
}

bool UpdateService::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Show) {
        guard(QStringLiteral("update check skipped"), [this] { windowShown(); });
    }
    // False lets the window go on to handle its own show event.
    return false;
}

void UpdateService::windowShown() {
    if (enabled() && dueOnShow(lastBegan_, now())) check();
}

// Counted from the start of the last check, so a failed one also holds back the next show. After a
// check begun at 10:00, showing the window at 10:59 does nothing, while 11:00 gives exactly
// 3,600,000 ms and is due.
bool UpdateService::dueOnShow(const std::optional<QDateTime>& lastBegan, const QDateTime& now) {
    if (!lastBegan) return true;
    return lastBegan->msecsTo(now) >= kShowAgainAfter.count();
}

// Keeps the highest match in one pass, whatever the order of the notes. With 1.2.0 installed and
// mandatory 1.3.0, 1.5.0 and 1.4.0, it keeps 1.3.0, replaces it with 1.5.0 and skips 1.4.0. An
// unknown installed version gives none.
std::optional<QString> UpdateService::mandatoryAbove(const std::optional<QString>& installed,
                                                     const QList<ReleaseNote>& notes) {
    if (!installed) return std::nullopt;
    std::optional<QString> kept;
    for (const ReleaseNote& note : notes) {
        if (!note.mandatory || !note.publishedAt) continue;
        if (release_version::compare(note.version, *installed) <= 0) continue;
        if (kept && release_version::compare(note.version, *kept) <= 0) continue;
        kept = note.version;
    }
    return kept;
}

QFuture<UpdateCheckOutcome> UpdateService::check() {
    if (!enabled()) return readyFuture(UpdateCheckOutcome::notInstalled);
    // Once ready is true the feed is not asked again, and during an install nothing is read at
    // all.
    if (!ready() && !applying()) {
        if (inFlight_) return *inFlight_;
        QFuture<UpdateCheckOutcome> asked = ask();
        // When ask() finishes before it returns, finish has already cleared inFlight_. Storing the
        // future then would hand that old result to later checks.
        if (!asked.isFinished()) inFlight_ = asked;
        return asked;
    }
    // Picks up a release that became mandatory after the update was found; the caller does not
    // wait for it.
    if (!applying()) readMandatory();
    return readyFuture(UpdateCheckOutcome::ready);
}

QFuture<UpdateCheckOutcome> UpdateService::ask() {
    auto promise = std::make_shared<QPromise<UpdateCheckOutcome>>();
    promise->start();
    QFuture<UpdateCheckOutcome> result = promise->future();
    checking = true;
    lastBegan_ = now();

    auto finish = [this, promise](UpdateCheckOutcome outcome) {
        // Cleared before the observables and the promise change, so an observer that calls check()
        // from here is not given this ending check.
        inFlight_.reset();
        checking = false;
        lastOutcome = std::optional<UpdateCheckOutcome>(outcome);
        promise->addResult(outcome);
        promise->finish();
    };
    const QFuture<bool> answer =
        startOrFail<bool>([this] { return runtime_->isUpdateAvailable(feedUrl_); });
    whenFinished(this, answer, [this, finish](QFuture<bool> f) {
        bool isReady = false;
        try {
            isReady = resultOf(f);
        } catch (...) {
            // A failed check leaves ready, required and lastCheckedAt as the last successful one
            // set them.
            logLine(QStringLiteral("update check skipped"), Guard::currentDetail());
            finish(UpdateCheckOutcome::failed);
            return;
        }
        ready = isReady;
        if (!isReady) {
            required = std::nullopt;
            lastCheckedAt = std::optional<QDateTime>(now());
            finish(UpdateCheckOutcome::upToDate);
            return;
        }
        // Both reads are started before either is waited for, so they overlap. Each handles its
        // own failures, and the outcome stays ready even when the version is unknown.
        const QFuture<std::optional<QString>> version = offeredVersion();
        const QFuture<void> mandatory = readMandatory();
        whenFinished(this, version, [this, finish, mandatory](QFuture<std::optional<QString>> v) {
            if (v.isFinished() && v.resultCount() > 0) offered = v.result();
            whenFinished(this, mandatory, [this, finish](QFuture<void>) {
                lastCheckedAt = std::optional<QDateTime>(now());
                finish(UpdateCheckOutcome::ready);
            });
        });
    }, QStringLiteral("update check skipped"));
    return result;
}

QFuture<std::optional<QString>> UpdateService::offeredVersion() {
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    QFuture<std::optional<QString>> result = promise->future();
    const QFuture<ReleaseIndexReply> reply =
        startOrFail<ReleaseIndexReply>([this] { return fetchReleaseIndex(*network_, feedUrl_); });
    whenFinished(this, reply, [promise](QFuture<ReleaseIndexReply> r) {
        std::optional<QString> version;
        try {
            const ReleaseIndexReply answer = resultOf(r);
            // Another status, like a failed request, leaves the version at none instead of failing
            // the check.
            if (answer.status == 200) version = release_version::highestOffered(answer.text);
        } catch (...) {
            logLine(QStringLiteral("release index unreadable"), Guard::currentDetail());
        }
        promise->addResult(version);
        promise->finish();
    });
    return result;
}

QFuture<void> UpdateService::readMandatory() {
    if (!notes_ || !notes_->configured()) return readyFuture();
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> result = promise->future();
    const QFuture<void> refreshed = startOrFail<void>([this] { return notes_->refresh(); });
    whenFinished(this, refreshed, [this, promise](QFuture<void> f) {
        try {
            finishOf(f);
        } catch (...) {
            logLine(QStringLiteral("release notes not refreshed"), Guard::currentDetail());
        }
        // Runs after a failed refresh too, so the notes already stored can still name a mandatory
        // version.
        const QFuture<QList<ReleaseNote>> local =
            startOrFail<QList<ReleaseNote>>([this] { return notes_->readLocal(); });
        whenFinished(this, local, [this, promise](QFuture<QList<ReleaseNote>> l) {
            try {
                // When reading fails, the assignment is not reached and required keeps its earlier
                // value.
                required = mandatoryAbove(installed(), resultOf(l));
            } catch (...) {
                logLine(QStringLiteral("release notes unreadable"), Guard::currentDetail());
            }
            promise->finish();
        });
    });
    return result;
}

QFuture<void> UpdateService::applyAndRestart() {
    // asking_ covers the time before applying is set, so a second request cannot ask the guards
    // twice.
    if (!enabled() || !ready() || applying() || asking_) return readyFuture();
    asking_ = true;
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> result = promise->future();
    QuitGuardList guards;
    guard(QStringLiteral("quit guard"), [&] {
        if (quitGuards_) guards = quitGuards_();
    });
    whenFinished(this, askQuitGuards(guards, this), [this, promise](QFuture<bool> agreed) {
        asking_ = false;
        bool go = false;
        try {
            go = resultOf(agreed);
        } catch (...) {
            logLine(QStringLiteral("quit guard"), Guard::currentDetail());
        }
        // An answer that failed counts as a refusal, because go is still false.
        if (!go) {
            logLine(QStringLiteral("update restart held back"),
                    QStringLiteral("a page with unsaved work asked to stay open."));
            promise->finish();
            return;
        }
        // The state may have changed while the guards were being asked.
        if (!enabled() || !ready() || applying()) {
            promise->finish();
            return;
        }
        // Must come before the install, since a successful one ends the process.
        if (savePlacement_) guard(QStringLiteral("window placement"), savePlacement_);
        applying = true;
        applyError = std::nullopt;
        const QFuture<void> done = startOrFail<void>([this] { return runtime_->updateAndRestart(feedUrl_); });
        whenFinished(this, done, [this, promise](QFuture<void> d) {
            try {
                finishOf(d);
            } catch (...) {
                const QString why = Guard::currentDetail();
                // ready stays true, so the user can try again; the next try clears applyError.
                applying = false;
                applyError = std::optional<QString>(why);
                logLine(QStringLiteral("update could not be applied"), why);
            }
            promise->finish();
        });
    });
    return result;
}

}  // namespace qrd
