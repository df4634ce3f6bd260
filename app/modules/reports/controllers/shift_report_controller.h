#pragma once
// The shift report page's controller. It follows the shell filter's site,
// shows one shift of that site (by default the last one that has ended, or
// the one the user stepped to or picked), reads that shift's records from the
// local mirror on every load and from the server into the mirror at most once
// per shift every five minutes, and offers the report with its provenance
// line and its export to an image, a PDF or a Word file.
//
// The totals come from the dashboard aggregate, which the controller applies
// to its one shift through a `ShiftBoard` over its own lists. It lives as long
// as the shell (the reports binding keeps it registered), so it watches the
// shell's filter and destination itself.
//
//   auto& sr = Registry::instance().find<ShiftReportController>();
//   if (auto r = sr.report()) ...;
//   sr.exportReport(ReportFormat::pdf, capture, capturePlots).then(...);
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/reactive/observable.h"
#include "app/core/reactive/registry.h"
#include "app/core/reactive/scheduler.h"
#include "app/core/reactive/workers.h"
#include "app/core/shift_pattern.h"
#include "app/core/shift_window.h"
#include "app/modules/dashboard/shift_board.h"
#include "app/modules/reports/controllers/hourly_report_controller.h"
#include "app/modules/reports/export/report_document.h"
#include "app/modules/reports/export/report_sink.h"
#include "app/modules/reports/shift_report_figures.h"
#include "app/records/records.h"

namespace qrd {

class ShellController;

// What the controller is built with besides its file sink. Every part left
// empty takes the program's own.
struct ShiftReportSeams {
    Registry* registry = nullptr;        // where the shell and the services are found
    Scheduler* scheduler = nullptr;      // none: the system scheduler
    std::function<QDateTime()> clock{};  // local time; none: the system clock
    // Reads the shifts before and after the one shown while idle, and keeps
    // the one left, so that a step to them reads nothing (readAheadSoon).
    bool readAhead = true;
};

// Renders the four report plots off screen as PNG bytes, in the order of
// `shift_report_document::shiftReportPlots`; an entry, or the whole list,
// may be none.
using PlotsCapture = std::function<QFuture<std::optional<QList<std::optional<QByteArray>>>>()>;

class ShiftReportController : public QObject {
public:
    static constexpr std::chrono::seconds kClockPeriod{30};
    static constexpr qint64 kHydrateThrottleSeconds = 300;
    // The site's shifts are read from this long before the window's start.
    static constexpr qint64 kShiftsLookBackSeconds = 13 * 3600;
    static constexpr int kStopsLimit = 1000;
    static constexpr int kPlansLimit = 500;

    explicit ShiftReportController(std::shared_ptr<ReportSink> sink, ShiftReportSeams seams = {});
    ~ShiftReportController() override;

    // ---- state: every list of the mirror, then the site's and the shift's ----
    ReportSink& sink() const { return *sink_; }
    Observable<QList<Site>> sites;
    Observable<QList<Machine>> machines;
    Observable<QList<Material>> materials;
    Observable<QList<SiteFactors>> siteFactors;
    Observable<QList<TruckClassFactor>> truckClassFactors;
    Observable<QList<MachineFactor>> machineFactors;
    Observable<QList<SiteBreak>> breaks;
    Observable<QList<AppUser>> users;
    // The site's shifts that start from 13 h before the window up to its end.
    Observable<QList<Shift>> shifts;
    // The shift's rows: live transactions and lines, ended lines, hours,
    // rollovers and meter readings.
    Observable<QList<ProductionTransaction>> transactions;
    Observable<QList<LogsheetLine>> lines;
    Observable<QList<LogsheetLine>> endedLines;
    Observable<QList<MachineShiftHours>> shiftHours;
    Observable<QList<Rollover>> rollovers;
    Observable<QList<MachineMeterReading>> readings;
    // The site's live stops that began before the window's end, newest
    // first, at most 1000; its plans around the production date; its diesel.
    Observable<QList<Downtime>> stops;
    Observable<QList<ProductionPlan>> plans;
    Observable<QList<DieselTank>> tanks;
    Observable<QList<DieselSheet>> sheets;
    Observable<QList<DieselMovement>> movements;
    // True while the local read of a load runs.
    Observable<bool> loading{true};
    // The last failed load's text; cleared when a load starts.
    Observable<std::optional<QString>> error;
    // Raised after the local read and again after the server step of every load.
    Observable<qint64> revision{0};
    // An instant inside the chosen shift; none: the default window.
    Observable<std::optional<QDateTime>> picked;
    Observable<QDateTime> now;
    Observable<bool> exporting{false};

    const QString& lastSiteCode() const { return lastSiteCode_; }
    const std::optional<QString>& lastReadKey() const { return lastReadKey_; }
    bool loadRunning() const { return loadGuard_; }
    // When each shift's server read last came back (the controller's clock).
    const QHash<QString, QDateTime>& hydratedAt() const { return hydratedAt_; }

    // ---- derived values, worked out on every read ---------------------------
    std::optional<Site> site() const;
    QString siteCode() const;
    ShiftSpec spec() const;
    // The shift running now, and the one before it.
    ShiftWindow currentWindow() const;
    ShiftWindow defaultWindow() const;
    ShiftWindow window() const;
    std::optional<Shift> shift() const;
    // The report over the board, kept while the lists read, the shift, its
    // status and the clock's minute stand; none without a site or a shift.
    std::optional<ShiftReport> report() const;
    QString provenance() const;
    bool allowed() const;
    bool canExport() const;
    std::optional<ReportDocument> document(const QList<std::optional<QByteArray>>& plotPngs = {}) const;
    // The aggregate's host over this controller's lists, built on first use.
    const ShiftBoard& board() const;
    // The timing line of the lists as they stand ("report.shift site=NPIT
    // tx=412 lines=96 stops=7"), written after every local read of a shift
    // while the Perf switch is on.
    QString readTiming() const;

    // ---- commands -----------------------------------------------------------
    // A later shift can be shown.
    bool canStep() const;
    // −1: the shift before, without a floor; 1: the shift after, up to the running one.
    void step(int delta);
    // The day or night shift of the production date, unless it has not started.
    void pick(const QDate& date, ShiftKind kind);
    // Saves the report through the sink; none when it cannot save, while
    // another export runs, without a report, without bytes or on a failure.
    // Never fails.
    QFuture<std::optional<SavedReport>> exportReport(ReportFormat format, ReportCapture capture = {},
                                                     PlotsCapture capturePlots = {});

    // ---- life cycle and loading ----------------------------------------------
    void onInit();
    // Stops the clock and every watcher; a second call does nothing.
    void onClose();
    // The mirror, then the server's copy of the shift; one at a time (a call
    // while one runs returns at once). The future never fails.
    QFuture<void> load();
    // Every list afresh from the mirror; fails as the mirror's read does.
    // While no row of the mirror changed since the last whole read, the
    // site's lists stand, and for the same window every list stands.
    QFuture<void> readLocal();
    // When due, the shift's records from the server into the mirror, then the
    // mirror's read. Failures are logged; the future never fails.
    QFuture<void> hydrate();
    // "<site id or null>|<window start>": the same site and shift shown.
    QString windowKey() const;
    // From a zero-time timer, one after the other: reads from the mirror the
    // shift step(-1) would go to and the one step(1) would, each unless its
    // lists are kept for the mirror as it stands. A kept read is taken by the
    // local read of that window in place of the mirror's rows while no row
    // of the mirror changed; a change, an emptied mirror or another
    // repository drops them all. The page asks for it after it painted.
    void readAheadSoon();
    // The windows whose lists are kept, by read key, for tests.
    QStringList keptWindows() const;

private:
    class BoardSource;

    ShellController& shell() const { return *shell_; }
    bool reportsShown() const;
    void reloadIfMoved();
    // One read of the site's and the shift's rows, from the mirror (local) or
    // from the server into the mirror.
    QFuture<void> read(bool local);
    QFuture<void> readBackend(const Site& site, const ShiftWindow& window);
    // What a local read's lists depend on besides the mirror: the site and
    // the window's start and end.
    QString readKey() const;
    static QString readKeyOf(const std::optional<Site>& site, const ShiftWindow& window);
    // The window's own lists as a local read leaves them.
    struct WindowRows {
        QList<Shift> shifts{};
        bool held = false;  // the window's shift has a row: the lists below were read
        QList<ProductionTransaction> transactions{};
        QList<LogsheetLine> lines{};
        QList<LogsheetLine> endedLines{};
        QList<MachineShiftHours> shiftHours{};
        QList<Rollover> rollovers{};
        QList<MachineMeterReading> readings{};
        QList<Downtime> stops{};
        QList<ProductionPlan> plans{};
        QList<DieselTank> tanks{};
        QList<DieselSheet> sheets{};
        QList<DieselMovement> movements{};
        bool whole = true;  // false: the diesel could not be read
    };
    static WindowRows readWindow(const Site& site, const ShiftWindow& window);
    void show(const WindowRows& rows);
    WindowRows shown() const;
    // Reads the next window due ahead, if any, and asks for the one after.
    void readAheadOne();
    // The windows a step from the one shown goes to.
    QList<ShiftWindow> neighbours() const;
    // Where a step of `delta` from the shown window goes; none when refused.
    std::optional<QDateTime> stepTarget(int delta) const;

    std::shared_ptr<ReportSink> sink_;
    Registry& registry_;
    ShellController* shell_;
    Scheduler& scheduler_;
    std::function<QDateTime()> clock_;
    Workers workers_;
    QString lastSiteCode_;
    std::optional<QString> lastReadKey_;
    bool loadGuard_ = false;
    QHash<QString, QDateTime> hydratedAt_;
    // Where the mirror's rows and tables stand (see mirrorStamp), and the
    // stamp and read key of the last whole local read: none while its lists
    // may differ from the mirror's (a failed or a partial read, another
    // repository or an emptied mirror since).
    struct MirrorStamp {
        qint64 changes = 0;
        qint64 schema = 0;
        qint64 others = 0;  // moves when another connection commits to the file
        bool operator==(const MirrorStamp&) const = default;
    };
    MirrorStamp mirrorStamp();
    std::optional<MirrorStamp> readStamp_;
    QPointer<QObject> stampedBy_;
    QString readKey_;
    // Raised at every local read that may have replaced a list: what the
    // board's memos and the kept report follow.
    qint64 lists_ = 0;
    bool closed_ = true;
    std::unique_ptr<BoardSource> source_;
    mutable std::unique_ptr<ShiftBoard> board_;
    struct Kept {
        QString key{};
        QList<Machine> machinesSeen{};
        QList<Material> materialsSeen{};
        ShiftReport report{};
        QHash<QString, Machine> machineMap{};
        QHash<QString, Material> materialMap{};
    };
    mutable std::optional<Kept> kept_;
    // The lists of windows read ahead or left, with the stamp they were read
    // at, and the report of a window read ahead, built over them for the
    // shift, its status and the clock's minute it names.
    struct Ahead {
        QString key{};
        MirrorStamp stamp{};
        WindowRows rows{};
        QString reportKey{};
        std::optional<ShiftReport> report{};
    };
    // What the kept report follows besides the lists: the shift, its status
    // and the clock's minute.
    QString reportKeyOf(const Shift& shift) const;
    // The report of a window over lists of its own, as report() builds it.
    std::optional<ShiftReport> reportOver(const ShiftWindow& window, const WindowRows& rows) const;
    // A kept report's maps under `key`, the last report's while their lists stand.
    Kept keptMaps(QString key) const;
    // The figures over a board and its lists, with the controller's clock and people.
    ShiftReport figures(const ShiftBoard& board, const QList<LogsheetLine>& lines, const Kept& maps, const Shift& shift,
                        const QString& site, const QList<ProductionTransaction>& transactions) const;
    class KeptSource;
    static constexpr int kAheadKept = 4;
    void keep(const QString& key, const MirrorStamp& stamp, WindowRows rows);
    const Ahead* keptFor(const QString& key, const MirrorStamp& stamp) const;
    bool readAhead_;
    bool aheadPending_ = false;
    bool aheadDeferred_ = false;
    // Whether the window shown has its shift's row (what a kept read of it holds).
    bool heldShown_ = false;
    QList<Ahead> ahead_;
};

}  // namespace qrd
