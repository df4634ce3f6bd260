/*
 * Runs the closing meter round of one shift: it gathers the shift's machines, readings and pushes,
 * works out which machines still owe a closing reading, and stores new readings and push ends.
 * Loading fills the observable lists from the local mirror and refreshes that mirror from the
 * server; what the page asks for is then computed from the lists on demand. A correction is
 * appended as a new reading that names the one it replaces, so lookups of the reading in force
 * skip superseded rows. Writes go through the writer, and the lists change only when the outcome
 * is not a refusal.
 */
#include "app/modules/close_meters/controllers/close_meters_controller.h"

#include <algorithm>
#include <chrono>

#include <QPointer>

#include "app/core/fmt.h"
#include "app/core/reactive/future_of_call.h"
#include "app/core/reactive/futures.h"
#include "app/core/reactive/guard.h"
#include "app/core/reactive/mirror_then_server.h"
#include "app/core/uuid.h"
#include "app/data/app_repository.h"
#include "app/records/device.h"
#include "app/data/query.h"
#include "app/data/remote_authoritative.h"
#include "app/data/services/auth_service.h"
#include "app/data/services/device_service.h"
#include "app/data/services/sync_service.h"
#include "app/data/time_window.h"
#include "app/modules/logsheet/controllers/operator_lookup.h"

namespace qrd {

namespace {

const QString kCapture = QStringLiteral("logsheet.capture");
const QString kApprove = QStringLiteral("logsheet.approve");

QString textOf(const std::exception_ptr& error) {
    try {
        // An exception pointer can be looked into only by throwing it again; it must not be null
        // here.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Something went wrong.");
    }
}

// Taken or kept in the queue: stored. A refusal fails with the backend's error.
void requireStored(const WriteOutcome& outcome) {
    if (outcome.wasRefused()) throw outcome.error();
}

// The later of two readings by readAt; on the same instant the greater id.
bool later(const MachineMeterReading& a, const MachineMeterReading& b) {
    if (a.readAt != b.readAt) return a.readAt > b.readAt;
    return a.id > b.id;
}

constexpr std::chrono::minutes minutes(qint64 n) { return std::chrono::minutes(n); }

// How far before its shift the round reads shifts and readings: the shift
// before of the same kind and each machine's reading before the end are
// found there, save for a machine that stood idle longer.
constexpr qint64 kLookBackSeconds = 7 * 24 * 3600;
constexpr int kShiftsBefore = 16;
constexpr int kReadingsBefore = 8;

QString shiftKey(const Shift& s) { return s.id; }
QString readingKey(const MachineMeterReading& r) { return r.id; }

// The latest reading a machine's line may show as its last: up to 30
// minutes after the shift's end.
Instant lastReadingLimit(const Shift& s) {
    return s.endsAt.addSecs(CloseMetersController::kLastReadingSlackMinutes * 60);
}

// The site's shifts the round looks at: its own and those that began in the
// week before it.
TimeWindow roundShifts(const Shift& s) {
    TimeWindow w;
    w.scope.eq(QStringLiteral("siteId"), s.siteId);
    w.field = QStringLiteral("startsAt");
    w.from = s.startsAt.addSecs(-kLookBackSeconds);
    w.to = s.endsAt;
    // The shift is also named by its id, so it does not depend on the time bounds alone.
    w.withKeys(QStringLiteral("id"), {s.id});
    return w;
}

// The site's readings the round looks at: those read from a week before the
// shift to the last reading's limit, and every reading of the shift and of
// the one before it of its kind.
TimeWindow roundReadings(const Shift& s, const std::optional<Shift>& before) {
    TimeWindow w;
    w.scope.eq(QStringLiteral("siteId"), s.siteId);
    w.field = QStringLiteral("readAt");
    w.from = s.startsAt.addSecs(-kLookBackSeconds);
    // A reading exactly on the limit still counts as a last reading, so the window ends one second
    // later to hold it whichever way its end is treated.
    w.to = lastReadingLimit(s).addSecs(1);
    QVariantList shifts{s.id};
    if (before) shifts << before->id;
    w.withKeys(QStringLiteral("shiftId"), shifts);
    return w;
}

// A machine's latest readings up to the round's limit, wherever it read.
Query readingsBefore(const QString& machineId, const Shift& s) {
    // Several rows are asked for rather than one, because the newest may carry no value or be the
    // closing reading itself, and lastBeforeEnd() passes over both.
    return Query()
        .eq(QStringLiteral("machineId"), machineId)
        .where_(QStringLiteral("readAt"), Condition::Op::lessOrEqual, lastReadingLimit(s).toUtc().toIso())
        .order(QStringLiteral("readAt"), false)
        .limitTo(kReadingsBefore);
}

// The latest earlier shift of the site of the same kind in the mirror.
std::optional<Shift> previousInMirror(AppRepository& repo, const Shift& s) {
    // The newest earlier shifts are read without regard to kind and the first match wins. Where
    // day and night shifts alternate, the second row already answers; the narrower query below
    // runs only when none of the rows is of the kind.
    Query q = Query()
                  .eq(QStringLiteral("siteId"), s.siteId)
                  .where_(QStringLiteral("startsAt"), Condition::Op::less, s.startsAt.toUtc().toIso())
                  .order(QStringLiteral("startsAt"), false)
                  .limitTo(kShiftsBefore);
    for (const Shift& other : repo.getLocal<Shift>(q)) {
        if (other.shiftType == s.shiftType) return other;
    }
    // Only shifts of the other kind lately: the kind is asked for itself.
    q.where.insert(1, Condition{QStringLiteral("shiftType"), Condition::Op::equals, enumName(s.shiftType)});
    // Site, start bound and order are kept from the query above, so with the kind added the first
    // row is the answer.
    q.limitTo(1);
    const QList<Shift> found = repo.getLocal<Shift>(q);
    return found.isEmpty() ? std::nullopt : std::optional<Shift>(found.first());
}

// The machines on the shift's lines that no reading read for the round
// carries a value for: idle longer than the round looks back.
QStringList idleMachines(const QList<LogsheetLine>& lines, const QList<MachineMeterReading>& readings) {
    QSet<QString> read;
    for (const MachineMeterReading& r : readings) {
        // A row without a value does not make a machine read, since it gives the page no last
        // reading to show.
        if (r.reading) read.insert(r.machineId);
    }
    QStringList out;
    for (const LogsheetLine& l : lines) {
        for (const QString& id : {l.excavatorId, l.truckId}) {
            // A machine may stand on several lines, such as one excavator loading three trucks; it
            // is listed once so that it is queried once.
            if (!id.isEmpty() && !read.contains(id) && !out.contains(id)) out << id;
        }
    }
    return out;
}

}  // namespace

// Hours run between the opening and the closing, empty when a needed value is missing. After a
// meter break the old meter's run and the new meter's value are added, which takes the new meter
// to have begun at zero: opening 9990, old meter's last 9996 and closing 4 give 9996 - 9990 + 4 =
// 10.
std::optional<double> MeterLine::hours() const {
    if (!opening || !closing || !opening->reading || !closing->reading) return std::nullopt;
    if (!closing->meterBreak) return *closing->reading - *opening->reading;
    if (!closing->priorMeterHours) return std::nullopt;
    return *closing->priorMeterHours - *opening->reading + *closing->reading;
}

// Where the readings of a machine and of a shift are, and which are
// superseded; made again whenever `readings` changes.
struct CloseMetersController::Index {
    // Each machine's readings that carry a value, the latest first.
    QHash<QString, QList<int>> byMachine;
    // Unlike byMachine this holds readings without a value too, because a closing entry with no
    // number still counts as taken.
    QHash<QString, QList<int>> byShift;
    QSet<QString> superseded;
};

CloseMetersController::CloseMetersController(QString shiftId, CloseMetersSeams seams)
    : shiftId_(std::move(shiftId)),
      writer_(seams.writer ? std::move(seams.writer) : std::make_shared<BrickMeterWriter>()),
      registry_(seams.registry ? *seams.registry : Registry::instance()),
      now_(std::move(seams.now)),
      online_(std::move(seams.online)) {
    // The index holds positions in the readings list, which any change can make wrong, so it is
    // dropped here and built again at the next lookup.
    QObject::connect(readings.signal(), &ObservableSignal::changed, this, [this] { index_.reset(); });
}

CloseMetersController::~CloseMetersController() = default;

AuthService* CloseMetersController::auth() const { return registry_.tryFind<AuthService>(); }

Instant CloseMetersController::now() const { return now_ ? now_() : Instant::currentUtc(); }

// ---- loading -------------------------------------------------------------------------

void CloseMetersController::onInit() {
    // A repeated start does not load again; load() itself can still be called for another try.
    if (started_) return;
    started_ = true;
    load();
}

// Fills the lists the page reads from local rows only. Shifts and readings are gathered in local
// lists and assigned when complete, so a listener is not told of a half-built list and the index
// is not dropped for every row added.
void CloseMetersController::readMirror() {
    auto& repo = AppRepository::instance();
    machines = repo.getLocal<Machine>();
    sites = repo.getLocal<Site>();
    operators = repo.getLocal<Operator>();
    Query byShift;
    byShift.eq(QStringLiteral("shiftId"), shiftId_);
    QList<LogsheetLine> running;
    for (const LogsheetLine& l : repo.getLocal<LogsheetLine>(byShift)) {
        // A line with an end date no longer runs, so its machines are not owed a reading on its
        // account.
        if (!l.endDate) running.append(l);
    }
    // The shift, the shifts of the week before it and the readings the
    // round shows: never the site's whole history.
    const QList<Shift> own = repo.getLocal<Shift>(Query().eq(QStringLiteral("id"), shiftId_));
    // Without the shift there is no site and no time span to look around, so only the rows that
    // carry the shift's id are read.
    if (own.isEmpty()) {
        shifts = own;
        readings = repo.getLocal<MachineMeterReading>(byShift);
    } else {
        const Shift& s = own.first();
        RemoteAuthoritative local(repo);
        QList<Shift> near = local.localWindow<Shift>(roundShifts(s), &shiftKey);
        const std::optional<Shift> before = previousInMirror(repo, s);
        // The shift before of the same kind may lie further back than the window. It has to be in
        // the list all the same, because previousSameType() searches only there.
        if (before && std::none_of(near.begin(), near.end(), [&](const Shift& x) { return x.id == before->id; }))
            near.append(*before);
        QList<MachineMeterReading> rows = local.localWindow<MachineMeterReading>(roundReadings(s, before), &readingKey);
        // A machine counts as idle when its rows in the window carry no value, so the query by
        // machine can return those same rows again. The set keeps each reading in the list once.
        QSet<QString> have;
        for (const MachineMeterReading& r : rows) have.insert(r.id);
        for (const QString& machineId : idleMachines(running, rows)) {
            for (const MachineMeterReading& r : repo.getLocal<MachineMeterReading>(readingsBefore(machineId, s))) {
                if (!have.contains(r.id)) {
                    have.insert(r.id);
                    rows.append(r);
                }
            }
        }
        shifts = near;
        readings = rows;
    }
    lines = running;
    rollovers = repo.getLocal<Rollover>(byShift);
}

// Finds the row id of this device, which record() puts on new readings. It runs after the server
// pass, when the mirror may have gained the row; with no matching row the id stays empty and
// readings are stored without one.
void CloseMetersController::resolveDevice() {
    auto* devices = registry_.tryFind<DeviceService>();
    if (!devices) return;
    const QString uuid = devices->deviceUuid();  // a state error before init()
    Query q;
    q.eq(QStringLiteral("deviceUuid"), uuid);
    const QList<Device> rows = AppRepository::instance().getLocal<Device>(q);
    deviceId_ = rows.isEmpty() ? std::nullopt : std::optional<QString>(rows.first().id);
}

QFuture<void> CloseMetersController::refreshFromServer() {
    // A known shift needs no lookup by id, and an empty id has nothing to look up.
    if (shift() || shiftId_.isEmpty()) return refreshAround(shift());
    // Opened before the mirror holds the shift (right after sign-in): the
    // shift is read by id first, and the round goes on from the server's
    // copy. Until it answers the page is still loading, not missing.
    loading = true;
    Query byId;
    byId.eq(QStringLiteral("id"), shiftId_);
    // The answer can arrive after the page has gone; the guarded pointer turns null then and the
    // continuation stops.
    QPointer<CloseMetersController> self(this);
    return RemoteAuthoritative()
        .refreshBounded<Shift>(byId, [](const Shift& s) { return s.id; })
        .then(this, [self](const QList<Shift>& found) -> QFuture<void> {
            if (!self) return readyFuture();
            std::optional<Shift> held;
            for (const Shift& s : found) {
                if (s.id == self->shiftId_) held = s;
            }
            // Added to the list before loading ends, because shift() searches there and the page
            // would otherwise take the shift for missing.
            if (held) self->shifts.mutate([&](QList<Shift>& list) { list.append(*held); });
            self->loading = false;
            return self->refreshAround(held);
        })
        .unwrap();
}

// Refreshes the mirror around the shift one step after another, because later steps read what
// earlier ones brought in: the shifts decide which previous shift's readings are wanted, and the
// lines and readings decide which machines are idle. Without a shift only the lines and pushes
// under its id are refreshed.
QFuture<void> CloseMetersController::refreshAround(const std::optional<Shift>& held) {
    Query byShift;
    byShift.eq(QStringLiteral("shiftId"), shiftId_);
    auto shiftRows = [byShift] {
        return RemoteAuthoritative()
            .refreshBounded<LogsheetLine>(byShift, [](const LogsheetLine& l) { return l.id; })
            .then([byShift](const QList<LogsheetLine>&) {
                return RemoteAuthoritative().refreshBounded<Rollover>(byShift, [](const Rollover& r) { return r.id; });
            })
            .unwrap()
            .then([](const QList<Rollover>&) {});
    };
    if (!held) return shiftRows();
    // A copy, because the continuations run after this call has returned and its reference may be
    // gone. They hold their own values and do not touch the controller.
    const Shift s = *held;
    Query bySite;
    bySite.eq(QStringLiteral("siteId"), s.siteId);
    // The shifts and readings of the round's span (see readMirror), then the
    // latest readings of a machine on the shift's lines that read nothing in
    // it: never the site's whole history.
    return RemoteAuthoritative()
        .refreshWindow<Shift>(roundShifts(s), &shiftKey)
        .then([s](const QList<Shift>&) {
            // The shift before of the same kind, however long ago.
            const Query before = Query()
                                     .eq(QStringLiteral("siteId"), s.siteId)
                                     .eq(QStringLiteral("shiftType"), enumName(s.shiftType))
                                     .where_(QStringLiteral("startsAt"), Condition::Op::less, s.startsAt.toUtc().toIso())
                                     .order(QStringLiteral("startsAt"), false)
                                     .limitTo(1);
            return RemoteAuthoritative().refreshBounded<Shift>(before, &shiftKey);
        })
        .unwrap()
        .then([bySite](const QList<Shift>&) {
            return RemoteAuthoritative().refresh<Machine>([](const Machine& m) { return m.id; }, QStringLiteral("id"),
                                                          bySite);
        })
        .unwrap()
        .then([s](const QList<Machine>&) {
            // Looked up only now, after the two shift reads above, so that a shift just fetched is
            // found and its readings are included in the request.
            const std::optional<Shift> before = previousInMirror(AppRepository::instance(), s);
            return RemoteAuthoritative().refreshWindow<MachineMeterReading>(roundReadings(s, before), &readingKey);
        })
        .unwrap()
        .then([shiftRows](const QList<MachineMeterReading>&) { return shiftRows(); })
        .unwrap()
        .then([s]() -> QFuture<void> {
            auto& repo = AppRepository::instance();
            const std::optional<Shift> before = previousInMirror(repo, s);
            // Idleness is judged on the refreshed rows, so only machines still without a value
            // cost a request of their own.
            const QList<MachineMeterReading> rows =
                RemoteAuthoritative(repo).localWindow<MachineMeterReading>(roundReadings(s, before), &readingKey);
            QList<LogsheetLine> running;
            for (const LogsheetLine& l : repo.getLocal<LogsheetLine>(Query().eq(QStringLiteral("shiftId"), s.id))) {
                if (!l.endDate) running.append(l);
            }
            QList<QFuture<void>> reads;
            for (const QString& machineId : idleMachines(running, rows)) {
                reads << RemoteAuthoritative()
                             .refreshBounded<MachineMeterReading>(readingsBefore(machineId, s), &readingKey)
                             .then([](const QList<MachineMeterReading>&) {});
            }
            if (reads.isEmpty()) return readyFuture();
            // whenAll completes even if a single read failed, so its futures are gone through one
            // by one afterwards.
            return QtFuture::whenAll(reads.begin(), reads.end()).then([](const QList<QFuture<void>>& done) {
                for (const QFuture<void>& f : done) finishOf(f);
            });
        })
        .unwrap();
}

QFuture<void> CloseMetersController::load() {
    loading = true;
    error = std::nullopt;
    // With no repository there is nothing to read; the page leaves its loading state without an
    // error.
    if (!AppRepository::isConfigured()) {
        loading = false;
        return readyFuture();
    }
    return loadMirrorThenServer(this, loading, error,
                                {.read = [this] { readMirror(); },
                                 .refresh = [this] { return refreshFromServer(); },
                                 .afterServer = [this] { resolveDevice(); },
                                 .failedText = kLoadFailed});
}

// ---- what the page reads -------------------------------------------------------------

std::optional<Shift> CloseMetersController::shift() const {
    // Empty while the shift is not in the list, which callers have to expect: record() then does
    // nothing and no previous shift is looked for.
    for (const Shift& s : shifts.get()) {
        if (s.id == shiftId_) return s;
    }
    return std::nullopt;
}

std::optional<Site> CloseMetersController::site() const {
    const auto s = shift();
    if (!s) return std::nullopt;
    for (const Site& site : sites.get()) {
        if (site.id == s->siteId) return site;
    }
    return std::nullopt;
}

std::optional<AppUser> CloseMetersController::me() const {
    const AuthService* a = auth();
    return a ? a->user.get() : std::nullopt;
}

bool CloseMetersController::isOnline() const {
    if (online_) return online_();
    const auto* sync = registry_.tryFind<SyncService>();
    // With neither a seam nor a sync service the round counts as online.
    return !sync || sync->isOnline();
}

// Rights are asked at the shift's site, so a clerk of another pit cannot
// take this round.
bool CloseMetersController::can(const QString& permission) const {
    const AuthService* a = auth();
    if (!a) return false;
    const auto s = shift();
    // Until the shift is known there is no site to name, and the right is asked without one.
    return a->canAt(permission, s ? std::optional<QString>(s->siteId) : std::nullopt);
}

bool CloseMetersController::canCapture() const { return can(kCapture); }
bool CloseMetersController::canApprove() const { return can(kApprove); }

// False also while the shift is unknown. record() therefore checks for the shift itself, while
// endPush() goes on with the push's own site.
bool CloseMetersController::isSettled() const {
    const auto s = shift();
    return s && (s->status == ShiftStatus::approved || s->status == ShiftStatus::closed);
}

// Whether a reading already taken may be replaced: with the capture right while the shift is open
// or in progress, and in any other status only with the approve right as well. A settled shift is
// not ruled out here; record() turns it away before asking this.
bool CloseMetersController::mayRecapture() const {
    const auto s = shift();
    if (!s || !me() || !canCapture()) return false;
    return canApprove() || s->status == ShiftStatus::open || s->status == ShiftStatus::in_progress;
}

// Built at the first lookup after the readings change and shared by the lookups that follow. Its
// positions fit only the current list, so a caller must not keep the reference across a change to
// the readings.
const CloseMetersController::Index& CloseMetersController::index() const {
    if (!index_) {
        auto built = std::make_shared<Index>();
        const QList<MachineMeterReading>& all = readings.get();
        for (int i = 0; i < all.size(); ++i) {
            const MachineMeterReading& r = all[i];
            // Only rows with a value go in, so lastBeforeEnd() can return the first that fits
            // without checking for one.
            if (r.reading) built->byMachine[r.machineId].append(i);
            built->byShift[r.shiftId].append(i);
            if (r.supersedes) built->superseded.insert(*r.supersedes);
        }
        for (QList<int>& list : built->byMachine) {
            // Latest first, with the id settling equal times, so the order does not depend on how
            // the rows were loaded.
            std::sort(list.begin(), list.end(), [&all](int a, int b) { return later(all[a], all[b]); });
        }
        index_ = std::move(built);
    }
    return *index_;
}

// The reading in force for a machine and kind in this shift. Superseded rows are dropped before
// times are compared: if B replaces A, B is returned even when A has the later readAt. Of those
// left the latest wins, and it may carry no value.
std::optional<MachineMeterReading> CloseMetersController::live(const QString& machineId, MeterKind kind) const {
    const Index& ix = index();
    const QList<MachineMeterReading>& all = readings.get();
    const MachineMeterReading* best = nullptr;
    for (int i : ix.byShift.value(shiftId_)) {
        const MachineMeterReading& r = all[i];
        if (r.machineId != machineId || r.kind != kind || ix.superseded.contains(r.id)) continue;
        if (!best || later(r, *best)) best = &r;
    }
    return best ? std::optional<MachineMeterReading>(*best) : std::nullopt;
}

std::optional<double> CloseMetersController::lastBeforeEnd(const QString& machineId,
                                                           const std::optional<QString>& excludeId) const {
    // The newest value from any shift that was read no later than the slack after this shift's
    // end. With a slack of 30 minutes and an end at 18:00, a reading at 18:30 counts and one at
    // 18:31 does not.
    const auto s = shift();
    if (!s) return std::nullopt;
    const Instant limit = s->endsAt + minutes(kLastReadingSlackMinutes);
    const QList<MachineMeterReading>& all = readings.get();
    for (int i : index().byMachine.value(machineId)) {  // the latest first
        const MachineMeterReading& r = all[i];
        // The caller excludes the round's own closing reading, which would otherwise be shown as
        // the reading before itself.
        if ((excludeId && r.id == *excludeId) || r.readAt > limit) continue;
        return r.reading;
    }
    return std::nullopt;
}

std::optional<Shift> CloseMetersController::previousSameType() const {
    const auto s = shift();
    if (!s) return std::nullopt;
    std::optional<Shift> best;
    for (const Shift& other : shifts.get()) {
        // The strict comparison also leaves out the shift itself, which matches its own site and
        // kind.
        if (other.siteId != s->siteId || other.shiftType != s->shiftType || !(other.startsAt < s->startsAt)) continue;
        if (!best || other.startsAt > best->startsAt) best = other;
    }
    return best;
}

MeterLine CloseMetersController::lineFor(const Machine& machine, bool onSheet) const {
    MeterLine line;
    line.machine = machine;
    line.onSheet = onSheet;
    line.opening = live(machine.id, MeterKind::opening);
    line.closing = live(machine.id, MeterKind::closing);
    // While no closing is taken nothing is excluded, so the last reading may be this shift's own
    // opening.
    line.lastReading =
        lastBeforeEnd(machine.id, line.closing ? std::optional<QString>(line.closing->id) : std::nullopt);
    return line;
}

QList<MeterLine> CloseMetersController::sorted(const QList<QString>& ids, bool onSheet) const {
    QHash<QString, int> at;
    const QList<Machine>& all = machines.get();
    for (int i = int(all.size()) - 1; i >= 0; --i) at.insert(all[i].id, i);  // the first of an id wins
    QList<MeterLine> out;
    for (const QString& id : ids) {
        const auto found = at.constFind(id);
        // An id with no machine row gets no line, and so is missing from the round's counts as
        // well.
        if (found != at.constEnd()) out.append(lineFor(all[*found], onSheet));
    }
    // Fleet numbers compare as text, so T10 comes before T9; machines with equal numbers keep the
    // order of the ids.
    std::stable_sort(out.begin(), out.end(),
                     [](const MeterLine& a, const MeterLine& b) { return a.machine.fleetNo < b.machine.fleetNo; });
    return out;
}

// The machines of this shift, each once: first those on its running lines, then any with a reading
// in the shift that no line names. A single opening reading is enough to put a machine here.
QList<QString> CloseMetersController::workedIds() const {
    QList<QString> ids;
    QSet<QString> seen;
    auto add = [&](const QString& id) {
        if (id.isEmpty() || seen.contains(id)) return;
        seen.insert(id);
        ids.append(id);
    };
    for (const LogsheetLine& l : lines.get()) {
        if (l.shiftId != shiftId_ || l.endDate) continue;
        add(l.excavatorId);
        add(l.truckId);
    }
    const QList<MachineMeterReading>& all = readings.get();
    for (int i : index().byShift.value(shiftId_)) add(all[i].machineId);
    return ids;
}

QList<MeterLine> CloseMetersController::worked() const { return sorted(workedIds(), true); }

// Machines closed in the previous shift of the same kind that this shift has neither on a line nor
// in a reading. Once a reading is recorded for one, workedIds() picks it up and it moves to
// worked() by itself.
QList<MeterLine> CloseMetersController::alsoOnSite() const {
    const auto previous = previousSameType();
    if (!previous) return {};
    const QList<QString> workedList = workedIds();
    QSet<QString> skip(workedList.begin(), workedList.end());
    skip.unite(notRun.get());
    QList<QString> ids;
    const QList<MachineMeterReading>& all = readings.get();
    for (int i : index().byShift.value(previous->id)) {
        const MachineMeterReading& r = all[i];
        if (r.kind != MeterKind::closing || skip.contains(r.machineId)) continue;
        // A corrected closing leaves two rows for one machine; adding it to the skipped ids keeps
        // it to one line.
        skip.insert(r.machineId);
        ids.append(r.machineId);
    }
    return sorted(ids, false);
}

QList<MeterLine> CloseMetersController::all() const { return worked() + alsoOnSite(); }

int CloseMetersController::readCount() const {
    const QList<MeterLine> round = all();
    // A closing entry counts as read even when it carries no value.
    return int(std::count_if(round.begin(), round.end(), [](const MeterLine& l) { return l.closing.has_value(); }));
}

// The counterpart of readCount(): the two add up to the length of all().
int CloseMetersController::owedCount() const {
    const QList<MeterLine> round = all();
    return int(std::count_if(round.begin(), round.end(), [](const MeterLine& l) { return !l.closing; }));
}

// Follows the order of all(), so machines of this shift come by fleet number before those known
// only from the previous one.
std::optional<MeterLine> CloseMetersController::nextOwed() const {
    for (const MeterLine& l : all()) {
        if (!l.closing) return l;
    }
    return std::nullopt;
}

// Whole hours, cut down rather than rounded: 06:00 to 17:30 gives 11. An unknown shift is taken as
// 12.
int CloseMetersController::shiftHours() const {
    const auto s = shift();
    if (!s) return 12;
    return int(std::chrono::duration_cast<std::chrono::hours>(s->endsAt - s->startsAt).count());
}

QStringList CloseMetersController::operatorNames() const {
    QStringList names;
    for (const Operator& o : operators.get()) {
        // Inactive operators are not offered for new readings, though operatorNameOf() still finds
        // them for readings already taken.
        if (o.active) names.append(o.name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

QList<Rollover> CloseMetersController::pushes() const {
    QList<Rollover> out;
    for (const Rollover& r : rollovers.get()) {
        if (r.shiftId == shiftId_) out.append(r);
    }
    // Pushes of one machine follow their opening hours, which is the order its meter ran through
    // them.
    std::stable_sort(out.begin(), out.end(), [this](const Rollover& a, const Rollover& b) {
        const QString fa = fleetNo(a.machineId), fb = fleetNo(b.machineId);
        if (fa != fb) return fa < fb;
        return a.openingHours < b.openingHours;
    });
    return out;
}

QList<Rollover> CloseMetersController::pushesOwed() const {
    QList<Rollover> out;
    for (const Rollover& r : pushes()) {
        if (!r.closingHours) out.append(r);
    }
    return out;
}

// Empty, not zero, while no push has a gain, so the page can tell nothing measured from a measured
// zero. Pushes without a gain are passed over: gains of 120, none and 80 sum to 200.
std::optional<double> CloseMetersController::dozerVolume() const {
    std::optional<double> sum;
    for (const Rollover& r : pushes()) {
        if (const auto g = r.gain()) sum = sum.value_or(0) + *g;
    }
    return sum;
}

// ---- lookups ----------------------------------------------------------------------------

std::optional<MeterVerdict> CloseMetersController::verdictFor(const MeterLine& line) const {
    if (!line.closing || !line.closing->reading) return std::nullopt;
    const std::optional<double> opening = line.opening ? line.opening->reading : std::nullopt;
    // Judged afresh from the stored values, the shift's length and the current time; no verdict is
    // kept with the reading.
    const MeterVerdict v = machine_hours_rules::judgeReading(MeterFace::closing, opening, shiftHours(),
                                                             *line.closing->reading, std::nullopt, std::nullopt, 0, now());
    // Only a warning or a refusal is passed on, so an empty result means either nothing to judge
    // or nothing to remark on.
    if (v.tone != MeterTone::warn && v.tone != MeterTone::refuse) return std::nullopt;
    return v;
}

// The closing's operator comes before the opening's. If the closing names an id that is not in the
// list the result is empty; the opening is not tried then.
std::optional<QString> CloseMetersController::operatorFor(const MeterLine& line) const {
    if (line.closing && line.closing->operatorId) return operatorNameOf(line.closing->operatorId);
    if (line.opening && line.opening->operatorId) return operatorNameOf(line.opening->operatorId);
    return std::nullopt;
}

std::optional<QString> CloseMetersController::operatorNameOf(const std::optional<QString>& operatorId) const {
    if (!operatorId) return std::nullopt;
    for (const Operator& o : operators.get()) {
        if (o.id == *operatorId) return o.name;
    }
    return std::nullopt;
}

QString CloseMetersController::fleetNo(const QString& machineId) const {
    const auto m = machineOf(machineId);
    // The machine's id stands in when the machine is unknown or has no fleet number, so sorting
    // and messages still have something to use.
    return m && !m->fleetNo.isEmpty() ? m->fleetNo : machineId;
}

std::optional<Machine> CloseMetersController::machineOf(const QString& machineId) const {
    for (const Machine& m : machines.get()) {
        if (m.id == machineId) return m;
    }
    return std::nullopt;
}

// ---- commands ------------------------------------------------------------------------------

void CloseMetersController::didNotRun(const Machine& machine) {
    // Kept in this controller only, with nothing sent to the writer. It takes the machine out of
    // alsoOnSite(); a machine on the shift's lines or with a reading in it stays in the round.
    notRun.mutate([&](QSet<QString>& ids) { ids.insert(machine.id); });
}

QFuture<void> CloseMetersController::record(const Machine& machine, const std::optional<QString>& operatorName,
                                            std::optional<double> reading, const std::optional<QString>& reason,
                                            MeterSource source, MeterRecordExtras extras) {
    // Appends a reading and never alters one already stored. With no shift, user or right, or on a
    // settled shift, it returns finished without a message. Later failures end up as text in error
    // and not in the future, so a caller has to look at error to learn whether the reading was
    // kept.
    const auto s = shift();
    const auto user = me();
    if (!s || !user || !canCapture() || isSettled()) return readyFuture();
    // Matched by kind, so a second opening replaces the opening and leaves the closing alone.
    const auto replaced = live(machine.id, extras.kind);
    if (replaced && !mayRecapture()) {
        error = kRecaptureRefusal;
        return readyFuture();
    }
    const Instant capturedAt = now();
    const Instant earliest = s->startsAt - minutes(kReadAtSlackMinutes);
    const Instant latest = s->endsAt + minutes(kReadAtSlackMinutes);
    // readAt is held to the shift plus the slack on both sides, while capturedAt keeps the real
    // time. If the slack were 30 minutes, a reading entered at 20:00 for a shift ending at 18:00
    // would get a readAt of 18:30.
    const Instant readAt = capturedAt < earliest ? earliest : capturedAt > latest ? latest : capturedAt;

    MachineMeterReading r;
    // The id is made here, so the row given to the writer and the one added to the list are the
    // same record.
    r.id = uuid::uuidV4();
    r.orgId = s->orgId;
    r.siteId = s->siteId;
    r.shiftId = s->id;
    r.machineId = machine.id;
    r.kind = extras.kind;
    r.reading = reading;
    r.source = source;
    r.meterBreak = extras.meterBreak;
    r.priorMeterHours = extras.priorMeterHours;
    r.supersedes = replaced ? std::optional<QString>(replaced->id) : std::nullopt;
    r.reason = reason;
    // A replacement does not go without a reason: when none or only blanks are given, a fixed text
    // is used.
    if (replaced && (!reason || reason->trimmed().isEmpty())) r.reason = kRecaptured;
    r.service = extras.service;
    r.readAt = readAt.toUtc();
    r.capturedBy = user->id;
    r.capturedAt = capturedAt.toUtc();
    r.deviceId = deviceId_;

    const QString fleet = machine.fleetNo.isEmpty() ? machine.id : machine.fleetNo;
    // The operator is settled first because the reading carries the operator's id. If that step
    // fails nothing is appended, and the failure reaches the same handler as a failed write.
    return operatorIdFor(operatorName)
        .then(this,
              [this, r](const std::optional<QString>& operatorId) mutable {
                  r.operatorId = operatorId;
                  QFuture<WriteOutcome> written = futureOfCall([&] { return writer_->append(r); });
                  return written.then(this, [this, r](const WriteOutcome& outcome) {
                      requireStored(outcome);  // taken, or held in the queue: stored
                      // This change drops the index, so the next live() finds the new reading and
                      // passes over the one it replaces.
                      readings.mutate([&](QList<MachineMeterReading>& list) { list.append(r); });
                  });
              })
        .unwrap()
        .onFailed(this, [this, fleet] {
            error = QStringLiteral("Could not save the reading for ") + fleet + QStringLiteral(". ") +
                    textOf(std::current_exception());
        });
}

// Any site's operator of the name; a new one only with the capture right on
// a shift not yet settled.
QFuture<std::optional<QString>> CloseMetersController::operatorIdFor(const std::optional<QString>& name) {
    const auto s = shift();
    if (!s) return readyFuture<std::optional<QString>>(std::nullopt);
    // The right to create is worked out at the time of the call, from the shift's current status.
    const OperatorLookup where{
        .orgId = s->orgId, .siteId = s->siteId, .anySite = true, .mayCreate = canCapture() && !isSettled()};
    return qrd::operatorIdFor(this, operators, name.value_or(QString()), where,
                              [this](const Operator& person) { return writer_->saveOperator(person); });
}

// Ends a push at the given meter value. The future gives true once the push is stored and false
// otherwise; error says why for a bad value or a failed write, but a missing right or a settled
// shift gives false with no message.
QFuture<bool> CloseMetersController::endPush(const Rollover& rollover, double end) {
    const auto s = shift();
    const AuthService* a = auth();
    // A push can be ended before the shift is loaded; the right is then asked at the push's own
    // site.
    const QString siteId = s ? s->siteId : rollover.siteId;
    if (!a || !a->canAt(kCapture, siteId) || isSettled()) return readyFuture(false);
    // An end equal to the start is accepted as a push of zero hours.
    if (end < rollover.openingHours) {
        error = QStringLiteral("The end reading is below the ") + Fmt::hourMeter(rollover.openingHours) +
                QStringLiteral(" this push started on.");
        return readyFuture(false);
    }
    // The small margin absorbs floating-point rounding, so 1000.1 to 1024.1 passes as 24 hours
    // while 24.1 hours is turned down.
    if (end - rollover.openingHours > 24 + 1e-9) {
        error = kDayOfPushing;
        return readyFuture(false);
    }
    // The change is made on a copy, so the listed push stays open if the write is refused.
    const Rollover ended = rollover.copyWith({.closingHours = end});
    const QString fleet = fleetNo(rollover.machineId);
    QFuture<WriteOutcome> saved = futureOfCall([&] { return writer_->saveRollover(ended); });
    auto store = [this, ended] {
        // The push is replaced by id, or added when the list does not hold it, so it does not
        // appear twice.
        rollovers.mutate([&](QList<Rollover>& list) {
            for (Rollover& r : list) {
                if (r.id == ended.id) {
                    r = ended;
                    return;
                }
            }
            list.append(ended);
        });
        // Takes away the message of an earlier failed try.
        error = std::nullopt;
        return true;
    };
    return saved
        .then(this,
              [store](const WriteOutcome& outcome) {
                  // A refusal throws here, so store() is not reached and the handler below reports
                  // it.
                  requireStored(outcome);
                  return store();
              })
        .onFailed(this, [this, fleet] {
            error = QStringLiteral("Could not save the push for ") + fleet + QStringLiteral(". ") +
                    textOf(std::current_exception());
            // Turns the failure into a plain false, so the caller's future does not fail as well.
            return false;
        });
}

}  // namespace qrd
