// The controller's state, clock, memo, derived values, capture gates,
// navigation and labels. Loading and scope reads: logsheet_loading.cpp.
#include "app/modules/logsheet/controllers/logsheet_controller.h"

#include "app/modules/downtime/downtime_writer.h"

#include <array>

#include "app/core/reactive/futures.h"
#include "app/core/reactive/guard.h"
#include "app/core/reactive/registry.h"
#include "app/data/app_repository.h"
#include "app/data/services/auth_service.h"
#include "app/data/services/realtime_service.h"
#include "app/data/services/shift_gateway.h"
#include "app/data/services/sync_service.h"
#include "app/modules/logsheet/controllers/logsheet_chain.h"
#include "app/modules/shell/controllers/shell_controller.h"

namespace qrd {

using logsheet_chain::localOf;

namespace {

// Pads with a leading zero to two digits, so 7 gives "07".
QString pad2(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

}  // namespace

// Parts left out of the setup get the standard ones. The three futures start finished, so the
// first wait on them has nothing to wait for. Building the controller only sets the clock and the
// watchers; loading starts in onInit().
LogsheetController::LogsheetController(LogsheetSetup setup)
    : setup_(std::move(setup)),
      scheduler_(setup_.scheduler ? *setup_.scheduler : Scheduler::system()),
      writer_(setup_.writer ? setup_.writer : std::make_shared<BrickLogsheetWriter>()),
      downtimeWriter_(setup_.downtimeWriter ? setup_.downtimeWriter : std::make_shared<BrickDowntimeWriter>()),
      auth_(Registry::instance().find<AuthService>()),
      shell_(Registry::instance().find<ShellController>()),
      gateway_(setup_.gateway ? *setup_.gateway : ShiftGateway::instance()),
      workers_(scheduler_, QStringLiteral("logsheet")),
      sends_(readyFuture()),
      settled_(readyFuture()),
      captures_(readyFuture()) {
    // One reading feeds both values, so they cannot fall on different sides of an hour's turn.
    // They are set before the watchers below exist, so this first setting does not set them off.
    const Instant t = clockNow();
    now.set(t);
    hourNow.set(logsheet_rules::hourFloor(t));
    // The kept window and scope text are worked out from these five values. Anything new that
    // focus(), spec() or scopeText() reads needs a watcher here too, or the kept answers would
    // outlive the change.
    shell_.filter.watch(this, [this](const ShellFilter&) { forgetScope(); });
    shell_.scrubTime.watch(this, [this](const std::optional<QDateTime>&) { forgetScope(); });
    shell_.spec.watch(this, [this](const ShiftSpec&) { forgetScope(); });
    hourNow.watch(this, [this](const Instant&) { forgetScope(); });
    sites.watch(this, [this](const QList<Site>&) { forgetScope(); });
}

// A controller that was never started skips closing, and so leaves the shell's marks alone.
LogsheetController::~LogsheetController() {
    if (started_ && !closed_) onClose();
}

// Uses the setup's clock when there is one, else the computer's, and gives local time either way.
Instant LogsheetController::clockNow() const {
    return localOf(setup_.clock ? setup_.clock() : QDateTime::currentDateTime());
}

// Null until the repository is configured, so callers must check before using it.
AppRepository* LogsheetController::repository() const {
    return AppRepository::isConfigured() ? &AppRepository::instance() : nullptr;
}

// ---- life cycle ------------------------------------------------------------

void LogsheetController::onInit() {
    // A second call must do nothing, or each worker and the realtime watch would be registered
    // twice.
    if (started_) return;
    started_ = true;
    workers_.ever(shell_.filter, [this](const ShellFilter&) { onScopeChanged(); });
    workers_.ever(shell_.scrubTime, [this](const std::optional<QDateTime>&) { onScopeChanged(); });
    // Every tab change re-reads the scope except a move to the machine hours page.
    workers_.ever(shell_.tabIndex, [this](int) {
        if (shell_.currentDestination() != NavId::machineHours) onScopeChanged();
    });
    workers_.ever(hourNow, [this](const Instant&) { scheduleChart(); });
    // Followed only when the setup asks for it and the service is registered. A change in one of
    // these tables leads to rereadOnRealtime(); a table that the sheet starts to show must be
    // added to the list.
    if (auto* realtime = setup_.followRealtime ? Registry::instance().tryFind<RealtimeService>() : nullptr) {
        realtimeWatch_ = realtime->watch(
            {QStringLiteral("machines"), QStringLiteral("materials"), QStringLiteral("downtime"),
             QStringLiteral("shifts"), QStringLiteral("sites"), QStringLiteral("site_breaks"),
             QStringLiteral("machine_factors"), QStringLiteral("truck_class_factors"), QStringLiteral("site_factors"),
             QStringLiteral("users"), QStringLiteral("logsheet_lines"), QStringLiteral("production_transactions"),
             QStringLiteral("machine_meter_readings"), QStringLiteral("hour_comments"), QStringLiteral("rollovers"),
             QStringLiteral("machine_shift_duties"), QStringLiteral("production_plan")},
            [this] { rereadOnRealtime(); });
    }
    // Without the ticking clock, time moves only when setNow() is called, and scheduleChart()
    // draws at once.
    if (setup_.tickClock) workers_.every(kTick, [this] { tick(); });
    load();
}

// Runs once, whether called directly or by the destructor. The flag goes up first because
// scheduleChart() and revealSheetEnd() check it before they start a timer.
void LogsheetController::onClose() {
    if (closed_) return;
    closed_ = true;
    // The chart and reveal timers' callbacks hold this controller, so none may stay pending after
    // it closes.
    for (auto* timer : {&chartTimer_, &expectTimer_, &revealTimer_}) {
        if (*timer) scheduler_.cancel(**timer);
        timer->reset();
    }
    sheetScroll_ = nullptr;
    workers_.cancel();
    if (realtimeWatch_) {
        realtimeWatch_->dispose();
        realtimeWatch_.reset();
    }
    // The shell may have gone first (the program closes its pages before
    // its services): then there are no marks left to clear.
    if (Registry::instance().tryFind<ShellController>() != &shell_) return;
    // The marks live in the shell, which outlasts this sheet here, so they would stay on its ruler
    // if not emptied.
    shell_.markLabels = QList<MarkLabel>{};
    shell_.markHours = QList<QDateTime>{};
}

void LogsheetController::tick() {
    // A sheet that follows the clock moves on to the next shift when the
    // one it shows has ended.
    const TimeRange shown = shell_.filter().window();
    // Must be worked out before setNow() moves the hour. For a window of 06:00 to 18:00, the tick
    // at 18:00 finds the old hour 17:00 inside and the new one outside, so the sheet goes live. A
    // pinned time or a past window is not following and stays where it is.
    const bool following = !shell_.scrubTime() && shown.contains(hourNow().toQDateTime());
    setNow(clockNow());
    if (following && !shown.contains(hourNow().toQDateTime())) goLive();
    onScopeChanged();
    publishMarks();
}

// A failed re-read goes to the log and not to the user, since nobody asked for it. The marks are
// published again either way.
void LogsheetController::rereadOnRealtime() {
    whenFinished(this, loadLocal(), [this](QFuture<void> f) {
        try {
            finishOf(f);
        } catch (...) {
            logLine(QStringLiteral("logsheet realtime"), Guard::currentDetail());
        }
        publishMarks();
    });
}

// The hour is written only when it changes, so its watchers do not run at every tick: 10:15 to
// 10:16 sets just the time, while 10:59 to 11:00 sets both.
void LogsheetController::setNow(const Instant& time) {
    now.set(time);
    const Instant hour = logsheet_rules::hourFloor(time);
    if (hour != hourNow()) hourNow.set(hour);
}

// A unit and a truck are never both selected through these two methods: the other is cleared
// before the new one is set. Passing no id clears only the unit and leaves a selected truck alone.
void LogsheetController::selectUnit(const std::optional<QString>& unitId) {
    if (unitId) selectedTruck = std::nullopt;
    selectedUnit = unitId;
}

void LogsheetController::selectTruck(const std::optional<QString>& truckId) {
    if (truckId) selectedUnit = std::nullopt;
    selectedTruck = truckId;
}

// ---- memo and sheet changes ---------------------------------------------------

QString LogsheetController::scopeText() const {
    // Builds the text once and keeps it until the scope is forgotten. A pinned time is written in
    // milliseconds, and "null" stands for a sheet without one, so pinned and live views of the
    // same window differ.
    if (scopeTextCache_) return *scopeTextCache_;
    const ShellFilter& f = shell_.filter();
    const auto& pinned = shell_.scrubTime();
    scopeTextCache_ = (pinned ? QString::number(pinned->toMSecsSinceEpoch()) : QStringLiteral("null")) + u'|' +
                      f.site().code + u'|' + QString::number(int(f.period())) + u'|' +
                      QString::number(int(f.shiftType())) + u'|' +
                      QString::number(f.window().start.toMSecsSinceEpoch());
    return *scopeTextCache_;
}

// A weighted sum of the list sizes, so it moves when rows come or go. The weights differ so that
// shifts between lists show: one row fewer in tx and one more in readings changes it by 1009 - 131
// = 878. An edit that keeps every size leaves it unchanged; bump() records those through the
// version or a card's touches.
qint64 LogsheetController::fingerprint() const {
    auto n = [](const auto& list) { return qint64(list.get().size()); };
    return 7 * n(lines) + qint64(startedUnits().size()) + 131 * n(tx) + 1009 * n(readings) + 8191 * n(shifts) +
           3 * n(plan) + 5 * n(siteFactors) + 11 * n(machines) + 13 * n(materials) + 17 * n(otherShiftRows) +
           19 * n(downtime) + 23 * n(rollovers) + 29 * n(truckFactors) + 31 * n(machineFactors) + 37 * n(duties) +
           41 * n(machineDuties) + 43 * n(siteBreaks);
}

// With a card only that card's count rises, and without one the version of the whole sheet does.
// Use the card form only when the change concerns that card alone. The revision, marks and chart
// follow in both cases.
void LogsheetController::bump(const std::optional<QString>& card) {
    if (card) touchCard(*card);
    else ++version_;
    revision.set(revision() + 1);
    publishMarks();
    scheduleChart();
}

// A card not touched before counts from zero, so its first touch gives 1.
void LogsheetController::touchCard(const QString& unitId) { cardTouches_[unitId] += 1; }

// Calls made while a timer is pending share its one redraw and do not push it back, so steady
// changes cannot hold off the chart for ever.
void LogsheetController::scheduleChart() {
    if (!setup_.tickClock) {
        refreshChart();
        return;
    }
    if (chartTimer_ || closed_) return;
    chartTimer_ = scheduler_.singleShot(kChartDebounce, [this] {
        // Cleared before drawing, so a change made from here on can start a new timer.
        chartTimer_.reset();
        refreshChart();
    });
}


// ---- derived values -------------------------------------------------------------

std::optional<Site> LogsheetController::site() const {
    // Matches by code without regard to case. Gives nothing while the list has no such site, for
    // instance before it is loaded, and callers must allow for that.
    const QString code = shell_.filter().site().code.toLower();
    for (const Site& s : sites()) {
        if (s.code.toLower() == code) return s;
    }
    return std::nullopt;
}

// Shows the matched site's code, or the filter's site name while there is no match.
QString LogsheetController::siteCode() const {
    if (auto s = site()) return s->code;
    return shell_.filter().site().name;
}

// The site's own day start and shift length win over the shell's, which serve only while the site
// is unknown.
ShiftSpec LogsheetController::spec() const {
    if (auto s = site()) return ShiftSpec::forSite(s->dayStartHour, s->shiftHours);
    return shell_.spec();
}

// Picks the moment the sheet is about: a pinned time first, then the current hour if the window
// holds it, else a start derived from the window. The window's end is outside it, so at 18:00 a
// window of 06:00 to 18:00 is no longer live.
Instant LogsheetController::focus() const {
    if (const auto& pinned = shell_.scrubTime()) return localOf(*pinned);
    const ShellFilter& f = shell_.filter();
    const TimeRange& w = f.window();
    const QDateTime hour = hourNow().toQDateTime();
    if (w.start <= hour && hour < w.end) return hourNow();
    switch (f.period()) {
        case RulerPeriod::day:
        case RulerPeriod::week:
        case RulerPeriod::month:
            // These windows run over calendar dates, so the day start is put on the first date.
            // With a day start of 6, a month opens on its first shift at 06:00 on the 1st;
            // midnight would fall before that production day begins.
            return localOf(ShiftSpec::localAt(w.start.toLocalTime().date(), spec().dayStartHour()));
        case RulerPeriod::shift:
        case RulerPeriod::custom:
            break;
    }
    return localOf(w.start);
}

// Finds the shift window around focus() and keeps it, as many derived values ask for it. It holds
// until the scope is forgotten.
ShiftWindow LogsheetController::window() const {
    if (!windowCache_) windowCache_ = ShiftWindow::containing(spec(), focus().toQDateTime());
    return *windowCache_;
}

// The first row that matches both window and site. Nothing when the site is unknown or the shift
// has no row yet, which is a normal state here.
std::optional<Shift> LogsheetController::shift() const {
    const auto s = site();
    if (!s) return std::nullopt;
    const ShiftWindow w = window();
    for (const Shift& row : shifts()) {
        if (w.matches(row, s->id)) return row;
    }
    return std::nullopt;
}

// Answers even before the shift has a row: the gateway then gives an id for the window and site,
// with "-" in place of an unknown site. Having an id therefore does not mean the shift exists; ask
// shift() for that.
QString LogsheetController::shiftId() const {
    if (auto s = shift()) return s->id;
    const auto s = site();
    return gateway_.idFor(window().keyAt(s ? s->id : QStringLiteral("-")));
}

std::optional<ShiftStatus> LogsheetController::status() const {
    if (auto s = shift()) return s->status;
    return std::nullopt;
}

// A shift without a row has no status, which equals none of these three, so it is not locked.
bool LogsheetController::isLocked() const {
    const auto s = status();
    return s == ShiftStatus::pending_approval || s == ShiftStatus::approved || s == ShiftStatus::closed;
}

std::optional<AppUser> LogsheetController::me() const { return auth_.user(); }

QList<Instant> LogsheetController::hours() {
    return memoize<QList<Instant>>(QStringLiteral("hours"), [this] {
        QList<Instant> out;
        for (const QDateTime& h : window().hours()) out.append(localOf(h));
        return out;
    });
}

// Looks the hour up in a map of the window's hours, keyed by milliseconds. With a current hour of
// 10:00, 09:00 is elapsed, 10:00 current and 11:00 upcoming. Hours outside the window are not in
// the map and are worked out singly.
HourState LogsheetController::stateOf(const Instant& hour) {
    const auto states = memoize<QHash<qint64, HourState>>(QStringLiteral("hourStates"), [this] {
        QHash<qint64, HourState> out;
        const Instant current = hourNow();
        for (const Instant& h : hours()) {
            out.insert(h.msecsSinceEpoch(), current < h                ? HourState::upcoming
                                            : current < h.addSecs(3600) ? HourState::current
                                                                        : HourState::elapsed);
        }
        return out;
    });
    auto it = states.constFind(hour.msecsSinceEpoch());
    if (it != states.constEnd()) return *it;
    return logsheet_rules::hourStateAt(hour, hourNow());
}

// Asks for the right at the sheet's site. While the site is unknown it falls back to the right in
// general.
bool LogsheetController::at(const QString& permission) const {
    if (auto s = site()) return auth_.canAt(permission, s->id);
    return auth_.can(permission);
}

// Excavators and trucks from the shown shift's live lines share one set, so a machine counts as
// paired on whichever side of a line it stands.
QSet<QString> LogsheetController::pairedThisShift() {
    return memoize<QSet<QString>>(QStringLiteral("pairedThisShift"), [this] {
        const QString id = shiftId();
        QSet<QString> out;
        for (const LogsheetLine& l : lines()) {
            if (!l.isLive() || l.shiftId != id) continue;
            out.insert(l.excavatorId);
            out.insert(l.truckId);
        }
        return out;
    });
}

bool LogsheetController::notSavedYet(const QString& machineId) { return !pairedThisShift().contains(machineId); }

// ---- capture gates ---------------------------------------------------------------

std::optional<CaptureBlock> LogsheetController::blockFor(const Instant& hour) const {
    // Every card, cell and key asks: the oldest open hour is worked out once
    // per current hour and spec, the rights and the status read each time.
    const Instant current = hourNow();
    const ShiftSpec shiftSpec = spec();
    if (!oldestOpen_ || oldestOpen_->hourNow != current || oldestOpen_->spec != shiftSpec)
        oldestOpen_ = OldestOpen{current, shiftSpec, logsheet_rules::oldestOpenHour(current, shiftSpec)};
    return logsheet_rules::captureBlockFrom(canApprove(), holdsCapture(), hour, current, oldestOpen_->oldest, status());
}

// Turns the block into a sentence for the user; no answer means that the hour is open for capture.
std::optional<QString> LogsheetController::reasonFor(const Instant& hour) const {
    const auto block = blockFor(hour);
    if (!block) return std::nullopt;
    switch (*block) {
        case CaptureBlock::notReached:
            return QStringLiteral("The shift has not reached this hour yet.");
        case CaptureBlock::locked:
            return lockedReason();
        case CaptureBlock::tooOld:
            return QStringLiteral(
                "Only today's and yesterday's production days are open to you. A supervisor can open this hour.");
        case CaptureBlock::noPermission:
            return QStringLiteral(
                "You can read this logsheet but not capture into it. Recording a load needs logsheet.capture at "
                "this site.");
    }
    // Reached only for a block the switch does not name.
    return std::nullopt;
}

// The name and time are added only when the row has them. With neither, a pending shift reads
// "This shift is awaiting approval. A correction goes through a supervisor." A closed shift is
// worded as approved.
QString LogsheetController::lockedReason() const {
    const auto s = shift();
    QString text = QStringLiteral("This shift is ");
    text += s && s->status == ShiftStatus::pending_approval ? QStringLiteral("awaiting approval")
                                                            : QStringLiteral("approved");
    if (s && s->supervisorId) text += QStringLiteral(" by ") + personName(s->supervisorId);
    if (s && s->approvedAt) text += QStringLiteral(" on ") + dateTime(s->approvedAt->toLocal());
    return text + QStringLiteral(". A correction goes through a supervisor.");
}

// True only for an hour that is over and still open to this user; a blocked past hour is not late
// but closed to them.
bool LogsheetController::isLateCapture() {
    const Instant hour = selectedHour();
    return canCaptureInto(hour) && stateOf(hour) == HourState::elapsed;
}

bool LogsheetController::readOnly() const {
    // Planning rights count at this site only, as the capture rights do.
    return !(holdsCapture() || canApprove() || at(QStringLiteral("plan.manage")) || at(QStringLiteral("site.manage")));
}

// Without a shift row there is no status to judge by, so only approvers may correct.
bool LogsheetController::canCorrect() const {
    const auto s = shift();
    if (!s) return canApprove();
    return logsheet_rules::mayCorrectShiftFor(s, canApprove());
}

// ---- navigation and labels ------------------------------------------------------

Instant LogsheetController::selectedHour() {
    // The full hour that holds the focus: a time pinned at 10:40 selects 10:00.
    return memoize<Instant>(QStringLiteral("selectedHour"), [this] { return logsheet_rules::hourFloor(focus()); });
}

// The spec is set first, so the shell already holds this site's shift hours when it goes live.
void LogsheetController::goLive() {
    shell_.spec = spec();
    shell_.goLive();
}

// The current hour is shown live and not pinned, so the sheet keeps following the clock. Any other
// hour is pinned, and the ruler is then moved to the shift around it.
void LogsheetController::goToHour(const Instant& time) {
    const Instant hour = logsheet_rules::hourFloor(time.toLocal());
    if (logsheet_rules::hourStateAt(hour, now()) == HourState::current) {
        goLive();
        return;
    }
    const ShiftSpec s = spec();
    shell_.scrubTime = hour.toQDateTime();
    alignRuler(ShiftWindow::containing(s, hour.toQDateTime()));
}

void LogsheetController::alignRuler(const ShiftWindow& w) {
    shell_.spec = spec();
    const ShellFilter& f = shell_.filter();
    // Already on this very shift, so the filter is left alone and its watchers do not run for
    // nothing.
    if (f.period() == RulerPeriod::shift && f.window().start == w.start && f.window().end == w.end) return;
    shell_.changeFilter(f.copyWith(
        {.period = RulerPeriod::shift, .shiftType = shiftTypeOf(w.kind), .window = TimeRange{w.start, w.end}}));
}

// Each call restarts the delay, unlike scheduleChart(), so several quick calls end in one scroll
// after the last of them.
void LogsheetController::revealSheetEnd() {
    if (closed_) return;
    if (revealTimer_) scheduler_.cancel(*revealTimer_);
    revealTimer_ = scheduler_.singleShot(kRevealDelay, [this] {
        revealTimer_.reset();
        // Checked when the timer fires, as the scroll may have gone during the delay.
        if (sheetScroll_) sheetScroll_->animateToEnd(kRevealDuration);
    });
}

Instant LogsheetController::asOf() const {
    // The focused window, as window() keeps it: working it out again reads
    // the zone's rules, and every stop lookup of every hour asks.
    const Instant end = localOf(window().end);
    // The earlier of now and the shift's end. For a shift ending at 18:00, 10:20 gives 10:20,
    // while 20:15 gives 18:00, so nothing after the shift counts towards it.
    return now() < end ? now() : end;
}

// The crew recorded on the shift wins; the user's own crew at the site only fills the gap.
std::optional<CrewCode> LogsheetController::crew() const {
    if (auto s = shift(); s && s->crew) return s->crew;
    return myCrew();
}

// Hours only, joined by an en dash: 06:00 gives "06–07", and 23:00 wraps round to "23–00".
QString LogsheetController::hourHead(const Instant& hour) {
    return pad2(hour.time().hour()) + QChar(0x2013) + pad2(hour.addSecs(3600).time().hour());
}

QString LogsheetController::hourLabel(const Instant& hour) {
    return logsheet_rules::detail::hhmm(hour) + QStringLiteral(" \u2013 ") +
           logsheet_rules::detail::hhmm(hour.addSecs(3600));
}

// Month names come from a fixed English list, whatever the computer's language. Months count from
// 1 and the list from 0, so March, month 3, is entry 2, as in "Day shift, 5 March". The start must
// be a valid date, or the index leaves the list.
QString LogsheetController::label(ShiftKind kind, const Instant& start) {
    static const std::array<const char*, 12> months{"January", "February", "March",     "April",   "May",      "June",
                                                    "July",    "August",   "September", "October", "November", "December"};
    const QDate d = start.date();
    return (kind == ShiftKind::day ? QStringLiteral("Day") : QStringLiteral("Night")) + QStringLiteral(" shift, ") +
           QString::number(d.day()) + u' ' + QLatin1String(months[std::size_t(d.month() - 1)]);
}

QString LogsheetController::windowLabel() const {
    const ShiftWindow w = window();
    return label(w.kind, localOf(w.start));
}

// Uses the row's own kind and local start, so it can name a shift other than the one shown.
QString LogsheetController::labelOf(const Shift& shift) const { return label(shift.shiftType, shift.startsAt.toLocal()); }

QString LogsheetController::shiftLabel() const {
    const ShiftWindow w = window();
    QString text = siteCode() + QStringLiteral(" \u00b7 ") + w.day.toString(QStringLiteral("yyyy-MM-dd")) +
                   QStringLiteral(" \u00b7 ") + (w.kind == ShiftKind::day ? QStringLiteral("Day") : QStringLiteral("Night"));
    // Left out when neither the shift nor the user has a crew.
    if (auto c = crew()) text += QStringLiteral(" \u00b7 Crew ") + enumName(*c);
    return text;
}

QString LogsheetController::dateTime(const Instant& instant) {
    return instant.date().toString(QStringLiteral("yyyy-MM-dd")) + u' ' + logsheet_rules::detail::hhmm(instant);
}

// Gives "--" for no id and for an id not in the list. The signed-in user is checked first and
// reads "you", even when the list lacks them.
QString LogsheetController::personName(const std::optional<QString>& userId) const {
    if (!userId) return QStringLiteral("--");
    if (auto m = me(); m && m->id == *userId) return QStringLiteral("you");
    for (const AppUser& u : users()) {
        if (u.id != *userId) continue;
        const QString name = u.fullName.value_or(QString()).trimmed();
        // A missing or blank full name falls back to the e-mail, so the label is not left empty.
        return name.isEmpty() ? u.email : name;
    }
    return QStringLiteral("--");
}

// ---- shift opening ----------------------------------------------------------------

std::optional<CrewCode> LogsheetController::myCrew() const {
    const auto m = me();
    const auto s = site();
    // A crew belongs to a user at a site, so both must be known.
    if (!m || !s) return std::nullopt;
    return crewAtSite(userSites(), m->id, s->id);
}

// A crew chosen on the sheet comes before the user's own.
std::optional<CrewCode> LogsheetController::crewToStart() const {
    if (chosenCrew()) return chosenCrew();
    return myCrew();
}

// Judges the shift it is given by that shift's own site and status, not by the sheet's. It tests
// the first hour, the shift's oldest and so the first to become too old for capture.
bool LogsheetController::canSettle(const Shift& shift) const {
    return !logsheet_rules::captureBlock(auth_.canAt(QStringLiteral("logsheet.approve"), shift.siteId),
                                         auth_.canAt(QStringLiteral("logsheet.capture"), shift.siteId),
                                         firstHourOf(shift), hourNow(), spec(), shift.status);
}

Instant LogsheetController::firstHourOf(const Shift& shift) {
    return logsheet_rules::hourFloor(shift.startsAt.toLocal());
}

// Without a SyncService this answers false, while connectionForGates() answers true.
bool LogsheetController::online() const {
    auto* sync = Registry::instance().tryFind<SyncService>();
    return sync && sync->isOnline();
}

}  // namespace qrd
