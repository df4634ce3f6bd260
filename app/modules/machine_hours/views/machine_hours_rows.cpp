/*
 * Turns group and machine figures into grid rows, which are maps from column key to value, and
 * orders them. Both builders record each row's place in the built list as its position. The sort
 * functions take a copy of the rows and return it ordered, so the caller can keep the built list
 * and sort it again. Values are raw minutes, tenths and counts, because turning them into text is
 * left to the data source and sorting needs the numbers.
 */
#include "app/modules/machine_hours/views/machine_hours_rows.h"

#include <algorithm>

namespace qrd {

namespace {

// Zero is stored as a value and only nullopt leaves the key out. That difference decides between a
// figure of 0 and a dash, and what sorts last.
void put(MhGridRow& row, const QString& key, std::optional<qint64> value) {
    if (value) row.insert(key, QVariant::fromValue(*value));
}

// Cell values every summary and class row shares.
void putRollUp(MhGridRow& row, const GroupFigures& g) {
    // Percentages come from the group's summed figures, not from averaging its machines'
    // percentages.
    const auto& r = g.rollUp;
    const bool metered = r.metered > 0;
    put(row, "eng", r.engineeringAvailability());
    put(row, "prod", r.productionAvailability());
    put(row, "util", r.utilisation().percentTenths);
    put(row, "th", r.windowMinutes);
    put(row, "engh", r.engineeringMinutes);
    put(row, "opsh", r.otherMinutes);
    put(row, "tap", g.availableMinutes());
    // Without a meter in the group these two sums would be a plain 0 and read as measured, so the
    // keys stay absent.
    if (metered) {
        put(row, "tapm", r.meteredAvailableMinutes);
        put(row, "smr", r.meterTenths);
    }
}

}  // namespace

bool mhIsTotalRow(const GroupFigures& g) {
    return g.group == FleetGroup::trucks || g.group == FleetGroup::productionFleet;
}

QString mhGroupTitle(const GroupFigures& g) { return g.group ? titleOf(*g.group) : QStringLiteral("Machines"); }

QList<MhSummaryRow> mhSummaryGridRows(const QList<GroupFigures>& groups) {
    QList<MhSummaryRow> out;
    for (int i = 0; i < groups.size(); ++i) {
        const auto& g = groups[i];
        MhSummaryRow row{.figures = g, .position = i, .total = mhIsTotalRow(g)};
        row.values.insert("class", g.group ? classTextOf(*g.group) : QStringLiteral("Machines"));
        put(row.values, "machines", g.rollUp.machineCount);
        put(row.values, "meter", g.rollUp.metered);
        put(row.values, "exceed", g.rollUp.exceeding);
        putRollUp(row.values, g);
        out.append(row);
    }
    return out;
}

QList<MhSummaryRow> mhSortSummaryRows(QList<MhSummaryRow> rows, const std::optional<MhSortColumn>& sort) {
    std::stable_sort(rows.begin(), rows.end(), [&](const MhSummaryRow& a, const MhSummaryRow& b) {
        // False for a total against a class and true the other way round, so classes come first
        // whatever the sort column or direction.
        if (a.total != b.total) return b.total;
        // Calling two rows equal leaves them in the order they came in. The list passed must
        // therefore be in built order, since position isn't consulted here.
        if (a.total || !sort) return false;
        return mhCompareNullsLast(a.values, b.values, *sort) < 0;
    });
    return rows;
}

// 2 of 5 is starred. 5 of 5 needs no star, and 0 of 5 has no metered machine to base a percentage
// on.
bool mhUtilisationStarred(const TimeRollUp& r) { return r.metered > 0 && r.metered < r.machineCount; }

QString mhUtilisationStarTooltip(const TimeRollUp& r) {
    return QStringLiteral("* over %1 of %2 machines with a meter (TAP with a meter %3 h)")
        .arg(r.metered)
        .arg(r.machineCount)
        .arg(mhHours(r.meteredAvailableMinutes));
}

// Doubling weights let the graver flag win the sort: exceeds alone gives 8, more than the other
// three together (4 + 2 + 1 = 7). Exceeds with bridged gives 9. This holds while no chip occurs
// twice in the list.
std::optional<qint64> mhCheckWeight(const MachineFigures& m) {
    const auto chips = m.chips();
    if (chips.isEmpty()) {
        // No chips can mean two things, so the check itself decides: absent sorts last, while 0
        // sorts as a real value.
        if (!m.check()) return std::nullopt;
        return 0;
    }
    qint64 weight = 0;
    for (const auto chip : chips) {
        switch (chip) {
            case CheckChip::exceeds: weight += 8; break;
            case CheckChip::probablyForgotten: weight += 4; break;
            case CheckChip::bridged: weight += 1; break;
            case CheckChip::setAside: weight += 2; break;
        }
    }
    return weight;
}

MhGridRow mhClassRowValues(const GroupFigures& g) {
    MhGridRow row;
    const auto& r = g.rollUp;
    row.insert("machine", g.group ? titleOf(*g.group) : QStringLiteral("Machines"));
    putRollUp(row, g);
    // A count of machines here, but a weight under the same key on machine rows. The two aren't
    // compared, because the sort places class rows before it looks at values.
    put(row, "check", r.exceeding);
    qint64 inShift = 0;
    qint64 between = 0;
    qint64 stops = 0;
    qint64 open = 0;
    qint64 shiftChecks = 0;
    for (const auto& m : g.machines) {
        // Machines without a known meter figure are left out of the two meter sums, while their
        // stops and shift checks below still count.
        if (m.smrKnown()) {
            inShift += m.meter.inShiftTenths;
            between += m.meter.betweenShiftsTenths;
        }
        stops += m.ownStops;
        open += m.ownOpenStops;
        shiftChecks += m.overShifts;
    }
    // Keeps the split absent for a group without meters, as putRollUp does for its meter keys. The
    // counts below are stored even at 0.
    if (r.metered > 0) {
        put(row, "inShift", inShift);
        put(row, "between", between);
    }
    put(row, "stops", stops);
    put(row, "open", open);
    put(row, "shiftChecks", shiftChecks);
    return row;
}

MhGridRow mhMachineRowValues(const MachineFigures& m) {
    MhGridRow row;
    row.insert("machine", m.machine.fleetNo);
    put(row, "eng", m.engineeringAvailability());
    put(row, "prod", m.productionAvailability());
    put(row, "util", m.utilisation().percentTenths);
    put(row, "check", mhCheckWeight(m));
    put(row, "th", m.time.windowMinutes);
    put(row, "engh", m.time.engineeringMinutes);
    put(row, "opsh", m.time.otherMinutes);
    put(row, "tap", m.availableMinutes());
    put(row, "smr", m.time.meterTenths);
    // Only machine rows have start and end readings; a class row leaves both keys absent.
    if (m.firstReading) put(row, "smrStart", m.firstReading->tenths);
    if (m.lastReading) put(row, "smrEnd", m.lastReading->tenths);
    if (m.smrKnown()) {
        put(row, "inShift", m.meter.inShiftTenths);
        put(row, "between", m.meter.betweenShiftsTenths);
    }
    put(row, "stops", m.ownStops);
    put(row, "open", m.ownOpenStops);
    put(row, "tapm", m.availableWithMeterMinutes());
    put(row, "shiftChecks", m.overShifts);
    return row;
}

QList<MhAvRow> mhAvailabilityGridRows(const QList<AvailabilityGroup>& groups, const QList<MachineBucket>& collapsed) {
    QList<MhAvRow> out;
    for (int gi = 0; gi < groups.size(); ++gi) {
        const auto& g = groups[gi];
        const int shown = int(g.shown.size());
        // The size is read before the append, so position equals the row's index in the built
        // list, counted across all groups.
        out.append({.groupIndex = gi, .position = int(out.size()), .group = g.figures, .shown = shown,
                    .values = mhClassRowValues(g.figures)});
        // A group without a bucket can't be matched against the collapsed list, so its machines
        // are listed.
        const auto b = g.figures.group ? bucket(*g.figures.group) : std::nullopt;
        if (b && collapsed.contains(*b)) continue;
        for (const auto& m : g.shown) {
            out.append({.groupIndex = gi, .position = int(out.size()), .group = g.figures, .shown = shown,
                        .machine = m, .values = mhMachineRowValues(m)});
        }
    }
    return out;
}

QList<MhAvRow> mhSortAvailabilityRows(QList<MhAvRow> rows, const std::optional<MhSortColumn>& sort) {
    std::stable_sort(rows.begin(), rows.end(), [&](const MhAvRow& a, const MhAvRow& b) {
        // Group index comes first, so sorting moves machines only within their own class and can't
        // part a class row from its machines.
        if (a.groupIndex != b.groupIndex) return a.groupIndex < b.groupIndex;
        if (a.isClass() != b.isClass()) return a.isClass();
        // Falling back to position restores the built order when the sort is removed, even if the
        // rows arrive already sorted.
        if (a.isClass() || !sort) return a.position < b.position;
        const int c = mhCompareNullsLast(a.values, b.values, *sort);
        if (c != 0) return c < 0;
        return a.position < b.position;
    });
    return rows;
}

// Counts without building any row values, so the collapse test must stay the same as in
// mhAvailabilityGridRows. Two groups showing 3 and 2 machines, the second collapsed, give 1 + 3 +
// 1 = 5.
int mhAvailabilityRowCount(const QList<AvailabilityGroup>& groups, const QList<MachineBucket>& collapsed) {
    int rows = 0;
    for (const auto& g : groups) {
        ++rows;
        const auto b = g.figures.group ? bucket(*g.figures.group) : std::nullopt;
        if (!(b && collapsed.contains(*b))) rows += int(g.shown.size());
    }
    return rows;
}

}  // namespace qrd
