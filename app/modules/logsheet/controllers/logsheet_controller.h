#pragma once
// The one page controller of the logsheet: one site's shift sheet in memory.
// It follows the shell's site, ruler and pinned focus, its own 20 s clock and
// the realtime feed, fills its lists from the mirror and then the server,
// and assigns a list only when its rows really changed, so an identical
// re-read disturbs no view. The binding registers it once; it lives on while
// the user visits other destinations, until the registry removes it.
//
//   auto& sheet = Registry::instance().find<LogsheetController>();
//   sheet.lines.watch(view, [view](const QList<LogsheetLine>&) { view->update(); });
//   if (auto why = sheet.reasonFor(sheet.selectedHour())) view->showRefusal(*why);
//
// Times are Instants in local time (hour slots, the clock); records carry
// UTC instants; every comparison is by moment.
#include <QElapsedTimer>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/factors_lookup.h"
#include "app/core/instant.h"
#include "app/core/reactive/observable.h"
#include "app/core/reactive/scheduler.h"
#include "app/core/reactive/workers.h"
#include "app/core/shift_pattern.h"
#include "app/core/shift_window.h"
#include "app/records/records.h"
#include "app/data/query.h"
#include "app/modules/logsheet/controllers/logsheet_writer.h"
#include "app/modules/logsheet/logsheet_rules.h"
#include "app/modules/logsheet/pace_math.h"
#include "app/modules/shell/shell_ports.h"

namespace qrd {

class AppRepository;
class AuthService;
class DowntimeWriter;
struct MarkLabel;
class RealtimeWatch;
class ShellController;
struct TimeWindow;
class ShiftGateway;

// The hourly chart's data: the focused shift's hours and its figures.
struct ChartSnapshot {
    QList<HourSummary> hours;
    ShiftSummary shift;
    bool operator==(const ChartSnapshot&) const = default;
};

// The tally of one material kind over the shift: net loads and BCM, in all
// and per hour slot (UTC milliseconds).
struct KindTally {
    qint64 loads = 0;
    double bcm = 0;
    QHash<qint64, double> bcmByHour;
    QHash<qint64, qint64> loadsByHour;
    bool operator==(const KindTally&) const = default;
};

// A loading unit and a truck under it, as a key.
struct UnitTruck {
    QString unit;
    QString truck;
    bool operator==(const UnitTruck&) const = default;
};
inline size_t qHash(const UnitTruck& pair, size_t seed = 0) { return qHashMulti(seed, pair.unit, pair.truck); }

// The net loads and BCM of one hour slot's unended rows, by unit, by truck
// and by pair: counted once per change of the rows, so that the grid asks
// for a cell without going through the hour's rows.
struct HourTally {
    QHash<QString, qint64> loadsByUnit;
    QHash<QString, double> bcmByUnit;
    QHash<QString, qint64> loadsByTruck;
    QHash<UnitTruck, qint64> loadsByPair;
    QHash<UnitTruck, double> bcmByPair;
    bool operator==(const HourTally&) const = default;
};

// The unended rows of the focused shift's list by hour slot (UTC
// milliseconds) and by line, each in list order, as positions in the list
// it holds, and the hours' tallies. Built again only when the list changed.
struct TxIndex {
    QList<ProductionTransaction> rows;
    QHash<qint64, QList<qsizetype>> bySlot;
    QHash<QString, QList<qsizetype>> byLine;
    QHash<qint64, HourTally> tallies;  // an hour without rows has none
    TxRows atSlot(qint64 slot) const { return {rows, bySlot.value(slot)}; }
    TxRows ofLine(const QString& lineId) const { return {rows, byLine.value(lineId)}; }
    // Reads the rows from position `from` on into the indexes and counts the
    // tallies of the hours they fall in again; the rows before `from` must
    // be indexed already.
    void indexFrom(qsizetype from);
    bool operator==(const TxIndex&) const = default;
};

// One material stream of the production day: its plan, this shift's share
// of it (and on a night shift what the day shift left), and what each
// shift of the day hauled.
struct StreamToday {
    Material material;
    double dayPlan = 0;
    ShiftShare share;
    double thisShift = 0;
    double otherShift = 0;
    bool operator==(const StreamToday&) const = default;
};

// One truck under one unit in one hour: a saved line with its net loads and
// BCM, or a carried proposal or draft not saved yet (no loads).
struct HourLine {
    LogsheetLine line;
    Machine truck;
    bool saved = false;
    qint64 loads = 0;
    double bcm = 0;
    std::optional<QString> movedFrom;  // the unit the truck was under earlier in the hour
    bool operator==(const HourLine&) const = default;
};

// An earlier material of a unit within the hour, still holding loads.
struct FoldedGroup {
    Material material;
    qint64 loads = 0;
    double bcm = 0;
    std::optional<Instant> lastAt;  // the latest capture among its rows, local
    bool operator==(const FoldedGroup&) const = default;
};

// One loading unit as the sheet shows it for one hour (thisHour), or as the
// card of a unit that worked earlier in the shift.
struct ExcavatorGroup {
    Machine excavator;
    bool thisHour = true;
    qint64 shiftLoads = 0;
    double shiftBcm = 0;
    std::optional<Instant> lastHour;
    std::optional<Material> material;
    std::optional<QString> block;
    std::optional<Instant> startedAt;
    bool carried = false;
    QList<HourLine> rows;
    QList<FoldedGroup> folded;
    std::optional<QString> stoodReason;
    bool operator==(const ExcavatorGroup&) const = default;
};

// A loading unit's totals over the shift, for the cards of units that
// worked earlier.
struct ExcavatorShiftTotal {
    Machine unit;
    qint64 loads = 0;
    double bcm = 0;
    Instant lastHour;  // the latest hour slot of its lines, local
    bool operator==(const ExcavatorShiftTotal&) const = default;
};

// What a recorded load tells the one who tapped: "Load 3 · DT01 · Coal",
// and the truck's hour line after it.
struct CaptureNotice {
    QString message;
    HourLine line;
    bool operator==(const CaptureNotice&) const = default;
};

// One row of a machine picker: the machine, a status word, a second line,
// and whether it is listed under the picker's first heading.
struct MachineChoice {
    Machine machine;
    std::optional<QString> tag;
    std::optional<QString> note;
    bool inPlay = false;
    bool operator==(const MachineChoice&) const = default;
};

// What taking a machine off an hour removes; the server's counts once the
// hour end was answered.
struct Removal {
    QString fleetNo;
    Instant hour;
    qint64 loads = 0;
    double bcm = 0;
    int trucks = 0;
    std::optional<QString> stoodReason;
    bool down = false;
    std::optional<qint64> serverLoads;
    std::optional<qint64> serverLines;
    // A copy with the server's counts, both none when there were none (the
    // call was kept in the queue, or never made).
    Removal withServer(const std::optional<EndedHour>& ended) const;
    bool operator==(const Removal&) const = default;
};

// Why an hour's sheet is empty.
enum class SheetGap { nothingStarted, noMachines, noExcavator, noTruck };
QString toString(SheetGap gap);

// The desktop sheet's scroll view, as the controller may move it. The sheet
// attaches it while it is on screen; the controller never sees the widget.
class SheetScroll {
public:
    virtual ~SheetScroll() = default;
    // Scrolls to the greatest offset over `duration`, easing out (cubic).
    virtual void animateToEnd(std::chrono::milliseconds duration) = 0;
};

// What the controller is built with. Everything has the program's default:
// the clock ticks, the writer is the repository's, timers run on the system
// scheduler, the clock is the computer's and notes go nowhere.
struct LogsheetSetup {
    bool tickClock = true;
    std::shared_ptr<LogsheetWriter> writer;
    Scheduler* scheduler = nullptr;
    LocalClock clock;
    MessageSink* messages = nullptr;
    ShiftGateway* gateway = nullptr;
    // Stores a resumed stop; the repository's downtime writer by default.
    std::shared_ptr<DowntimeWriter> downtimeWriter;
    // Reads the sheet again from the mirror whenever the realtime feed
    // says one of its tables changed.
    bool followRealtime = true;
};

class LogsheetController : public QObject {
public:
    static constexpr std::chrono::seconds kTick{20};
    static constexpr std::chrono::milliseconds kChartDebounce{700};
    static constexpr std::chrono::milliseconds kExpectServer{4000};
    static constexpr std::chrono::seconds kResendGap{60};
    static constexpr std::chrono::milliseconds kRevealDelay{280};
    static constexpr std::chrono::milliseconds kRevealDuration{320};
    static constexpr int kPlanRows = 500;
    static inline const QString kLoadFailed =
        QStringLiteral("Showing the last synced copy; could not reach the server.");

    // Finds the session service and the shell's controller in the registry.
    explicit LogsheetController(LogsheetSetup setup = {});
    ~LogsheetController() override;

    // ---- life cycle ---------------------------------------------------------
    // Starts the workers, the realtime watch and the tick, then the page load.
    void onInit();
    // Stops every timer, worker and watch and empties the ruler marks; writes
    // already under way go on.
    void onClose();
    bool isClosed() const { return closed_; }

    // ---- reference lists (the organisation's, read whole from the mirror) ---
    Observable<QList<Site>> sites;
    Observable<QList<Machine>> machines;
    Observable<QList<Downtime>> downtime;  // every stop without an end date
    Observable<QList<Material>> materials;
    Observable<QList<UserSite>> userSites;
    Observable<QList<AppUser>> users;
    Observable<QList<SiteFactors>> siteFactors;
    Observable<QList<TruckClassFactor>> truckFactors;
    Observable<QList<MachineFactor>> machineFactors;

    // ---- scope lists (the selected site and the shifts in scope) ------------
    Observable<QList<Shift>> shifts;
    Observable<QList<LogsheetLine>> lines;
    Observable<QList<MachineMeterReading>> readings;
    Observable<QList<Rollover>> rollovers;
    Observable<QList<HourComment>> hourComments;
    Observable<QList<MachineShiftDuty>> machineDuties;
    Observable<QList<ProductionTransaction>> tx;              // the focused shift's
    Observable<QList<ProductionTransaction>> otherShiftRows;  // the other shift of the day
    Observable<QList<Operator>> operators;
    Observable<QList<Duty>> duties;
    Observable<QList<SiteBreak>> siteBreaks;
    Observable<QList<MachineLastReading>> priorReadings;
    Observable<QList<ProductionPlan>> plan;  // newest first, at most 500

    // ---- flags and the error line --------------------------------------------
    Observable<bool> loading{true};
    Observable<bool> scopeLoading{false};
    Observable<bool> expectingServer{false};
    Observable<std::optional<QString>> error;

    // ---- selections and view state -------------------------------------------
    Observable<std::optional<QString>> selectedUnit;
    Observable<std::optional<QString>> selectedTruck;
    Observable<std::optional<QString>> justStarted;
    Observable<QSet<QString>> startedUnits;
    Observable<QSet<QString>> openCards;
    Observable<QSet<QString>> stillOnAnswered;
    Observable<std::optional<bool>> stepsOpen;
    Observable<std::optional<QString>> chartUnit;
    Observable<std::optional<ChartSnapshot>> chart;
    Observable<std::optional<CrewCode>> chosenCrew;
    QSet<QString> closeOutRunning;
    Observable<std::optional<QString>> closingShiftId;
    // Selecting a unit clears the truck and the other way round.
    void selectUnit(const std::optional<QString>& unitId);
    void selectTruck(const std::optional<QString>& truckId);

    // The desktop sheet attaches its scroll view while it is on screen.
    void attachSheetScroll(SheetScroll* scroll) { sheetScroll_ = scroll; }
    void detachSheetScroll(SheetScroll* scroll) {
        if (sheetScroll_ == scroll) sheetScroll_ = nullptr;
    }

    // ---- drafts and choices (dropped whenever a reload changes the scope) ----
    QHash<QString, LogsheetLine> draftLines;
    QHash<QString, QList<LogsheetLine>> carriedCache;
    QHash<QString, QString> chosenMaterials;
    QHash<QString, QString> chosenBlocks;

    // ---- clock, counters and the memo ---------------------------------------
    // The controller's time, moved by the tick; hourNow follows it and
    // changes only when the hour does.
    Observable<Instant> now;
    Observable<Instant> hourNow;
    void setNow(const Instant& time);
    // Every change of the in-memory sheet.
    Observable<qint64> revision{0};
    // Changes of the whole sheet (a bump without a card).
    qint64 version() const { return version_; }
    int cardTouches(const QString& unitId) const { return cardTouches_.value(unitId); }

    // The memoised value under key, computed once per sheet state: the memo
    // empties when revision, hourNow, the list sizes or the shell's scope
    // (filter and pinned focus) change.
    template <class T, class F>
    T memoize(const QString& key, F compute);
    // A change of the sheet: with a card, only that unit's card is rebuilt.
    void bump(const std::optional<QString>& card = std::nullopt);
    void touchCard(const QString& unitId);

    // ---- derived values --------------------------------------------------------
    std::optional<Site> site() const;
    QString siteCode() const;
    ShiftSpec spec() const;
    Instant focus() const;
    ShiftWindow window() const;
    std::optional<Shift> shift() const;
    QString shiftId() const;
    std::optional<ShiftStatus> status() const;
    bool isLocked() const;
    std::optional<AppUser> me() const;
    QList<Instant> hours();
    HourState stateOf(const Instant& hour);
    // The sheet's permission check: at the selected site, else anywhere.
    bool at(const QString& permission) const;
    bool notSavedYet(const QString& machineId);
    QSet<QString> pairedThisShift();
    // The last element that passes the test (the whole list is scanned).
    template <class T, class P>
    static std::optional<T> lastWhere(const QList<T>& list, P test);

    // ---- the sheet's indexes and lookups ------------------------------------------
    // The unended rows of `tx` by hour slot and by line, with the hours'
    // tallies, for the list `tx` holds now; the materials and machines by id.
    std::shared_ptr<const TxIndex> txIndex() const;
    // How often the index was built from the whole list.
    int txIndexBuilds() const { return txIndexBuilds_; }
    QHash<QString, Material> materialById();
    QHash<QString, Machine> machineById();
    // The hour's and the line's unended rows, in list order.
    TxRows rowsAt(const Instant& hour) const;
    TxRows rowsFor(const QString& lineId) const;
    std::optional<Material> material(const QString& id);
    std::optional<Machine> machine(const QString& id);
    // The site's unended lines of the hour, in list order.
    QList<LogsheetLine> persistedLinesFor(const Instant& hour) const;
    static bool sameSlot(const Instant& a, const Instant& b) { return a.msecsSinceEpoch() == b.msecsSinceEpoch(); }
    // A copy by creation, a missing creation counting as 1 January 2000, local.
    static QList<LogsheetLine> byCreation(QList<LogsheetLine> lines);
    // The site's usable machines that pass the test, by fleet number.
    QList<Machine> atSite(const std::function<bool(const Machine&)>& test) const;
    QList<Machine> excavators() const;
    QList<Machine> trucks() const;
    // Machines that only log hours this shift: neither loader nor hauler, or
    // one of them not paired on this shift.
    QList<Machine> hoursOnlyFleet();
    // The site's offered active materials, most used on unended lines first.
    QList<Material> siteMaterials() const;
    std::optional<Material> defaultMaterial() const;
    // The page has nothing to show yet (its skeleton shows instead).
    bool unread() const;
    // The loaded shift already has a line, row, reading or rollover.
    bool holdsRows() const;

    // ---- the hour's groups, lines and proposals ------------------------------------
    // The hour in UTC as the in-memory keys write it ("2024-05-01 04:00:00.000Z").
    static QString hourText(const Instant& hour);
    // The focused window's key at the site ("-" without one), "|", the hour.
    QString hourKey(const Instant& hour) const;
    // The hour key, "|", the unit: startedUnits, chosenMaterials, chosenBlocks.
    QString unitHourKey(const Instant& hour, const QString& unitId) const;
    // The hour's unit groups: in the order the units started work in the
    // hour, then carried and draft-only units by fleet number.
    QList<ExcavatorGroup> groupsFor(const Instant& hour);
    // The truck's row of the hour, else its draft line (made once, then kept).
    HourLine lineFor(const Instant& hour, const QString& unitId, const Machine& truck);
    // The hour's saved lines, else the lines carried from the hour before.
    QList<LogsheetLine> linesFor(const Instant& hour);
    // The hour's proposals: the latest earlier hour's live pairs, except
    // pairs taken off since; the same lines until the cache is emptied.
    QList<LogsheetLine> carriedFor(const Instant& hour);
    // The lines whose material is their unit's live material.
    QList<LogsheetLine> liveLines(const QList<LogsheetLine>& list);
    // The unit's live material among its lines of an hour (creation order).
    std::optional<QString> liveMaterialOf(const QList<LogsheetLine>& unitLines, bool noSavedLines,
                                          const std::optional<QString>& chosenId);
    // The unit the line's truck was under earlier in the hour, by fleet number.
    std::optional<QString> movedFrom(const LogsheetLine& line, const QList<LogsheetLine>& hourLines);
    std::optional<Material> chosenFor(const QString& hourKey, const QString& unitId);
    std::optional<QString> chosenBlockFor(const QString& hourKey, const QString& unitId) const;
    // A new, unsaved line of the sheet's shift; a known material freezes
    // today's figure for the truck, else the given factor stands.
    LogsheetLine newLine(const Instant& hour, const QString& unitId, const QString& truckId, const QString& materialId,
                         const std::optional<QString>& block, double factor);
    // The unit's latest unended line before the hour, any site or shift.
    std::optional<LogsheetLine> lastLineOf(const QString& unitId, const Instant& hour) const;
    // The latest hour slot (local) of the unit's unended lines, none without.
    std::optional<Instant> lastHourOf(const QString& unitId) const;
    // The unit and truck pairs of linesFor(hour).
    QSet<UnitTruck> pairsOn(const Instant& hour);
    bool onHour(const Instant& hour, const QString& unitId, const QString& truckId);
    // Every truck the unit had this shift, in order of first pairing.
    QList<Machine> truckRowsFor(const QString& unitId);
    bool showsSelectedTruck(const QString& unitId);
    SheetGap gapFor(const Instant& hour);
    // The hour's groups, then a card for each unit that worked earlier in
    // the shift, with its shift totals and its last trucks as this hour's
    // drafts.
    QList<ExcavatorGroup> cardsFor(const Instant& hour);
    // The units with unended lines this shift that are not on the hour, by
    // fleet number, with their net loads, BCM and latest hour.
    QList<ExcavatorShiftTotal> earlierThisShift(const Instant& hour);
    // The unit's live lines of its latest hour of the window before `hour`.
    QList<LogsheetLine> lastLinesOf(const QString& unitId, const Instant& hour);
    // The site's breaks in force, in list order.
    QList<SiteBreak> breaksHere() const;
    // What a unit's card shows depends on: counters and a few figures, not
    // the card's data. A card is built again only when its key changed.
    QString cardKey(const QString& unitId);
    // The unit's card as the view's builder made it, built again when its
    // key changed or the view destroyed it. The controller only keeps a
    // guarded pointer; it never touches the card.
    QObject* cardWidget(const QString& unitId, const std::function<QObject*()>& build);
    template <class W>
    W* cardWidget(const QString& unitId, const std::function<W*()>& build) {
        return static_cast<W*>(cardWidget(unitId, std::function<QObject*()>([&build]() -> QObject* { return build(); })));
    }

    // ---- load queries ------------------------------------------------------------
    // A shift waiting for approval takes an added load only with a reason.
    bool plusNeedsReason() const { return status() == ShiftStatus::pending_approval; }
    QString materialName(const QString& materialId);
    qint64 cellLoads(const Instant& hour, const QString& excavatorId, const QString& truckId);
    double cellBcm(const Instant& hour, const QString& excavatorId, const QString& truckId);
    qint64 truckLoadsAt(const Instant& hour, const QString& truckId);
    qint64 loadsThisShiftFor(const QString& machineId);
    QList<ProductionTransaction> unendedTx() const;
    // The load number a re-booking correction names ("Load 12 was ..."),
    // none for any other row or a number beyond a 64-bit integer.
    static std::optional<qint64> rebookedLoad(const ProductionTransaction& row);

    // ---- the hour's figures and stops ----------------------------------------------
    // Net loads and BCM of the unit's unended rows in the hour.
    qint64 loadsAt(const QString& unitId, const Instant& hour);
    double bcmAt(const QString& unitId, const Instant& hour);
    // The open stops of the site that hold the machine (its own or the whole
    // site's) and began before the focused window ends, oldest first.
    QList<Downtime> openStopsFor(const QString& machineId) const;
    std::optional<Downtime> stopHolding(const QString& machineId) const;
    bool isDown(const QString& machineId) const { return stopHolding(machineId).has_value(); }
    // No saved line of the unit in the hour has an unended row (stood rows count).
    bool nothingLoggedFor(const QString& unitId, const Instant& hour);

    // ---- loading units on an hour ----------------------------------------------
    // Puts the unit on the selected hour with its trucks of its latest
    // earlier hour of the shift, else as a bare start.
    QFuture<void> startExcavator(const Machine& unit);
    // Replaces a unit with nothing logged on the selected hour by another,
    // its trucks moved over (the old lines ended on the server first).
    QFuture<void> changeExcavator(const QString& oldId, const Machine& unit);
    Removal removalPreview(const QString& unitId, const Instant& hour);
    // Takes the unit off the hour: its lines ended on the server, then here.
    QFuture<std::optional<Removal>> removeExcavator(const QString& unitId, const Instant& hour, const QString& reason);
    // Ends the machine's lines and rows of the hour (one truck's under the
    // excavator when one is given): every write so far drained, one call per
    // shift of those lines, the counts summed (none when any call was kept in
    // the queue), then the same ending here and in the mirror.
    QFuture<std::optional<EndedHour>> endHour(const Instant& hour, const QString& machineId, const QString& reason,
                                              const std::optional<QString>& excavatorId = std::nullopt);
    QString startKey(const Instant& hour, const QString& machineId) const { return unitHourKey(hour, machineId); }
    QList<MachineChoice> startChoicesFor(const Instant& hour);
    QHash<QString, ExcavatorGroup> workingIn(const Instant& hour);
    static std::optional<QString> workingNote(const ExcavatorGroup* group);
    QList<Machine> idleExcavatorsFor(const Instant& hour);
    QList<Machine> excavatorsThisShift() const;
    QSet<QString> excavatorsOn(const QStringList& shiftIds) const;
    QSet<QString> startedExcavators() const;
    int excavatorsCounted();

    // ---- the trucks, blocks and materials of a unit's lines ---------------------
    // Puts the truck under the unit on each back-fill hour in turn.
    QFuture<void> putOnHour(const QString& excavatorId, const Machine& truck, bool alsoLater, const Instant& from);
    // Saves the pair on the hour (the selected one by default) unless it is
    // saved already; the unit is no longer a bare start.
    QFuture<void> addTruck(const QString& excavatorId, const Machine& truck, const std::optional<Instant>& at = {});
    Removal truckRemovalPreview(const HourLine& hourLine);
    // Takes the truck off the unit's hour through the hour end; a unit left
    // without trucks stays on the hour as a bare start.
    QFuture<std::optional<Removal>> removeTruck(const HourLine& hourLine, const QString& reason);
    // Swaps a truck with nothing logged for another on the selected hour.
    QFuture<void> changeTruck(const HourLine& hourLine, const Machine& newTruck);
    QList<MachineChoice> moveChoicesFor(const Instant& hour, const QString& excavatorId);
    bool truckOnHour(const Instant& hour, const QString& truckId);
    bool nothingLoggedOn(const HourLine& hourLine);
    // One line's block, in place (blanks clear it); a refusal is reported.
    QFuture<void> setLineBlock(const LogsheetLine& line, const QString& block);
    // The unit's block from the selected hour on; on a carried hour only the
    // proposals change.
    QFuture<void> setBlock(const QString& excavatorId, const QString& block);
    static LogsheetLine withBlock(const LogsheetLine& line, const std::optional<QString>& block);
    // New lines on the material for the unit's trucks; the old ones keep their loads.
    QFuture<void> setMaterial(const QString& excavatorId, const Material& material);
    // Re-books the line's loads (all, or `count` of them) on the material
    // with a pair of corrections; true when done or nothing was to be done.
    QFuture<bool> moveLineToMaterial(const LogsheetLine& line, const Material& material,
                                     const std::optional<qint64>& loadNumber = std::nullopt,
                                     const std::optional<qint64>& count = std::nullopt);
    // The blocks of the site's lines and rollovers, most recently used first.
    QStringList blockChoices() const;

    // ---- load capture ----------------------------------------------------------
    // One load on the truck's line (saved first when it is a draft or carried);
    // none when nobody is signed in or the hour refuses capture. The load
    // number is worked out and the row shown with nothing awaited between,
    // so quick taps number in turn.
    QFuture<std::optional<CaptureNotice>> recordLoad(const HourLine& hourLine);
    // A signed correction with a reason; nothing for 0 loads or a blank reason.
    QFuture<void> correct(const HourLine& hourLine, qint64 loads, const QString& reason);
    // A reversal of the line's latest load; nothing when the line nets to 0
    // or holds no load (corrections only).
    QFuture<void> undoLast(const HourLine& hourLine);
    // The saved line a new row of the hour line names: the hour's carried
    // and draft lines are saved first, then the line itself when needed.
    QFuture<LogsheetLine> ensureLine(const HourLine& hourLine);

    // ---- load factors --------------------------------------------------------------
    // The factor lookup over the loaded tables, one value per memo generation.
    std::shared_ptr<const LoadFactors> loadFactors();
    // On the focused shift's production day and the site; none without a material.
    std::optional<FactorPick> factorPickFor(const std::optional<Material>& material, const Machine& truck);
    QList<FactorStep> factorStepsFor(const std::optional<Material>& material, const Machine& truck);
    // The figure a new line freezes: 1 without a material.
    double defaultFactorFor(const std::optional<Material>& material, const std::optional<Machine>& truck);
    // Empties the carried proposals and the draft lines when the factor
    // tables changed since they were last looked at.
    void forgetProposalsOnNewFactors();
    static QString signatureOfFactor(const TruckClassFactor& row);
    static QString signatureOfMachineFactor(const MachineFactor& row);
    // The site factors in force on the focused window's day.
    std::optional<MonthFactors> monthFactorsRow();
    std::optional<SiteFactors> monthFactors();

    // ---- capture gates ---------------------------------------------------------
    bool holdsCapture() const { return at(QStringLiteral("logsheet.capture")); }
    bool canApprove() const { return at(QStringLiteral("logsheet.approve")); }
    std::optional<CaptureBlock> blockFor(const Instant& hour) const;
    bool canCaptureInto(const Instant& hour) const { return !blockFor(hour); }
    bool canCapture() { return canCaptureInto(selectedHour()); }
    std::optional<QString> reasonFor(const Instant& hour) const;
    std::optional<QString> blockedReason() { return reasonFor(selectedHour()); }
    bool isLateCapture();
    bool readOnly() const;
    bool canCorrect() const;
    QString lockedReason() const;

    // ---- navigation and labels ----------------------------------------------
    Instant selectedHour();
    void goLive();
    void goToHour(const Instant& time);
    void alignRuler(const ShiftWindow& window);
    // 280 ms later, scrolls the attached desktop sheet to its end.
    void revealSheetEnd();
    Instant asOf() const;
    std::optional<CrewCode> crew() const;
    static QString hourHead(const Instant& hour);
    static QString hourLabel(const Instant& hour);
    static QString label(ShiftKind kind, const Instant& start);
    QString windowLabel() const;
    QString labelOf(const Shift& shift) const;
    QString shiftLabel() const;
    static QString dateTime(const Instant& instant);
    QString personName(const std::optional<QString>& userId) const;

    // ---- shift opening -------------------------------------------------------
    bool isStarted() const { return shift().has_value(); }
    // Opening a shift needs "shift.open" at the sheet's site.
    bool mayOpenShift() const;
    std::optional<QString> startRefusal() const;
    // Makes the focused window's shift row (true when it is there afterwards);
    // a refusal or a failure is reported and gives false.
    QFuture<bool> startShift();
    // Starts the shift with the previous shift's last line-up on the selected hour.
    QFuture<bool> startShiftCarryingPairs();
    // Adds the pairs to the selected hour of the running shift, except pairs
    // already on it.
    QFuture<bool> addLastShiftPairs(const QList<LogsheetLine>& pairs);
    std::optional<Shift> previousShift() const;
    // The previous shift's pairs of its last hour, one per pair, by the
    // unit's and then the truck's fleet number.
    QList<LogsheetLine> lastShiftPairs();
    QList<LogsheetLine> lastShiftPairsMissing();
    QString lastShiftPairsLabel();
    // An earlier shift of the site that ended but was never closed and still
    // has unended lines the user may settle: it holds the sheet.
    std::optional<Shift> unclosedBefore();
    // The window's hours from `from` (only it without alsoLater) up to the
    // first upcoming one, that take captures and lack the pair.
    QList<Instant> backFillHours(const QString& excavatorId, const QString& truckId, const Instant& from,
                                 bool alsoLater);
    std::optional<CrewCode> myCrew() const;
    std::optional<CrewCode> crewToStart() const;
    bool canSettle(const Shift& shift) const;
    static Instant firstHourOf(const Shift& shift);

    // ==== meter readings, close-out, rollovers, hour notes and duties =========

    // ---- hour-meter readings -------------------------------------------------
    // The readings no other reading supersedes, in list order.
    QList<MachineMeterReading> liveReadings();
    // The live reading of that shift, machine and kind captured last.
    std::optional<MachineMeterReading> liveReadingFor(const QString& shiftId, const QString& machineId, MeterKind kind);
    std::optional<MachineMeterReading> liveReading(const QString& machineId, MeterKind kind);
    // The machine's last known reading and when it was read (local): this
    // device's newest live reading unless the backend's last one is as new.
    std::optional<std::pair<double, Instant>> lastReadingFor(const QString& machineId);
    // The machine's hours this shift from its live opening and closing; a
    // meter break counts the old meter's run up to the break.
    std::optional<double> hoursWorkedFor(const QString& machineId);
    // Readings taken (openings plus closings) against twice the roster.
    std::pair<int, int> readingProgress();
    // The roster's machines without a live opening, by fleet number.
    QList<Machine> machinesNeedingOpening();
    std::pair<int, int> openingProgress();
    // The site's active operators' names, sorted.
    QStringList operatorNames() const;
    // The instant clamped into the focused window widened by 20 minutes each side.
    Instant readAtFor(const Instant& instant) const;
    // The site's operator of that name (capitals and spaces aside); a new
    // one is made only for a user who captures at the site.
    QFuture<std::optional<QString>> operatorIdFor(const QString& name);
    // One reading, new or correcting; true once it is shown and handed to
    // the writer. Refusals and failures are reported.
    QFuture<bool> recordReading(const QString& machineId, MeterKind kind, const QString& operatorName,
                                std::optional<double> reading, const std::optional<QString>& reason,
                                MeterSource source, bool meterBreak = false,
                                std::optional<double> priorMeterHours = std::nullopt,
                                const std::optional<QString>& service = std::nullopt,
                                const std::optional<QString>& supersedes = std::nullopt, bool materialiseHour = true);
    // Every reading the mirror holds.
    QFuture<void> refreshReadings();
    // The operator named on the shift's live reading of that kind; empty without.
    QString operatorOn(const QString& machineId, MeterKind kind);
    static inline const QString kBadReading = QStringLiteral("A meter reading is a number of 0 or more.");

    // ---- close-out and sign-off ------------------------------------------------
    // The machine ids on the shift's roster, in the order they joined.
    QStringList roster();
    // The roster's machines without a live closing, by fleet number.
    QList<Machine> machinesNeedingClosing();
    ShiftGateInputs gateInputs();
    CloseOutPhase closeOutPhase();
    bool mayCloseOut();
    std::optional<QString> closeOutBlock();
    std::optional<QString> submitBlock();
    std::optional<QString> approveBlock();
    // Offered also when only closing readings are missing: the run begins with them.
    bool closeOutEnabled();
    bool closeOutBusy() const;
    // Sends the shift up (or approves it) behind every capture handed over
    // so far; a sign-off kept in the queue locks the sheet here at once.
    QFuture<void> submitForApproval();
    QFuture<void> approveShift();
    void signOffQueued(const Shift& shift, const QString& text);
    // Live within the focused shift, else the first hour after its end.
    void goToNextShift();
    static constexpr std::chrono::milliseconds kQueuedSnackbar{6000};

    // ---- rollovers -----------------------------------------------------------
    // The focused shift's pushes by dozer fleet number, then opening.
    QList<Rollover> rolloversOnShift();
    QList<Rollover> rolloversOwed();
    // What finished pushes gained; none (never 0) without one.
    std::optional<double> rolloverGain();
    std::optional<double> nextPushOpening(const QString& machineId);
    // The push rate and the sentence that explains where it comes from.
    std::pair<std::optional<double>, QString> rolloverRate(const QString& machineId);
    QList<MachineChoice> rolloverChoices();
    std::optional<QString> rolloverClash(std::optional<double> closing, const std::optional<QString>& editedId,
                                         const QString& machineId, double opening);
    // True once the push is shown; refusals are reported.
    QFuture<bool> saveRollover(const QString& machineId, double opening, std::optional<double> closing, double rate,
                               const std::optional<QString>& block, const std::optional<Rollover>& existing);
    QFuture<void> removeRollover(const Rollover& rollover);
    // The rate texts the rollover form offers: "180", "200", then the known rates.
    QStringList factorChoices();
    std::optional<double> suggestedFactor(const QString& machineId);
    static inline const QString kBadRolloverNumbers = QStringLiteral("The readings and the rate must be numbers.");

    // ---- hour notes and support duties ----------------------------------------
    std::optional<HourComment> commentFor(const QString& excavatorId, const Instant& hour) const;
    std::optional<QString> hourNote(const QString& excavatorId, const Instant& hour) const;
    bool mayComment() const;
    QFuture<void> saveHourComment(const QString& excavatorId, const Instant& hour, const QString& text);
    QFuture<void> voidHourComment(const QString& excavatorId, const Instant& hour, const QString& reason);
    // The site's live duties by sort order, then name.
    QList<Duty> siteDuties() const;
    bool usesDuties() const { return !siteDuties().isEmpty(); }
    std::optional<MachineShiftDuty> dutyRowOn(const QString& machineId) const;
    std::optional<Duty> dutyOn(const QString& machineId) const;
    // Sets, re-points or (with none) clears the machine's duty on the shift.
    QFuture<void> setDuty(const QString& machineId, const std::optional<Duty>& duty);
    // The hours-only machines on the roster.
    QList<Machine> supportOnShift();
    QList<MachineChoice> supportChoices();
    QSet<QString> previousRoster();

    // ---- the write path ----------------------------------------------------------
    static constexpr std::chrono::milliseconds kSnackbar{5000};
    static constexpr std::chrono::milliseconds kShiftReread{4000};
    static inline const QString kFailureTitle = QStringLiteral("That did not go through");
    static inline const QString kStartRefusal =
        QStringLiteral("A clerk or supervisor starts this shift. Starting one needs shift.open at this site.");
    // Shows the change at once and hands its write to the writer at once,
    // in call order (the repository has the queue row and the mirror row on
    // disk when it returns). A write taken or kept in the queue is done; a
    // refusal, or a failure to hand the write over, runs revert (in the
    // order the writes were made), bumps the sheet and reports failureText,
    // a blank and the error's text.
    void showThenSend(std::function<void()> apply, const QString& failureText,
                      std::function<QFuture<WriteOutcome>()> send, std::function<void()> revert);
    // refused, when given, runs after the row's own revert.
    void append(const ProductionTransaction& row, std::function<void()> refused = {});
    // The two corrections of a move, appended one after the other. When the
    // server refuses either, the pair is read again by id once both are
    // answered and `tx` shows what the server holds of it (both taken back
    // when that read fails), so the truck's hour total is never left short.
    void appendPair(const ProductionTransaction& first, const ProductionTransaction& second);
    // Appends the row to `tx`; an index of the list before it is carried on
    // with the row instead of being built again.
    void appendTx(const ProductionTransaction& row);
    void saveLine(const LogsheetLine& line);
    LogsheetLine withShift(const LogsheetLine& line) const;
    // Makes sure the shift exists and, when the hour has no saved line yet,
    // saves the lines carried into it; completes once they are shown.
    QFuture<void> materialise(const Instant& hour);
    // The hour's saved lines under the unit.
    QList<LogsheetLine> persistedOf(const QString& unitId, const Instant& hour) const;
    // The focused window's shift, made when missing; fails with a state
    // error or the failure of its write.
    QFuture<Shift> ensureShift();
    struct ShiftChange {
        std::optional<Instant> approvedAt{};
        std::optional<CrewCode> crew{};
        std::optional<ShiftStatus> status{};
        std::optional<QString> supervisorId{};
        std::optional<QString> tallyClerkId{};
    };
    static Shift copyShift(const Shift& shift, const ShiftChange& change);
    void replaceShift(const Shift& shift);
    // Re-reads the site's shifts from the server, giving up after 4 s.
    QFuture<void> rereadShifts(const Site& site);
    // Completes when every write handed over so far has been answered and
    // its failure, if any, handled.
    QFuture<void> drainWrites();
    void fail(const QString& text);
    void say(const QString& text);
    // A machine's fleet number, "--" for an unknown one.
    QString fleetNo(const QString& machineId);

    // ---- loading and scope reads -----------------------------------------------
    // The page load; never fails.
    QFuture<void> load();
    // Every list from the mirror.
    QFuture<void> loadLocal();
    // The scope lists: from the mirror, or from the server into the mirror.
    QFuture<void> loadScope(bool local);
    void onScopeChanged();
    QFuture<void> refreshStops(const Site& site);
    QFuture<std::optional<QList<Downtime>>> fetchStops(const Site& site);
    void refreshBreaks(const Site& site);
    void expectServer();
    void serverHeard();
    // Who may send a refused row again.
    bool mayResend(const Shift& row) const;
    bool mayResend(const LogsheetLine& row) const;
    bool mayResend(const ProductionTransaction& row) const;
    bool mayResend(const MachineMeterReading& row) const;
    bool mayResend(const Rollover& row) const;
    bool mayResend(const ProductionPlan& row) const;
    template <class R>
    bool mayResend(const R&) const {
        return false;
    }
    // Whether the sync service is registered and not offline.
    bool online() const;

    // Bookkeeping the views and tests read.
    const std::optional<QString>& scopeKey() const { return scopeKey_; }
    int scopeGeneration() const { return scopeGeneration_; }
    const std::optional<QString>& deviceId() const { return deviceId_; }
    std::optional<Instant> resentAt(const QString& rowId) const;
    // How often the chart was rebuilt.
    int chartRebuilds() const { return chartRebuilds_; }
    // A chart rebuild 700 ms after the first of a burst of changes (at once
    // without the clock's tick).
    void scheduleChart();
    void refreshChart();
    // The running totals on the shell's ruler, assigned only when they differ.
    void publishMarks();

    // ---- the sheet's figures -------------------------------------------------------
    HourSummary hourSummary(const Instant& hour);
    ShiftSummary shiftSummary();
    // The elapsed hours a stop covers for the whole site, or for every unit
    // of the shift: they owe no capture.
    QList<Instant> coveredHours();
    double shiftBcmFor(const QString& unitId);
    // BCM and loads by material kind (none: an unknown material or one
    // without a kind); all units without one. Stood rows never count.
    QMap<std::optional<MaterialKind>, KindTally> kindTally(const std::optional<QString>& unitId = std::nullopt);
    // "coal 1,204.4 · waste 388.2"; empty with fewer than two kinds.
    QString kindSplit(const std::optional<QString>& excavatorId = std::nullopt,
                      const std::optional<Instant>& hour = std::nullopt);
    // One loading unit's share of the hourly and shift targets, and of the
    // target by now.
    std::optional<double> cardHourly();
    std::optional<double> cardTarget();
    std::optional<double> cardPlanToNow();
    QList<Machine> chartUnits();
    // Moves the chart's unit through all units, then each of chartUnits.
    void stepChartUnit(int step);
    // The marks of a window's hour summaries: every ceil(n/3) slots and the
    // last, once reached and above 0, equal running sums kept once.
    static QList<MarkLabel> marksFor(const QList<HourSummary>& summaries, std::optional<double> target);

    // ---- the day plan and the shift's targets --------------------------------------
    static inline const QString kPlanNeedsCapture = QStringLiteral("Filing a plan needs logsheet.capture at this site.");
    static inline const QString kPlanSigned = QStringLiteral("This shift is signed; its plan is part of the record now.");
    QList<ProductionPlan> todaysPlan();
    PlannedStreams dayPlan();
    bool planFiled();
    double dayPlanTotal();
    PlannedStreams planFiledUnder(PlanScope scope);
    std::optional<PlanScope> filedScope();
    PlanScope thisShiftScope() const;
    PlannedStreams shiftPlan();
    double shiftPlanTotal();
    std::optional<Shift> otherShift() const;
    double otherShiftBcm();
    ShiftShare share();
    int excavatorsToday();
    int fleetGuess() const;
    bool excavatorsFromFleet();
    std::optional<double> dayCapacity();
    std::optional<double> capacityThisShift();
    QList<Material> planStreams() const;
    PlannedStreams planDefaults(PlanScope scope);
    // The selected hour takes captures, or "plan.manage" or "site.manage" at the sheet's site.
    bool canPlan();
    bool planEditable();
    std::optional<QString> planLockedReason();
    // Files the figures under the scope, each write awaited in turn; true
    // when all were stored (or waited in the queue).
    QFuture<bool> savePlan(const PlannedStreams& figures, PlanScope scope);
    PlanSource planSource();
    std::optional<double> shiftTarget();
    std::optional<double> hourlyTarget();
    QString noTargetReason();
    QList<StreamToday> streamsToday();

    // ---- stops, stood hours and breaks ----------------------------------------------
    static inline const QString kResumeRefused = QStringLiteral(
        "Not resumed. That time falls in a shift that is not taking captures -- sent up, signed off, or not "
        "started. Pick a time in the shift being worked; changing a signed shift is a correction for an approver.");
    static inline const QString kStoodWithoutPair =
        QStringLiteral("No truck or material at this site to record the stood hour against.");
    // The start of the shift before the focused one: older stops never count.
    Instant stopReachFloor() const;
    std::optional<StopConflict> stopConflict(const QString& machineId, const Instant& hour);
    std::optional<Downtime> stopCovering(const QString& machineId, const Instant& hour);
    bool mayResume(const Downtime& stop, const Instant& time) const;
    QFuture<void> resumeDowntime(const Downtime& stop, const Instant& time,
                                 const std::optional<QString>& resolution = std::nullopt);
    QString stillOnKey(const QString& unitId, const Instant& hour) const;
    bool asksStillOn(const ExcavatorGroup& group);
    void answerStillOn(const QString& unitId);
    QFuture<void> stoodAt(const Instant& hour, const QString& unitId, const QString& reason);
    QFuture<void> stoodThisHour(const QString& unitId, const QString& reason);
    // Files a stood hour for each unit in each hour that takes captures;
    // answers how many hours hold a stood entry afterwards.
    QFuture<int> settleHours(const QList<Instant>& hourSlots, const QStringList& excavatorIds, const QString& reason);
    QList<SiteBreak> breaksAt(const Instant& hour) const;
    int breakMinutesAt(const Instant& hour) const;
    bool breakClosesHour(const Instant& hour);
    QString breakWindowsBeyond(const Instant& hour) const;
    QString breakNoteFor(const Instant& hour);

private:
    // The change detection of the lists: the rows' signatures joined; a list
    // is reassigned (one notification) only when they differ.
    template <class R, class S>
    bool assignIfChanged(const QString& label, Observable<QList<R>>& list, const QList<R>& rows, S signatureOf);
    // Replaces a reference list when its rows differ (mirror keys aside).
    template <class R>
    bool assignReference(Observable<QList<R>>& list, const QList<R>& rows);
    // One table read of the scope: the mirror's rows, or the server's read
    // into the mirror first, with refused rows sent again.
    template <class R>
    QFuture<QList<R>> fetch(const Query& query, bool local, bool bounded);
    // fetch() of the rows a span of the sheet stands for.
    template <class R>
    QFuture<QList<R>> fetchWindow(const TimeWindow& window, bool local);
    template <class R>
    void resendIfRefused(const R& row, const QString& table, const QSet<QString>& queued);
    template <class R>
    static std::optional<QString> tableOf();
    void resolveDevice();
    void tick();
    void rereadOnRealtime();
    bool mayResendCapture(const std::optional<QString>& capturedBy, const std::optional<QString>& rowDevice) const;
    QString scopeText() const;
    qint64 fingerprint() const;
    Instant clockNow() const;
    AppRepository* repository() const;

    // The hour end done here: the lines and their unended rows ended with the
    // reason, in the mirror (nothing queued) and in the lists.
    void endLocally(const QList<LogsheetLine>& ending, const QString& reason, const Instant& endedAt,
                    const QString& machineId, const QString& card);
    // The reason the selected hour refuses, else the start refusal.
    std::optional<QString> openingRefusal();
    void handleSendFailure(std::exception_ptr error, const QString& failureText, const std::function<void()>& revert);
    QFuture<Shift> ensureShiftOf(const Site& site);

    // ---- readings, close-out, rollovers, notes and duties (private) ------------
    // Why the selected hour refuses a change: its capture block's sentence,
    // else the locked sentence of a locked shift; none when it takes one.
    std::optional<QString> selectedHourRefusal();
    // The hours the shift still owes (elapsed, neither a record nor a reason).
    int hoursOwedCount();
    // Whether the sync service, when there is one, is not offline.
    bool connectionForGates() const;
    // Saves the copied shift behind every write so far, then as the sign-off says.
    QFuture<void> signOff(const Shift& copy, const QString& queuedText, const QString& failurePrefix);

    LogsheetSetup setup_;
    Scheduler& scheduler_;
    std::shared_ptr<LogsheetWriter> writer_;
    std::shared_ptr<DowntimeWriter> downtimeWriter_;
    AuthService& auth_;
    ShellController& shell_;
    ShiftGateway& gateway_;
    Workers workers_;
    std::unique_ptr<RealtimeWatch> realtimeWatch_;
    SheetScroll* sheetScroll_ = nullptr;
    bool started_ = false;
    bool closed_ = false;

    // Bookkeeping.
    std::optional<QString> scopeKey_;
    int scopeGeneration_ = 0;
    QHash<QString, QString> signatures_;
    QHash<QString, Instant> resentAt_;
    std::optional<QString> deviceId_;
    std::optional<QString> stopsSiteId_;
    bool breaksBusy_ = false;
    std::optional<Scheduler::TimerId> expectTimer_;
    std::optional<Scheduler::TimerId> chartTimer_;
    std::optional<Scheduler::TimerId> revealTimer_;
    int chartRebuilds_ = 0;
    // The write chains: every write handed over, and every answer handled.
    QFuture<void> sends_;
    QFuture<void> settled_;
    // The capture commands, one after the other: a tap that waits for its
    // line runs only after the taps before it, so the numbers follow the taps.
    QFuture<void> captures_;
    // Runs step after the captures before it, at once when they are done.
    void afterCaptures(std::function<QFuture<void>()> step);

    // The factor tables last looked at, and their signature.
    std::shared_ptr<const LoadFactors> seenFactors_;
    QString seenFactorsSignature_;

    // The focused window and the memo's scope text, kept until the shell's
    // filter, pinned focus or spec, the hour or the sites change: working
    // them out reads the zone's rules, and the memo asks on every lookup.
    mutable std::optional<ShiftWindow> windowCache_;
    mutable std::optional<QString> scopeTextCache_;
    void forgetScope() {
        windowCache_.reset();
        scopeTextCache_.reset();
    }

    // The oldest hour open to a capturer without approval, for the current
    // hour and spec it was worked out for.
    struct OldestOpen {
        Instant hourNow;
        ShiftSpec spec;
        Instant oldest;
    };
    mutable std::optional<OldestOpen> oldestOpen_;
    // The rows' index, for the list it holds (shared with `tx` while `tx`
    // is unchanged: any change of `tx` detaches it from this copy).
    mutable std::shared_ptr<const TxIndex> txIndex_;
    mutable int txIndexBuilds_ = 0;

    // Counters and the memo.
    qint64 version_ = 0;
    QHash<QString, int> cardTouches_;
    struct CachedCard {
        QString key;
        QPointer<QObject> card;
    };
    QHash<QString, CachedCard> cardCache_;
    QHash<QString, std::any> memo_;
    qint64 memoRevision_ = -1;
    std::optional<QString> memoScope_;
    std::optional<Instant> memoHour_;
    qint64 memoFingerprint_ = -1;
};

// ---- templates ----

template <class T, class F>
T LogsheetController::memoize(const QString& key, F compute) {
    const qint64 rev = revision();
    const Instant hour = hourNow();
    const QString scope = scopeText();
    if (!memoScope_ || *memoScope_ != scope) {
        memo_.clear();
        memoScope_ = scope;
        memoRevision_ = -2;
    }
    const qint64 print = fingerprint();
    if (rev != memoRevision_ || !memoHour_ || *memoHour_ != hour || print != memoFingerprint_) {
        memo_.clear();
        memoRevision_ = rev;
        memoHour_ = hour;
        memoFingerprint_ = print;
    }
    auto it = memo_.constFind(key);
    if (it != memo_.constEnd()) return std::any_cast<T>(*it);
    T value = compute();
    memo_.insert(key, value);
    return value;
}

template <class T, class P>
std::optional<T> LogsheetController::lastWhere(const QList<T>& list, P test) {
    std::optional<T> found;
    for (const T& item : list) {
        if (test(item)) found = item;
    }
    return found;
}

}  // namespace qrd
