/*
 * Keeps the diesel rows of the shell's current site in reactive fields and works out the holder,
 * the sheet, the period and both reports from them on each call. A load copies the mirror's rows
 * first, then reads the machine hours of the period's shifts, then the preferred holder, since
 * each later step needs the site or shifts read before it. Copy and export start from those same
 * reports, so they match what the fields hold at that moment. Callers share one running load,
 * while hour reads are numbered so that an older one cannot replace a newer one's rows.
 */
#include "app/modules/reports/controllers/diesel_report_controller.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QPointer>
#include <QPromise>
#include <QSet>
#include <algorithm>

#include "app/core/perf.h"
#include "app/core/preferences.h"
#include "app/core/reactive/futures.h"
#include "app/core/reactive/guard.h"
#include "app/core/report_window.h"
#include "app/core/state_error.h"
#include "app/data/app_repository.h"
#include "app/modules/diesel/diesel_holder_preference.h"
#include "app/modules/reports/controllers/report_scope.h"
#include "app/modules/reports/diesel_report_text.h"
#include "app/modules/reports/export/diesel_report_document.h"
#include "app/modules/reports/report_provenance.h"
#include "app/modules/reports/reports_catalogue.h"
#include "app/modules/shell/controllers/shell_controller.h"

namespace qrd {

namespace {

QString failureText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// A time that cannot be converted becomes a default Instant instead of an error.
Instant localInstant(const QDateTime& t) { return Instant::fromQDateTime(t.toLocalTime()).value_or(Instant{}); }

// The mirror's rows of the query.
template <class R>
QList<R> fromMirror(const Query& query = {}) {
    return resultOf(AppRepository::instance().get<R>(ReadPolicy::localOnly, query));
}

QString dayMonthYear(const QDate& d) { return d.toString(QStringLiteral("dd/MM/yyyy")); }

// "Day" or "Night", then the crew; "Shift" without a shift.
QString shiftLabelOf(const std::optional<Shift>& shift) {
    if (!shift) return QStringLiteral("Shift");
    QString label = shift->shiftType == ShiftKind::night ? QStringLiteral("Night") : QStringLiteral("Day");
    if (shift->crew) label += u' ' + enumName(*shift->crew);
    return label;
}

// The whole minutes of a shift, in hours.
double lengthOf(const Shift& s) { return double((s.endsAt - s.startsAt).count() / 60000000) / 60.0; }

}  // namespace

QString labelOf(DieselReportKind kind) {
    return kind == DieselReportKind::sheet ? QStringLiteral("Shift Diesel Issues") : QStringLiteral("Diesel Summary");
}

QString catalogueIdOf(DieselReportKind kind) {
    return kind == DieselReportKind::sheet ? reports_catalogue::kDieselSheet.id : reports_catalogue::kDieselSummary.id;
}

// The last case leaves the switch instead of returning, so a value outside the enum also gets a
// label.
QString labelOf(DieselPeriod period) {
    switch (period) {
    case DieselPeriod::today: return QStringLiteral("Today");
    case DieselPeriod::yesterday: return QStringLiteral("Yesterday");
    case DieselPeriod::last7: break;
    }
    return QStringLiteral("Last 7 days");
}

// A null clipboard or sink is replaced by the system one with default flags, so the other methods
// use both without a null check. Members are initialised in the order they are declared, so
// registry_ has to be declared before shell_ and scheduler_ before workers_.
DieselReportController::DieselReportController(std::shared_ptr<ClipboardWriter> clipboard,
                                               std::shared_ptr<ReportSink> sink, DieselReportSeams seams)
    : clipboard_(clipboard ? std::move(clipboard) : std::make_shared<SystemClipboardWriter>(ClipboardFlags{})),
      sink_(sink ? std::move(sink) : std::make_shared<SystemReportSink>(ReportSinkFlags{})),
      registry_(seams.registry ? *seams.registry : Registry::instance()),
      shell_(&registry_.find<ShellController>()),
      scheduler_(seams.scheduler ? *seams.scheduler : Scheduler::system()),
      clock_(seams.clock ? std::move(seams.clock) : [] { return QDateTime::currentDateTime(); }),
      preferences_(seams.preferences),
      hoursOf_(std::move(seams.hoursOf)),
      workers_(scheduler_, QStringLiteral("diesel report")) {
    // Set here as well as later, so the values derived from now can be asked for before onInit has
    // run.
    now = clock_();
    lastSiteCode_ = shell_->filter().site().code;
}

DieselReportController::~DieselReportController() { onClose(); }

// ---- life cycle -------------------------------------------------------------

void DieselReportController::onInit() {
    closed_ = false;
    lastSiteCode_ = shell_->filter().site().code;
    // Any change of the filter arrives here, but only another site code matters. The picks and the
    // preferred holder name things of the old site, so they are dropped. When another destination
    // is shown no load starts; the tab listener below does that once reports are shown again.
    workers_.ever(shell_->filter, [this](const ShellFilter& f) {
        if (f.site().code == lastSiteCode_) return;
        lastSiteCode_ = f.site().code;
        pickedHolderKey = std::nullopt;
        pickedSheetId = std::nullopt;
        preferredHolderKey = std::nullopt;
        if (reportsShown()) load();
    });
    workers_.ever(shell_->tabIndex, [this](int) {
        if (reportsShown()) load();
    });
    // A new period needs only its machine hours: shifts, sheets and movements are held for the
    // whole site and cut to the period in memory.
    workers_.ever(period, [this](DieselPeriod) { readHours(); });
    // A picked sheet belongs to one holder, so another holder clears it and sheet() goes back to
    // the newest one.
    workers_.ever(pickedHolderKey, [this](const std::optional<QString>&) { pickedSheetId = std::nullopt; });
    // The stored choice arrives after this turn, as a read of the store
    // would; a choice the user makes before then stands.
    QMetaObject::invokeMethod(
        workers_.context(), [this] { loadMarkers(); }, Qt::QueuedConnection);
    load();
}

// The destructor calls this too, so a second call has to do nothing.
void DieselReportController::onClose() {
    if (closed_) return;
    closed_ = true;
    workers_.cancel();
}

bool DieselReportController::reportsShown() const { return shell_->currentDestination() == NavId::reports; }

// An injected store wins over a registered one, and that over the repository's own. The result can
// be null, and loadMarkers and setMarkers both check for it.
Preferences* DieselReportController::preferences() const {
    if (preferences_) return preferences_;
    if (auto* p = registry_.tryFind<Preferences>()) return p;
    if (AppRepository::isConfigured()) return AppRepository::instance().preferences();
    return nullptr;
}

void DieselReportController::loadMarkers() {
    try {
        Preferences* store = preferences();
        if (!store) return;
        const std::optional<QJsonValue> stored = store->json(kMarkersKey);
        // A stored value that is not a boolean is ignored and the current setting stays. The
        // touched flag keeps this queued read from undoing a choice: if the user turns markers off
        // before it runs and the store still says true, they stay off.
        if (stored && stored->isBool() && !markersTouched_) markers = stored->toBool();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("diesel report markers"), failureText(e));
    }
}

void DieselReportController::setMarkers(bool on) {
    // Set before the store is tried, so the user's choice wins even when the write fails.
    markersTouched_ = true;
    markers = on;
    try {
        if (Preferences* store = preferences()) store->setJson(kMarkersKey, on);
    } catch (...) {
        // The choice holds for this page's life; a store that cannot keep it
        // costs only the next start's default.
    }
}

// ---- loading ----------------------------------------------------------------

QFuture<void> DieselReportController::load() {
    // A call during a running load joins it and starts no second read.
    if (inFlight_) return *inFlight_;
    // The future every caller gets, made before the reads start: they may
    // end within this call.
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    inFlight_ = done->future();
    // A copy is taken because the last step below resets inFlight_, possibly before this method
    // returns.
    const QFuture<void> shared = *inFlight_;
    loading = true;
    error = std::nullopt;
    now = clock_();
    QPointer<DieselReportController> self(this);
    QFuture<void> local;
    try {
        local = readLocal();
    } catch (...) {
        // A throw becomes a failed future, so it passes through the same chain as any other
        // failure and the closing step still clears loading.
        local = failedFuture<void>(std::current_exception());
    }
    // The hours come second because periodShifts() picks from the shifts just read. If the local
    // read failed, this step and the preference step are skipped and the failure goes straight to
    // the handlers.
    local.then(this, [self] { return self ? self->readHours() : readyFuture(); })
        .unwrap()
        .then(this,
              [self] {
                  if (!self) return;
                  if (const std::optional<Site> at = self->site()) {
                      // The preference is kept by site id, which is known only once the sites are
                      // loaded.
                      self->preferredHolderKey = DieselHolderPreference::read(at->id, self->preferences());
                  }
              })
        .onFailed(this,
                  [self](const std::exception& e) {
                      // Qt chooses a handler by its argument type: this one takes standard
                      // exceptions, and the next takes whatever else was thrown. Either way the
                      // failure ends here and its text goes to error.
                      if (self) self->error = failureText(e);
                  })
        .onFailed(this,
                  [self] {
                      if (self) self->error = QStringLiteral("The diesel records could not be read.");
                  })
        .then(this, [self, done] {
            // Runs after success and after a handled failure alike, so the future callers hold
            // finishes normally and they have to look at error. inFlight_ is cleared before the
            // promise finishes, so a caller that loads again from its continuation starts a new
            // read and does not join the finished one.
            if (self) {
                self->loading = false;
                self->inFlight_.reset();
            }
            done->finish();
        });
    return shared;
}

// The reads are done by the time this returns; the future only carries success or failure into
// load()'s chain. With no repository it succeeds and leaves the fields as they are.
QFuture<void> DieselReportController::readLocal() {
    if (!AppRepository::isConfigured()) return readyFuture();
    try {
        QElapsedTimer timer;
        timer.start();
        sites = fromMirror<Site>();
        users = fromMirror<AppUser>();
        // site() looks in the sites assigned just above, so that order matters. When no site is
        // found the five lists below keep their rows, but holders() and periodShifts() then give
        // nothing.
        if (const std::optional<Site> at = site()) {
            Query bySite;
            bySite.eq(QStringLiteral("siteId"), at->id);
            tanks = fromMirror<DieselTank>(bySite);
            machines = fromMirror<Machine>(bySite);
            shifts = fromMirror<Shift>(bySite);
            sheets = fromMirror<DieselSheet>(bySite);
            movements = fromMirror<DieselMovement>(bySite);
        }
        Perf::note(QStringLiteral("report.diesel site=%1 sheets=%2 moves=%3 %4ms")
                       .arg(siteCode())
                       .arg(sheets().size())
                       .arg(movements().size())
                       .arg(timer.elapsed()));
        return readyFuture();
    } catch (...) {
        return failedFuture<void>(std::current_exception());
    }
}

// The injected reader is used when there is one, else the mirror. A throw from either becomes a
// failed future, so readHours() has one way to deal with failures.
QFuture<QList<MachineShiftHours>> DieselReportController::hoursOfShift(const QString& shiftId) const {
    try {
        if (hoursOf_) return hoursOf_(shiftId);
        Query byShift;
        byShift.eq(QStringLiteral("shiftId"), shiftId);
        return readyFuture(fromMirror<MachineShiftHours>(byShift));
    } catch (...) {
        return failedFuture<QList<MachineShiftHours>>(std::current_exception());
    }
}

QFuture<void> DieselReportController::readHours() {
    if (!AppRepository::isConfigured()) return readyFuture();
    // Each read takes the next number. If the period changes from today to yesterday while read 1
    // runs, read 2 starts, and read 1 then finds the counter at 2 and changes nothing.
    const int generation = ++hoursGeneration_;
    hoursLoading = true;
    const QList<Shift> wanted = periodShifts();
    QSet<QString> wantedIds;
    for (const Shift& s : wanted) wantedIds.insert(s.id);
    auto read = std::make_shared<QList<MachineShiftHours>>();
    QPointer<DieselReportController> self(this);
    QFuture<void> chain = readyFuture();
    for (const Shift& s : wanted) {
        // Shifts are read one after another, each waiting for the one before, and their rows
        // gather in one shared list. The first failure skips the remaining shifts.
        chain = chain
                    .then(this,
                          [self, read, id = s.id] {
                              if (!self) return readyFuture();
                              return self->hoursOfShift(id).then(
                                  [read](const QList<MachineShiftHours>& rows) { read->append(rows); });
                          })
                    .unwrap();
    }
    // The rows are put in place only after all the shifts have been read. A failure is logged and
    // the earlier hours stay, so load() still goes on to the preferred holder.
    return chain
        .then(this,
              [self, generation, read, wantedIds] {
                  // A later read started meanwhile: its period's rows are the
                  // ones to show, so this one's are dropped.
                  if (!self || generation != self->hoursGeneration_) return;
                  QList<MachineShiftHours> kept;
                  // Rows of the shifts just read are replaced and the others kept. With A and B
                  // held and B and C read, the result is A's old rows and the new ones of B and C,
                  // with none of B's twice.
                  for (const MachineShiftHours& h : self->hours()) {
                      if (!wantedIds.contains(h.shiftId)) kept << h;
                  }
                  kept << *read;
                  self->hours = kept;
              })
        .onFailed(this, [](const std::exception& e) { logLine(QStringLiteral("diesel report hours"), failureText(e)); })
        .onFailed(this, [] { logLine(QStringLiteral("diesel report hours"), QStringLiteral("the read failed")); })
        .then(this, [self, generation] {
            // Only the newest read clears the flag; an older one ending first would otherwise hide
            // that another is still running.
            if (self && generation == self->hoursGeneration_) self->hoursLoading = false;
        });
}

// ---- derived values ---------------------------------------------------------

std::optional<Site> DieselReportController::site() const { return report_scope::siteOf(sites(), *shell_); }

QString DieselReportController::siteCode() const { return report_scope::siteCodeOf(site(), *shell_); }

ShiftSpec DieselReportController::spec() const { return report_scope::specOf(site(), *shell_); }

QList<DieselHolder> DieselReportController::holders() const {
    const std::optional<Site> at = site();
    if (!at) return {};
    return diesel_ledger::holdersAt(at->id, tanks(), machines());
}

std::optional<DieselHolder> DieselReportController::holder() const {
    const QList<DieselHolder> all = holders();
    if (all.isEmpty()) return std::nullopt;
    // The user's pick is tried before the stored preference. A key that no longer matches a holder
    // is passed over, so a tank or machine that has gone leads to the next choice and finally to
    // the first holder.
    for (const auto& wanted : {pickedHolderKey(), preferredHolderKey()}) {
        if (!wanted) continue;
        for (const DieselHolder& h : all) {
            if (h.key() == *wanted) return h;
        }
    }
    return all.first();
}

// The moment a sheet is sorted by: its shift's start if that shift is loaded, else the earlier of
// its creation and its first fill. A sheet created at 10:00 with a fill at 07:30 counts as 07:30.
// With none of these it gets the epoch and so sorts behind sheets of later times.
Instant DieselReportController::sheetTime(const DieselSheet& sheet, const QHash<QString, const Shift*>& shiftsById,
                                          const QHash<QString, Instant>& earliest) const {
    if (const auto shift = shiftsById.constFind(sheet.shiftId); shift != shiftsById.constEnd()) {
        return (*shift)->startsAt;
    }
    std::optional<Instant> first = sheet.createdAt;
    if (const auto fill = earliest.constFind(sheet.id); fill != earliest.constEnd()) {
        if (!first || *fill < *first) first = *fill;
    }
    return first.value_or(Instant::fromMicrosSinceEpoch(0));
}

// Gives the holder's sheets newest first, which sheet() relies on when it takes the first as the
// default.
QList<DieselSheet> DieselReportController::sheetsOf(const DieselHolder& holder) const {
    const QString key = holder.key();
    QList<DieselSheet> out;
    for (const DieselSheet& s : sheets()) {
        if (s.holderKey() == key) out << s;
    }
    QHash<QString, const Shift*> shiftsById;
    shiftsById.reserve(shifts().size());
    for (const Shift& s : shifts()) {
        // The first of two shifts with the same id is kept, as shiftOf() also finds the first. The
        // map points into the loaded list, so that list must not change while this runs.
        if (!shiftsById.contains(s.id)) shiftsById.insert(s.id, &s);
    }
    // The earliest fill of the sheets whose shift is not loaded.
    QHash<QString, Instant> earliest;
    for (const DieselSheet& s : out) {
        // The default Instant only holds a place until a movement of the sheet is met.
        if (!shiftsById.contains(s.shiftId)) earliest.insert(s.id, Instant{});
    }
    if (!earliest.isEmpty()) {
        QSet<QString> seen;
        for (const DieselMovement& m : movements()) {
            const auto it = earliest.find(m.sheetId);
            if (it == earliest.end()) continue;
            // The first fill always replaces the placeholder; comparing with it could leave a time
            // that no movement has. Later fills replace it only when they are earlier.
            if (!seen.contains(m.sheetId) || m.issuedAt < *it) *it = m.issuedAt;
            seen.insert(m.sheetId);
        }
        for (auto it = earliest.begin(); it != earliest.end();) {
            // Sheets without a fill are taken out, so that sheetTime() falls back to their
            // creation and never sees the placeholder. erase gives the next iterator, which keeps
            // the loop valid.
            it = seen.contains(it.key()) ? std::next(it) : earliest.erase(it);
        }
    }
    QList<std::pair<Instant, const DieselSheet*>> timed;
    timed.reserve(out.size());
    // These pointers go into out, so nothing may be added to it or removed from it from here on.
    for (const DieselSheet& s : out) timed.append({sheetTime(s, shiftsById, earliest), &s});
    // Sheets of the same moment go by requisition number, highest first, and one without a number
    // counts as 0: 14, then 12, then none. The stable sort leaves the remaining ties in their
    // loaded order.
    std::stable_sort(timed.begin(), timed.end(), [](const auto& a, const auto& b) {
        if (!a.first.isSameMoment(b.first)) return a.first > b.first;
        return a.second->requisitionNo.value_or(0) > b.second->requisitionNo.value_or(0);
    });
    QList<DieselSheet> ordered;
    ordered.reserve(timed.size());
    for (const auto& t : timed) ordered << *t.second;
    return ordered;
}

std::optional<DieselSheet> DieselReportController::sheet() const {
    const std::optional<DieselHolder> h = holder();
    if (!h) return std::nullopt;
    const QList<DieselSheet> list = sheetsOf(*h);
    if (list.isEmpty()) return std::nullopt;
    // A pick that is not among this holder's sheets is ignored, and the newest sheet is given.
    if (const auto& picked = pickedSheetId()) {
        for (const DieselSheet& s : list) {
            if (s.id == *picked) return s;
        }
    }
    return list.first();
}

std::optional<Shift> DieselReportController::shiftOf(const DieselSheet& sheet) const {
    for (const Shift& s : shifts()) {
        if (s.id == sheet.shiftId) return s;
    }
    return std::nullopt;
}

// With both parts the label reads like "dd/MM Night · Req 14". A part that is not known is left
// out together with its separator.
QString DieselReportController::sheetLabel(const DieselSheet& sheet) const {
    QStringList parts;
    if (const std::optional<Shift> shift = shiftOf(sheet)) {
        parts << shift->shiftDate.date().toString(QStringLiteral("dd/MM")) + u' ' +
                     (shift->shiftType == ShiftKind::night ? QStringLiteral("Night") : QStringLiteral("Day"));
    }
    if (sheet.requisitionNo) parts << QStringLiteral("Req ") + QString::number(*sheet.requisitionNo);
    return parts.isEmpty() ? QStringLiteral("Sheet") : parts.join(QStringLiteral(" \u00B7 "));
}

// Hours before the day start still belong to the day before: with a start at 6, 05:59 on the 10th
// gives the 9th and 06:00 gives the 10th. It goes by now, which load() refreshes, and not by the
// clock itself.
QDate DieselReportController::productionToday() const {
    const QDateTime at = now().toLocalTime();
    return at.time().hour() < spec().dayStartHour() ? at.date().addDays(-1) : at.date();
}

TimeRange DieselReportController::windowOf(DieselPeriod p) const {
    const QDate today = productionToday();
    QDate first = today, last = today;
    // Six days back plus today makes seven: on the 10th the first day is the 4th.
    if (p == DieselPeriod::yesterday) first = last = today.addDays(-1);
    else if (p == DieselPeriod::last7) first = today.addDays(-6);
    const ShiftSpec s = spec();
    // The second moment is on the day after the last one wanted. For today on the 10th the two are
    // noon on the 10th and noon on the 11th; for the last 7 days, the 4th and the 11th.
    return reportWindow(s.dayStartHour(), s.shiftHours(), WindowShape::productionDays, QDateTime(first, QTime(12, 0)),
                        QDateTime(last.addDays(1), QTime(12, 0)));
}

QList<Shift> DieselReportController::periodShifts() const {
    const std::optional<Site> at = site();
    if (!at) return {};
    const TimeRange w = window();
    const Instant start = localInstant(w.start), end = localInstant(w.end);
    QList<Shift> out;
    for (const Shift& s : shifts()) {
        // A shift counts by its start alone, with the window's start included and its end left
        // out. In a window from 06:00 on the 10th to 06:00 on the 11th, a shift starting at 18:00
        // on the 10th belongs whole, and one starting at 06:00 on the 11th does not.
        if (s.siteId == at->id && !(s.startsAt < start) && s.startsAt < end) out << s;
    }
    return out;
}

QString DieselReportController::periodLabel() const {
    const TimeRange w = window();
    const QDate first = w.start.toLocalTime().date();
    // The window's end falls on the day after the last one shown, so a day is taken off. An end at
    // 06:00 on the 11th gives the 10th, and a one-day period then shows its name with a single
    // date.
    const QDate last = w.end.toLocalTime().addDays(-1).date();
    if (first == last) return labelOf(period()) + QStringLiteral(" \u00B7 ") + dayMonthYear(first);
    return dayMonthYear(first) + QStringLiteral(" \u2013 ") + dayMonthYear(last);
}

QHash<QString, Machine> DieselReportController::machineById() const {
    QHash<QString, Machine> out;
    out.reserve(machines().size());
    for (const Machine& m : machines()) out.insert(m.id, m);
    return out;
}

// Needs a holder with at least one sheet, else there is no report. A sheet whose shift is not
// loaded still gets one, with no shift date and the plain label "Shift".
std::optional<DieselSheetReport> DieselReportController::sheetReport() const {
    const std::optional<DieselHolder> h = holder();
    if (!h) return std::nullopt;
    const std::optional<DieselSheet> s = sheet();
    if (!s) return std::nullopt;
    const std::optional<Shift> shift = shiftOf(*s);
    std::optional<Instant> shiftDate;
    if (shift) {
        const QDate d = shift->shiftDate.date();
        // The calendar day is rebuilt from its parts as a local date, so it is the same day the
        // sheet's label shows.
        shiftDate = Instant::local(d.year(), d.month(), d.day());
    }
    const QList<DieselHolder> all = holders();
    const QHash<QString, Machine> byId = machineById();
    const QHash<QString, QString> names = diesel_report_figures::userNames(users());
    const Instant at = localInstant(now());
    const QString label = shiftLabelOf(shift);
    const QString code = siteCode();
    return diesel_report_figures::dieselSheetReport({.holder = *h,
                                                     .holders = all,
                                                     .machineById = byId,
                                                     .movements = movements(),
                                                     .now = at,
                                                     .shiftDate = shiftDate,
                                                     .sheet = *s,
                                                     .sheets = sheets(),
                                                     .shiftLabel = label,
                                                     .siteCode = code,
                                                     .userNames = names});
}

std::optional<DieselSummaryReport> DieselReportController::summaryReport() const {
    if (!site()) return std::nullopt;
    const TimeRange w = window();
    const QList<Shift> inPeriod = periodShifts();
    QHash<QString, double> lengths;
    lengths.reserve(inPeriod.size());
    // A shift from 06:00 to 18:30 is 750 minutes, so 12.5 hours; seconds beyond a whole minute are
    // dropped. The map's keys also serve below as the set of shifts in the period.
    for (const Shift& s : inPeriod) lengths.insert(s.id, lengthOf(s));
    QList<MachineShiftHours> rows;
    for (const MachineShiftHours& h : hours()) {
        // readHours() keeps rows of periods looked at earlier, so they have to be filtered out
        // here or they would count in this one.
        if (lengths.contains(h.shiftId)) rows << h;
    }
    const Instant from = localInstant(w.start), to = localInstant(w.end), at = localInstant(now());
    const QList<DieselHolder> all = holders();
    const QHash<QString, Machine> byId = machineById();
    const QString label = periodLabel();
    const QString code = siteCode();
    // Hour rows are already cut to the period, but movements and sheets go in whole, with from and
    // to passed beside them.
    return diesel_report_figures::dieselSummaryReport({.from = from,
                                                       .to = to,
                                                       .holders = all,
                                                       .hourRows = rows,
                                                       .machineById = byId,
                                                       .movements = movements(),
                                                       .now = at,
                                                       .periodLabel = label,
                                                       .sheets = sheets(),
                                                       .shiftLengths = lengths,
                                                       .shiftHours = double(spec().shiftHours()),
                                                       .siteCode = code});
}

QString DieselReportController::lineEnding() const {
    return clipboard_->windowsLineEndings ? QStringLiteral("\r\n") : QStringLiteral("\n");
}

std::optional<QString> DieselReportController::summaryText() const {
    const std::optional<DieselSummaryReport> r = summaryReport();
    if (!r) return std::nullopt;
    return diesel_report_text::dieselSummaryText(*r, lineEnding(), markers());
}

std::optional<QString> DieselReportController::sheetText() const {
    const std::optional<DieselSheetReport> r = sheetReport();
    if (!r) return std::nullopt;
    return diesel_report_text::dieselSheetText(*r, lineEnding(), markers());
}

std::optional<QString> DieselReportController::textOf(DieselReportKind kind) const {
    return kind == DieselReportKind::sheet ? sheetText() : summaryText();
}

std::optional<ReportDocument> DieselReportController::document(DieselReportKind kind,
                                                               const std::optional<QByteArray>& chartPng) const {
    // The sheet document takes no chart, so chartPng matters only for the summary.
    if (kind == DieselReportKind::sheet) {
        const std::optional<DieselSheetReport> r = sheetReport();
        if (!r) return std::nullopt;
        return diesel_report_document::dieselSheetDocument(*r, provenance());
    }
    const std::optional<DieselSummaryReport> r = summaryReport();
    if (!r) return std::nullopt;
    return diesel_report_document::dieselSummaryDocument(*r, chartPng, provenance());
}

QString DieselReportController::provenance() const {
    // The line carries now, the same time the reports are built with, and not the moment of the
    // export.
    return report_provenance::provenanceLine(report_provenance::syncFactsOf(registry_), now());
}

bool DieselReportController::allowed(DieselReportKind kind) const {
    return report_scope::allowed(registry_, catalogueIdOf(kind));
}

bool DieselReportController::canExport() const { return sink_->canSave(); }

// ---- commands ---------------------------------------------------------------

QFuture<bool> DieselReportController::copy(DieselReportKind kind) {
    const std::optional<QString> text = textOf(kind);
    if (!text) return readyFuture(false);
    // Read before the write, so the continuation holds a plain value and does not need this
    // controller to be alive when the write ends.
    const bool confirmed = !clipboard_->unconfirmed;
    QFuture<void> written;
    try {
        written = clipboard_->write(*text);
    } catch (...) {
        written = failedFuture<void>(std::current_exception());
    }
    return written.then([confirmed] { return confirmed; })
        .onFailed([](const std::exception& e) {
            logLine(QStringLiteral("diesel report copy"), failureText(e));
            return false;
        })
        .onFailed([] { return false; });
}

QFuture<std::optional<SavedReport>> DieselReportController::exportReport(DieselReportKind kind, ReportFormat format,
                                                                         ChartCapture chartCapture,
                                                                         ReportCapture viewCapture) {
    using Saved = std::optional<SavedReport>;
    using Bytes = std::optional<QByteArray>;
    if (!sink_->canSave()) return readyFuture(Saved{});
    // One export at a time: a second request gets an empty result at once and does not wait for
    // the first.
    if (exporting()) return readyFuture(Saved{});
    exporting = true;
    QPointer<DieselReportController> self(this);
    QFuture<Bytes> chart = readyFuture(Bytes{});
    // The chart is captured only for the summary as a PDF; other exports go on with no picture. If
    // the capture fails, the document step is skipped and the failure reaches report_export::save
    // through bytes.
    if (kind == DieselReportKind::summary && format == ReportFormat::pdf && chartCapture) {
        try {
            chart = chartCapture();
        } catch (...) {
            chart = failedFuture<Bytes>(std::current_exception());
        }
    }
    // The file's name is known once the document is, before any bytes are.
    auto name = std::make_shared<QString>();
    QFuture<Bytes> bytes = chart
                               .then(this,
                                     [self, kind, format, viewCapture, name](const Bytes& png) -> QFuture<Bytes> {
                                         if (!self) return readyFuture(Bytes{});
                                         const std::optional<ReportDocument> doc = self->document(kind, png);
                                         // Without a document there are no bytes and the name
                                         // stays empty.
                                         if (!doc) return readyFuture(Bytes{});
                                         *name = fileName(format, doc->baseName);
                                         return report_export::bytesOf(*doc, format, viewCapture);
                                     })
                               .unwrap();
    // The name is passed as a shared pointer because it is still empty at this call; it is filled
    // before the bytes are ready, so it may be read only after them. The done callback is what
    // clears exporting, and until it runs further exports are turned away.
    return report_export::save(this, bytes,
                               {.sink = sink_,
                                .name = name,
                                .format = format,
                                .timing = QStringLiteral("report.export diesel ") + enumName(kind),
                                .area = QStringLiteral("diesel report export"),
                                .done = [self] {
                                    if (self) self->exporting = false;
                                }});
}

}  // namespace qrd
