/*
 * Holds the shell's observable state: the tab or hosted page on show, the filter and its ruler
 * window, the scrubbed time, the clock, the sync state and the site lists. Tab changes go through
 * goTo and changeTab, hosted pages through show. Methods that open a screen for a given time,
 * shift or machine set the filter and any intent first and navigate last. tabIndex is a position
 * among the destinations visible now, so what it points to depends on the user's rights.
 * Permissions, sync, preferences and messages may be absent and are tested before use.
 */
#include "app/modules/shell/controllers/shell_controller.h"

#include <algorithm>
#include <exception>

#include "app/core/reactive/guard.h"
#include "app/core/shell/mine_sites.h"
#include "app/core/shell/shell_clock.h"

namespace qrd {

namespace {

Scheduler& schedulerOf(const ShellPorts& ports) {
    return ports.scheduler ? *ports.scheduler : Scheduler::system();
}

QDateTime readClock(const ShellPorts& ports) {
    return ports.clock ? ports.clock() : QDateTime::currentDateTime();
}

ShellFilter liveFilter(const ShiftSpec& spec, const QDateTime& t) {
    // The shift running at t decides the window, so the filter covers that shift. The site is the
    // first fallback, which means fallbackSites must not be empty.
    const ShiftType k = spec.typeAt(t);
    return ShellFilter(fallbackSites().first(), RulerPeriod::shift, k, spec.windowFor(t, RulerPeriod::shift, k));
}

// A key for comparing site lists: codes A and B give "A+B". Order counts, so B before A is a
// different list.
QString siteCodes(const QList<MineSite>& sites) {
    QStringList codes;
    codes.reserve(sites.size());
    for (const auto& s : sites) codes.append(s.code);
    return codes.join(QLatin1Char('+'));
}

}  // namespace

// The initialisers read ports_ and not the parameter, which has already been moved from.
ShellController::ShellController(ShellPorts ports)
    : ports_(std::move(ports)),
      scheduler_(schedulerOf(ports_)),
      spec(ShiftSpec()),
      filter(liveFilter(ShiftSpec(), readClock(ports_))),
      now(readClock(ports_)),
      hourNow(hourFloor(now())),
      siteChoices(fallbackSites()),
      titleBarSites(fallbackSites()),
      workers_(scheduler_, QStringLiteral("shell")) {
    bindSync();
    restoreSite();
    restoreTrackerSection();
    startClock();
    workers_.ever(siteChoices, [this](const QList<MineSite>&) { publishSiteChoices(); });
}

// The workers' callbacks use this controller's members, so they are cancelled before any member is
// destroyed.
ShellController::~ShellController() { workers_.cancel(); }

// ---- navigation -------------------------------------------------------------

QList<NavDestination> ShellController::destinations() const {
    // Without a permission source nothing is visible: changeTab then ignores every index and goTo
    // answers with the refusal message.
    if (!ports_.permissions) return {};
    PermissionSource* p = ports_.permissions;
    return visibleDestinations(NavAccess{[p](const QString& permission) { return p->can(permission); },
                                         p->isOrgWide()});
}

bool ShellController::isVisible(NavId id) const {
    const auto visible = destinations();
    return std::any_of(visible.begin(), visible.end(), [id](const NavDestination& d) { return d.id == id; });
}

NavId ShellController::currentDestination() const {
    const auto visible = destinations();
    if (visible.isEmpty()) return NavId::dashboard;
    // Rights can shrink while tabIndex stays put. With three visible destinations an index of 5 is
    // clamped to 2, the last one.
    return visible[std::clamp(tabIndex(), 0, int(visible.size()) - 1)].id;
}

void ShellController::goTo(NavId id) {
    const auto visible = destinations();
    for (int i = 0; i < visible.size(); ++i) {
        if (visible[i].id == id) {
            changeTab(i);
            return;
        }
    }
    // Reached when the id is not visible; the current tab and page stay as they are.
    tell(QStringLiteral("You can't open that screen"),
         QStringLiteral("Your role does not include %1.").arg(navDestination(id).label), kCannotOpenDuration);
}

void ShellController::changeTab(int index) {
    const auto visible = destinations();
    if (index < 0 || index >= visible.size()) return;
    // Must be read before tabIndex is assigned below, or from and to would be the same.
    const NavId from = currentDestination();
    const NavId to = visible[index].id;
    // Tracker and Plan count as one planning area, so moving between them gives no notice. Nor
    // does a tab change made while a hosted page covers them.
    const bool leavesPlanning = (from == NavId::tracker || from == NavId::plan) && to != NavId::tracker &&
                                to != NavId::plan && page() == ShellPage::destination;
    // Tracker and Plan are two destinations that share trackerSection, so the section has to
    // follow the tab.
    if (to == NavId::plan) {
        trackerSectionChosen_ = true;
        trackerSection = TrackerSection::plan;
    } else if (to == NavId::tracker && trackerSection() == TrackerSection::plan) {
        trackerSection = lastTrackerSection_;
    }
    // Remembers the section to return to. From month, opening Plan leaves month stored here, and
    // going back to Tracker restores it.
    if (trackerSection() != TrackerSection::plan) lastTrackerSection_ = trackerSection();
    tabIndex = index;
    if (leavesPlanning && unsavedPlanChanges() > 0) {
        const int n = unsavedPlanChanges();
        // Only a notice; the changes are not touched here. The ending follows the count: "1
        // unsaved plan change", "3 unsaved plan changes".
        tell(QStringLiteral("Plan not saved"),
             QStringLiteral("%1 unsaved plan change%2 kept on the Tracker")
                 .arg(n)
                 .arg(n == 1 ? QString() : QStringLiteral("s")),
             kPlanNotSavedDuration);
    }
    page = ShellPage::destination;
}

void ShellController::show(ShellPage which) { page = which; }

void ShellController::showDestination() { show(ShellPage::destination); }
void ShellController::showProfile() { show(ShellPage::profile); }
void ShellController::showSettings() { show(ShellPage::settings); }
void ShellController::showUsers() { show(ShellPage::users); }
void ShellController::showUserDetail() { show(ShellPage::userDetail); }
void ShellController::showInvite() { show(ShellPage::invite); }
void ShellController::showFleet() { show(ShellPage::fleet); }
void ShellController::showMachineDetail() { show(ShellPage::machineDetail); }
void ShellController::showSites() { show(ShellPage::sites); }
void ShellController::showMaterials() { show(ShellPage::materials); }
void ShellController::showSiteDetail() { show(ShellPage::siteDetail); }
void ShellController::showShiftEditor() { show(ShellPage::shiftEditor); }
void ShellController::showWhatsNew() { show(ShellPage::whatsNew); }

void ShellController::showMachineEditor(bool fromDetail) {
    // Kept for backFromMachineEditor, which returns to the machine's page or to the fleet list.
    machineFromDetail_ = fromDetail;
    show(ShellPage::machineEditor);
}

void ShellController::showSiteEditor(std::optional<NavId> backTo, bool fromDetail) {
    backTo_ = backTo;
    siteFromDetail_ = fromDetail;
    show(ShellPage::siteEditor);
}

void ShellController::showSiteFactors(bool fromDetail) {
    siteFromDetail_ = fromDetail;
    // Clears a destination left by an earlier showSiteEditor, which would otherwise decide where
    // back leads from this page.
    backTo_.reset();
    show(ShellPage::siteFactors);
}

void ShellController::backFromMachineEditor() {
    if (machineFromDetail_) showMachineDetail();
    else showFleet();
}

void ShellController::backFromSitePage() {
    // Taken and cleared in one step, so the destination serves a single return. It goes ahead of
    // the detail flag.
    const auto target = std::exchange(backTo_, std::nullopt);
    if (target) goTo(*target);
    else if (siteFromDetail_) showSiteDetail();
    else showSites();
}

void ShellController::publishHostedHeader(HostedHeader header) { hostedHeader = std::move(header); }

void ShellController::withdrawHostedHeader(const void* owner) {
    // Only the publisher may withdraw. A page that closes after its successor has published must
    // not remove the successor's header.
    if (hostedHeader() && hostedHeader()->owner == owner) hostedHeader = std::nullopt;
}

void ShellController::publishPageHeader(PageHeader header) { pageHeader = std::move(header); }

void ShellController::withdrawPageHeader(const void* owner) {
    if (pageHeader() && pageHeader()->owner == owner) pageHeader = std::nullopt;
}

void ShellController::pushBack(const void* key, std::function<void()> handler) {
    // The current tab is stored with the handler, which handleSystemBack runs only while that tab
    // is selected.
    backStack_.push_back(BackEntry{key, std::move(handler), tabIndex()});
}

void ShellController::removeBack(const void* key) {
    std::erase_if(backStack_, [key](const BackEntry& e) { return e.key == key; });
}

// Undoes one step for each call: first a hosted page, then the newest handler of this tab, then an
// open detail, then a tab other than the first. False means nothing was left to undo, and
// requestBack then asks for the window to close.
bool ShellController::handleSystemBack() {
    if (page() != ShellPage::destination) {
        if (hostedHeader() && hostedHeader()->onBack) {
            auto back = hostedHeader()->onBack;  // the call may replace the header
            back();
        } else {
            showDestination();
        }
        return true;
    }
    // Searches from the newest entry. Handlers of other tabs are passed over and stay on the
    // stack.
    for (auto it = backStack_.rbegin(); it != backStack_.rend(); ++it) {
        if (it->tab == tabIndex()) {
            auto handler = it->handler;  // the handler may remove itself
            if (handler) handler();
            return true;
        }
    }
    if (detailSubtitle()) {
        closeDetail();
        return true;
    }
    if (tabIndex() == 0) return false;
    changeTab(0);
    return true;
}

void ShellController::requestBack() {
    if (!handleSystemBack()) emit events.closeRequested();
}

void ShellController::closeDetail() {
    detailSubtitle = std::nullopt;
    detailTitle = std::nullopt;
}

bool ShellController::showsRuler() const {
    if (page() != ShellPage::destination) return false;
    const NavId d = currentDestination();
    return d == NavId::logsheet || d == NavId::diesel || d == NavId::downtime;
}

// ---- filter, ruler and clock ------------------------------------------------

QDateTime ShellController::clockNow() const { return readClock(ports_); }

ShellFilter ShellController::initialFilter() const { return liveFilter(spec(), clockNow()); }

void ShellController::restoreSite() {
    if (!ports_.preferences) return;
    std::optional<QString> stored;
    try {
        stored = ports_.preferences->string(kSiteKey);
    } catch (const std::exception& e) {
        // A failed read is logged and the shell goes on with the site it already has.
        logLine(QStringLiteral("shell site"), QString::fromUtf8(e.what()));
        return;
    }
    if (!stored) return;
    const auto site = siteWithCode(*stored);
    // A stored code that matches no site, or names the current one, leaves the filter alone.
    if (site && site->code != filter().site().code) {
        changeFilter(filter().copyWith({.site = *site, .section = std::nullopt}));
    }
}

void ShellController::rememberSite(const MineSite& site) {
    if (!ports_.preferences) return;
    try {
        ports_.preferences->setString(kSiteKey, site.code);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("shell site"), QString::fromUtf8(e.what()));
    }
}

void ShellController::restoreTrackerSection() {
    // Month is the starting section unless one was already chosen through showTracker or by
    // opening Plan.
    if (trackerSectionChosen_) return;
    lastTrackerSection_ = TrackerSection::month;
    trackerSection = TrackerSection::month;
}

void ShellController::changeFilter(const ShellFilter& next) {
    // Compared before the assignment, while the old site is still known, so preferences are
    // written only when the site changes.
    if (next.site().code != filter().site().code) rememberSite(next.site());
    filter = next;
    // A scrubbed time outside the new window would point off the ruler, so the ruler goes back to
    // having none.
    if (scrubTime() && !next.window().contains(*scrubTime())) scrubTime = std::nullopt;
}

void ShellController::scrubRuler(const QDateTime& time) {
    const TimeRange& w = filter().window();
    // Clamps to the window, both ends included: with 06:00 to 18:00, a time of 19:30 becomes
    // 18:00.
    if (time < w.start) scrubTime = w.start;
    else if (time > w.end) scrubTime = w.end;
    else scrubTime = time;
}

void ShellController::setRulerStep(const void* owner, std::function<void(int)> step) {
    rulerStepOwner_ = owner;
    rulerStep_ = std::move(step);
}

void ShellController::clearRulerStep(const void* owner) {
    // A page that leaves late must not clear the stepper that a newer owner has set since.
    if (owner != rulerStepOwner_) return;
    rulerStepOwner_ = nullptr;
    rulerStep_ = {};
}

void ShellController::stepRuler(int step) {
    if (step == 0) return;
    if (rulerStep_) {
        auto stepper = rulerStep_;  // the call may replace it
        stepper(step);
        return;
    }
    // Steps from the whole hour at or before the head: at 10:25 a step of 1 gives 11:00 and a step
    // of -1 gives 09:00. scrubRuler then keeps the result inside the window.
    const QDateTime head = (scrubTime() ? *scrubTime() : now()).toLocalTime();
    const QDateTime hour(head.date(), QTime(head.time().hour(), 0));
    scrubRuler(hour.addSecs(3600LL * step));
}

void ShellController::goLive() {
    scrubTime = std::nullopt;
    const ShellFilter& f = filter();
    // Site, crew, section and status are kept; period, shift and window return to the shift
    // running now. changeFilter is not needed, as the site stays the same and the scrubbed time is
    // already cleared.
    filter = initialFilter().copyWith({.site = f.site(), .crew = f.crew(), .section = f.section(), .status = f.status()});
}

void ShellController::startClock() {
    refreshClock();
    const bool configured = ports_.repositoryConfigured && ports_.repositoryConfigured();
    // An explicit tickClock wins. Otherwise the clock ticks only when a repository is configured,
    // and an absent callback counts as not configured.
    ticking_ = ports_.tickClock.value_or(configured);
    if (ticking_) workers_.every(kClockPeriod, [this] { refreshClock(); });
}

void ShellController::refreshClock() {
    // One reading serves both values, so now and hourNow cannot fall on different sides of an hour
    // change.
    const QDateTime t = clockNow();
    now = t;
    hourNow = hourFloor(t);
}

void ShellController::bindSync() {
    SyncStatusSource* sync = ports_.sync;
    if (!sync) return;
    // The displayed state depends on both the sync state and the pending count, so a change in
    // either runs the same refresh.
    auto refresh = [this, sync] {
        pendingWrites = sync->pending()();
        syncState = shell::displaySyncState(sync->state()(), sync->pending()());
    };
    refresh();
    workers_.ever(sync->state(), [refresh](sync::SyncState) { refresh(); });
    workers_.ever(sync->pending(), [refresh](const int&) { refresh(); });
}

void ShellController::publishSiteChoices() {
    // A watcher of the title bar's list may change the choices again while
    // they are being copied; that copy waits until this one is done.
    if (!assigningSites_) {
        assignTitleBarSites();
        return;
    }
    // Further changes while a copy is queued need no second one, since the queued copy reads
    // siteChoices when it runs.
    if (choicesQueued_) return;
    choicesQueued_ = true;
    workers_.after(std::chrono::milliseconds(0), [this] {
        // Lowered before copying, so a change made by a watcher during this copy can queue
        // another.
        choicesQueued_ = false;
        assignTitleBarSites();
    });
}

void ShellController::assignTitleBarSites() {
    // Ends the exchange: a watcher that sets the same codes in the same order causes no further
    // assignment.
    if (siteCodes(titleBarSites()) == siteCodes(siteChoices())) return;
    assigningSites_ = true;
    titleBarSites.set(siteChoices());
    assigningSites_ = false;
}

// ---- intents ----------------------------------------------------------------

void ShellController::showLogsheetFor(const QDateTime& time, const QString& siteCode) {
    showScrubbedTo(time, NavId::logsheet, siteCode);
}

void ShellController::showDowntimeFor(const QDateTime& time, const QString& siteCode) {
    showScrubbedTo(time, NavId::downtime, siteCode);
}

void ShellController::showScrubbedTo(const QDateTime& time, NavId id, const QString& siteCode) {
    // When the code matches no site, no new site or section is requested, but the shift and window
    // still move to the given time.
    const auto site = siteWithCodeIgnoringCase(siteCode);
    const ShiftType k = spec().typeAt(time);
    ShellFilterChange change{.site = site,
                             .period = RulerPeriod::shift,
                             .shiftType = k,
                             .window = spec().windowFor(time, RulerPeriod::shift, k)};
    if (site) change.section = std::nullopt;
    changeFilter(filter().copyWith(change));
    // Set after changeFilter, which would test it against the window and could clear it.
    scrubTime = time;
    goTo(id);
}

void ShellController::showMachineHoursFor(const QString& siteCode, const MachineHoursFor& options) {
    showMachineDataFor(NavId::machineHours, options.range, options.shift, siteCode, options.section,
                       options.machineId, options.bucket, std::nullopt);
}

void ShellController::showMeterRecordFor(const ShiftSpan& shift, const QString& siteCode) {
    showMachineDataFor(NavId::reports, std::nullopt, shift, siteCode, std::nullopt, std::nullopt, std::nullopt,
                       QStringLiteral("meters"));
}

void ShellController::showMachineDataFor(NavId id, const std::optional<TimeRange>& range,
                                         const std::optional<ShiftSpan>& shift, const QString& siteCode,
                                         std::optional<MachineHoursSection> section,
                                         const std::optional<QString>& machineId,
                                         std::optional<MachineBucket> bucket, const std::optional<QString>& report) {
    // A copy of the filter at the start. Site and window changes are gathered in f and applied
    // once below, so watchers do not see a half-changed filter.
    const ShellFilter f0 = filter();
    ShellFilter f = f0;
    const auto site = siteWithCodeIgnoringCase(siteCode);
    if (site && site->code != f0.site().code) f = f0.copyWith({.site = *site, .section = std::nullopt});
    std::optional<TimeRange> shiftRange;
    // For the filter a shift goes ahead of a range: the range is used, as a custom period, only
    // when no shift is given.
    if (shift) {
        shiftRange = TimeRange{shift->range.start.toLocalTime(), shift->range.end.toLocalTime()};
        f = f.copyWith({.period = RulerPeriod::shift,
                        .shiftType = shift->kind == ShiftKind::day ? ShiftType::day : ShiftType::night,
                        .window = *shiftRange});
    } else if (range) {
        f = f.copyWith({.period = RulerPeriod::custom,
                        .window = ShiftSpec::clampRange(range->start.toLocalTime(), range->end.toLocalTime())});
    }
    if (!f.isSameAs(f0)) changeFilter(f);

    NavId target = id;
    // Of the machine-hours sections only the daily report stays on that screen; the others open
    // Reports. With the meters section, target becomes reports and key becomes "meters".
    if (id == NavId::machineHours && section) {
        target = *section == MachineHoursSection::dailyReport ? NavId::machineHours : NavId::reports;
    }
    std::optional<QString> key = report;
    // A report named by the caller is kept; the key is derived from the section only when none was
    // given.
    if (!report && target == NavId::reports && section) {
        key = *section == MachineHoursSection::meters ? QStringLiteral("meters") : QStringLiteral("utilisation");
    }
    // A named machine makes the bucket pointless, so it is dropped. Here the range goes ahead of
    // the shift, the reverse of the filter above.
    const MachineHoursIntent intent{section, machineId, machineId ? std::nullopt : bucket,
                                    range ? range : shiftRange};
    // An intent is left only for a screen the user can open; otherwise it would wait there and
    // take effect much later.
    if (isVisible(NavId::machineHours)) machineHoursIntent = intent;
    if (target == NavId::reports) {
        if (isVisible(NavId::reports)) reportIntent = key;
        goTo(NavId::reports);
    } else {
        goTo(NavId::machineHours);
    }
}

void ShellController::showReport() {
    // Returns without a message, unlike goTo, and before an intent is left behind.
    if (!isVisible(NavId::reports)) return;
    reportIntent = QStringLiteral("diesel-summary");
    goTo(NavId::reports);
}

void ShellController::showTracker(TrackerSection section) {
    trackerSectionChosen_ = true;
    if (section == TrackerSection::plan) {
        // A user without the Plan screen is taken to the month section of the Tracker instead.
        if (isVisible(NavId::plan)) {
            trackerSection = TrackerSection::plan;
            goTo(NavId::plan);
        } else {
            trackerSection = TrackerSection::month;
            goTo(NavId::tracker);
        }
        return;
    }
    trackerSection = section;
    // Only sections other than plan reach this line, so plan is not written to preferences.
    if (ports_.preferences) writeTrackerSection(*ports_.preferences, section);
    goTo(NavId::tracker);
}

std::optional<QString> ShellController::takeReportIntent() {
    // Read and cleared together, so a report request is handed out once and opening the page again
    // does not repeat it.
    auto key = reportIntent();
    reportIntent = std::nullopt;
    return key;
}

std::optional<MachineHoursIntent> ShellController::takeMachineHoursIntent() {
    auto intent = machineHoursIntent();
    // Assigned only when there is something to clear, so taking an absent intent leaves the
    // observable value untouched.
    if (intent) machineHoursIntent = std::nullopt;
    return intent;
}

void ShellController::tell(const QString& title, const QString& text, std::chrono::milliseconds duration) {
    // Without a message sink the notice is dropped.
    if (ports_.messages) ports_.messages->show(title, text, duration);
}

}  // namespace qrd
