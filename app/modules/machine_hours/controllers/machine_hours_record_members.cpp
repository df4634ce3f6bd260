// The daily machine report's and the meter record's members of the
// machine-hours controller.
#include <algorithm>

#include "app/modules/machine_hours/controllers/machine_hours_caches.h"
#include "app/modules/machine_hours/controllers/machine_hours_controller.h"

namespace qrd {

// ---- daily machine report ---------------------------------------------------

std::optional<ShiftKind> MachineHoursController::sheetShownKind() const {
    // A kind the user has picked wins. Without one the kind comes from the shift the sheet
    // resolves to, and with neither there is nothing to show.
    if (sheetKind()) return sheetKind();
    if (auto s = sheetShift()) return s->shiftType;
    return std::nullopt;
}

std::optional<QDate> MachineHoursController::sheetShownDate() const {
    if (anchor()) return anchor();
    if (auto s = sheetShift()) return s->shiftDate.date();
    return std::nullopt;
}

// Rebuilt from the current lists on each call, not memoised as rows() and holes() are. None while
// no shift resolves.
std::optional<DailyMachineSheet> MachineHoursController::sheet() const {
    const auto shift = sheetShift();
    if (!shift) return std::nullopt;
    return dailyMachineSheet(hours(), machinesAtSite(), displayNameIn(users()), *shift);
}

// Steps by position in siteShifts(). With no current shift, or one that is not in the list,
// counting starts from the last entry: with 5 shifts, a step of -1 lands on index 3 and a step of
// +1 gives 5, which is refused. A step forward also needs the target shift to have ended; a step
// back does not.
bool MachineHoursController::canStepSheet(int step) const {
    const QList<Shift> all = siteShifts();
    if (all.isEmpty()) return false;
    qsizetype i = all.size() - 1;
    if (const auto current = sheetShift()) {
        const auto at = std::find_if(all.cbegin(), all.cend(), [&](const Shift& s) { return s.id == current->id; });
        if (at != all.cend()) i = at - all.cbegin();
    }
    const qsizetype j = i + step;
    if (j < 0 || j >= all.size()) return false;
    return step < 0 || hasEnded(all[j]);
}

// Repeats the index search of canStepSheet(), whose yes guarantees that the list is not empty and
// that i + step lies inside it. Change the two searches together, or the index below can leave the
// list.
void MachineHoursController::stepSheet(int step) {
    if (!canStepSheet(step)) return;
    const QList<Shift> all = siteShifts();
    qsizetype i = all.size() - 1;
    if (const auto current = sheetShift()) {
        const auto at = std::find_if(all.cbegin(), all.cend(), [&](const Shift& s) { return s.id == current->id; });
        if (at != all.cend()) i = at - all.cbegin();
    }
    const Shift& next = all[i + step];
    // The kind first: the anchor moves the window, which then reads the
    // shift the two name together.
    sheetKind = next.shiftType;
    anchor = next.shiftDate.date();
}

// Pins the date on show before the kind changes, so that the new kind is read together with that
// date. With no date to show, the anchor stays empty.
void MachineHoursController::pickSheetKind(ShiftKind kind) {
    if (!anchor()) anchor = sheetShownDate();
    sheetKind = kind;
}

// The mirror of pickSheetKind(): the kind on show is pinned before the date moves, and day is
// taken when no shift resolves.
void MachineHoursController::pickSheetDate(const QDate& date) {
    if (!sheetKind()) {
        const auto s = sheetShift();
        sheetKind = s ? s->shiftType : ShiftKind::day;
    }
    anchor = date;
}

// ---- meter record -----------------------------------------------------------

bool MachineHoursController::canApproveAt(const QString& siteId) const {
    return canAt(QStringLiteral("logsheet.approve"), siteId);
}

RepairRights MachineHoursController::repairRightsAt(const QString& siteId) const {
    return {canAt(QStringLiteral("logsheet.capture"), siteId), canApproveAt(siteId), hourNow(), specAt(siteId)};
}

// Filters the scoped rows by completeness, then sorts by shift start and, within one start, by
// fleet number as text, so "10" comes before "9". A row whose machine is unknown sorts with an
// empty number, ahead of the others of its start.
QList<MachineShiftHours> MachineHoursController::rows() {
    return memo<QList<MachineShiftHours>>(QStringLiteral("rows"), [this] {
        const auto byShift = shiftById();
        QList<MachineShiftHours> out;
        for (const auto& row : scopedRows()) {
            if (mhPassesCompleteness(row, completeness(), plausible(row.hoursWorked), isRunning(row, &byShift))) {
                out.append(row);
            }
        }
        const auto byMachine = machineById();
        const auto fleetOf = [&](const MachineShiftHours& row) {
            const auto m = byMachine.constFind(row.machineId);
            return m == byMachine.constEnd() ? QString() : m->fleetNo;
        };
        // Every scoped row's shift is one of the window's, so each has a start.
        std::stable_sort(out.begin(), out.end(), [&](const MachineShiftHours& a, const MachineShiftHours& b) {
            const auto sa = byShift.constFind(a.shiftId);
            const auto sb = byShift.constFind(b.shiftId);
            if (sa != byShift.constEnd() && sb != byShift.constEnd() && sa->startsAt != sb->startsAt) {
                return sa->startsAt < sb->startsAt;
            }
            return fleetOf(a) < fleetOf(b);
        });
        return out;
    });
}

// Counts the machines with at least one shift in their totals; a total without shifts adds
// nothing.
int MachineHoursController::metersMachines() {
    int n = 0;
    for (const auto& t : totals()) {
        if (t.shifts > 0) ++n;
    }
    return n;
}

MeterCell MachineHoursController::openingCell(const MachineShiftHours& row) { return mhOpeningCell(row); }

MeterCell MachineHoursController::closingCell(const MachineShiftHours& row) {
    return mhClosingCell(row, isRunning(row));
}

QString MachineHoursController::noteOf(const MachineShiftHours& row) { return mhNoteOf(row, isRunning(row)); }

QList<MeterHole> MachineHoursController::holesIn(const Shift& shift) {
    const auto byId = machineById();
    return mhHolesIn(shift, hoursOf(shift), linesOf(shift), byId,
                     [this, &byId](const QString& id) { return inScope(id, byId); }, hasEnded(shift));
}

// Gathers the holes shift by shift and then orders them by the user's repair rights, which are
// looked up per site because they can differ from one site to another.
QList<MeterHole> MachineHoursController::holes() {
    return memo<QList<MeterHole>>(QStringLiteral("holes"), [this] {
        QList<MeterHole> all;
        for (const auto& shift : shiftsInWindow()) all += holesIn(shift);
        return mhOrderHoles(std::move(all), [this](const QString& siteId) { return repairRightsAt(siteId); });
    });
}

bool MachineHoursController::canRepair(const MeterHole& hole) const {
    return mhCanRepair(hole, repairRightsAt(hole.shift.siteId));
}

std::optional<QString> MachineHoursController::whyNoRepair(const MeterHole& hole) const {
    return mhWhyNoRepair(hole, repairRightsAt(hole.shift.siteId));
}

bool MachineHoursController::canSettle(const Shift& shift) const {
    return mhCanSettle(shift, repairRightsAt(shift.siteId));
}

// Rows and closed rows are counted after the same inScope() test that holesIn() applies, so the
// three counts of a shift speak of the same machines. A shift without rows still gets an entry,
// with zeros.
QList<ShiftCoverage> MachineHoursController::coverage() {
    return memo<QList<ShiftCoverage>>(QStringLiteral("coverage"), [this] {
        const auto byId = machineById();
        QList<ShiftCoverage> out;
        for (const auto& shift : shiftsInWindow()) {
            ShiftCoverage c;
            c.shift = shift;
            for (const auto& row : hoursOf(shift)) {
                if (!inScope(row.machineId, byId)) continue;
                ++c.rows;
                if (row.closed) ++c.closed;
            }
            c.holes = int(holesIn(shift).size());
            c.running = !hasEnded(shift);
            out.append(c);
        }
        return out;
    });
}

}  // namespace qrd
