#pragma once
// The performance board's controller: the chosen period, the anchor, the
// chosen sites and the comparison switch; the server's rollups of the window
// read through a PerfSource, the rows of the last good read kept, and the
// board's figures rebuilt from them after every good read and every change
// of the site choice. It lives for the rest of the run once registered, so
// the page and its full-screen presentation share its choices and figures.
//
//   auto& perf = Registry::instance().find<PerformanceController>();
//   perf.board.watch(this, [this](const std::optional<PerfBoard>& b) { paint(b); });
//   perf.step(-1);  // the window before, read afresh
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/instant.h"
#include "app/core/reactive/observable.h"
#include "app/core/reactive/registry.h"
#include "app/core/reactive/scheduler.h"
#include "app/core/reactive/workers.h"
#include "app/modules/performance/performance_figures.h"
#include "app/modules/performance/performance_source.h"
#include "app/records/machine.h"
#include "app/records/site.h"

namespace qrd {

// What the controller is built with. Every seam left empty takes the
// program's own.
struct PerformanceSeams {
    std::shared_ptr<PerfSource> source{};   // none: a SupabasePerfSource
    Registry* registry = nullptr;           // where the shell and the session are found
    Scheduler* scheduler = nullptr;         // none: the system scheduler
    std::function<QDateTime()> clock{};     // local time; none: the system clock
};

class PerformanceController : public QObject {
public:
    static constexpr std::chrono::seconds kClockPeriod{30};
    static constexpr std::chrono::seconds kPresentPeriod{120};
    static inline const QString kNeedsConnection =
        QStringLiteral("Performance needs a connection: its figures are the server's rollups of every site.");
    static inline const QString kShowingLastRefresh =
        QStringLiteral("Showing the figures read at the last refresh; the server could not be reached.");

    explicit PerformanceController(PerformanceSeams seams = {});
    ~PerformanceController() override;

    // ---- state ----------------------------------------------------------------
    Observable<PerfPeriod> period{PerfPeriod::week};
    // The moment the window is placed around; none follows the present.
    Observable<std::optional<Instant>> anchor;
    // The sites to count; empty counts every one.
    Observable<QSet<QString>> chosenSites;
    // Whether the page shows the comparison (the figures hold it either way).
    Observable<bool> compare{true};
    Observable<bool> presenting{false};
    // The controller's clock, local; the 30 s clock moves it.
    Observable<Instant> now;
    // Every site and every machine (by identifier) of the local mirror.
    Observable<QList<Site>> sites;
    Observable<QHash<QString, Machine>> machines;
    // The figures; none until the first good read.
    Observable<std::optional<PerfBoard>> board;
    Observable<bool> busy{false};
    // The sentence of the last failed load; none after a good one.
    Observable<std::optional<QString>> error;
    // `now` at the last good read.
    Observable<std::optional<Instant>> readAt;

    PerfSource& source() const { return *source_; }
    // The rows of the last good read.
    const QList<PerfDayRow>& dayRows() const { return dayRows_; }
    const QList<PerfHourRow>& hourRows() const { return hourRows_; }
    const QList<PerfMachineRow>& machineRows() const { return machineRows_; }
    const QList<PerfDowntimeRow>& downtimeNow() const { return downtimeNow_; }
    const QList<PerfDowntimeRow>& downtimeBefore() const { return downtimeBefore_; }
    const QList<PerfDieselRow>& dieselNow() const { return dieselNow_; }
    const QList<PerfDieselRow>& dieselBefore() const { return dieselBefore_; }
    // How many loads have started.
    int loadCount() const { return loadCount_; }
    // Whether the 30 s clock and the presenting reload are running.
    bool clockRunning() const { return clockRunning_; }
    bool presentTimerRunning() const { return presentTimerRunning_; }

    // ---- read-only views, computed on every read ------------------------------
    // The hour production days start at, from the shell's shift pattern (6
    // without a shell).
    int dayStartHour() const;
    // The current production day (a date).
    Instant today() const;
    // The anchor in force: `anchor`, else today, or for the hour period the
    // start of the last complete hour.
    Instant _anchor() const;
    PerfWindow window() const;
    // The active sites, in the order of `sites`.
    QList<PerfSite> perfSites() const;
    // Whether the signed-in user holds a role across the organisation (true
    // without a session service).
    bool allowed() const;
    // Whether a step forward shows a window that has already begun and ended.
    bool canStepForward() const;

    // ---- operations -------------------------------------------------------------
    // Reads the reference lists and the window's rollups and rebuilds the
    // board. Only the latest of overlapping loads stores its rows, sets or
    // clears `error` and clears `busy`. The future never fails.
    QFuture<void> load();
    // A new period holding the day in view (the hour period follows the clock).
    void setPeriod(PerfPeriod next);
    // n whole periods on (back when negative); forward only into a window
    // that has ended.
    void step(int n);
    void goToNow();
    // Adds or removes a site from the choice and rebuilds the figures without a read.
    void toggleSite(const QString& siteId);
    void allSites();
    // While presenting, the board reads again every 120 s.
    void setPresenting(bool on);

    // Starts the clock and loads.
    void onInit();
    // Stops the clock and the presenting reload.
    void onClose();

private:
    struct Read;
    void readReference();
    void finish(int generation, const std::shared_ptr<Read>& read);
    void rebuild();
    QString failureText(const std::exception_ptr& failure) const;

    Registry& registry_;
    std::shared_ptr<PerfSource> source_;
    Scheduler& scheduler_;
    std::function<QDateTime()> clock_;
    Workers clockWorkers_;
    Workers presentWorkers_;
    bool clockRunning_ = false;
    bool presentTimerRunning_ = false;

    QList<PerfDayRow> dayRows_;
    QList<PerfHourRow> hourRows_;
    QList<PerfMachineRow> machineRows_;
    QList<PerfDowntimeRow> downtimeNow_, downtimeBefore_;
    QList<PerfDieselRow> dieselNow_, dieselBefore_;
    // The window the stored rows were read for: site choices rebuild over it.
    std::optional<PerfWindow> readWindow_;
    int loadCount_ = 0;
};

}  // namespace qrd
