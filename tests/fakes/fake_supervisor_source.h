/*
 * Answers the boards from three kinds of state: plain figures in `f`, observables beside it, and
 * lists that record what a board asked for. The figure getters hand back what `f` holds without
 * working anything out, so related figures such as target, actualBcm and remaining agree only if
 * the test makes them agree. Writing to `f` notifies nobody, which is why a figure is changed
 * first and the revision moved after it. Requests such as resumeStop and goTo are recorded and
 * leave the figures as they were.
 */
#pragma once
// The two shift boards' figures as plain values a test sets, with the
// observables the boards' pieces watch. Change a figure, then `bump()` (the
// scope's lists changed) or move the clock with `setNow`, as the scope
// controller would. Figures by excavator and hour are kept under
// `at(id, hour)`; what a test leaves unset reads as none or 0.
#include <QHash>
#include <QSet>

#include "app/modules/dashboard/views/boards/shift_supervisor_source.h"
#include "app/modules/logsheet/logsheet_rules.h"

namespace qrd::fakes {

class FakeSupervisorSource final : public ShiftSupervisorSource {
public:
    // The figures, named as the aggregate gives them.
    struct Figures {
        ShiftWindow window{};
        bool section = false;
        // Together with started and live below, this makes a default Figures describe a running
        // shift at a known site; a test of a board without a site has to reset it.
        std::optional<QString> siteCode = QStringLiteral("NPIT");
        bool started = true;
        bool live = true;
        double actualBcm = 0;
        // An optional figure left empty reads as "none", which a board can tell apart from a real
        // 0; the plain doubles around it cannot make that difference.
        std::optional<double> rolloverGain{};
        double coalBcm = 0;
        double wasteBcm = 0;
        double tcm = 0;
        qint64 loads = 0;
        std::optional<double> target{};
        PlanSource planSource = PlanSource::none;
        std::optional<double> planToNow{};
        bool planFiled = false;
        bool monthFactors = true;
        std::optional<double> remaining{};
        Achievement achievement{};
        // A kind that is not in the map reads as a default-built Achievement, not as the overall
        // one above.
        QMap<MaterialKind, Achievement> achievementByKind{};
        std::optional<double> projected{};
        QMap<MaterialKind, double> planByKind{};
        // By the hour's start (milliseconds since the epoch).
        QHash<qint64, double> bcmByHour{};
        // Fill the hour maps through slotOf(hour), the same key the getters look up; an hour that
        // was not filled reads as 0 loads.
        QHash<qint64, qint64> loadsByHour{};
        QHash<qint64, KindBcm> kindsByHour{};
        std::optional<double> hourlyTarget{};
        QMap<MachineBucket, FleetCount> fleetCounts{};
        int pushesOpen = 0;
        QList<HourSummary> hourSummaries{};

        // Excavators and the fleet.
        QStringList excavatorsOnSheet{};
        QStringList myExcavatorIds{};
        bool othersHaveLines = false;
        int excavatorsCounted = 0;
        std::optional<double> cardHourly{};
        int hoursReached = 0;
        QHash<QString, ExcavatorRow> excavatorRows{};
        // Keyed by `at(excavator, hour)`.
        QHash<QString, ExcavatorHourCell> cells{};
        // This map and those down to stoodReasons use the same `at(excavator, hour)` key as cells.
        QHash<QString, PairedTrucks> trucks{};
        // A missing entry means no pace is known and reads as none, so store a PaceLoads even when
        // its counts are zero if the board should see one.
        QHash<QString, PaceLoads> toPace{};
        QHash<QString, QString> liveMaterial{};
        QHash<QString, QStringList> materialsAt{};
        QHash<QString, qint64> loadsThrough{};
        QHash<QString, QString> stoodReasons{};
        // Keyed by "<excavator>|<truck>".
        QHash<QString, qint64> pairLoads{};
        // Keyed by machine id alone. A machine without a row still gets one from machineRow,
        // carrying just its id.
        QHash<QString, MachineWindowRow> machineRows{};
        // By the hour's slot and the early flag ("<slot>|1").
        QHash<QString, QList<FleetStatus>> fleet{};
        QSet<QString> openPushMachines{};
        // Also decides fleetPending: an id present here is never pending, whatever pendingRef
        // says.
        QHash<QString, Machine> machines{};
        QHash<QString, Material> materials{};

        // Stops.
        QList<Downtime> openStops{};
        QList<Downtime> unclosedOlder{};
        std::optional<Shift> shiftRow{};
        qint64 productionMinutes = 0;
        qint64 engineeringMinutes = 0;
        // Stops that may not be resumed here (every other may).
        QSet<QString> notResumable{};

        // What stands between the shift and sending it up.
        std::optional<QString> sendBlock{};
        QList<Machine> closingsOwed{};
        QList<Machine> openingsOwed{};
        QList<Machine> previousClosingsOwed{};
        std::optional<QString> previousShiftId{};
        QList<StopConflict> contestedHours{};
        QList<Instant> missingHours{};
        std::optional<PreviousShiftLine> previousShiftLine{};

        // Diesel.
        DieselTotals dieselTotals{};
        QList<HolderLine> holderLines{};
        QList<DieselInsight> insights{};
        bool dieselReadFailed = false;

        // Sync.
        int rejectedWrites = 0;
        std::optional<Instant> lastSyncedAt{};
        bool syncOffline = false;
    };

    // Open to the test, which may change single figures between reads; the next getter call sees
    // the new value at once.
    Figures f;
    Observable<bool> loading{false};
    Observable<qint64> rev{0};
    Observable<DashboardFilter> filterRx{DashboardFilter(DashboardFilter::Fields{})};
    // The next three and young_ are derived from one moment in setNow. Setting one by hand leaves
    // the others at the earlier time.
    Observable<Instant> now_;
    Observable<Instant> hour_;
    Observable<Instant> quarter_;
    Observable<bool> young_{false};
    Observable<bool> pendingRef{false};
    Observable<int> writes{0};
    Observable<std::optional<QString>> notice;
    Observable<std::optional<Instant>> staleSince;
    Observable<qint64> syncRev{0};
    // Whether a sync service exists at all. When false, hasSync() says so and syncNow() counts
    // nothing.
    bool sync = true;
    int syncs = 0;
    // Set by the test alone: resumeStop touches neither this nor resumeErrorRx, so a resume in
    // progress or a failed one has to be staged by hand.
    Observable<QSet<QString>> resumingRx;
    Observable<std::optional<QString>> resumeErrorRx;

    // What the board asked of the pages and the controller.
    struct Resume {
        QString stopId;
        Instant at;
        std::optional<QString> resolution;
    };
    QList<Resume> resumes;
    QList<NavId> wentTo;
    QStringList meterRounds;
    QStringList meterRecords;  // "<shift id>@<site code>"

    FakeSupervisorSource() = default;
    explicit FakeSupervisorSource(Figures figures) : f(std::move(figures)) {}

    // The clock and its hour, quarter and young flag, as the controller sets them.
    void setNow(const Instant& t) {
        // Converted before any flooring, so that the hour and quarter are cut from local time and
        // all the clock observables share one zone.
        const Instant local = t.toLocal();
        now_.set(local);
        const Instant hour = logsheet_rules::hourFloor(local);
        hour_.set(hour);
        quarter_.set(dashboard_math::quarterHourFloor(local));
        // The limit is strict: 9 min 59 s after the floored hour is young, exactly 10 min is not.
        young_.set((local - hour) < std::chrono::minutes(10));
    }
    // The scope's lists changed.
    void bump() { rev.set(rev() + 1); }

    // The single place where an hour becomes a key, shared by the hour maps, at() and fleetKey(),
    // so tests and getters cannot drift apart.
    static qint64 slotOf(const Instant& hour) { return dashboard_math::slot(hour); }
    // Joins id and slot: for "EX1" and an hour whose slot is 500 the key is "EX1@500".
    static QString at(const QString& id, const Instant& hour) {
        return id + u'@' + QString::number(slotOf(hour));
    }
    // Here the slot comes first and the flag last: slot 500 gives "500|1" when early and "500|0"
    // otherwise, so the two readings of one hour are stored separately.
    static QString fleetKey(const Instant& hour, bool early) {
        return QString::number(slotOf(hour)) + (early ? QStringLiteral("|1") : QStringLiteral("|0"));
    }
    // The sync service's state moved.
    void bumpSync() { syncRev.set(syncRev() + 1); }

    const Observable<bool>& scopeLoading() const override { return loading; }
    const Observable<qint64>& revision() const override { return rev; }
    const Observable<DashboardFilter>& filter() const override { return filterRx; }
    const Observable<Instant>& nowRx() const override { return now_; }
    const Observable<Instant>& hourNowRx() const override { return hour_; }
    const Observable<Instant>& quarterNowRx() const override { return quarter_; }
    const Observable<bool>& hourYoungRx() const override { return young_; }
    const Observable<bool>& referencePending() const override { return pendingRef; }
    const Observable<int>& pendingWrites() const override { return writes; }
    const Observable<std::optional<QString>>& rejectionNotice() const override { return notice; }
    const Observable<std::optional<Instant>>& offlineSince() const override { return staleSince; }
    const Observable<qint64>& syncRevision() const override { return syncRev; }

    // Reads the same observable that nowRx() exposes, so a plain read and a watched one agree.
    Instant now() const override { return now_(); }
    Instant hourNow() const override { return hour_(); }
    ShiftWindow window() const override { return f.window; }
    bool sectionChosen() const override { return f.section; }
    std::optional<QString> siteCode() const override { return f.siteCode; }

    bool started() const override { return f.started; }
    bool isLive() const override { return f.live; }
    double actualBcm() const override { return f.actualBcm; }
    std::optional<double> rolloverGain() const override { return f.rolloverGain; }
    double coalBcm() const override { return f.coalBcm; }
    double wasteBcm() const override { return f.wasteBcm; }
    double tcm() const override { return f.tcm; }
    qint64 loads() const override { return f.loads; }
    std::optional<double> target() const override { return f.target; }
    PlanSource planSource() const override { return f.planSource; }
    std::optional<double> planToNow() const override { return f.planToNow; }
    bool planFiled() const override { return f.planFiled; }
    bool hasMonthFactors() const override { return f.monthFactors; }
    std::optional<double> remaining() const override { return f.remaining; }
    Achievement achievement() const override { return f.achievement; }
    Achievement achievementOf(MaterialKind kind) const override { return f.achievementByKind.value(kind); }
    std::optional<double> projectedShiftEnd() const override { return f.projected; }
    QMap<MaterialKind, double> planByKind() const override { return f.planByKind; }
    // The hour goes through slotOf before the lookup, and the explicit 0 makes an unfilled hour
    // read as no volume.
    double bcmAt(const Instant& hour) const override { return f.bcmByHour.value(slotOf(hour), 0); }
    qint64 loadsAt(const Instant& hour) const override { return f.loadsByHour.value(slotOf(hour), 0); }
    KindBcm bcmByKindAt(const Instant& hour) const override { return f.kindsByHour.value(slotOf(hour)); }
    std::optional<double> hourlyTarget() const override { return f.hourlyTarget; }
    QMap<MachineBucket, FleetCount> fleetCounts() const override { return f.fleetCounts; }
    int pushesOpen() const override { return f.pushesOpen; }
    QList<HourSummary> hourSummaries() const override { return f.hourSummaries; }

    QStringList excavatorsOnSheet() const override { return f.excavatorsOnSheet; }
    QStringList myExcavatorIds() const override { return f.myExcavatorIds; }
    bool othersHaveLines() const override { return f.othersHaveLines; }
    int excavatorsCounted() const override { return f.excavatorsCounted; }
    std::optional<double> cardHourly() const override { return f.cardHourly; }
    int hoursReached() const override { return f.hoursReached; }
    ExcavatorRow excavatorRow(const QString& e) const override { return f.excavatorRows.value(e); }
    ExcavatorHourCell excavatorHourCell(const QString& e, const Instant& h) const override {
        return f.cells.value(at(e, h));
    }
    PairedTrucks trucksAt(const QString& e, const Instant& h) const override { return f.trucks.value(at(e, h)); }
    std::optional<PaceLoads> loadsToPace(const QString& e, const Instant& h) const override {
        // Looks the key up with constFind rather than value(), because value() would turn a
        // missing entry into a default PaceLoads and hide that none was set.
        const auto it = f.toPace.constFind(at(e, h));
        return it == f.toPace.constEnd() ? std::nullopt : std::optional(*it);
    }
    std::optional<QString> liveMaterialAt(const QString& e, const Instant& h) const override {
        // An entry holding an empty string is still returned as a value; only a missing key gives
        // none.
        const auto it = f.liveMaterial.constFind(at(e, h));
        return it == f.liveMaterial.constEnd() ? std::nullopt : std::optional(*it);
    }
    QStringList materialsAt(const QString& e, const Instant& h) const override { return f.materialsAt.value(at(e, h)); }
    qint64 loadsThroughHour(const QString& e, const Instant& h) const override { return f.loadsThrough.value(at(e, h)); }
    std::optional<QString> stoodReasonAt(const QString& e, const Instant& h) const override {
        // Same rule as liveMaterialAt: no entry means no reason, while a stored empty text counts
        // as one.
        const auto it = f.stoodReasons.constFind(at(e, h));
        return it == f.stoodReasons.constEnd() ? std::nullopt : std::optional(*it);
    }
    // The order matters: excavator "EX1" with truck "T7" is looked up as "EX1|T7", and "T7|EX1"
    // would read as 0.
    qint64 pairLoads(const QString& e, const QString& t) const override { return f.pairLoads.value(e + u'|' + t); }
    MachineWindowRow machineRow(const QString& m) const override {
        const auto it = f.machineRows.constFind(m);
        if (it != f.machineRows.constEnd()) return *it;
        // An unknown machine gets a default row with its id filled in, so a caller that goes by
        // machineId can still match the row to what it asked for.
        MachineWindowRow empty;
        empty.machineId = m;
        return empty;
    }
    QList<FleetStatus> fleetStatusAt(const Instant& h, bool early) const override {
        return f.fleet.value(fleetKey(h, early));
    }
    QSet<QString> openPushMachines() const override { return f.openPushMachines; }
    QHash<QString, Machine> machineById() const override { return f.machines; }
    QHash<QString, Material> materialById() const override { return f.materials; }
    bool fleetPending(const QString& m) const override {
        // All three must hold: a real id, reference data still loading, and no such machine in the
        // map. An empty id is therefore never pending, and an unknown one stops being pending once
        // pendingRef is false.
        return !m.isEmpty() && pendingRef() && !f.machines.contains(m);
    }

    int rejectedWrites() const override { return f.rejectedWrites; }
    std::optional<Instant> lastSyncedAt() const override { return f.lastSyncedAt; }
    bool syncOffline() const override { return f.syncOffline; }
    bool hasSync() const override { return sync; }
    void syncNow() override {
        // Counts requests only; lastSyncedAt, syncOffline and syncRev stay as the test left them.
        if (sync) ++syncs;
    }

    const Observable<QSet<QString>>& resuming() const override { return resumingRx; }
    const Observable<std::optional<QString>>& resumeError() const override { return resumeErrorRx; }
    QList<Downtime> openStops() const override { return f.openStops; }
    QList<Downtime> unclosedOlder() const override { return f.unclosedOlder; }
    std::optional<Shift> shiftRow() const override { return f.shiftRow; }
    qint64 productionMinutes() const override { return f.productionMinutes; }
    qint64 engineeringMinutes() const override { return f.engineeringMinutes; }
    // The moment is ignored, so a stop listed in notResumable is refused at any time and the
    // others are allowed at any time.
    bool canResumeHere(const Downtime& stop, const Instant&) const override {
        return !f.notResumable.contains(stop.id);
    }
    void resumeStop(const Downtime& stop, const Instant& at, const std::optional<QString>& resolution) override {
        // Keeps the id, time and resolution as passed. The stop remains in openStops until the
        // test removes it and bumps the revision.
        resumes << Resume{stop.id, at, resolution};
    }

    std::optional<QString> sendBlock() const override { return f.sendBlock; }
    QList<Machine> closingsOwed() const override { return f.closingsOwed; }
    QList<Machine> openingsOwed() const override { return f.openingsOwed; }
    QList<Machine> previousClosingsOwed() const override { return f.previousClosingsOwed; }
    std::optional<QString> previousShiftId() const override { return f.previousShiftId; }
    QList<StopConflict> contestedHours() const override { return f.contestedHours; }
    QList<Instant> missingHours() const override { return f.missingHours; }
    std::optional<PreviousShiftLine> previousShiftLine() const override { return f.previousShiftLine; }

    DieselTotals dieselTotals() const override { return f.dieselTotals; }
    QList<HolderLine> dieselHolderLines() const override { return f.holderLines; }
    QList<DieselInsight> dieselInsights() const override { return f.insights; }
    bool dieselReadFailed() const override { return f.dieselReadFailed; }

    // Appended in call order, so a test can check both where the board went and how often.
    void goTo(NavId destination) override { wentTo << destination; }
    void closeMeters(const QString& shiftId) override { meterRounds << shiftId; }
    void showMeterRecordFor(const Shift& shift, const QString& siteCode) override {
        // Kept as one string for easy comparison: shift "S1" at site "NPIT" is recorded as
        // "S1@NPIT".
        meterRecords << shift.id + u'@' + siteCode;
    }
};

}  // namespace qrd::fakes
