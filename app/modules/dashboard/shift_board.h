#pragma once
// The shift report's board: a second host of the dashboard aggregate, so the
// report shows one site shift with the very figures the boards show,
// worked out by the same rules. The board answers the aggregate's questions
// from a `ShiftBoardSource` (the shift report's controller), reading it
// afresh at every use: its clock values all come from the source's `now`,
// its maps follow the source's lists (built again once a list is replaced or
// changed), and the memos empty
// when the source's revision, clock hour or quarter hour, or its site or
// shift, move.
//
//   ShiftBoard board(reportController);
//   const Achievement a = board.aggregate().achievement();
#include <QList>
#include <QString>
#include <optional>

#include "app/modules/dashboard/dashboard_aggregate.h"

namespace qrd {

// What the shift report gives its board.
class ShiftBoardSource {
public:
    virtual ~ShiftBoardSource() = default;

    // The report's clock instant (advanced by its own clock).
    virtual Instant now() const = 0;
    // Raised after each read of the report's rows.
    virtual qint64 revision() const = 0;
    // The shift shown.
    virtual ShiftWindow window() const = 0;
    virtual ShiftSpec spec() const = 0;
    // The report's site; none when no site is open.
    virtual std::optional<Site> site() const = 0;
    // The site's shift row of the window; none when it has none yet.
    virtual std::optional<Shift> shift() const = 0;

    virtual const QList<Machine>& machines() const = 0;
    virtual const QList<Material>& materials() const = 0;
    // The site's shifts the report knows.
    virtual const QList<Shift>& shifts() const = 0;
    virtual const QList<ProductionTransaction>& transactions() const = 0;
    virtual const QList<LogsheetLine>& lines() const = 0;
    virtual const QList<LogsheetLine>& endedLines() const = 0;
    virtual const QList<Rollover>& rollovers() const = 0;
    virtual const QList<MachineShiftHours>& machineShiftHours() const = 0;
    virtual const QList<Downtime>& stops() const = 0;
    virtual const QList<SiteBreak>& siteBreaks() const = 0;
    virtual const QList<SiteFactors>& siteFactors() const = 0;
    virtual const QList<ProductionPlan>& plans() const = 0;
    virtual const QList<MachineMeterReading>& readings() const = 0;
    virtual const QList<DieselMovement>& dieselMovements() const = 0;
};

class ShiftBoard final : public AggregateHost {
public:
    // Kept for the board's life.
    explicit ShiftBoard(const ShiftBoardSource& source) : source_(source) {}
    ShiftBoard(const ShiftBoard&) = delete;
    ShiftBoard& operator=(const ShiftBoard&) = delete;

    const DashboardAggregate& aggregate() const { return aggregate_; }

    ShiftSpec spec() const override { return source_.spec(); }
    Instant now() const override { return source_.now(); }
    Instant hourNow() const override;
    Instant quarterNow() const override;
    ShiftWindow window() const override { return source_.window(); }
    QString siteId() const override;
    // The report has no section.
    std::optional<QString> section() const override { return std::nullopt; }
    // "shiftreport|<site id>|<window start>".
    QString filterKey() const override;
    qint64 revision() const override { return source_.revision(); }
    // Each map answers for the source's list as it stands; it is built again
    // only once the source has replaced or changed that list.
    QHash<QString, Material> materialById() const override;
    QHash<QString, Machine> machineById() const override;
    // The site's shift that holds the minute before the window.
    std::optional<QString> previousShiftId() const override;

    const QList<ProductionTransaction>& tx() const override { return source_.transactions(); }
    const QList<LogsheetLine>& lines() const override { return source_.lines(); }
    const QList<LogsheetLine>& retiredLines() const override { return source_.endedLines(); }
    const QList<Downtime>& stops() const override { return source_.stops(); }
    const QList<MachineShiftHours>& hours() const override { return source_.machineShiftHours(); }
    const QList<Rollover>& rollovers() const override { return source_.rollovers(); }
    const QList<ProductionPlan>& plans() const override { return source_.plans(); }
    const QList<MachineMeterReading>& readings() const override { return source_.readings(); }
    const QList<SiteFactors>& factors() const override { return source_.siteFactors(); }
    // The report reads no load factors of trucks or machines.
    const QList<TruckClassFactor>& truckFactors() const override { return noTruckFactors_; }
    const QList<MachineFactor>& machineFactors() const override { return noMachineFactors_; }
    const QList<SiteBreak>& siteBreaks() const override { return source_.siteBreaks(); }
    // The report's shift row alone, or nothing.
    const QList<Shift>& shiftsInWindow() const override;
    const QList<Shift>& recentShifts() const override { return source_.shifts(); }
    // The report holds no tanks or sheets.
    const QList<DieselTank>& dieselTanks() const override { return noTanks_; }
    const QList<DieselSheet>& dieselSheets() const override { return noSheets_; }
    const QList<DieselMovement>& dieselMoves() const override { return source_.dieselMovements(); }

private:
    const ShiftBoardSource& source_;
    // Replaced only when the source's shift changes, so a list read from it
    // stays whole while the aggregate walks it.
    mutable QList<Shift> windowShifts_;
    mutable QList<Material> materialsSeen_;
    mutable QHash<QString, Material> materialMap_;
    mutable bool materialsMapped_ = false;
    mutable QList<Machine> machinesSeen_;
    mutable QHash<QString, Machine> machineMap_;
    mutable bool machinesMapped_ = false;
    const QList<TruckClassFactor> noTruckFactors_;
    const QList<MachineFactor> noMachineFactors_;
    const QList<DieselTank> noTanks_;
    const QList<DieselSheet> noSheets_;
    DashboardAggregate aggregate_{*this};
};

}  // namespace qrd
