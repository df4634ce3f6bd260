#pragma once
// The page controller of the machine-hours destination and of the reports
// page's two machine-hours reports: the records the sections show, the
// period and its window, the site and its shifts, the sections allowed here,
// the narrowings, the caches every view reads through, and the reads that
// fill the lists (the mirror first, then the server, shift by shift).
//
// A read that fails never passes for a fresh one: only a shift whose hours
// and lines both answered is stamped read, and the failure shows in `error`.
// Rows whose writes still wait on this device keep the device's copy.
#include <QDate>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/components/data/grid_widths.h"
#include "app/core/machine_buckets.h"
#include "app/core/machine_hours_link.h"
#include "app/core/reactive/observable.h"
#include "app/core/reactive/workers.h"
#include "app/core/report_window.h"
#include "app/core/shift_pattern.h"
#include "app/core/time_range.h"
#include "app/records/app_user.h"
#include "app/records/downtime.h"
#include "app/records/logsheet_line.h"
#include "app/records/machine.h"
#include "app/records/machine_meter_reading.h"
#include "app/records/machine_shift_hours.h"
#include "app/records/shift.h"
#include "app/records/site.h"
#include "app/records/user_site.h"
#include "app/core/reactive/futures.h"
#include "app/core/state_error.h"
#include "app/data/app_repository.h"
#include "app/data/paged_read.h"
#include "app/data/query.h"
#include "app/data/remote_authoritative.h"
#include "app/data/remote_provider.h"
#include "brick/registry.h"
#include "app/modules/machine_hours/daily_machine_sheet.h"
#include "app/modules/machine_hours/machine_hours_figures.h"
#include "app/modules/machine_hours/machine_hours_record.h"
#include "app/modules/machine_hours/machine_hours_sections.h"
#include "app/modules/machine_hours/registry_query.h"

namespace qrd {

class AuthService;
class RealtimeWatch;
class ShellController;

// The kind of period the page shows.
enum class MhPeriod { shift, day, week, month, range };

template <>
struct EnumTraits<MhPeriod> {
    static constexpr std::string_view typeName = "MhPeriod";
    static constexpr std::string_view list = "shift, day, week, month, range";
};

// Extra columns of the availability grid.
enum class MoreColumn { smrStartEnd, inShiftBetween, stopsOpen, tapWithMeter, shiftChecks };

template <>
struct EnumTraits<MoreColumn> {
    static constexpr std::string_view typeName = "MoreColumn";
    static constexpr std::string_view list = "smrStartEnd, inShiftBetween, stopsOpen, tapWithMeter, shiftChecks";
};

inline size_t qHash(MoreColumn c, size_t seed = 0) { return ::qHash(int(c), seed); }

QString labelOf(MhPeriod period);             // "Shift", "Day", "Week", "Month", "Range"
QString labelOf(Completeness completeness);   // "All", "Whole", "Holes", "Flagged"
QString labelOf(MoreColumn column);           // "SMR start / end", ...
QString labelOf(MachineHoursSection section); // "Daily Report", "Summary", "Availability", "Meters"

// The facts under the page heading.
struct ScopeLine {
    CountedWindow window;
    int dayHundredths = 0;
    int totalMinutes = 0;
    int machines = 0;
    int meterRead = 0;
    std::optional<ClosingsIn> closingsIn;
    bool monthToDate = false;
};

// The seven production days up to the one that holds the instant 60 s
// before `end`.
TimeRange lastProductionDays(const QDateTime& end, int dayStartHour);

// summary for the management roles, availability for engineering, else
// meters.
MachineHoursSection defaultSectionForRoles(const QStringList& codes);

class MachineHoursController : public QObject {
public:
    // The local time of a read's stamp; tests give a virtual one.
    using Clock = std::function<QDateTime()>;

    // A shift's hours and lines are asked again only this long after they
    // answered, unless forced.
    static constexpr qint64 kFreshSeconds = 300;
    // Shifts read side by side, and shift ids one mirror query names.
    static constexpr int kShiftsPerGroup = 3;
    static constexpr int kIdsPerQuery = 100;
    static constexpr qint64 kMaxCountedSeconds = 7 * 24 * 3600;
    static inline const QString& kAllMachines = qrd::kAllMachines;
    static inline const QString kSectionKey = QStringLiteral("mh.section");
    static inline const QString kLoadFailed = QStringLiteral("Could not load machine hours. ");
    static inline const QString kHoursRefused = QStringLiteral(
        "Showing the hours this device last read. The server has not been updated for this version of QRD and "
        "refused to send newer ones; tell whoever looks after QRD.");
    static inline const QString kNotUsedText = QStringLiteral("Not used on Machine Availability");
    static inline const QString kFiguresRefused = QStringLiteral(
        "Counted from the stops and meter readings this device last read. The server has not been updated for "
        "this version of QRD and refused to send newer ones; tell whoever looks after QRD.");
    // Readings read side by side, shift by shift and neighbour by neighbour.
    static constexpr int kReadingShiftsPerBatch = 3;
    static constexpr int kNeighboursPerBatch = 6;
    // How far before the counted start the figures look for stops.
    static constexpr qint64 kStopLookBackDays = 7;

    // shell: none looks the shell up in the registry at each use.
    // registry: where the decimal mark is read; none runs the system's reg.exe.
    explicit MachineHoursController(ShellController* shell = nullptr, Clock clock = {}, QObject* parent = nullptr,
                                    std::shared_ptr<RegistryQuery> registry = {});
    ~MachineHoursController() override;

    // ---- state ------------------------------------------------------------
    Observable<QList<Site>> sites;
    Observable<QList<Machine>> machines;
    Observable<QList<Shift>> shifts;
    Observable<QList<MachineShiftHours>> hours;
    Observable<QList<LogsheetLine>> lines;  // unended ones only
    Observable<QList<UserSite>> userSites;
    Observable<QList<AppUser>> users;
    Observable<qreal> hoursScroll{0};
    GridWidths hoursWidths;
    Observable<bool> loading{true};
    Observable<std::optional<QString>> error;
    Observable<std::optional<QString>> hoursNotice;
    Observable<MhPeriod> period{MhPeriod::shift};
    Observable<std::optional<QDate>> anchor;
    Observable<std::optional<QDate>> from;
    Observable<std::optional<QDate>> to;
    Observable<std::optional<TimeRange>> range;
    Observable<QString> machineFilter{kAllMachines};
    Observable<std::optional<MachineBucket>> bucketFilter;
    Observable<Completeness> completeness{Completeness::all};
    Observable<AvailabilityShow> availabilityShow{AvailabilityShow::all};
    Observable<QSet<MoreColumn>> moreColumns;
    Observable<std::optional<ShiftKind>> sheetKind;
    Observable<bool> sheetShowsAll{false};
    Observable<std::optional<MachineHoursSection>> pickedSection;
    Observable<std::optional<MachineHoursSection>> rememberedSection;
    Observable<QList<MachineHoursSection>> hostSections;
    Observable<int> revision{0};
    Observable<std::optional<QString>> cardMachineId;
    Observable<std::optional<FleetGroup>> cardGroup;
    Observable<QList<Downtime>> stops;
    Observable<QList<MachineMeterReading>> readings;
    // State of the figures reads, by figures key.
    Observable<std::optional<QString>> figuresAsking;  // the key whose read runs
    Observable<QSet<QString>> figuresAsked;            // keys read to the end at least once
    Observable<QSet<QString>> figuresFromServer;       // keys every server read of which answered
    Observable<std::optional<QString>> figuresDeviceKey;  // the key whose device rows are loaded
    Observable<std::optional<QString>> figuresNotice;     // the server-behind notice

    // ---- life cycle -------------------------------------------------------
    void onInit();
    void onClose();

    // ---- site and shifts --------------------------------------------------
    ShellController& shell() const;
    std::optional<Site> site() const;
    ShiftSpec spec() const;
    QList<Shift> siteShifts() const;
    std::optional<Shift> lastEndedShift() const;
    bool hasEnded(const Shift& shift) const;
    QList<Shift> shiftsInWindow();
    QList<Machine> machinesAtSite() const;
    std::optional<Machine> machine(const QString& id);
    QString fleetNo(const QString& id);
    std::optional<QDateTime> shiftStartOf(const MachineShiftHours& row);
    bool isNight(const MachineShiftHours& row);
    // The shift the daily report shows; it also gives the shift period.
    std::optional<Shift> sheetShift() const;

    // ---- period -----------------------------------------------------------
    QDate anchorDay() const;
    TimeRange window() const;
    CountedWindow counted() const;
    static bool tooLong(const CountedWindow& counted);
    TimeRange lastSevenDays() const;
    void pickPeriod(MhPeriod next);
    QDate pickAnchor(const QDate& date);
    void pickFrom(const QDate& date);
    void pickTo(const QDate& date);
    void showRange(const TimeRange& exact);
    void showLastSevenDays();

    // ---- sections and permissions -----------------------------------------
    QList<MachineHoursSection> sections() const;
    MachineHoursSection section() const;
    MachineHoursSection roleDefaultSection() const;
    QStringList roleCodesHere() const;
    void pickSection(MachineHoursSection next);
    bool showsStrip() const { return sections().size() > 1; }
    bool canAt(const QString& permission, const QString& siteId) const;
    bool canCapture() const;

    // ---- narrowing and card -----------------------------------------------
    QMap<MachineBucket, int> classCounts();
    int activeNarrowing() const;
    void clearNarrowing();
    void pickMachine(const QString& id);
    void selectGroup(FleetGroup group);
    void selectMachine(const QString& id);
    void openGroup(FleetGroup group);
    void closeCard();
    // Closes the card that the narrowing no longer shows.
    void closeCardOutsideControls();

    // ---- screen presence and intent ---------------------------------------
    bool pageOnScreen() const;
    void publishNotUsed();
    void takeIntent();

    // ---- keys and caches --------------------------------------------------
    QString windowKey() const;
    QString currentDataKey() const;
    QString narrowingKey() const;
    void dropCaches();
    QHash<QString, Shift> shiftById();
    QHash<QString, QList<MachineShiftHours>> hoursByShift();
    QHash<QString, QList<LogsheetLine>> linesByShift();
    QHash<QString, Machine> machineById();
    QList<MachineShiftHours> hoursOf(const Shift& shift);
    QList<LogsheetLine> linesOf(const Shift& shift);
    QSet<QString> machinesPresentIn(const Shift& shift);

    // ---- links to other pages ----------------------------------------------
    // The logsheet at the hour a reading is owed; the hole's shift is read
    // again when the page is back.
    void openLogsheetAt(const MeterHole& hole);
    // The downtime page on the stop's shift, focused on the stop.
    void openDowntimeAt(const Downtime& stop);
    // One machine's meter record over the counted window.
    void openMetersFor(const QString& machineId);
    // The shift pattern of the loaded site with that id, else `spec`.
    ShiftSpec specAt(const QString& siteId) const;

    // ---- reads --------------------------------------------------------------
    // Mirror, then the site's shifts and the window from the server, then
    // the mirror again.
    QFuture<void> load();
    // The window again, neither read forced. A round that ends without a
    // failure clears `error`; one that a newer read superseded sets nothing.
    QFuture<void> refreshWindow();
    // Copies the mirror into the lists: sites, machines, postings and users
    // whole, the site's shifts, and the hours and unended lines of the
    // window's shifts (and the daily sheet's shift).
    void mirror();
    // The window's shifts, hours and lines from the server.
    QFuture<void> hydrateWindow(bool force = false);

    // ---- figures ------------------------------------------------------------
    // "report.read" here (at the site, else anywhere).
    bool figuresAllowed() const;
    // The counted window is longer than seven days.
    bool figuresRefused() const;
    // Site id, requested start, requested end: the key of the figures reads,
    // none when no figures are read here.
    std::optional<QString> figuresKeyHere() const;
    // The figures of the site over the counted window, computed once per
    // cache key; none without a site, the right, or for a window too long.
    std::optional<MachineHoursFigures> figures();
    QString figuresCacheKey() const;
    QString figuresMemoKey() const;
    // The machine rows of the figures that the narrowing keeps.
    QList<MachineFigures> scopeRows();
    bool figuresPending() const;
    bool figuresUpdating() const;
    bool figuresFromDeviceOnly() const;
    // The section on screen shows figures.
    bool figuresShown() const;
    void figuresIfShown();
    // hydrateFigures; a failure shows in `error`.
    QFuture<void> refreshFigures();
    // Starts, or joins, the read of the current figures key: the device's
    // rows first, then the server's, each read at most every five minutes
    // unless forced.
    QFuture<void> hydrateFigures(bool force = false);
    // The facts under the page heading; none without figures.
    std::optional<ScopeLine> scopeLine();

    // ---- shift-hours totals, summary and availability ---------------------
    // The window's shift-hours rows whose machine passes the narrowing.
    QList<MachineShiftHours> scopedRows();
    bool inScope(const QString& machineId, const QHash<QString, Machine>& machineById) const;
    // Present, finite, not negative and at most the shift length plus an hour.
    bool plausible(std::optional<double> hours) const;
    // No hours yet, not closed, and its shift still runs.
    bool isRunning(const MachineShiftHours& row, const QHash<QString, Shift>* shiftById = nullptr);
    QList<MachineTotal> totals();
    std::optional<MachineTotal> grand();
    QList<MachineShiftHours> flagged();
    QList<GroupFigures> summaryRows();
    std::optional<GroupFigures> summaryTiles();
    QList<AvailabilityGroup> availabilityGroups();
    CheckCounts checkCounts();
    std::optional<GroupFigures> availabilityTiles();
    bool availabilitySortsByEngAvail() const;

    // ---- daily machine report -----------------------------------------------
    std::optional<ShiftKind> sheetShownKind() const;
    std::optional<QDate> sheetShownDate() const;
    std::optional<DailyMachineSheet> sheet() const;
    // One shift back (-1) or forward (+1), by start, whatever the kind; a
    // step forward only onto a shift that has ended.
    bool canStepSheet(int step) const;
    void stepSheet(int step);
    void pickSheetKind(ShiftKind kind);
    void pickSheetDate(const QDate& date);

    // ---- meter record ---------------------------------------------------------
    // The narrowed rows that pass the completeness choice, by shift start and
    // fleet number.
    QList<MachineShiftHours> rows();
    // Machines with at least one row in the totals.
    int metersMachines();
    MeterCell openingCell(const MachineShiftHours& row);
    MeterCell closingCell(const MachineShiftHours& row);
    QString noteOf(const MachineShiftHours& row);
    QList<MeterHole> holesIn(const Shift& shift);
    // Every hole of the period, repairable ones first.
    QList<MeterHole> holes();
    bool canRepair(const MeterHole& hole) const;
    std::optional<QString> whyNoRepair(const MeterHole& hole) const;
    bool canSettle(const Shift& shift) const;
    bool canApproveAt(const QString& siteId) const;
    // What the user holds at a site, with the shell's hour and the site's pattern.
    RepairRights repairRightsAt(const QString& siteId) const;
    QList<ShiftCoverage> coverage();

    // ---- calculator card ----------------------------------------------------
    // The open card over the rows in scope; none when nothing is open, the
    // machine is out of scope or the group holds no machine.
    std::optional<CalculatorCard> card();
    // The sheet's B5:B9 in the user's decimal mark.
    QFuture<QString> copyTextOf(const CalculatorSheet& sheet);
    // The user's decimal mark, "." when it cannot be read; read once.
    QFuture<QString> spreadsheetDecimalMark();

    // Which machines need the reading before the window, and which (with
    // the start of their last shift) the reading after it.
    struct Neighbours {
        QStringList before;
        QMap<QString, QDateTime> after;

        bool operator==(const Neighbours&) const = default;
    };
    Neighbours neighboursWanted(const Site& site, const CountedWindow& counted, const QDateTime& from,
                                const QList<MachineMeterReading>& readings) const;

    // One server page for the figures, through the backend's provider; the
    // failure fails it. Empty without a repository.
    template <class T>
    static QFuture<QList<T>> fetchFiguresPage(const Query& query);
    template <class T>
    static QFuture<QList<T>> readFiguresPaged(const Query& query);
    // Stores server rows in the mirror, leaving alone those whose writes
    // wait or were refused; the rows kept get their mirror key.
    template <class T>
    static void mirrorFigures(QList<T>& rows);

    // Every row of T the query selects, page by page, each page stored in
    // the mirror as it arrives. Fails when a page fails.
    template <class T>
    static QFuture<QList<T>> readPaged(const Query& query);
    // One server page: empty without a repository; the backend's failure
    // fails it. The rows are stored through the remote-authoritative mirror,
    // which leaves alone rows whose writes wait or were refused.
    template <class T>
    static QFuture<QList<T>> fetchPage(const Query& query);
    static QString idOf(const Shift& row) { return row.id; }
    static QString idOf(const MachineShiftHours& row) { return row.id; }
    static QString idOf(const MachineMeterReading& row) { return row.id; }
    static QString idOf(const LogsheetLine& row) { return row.id; }
    static QString idOf(const Downtime& row) { return row.id; }

    QList<Shift> siteShiftsIn(const Site& site, const QDateTime& start, const QDateTime& end) const;
    static Query beforeQuery(const Site& site, const QString& machineId, const QDateTime& at);
    static Query afterQuery(const Site& site, const QString& machineId, const QDateTime& at);
    // The site's open stops reconciled with the server and mirrored.
    QFuture<QList<Downtime>> readOpenStops(const QString& siteId);

    // Merges server rows into a list: an empty read changes nothing; of an
    // id read twice the later copy wins; rows of ids that came back are
    // replaced at their first place (or dropped when the fresh row fails
    // `keep`) and their further copies dropped; new ids are appended in the
    // order read. Rows the server did not return stay, and so do those whose
    // ids are in `skip`.
    template <class T>
    static void merge(Observable<QList<T>>& list, const QList<T>& fresh, std::function<bool(const T&)> keep = {},
                      const QSet<QString>& skip = {});
    // The ids of read rows that keep the device's copy: those the mirror
    // held back (no mirror key came back: a waiting or refused write, a held
    // end stamp) and every id with a waiting or refused write of its table.
    template <class T>
    static QSet<QString> heldBack(const QList<T>& read);
    // The ids of T with a waiting or refused write on this device.
    template <class T>
    static QSet<QString> waitingIds();

    // Bookkeeping, readable for tests and the views.
    const QHash<QString, QDateTime>& hoursReadAt() const { return hoursReadAt_; }
    // When each figures read (by its key, "stops|..." for the stops) last
    // answered.
    const QHash<QString, QDateTime>& figuresReadAt() const { return figuresReadAt_; }
    void markFiguresRead(const QString& key, const QDateTime& at) { figuresReadAt_.insert(key, at); }
    // The server's message of the first column refusal (42703) of the last
    // figures read that ran to its end; none when nothing was refused.
    const std::optional<QString>& figuresRefusal() const { return figuresRefusal_; }
    int figuresGeneration() const { return figuresGeneration_; }
    int readGeneration() const { return readGeneration_; }
    bool reloadOwed() const { return reloadOwed_; }
    bool refreshOwed() const { return refreshOwed_; }

private:
    struct WindowRun;
    struct Outcome {
        bool failed = false;
        bool superseded = false;
        QString cause;
    };
    // hydrateWindow with its outcome.
    void runWindow(bool force, std::function<void(Outcome)> done);
    void readGroup(std::shared_ptr<WindowRun> run, qsizetype from);
    void finishWindow(std::shared_ptr<WindowRun> run);
    void onFilterChanged();
    void onWindowInputsChanged();
    void onTabChanged();
    void restoreSection();
    void rememberSection(MachineHoursSection next);
    void watchRealtime();
    void mirrorSites();
    void mirrorMachines();
    void mirrorUsers();
    void mirrorUserSites();
    void mirrorShifts();
    void mirrorWindowRows();
    // The earliest day the period inputs show with `day` as the anchor day.
    QDate firstDayShown(const QDate& day) const;
    // The start from which the shifts the page shows are read: a day before
    // firstDayShown, at the site's day start.
    QDateTime shiftsNeededFrom(const QDate& day) const;
    QStringList windowShiftIds();
    std::optional<Site> siteById(const QString& id) const;
    AuthService* auth() const;
    QDateTime nowLocal() const;
    QDateTime hourNow() const;

    template <class T, class F>
    T data(const QString& name, F compute);
    template <class T, class F>
    T memo(const QString& name, F compute);
    template <class T, class F>
    static T cached(QHash<QString, std::any>& cache, const QString& name, F compute);
    template <class T, class F>
    T figuresMemo(const QString& name, F compute);

    struct FiguresRun;
    using Run = std::shared_ptr<FiguresRun>;
    template <class T>
    void ask(Run run, const char* type, std::function<QFuture<QList<T>>()> read,
             std::function<void(std::optional<QList<T>>)> then);
    bool stale(const Run& run) const;
    bool due(const Run& run, const QString& key) const;
    void stamp(const Run& run, const QString& key);
    void deviceFigures(const Run& run);
    void figuresShifts(Run run);
    void figuresStops(Run run);
    void figuresReadings(Run run, qsizetype from);
    void figuresNeighbours(Run run, qsizetype from);
    void figuresMissingShifts(Run run, qsizetype from);
    void finishFigures(Run run);
    void endFigures(Run run, std::exception_ptr failure = {});
    // Server rows into a list and the mirror; rows whose writes wait here
    // keep the device's copy.
    template <class T>
    void absorb(Observable<QList<T>>& list, QList<T> rows);

    ShellController* shell_;
    Clock clock_;
    QHash<QString, std::any> dataCache_;
    QHash<QString, std::any> memoCache_;
    QString dataKey_;
    QString memoKey_;
    // The site's shifts in start order, kept until the shifts change (read
    // many times a redraw; the list holds the site's whole history).
    mutable std::optional<std::pair<QString, QList<Shift>>> siteShifts_;
    // Where the last mirror read of the shifts began; none when it read the
    // site's whole history.
    std::optional<QDateTime> shiftsFrom_;
    bool reloadOwed_ = false;
    bool refreshOwed_ = false;
    QString lastSiteCode_;
    QString lastWindowKey_;
    bool notUsedShown_ = false;
    Workers workers_;
    std::vector<std::unique_ptr<RealtimeWatch>> watches_;
    QHash<QString, QDateTime> hoursReadAt_;
    QHash<QString, QDateTime> figuresReadAt_;
    std::optional<QString> figuresRefusal_;
    int readGeneration_ = 0;
    std::optional<MachineHoursFigures> figures_;
    QString figuresKey_;
    QHash<QString, std::any> figuresMemoCache_;
    QString figuresMemoKey_;
    std::optional<QFuture<void>> figuresInFlight_;
    QString figuresInFlightKey_;
    int figuresGeneration_ = 0;
    std::optional<QString> figuresError_;  // the page error the figures path set
    std::shared_ptr<RegistryQuery> registry_;
    std::unique_ptr<SpreadsheetDecimalMark> decimalMark_;
};

// ---- templates ----

template <class T>
QFuture<QList<T>> MachineHoursController::fetchFiguresPage(const Query& query) {
    if (!AppRepository::isConfigured()) return readyFuture(QList<T>{});
    try {
        RemoteProvider* provider = AppRepository::instance().remote();
        if (!provider) throw StateError("This repository has no backend to read from.");
        const auto& remote = brick::supabaseMappings().get<T>();
        return provider->fetch(remote, query).then([](const QList<QJsonObject>& rows) {
            const auto& remote = brick::supabaseMappings().get<T>();
            QList<T> out;
            out.reserve(rows.size());
            for (const auto& row : rows) out.append(remote.fromSupabase(row));
            return out;
        });
    } catch (...) {
        return failedFuture<QList<T>>(std::current_exception());
    }
}

template <class T>
QFuture<QList<T>> MachineHoursController::fetchPage(const Query& query) {
    return fetchFiguresPage<T>(query).then([](QList<T> out) {
        // The repository may have been closed while the page was on its way.
        mirrorFigures(out);
        return out;
    });
}

template <class T>
void MachineHoursController::mirrorFigures(QList<T>& rows) {
    if (rows.isEmpty() || !AppRepository::isConfigured()) return;
    RemoteAuthoritative().mirror(rows);
}

template <class T>
QFuture<QList<T>> MachineHoursController::readFiguresPaged(const Query& query) {
    return paged_read::readAllById<T>(
               query, [](const Query& q) { return fetchFiguresPage<T>(q); }, [](const T& row) { return idOf(row); })
        .then([](const paged_read::Paged<T>& paged) { return paged.rows; });
}

template <class T>
QFuture<QList<T>> MachineHoursController::readPaged(const Query& query) {
    return paged_read::readAllById<T>(
               query, [](const Query& q) { return fetchPage<T>(q); }, [](const T& row) { return idOf(row); })
        .then([](const paged_read::Paged<T>& paged) { return paged.rows; });
}

template <class T>
QSet<QString> MachineHoursController::waitingIds() {
    QSet<QString> out;
    if (!AppRepository::isConfigured()) return out;
    RemoteAuthoritative authority;
    const QString table = brick::supabaseMappings().get<T>().backendTable();
    out += authority.queuedRowIds(table);
    const QString prefix = table + QLatin1Char(':');
    for (const auto& key : authority.refusedKeys()) {
        if (key.startsWith(prefix)) out.insert(key.mid(prefix.size()));
    }
    return out;
}

template <class T>
QSet<QString> MachineHoursController::heldBack(const QList<T>& read) {
    QSet<QString> out;
    if (read.isEmpty() || !AppRepository::isConfigured()) return out;
    for (const auto& row : read) {
        if (!row.primaryKey) out.insert(idOf(row));
    }
    return out + waitingIds<T>();
}

template <class T>
void MachineHoursController::merge(Observable<QList<T>>& list, const QList<T>& fresh, std::function<bool(const T&)> keep,
                                   const QSet<QString>& skip) {
    if (fresh.isEmpty()) return;
    // A later copy of an id read twice is the newer one.
    QHash<QString, qsizetype> freshAt;
    for (qsizetype i = 0; i < fresh.size(); ++i) {
        const QString id = idOf(fresh[i]);
        if (!skip.contains(id)) freshAt.insert(id, i);
    }
    if (freshAt.isEmpty()) return;
    QList<T> out;
    out.reserve(list().size() + freshAt.size());
    QSet<QString> used;
    for (const auto& row : list()) {
        const QString id = idOf(row);
        auto it = freshAt.constFind(id);
        if (it == freshAt.constEnd()) {
            out.append(row);
            continue;
        }
        // The fresh row takes the first place of its id; older copies go.
        if (used.contains(id)) continue;
        used.insert(id);
        const T& next = fresh[*it];
        if (!keep || keep(next)) out.append(next);
    }
    for (qsizetype i = 0; i < fresh.size(); ++i) {
        const QString id = idOf(fresh[i]);
        if (used.contains(id) || freshAt.value(id, -1) != i) continue;
        used.insert(id);
        if (!keep || keep(fresh[i])) out.append(fresh[i]);
    }
    list.set(std::move(out));
}

}  // namespace qrd
