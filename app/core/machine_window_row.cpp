/*
 * Gives a machine row its equality, hash and debug text. Equality and hash both pass the opening,
 * closing and worked hours through q, so rows that agree in tenths are equal and hash alike.
 * Anything hashed must also be compared, in the same rounded form, or equal rows could hash apart.
 * The text prints the unrounded figures, so two equal rows can still print differently.
 */
#include "app/core/machine_window_row.h"

#include <QLocale>
#include <cmath>

namespace qrd {
namespace {

QString numberOr(std::optional<double> v) {
    return v ? QString::number(*v, 'g', QLocale::FloatingPointShortest) : QStringLiteral("-");
}

QString intOr(std::optional<int> v) { return v ? QString::number(*v) : QStringLiteral("-"); }

}  // namespace

// 12.31 and 12.34 both become 123 and match, while 12.34 and 12.36 become 123 and 124 and differ.
std::optional<qint64> MachineWindowRow::q(std::optional<double> hours) {
    if (!hours) return std::nullopt;
    return static_cast<qint64>(std::round(*hours * 10));
}

bool MachineWindowRow::operator==(const MachineWindowRow& o) const {
    return machineId == o.machineId && bucket == o.bucket && fleetNo == o.fleetNo && q(opening) == q(o.opening) &&
           openingEnd == o.openingEnd && q(closing) == q(o.closing) && closingEnd == o.closingEnd &&
           q(hours) == q(o.hours) && shiftCount == o.shiftCount && noHoursShifts == o.noHoursShifts &&
           syncingShifts == o.syncingShifts && rejectedShifts == o.rejectedShifts && meterBreak == o.meterBreak &&
           loads == o.loads && pushes == o.pushes && openPushes == o.openPushes;
}

QString MachineWindowRow::toString() const {
    return QStringLiteral("MachineWindowRow(%1 %2 %3: %4(%5) -> %6(%7), hours %8, shifts %9/%10/%11/%12, "
                          "break %13, loads %14, pushes %15/%16)")
        .arg(machineId, fleetNo.value_or(QStringLiteral("?")), enumName(bucket), numberOr(opening),
             enumName(openingEnd), numberOr(closing), enumName(closingEnd), numberOr(hours))
        .arg(shiftCount)
        .arg(noHoursShifts)
        .arg(syncingShifts)
        .arg(rejectedShifts)
        .arg(meterBreak ? QStringLiteral("true") : QStringLiteral("false"), intOr(loads), intOr(pushes))
        .arg(openPushes);
}

size_t qHash(const MachineWindowRow& r, size_t seed) {
    // The using line is needed because the qHash of this namespace hides the global overloads for
    // plain numbers. The constant keeps a present value whose own hash is 0 apart from an absent
    // one.
    auto opt = [](const auto& v) {
        using ::qHash;
        return v ? qHash(*v) ^ size_t{0x9e3779b9u} : size_t{0};
    };
    return qHashMulti(seed, r.machineId, static_cast<int>(r.bucket), opt(r.fleetNo), opt(MachineWindowRow::q(r.opening)),
                      static_cast<int>(r.openingEnd), opt(MachineWindowRow::q(r.closing)),
                      static_cast<int>(r.closingEnd), opt(MachineWindowRow::q(r.hours)), r.shiftCount,
                      r.noHoursShifts, r.syncingShifts, r.rejectedShifts, r.meterBreak, opt(r.loads), opt(r.pushes),
                      r.openPushes);
}

}  // namespace qrd
