#pragma once
// The downtime page's controller: a site's stops, machines, shifts and people
// from the local mirror, the stops of the shell's window read from the server
// page by page, the site's open stops reconciled with the server, and a
// ticking `now` that keeps open stops counting. It lives as long as the shell
// (the binding keeps it registered when another destination is shown), so it
// follows the shell's filter and destination itself and loads again when the
// page comes back after a site change.
//
//   auto& dt = Registry::instance().find<DowntimeController>();
//   dt.stops.watch(this, [this](const QList<Downtime>&) { repaint(); });
//   for (const Downtime& s : dt.openStops()) ...
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/components/data/grid_widths.h"
#include "app/core/machine_buckets.h"
#include "app/core/reactive/observable.h"
#include "app/core/reactive/registry.h"
#include "app/core/reactive/scheduler.h"
#include "app/core/reactive/workers.h"
#include "app/core/report_window.h"
#include "app/core/shift_pattern.h"
#include "app/core/shift_window.h"
#include "app/records/app_user.h"
#include "app/records/downtime.h"
#include "app/records/machine.h"
#include "app/records/shift.h"
#include "app/records/site.h"
#include "app/records/user_site.h"
#include "app/data/query.h"
#include "app/modules/downtime/downtime_history.h"
#include "app/modules/downtime/controllers/stop_refs.h"
#include "app/modules/downtime/downtime_writer.h"

namespace qrd {

class AuthService;
class RealtimeWatch;
class ShellController;
class ShiftGateway;

// What the controller is built with. Every part left empty takes the
// program's own.
struct DowntimeSeams {
    // Reads the server's open stops; none: a SupabaseOpenStopReader over the
    // repository's backend, made for each reconciliation.
    std::shared_ptr<OpenStopReader> openStopReader{};
    // Whether the 60 s clock runs (it never runs without a repository).
    bool tickClock = true;
    // Stores every stop; none: the BrickDowntimeWriter.
    std::shared_ptr<DowntimeWriter> writer{};
    // Where the shell and the services are found; none: the program's.
    Registry* registry = nullptr;
    Scheduler* scheduler = nullptr;          // none: the system scheduler
    std::function<QDateTime()> clock{};      // local time; none: the system clock
    ShiftGateway* gateway = nullptr;         // none: the program's
};

// One overlap of a stop with another stop of the same machine (or of the
// whole site): the whole minutes they share, and whether engineering keeps
// them (exactly one of the two is of the engineering family).
struct StopOverlap {
    Downtime other{};
    qint64 minutes = 0;
    bool engineeringKeeps = false;
    bool operator==(const StopOverlap&) const = default;
};

// The changes of a correction (and of a void); an empty field keeps the
// stored value.
struct StopChange {
    std::optional<DowntimeCategory> category{};
    bool clearMachine = false;  // makes it a whole-site stop
    std::optional<QString> comments{};
    std::optional<QString> description{};
    std::optional<QString> machineId{};
    std::optional<QString> resolution{};
    std::optional<QDateTime> resumedAt{};
    std::optional<QDateTime> stoppedAt{};
    std::optional<Instant> endDate{};
    std::optional<QString> endReason{};
};

// The earliest and the latest stop time the stop dialog allows (local).
struct StopBounds {
    QDateTime earliest;
    QDateTime latest;
};

// How many machines of one fleet group have a live stop in the window.
struct ClassCount {
    MachineBucket bucket = MachineBucket::loaders;
    int count = 0;
    bool operator==(const ClassCount&) const = default;
};

class DowntimeController : public QObject {
public:
    static constexpr std::chrono::seconds kClockPeriod{60};
    static constexpr qint64 kWindowReadThrottleSeconds = 300;
    static constexpr qint64 kReadBackSeconds = 7 * 24 * 3600;
    static inline const QString kAnyMachine = QStringLiteral("*");
    static inline const QString kLoadFailed = QStringLiteral("Could not load downtime. ");
    static inline const QString kPeriodRefusal = QStringLiteral(
        "Downtime is captured on the shift it happened in. Move the pill back to this shift to log one.");

    explicit DowntimeController(DowntimeSeams seams = {});
    ~DowntimeController() override;

    // ---- state, in the order the page reads it -----------------------------
    Observable<QList<Site>> sites;
    Observable<QList<Machine>> machines;
    Observable<QList<AppUser>> users;
    Observable<QList<UserSite>> userSites;
    Observable<QList<Shift>> shifts;
    // The site's stops of the page's span in the mirror (its counted window
    // and the week before, the stops still running and those that ended in
    // it), plus those merged in by window reads.
    Observable<QList<Downtime>> stops;
    GridWidths gridWidths;
    Observable<bool> loading{true};
    Observable<std::optional<QString>> error;
    Observable<std::optional<QString>> notice;
    Observable<QDateTime> now;
    Observable<QString> machineNarrowing{kAnyMachine};
    Observable<std::optional<MachineBucket>> classNarrowing;
    Observable<int> revision{0};

    std::optional<QString> deviceId() const { return deviceId_; }
    bool stale() const { return stale_; }
    QString lastSiteCode() const { return lastSiteCode_; }
    // Clock time of the last complete read of each window key.
    const QHash<QString, QDateTime>& windowReads() const { return windowReads_; }

    // ---- life cycle and loading ---------------------------------------------
    // Watches the shell and the realtime feed, starts the clock, then loads.
    void onInit();
    // Stops the clock and every watcher; a second call does nothing.
    void onClose();
    // The mirror at once, then the server's sites, people, and the site's
    // machines, shifts and stops, the open-stop reconciliation and the
    // window. A failure lands in `error`; the future never fails.
    QFuture<void> load();
    // Reads the window's stops from the server (7 days before its counted
    // start onwards), at most once per 5 minutes per window unless forced.
    // Failures are logged; the future never fails.
    QFuture<void> hydrateWindow(bool force = false);
    // The site's stops whose start lies in [from, to).
    static Query stopWindowQuery(const QDateTime& from, const QString& siteId, const QDateTime& to);
    // One page of stops straight from the backend; empty without a repository.
    QFuture<QList<Downtime>> fetchStopPage(const Query& query);
    // Puts server rows into `stops`: a held id is replaced in place, any other
    // row appended; the list tells its watchers once. Returns how many rows.
    int mergeStops(const QList<Downtime>& rows);
    // Reads every list afresh from the mirror and raises the revision.
    void readMirror();

    // ---- site, time and window ----------------------------------------------
    std::optional<Site> site() const;
    QString siteCode() const;
    ShiftSpec spec() const;
    WindowShape shape() const;
    QDateTime clock() const;
    QDateTime focus() const;
    TimeRange reportSpan() const;
    CountedWindow counted() const;
    ShiftWindow window() const;
    ShiftWindow windowOf(const QDateTime& time) const;
    bool isCurrentShift() const;
    std::optional<QString> periodRefusal() const;
    std::optional<Shift> shiftRowFor(const ShiftWindow& window) const;
    std::optional<Shift> shift() const;
    bool isLocked() const;

    // ---- people, machines and rights ----------------------------------------
    std::optional<CrewCode> myCrew() const;
    QString personName(const QString& userId) const;
    std::optional<Machine> machine(const std::optional<QString>& id) const;
    QString fleetNo(const std::optional<QString>& machineId) const;
    QList<Machine> pickableMachines() const;
    QList<Machine> machinesAtSite() const;
    bool canCapture() const;
    bool canAt(const QString& permission, const std::optional<QString>& siteId) const;

    // ---- narrowing ------------------------------------------------------------
    std::optional<QString> pickedMachineId() const;
    void pickMachine(const QString& id);
    void pickClass(std::optional<MachineBucket> bucket);
    void clearNarrowing();
    int activeNarrowing() const;
    bool inScope(const Downtime& stop) const;
    bool countsLanded() const;
    const QList<ClassCount>& classCounts();

    // ---- stop lists (cached until the memo key changes) ----------------------
    // Places in `stops`, never copies: good until `stops` changes.
    const StopRefs& stopsAtSiteInWindow();
    const StopRefs& stopsInWindow();
    const StopRefs& voidedInWindow();
    const StopRefs& closedInWindow();
    const StopRefs& openStops();
    QList<Downtime> openAtSite() const;

    // ---- figures (cached with the lists) ------------------------------------
    // Minutes lost in the window by cause, most first: each machine's stops
    // merged on their own (whole-site stops as one group), then summed; the
    // picked machine's own history when one is picked.
    const QList<CauseTotal>& byCause();
    qint64 minutesLost();
    // The picked machine's history over the window; none with no machine picked.
    const std::optional<MachineDowntime>& history();

    // ---- commands ---------------------------------------------------------------
    // Each checks the period, the rights and the shift, refuses with one
    // sentence in `error`, or stores the stop through the writer and shows it
    // at once. A write kept in the offline queue counts as saved. Commands on
    // one stop run one after another, each on the newest copy of the stop.
    // The futures never fail.
    QFuture<void> logStop(DowntimeCategory category, const QString& comments, const QString& description,
                          const std::optional<QString>& machineId, const QDateTime& stoppedAt);
    QFuture<void> resume(const Downtime& stop, const QDateTime& at, const std::optional<QString>& resolution);
    QFuture<void> correct(const Downtime& stop, const StopChange& change);
    QFuture<void> voidStop(const Downtime& stop, const QString& reason);

    // ---- rules ------------------------------------------------------------------
    bool mayResume(const Downtime& stop, const std::optional<QDateTime>& at = std::nullopt) const;
    bool mayCorrect(const Downtime& stop) const;
    bool mayVoid(const Downtime& stop) const;
    std::optional<Shift> ownShift(const Downtime& stop) const;
    bool isSignedOff(const ShiftWindow& window) const;
    bool acceptsNewStop(const std::optional<Shift>& shift) const;
    ShiftWindow previousWindow() const;
    QDateTime earliestStop() const;
    StopBounds stopBounds(const std::optional<Downtime>& stop) const;
    bool isFuture(const QDateTime& time) const;
    std::optional<QString> stopTimeRefusal(const Downtime& stop, const Downtime& corrected) const;
    // Stop id -> its overlaps, for the given stops that have any.
    QHash<QString, QList<StopOverlap>> overlapsFor(const QList<Downtime>& stops) const;
    // The same for held stops, read in their places (`more` after `given`).
    QHash<QString, QList<StopOverlap>> overlapsFor(const StopRefs& given, const StopRefs& more = {}) const;
    // The corrected copy of a stop.
    Downtime copyOf(const Downtime& stop, const StopChange& change) const;
    // Stores a changed stop and shows it; false (with `error` set) when the
    // write was refused or the mirror failed.
    QFuture<bool> save(const Downtime& stop);
    std::optional<QString> overlapNotice(const Downtime& stop) const;
    // The held copy of a stop (by id), else the one given.
    Downtime newestCopy(const Downtime& stop) const;

    // The twelve values the cached lists depend on, joined by "|".
    QString memoKey() const;

protected:
    ShellController& shell() const { return *shell_; }
    AuthService* auth() const;
    std::shared_ptr<DowntimeWriter> writer() const { return writer_; }

private:
    struct Memo {
        std::optional<StopRefs> all, live, voided, closed, open;
        std::optional<QList<ClassCount>> classCounts;
        std::optional<QList<CauseTotal>> causes;
        std::optional<std::optional<MachineDowntime>> history;
    };
    Memo& memo();
    void resolveDevice();
    QFuture<void> refreshFromServer(std::optional<Site> site);
    QFuture<void> readSiteLists(const Site& site);
    // The site's shifts of the page's span (see shiftSpan).
    QFuture<void> readShifts(const QString& siteId);
    // Adds the shifts the page does not hold yet and updates those it does.
    void mergeShifts(const QList<Shift>& rows);
    QFuture<void> readOpenStops(const QString& siteId);
    void hydrateIfShown();
    bool downtimeShown() const;
    void bump();
    std::optional<QString> userId() const;
    void keepShift(const Shift& shift);
    // Runs step after every earlier command on the same stop has finished.
    QFuture<void> inTurn(const QString& stopId, std::function<QFuture<void>()> step);
    QFuture<void> refuse(const QString& sentence);
    // Stores the stop through the writer (insert when fresh, else update) and
    // shows it with `show` once taken or kept in the offline queue; a refusal
    // or a write that could not be handed over sets `error` to `failed` and
    // the reason and gives false.
    QFuture<bool> write(const Downtime& stop, bool fresh, const QString& failed,
                        std::function<void(const Downtime&)> show);

    Registry& registry_;
    ShellController* shell_;
    std::shared_ptr<OpenStopReader> openStopReader_;
    bool tickClock_;
    std::shared_ptr<DowntimeWriter> writer_;
    Scheduler& scheduler_;
    std::function<QDateTime()> clock_;
    Workers workers_;
    std::vector<std::unique_ptr<RealtimeWatch>> watchers_;
    std::optional<QString> deviceId_;
    bool stale_ = false;
    QString lastSiteCode_;
    QHash<QString, QDateTime> windowReads_;
    QHash<QString, std::pair<quint64, QFuture<void>>> turns_;  // the last command of each stop
    quint64 turnSerial_ = 0;
    ShiftGateway* gateway_;
    QString memoKey_;
    Memo memo_;
    bool closed_ = false;
};

namespace downtime_controller {

// Minutes as "H:MM": 95 gives "1:35", 5 gives "0:05".
QString hMm(qint64 minutes);

// The time lies within the half hour either side of [start, end] that the
// server allows (both ends included).
bool stopFitsShift(const QDateTime& time, const QDateTime& start, const QDateTime& end);
// The overlaps of one stop among candidates of its own machine (or of the
// whole site), most minutes first; open stops run until now.
QList<StopOverlap> stopOverlaps(const Downtime& stop, const QList<Downtime>& candidates, const Instant& now);
// "overlaps Engineering from 07:40 for 0:15, counted once (Engineering keeps it)"
QString overlapWords(const Downtime& stop, const StopOverlap& overlap);

}  // namespace downtime_controller

}  // namespace qrd
