// The shift report's board: the aggregate's host questions answered from
// the report's state at each use.
#include "app/modules/dashboard/shift_board.h"

#include "app/modules/logsheet/logsheet_rules.h"

namespace qrd {

Instant ShiftBoard::hourNow() const { return logsheet_rules::hourFloor(source_.now()); }

Instant ShiftBoard::quarterNow() const { return dashboard_math::quarterHourFloor(source_.now()); }

QString ShiftBoard::siteId() const {
    const std::optional<Site> site = source_.site();
    return site ? site->id : QString();
}

QString ShiftBoard::filterKey() const {
    return QStringLiteral("shiftreport|") + siteId() + u'|' + source_.window().start.toString(Qt::ISODateWithMs);
}

QHash<QString, Material> ShiftBoard::materialById() const {
    QHash<QString, Material> out;
    const QList<Material>& all = source_.materials();
    out.reserve(all.size());
    for (const Material& m : all) out.insert(m.id, m);
    return out;
}

QHash<QString, Machine> ShiftBoard::machineById() const {
    QHash<QString, Machine> out;
    const QList<Machine>& all = source_.machines();
    out.reserve(all.size());
    for (const Machine& m : all) out.insert(m.id, m);
    return out;
}

std::optional<QString> ShiftBoard::previousShiftId() const {
    const QString site = siteId();
    const std::optional<Instant> start = Instant::fromQDateTime(source_.window().start);
    if (!start) return std::nullopt;
    const Instant before = start->addSecs(-60);
    for (const Shift& s : source_.shifts()) {
        if (s.siteId == site && s.startsAt <= before && before < s.endsAt) return s.id;
    }
    return std::nullopt;
}

const QList<Shift>& ShiftBoard::shiftsInWindow() const {
    // Without a site the report shows no shift.
    const std::optional<Shift> row = source_.site() ? source_.shift() : std::nullopt;
    const bool same = row ? windowShifts_.size() == 1 && windowShifts_.first() == *row : windowShifts_.isEmpty();
    if (!same) windowShifts_ = row ? QList<Shift>{*row} : QList<Shift>{};
    return windowShifts_;
}

}  // namespace qrd
