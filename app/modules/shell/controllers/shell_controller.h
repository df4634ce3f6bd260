#pragma once
// The shell's page controller: navigation between the ten destinations and
// the hosted pages, the back stack, the shell filter with the ruler's scrub
// time, the 20 s clock, the display state of synchronisation, and the intents
// through which one feature opens another. Feature page controllers find it
// in the registry, watch its observables and call its operations; navigation
// inside the shell never uses routes.
//
//   auto& shell = Registry::instance().find<ShellController>();
//   workers_.ever(shell.filter, [this](const ShellFilter&) { reload(); });
//   shell.showLogsheetFor(stop.startedAt, site.code);
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "app/core/machine_hours_link.h"
#include "app/core/preferences.h"
#include "app/core/reactive/observable.h"
#include "app/core/reactive/scheduler.h"
#include "app/core/reactive/workers.h"
#include "app/core/shell/nav.h"
#include "app/core/shell/shell_filter.h"
#include "app/core/shell/sync_display.h"
#include "app/core/shift_pattern.h"
#include "app/core/tracker_link.h"
#include "app/modules/shell/shell_events.h"
#include "app/modules/shell/shell_page.h"
#include "app/modules/shell/shell_ports.h"

namespace qrd {

// Everything the controller is built with. A missing port means the service
// is not registered: without permissions no destination is visible, without
// sync the state stays synced with nothing pending, without preferences the
// site is not remembered, without a sink the notes are dropped.
struct ShellPorts {
    PermissionSource* permissions = nullptr;
    SyncStatusSource* sync = nullptr;
    Preferences* preferences = nullptr;
    MessageSink* messages = nullptr;
    Scheduler* scheduler = nullptr;  // none: the system scheduler
    LocalClock clock;                // none: the system clock
    // Whether the repository has been configured; decides the clock when
    // tickClock is not given.
    std::function<bool()> repositoryConfigured;
    // true: the clock ticks every 20 s; false: it is read once and never
    // ticks; none: it ticks when the repository is configured.
    std::optional<bool> tickClock;
};

// One shift as the intents need it: its kind and its start and end.
struct ShiftSpan {
    ShiftKind kind = ShiftKind::day;
    TimeRange range;  // local date-times
};

// The span of any shift record with `shiftType`, `startsAt` and `endsAt`
// (instants with toQDateTime()), its ends in local time.
template <class ShiftRecord>
ShiftSpan shiftSpanOf(const ShiftRecord& shift) {
    return ShiftSpan{shift.shiftType, TimeRange{shift.startsAt.toQDateTime().toLocalTime(),
                                                shift.endsAt.toQDateTime().toLocalTime()}};
}

// The optional arguments of showMachineHoursFor.
struct MachineHoursFor {
    std::optional<MachineBucket> bucket{};
    std::optional<QString> machineId{};
    std::optional<TimeRange> range{};
    std::optional<MachineHoursSection> section{};
    std::optional<ShiftSpan> shift{};
};

// A labelled instant the logsheet publishes for the time ruler.
struct MarkLabel {
    QDateTime at;
    QString text;
    bool operator==(const MarkLabel&) const = default;
};

class ShellController : public QObject {
    // First, so that the observables below can start from the clock.
    ShellPorts ports_;
    Scheduler& scheduler_;

public:
    static constexpr std::chrono::seconds kClockPeriod{20};
    static constexpr std::chrono::milliseconds kCannotOpenDuration{2000};
    static constexpr std::chrono::milliseconds kPlanNotSavedDuration{3000};
    static inline const QString kSiteKey = QStringLiteral("shell.site");

    explicit ShellController(ShellPorts ports = {});
    ~ShellController() override;

    // ---- navigation -------------------------------------------------------
    Observable<int> tabIndex{0};
    Observable<ShellPage> page{ShellPage::destination};
    Observable<std::optional<HostedHeader>> hostedHeader;
    Observable<std::optional<PageHeader>> pageHeader;
    Observable<std::optional<QString>> detailTitle;
    Observable<std::optional<QString>> detailSubtitle;
    Observable<TrackerSection> trackerSection{TrackerSection::plan};
    // The tracker's page controller keeps this at its count of unsaved plan
    // changes, and 0 when it closes.
    Observable<int> unsavedPlanChanges{0};

    // The visible destinations, computed afresh on every read. Every rule
    // of the controller reads visibility through this.
    virtual QList<NavDestination> destinations() const;
    int destinationCount() const { return int(destinations().size()); }
    bool isVisible(NavId id) const;
    // The destination at tabIndex (clamped); dashboard when none is visible.
    NavId currentDestination() const;

    void goTo(NavId id);
    void changeTab(int index);
    // Shows a hosted page over the destinations (ShellPage::destination: the
    // current destination again). The members below name the common ones.
    void show(ShellPage page);
    void showDestination();

    void showProfile();
    void showSettings();
    void showUsers();
    void showUserDetail();
    void showInvite();
    void showFleet();
    void showMachineDetail();
    void showMachineEditor(bool fromDetail = false);
    void showSites();
    void showMaterials();
    void showSiteDetail();
    void showSiteEditor(std::optional<NavId> backTo = std::nullopt, bool fromDetail = false);
    void showSiteFactors(bool fromDetail = false);
    void showShiftEditor();
    void showWhatsNew();
    void backFromMachineEditor();
    void backFromSitePage();

    // Hosted pages publish and withdraw their header; a withdrawal by an
    // owner whose header has been replaced changes nothing.
    void publishHostedHeader(HostedHeader header);
    void withdrawHostedHeader(const void* owner);
    void publishPageHeader(PageHeader header);
    void withdrawPageHeader(const void* owner);

    // Back handlers of pages, each tied to the tab current when it came.
    void pushBack(const void* key, std::function<void()> handler);
    void removeBack(const void* key);
    std::size_t backHandlerCount() const { return backStack_.size(); }
    // Answers a back request; false when the shell has nothing to go back
    // to (the first tab, no handler, no detail).
    bool handleSystemBack();
    // A back request from the window: what the shell cannot handle becomes a
    // close request (events.closeRequested) for the tray and its quit guards
    // to decide, rather than leaving the program.
    void requestBack();
    void closeDetail();

    // Read by the frames.
    bool showsRail() const { return page() == ShellPage::destination; }
    bool showsRuler() const;

    // ---- filter, ruler and clock ------------------------------------------
    // The shift pattern in force; the logsheet sets its site's.
    Observable<ShiftSpec> spec;
    Observable<ShellFilter> filter;
    Observable<QDateTime> now;
    Observable<QDateTime> hourNow;
    Observable<std::optional<QDateTime>> scrubTime;
    Observable<QList<MineSite>> siteChoices;
    Observable<QList<MineSite>> titleBarSites;
    Observable<std::optional<QString>> reportIntent;
    Observable<std::optional<MachineHoursIntent>> machineHoursIntent;
    Observable<QList<MarkLabel>> markLabels;
    Observable<QList<QDateTime>> markHours;
    Observable<shell::SyncState> syncState{shell::SyncState::synced};
    Observable<int> pendingWrites{0};

    void changeFilter(const ShellFilter& next);
    void scrubRuler(const QDateTime& time);
    // The ruler's Left/Right keys. A page may step the hour by its own rules
    // (the logsheet keeps to its shift's hours); without one a step moves
    // the scrub time to the hour before or after the one shown. Clearing by
    // an owner whose stepper has been replaced changes nothing.
    void setRulerStep(const void* owner, std::function<void(int)> step);
    void clearRulerStep(const void* owner);
    void stepRuler(int step);
    void goLive();
    void refreshClock();
    bool clockTicks() const { return ticking_; }
    // The local time by the shell's clock (the program's), read now.
    QDateTime localNow() const { return clockNow(); }

    // ---- intents ----------------------------------------------------------
    void showLogsheetFor(const QDateTime& time, const QString& siteCode);
    void showDowntimeFor(const QDateTime& time, const QString& siteCode);
    void showMachineHoursFor(const QString& siteCode, const MachineHoursFor& options = {});
    void showMeterRecordFor(const ShiftSpan& shift, const QString& siteCode);
    void showReport();
    void showTracker(TrackerSection section);
    void showShifts() { showTracker(TrackerSection::shifts); }

    std::optional<QString> takeReportIntent();
    std::optional<MachineHoursIntent> takeMachineHoursIntent();

    // closeRequested: what requestBack could not handle. The tray connects.
    ShellEvents events;

    // The program's local time read now, not at the clock's last tick (the
    // stamps of new records read it).
    QDateTime clockNow() const;

private:
    ShellFilter initialFilter() const;
    void restoreSite();
    void rememberSite(const MineSite& site);
    void restoreTrackerSection();
    void startClock();
    void bindSync();
    void publishSiteChoices();
    void assignTitleBarSites();
    void showScrubbedTo(const QDateTime& time, NavId id, const QString& siteCode);
    void showMachineDataFor(NavId id, const std::optional<TimeRange>& range, const std::optional<ShiftSpan>& shift,
                            const QString& siteCode, std::optional<MachineHoursSection> section,
                            const std::optional<QString>& machineId, std::optional<MachineBucket> bucket,
                            const std::optional<QString>& report);
    void tell(const QString& title, const QString& text, std::chrono::milliseconds duration);

    struct BackEntry {
        const void* key;
        std::function<void()> handler;
        int tab;
    };

    Workers workers_;
    bool ticking_ = false;
    bool trackerSectionChosen_ = false;
    TrackerSection lastTrackerSection_ = TrackerSection::month;
    std::vector<BackEntry> backStack_;
    bool machineFromDetail_ = false;
    bool siteFromDetail_ = false;
    std::optional<NavId> backTo_;
    bool assigningSites_ = false;
    bool choicesQueued_ = false;
    const void* rulerStepOwner_ = nullptr;
    std::function<void(int)> rulerStep_;
};

}  // namespace qrd
