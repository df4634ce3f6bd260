/*
 * Holds the records and figures of machine hours for one site and window. A change of site leads
 * to load, a change of window to refreshWindow, or to a note that the read is owed while the page
 * is off screen. The device's mirror fills the observable lists first; then runWindow reads
 * shifts, hours and lines from the server, and hydrateFigures runs a chain of reads for stops and
 * meter readings. A changed list clears the cache keys and raises the revision, so getters compute
 * afresh. Each of the two kinds of read has a generation counter by which an older run sees that
 * it was overtaken.
 */
#include "app/modules/machine_hours/controllers/machine_hours_controller.h"
#include "app/modules/machine_hours/controllers/machine_hours_caches.h"
#include "app/core/site_machines.h"

#include <QDebug>
#include <QElapsedTimer>
#include <algorithm>

#include "app/core/perf.h"
#include "app/core/reactive/registry.h"
#include "app/core/shell/mine_sites.h"
#include "app/core/shell/shell_filter.h"
#include "app/core/shift_window.h"
#include "app/data/services/auth_service.h"
#include "app/data/services/realtime_service.h"
#include "app/data/services/sync_service.h"
#include "app/data/time_window.h"
#include "app/modules/downtime/downtime_writer.h"
#include "app/modules/machine_hours/machine_hours_sections.h"
#include "app/modules/shell/controllers/shell_controller.h"

namespace qrd {

namespace {

// Takes the place of a missing value in the joined keys, so that the fields after it keep their
// positions.
const QString kNull = QStringLiteral("null");

QDateTime localOf(const Instant& at) { return at.toQDateTime().toLocalTime(); }
// The same instant in UTC: for comparisons, with no time-zone look-up.
QDateTime utcAt(const Instant& at) { return QDateTime::fromMSecsSinceEpoch(at.msecsSinceEpoch(), Qt::UTC); }

// An instant as the backend's filters take it: UTC ISO-8601.
QString utcIso(const QDateTime& at) {
    return Instant::fromMSecsSinceEpoch(at.toMSecsSinceEpoch()).toIso();
}

QString ms(const QDateTime& at) { return at.isValid() ? QString::number(at.toMSecsSinceEpoch()) : kNull; }

Instant instantAt(const QDateTime& at) { return Instant::fromMSecsSinceEpoch(at.toMSecsSinceEpoch()); }

template <class E>
QString nameOr(const std::optional<E>& value) {
    return value ? enumName(*value) : kNull;
}

QDateTime dayStart(const QDate& date, int hour) { return ShiftSpec::localAt(date, hour); }

bool startsBefore(const Shift& a, const Shift& b) { return a.startsAt < b.startsAt; }

QString causeOf(const std::exception_ptr& error) {
    try {
        // A null pointer is not rethrown, which would be undefined, and ends at the general
        // sentence below.
        if (error) std::rethrow_exception(error);
    } catch (const BackendError& e) {
        // A backend error without a message still tells something by its code.
        return e.message().isEmpty() ? e.code() : e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("Something went wrong.");
}

// The message of a refusal because the server lacks a column (42703).
std::optional<QString> columnRefusalOf(const std::exception_ptr& error) {
    // Other errors, and no error at all, give none, so the caller can go on to treat them as plain
    // failures.
    try {
        if (error) std::rethrow_exception(error);
    } catch (const BackendError& e) {
        if (e.code() == QLatin1String("42703")) return e.message();
    } catch (...) {
    }
    return std::nullopt;
}

// The outcome of one read among several that run side by side. A read that came back with no rows
// counts as answered; what marks a failure is the stored error.
template <class T>
struct Answer {
    QList<T> rows;
    std::exception_ptr error;
    bool answered() const { return !error; }
};

template <class T>
void collect(QObject* context, QFuture<QList<T>> read, std::shared_ptr<Answer<T>> into, std::function<void()> done) {
    // The result or the error is stored before done runs, and done runs in both cases. A caller
    // that counts answers down therefore reaches zero even when some reads fail.
    whenFinished(context, read, [into, done](QFuture<QList<T>> f) {
        try {
            into->rows = resultOf(f);
        } catch (...) {
            into->error = std::current_exception();
        }
        done();
    });
}

}  // namespace

// ---- vocabulary ------------------------------------------------------------

QString labelOf(MhPeriod period) {
    switch (period) {
        case MhPeriod::shift: return QStringLiteral("Shift");
        case MhPeriod::day: return QStringLiteral("Day");
        case MhPeriod::week: return QStringLiteral("Week");
        case MhPeriod::month: return QStringLiteral("Month");
        case MhPeriod::range: return QStringLiteral("Range");
    }
    return {};
}

QString labelOf(Completeness completeness) {
    switch (completeness) {
        case Completeness::all: return QStringLiteral("All");
        case Completeness::whole: return QStringLiteral("Whole");
        case Completeness::holes: return QStringLiteral("Holes");
        case Completeness::flagged: return QStringLiteral("Flagged");
    }
    return {};
}

QString labelOf(MoreColumn column) {
    switch (column) {
        case MoreColumn::smrStartEnd: return QStringLiteral("SMR start / end");
        case MoreColumn::inShiftBetween: return QStringLiteral("In-shift / between shifts");
        case MoreColumn::stopsOpen: return QStringLiteral("Stops, Open");
        case MoreColumn::tapWithMeter: return QStringLiteral("TAP with a meter");
        case MoreColumn::shiftChecks: return QStringLiteral("Shift checks");
    }
    return {};
}

QString labelOf(MachineHoursSection section) {
    switch (section) {
        case MachineHoursSection::dailyReport: return QStringLiteral("Daily Report");
        case MachineHoursSection::summary: return QStringLiteral("Summary");
        case MachineHoursSection::availability: return QStringLiteral("Availability");
        case MachineHoursSection::meters: return QStringLiteral("Meters");
    }
    return {};
}

// Gives the seven production days up to the one that holds the last minute before the end. With
// days starting at 06:00 and an end at 06:00 on the 11th, t is 05:59 on the 11th, which still
// belongs to the 10th, so the range runs from 06:00 on the 4th to 06:00 on the 11th. Without the
// minute taken off, the day that just begins would count as the seventh.
TimeRange lastProductionDays(const QDateTime& end, int dayStartHour) {
    const QDateTime t = end.toLocalTime().addSecs(-60);
    QDate p = t.date();
    if (dayStart(p, dayStartHour) > t) p = p.addDays(-1);
    return {dayStart(p.addDays(-6), dayStartHour), dayStart(p.addDays(1), dayStartHour)};
}

MachineHoursSection defaultSectionForRoles(const QStringList& codes) {
    // This list is tried before engineering, so somebody with both "ceo" and "engineering" starts
    // on the summary. Codes that match neither start on the meters.
    static const QStringList management{"super_admin", "org_admin",   "ceo", "coo", "management",
                                        "mine_manager", "production_manager"};
    for (const auto& code : codes) {
        if (management.contains(code)) return MachineHoursSection::summary;
    }
    if (codes.contains(QStringLiteral("engineering"))) return MachineHoursSection::availability;
    return MachineHoursSection::meters;
}

// ---- construction and life cycle ------------------------------------------

MachineHoursController::MachineHoursController(ShellController* shell, Clock clock, QObject* parent,
                                               std::shared_ptr<RegistryQuery> registry)
    : QObject(parent), shell_(shell),
      clock_(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); })),
      workers_(Scheduler::system(), QStringLiteral("machine hours")), registry_(std::move(registry)) {
    // Any change of a data list recomputes what is cached over it. Wired
    // here rather than in onInit, so that a controller read before it starts
    // never serves figures of lists it has since replaced.
    workers_.everAll({sites.signal(), machines.signal(), shifts.signal(), hours.signal(), lines.signal(),
                      userSites.signal(), stops.signal(), readings.signal()},
                     [this] {
                         // The keys are cleared before the revision rises, so that whoever reads a
                         // getter on the new revision does not get a value cached over the old
                         // lists.
                         dropCaches();
                         revision = revision() + 1;
                     });
    // The sorted shifts are cached by site id alone, which does not change when the list does, so
    // the list's own signal has to drop them.
    connect(shifts.signal(), &ObservableSignal::changed, this, [this] { siteShifts_.reset(); });
}

MachineHoursController::~MachineHoursController() {
    onClose();
}

// A shell given at construction wins; otherwise the registry is asked on every call and must hold
// one.
ShellController& MachineHoursController::shell() const {
    if (shell_) return *shell_;
    return Registry::instance().find<ShellController>();
}

AuthService* MachineHoursController::auth() const { return Registry::instance().tryFind<AuthService>(); }

QDateTime MachineHoursController::nowLocal() const { return clock_().toLocalTime(); }

QDateTime MachineHoursController::hourNow() const { return shell().hourNow(); }

// The steps build on each other: the starting site and window are noted, then the watchers are
// set, then the remembered section and a waiting intent are taken, and load comes last so that it
// reads for the section and window these have chosen.
void MachineHoursController::onInit() {
    // 1. The data lists are watched from construction on.
    // 2.
    ShellController& s = shell();
    // Noted before the watchers exist, so that the first event is compared with the state at the
    // start and not with an empty key.
    lastSiteCode_ = s.filter().site().code;
    lastWindowKey_ = windowKey();
    // 3. and 4.
    workers_.ever(s.filter, [this](const ShellFilter&) { onFilterChanged(); });
    workers_.everAll({period.signal(), anchor.signal(), from.signal(), to.signal(), range.signal()},
                     [this] { onWindowInputsChanged(); });
    // 5. to 9.
    workers_.ever(s.tabIndex, [this](int) { onTabChanged(); });
    workers_.ever(s.machineHoursIntent, [this](const std::optional<MachineHoursIntent>&) { takeIntent(); });
    workers_.ever(s.hourNow, [this](const QDateTime&) { figuresIfShown(); });
    workers_.everAll({machineFilter.signal(), bucketFilter.signal()}, [this] { closeCardOutsideControls(); });
    workers_.ever(hostSections, [this](const QList<MachineHoursSection>&) { publishNotUsed(); });
    // 10.
    watchRealtime();
    // 11.
    restoreSection();
    // Taken after the restore. The order does not decide the section, since a picked section goes
    // before a remembered one, but both must be in before load asks which section is shown.
    takeIntent();
    publishNotUsed();
    load();
}

// Runs from the destructor as well, so it can run twice. The flag makes sure that the notice about
// unused filters is withdrawn once, and only if this controller put it up.
void MachineHoursController::onClose() {
    workers_.cancel();
    watches_.clear();
    if (notUsedShown_) {
        notUsedHere().set({});
        notUsedShown_ = false;
    }
}

void MachineHoursController::onFilterChanged() {
    const QString code = shell().filter().site().code;
    // With the site unchanged, the filter can matter here only through the window, which has its
    // own check.
    if (code == lastSiteCode_) {
        onWindowInputsChanged();
        return;
    }
    lastSiteCode_ = code;
    // The new site may bring another window too. Noting its key now keeps a later window check
    // from asking for a refresh on top of the load below.
    lastWindowKey_ = windowKey();
    // A machine filter and an open card belong to the site that was left, so both are reset.
    machineFilter = kAllMachines;
    closeCard();
    if (pageOnScreen()) load();
    else reloadOwed_ = true;
}

void MachineHoursController::onWindowInputsChanged() {
    // A window that reaches back past the shifts read from the mirror reads
    // them again from there.
    if (shiftsFrom_ && AppRepository::isConfigured() && shiftsNeededFrom(anchorDay()) < *shiftsFrom_) mirrorShifts();
    // Taken after the shifts were read again, since the window can follow from the last ended
    // shift. Inputs that change without moving the window, such as a first and a last day swapped,
    // give the same key and read nothing.
    const QString key = windowKey();
    if (key == lastWindowKey_) return;
    lastWindowKey_ = key;
    if (pageOnScreen()) refreshWindow();
    else refreshOwed_ = true;
}

void MachineHoursController::onTabChanged() {
    publishNotUsed();
    if (!pageOnScreen()) return;
    // A full load covers what a refresh would do, so an owed reload settles both debts.
    if (reloadOwed_) {
        reloadOwed_ = false;
        refreshOwed_ = false;
        load();
    } else if (refreshOwed_) {
        refreshOwed_ = false;
        refreshWindow();
    } else {
        // With nothing owed, the figures may still have grown old while the page was away; their
        // read stamps decide what is asked.
        figuresIfShown();
    }
}

void MachineHoursController::watchRealtime() {
    auto* realtime = Registry::instance().tryFind<RealtimeService>();
    if (!realtime) return;
    // Each table re-reads only its own list.
    auto on = [this, realtime](const QString& table, std::function<void()> reread) {
        // The handles are kept in a member so that the watches last until onClose clears them.
        watches_.push_back(realtime->watch({table}, [reread = std::move(reread)] {
            if (AppRepository::isConfigured()) reread();
        }));
    };
    on(QStringLiteral("sites"), [this] { mirrorSites(); });
    on(QStringLiteral("machines"), [this] { mirrorMachines(); });
    on(QStringLiteral("users"), [this] {
        mirrorUsers();
        mirrorUserSites();
    });
    on(QStringLiteral("shifts"), [this] {
        // Shifts go first, because the hours and lines are picked by the ids of the shifts in the
        // window.
        mirrorShifts();
        mirrorWindowRows();
    });
}

// ---- site and shifts --------------------------------------------------------

std::optional<Site> MachineHoursController::site() const {
    // Codes are compared without regard to case. The result is none until the mirror has the
    // site's row, and callers have to cope with that.
    const QString code = shell().filter().site().code.toLower();
    for (const auto& s : sites()) {
        if (s.code.toLower() == code) return s;
    }
    return std::nullopt;
}

ShiftSpec MachineHoursController::spec() const {
    // The site's own hours decide where its row is known; before that the shell's do.
    if (auto s = site()) return ShiftSpec::forSite(s->dayStartHour, s->shiftHours);
    return shell().spec();
}

QList<Shift> MachineHoursController::siteShifts() const {
    const auto s = site();
    if (!s) return {};
    // Valid for one site at a time: another id falls through and replaces the entry. A change of
    // the shifts list empties it from the constructor's watcher.
    if (siteShifts_ && siteShifts_->first == s->id) return siteShifts_->second;
    QList<Shift> out;
    for (const auto& shift : shifts()) {
        if (shift.siteId == s->id) out.append(shift);
    }
    std::stable_sort(out.begin(), out.end(), startsBefore);
    siteShifts_.emplace(s->id, out);
    return out;
}

// Instants compare as instants: no conversion to local time is needed.
bool MachineHoursController::hasEnded(const Shift& shift) const { return !(utcAt(shift.endsAt) > hourNow()); }

std::optional<Shift> MachineHoursController::lastEndedShift() const {
    // The last in start order that has ended: walked from the latest, it is
    // found after the few that still run, whatever the history's length.
    const QList<Shift> all = siteShifts();
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        // A shift that ends at 18:00 counts as ended when hourNow is exactly 18:00, as only a
        // later end keeps it running.
        if (hasEnded(*it)) return *it;
    }
    return std::nullopt;
}

std::optional<Shift> MachineHoursController::sheetShift() const {
    const QList<Shift> all = siteShifts();
    // With both a day and a kind chosen, that very shift is wanted or none: a missing night shift
    // is not replaced by another one.
    if (anchor() && sheetKind()) {
        for (const auto& shift : all) {
            if (shift.shiftType == *sheetKind() && shift.shiftDate.date() == *anchor()) return shift;
        }
        return std::nullopt;
    }
    if (auto ended = lastEndedShift()) return ended;
    // On a site where no shift has ended yet, the one that starts latest stands in.
    if (!all.isEmpty()) return all.last();
    return std::nullopt;
}

QList<Shift> MachineHoursController::shiftsInWindow() {
    // A shift belongs to the window by its start alone. One that began before the window and runs
    // into it is left out, and one that begins inside it counts even if it ends later.
    return data<QList<Shift>>(QStringLiteral("shifts"), [this] {
        const auto s = site();
        if (!s) return QList<Shift>{};
        // In UTC: a local bound would look the time zone up on every comparison.
        const TimeRange local = window();
        const TimeRange w{local.start.toUTC(), local.end.toUTC()};
        QList<Shift> out;
        for (const auto& shift : shifts()) {
            if (shift.siteId == s->id && w.contains(utcAt(shift.startsAt))) out.append(shift);
        }
        std::stable_sort(out.begin(), out.end(), startsBefore);
        return out;
    });
}

QList<Machine> MachineHoursController::machinesAtSite() const {
    const auto s = site();
    if (!s) return {};
    return machinesOfSite(machines(), s->id);
}

std::optional<Machine> MachineHoursController::machine(const QString& id) {
    const auto byId = machineById();
    auto it = byId.constFind(id);
    if (it == byId.constEnd()) return std::nullopt;
    return *it;
}

QString MachineHoursController::fleetNo(const QString& id) {
    const auto m = machine(id);
    if (!m || m->fleetNo.isEmpty()) return QStringLiteral("\u2014");
    return m->fleetNo;
}

std::optional<QDateTime> MachineHoursController::shiftStartOf(const MachineShiftHours& row) {
    // The shift in the window's list is asked first. A row whose shift is not there falls back on
    // the start it carries itself, and without that there is no start to give.
    const auto byId = shiftById();
    auto it = byId.constFind(row.shiftId);
    if (it != byId.constEnd()) return localOf(it->startsAt);
    if (row.shiftStartsAt) return localOf(*row.shiftStartsAt);
    return std::nullopt;
}

bool MachineHoursController::isNight(const MachineShiftHours& row) {
    const auto byId = shiftById();
    auto it = byId.constFind(row.shiftId);
    if (it != byId.constEnd()) return it->shiftType == ShiftKind::night;
    return row.shiftType == ShiftKind::night;
}

// ---- period -----------------------------------------------------------------

QDate MachineHoursController::anchorDay() const {
    // A chosen day wins, then the day of the last ended shift, then today. A site that has not
    // worked since Friday thus opens on Friday and not on an empty day.
    if (anchor()) return *anchor();
    if (auto ended = lastEndedShift()) return ended->shiftDate.date();
    return hourNow().toLocalTime().date();
}

// Works out the span the page shows, in whole production days unless a shift or an exact range is
// given. For a week anchored on the 10th with days starting at 06:00, the first day is the 4th and
// the end is the start of the 11th: 06:00 on the 4th to 06:00 on the 11th.
TimeRange MachineHoursController::window() const {
    const int h = spec().dayStartHour();
    const QDate d = anchorDay();
    // Takes both days as included, which is why the end is the start of the day after the last
    // one.
    auto days = [h](const QDate& first, const QDate& last) {
        return TimeRange{dayStart(first, h), dayStart(last.addDays(1), h)};
    };
    switch (period()) {
        case MhPeriod::shift:
            if (auto s = sheetShift()) return {localOf(s->startsAt), localOf(s->endsAt)};
            // Without a shift to show, the whole anchor day is shown.
            return days(d, d);
        case MhPeriod::day: return days(d, d);
        case MhPeriod::week: return days(d.addDays(-6), d);
        case MhPeriod::month: {
            // The month runs from its first day to the first of the next, so the anchor's place
            // within it does not matter.
            const QDate first(d.year(), d.month(), 1);
            return {dayStart(first, h), dayStart(first.addMonths(1), h)};
        }
        case MhPeriod::range: {
            // An exact range goes before the two picked days, which are read only when it is
            // empty.
            if (range()) return *range();
            QDate first = from().value_or(d);
            QDate last = to().value_or(d);
            // Days picked in the wrong order are swapped, and a missing one is the anchor day:
            // with only a first day of the 12th and an anchor on the 10th, the 10th to the 12th
            // are shown.
            if (last < first) std::swap(first, last);
            return days(first, last);
        }
    }
    return days(d, d);
}

CountedWindow MachineHoursController::counted() const {
    const ShiftSpec s = spec();
    return countedWindow(s.dayStartHour(), s.shiftHours(), hourNow(), window());
}

bool MachineHoursController::tooLong(const CountedWindow& counted) {
    // A span of exactly the limit still passes.
    return counted.start.msecsTo(counted.end) > kMaxCountedSeconds * 1000;
}

TimeRange MachineHoursController::lastSevenDays() const {
    return lastProductionDays(counted().end, spec().dayStartHour());
}

void MachineHoursController::pickPeriod(MhPeriod next) {
    // The day now shown is made the anchor before the period changes. Otherwise it would go on
    // following the last ended shift and the new period could move away from what was on screen.
    if (!anchor()) anchor = anchorDay();
    range = std::nullopt;
    period = next;
}

QDate MachineHoursController::pickAnchor(const QDate& date) {
    anchor = date;
    return date;
}

void MachineHoursController::pickFrom(const QDate& date) {
    // An exact range would hide the picked day in window(), so it goes first.
    range = std::nullopt;
    from = date;
}

void MachineHoursController::pickTo(const QDate& date) {
    range = std::nullopt;
    to = date;
}

void MachineHoursController::showRange(const TimeRange& exact) {
    period = MhPeriod::range;
    range = exact;
}

void MachineHoursController::showLastSevenDays() {
    const TimeRange r = lastSevenDays();
    showRange(ShiftSpec::clampRange(r.start, r.end));
}

// ---- sections and permissions ---------------------------------------------

QList<MachineHoursSection> MachineHoursController::sections() const {
    using S = MachineHoursSection;
    // On its own page, or with no host that names sections, the daily report is the one section
    // there is.
    if (shell().currentDestination() == NavId::machineHours || hostSections().isEmpty()) return {S::dailyReport};
    const auto s = site();
    AuthService* a = auth();
    // With a known site the permission is asked there; without one, a grant at some place is
    // enough to decide.
    const bool reads = a && (s ? a->canAt(QStringLiteral("report.read"), s->id) : a->can(QStringLiteral("report.read")));
    QList<S> out;
    for (S section : hostSections()) {
        // Meters and the daily report stay open to those who may not read reports.
        if (reads || section == S::meters || section == S::dailyReport) out.append(section);
    }
    // Keeps the list from being empty, which section() relies on when it takes the first entry.
    if (out.isEmpty()) return {S::meters};
    return out;
}

MachineHoursSection MachineHoursController::section() const {
    const auto allowed = sections();
    // The first allowed choice wins: what was picked in this visit, then what was remembered, then
    // what the role suggests. A remembered section that the user may no longer see is passed over
    // and not erased.
    for (const auto& choice : {pickedSection(), rememberedSection(), std::optional(roleDefaultSection())}) {
        if (choice && allowed.contains(*choice)) return *choice;
    }
    return allowed.first();
}

MachineHoursSection MachineHoursController::roleDefaultSection() const {
    return defaultSectionForRoles(roleCodesHere());
}

QStringList MachineHoursController::roleCodesHere() const {
    AuthService* a = auth();
    if (!a) return {};
    const auto s = site();
    QStringList out;
    for (const auto& g : a->grants()) {
        // Organisation-wide grants count at every site. While the site is unknown, all grants
        // count.
        if (!s || g.isOrgWide() || g.siteId == s->id) out << g.code;
    }
    return out;
}

void MachineHoursController::pickSection(MachineHoursSection next) {
    pickedSection = next;
    // A pick is kept three ways: for this visit, as the remembered choice, and in the preferences
    // for the next start.
    rememberedSection = next;
    rememberSection(next);
    figuresIfShown();
}

bool MachineHoursController::canAt(const QString& permission, const QString& siteId) const {
    AuthService* a = auth();
    return a && a->canAt(permission, siteId);
}

bool MachineHoursController::canCapture() const {
    AuthService* a = auth();
    if (!a) return false;
    if (auto s = site()) return a->canAt(QStringLiteral("logsheet.capture"), s->id);
    return a->can(QStringLiteral("logsheet.capture"));
}

void MachineHoursController::restoreSection() {
    auto* prefs = Registry::instance().tryFind<Preferences>();
    if (!prefs) return;
    try {
        const auto stored = prefs->string(kSectionKey);
        if (!stored) return;
        const auto found = tryEnumByName<MachineHoursSection>(*stored);
        // An unknown name is ignored, and a choice already remembered is not overwritten by the
        // stored one.
        if (found && !rememberedSection()) {
            rememberedSection = *found;
            figuresIfShown();
        }
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("machine hours section restore: ") + QString::fromUtf8(e.what());
    }
}

void MachineHoursController::rememberSection(MachineHoursSection next) {
    auto* prefs = Registry::instance().tryFind<Preferences>();
    if (!prefs) return;
    try {
        prefs->setString(kSectionKey, enumName(next));
    } catch (...) {
        // A preference that cannot be written costs only the choice next time.
    }
}

// ---- narrowing and card ---------------------------------------------------

QMap<MachineBucket, int> MachineHoursController::classCounts() {
    using B = MachineBucket;
    // The buckets start at zero so that one without machines is still listed; only the road bucket
    // may be taken out again.
    auto count = [this]() {
        QMap<B, int> out;
        for (B b : {B::loaders, B::adt, B::rdt, B::rd, B::dozers, B::support}) out.insert(b, 0);
        return out;
    };
    // An empty road bucket is kept if the site has a road machine at all, for then the zero says
    // that none was at work or passed the filter.
    auto dropEmptyRoad = [this](QMap<B, int>& out) {
        if (out.value(B::rd) != 0) return;
        for (const auto& m : machinesAtSite()) {
            if (m.machineClass == MachineClass::rd) return;
        }
        out.remove(B::rd);
    };
    const MachineHoursSection here = section();
    // These two sections count the machines present in the window's shifts. The others count the
    // machines of the figures, and use the other cache, whose key follows the figures.
    if (here == MachineHoursSection::meters || here == MachineHoursSection::dailyReport) {
        return memo<QMap<B, int>>(QStringLiteral("classCounts"), [this, count, dropEmptyRoad] {
            QMap<B, int> out = count();
            const QString f = machineFilter();
            const auto byId = machineById();
            QSet<QString> seen;
            for (const auto& shift : shiftsInWindow()) {
                for (const auto& id : machinesPresentIn(shift)) {
                    // A machine that worked several shifts is counted once: one present in both
                    // day and night adds 1, not 2.
                    if ((f != kAllMachines && f != id) || seen.contains(id)) continue;
                    auto it = byId.constFind(id);
                    // An id without a machine row has no class and so cannot be put in a bucket.
                    if (it == byId.constEnd()) continue;
                    seen.insert(id);
                    out[bucketOf(it->machineClass)] += 1;
                }
            }
            dropEmptyRoad(out);
            return out;
        });
    }
    return figuresMemo<QMap<B, int>>(QStringLiteral("classCounts"), [this, here, count, dropEmptyRoad] {
        QMap<B, int> out = count();
        // The summary does not use the machine filter, so its counts leave it out too.
        const QString f = here == MachineHoursSection::summary ? kAllMachines : machineFilter();
        auto passes = [&f](const QString& id) { return f == kAllMachines || f == id; };
        if (const auto figures = this->figures()) {
            // Every machine of the figures that passes the narrowing.
            bool road = false;
            for (const auto& row : figures->machines()) {
                // Noted before the filter is applied: a road machine that the filter hides still
                // keeps its bucket at zero.
                road = road || row.machine.machineClass == MachineClass::rd;
                if (passes(row.machine.id)) out[bucketOf(row.machine.machineClass)] += 1;
            }
            if (out.value(B::rd) == 0 && !road) out.remove(B::rd);
            return out;
        }
        // Without figures: the site's working machines that pass the narrowing.
        for (const auto& m : machinesAtSite()) {
            if (m.isSelectable() && passes(m.id)) out[bucketOf(m.machineClass)] += 1;
        }
        dropEmptyRoad(out);
        return out;
    });
}

int MachineHoursController::activeNarrowing() const {
    const MachineHoursSection here = section();
    // Counts the narrowings that have an effect in the section shown. A machine chosen elsewhere
    // does not count on the summary, and the completeness choice counts on the meters alone.
    int n = bucketFilter() ? 1 : 0;
    if (machineFilter() != kAllMachines && here != MachineHoursSection::summary) ++n;
    if (here == MachineHoursSection::availability && availabilityShow() != AvailabilityShow::all) ++n;
    if (here == MachineHoursSection::meters && completeness() != Completeness::all) ++n;
    return n;
}

void MachineHoursController::clearNarrowing() {
    const MachineHoursSection here = section();
    // Clears what activeNarrowing counts in this section and leaves the rest, so a machine filter
    // outlives a clear on the summary.
    if (here != MachineHoursSection::summary) machineFilter = kAllMachines;
    bucketFilter = std::nullopt;
    if (here == MachineHoursSection::availability) availabilityShow = AvailabilityShow::all;
    if (here == MachineHoursSection::meters) completeness = Completeness::all;
}

void MachineHoursController::pickMachine(const QString& id) {
    machineFilter = id;
    // One machine already fixes its class, and a group filter of another class left beside it
    // would empty the list.
    if (id != kAllMachines) bucketFilter = std::nullopt;
}

void MachineHoursController::selectGroup(FleetGroup group) {
    // A card shows either a machine or a group. The other choice is emptied first, so that the two
    // are not set together at any moment.
    cardMachineId = std::nullopt;
    cardGroup = group;
}

void MachineHoursController::selectMachine(const QString& id) {
    cardGroup = std::nullopt;
    cardMachineId = id;
}

void MachineHoursController::openGroup(FleetGroup group) {
    const auto s = site();
    if (!s) return;
    MachineHoursFor options;
    options.section = MachineHoursSection::availability;
    options.bucket = bucket(group);
    // The way leads through the shell's intent, which takeIntent picks up, so an opened group also
    // resets the other filters.
    shell().showMachineHoursFor(s->code, options);
}

void MachineHoursController::closeCard() {
    cardMachineId = std::nullopt;
    cardGroup = std::nullopt;
}

void MachineHoursController::closeCardOutsideControls() {
    const auto bucketOfMachine = [this](const QString& id) -> std::optional<MachineBucket> {
        const auto m = machine(id);
        if (!m) return std::nullopt;
        return bucketOf(m->machineClass);
    };
    // An open card whose machine or group the filters now hide would show figures for something no
    // longer in the list.
    if (mhCardOutsideNarrowing(cardMachineId(), cardGroup(), machineFilter(), bucketFilter(), bucketOfMachine)) {
        closeCard();
    }
}

// ---- screen presence and intent -------------------------------------------

bool MachineHoursController::pageOnScreen() const {
    const NavId here = shell().currentDestination();
    // The page can be seen in two places: at its own destination, or inside the reports once these
    // have named the sections they host.
    return here == NavId::machineHours || (!hostSections().isEmpty() && here == NavId::reports);
}

void MachineHoursController::publishNotUsed() {
    if (pageOnScreen()) {
        // The flag notes that this controller put the text up, so that leaving the page does not
        // clear one set by somebody else.
        notUsedHere().set(FilterNotUsed{{FilterControl::crew, kNotUsedText}, {FilterControl::section, kNotUsedText}});
        notUsedShown_ = true;
    } else if (notUsedShown_) {
        notUsedHere().set({});
        notUsedShown_ = false;
    }
}

void MachineHoursController::takeIntent() {
    // Taking the intent also removes it from the shell, so a second call finds nothing and changes
    // nothing.
    const auto intent = shell().takeMachineHoursIntent();
    if (!intent) return;
    // Set as picked but not remembered: a link from elsewhere shows its section for this visit and
    // leaves the user's own choice in the preferences.
    pickedSection = intent->section;
    if (intent->range) showRange(*intent->range);
    machineFilter = intent->machineId.value_or(kAllMachines);
    // A named machine wins over a named group, by the same rule as pickMachine.
    bucketFilter = intent->machineId ? std::nullopt : intent->bucket;
    completeness = Completeness::all;
    availabilityShow = AvailabilityShow::all;
    cardGroup = std::nullopt;
    cardMachineId = intent->machineId;
    figuresIfShown();
}

// ---- keys and caches ------------------------------------------------------

QString MachineHoursController::windowKey() const {
    // Both ends of the window in milliseconds, so two ways of choosing the same span give the same
    // key.
    const TimeRange w = window();
    return ms(w.start) + QLatin1Char('|') + ms(w.end);
}

// The key that guards values computed from the records. It holds the lists' sizes and not their
// contents, so a row replaced by another leaves it as it was; such a change is noticed because
// dropCaches clears the stored key when a list signals.
QString MachineHoursController::currentDataKey() const {
    const auto s = site();
    const TimeRange w = window();
    return QStringList{s ? s->id : kNull,
                       s ? QString::number(s->shiftHours) : kNull,
                       ms(w.start),
                       ms(w.end),
                       QString::number(hours().size()),
                       QString::number(shifts().size()),
                       QString::number(machines().size()),
                       QString::number(lines().size())}
        .join(QLatin1Char('|'));
}

// Extends the data key by what narrows the rows or decides what the user may see: filters, the
// current hour, permissions and the user. A value in the memo cache may depend on these but on no
// other input, or it would go stale unseen.
QString MachineHoursController::narrowingKey() const {
    QStringList grants;
    QString user = kNull;
    if (AuthService* a = auth()) {
        // The codes themselves, so that a grant swapped for another is seen.
        QStringList codes = a->permissions().values();
        // The sets have no fixed order, so the codes are sorted; otherwise the same permissions
        // could give two different keys.
        codes.sort();
        grants << codes.join(QLatin1Char(','));
        const SitePermissions& bySite = a->permissionsBySite();
        for (auto it = bySite.constBegin(); it != bySite.constEnd(); ++it) {
            QStringList here = it.value().values();
            here.sort();
            grants << it.key() + QLatin1Char('=') + here.join(QLatin1Char(','));
        }
        if (a->user()) user = a->user()->id;
    }
    return QStringList{currentDataKey(), machineFilter(), nameOr(bucketFilter()), enumName(completeness()),
                       ms(hourNow()), grants.join(QLatin1Char(';')), user, QString::number(userSites().size())}
        .join(QLatin1Char('|'));
}

void MachineHoursController::dropCaches() {
    // Clearing the keys is enough. A real key contains separators and is not empty, so the next
    // read sees a difference and empties the caches itself.
    dataKey_.clear();
    memoKey_.clear();
}

QHash<QString, Shift> MachineHoursController::shiftById() {
    return data<QHash<QString, Shift>>(QStringLiteral("shiftById"), [this] {
        QHash<QString, Shift> out;
        for (const auto& s : shiftsInWindow()) out.insert(s.id, s);
        return out;
    });
}

QHash<QString, QList<MachineShiftHours>> MachineHoursController::hoursByShift() {
    return data<QHash<QString, QList<MachineShiftHours>>>(QStringLiteral("hoursBy"), [this] {
        const auto inWindow = shiftById();
        QHash<QString, QList<MachineShiftHours>> out;
        for (const auto& h : hours()) {
            // Rows of shifts outside the window are left out here; hoursOf looks those up
            // directly.
            if (inWindow.contains(h.shiftId)) out[h.shiftId].append(h);
        }
        return out;
    });
}

QHash<QString, QList<LogsheetLine>> MachineHoursController::linesByShift() {
    return data<QHash<QString, QList<LogsheetLine>>>(QStringLiteral("linesBy"), [this] {
        const auto inWindow = shiftById();
        QHash<QString, QList<LogsheetLine>> out;
        for (const auto& l : lines()) {
            // Lines that are no longer live are dropped at this point, so users of the map need
            // not test for them.
            if (l.isLive() && inWindow.contains(l.shiftId)) out[l.shiftId].append(l);
        }
        return out;
    });
}

QHash<QString, Machine> MachineHoursController::machineById() {
    return data<QHash<QString, Machine>>(QStringLiteral("machineById"), [this] {
        QHash<QString, Machine> out;
        for (const auto& m : machines()) out.insert(m.id, m);
        return out;
    });
}

QList<MachineShiftHours> MachineHoursController::hoursOf(const Shift& shift) {
    // Shifts in the window come from the grouped map. One outside it, such as the sheet's shift,
    // is searched for in the whole list; asking the map would give an empty list and hide its
    // rows.
    if (shiftById().contains(shift.id)) return hoursByShift().value(shift.id);
    QList<MachineShiftHours> out;
    for (const auto& h : hours()) {
        if (h.shiftId == shift.id) out.append(h);
    }
    return out;
}

QList<LogsheetLine> MachineHoursController::linesOf(const Shift& shift) {
    // The same two ways as in hoursOf, with the live test repeated for the direct search.
    if (shiftById().contains(shift.id)) return linesByShift().value(shift.id);
    QList<LogsheetLine> out;
    for (const auto& l : lines()) {
        if (l.shiftId == shift.id && l.isLive()) out.append(l);
    }
    return out;
}

QSet<QString> MachineHoursController::machinesPresentIn(const Shift& shift) {
    // A machine is present if a line names it as excavator or truck or if it has an hours row, so
    // one without loads still appears through its hours. The set counts it once.
    QSet<QString> out;
    for (const auto& l : linesOf(shift)) {
        out.insert(l.excavatorId);
        out.insert(l.truckId);
    }
    for (const auto& h : hoursOf(shift)) out.insert(h.machineId);
    return out;
}

// ---- links to other pages -------------------------------------------------

std::optional<Site> MachineHoursController::siteById(const QString& id) const {
    for (const auto& s : sites()) {
        if (s.id == id) return s;
    }
    return std::nullopt;
}

ShiftSpec MachineHoursController::specAt(const QString& siteId) const {
    if (auto s = siteById(siteId)) return ShiftSpec::forSite(s->dayStartHour, s->shiftHours);
    return spec();
}

void MachineHoursController::openLogsheetAt(const MeterHole& hole) {
    auto s = siteById(hole.shift.siteId);
    if (!s) s = site();
    if (!s) return;
    // Opens on the first hour of the hole if that is known, and at the start of the shift
    // otherwise.
    shell().showLogsheetFor(hole.firstHour.value_or(localOf(hole.shift.startsAt)), s->code);
    // Fresh hours when the user comes back: any window read under way is
    // dropped and the shift is asked again.
    ++readGeneration_;
    // Without its stamp the shift is due again at the next refresh, even one that is not forced.
    // The raised generation above keeps a read already under way from stamping it as fresh with
    // hours read before the change.
    hoursReadAt_.remove(hole.shift.id);
    refreshOwed_ = true;
}

// Points the shell's filter at the shift the stop began in, places the time mark at the stop and
// goes to the downtime page. The window comes from the stop's own shift if it is in the list, and
// is worked out from the site's shift pattern otherwise.
void MachineHoursController::openDowntimeAt(const Downtime& stop) {
    auto s = siteById(stop.siteId);
    if (!s) s = site();
    if (!s) return;
    ShellController& sh = shell();
    const auto entry = siteWithCodeIgnoringCase(s->code);
    std::optional<Shift> shift;
    for (const auto& candidate : shifts()) {
        if (candidate.id == stop.shiftId) shift = candidate;
    }
    const QDateTime stoppedAt = localOf(stop.stoppedAt);
    TimeRange w;
    bool night;
    if (shift) {
        w = {localOf(shift->startsAt), localOf(shift->endsAt)};
        night = shift->shiftType == ShiftKind::night;
    } else {
        // Uses the pattern of the stop's site, which can differ from that of the site on screen.
        const ShiftWindow around = ShiftWindow::containing(specAt(s->id), stoppedAt);
        w = {around.start, around.end};
        night = around.kind == ShiftKind::night;
    }
    const ShellFilter& current = sh.filter();
    ShellFilterChange change;
    if (entry) change.site = *entry;
    // A section belongs to a site, so it is cleared when the site changes and kept when it does
    // not.
    if (entry && entry->code != current.site().code) change.section = std::nullopt;
    change.period = RulerPeriod::shift;
    change.shiftType = night ? ShiftType::night : ShiftType::day;
    change.window = w;
    sh.changeFilter(current.copyWith(change));
    QDateTime focus = stoppedAt;
    // The mark has to lie inside the window. In a shift from 06:00 to 18:00, a stop begun at 05:30
    // is marked at 06:00 and one at 18:00 at 17:59, the last minute before the end.
    if (focus < w.start) focus = w.start;
    const QDateTime last = w.end.addSecs(-60);
    if (focus > last) focus = last;
    sh.scrubTime = focus;
    // The user may change stops over there. Dropping these stamps makes the next figures run ask
    // for them again; the stamps of the readings stay.
    for (auto it = figuresReadAt_.begin(); it != figuresReadAt_.end();) {
        if (it.key().startsWith(QLatin1String("stops|"))) it = figuresReadAt_.erase(it);
        else ++it;
    }
    sh.goTo(NavId::downtime);
}

void MachineHoursController::openMetersFor(const QString& machineId) {
    const auto s = site();
    if (!s) return;
    MachineHoursFor options;
    options.section = MachineHoursSection::meters;
    options.machineId = machineId;
    const CountedWindow c = counted();
    // When the counted window is a fallback, it is not the one the period names, so the link has
    // to carry it along. A shift that starts at its start is named as a shift; failing that, the
    // exact range is passed.
    if (c.fallback) {
        for (const auto& shift : siteShifts()) {
            if (localOf(shift.startsAt) == c.start) options.shift = shiftSpanOf(shift);
        }
        if (!options.shift) options.range = TimeRange{c.start, c.end};
    }
    shell().showMachineHoursFor(s->code, options);
}

// ---- mirror -----------------------------------------------------------------

void MachineHoursController::mirror() {
    // The order matters: site() needs the sites to find the shifts, and the window's rows need the
    // ids of the shifts.
    mirrorSites();
    mirrorMachines();
    mirrorUserSites();
    mirrorUsers();
    mirrorShifts();
    mirrorWindowRows();
}

void MachineHoursController::mirrorSites() { sites = AppRepository::instance().getLocal<Site>(); }

void MachineHoursController::mirrorMachines() { machines = AppRepository::instance().getLocal<Machine>(); }

void MachineHoursController::mirrorUsers() { users = AppRepository::instance().getLocal<AppUser>(); }

void MachineHoursController::mirrorUserSites() { userSites = AppRepository::instance().getLocal<UserSite>(); }

// Gives the earliest day the page may touch. For a range it takes the earliest of the day, the
// exact range's start and the picked days, which can reach further back than the window but not
// fall short of it.
QDate MachineHoursController::firstDayShown(const QDate& day) const {
    QDate first = day;
    switch (period()) {
        case MhPeriod::week: first = day.addDays(-6); break;
        case MhPeriod::month: first = QDate(day.year(), day.month(), 1); break;
        case MhPeriod::range:
            if (range()) first = std::min(first, range()->start.toLocalTime().date());
            if (from()) first = std::min(first, *from());
            if (to()) first = std::min(first, *to());
            break;
        case MhPeriod::shift:
        case MhPeriod::day: break;
    }
    return first;
}

QDateTime MachineHoursController::shiftsNeededFrom(const QDate& day) const {
    // One day more than shown is taken. A week anchored on the 10th shows from the 4th, so the
    // shifts are needed from the start of the 3rd.
    return dayStart(firstDayShown(day).addDays(-1), spec().dayStartHour());
}

// The site's shifts from a day before the first the page shows, and the one
// before those (the daily report steps back onto it): what the window, the
// daily report and the last ended shift need, however long the history.
void MachineHoursController::mirrorShifts() {
    const auto s = site();
    // Shifts of a site that cannot be found are not kept, and with no reach noted a window change
    // does not try to read them again.
    if (!s) {
        shifts = QList<Shift>{};
        shiftsFrom_.reset();
        return;
    }
    AppRepository& repo = AppRepository::instance();
    const QString siteKey = QStringLiteral("siteId");
    const QString start = QStringLiteral("startsAt");
    // Asked by the start alone, which its index answers from the recent
    // shifts; asked by site as well, the mirror would walk the site's whole
    // history.
    auto ofSite = [&](QList<Shift> rows) {
        rows.removeIf([&](const Shift& shift) { return shift.siteId != s->id; });
        return rows;
    };
    auto since = [&](const QDateTime& at) {
        return ofSite(repo.getLocal<Shift>(
            Query().where_(start, Condition::Op::greaterOrEqual, utcIso(at)).order(start)));
    };
    // Without an anchor the last ended shift is not known yet, because it is looked up in the very
    // shifts read here. Today serves as a first guess.
    std::optional<QDateTime> from = shiftsNeededFrom(anchor().value_or(hourNow().toLocalTime().date()));
    QList<Shift> got = since(*from);
    if (!anchor()) {
        // Without an anchor the page shows the last ended shift's day, which
        // lies before today when the site has not worked since.
        const Shift* last = nullptr;
        for (const auto& shift : got) {
            if (hasEnded(shift) && (!last || last->startsAt < shift.startsAt)) last = &shift;
        }
        if (!last) {
            // No ended shift among the recent ones: the site's whole history is read, and the
            // empty start records that nothing lies further back.
            from.reset();
            got = repo.getLocal<Shift>(Query().eq(siteKey, s->id));
        } else if (const QDateTime need = shiftsNeededFrom(last->shiftDate.date()); need < *from) {
            // The last ended shift's day needs an earlier start than the guess, so the shifts are
            // read a second time from there.
            from = need;
            got = since(need);
        }
    }
    if (from) {
        // Eight of the latest earlier shifts are asked for whatever their site, in the hope that
        // one belongs to this site.
        QList<Shift> before = ofSite(repo.getLocal<Shift>(
            Query().where_(start, Condition::Op::less, utcIso(*from)).order(start, false).limitTo(8)));
        if (before.isEmpty()) {
            // Other sites' shifts came first: ask by site after all.
            before = repo.getLocal<Shift>(Query()
                                              .eq(siteKey, s->id)
                                              .where_(start, Condition::Op::less, utcIso(*from))
                                              .order(start, false)
                                              .limitTo(1));
        }
        // Sorted latest first, so the first is the shift just before the ones already read.
        if (!before.isEmpty()) got.append(before.first());
        // In mirror order, as a read of them all gives them.
        std::stable_sort(got.begin(), got.end(), [](const Shift& a, const Shift& b) {
            return a.primaryKey.value_or(0) < b.primaryKey.value_or(0);
        });
    }
    // onWindowInputsChanged compares this start with what a new window needs, and reads again if
    // the window reaches further back.
    shiftsFrom_ = from;
    shifts = got;
    dropCaches();
}

QStringList MachineHoursController::windowShiftIds() {
    QStringList ids;
    for (const auto& s : shiftsInWindow()) ids << s.id;
    // The sheet's shift can lie outside the window and its rows are still needed, so its id is
    // added unless it is there already.
    if (auto sheet = sheetShift(); sheet && !ids.contains(sheet->id)) ids << sheet->id;
    return ids;
}

void MachineHoursController::mirrorWindowRows() {
    AppRepository& repo = AppRepository::instance();
    // The ids are split to keep each query's list short: with 100 ids to a query, 250 shifts make
    // three, of 100, 100 and 50.
    const auto parts = downtime_controller::batches(windowShiftIds(), kIdsPerQuery);
    QList<MachineShiftHours> h;
    QList<LogsheetLine> l;
    for (const auto& part : parts) {
        QVariantList ids(part.begin(), part.end());
        h += repo.getLocal<MachineShiftHours>(Query().in(QStringLiteral("shiftId"), ids));
        l += repo.getLocal<LogsheetLine>(
            Query().in(QStringLiteral("shiftId"), ids).where_(QStringLiteral("endDate"), Condition::Op::isNull));
    }
    // Set once every part has been read, so watchers do not see a half-filled list.
    hours = h;
    lines = l;
}

// ---- server reads -----------------------------------------------------------

QFuture<void> MachineHoursController::load() {
    // Shows what the device holds, then asks the server and copies the mirror into the lists
    // again. A failure does not come through the returned future, which finishes normally; it is
    // put in the error shown on the page.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> done = promise->future();
    loading = true;
    error = std::nullopt;
    // Without a backend the lists keep what they hold, and this is not treated as an error.
    if (!AppRepository::isConfigured()) {
        loading = false;
        promise->finish();
        return done;
    }
    try {
        mirror();
    } catch (...) {
        error = kLoadFailed + causeOf(std::current_exception());
        loading = false;
        promise->finish();
        return done;
    }
    // The device's rows are on screen now, so the wait is over for the user even though the server
    // has still to answer.
    loading = false;
    const auto s = site();
    if (!s) {
        promise->finish();
        return done;
    }
    // Shared by the branches of this load. The first cause is kept, and a later failure does not
    // replace it.
    struct Join {
        int pending = 0;
        std::optional<QString> cause;
    };
    auto join = std::make_shared<Join>();
    auto finishOne = [this, join, promise] {
        // The last branch to finish does the closing work. Were the first to do it, the mirror
        // would be copied before the other branch had written to it.
        if (--join->pending > 0) return;
        try {
            mirror();
        } catch (...) {
            if (!join->cause) join->cause = causeOf(std::current_exception());
        }
        if (join->cause) error = kLoadFailed + *join->cause;
        loading = false;
        promise->finish();
    };
    const MachineHoursSection here = section();
    const bool figures = here == MachineHoursSection::summary || here == MachineHoursSection::availability;
    // Set before either branch starts, because a branch can finish at once and would then bring
    // the count to zero too early.
    join->pending = figures ? 2 : 1;
    if (figures) {
        whenFinished(this, hydrateFigures(true), [join, finishOne](QFuture<void> f) {
            try {
                finishOf(f);
            } catch (...) {
                if (!join->cause) join->cause = causeOf(std::current_exception());
            }
            finishOne();
        });
    }
    QFuture<QList<Shift>> refreshed;
    try {
        // The site's shifts the page can show from here: from a week before
        // the first day it needs (the shift before those, the last ended
        // shift's day) to the day after the latest of now and the window.
        // A period moved further back reads its own shifts (runWindow).
        TimeWindow span;
        span.scope.eq(QStringLiteral("siteId"), s->id);
        span.field = QStringLiteral("startsAt");
        // For a week anchored on the 20th the first day shown is the 14th, the shifts are needed
        // from the 13th, and the read starts a week before that, on the 6th.
        span.from = Instant::fromQDateTime(shiftsNeededFrom(anchorDay()).addDays(-7)).value_or(Instant{});
        // The later of now and the window's end is taken, so a window in the past still brings in
        // the shifts up to today.
        span.to = Instant::fromQDateTime(std::max(hourNow(), window().end).addDays(1)).value_or(Instant{});
        refreshed = RemoteAuthoritative().refreshWindow<Shift>(span, [](const Shift& r) { return r.id; });
    } catch (...) {
        refreshed = failedFuture<QList<Shift>>(std::current_exception());
    }
    // The window read waits for the shifts. If they fail it is not started, and this branch ends
    // with the cause.
    whenFinished(this, refreshed, [this, join, finishOne](QFuture<QList<Shift>> f) {
        try {
            resultOf(f);
        } catch (...) {
            if (!join->cause) join->cause = causeOf(std::current_exception());
            finishOne();
            return;
        }
        // Forced, so that a load asks for hours and lines again even where they were read a moment
        // ago.
        runWindow(true, [join, finishOne](Outcome outcome) {
            if (outcome.failed && !join->cause) join->cause = outcome.cause;
            finishOne();
        });
    });
    return done;
}

// The lighter read for a moved window: the site's other lists are not copied again, and shifts or
// readings whose stamps are still fresh are not asked for.
QFuture<void> MachineHoursController::refreshWindow() {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> done = promise->future();
    struct Join {
        int pending = 0;
        bool superseded = false;
        std::optional<QString> cause;
    };
    auto join = std::make_shared<Join>();
    auto finishOne = [this, join, promise] {
        if (--join->pending > 0) return;
        // An overtaken run leaves the error alone, because the newer run will report on the window
        // now shown.
        if (!join->superseded) {
            if (join->cause) error = kLoadFailed + *join->cause;
            else error = std::nullopt;
        }
        promise->finish();
    };
    const MachineHoursSection here = section();
    const bool figures = here != MachineHoursSection::meters && here != MachineHoursSection::dailyReport;
    join->pending = figures ? 2 : 1;
    if (figures) {
        whenFinished(this, hydrateFigures(false), [join, finishOne](QFuture<void> f) {
            try {
                finishOf(f);
            } catch (...) {
                if (!join->cause) join->cause = causeOf(std::current_exception());
            }
            finishOne();
        });
    }
    runWindow(false, [join, finishOne](Outcome outcome) {
        if (outcome.superseded) join->superseded = true;
        if (outcome.failed && !join->cause) join->cause = outcome.cause;
        finishOne();
    });
    return done;
}

QFuture<void> MachineHoursController::hydrateWindow(bool force) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> done = promise->future();
    // The outcome is dropped, so the future also finishes when the read failed or was overtaken.
    runWindow(force, [promise](Outcome) { promise->finish(); });
    return done;
}


// The state of one window read, shared by its callbacks until the last of them is done. The
// generation is fixed at the start and compared with the controller's after each answer.
struct MachineHoursController::WindowRun {
    int generation = 0;
    bool force = false;
    Site site;
    QDateTime now;
    QList<Shift> due;
    int returned = 0;
    int read = 0;
    int hourRows = 0;
    int lineRows = 0;
    QElapsedTimer timer;
    Outcome outcome;
    std::function<void(Outcome)> done;
};

void MachineHoursController::runWindow(bool force, std::function<void(Outcome)> done) {
    const auto s = site();
    // With no site there is nothing to read, and the caller is still told so, since it may be
    // counting branches.
    if (!s) {
        done({});
        return;
    }
    auto run = std::make_shared<WindowRun>();
    // From here on, runs begun earlier are overtaken. Their answers may still be merged, but they
    // set no stamps and show no errors.
    run->generation = ++readGeneration_;
    run->force = force;
    run->site = *s;
    run->done = std::move(done);
    run->timer.start();
    const TimeRange w = window();
    Query q;
    q.eq(QStringLiteral("siteId"), s->id)
        .where_(QStringLiteral("startsAt"), Condition::Op::greaterOrEqual, utcIso(w.start))
        .where_(QStringLiteral("startsAt"), Condition::Op::less, utcIso(w.end));
    whenFinished(this, readPaged<Shift>(q), [this, run](QFuture<QList<Shift>> f) {
        QList<Shift> got;
        try {
            got = resultOf(f);
        } catch (...) {
            run->outcome.cause = causeOf(std::current_exception());
            // A failure counts only for the run in charge; an older one ends as overtaken.
            if (readGeneration_ == run->generation) {
                run->outcome.failed = true;
                error = kLoadFailed + run->outcome.cause;
            } else {
                run->outcome.superseded = true;
            }
            finishWindow(run);
            return;
        }
        run->returned = int(got.size());
        // Merged before the generation is checked: the rows are valid whatever window is shown
        // now.
        merge(shifts, got, {}, heldBack(got));
        if (readGeneration_ != run->generation) {
            run->outcome.superseded = true;
            finishWindow(run);
            return;
        }
        run->now = nowLocal();
        for (const auto& shift : shiftsInWindow()) {
            auto at = hoursReadAt_.constFind(shift.id);
            // A shift is due if the run is forced, if it has not been read yet, or if its last
            // read is at least kFreshSeconds old.
            if (run->force || at == hoursReadAt_.constEnd() || at->secsTo(run->now) >= kFreshSeconds)
                run->due.append(shift);
        }
        // Newest first, so that if a later group fails, the shifts most likely to be looked at are
        // already in.
        std::stable_sort(run->due.begin(), run->due.end(),
                         [](const Shift& a, const Shift& b) { return a.startsAt > b.startsAt; });
        readGroup(run, 0);
    });
}

// Reads one group of shifts and calls itself for the next once every answer is in. Groups run one
// after another, which limits how many requests are open at once.
void MachineHoursController::readGroup(std::shared_ptr<WindowRun> run, qsizetype from) {
    if (from >= run->due.size()) {
        finishWindow(run);
        return;
    }
    const QList<Shift> group = run->due.mid(from, kShiftsPerGroup);
    struct Group {
        int pending = 0;
        QList<std::shared_ptr<Answer<MachineShiftHours>>> hours;
        QList<std::shared_ptr<Answer<LogsheetLine>>> lines;
    };
    auto g = std::make_shared<Group>();
    // Each shift has two reads, hours and lines, so a group of four waits for eight answers.
    g->pending = int(group.size()) * 2;
    auto settled = [this, run, from, group, g] {
        if (--g->pending > 0) return;
        const bool current = readGeneration_ == run->generation;
        std::optional<QString> refusal;
        std::optional<QString> failure;
        QList<MachineShiftHours> h;
        QList<LogsheetLine> l;
        for (qsizetype i = 0; i < group.size(); ++i) {
            // A refusal for a missing column is kept apart from other failures: it applies to the
            // hours table as such and leads to a notice, and the run goes on with the lines and
            // the next groups.
            if (g->hours[i]->answered()) h += g->hours[i]->rows;
            else if (auto refused = columnRefusalOf(g->hours[i]->error)) refusal = refused;
            else if (!failure) failure = causeOf(g->hours[i]->error);
            if (g->lines[i]->answered()) l += g->lines[i]->rows;
            else if (!failure) failure = causeOf(g->lines[i]->error);
        }
        run->read += int(group.size());
        run->hourRows += int(h.size());
        run->lineRows += int(l.size());
        if (current) {
            for (qsizetype i = 0; i < group.size(); ++i) {
                // A shift is stamped only when both its reads came back. With one of them missing
                // it stays due and is asked again next time.
                if (g->hours[i]->answered() && g->lines[i]->answered()) hoursReadAt_.insert(group[i].id, run->now);
            }
            if (refusal) {
                if (!hoursNotice()) Perf::note(QStringLiteral("mh.read refused by the server: ") + *refusal);
                hoursNotice = kHoursRefused;
            } else if (!failure) {
                // The notice is withdrawn only by a group without refusal or failure, since a
                // failed one proves nothing about the column.
                hoursNotice = std::nullopt;
            }
        }
        merge(hours, h, {}, heldBack(h));
        merge<LogsheetLine>(lines, l, [](const LogsheetLine& line) { return line.isLive(); }, heldBack(l));
        // Checked after the merge, so the rows of an overtaken run are still used, but its next
        // group is not asked.
        if (!current) {
            run->outcome.superseded = true;
            finishWindow(run);
            return;
        }
        if (failure) {
            // What answered is in; nothing more is asked this run.
            run->outcome.failed = true;
            run->outcome.cause = *failure;
            error = kLoadFailed + *failure;
            finishWindow(run);
            return;
        }
        readGroup(run, from + kShiftsPerGroup);
    };
    for (qsizetype i = 0; i < group.size(); ++i) {
        g->hours.append(std::make_shared<Answer<MachineShiftHours>>());
        g->lines.append(std::make_shared<Answer<LogsheetLine>>());
    }
    for (qsizetype i = 0; i < group.size(); ++i) {
        const Query q = Query().eq(QStringLiteral("shiftId"), group[i].id);
        collect<MachineShiftHours>(this, readPaged<MachineShiftHours>(q), g->hours[i], settled);
        collect<LogsheetLine>(this, readPaged<LogsheetLine>(q), g->lines[i], settled);
    }
}

void MachineHoursController::finishWindow(std::shared_ptr<WindowRun> run) {
    // Reads that brought nothing leave no line in the log.
    if (run->returned + run->hourRows + run->lineRows > 0) {
        Perf::note(QStringLiteral("mh.read site=%1 shifts=%2/%3 hours=%4 lines=%5 %6ms%7")
                       .arg(run->site.code)
                       .arg(run->read)
                       .arg(run->returned)
                       .arg(run->hourRows)
                       .arg(run->lineRows)
                       .arg(run->timer.elapsed())
                       .arg(run->force ? QStringLiteral(" forced") : QString()));
    }
    // Moved out before the call, so the run no longer holds on to what the callback has captured.
    auto done = std::move(run->done);
    if (done) done(run->outcome);
}

QList<Shift> MachineHoursController::siteShiftsIn(const Site& site, const QDateTime& start, const QDateTime& end) const {
    // As instants, on the time line: turning every start into local time
    // would look the time zone up once a shift.
    const qint64 from = start.toMSecsSinceEpoch();
    const qint64 to = end.toMSecsSinceEpoch();
    QList<Shift> out;
    for (const auto& shift : shifts()) {
        if (shift.siteId != site.id) continue;
        const qint64 at = shift.startsAt.msecsSinceEpoch();
        // The start is included and the end is not, so a shift that begins where two spans meet is
        // in one of them only.
        if (at >= from && at < to) out.append(shift);
    }
    return out;
}

namespace {

// Up to six of a machine's readings on one side of `at`, nearest first.
Query readingsNear(const Site& site, const QString& machineId, const QDateTime& at, bool after) {
    // The two sides do not overlap: a reading at exactly the given time counts as after it. The
    // order runs away from that time on both sides, so the limit keeps the nearest six.
    Query q;
    q.eq(QStringLiteral("machineId"), machineId)
        .eq(QStringLiteral("siteId"), site.id)
        .where_(QStringLiteral("readAt"), after ? Condition::Op::greaterOrEqual : Condition::Op::less, utcIso(at))
        .order(QStringLiteral("readAt"), after)
        .limitTo(6);
    return q;
}

}  // namespace

Query MachineHoursController::beforeQuery(const Site& site, const QString& machineId, const QDateTime& at) {
    return readingsNear(site, machineId, at, false);
}

Query MachineHoursController::afterQuery(const Site& site, const QString& machineId, const QDateTime& at) {
    return readingsNear(site, machineId, at, true);
}

// Brings the device's open stops in line with the server's. The helper is given the mirror's open
// stops, the ids of rows still queued for sending, a reader for the server and a way to write the
// result back.
QFuture<QList<Downtime>> MachineHoursController::readOpenStops(const QString& siteId) {
    if (!AppRepository::isConfigured()) return readyFuture(QList<Downtime>{});
    try {
        AppRepository& repo = AppRepository::instance();
        RemoteProvider* provider = repo.remote();
        // Thrown here and turned into a failed future below, so that callers have one way to learn
        // of a failure.
        if (!provider) throw StateError("This repository has no backend to read from.");
        const QString table = brick::supabaseMappings().get<Downtime>().backendTable();
        return downtime_controller::syncOpenStops(
            [siteId] {
                Query q;
                q.eq(QStringLiteral("siteId"), siteId).where_(QStringLiteral("resumedAt"), Condition::Op::isNull);
                return readyFuture(AppRepository::instance().getLocal<Downtime>(q));
            },
            [table] { return readyFuture(RemoteAuthoritative().queuedRowIds(table)); },
            std::make_shared<SupabaseOpenStopReader>(*provider), siteId,
            [](const QList<Downtime>& reconciled) {
                RemoteAuthoritative().mirror(reconciled);
                return readyFuture();
            });
    } catch (...) {
        return failedFuture<QList<Downtime>>(std::current_exception());
    }
}

// ---- figures ------------------------------------------------------------------

namespace {

// Instants inside the read stamps' keys.
QString stampText(const QDateTime& at) { return at.toString(Qt::ISODateWithMs); }

// Names the span asked for and not the part counted so far. The key therefore holds while the hour
// moves on, and the states built on it do not flicker.
QString figuresKeyOf(const QString& siteId, const TimeRange& requested) {
    return siteId + QLatin1Char('|') + ms(requested.start) + QLatin1Char('|') + ms(requested.end);
}

// Holds all that the computed figures depend on: the site's settings, the span asked for, the part
// counted, the hour, and the revision, which stands for the contents of the lists.
QString cacheKeyOf(const Site& site, const CountedWindow& counted, int revision, const QDateTime& hourNow) {
    return QStringList{site.id,
                       QString::number(site.dayStartHour),
                       QString::number(site.shiftHours),
                       site.chargesWholePitStops() ? QStringLiteral("true") : QStringLiteral("false"),
                       ms(counted.range.start),
                       ms(counted.range.end),
                       ms(counted.start),
                       ms(counted.end),
                       QString::number(revision),
                       ms(hourNow)}
        .join(QLatin1Char('|'));
}

// The rows in the order of their mirror keys, each moved once: sorting the
// records themselves would move each of them many times.
template <class T>
QList<T> inMirrorOrder(QList<T> rows) {
    std::vector<std::pair<qint64, qsizetype>> order;
    order.reserve(std::size_t(rows.size()));
    // Rows without a key sort as 0, and the stable sort leaves rows with equal keys in the order
    // they came.
    for (qsizetype i = 0; i < rows.size(); ++i) order.emplace_back(rows[i].primaryKey.value_or(0), i);
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<T> out;
    out.reserve(rows.size());
    for (const auto& [key, i] : order) out.append(std::move(rows[i]));
    return out;
}

// One row per id, the last duplicate winning, in the order ids first came.
template <class T>
QList<T> lastPerId(QList<T> rows) {
    // Most reads name each id once: then the rows stay as they came.
    {
        // The views point into the ids of the rows, so the set has to be gone before rows are
        // moved from below; the inner block sees to that.
        QSet<QStringView> seen;
        seen.reserve(rows.size());
        bool repeated = false;
        for (const auto& row : std::as_const(rows)) {
            if (seen.contains(row.id)) {
                repeated = true;
                break;
            }
            seen.insert(row.id);
        }
        if (!repeated) return rows;
    }
    // For the ids a, b, a the map says a is at 0 and b at 1. The third row replaces the one at 0,
    // and the result is the later a, then b.
    QHash<QString, qsizetype> at;
    QList<T> out;
    out.reserve(rows.size());
    for (auto& row : rows) {
        auto it = at.constFind(row.id);
        if (it != at.constEnd()) {
            out[*it] = std::move(row);
        } else {
            at.insert(row.id, out.size());
            out.append(std::move(row));
        }
    }
    return out;
}

}  // namespace

// The state of one figures run along its chain of reads. The flag served falls with the first read
// that fails or is skipped, asking falls when further requests make no sense, and ended makes sure
// the run is closed once.
struct MachineHoursController::FiguresRun {
    int generation = 0;
    bool force = false;
    Site site;
    CountedWindow counted;
    QString key;
    QDateTime now;
    QDateTime from;
    QDateTime to;
    bool online = true;
    bool served = true;
    bool asking = true;
    bool ended = false;
    std::optional<QString> refusal;
    QElapsedTimer timer;
    QList<Shift> readingShifts;
    struct Neighbour {
        QString key;
        Query query;
        bool before = true;
    };
    QList<Neighbour> neighbours;
    QStringList missing;
    int stopRows = 0;
    int readingRows = 0;
    int shiftsAsked = 0;
    int beforeRows = 0;
    int beforeAsked = 0;
    int afterRows = 0;
    int afterAsked = 0;
    int shiftRows = 0;
    QPromise<void> promise;
};

bool MachineHoursController::figuresAllowed() const {
    AuthService* a = auth();
    if (!a) return false;
    // The same permission that opens the report sections, asked at the site when one is known.
    if (auto s = site()) return a->canAt(QStringLiteral("report.read"), s->id);
    return a->can(QStringLiteral("report.read"));
}

bool MachineHoursController::figuresRefused() const { return tooLong(counted()); }

std::optional<QString> MachineHoursController::figuresKeyHere() const {
    const auto s = site();
    if (!s || !figuresAllowed()) return std::nullopt;
    const CountedWindow c = counted();
    // No key means that no figures can be had here, so the state getters built on it all answer
    // no.
    if (c.isEmpty() || tooLong(c)) return std::nullopt;
    return figuresKeyOf(s->id, c.range);
}

QString MachineHoursController::figuresCacheKey() const {
    const auto s = site();
    if (!s) return {};
    return cacheKeyOf(*s, counted(), revision(), hourNow());
}

// Computes the figures when the key has changed and returns the stored ones otherwise. None comes
// back without a site, without the permission or for a span that is too long.
std::optional<MachineHoursFigures> MachineHoursController::figures() {
    const auto s = site();
    if (!s || !figuresAllowed()) return std::nullopt;
    const CountedWindow c = counted();
    if (tooLong(c)) return std::nullopt;
    const QDateTime now = hourNow();
    const QString key = cacheKeyOf(*s, c, revision(), now);
    // The revision is part of the key, so a changed list leads past this line even when the window
    // is the same.
    if (figures_ && figuresKey_ == key) return figures_;
    QElapsedTimer timer;
    timer.start();
    figures_ = machineHoursFigures(s->chargesWholePitStops(), c, lines(), machines(), instantAt(now), readings(),
                                   shifts(), s->id, stops());
    figuresKey_ = key;
    Perf::note(QStringLiteral("mh.figures site=%1 rows=%2 stops=%3 readings=%4 %5ms")
                   .arg(s->code)
                   .arg(figures_->machines().size())
                   .arg(stops().size())
                   .arg(readings().size())
                   .arg(timer.elapsed()));
    return figures_;
}

QString MachineHoursController::figuresMemoKey() const {
    const auto s = site();
    QString base;
    if (s && figuresAllowed() && !tooLong(counted())) {
        base = figuresCacheKey();
    } else {
        // When there are no figures, the key still follows the site and the revision, so fallback
        // values such as the class counts are renewed with the lists.
        base = QStringLiteral("-") + (s ? s->id : kNull) + QLatin1Char('|') + QString::number(revision());
    }
    return QStringList{base,
                       enumName(section()),
                       machineFilter(),
                       nameOr(bucketFilter()),
                       enumName(availabilityShow()),
                       cardMachineId().value_or(kNull),
                       nameOr(cardGroup())}
        .join(QLatin1Char('|'));
}

template <class T, class F>
T MachineHoursController::figuresMemo(const QString& name, F compute) {
    // Called first so that the figures behind the key are up to date before the cache is judged. A
    // compute step may call other memo getters: within one call the key stays the same, and the
    // nested one does not empty the cache.
    figures();
    const QString key = figuresMemoKey();
    if (key != figuresMemoKey_) {
        figuresMemoCache_.clear();
        figuresMemoKey_ = key;
    }
    return cached<T>(figuresMemoCache_, name, compute);
}

QList<MachineFigures> MachineHoursController::scopeRows() {
    return figuresMemo<QList<MachineFigures>>(QStringLiteral("scopeRows"), [this] {
        QList<MachineFigures> out;
        const auto f = figures();
        if (!f) return out;
        // As in the class counts, the summary leaves the machine filter out.
        const QString only = section() == MachineHoursSection::summary ? kAllMachines : machineFilter();
        const auto b = bucketFilter();
        for (const auto& row : f->machines()) {
            if (only != kAllMachines && only != row.machine.id) continue;
            if (b && bucketOf(row.machine.machineClass) != *b) continue;
            out.append(row);
        }
        return out;
    });
}

bool MachineHoursController::figuresPending() const {
    const auto key = figuresKeyHere();
    if (!key || figuresAsking() != key) return false;
    // A read for this very window is under way and there is nothing to show yet: either no run for
    // it has ended, or the device's rows were last read for another window.
    return !figuresAsked().contains(*key) || figuresDeviceKey() != key;
}

bool MachineHoursController::figuresUpdating() const {
    const auto key = figuresKeyHere();
    if (!key || figuresAsking() != key) return false;
    // The opposite case to pending while a read is under way: figures are on screen and may still
    // change.
    return figuresAsked().contains(*key) && figuresDeviceKey() == key;
}

bool MachineHoursController::figuresFromDeviceOnly() const {
    const auto key = figuresKeyHere();
    // A run has ended for this window, but none was served in full by the server.
    return key && figuresAsked().contains(*key) && !figuresFromServer().contains(*key);
}

bool MachineHoursController::figuresShown() const {
    const MachineHoursSection here = section();
    return here != MachineHoursSection::meters && here != MachineHoursSection::dailyReport;
}

void MachineHoursController::figuresIfShown() {
    // Meters and the daily report do not show the figures, so no requests are spent on them there.
    if (figuresShown()) refreshFigures();
}

QFuture<void> MachineHoursController::refreshFigures() {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> done = promise->future();
    whenFinished(this, hydrateFigures(), [this, promise](QFuture<void> f) {
        try {
            finishOf(f);
        } catch (...) {
            // The text is also kept on its own, so that a later run can tell whether the error on
            // screen is this one and may be taken back.
            figuresError_ = kLoadFailed + causeOf(std::current_exception());
            error = figuresError_;
        }
        promise->finish();
    });
    return done;
}

std::optional<ScopeLine> MachineHoursController::scopeLine() {
    const auto f = figures();
    if (!f) return std::nullopt;
    ScopeLine line;
    line.window = f->window();
    line.dayHundredths = int(f->dayHundredths());
    line.totalMinutes = int(f->totalMinutes());
    line.machines = int(f->machines().size());
    line.meterRead = int(f->meterRead());
    line.closingsIn = f->closingsIn();
    // A month still running is marked as such: its end lies after the current hour, so the totals
    // cover only the part gone by.
    line.monthToDate = shell().filter().period() == RulerPeriod::month && f->window().range.end > hourNow();
    return line;
}

// Starts a figures run, or joins the one under way for the same request. The device's rows are put
// in at once, before this returns; the server's follow step by step. Each step of the chain starts
// the next, and all ways out lead to endFigures.
QFuture<void> MachineHoursController::hydrateFigures(bool force) {
    const auto s = site();
    if (!s || !figuresAllowed()) return readyFuture();
    const CountedWindow c = counted();
    if (c.isEmpty() || tooLong(c)) return readyFuture();
    const QString key = figuresKeyOf(s->id, c.range);
    // Stricter than the key: the counted start and end are added, so a run from before the hour
    // changed is not taken for one that covers the new hour.
    const QString request = key + QLatin1Char('|') + ms(c.start) + QLatin1Char('|') + ms(c.end);
    // A forced call does not join, since the run under way may skip reads whose stamps are fresh.
    if (!force && figuresInFlight_ && figuresInFlightKey_ == request) return *figuresInFlight_;
    auto run = std::make_shared<FiguresRun>();
    // Overtakes the run before, which notices at its next answer.
    run->generation = ++figuresGeneration_;
    run->force = force;
    run->site = *s;
    run->counted = c;
    run->key = key;
    run->timer.start();
    run->promise.start();
    QFuture<void> done = run->promise.future();
    figuresInFlight_ = done;
    figuresInFlightKey_ = request;
    figuresAsking = key;
    // 1. and 2.
    run->now = nowLocal();
    auto* sync = Registry::instance().tryFind<SyncService>();
    // Without a sync service the device is taken to be online. Offline, the run still goes through
    // its steps, but it sets no stamps and does not count as served.
    run->online = !sync || sync->isOnline();
    run->served = run->online;
    const qint64 shiftSecs = s->shiftHours * 3600;
    // One shift is added on either side: for 12-hour shifts and a counted window from 06:00 to
    // 18:00, readings are sought in shifts that start from 18:00 the evening before to 06:00 the
    // next morning. The neighbouring readings are needed to tie the window's ends to a meter.
    run->from = c.start.addSecs(-shiftSecs);
    run->to = c.end.addSecs(shiftSecs);
    // 3.
    try {
        deviceFigures(run);
    } catch (...) {
        endFigures(run, std::current_exception());
        return done;
    }
    figuresShifts(run);
    return done;
}

bool MachineHoursController::stale(const Run& run) const { return run->generation != figuresGeneration_; }

// The limit itself counts as old. The key names the records and, for stops and neighbours, the
// times too, so another window has its own stamps.
bool MachineHoursController::due(const Run& run, const QString& key) const {
    if (run->force) return true;
    auto it = figuresReadAt_.constFind(key);
    return it == figuresReadAt_.constEnd() || it->msecsTo(run->now) >= kFreshSeconds * 1000;
}

void MachineHoursController::stamp(const Run& run, const QString& key) {
    // Nothing read offline passes for fresh.
    if (run->online) figuresReadAt_.insert(key, run->now);
}

template <class T>
void MachineHoursController::absorb(Observable<QList<T>>& list, QList<T> rows) {
    if (rows.isEmpty()) return;
    // Duplicates go first, so the mirror and the list both get the last version of each row.
    rows = lastPerId(std::move(rows));
    mirrorFigures(rows);
    merge(list, rows, {}, heldBack(rows));
}

// Runs one read of the chain and hands its rows on, or none if it failed or was not made. The
// chain goes on in each of these cases, so the next step has to accept missing rows. Exceptions
// from the read and from the next step are both caught here, for nobody else would close the run.
template <class T>
void MachineHoursController::ask(Run run, const char* type, std::function<QFuture<QList<T>>()> read,
                                 std::function<void(std::optional<QList<T>>)> then) {
    auto next = [this, run, then = std::move(then)](std::optional<QList<T>> rows) {
        // Reads of one batch come back separately. Once one of them has closed the run, the others
        // stop here.
        if (run->ended) return;
        try {
            if (stale(run)) {
                endFigures(run);
                return;
            }
            then(std::move(rows));
        } catch (...) {
            endFigures(run, std::current_exception());
        }
    };
    if (!run->asking) {
        // A read that was skipped leaves a gap, so the run may not count as served.
        run->served = false;
        next(std::nullopt);
        return;
    }
    QFuture<QList<T>> f;
    try {
        f = read();
    } catch (...) {
        f = failedFuture<QList<T>>(std::current_exception());
    }
    whenFinished(this, f, [run, type, next](QFuture<QList<T>> answered) {
        std::optional<QList<T>> rows;
        try {
            rows = resultOf(answered);
        } catch (...) {
            const auto failure = std::current_exception();
            run->served = false;
            // A missing column concerns one table, and the other reads can still succeed, so the
            // run goes on asking. The first refusal is kept for the notice.
            if (auto refused = columnRefusalOf(failure)) {
                if (!run->refusal) run->refusal = refused;
            } else {
                // Offline, a timeout, no rights: nothing more is asked this run.
                run->asking = false;
            }
            Perf::note(QStringLiteral("mh.figures.read %1 failed: %2").arg(QLatin1String(type), causeOf(failure)));
        }
        next(std::move(rows));
    });
}

// Fills stops and readings from the mirror, so that figures can be shown before the server
// answers. Both lists are replaced as a whole, which drops the rows of the window shown before;
// the server's rows are merged into them later.
void MachineHoursController::deviceFigures(const Run& run) {
    if (!AppRepository::isConfigured()) {
        // The window is marked as read from the device even with no backend, or it would stay
        // pending.
        if (!stale(run)) figuresDeviceKey = run->key;
        return;
    }
    QElapsedTimer timer;
    timer.start();
    AppRepository& repo = AppRepository::instance();
    const Site& site = run->site;
    const CountedWindow& c = run->counted;
    // 1. Stops that overlap the counted window: open, or resumed after its
    //    start, and begun before its end. The mirror is asked by the resume
    //    time alone, in its order, which its index answers from the recent
    //    stops; asked by site as well, or in the mirror's own order, it would
    //    walk the whole history of stops.
    QList<Downtime> s;
    {
        Query open;
        open.where_(QStringLiteral("resumedAt"), Condition::Op::isNull);
        Query resumed;
        resumed.where_(QStringLiteral("resumedAt"), Condition::Op::greater, utcIso(c.start))
            .order(QStringLiteral("resumedAt"));
        QList<Downtime> rows = repo.getLocal<Downtime>(open);
        // Back in mirror order, as a read in that order gives them.
        rows.append(inMirrorOrder(repo.getLocal<Downtime>(resumed)));
        const Instant end = instantAt(c.end);
        // A stop can be in both reads if it was resumed between them; then the row from the second
        // one wins. The site and the start are tested here because the queries leave them out.
        for (auto& d : lastPerId(std::move(rows))) {
            if (d.siteId == site.id && d.stoppedAt < end) s.append(std::move(d));
        }
    }
    // 2. Readings of the site's shifts around the window.
    QStringList ids;
    for (const auto& shift : siteShiftsIn(site, run->from, run->to)) ids << shift.id;
    QList<MachineMeterReading> r;
    for (const auto& part : downtime_controller::batches(ids, kIdsPerQuery)) {
        r += repo.getLocal<MachineMeterReading>(
            Query().in(QStringLiteral("shiftId"), QVariantList(part.begin(), part.end())));
    }
    // 3. The readings either side of it.
    const Neighbours wanted = neighboursWanted(site, c, run->from, r);
    int before = 0;
    int after = 0;
    for (const auto& id : wanted.before) {
        const auto got = repo.getLocal<MachineMeterReading>(beforeQuery(site, id, c.start));
        before += int(got.size());
        r += got;
    }
    for (auto it = wanted.after.constBegin(); it != wanted.after.constEnd(); ++it) {
        const auto got = repo.getLocal<MachineMeterReading>(afterQuery(site, it.key(), it.value()));
        after += int(got.size());
        r += got;
    }
    // A neighbour query can return readings that the shifts have already given.
    r = lastPerId(std::move(r));
    // 4.
    if (stale(run)) return;
    // Set together with the two lists and after the last query, so the key is not ahead of the
    // rows it speaks for.
    figuresDeviceKey = run->key;
    stops = s;
    readings = r;
    Perf::note(QStringLiteral("mh.figures.device site=%1 stops=%2 readings=%3 before=%4 after=%5 %6ms")
                   .arg(site.code)
                   .arg(s.size())
                   .arg(r.size())
                   .arg(before)
                   .arg(after)
                   .arg(timer.elapsed()));
}

// 5. The site's shifts around the window.
void MachineHoursController::figuresShifts(Run run) {
    // First link of the chain. Shifts come before the readings, because the readings are asked
    // shift by shift and one whose shift is unknown is of no use to the figures.
    if (stale(run)) return endFigures(run);
    const QString key = QStringLiteral("shifts|") + run->site.id + QLatin1Char('|') + stampText(run->from) +
                        QLatin1Char('|') + stampText(run->to);
    // Shifts read a short while ago are skipped and the chain moves on to the stops.
    if (!due(run, key)) return figuresStops(run);
    Query q;
    q.eq(QStringLiteral("siteId"), run->site.id)
        .where_(QStringLiteral("startsAt"), Condition::Op::greaterOrEqual, utcIso(run->from))
        .where_(QStringLiteral("startsAt"), Condition::Op::less, utcIso(run->to));
    ask<Shift>(
        run, "Shift", [q] { return readFiguresPaged<Shift>(q); },
        [this, run, key](std::optional<QList<Shift>> rows) {
            if (rows) {
                run->shiftRows += int(rows->size());
                absorb(shifts, *rows);
                // Stamped after the rows are in, and not at all when the read failed, so a failure
                // is tried again next time.
                stamp(run, key);
            }
            figuresStops(run);
        });
}

// 6. Stops from a week before the window, and the site's open stops.
void MachineHoursController::figuresStops(Run run) {
    const QString key = QStringLiteral("stops|") + run->site.id + QLatin1Char('|') +
                        stampText(run->counted.start) + QLatin1Char('|') + stampText(run->counted.end);
    // The step that follows, whether or not the stops are read. It picks the due shifts now and
    // not earlier, since the read before may have added some.
    auto readings = [this, run] {
        for (const auto& shift : siteShiftsIn(run->site, run->from, run->to)) {
            if (due(run, QStringLiteral("readings|") + shift.id)) run->readingShifts.append(shift);
        }
        std::stable_sort(run->readingShifts.begin(), run->readingShifts.end(),
                         [](const Shift& a, const Shift& b) { return a.startsAt > b.startsAt; });
        figuresReadings(run, 0);
    };
    if (!due(run, key)) return readings();
    Query q;
    q.eq(QStringLiteral("siteId"), run->site.id)
        .where_(QStringLiteral("stoppedAt"), Condition::Op::greaterOrEqual,
                utcIso(run->counted.start.addSecs(-kStopLookBackDays * 86400)))
        .where_(QStringLiteral("stoppedAt"), Condition::Op::less, utcIso(run->counted.end));
    // Two reads in a row: the stops begun around the window, then the open ones, which may have
    // begun long before. The first answer is held until the second is in and both are merged
    // together.
    ask<Downtime>(
        run, "Downtime", [q] { return readFiguresPaged<Downtime>(q); },
        [this, run, key, readings](std::optional<QList<Downtime>> window) {
            const QString siteId = run->site.id;
            ask<Downtime>(
                run, "Downtime", [this, siteId] { return readOpenStops(siteId); },
                [this, run, key, readings, window](std::optional<QList<Downtime>> open) {
                    if (window) {
                        run->stopRows += int(window->size());
                        absorb(stops, *window);
                    }
                    if (open) {
                        // readOpenStops has mirrored them already.
                        run->stopRows += int(open->size());
                        merge(stops, lastPerId(*open), {}, waitingIds<Downtime>());
                    }
                    // One stamp covers both reads, so it needs both answers.
                    if (window && open) stamp(run, key);
                    readings();
                });
        });
}

// 7. Readings shift by shift, newest first, three shifts at a time.
void MachineHoursController::figuresReadings(Run run, qsizetype from) {
    if (from >= run->readingShifts.size()) {
        // Once a failure has stopped the asks, no neighbour would be asked.
        if (!run->asking) return figuresNeighbours(run, 0);
        const CountedWindow& c = run->counted;
        // Judged from the list as it stands after all the batches, so a machine whose earlier
        // reading has just come in is not asked about again.
        const Neighbours wanted = neighboursWanted(run->site, c, run->from, readings());
        for (const auto& id : wanted.before) {
            const QString key = QStringLiteral("before|") + id + QLatin1Char('|') + stampText(c.start);
            if (due(run, key)) run->neighbours.append({key, beforeQuery(run->site, id, c.start), true});
        }
        for (auto it = wanted.after.constBegin(); it != wanted.after.constEnd(); ++it) {
            const QString key = QStringLiteral("after|") + it.key() + QLatin1Char('|') + stampText(c.end);
            if (due(run, key)) run->neighbours.append({key, afterQuery(run->site, it.key(), it.value()), false});
        }
        return figuresNeighbours(run, 0);
    }
    const QList<Shift> batch = run->readingShifts.mid(from, kReadingShiftsPerBatch);
    struct Batch {
        int pending = 0;
        QList<std::optional<QList<MachineMeterReading>>> answers;
    };
    auto b = std::make_shared<Batch>();
    // Counts the answers still out. The rows are taken in once per batch and not once per shift,
    // which spares the watchers needless recomputing.
    b->pending = int(batch.size());
    b->answers.resize(batch.size());
    run->shiftsAsked += int(batch.size());
    for (qsizetype i = 0; i < batch.size(); ++i) {
        const Query q = Query().eq(QStringLiteral("shiftId"), batch[i].id);
        ask<MachineMeterReading>(
            run, "MachineMeterReading", [q] { return readFiguresPaged<MachineMeterReading>(q); },
            [this, run, from, batch, b, i](std::optional<QList<MachineMeterReading>> rows) {
                // Put at its own place, because answers can come in another order than they were
                // asked and the stamps below go by position.
                b->answers[i] = std::move(rows);
                if (--b->pending > 0) return;
                QList<MachineMeterReading> came;
                for (qsizetype k = 0; k < batch.size(); ++k) {
                    // A shift whose read failed gets no stamp and stays due, while the others in
                    // the batch are used.
                    if (!b->answers[k]) continue;
                    came += *b->answers[k];
                    stamp(run, QStringLiteral("readings|") + batch[k].id);
                }
                run->readingRows += int(came.size());
                absorb(readings, came);
                figuresReadings(run, from + kReadingShiftsPerBatch);
            });
    }
}

// 8. The readings either side of the window, six queries at a time.
void MachineHoursController::figuresNeighbours(Run run, qsizetype from) {
    // All neighbours are in. What is left is to find the shifts that the readings name but the
    // list lacks; without them those readings could not be placed in time.
    if (from >= run->neighbours.size()) {
        QSet<QString> known;
        for (const auto& shift : shifts()) known.insert(shift.id);
        QSet<QString> missing;
        for (const auto& r : readings()) {
            // Readings without a shift id are passed over, as there is nothing to ask for.
            if (r.siteId == run->site.id && !r.shiftId.isEmpty() && !known.contains(r.shiftId)) missing.insert(r.shiftId);
        }
        run->missing = QStringList(missing.begin(), missing.end());
        run->missing.sort();
        return figuresMissingShifts(run, 0);
    }
    const auto batch = run->neighbours.mid(from, kNeighboursPerBatch);
    struct Batch {
        int pending = 0;
        QList<std::optional<QList<MachineMeterReading>>> answers;
    };
    auto b = std::make_shared<Batch>();
    b->pending = int(batch.size());
    b->answers.resize(batch.size());
    for (const auto& n : batch) {
        if (n.before) ++run->beforeAsked;
        else ++run->afterAsked;
    }
    for (qsizetype i = 0; i < batch.size(); ++i) {
        const Query q = batch[i].query;
        // One page is enough here, since the query itself stops at six rows.
        ask<MachineMeterReading>(
            run, "MachineMeterReading", [q] { return fetchFiguresPage<MachineMeterReading>(q); },
            [this, run, from, batch, b, i](std::optional<QList<MachineMeterReading>> rows) {
                b->answers[i] = std::move(rows);
                if (--b->pending > 0) return;
                QList<MachineMeterReading> came;
                for (qsizetype k = 0; k < batch.size(); ++k) {
                    if (!b->answers[k]) continue;
                    came += *b->answers[k];
                    if (batch[k].before) run->beforeRows += int(b->answers[k]->size());
                    else run->afterRows += int(b->answers[k]->size());
                    // A neighbour query that found nothing is stamped as well: it was answered,
                    // and asking again soon would give the same.
                    stamp(run, batch[k].key);
                }
                absorb(readings, came);
                figuresNeighbours(run, from + kNeighboursPerBatch);
            });
    }
}

// 9. Shifts the readings name that the lists lack, by id in chunks of 100.
void MachineHoursController::figuresMissingShifts(Run run, qsizetype from) {
    if (from >= run->missing.size()) return finishFigures(run);
    const QStringList chunk = run->missing.mid(from, kIdsPerQuery);
    const Query q = Query().in(QStringLiteral("id"), QVariantList(chunk.begin(), chunk.end()));
    ask<Shift>(
        run, "Shift", [q] { return readFiguresPaged<Shift>(q); },
        [this, run, from](std::optional<QList<Shift>> rows) {
            if (rows) {
                run->shiftRows += int(rows->size());
                absorb(shifts, *rows);
            }
            // A failed chunk does not stop the rest; the shifts it named are sought again by the
            // next run.
            figuresMissingShifts(run, from + kIdsPerQuery);
        });
}

// 10.
void MachineHoursController::finishFigures(Run run) {
    if (stale(run)) return endFigures(run);
    // Only a run without a failed or skipped read marks the window as coming from the server.
    // Reads skipped because their stamps were fresh do not spoil that.
    if (run->served) figuresFromServer.mutate([&](QSet<QString>& keys) { keys.insert(run->key); });
    figuresRefusal_ = run->refusal;
    // A run that stopped asking has not tried every table and cannot say whether the refusal still
    // stands, so the notice is left as it is.
    if (run->asking) {
        if (run->refusal && !figuresNotice())
            Perf::note(QStringLiteral("mh.figures.read refused by the server: ") + *run->refusal);
        figuresNotice = run->refusal ? std::optional<QString>(kFiguresRefused) : std::nullopt;
    }
    const int read = run->stopRows + run->readingRows + run->beforeRows + run->afterRows + run->shiftRows;
    // Quiet runs that brought nothing and missed nothing are not logged.
    if (read > 0 || !run->served) {
        Perf::note(QStringLiteral("mh.figures.read site=%1 stops=%2 readings=%3/%4 before=%5/%6 after=%7/%8 "
                                  "shifts=%9 %10ms%11%12")
                       .arg(run->site.code)
                       .arg(run->stopRows)
                       .arg(run->readingRows)
                       .arg(run->shiftsAsked)
                       .arg(run->beforeRows)
                       .arg(run->beforeAsked)
                       .arg(run->afterRows)
                       .arg(run->afterAsked)
                       .arg(run->missing.size())
                       .arg(run->timer.elapsed())
                       .arg(run->force ? QStringLiteral(" forced") : QString())
                       .arg(run->served ? QString() : QStringLiteral(" not served")));
    }
    endFigures(run);
}

// The one way out for a run, good or bad. An overtaken run only finishes its future; the shared
// state belongs to the newer run by then and must not be cleared.
void MachineHoursController::endFigures(Run run, std::exception_ptr failure) {
    if (run->ended) return;
    run->ended = true;
    if (!stale(run)) {
        // Failed runs are noted too: the window has been asked about, and the page can stop
        // waiting and show what the device has.
        figuresAsked.mutate([&](QSet<QString>& keys) { keys.insert(run->key); });
        figuresInFlight_.reset();
        figuresInFlightKey_.clear();
        figuresAsking = std::nullopt;
        // A read that ends well takes back the error an earlier one showed.
        if (!failure && figuresError_) {
            // The error on screen may have come from another read in the meantime. It is taken
            // back only if it is still the text the figures put there.
            if (error() == figuresError_) error = std::nullopt;
            figuresError_.reset();
        }
    }
    // The exception has to be set before the promise is finished, for afterwards it would be
    // ignored.
    if (failure) run->promise.setException(failure);
    run->promise.finish();
}

// Finds the machines for which the readings at hand do not reach past the window's ends. The
// result lists those that need a reading from before the start, and those that need one after an
// opening, with the time to look from.
MachineHoursController::Neighbours MachineHoursController::neighboursWanted(
    const Site& site, const CountedWindow& window, const QDateTime& fromAt,
    const QList<MachineMeterReading>& readings) const {
    // Compared in UTC throughout: a local bound would look the time zone up
    // on every comparison, thousands of times a week of readings.
    CountedWindow counted = window;
    counted.start = window.start.toUTC();
    counted.end = window.end.toUTC();
    const QDateTime from = fromAt.toUTC();
    // Points into the shifts list, which must not change while this runs.
    QHash<QString, const Shift*> byId;
    for (const auto& shift : shifts()) byId.insert(shift.id, &shift);
    QList<DialReading> dials;
    for (const auto& r : readings) {
        if (r.siteId != site.id) continue;
        const Shift* shift = byId.value(r.shiftId);
        // A reading whose shift is unknown has no start or end to be placed by and is left out.
        if (shift) dials.append(DialReading::of(r, shift->startsAt, shift->endsAt));
    }
    const auto used = meter_segments::readingsUsed(dials);
    QSet<QString> before;
    for (const auto& m : machines()) {
        // Starts from all working machines of the site, even those without a reading, as an
        // earlier one may exist on the server.
        if (m.siteId == site.id && m.isSelectable()) before.insert(m.id);
    }
    // Instants compare as instants: each reading's shift is not turned into
    // local time (a time-zone look-up each), only what is handed on.
    for (auto it = used.constBegin(); it != used.constEnd(); ++it) {
        for (const auto& u : it.value()) {
            // Adds machines that are no longer at the site or in service but have readings in the
            // window.
            if (counted.holdsShift(utcAt(u.dial.shiftStart))) before.insert(it.key());
        }
    }
    Neighbours out;
    for (auto it = used.constBegin(); it != used.constEnd(); ++it) {
        const auto& list = it.value();
        for (const auto& u : list) {
            const QDateTime start = utcAt(u.dial.shiftStart);
            // A reading from the shift just before the window settles the start. With a window
            // from 06:00 on the 10th and 12-hour shifts, from is 18:00 on the 9th, and a reading
            // in the shift that began then takes the machine off the list. Older readings do not.
            if (!(start < from) && start < counted.start) before.remove(it.key());
        }
        if (list.isEmpty()) continue;
        // The machine's last reading of all, an opening in a shift the window counts.
        const UsedReading& last = list.last();
        const QDateTime start = utcAt(last.dial.shiftStart);
        // An opening with nothing after it leaves the hours of its shift open, so a later reading
        // is sought from the start of that shift. If a closing follows, the machine needs no such
        // query.
        if (start < counted.end && last.dial.kind == MeterKind::opening &&
            counted.countsShift(start, utcAt(last.dial.shiftEnd)))
            out.after.insert(it.key(), localOf(last.dial.shiftStart));
    }
    out.before = QStringList(before.begin(), before.end());
    // Sets have no fixed order; sorting makes the queries come in the same order on each run.
    out.before.sort();
    return out;
}

// ---- shift-hours totals, summary and availability -----------------------------

bool MachineHoursController::inScope(const QString& machineId, const QHash<QString, Machine>& machineById) const {
    return mhInScope(machineId, machineFilter(), bucketFilter(), machineById);
}

bool MachineHoursController::plausible(std::optional<double> hours) const {
    return mhPlausible(hours, double(spec().shiftHours()));
}

bool MachineHoursController::isRunning(const MachineShiftHours& row, const QHash<QString, Shift>* byId) {
    // Callers that test many rows can pass the map in and spare the lookup for each of them.
    const QHash<QString, Shift> known = byId ? *byId : shiftById();
    return mhIsRunning(row, known, [this](const Shift& s) { return hasEnded(s); });
}

QList<MachineShiftHours> MachineHoursController::scopedRows() {
    return memo<QList<MachineShiftHours>>(QStringLiteral("scoped"), [this] {
        const auto byId = machineById();
        QList<MachineShiftHours> out;
        // Goes by shift and not by the hours list, so the rows come in the order of the shifts'
        // starts.
        for (const auto& shift : shiftsInWindow()) {
            for (const auto& row : hoursOf(shift)) {
                if (inScope(row.machineId, byId)) out.append(row);
            }
        }
        return out;
    });
}

QList<MachineTotal> MachineHoursController::totals() {
    return memo<QList<MachineTotal>>(QStringLiteral("totals"), [this] {
        // Works on the scoped rows, so the filters have been applied by then, and the totals and
        // the flagged rows speak of the same machines.
        return mhTotals(scopedRows(), machineById(), shiftById(), double(spec().shiftHours()),
                        [this](const Shift& s) { return hasEnded(s); });
    });
}

std::optional<MachineTotal> MachineHoursController::grand() { return mhGrand(totals()); }

QList<MachineShiftHours> MachineHoursController::flagged() {
    return memo<QList<MachineShiftHours>>(QStringLiteral("flagged"),
                                          [this] { return mhFlagged(scopedRows(), double(spec().shiftHours())); });
}

QList<GroupFigures> MachineHoursController::summaryRows() {
    return figuresMemo<QList<GroupFigures>>(QStringLiteral("summaryRows"), [this] {
        const auto f = figures();
        // The group filter is passed on and the machine filter is not, in line with the rest of
        // the summary.
        return f ? mhSummaryRows(*f, bucketFilter()) : QList<GroupFigures>{};
    });
}

std::optional<GroupFigures> MachineHoursController::summaryTiles() {
    return figuresMemo<std::optional<GroupFigures>>(QStringLiteral("summaryTiles"), [this]() -> std::optional<GroupFigures> {
        const auto f = figures();
        // An empty result is not kept by the cache and is worked out again at the next call.
        if (!f) return std::nullopt;
        return mhSummaryTiles(*f, bucketFilter());
    });
}

QList<AvailabilityGroup> MachineHoursController::availabilityGroups() {
    return figuresMemo<QList<AvailabilityGroup>>(QStringLiteral("availabilityGroups"), [this] {
        const auto f = figures();
        // Gets all figures and the narrowed rows, so a group's context is at hand while only the
        // machines in scope are listed.
        return f ? mhAvailabilityGroups(*f, scopeRows(), availabilityShow()) : QList<AvailabilityGroup>{};
    });
}

CheckCounts MachineHoursController::checkCounts() {
    return figuresMemo<CheckCounts>(QStringLiteral("checkCounts"), [this] { return CheckCounts::of(scopeRows()); });
}

std::optional<GroupFigures> MachineHoursController::availabilityTiles() {
    return figuresMemo<std::optional<GroupFigures>>(QStringLiteral("availabilityTiles"),
                                                    [this]() -> std::optional<GroupFigures> {
                                                        if (!figures()) return std::nullopt;
                                                        // Rolled up from the narrowed rows, so the tiles
                                                        // change with the filters as the list below them
                                                        // does.
                                                        return GroupFigures::of(scopeRows());
                                                    });
}

bool MachineHoursController::availabilitySortsByEngAvail() const {
    // Goes by what the role suggests and not by the section now shown, so a switch of section does
    // not change the order.
    return roleDefaultSection() == MachineHoursSection::availability;
}

// ---- calculator card -------------------------------------------------------------

std::optional<CalculatorCard> MachineHoursController::card() {
    return figuresMemo<std::optional<CalculatorCard>>(QStringLiteral("card"), [this]() -> std::optional<CalculatorCard> {
        const auto f = figures();
        if (!f) return std::nullopt;
        const QList<MachineFigures> rows = scopeRows();
        // A chosen machine goes before a group. If the filters have taken it out of the rows there
        // is no card, and the group is not tried in its place.
        if (const auto id = cardMachineId()) {
            for (const auto& row : rows) {
                if (row.machine.id == *id) return f->cardFor(row);
            }
            return std::nullopt;
        }
        if (const auto g = cardGroup()) {
            const GroupFigures group = f->group(*g, rows);
            // A group with no machine in scope gets no card, as there would be nothing to
            // calculate.
            if (group.rollUp.machineCount >= 1) return f->cardForGroup(group);
        }
        return std::nullopt;
    });
}

QFuture<QString> MachineHoursController::copyTextOf(const CalculatorSheet& sheet) {
    // The text waits for the decimal mark. The sheet is copied into the step, so the caller's may
    // be gone by the time the mark is known.
    return spreadsheetDecimalMark().then([sheet](const QString& mark) { return sheet.copyText(mark); });
}

QFuture<QString> MachineHoursController::spreadsheetDecimalMark() {
    // Made at the first use and then kept, so later copies use the same object. A registry given
    // at construction is used if there is one, which lets a caller supply its own answers.
    if (!decimalMark_) {
        if (!registry_) registry_ = std::make_shared<SystemRegistryQuery>();
        decimalMark_ = std::make_unique<SpreadsheetDecimalMark>(*registry_);
    }
    return decimalMark_->get();
}

}  // namespace qrd
