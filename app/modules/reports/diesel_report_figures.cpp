/*
 * Turns diesel movements, sheets, holders and machine hours passed in by the caller into two
 * report values: one for a single sheet, one for a period. The sheet report picks out its own
 * movements, derives checks, litres, book and pump figures from them, and formats the rows last,
 * once each movement's severity is known. The summary first matches hours to machines, since
 * burns, medians and checks each build on the step before. Stock and ledger rules are left to
 * `diesel_ledger` and `diesel_figures`; the report methods here derive further values from the
 * filled fields on each call.
 */
#include "app/modules/reports/diesel_report_figures.h"

#include <algorithm>
#include <cmath>

#include "app/core/fmt.h"

namespace qrd {
namespace {

const QString kDash = QStringLiteral("\u2014");

// Classes whose own meter counts hours (one decimal); the others count
// kilometres (whole numbers).
bool hourMetered(MachineClass c) {
    // Decides how `_row` prints a machine reading. A class not listed here falls to the default
    // and is printed as whole numbers, so a new hour-metered class has to be added to this list.
    switch (c) {
    case MachineClass::excavator:
    case MachineClass::adt:
    case MachineClass::rdt:
    case MachineClass::dozer:
    case MachineClass::fel:
    case MachineClass::grader:
    case MachineClass::tlb:
    case MachineClass::drill:
    case MachineClass::water_truck:
    case MachineClass::roller:
    case MachineClass::tipper: return true;
    default: return false;
    }
}

// `check` is stronger than `watch`, `watch` than `info`.
InsightSeverity stronger(InsightSeverity a, InsightSeverity b) { return int(a) <= int(b) ? a : b; }

}  // namespace

// A delivery without a supplier still reads "from supplier", while a transfer without a known
// receiver reads "to" and a dash. An issue leaves the switch and gives the fleet text.
QString SheetRow::who() const {
    switch (kind) {
    case DieselMoveKind::delivery:
        return counterparty ? QStringLiteral("from ") + *counterparty : QStringLiteral("from supplier");
    case DieselMoveKind::transfer:
        return QStringLiteral("to ") + (counterparty ? *counterparty : kDash);
    case DieselMoveKind::issue: break;
    }
    return fleet;
}

// The first word of the label: "Day 06:00" gives "Day". A blank label gives "Shift", so the result
// is never empty.
QString DieselSheetReport::shiftWord() const {
    const QString label = shiftLabel.trimmed();
    qsizetype end = 0;
    while (end < label.size() && !label.at(end).isSpace()) ++end;
    return end == 0 ? QStringLiteral("Shift") : label.left(end);
}

// Positive when the pump moved more than the live rows explain: 1000 moved, 900 issued and 80
// transferred give 20. Deliveries are not part of the sum. None unless both pump readings were
// present, which is what sets `pumpMoved`.
std::optional<double> DieselSheetReport::pumpGap() const {
    if (!pumpMoved) return std::nullopt;
    return *pumpMoved - (issuedL + transferredL);
}

// Voided rows count too, since they stay in `rows`; a sheet whose one delivery was voided still
// answers true.
bool DieselSheetReport::hasDeliveries() const {
    return std::any_of(rows.begin(), rows.end(), [](const SheetRow& r) { return r.kind == DieselMoveKind::delivery; });
}

bool DieselSheetReport::hasTransfers() const {
    return std::any_of(rows.begin(), rows.end(), [](const SheetRow& r) { return r.kind == DieselMoveKind::transfer; });
}

double DieselSummaryReport::machineLitres() const {
    double sum = 0;
    for (const MachineBurn& b : burns) sum += b.litres;
    return sum;
}

std::optional<double> DieselSummaryReport::lph() const { return diesel_figures::siteLph(burns); }

// The machines for which no litres per hour can be worked out, in the order of `burns`.
QList<MachineBurn> DieselSummaryReport::noHours() const {
    QList<MachineBurn> out;
    for (const MachineBurn& b : burns) {
        if (!b.lph()) out << b;
    }
    return out;
}

std::optional<double> DieselSummaryReport::machineHours() const {
    // Stays none until a machine with hours is met, so that "no hours known" is kept apart from a
    // total of 0.
    std::optional<double> sum;
    for (const MachineBurn& b : burns) {
        if (b.hours) sum = sum.value_or(0) + *b.hours;
    }
    return sum;
}

// One holder line is enough to make the report non-empty, even when nothing was issued, moved or
// delivered in the period.
bool DieselSummaryReport::isEmpty() const {
    return totals.issues == 0 && totals.transferredL == 0 && totals.deliveredL == 0 && holders.isEmpty() &&
           checks.isEmpty();
}

namespace diesel_report_figures {

namespace detail {

// Blank text is treated as missing, so callers need a single test before they fall back to a dash
// or a default.
std::optional<QString> _clean(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    QString t = text->trimmed();
    if (t.isEmpty()) return std::nullopt;
    return t;
}

QString _or(const std::optional<QString>& text) { return _clean(text).value_or(kDash); }

// None for a missing id, an id not in the map and a blank name alike.
std::optional<QString> _nameOf(const std::optional<QString>& userId, const QHash<QString, QString>& userNames) {
    if (!userId) return std::nullopt;
    const auto it = userNames.constFind(*userId);
    if (it == userNames.constEnd()) return std::nullopt;
    return _clean(*it);
}

SheetRow _row(const DieselMovement& m, const QHash<QString, Machine>& machineById,
              const QHash<QString, const DieselHolder*>& holdersByKey, std::optional<InsightSeverity> severity) {
    // Points into `machineById` and stays null for an unknown machine; each use below has to allow
    // for that.
    const Machine* machine = nullptr;
    if (m.toMachineId) {
        const auto it = machineById.constFind(*m.toMachineId);
        if (it != machineById.constEnd()) machine = &*it;
    }
    const bool issue = m.kind == DieselMoveKind::issue;
    const auto litres = [](const std::optional<double>& v) { return v ? litresText(*v) : kDash; };

    SheetRow row;
    row.kind = m.kind;
    if (issue) {
        // An unknown machine shows its raw id rather than a dash, so the row can still be traced.
        row.fleet = machine ? machine->fleetNo : (m.toMachineId ? *m.toMachineId : kDash);
        row.reg = machine ? _or(machine->registrationNo) : kDash;
        row.classLabel = machine ? diesel_figures::classLabel(machine->machineClass) : kDash;
        row.contractor = machine ? _clean(machine->contractor).value_or(QStringLiteral("Own fleet"))
                                 : QStringLiteral("Own fleet");
    } else {
        row.fleet = kDash;
        row.reg = kDash;
        row.classLabel =
            m.kind == DieselMoveKind::delivery ? QStringLiteral("Delivery") : QStringLiteral("Transfer");
        row.contractor = kDash;
    }
    // A reading whose machine is unknown takes the last branch and is printed as a whole number,
    // like the kilometre classes.
    if (!m.machineReading) row.meter = kDash;
    else if (machine && hourMetered(machine->machineClass)) row.meter = Fmt::hourMeter(*m.machineReading);
    else row.meter = Fmt::loads(*m.machineReading);
    row.workType = _or(m.workType);
    row.time = m.issuedAt.toLocal().time().toString(QStringLiteral("HH:mm"));
    row.meterBefore = litres(m.meterBefore);
    row.meterAfter = litres(m.meterAfter);
    row.litres = litresText(m.litres);
    row.driver = _or(m.driverName);
    row.driverNo = _or(m.driverCoyNo);
    switch (m.kind) {
    case DieselMoveKind::delivery: row.counterparty = _clean(m.supplier); break;
    case DieselMoveKind::transfer: {
        // A holder's code wins over a machine's fleet number. When neither is found the
        // counterparty stays empty and `who()` writes the dash.
        const auto to = m.transferTo();
        const auto holder = to ? holdersByKey.constFind(*to) : holdersByKey.constEnd();
        if (holder != holdersByKey.constEnd()) row.counterparty = (*holder)->code();
        else if (machine) row.counterparty = machine->fleetNo;
        break;
    }
    case DieselMoveKind::issue: break;
    }
    // A voided row carries its reason and no severity; a live row carries its severity and no
    // reason.
    row.voided = m.isVoided();
    if (row.voided) row.voidReason = _clean(m.endReason);
    else row.severity = severity;
    return row;
}

}  // namespace detail

using namespace detail;

QHash<QString, QString> userNames(const QList<AppUser>& users) {
    QHash<QString, QString> out;
    out.reserve(users.size());
    for (const AppUser& u : users) {
        const QString name = u.fullName ? u.fullName->trimmed() : QString();
        // Falls back to the email when the full name is missing or blank. With a repeated id the
        // last user wins.
        out.insert(u.id, name.isEmpty() ? u.email : name);
    }
    return out;
}

double minimumHours(const Instant& from, const Instant& to) {
    // The integer division drops the part of a minute before the minutes become hours.
    const double hours = double((to - from).count() / 60000000) / 60.0;
    // An empty or reversed span, or one under a minute, takes the full 20 hours.
    if (!(hours > 0)) return 20;
    // Six tenths of the period, capped at 20: a 12 hour shift needs 7.2 hours, and the cap holds
    // from about 33.3 hours on.
    return std::min(20.0, 0.6 * hours);
}

DieselSheetReport dieselSheetReport(const DieselSheetInputs& in) {
    const QString holderKey = in.holder.key();

    // 1. The sheet's movements in fill order, voided ones too.
    QList<const DieselMovement*> own;
    // Pointers into `in.movements`, valid while the caller's list stands; nothing in the returned
    // report keeps them.
    for (const DieselMovement& m : in.movements) {
        if (m.sheetId == in.sheet.id) own << &m;
    }
    // Fills at the same moment are ordered by the meter before the fill, a missing one counting as
    // 0 and so ahead of positive readings. The stable sort keeps the input order for full ties.
    std::stable_sort(own.begin(), own.end(), [](const DieselMovement* a, const DieselMovement* b) {
        if (!a->issuedAt.isSameMoment(b->issuedAt)) return a->issuedAt < b->issuedAt;
        return a->meterBefore.value_or(0) < b->meterBefore.value_or(0);
    });
    QSet<QString> ownIds;
    ownIds.reserve(own.size());
    for (const DieselMovement* m : own) ownIds.insert(m->id);

    // 2. The sheet's span.
    std::optional<Instant> first, last;
    // Missing instants are skipped. With fills at 06:10 and 17:40 and a signature at 18:05, the
    // span runs from 06:10 to 18:05.
    const auto widen = [&](const std::optional<Instant>& at) {
        if (!at) return;
        if (!first || *at < *first) first = at;
        if (!last || *at > *last) last = at;
    };
    for (const DieselMovement* m : own) widen(m->issuedAt);
    widen(in.sheet.dipAt);
    widen(in.sheet.signedAt);
    widen(in.sheet.createdAt);

    DieselSheetReport r;
    r.siteCode = in.siteCode;
    r.shiftLabel = in.shiftLabel;
    r.holder = in.holder;
    r.sheet = in.sheet;
    r.asOf = in.now;
    r.shiftDate = in.shiftDate;

    // 3. and 4. The checks that concern the sheet, and each movement's strongest.
    QHash<QString, InsightSeverity> severityOf;
    if (first) {
        // The end lies one second past the last instant, so a sheet with a single instant still
        // has a span that is not empty.
        const auto all = diesel_figures::dieselInsights(last->addSecs(1), in.holders, in.machineById, in.movements,
                                                        in.sheets, *first);
        for (const DieselInsight& insight : all) {
            // The insights cover all holders passed in. One that names a movement is judged by
            // that movement alone, even if its holder matches; the holder decides only when no
            // movement is named.
            const bool taken = insight.movementId ? ownIds.contains(*insight.movementId)
                                                  : insight.holderKey && *insight.holderKey == holderKey;
            if (!taken) continue;
            r.checks << insight;
            if (insight.movementId) {
                // Several checks can name the same movement; the row gets the strongest, while
                // `r.checks` keeps them all.
                const auto it = severityOf.find(*insight.movementId);
                if (it == severityOf.end()) severityOf.insert(*insight.movementId, insight.severity);
                else *it = stronger(*it, insight.severity);
            }
        }
    }

    // 5. Litres of the live movements.
    for (const DieselMovement* m : own) {
        // Voided movements are left out of the litres but still get a row below.
        if (m->isVoided()) continue;
        switch (m->kind) {
        case DieselMoveKind::issue: r.issuedL += m->litres; break;
        case DieselMoveKind::transfer: r.transferredL += m->litres; break;
        case DieselMoveKind::delivery: r.deliveredL += m->litres; break;
        }
    }

    // 6. The book at this sheet's dip, from the holder's dip before it.
    if (in.sheet.dipL && in.sheet.dipAt) {
        const Instant dipAt = *in.sheet.dipAt;
        const DieselSheet* previous = nullptr;
        for (const DieselSheet& s : in.sheets) {
            // Only a dip of the same holder, with both litres and time and strictly earlier, can
            // serve as the opening; the latest of these is taken. Without one, the book and the
            // variance are not set.
            if (!s.dipL || !s.dipAt || !(*s.dipAt < dipAt) || s.holderKey() != holderKey) continue;
            if (!previous || *s.dipAt > *previous->dipAt) previous = &s;
        }
        if (previous) {
            QHash<QString, QString> holderOfSheet;
            holderOfSheet.reserve(in.sheets.size());
            // A movement reaches its holder through its sheet, so one whose sheet is not in the
            // list is skipped below.
            for (const DieselSheet& s : in.sheets) holderOfSheet.insert(s.id, s.holderKey());
            const Instant from = *previous->dipAt;
            double net = 0;
            for (const DieselMovement& m : in.movements) {
                // The span excludes the previous dip's instant and includes this dip's, so
                // back-to-back dips never count a movement twice.
                if (!(m.issuedAt > from) || m.issuedAt > dipAt) continue;
                const auto sheetHolder = holderOfSheet.constFind(m.sheetId);
                if (sheetHolder == holderOfSheet.constEnd()) continue;
                net += diesel_ledger::effectOn(holderKey, m, *sheetHolder);
            }
            // A previous dip of 5000 and a net effect of -1200 give a book of 3800; a dip of 3750
            // then gives a variance of -50, less in the tank than in the book.
            r.bookAtDip = *previous->dipL + net;
            r.dipVariance = *in.sheet.dipL - *r.bookAtDip;
        }
    }

    // 7. The rows.
    QHash<QString, const DieselHolder*> holdersByKey;
    holdersByKey.reserve(in.holders.size());
    for (const DieselHolder& h : in.holders) holdersByKey.insert(h.key(), &h);
    r.rows.reserve(own.size());
    for (const DieselMovement* m : own) {
        const auto severity = severityOf.constFind(m->id);
        r.rows << _row(*m, in.machineById, holdersByKey,
                       severity == severityOf.constEnd() ? std::nullopt : std::optional(*severity));
    }

    // 8. The pump, the stock now and the names.
    r.pumpOpen = in.sheet.pumpOpen;
    r.pumpClose = in.sheet.pumpClose;
    if (r.pumpOpen && r.pumpClose) r.pumpMoved = *r.pumpClose - *r.pumpOpen;
    // Uses all sheets and movements passed in, not just those up to the dip, so it may differ from
    // `bookAtDip`.
    r.stock = diesel_ledger::stockOf(holderKey, in.sheets, in.movements);
    r.capturedBy = _nameOf(in.sheet.capturedBy, in.userNames);
    r.signedBy = _nameOf(in.sheet.signedBy, in.userNames);
    return r;
}

DieselSummaryReport dieselSummaryReport(const DieselSummaryInputs& in) {
    const DieselWindow window{in.from, in.to};
    const HoursFromRows hours = diesel_figures::hoursFromRows(in.hourRows, in.shiftLengths, in.shiftHours);
    // The same threshold goes to the medians and to the checks, so both judge a machine's hours
    // alike.
    const double minHours = minimumHours(in.from, in.to);

    DieselSummaryReport r;
    r.siteCode = in.siteCode;
    r.periodLabel = in.periodLabel;
    r.from = in.from;
    r.to = in.to;
    r.asOf = in.now;
    r.burns = diesel_figures::burnByMachine(in.movements, window, hours.hours, in.machineById, hours.doubtful);
    r.medians = diesel_figures::classMedianLph(r.burns, minHours);
    r.totals = diesel_figures::dieselTotals(in.movements, window);
    r.byContractor = diesel_figures::burnByContractor(r.burns);
    // Takes no window, unlike the burns and totals: the holder lines rest on all rows passed in,
    // also those outside the period.
    r.holders = diesel_figures::holderLines(in.holders, in.sheets, in.movements);
    // The end of the period comes first and its start after the sheets. The burns and medians must
    // be filled by now, as the checks are given them.
    r.checks = diesel_figures::dieselInsights(in.to, in.holders, in.machineById, in.movements, in.sheets, in.from,
                                              InsightOptions{r.burns, r.medians, minHours});
    return r;
}

}  // namespace diesel_report_figures
}  // namespace qrd
