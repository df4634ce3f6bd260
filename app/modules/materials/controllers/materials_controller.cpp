/*
 * Keeps the lists of sites and materials, and saves a material by writing one row per site. load()
 * shows the mirror's rows first, then refreshes sites and materials in that order and reads the
 * mirror again. save() checks the input, builds all rows into a Run and hands it to writeNext(),
 * which sends one row and is called again from that row's completion until the rows end or a write
 * fails. finish() then reports the result and keeps the written ids in unfinished_, from which
 * nameProblem() and the next save() recognise their own rows.
 */
#include "app/modules/materials/controllers/materials_controller.h"

#include <QHash>
#include <QPromise>
#include <QStringList>
#include <cmath>

#include "app/core/offline_writes.h"
#include "app/core/write_failure.h"
#include "app/core/reactive/futures.h"
#include "app/core/reactive/guard.h"
#include "app/core/reactive/registry.h"
#include "app/core/state_error.h"
#include "app/core/uuid.h"
#include "app/data/app_repository.h"
#include "app/data/remote_authoritative.h"
#include "app/data/services/auth_service.h"

namespace qrd {

namespace {

const QString kLoadArea = QStringLiteral("materials load");
const QString kSaveArea = QStringLiteral("materials save");

// A write that did not count as done: a backend refusal with its code and
// message, or another failure's text.
// The shared reading, but a state error (no repository yet) in its own sentence.
std::optional<WriteFailure> saveFailureInFlight() {
    // Rethrows the exception being handled in order to sort it by type, so this may run only
    // inside a catch block; with no exception in flight a bare throw ends the program.
    try {
        throw;
    } catch (const StateError& e) {
        return WriteFailure{false, {}, e.sentence()};
    } catch (...) {
        return failureInFlight();
    }
}

QString sentenceOf(const WriteFailure& f) {
    // 23505 is PostgreSQL's code for a broken unique constraint, shown as a sentence about the
    // name instead of the database's message.
    if (f.refused && f.code == QLatin1String("23505")) return MaterialsController::kSiteHasName;
    if (f.refused) return f.message.isEmpty() ? f.code : f.message;
    return MaterialsController::kCouldNotSave + f.message;
}

template <class R>
std::function<QFuture<void>()> refreshOf() {
    return [] {
        return RemoteAuthoritative().refresh<R>([](const R& r) { return r.id; }).then([](const QList<R>&) {});
    };
}

template <class R>
QList<R> mirrorRows() {
    return AppRepository::instance().getLocal<R>();
}

}  // namespace

// One save in flight: the rows to write in the order of the sites, and how
// far it got.
struct MaterialsController::Run {
    QList<Material> rows;
    QList<std::optional<Material>> before;  // each site's row as it was
    QStringList codes;                       // each row's site code
    // Index of the row being written, and so also the number of sites that have taken the change.
    qsizetype next = 0;
    QString key;
    QSet<QString> written;  // ids of the rows sent so far (taken, kept, or the refused one)
    QPromise<bool> promise;
};

MaterialsController::MaterialsController(Registry* registry, Clock clock)
    : registry_(registry), clock_(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); })) {
    auth_ = this->registry().tryFind<AuthService>();
}

MaterialsController::~MaterialsController() = default;

Registry& MaterialsController::registry() const { return registry_ ? *registry_ : Registry::instance(); }

// A service registered after construction is still found, because a null auth_ is looked up again
// on each call.
AuthService* MaterialsController::auth() const { return auth_ ? auth_ : registry().tryFind<AuthService>(); }

QList<MaterialStream> MaterialsController::streams() const { return materials_controller::materialStreams(materials()); }

bool MaterialsController::mayManage() const {
    const AuthService* a = auth();
    return a && a->isSuperAdmin();
}

// ---- loading ------------------------------------------------------------------------

void MaterialsController::onInit() {
    if (initialised_) return;
    initialised_ = true;
    load();
}

QFuture<void> MaterialsController::load() {
    busy.set(true);
    error.set(std::nullopt);
    if (!AppRepository::isConfigured()) {
        busy.set(false);
        return readyFuture();
    }
    auto fail = [this](const QString& detail) {
        logLine(kLoadArea, detail);
        // Held lists stay on screen; an empty page says why it is empty.
        if (materials().isEmpty()) error.set(kCouldNotRead + detail);
    };
    try {
        readMirror();
    } catch (...) {
        fail(Guard::currentDetail());
        busy.set(false);
        return readyFuture();
    }
    // With rows to show, the page stops waiting here while both refreshes go on.
    if (!materials().isEmpty()) busy.set(false);
    // Shared because the callbacks outlive this call. Every path below has to finish it and clear
    // busy, or callers would wait for ever.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> out = promise->future();
    auto afterMaterials = [this, promise, fail](QFuture<void> f) {
        try {
            finishOf(f);
            // Read back from the mirror rather than taken from the answer:
            // the mirror keeps the rows whose writes still wait in the queue.
            readMirror();
        } catch (...) {
            fail(Guard::currentDetail());
        }
        busy.set(false);
        promise->finish();
    };
    auto afterSites = [this, promise, fail, afterMaterials](QFuture<void> f) {
        try {
            finishOf(f);
        } catch (...) {
            fail(Guard::currentDetail());
            busy.set(false);
            promise->finish();
            return;
        }
        QFuture<void> next;
        try {
            next = refreshOf<Material>()();
        } catch (...) {
            fail(Guard::currentDetail());
            busy.set(false);
            promise->finish();
            return;
        }
        whenFinished(this, next, afterMaterials, kLoadArea);
    };
    QFuture<void> first;
    // Catches a throw raised before there is a future; no callback would run then, so the promise
    // is finished here.
    try {
        first = refreshOf<Site>()();
    } catch (...) {
        fail(Guard::currentDetail());
        busy.set(false);
        promise->finish();
        return out;
    }
    whenFinished(this, first, afterSites, kLoadArea);
    return out;
}

void MaterialsController::readMirror() {
    sites.set(mirrorRows<Site>());
    materials.set(mirrorRows<Material>());
}

void MaterialsController::reload() {
    if (!AppRepository::isConfigured()) throw StateError(kNoRepository);
    materials.set(mirrorRows<Material>());
}

void MaterialsController::reloadQuietly() {
    // finish() still has to clear saving and answer its promise, so a failed read is logged and
    // goes no further.
    try {
        reload();
    } catch (...) {
        logLine(kSaveArea, Guard::currentDetail());
    }
}

// ---- the name rule ---------------------------------------------------------------------

QSet<QString> MaterialsController::ownIds(const QString& key, const std::optional<MaterialStream>& editing) const {
    // Ids that do not count as a clash: the edited stream's rows, and those of an unfinished save
    // when it had this same key.
    QSet<QString> own;
    if (editing) {
        for (const Material& m : editing->materials) own.insert(m.id);
    }
    if (unfinished_ && unfinished_->key == key) own.unite(unfinished_->ids);
    return own;
}

std::optional<QString> MaterialsController::nameProblem(const QString& typed,
                                                        const std::optional<MaterialStream>& editing) const {
    const QString key = MaterialStream::keyOf(typed);
    if (key.isEmpty()) return kNoName;
    // Changing "coal a" to " Coal A " keeps the key, so it passes without a search.
    if (editing && key == editing->key()) return std::nullopt;
    const QSet<QString> own = ownIds(key, editing);
    for (const MaterialStream& s : streams()) {
        if (s.key() != key) continue;
        // A stream made only of this edit's own rows is the unfinished save's.
        for (const Material& m : s.materials) {
            // One foreign row is enough to refuse. After a save refused at the second of three
            // sites, the new stream holds just recorded ids and the same name passes.
            if (!own.contains(m.id)) return kNameTaken;
        }
    }
    return std::nullopt;
}

// ---- saving ------------------------------------------------------------------------------

std::optional<QString> MaterialsController::refusedBeforeWriting(const QString& name, std::optional<double> factor,
                                                                 const std::optional<MaterialStream>& editing) const {
    // Comes first because it is false without an auth service; the loop below uses a without a
    // null check.
    if (!mayManage()) return kNotSuperAdmin;
    const AuthService* a = auth();
    QStringList lacking;
    for (const Site& s : sites()) {
        if (!a->canAt(kManageRight, s.id)) lacking.append(s.code);
    }
    if (!lacking.isEmpty()) return kNeedsRightAt + lacking.join(QStringLiteral(", ")) + QLatin1Char('.');
    if (auto problem = nameProblem(name, editing)) return problem;
    // No factor is allowed and keeps the figure of each stored row; NaN and infinity fail the
    // isfinite test.
    if (factor && !(std::isfinite(*factor) && *factor > 0)) return kBadFactor;
    return std::nullopt;
}

QFuture<bool> MaterialsController::save(const QString& name, const std::optional<QString>& description,
                                        MaterialKind kind, std::optional<double> factor, bool active,
                                        const std::optional<MaterialStream>& editing) {
    // Leaves error alone, since it belongs to the save that is running.
    if (saving()) return readyFuture(false);
    if (auto refusal = refusedBeforeWriting(name, factor, editing)) {
        error.set(*refusal);
        return readyFuture(false);
    }
    saving.set(true);
    error.set(std::nullopt);
    auto run = std::make_shared<Run>();
    run->promise.start();
    QFuture<bool> out = run->promise.future();
    const QString trimmed = name.trimmed();
    run->key = MaterialStream::keyOf(trimmed);

    // Each site's row of the stream (a later row of one site wins), then the
    // rows an unfinished save of this name already wrote.
    QHash<QString, Material> bySite;
    if (editing) {
        for (const Material& m : editing->materials) {
            if (m.siteId) bySite.insert(*m.siteId, m);
        }
    }
    std::optional<qint64> resumedOrder;
    if (unfinished_ && unfinished_->key == run->key) {
        // Looked up in materials(), which finish() re-read after the failed run, so the stored
        // versions are used. They replace the edited stream's row for the same site.
        for (const Material& m : materials()) {
            if (!m.siteId || !unfinished_->ids.contains(m.id)) continue;
            bySite.insert(*m.siteId, m);
            // The smallest order wins, as in MaterialStream::sortOrder(): rows at 7 and 5 resume
            // at 5.
            resumedOrder = resumedOrder ? std::min(*resumedOrder, m.sortOrder) : m.sortOrder;
        }
    }
    qint64 order = 1;
    if (editing) {
        order = editing->sortOrder();
    } else if (resumedOrder) {
        order = *resumedOrder;
    } else {
        const QList<MaterialStream> all = streams();
        // Streams are sorted by order, so the last has the highest: 1, 2 and 5 give 6 to the new
        // one, and an empty list gives 1.
        if (!all.isEmpty()) order = all.last().sortOrder() + 1;
    }
    std::optional<QString> full = description ? std::optional<QString>(description->trimmed()) : std::nullopt;
    if (full && full->isEmpty()) full = std::nullopt;
    const Instant now = Instant::fromQDateTime(clock_()).value_or(Instant::currentUtc()).toUtc();

    for (const Site& s : sites()) {
        const auto old = bySite.constFind(s.id);
        const bool held = old != bySite.constEnd();
        Material m;
        // Keeping the id makes a repeated save name the same row again instead of adding a second
        // one at the site.
        m.id = held ? old->id : uuid::uuidV4();
        m.orgId = s.orgId;
        m.siteId = s.id;
        m.name = trimmed;
        m.description = full;
        m.kind = kind;
        m.active = active;
        // With no figure given, sites at 12 and 15 keep 12 and 15, and a site without a row gets
        // 14.
        m.defaultFactor = factor ? *factor : held ? old->defaultFactor : kDefaultFactor;
        m.sortOrder = held ? old->sortOrder : order;
        // A stored row keeps its own stamp; a new one is made now.
        m.createdAt = held ? old->createdAt : std::optional<Instant>(now);
        if (held && !m.createdAt) m.createdAt = now;
        m.updatedAt = std::nullopt;
        run->rows.append(m);
        run->before.append(held ? std::optional<Material>(*old) : std::nullopt);
        run->codes.append(s.code);
    }
    writeNext(run);
    return out;
}

void MaterialsController::writeNext(std::shared_ptr<Run> run) {
    // Also the way out when there are no sites: the run is empty and the save ends as true without
    // a write.
    if (run->next >= run->rows.size()) {
        finish(run, std::nullopt);
        return;
    }
    const Material row = run->rows[run->next];
    auto done = [this, run, row](std::optional<WriteFailure> failure) {
        if (failure) {
            // The mirror took the row before the site refused it: a stored
            // row goes back as it was. A refused new row stays until the
            // sync service settles it, and is reused by the next save.
            const std::optional<Material>& was = run->before[run->next];
            try {
                // Has to happen before finish(), whose re-read then shows the restored row.
                if (was && failure->refused) {
                    QList<Material> back{*was};
                    RemoteAuthoritative().mirror(back);
                }
            } catch (...) {
                logLine(kSaveArea, Guard::currentDetail());
            }
            // A failure without a refusal leaves this row unrecorded; next is not advanced in
            // either case, so finish() counts the site as not saved.
            if (failure->refused) run->written.insert(row.id);
            finish(run, sentenceOf(*failure));
            return;
        }
        run->written.insert(row.id);
        ++run->next;
        writeNext(run);
    };
    QFuture<Written<Material>> written;
    try {
        if (!AppRepository::isConfigured()) throw StateError(kNoRepository);
        written = AppRepository::instance().write(row);
    } catch (...) {
        done(saveFailureInFlight());
        return;
    }
    whenFinished(
        this, written,
        [done](QFuture<Written<Material>> f) {
            std::optional<WriteFailure> failure;
            try {
                const WriteOutcome& outcome = resultOf(f).outcome;
                if (outcome.wasRefused()) failure = WriteFailure{true, outcome.code, outcome.message};
            } catch (...) {
                failure = saveFailureInFlight();
            }
            done(failure);
        },
        kSaveArea);
}

void MaterialsController::finish(std::shared_ptr<Run> run, std::optional<QString> failure) {
    reloadQuietly();
    if (failure) {
        // The failed row is at next. With codes A, B, C and next 1 the text reads "Saved at A; not
        // saved at B, C: " and the reason.
        const qsizetype at = run->next;
        if (at > 0) {
            // Some sites took the change: say which, so that the lists that
            // now disagree are not a surprise; saving again finishes it.
            const QStringList took = run->codes.mid(0, at);
            const QStringList left = run->codes.mid(at);
            error.set(QStringLiteral("Saved at ") + took.join(QStringLiteral(", ")) + QStringLiteral("; not saved at ") +
                      left.join(QStringLiteral(", ")) + QStringLiteral(": ") + *failure);
        } else {
            error.set(*failure);
        }
        if (!run->written.isEmpty()) {
            Unfinished u{run->key, run->written};
            // Ids of earlier attempts are kept too: a retry that stops at its first site would
            // otherwise forget the rows the first try wrote further on.
            if (unfinished_ && unfinished_->key == run->key) u.ids.unite(unfinished_->ids);
            unfinished_ = u;
        }
    } else if (unfinished_ && unfinished_->key == run->key) {
        // A success under another name leaves the record in place.
        unfinished_.reset();
    }
    // The list, error and unfinished_ are settled first, so that whoever waits on the future can
    // read them and start the next save at once.
    saving.set(false);
    run->promise.addResult(!failure);
    run->promise.finish();
}

}  // namespace qrd
