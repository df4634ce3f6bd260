/*
 * Gathers what a shift still owes and turns it into rows for two boards. `factsOf` copies the
 * source's state into one `OwedFacts`; `beforeYouClose` or `stillOwed` makes `OwedLine` values
 * from those facts alone; `itemsOf` then turns each line into an `OwedItem` and its tap kind into
 * a callback on the source. Rows with a count of 0 are kept in the lists, so hiding them is left
 * to whoever shows the items. The remaining functions word the details, and `hm` and `downCaption`
 * word stop time.
 */
#include "app/modules/dashboard/views/boards/shift_owed.h"

#include <QStringList>
#include <cmath>

#include "app/components/cards/open_stop_row.h"
#include "app/core/fmt.h"
#include "app/modules/dashboard/views/boards/shift_supervisor_source.h"
#include "app/modules/logsheet/pace_math.h"

namespace qrd::shift_owed {

namespace {

// "HH:mm" of the local time.
QString hhmmOf(const Instant& at) { return at.toLocal().toQDateTime().toString(QStringLiteral("HH:mm")); }

// `total` is the number of things there are, which may exceed the words given, because `stopWords`
// stops collecting early. Six machines with `shown` 4 give four fleet numbers and then "+2"; with
// exactly four there is no remainder part.
QString joined(const QStringList& words, qsizetype total, int shown) {
    QStringList parts = words.mid(0, shown);
    if (total > shown) parts << QStringLiteral("+") + Fmt::loads(double(total - shown));
    return parts.join(QStringLiteral(", "));
}

QString statusWords(ShiftStatus status) {
    // There is no default label, so a compiler can warn when a new status lacks its case. A value
    // outside the cases gives an empty string.
    switch (status) {
        case ShiftStatus::open: return QStringLiteral("open");
        case ShiftStatus::in_progress: return QStringLiteral("in progress");
        case ShiftStatus::pending_approval: return QStringLiteral("awaiting approval");
        case ShiftStatus::approved: return QStringLiteral("approved");
        case ShiftStatus::closed: return QStringLiteral("closed");
    }
    return {};
}

// A count that shows only when its page may be reached.
int when(bool reachable, qsizetype count) { return reachable ? int(count) : 0; }

// The hours with no record, blocking on both boards, from the logsheet.
OwedLine missingRow(const OwedFacts& f) {
    // This is the list's first entry, not a search for the earliest, so "first at" relies on the
    // hours coming in time order. Detail, tap and hour all hang on this one value, so a row that
    // taps to the logsheet has an hour to open. They are filled even when the logsheet is out of
    // reach; then just the count drops to 0.
    const std::optional<Instant> first = f.missingHours.isEmpty() ? std::nullopt : std::optional(f.missingHours.first());
    return {.title = QStringLiteral("Hours with no record"),
            .count = when(f.logsheetReachable(), f.missingHours.size()),
            .severity = OwedSeverity::blocking,
            .detail = first ? std::optional(QStringLiteral("first at ") + hhmmOf(*first)) : std::nullopt,
            .tap = first ? OwedTap::logsheetAt : OwedTap::none,
            .hour = first};
}

}  // namespace

std::optional<QString> fleetWords(const QList<Machine>& machines, int shown) {
    // None rather than an empty string, so a row without machines has no detail at all. Otherwise
    // the fleet numbers keep the order of the list.
    if (machines.isEmpty()) return std::nullopt;
    QStringList words;
    for (const Machine& m : machines) words << m.fleetNo;
    return joined(words, machines.size(), shown);
}

QString stopName(const Downtime& stop, const QHash<QString, Machine>& machines) {
    // A stop without a machine stands for the whole pit. A stop whose machine is not in the map is
    // a different case and reads "a machine", so a gap in the register is not mistaken for a
    // pit-wide stop.
    if (!stop.machineId) return QStringLiteral("whole pit");
    const auto it = machines.constFind(*stop.machineId);
    return it == machines.constEnd() ? QStringLiteral("a machine") : it->fleetNo;
}

std::optional<QString> stopWords(const QList<Downtime>& open, const QList<Downtime>& older,
                                 const QHash<QString, Machine>& machines) {
    // Counts both lists in full, before the loops below stop at three words, so that the "+n" is
    // right. With 2 open and 4 older stops, the words are both open ones, one older one and "+3".
    const qsizetype total = open.size() + older.size();
    if (total == 0) return std::nullopt;
    QStringList words;
    for (const Downtime& d : open) {
        if (words.size() == 3) break;
        words << stopName(d, machines) + QStringLiteral(" since ") + hhmmOf(d.stoppedAt);
    }
    // Older stops take just the places the open ones leave; with three or more open stops they
    // appear in the remainder alone.
    for (const Downtime& d : older) {
        if (words.size() == 3) break;
        words << stopName(d, machines) + QStringLiteral(" unclosed since ") + OpenStopList::sinceDay(d);
    }
    return joined(words, total, 3);
}

QString previousWords(const PreviousShiftLine& line) {
    const Shift& s = line.shift;
    const QDate day = pace_math::calendarDayOf(s.shiftDate).toLocal().toQDateTime().date();
    // The C locale gives English day and month names whatever the device's language, in keeping
    // with the fixed English words around them.
    const QLocale c = QLocale::c();
    QStringList parts{QStringLiteral("Previous shift"),
                      (s.shiftType == ShiftKind::night ? QStringLiteral("Night ") : QStringLiteral("Day ")) +
                          c.toString(day, QStringLiteral("ddd d MMM")),
                      statusWords(s.status)};
    // Nothing captured is tested before the plan, so a shift with 0 BCM does not mention its plan.
    // With a plan of 500 and 410 captured both figures are shown; without a plan, the captured one
    // alone.
    if (line.bcm <= 0) parts << QStringLiteral("nothing captured");
    else if (!line.plan) parts << Fmt::bcm(line.bcm) + QStringLiteral(" BCM");
    else parts << Fmt::bcm(line.bcm) + QStringLiteral(" of ") + Fmt::bcm(*line.plan) + QStringLiteral(" BCM");
    // Added whichever of the three wordings was used; a remainder of zero or less is dropped.
    if (line.left && *line.left > 0) parts << QStringLiteral("left ") + Fmt::bcm(*line.left);
    return parts.join(QStringLiteral(" · "));
}

QString beforeYouCloseSubtitle(const std::optional<QString>& sendBlock) {
    return sendBlock ? *sendBlock : QStringLiteral("Nothing stands between this shift and Send.");
}

QList<OwedLine> beforeYouClose(const OwedFacts& f) {
    const bool sheet = f.logsheetReachable();
    // Outside the live window the list is emptied, which gives the row a count of 0 and no detail.
    // `factsOf` applies the same rule, but facts built by other means are held to it here too.
    const QList<Machine> previous = f.live ? f.previousClosings : QList<Machine>();
    const std::optional<Instant> firstContested =
        f.contested.isEmpty() ? std::nullopt : std::optional(f.contested.first().hour);
    // The rows run from blocking through warning to info, and a new one should keep that order.
    // Each count has its own condition, except the unsent writes, which show wherever they exist.
    // A failed condition zeroes the count but leaves detail and tap as they are. `pending` is set
    // on the rows whose detail is fleet numbers, as those wait for the reference data.
    return {
        missingRow(f),
        {.title = QStringLiteral("Closing readings owed"),
         .count = when(f.shiftRowId.has_value(), f.closings.size()),
         .severity = OwedSeverity::blocking,
         .detail = fleetWords(f.closings, 4),
         .pending = f.referencePending,
         .tap = OwedTap::closeMeters},
        {.title = QStringLiteral("Closings owed on the previous shift"),
         .count = when(f.previousShiftId.has_value(), previous.size()),
         .severity = OwedSeverity::blocking,
         .detail = fleetWords(previous, 4),
         .pending = f.referencePending,
         .tap = OwedTap::previousCloseMeters},
        {.title = QStringLiteral("Refused by the server"),
         .count = when(f.hasSync, f.rejectedWrites),
         .severity = OwedSeverity::warning,
         .detail = f.rejectionNotice,
         .tap = OwedTap::syncNow},
        {.title = QStringLiteral("Contested hours"),
         .count = when(sheet, f.contested.size()),
         .severity = OwedSeverity::warning,
         .detail = firstContested ? std::optional(QStringLiteral("loads logged while a stop was open · first at ") +
                                                  hhmmOf(*firstContested))
                                  : std::nullopt,
         .tap = firstContested ? OwedTap::logsheetAt : OwedTap::none,
         .hour = firstContested},
        {.title = QStringLiteral("Opening readings owed"),
         .count = when(f.openMachineHours, f.openings.size()),
         .severity = OwedSeverity::warning,
         .detail = fleetWords(f.openings, 4),
         .pending = f.referencePending,
         .tap = OwedTap::meterRecord},
        {.title = QStringLiteral("Pushes still open"),
         .count = when(sheet, f.pushesOpen),
         .severity = OwedSeverity::warning,
         .detail = QStringLiteral("closing hours not read"),
         .tap = OwedTap::logsheetAt,
         .hour = f.hourInView},
        {.title = QStringLiteral("Stops still open"),
         .count = when(f.openDowntime, f.openStops.size() + f.olderStops.size()),
         .severity = OwedSeverity::info,
         .detail = QStringLiteral("resume or leave running"),
         .tap = OwedTap::downtime},
        {.title = QStringLiteral("Unsent on this device"),
         .count = f.pendingWrites,
         .severity = OwedSeverity::info,
         .detail = QStringLiteral("send now"),
         .tap = OwedTap::syncNow},
    };
}

QList<OwedLine> stillOwed(const OwedFacts& f) {
    const bool sheet = f.logsheetReachable();
    const QList<Machine> previous = f.live ? f.previousClosings : QList<Machine>();
    std::optional<QString> contestedDetail;
    std::optional<Instant> firstContested;
    if (!f.contested.isEmpty()) {
        // The machine, the hour in the detail and the hour the tap opens all come from this one
        // conflict, so the tap leads to the hour the row names. A machine not in the map is worded
        // as "a machine".
        const StopConflict& first = f.contested.first();
        const auto it = f.machines.constFind(first.machineId);
        contestedDetail = (it == f.machines.constEnd() ? QStringLiteral("a machine") : it->fleetNo) +
                          QStringLiteral(" at ") + hhmmOf(first.hour);
        firstContested = first.hour;
    }
    // These rows differ from `beforeYouClose` in more than their titles. Both closing rows also
    // need `openMachineHours`, refused writes are blocking instead of a warning, three fleet
    // numbers are named instead of four, and the open stops are spelled out. There is no row for
    // unsent writes, and `pending` is not set.
    return {
        missingRow(f),
        {.title = QStringLiteral("Closing readings"),
         .count = when(f.openMachineHours && f.shiftRowId.has_value(), f.closings.size()),
         .severity = OwedSeverity::blocking,
         .detail = fleetWords(f.closings, 3),
         .tap = OwedTap::closeMeters},
        {.title = QStringLiteral("Closing readings, last shift"),
         .count = when(f.openMachineHours && f.previousShiftId.has_value(), previous.size()),
         .severity = OwedSeverity::blocking,
         .detail = fleetWords(previous, 3),
         .tap = OwedTap::previousCloseMeters},
        {.title = QStringLiteral("Refused by the server"),
         .count = when(f.hasSync, f.rejectedWrites),
         .severity = OwedSeverity::blocking,
         .detail = f.rejectionNotice,
         .tap = OwedTap::syncNow},
        {.title = QStringLiteral("Opening readings"),
         .count = when(f.openMachineHours, f.openings.size()),
         .severity = OwedSeverity::warning,
         .detail = fleetWords(f.openings, 3),
         .tap = OwedTap::meterRecordElseReports},
        {.title = QStringLiteral("Down now"),
         .count = when(f.openDowntime, f.openStops.size() + f.olderStops.size()),
         .severity = OwedSeverity::warning,
         .detail = stopWords(f.openStops, f.olderStops, f.machines),
         .tap = OwedTap::downtime},
        {.title = QStringLiteral("Loads logged while stopped"),
         .count = when(sheet, f.contested.size()),
         .severity = OwedSeverity::warning,
         .detail = contestedDetail,
         .tap = firstContested ? OwedTap::logsheetAt : OwedTap::none,
         .hour = firstContested},
        {.title = QStringLiteral("Pushes without an end reading"),
         .count = when(sheet, f.pushesOpen),
         .severity = OwedSeverity::warning,
         .tap = OwedTap::logsheetAt,
         .hour = f.hourInView},
    };
}

QString hm(double hours) {
    // The whole amount is rounded to minutes before it is split, so the minutes part stays below
    // 60: 1.999 hours is 119.94 minutes, rounds to 120 and reads "2h 00m", not "1h 60m".
    const qint64 minutes = qint64(std::round(hours * 60));
    // The sign is taken off first and written by hand, as it would be lost when the whole hours
    // are 0: -0.5 hours gives -30 minutes and reads "-0h 30m".
    const qint64 sign = minutes < 0 ? -1 : 1;
    const qint64 whole = (sign * minutes) / 60;
    const qint64 rest = (sign * minutes) % 60;
    return (sign < 0 ? QStringLiteral("-") : QString()) + QString::number(whole) + QStringLiteral("h ") +
           QStringLiteral("%1").arg(rest, 2, 10, QChar(u'0')) + QStringLiteral("m");
}

QString downCaption(qint64 operationalMinutes, qint64 engineeringMinutes, bool anyOpen) {
    // A stop that is still open brings up the two figures even while both are zero.
    if (operationalMinutes == 0 && engineeringMinutes == 0 && !anyOpen)
        return QStringLiteral("no stop time on this shift yet");
    // Dividing by 60.0 keeps the fraction that an integer division would drop: 95 minutes become
    // 1.583 hours, which `hm` rounds back to "1h 35m".
    return QStringLiteral("Operational ") + hm(double(operationalMinutes) / 60.0) + QStringLiteral(" · Engineering ") +
           hm(double(engineeringMinutes) / 60.0);
}

OwedFacts factsOf(const ShiftSupervisorSource& s, OwedFlags flags, const Instant& hourInView) {
    // A copy taken at one moment: later changes in the source show up only after another call. The
    // three permission flags and the hour in view come from the caller, the rest from the source.
    OwedFacts f;
    f.live = s.isLive();
    f.siteCode = s.siteCode();
    f.openLogsheet = flags.openLogsheet;
    f.openMachineHours = flags.openMachineHours;
    f.openDowntime = flags.openDowntime;
    f.hasSync = s.hasSync();
    // The second pair of parentheses reads the current value from what the accessor returns; the
    // facts keep that plain value.
    f.referencePending = s.referencePending()();
    // With no shift row the id stays unset, which zeroes the closing readings' count and leaves
    // that row without a tap in `itemsOf`.
    if (const std::optional<Shift> row = s.shiftRow()) f.shiftRowId = row->id;
    f.previousShiftId = s.previousShiftId();
    f.closings = s.closingsOwed();
    f.openings = s.openingsOwed();
    if (f.live) f.previousClosings = s.previousClosingsOwed();
    f.contested = s.contestedHours();
    f.missingHours = s.missingHours();
    f.pushesOpen = s.pushesOpen();
    f.openStops = s.openStops();
    f.olderStops = s.unclosedOlder();
    f.pendingWrites = s.pendingWrites()();
    f.rejectedWrites = s.rejectedWrites();
    f.rejectionNotice = s.rejectionNotice()();
    f.hourInView = hourInView;
    f.machines = s.machineById();
    return f;
}

QList<OwedItem> itemsOf(const QList<OwedLine>& lines, const OwedFacts& facts, ShiftSupervisorSource& source,
                        const ShowLogsheetAt& showLogsheet) {
    QList<OwedItem> items;
    // The callbacks copy this pointer, not the source, so the source must outlive the items. Ids,
    // hours and codes are captured by value, so `lines` and `facts` may go once this returns.
    ShiftSupervisorSource* s = &source;
    for (const OwedLine& line : lines) {
        OwedItem item{.title = line.title,
                      .count = line.count,
                      .severity = line.severity,
                      .detail = line.detail,
                      .detailPending = line.pending};
        switch (line.tap) {
            case OwedTap::none: break;
            case OwedTap::logsheetAt:
                // Needs a site code, an hour and a callable `showLogsheet`; if one is missing the
                // item stays without a tap. `facts` should be the ones the lines were built from,
                // so that the hour and the site code belong together.
                if (facts.siteCode && line.hour && showLogsheet)
                    item.onTap = [showLogsheet, hour = *line.hour, code = *facts.siteCode] { showLogsheet(hour, code); };
                break;
            case OwedTap::closeMeters:
                // The id is fixed when the item is built, so the tap closes the meters of the
                // shift whose readings were counted.
                if (facts.shiftRowId) item.onTap = [s, id = *facts.shiftRowId] { s->closeMeters(id); };
                break;
            case OwedTap::previousCloseMeters:
                if (facts.previousShiftId) item.onTap = [s, id = *facts.previousShiftId] { s->closeMeters(id); };
                break;
            case OwedTap::syncNow: item.onTap = [s] { s->syncNow(); }; break;
            case OwedTap::meterRecord:
            case OwedTap::meterRecordElseReports: {
                // The two kinds differ just in the page they fall back to.
                const NavId otherwise = line.tap == OwedTap::meterRecord ? NavId::machineHours : NavId::reports;
                item.onTap = [s, otherwise, code = facts.siteCode] {
                    // Read at the moment of the tap, unlike the ids above, so a shift row that
                    // came into being after the item was built is still found. The site code is
                    // the one from the facts; without either of them the tap goes to the fallback
                    // page.
                    const std::optional<Shift> row = s->shiftRow();
                    if (row && code) s->showMeterRecordFor(*row, *code);
                    else s->goTo(otherwise);
                };
                break;
            }
            case OwedTap::downtime: item.onTap = [s] { s->goTo(NavId::downtime); }; break;
        }
        items << item;
    }
    return items;
}

}  // namespace qrd::shift_owed
