// Notes on a loading unit's hour and what each support machine is on this
// shift. Neither is ever deleted: a note is voided and a duty cleared with an
// end date and a reason.
#include <algorithm>

#include "app/core/machine_buckets.h"
#include "app/core/reactive/futures.h"
#include "app/core/uuid.h"
#include "app/modules/logsheet/controllers/logsheet_chain.h"
#include "app/modules/logsheet/controllers/logsheet_controller.h"
#include "app/modules/logsheet/logsheet_rules.h"

namespace qrd {

using logsheet_chain::andThen;
using logsheet_chain::reported;

namespace {

// Classes that never do a support duty on the sheet.
bool leftOutOfSupport(MachineClass c) {
    // A class not listed here falls to the default and is offered for support, so a newly added
    // machine class shows up in supportChoices until it is named in this switch.
    switch (c) {
        case MachineClass::ldv:
        case MachineClass::other:
        case MachineClass::lv:
        case MachineClass::personnel_carrier:
        case MachineClass::ambulance:
        case MachineClass::mine_rescue:
        case MachineClass::fire_tender:
        case MachineClass::service_truck:
        case MachineClass::mobile_crane:
        case MachineClass::lowbed:
        case MachineClass::forklift:
        case MachineClass::telehandler:
            return true;
        default:
            return false;
    }
}

}  // namespace

// ---- hour notes ------------------------------------------------------------------------

std::optional<HourComment> LogsheetController::commentFor(const QString& excavatorId, const Instant& hour) const {
    // Voided notes stay in the list with an end date, so they are skipped here and an hour whose
    // note was voided reads as having none. Hours are matched with sameSlot rather than by
    // equality.
    for (const HourComment& c : hourComments()) {
        if (!c.endDate && c.excavatorId == excavatorId && sameSlot(c.hourSlot, hour)) return c;
    }
    return std::nullopt;
}

std::optional<QString> LogsheetController::hourNote(const QString& excavatorId, const Instant& hour) const {
    if (auto c = commentFor(excavatorId, hour)) return c->comment;
    return std::nullopt;
}

// Needs a site, a shift, a signed-in user and the capture right. Once the sheet is locked,
// canCorrect decides on top of those.
bool LogsheetController::mayComment() const {
    if (!site() || !shift() || !me()) return false;
    if (!holdsCapture()) return false;
    return isLocked() ? canCorrect() : true;
}

// Adds or edits the note for one hour. Blank text is ignored and leaves any existing note as it
// was; removing one goes through voidHourComment. The returned future is already complete, so it
// says nothing about whether the write succeeded.
QFuture<void> LogsheetController::saveHourComment(const QString& excavatorId, const Instant& hour, const QString& text) {
    const QString trimmed = text.trimmed();
    const auto s = site();
    const auto user = me();
    const auto sheetShift = shift();
    if (!user || !s || !sheetShift || trimmed.isEmpty() || !mayComment()) return readyFuture();
    const auto live = commentFor(excavatorId, hour);
    // Saving the same text again, even with extra spaces around it, makes no write and leaves the
    // capture time alone.
    if (live && live->comment == trimmed) return readyFuture();
    HourComment row;
    if (live) {
        // The edited copy keeps the id of the live note, which is what lets the list update below
        // replace it instead of adding a second note for the hour.
        row = live->copyWith({.comment = trimmed, .capturedAt = now().toUtc()});
    } else {
        row.id = uuid::uuidV4();
        row.orgId = s->orgId;
        row.siteId = s->id;
        row.shiftId = sheetShift->id;
        row.excavatorId = excavatorId;
        row.hourSlot = hour.toUtc();
        row.comment = trimmed;
        row.capturedBy = user->id;
        row.capturedAt = now().toUtc();
        row.deviceId = deviceId();
    }
    showThenSend(
        [this, row] {
            // One step serves both cases: an edit finds its id and is replaced in place, a new
            // note finds no match and is appended.
            hourComments.mutate([&row](QList<HourComment>& list) {
                for (HourComment& c : list) {
                    if (c.id == row.id) {
                        c = row;
                        return;
                    }
                }
                list.append(row);
            });
            touchCard(row.excavatorId);
            bump();
        },
        QStringLiteral("Could not save the note on ") + fleetNo(excavatorId) + u'.',
        [this, row] { return writer_->saveHourComment(row); },
        [this, row, live] {
            // Puts the list back. If "A" was edited to "B", both share an id, so B is removed
            // first and A appended after; the other order would remove both. For a new note there
            // is nothing to append and it just disappears.
            hourComments.mutate([&](QList<HourComment>& list) {
                list.removeIf([&row](const HourComment& c) { return c.id == row.id; });
                if (live) list.append(*live);
            });
            touchCard(row.excavatorId);
        });
    return readyFuture();
}

// Voids the live note by writing it again with an end date, so the row and its text are kept. With
// no live note, or without the right to comment, nothing happens.
QFuture<void> LogsheetController::voidHourComment(const QString& excavatorId, const Instant& hour,
                                                  const QString& reason) {
    const auto live = commentFor(excavatorId, hour);
    if (!live || !mayComment()) return readyFuture();
    HourComment::Changes change;
    change.endDate = now().toUtc();
    // A blank reason is left out of the change rather than stored as empty text.
    if (!reason.trimmed().isEmpty()) change.endReason = reason.trimmed();
    const HourComment ended = live->copyWith(change);
    // Used in both directions: the ended row replaces the live one by id, and the saved original
    // replaces the ended one on undo. An id that is not in the list changes nothing.
    auto put = [this](const HourComment& row) {
        hourComments.mutate([&row](QList<HourComment>& list) {
            for (HourComment& c : list) {
                if (c.id == row.id) c = row;
            }
        });
        touchCard(row.excavatorId);
    };
    showThenSend(
        [this, put, ended] {
            put(ended);
            bump();
        },
        QStringLiteral("Could not remove the note on ") + fleetNo(excavatorId) + u'.',
        [this, ended] { return writer_->saveHourComment(ended); }, [put, was = *live] { put(was); });
    return readyFuture();
}

// ---- support duties ----------------------------------------------------------------------

QList<Duty> LogsheetController::siteDuties() const {
    const auto s = site();
    if (!s) return {};
    QList<Duty> out;
    for (const Duty& d : duties()) {
        if (d.siteId == s->id && !d.endDate) out.append(d);
    }
    // Equal sort orders fall back to the name: Water 2, Road 1, Grade 2 comes out as Road, Grade,
    // Water.
    std::stable_sort(out.begin(), out.end(), [](const Duty& a, const Duty& b) {
        if (a.sortOrder != b.sortOrder) return a.sortOrder < b.sortOrder;
        return a.name < b.name;
    });
    return out;
}

// Finds the machine's live duty row for the current shift only, so a duty from an earlier shift
// does not carry over.
std::optional<MachineShiftDuty> LogsheetController::dutyRowOn(const QString& machineId) const {
    const QString id = shiftId();
    for (const MachineShiftDuty& d : machineDuties()) {
        if (d.machineId == machineId && d.shiftId == id && d.isLive()) return d;
    }
    return std::nullopt;
}

std::optional<Duty> LogsheetController::dutyOn(const QString& machineId) const {
    const auto row = dutyRowOn(machineId);
    if (!row) return std::nullopt;
    // Searches all duties, not siteDuties, so a row still resolves to its duty after that duty has
    // been ended. An id with no match gives no duty.
    for (const Duty& d : duties()) {
        if (d.id == row->dutyId) return d;
    }
    return std::nullopt;
}

// Gives the machine a duty for this shift, changes it, or clears it when no duty is passed. A
// refusal for the selected hour is shown to the user and stops the change.
QFuture<void> LogsheetController::setDuty(const QString& machineId, const std::optional<Duty>& duty) {
    if (auto why = selectedHourRefusal()) {
        fail(*why);
        return readyFuture();
    }
    const auto s = site();
    if (!s) return readyFuture();
    const auto current = dutyRowOn(machineId);
    if (!current && !duty) return readyFuture();
    if (current && current->dutyId == (duty ? duty->id : QString())) return readyFuture();
    const QString fleet = fleetNo(machineId);
    // The shift has to exist before a new row can carry its id, so the row is built inside this
    // step. Locals are captured by copy because the step can run after this function has returned.
    auto sent = andThen<void>(this, ensureShift(), [=, this](const Shift& sheetShift) {
        MachineShiftDuty row;
        if (!duty) {
            // current is set here, because the case with neither a current row nor a duty returned
            // earlier.
            row = current->copyWith({.endDate = now().toUtc(), .endReason = QStringLiteral("Cleared")});
        } else if (current) {
            // Changing duty reuses the live row, so the machine does not end up with two live rows
            // on one shift.
            row = current->copyWith({.dutyId = duty->id, .clearEnd = true});
        } else {
            row.id = uuid::uuidV4();
            row.orgId = s->orgId;
            row.siteId = s->id;
            row.shiftId = sheetShift.id;
            row.machineId = machineId;
            row.dutyId = duty->id;
            row.createdAt = now().toUtc();
        }
        showThenSend(
            [this, row] {
                machineDuties.mutate([&row](QList<MachineShiftDuty>& list) {
                    // Removing by id before appending covers new, changed and cleared rows alike.
                    // A cleared row stays in the list with its end date.
                    list.removeIf([&row](const MachineShiftDuty& d) { return d.id == row.id; });
                    list.append(row);
                });
                bump();
            },
            QStringLiteral("Could not set what ") + fleet + QStringLiteral(" is on."),
            [this, row] { return writer_->saveMachineShiftDuty(row); },
            [this, row, current] {
                machineDuties.mutate([&](QList<MachineShiftDuty>& list) {
                    // Undo drops the new version and restores the previous row, if there was one.
                    list.removeIf([&row](const MachineShiftDuty& d) { return d.id == row.id; });
                    if (current) list.append(*current);
                });
            });
    });
    return reported(this, sent, QStringLiteral("Could not set what ") + fleet + QStringLiteral(" is on. "));
}

// Filters by the roster alone, so a machine of a class that supportChoices leaves out is still
// listed once it is on the shift.
QList<Machine> LogsheetController::supportOnShift() {
    const QStringList ids = roster();
    QList<Machine> out = hoursOnlyFleet();
    out.removeIf([&ids](const Machine& m) { return !ids.contains(m.id); });
    return out;
}

QSet<QString> LogsheetController::previousRoster() {
    const auto previous = previousShift();
    if (!previous) return {};
    QList<LogsheetLine> live, ended;
    // Live and ended lines are split because rosterOf takes them as separate lists.
    for (const LogsheetLine& l : lines()) (l.isLive() ? live : ended).append(l);
    const QStringList ids = logsheet_rules::rosterOf(live, readings(), ended, previous->id);
    return QSet<QString>(ids.begin(), ids.end());
}

// Lists machines that could be added to the shift, leaving out those already on the roster and the
// classes that do no support duty.
QList<MachineChoice> LogsheetController::supportChoices() {
    const QStringList onShift = roster();
    const QSet<QString> before = previousRoster();
    QList<MachineChoice> out;
    for (const Machine& m : hoursOnlyFleet()) {
        if (onShift.contains(m.id) || leftOutOfSupport(m.machineClass)) continue;
        MachineChoice c;
        c.machine = m;
        c.inPlay = before.contains(m.id);
        // The first matching note wins: a loader that was on the previous shift says so, and does
        // not get the line-up note.
        if (c.inPlay) c.note = QStringLiteral("On the previous shift");
        else if (isLoader(m) || isHauler(m)) c.note = QStringLiteral("Not on the line-up this shift");
        else if (!lastReadingFor(m.id)) c.note = QStringLiteral("No reading on record");
        // A machine that is down is tagged but still offered.
        if (m.status == MachineStatus::down) c.tag = QStringLiteral("Down");
        out.append(c);
    }
    return out;
}

}  // namespace qrd
