/*
 * Keeps the working copy of one site's tanks, machines, shifts, sheets and movements, and files
 * changes to them. load() shows the local rows first through mirror(), then refreshes from the
 * server and mirrors again. Getters derive the focused shift, the chosen holder, its stock and its
 * checks from those lists, and the costlier ones are cached under a key that includes revision, so
 * a row replaced in place needs bump() before they see it. Commands that can create a sheet or
 * change its header run one after another through inTurn(), answer with a bool future and leave
 * the reason for a refusal in error.
 */
#include "app/modules/diesel/controllers/diesel_controller.h"

#include <QPromise>
#include <algorithm>

#include "app/core/preferences.h"
#include "app/core/reactive/futures.h"
#include "app/core/reactive/guard.h"
#include "app/core/shell/nav.h"
#include "app/core/uuid.h"
#include "app/data/services/auth_service.h"
#include "app/data/services/device_service.h"
#include "app/data/services/realtime_service.h"
#include "app/data/services/shift_gateway.h"
#include "app/data/services/sync_service.h"
#include "app/modules/diesel/diesel_anchors.h"
#include "app/modules/diesel/diesel_holder_preference.h"
#include "app/modules/diesel/diesel_number_text.h"
#include "app/modules/shell/controllers/shell_controller.h"

namespace qrd {

namespace {

const QString kArea = QStringLiteral("diesel");

void debugLine(const QString& what, const QString& detail) { logLine(kArea, what + detail); }

// The pointer is rethrown because Guard::currentDetail() describes the exception being handled,
// which exists only inside a catch block. A null pointer gives an empty text.
QString whatOf(std::exception_ptr error) {
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (...) {
        return Guard::currentDetail();
    }
}

// The future of one seam call; a call that throws at once gives a failed
// future, so that every command ends through its continuation.
template <class T, class F>
QFuture<T> attempt(F call) {
    try {
        return call();
    } catch (...) {
        return failedFuture<T>(std::current_exception());
    }
}

// Turns text that is missing or only spaces into no value, so "  " is stored as absent and " AB "
// as "AB".
std::optional<QString> trimmedOrNone(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    const QString t = text->trimmed();
    if (t.isEmpty()) return std::nullopt;
    return t;
}

// The optional is dereferenced unchecked, so the time must be valid. fileFill() puts clock() in
// place of an invalid draft time before it calls this.
Instant utcOf(const QDateTime& time) { return *Instant::fromQDateTime(time.toUTC()); }

QDateTime localOf(const Instant& instant) { return instant.toQDateTime().toLocalTime(); }

// Trimmed texts without blanks, each once ignoring case, in the order first
// met. The texts repeat a lot: one seen as typed is passed over at once.
class DistinctTexts {
public:
    void add(const std::optional<QString>& text) {
        // raw_ also remembers blanks, so a repeated blank is dropped here without being trimmed
        // again.
        if (!text || raw_.contains(*text)) return;
        raw_.insert(*text);
        const QString t = text->trimmed();
        if (t.isEmpty()) return;
        // Case is folded only for the comparison. "Night work" followed by " night WORK" passes
        // the raw test, folds to the same text and is dropped, so the first spelling stays in the
        // list.
        const QString folded = t.toCaseFolded();
        if (folded_.contains(folded)) return;
        folded_.insert(folded);
        out_ << t;
    }
    const QStringList& list() const { return out_; }

private:
    QSet<QString> raw_, folded_;
    QStringList out_;
};

// The trimmed texts of the movements that keep() lets through, each once
// ignoring case, newest issuedAt first (at the same time the earlier in the
// list first), written as at their newest; at most `limit` when given.
QStringList newestDistinct(const QList<DieselMovement>& list, const std::function<bool(const DieselMovement&)>& keep,
                           const std::optional<QString> DieselMovement::*field, qsizetype limit = -1) {
    // A group is one distinct text: the time of its newest movement, that movement's place in the
    // list, and the spelling used there. The groups are collected in a single pass and sorted
    // afterwards.
    struct Group {
        Instant at;
        qsizetype index;
        QString text;
    };
    QHash<QString, int> byRaw, byFolded;  // raw text -> group, -1 for a blank
    QList<Group> groups;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const DieselMovement& m = list[i];
        const std::optional<QString>& text = m.*field;
        if (!text || !keep(m)) continue;
        // The raw text is looked up first, so trimming and folding happen once per spelling. A
        // blank is stored as -1, which makes its later repeats skip at once as well.
        auto it = byRaw.constFind(*text);
        int g = -1;
        if (it != byRaw.constEnd()) {
            g = *it;
        } else {
            const QString t = text->trimmed();
            if (!t.isEmpty()) {
                const QString folded = t.toCaseFolded();
                g = byFolded.value(folded, -1);
                if (g < 0) {
                    g = int(groups.size());
                    groups.append({m.issuedAt, i, t});
                    byFolded.insert(folded, g);
                }
            }
            byRaw.insert(*text, g);
        }
        if (g < 0) continue;
        Group& group = groups[g];
        // Strictly older, so at equal times the earlier movement keeps its spelling. With "ab" at
        // 08:00 and "AB" at 09:00, both fall in group 0, the second moves the group to 09:00, and
        // the list shows "AB".
        if (group.at < m.issuedAt) {
            group.at = m.issuedAt;
            group.index = i;
            group.text = text->trimmed();
        }
    }
    // Each group has a different index, so ties in time are always settled and a plain sort gives
    // one fixed order.
    std::sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
        if (!a.at.isSameMoment(b.at)) return b.at < a.at;
        return a.index < b.index;
    });
    QStringList out;
    for (const auto& g : groups) {
        // A negative limit means no limit. Cutting happens after the sort, so what is dropped is
        // the oldest.
        if (limit >= 0 && out.size() >= limit) break;
        out << g.text;
    }
    return out;
}

// Replaces the record with the same id, or appends it.
template <class R>
void putById(QList<R>& list, const R& record) {
    // Only the first row with the id is replaced, and it keeps its place in the list. The size
    // then stays the same, which is why the memo key needs revision to notice the change.
    for (auto& r : list) {
        if (r.id == record.id) {
            r = record;
            return;
        }
    }
    list.append(record);
}

// Gives the result and ends the future in one step. Call it once per promise, on the path that
// settles the command.
template <class T>
void fulfil(const std::shared_ptr<QPromise<T>>& promise, T value) {
    promise->addResult(std::move(value));
    promise->finish();
}

// The promise is shared because QPromise can only be moved, while the continuations and the queued
// work that settle it are copied around as callables.
template <class T>
std::shared_ptr<QPromise<T>> started() {
    auto p = std::make_shared<QPromise<T>>();
    p->start();
    return p;
}

}  // namespace

// Each collaborator falls back to a default when the options leave it out. The registry and
// scheduler are held as references, so they have to outlive the controller, whereas reader and
// writer are shared.
DieselController::DieselController(DieselControllerOptions options)
    : options_(std::move(options)),
      registry_(options_.registry ? *options_.registry : Registry::instance()),
      scheduler_(options_.scheduler ? *options_.scheduler : Scheduler::system()),
      reader_(options_.reader ? options_.reader : std::make_shared<BrickDieselReader>()),
      writer_(options_.writer ? options_.writer : std::make_shared<BrickDieselWriter>()) {}

// Covers a controller that is destroyed without being closed first. After a normal close the
// closed_ flag makes this second call return at once.
DieselController::~DieselController() { onClose(); }

// ---- services ----------------------------------------------------------------

AuthService* DieselController::auth() const { return registry_.tryFind<AuthService>(); }

ShellController* DieselController::shell() const { return registry_.tryFind<ShellController>(); }

// Prefers the id of the loaded user and falls back to the id the service holds. An empty string
// means nobody is known, and the commands test for that before they write.
QString DieselController::userId() const {
    AuthService* a = auth();
    if (!a) return {};
    if (a->user()) return a->user()->id;
    return a->currentUserId();
}

// Asks for the right at the focused site once that site's row is loaded, and for the right in
// general before that. Without an auth service the answer is no.
bool DieselController::canAt(const QString& permission) const {
    AuthService* a = auth();
    if (!a) return false;
    if (auto s = site()) return a->canAt(permission, s->id);
    return a->can(permission);
}

int DieselController::pendingCount() const {
    ShellController* s = shell();
    return s ? s->pendingWrites() : 0;
}

shell::SyncState DieselController::syncState() const {
    ShellController* s = shell();
    return s ? s->syncState() : shell::SyncState::synced;
}

// ---- memo ----------------------------------------------------------------------

QString DieselController::currentMemoKey() const {
    // Holds what the cached getters depend on. The list sizes catch rows that are added or
    // removed, while a row replaced in place changes only its content and shows up through
    // revision alone. A new cached getter that reads anything else must have that input added
    // here.
    return QStringList{siteId(),
                       QString::number(focusedMemo().startMs),
                       chosenHolderKey().value_or(QString()),
                       QString::number(revision()),
                       QString::number(movements->size()),
                       QString::number(sheets->size()),
                       QString::number(tanks->size()),
                       QString::number(machines->size()),
                       QString::number(shifts->size())}
        .join(QLatin1Char('|'));
}

// Caches one computed value per name until the key changes, and then drops all of them together. A
// name must always be used with the same T, since any_cast throws on another type, and a getter
// with an argument has to put that argument in the name, as "stock:" plus the holder key does.
template <class T, class F>
T DieselController::memo(const QString& name, F compute) const {
    const QString key = currentMemoKey();
    if (key != memoKey_) {
        memo_.clear();
        memoKey_ = key;
    }
    auto it = memo_.constFind(name);
    if (it != memo_.constEnd()) return std::any_cast<T>(*it);
    // compute() may call memo() again, as flags() does through stockOf(), and so insert into
    // memo_. For that reason the iterator from above is not used past this point.
    T value = compute();
    memo_.insert(name, value);
    return value;
}

// ---- context -------------------------------------------------------------------

std::optional<Site> DieselController::site() const {
    ShellController* s = shell();
    if (!s) return std::nullopt;
    const QString code = s->filter().site().code;
    for (const auto& row : sites()) {
        if (row.code.compare(code, Qt::CaseInsensitive) == 0) return row;
    }
    return std::nullopt;
}

QString DieselController::siteId() const {
    const auto s = site();
    return s ? s->id : QString();
}

QString DieselController::siteCode() const {
    if (const auto s = site()) return s->code;
    ShellController* sh = shell();
    return sh ? sh->filter().site().name : QString();
}

// The shift pattern comes from the site's own row when it is loaded, then from the shell, then
// from the default. A change of pattern moves every window worked out from it, so both window
// memos compare the pattern.
ShiftSpec DieselController::spec() const {
    if (const auto s = site()) return ShiftSpec::forSite(s->dayStartHour, s->shiftHours);
    ShellController* sh = shell();
    return sh ? sh->spec() : ShiftSpec();
}

QDateTime DieselController::clock() const {
    return options_.clock ? options_.clock() : QDateTime::currentDateTime();
}

// Same moment as clock() in milliseconds, but with the system clock it avoids building a local
// date-time, as the window memos ask for it on each read.
qint64 DieselController::nowMs() const {
    return options_.clock ? options_.clock().toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch();
}

// Picks the moment whose shift the page shows. A scrubbed time wins. With the ruler on a single
// shift it is now while that shift runs and otherwise the shift's start; with other periods it is
// now.
QDateTime DieselController::focus() const {
    ShellController* sh = shell();
    const QDateTime now = clock();
    if (!sh) return now;
    if (const auto scrub = sh->scrubTime()) return *scrub;
    const ShellFilter& f = sh->filter();
    if (f.period() == RulerPeriod::shift) {
        const TimeRange& w = f.window();
        // The end is exclusive. For a window from 06:00 to 18:00, a clock at 17:59 gives now, and
        // at 18:00 it gives 06:00, so the page stays on the chosen shift instead of moving to the
        // next.
        if (w.start <= now && now < w.end) return now;
        return w.start;
    }
    return now;
}

// The page reads the focused window many times in one build, and working it
// out takes several local-time conversions: it is kept while the shell's
// filter, ruler and the site's pattern stay, and the clock stays inside it.
const DieselController::WindowMemo& DieselController::focusedMemo() const {
    const ShiftSpec sp = spec();
    ShellController* sh = shell();
    const qint64 now = nowMs();
    if (auto& m = windowMemo_) {
        bool same = m->dayStart == sp.dayStartHour() && m->hours == sp.shiftHours();
        if (same && sh) {
            same = m->filter && m->filter->isSameAs(sh->filter()) && m->scrub == sh->scrubTime();
        } else if (same) {
            same = !m->filter;
        }
        // With a scrubbed time the clock plays no part in focus(), so these tests are skipped.
        // Otherwise the kept window is dropped when the clock enters or leaves the filter's
        // window, because focus() then changes between now and the window's start.
        if (same && !m->scrub) {
            const bool inFilter = m->filterStart <= now && now < m->filterEnd;
            same = inFilter == m->nowInFilter;
            // When the focus follows the clock, the window is good only until its end. With a
            // shift from 06:00 to 18:00 the read at 18:00 fails this test and the next shift is
            // worked out.
            if (same && m->focusIsNow) same = m->startMs <= now && now < m->endMs;
        }
        if (same) return *m;
    }
    WindowMemo m;
    m.dayStart = sp.dayStartHour();
    m.hours = sp.shiftHours();
    if (sh) {
        m.filter = sh->filter();
        m.scrub = sh->scrubTime();
        m.filterStart = m.filter->window().start.toMSecsSinceEpoch();
        m.filterEnd = m.filter->window().end.toMSecsSinceEpoch();
        m.nowInFilter = m.filterStart <= now && now < m.filterEnd;
        // Mirrors the branches of focus(): true exactly where focus() returns now. The two must be
        // changed together, or the page would keep a window after its focus had moved on.
        m.focusIsNow = !m.scrub && (m.filter->period() != RulerPeriod::shift || m.nowInFilter);
    } else {
        m.focusIsNow = true;
    }
    m.window = ShiftWindow::containing(sp, focus());
    m.startMs = m.window.start.toMSecsSinceEpoch();
    m.endMs = m.window.end.toMSecsSinceEpoch();
    windowMemo_ = std::move(m);
    return *windowMemo_;
}

ShiftWindow DieselController::window() const { return focusedMemo().window; }

// The shift running now, whatever the page has in focus. periodRefusalFor() measures other shifts
// against it, so it has its own memo, valid while the clock is inside the window and the pattern
// is unchanged.
ShiftWindow DieselController::currentWindow() const {
    const ShiftSpec sp = spec();
    const qint64 now = nowMs();
    if (auto& m = currentMemo_) {
        if (m->dayStart == sp.dayStartHour() && m->hours == sp.shiftHours() && m->startMs <= now && now < m->endMs) {
            return m->window;
        }
    }
    WindowMemo m;
    m.dayStart = sp.dayStartHour();
    m.hours = sp.shiftHours();
    m.window = ShiftWindow::containing(sp, clock());
    m.startMs = m.window.start.toMSecsSinceEpoch();
    m.endMs = m.window.end.toMSecsSinceEpoch();
    currentMemo_ = std::move(m);
    return currentMemo_->window;
}

// Steps one minute back over the start and takes the shift found there: a window that starts at
// 06:00 looks up 05:59, which belongs to the shift before it.
ShiftWindow DieselController::previousOf(const ShiftWindow& w) const {
    return ShiftWindow::containing(spec(), w.start.addSecs(-60));
}

std::optional<Shift> DieselController::shiftRowFor(const ShiftWindow& w) const {
    const QString id = siteId();
    if (id.isEmpty()) return std::nullopt;
    // ShiftWindow::matches, with the window's start converted once.
    const auto start = Instant::fromQDateTime(w.start);
    if (!start) return std::nullopt;
    const qint64 us = start->microsSinceEpoch();
    for (const auto& s : shifts()) {
        if (s.siteId == id && s.shiftType == w.kind && s.startsAt.microsSinceEpoch() == us) return s;
    }
    return std::nullopt;
}

// The id of a loaded shift row wins. Without one the gateway derives an id from the site and
// window, so sheets can be looked up before the row for their shift has arrived.
QString DieselController::shiftIdFor(const ShiftWindow& w) const {
    if (const auto row = shiftRowFor(w)) return row->id;
    return shiftGateway().idFor(w.keyAt(siteId()));
}

// An explicitly given gateway comes before a registered one, and the shared instance is the last
// resort.
ShiftGateway& DieselController::shiftGateway() const {
    if (options_.shifts) return *options_.shifts;
    if (auto* registered = registry_.tryFind<ShiftGateway>()) return *registered;
    return ShiftGateway::instance();
}

std::optional<CrewCode> DieselController::myCrew() const {
    const QString user = userId();
    const QString id = siteId();
    if (user.isEmpty() || id.isEmpty()) return std::nullopt;
    return crewAtSite(userSites(), user, id);
}

// Callers that already hold the shift row pass it to save the search. Without a row or a crew on
// it, the name is just "Day" or "Night".
QString DieselController::shiftName(const ShiftWindow& w, const std::optional<Shift>& row) const {
    QString name = w.kind == ShiftKind::day ? QStringLiteral("Day") : QStringLiteral("Night");
    const std::optional<Shift> r = row ? row : shiftRowFor(w);
    if (r && r->crew) name += QLatin1Char(' ') + enumName(*r->crew);
    return name;
}

// Falls back to the e-mail when the full name is missing or empty. An unknown id gives an empty
// string.
QString DieselController::personName(const std::optional<QString>& id) const {
    if (!id) return {};
    for (const auto& u : users()) {
        if (u.id != *id) continue;
        if (u.fullName && !u.fullName->isEmpty()) return *u.fullName;
        return u.email;
    }
    return {};
}

// A caller may hold a copy taken before a later change. Voiding starts from the row in the list,
// so that the write does not put older values back, and uses the given copy only when the list has
// no such row.
DieselMovement DieselController::newestOf(const DieselMovement& fill) const {
    for (const auto& m : movements()) {
        if (m.id == fill.id) return m;
    }
    return fill;
}

QString DieselController::noFilingRights() const {
    return QStringLiteral("Not saved. Filing diesel needs capture rights at %1.").arg(siteCode());
}

std::optional<Machine> DieselController::machine(const QString& id) const {
    for (const auto& m : machines()) {
        if (m.id == id) return m;
    }
    return std::nullopt;
}

// ---- holders and sheets ----------------------------------------------------------

QList<DieselHolder> DieselController::holders() const {
    return memo<QList<DieselHolder>>(QStringLiteral("holders"),
                                     [&] { return diesel_ledger::holdersAt(siteId(), tanks(), machines()); });
}

// The chosen key is used only if it belongs to a holder at this site. A key remembered from
// another site or for a removed tank falls through to the first holder, without the choice itself
// being changed.
std::optional<DieselHolder> DieselController::holder() const {
    const QList<DieselHolder> all = holders();
    if (all.isEmpty()) return std::nullopt;
    if (const auto& chosen = chosenHolderKey()) {
        for (const auto& h : all) {
            if (h.key() == *chosen) return h;
        }
    }
    return all.first();
}

std::optional<QString> DieselController::holderKey() const {
    const auto h = holder();
    if (!h) return std::nullopt;
    return h->key();
}

std::optional<DieselHolder> DieselController::holderByKey(const QString& key) const {
    for (const auto& h : holders()) {
        if (h.key() == key) return h;
    }
    return std::nullopt;
}

QString DieselController::holderCode(const std::optional<QString>& key) const {
    const QString none = QStringLiteral("--");
    if (!key) return none;
    if (const auto h = holderByKey(*key)) return h->code();
    // The holder may no longer be in holders() although older movements still point to it, so the
    // raw tank and machine rows are searched too.
    if (key->startsWith(QLatin1String("tank:"))) {
        for (const auto& t : tanks()) {
            if (DieselSheet::tankHolderKey(t.id) == *key) return t.code;
        }
        return none;
    }
    // A key without the tank prefix is taken as a machine's, with the id starting after the first
    // 8 characters. This must stay in step with the format machineHolderKey() builds.
    const QString machineId = key->mid(8);
    for (const auto& m : machines()) {
        if (m.id == machineId) return m.fleetNo;
    }
    return none;
}

// A sheet is identified by shift and holder together. No match is normal, since the sheet is made
// by ensureSheet() when the first entry is filed.
std::optional<DieselSheet> DieselController::sheetAt(const Target& target) const {
    if (!target.holderKey) return std::nullopt;
    const QString shift = shiftIdFor(target.window);
    for (const auto& s : sheets()) {
        if (s.shiftId == shift && s.holderKey() == *target.holderKey) return s;
    }
    return std::nullopt;
}

std::optional<DieselSheet> DieselController::sheetOf(const std::optional<QString>& key) const {
    return sheetAt({key, window()});
}

// Finds this holder's latest sheet whose shift began before the focused one. It need not be the
// shift directly before: if the holder was idle for two shifts, the sheet from three shifts back
// is found.
std::optional<DieselSheet> DieselController::previousSheet() const {
    return memo<std::optional<DieselSheet>>(QStringLiteral("prevSheet"), [&]() -> std::optional<DieselSheet> {
        const auto key = holderKey();
        if (!key) return std::nullopt;
        QHash<QString, const Shift*> byId;
        // The hash points into the shifts list and best into the sheets list, so neither list may
        // change until the copy is returned.
        for (const auto& s : shifts()) byId.insert(s.id, &s);
        // The window start is in milliseconds and the shift times are in microseconds, hence the
        // factor of 1000.
        const qint64 t = focusedMemo().startMs * 1000;
        const DieselSheet* best = nullptr;
        qint64 bestStart = 0;
        for (const auto& s : sheets()) {
            if (s.holderKey() != *key) continue;
            const Shift* shift = byId.value(s.shiftId);
            // A sheet whose shift row is not loaded has no known start and cannot be put in order,
            // so it is passed over.
            if (!shift) continue;
            const qint64 start = shift->startsAt.microsSinceEpoch();
            if (!(start < t)) continue;
            if (!best || bestStart < start) {
                best = &s;
                bestStart = start;
            }
        }
        if (!best) return std::nullopt;
        return *best;
    });
}

std::optional<QString> DieselController::previousShiftName() const {
    const auto prev = previousSheet();
    if (!prev) return std::nullopt;
    for (const auto& s : shifts()) {
        if (s.id != prev->shiftId) continue;
        return shiftName(ShiftWindow::containing(spec(), localOf(s.startsAt)), s);
    }
    return std::nullopt;
}

std::optional<DieselSheet> DieselController::senderOf(const DieselMovement& movement) const {
    for (const auto& s : sheets()) {
        if (s.id == movement.sheetId) return s;
    }
    return std::nullopt;
}

// Calculated over all loaded sheets and movements, not just the focused shift's, and cached per
// holder because the checks and the fill form both ask for it.
HolderStock DieselController::stockOf(const QString& key) const {
    return memo<HolderStock>(QStringLiteral("stock:") + key,
                             [&] { return diesel_ledger::stockOf(key, sheets(), movements()); });
}

std::optional<double> DieselController::capacityOf(const QString& key) const {
    const auto h = holderByKey(key);
    return h ? h->capacityL() : std::nullopt;
}

// The key must be that of the sheet's own holder, as capacity and stock are looked up by it and
// not taken from the sheet.
QList<DieselFlag> DieselController::flagsOfSheet(const DieselSheet& s, const QString& key) const {
    return diesel_ledger::checkSheet(s, movements(), capacityOf(key), stockOf(key));
}

QList<DieselFlag> DieselController::flags() const {
    return memo<QList<DieselFlag>>(QStringLiteral("flags"), [&]() -> QList<DieselFlag> {
        const auto s = sheet();
        const auto key = holderKey();
        if (!s || !key) return {};
        return flagsOfSheet(*s, *key);
    });
}

QList<DieselFlag> DieselController::flagsFor(const QString& movementId) const {
    QList<DieselFlag> out;
    for (const auto& f : flags()) {
        if (f.movementId == movementId) out << f;
    }
    return out;
}

// Works for any holder in the focused shift, not only the chosen one, so it goes through sheetOf()
// instead of flags(). A holder without a sheet counts 0.
int DieselController::flagCountOf(const QString& key) const {
    return memo<int>(QStringLiteral("flagCount:") + key, [&] {
        const auto s = sheetOf(key);
        return s ? int(flagsOfSheet(*s, key).size()) : 0;
    });
}

QList<DieselHolder> DieselController::transferTargets() const {
    const auto key = holderKey();
    QList<DieselHolder> out;
    for (const auto& h : holders()) {
        if (!key || h.key() != *key) out << h;
    }
    return out;
}

// Offers the site's selectable machines, leaving out the chosen holder itself and all bowsers,
// which receive diesel by transfer instead.
QList<Machine> DieselController::fillTargets() const {
    const QString id = siteId();
    const auto key = holderKey();
    QSet<QString> filled;
    for (const auto& m : liveFills()) {
        if (m.toMachineId) filled.insert(*m.toMachineId);
    }
    QList<Machine> out;
    for (const auto& m : machines()) {
        if (m.siteId != id || !m.isSelectable()) continue;
        if (key && DieselSheet::machineHolderKey(m.id) == *key) continue;
        if (diesel_ledger::isBowser(m.machineClass)) continue;
        out << m;
    }
    // Machines already filled on this sheet come first, then fleet number order within both
    // halves. If only the second of three machines has been filled, the order becomes second,
    // first, third.
    std::stable_sort(out.begin(), out.end(), [&](const Machine& a, const Machine& b) {
        const bool fa = filled.contains(a.id), fb = filled.contains(b.id);
        if (fa != fb) return fa;
        return diesel_ledger::codeLess(a.fleetNo, b.fleetNo);
    });
    return out;
}

QString DieselController::targetLabel(const DieselMovement& movement) const {
    switch (movement.kind) {
        case DieselMoveKind::delivery: {
            const QString supplier = movement.supplier.value_or(QString());
            return supplier.isEmpty() ? QStringLiteral("Delivery") : QStringLiteral("Delivery · ") + supplier;
        }
        case DieselMoveKind::transfer:
            return QStringLiteral("→ ") + holderCode(movement.transferTo());
        // An issue leaves the switch and is labelled below by the machine's fleet number, or "--"
        // when that machine's row is not loaded.
        case DieselMoveKind::issue:
            break;
    }
    if (movement.toMachineId) {
        if (const auto m = machine(*movement.toMachineId)) return m->fleetNo;
    }
    return QStringLiteral("--");
}

// ---- fills and sums -------------------------------------------------------------------

QList<DieselMovement> DieselController::liveFills() const {
    return memo<QList<DieselMovement>>(QStringLiteral("live"), [&]() -> QList<DieselMovement> {
        const auto s = sheet();
        if (!s) return {};
        return diesel_ledger::fillsOf(*s, movements());
    });
}

// A movement with an end date is voided. It stays in the list, so voided rows can be shown while
// the sums, which go through liveFills(), leave them out.
QList<DieselMovement> DieselController::voidedFills() const {
    return memo<QList<DieselMovement>>(QStringLiteral("voided"), [&]() -> QList<DieselMovement> {
        const auto s = sheet();
        if (!s) return {};
        QList<DieselMovement> out;
        for (const auto& m : movements()) {
            if (m.sheetId == s->id && m.endDate) out << m;
        }
        std::stable_sort(out.begin(), out.end(),
                         [](const DieselMovement& a, const DieselMovement& b) { return a.issuedAt < b.issuedAt; });
        return out;
    });
}

bool DieselController::isRefused(const QString& id) const {
    SyncService* sync = registry_.tryFind<SyncService>();
    return sync && sync->wasRefused(kMovementsTable, id);
}

// Not cached, because a refusal is recorded in the sync service and changes nothing in the memo
// key. A cached list could go on showing an outdated answer.
QList<DieselMovement> DieselController::refusedFills() const {
    QList<DieselMovement> out;
    for (const auto& m : liveFills()) {
        if (isRefused(m.id)) out << m;
    }
    return out;
}

// Transfers into the chosen holder are written on the sender's sheet, so they are found by shift
// and receiver and not by sheet id. senderOf() leads back to the sheet they came from.
QList<DieselMovement> DieselController::received() const {
    return memo<QList<DieselMovement>>(QStringLiteral("received"), [&]() -> QList<DieselMovement> {
        const auto key = holderKey();
        if (!key) return {};
        const QString shift = shiftId();
        QList<DieselMovement> out;
        for (const auto& m : movements()) {
            if (m.endDate || m.shiftId != shift) continue;
            const auto to = m.transferTo();
            if (to && *to == *key) out << m;
        }
        std::stable_sort(out.begin(), out.end(),
                         [](const DieselMovement& a, const DieselMovement& b) { return a.issuedAt < b.issuedAt; });
        return out;
    });
}

// Counts issues and transfers, the movements filed with pump meter readings. A delivery comes in
// without passing the pump and would make gapL() wrong if it were added here.
double DieselController::issuedL() const {
    double sum = 0;
    for (const auto& m : liveFills()) {
        if (m.kind != DieselMoveKind::delivery) sum += m.litres;
    }
    return sum;
}

double DieselController::deliveredL() const {
    double sum = 0;
    for (const auto& m : liveFills()) {
        if (m.kind == DieselMoveKind::delivery) sum += m.litres;
    }
    return sum;
}

// There is no value until both the open and the close are entered. A missing reading must not be
// taken as 0, or gapL() would report the whole meter as a difference.
std::optional<double> DieselController::pumpMovedL() const {
    const auto s = sheet();
    if (!s || !s->pumpOpen || !s->pumpClose) return std::nullopt;
    return *s->pumpClose - *s->pumpOpen;
}

// Above zero, the pump moved more than was written down; below zero, less. With open 1000, close
// 1450 and fills of 300 and 140, the pump moved 450, 440 was issued and the gap is 10. A delivery
// of 5000 on the same sheet changes nothing.
std::optional<double> DieselController::gapL() const {
    const auto moved = pumpMovedL();
    if (!moved) return std::nullopt;
    return *moved - issuedL();
}

int DieselController::fillsSinceSigned() const {
    const auto s = sheet();
    if (!s || !s->signedAt) return 0;
    int n = 0;
    // Compares the time of capture, not of issue. On a sheet signed at 18:10, a fill issued at
    // 17:50 but captured at 18:20 counts, because the signer could not have seen it.
    for (const auto& m : liveFills()) n += *s->signedAt < m.capturedAt;
    return n;
}

// ---- support of the fill form ---------------------------------------------------------

std::optional<double> DieselController::carriedOpen() const {
    const auto prev = previousSheet();
    if (!prev) return std::nullopt;
    if (prev->pumpClose) return prev->pumpClose;
    const QList<DieselMovement> fills = diesel_ledger::fillsOf(*prev, movements());
    for (auto it = fills.crbegin(); it != fills.crend(); ++it) {
        if (it->meterAfter) return it->meterAfter;
    }
    return std::nullopt;
}

// The meter reading that a fill should begin at. A new fill continues after the latest one on the
// sheet, while a replacement continues from what came before the fill it replaces. Both fall back
// to the reading carried from the previous sheet.
std::optional<double> DieselController::expectedBeforeFor(const std::optional<DieselMovement>& replaces) const {
    if (const auto s = sheet()) {
        if (!replaces) {
            if (auto next = diesel_ledger::nextMeterBefore(*s, movements())) return next;
        } else {
            const QList<DieselMovement> fills = diesel_ledger::fillsOf(*s, movements());
            // If the replaced fill is no longer among the live ones, end stays at the list's size
            // and the search starts from the last fill.
            qsizetype end = fills.size();
            for (qsizetype i = 0; i < fills.size(); ++i) {
                if (fills[i].id == replaces->id) {
                    end = i;
                    break;
                }
            }
            // Goes back to the nearest earlier fill that has a reading. With readings after of
            // 100, 150 and 180 and the second fill replaced, end is 1, so the search begins at
            // index 0 and gives 100, not 180.
            for (qsizetype i = end - 1; i >= 0; --i) {
                if (fills[i].id == replaces->id) continue;
                if (fills[i].meterAfter) return fills[i].meterAfter;
            }
            if (s->pumpOpen) return s->pumpOpen;
        }
    }
    return carriedOpen();
}

// Words for where the expected reading of a new fill comes from, tried in the order last fill,
// pump open, previous sheet. Keep that order in step with expectedBeforeFor(), or the form would
// name the wrong source. Nothing is returned when there is no carried reading either.
std::optional<QString> DieselController::expectedBeforeSource() const {
    if (const auto s = sheet()) {
        const QList<DieselMovement> live = liveFills();
        for (auto it = live.crbegin(); it != live.crend(); ++it) {
            if (it->meterAfter) {
                return QStringLiteral("From the last fill, ") + localOf(it->issuedAt).toString(QStringLiteral("HH:mm"));
            }
        }
        if (s->pumpOpen) return QStringLiteral("The pump open");
    }
    if (!carriedOpen()) return std::nullopt;
    const auto name = previousShiftName();
    if (!name) return QStringLiteral("Carried from the last shift");
    return QStringLiteral("Carried from ") + *name;
}

// Newest by issue time, not by place in the list. Voided movements are left out, and so is
// leaveOut, so that a fill being replaced is not checked against its own reading.
std::optional<DieselLastReading> DieselController::lastReadingOf(const QString& machineId,
                                                                 const std::optional<QString>& leaveOut) const {
    const DieselMovement* best = nullptr;
    for (const auto& m : movements()) {
        if (m.endDate || m.toMachineId != machineId || !m.machineReading) continue;
        if (leaveOut && m.id == *leaveOut) continue;
        if (!best || best->issuedAt < m.issuedAt) best = &m;
    }
    if (!best) return std::nullopt;
    return DieselLastReading{localOf(best->issuedAt), *best->machineReading};
}

QStringList DieselController::workTypes() const {
    DistinctTexts out;
    // The fixed types go in first, so they lead the list and their spelling wins: a movement typed
    // as "drilling" adds no second entry.
    for (const char* base : {"Operation", "Drilling", "Dosing", "Supervisor"}) out.add(QString::fromLatin1(base));
    for (const auto& m : movements()) out.add(m.workType);
    return out.list();
}

QStringList DieselController::suppliers() const {
    DistinctTexts out;
    for (const auto& m : movements()) out.add(m.supplier);
    return out.list();
}

// Suggests at most the 8 drivers last seen with this machine. Voided movements count too, as the
// name on them is still a useful suggestion.
QStringList DieselController::driversFor(const QString& machineId) const {
    return newestDistinct(
        movements(), [&](const DieselMovement& m) { return m.toMachineId == machineId; }, &DieselMovement::driverName,
        8);
}

QStringList DieselController::allDrivers() const {
    return newestDistinct(movements(), [](const DieselMovement&) { return true; }, &DieselMovement::driverName);
}

std::optional<QString> DieselController::coyNoFor(const QString& name) const {
    const QString wanted = name.trimmed();
    const DieselMovement* best = nullptr;
    for (const auto& m : movements()) {
        if (!m.driverName || m.driverName->trimmed().compare(wanted, Qt::CaseInsensitive) != 0) continue;
        // A movement without a number is skipped and does not end the search. If the driver's
        // newest fill has none, the number from an older one is still found.
        if (!m.driverCoyNo || m.driverCoyNo->trimmed().isEmpty()) continue;
        if (!best || best->issuedAt < m.issuedAt) best = &m;
    }
    if (!best) return std::nullopt;
    return best->driverCoyNo;
}

std::optional<QString> DieselController::lastWorkTypeFor(const QString& machineId) const {
    const DieselMovement* best = nullptr;
    for (const auto& m : movements()) {
        if (m.toMachineId != machineId || !m.workType || m.workType->trimmed().isEmpty()) continue;
        if (!best || best->issuedAt < m.issuedAt) best = &m;
    }
    if (!best) return std::nullopt;
    return best->workType;
}

// Gathers what the entry rules need from the draft, the focused shift, the holder and the
// receiver, and lets checkFill() judge it. It changes nothing, so the form can call it while the
// user types, and saveFill() calls it again before filing.
QList<DieselEntryIssue> DieselController::issuesFor(const DieselFillDraft& draft,
                                                    const std::optional<DieselMovement>& replaces) const {
    DieselFillCheck c;
    c.kind = draft.kind;
    c.machineId = draft.machineId;
    c.toTankId = draft.toTankId;
    c.supplier = draft.supplier;
    c.meterBefore = draft.meterBefore;
    c.meterAfter = draft.meterAfter;
    c.litres = draft.litres;
    c.machineReading = draft.machineReading;
    c.driverName = draft.driverName;
    c.driverCoyNo = draft.driverCoyNo;
    c.workType = draft.workType;
    // Local instants: the rules write the shift's ends as the clock shows them.
    c.time = *Instant::fromQDateTime((draft.issuedAt.isValid() ? draft.issuedAt : clock()).toLocalTime());
    const ShiftWindow w = window();
    c.shiftStart = *Instant::fromQDateTime(w.start.toLocalTime());
    c.shiftEnd = *Instant::fromQDateTime(w.end.toLocalTime());
    c.expectedBefore = expectedBeforeFor(replaces);

    const auto current = holder();
    if (current) {
        c.holderKey = current->key();
        c.holderCode = current->code();
    }
    std::optional<Machine> target;
    // For a delivery the receiver is the holder itself, so a machine left in the draft from
    // another kind is ignored.
    if (draft.machineId && draft.kind != DieselMoveKind::delivery) target = machine(*draft.machineId);
    std::optional<DieselTank> tank;
    if (draft.toTankId) {
        for (const auto& t : tanks()) {
            if (t.id == *draft.toTankId) tank = t;
        }
    }
    std::optional<QString> targetKey;
    if (draft.kind == DieselMoveKind::transfer) {
        // A tank takes precedence when the draft carries both a tank and a machine, so that the
        // receiver has a single key.
        if (draft.toTankId) {
            targetKey = DieselSheet::tankHolderKey(*draft.toTankId);
        } else if (draft.machineId) {
            targetKey = DieselSheet::machineHolderKey(*draft.machineId);
        }
    } else if (draft.kind == DieselMoveKind::delivery && current) {
        targetKey = current->key();
    }

    // Book stock without the fill being replaced.
    QList<DieselMovement> others;
    if (replaces) {
        // Stock is worked out afresh over this shortened list. The cached figure still includes
        // the old fill, and its litres would count alongside the corrected ones.
        others.reserve(movements->size());
        for (const auto& m : movements()) {
            if (m.id != replaces->id) others << m;
        }
    }
    auto bookOf = [&](const QString& key) -> std::optional<double> {
        if (!replaces) return stockOf(key).bookL;
        return diesel_ledger::stockOf(key, sheets(), others).bookL;
    };
    if (current) c.holderBookL = bookOf(current->key());

    switch (draft.kind) {
        case DieselMoveKind::delivery:
            if (current) {
                c.receiverCode = current->code();
                c.receiverCapacityL = current->capacityL();
                c.receiverBookL = c.holderBookL;
            }
            break;
        case DieselMoveKind::transfer:
            if (targetKey) {
                c.receiverCode = holderCode(targetKey);
                // The capacity of the tank if its row was found, otherwise that of the machine.
                // With neither there is no value, which means unknown and not zero.
                c.receiverCapacityL = tank ? tank->capacityL : target ? target->tankCapacityL : std::nullopt;
                c.receiverBookL = bookOf(*targetKey);
            }
            break;
        case DieselMoveKind::issue:
            if (target) {
                c.receiverCode = target->fleetNo;
                c.receiverCapacityL = target->tankCapacityL;
            }
            if (draft.machineId) {
                if (const auto last = lastReadingOf(*draft.machineId,
                                                    replaces ? std::optional<QString>(replaces->id) : std::nullopt)) {
                    c.lastMachineReading = last->reading;
                }
            }
            break;
    }
    return diesel_entry_rules::checkFill(c);
}

// ---- gates -------------------------------------------------------------------------------

std::optional<QString> DieselController::periodRefusalFor(const ShiftWindow& w) const {
    const ShiftWindow now = currentWindow();
    if (w == now || w == previousOf(now)) return std::nullopt;
    return kClosedShift;
}

// Names the first thing that is missing, in the order a user would fill it in. No refusal also
// means that the sheet exists, and sign() relies on this when it dereferences the sheet
// afterwards.
std::optional<QString> DieselController::signRefusalOf(const std::optional<DieselSheet>& s) const {
    if (!canSign()) return QStringLiteral("Signing needs logsheet.approve.");
    if (!s || !s->pumpOpen) return QStringLiteral("Enter the pump open first.");
    if (!s->pumpClose) return QStringLiteral("Enter the pump close first.");
    if (!s->dipL) return QStringLiteral("Enter a dip first.");
    return std::nullopt;
}

bool DieselController::headerLocked() const {
    const auto s = sheet();
    return s && s->signedAt;
}

bool DieselController::headerWritable() const {
    if (headerLocked()) return false;
    // Someone who may sign can still correct the header of a closed shift, but only on a sheet
    // that exists. headerNow() passes the same allowance on to ensureSheet().
    return (canCapture() && !periodRefusal()) || (canSign() && sheet());
}

// ---- lifecycle -----------------------------------------------------------------------------

void DieselController::onInit() {
    closed_ = false;
    workers_ = std::make_unique<Workers>(scheduler_, kArea);
    ShellController* sh = shell();
    if (sh) {
        lastSiteCode_ = sh->filter().site().code;
        workers_->ever(sh->filter, [this, sh](const ShellFilter& f) {
            // A new period can move the focused window without any row changing, so listeners on
            // sheets are told to read again even when the site stays the same.
            sheets.notify();
            if (f.site().code == lastSiteCode_) return;
            lastSiteCode_ = f.site().code;
            if (sh->currentDestination() == NavId::diesel) {
                load();
            } else {
                // While another destination shows, a change of site only marks the data as stale.
                // The load happens when the diesel page is next opened, which spares server reads
                // for sites merely passed through.
                stale_ = true;
            }
        });
        workers_->ever(sh->tabIndex, [this, sh](int) {
            if (sh->currentDestination() != NavId::diesel) return;
            if (stale_) {
                stale_ = false;
                load();
            } else {
                // With nothing stale, opening the page just copies the local rows again, without a
                // server read.
                mirror();
            }
        });
        workers_->ever(sh->scrubTime, [this](const std::optional<QDateTime>&) { sheets.notify(); });
    }
    if (auto* realtime = registry_.tryFind<RealtimeService>()) {
        realtimeWatch_ = realtime->watch({QStringLiteral("diesel_sheets"), kMovementsTable, QStringLiteral("diesel_tanks"),
                                          QStringLiteral("machines"), QStringLiteral("shifts"), QStringLiteral("users"),
                                          QStringLiteral("sites")},
                                         [this] { guard(kArea, [&] { mirror(); }); });
    }
    load();
}

// Cancels whatever could call back into this object: the timer callback holds this, and so do the
// workers and the realtime watch. The flag makes repeated calls harmless, and onInit() clears it
// again.
void DieselController::onClose() {
    if (closed_) return;
    closed_ = true;
    if (checkTimer_) scheduler_.cancel(*checkTimer_);
    checkTimer_.reset();
    DieselAnchors::clear();
    if (realtimeWatch_) realtimeWatch_->dispose();
    realtimeWatch_.reset();
    if (workers_) workers_->cancel();
    workers_.reset();
}

// The returned future ends normally even when reading fails. A failed local read puts a message in
// error, while a failed server read is only logged, because the local rows are already on show and
// remain usable.
QFuture<void> DieselController::load() {
    loading = true;
    error = std::nullopt;
    if (!reader_->available()) {
        restoreHolder();
        loading = false;
        return readyFuture();
    }
    try {
        mirror();
        // The order matters: the remembered holder is stored per site, and siteId() is empty until
        // mirror() has filled the sites.
        restoreHolder();
        resolveDevice();
    } catch (...) {
        debugLine(QStringLiteral("not loaded: "), Guard::currentDetail());
        error = kCouldNotRead;
        loading = false;
        return readyFuture();
    }
    loading = false;
    refreshing = true;
    auto done = started<void>();
    auto fail = [this, done](std::exception_ptr e) {
        debugLine(QStringLiteral("server read skipped: "), whatOf(e));
        refreshing = false;
        done->finish();
    };
    auto finish = [this, done] {
        refreshing = false;
        done->finish();
    };
    QFuture<void> shared;
    try {
        // The call itself may throw before it returns a future, so this path must also reset
        // refreshing and end the promise.
        shared = reader_->refreshShared();
    } catch (...) {
        fail(std::current_exception());
        return done->future();
    }
    whenFinished(this, shared, [this, fail, finish](QFuture<void> f) {
        try {
            finishOf(f);
            mirror();
            // The site is resolved only now, because the shared rows that just arrived may contain
            // it for the first time. If it is still unknown, there is nothing more to fetch.
            const QString id = siteId();
            if (id.isEmpty()) return finish();
            whenFinished(this, reader_->refreshSite(id), [this, fail, finish](QFuture<void> g) {
                try {
                    finishOf(g);
                    mirror();
                    finish();
                } catch (...) {
                    fail(std::current_exception());
                }
            }, kArea);
        } catch (...) {
            fail(std::current_exception());
        }
    }, kArea);
    return done->future();
}

void DieselController::mirror() {
    if (!reader_->available()) return;
    // The sites come before the rest, since siteId() below searches them. If the site is not
    // known, the site lists keep what they had.
    sites = reader_->sites();
    users = reader_->users();
    userSites = reader_->userSites();
    const QString id = siteId();
    if (!id.isEmpty()) {
        DieselSiteRows rows = reader_->siteRows(id);
        tanks = std::move(rows.tanks);
        machines = std::move(rows.machines);
        shifts = std::move(rows.shifts);
        sheets = std::move(rows.sheets);
        movements = std::move(rows.movements);
    }
    readQueue();
    QSet<QString> ids;
    for (const auto& m : movements()) ids.insert(m.id);
    DieselAnchors::retain(ids);
    // Needed even when rows were only exchanged: lists of the same size give the same memo key,
    // and the cached values would otherwise survive the reload.
    revision = revision() + 1;
}

// Runs only when the options ask for it and replaces the choice only if a key was stored for this
// site. The key is not checked here; holder() falls back by itself when it matches nothing.
void DieselController::restoreHolder() {
    if (!options_.readPreference) return;
    const QString id = siteId();
    if (id.isEmpty()) return;
    if (auto key = DieselHolderPreference::read(id, registry_.tryFind<Preferences>())) chosenHolderKey = key;
}

void DieselController::resolveDevice() {
    auto* devices = registry_.tryFind<DeviceService>();
    if (!devices) return;
    const QString uuid = devices->deviceUuid();  // a state error before init()
    const auto row = reader_->deviceByUuid(uuid);
    // Without a row for this device the id stays empty, and fills are filed without one.
    deviceId_ = row ? std::optional<QString>(row->id) : std::nullopt;
}

void DieselController::selectHolder(const QString& key) {
    error = std::nullopt;
    chosenHolderKey = key;
    const QString id = siteId();
    if (!id.isEmpty()) DieselHolderPreference::write(id, key, registry_.tryFind<Preferences>());
}

void DieselController::readQueue() {
    try {
        // If the queue cannot be read, the earlier ids stay in place and the caller goes on, since
        // a fill that is already written must not be reported as failed because of this.
        queuedIds = reader_->queued(kMovementsTable);
    } catch (...) {
        debugLine(QStringLiteral("queue not read: "), Guard::currentDetail());
    }
}

// Starts a new memo key and wakes the listeners on movements. Commands call it after their last
// putMove() or putSheet(), and on failure too, so that the page reads error again.
void DieselController::bump() {
    revision = revision() + 1;
    movements.notify();
}

void DieselController::putMove(const DieselMovement& movement) {
    movements.mutate([&](QList<DieselMovement>& list) { putById(list, movement); });
}

void DieselController::putSheet(const DieselSheet& sheet) {
    sheets.mutate([&](QList<DieselSheet>& list) { putById(list, sheet); });
}

// ---- commands ------------------------------------------------------------------------------

void DieselController::inTurn(std::function<void(std::function<void()>)> work) {
    turns_.push_back(std::move(work));
    if (!turnBusy_) nextTurn();
}

void DieselController::nextTurn() {
    // Work that ends at once is followed by the next turn of this loop and not by a nested call,
    // so a long queue does not deepen the stack. Work queued meanwhile sees turnBusy_ set and is
    // picked up here too.
    while (!turns_.empty()) {
        turnBusy_ = true;
        auto work = std::move(turns_.front());
        turns_.pop_front();
        // Hands the turn on once, whether the work ends now or later.
        auto handed = std::make_shared<bool>(false);
        // Tells done whether work() is still on the stack. If so, done only marks the turn as
        // handed on and the loop continues; if not, the loop has already returned and done must
        // start it again.
        auto ranNow = std::make_shared<bool>(true);
        auto done = [this, handed, ranNow] {
            if (*handed) return;
            *handed = true;
            if (!*ranNow) nextTurn();
        };
        try {
            work(done);
        } catch (...) {
            logLine(kArea, Guard::currentDetail());
            // Work that throws would never hand on its turn, so it is done here. If it had already
            // called done, the handed flag makes this call do nothing.
            done();
        }
        *ranNow = false;
        if (!*handed) return;  // still running; its done goes on
    }
    turnBusy_ = false;
}

// Returns the target's sheet, creating the shift and the sheet when needed. An empty result means
// refused, with the reason in error, while a failed future means that a write failed. It has to
// run inside inTurn(), or two commands could both find no sheet and each write one.
QFuture<std::optional<DieselSheet>> DieselController::ensureSheet(const Target& target, bool closedShiftOk) {
    using Result = std::optional<DieselSheet>;
    const auto here = site();
    const QString user = userId();
    const auto forHolder = target.holderKey ? holderByKey(*target.holderKey) : std::nullopt;
    if (!here || user.isEmpty() || !forHolder) {
        error = QStringLiteral("Not saved. The site or the tank has not loaded yet.");
        return readyFuture<Result>(std::nullopt);
    }
    const auto refusal = periodRefusalFor(target.window);
    // closedShiftOk opens an existing sheet of a closed shift for editing. It never permits a new
    // one: without an existing sheet the refusal below still applies.
    if (auto existing = sheetAt(target); existing && (!refusal || closedShiftOk)) return readyFuture<Result>(existing);
    if (refusal) {
        error = *refusal;
        return readyFuture<Result>(std::nullopt);
    }
    if (!canCapture()) {
        error = noFilingRights();
        return readyFuture<Result>(std::nullopt);
    }
    // The right to open shifts is asked for only when the shift has no row yet. Joining a shift
    // that somebody has started takes capture rights alone.
    if (!shiftRowFor(target.window) && !canAt(QStringLiteral("shift.open"))) {
        error = QStringLiteral(
            "Nobody has started that shift yet. A clerk or supervisor starts it; starting a shift needs shift.open "
            "at this site.");
        return readyFuture<Result>(std::nullopt);
    }
    auto out = started<Result>();
    // Copied, since the continuation runs after this call has returned and the lists may have been
    // replaced by then.
    const DieselHolder h = *forHolder;
    const Site s = *here;
    const auto crew = myCrew();
    whenFinished(this, attempt<Shift>([&] { return shiftGateway().ensure(crew, shifts(), s, user, target.window); }),
                 [this, out, h, s, user](QFuture<Shift> f) {
                     try {
                         const Shift shift = resultOf(f);
                         bool known = false;
                         // The gateway may return a row that is already listed, and appending it
                         // again would leave the same shift in the list twice.
                         for (const auto& row : shifts()) known = known || row.id == shift.id;
                         if (!known) shifts.mutate([&](QList<Shift>& list) { list.append(shift); });
                         // The id follows from shift and holder, so the same pair always gives the
                         // same sheet. The list is searched again because a mirror() during the
                         // wait may have brought that sheet in, and a fresh empty one must not be
                         // written over it.
                         const QString id = DieselSheet::idFor(shift.id, h.key());
                         for (const auto& row : sheets()) {
                             if (row.id == id) return fulfil<Result>(out, row);
                         }
                         DieselSheet fresh;
                         fresh.id = id;
                         fresh.orgId = s.orgId;
                         fresh.siteId = s.id;
                         fresh.shiftId = shift.id;
                         fresh.capturedBy = user;
                         if (h.tank) {
                             fresh.tankId = h.tank->id;
                         } else if (h.machine) {
                             fresh.bowserId = h.machine->id;
                         }
                         whenFinished(this, attempt<DieselSheet>([&] { return writer_->sheet(fresh); }),
                                      [this, out](QFuture<DieselSheet> w) {
                             try {
                                 const DieselSheet stored = resultOf(w);
                                 putSheet(stored);
                                 fulfil<Result>(out, stored);
                             } catch (...) {
                                 out->setException(std::current_exception());
                                 out->finish();
                             }
                         }, kArea);
                     } catch (...) {
                         out->setException(std::current_exception());
                         out->finish();
                     }
                 }, kArea);
    return out->future();
}

// Checks rights and blocking issues at once, then waits its turn to get the sheet and files the
// fill. Only issues with the block tone stop it; the others are advice, shown in the form.
QFuture<bool> DieselController::saveFill(const DieselFillDraft& draft, const QString& replaceReason,
                                         const std::optional<DieselMovement>& replaces) {
    if (!canCapture()) {
        error = noFilingRights();
        return readyFuture(false);
    }
    for (const auto& issue : issuesFor(draft, replaces)) {
        if (issue.tone == DieselEntryTone::block) {
            error = QStringLiteral("Not saved. ") + issue.text;
            return readyFuture(false);
        }
    }
    error = std::nullopt;
    auto result = started<bool>();
    // Fixed at the moment of the call. If the user moves to another shift or holder while the
    // command waits, the fill still goes to the sheet it was entered for.
    const Target target = focusedTarget();
    inTurn([this, draft, replaceReason, replaces, target, result](std::function<void()> done) {
        auto fail = [this, result, done](std::exception_ptr e) {
            debugLine(QStringLiteral("fill not saved: "), whatOf(e));
            error = QStringLiteral("Could not save the fill. Nothing was filed; try again.");
            bump();
            fulfil(result, false);
            done();
        };
        whenFinished(this, ensureSheet(target, false),
                     [this, draft, replaceReason, replaces, result, done, fail](QFuture<std::optional<DieselSheet>> f) {
                         std::optional<DieselSheet> sheet;
                         try {
                             sheet = resultOf(f);
                         } catch (...) {
                             return fail(std::current_exception());
                         }
                         // With no sheet, ensureSheet() has already put the reason in error, so
                         // only the result remains to be given. The user is asked for again
                         // because the session may have ended during the wait.
                         if (!sheet || userId().isEmpty()) {
                             bump();
                             fulfil(result, false);
                             return done();
                         }
                         // The first metered fill on a sheet without a pump open supplies it: a
                         // fill from 1200 to 1260 sets the open to 1200. Deliveries have no meter
                         // reading, and a signed sheet's header is locked.
                         const bool seeds = !sheet->pumpOpen && draft.meterBefore &&
                                            draft.kind != DieselMoveKind::delivery && !sheet->signedAt;
                         if (!seeds) {
                             // The sheet is settled, so the turn can go on before the fill is
                             // written. Each fill is a row of its own with a new id and cannot
                             // clash with the next one.
                             done();
                             return fileFill(draft, replaceReason, replaces, *sheet, result);
                         }
                         DieselSheet::Changes c;
                         c.pumpOpen = draft.meterBefore;
                         whenFinished(this, attempt<DieselSheet>([&] { return writer_->sheet(sheet->copyWith(c)); }),
                                      [this, draft, replaceReason, replaces, result, done, fail](QFuture<DieselSheet> w) {
                                          DieselSheet opened;
                                          try {
                                              opened = resultOf(w);
                                          } catch (...) {
                                              return fail(std::current_exception());
                                          }
                                          // Stored before the turn is handed on, so that the next
                                          // fill in the queue finds the pump open set and does not
                                          // replace it with its own reading.
                                          putSheet(opened);
                                          done();
                                          fileFill(draft, replaceReason, replaces, opened, result);
                                      }, kArea);
                     }, kArea);
    });
    return result->future();
}

void DieselController::fileFill(const DieselFillDraft& draft, const QString& replaceReason,
                                const std::optional<DieselMovement>& replaces, const DieselSheet& sheet,
                                std::shared_ptr<QPromise<bool>> result) {
    const bool delivery = draft.kind == DieselMoveKind::delivery;
    const bool issue = draft.kind == DieselMoveKind::issue;
    DieselMovement fill;
    // Each filing gets a new id, replacements included. A corrected fill is thus a second row and
    // not a change to the first.
    fill.id = uuid::uuidV4();
    // Site, shift and sheet ids are taken from the sheet and not from the page, whose focus may
    // have moved since the command began.
    fill.orgId = sheet.orgId;
    fill.siteId = sheet.siteId;
    fill.shiftId = sheet.shiftId;
    fill.sheetId = sheet.id;
    fill.kind = draft.kind;
    fill.litres = draft.litres;
    fill.issuedAt = utcOf(draft.issuedAt.isValid() ? draft.issuedAt : clock());
    fill.capturedBy = userId();
    fill.capturedAt = utcOf(clock());
    // Only the fields that belong to the kind are copied. Values left in the draft after the user
    // switched kind, such as a driver on a transfer, are not stored.
    if (!delivery) {
        fill.toMachineId = draft.machineId;
        fill.meterBefore = draft.meterBefore;
        fill.meterAfter = draft.meterAfter;
    }
    if (draft.kind == DieselMoveKind::transfer) fill.toTankId = draft.toTankId;
    if (delivery) fill.supplier = trimmedOrNone(draft.supplier);
    if (issue) {
        fill.machineReading = draft.machineReading;
        fill.driverName = trimmedOrNone(draft.driverName);
        fill.driverCoyNo = trimmedOrNone(draft.driverCoyNo);
        fill.workType = trimmedOrNone(draft.workType);
    }
    fill.deviceId = deviceId_;
    const QFuture<DieselMovement> written = attempt<DieselMovement>([&] { return writer_->movement(fill); });
    whenFinished(this, written, [this, replaceReason, replaces, result](QFuture<DieselMovement> f) {
        DieselMovement stored;
        try {
            stored = resultOf(f);
        } catch (...) {
            debugLine(QStringLiteral("fill not saved: "), Guard::currentDetail());
            error = QStringLiteral("Could not save the fill. Nothing was filed; try again.");
            bump();
            return fulfil(result, false);
        }
        putMove(stored);
        auto finish = [this, result] {
            readQueue();
            bump();
            fulfil(result, true);
        };
        // The old fill is voided only after the new one is stored. If the first write fails, the
        // old fill stands untouched; in the opposite order a failure could leave neither of them
        // counting.
        if (!replaces) return finish();
        const DieselMovement voided =
            newestOf(*replaces).voided(stored.capturedAt, QStringLiteral("Filed again: ") + replaceReason.trimmed());
        const QFuture<DieselMovement> written = attempt<DieselMovement>([&] { return writer_->movement(voided); });
        whenFinished(this, written, [this, finish](QFuture<DieselMovement> g) {
            try {
                putMove(resultOf(g));
            } catch (...) {
                debugLine(QStringLiteral("fill not saved: "), Guard::currentDetail());
                // Still ends as a success, because the new fill is stored and a retry would file
                // it twice. The message tells the user what is left to do by hand.
                error = QStringLiteral(
                    "The new fill is saved, but the old one could not be voided and still counts. Void the old fill "
                    "from its row.");
            }
            finish();
        }, kArea);
    }, kArea);
}

// Writes the movement back with an end time and a reason and keeps the row. It does not wait in
// the queue, since it touches neither the sheet nor its header.
QFuture<bool> DieselController::voidFill(const DieselMovement& movement, const QString& reason) {
    const QString why = reason.trimmed();
    if (why.isEmpty()) {
        error = QStringLiteral("Say why the fill is voided.");
        return readyFuture(false);
    }
    if (const auto refusal = periodRefusal()) {
        error = *refusal;
        return readyFuture(false);
    }
    if (!canCapture()) {
        error = QStringLiteral("Not voided. That needs capture rights at %1.").arg(siteCode());
        return readyFuture(false);
    }
    error = std::nullopt;
    auto result = started<bool>();
    const DieselMovement voided = newestOf(movement).voided(utcOf(clock()), why);
    const QFuture<DieselMovement> written = attempt<DieselMovement>([&] { return writer_->movement(voided); });
    whenFinished(this, written, [this, result](QFuture<DieselMovement> f) {
        try {
            putMove(resultOf(f));
        } catch (...) {
            debugLine(QStringLiteral("fill not voided: "), Guard::currentDetail());
            error = QStringLiteral("Could not void the fill. It still counts; try again.");
            bump();
            return fulfil(result, false);
        }
        readQueue();
        bump();
        fulfil(result, true);
    }, kArea);
    return result->future();
}

// Runs one header edit in turn. A failure without a message of its own comes out as false, and the
// turn is handed on in either case.
QFuture<bool> DieselController::header(Edit edit, const Target& target) {
    auto result = started<bool>();
    inTurn([this, edit = std::move(edit), target, result](std::function<void()> done) {
        whenFinished(this, headerNow(edit, target), [result, done](QFuture<bool> f) {
            bool ok = false;
            try {
                ok = resultOf(f);
            } catch (...) {
            }
            fulfil(result, ok);
            done();
        }, kArea);
    });
    return result->future();
}

// The edit runs twice, first against the sheet as it stands, so that a refused or empty change
// creates no sheet, and again on the sheet that ensureSheet() returns. It must therefore depend
// only on its arguments and have no effects beyond the changes it fills in.
QFuture<bool> DieselController::headerNow(const Edit& edit, const Target& target) {
    // The command's own refusals and "nothing to change" first, on the sheet
    // as it stands now; then the header's.
    const auto existing = sheetAt(target);
    DieselSheet::Changes probe;
    if (auto refusal = edit(existing, probe)) {
        error = *refusal;
        return readyFuture(false);
    }
    // Lists the fields a header edit can set. A new kind of edit has to be added here, or it would
    // be taken as nothing to change and reported as a success without a write. dipAt is not tested
    // because setDip() sets it together with dipL.
    if (!probe.refNo && !probe.clearRef && !probe.pumpOpen && !probe.pumpClose && !probe.dipL) {
        return readyFuture(true);
    }
    if (existing && existing->signedAt) {
        error = QStringLiteral("Signed. The header is locked.");
        return readyFuture(false);
    }
    if (!canCapture() && !canSign()) {
        error = QStringLiteral("Not saved. That needs capture rights at %1.").arg(siteCode());
        return readyFuture(false);
    }
    error = std::nullopt;
    auto result = started<bool>();
    auto fail = [this, result](std::exception_ptr e) {
        debugLine(QStringLiteral("sheet not saved: "), whatOf(e));
        error = QStringLiteral("Could not save the sheet. Try again.");
        bump();
        fulfil(result, false);
    };
    whenFinished(this, ensureSheet(target, canSign()), [this, edit, result, fail](QFuture<std::optional<DieselSheet>> f) {
        std::optional<DieselSheet> sheet;
        try {
            sheet = resultOf(f);
        } catch (...) {
            return fail(std::current_exception());
        }
        if (!sheet) {
            bump();
            return fulfil(result, false);
        }
        // Asked again because the sheet may have been signed elsewhere and mirrored in while this
        // command waited.
        if (sheet->signedAt) {
            error = QStringLiteral("Signed. The header is locked.");
            bump();
            return fulfil(result, false);
        }
        DieselSheet::Changes c;
        if (auto refusal = edit(sheet, c)) {
            error = *refusal;
            bump();
            return fulfil(result, false);
        }
        const DieselSheet edited = sheet->copyWith(c);
        const QFuture<DieselSheet> written = attempt<DieselSheet>([&] { return writer_->sheet(edited); });
        whenFinished(this, written, [this, result, fail](QFuture<DieselSheet> w) {
            try {
                putSheet(resultOf(w));
            } catch (...) {
                return fail(std::current_exception());
            }
            bump();
            fulfil(result, true);
        }, kArea);
    }, kArea);
    return result->future();
}

QFuture<bool> DieselController::setPumpOpen(double litres) {
    if (litres < 0) {
        error = diesel_number_text::kNegativeMeter;
        return readyFuture(false);
    }
    return header(
        [litres](const std::optional<DieselSheet>& s, DieselSheet::Changes& c) -> std::optional<QString> {
            // Compared inside the edit, so a pump close set by a command earlier in the queue is
            // taken into account. With a close of 1450, an open of 1500 is refused and 1450 itself
            // is accepted.
            if (s && s->pumpClose && litres > *s->pumpClose) return diesel_number_text::openAboveClose(*s->pumpClose);
            c.pumpOpen = litres;
            return std::nullopt;
        },
        focusedTarget());
}

QFuture<bool> DieselController::setPumpClose(double litres) {
    if (litres < 0) {
        error = diesel_number_text::kNegativeMeter;
        return readyFuture(false);
    }
    return header(
        [litres](const std::optional<DieselSheet>& s, DieselSheet::Changes& c) -> std::optional<QString> {
            // The counterpart of the test in setPumpOpen(): a close equal to the open is accepted,
            // as for a shift in which nothing was pumped.
            if (s && s->pumpOpen && litres < *s->pumpOpen) return diesel_number_text::closeBelowOpen(*s->pumpOpen);
            c.pumpClose = litres;
            return std::nullopt;
        },
        focusedTarget());
}

QFuture<bool> DieselController::setDip(const QDateTime& at, double litres) {
    if (litres < 0) {
        error = QStringLiteral("A dip cannot be negative.");
        return readyFuture(false);
    }
    const Instant when = utcOf(at);
    return header(
        [litres, when](const std::optional<DieselSheet>&, DieselSheet::Changes& c) -> std::optional<QString> {
            c.dipL = litres;
            c.dipAt = when;
            return std::nullopt;
        },
        focusedTarget());
}

QFuture<bool> DieselController::setRefNo(const QString& text, const std::optional<QString>& key,
                                         const std::optional<ShiftWindow>& shiftWindow) {
    const QString ref = text.trimmed();
    // Measured after trimming, so spaces around the reference do not count towards the 40.
    if (ref.size() > 40) {
        error = QStringLiteral("The paper reference is longer than 40 characters.");
        return readyFuture(false);
    }
    // Whatever the caller leaves out is taken from the page, so a reference can also be set for
    // another holder or shift than the one on show.
    const Target target{key ? key : holderKey(), shiftWindow ? *shiftWindow : window()};
    return header(
        [ref](const std::optional<DieselSheet>& s, DieselSheet::Changes& c) -> std::optional<QString> {
            const QString present = s ? s->refNo.value_or(QString()) : QString();
            if (present == ref) return std::nullopt;  // nothing set: no write
            if (ref.isEmpty()) {
                // An unset refNo in the changes means leave it alone, so removing the reference
                // needs a flag of its own.
                c.clearRef = true;
            } else {
                c.refNo = ref;
            }
            return std::nullopt;
        },
        target);
}

// Adds a trimmed note on a new line: "a" and " b " give "a", a line break and "b". A blank note
// leaves the old text as it is, and blank old text is replaced without a leading line break.
QString DieselController::appendNote(const std::optional<QString>& notes, const QString& note) {
    const QString n = note.trimmed();
    if (n.isEmpty()) return notes.value_or(QString());
    if (notes && !notes->trimmed().isEmpty()) return *notes + QLatin1Char('\n') + n;
    return n;
}

// Signs in turn, so that pump and dip entries queued before it are on the sheet when the checks
// run. The holder and shift are fixed at the call, as in saveFill().
QFuture<bool> DieselController::sign(const QString& note) {
    auto result = started<bool>();
    const Target target = focusedTarget();
    inTurn([this, note, target, result](std::function<void()> done) {
        auto end = [result, done](bool ok) {
            fulfil(result, ok);
            done();
        };
        // The refusal of the sheet as it stands now (the command's holder and shift).
        const auto s = sheetAt(target);
        if (const auto refusal = signRefusalOf(s)) {
            error = refusal;
            return end(false);
        }
        const QString user = userId();
        if (user.isEmpty()) {
            error = QStringLiteral("Nothing to sign yet.");
            return end(false);
        }
        // Signing a signed sheet succeeds without a write, so the first signature, its time and
        // its notes are kept.
        if (s->signedAt) return end(true);
        // A note is required when the sheet has open checks or a live fill that the server
        // refused. The movements are searched by this sheet's id, because refusedFills() covers
        // only the sheet on show, which may be another by now.
        const bool needsNote = (target.holderKey && !flagsOfSheet(*s, *target.holderKey).isEmpty()) ||
                               std::any_of(movements->cbegin(), movements->cend(), [&](const DieselMovement& m) {
                                   return m.sheetId == s->id && !m.endDate && isRefused(m.id);
                               });
        if (needsNote && note.trimmed().isEmpty()) {
            error = QStringLiteral("Not signed. Say what you found: checks are open or a fill was not accepted.");
            return end(false);
        }
        error = std::nullopt;
        DieselSheet::Changes c;
        c.signedBy = user;
        c.signedAt = utcOf(clock());
        c.notes = appendNote(s->notes, note);
        // With no old notes and no new one the text is empty, and it is taken out of the changes
        // so that no blank note is written.
        if (c.notes->isEmpty()) c.notes.reset();
        const DieselSheet signedSheet = s->copyWith(c);
        const QFuture<DieselSheet> written = attempt<DieselSheet>([&] { return writer_->sheet(signedSheet); });
        whenFinished(this, written, [this, end](QFuture<DieselSheet> w) {
            try {
                putSheet(resultOf(w));
            } catch (...) {
                debugLine(QStringLiteral("sheet not signed: "), Guard::currentDetail());
                error = QStringLiteral("Could not sign the sheet. Try again.");
                bump();
                return end(false);
            }
            bump();
            end(true);
        }, kArea);
    });
    return result->future();
}

// Highlights the movement a check points to for a limited time. A check about the sheet as a whole
// has no movement and is ignored.
void DieselController::showCheck(const DieselFlag& flag) {
    if (!flag.movementId) return;
    const QString id = *flag.movementId;
    shownCheck = id;
    // The earlier timer is stopped first. Otherwise showing the same check twice would let the
    // first timer end the second highlight too soon.
    if (checkTimer_) scheduler_.cancel(*checkTimer_);
    checkTimer_ = scheduler_.singleShot(kCheckHighlight, [this, id] {
        checkTimer_.reset();
        if (shownCheck() == id) shownCheck = std::nullopt;
    });
}

}  // namespace qrd
