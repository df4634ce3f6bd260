/*
 * Finds or creates the one shift row of a site's window, and folds a local shift into the server's
 * when the server already holds that window. ensure() answers with a match from the caller's list,
 * else builds a shift and saves it; a write refused later in the queue comes through watch() and
 * queueHook() to adoptTaken(). Both paths look the server's row up with reread() and switch to it
 * with takeOver(). They share ids_, which keeps one id per window key until takeOver() forgets it.
 * RepositoryShiftStore carries out the storage steps on the repository.
 */
#include "app/data/services/shift_gateway.h"

#include <QDebug>
#include <QPromise>
#include <memory>

#include "app/core/uuid.h"
#include "app/data/app_repository.h"
#include "brick/registry.h"
#include "app/records/records.h"
#include "app/data/remote_authoritative.h"
#include "app/data/request_urls.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace qrd {

ShiftGateway& ShiftGateway::instance() {
    // The gateway keeps a plain pointer to the store, so the store is made first; statics are
    // destroyed in reverse order, so it also goes last.
    static RepositoryShiftStore store;
    static ShiftGateway gateway(&store);
    return gateway;
}

// The first call for a key makes a random id and later calls return the same one, so building a
// window twice before its row exists still gives one shift id.
QString ShiftGateway::idFor(const QString& key) {
    auto it = ids_.find(key);
    if (it == ids_.end()) it = ids_.insert(key, uuid::uuidV4());
    return *it;
}

Shift ShiftGateway::build(std::optional<CrewCode> crew, const Site& site, std::optional<QString> tallyClerkId,
                          const ShiftWindow& window, std::optional<Instant> openedAt) {
    Shift s;
    s.id = idFor(window.keyAt(site.id));
    s.orgId = site.orgId;
    s.siteId = site.id;
    // The day is stored as its calendar date at midnight UTC, whatever zone window.day is in: 5
    // March local becomes 5 March 00:00 UTC. Start and end are real instants and are converted
    // instead.
    s.shiftDate = Instant::utcMidnight(window.day.date());
    s.shiftType = window.kind;
    s.startsAt = *Instant::fromQDateTime(window.start.toUTC());
    s.endsAt = *Instant::fromQDateTime(window.end.toUTC());
    s.crew = crew;
    s.status = ShiftStatus::in_progress;
    // A clerk is kept only together with a crew; without one the id passed in is dropped.
    if (crew) s.tallyClerkId = tallyClerkId;
    if (openedAt) s.openedAt = openedAt->toUtc();
    return s;
}

QFuture<Shift> ShiftGateway::ensure(std::optional<CrewCode> crew, const QList<Shift>& shifts, const Site& site,
                                    std::optional<QString> tallyClerkId, const ShiftWindow& window,
                                    std::optional<Instant> openedAt) {
    // QPromise can only be moved, while the std::function callbacks below must be copyable, so
    // they share it through a pointer that also keeps it alive until the store answers.
    auto promise = std::make_shared<QPromise<Shift>>();
    promise->start();
    QFuture<Shift> answer = promise->future();
    auto give = [promise](const Shift& s) {
        promise->addResult(s);
        promise->finish();
    };
    for (const auto& s : shifts) {
        if (window.matches(s, site.id)) {
            give(s);
            return answer;
        }
    }
    const Shift fresh = build(crew, site, tallyClerkId, window, openedAt);
    // Without a configured store the shift is handed out unsaved. A later ensure() of the same
    // window builds it with the same id, because ids_ still holds it.
    if (!store_ || !store_->configured()) {
        give(fresh);
        return answer;
    }
    auto failWith = [promise](std::exception_ptr error) {
        promise->setException(error);
        promise->finish();
    };
    store_->upsert(fresh, [this, give, failWith, fresh, site, window](std::exception_ptr failure) {
        if (!failure) return give(fresh);
        // Only a duplicate is the server's shift; any other refusal, or a
        // mirror that did not take the row, leaves the window without one.
        bool duplicate = false;
        bool refused = false;
        try {
            std::rethrow_exception(failure);
        } catch (const BackendError& e) {
            // Code 23505 sets duplicate, another backend code sets refused, and any other
            // exception sets neither. A failure of the mirror therefore fails the future without
            // calling forgetLocal().
            duplicate = e.code() == QLatin1String(kDuplicate);
            refused = !duplicate;
        } catch (...) {
        }
        if (!duplicate) {
            // A start the server refused leaves nothing of itself behind:
            // its row would come back as a running shift on the next read.
            if (refused) store_->forgetLocal(fresh);
            return failWith(failure);
        }
        reread(site, window, [this, give, failWith, fresh, site, window, failure](std::optional<Shift> found) {
            // When the re-read fails, times out or finds no match, the caller gets the original
            // refusal. takeOver() has not run then, so the window keeps its id.
            if (!found) return failWith(failure);
            takeOver(fresh, *found, site.id, window);
            give(*found);
        });
    });
    return answer;
}

void ShiftGateway::takeOver(const Shift& local, const Shift& found, const QString& siteId,
                            const ShiftWindow& window) {
    // Another device opened this shift first: its row is the one.
    forget(window.keyAt(siteId));
    // The server may hold this very row, for instance from an earlier send. Dropping it would then
    // delete the right shift, and there is nothing to move.
    if (found.id == local.id) return;
    store_->forgetLocal(local);
    const int moved = store_->moveCaptures(local.id, found.id);
    qDebug().noquote() << QStringLiteral("shift gateway: shift %1 was opened elsewhere as %2; %3 records moved")
                              .arg(local.id, found.id)
                              .arg(moved);
}

void ShiftGateway::adoptTaken(const Shift& local, std::function<void()> done) {
    auto once = std::make_shared<std::function<void()>>(std::move(done));
    auto finish = [once] {
        if (!*once) return;
        // The callback is moved out before it runs, so a second finish() finds an empty function
        // and does nothing.
        auto fn = std::exchange(*once, {});
        fn();
    };
    if (!store_ || !store_->configured()) return finish();
    ShiftWindow window;
    window.kind = local.shiftType;
    window.start = local.startsAt.toQDateTime();
    window.end = local.endsAt.toQDateTime();
    window.day = local.shiftDate.toQDateTime();
    // Only the row is at hand here, so the window is rebuilt from its fields. A site with nothing
    // but its id is enough, as reread() reads no other field of it.
    Site site;
    site.id = local.siteId;
    reread(site, window, [this, local, window, finish](std::optional<Shift> found) {
        if (!found) {
            qDebug().noquote() << QStringLiteral("shift gateway: the server's shift for %1 was not found; its captures stay")
                                      .arg(local.id);
            return finish();
        }
        try {
            takeOver(local, *found, local.siteId, window);
        } catch (const std::exception& e) {
            qDebug().noquote() << QStringLiteral("shift gateway: moving captures failed: ") + QString::fromUtf8(e.what());
        }
        // Reached after a failed move too: the queue may be held until this runs. On success the
        // waiting writes have been rewritten by now.
        finish();
    });
}

std::function<void(const QJsonObject&, std::function<void()>)> ShiftGateway::queueHook() {
    return [this](const QJsonObject& row, std::function<void()> resume) {
        QString error;
        const auto local = brick::supabaseMappings().get<Shift>().tryFromSupabase(row, &error);
        if (!local) {
            qDebug().noquote() << QStringLiteral("shift gateway: a refused shift row could not be read: ") + error;
            // An unreadable row cannot be adopted, so the line is released at once.
            return resume();
        }
        adoptTaken(*local, std::move(resume));
    };
}

void ShiftGateway::watch(OfflineRequestQueue& queue) {
    queue.setRefusalWatch([this, &queue](const WriteTarget& target, const QByteArray& body, const WriteOutcome& outcome) {
        if (!request_urls::isTakenShift(target, outcome.code)) return;
        const QJsonDocument doc = QJsonDocument::fromJson(body);
        // The body may be one object or an array of rows: {"id":"a"} and [{"id":"a"}] give the
        // same row.
        const QJsonObject row = doc.isArray() ? doc.array().first().toObject() : doc.object();
        if (row.value(QStringLiteral("id")).toString().isEmpty()) return;
        qDebug().noquote() << QStringLiteral("shift gateway: shift %1 was opened elsewhere; the queue waits for its captures to move")
                                  .arg(row.value(QStringLiteral("id")).toString());
        // The hold must come before the hook, since the hook can call resume before it returns, as
        // it does for an unreadable row.
        queue.hold();
        // The re-read may answer seconds later, when the queue may be gone; its lifetime token is
        // checked before the reference is used.
        auto resume = [&queue, alive = queue.lifetime()] {
            if (!alive.expired()) queue.resume();
        };
        try {
            queueHook()(row, resume);
        } catch (const std::exception& e) {
            qDebug().noquote() << QStringLiteral("shift gateway: taken shift: ") + QString::fromUtf8(e.what());
            resume();
        }
    });
}

void ShiftGateway::reread(const Site& site, const ShiftWindow& window, std::function<void(std::optional<Shift>)> done) {
    // The timer and the store's answer share this flag, and whichever comes first sets it. An
    // answer after 5 s finds it set by the 4 s limit and is dropped, so done runs once.
    auto settled = std::make_shared<bool>(false);
    auto limit = scheduler_.singleShot(kRereadLimit, [settled, done] {
        if (*settled) return;
        *settled = true;
        qDebug().noquote() << QStringLiteral("shift gateway: re-read skipped: no answer within 4 s");
        done(std::nullopt);
    });
    store_->reread(site.id, [this, settled, done, limit, site, window](QList<Shift> rows, QString error) {
        if (*settled) return;
        *settled = true;
        scheduler_.cancel(limit);
        if (!error.isEmpty()) {
            qDebug().noquote() << QStringLiteral("shift gateway: re-read skipped: ") + error;
            return done(std::nullopt);
        }
        for (const auto& s : rows) {
            if (window.matches(s, site.id)) return done(s);
        }
        done(std::nullopt);
    });
}

// ---- the repository behind it ----

AppRepository& RepositoryShiftStore::repo() const { return repo_ ? *repo_ : AppRepository::instance(); }

bool RepositoryShiftStore::configured() const { return repo_ || AppRepository::isConfigured(); }

void RepositoryShiftStore::upsert(const Shift& shift, std::function<void(std::exception_ptr)> done) {
    auto& repo = this->repo();
    QFuture<Shift> sent;
    try {
        sent = repo.upsert(shift);
    } catch (...) {
        // An exception thrown while the write is being started takes the same way as a later
        // failure, so ensure() has one place to sort them.
        return done(std::current_exception());
    }
    // The handler without an argument catches every type, and the exception is still current
    // inside it, so BackendError reaches ensure() with its code.
    sent.then(&repo.events(), [done](const Shift&) { done(nullptr); })
        .onFailed(&repo.events(), [done] { done(std::current_exception()); });
}

void RepositoryShiftStore::reread(const QString& siteId, std::function<void(QList<Shift>, QString)> done) {
    auto& repo = this->repo();
    Query q;
    q.eq(QStringLiteral("siteId"), siteId);
    try {
        // The first failure handler passes on the text of a standard exception; the second gives a
        // fixed text for anything else. The error is thus what tells a failed read from a site
        // without shifts.
        repo.get<Shift>(ReadPolicy::awaitRemote, q)
            .then(&repo.events(), [done](const QList<Shift>& rows) { done(rows, QString()); })
            .onFailed(&repo.events(), [done](const std::exception& e) { done({}, QString::fromUtf8(e.what())); })
            .onFailed(&repo.events(), [done] { done({}, QStringLiteral("the read failed")); });
    } catch (const std::exception& e) {
        done({}, QString::fromUtf8(e.what()));
    }
}

void RepositoryShiftStore::forgetLocal(const Shift& shift) { RemoteAuthoritative(repo()).forgetLocal(shift); }

namespace {
// Each moved row is sent again merged on its key, and so is any plain insert
// of it still waiting: a copy that reached the server before takes the moved
// values instead of being refused as taken.
template <class R>
int moveOf(AppRepository& repo, const QString& from, const QString& to) {
    Query q;
    q.eq(QStringLiteral("shiftId"), from);
    const QList<R> rows = repo.getLocal<R>(q);
    QSet<QString> ids;
    for (const R& r : rows) ids.insert(r.id);
    const auto& remote = brick::supabaseMappings().get<R>();
    repo.queue().mergeWaitingInserts(remote.backendTable(), ids, remote.uniqueColumn());
    for (R r : rows) {
        r.shiftId = to;
        repo.upsert(r, WriteMode::upsert);
    }
    // Counts the local rows pointed at the new shift, not writes the server has confirmed.
    return int(rows.size());
}
}  // namespace

int RepositoryShiftStore::moveCaptures(const QString& from, const QString& to) {
    auto& repo = this->repo();
    // Waiting writes first, so that none leaves with the dropped shift's id:
    // a row's "shift_id", a procedure call's "p_shift_id".
    auto& queue = repo.queue();
    QSet<QString> targets;
    // A set, so each target is rewritten once however many of its writes wait.
    for (const auto& w : queue.pendingWrites()) targets.insert(w.value(QStringLiteral("target")).toString());
    for (const auto& target : targets) {
        if (target.isEmpty()) continue;
        const bool call = target.startsWith(QLatin1String("rpc:"));
        queue.rewriteWaiting(target, call ? QStringLiteral("p_shift_id") : QStringLiteral("shift_id"), from, to);
    }
    int moved = 0;
    // Each record type that refers to a shift needs its line here. The rewrite above covers only
    // waiting writes, so the mirror's rows of a type left out would keep the dropped id.
    moved += moveOf<LogsheetLine>(repo, from, to);
    moved += moveOf<ProductionTransaction>(repo, from, to);
    moved += moveOf<MachineMeterReading>(repo, from, to);
    moved += moveOf<Rollover>(repo, from, to);
    moved += moveOf<MachineShiftDuty>(repo, from, to);
    moved += moveOf<HourComment>(repo, from, to);
    moved += moveOf<DieselSheet>(repo, from, to);
    moved += moveOf<DieselMovement>(repo, from, to);
    moved += moveOf<Downtime>(repo, from, to);
    moved += moveOf<ShiftAssignment>(repo, from, to);
    return moved;
}

}  // namespace qrd
