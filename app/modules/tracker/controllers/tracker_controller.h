#pragma once
// The tracker page's controller: for one site and one production month the
// site's streams, the filed day-by-day plan and month targets, the user's
// unsaved drafts of both, the days already signed on the Logsheet, the site
// factors in force and the month's actual production.
//
// It reads the mirror first, then refreshes what it needs from the server
// (sites, materials and factors whole; plan rows, targets and shifts within
// the month's bounds, pruning superseded plan rows) and reads the mirror
// again; it follows seven tables through the realtime feed; it asks before
// unsaved drafts are dropped by a switch of month or site or by a quit from
// the tray; and it keeps the shell's count of unsaved plan changes.
//
// Beside this file: the drafting commands and the copy of last month
// (tracker_commands.cpp), the month's actuals, pace and respread
// (tracker_pace.cpp) and the save (tracker_saving.cpp). Commands change only
// the drafts; only save() writes.
//
//   auto& t = Registry::instance().find<TrackerController>();
//   t.edited.watch(this, [this](const TrackerEdit& e) { repaintCells(e.cells); });
//   t.stepMonth(+1);                       // asks first when drafts would go
//   t.setCell({5, streamId}, "", 1200);    // a draft; the derived streams follow
//   t.save().then(this, [](bool filed) { ... });
#include <QDate>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <exception>
#include <memory>
#include <optional>

#include "app/core/reactive/observable.h"
#include "app/core/reactive/registry.h"
#include "app/core/reactive/workers.h"
#include "app/core/shift_pattern.h"
#include "app/data/query.h"
#include "app/records/material.h"
#include "app/records/production_plan.h"
#include "app/records/production_plan_target.h"
#include "app/records/site.h"
#include "app/records/site_factors.h"
#include "app/modules/tracker/controllers/tracker_dialogs.h"
#include "app/modules/tracker/tracker_math.h"
#include "app/modules/tracker/tracker_store.h"

namespace qrd {

class AuthService;
class RealtimeWatch;
class ShellController;
struct QuitGuard;

// What the controller is built with. Every part left empty takes the
// program's own.
struct TrackerSetup {
    std::shared_ptr<TrackerStore> store{};  // none: a BrickTrackerStore
    // Asks the user; none: the TrackerDialogs of the registry, and without one
    // every question answers no.
    TrackerDialogs* dialogs = nullptr;
    Registry* registry = nullptr;  // where the shell and the services are found; none: the program's
};

// What a local read was of.
struct TrackerRead {
    QString siteId;
    QDate month;

    bool operator==(const TrackerRead&) const = default;
};

// The cells one drafting command changed (figure, note or typed-over mark),
// and whether it changed a month target. Published once per command, after
// the maps it replaced, so the grid repaints only these cells.
struct TrackerEdit {
    QSet<CellKey> cells;
    bool targets = false;

    bool operator==(const TrackerEdit&) const = default;
};

// A stream that is behind its filed plan to date, in its shown units.
struct BehindStream {
    double behind = 0;       // plan to date less actual to date
    int days = 0;            // the days a respread would change; 0 when no planned day is left
    double each = 0;         // what a respread gives each of them (the last day's figure when there is one)
    QString materialId;
    QString name;
    double now = 0;          // the average of those days' figures now

    bool operator==(const BehindStream&) const = default;
};

// One row of the month band: a stream, or the waste, coal or TCM group.
struct MonthBandRow {
    QString key;             // the stream's id, or "waste", "coal", "tcm"
    QString label;           // the stream's name, or "Waste", "Coal", "TCM"
    bool own = false;        // the stream (or a stream of the group) has a filed target
    MonthPace pace;          // in shown units
    QString unit;            // "t" or "BCM"

    bool operator==(const MonthBandRow&) const = default;
};

class TrackerController : public QObject {
public:
    static inline const QString kReadFailed = QStringLiteral("Could not read the plan on this device.");
    // The tables whose changes the page follows.
    static const QStringList kWatchedTables;
    static inline const QString kBaseName = QStringLiteral("2 burden");
    static inline const QString kBlastGainName = QStringLiteral("blast gain");
    // Density of coal (t per BCM) while the month has no factors.
    static constexpr double kDefaultDensity = 1.5;

    explicit TrackerController(TrackerSetup setup = {});
    ~TrackerController() override;

    // ---- state ------------------------------------------------------------------
    TrackerStore& store() const { return *store_; }
    // Where the shell and the services are found (the shifts section's
    // controller too).
    Registry& registry() const { return registry_; }
    // Active sites where the user holds site.read, by code.
    Observable<QList<Site>> sites;
    Observable<std::optional<QString>> siteId;
    // The first day of the tracker month.
    Observable<QDate> month;
    // The site's active streams, by sort order and then name.
    Observable<QList<Material>> materials;
    // The streams the plan grid shows.
    Observable<QSet<QString>> shownIds;
    // The filed plan of the month: each cell the sum of its filed rows.
    Observable<TrackerGrid> stored;
    // Unsaved figures and notes.
    Observable<TrackerGrid> drafts;
    Observable<QHash<CellKey, QString>> noteDrafts;
    // Derived cells the user typed over, which the rules leave alone.
    Observable<QSet<CellKey>> overridden;
    // Drafted cells whose filed figure another device changed meanwhile.
    Observable<QSet<CellKey>> remoteChanged;
    // Filed month targets (BCM) by stream; a stream without one is absent.
    Observable<QMap<QString, double>> targets;
    // Unsaved month targets by stream; none clears the filed target.
    Observable<QMap<QString, std::optional<double>>> targetDrafts;
    // The factors in force for the month, and whether they come from another month.
    Observable<std::optional<SiteFactors>> factors;
    Observable<bool> factorsCarried{false};
    // Days of the month holding an approved or closed shift: no command changes them.
    Observable<QSet<int>> signedDays;
    Observable<bool> busy{false};                 // a load runs
    Observable<bool> loading{true};               // the current site's first load has not finished
    Observable<bool> saving{false};
    Observable<std::optional<QString>> error;
    Observable<std::optional<QString>> notice;
    // The tracker's plan and target writes waiting in the offline queue.
    Observable<int> pendingWrites{0};
    // The month's actual production as the backend sums it.
    Observable<QList<QVariantMap>> monthRows;
    Observable<bool> monthFailed{false};          // the last month read failed
    Observable<bool> monthRead{false};            // rows were read for this site and month
    Observable<bool> monthLoading{false};

    // The month's filed rows, one per key.
    const RowIndex& filedRows() const { return filedRows_; }
    // The month's filed target rows, the first read of each stream.
    const QMap<QString, ProductionPlanTarget>& targetRows() const { return targetRows_; }
    // Last month's filed plan.
    const TrackerGrid& lastMonthGrid() const { return lastMonthGrid_; }
    // Every factors row of the site.
    const QList<SiteFactors>& factorRows() const { return factorRows_; }
    // What the last local read was of; none after a reset or a save.
    const std::optional<TrackerRead>& lastRead() const { return lastRead_; }
    // How many month reads have started.
    int monthGeneration() const { return monthGeneration_; }

    // ---- derived values -----------------------------------------------------------
    std::optional<Site> site() const;
    // The site's shift pattern; without a site, the shell's.
    ShiftSpec spec() const;
    int days() const { return tracker_math::daysInMonth(month()); }
    QDate prevMonth() const { return month().addMonths(-1); }
    QDate nextMonth() const { return month().addMonths(1); }
    PlanCoalUnit coalUnit() const;
    double density() const;
    bool coalInTonnes() const;
    // A site is chosen and the user holds plan.manage or site.manage there.
    bool canEdit() const;
    // The base stream ("2 Burden"), the rehandle stream (the first of kind
    // rehandle) and the blast-gain stream ("Blast gain"); none when absent.
    std::optional<QString> baseId() const;
    std::optional<QString> rehandleId() const;
    std::optional<QString> blastGainId() const;
    // The note of the cell's filed whole-day row.
    std::optional<QString> filedNote(const CellKey& key) const;
    bool isDirty(const CellKey& key) const;
    // The drafted cells and notes that differ from the filed ones, by day and stream.
    QList<CellKey> dirtyKeys() const;
    // The streams whose target draft differs from the filed target.
    QStringList dirtyTargets() const;
    int dirtyCount() const;
    // The site spreads what is behind over the days left.
    bool respreadOn() const;
    // The month's actuals are shown or needed (the month section, or respread).
    bool needsActuals() const;
    // The shell's clock (local time).
    QDateTime now() const;

    // The reads of the month, each a list of conditions joined by "and".
    Query planQuery(const QString& siteId) const;    // this month and the one before
    Query targetQuery(const QString& siteId) const;  // this month
    Query shiftQuery(const QString& siteId) const;   // a day beyond each end of the month

    // ---- life cycle -----------------------------------------------------------------
    // Opens on the month of today's production day, follows the realtime
    // feed, the shell's tracker section and the drafts, guards the quit,
    // then loads.
    void onInit();
    // Ends every watcher and the quit guard and clears the shell's unsaved
    // count; a second call does nothing.
    void onClose();

    // ---- loading ----------------------------------------------------------------------
    // The mirror at once, then the server's rows, then the mirror again and
    // the queued count. A local read failure shows kReadFailed; a failed pull
    // is logged and the mirror's rows stand. Never fails.
    QFuture<void> load();
    // Reads the mirror into the state; throws when the mirror fails (what was
    // assigned before stays).
    void readLocal();
    // Refreshes sites, materials and factors, then the month's plan rows,
    // targets and shifts. Fails with the first failure.
    QFuture<void> pull();
    // Refreshes the month's plan rows and targets and prunes superseded ones.
    QFuture<void> pullPlan();
    // Forgets the mirror's rows of the query that a server row of another id
    // supersedes (same key), unless a write of them waits to be sent.
    void prunePlan(const Query& query, const QList<ProductionPlan>& serverRows);
    void pruneTargets(const Query& query, const QList<ProductionPlanTarget>& serverRows);
    // Reads the month's actuals; an answer for another site or month, or
    // overtaken by a later read, is dropped. Never fails.
    QFuture<void> loadMonth();
    // A change of a watched table: the plan and targets again, the mirror,
    // and the actuals where they show. Never fails.
    QFuture<void> onRemote();

    // ---- navigation ---------------------------------------------------------------------
    // Another month (-1, +1), once unsaved changes may go.
    QFuture<void> stepMonth(int delta);
    // Another site, once unsaved changes may go.
    QFuture<void> setSite(const QString& id);
    // Drops every draft and reads the mirror again.
    void discard();
    // True when nothing is unsaved or the user agrees to drop it.
    QFuture<bool> mayDiscard();
    QFuture<bool> confirmDiscardDialog(int count);
    // Clears the drafts and marks; the month's actuals too unless kept.
    void resetDraft(bool keepActuals = false);

    // ---- rules of the derived streams -----------------------------------------------------
    // The overrides whose cell still has a draft, and every derived cell
    // whose filed figure does not follow the base stream's.
    void markOverridden();

    // ---- stream roles and units (tracker_commands.cpp) -------------------------------------
    // The rehandle and blast-gain streams the site has.
    QSet<QString> derivedIds() const;
    // The derived streams follow the base stream: there is one, and factors.
    bool rulesOn() const;
    // The stream's kind; waste for an id that is not among the streams.
    MaterialKind kindOfId(const QString& id) const;
    // A coal stream of a site that plans coal in tonnes (density above 0).
    bool inTonnes(const QString& id) const;
    QString unitOf(const QString& id) const;  // "t" or "BCM"
    double shownOf(const QString& id, double bcm) const;
    double storedOf(const QString& id, double shown) const;
    double coalShown(double bcm) const;

    // ---- drafting queries (tracker_commands.cpp) --------------------------------------------
    // The filed plan with the drafts laid over it.
    TrackerGrid effective() const;
    // The cell's draft, else its filed figure; none when neither.
    std::optional<double> valueAt(const CellKey& key) const;
    // A whole-day row is filed for the cell.
    bool hasFiledRow(const CellKey& key) const;
    // The stream's month target in BCM: the drafted one, else the filed one;
    // without either (or drafted as none) the month total of the effective plan.
    double targetOf(const QString& id) const;
    bool hasTarget(const QString& id) const;
    // The streams shown in the plan grid and the others, in the streams' order.
    QList<Material> shown() const;
    QList<Material> hidden() const;
    // BCM a loading unit moves in a day; none without factors or a rate.
    std::optional<double> perExcDay() const;
    // The days on which any stream has an effective figure above 0.
    int daysPlanned() const;

    // ---- drafting commands (tracker_commands.cpp) -------------------------------------------
    // Each changes only the drafts, never a signed day, and replaces each map
    // it changes once; `edited` then names the cells. Without edit rights
    // they change nothing and say nothing. Figures of setCell and fill are
    // BCM, those of spread and setTarget shown units.
    Observable<TrackerEdit> edited;

    // False when the day is signed or the user may not edit.
    bool setCell(const CellKey& key, const QString& note, double value);
    // One figure into the stream's days `from` to `to` (held to the month);
    // with skipSet only into days without a draft or a filed figure.
    void fill(const QString& id, int from, int to, double value, bool skipSet = false);
    // Empties the stream's days: a filed day is drafted as 0, an unfiled one
    // loses its draft.
    void clearFrom(const QString& id, int from, int to);
    // The month total over the days worked (not in `skipped`, not on a weekday
    // of `weekdaysOff`, 1 Monday to 7 Sunday), the signed days keeping theirs;
    // the total becomes the stream's target. Nothing without a working day.
    void spread(const QString& id, const QSet<int>& skipped, const QSet<int>& weekdaysOff, double total);
    // None clears the target.
    void setTarget(const QString& id, std::optional<double> shown);
    // The derived cell follows the rule again.
    void resetToRule(const CellKey& key);
    void addStream(const QString& id);

    // ---- month actuals and pace (tracker_pace.cpp) --------------------------------------------
    // The month's actual figures (BCM) from the month rows; a later row of a
    // cell replaces an earlier one, a row of another month or without a
    // stream or a readable day is passed over.
    TrackerGrid actual() const;
    // The day of the month of today's production day, when it lies in the month.
    std::optional<int> today() const;
    // The days before today; a past month wholly, a future one none.
    int closedDays() const;
    QHash<QString, MaterialKind> kindOf() const;
    // Days 1 to the month's length of one stream, absent cells as 0.
    QList<double> perDay(const TrackerGrid& grid, const QString& id) const;
    // The filed plan against the actuals: a row per given stream, then the
    // waste, coal and TCM groups over all of the site's streams.
    QList<MonthBandRow> monthBand(const QList<Material>& streams) const;

    // ---- respread (tracker_pace.cpp) -------------------------------------------------------------
    // The rest of the stream's target over its planned days still open, in
    // shown units; none when no such day is left.
    std::optional<Respread> respreadFor(const QString& id) const;
    // The same in BCM, the last day taking the exact remainder.
    std::optional<QMap<int, double>> respreadStored(const QString& id) const;
    // The streams behind their filed plan to date, in the streams' order;
    // none while the site keeps its plan or the actuals are unread.
    QList<BehindStream> behindStreams() const;
    // Every day of the stream's respread already holds its figure.
    bool respreadApplied(const QString& id) const;
    // Applied, and not saved yet.
    bool respreadPending(const QString& id) const;
    // Puts the stream's respread into the drafts; a stream without a target
    // keeps its month total from before as its target.
    void respreadStream(const QString& id);
    // Every behind stream with days to change that waits for its respread.
    void respreadAll();

    // ---- copy of last month (tracker_commands.cpp) -------------------------------------------------
    bool hasLastMonth() const;
    // What a copy would put into this month, leaving out skipDays.
    TrackerGrid copied(CopyMode mode, const QSet<int>& skipDays) const;
    // The figures above 0 a copy would overwrite with another one.
    int copyReplaces(CopyMode mode) const;
    void copyLastMonth(CopyMode mode, bool onlyEmpty = false);

    // ---- saving (tracker_saving.cpp) --------------------------------------------------------------
    // Files the drafted cells (each as one whole-day row, its shift rows
    // zeroed) and targets, one write at a time: true when nothing drafted is
    // left unwritten at its end. A failure keeps the drafts of the failed
    // write and of everything after it. Cells of days signed since they were
    // drafted are left as filed. A figure or note changed while the save
    // runs stays drafted.
    QFuture<bool> save();
    // The days whose shift rows the next save replaces with a whole-day row.
    int splitDays() const;
    // The backend refused for want of rights (42501, 403, 401).
    static bool refused(const std::exception& error);

private:
    AuthService* auth() const;
    bool canAtSite(const QString& permission) const;
    std::optional<QString> defaultSiteId() const;
    std::optional<QString> streamNamed(const QString& lowerName) const;
    void readSites();
    // A local read that failed: logged and shown.
    void readFailed(const QString& area, const std::exception& e);
    std::shared_ptr<QuitGuard> quitGuard();

    Registry& registry_;
    ShellController* shell_;
    std::shared_ptr<TrackerStore> store_;
    TrackerDialogs* dialogs_;
    RowIndex filedRows_;
    QMap<QString, ProductionPlanTarget> targetRows_;
    TrackerGrid lastMonthGrid_;
    QList<SiteFactors> factorRows_;
    std::optional<TrackerRead> lastRead_;
    Workers workers_;
    std::unique_ptr<RealtimeWatch> realtime_;
    int monthGeneration_ = 0;
    std::shared_ptr<QuitGuard> quitGuard_;
    // The first read's "loading", which this page clears only once it has streams.
    Observable<bool> mirrorLoading_{true};
    bool closed_ = false;
    // How many times the drafts were reset: a save tells from it that its
    // drafts were dropped while it ran.
    int draftResets_ = 0;

    // The drafting state a command works on, committed once at its end.
    struct DraftState {
        TrackerGrid drafts;
        QHash<CellKey, QString> notes;
        QSet<CellKey> overridden;
        QMap<QString, std::optional<double>> targets;
        QSet<QString> shown;
        std::optional<QString> notice;
    };
    DraftState draftState() const;
    // Replaces each map that changed, then names the changed cells in `edited`.
    void commit(const DraftState& next);
    // The steps the commands share.
    void assignDraft(DraftState& d, const TrackerGrid& grid) const;
    void put(DraftState& d, const CellKey& key, double value) const;
    void overrideDerived(DraftState& d, const QString& id, int from, int to) const;
    void rules(DraftState& d, const QList<int>& days) const;
    int lockedIn(int from, int to) const;
    static void reportLocked(DraftState& d, int n);
    void setTargetDraft(DraftState& d, const QString& id, std::optional<double> value) const;
    QMap<int, double> storedExact(const QString& id, const QMap<int, double>& shownValues, double exactTotal) const;
    // A day of the month limited to 1 .. its length.
    int dayIn(int day) const;
    // One band row over the given streams (one, or a group's).
    MonthBandRow bandRow(const QString& key, const QString& label, const QList<QString>& ids,
                         const TrackerGrid& actuals) const;

    struct SaveRun;
    void writePlans(const std::shared_ptr<SaveRun>& run);
    void writeTargets(const std::shared_ptr<SaveRun>& run);
    void finishSave(const std::shared_ptr<SaveRun>& run);
};

}  // namespace qrd
