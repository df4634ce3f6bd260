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

namespace {

// The map by id over `list`, built again only when the list is no longer the
// one last mapped: the copy kept in `seen` shares the list's data until the
// source replaces or changes it.
template <class T>
const QHash<QString, T>& mapById(const QList<T>& list, QList<T>& seen, QHash<QString, T>& map, bool& built) {
    if (built && seen.isSharedWith(list)) return map;
    map.clear();
    map.reserve(list.size());
    for (const T& row : list) map.insert(row.id, row);
    seen = list;
    built = true;
    return map;
}

}  // namespace

QHash<QString, Material> ShiftBoard::materialById() const {
    return mapById(source_.materials(), materialsSeen_, materialMap_, materialsMapped_);
}

QHash<QString, Machine> ShiftBoard::machineById() const {
    return mapById(source_.machines(), machinesSeen_, machineMap_, machinesMapped_);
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
