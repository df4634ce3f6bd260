#pragma once
// One site shift for the shift report's tests: day 2's day shift "s1"
// (06:00 to 18:00 at "npit") read through the report's board over a fake
// source, with the pit's diggers and trucks, the mine's materials and two
// people. A test changes `source.in` and calls `report()`.
#include <QList>

#include "app/modules/dashboard/aggregate_scope.h"
#include "app/modules/reports/shift_report_figures.h"
#include "fakes/fake_shift_board_source.h"

namespace qrd::shift_test {

using namespace dash_test;

inline QList<Machine> pitMachines() {
    return {machine("EX01", MachineClass::excavator), machine("EX02", MachineClass::excavator),
            machine("DT01", MachineClass::adt), machine("DT02", MachineClass::rdt)};
}

class ShiftCase {
public:
    fakes::FakeShiftBoardSource source;
    QList<AppUser> people{AppUser{.id = "u1", .fullName = QStringLiteral("Thandi Mokoena")},
                          AppUser{.id = "u2", .fullName = QStringLiteral("Sipho Dlamini")}};

    // Running at 10:30 unless `now` says otherwise.
    explicit ShiftCase(const Instant& now = L(2, 10, 30), ShiftStatus status = ShiftStatus::in_progress) {
        auto& in = source.in;
        in.now = now;
        in.window = dayShift(2);
        in.spec = ShiftSpec(6, 12);
        in.site = Site{.id = kSite, .code = QStringLiteral("NPIT")};
        Shift s = shiftOf("s1", dayShift(2), status);
        s.tallyClerkId = "u1";
        s.supervisorId = "u9";
        s.crew = CrewCode::B;
        in.shift = s;
        in.shifts = {shiftOf("s0", nightShift(1)), s};
        in.machines = pitMachines();
        in.materials = materials().values();
    }
    ShiftCase(const ShiftCase&) = delete;

    // The report after a new read of the rows (the revision moves), over
    // the board's own lists, as the controller builds it.
    ShiftReport report() {
        source.bump();
        return reportOver(source.in.lines, source.in.tx);
    }
    // The same rows again, the revision standing: what the board keeps is reused.
    ShiftReport reportAgain() { return reportOver(source.in.lines, source.in.tx); }
    // Over copies of the rows that the board does not share, counted afresh.
    ShiftReport reportOfCopies() {
        const QList<LogsheetLine> lines(source.in.lines.cbegin(), source.in.lines.cend());
        const QList<ProductionTransaction> tx(source.in.tx.cbegin(), source.in.tx.cend());
        return reportOver(lines, tx);
    }

    // A line and a load of `loads` × 10 BCM of the material in the hour.
    void haul(const Instant& hour, const QString& excavator, const QString& truck, qint64 loads,
              const QString& materialId = "coal", std::optional<double> bcm = std::nullopt) {
        const QString id = "l" + QString::number(source.in.lines.size());
        source.in.lines.append(line(id, "s1", hour, excavator, truck));
        source.in.tx.append(load("s1", id, hour, excavator, truck, materialId, loads, 10, bcm));
    }

private:
    ShiftReport reportOver(const QList<LogsheetLine>& lines, const QList<ProductionTransaction>& tx) {
        QHash<QString, Machine> machines;
        for (const Machine& m : source.in.machines) machines.insert(m.id, m);
        QHash<QString, Material> materialMap;
        for (const Material& m : source.in.materials) materialMap.insert(m.id, m);
        const QString site = source.in.site ? source.in.site->code : QString();
        return shift_report_figures::shiftReport({.board = board_,
                                                  .lines = lines,
                                                  .machines = machines,
                                                  .materials = materialMap,
                                                  .now = source.in.now,
                                                  .people = people,
                                                  .shift = *source.in.shift,
                                                  .site = site,
                                                  .transactions = tx});
    }

    ShiftBoard board_{source};
};

}  // namespace qrd::shift_test
