/*
 * Answers the aggregate's queries out of one struct, `in`, that a test writes directly; the
 * getters look at it afresh on each call, so a change shows on the next query. The aggregate sits
 * inside the host and is handed the host itself, so a test needs one object: set the inputs, bump
 * the revision, then read `aggregate`. Nothing here filters, sorts or checks one input against
 * another, so the test has to keep related fields in step.
 */
#pragma once
// A host of the dashboard aggregate over plain lists that a test fills in,
// with a clock, filter key and revision it sets. Shaped as the dashboard's
// scope controller by default; `reportLike` shapes it as the shift report's
// board (no stop shifts, no postings, no rights).
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>
#include <utility>

#include "app/modules/dashboard/dashboard_aggregate.h"

namespace qrd::fakes {

class FakeAggregateHost final : public AggregateHost {
public:
    // Everything the host answers, named as the aggregate reads it.
    struct Inputs {
        ShiftSpec spec{};
        Instant now{};
        // Held apart from `now`: writing `now` alone leaves the hour where it was, while setNow()
        // moves both.
        Instant hourNow{};
        // None: the aggregate's own quarter hour of `now`.
        std::optional<Instant> quarterNow{};
        ShiftWindow window{};
        QString siteId{};
        std::optional<QString> section{};
        QString filterKey = QStringLiteral("scope");
        qint64 revision = 0;
        QHash<QString, Material> materialById{};
        QHash<QString, Machine> machineById{};
        std::optional<QString> previousShiftId{};

        bool hourYoung = false;
        std::optional<QString> userId{};
        // Stands on its own beside `captureSites`: true here with an empty set still answers no in
        // holdsCaptureAt() for every site. The next two rights pair with their sets in the same
        // way.
        bool holdsCapture = false;
        bool canApprove = false;
        bool mayOpenShift = false;
        QSet<QString> captureSites{};
        QSet<QString> approveSites{};
        QSet<QString> openSites{};
        bool online = true;

        QList<ProductionTransaction> tx{};
        QList<LogsheetLine> lines{};
        QList<LogsheetLine> retiredLines{};
        QList<Downtime> stops{};
        QList<MachineShiftHours> hours{};
        QList<Rollover> rollovers{};
        QList<ProductionPlan> plans{};
        QList<MachineMeterReading> readings{};
        QList<SiteFactors> factors{};
        QList<TruckClassFactor> truckFactors{};
        QList<MachineFactor> machineFactors{};
        QList<SiteBreak> siteBreaks{};
        QList<Shift> shifts{};
        QList<Shift> recentShifts{};
        // None: the host has no such list.
        std::optional<QList<Shift>> stopShifts = QList<Shift>{};
        std::optional<QList<UserSite>> postings = QList<UserSite>{};
        QList<DieselTank> dieselTanks{};
        QList<DieselSheet> dieselSheets{};
        QList<DieselMovement> dieselMoves{};
    };

    Inputs in;
    // Declared after `in` because members are built in that order: the inputs are in place before
    // the aggregate receives the host, and they outlive it on destruction.
    DashboardAggregate aggregate{*this};

    FakeAggregateHost() = default;
    explicit FakeAggregateHost(Inputs inputs) : in(std::move(inputs)) {}

    // The clock and its hour.
    void setNow(const Instant& t) {
        in.now = t;
        in.hourNow = logsheet_rules::hourFloor(t);
    }
    // Writing to `in` does not move the revision, so call this after a change that the aggregate
    // should see as new.
    void bump() { ++in.revision; }

    // The same inputs as the shift report's board holds them.
    static Inputs reportLike(Inputs inputs) {
        // Taken from the site and window as they are at this call; changing either later leaves
        // the old key. Site `s1` gives `shiftreport|s1|` and then the window's start with
        // milliseconds.
        inputs.filterKey =
            QStringLiteral("shiftreport|") + inputs.siteId + u'|' + inputs.window.start.toString(Qt::ISODateWithMs);
        // None, not an empty list: stopShifts() and postings() then return null, where an empty
        // list would return a pointer to no rows.
        inputs.stopShifts.reset();
        inputs.postings.reset();
        inputs.hourYoung = false;
        inputs.userId.reset();
        inputs.holdsCapture = inputs.canApprove = inputs.mayOpenShift = false;
        inputs.captureSites.clear();
        inputs.approveSites.clear();
        inputs.openSites.clear();
        inputs.online = true;
        return inputs;
    }

    template <class Record>
    static QHash<QString, Record> byId(const QList<Record>& records) {
        QHash<QString, Record> out;
        // A repeated id keeps the last record, since insert() replaces: ids a, b, a give two
        // entries, with the third record under a.
        for (const Record& r : records) out.insert(r.id, r);
        return out;
    }

    ShiftSpec spec() const override { return in.spec; }
    Instant now() const override { return in.now; }
    Instant hourNow() const override { return in.hourNow; }
    // The qualified name calls the base version directly; a plain quarterNow() would come back
    // here and never end.
    Instant quarterNow() const override { return in.quarterNow ? *in.quarterNow : AggregateHost::quarterNow(); }
    ShiftWindow window() const override { return in.window; }
    QString siteId() const override { return in.siteId; }
    std::optional<QString> section() const override { return in.section; }
    QString filterKey() const override { return in.filterKey; }
    qint64 revision() const override { return in.revision; }
    QHash<QString, Material> materialById() const override { return in.materialById; }
    QHash<QString, Machine> machineById() const override { return in.machineById; }
    std::optional<QString> previousShiftId() const override { return in.previousShiftId; }

    bool hourYoung() const override { return in.hourYoung; }
    std::optional<QString> userId() const override { return in.userId; }
    bool holdsCapture() const override { return in.holdsCapture; }
    bool canApprove() const override { return in.canApprove; }
    bool mayOpenShift() const override { return in.mayOpenShift; }
    bool holdsCaptureAt(const QString& siteId) const override { return in.captureSites.contains(siteId); }
    bool canApproveAt(const QString& siteId) const override { return in.approveSites.contains(siteId); }
    bool mayOpenShiftAt(const QString& siteId) const override { return in.openSites.contains(siteId); }
    bool online() const override { return in.online; }

    // The lists go out by reference to `in`, without a copy, so a reference taken earlier shows
    // later edits and must not outlive the host.
    const QList<ProductionTransaction>& tx() const override { return in.tx; }
    const QList<LogsheetLine>& lines() const override { return in.lines; }
    const QList<LogsheetLine>& retiredLines() const override { return in.retiredLines; }
    const QList<Downtime>& stops() const override { return in.stops; }
    const QList<MachineShiftHours>& hours() const override { return in.hours; }
    const QList<Rollover>& rollovers() const override { return in.rollovers; }
    const QList<ProductionPlan>& plans() const override { return in.plans; }
    const QList<MachineMeterReading>& readings() const override { return in.readings; }
    const QList<SiteFactors>& factors() const override { return in.factors; }
    const QList<TruckClassFactor>& truckFactors() const override { return in.truckFactors; }
    const QList<MachineFactor>& machineFactors() const override { return in.machineFactors; }
    const QList<SiteBreak>& siteBreaks() const override { return in.siteBreaks; }
    // Handed over as filled in, without a look at `window`; the test decides which shifts count as
    // inside.
    const QList<Shift>& shiftsInWindow() const override { return in.shifts; }
    const QList<Shift>& recentShifts() const override { return in.recentShifts; }
    // Points into the optional, so resetting it leaves an earlier pointer dangling.
    const QList<Shift>* stopShifts() const override { return in.stopShifts ? &*in.stopShifts : nullptr; }
    const QList<UserSite>* postings() const override { return in.postings ? &*in.postings : nullptr; }
    const QList<DieselTank>& dieselTanks() const override { return in.dieselTanks; }
    const QList<DieselSheet>& dieselSheets() const override { return in.dieselSheets; }
    const QList<DieselMovement>& dieselMoves() const override { return in.dieselMoves; }
};

}  // namespace qrd::fakes
