#pragma once
// The shift report's side of its board over plain lists that a test fills
// in, with the clock and revision it sets; `from` takes the rows a fake
// aggregate host holds, so one set of rows can be read through both hosts.
#include <QList>
#include <optional>
#include <utility>

#include "app/modules/dashboard/shift_board.h"
#include "fakes/fake_aggregate_host.h"

namespace qrd::fakes {

class FakeShiftBoardSource final : public ShiftBoardSource {
public:
    struct Inputs {
        Instant now{};
        qint64 revision = 0;
        ShiftWindow window{};
        ShiftSpec spec{};
        std::optional<Site> site{};
        std::optional<Shift> shift{};
        QList<Machine> machines{};
        QList<Material> materials{};
        QList<Shift> shifts{};
        QList<ProductionTransaction> tx{};
        QList<LogsheetLine> lines{};
        QList<LogsheetLine> endedLines{};
        QList<Rollover> rollovers{};
        QList<MachineShiftHours> hours{};
        QList<Downtime> stops{};
        QList<SiteBreak> siteBreaks{};
        QList<SiteFactors> factors{};
        QList<ProductionPlan> plans{};
        QList<MachineMeterReading> readings{};
        QList<DieselMovement> dieselMoves{};
    };

    Inputs in;

    FakeShiftBoardSource() = default;
    explicit FakeShiftBoardSource(Inputs inputs) : in(std::move(inputs)) {}

    // The rows of a scope host's inputs: its site id as the site, its first
    // window shift as the report's shift, its recent shifts (else its window
    // shifts) as the site's shifts. The map order of the machines and
    // materials is kept.
    static Inputs from(const FakeAggregateHost::Inputs& scope) {
        Inputs out;
        out.now = scope.now;
        out.revision = scope.revision;
        out.window = scope.window;
        out.spec = scope.spec;
        if (!scope.siteId.isEmpty()) out.site = Site{.id = scope.siteId, .code = scope.siteId.toUpper()};
        if (!scope.shifts.isEmpty()) out.shift = scope.shifts.first();
        out.machines = scope.machineById.values();
        out.materials = scope.materialById.values();
        out.shifts = scope.recentShifts.isEmpty() ? scope.shifts : scope.recentShifts;
        out.tx = scope.tx;
        out.lines = scope.lines;
        out.endedLines = scope.retiredLines;
        out.rollovers = scope.rollovers;
        out.hours = scope.hours;
        out.stops = scope.stops;
        out.siteBreaks = scope.siteBreaks;
        out.factors = scope.factors;
        out.plans = scope.plans;
        out.readings = scope.readings;
        out.dieselMoves = scope.dieselMoves;
        return out;
    }

    void bump() { ++in.revision; }

    Instant now() const override { return in.now; }
    qint64 revision() const override { return in.revision; }
    ShiftWindow window() const override { return in.window; }
    ShiftSpec spec() const override { return in.spec; }
    std::optional<Site> site() const override { return in.site; }
    std::optional<Shift> shift() const override { return in.shift; }
    const QList<Machine>& machines() const override { return in.machines; }
    const QList<Material>& materials() const override { return in.materials; }
    const QList<Shift>& shifts() const override { return in.shifts; }
    const QList<ProductionTransaction>& transactions() const override { return in.tx; }
    const QList<LogsheetLine>& lines() const override { return in.lines; }
    const QList<LogsheetLine>& endedLines() const override { return in.endedLines; }
    const QList<Rollover>& rollovers() const override { return in.rollovers; }
    const QList<MachineShiftHours>& machineShiftHours() const override { return in.hours; }
    const QList<Downtime>& stops() const override { return in.stops; }
    const QList<SiteBreak>& siteBreaks() const override { return in.siteBreaks; }
    const QList<SiteFactors>& siteFactors() const override { return in.factors; }
    const QList<ProductionPlan>& plans() const override { return in.plans; }
    const QList<MachineMeterReading>& readings() const override { return in.readings; }
    const QList<DieselMovement>& dieselMovements() const override { return in.dieselMoves; }
};

}  // namespace qrd::fakes
