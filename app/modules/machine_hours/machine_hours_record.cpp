/*
 * Judges machine-shift rows and turns them into cells, notes, holes, refusals and coverage texts.
 * mhHolesIn merges one shift's hours rows with its logsheet lines, and the fields it sets on a
 * hole (atClosing, replacesReading, firstHour) steer what follows. mhRefusal reads them with the
 * user's rights to decide whether the hole can be put right, mhOrderHoles ranks holes by that
 * answer, and mhHoleSentence words them. Nothing is kept between calls: the current hour and the
 * rights come in as arguments, so an answer holds only for the hour and rights it was asked with.
 */
#include "app/modules/machine_hours/machine_hours_record.h"

#include <QMap>
#include <QSet>
#include <algorithm>

#include "app/components/downtime/downtime_bits.h"
#include "app/core/fmt.h"
#include "app/core/machine_buckets.h"
#include "app/core/shell/shell_clock.h"
#include "app/modules/logsheet/logsheet_rules.h"
#include "app/modules/machine_hours/machine_hours_texts.h"

namespace qrd {

namespace {

// Shared by the opening and closing cells, so a carried figure gets the same explanation at either
// end.
const QString kCarriedWhy =
    QStringLiteral("Carried forward from the last closing - nobody stood at the machine for this figure.");

QString meter(const std::optional<double>& reading) { return reading ? Fmt::hourMeter(*reading) : kMhDash; }

// Gives no sentence when the reading has no time on record; the cell then shows its figure without
// a tooltip.
std::optional<QString> readWhy(const std::optional<Instant>& at) {
    if (!at) return std::nullopt;
    return QStringLiteral("Read off the dash, entered ") + downtime_bits::stampOf(at->toLocal()) + QLatin1Char('.');
}

QDateTime localOf(const Instant& at) { return at.toQDateTime().toLocalTime(); }

// QDateTime counts in milliseconds, so going through them loses nothing, and the instant is the
// same whatever zone the value is expressed in.
Instant instantAt(const QDateTime& at) { return Instant::fromMSecsSinceEpoch(at.toMSecsSinceEpoch()); }

// Statuses at which mhRefusal turns a hole away before it looks at correction rights, so even an
// approver gets the read-only sentence.
bool signedOff(ShiftStatus status) { return status == ShiftStatus::approved || status == ShiftStatus::closed; }

// Statuses in which the capture right alone is enough for mhCanSettle.
bool openStatus(ShiftStatus status) { return status == ShiftStatus::open || status == ShiftStatus::in_progress; }

// Passes on only the approve right. Capture has to be checked by the caller, as mhCanSettle and
// mhRefusal both do first.
bool mayCorrect(const Shift& shift, const RepairRights& rights) {
    return logsheet_rules::mayCorrectShiftFor(shift, rights.approve);
}

// A meter replaced without its last figure leaves nothing to type in, so notScaled stays
// unrepairable whatever the rights are.
bool repairableKind(HoleKind kind) { return kind != HoleKind::notScaled; }

QString dayOrNight(const Shift& shift) {
    return shift.shiftType == ShiftKind::night ? QStringLiteral("Night") : QStringLiteral("Day");
}

}  // namespace

QString tagOf(HoleKind kind) {
    switch (kind) {
        case HoleKind::neverRead: return QStringLiteral("NEVER READ");
        case HoleKind::notClosed: return QStringLiteral("NOT CLOSED");
        case HoleKind::closingNotRead: return QStringLiteral("CLOSING NOT READ");
        case HoleKind::notScaled: return QStringLiteral("CANNOT BE WORKED OUT");
    }
    // Reached only by a value outside the enumerators. With no default case, a compiler's switch
    // warning can point at a kind added without a tag.
    return {};
}

// ---- cells and notes --------------------------------------------------------

MeterCell mhOpeningCell(const MachineShiftHours& row) {
    // Neither source nor figure: nobody went to read the start. The last return of this function
    // is the other case, a visit that found the dash unreadable.
    if (!row.openingSource && !row.opening) {
        return {kMhDash, std::nullopt,
                QStringLiteral("No opening reading. Nobody has read this machine for the start of this shift.")};
    }
    // A missing source also compares unequal to not_read, so a figure stored without a source
    // still gets through here if the row counts its opening as known.
    if (row.openingSource != MeterSource::not_read && row.isOpeningKnown()) {
        if (!row.opening) return {kMhDash, std::nullopt, QStringLiteral("No opening reading on record.")};
        // spansPrior marks the figure as carried even when the source says otherwise, and the time
        // of reading is then not shown.
        if (row.spansPrior || row.openingSource == MeterSource::carried) {
            return {Fmt::hourMeter(*row.opening), QStringLiteral("carried"), kCarriedWhy};
        }
        return {Fmt::hourMeter(*row.opening), std::nullopt, readWhy(row.openingReadAt)};
    }
    return {kMhDash, QStringLiteral("not read"),
            QStringLiteral("Somebody went to the machine and could not read the dash, so this shift opens on nothing.")};
}

MeterCell mhClosingCell(const MachineShiftHours& row, bool running) {
    // The tests go from least to most known: not closed, closed with an unreadable dash, closed
    // without a figure. The figure is dereferenced only after these returns have ruled out an
    // empty one.
    if (!row.closed) {
        if (running) {
            return {kMhDash, QStringLiteral("running"),
                    QStringLiteral("This shift is still running. The closing round is walked at the end of it.")};
        }
        return {kMhDash, std::nullopt,
                QStringLiteral("The shift ended with no closing reading for this machine, so it has no hours.")};
    }
    if (!row.isClosingKnown()) {
        return {kMhDash, QStringLiteral("not read"),
                QStringLiteral(
                    "The closing round reached the machine and the dash could not be read, so this shift has no hours.")};
    }
    if (!row.closing) return {kMhDash, std::nullopt, QStringLiteral("No closing reading on record.")};
    const bool carried = row.closingSource == MeterSource::carried;
    // An ordinary reading leaves here with its entry time. What remains is carried, on a new meter
    // or both, so the lists below end up with at least one entry.
    if (!carried && !row.meterBreak) return {Fmt::hourMeter(*row.closing), std::nullopt, readWhy(row.closingReadAt)};
    QStringList tags;
    QStringList why;
    if (carried) {
        tags << QStringLiteral("carried");
        why << kCarriedWhy;
    }
    // Not an else: a carried closing can also follow a meter break. The tag then reads "carried,
    // new meter" and both sentences share the tooltip.
    if (row.meterBreak) {
        tags << QStringLiteral("new meter");
        why << (row.hoursWorked ? QStringLiteral("The meter was replaced or rolled over on this reading: this figure "
                                                 "is on the NEW meter, not the one the opening is on.")
                                : QStringLiteral("The meter was replaced or rolled over during this shift and what "
                                                 "the old one finished on was never recorded, so the hours cannot be "
                                                 "worked out."));
    }
    return {Fmt::hourMeter(*row.closing), tags.join(QStringLiteral(", ")), why.join(QLatin1Char(' '))};
}

// Joins the remarks that apply. A closed row with a known closing, a meter break, no hours and no
// known opening gives "meter replaced, old figure lost - no opening".
QString mhNoteOf(const MachineShiftHours& row, bool running) {
    QStringList parts;
    // This chain gives at most one remark: an unread closing hides a meter break, and the
    // lost-figure wording needs a closed row without hours.
    if (row.closed && !row.isClosingKnown()) parts << QStringLiteral("closing not read");
    else if (row.closed && row.meterBreak && !row.hoursWorked) parts << QStringLiteral("meter replaced, old figure lost");
    else if (row.meterBreak) parts << QStringLiteral("meter replaced mid-shift");
    if (row.closed && row.isClosingKnown() && !row.isOpeningKnown()) parts << QStringLiteral("no opening");
    if (!row.closed) parts << (running ? QStringLiteral("shift still running") : QStringLiteral("no closing yet"));
    if (row.hoursWorked && *row.hoursWorked < 0) parts << QStringLiteral("negative - check the readings");
    return parts.join(QStringLiteral(" - "));
}

// Expects plausible to be false for a row without hours, as mhPlausible makes it; otherwise such a
// row would pass as whole. A running row without hours is neither a hole nor flagged and is listed
// only under all.
bool mhPassesCompleteness(const MachineShiftHours& row, Completeness completeness, bool plausible, bool running) {
    switch (completeness) {
        case Completeness::all: return true;
        case Completeness::whole: return plausible;
        case Completeness::holes: return !row.hoursWorked && !running;
        case Completeness::flagged: return row.hoursWorked && !plausible;
    }
    return true;
}

// ---- holes ------------------------------------------------------------------

QList<MeterHole> mhHolesIn(const Shift& shift, const QList<MachineShiftHours>& rows, const QList<LogsheetLine>& lines,
                           const QHash<QString, Machine>& machineById,
                           const std::function<bool(const QString& machineId)>& inScope, bool ended) {
    // Keyed by machine, so a later row of the same machine replaces an earlier one and a machine
    // yields at most one hole.
    QHash<QString, MachineShiftHours> rowOf;
    for (const auto& row : rows) {
        if (row.shiftId == shift.id) rowOf.insert(row.machineId, row);
    }
    // The hour hourSlots each machine is on, by the slot's instant.
    QHash<QString, QSet<qint64>> slotsOf;
    // Lines that are not live are left out, and the set counts an hour once: an excavator with
    // three trucks in the 06:00 slot has three lines but one hour on the sheet.
    for (const auto& line : lines) {
        if (line.shiftId != shift.id || !line.isLive()) continue;
        for (const QString& id : {line.excavatorId, line.truckId}) {
            if (!id.isEmpty()) slotsOf[id].insert(line.hourSlot.microsSinceEpoch());
        }
    }
    // Both sources are needed: a machine on the sheet without a row was never read, and a machine
    // with a row can lack an end without being on the sheet.
    QSet<QString> ids;
    for (auto it = slotsOf.cbegin(); it != slotsOf.cend(); ++it) ids.insert(it.key());
    for (auto it = rowOf.cbegin(); it != rowOf.cend(); ++it) ids.insert(it.key());

    QList<MeterHole> out;
    for (const QString& id : ids) {
        // A machine missing from the map is skipped, since the hole has to carry the machine
        // itself.
        const auto known = machineById.constFind(id);
        if (known == machineById.constEnd() || !inScope(id)) continue;
        MeterHole hole;
        hole.shift = shift;
        hole.machine = *known;
        const QSet<qint64> hourSlots = slotsOf.value(id);
        std::optional<QDateTime> firstHour;
        // min_element needs at least one slot to point at. Without sheet hours firstHour stays
        // unset, and mhRefusal falls back to the shift's start.
        if (!hourSlots.isEmpty()) {
            const qint64 first = *std::min_element(hourSlots.cbegin(), hourSlots.cend());
            firstHour = localOf(Instant::fromMicrosSinceEpoch(first));
        }
        // The first branch that matches names the hole, so a closed row with neither end known is
        // reported for its closing. A row that matches none is skipped.
        const auto row = rowOf.constFind(id);
        // Whether the shift has ended is not asked here, so a machine on the sheet of a running
        // shift is a hole until it has a row. It came from the lines, so hoursOnSheet is at least
        // 1.
        if (row == rowOf.constEnd()) {
            hole.kind = HoleKind::neverRead;
            hole.hoursOnSheet = int(hourSlots.size());
            hole.firstHour = firstHour;
        } else if (row->closed && !row->isClosingKnown()) {
            hole.kind = HoleKind::closingNotRead;
            // Kept only when known, because mhHoleSentence drops the "Opened on" part for a hole
            // without an opening.
            if (row->isOpeningKnown()) hole.opening = row->opening;
            hole.atClosing = true;
            // The row is already closed with its closing marked unknown, so a figure entered now
            // corrects a record instead of adding one.
            hole.replacesReading = true;
        } else if (row->closed && !row->isOpeningKnown()) {
            // The closing is known here and the opening is missing. atClosing stays false, which
            // sends the hole to the logsheet and not to the close-meters page.
            hole.kind = HoleKind::closingNotRead;
            hole.closing = row->closing;
            hole.firstHour = firstHour;
            // A source on record, even not_read, means an opening was already entered, so a new
            // figure is a correction. Without a source it is an addition.
            hole.replacesReading = row->openingSource.has_value();
        } else if (row->closed && row->meterBreak && !row->hoursWorked) {
            hole.kind = HoleKind::notScaled;
            hole.opening = row->opening;
        } else if (!row->closed && ended) {
            // An unclosed row of a running shift is no hole, as its closing is not due yet; it
            // goes to the skip below.
            hole.kind = HoleKind::notClosed;
            hole.opening = row->opening;
            hole.hoursOnSheet = int(hourSlots.size());
        } else {
            continue;
        }
        out.append(hole);
    }
    // The ids come out of a QSet in arbitrary order, so this sort fixes the order shown. Kinds
    // compare by their place in the enum, so moving an enumerator changes the ranking. Text order
    // puts "T10" before "T2".
    std::sort(out.begin(), out.end(), [](const MeterHole& a, const MeterHole& b) {
        if (a.kind != b.kind) return int(a.kind) < int(b.kind);
        return a.machine.fleetNo < b.machine.fleetNo;
    });
    return out;
}

// ---- who may repair ---------------------------------------------------------

bool mhCanSettle(const Shift& shift, const RepairRights& rights) {
    // Without capture, neither an open shift nor the approve right helps.
    if (!rights.capture) return false;
    if (openStatus(shift.status)) return true;
    // An approver may add to a shift that was sent up without passing the correction rule.
    if (shift.status == ShiftStatus::pending_approval && rights.approve) return true;
    return mayCorrect(shift, rights);
}

// The order of the checks decides which sentence the user sees: no capture right, signed off, no
// right to add or correct, then the logsheet's own limits. Whether the kind can be filled at all
// is not asked here; mhCanRepair adds that.
std::optional<QString> mhRefusal(const MeterHole& hole, const RepairRights& rights) {
    const Shift& shift = hole.shift;
    if (!rights.capture) return QStringLiteral("You do not capture at this site, so this can only be reported.");
    if (signedOff(shift.status)) return QStringLiteral("Signed off, so the record is read-only.");
    // With capture held, adding is allowed wherever correcting is, since mhCanSettle ends on the
    // same rule. Replacing a reading has to pass that rule itself.
    const bool refused = hole.replacesReading ? !mayCorrect(shift, rights) : !mhCanSettle(shift, rights);
    if (refused) {
        if (shift.status == ShiftStatus::pending_approval) {
            return QStringLiteral("Sent up for approval, so only an approver can add a reading.");
        }
        return QStringLiteral(
            "Putting this right replaces a reading already on record, which is a correction: once the shift is "
            "signed off, only a supervisor makes it.");
    }
    // A missing closing is settled on the close-meters page, so the logsheet's limits below apply
    // only to a machine never read or a missing opening.
    const bool onTheLogsheet =
        hole.kind == HoleKind::neverRead || (hole.kind == HoleKind::closingNotRead && !hole.atClosing);
    if (onTheLogsheet) {
        // The limits are judged for one hour slot: the machine's first hour on the sheet, or else
        // the hour the shift starts in. A start at 06:30 is judged as 06:00.
        const QDateTime hour = hourFloor(hole.firstHour.value_or(localOf(shift.startsAt)));
        const auto block = logsheet_rules::captureBlock(rights.approve, rights.capture, instantAt(hour).toLocal(),
                                                        instantAt(rights.hourNow).toLocal(), rights.spec,
                                                        shift.status);
        if (block == CaptureBlock::tooOld) {
            return QStringLiteral("Older than yesterday's production day, so only a supervisor can add it on the logsheet.");
        }
        if (block == CaptureBlock::notReached) return QStringLiteral("The shift has not reached this hour yet.");
        // Once a shift is sent up, only a loader with an hour on the sheet gets past this. Other
        // machines, and a loader without a first hour, are refused even for an approver.
        if (shift.status == ShiftStatus::pending_approval && !(isLoader(hole.machine) && hole.firstHour)) {
            return QStringLiteral(
                "Sent up for approval, and the logsheet takes this machine's opening only before a shift is sent up.");
        }
    }
    return std::nullopt;
}

bool mhCanRepair(const MeterHole& hole, const RepairRights& rights) {
    return repairableKind(hole.kind) && !mhRefusal(hole, rights);
}

// Stays silent for notScaled, so an empty result does not prove the hole can be repaired;
// mhCanRepair answers that.
std::optional<QString> mhWhyNoRepair(const MeterHole& hole, const RepairRights& rights) {
    if (!repairableKind(hole.kind)) return std::nullopt;
    return mhRefusal(hole, rights);
}

// Takes the list by value and moves the holes into the ranking and out again, since each one
// carries a whole shift and machine.
QList<MeterHole> mhOrderHoles(QList<MeterHole> holes,
                              const std::function<RepairRights(const QString& siteId)>& rightsAt) {
    struct Ranked {
        MeterHole hole;
        bool repairable;
    };
    QList<Ranked> ranked;
    ranked.reserve(holes.size());
    // Rights are looked up once per site and the verdict once per hole, so the comparison below
    // calls neither rightsAt nor mhRefusal.
    QHash<QString, RepairRights> bySite;
    for (auto& hole : holes) {
        auto it = bySite.constFind(hole.shift.siteId);
        if (it == bySite.constEnd()) it = bySite.insert(hole.shift.siteId, rightsAt(hole.shift.siteId));
        // Has to be worked out before the next line moves the hole away.
        const bool repairable = repairableKind(hole.kind) && !mhRefusal(hole, *it);
        ranked.append({std::move(hole), repairable});
    }
    // Holes equal on all three keys keep their incoming order, such as the fleet-number order
    // mhHolesIn gives within a shift.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        if (a.repairable != b.repairable) return a.repairable;
        if (a.hole.kind != b.hole.kind) return int(a.hole.kind) < int(b.hole.kind);
        return a.hole.shift.startsAt > b.hole.shift.startsAt;
    });
    QList<MeterHole> out;
    out.reserve(ranked.size());
    for (auto& r : ranked) out.append(std::move(r.hole));
    return out;
}

// ---- hole card texts --------------------------------------------------------

QString mhHoleShiftLine(const Shift& shift) {
    return downtime_bits::stampOf(shift.startsAt.toLocal()) + QStringLiteral(" - ") + dayOrNight(shift) + QStringLiteral(" - ") +
           enumName(shift.status).replace(QLatin1Char('_'), QLatin1Char(' '));
}

QString mhHoleSentence(const MeterHole& hole, bool running) {
    // Opens the neverRead sentences. With 3 hours on the sheet of an ended shift the result is "On
    // the sheet for 3 hours, with no meter reading at either end."
    const QString prefix =
        hole.hoursOnSheet > 0
            ? QStringLiteral("On the sheet for %1 %2, ").arg(hole.hoursOnSheet).arg(mhPlural(hole.hoursOnSheet, "hour", "hours"))
            : QString();
    switch (hole.kind) {
        case HoleKind::neverRead:
            if (running) {
                return prefix.isEmpty() ? QStringLiteral("No opening reading yet. The closing is read at the end of the shift.")
                                        : prefix + QStringLiteral("with no opening reading yet. The closing is read at "
                                                                  "the end of the shift.");
            }
            return prefix.isEmpty() ? QStringLiteral("No meter reading at either end of this shift.")
                                    : prefix + QStringLiteral("with no meter reading at either end.");
        case HoleKind::notClosed:
            return QStringLiteral("Opened on ") + meter(hole.opening) +
                   QStringLiteral(" and never closed, so this shift has no hours.");
        case HoleKind::closingNotRead:
            // The kind covers both ends, and atClosing tells them apart: set, the closing is
            // missing; not set, the closing is known and the opening is missing.
            if (hole.atClosing) {
                return hole.opening ? QStringLiteral("Opened on ") + meter(hole.opening) +
                                          QStringLiteral("; the closing was marked as not read, so this shift has no hours.")
                                    : QStringLiteral("The closing was marked as not read, so this shift has no hours.");
            }
            return QStringLiteral("Closed on ") + meter(hole.closing) +
                   QStringLiteral(" with no opening reading to count from, so this shift has no hours.");
        case HoleKind::notScaled:
            return QStringLiteral(
                "The meter was replaced during this shift and what the old one finished on was never recorded. No "
                "reading can fill this in.");
    }
    return {};
}

// True when the closing is the end to fill in. mhRefusal's logsheet test covers the other kinds
// except notScaled, which neither claims, so the two conditions have to change together.
bool mhHoleSettlesOnCloseMeters(const MeterHole& hole) {
    return hole.kind == HoleKind::notClosed || (hole.kind == HoleKind::closingNotRead && hole.atClosing);
}

// ---- coverage ---------------------------------------------------------------

CoverTone mhCoverTone(const ShiftCoverage& c) {
    // Running is asked first, so a shift under way is not called unread or incomplete. With no
    // rows yet it reads "0 of 0 closed".
    if (c.running) return CoverTone::running;
    if (c.rows == 0) return CoverTone::nothingRead;
    if (c.holes > 0) return CoverTone::hole;
    return CoverTone::complete;
}

QString mhCoverStatus(const ShiftCoverage& c) {
    switch (mhCoverTone(c)) {
        case CoverTone::running: {
            QString out = QStringLiteral("still running · %1 of %2 closed").arg(c.closed).arg(c.rows);
            if (c.holes > 0) out += QStringLiteral(" · %1 owed so far").arg(c.holes);
            return out;
        }
        case CoverTone::nothingRead: return QStringLiteral("no meter read at all");
        case CoverTone::hole: return QStringLiteral("%1 of %2 incomplete").arg(c.holes).arg(c.rows);
        case CoverTone::complete: return QStringLiteral("every machine has both ends");
    }
    return {};
}

QString mhCoverTooltip(const ShiftCoverage& c) {
    return downtime_bits::stampOf(c.shift.startsAt.toLocal()) + QStringLiteral(" - ") + dayOrNight(c.shift) + QLatin1Char('\n') +
           mhCoverStatus(c);
}

}  // namespace qrd
